// Integer conversions written once: rounding half away from zero and clamping into 32 bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Varno {

// Rounds half away from zero; the value must lie in the 32-bit range.
inline int32_t RoundHalfAway(double v) { return static_cast<int32_t>(std::round(v)); }

// Rounds half away from zero into the 32-bit range, saturating; NaN gives 0. For values that may
// come from anywhere (a file) whose integer must still be defined.
inline int32_t RoundToInt32Saturated(double v) {
    if (!(v == v)) return 0;
    const double r = std::round(v);
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// A 64-bit value clamped into the 32-bit range.
inline int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace Varno
