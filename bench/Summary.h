// The closing rows of a benchmark program: for each piece of work our time, the peer's time (the
// other library's call, or our own reference run) and their ratio, all from this one run. Times
// are CPU times in milliseconds (the machine may be shared): the median of repetitions when the
// run was repeated, else the single run. Each row is one tab-separated line starting "summary".
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

namespace benchsummary {

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (single || median)
                ms_[r.run_name.str()] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The CPU milliseconds of a run by its name, or a negative value when it did not run.
    double Ms(const std::string& name) const {
        auto it = ms_.find(name);
        return it == ms_.end() ? -1.0 : it->second;
    }

private:
    std::map<std::string, double> ms_;
};

// One row; skipped when either run is missing. A peer time of 0 prints no ratio.
inline void Row(const std::string& work, double ours, const std::string& peer, double peerMs, const std::string& goal) {
    if (ours < 0 || peerMs < 0) return;
    if (peerMs > 0)
        std::printf("summary\t%s\t%.3f\t%s\t%.3f\t%.2f\t%s\n", work.c_str(), ours, peer.c_str(), peerMs, ours / peerMs,
                    goal.c_str());
    else
        std::printf("summary\t%s\t%.3f\t%s\t-\t-\t%s\n", work.c_str(), ours, peer.c_str(), goal.c_str());
}

}  // namespace benchsummary
