// Background work of a studio: one job at a time (learning, searching, reading, checking), so the
// page never waits on a request. The page polls Status for the progress; Cancel asks the job to
// stop at its next progress report.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace varnotool::studio {

class JobContext {
public:
    virtual ~JobContext() = default;
    virtual void Progress(int done, int total, const std::string& note) = 0;
    virtual bool Cancelled() const = 0;
};

class Jobs {
public:
    using Work = std::function<nlohmann::json(JobContext&)>;  // returns the job's summary
    ~Jobs();
    // False when a job is still running.
    bool Start(const std::string& kind, Work work);
    void Cancel();
    // {"id", "kind", "state": idle|running|done|failed|cancelled, "done", "total", "note", "summary"}
    nlohmann::json Status() const;

private:
    class Context;
    mutable std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    int id_ = 0;
    std::string kind_, state_ = "idle", note_;
    int done_ = 0, total_ = 0;
    nlohmann::json summary_;
};

}  // namespace varnotool::studio
