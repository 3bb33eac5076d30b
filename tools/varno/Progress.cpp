/*
 * Reports a run's progress on stderr. On a terminal, Show redraws a bar in place with a carriage
 * return, and Finish, which the destructor also calls, ends that bar with a newline. Otherwise
 * Show prints a line only when the quarter done changes.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace varnotool {

Progress::Progress(std::string what) : what_(std::move(what)), terminal_(isatty(STDERR_FILENO) != 0) {}

Progress::~Progress() { Finish(); }

void Progress::Show(int done, int total, const std::string& note) {
    if (total <= 0) return;
    constexpr int kWidth = 30;
    // Done 7 of 20 fills 7*30/20 = 10 cells. The min caps the bar when done exceeds total.
    int filled = std::min(kWidth, done * kWidth / total);
    if (terminal_) {
        std::fprintf(stderr, "\r%s [%s%s] %d/%d %s", what_.c_str(), std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), done, total, note.c_str());
        drawn_ = true;
    } else {
        // With 8 images, done 1 gives quarter 0, done 2 gives quarter 1, and done 8 gives quarter
        // 4.
        int quarter = done * 4 / total;
        if (quarter == lastQuarter_) return;
        lastQuarter_ = quarter;
        std::fprintf(stderr, "%s: %d/%d %s\n", what_.c_str(), done, total, note.c_str());
    }
    std::fflush(stderr);
}

void Progress::Finish() {
    if (drawn_) std::fprintf(stderr, "\n");
    drawn_ = false;
}

}  // namespace varnotool
