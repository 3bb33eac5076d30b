// Plain per-pixel forms of the filters, for comparison: every neighbour outside the image reads the
// nearest border pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace filtertest {

struct Plane {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    // Reads pixel (x, y) with both coordinates clamped into the plane, so any neighbour outside
    // the image reads the nearest border pixel; for w = 4, P(-2, 0) and P(9, 0) read columns 0 and
    // 3. The plane needs w and h of at least 1, because clamp needs a non-empty range.
    int P(int x, int y) const { return px[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]; }
};

using Rule = std::function<int(const Plane&, int x, int y)>;

// Sums an n-by-n window whose top-left corner is (x0, y0), weighting each pixel by taps[row] *
// taps[column]; the separable weights {1, 2, 1} give a centre weight of 4 and a total of 16.
inline int Weighted(const Plane& s, int x0, int y0, const std::vector<int>& taps) {
    const int n = static_cast<int>(taps.size());
    int sum = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) sum += taps[r] * taps[c] * s.P(x0 + c, y0 + r);
    return sum;
}

// Truncated mean of the 2x2 block reaching right and down from (x, y), so the last column and row
// repeat their own border.
inline int Low2x2(const Plane& s, int x, int y) {
    return (s.P(x, y) + s.P(x + 1, y) + s.P(x, y + 1) + s.P(x + 1, y + 1)) >> 2;
}
// Divides the weighted sum by 16 with half rounded up: floor(sum / 8) is taken first, then one is
// added and the result halved, so sum 24 gives (3 + 1) >> 1 = 2 and sum 23 gives (2 + 1) >> 1 = 1.
inline int Low3x3(const Plane& s, int x, int y) { return ((2 * Weighted(s, x - 1, y - 1, {1, 2, 1}) >> 4) + 1) >> 1; }
inline int Low5x5(const Plane& s, int x, int y) {
    // The same rounding as Low3x3, over a total weight of 16 * 16 = 256.
    return ((2 * Weighted(s, x - 2, y - 2, {1, 4, 6, 4, 1}) >> 8) + 1) >> 1;
}
// Pyramid rules are applied with a half-size output; output (x, y) centres its window on source
// (2x + 1, 2y + 1) and divides by 16 with truncation, not rounding.
inline int Pyramid3x3(const Plane& s, int x, int y) { return Weighted(s, 2 * x, 2 * y, {1, 2, 1}) >> 4; }
// The taps sum to 8, so the 4x4 weight total is 64; the window covers source columns 2x - 1 to 2x
// + 2.
inline int Pyramid4x4(const Plane& s, int x, int y) { return Weighted(s, 2 * x - 1, 2 * y - 1, {1, 3, 3, 1}) >> 6; }
// Window covers source columns 2x to 2x + 4, centred on 2x + 2, divided by 256 with truncation.
inline int Pyramid5x5(const Plane& s, int x, int y) { return Weighted(s, 2 * x, 2 * y, {1, 4, 6, 4, 1}) >> 8; }

inline int Dilate(const Plane& s, int x, int y) {
    // Starting at 0 is the neutral value for a maximum over bytes, as 255 is for Erode's minimum.
    int m = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) m = std::max(m, s.P(x + dx, y + dy));
    return m;
}
inline int Erode(const Plane& s, int x, int y) {
    int m = 255;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) m = std::min(m, s.P(x + dx, y + dy));
    return m;
}
inline int Edge2x2(const Plane& s, int x, int y) {
    int p = s.P(x, y);
    // Forward differences to the right and below, scaled by 4 and capped at 255; p = 10 with right
    // 20 and below 13 gives 4 * (10 + 3) = 52.
    return std::min(255, 4 * (std::abs(p - s.P(x + 1, y)) + std::abs(p - s.P(x, y + 1))));
}
inline int Edge3x3(const Plane& s, int x, int y) {
    int p = s.P(x, y);
    return std::min(255, 2 * (std::abs(p - s.P(x - 1, y)) + std::abs(p - s.P(x + 1, y)) + std::abs(p - s.P(x, y - 1)) +
                              std::abs(p - s.P(x, y + 1))));
}
inline int Neighbours(const Plane& s, int x, int y) {
    return s.P(x - 1, y) + s.P(x + 1, y) + s.P(x, y - 1) + s.P(x, y + 1);
}
// The 128 offset maps a flat area to 128; centre 100 with four neighbours of 90 gives 400 - 360 +
// 128 = 168.
inline int Laplace(const Plane& s, int x, int y) { return std::clamp(4 * s.P(x, y) - Neighbours(s, x, y) + 128, 0, 255); }
// A flat area returns its own value (5p - 4p); a centre brighter than its neighbours is pushed
// further up, then clamped to 0..255.
inline int Sharpen(const Plane& s, int x, int y) { return std::clamp(5 * s.P(x, y) - Neighbours(s, x, y), 0, 255); }

// A user kernel of size n (2, 3, 5) over the 28-integer block, summed exactly in 64 bits.
inline int User(const Plane& s, int x, int y, const int32_t* block, int n) {
    // A 2x2 kernel starts at the pixel itself and reaches right and down; odd sizes are centred,
    // so 3 starts at -1 and 5 at -2.
    const int first = n == 2 ? 0 : -(n / 2);
    int64_t sum = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            sum += static_cast<int64_t>(block[2 + 5 * (r + first + 2) + (c + first + 2)]) * s.P(x + first + c, y + first + r);
    // The weights form a 5x5 grid from block[2], row-major, indexed by kernel offsets -2..2, so
    // smaller kernels use its middle; n = 3, r = 0, c = 0 reads block[2 + 5 * 1 + 1] = block[8].
    // Division truncates toward zero, so -1999 / 1000 is -1, then block[27] is added as the offset
    // before clamping.
    int64_t v = sum / 1000 + block[27];
    return static_cast<int>(std::clamp<int64_t>(v, 0, 255));
}

// Calls the rule once per output pixel in row order; the output size is passed separately so
// pyramid rules can fill a half-size plane from the full source.
inline Plane Apply(const Plane& s, int outW, int outH, const Rule& rule) {
    Plane o{outW, outH, std::vector<uint8_t>(static_cast<size_t>(outW) * outH)};
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) o.px[static_cast<size_t>(y) * outW + x] = static_cast<uint8_t>(rule(s, x, y));
    return o;
}

}  // namespace filtertest
