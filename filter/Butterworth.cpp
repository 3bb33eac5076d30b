#include "filter/Butterworth.h"

#include <cmath>
#include <vector>

#include "filter/ScanningFilter.h"

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#if VARNO_AVX2_DISPATCH
#include <immintrin.h>
#endif

namespace Varno::Filter::Butterworth {

namespace {

// The low 32 bits of (s >> 16): the same for an arithmetic and a logical shift.
inline int32_t Shift16(uint64_t s) { return static_cast<int32_t>(static_cast<uint32_t>(s >> 16)); }

// One pass over n samples of kLanes lines, from sample `first` in steps of `dir`; the earlier
// values start as sample `first` of each lane.
template <int Order>
void Run(const Coefficients& c, const int32_t* __restrict in, int32_t* __restrict out, int32_t n, int32_t first,
         int32_t dir) {
    // The 64-bit product, as unsigned so the sums wrap as the fixed-point recursion expects.
    auto Mul = [](int32_t a, int32_t b) {
        return static_cast<uint64_t>(static_cast<int64_t>(a) * static_cast<int64_t>(b));
    };
    constexpr int L = kLanes;
    int32_t x1[L], x2[L], y1[L], y2[L];
    for (int l = 0; l < L; ++l) x1[l] = x2[l] = y1[l] = y2[l] = in[first * L + l];
    const int32_t b = c.b, a1 = c.a1, a2 = c.a2;
    int32_t i = first;
    for (int32_t k = 0; k < n; ++k, i += dir) {
        const int32_t* __restrict xi = in + static_cast<int64_t>(i) * L;
        int32_t* __restrict yi = out + static_cast<int64_t>(i) * L;
        for (int l = 0; l < L; ++l) {
            const int32_t x = xi[l];
            int32_t y;
            if constexpr (Order == 1) {
                y = Shift16(Mul(y1[l], a1) + Mul(x, b) + Mul(x1[l], b) + 32768u);
            } else {
                y = Shift16(Mul(x, b) + 2 * Mul(x1[l], b) + Mul(x2[l], b) + Mul(y1[l], a1) + Mul(y2[l], a2) +
                            32768u);
                x2[l] = x1[l];
                y2[l] = y1[l];
            }
            x1[l] = x;
            y1[l] = y;
            yi[l] = y;
        }
    }
}

#if defined(__SSE4_1__)
// The same runs with two lanes per register: pmuldq multiplies the low 32 bits of each 64-bit lane
// as signed numbers into a 64-bit product, which is exactly Mul; a sample's input product x * b is
// kept for the next two steps instead of being formed again.
template <int Order>
void RunSse(const Coefficients& c, const int32_t* in, int32_t* out, int32_t n, int32_t first, int32_t dir) {
    static_assert(kLanes == 8);
    const __m128i b = _mm_set1_epi32(c.b), a1 = _mm_set1_epi32(c.a1), a2 = _mm_set1_epi32(c.a2);
    const __m128i round = _mm_set1_epi64x(32768);
    auto load = [](const int32_t* p, __m128i* x) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        x[0] = _mm_cvtepi32_epi64(lo);
        x[1] = _mm_cvtepi32_epi64(_mm_srli_si128(lo, 8));
        x[2] = _mm_cvtepi32_epi64(hi);
        x[3] = _mm_cvtepi32_epi64(_mm_srli_si128(hi, 8));
    };
    auto pack = [](__m128i lo, __m128i hi) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    __m128i x[4], x1b[4], x2b[4], y1[4], y2[4];
    load(in + static_cast<int64_t>(first) * kLanes, x);
    for (int j = 0; j < 4; ++j) {
        x1b[j] = x2b[j] = _mm_mul_epi32(x[j], b);
        y1[j] = y2[j] = x[j];
    }
    int64_t i = first;
    for (int32_t k = 0; k < n; ++k, i += dir) {
        load(in + i * kLanes, x);
        __m128i y[4];
        for (int j = 0; j < 4; ++j) {
            const __m128i xb = _mm_mul_epi32(x[j], b);
            __m128i s;
            // Everything but y1 a1 is summed first: the chain from one output to the next is one
            // multiplication, one addition and the shift.
            if constexpr (Order == 1) {
                s = _mm_add_epi64(_mm_add_epi64(_mm_add_epi64(xb, x1b[j]), round), _mm_mul_epi32(y1[j], a1));
            } else {
                const __m128i xs = _mm_add_epi64(_mm_add_epi64(xb, x2b[j]), _mm_add_epi64(x1b[j], x1b[j]));
                const __m128i t = _mm_add_epi64(_mm_add_epi64(xs, round), _mm_mul_epi32(y2[j], a2));
                s = _mm_add_epi64(t, _mm_mul_epi32(y1[j], a1));
                x2b[j] = x1b[j];
                y2[j] = y1[j];
            }
            y[j] = _mm_srli_epi64(s, 16);  // the low 32 bits are the output
            x1b[j] = xb;
            y1[j] = y[j];
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * kLanes), pack(y[0], y[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * kLanes + 4), pack(y[2], y[3]));
    }
}
#endif

#if VARNO_AVX2_DISPATCH
// 8 int32 samples as 64-bit lanes of two registers.
VARNO_TARGET_AVX2 inline void Load8Wide(const int32_t* p, __m256i* x) {
    x[0] = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    x[1] = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)));
}

