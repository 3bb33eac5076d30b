// Positions along a line: a step (the advance) gives the line's direction u and its normal n, so a
// point splits into how far along the line it lies and how far across.
#pragma once

#include <cmath>

namespace varno::reading {

struct Step {
    double x = 0, y = 0;
    double length() const { return std::hypot(x, y); }
};

struct LineFrame {
    double ux = 1, uy = 0;  // unit advance
    double length = 0;      // of the advance
    explicit LineFrame(const Step& s) : length(s.length()) {
        if (length > 0) {
            ux = s.x / length;
            uy = s.y / length;
        }
    }
    double along(double x, double y) const { return x * ux + y * uy; }
    double across(double x, double y) const { return -x * uy + y * ux; }
};

}  // namespace varno::reading
