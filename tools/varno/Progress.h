// Progress of a long run on stderr: a bar redrawn in place on a terminal, a plain line per quarter
// otherwise (so logs stay readable).
#pragma once

#include <string>

namespace varnotool {

class Progress {
public:
    explicit Progress(std::string what);
    ~Progress();
    void Show(int done, int total, const std::string& note = "");
    void Finish();

private:
    std::string what_;
    bool terminal_;
    int lastQuarter_ = -1;
    bool drawn_ = false;
};

}  // namespace varnotool
