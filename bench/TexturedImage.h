// The textured image of the benchmarks: crossed waves with uniform noise of +-10; the seed shifts
// the waves and the noise so that several images of one program differ.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> TexturedPixels(int width, int height, uint32_t seed) {
    std::vector<uint8_t> v(static_cast<size_t>(width) * height);
    uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const double smooth = 128 + 60 * std::sin(x * 0.21 + seed) * std::cos(y * 0.17 - seed) +
                                  30 * std::sin((x + 2 * y) * 0.05);
            const int val = static_cast<int>(smooth) + static_cast<int>((s >> 24) % 21) - 10;
            v[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(val < 0 ? 0 : val > 255 ? 255 : val);
        }
    return v;
}