// The same runs in 256-bit registers: four lanes per register, two registers per sample, for G
// independent sets of lanes at once so that their dependency chains overlap.
template <int Order, int G>
VARNO_TARGET_AVX2 void RunAvx2(const Coefficients& c, const int32_t* const* in, int32_t* const* out, int32_t n,
                                 int32_t first, int32_t dir) {
    static_assert(kLanes == 8);
    constexpr int R = 2 * G;
    const __m256i b = _mm256_set1_epi32(c.b), a1 = _mm256_set1_epi32(c.a1), a2 = _mm256_set1_epi32(c.a2);
    const __m256i round = _mm256_set1_epi64x(32768);
    __m256i x[R], x1b[R], x2b[R], y1[R], y2[R];
    for (int g = 0; g < G; ++g) Load8Wide(in[g] + static_cast<int64_t>(first) * kLanes, x + 2 * g);
    for (int j = 0; j < R; ++j) {
        x1b[j] = x2b[j] = _mm256_mul_epi32(x[j], b);
        y1[j] = y2[j] = x[j];
    }
    int64_t i = first;
    for (int32_t k = 0; k < n; ++k, i += dir) {
        for (int g = 0; g < G; ++g) Load8Wide(in[g] + i * kLanes, x + 2 * g);
        __m256i y[R];
        for (int j = 0; j < R; ++j) {
            const __m256i xb = _mm256_mul_epi32(x[j], b);
            __m256i s;
            if constexpr (Order == 1) {
                s = _mm256_add_epi64(_mm256_add_epi64(_mm256_add_epi64(xb, x1b[j]), round),
                                     _mm256_mul_epi32(y1[j], a1));
            } else {
                const __m256i xs =
                    _mm256_add_epi64(_mm256_add_epi64(xb, x2b[j]), _mm256_add_epi64(x1b[j], x1b[j]));
                const __m256i t = _mm256_add_epi64(_mm256_add_epi64(xs, round), _mm256_mul_epi32(y2[j], a2));
                s = _mm256_add_epi64(t, _mm256_mul_epi32(y1[j], a1));
                x2b[j] = x1b[j];
                y2[j] = y1[j];
            }
            y[j] = _mm256_srli_epi64(s, 16);  // the low 32 bits are the output
            x1b[j] = xb;
            y1[j] = y[j];
        }
        for (int g = 0; g < G; ++g) {
            // Even dwords of y[2g] then of y[2g + 1], in lane order.
            const __m256i mixed = _mm256_castps_si256(_mm256_shuffle_ps(
                _mm256_castsi256_ps(y[2 * g]), _mm256_castsi256_ps(y[2 * g + 1]), _MM_SHUFFLE(2, 0, 2, 0)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[g] + i * kLanes),
                                _mm256_permute4x64_epi64(mixed, _MM_SHUFFLE(3, 1, 2, 0)));
        }
    }
}
#endif

template <int Order>
void Pass(const Coefficients& c, const int32_t* in, int32_t* out, int32_t n, int32_t first, int32_t dir) {
#if VARNO_AVX2_DISPATCH
    if (zlbScan::UseAvx2()) {
        RunAvx2<Order, 1>(c, &in, &out, n, first, dir);
        return;
    }
#endif
#if defined(__SSE4_1__)
    RunSse<Order>(c, in, out, n, first, dir);
#else
    Run<Order>(c, in, out, n, first, dir);
#endif
}

