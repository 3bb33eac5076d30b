// The fast row of the caller-weighted kernels: the taps are taken two at a time, and one 16-bit
// multiply-add per pair gives eight 32-bit partial sums, so a 3x3 kernel costs five multiply-adds
// per eight pixels where the plain loop costs nine 32-bit multiplies. It serves kernels whose
// weights all fit 16 bits and whose sums fit 32 bits; the sums, the division and the clamp are
// exactly those of the plain loop.
#pragma once

#include <cstdint>

#include "filter/ScanningFilter.h"

namespace Varno::Filter::PairedTaps {

// Two taps: weight of the first in the low 16 bits, of the second in the high 16 bits; each tap
// reads rows[row][x + column].
struct Pair {
    int32_t weights = 0;
    int32_t rowA = 0, columnA = 0, rowB = 0, columnB = 0;
};

inline constexpr int kPixelsPerStep = 32;

// True when the weights fit the 16-bit multiply-add.
inline bool Fits16(int32_t w) { return w >= INT16_MIN && w <= INT16_MAX; }

// out[x] = clamp(trunc(S(x) / 1000) + offset, 0, 255) for x in [0, done), S(x) the sum over the
// N pairs; returns done, the width rounded down to whole steps (0 where the processor lacks AVX2
// or the AVX2 form is switched off). The rows must be readable at every tap's reach up to w - 1.
// |offset| must stay below 2^30 and every S below 2^31.
template <int N>
int32_t DivideBy1000Row(const uint8_t* const* rows, const Pair* pairs, int32_t offset, uint8_t* out, int32_t w);

// Whether DivideBy1000Row runs on this processor now.
inline bool Available() {
#if VARNO_AVX2_DISPATCH
    return zlbScan::UseAvx2();
#elif defined(__AVX2__)
    return zlbScan::Avx2Allowed().load(std::memory_order_relaxed);
#else
    return false;
#endif
}

}  // namespace Varno::Filter::PairedTaps
