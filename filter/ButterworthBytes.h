// Moving bytes between image rows and the lane-interleaved buffers of the Butterworth runs
// (sample i of lane l at i * 8 + l): loads scale a pixel by 128, stores turn a run output v into
// clamp((v + 64) >> 7, 0, 255). The plain forms are the definition; the SSE4.2 forms move 8 x 8
// blocks at once and are chosen at run time, so the library itself needs only plain x86-64.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/CpuDispatch.h"
#include "filter/Butterworth.h"
#include "filter/ScanningFilter.h"

#if VARNO_X86_DISPATCH
#include <nmmintrin.h>
#endif

namespace Varno::Filter::Butterworth::Bytes {

static_assert(kLanes == 8);

namespace Plain {

// Columns 0 ... end - 1 of 8 rows into samples 0 ... end - 1.
inline void LoadColumns(const uint8_t* const rows[8], int32_t end, int32_t* in) {
    for (int32_t i = 0; i < end; ++i)
        for (int l = 0; l < 8; ++l) in[static_cast<int64_t>(i) * 8 + l] = rows[l][i] * 128;
}

// Samples 0 ... end - 1 of the outputs v into columns 0 ... end - 1 of 8 rows.
inline void StoreColumns(const int32_t* v, int32_t end, uint8_t* const rows[8]) {
    for (int32_t i = 0; i < end; ++i)
        for (int l = 0; l < 8; ++l) rows[l][i] = LowByte(v[static_cast<int64_t>(i) * 8 + l]);
}

// groups x 8 adjacent bytes of one row into one sample of 8 lanes per group, groups stride apart.
inline void LoadRows(const uint8_t* p, int groups, size_t stride, int32_t* in) {
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 8; ++l) in[g * stride + l] = p[g * 8 + l] * 128;
}

// One sample of 8 lanes per group (groups stride apart) into groups x 8 adjacent bytes of one row.
inline void StoreRows(const int32_t* v, size_t stride, int groups, uint8_t* p) {
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 8; ++l) p[g * 8 + l] = LowByte(v[g * stride + l]);
}

// StoreRows in high-pass form, with the source bytes s.
inline void StoreRowsHigh(const int32_t* v, size_t stride, int groups, const uint8_t* s, uint8_t* p, int32_t gain,
                          int32_t offset) {
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 8; ++l) p[g * 8 + l] = HighByte(v[g * stride + l], s[g * 8 + l], gain, offset);
}

}  // namespace Plain

#if VARNO_X86_DISPATCH
namespace Sse42 {

// Transposes 8 x 8 bytes: r[k] holds row k in its low 8 bytes; the result holds columns 2j and
// 2j + 1 in the low and high halves of out[j].
VARNO_TARGET_SSE42 inline void Transpose8x8(const __m128i r[8], __m128i out[4]) {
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
VARNO_TARGET_SSE42 inline void Widen8(__m128i b, int32_t* dst) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_slli_epi32(_mm_cvtepu8_epi32(b), 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_slli_epi32(_mm_cvtepu8_epi32(_mm_srli_si128(b, 4)), 7));
}

// (v + 64) >> 7 without overflow: (v >> 7) + ((v >> 6) & 1).
VARNO_TARGET_SSE42 inline __m128i Round7(__m128i v) {
    return _mm_add_epi32(_mm_srai_epi32(v, 7), _mm_and_si128(_mm_srai_epi32(v, 6), _mm_set1_epi32(1)));
}

// 8 int32 outputs to 8 clamped bytes as 8 int16 (saturation keeps the clamp exact).
VARNO_TARGET_SSE42 inline __m128i Narrow8(const int32_t* v) {
    const __m128i a = Round7(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
    const __m128i b = Round7(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4)));
    return _mm_packs_epi32(a, b);
}

// clamp(floor(t / 65536), 0, 255) for two 64-bit lanes, as 32-bit values in the even dwords.
VARNO_TARGET_SSE42 inline __m128i ClampHigh(__m128i t) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi64x(0xFFFFFF);
    t = _mm_blendv_epi8(t, zero, _mm_cmpgt_epi64(zero, t));
    t = _mm_blendv_epi8(t, top, _mm_cmpgt_epi64(t, top));
    return _mm_srli_epi64(t, 16);
}

// Four lanes in high-pass form: v the outputs, s the four source bytes in the low dword.
VARNO_TARGET_SSE42 inline __m128i High4(const int32_t* v, __m128i s, __m128i gv, __m128i off) {
    const __m128i low = Round7(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
    const __m128i d = _mm_sub_epi32(_mm_cvtepu8_epi32(s), low);
    const __m128i even = ClampHigh(_mm_add_epi64(_mm_mul_epi32(d, gv), off));
    const __m128i odd = ClampHigh(_mm_add_epi64(_mm_mul_epi32(_mm_srli_epi64(d, 32), gv), off));
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));  // lanes 0 1 2 3 as dwords
}

