// The four-lane transform against a plain discrete Fourier transform in extended precision, in
// both forms (portable and 256-bit), and the inverse by exchanging real and imaginary parts.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "correlation/LaneFft.h"

namespace {

using namespace Varno::Correlation;

struct Lanes {
    LaneArray re, im;
};

Lanes RandomLanes(int32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-128.0, 127.0);
    Lanes x{LaneArray(static_cast<size_t>(n)), LaneArray(static_cast<size_t>(n))};
    for (int32_t k = 0; k < n; ++k)
        for (int l = 0; l < 4; ++l) {
            x.re[k].v[l] = value(rng);
            x.im[k].v[l] = value(rng);
        }
    return x;
}

// Largest difference from the plain transform (sign -1 forward, +1 inverse) over all lanes.
double LargestError(const Lanes& in, const Lanes& out, int sign) {
    const size_t n = in.re.size();
    const long double kTwoPi = 6.283185307179586476925286766559005768L;
    double largest = 0.0;
    for (int l = 0; l < 4; ++l)
        for (size_t k = 0; k < n; ++k) {
            long double sr = 0, si = 0;
            for (size_t j = 0; j < n; ++j) {
                const long double a = sign * kTwoPi * static_cast<long double>((j * k) % n) / n;
                const long double c = std::cos(a), s = std::sin(a);
                sr += in.re[j].v[l] * c - in.im[j].v[l] * s;
                si += in.re[j].v[l] * s + in.im[j].v[l] * c;
            }
            largest = std::max(largest, static_cast<double>(std::fabs(sr - out.re[k].v[l])));
            largest = std::max(largest, static_cast<double>(std::fabs(si - out.im[k].v[l])));
        }
    return largest;
}

TEST(LaneFft, EqualsThePlainTransformInEveryForm) {
    std::vector<std::pair<const char*, LaneFftFn>> forms = {{"portable", &LaneFftPlain}};
    if (LaneFftWide()) forms.emplace_back("256-bit", LaneFftWide());
    // single radices, mixed ones, an odd count of passes, and lengths the correlation uses
    for (int32_t n : {1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 16, 32, 45, 50, 60, 64, 72, 100, 128, 160, 270, 480, 640}) {
        const LaneFftPlan plan(n);
        LaneArray scratchRe(static_cast<size_t>(n)), scratchIm(static_cast<size_t>(n));
        for (auto [name, fft] : forms) {
            SCOPED_TRACE(testing::Message() << name << " n=" << n);
            const Lanes in = RandomLanes(n, static_cast<uint32_t>(n));
            Lanes out = in;
            fft(plan, out.re.data(), out.im.data(), scratchRe.data(), scratchIm.data());
            // values up to 128 in magnitude: the sums reach 128 * 2 n
            const double allowed = 1e-13 * 256.0 * n;
            EXPECT_LT(LargestError(in, out, -1), allowed);
            Lanes back = in;
            fft(plan, back.im.data(), back.re.data(), scratchRe.data(), scratchIm.data());
            EXPECT_LT(LargestError(in, back, +1), allowed);
        }
    }
}

TEST(LaneFft, RefusesOtherLengths) {
    for (int32_t n : {0, -4, 7, 14, 77, 121})
        EXPECT_THROW(LaneFftPlan{n}, std::invalid_argument) << n;
}

}  // namespace
