/*
 * Runs at most one job at a time on a worker thread, keeping its progress and outcome in fields
 * guarded by mutex_ for Status to read. Start resets those fields and launches the worker. The
 * worker reports through a Context that writes the same fields, then stores its final state and
 * summary. cancel_ is atomic so it can be read without the lock.
 */
#include "Jobs.h"

#include <varnozlc.hpp>

namespace varnotool::studio {

class Jobs::Context : public JobContext {
public:
    explicit Context(Jobs& jobs) : jobs_(jobs) {}
    void Progress(int done, int total, const std::string& note) override {
        std::lock_guard<std::mutex> lock(jobs_.mutex_);
        jobs_.done_ = done;
        jobs_.total_ = total;
        jobs_.note_ = note;
    }
    bool Cancelled() const override { return jobs_.cancel_.load(); }

private:
    Jobs& jobs_;
};

// Asks the worker to stop and waits for it, because the worker's lambda refers to this object.
Jobs::~Jobs() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

bool Jobs::Start(const std::string& kind, Work work) {
    std::lock_guard<std::mutex> lock(mutex_);
    // state_ is tested under the lock, so two Start calls cannot both launch a worker.
    if (state_ == "running") return false;
    if (thread_.joinable()) thread_.join();  // finished: its thread only has to be collected
    cancel_ = false;
    ++id_;
    kind_ = kind;
    state_ = "running";
    note_.clear();
    done_ = total_ = 0;
    summary_ = nullptr;
    thread_ = std::thread([this, work = std::move(work)] {
        Context context(*this);
        std::string state = "done";
        nlohmann::json summary;
        try {
            summary = work(context);
            // A job that returns normally after Cancel is still reported as cancelled, along with
            // whatever summary it returned.
            if (cancel_) state = "cancelled";
        } catch (const varno::Error& e) {
            // A library error raised after Cancel counts as the cancellation itself. Any other
            // exception is a failure, even if Cancel was called.
            state = cancel_ ? "cancelled" : "failed";
            summary = {{"error", e.what()}};
        } catch (const std::exception& e) {
            state = "failed";
            summary = {{"error", e.what()}};
        }
        // The final state and summary are stored under one lock, so Status never sees one without
        // the other.
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = state;
        summary_ = std::move(summary);
    });
    return true;
}

void Jobs::Cancel() { cancel_ = true; }

nlohmann::json Jobs::Status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {{"id", id_}, {"kind", kind_}, {"state", state_}, {"done", done_}, {"total", total_}, {"note", note_},
            {"summary", summary_}};
}

}  // namespace varnotool::studio
