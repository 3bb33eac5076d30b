// A studio: the server behind the marking page for one folder. It answers the page's requests
// (images, marks, snapping, jobs and their results) over HTTP; see Guard for who may ask.
//
//     varnotool::studio::Studio studio("photos", guard);
//     httplib::Server server;
//     studio.Install(server);
//
// Marks are read from and written to the labelme files beside the images (Folder); learning
// saves varno-studio.clf and varno-studio.vts in the folder; finds and suspects live in memory
// until the next job replaces them.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>
#include <varnozlc.hpp>

#include "Folder.h"
#include "Guard.h"
#include "Jobs.h"
#include "../MarkSources.h"

namespace httplib {
class Server;
}

namespace varnotool::studio {

inline constexpr const char* kClassifierFile = "varno-studio.clf";
inline constexpr const char* kSetFile = "varno-studio.vts";

class Studio {
public:
    Studio(const std::string& dir, Guard guard);
    void Install(httplib::Server& server);
    Folder& Files() { return folder_; }

    // The request handlers, as JSON in and out; each throws HttpError for a refused request.
    nlohmann::json ListImages(size_t offset, size_t limit);
    nlohmann::json GetMarks(const std::string& path);
    nlohmann::json PutMarks(const nlohmann::json& body);
    nlohmann::json SnapMark(const nlohmann::json& body);
    nlohmann::json StartJob(const nlohmann::json& body);
    nlohmann::json Finds(const std::string& path);
    nlohmann::json Suspects();
    nlohmann::json Confusion();
    static nlohmann::json LearnDefaults();

private:
    std::pair<int, int> SizeOf(const std::string& path);
    std::vector<MarkedSource> MarkedFiles(JobContext* progress);
    std::optional<Window> ChosenWindow(const nlohmann::json& options) const;
    nlohmann::json Learn(const nlohmann::json& options, JobContext& context);
    nlohmann::json Look(const std::string& kind, const nlohmann::json& options, JobContext& context);
    nlohmann::json Check(const nlohmann::json& options, JobContext& context);
    std::shared_ptr<const varno::Classifier> CurrentClassifier();
    nlohmann::json StoredFinds(const std::string& path);

    Folder folder_;
    Guard guard_;
    std::mutex mutex_;  // the fields below
    std::shared_ptr<const varno::Classifier> classifier_;
    std::map<std::string, nlohmann::json> finds_;
    nlohmann::json suspects_ = nlohmann::json::array();
    std::map<std::string, std::pair<int, int>> sizes_;
    Jobs jobs_;  // last: its thread is joined before the fields it uses go
};

// A refused request: the HTTP status and a one-line reason for the page.
struct HttpError {
    int status;
    std::string message;
};

}  // namespace varnotool::studio