VARNO_TARGET_SSE42 inline void LoadColumns(const uint8_t* const rows[8], int32_t end, int32_t* in) {
    for (int32_t i = 0; i + 8 <= end; i += 8) {
        __m128i r[8], c[4];
        for (int l = 0; l < 8; ++l) r[l] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[l] + i));
        Transpose8x8(r, c);
        int32_t* dst = in + static_cast<int64_t>(i) * 8;
        for (int j = 0; j < 4; ++j) {
            Widen8(c[j], dst + 16 * j);
            Widen8(_mm_srli_si128(c[j], 8), dst + 16 * j + 8);
        }
    }
    for (int32_t i = end - end % 8; i < end; ++i)
        for (int l = 0; l < 8; ++l) in[static_cast<int64_t>(i) * 8 + l] = rows[l][i] * 128;
}

VARNO_TARGET_SSE42 inline void StoreColumns(const int32_t* v, int32_t end, uint8_t* const rows[8]) {
    for (int32_t i = 0; i + 8 <= end; i += 8) {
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
    }
    for (int32_t i = end - end % 8; i < end; ++i)
        for (int l = 0; l < 8; ++l) rows[l][i] = LowByte(v[static_cast<int64_t>(i) * 8 + l]);
}

VARNO_TARGET_SSE42 inline void LoadRows(const uint8_t* p, int groups, size_t stride, int32_t* in) {
    for (int g = 0; g < groups; ++g) Widen8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + g * 8)), in + g * stride);
}

VARNO_TARGET_SSE42 inline void StoreRows(const int32_t* v, size_t stride, int groups, uint8_t* p) {
    for (int g = 0; g < groups; ++g) {
        const __m128i w = Narrow8(v + g * stride);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + g * 8), _mm_packus_epi16(w, w));
    }
}

// clamp(offset + (((s - ((v + 64) >> 7)) * g) >> 16), 0, 255), which is
// clamp(floor(((s - low) * g + offset * 65536) / 65536), 0, 255) in exact 64-bit sums.
VARNO_TARGET_SSE42 inline void StoreRowsHigh(const int32_t* v, size_t stride, int groups, const uint8_t* s, uint8_t* p,
                                             int32_t gain, int32_t offset) {
    const __m128i gv = _mm_set1_epi32(gain);
    const __m128i off = _mm_set1_epi64x(static_cast<int64_t>(offset) * 65536);
    for (int g = 0; g < groups; ++g) {
        const __m128i src = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + g * 8));
        const int32_t* out = v + g * stride;
        const __m128i w = _mm_packs_epi32(High4(out, src, gv, off), High4(out + 4, _mm_srli_si128(src, 4), gv, off));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + g * 8), _mm_packus_epi16(w, w));
    }
}

}  // namespace Sse42
#endif

// The forms this processor runs; the plain ones where the baseline is forced (zlbScan::Avx2Allowed).
inline bool UseSse42() {
#if VARNO_X86_DISPATCH
    return Cpu::HasSse42() && zlbScan::Avx2Allowed().load(std::memory_order_relaxed);
#else
    return false;
#endif
}

#if VARNO_X86_DISPATCH
#define VARNO_BYTES_DISPATCH(call) \
    if (UseSse42()) {              \
        Sse42::call;               \
    } else {                       \
        Plain::call;               \
    }
#else
#define VARNO_BYTES_DISPATCH(call) Plain::call;
#endif

inline void LoadColumns(const uint8_t* const rows[8], int32_t end, int32_t* in) {
    VARNO_BYTES_DISPATCH(LoadColumns(rows, end, in))
}
inline void StoreColumns(const int32_t* v, int32_t end, uint8_t* const rows[8]) {
    VARNO_BYTES_DISPATCH(StoreColumns(v, end, rows))
}
inline void LoadRows(const uint8_t* p, int groups, size_t stride, int32_t* in) {
    VARNO_BYTES_DISPATCH(LoadRows(p, groups, stride, in))
}
inline void StoreRows(const int32_t* v, size_t stride, int groups, uint8_t* p) {
    VARNO_BYTES_DISPATCH(StoreRows(v, stride, groups, p))
}
inline void StoreRowsHigh(const int32_t* v, size_t stride, int groups, const uint8_t* s, uint8_t* p, int32_t gain,
                          int32_t offset) {
    VARNO_BYTES_DISPATCH(StoreRowsHigh(v, stride, groups, s, p, gain, offset))
}
#undef VARNO_BYTES_DISPATCH

}  // namespace Varno::Filter::Butterworth::Bytes
