// The studio's background jobs: one at a time, progress visible while running, cancel honoured,
// failures reported in the summary.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Jobs.h"

using namespace varnotool::studio;
using nlohmann::json;

namespace {

// Polls every 5 ms, up to 2000 times (about 10 seconds), returning the first status that is no
// longer running, or the last one.
json WaitWhileRunning(const Jobs& jobs) {
    for (int i = 0; i < 2000; ++i) {
        json s = jobs.Status();
        if (s["state"] != "running") return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return jobs.Status();
}

}  // namespace

TEST(StudioJobs, OneAtATimeWithProgressAndCancel) {
    Jobs jobs;
    EXPECT_EQ(jobs.Status()["state"], "idle");
    std::atomic<bool> reported{false};
    ASSERT_TRUE(jobs.Start("learn", [&](JobContext& c) {
        for (int i = 0; !c.Cancelled(); ++i) {
            c.Progress(i % 10, 10, "learning");
            reported = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return json{{"stopped", true}};
    }));
    while (!reported) std::this_thread::yield();
    // reported is set inside the job's loop, so the job is running here, and a second Start is
    // refused.
    EXPECT_FALSE(jobs.Start("read", [](JobContext&) { return json{}; })) << "a second job while one runs";
    const json running = jobs.Status();
    EXPECT_EQ(running["state"], "running");
    EXPECT_EQ(running["kind"], "learn");
    EXPECT_EQ(running["total"], 10);
    EXPECT_EQ(running["note"], "learning");
    // The loop sees Cancelled and returns, and its return value becomes the cancelled job's
    // summary.
    jobs.Cancel();
    const json after = WaitWhileRunning(jobs);
    EXPECT_EQ(after["state"], "cancelled");
    EXPECT_EQ(after["summary"]["stopped"], true);

    // A thrown exception gives state failed, with its message as summary.error.
    ASSERT_TRUE(jobs.Start("read", [](JobContext&) -> json { throw std::runtime_error("model.clf: damaged"); }));
    const json failed = WaitWhileRunning(jobs);
    EXPECT_EQ(failed["state"], "failed");
    EXPECT_EQ(failed["summary"]["error"], "model.clf: damaged");
    // The refused Start took no id: this job's id is one more than the learn job's.
    EXPECT_EQ(failed["id"], running["id"].get<int>() + 1);

    ASSERT_TRUE(jobs.Start("check", [](JobContext&) { return json{{"suspects", 0}}; }));
    EXPECT_EQ(WaitWhileRunning(jobs)["state"], "done");
}
