// The sums the correlation quality needs over a position's gathered samples: sum g, sum g^2 and
// sum g*m with g = sample AND 0xFE, exact in 32 bits. Samples and model values come in whole
// blocks of 16, zero beyond the last sample. The SSE2 form is the one searches use on x86-64;
// the portable form is the reference it must equal. In an affine plane the samples are read and
// summed in one pass (GatherSumSamples).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Varno::Search {

struct SampleSums {
    int32_t g = 0, gg = 0, gm = 0;
};

inline SampleSums SumSamplesPortable(const uint8_t* samples, const int16_t* model, int count16) {
    SampleSums s;
    for (int i = 0; i < count16; ++i) {
        const int32_t g = samples[i] & 0xFE;
        s.g += g;
        s.gg += g * g;
        s.gm += g * model[i];
    }
    return s;
}

#if defined(__SSE2__)
// The running sums of 16 cleared samples a step: the byte sum by psadbw (two 64-bit lanes), the
// products of 16-bit values by pmaddwd (four 32-bit lanes each).
struct LaneSumsSse2 {
    __m128i g = _mm_setzero_si128(), gg = _mm_setzero_si128(), gm = _mm_setzero_si128();

    void Add(__m128i v, const int16_t* model) {
        const __m128i zero = _mm_setzero_si128();
        g = _mm_add_epi64(g, _mm_sad_epu8(v, zero));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        gg = _mm_add_epi32(gg, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
        const __m128i m0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(model));
        const __m128i m1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(model + 8));
        gm = _mm_add_epi32(gm, _mm_add_epi32(_mm_madd_epi16(lo, m0), _mm_madd_epi16(hi, m1)));
    }

    SampleSums Total() const {
        auto total32 = [](__m128i v) {
            v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
            v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
            return _mm_cvtsi128_si32(v);
        };
        SampleSums s;
        s.g = _mm_cvtsi128_si32(_mm_add_epi32(g, _mm_shuffle_epi32(g, _MM_SHUFFLE(1, 0, 3, 2))));
        s.gg = total32(gg);
        s.gm = total32(gm);
        return s;
    }
};

// 16 samples a step.
inline SampleSums SumSamplesSse2(const uint8_t* samples, const int16_t* model, int count16) {
    const __m128i clear = _mm_set1_epi8(static_cast<char>(0xFE));
    LaneSumsSse2 sums;
    for (int i = 0; i < count16; i += 16) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), clear);
        sums.Add(v, model + i);
    }
    return sums.Total();
}
#endif

// The same sums straight from an affine plane: sample i is base[at + linear[i]], i < count.
inline SampleSums GatherSumSamplesPortable(const uint8_t* base, int64_t at, const int32_t* linear,
                                           const int16_t* model, int count) {
    SampleSums s;
    for (int i = 0; i < count; ++i) {
        const int32_t g = base[at + linear[i]] & 0xFE;
        s.g += g;
        s.gg += g * g;
        s.gm += g * model[i];
    }
    return s;
}

#if defined(__SSE2__)
// The bytes of 16 samples are put together in two 64-bit registers, not in memory: 16 byte stores
// read back as one vector would wait for the stores. Linear offsets and model values come in whole
// blocks of 16; offsets past the last sample must be readable (a sample's own), their bytes are
// cleared.
inline SampleSums GatherSumSamplesSse2(const uint8_t* base, int64_t at, const int32_t* linear, const int16_t* model,
                                       int count) {
    alignas(16) static const uint8_t kLive[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i clear = _mm_set1_epi8(static_cast<char>(0xFE));
    LaneSumsSse2 sums;
    auto eight = [base, at](const int32_t* o) {
        uint64_t w = 0;
        for (int j = 0; j < 8; ++j) w |= static_cast<uint64_t>(base[at + o[j]]) << (8 * j);
        return static_cast<long long>(w);
    };
    for (int i = 0; i < count; i += 16) {
        __m128i v = _mm_and_si128(_mm_set_epi64x(eight(linear + i + 8), eight(linear + i)), clear);
        if (count - i < 16)
            v = _mm_and_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLive + 16 - (count - i))));
        sums.Add(v, model + i);
    }
    return sums.Total();
}
#endif

inline SampleSums GatherSumSamples(const uint8_t* base, int64_t at, const int32_t* linear, const int16_t* model,
                                   int count) {
#if defined(__SSE2__)
    return GatherSumSamplesSse2(base, at, linear, model, count);
#else
    return GatherSumSamplesPortable(base, at, linear, model, count);
#endif
}

inline SampleSums SumSamples(const uint8_t* samples, const int16_t* model, int count16) {
#if defined(__SSE2__)
    return SumSamplesSse2(samples, model, count16);
#else
    return SumSamplesPortable(samples, model, count16);
#endif
}

}  // namespace Varno::Search
