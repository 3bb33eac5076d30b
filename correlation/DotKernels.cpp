#include "correlation/DotKernels.h"

#include <algorithm>

#include "base/CpuDispatch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VARNO_X86 1
#endif

namespace Varno::Correlation::Kernels {

// Sum of i * t over a contiguous row, n * 255 * 255 below 2^31. With SSE4.1: eight products per
// multiply-add on pixels widened to 16 bits (SSE2, so every x86-64 runs it).
int32_t DotRow(const uint8_t* __restrict img, const int16_t* __restrict t, int32_t n) {
    int32_t k = 0, sum = 0;
#if defined(VARNO_X86) && defined(__SSE2__)
    __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(img + k));
        const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k))));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k + 8))));
    }
    if (k + 8 <= n) {
        const __m128i lo = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(img + k)), zero);
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k))));
        k += 8;
    }
    __m128i acc = _mm_add_epi32(acc0, acc1);
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    sum = _mm_cvtsi128_si32(acc);
#endif
    for (; k < n; ++k) sum += img[k] * t[k];
    return sum;
}

// Sum of i * t over the template window at (left, top) of an image plane (contiguous rows), in one
// 32-bit accumulator: the caller makes sure that width * height * 255 * 255 stays below 2^31.
int32_t WindowDotPortable(const PlaneView& image, int32_t left, int32_t top, const int16_t* t,
                          int32_t width, int32_t height) {
    int32_t sum = 0;
    for (int32_t r = 0; r < height; ++r) sum += DotRow(image.Row(top + r) + left, t + static_cast<size_t>(r) * width, width);
    return sum;
}

#if defined(VARNO_X86)
// The same with 256-bit multiply-adds, sixteen products at a time, reduced once per window.
static VARNO_TARGET_AVX2 int32_t WindowDotAvx2Kernel(const PlaneView& image, int32_t left, int32_t top,
                                                      const int16_t* t, int32_t width, int32_t height) {
    __m256i acc = _mm256_setzero_si256();
    int32_t tail = 0;
    for (int32_t r = 0; r < height; ++r, t += width) {
        const uint8_t* row = image.Row(top + r) + left;
        int32_t k = 0;
        for (; k + 16 <= width; k += 16) {
            const __m256i px = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k)));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(px, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + k))));
        }
        for (; k < width; ++k) tail += row[k] * t[k];
    }
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s) + tail;
}
#endif

#if defined(VARNO_HAVE_VNNI)
// Sum of i * (t - 128) over the window with the byte dot-product instruction: 32 products per
// step, straight from the pixel bytes. The caller adds 128 * sum of i.
static VARNO_TARGET_AVX2_VNNI int32_t BiasedWindowDotVnniKernel(const PlaneView& image, int32_t left,
                                                                    int32_t top, const int8_t* t,
                                                                    int32_t width, int32_t height) {
    // Four independent accumulators: with one, the multiply-add's latency rather than its
    // throughput would bound every window.
    __m256i a0 = _mm256_setzero_si256(), a1 = _mm256_setzero_si256();
    __m256i a2 = _mm256_setzero_si256(), a3 = _mm256_setzero_si256();
    __m128i acc128 = _mm_setzero_si128();
    int32_t tail = 0;
    int32_t r = 0;
// Lambdas would not inherit the function's instruction set, so two local macros.
#define VARNO_LOAD256(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
#define VARNO_ROW_PAIR(row)                                                                                \
    _mm256_inserti128_si256(                                                                               \
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(image.Row(top + (row)) + left))), \
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(image.Row(top + (row) + 1) + left)), 1)
    if (width == 16) {
        // Two rows of sixteen per multiply-add, two such pairs per step.
        for (; r + 4 <= height; r += 4, t += 64) {
            a0 = _mm256_dpbusd_avx_epi32(a0, VARNO_ROW_PAIR(r), VARNO_LOAD256(t));
            a1 = _mm256_dpbusd_avx_epi32(a1, VARNO_ROW_PAIR(r + 2), VARNO_LOAD256(t + 32));
        }
        for (; r + 2 <= height; r += 2, t += 32) a2 = _mm256_dpbusd_avx_epi32(a2, VARNO_ROW_PAIR(r), VARNO_LOAD256(t));
    } else if (width % 32 == 0) {
        // Four rows per step, one accumulator each.
        for (; r + 4 <= height; r += 4, t += 4 * static_cast<size_t>(width)) {
            const uint8_t* p0 = image.Row(top + r) + left;
            const uint8_t* p1 = image.Row(top + r + 1) + left;
            const uint8_t* p2 = image.Row(top + r + 2) + left;
            const uint8_t* p3 = image.Row(top + r + 3) + left;
            for (int32_t k = 0; k < width; k += 32) {
                a0 = _mm256_dpbusd_avx_epi32(a0, VARNO_LOAD256(p0 + k), VARNO_LOAD256(t + k));
                a1 = _mm256_dpbusd_avx_epi32(a1, VARNO_LOAD256(p1 + k), VARNO_LOAD256(t + width + k));
                a2 = _mm256_dpbusd_avx_epi32(a2, VARNO_LOAD256(p2 + k), VARNO_LOAD256(t + 2 * width + k));
                a3 = _mm256_dpbusd_avx_epi32(a3, VARNO_LOAD256(p3 + k), VARNO_LOAD256(t + 3 * width + k));
            }
        }
    }
    for (; r < height; ++r, t += width) {
        const uint8_t* row = image.Row(top + r) + left;
        int32_t k = 0;
        for (; k + 32 <= width; k += 32) a3 = _mm256_dpbusd_avx_epi32(a3, VARNO_LOAD256(row + k), VARNO_LOAD256(t + k));
        for (; k + 16 <= width; k += 16)
            acc128 = _mm_dpbusd_avx_epi32(acc128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k)));
        for (; k < width; ++k) tail += row[k] * t[k];
    }
    const __m256i acc = _mm256_add_epi32(_mm256_add_epi32(a0, a1), _mm256_add_epi32(a2, a3));
    __m128i s = _mm_add_epi32(_mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)), acc128);
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s) + tail;
}
#undef VARNO_LOAD256
#undef VARNO_ROW_PAIR

