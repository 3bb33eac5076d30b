// Bilinear resampling of one 8-bit plane under an affine map, the border repeated.
#pragma once

#include <cstdint>
#include <vector>

namespace varno::reading {

// The output pixel (x, y) takes the source at (m[0]·x + m[1]·y + m[4], m[2]·x + m[3]·y + m[5]).
std::vector<uint8_t> Resample(const std::vector<uint8_t>& src, int width, int height, int outWidth, int outHeight,
                              const double (&m)[6]);

}  // namespace varno::reading
