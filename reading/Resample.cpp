#include "Resample.h"

#include <algorithm>
#include <cmath>

namespace varno::reading {

namespace {

// Where an output coordinate samples the source: the left (upper) neighbour, the next one and the
// weight of the next, the border repeated.
struct Tap {
    int i0, i1;
    double f;
};

Tap TapAt(double s, int size) {
    const double c = std::clamp(s, 0.0, size - 1.0);
    const int i0 = std::min(static_cast<int>(c), std::max(0, size - 2));
    return Tap{i0, std::min(i0 + 1, size - 1), c - i0};
}

uint8_t Blend(const uint8_t* r0, const uint8_t* r1, const Tap& tx, double fy) {
    const double v = (1 - fy) * ((1 - tx.f) * r0[tx.i0] + tx.f * r0[tx.i1]) + fy * ((1 - tx.f) * r1[tx.i0] + tx.f * r1[tx.i1]);
    return static_cast<uint8_t>(v + 0.5);  // v lies in 0..255
}

}  // namespace

std::vector<uint8_t> Resample(const std::vector<uint8_t>& src, int w, int h, int outW, int outH, const double (&m)[6]) {
    std::vector<uint8_t> out(static_cast<size_t>(outW) * outH);
    if (w < 1 || h < 1) return out;
    if (m[1] == 0 && m[2] == 0) {
        // Upright: each column samples the same source column on every row, so the taps are
        // computed once per column and once per row.
        std::vector<Tap> columns(static_cast<size_t>(outW));
        for (int x = 0; x < outW; ++x) columns[static_cast<size_t>(x)] = TapAt(m[0] * x + m[4], w);
        for (int y = 0; y < outH; ++y) {
            const Tap ty = TapAt(m[3] * y + m[5], h);
            const uint8_t* r0 = &src[static_cast<size_t>(ty.i0) * w];
            const uint8_t* r1 = &src[static_cast<size_t>(ty.i1) * w];
            uint8_t* o = &out[static_cast<size_t>(y) * outW];
            for (int x = 0; x < outW; ++x) o[x] = Blend(r0, r1, columns[static_cast<size_t>(x)], ty.f);
        }
        return out;
    }
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const Tap tx = TapAt(m[0] * x + m[1] * y + m[4], w), ty = TapAt(m[2] * x + m[3] * y + m[5], h);
            out[static_cast<size_t>(y) * outW + x] =
                Blend(&src[static_cast<size_t>(ty.i0) * w], &src[static_cast<size_t>(ty.i1) * w], tx, ty.f);
        }
    return out;
}

}  // namespace varno::reading
