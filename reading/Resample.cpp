#include "Resample.h"

#include <algorithm>
#include <cmath>

namespace varno::reading {

std::vector<uint8_t> Resample(const std::vector<uint8_t>& src, int w, int h, int outW, int outH, const double (&m)[6]) {
    std::vector<uint8_t> out(static_cast<size_t>(outW) * outH);
    if (w < 1 || h < 1) return out;
    const int lastX = std::max(0, w - 2), lastY = std::max(0, h - 2);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const double sx = std::clamp(m[0] * x + m[1] * y + m[4], 0.0, w - 1.0);
            const double sy = std::clamp(m[2] * x + m[3] * y + m[5], 0.0, h - 1.0);
            const int x0 = std::min(static_cast<int>(sx), lastX), y0 = std::min(static_cast<int>(sy), lastY);
            const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const double fx = sx - x0, fy = sy - y0;
            const uint8_t* r0 = &src[static_cast<size_t>(y0) * w];
            const uint8_t* r1 = &src[static_cast<size_t>(y1) * w];
            const double v = (1 - fy) * ((1 - fx) * r0[x0] + fx * r0[x1]) + fy * ((1 - fx) * r1[x0] + fx * r1[x1]);
            out[static_cast<size_t>(y) * outW + x] = static_cast<uint8_t>(std::lround(v));
        }
    return out;
}

}  // namespace varno::reading
