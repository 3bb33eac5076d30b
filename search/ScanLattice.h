// The positions of a scan: an area (pixel coordinates) at a density becomes n positions per line,
// s apart, on m lines, t apart, all in 16.16 fixed point.
// The correlation scan (correlation/AreaScan.h) builds its own lattice on purpose: each follows the
// position rule of its own exports, which are kept exact. The two agree on the major axis (x when
// |x| = |y|: here "y when |y| > |x|", there "x when |x| >= |y|"), but differ in how the step from
// line to line is formed, so one builder cannot serve both without changing where one of them looks.
#pragma once

#include <cstdint>

#include "ZLCImg.h"

namespace Varno::Search {

struct ScanLattice {
    int64_t startX = 0, startY = 0;  // first line's start: pixel centre of P0
    int64_t sx = 1, sy = 1;          // step along a line (no component 0)
    int64_t tx = 1, ty = 1;          // step from line to line (no component 0)
    int64_t n = 1;                   // positions per line
    int64_t m = 1;                   // lines
    bool majorY = false;             // the axis whose coordinate each line start makes whole

    // The start of line j, moved along the line so that its major coordinate is whole.
    void LineStart(int64_t j, int64_t& X, int64_t& Y) const {
        X = startX + j * tx;
        Y = startY + j * ty;
        if (majorY) {
            const int64_t r = Y & 0xFFFF;
            X -= r * sx / sy;
            Y -= r;
        } else {
            const int64_t r = X & 0xFFFF;
            Y -= r * sy / sx;
            X -= r;
        }
    }
};

// Builds the lattice of an area at a density (clamped to 1..1000). False when nothing is scanned
// (the area's bounding rectangle leaves the 32-bit range, or it is not a number).
bool BuildScanLattice(const ZLCArea& pixelArea, int32_t density, ScanLattice& out);

}  // namespace Varno::Search
