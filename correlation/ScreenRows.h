// The screen of one row of windows: from the window sums of the image (a summed-area table modulo
// 2^32) and the centred products of each window, the two numbers that tell without a division or a
// root whether the window's correlation can beat a bound (see CCorrelate::Screened).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Varno::Correlation {

struct ScreenTerms {
    double n, sumT, qt;  // sampled pixels; sum of the template; n sumT2 - sumT^2
    double offset;       // 128 sumT - 16384 n: the products' part beyond the centred ones
};

// Rows `top` and `bottom` of the table (pairs: sum, sum of squares), the right edge `right` pairs
// on, `count` windows with their centred products; writes d and g per window (g = 0: no verdict).
// Every window sum below 2^31 and every product below 2^48 (up to 2^15 pixels).
using ScreenRowFn = void (*)(const uint32_t* top, const uint32_t* bottom, size_t right, const int64_t* centred,
                             int32_t count, const ScreenTerms& terms, float* d, float* g);

// The portable form and, on processors with AVX2 and FMA, the 256-bit one.
ScreenRowFn BestScreenRow();
void ScreenRowPlain(const uint32_t* top, const uint32_t* bottom, size_t right, const int64_t* centred,
                    int32_t count, const ScreenTerms& terms, float* d, float* g);

}  // namespace Varno::Correlation
