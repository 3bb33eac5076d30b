#include "correlation/ScreenRows.h"

#include <algorithm>
#include <bit>

#include "base/CpuDispatch.h"
#include "correlation/FftProducts.h"

namespace Varno::Correlation {
namespace {

// Chunks of windows in three loops, each of one kind of value, which the compiler vectorises (one
// loop of them all it does not); the chunk's temporaries stay in the first-level cache.
inline __attribute__((always_inline)) void Row(const uint32_t* __restrict top, const uint32_t* __restrict bottom,
                                               size_t right, const int64_t* __restrict centred, int32_t count,
                                               const ScreenTerms& terms, float* __restrict d, float* __restrict g) {
    constexpr int32_t kChunk = 256;
    const double n = terms.n, sumT = terms.sumT, qt = terms.qt, offset = terms.offset;
    double sumsI[kChunk], sumsI2[kChunk], products[kChunk];
    for (int32_t x0 = 0; x0 < count; x0 += kChunk) {
        const int32_t m = std::min(kChunk, count - x0);
        const uint32_t *t0 = top + 2 * static_cast<size_t>(x0), *t1 = bottom + 2 * static_cast<size_t>(x0);
        for (int32_t k = 0; k < m; ++k) {
            // modulo 2^32, exact for sums below 2^31
            const size_t a = 2 * static_cast<size_t>(k);
            sumsI[k] = static_cast<int32_t>(t1[a + right] - t1[a] - t0[a + right] + t0[a]);
            sumsI2[k] = static_cast<int32_t>(t1[a + right + 1] - t1[a + 1] - t0[a + right + 1] + t0[a + 1]);
        }
        // The settled products as doubles through the bits of 1.5 * 2^52 + c (|c| < 2^31): a
        // 64-bit integer conversion does not vectorise.
        for (int32_t k = 0; k < m; ++k)
            products[k] = std::bit_cast<double>(static_cast<uint64_t>(centred[x0 + k]) + 0x4338000000000000ULL) - 0x1.8p52;
        for (int32_t k = 0; k < m; ++k) {
            const double sumI = sumsI[k], sumI2 = sumsI2[k];
            const double sumIT = products[k] + 128.0 * sumI + offset;
            const double dv = n * sumIT - sumI * sumT, qi = n * sumI2 - sumI * sumI;
            // Evaluate's covariance and variance are accurate to 2^-32 where their terms stay
            // below 2^20 times them; elsewhere no verdict but the sign.
            const double covAccurate = n * sumIT + sumI * sumT <= 0x1p20 * dv ? 1.0 : 0.0;
            const double varAccurate = n * sumI2 + sumI * sumI <= 0x1p20 * qi ? 1.0 : 0.0;
            d[x0 + k] = static_cast<float>(dv);
            g[x0 + k] = static_cast<float>(qi * qt * covAccurate * varAccurate);
        }
    }
    // Unsettled windows: no verdict (their products are summed directly when visited).
    for (int32_t k = 0; k < count; ++k)
        if (centred[k] == kUnsettled) {
            d[k] = 1.0f;
            g[k] = 0.0f;
        }
}

#if VARNO_X86_DISPATCH
__attribute__((target("avx2,fma"))) void ScreenRowWide(const uint32_t* top, const uint32_t* bottom, size_t right,
                                                        const int64_t* centred, int32_t count,
                                                        const ScreenTerms& terms, float* d, float* g) {
    Row(top, bottom, right, centred, count, terms, d, g);
}
#endif

}  // namespace

void ScreenRowPlain(const uint32_t* top, const uint32_t* bottom, size_t right, const int64_t* centred,
                    int32_t count, const ScreenTerms& terms, float* d, float* g) {
    Row(top, bottom, right, centred, count, terms, d, g);
}

ScreenRowFn BestScreenRow() {
#if VARNO_X86_DISPATCH
    if (Cpu::HasAvx2() && VARNO_CPU_HAS("fma")) return &ScreenRowWide;
#endif
    return &ScreenRowPlain;
}

}  // namespace Varno::Correlation
