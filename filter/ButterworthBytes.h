// Moving bytes between image rows and the lane-interleaved buffers of the Butterworth runs
// (sample i of lane l at i * 8 + l): loads scale a pixel by 128, stores turn a run output v into
// clamp((v + 64) >> 7, 0, 255). The SSE forms move 8 x 8 blocks at once; the plain forms are the
// definition and serve other targets and the remainders.
#pragma once

#include <cstdint>

#include "filter/Butterworth.h"

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

namespace Varno::Filter::Butterworth::Bytes {

static_assert(kLanes == 8);

#if defined(__SSE4_1__)
// Transposes 8 x 8 bytes: r[k] holds row k in its low 8 bytes; the result holds columns 2j and
// 2j + 1 in the low and high halves of out[j].
inline void Transpose8x8(const __m128i r[8], __m128i out[4]) {
    const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]), t1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i t2 = _mm_unpacklo_epi8(r[4], r[5]), t3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
    out[0] = _mm_unpacklo_epi32(u0, u2);
    out[1] = _mm_unpackhi_epi32(u0, u2);
    out[2] = _mm_unpacklo_epi32(u1, u3);
    out[3] = _mm_unpackhi_epi32(u1, u3);
}

// 8 bytes (low half of b) to 8 int32 times 128.
inline void Widen8(__m128i b, int32_t* dst) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_slli_epi32(_mm_cvtepu8_epi32(b), 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_slli_epi32(_mm_cvtepu8_epi32(_mm_srli_si128(b, 4)), 7));
}

// (v + 64) >> 7 without overflow: (v >> 7) + ((v >> 6) & 1).
inline __m128i Round7(__m128i v) {
    return _mm_add_epi32(_mm_srai_epi32(v, 7), _mm_and_si128(_mm_srai_epi32(v, 6), _mm_set1_epi32(1)));
}

// 8 int32 outputs to 8 clamped bytes as 8 int16 (saturation keeps the clamp exact).
inline __m128i Narrow8(const int32_t* v) {
    const __m128i a = Round7(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
    const __m128i b = Round7(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4)));
    return _mm_packs_epi32(a, b);
}
#endif

// Columns i ... i+7 of 8 rows into samples i ... i+7.
inline void LoadColumns8(const uint8_t* const rows[8], int32_t i, int32_t* in) {
#if defined(__SSE4_1__)
    __m128i r[8], c[4];
    for (int l = 0; l < 8; ++l) r[l] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[l] + i));
    Transpose8x8(r, c);
    int32_t* dst = in + static_cast<int64_t>(i) * 8;
    for (int j = 0; j < 4; ++j) {
        Widen8(c[j], dst + 16 * j);
        Widen8(_mm_srli_si128(c[j], 8), dst + 16 * j + 8);
    }
#else
    for (int k = 0; k < 8; ++k)
        for (int l = 0; l < 8; ++l) in[(static_cast<int64_t>(i) + k) * 8 + l] = rows[l][i + k] * 128;
#endif
}

// Samples i ... i+7 of the outputs v into columns i ... i+7 of 8 rows.
inline void StoreColumns8(const int32_t* v, int32_t i, uint8_t* const rows[8]) {
#if defined(__SSE4_1__)
    const int32_t* src = v + static_cast<int64_t>(i) * 8;
    __m128i r[8], c[4];
    for (int j = 0; j < 4; ++j) {
        const __m128i both = _mm_packus_epi16(Narrow8(src + 16 * j), Narrow8(src + 16 * j + 8));
        r[2 * j] = both;
        r[2 * j + 1] = _mm_srli_si128(both, 8);
    }
    Transpose8x8(r, c);
    for (int j = 0; j < 4; ++j) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2 * j] + i), c[j]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2 * j + 1] + i), _mm_srli_si128(c[j], 8));
    }
#else
    for (int k = 0; k < 8; ++k)
        for (int l = 0; l < 8; ++l) rows[l][i + k] = LowByte(v[(static_cast<int64_t>(i) + k) * 8 + l]);
#endif
}

// 8 adjacent bytes of one row into one sample of 8 lanes.
inline void LoadRow8(const uint8_t* p, int32_t* in) {
#if defined(__SSE4_1__)
    Widen8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), in);
#else
    for (int l = 0; l < 8; ++l) in[l] = p[l] * 128;
#endif
}

// One sample of 8 lanes into 8 adjacent bytes of one row.
inline void StoreRow8(const int32_t* v, uint8_t* p) {
#if defined(__SSE4_1__)
    const __m128i w = Narrow8(v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
#else
    for (int l = 0; l < 8; ++l) p[l] = LowByte(v[l]);
#endif
}

#if defined(__SSE4_1__)
// clamp(floor(t / 65536), 0, 255) for two 64-bit lanes, as 32-bit values in the even dwords.
inline __m128i ClampHigh(__m128i t) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi64x(0xFFFFFF);
    t = _mm_blendv_epi8(t, zero, _mm_cmpgt_epi64(zero, t));
    t = _mm_blendv_epi8(t, top, _mm_cmpgt_epi64(t, top));
    return _mm_srli_epi64(t, 16);
}
#endif

// One sample of 8 lanes in high-pass form, with the source bytes s:
// clamp(offset + (((s - ((v + 64) >> 7)) * g) >> 16), 0, 255), which is
// clamp(floor(((s - low) * g + offset * 65536) / 65536), 0, 255) in exact 64-bit sums.
inline void StoreRow8High(const int32_t* v, const uint8_t* s, uint8_t* p, int32_t g, int32_t offset) {
#if defined(__SSE4_1__)
    const __m128i src = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    const __m128i gv = _mm_set1_epi32(g);
    const __m128i off = _mm_set1_epi64x(static_cast<int64_t>(offset) * 65536);
    __m128i half[2];
    for (int k = 0; k < 2; ++k) {
        const __m128i low = Round7(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * k)));
        const __m128i d = _mm_sub_epi32(_mm_cvtepu8_epi32(k == 0 ? src : _mm_srli_si128(src, 4)), low);
        const __m128i even = ClampHigh(_mm_add_epi64(_mm_mul_epi32(d, gv), off));
        const __m128i odd = ClampHigh(_mm_add_epi64(_mm_mul_epi32(_mm_srli_epi64(d, 32), gv), off));
        half[k] = _mm_or_si128(even, _mm_slli_epi64(odd, 32));  // lanes 0 1 2 3 as dwords
    }
    const __m128i w = _mm_packs_epi32(half[0], half[1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
#else
    for (int l = 0; l < 8; ++l) p[l] = HighByte(v[l], s[l], g, offset);
#endif
}

}  // namespace Varno::Filter::Butterworth::Bytes
