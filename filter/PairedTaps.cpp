#include "filter/PairedTaps.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VARNO_PAIRED_TAPS_X86 1
#endif

namespace Varno::Filter::PairedTaps {

#if defined(VARNO_PAIRED_TAPS_X86)
namespace {

// trunc(n / 1000) per 32-bit lane: the high half of n * ceil(2^38 / 1000), shifted, plus one for
// negative n (the compiler's own sequence for a constant divisor, eight lanes at once).
VARNO_TARGET_AVX2 inline __m256i DivideBy1000(__m256i n) {
    const __m256i magic = _mm256_set1_epi32(274877907);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(n, magic), 32);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(n, 32), magic);
    const __m256i high = _mm256_blend_epi32(even, odd, 0xAA);
    return _mm256_sub_epi32(_mm256_srai_epi32(high, 6), _mm256_srai_epi32(n, 31));
}

template <int N>
VARNO_TARGET_AVX2 int32_t Avx2Row(const uint8_t* const* rows, const Pair* pairs, int32_t offset, uint8_t* out,
                                  int32_t w) {
    const uint8_t* a[N];
    const uint8_t* b[N];
    __m256i weights[N];
    for (int p = 0; p < N; ++p) {
        a[p] = rows[pairs[p].rowA] + pairs[p].columnA;
        b[p] = rows[pairs[p].rowB] + pairs[p].columnB;
        weights[p] = _mm256_set1_epi32(pairs[p].weights);
    }
    const __m256i zero = _mm256_setzero_si256(), off = _mm256_set1_epi32(offset);
    const int32_t done = w - w % kPixelsPerStep;
    for (int32_t x = 0; x < done; x += kPixelsPerStep) {
        // Byte pairs (a, b) widened to 16 bits: s0 holds pixels 0-3 and 16-19 of the step, s1
        // 4-7 and 20-23, s2 8-11 and 24-27, s3 12-15 and 28-31 (the unpacks work per 128-bit half).
        __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (int p = 0; p < N; ++p) {
            const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a[p] + x));
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b[p] + x));
            const __m256i lo = _mm256_unpacklo_epi8(va, vb), hi = _mm256_unpackhi_epi8(va, vb);
            s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), weights[p]));
            s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), weights[p]));
            s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), weights[p]));
            s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), weights[p]));
        }
        s0 = _mm256_add_epi32(DivideBy1000(s0), off);
        s1 = _mm256_add_epi32(DivideBy1000(s1), off);
        s2 = _mm256_add_epi32(DivideBy1000(s2), off);
        s3 = _mm256_add_epi32(DivideBy1000(s3), off);
        // The saturating packs clamp to 0 ... 255 and, half by half, put the pixels back in order.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
    }
    return done;
}

}  // namespace

template <int N>
int32_t DivideBy1000Row(const uint8_t* const* rows, const Pair* pairs, int32_t offset, uint8_t* out, int32_t w) {
    return Available() ? Avx2Row<N>(rows, pairs, offset, out, w) : 0;
}
#else
template <int N>
int32_t DivideBy1000Row(const uint8_t* const*, const Pair*, int32_t, uint8_t*, int32_t) {
    return 0;
}
#endif

// The 2x2, 3x3 and 5x5 kernels.
template int32_t DivideBy1000Row<2>(const uint8_t* const*, const Pair*, int32_t, uint8_t*, int32_t);
template int32_t DivideBy1000Row<5>(const uint8_t* const*, const Pair*, int32_t, uint8_t*, int32_t);
template int32_t DivideBy1000Row<13>(const uint8_t* const*, const Pair*, int32_t, uint8_t*, int32_t);

}  // namespace Varno::Filter::PairedTaps
