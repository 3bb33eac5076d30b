// The folder a studio serves: its images, and the labelme file beside each image as the one place
// its marks live. Every path from the page goes through Resolve, which admits only files that are
// inside the folder once symlinks are followed. Marks are written to a temporary file that is
// flushed and renamed over the old one, so a crash leaves either the old or the new marks, never
// half a file. Each marks file has a revision (a hash of its bytes): a write that names another
// revision than the file has now is refused, so two tabs never overwrite each other unseen.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../Labelme.h"

namespace varnotool::studio {

// A path from the page that names nothing the studio may serve.
class PathRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write based on a revision the file no longer has.
class StaleRevision : public std::runtime_error {
public:
    explicit StaleRevision(std::string current) : std::runtime_error("stale revision"), current(std::move(current)) {}
    std::string current;
};

struct ImageMarks {
    std::string revision;  // "none" when the image has no marks file yet
    std::vector<Mark> marks;
    std::map<std::string, std::pair<double, double>> advances;
};

bool IsImageFileName(const std::filesystem::path& p);

class Folder {
public:
    // Throws ToolError when dir is not a readable folder.
    explicit Folder(const std::string& dir);

    const std::filesystem::path& Root() const { return root_; }
    // Image paths relative to the root, sorted; scanned once and again by Rescan.
    std::vector<std::string> Images();
    void Rescan();

    // The canonical path of an image named by the page (relative, "/"-separated); throws PathRefused.
    std::filesystem::path Resolve(const std::string& relative) const;
    static std::filesystem::path MarksPathOf(const std::filesystem::path& image);
    bool HasMarks(const std::string& relative) const;

    ImageMarks ReadMarks(const std::string& relative);
    // Returns the new revision; throws StaleRevision when `revision` is not the file's.
    std::string WriteMarks(const std::string& relative, const std::string& revision, const std::vector<Mark>& marks,
                           const std::map<std::string, std::pair<double, double>>& advances, int width, int height);

    // Writes bytes beside the marks (the learnt classifier and set) the same atomic way.
    void WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path root_;
    std::mutex mutex_;  // the listing and every marks file
    std::vector<std::string> images_;
    bool scanned_ = false;
};

// The revision of a file's bytes.
std::string RevisionOf(const std::string& bytes);

}  // namespace varnotool::studio