template <int Order>
void PairPass(const Coefficients& c, const int32_t* const in[2], int32_t* const out[2], int32_t n, int32_t first,
              int32_t dir) {
#if VARNO_AVX2_DISPATCH
    if (zlbScan::UseAvx2()) {
        RunAvx2<Order, 2>(c, in, out, n, first, dir);
        return;
    }
#endif
    for (int g = 0; g < 2; ++g) Pass<Order>(c, in[g], out[g], n, first, dir);
}

}  // namespace

void ForwardPair(const Coefficients& c, const int32_t* const in[2], int32_t* const y[2], int32_t n) {
    if (n <= 0) return;
    if (c.order == 1)
        PairPass<1>(c, in, y, n, 0, 1);
    else
        PairPass<2>(c, in, y, n, 0, 1);
}

void BackwardPair(const Coefficients& c, const int32_t* const y[2], int32_t* const v[2], int32_t n) {
    if (n <= 0) return;
    if (c.order == 1)
        PairPass<1>(c, y, v, n, n - 1, -1);
    else
        PairPass<2>(c, y, v, n, n - 1, -1);
}

bool RoundToInt32(double v, int32_t& out) {
    if (!std::isfinite(v)) return false;
    const double r = std::round(v);  // halves away from zero
    if (r < -2147483648.0 || r > 2147483647.0) return false;
    out = static_cast<int32_t>(r);
    return true;
}

CoefficientStatus MakeCoefficients(int32_t order, double k, Coefficients& out) {
    Coefficients c;
    c.order = order;
    bool ok = true;
    if (order == 1) {
        const double d = k + 1.0;
        if (d == 0.0) return CoefficientStatus::ZeroDenominator;
        ok = RoundToInt32(65536.0 / d, c.b) && RoundToInt32((k - 1.0) * 65536.0 / d, c.a1);
    } else {
        const double s = std::sqrt(2.0) * k;
        const double d = s + 1.0 + k * k;
        if (d == 0.0) return CoefficientStatus::ZeroDenominator;
        ok = RoundToInt32(65536.0 / d, c.b) && RoundToInt32((2.0 * k * k - 2.0) * 65536.0 / d, c.a1) &&
             RoundToInt32((s - 1.0 - k * k) * 65536.0 / d, c.a2);
    }
    if (!ok) return CoefficientStatus::OutOfRange;
    out = c;
    return CoefficientStatus::Ok;
}

void Forward(const Coefficients& c, const int32_t* in, int32_t* y, int32_t n) {
    if (n <= 0) return;
    if (c.order == 1)
        Pass<1>(c, in, y, n, 0, 1);
    else
        Pass<2>(c, in, y, n, 0, 1);
}

void Backward(const Coefficients& c, const int32_t* y, int32_t* v, int32_t n) {
    if (n <= 0) return;
    if (c.order == 1)
        Pass<1>(c, y, v, n, n - 1, -1);
    else
        Pass<2>(c, y, v, n, n - 1, -1);
}

void RunLine(const Coefficients& c, const int32_t* in, int32_t* out, int32_t n) {
    if (n <= 0) return;
    // Plain form: the sums in wrapping 64-bit arithmetic, the same value modulo 2^64.
    std::vector<int32_t> y(static_cast<size_t>(n));
    auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
    auto step = [&](int32_t x, int32_t x1, int32_t x2, int32_t y1, int32_t y2) -> int32_t {
        uint64_t s = c.order == 1 ? (u(x) + u(x1)) * u(c.b) + u(y1) * u(c.a1)
                                  : (u(x) + 2 * u(x1) + u(x2)) * u(c.b) + u(y1) * u(c.a1) + u(y2) * u(c.a2);
        return Shift16(s + 32768u);
    };
    int32_t x1 = in[0], x2 = in[0], y1 = in[0], y2 = in[0];
    for (int32_t i = 0; i < n; ++i) {
        int32_t v = step(in[i], x1, x2, y1, y2);
        x2 = x1, x1 = in[i], y2 = y1, y1 = v;
        y[i] = v;
    }
    x1 = x2 = y1 = y2 = y[n - 1];
    for (int32_t i = n - 1; i >= 0; --i) {
        int32_t v = step(y[i], x1, x2, y1, y2);
        x2 = x1, x1 = y[i], y2 = y1, y1 = v;
        out[i] = v;
    }
}

}  // namespace Varno::Filter::Butterworth
