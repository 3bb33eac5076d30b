#include "correlation/LaneFft.h"

#include <cmath>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "base/CpuDispatch.h"

namespace Varno::Correlation {
namespace {

// Four doubles; in the 256-bit form one register, else two 128-bit ones.
typedef double Quad __attribute__((vector_size(32)));
#define VARNO_LANES_INLINE inline __attribute__((always_inline))

// Each pass is a self-sorting (Stockham) step: sub-transforms of length `span` (the input at
// stride s, s * span = n) split into `radix` interleaved ones of length span / radix, written
// in the order the next pass reads, so the result comes out in natural order without a
// reordering pass.
//
// out[k] = sum over r of in[r] * w^(r k), w = exp(-2 pi i / P), on the P values of a butterfly.
template <int P>
VARNO_LANES_INLINE void Butterfly(Quad (&re)[P], Quad (&im)[P]) {
    if constexpr (P == 2) {
        const Quad r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
    } else if constexpr (P == 3) {
        constexpr double kSin = 0.86602540378443864676;  // sin(2 pi / 3)
        const Quad tr = re[1] + re[2], ti = im[1] + im[2];
        const Quad dr = (re[1] - re[2]) * kSin, di = (im[1] - im[2]) * kSin;
        const Quad mr = re[0] - 0.5 * tr, mi = im[0] - 0.5 * ti;
        re[0] += tr;
        im[0] += ti;
        re[1] = mr + di;  // m - i d
        im[1] = mi - dr;
        re[2] = mr - di;  // m + i d
        im[2] = mi + dr;
    } else if constexpr (P == 4) {
        const Quad t0r = re[0] + re[2], t0i = im[0] + im[2], t1r = re[0] - re[2], t1i = im[0] - im[2];
        const Quad t2r = re[1] + re[3], t2i = im[1] + im[3], t3r = re[1] - re[3], t3i = im[1] - im[3];
        re[0] = t0r + t2r;
        im[0] = t0i + t2i;
        re[2] = t0r - t2r;
        im[2] = t0i - t2i;
        re[1] = t1r + t3i;  // t1 - i t3
        im[1] = t1i - t3r;
        re[3] = t1r - t3i;  // t1 + i t3
        im[3] = t1i + t3r;
    } else if constexpr (P == 8) {
        // Two halves of four: b[2k] = DFT4(a[r] + a[r + 4]), b[2k + 1] = DFT4((a[r] - a[r + 4]) w8^r).
        constexpr double h = 0.70710678118654752440;  // 1 / sqrt(2)
        Quad er[4], ei[4], orr[4], oi[4];
        for (int r = 0; r < 4; ++r) {
            er[r] = re[r] + re[r + 4];
            ei[r] = im[r] + im[r + 4];
            orr[r] = re[r] - re[r + 4];
            oi[r] = im[r] - im[r + 4];
        }
        const Quad o1r = (orr[1] + oi[1]) * h, o1i = (oi[1] - orr[1]) * h;  // times (1 - i) / sqrt 2
        const Quad o3r = (oi[3] - orr[3]) * h, o3i = -(orr[3] + oi[3]) * h;  // times (-1 - i) / sqrt 2
        const Quad o2r = oi[2], o2i = -orr[2];                               // times -i
        orr[1] = o1r, oi[1] = o1i, orr[2] = o2r, oi[2] = o2i, orr[3] = o3r, oi[3] = o3i;
        Butterfly<4>(er, ei);
        Butterfly<4>(orr, oi);
        for (int k = 0; k < 4; ++k) {
            re[2 * k] = er[k];
            im[2 * k] = ei[k];
            re[2 * k + 1] = orr[k];
            im[2 * k + 1] = oi[k];
        }
    } else {
        static_assert(P == 5);
        constexpr double c1 = 0.30901699437494742410, c2 = -0.80901699437494742410;  // cos(2 pi k / 5)
        constexpr double s1 = 0.95105651629515357212, s2 = 0.58778525229247312917;   // sin(2 pi k / 5)
        const Quad t1r = re[1] + re[4], t1i = im[1] + im[4], t2r = re[2] + re[3], t2i = im[2] + im[3];
        const Quad t3r = re[1] - re[4], t3i = im[1] - im[4], t4r = re[2] - re[3], t4i = im[2] - im[3];
        const Quad m1r = re[0] + c1 * t1r + c2 * t2r, m1i = im[0] + c1 * t1i + c2 * t2i;
        const Quad m2r = re[0] + c2 * t1r + c1 * t2r, m2i = im[0] + c2 * t1i + c1 * t2i;
        const Quad n1r = s1 * t3r + s2 * t4r, n1i = s1 * t3i + s2 * t4i;
        const Quad n2r = s2 * t3r - s1 * t4r, n2i = s2 * t3i - s1 * t4i;
        re[0] += t1r + t2r;
        im[0] += t1i + t2i;
        re[1] = m1r + n1i;  // m1 - i n1
        im[1] = m1i - n1r;
        re[4] = m1r - n1i;  // m1 + i n1
        im[4] = m1i + n1r;
        re[2] = m2r + n2i;  // m2 - i n2
        im[2] = m2i - n2r;
        re[3] = m2r - n2i;  // m2 + i n2
        im[3] = m2i + n2r;
    }
}

// The butterflies of one j: in[q + r step], r < P, for every q < s; output k times the twiddle
// (c_k - i s_k) into out[q + k s] (no product at j = 0, where every twiddle is 1).
template <int P, bool kTwiddled>
VARNO_LANES_INLINE void Butterflies(const Quad* __restrict inR, const Quad* __restrict inI, Quad* __restrict outR,
                                    Quad* __restrict outI, int32_t s, size_t step, const double* twiddles) {
    double wr[P - 1], wi[P - 1];
    for (int k = 0; k < P - 1; ++k) {
        wr[k] = kTwiddled ? twiddles[2 * k] : 1.0;
        wi[k] = kTwiddled ? twiddles[2 * k + 1] : 0.0;
    }
    for (int32_t q = 0; q < s; ++q) {
        Quad re[P], im[P];
        for (int r = 0; r < P; ++r) {
            re[r] = inR[q + r * step];
            im[r] = inI[q + r * step];
        }
        Butterfly<P>(re, im);
        outR[q] = re[0];
        outI[q] = im[0];
        for (int k = 1; k < P; ++k) {
            const size_t at = q + static_cast<size_t>(k) * s;
            outR[at] = kTwiddled ? re[k] * wr[k - 1] + im[k] * wi[k - 1] : re[k];
            outI[at] = kTwiddled ? im[k] * wr[k - 1] - re[k] * wi[k - 1] : im[k];
        }
    }
}

// One pass: for every j < span / P and every q < s, the butterfly of in[q + s (j + r m)], r < P,
// its outputs k times the twiddle w_span^(j k) into out[q + s (P j + k)].
template <int P>
VARNO_LANES_INLINE void Pass(const Quad* inR, const Quad* inI, Quad* outR, Quad* outI, int32_t span, int32_t s,
                             const double* twiddles) {
    const int32_t m = span / P;
    const size_t step = static_cast<size_t>(s) * m;
    Butterflies<P, false>(inR, inI, outR, outI, s, step, twiddles);
    for (int32_t j = 1; j < m; ++j) {
        const size_t in = static_cast<size_t>(s) * j, out = in * P;
        Butterflies<P, true>(inR + in, inI + in, outR + out, outI + out, s, step,
                             twiddles + 2 * (P - 1) * static_cast<size_t>(j));
    }
}

VARNO_LANES_INLINE void Transform(const LaneFftPlan& plan, Lane4* re, Lane4* im, Lane4* scratchRe,
                                  Lane4* scratchIm) {
    Quad* xr = reinterpret_cast<Quad*>(re);
    Quad* xi = reinterpret_cast<Quad*>(im);
    Quad* yr = reinterpret_cast<Quad*>(scratchRe);
    Quad* yi = reinterpret_cast<Quad*>(scratchIm);
    int32_t s = 1;
    for (const LaneFftPlan::Stage& stage : plan.Stages()) {
        const double* w = plan.Twiddles() + stage.twiddles;
        switch (stage.radix) {
            case 2: Pass<2>(xr, xi, yr, yi, stage.span, s, w); break;
            case 3: Pass<3>(xr, xi, yr, yi, stage.span, s, w); break;
            case 4: Pass<4>(xr, xi, yr, yi, stage.span, s, w); break;
            case 8: Pass<8>(xr, xi, yr, yi, stage.span, s, w); break;
            default: Pass<5>(xr, xi, yr, yi, stage.span, s, w); break;
        }
        std::swap(xr, yr);
        std::swap(xi, yi);
        s *= stage.radix;
    }
    if (xr != reinterpret_cast<Quad*>(re)) {
        std::memcpy(re, xr, sizeof(Lane4) * static_cast<size_t>(plan.Length()));
        std::memcpy(im, xi, sizeof(Lane4) * static_cast<size_t>(plan.Length()));
    }
}

#if VARNO_X86_DISPATCH
__attribute__((target("avx2,fma"))) void TransformWide(const LaneFftPlan& plan, Lane4* re, Lane4* im,
                                                        Lane4* scratchRe, Lane4* scratchIm) {
    Transform(plan, re, im, scratchRe, scratchIm);
}
#endif

// The radices of n: the power of two in passes of 8, 4 and 2, then 3s and 5s. An odd number of
// passes leaves the result in the scratch arrays and costs a copy, so an even one is preferred
// where it takes at most one more pass.
std::vector<int32_t> Radices(int32_t n) {
    int32_t twos = 0, rest = n;
    while (rest % 2 == 0) ++twos, rest /= 2;
    std::vector<int32_t> others;
    for (int32_t f : {3, 5})
        while (rest % f == 0) others.push_back(f), rest /= f;
    std::vector<int32_t> best;
    int32_t bestCost = INT32_MAX;
    for (int32_t eights = twos / 3; eights >= 0; --eights) {
        const int32_t fours = (twos - 3 * eights) / 2, pairs = (twos - 3 * eights) % 2;
        for (int32_t split = 0; split <= std::min(fours, 1); ++split) {  // a 4 as two 2s
            std::vector<int32_t> r(static_cast<size_t>(eights), 8);
            r.insert(r.end(), static_cast<size_t>(fours - split), 4);
            r.insert(r.end(), static_cast<size_t>(pairs + 2 * split), 2);
            r.insert(r.end(), others.begin(), others.end());
            const auto passes = static_cast<int32_t>(r.size());
            const int32_t cost = 2 * passes + (passes % 2);
            if (cost < bestCost) bestCost = cost, best = std::move(r);
        }
    }
    return best;
}

}  // namespace

const LaneFftPlan& CachedLaneFftPlan(int32_t n) {
    static std::mutex lock;
    static std::map<int32_t, std::unique_ptr<const LaneFftPlan>> plans;
    const std::lock_guard<std::mutex> hold(lock);
    auto& plan = plans[n];
    if (!plan) plan = std::make_unique<const LaneFftPlan>(n);
    return *plan;
}

bool IsLaneFftLength(int32_t n) {
    if (n < 1) return false;
    for (int32_t f : {2, 3, 5})
        while (n % f == 0) n /= f;
    return n == 1;
}

LaneFftPlan::LaneFftPlan(int32_t n) : n_(n) {
    if (!IsLaneFftLength(n)) throw std::invalid_argument("transform length");
    const std::vector<int32_t> radices = Radices(n);
    // Twiddles from the exact fraction (j k mod span) / span in extended precision, then rounded
    // once to double.
    constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
    int32_t span = n;
    for (int32_t p : radices) {
        stages_.push_back({p, span, twiddles_.size()});
        for (int32_t j = 0; j < span / p; ++j)
            for (int32_t k = 1; k < p; ++k) {
                const long double a = kTwoPi * static_cast<long double>((int64_t{j} * k) % span) / span;
                twiddles_.push_back(static_cast<double>(std::cos(a)));
                twiddles_.push_back(static_cast<double>(std::sin(a)));
            }
        span /= p;
    }
}

void LaneFftPlain(const LaneFftPlan& plan, Lane4* re, Lane4* im, Lane4* scratchRe, Lane4* scratchIm) {
    Transform(plan, re, im, scratchRe, scratchIm);
}

LaneFftFn LaneFftWide() {
#if VARNO_X86_DISPATCH
    if (Cpu::HasAvx2() && VARNO_CPU_HAS("fma")) return &TransformWide;
#endif
    return nullptr;
}

LaneFftFn BestLaneFft() {
    static const LaneFftFn best = [] {
        const LaneFftFn wide = LaneFftWide();
        return wide ? wide : &LaneFftPlain;
    }();
    return best;
}

}  // namespace Varno::Correlation
