// Row loops shared by the filters. Each runs over plain arrays with compile-time weights, so the
// compiler unrolls the weights and vectorises the columns.
#pragma once

#include <array>
#include <cstdint>

#include "filter/ScanningFilter.h"

namespace Varno::Filter::Rows {

// sums[x] = sum over k of V[k] * rows[k][x], for x in [first, last).
template <class Acc, size_t R, std::array<int, R> V>
ZLBSCAN_ROW_INLINE void Vertical(const uint8_t* const* rows, Acc* __restrict sums, int32_t first, int32_t last) {
    static_assert(R >= 2 && R <= 5);
    const uint8_t* __restrict r0 = rows[0];
    const uint8_t* __restrict r1 = rows[1];
    if constexpr (R == 2) {
        for (int32_t x = first; x < last; ++x) sums[x] = static_cast<Acc>(V[0] * r0[x] + V[1] * r1[x]);
    } else if constexpr (R == 3) {
        const uint8_t* __restrict r2 = rows[2];
        for (int32_t x = first; x < last; ++x)
            sums[x] = static_cast<Acc>(V[0] * r0[x] + V[1] * r1[x] + V[2] * r2[x]);
    } else if constexpr (R == 4) {
        const uint8_t* __restrict r2 = rows[2];
        const uint8_t* __restrict r3 = rows[3];
        for (int32_t x = first; x < last; ++x)
            sums[x] = static_cast<Acc>(V[0] * r0[x] + V[1] * r1[x] + V[2] * r2[x] + V[3] * r3[x]);
    } else {
        const uint8_t* __restrict r2 = rows[2];
        const uint8_t* __restrict r3 = rows[3];
        const uint8_t* __restrict r4 = rows[4];
        for (int32_t x = first; x < last; ++x)
            sums[x] = static_cast<Acc>(V[0] * r0[x] + V[1] * r1[x] + V[2] * r2[x] + V[3] * r3[x] +
                                       V[4] * r4[x]);
    }
}

// The weighted sum of C consecutive entries starting at s[i].
template <class Acc, size_t C, std::array<int, C> H>
ZLBSCAN_ROW_INLINE Acc Horizontal(const Acc* s, int32_t i) {
    Acc acc = static_cast<Acc>(H[0] * s[i]);
    for (size_t c = 1; c < C; ++c) acc = static_cast<Acc>(acc + H[c] * s[i + c]);
    return acc;
}

}  // namespace Varno::Filter::Rows
