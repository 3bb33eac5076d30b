// What a run of a subcommand came to, for the exit code: 0 when every input was processed and
// something was found, 1 when nothing was found, 2 when anything failed. An input that fails is
// reported on its own line on stderr and the others are still processed.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace varnotool {

class RunState {
public:
    void Found() { found_ = true; }
    // One line on stderr, "varno: FILE: what is wrong".
    void Fail(const std::string& message) {
        failed_ = true;
        std::lock_guard<std::mutex> lock(printing_);
        std::fprintf(stderr, "varno: %s\n", message.c_str());
    }
    bool Failed() const { return failed_; }
    int ExitCode() const { return failed_ ? 2 : found_ ? 0 : 1; }

private:
    std::atomic<bool> found_{false}, failed_{false};
    std::mutex printing_;
};

}  // namespace varnotool