// Eight neighbouring windows at once: each template load serves eight multiply-adds, and the
// eight sums are reduced together. Rows go 32 columns at a time; a last 16 columns take two rows
// per step (template row pairs are assembled once per step).
static VARNO_TARGET_AVX2_VNNI void BiasedRowDotsVnniKernel(const PlaneView& image, int32_t left, int32_t top,
                                                           const int8_t* t, int32_t width, int32_t height,
                                                           int32_t count, int32_t* out) {
    const int32_t wide = width - width % 32;
    for (int32_t k = 0; k < count; k += kRowBatch) {
        const int32_t at = std::min(k, count - kRowBatch);  // the last batch may overlap the one before
        __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
#define VARNO_EIGHT(load, tv)                                   \
    a0 = _mm256_dpbusd_avx_epi32(a0, load(0), tv);               \
    a1 = _mm256_dpbusd_avx_epi32(a1, load(1), tv);               \
    a2 = _mm256_dpbusd_avx_epi32(a2, load(2), tv);               \
    a3 = _mm256_dpbusd_avx_epi32(a3, load(3), tv);               \
    a4 = _mm256_dpbusd_avx_epi32(a4, load(4), tv);               \
    a5 = _mm256_dpbusd_avx_epi32(a5, load(5), tv);               \
    a6 = _mm256_dpbusd_avx_epi32(a6, load(6), tv);               \
    a7 = _mm256_dpbusd_avx_epi32(a7, load(7), tv)
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* row = image.Row(top + r) + left + at;
            const int8_t* tr = t + static_cast<size_t>(r) * width;
            for (int32_t c = 0; c < wide; c += 32) {
                const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tr + c));
#define VARNO_WIDE(j) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + (j) + c))
                VARNO_EIGHT(VARNO_WIDE, tv);
#undef VARNO_WIDE
            }
        }
        if (wide < width) {
            for (int32_t r = 0; r < height; r += 2) {
                const uint8_t* r0 = image.Row(top + r) + left + at + wide;
                const uint8_t* r1 = image.Row(top + r + 1) + left + at + wide;
                const int8_t* t0 = t + static_cast<size_t>(r) * width + wide;
                const __m256i tv = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t0))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(t0 + width)), 1);
#define VARNO_PAIR(j)                                                                                  \
    _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + (j)))), \
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + (j))), 1)
                VARNO_EIGHT(VARNO_PAIR, tv);
#undef VARNO_PAIR
            }
        }
#undef VARNO_EIGHT
        // Horizontal sums of the eight accumulators, in window order.
        const __m256i h01 = _mm256_hadd_epi32(a0, a1), h23 = _mm256_hadd_epi32(a2, a3);
        const __m256i h45 = _mm256_hadd_epi32(a4, a5), h67 = _mm256_hadd_epi32(a6, a7);
        const __m256i h0123 = _mm256_hadd_epi32(h01, h23), h4567 = _mm256_hadd_epi32(h45, h67);
        const __m256i sums = _mm256_add_epi32(_mm256_permute2x128_si256(h0123, h4567, 0x20),
                                              _mm256_permute2x128_si256(h0123, h4567, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), sums);
    }
}
#endif

BiasedDotFn BestBiasedDot() {
#if defined(VARNO_HAVE_VNNI)
    static const BiasedDotFn chosen =
        Cpu::HasAvxVnni() ? &BiasedWindowDotVnniKernel : nullptr;
    return chosen;
#else
    return nullptr;
#endif
}

BiasedRowFn BestBiasedRow(int32_t width, int32_t height) {
    if (width < 16 || width % 16 != 0 || (width % 32 != 0 && height % 2 != 0)) return nullptr;
#if defined(VARNO_HAVE_VNNI)
    if (Cpu::HasAvxVnni()) return &BiasedRowDotsVnniKernel;
#endif
    return nullptr;
}

// The best kernel of the running processor, chosen once.
WindowDotFn BestWindowDot() {
    static const WindowDotFn chosen = [] {
#if defined(VARNO_X86)
        if (Cpu::HasAvx2()) return &WindowDotAvx2Kernel;
#endif
        return &WindowDotPortable;
    }();
    return chosen;
}


WindowDotFn WindowDotAvx2() {
#if defined(VARNO_X86)
    if (Cpu::HasAvx2()) return &WindowDotAvx2Kernel;
#endif
    return nullptr;
}

BiasedDotFn BiasedWindowDotVnni() {
#if defined(VARNO_HAVE_VNNI)
    if (Cpu::HasAvxVnni()) return &BiasedWindowDotVnniKernel;
#endif
    return nullptr;
}

}  // namespace Varno::Correlation::Kernels
