// Feature windows and extents of training-set models.
#pragma once

#include <cmath>
#include <cstdint>

#include "VarnoZLC.h"
#include "base/Numbers.h"

namespace Varno::Teach {

// Left, top, right, bottom relative to the reference point.
struct Extent {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Nearest integer, halves away from zero, kept as a double.
inline double RoundHalfAway(double v) { return std::round(v); }

// The window models keep: left from the more inward of P0/P2, top from the more inward of P0/P1,
// every corner on whole pixels.
inline FeatureWindow NormalForm(const FeatureWindow& w) {
    const double left = RoundHalfAway(w.p0x > w.p2x ? w.p0x : w.p2x);
    const double top = RoundHalfAway(w.p0y > w.p1y ? w.p0y : w.p1y);
    return FeatureWindow{left, top, RoundHalfAway(w.p1x), top, left, RoundHalfAway(w.p2y)};
}

// The rectangle from (left, top) to (right, bottom) as a window (MakeRectArea's corners).
inline FeatureWindow RectWindow(double left, double top, double right, double bottom) {
    return FeatureWindow{left, top, right, top, left, bottom};
}

inline ZLCArea ToArea(const FeatureWindow& w) { return ZLCArea{w.p0x, w.p0y, w.p1x, w.p1y, w.p2x, w.p2y}; }
inline FeatureWindow ToWindow(const ZLCArea& a) {
    return FeatureWindow{a.p0x, a.p0y, a.p1x, a.p1y, a.p2x, a.p2y};
}

}  // namespace Varno::Teach

namespace Varno::Teach {

using Varno::RoundToInt32Saturated;

// True when every corner is finite and rounds into the 32-bit range.
inline bool IsUsableWindow(const FeatureWindow& w) {
    for (double v : {w.p0x, w.p0y, w.p1x, w.p1y, w.p2x, w.p2y})
        if (!(std::fabs(v) < 2147483647.0)) return false;
    return true;
}

}  // namespace Varno::Teach
