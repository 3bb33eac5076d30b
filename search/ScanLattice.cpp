#include "search/ScanLattice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "frame/DynLoad.h"

namespace Varno::Search {

namespace {

struct LineStep {
    int64_t x = 0, y = 0;  // step in 16.16
    int64_t count = 1;     // positions
    bool majorY = false;
};

// Steps along a vector v at density d: the major component is 1000/d pixels with v's sign, the
// minor one follows v's slope; a zero vector gives one position and no step.
LineStep StepAlong(int64_t vx, int64_t vy, int64_t d) {
    LineStep s;
    s.majorY = std::llabs(vy) > std::llabs(vx);
    if (vx == 0 && vy == 0) return s;
    const int64_t major = s.majorY ? vy : vx;
    const int64_t minor = s.majorY ? vx : vy;
    const int64_t stepMajor = (65536000 / d) * (major < 0 ? -1 : 1);
    const int64_t stepMinor = stepMajor * minor / major;
    s.x = s.majorY ? stepMinor : stepMajor;
    s.y = s.majorY ? stepMajor : stepMinor;
    s.count = d * std::llabs(major) / 1000 + 1;
    return s;
}

bool InInt32(double v) {
    return v >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
           v <= static_cast<double>(std::numeric_limits<int32_t>::max());
}

}  // namespace

bool BuildScanLattice(const ZLCArea& a, int32_t density, ScanLattice& out) {
    const int64_t d = std::clamp<int32_t>(density, 1, 1000);

    ZLCCoordinateMap map;
    zlbBase::CircularDependency::InitCoordinateMap(&map);
    double box[4];
    if (!zlbBase::CircularDependency::BoundingRectangle(&a, &map, box)) return false;
    for (double v : box)
        if (!InInt32(v)) return false;  // also refuses NaN
    // The box may pass over a NaN corner (min and max drop it): the corners are checked too.
    for (double v : {a.p0x, a.p0y, a.p1x, a.p1y, a.p2x, a.p2y})
        if (!InInt32(v)) return false;

    const int64_t x0 = static_cast<int64_t>(std::floor(a.p0x + 0.5));
    const int64_t y0 = static_cast<int64_t>(std::floor(a.p0y + 0.5));
    int64_t ux = static_cast<int64_t>(std::floor(a.p1x + 0.5)) - x0;
    int64_t uy = static_cast<int64_t>(std::floor(a.p1y + 0.5)) - y0;
    int64_t wx = static_cast<int64_t>(std::floor(a.p2x + 0.5)) - x0;
    int64_t wy = static_cast<int64_t>(std::floor(a.p2y + 0.5)) - y0;

    // An area whose positions lie on one line (P1 = P0 or P2 = P0) is scanned as that one line: its
    // positions follow each other at the density's spacing, and the line start is made whole along
    // the line's own axis (taking the axis of a zero vector would push the start off the line).
    if (ux == 0 && uy == 0) {
        std::swap(ux, wx);
        std::swap(uy, wy);
    }
    const LineStep s = StepAlong(ux, uy, d);
    ScanLattice L;
    L.sx = s.x;
    L.sy = s.y;
    L.n = s.count;
    L.majorY = s.majorY;
    if (wx != 0 || wy != 0) {
        const int64_t c = wy * s.x - wx * s.y;
        if (c == 0) {
            const LineStep t = StepAlong(wx, wy, d);
            L.tx = t.x;
            L.ty = t.y;
            L.m = t.count;
            L.majorY = t.majorY;
        } else {
            const double q = 65536.0 / static_cast<double>(d);
            const double k = q * q * 1000000.0 / std::fabs(static_cast<double>(c));
            const double fx = static_cast<double>(wx) * k, fy = static_cast<double>(wy) * k;
            L.tx = std::fabs(fx) < 2147483647.0 ? static_cast<int64_t>(std::floor(fx + 0.5)) : wx;
            L.ty = std::fabs(fy) < 2147483647.0 ? static_cast<int64_t>(std::floor(fy + 0.5)) : wy;
            const double lines = std::floor(65536.0 / k + 0.5);
            L.m = static_cast<int64_t>(std::min(lines, 4.0e18)) + 1;
        }
    }
    if (L.sx == 0) L.sx = 1;
    if (L.sy == 0) L.sy = 1;
    if (L.tx == 0) L.tx = 1;
    if (L.ty == 0) L.ty = 1;
    L.startX = x0 * 65536 + 32768;
    L.startY = y0 * 65536 + 32768;
    out = L;
    return true;
}

}  // namespace Varno::Search
