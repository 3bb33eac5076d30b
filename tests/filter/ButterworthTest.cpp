// The Butterworth filter against a plain form computed with exact 128-bit sums.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "filter/Butterworth.h"
#include "support/TestSupport.h"

using testsupport::TestImage;

namespace {

// Coefficients in 16.16 fixed point, so 65536 stands for 1.0. Only order 1 or 2 is produced, and
// a2 stays 0 for order 1.
struct Coef {
    int order;
    int64_t b, a1, a2;
};

// Each coefficient is rounded to the nearest integer. Any order other than 1 takes the
// second-order formula. For order 1 with k = 0, b is 65536 and a1 is -65536, so a step reduces to
// x + x1 - y1. For order 2, d is the shared denominator of all three terms.
Coef ReferenceCoefficients(int order, double k) {
    auto r = [](double v) { return static_cast<int64_t>(std::round(v)); };
    if (order == 1) return {1, r(65536.0 / (k + 1)), r((k - 1) * 65536.0 / (k + 1)), 0};
    double d = std::sqrt(2.0) * k + 1 + k * k;
    return {2, r(65536.0 / d), r((2 * k * k - 2) * 65536.0 / d), r((std::sqrt(2.0) * k - 1 - k * k) * 65536.0 / d)};
}

// One step with exact sums; the output is kept in 32 bits like the line buffer.
int32_t Step(const Coef& c, int64_t x, int64_t x1, int64_t x2, int64_t y1, int64_t y2) {
    // Products are taken in 128 bits, so a1 or b near the 32-bit limit times a 64-bit history
    // value cannot overflow. Order 1 weights x + x1; order 2 weights x + 2*x1 + x2 and also feeds
    // back y2.
    __int128 s = c.order == 1 ? static_cast<__int128>(y1) * c.a1 + (static_cast<__int128>(x) + x1) * c.b
                              : (static_cast<__int128>(x) + 2 * static_cast<__int128>(x1) + x2) * c.b +
                                    static_cast<__int128>(y1) * c.a1 + static_cast<__int128>(y2) * c.a2;
    // Adding half of 65536 before the arithmetic shift makes the >> 16 round to nearest instead of
    // toward minus infinity.
    s += 32768;
    // Only the low 32 bits are kept, through unsigned casts. A runaway output from an unstable k
    // therefore wraps the way the 32-bit line buffer does, instead of growing.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(s >> 16)));
}

// Runs a forward pass and then a backward pass over the forward result, the same filter both ways.
// The line must hold at least one sample, since in[0] and y[n - 1] are read.
std::vector<int32_t> Line(const Coef& c, const std::vector<int32_t>& in) {
    const size_t n = in.size();
    std::vector<int32_t> y(n), v(n);
    // The history is primed with the first sample, not zero, so the line behaves as if it
    // continued with its edge value before its start.
    int64_t x1 = in[0], x2 = in[0], y1 = in[0], y2 = in[0];
    for (size_t i = 0; i < n; ++i) {
        y[i] = Step(c, in[i], x1, x2, y1, y2);
        x2 = x1, x1 = in[i], y2 = y1, y1 = y[i];
    }
    // The backward pass is primed with the last forward output, mirroring the forward start at the
    // other end.
    x1 = x2 = y1 = y2 = y[n - 1];
    // Counts i down from n - 1 to 0. Testing before decrementing stops the unsigned index from
    // wrapping below zero.
    for (size_t i = n; i-- > 0;) {
        v[i] = Step(c, y[i], x1, x2, y1, y2);
        x2 = x1, x1 = y[i], y2 = y1, y1 = v[i];
    }
    return v;
}

uint8_t Clamp(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The reference is separable: rows first, then columns. Pixels enter with 7 fractional bits (times
// 128), and (v + 64) >> 7 rounds them back. The row result is clamped to 8 bits before the column
// pass reads it.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& src, int w, int h, bool high, double gain, int32_t offset,
                               int order, double k) {
    const Coef c = ReferenceCoefficients(order, k);
    // Gain in 16.16. For example, 1.75 gives g = 114688.
    const int64_t g = std::llround(gain * 65536.0);
    std::vector<uint8_t> res(src.size());
    for (int y = 0; y < h; ++y) {
        std::vector<int32_t> in(w);
        for (int x = 0; x < w; ++x) in[x] = src[y * w + x] * 128;
        auto v = Line(c, in);
        for (int x = 0; x < w; ++x) res[y * w + x] = Clamp((static_cast<int64_t>(v[x]) + 64) >> 7);
    }
    for (int x = 0; x < w; ++x) {
        std::vector<int32_t> in(h);
        for (int y = 0; y < h; ++y) in[y] = res[y * w + x] * 128;
        auto v = Line(c, in);
        for (int y = 0; y < h; ++y) {
            int64_t low = (static_cast<int64_t>(v[y]) + 64) >> 7;
            // High-pass subtracts the smoothed value from the original source pixel, not from the
            // row-filtered one. Then it scales and adds the offset. With gain 1.75, src 100, low
            // 90 and offset 90: 10 * 114688 >> 16 = 17, plus 90 gives 107. Low-pass ignores gain
            // and offset.
            res[y * w + x] = high ? Clamp(offset + (((src[y * w + x] - low) * g) >> 16)) : Clamp(low);
        }
    }
    return res;
}

// Seeded, so a failing size reproduces the same pixels.
std::vector<uint8_t> RandomPixels(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& p : v) p = static_cast<uint8_t>(rng() & 0xff);
    return v;
}

}  // namespace

TEST(Butterworth, MatchesThePlainFormWithExactSums) {
    // k = 0 (order 1) and large k (order 2) overflow 32-bit products; unstable k values run away
    // but stay defined.
    const std::vector<std::pair<int, int>> sizes = {{1, 1}, {1, 7}, {9, 1}, {13, 9}, {20, 3}};
    const double ks[] = {0.0, 0.3, 2.0, 7.3, 100.0, 5000.0, -0.5, -3.0};
    uint32_t seed = 1;
    for (const auto& [w, h] : sizes) {
        const std::vector<uint8_t> px = RandomPixels(static_cast<size_t>(w) * h * 2, seed++);
        TestImage src(w, h, px, 2);
        for (int order : {1, 2})
            for (double k : ks)
                for (int high : {0, 1}) {
                    // In low-pass mode gain and offset are unused, so they are zeroed there.
                    const double gain = high ? 1.75 : 0.0;
                    const int32_t offset = high ? 90 : 0;
                    SCOPED_TRACE("order " + std::to_string(order) + " k " + std::to_string(k) + " high " +
                                 std::to_string(high) + " " + std::to_string(w) + "x" + std::to_string(h));
                    TestImage out;
                    // ButterWorth returns 1 on success and writes the new image through out.
                    ASSERT_EQ(ButterWorth(src, static_cast<uint16_t>(high), gain, offset, order, k, out.out()), 1);
                    for (int p = 0; p < 2; ++p) {
                        std::vector<uint8_t> plane(px.begin() + p * w * h, px.begin() + (p + 1) * w * h);
                        EXPECT_EQ(out.Pixels(p), Reference(plane, w, h, high, gain, offset, order, k)) << "plane " << p;
                    }
                }
    }
}

TEST(Butterworth, WideImageUsesEveryLane) {
    // More rows and columns than one block of lanes, with a remainder.
    const int w = 37, h = 21;
    const std::vector<uint8_t> px = testsupport::TexturedPixels(w, h, 5);
    TestImage src(w, h, px);
    struct Case {
        double gain;
        int32_t offset;
        double k;
    };
    // Extreme gains and offsets, and an unstable k whose outputs run away, through the block paths.
    const Case cases[] = {{-0.8, 128, 3.0}, {30000.0, INT32_MAX, 3.0}, {-30000.0, INT32_MIN, 0.5},
                          {1e-5, 100, 3.0}, {2.5, -40, -3.0}, {0.7, 7, 0.0}};
    // Every order, case and mode is tried, so each extreme gain, offset or unstable k passes
    // through both the low- and high-pass arithmetic.
    for (int order : {1, 2})
        for (const Case& c : cases)
            for (int high : {0, 1}) {
                SCOPED_TRACE("order " + std::to_string(order) + " gain " + std::to_string(c.gain) + " k " +
                             std::to_string(c.k) + " high " + std::to_string(high));
                TestImage out;
                ASSERT_EQ(ButterWorth(src, static_cast<uint16_t>(high), c.gain, c.offset, order, c.k, out.out()), 1);
                EXPECT_EQ(out.Pixels(), Reference(px, w, h, high, c.gain, c.offset, order, c.k));
            }
}

TEST(Butterworth, StripsOfAdjacentColumnsMatchThePlainForm) {
    // Columns run in strips of 64 adjacent pixels: two strips, then lanes of 8 and a remainder;
    // rows run in pairs of 8-row sets, then one set and a part.
    const int w = 150, h = 29;
    const std::vector<uint8_t> px = testsupport::TexturedPixels(w, h, 9);
    TestImage src(w, h, px);
    for (int order : {1, 2})
        for (int high : {0, 1}) {
            SCOPED_TRACE("order " + std::to_string(order) + " high " + std::to_string(high));
            TestImage out;
            // Gain, offset and k are fixed here. Only the image size, chosen to hit every strip
            // and set path, is under test.
            ASSERT_EQ(ButterWorth(src, static_cast<uint16_t>(high), 2.25, 60, order, 1.7, out.out()), 1);
            EXPECT_EQ(out.Pixels(), Reference(px, w, h, high, 2.25, 60, order, 1.7));
        }
}

// On a flat image, low-pass keeps 93. High-pass gives src - low = 0, so every pixel is just the
// offset, 128.
TEST(Butterworth, ConstantImages) {
    TestImage flat(11, 6, std::vector<uint8_t>(66, 93));
    TestImage low, high;
    ASSERT_EQ(ButterWorth(flat, 0, 0.0, 0, 1, 2.0, low.out()), 1);
    EXPECT_EQ(low.Pixels(), std::vector<uint8_t>(66, 93));
    ASSERT_EQ(ButterWorth(flat, 1, 1.0, 128, 1, 2.0, high.out()), 1);
    EXPECT_EQ(high.Pixels(), std::vector<uint8_t>(66, 128));
}

// The lane engine holds kLanes lines interleaved: sample i of lane l sits at index i*kLanes + l.
// Forward followed by Backward must equal RunLine on each de-interleaved lane, bit for bit.
TEST(Butterworth, LaneEngineMatchesTheLineForm) {
    using namespace Varno::Filter::Butterworth;
    std::mt19937 rng(11);
    for (int order : {1, 2})
        for (double k : {0.0, 1.5, 40.0}) {
            Varno::Filter::Butterworth::Coefficients c;
            ASSERT_EQ(MakeCoefficients(order, k, c), CoefficientStatus::Ok);
            const int n = 29;
            std::vector<int32_t> in(static_cast<size_t>(n) * kLanes), y(in.size()), v(in.size());
            // Inputs carry the same 7 fractional bits (times 128) as the image path.
            for (auto& s : in) s = static_cast<int32_t>(rng() % 256) * 128;
            Forward(c, in.data(), y.data(), n);
            Backward(c, y.data(), v.data(), n);
            for (int l = 0; l < kLanes; ++l) {
                std::vector<int32_t> line(n), out(n);
                for (int i = 0; i < n; ++i) line[i] = in[i * kLanes + l];
                RunLine(c, line.data(), out.data(), n);
                for (int i = 0; i < n; ++i) ASSERT_EQ(v[i * kLanes + l], out[i]) << "lane " << l << " sample " << i;
            }
        }
}

// Each bad argument must fail with its own error code.
TEST(Butterworth, Failures) {
    TestImage src(5, 5);
    TestImage wide;
    ASSERT_EQ(CreateImage(1, 5, 5, 16, wide.out()), 1);
    struct Case {
        const char* what;
        IMG image;
        uint16_t high;
        double gain;
        int32_t order;
        double k;
        int32_t code;
    };
    const Case cases[] = {
        {"not an image", nullptr, 0, 1.0, 1, 2.0, VARNO_E_NOTIMAGE},
        {"16 bits", wide.get(), 0, 1.0, 1, 2.0, VARNO_E_NOT8BIT},
        {"order 3", src.get(), 0, 1.0, 3, 2.0, VARNO_E_INVALIDARG},
        {"order 0", src.get(), 0, 1.0, 0, 2.0, VARNO_E_INVALIDARG},
        {"zero denominator", src.get(), 0, 1.0, 1, -1.0, VARNO_E_INVALIDARG},
        {"coefficient beyond 32 bits", src.get(), 0, 1.0, 1, -1.0 + 1e-9, VARNO_E_INVALIDARG},
        {"k not a number", src.get(), 0, 1.0, 2, std::nan(""), VARNO_E_INVALIDARG},
        {"gain beyond 32 bits", src.get(), 1, 1e6, 1, 2.0, VARNO_E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLastError();
        // A non-null sentinel shows that a failing call leaves *out untouched rather than clearing
        // it.
        IMG sentinel = reinterpret_cast<IMG>(0x77);
        IMG out = sentinel;
        EXPECT_EQ(ButterWorth(c.image, c.high, c.gain, 0, c.order, c.k, &out), 0);
        EXPECT_EQ(out, sentinel);
        EXPECT_TRUE(testsupport::HasLastError(c.code, nullptr, "ButterWorth"));
    }
    ClearLastError();
    // A null output pointer is refused as an invalid argument rather than dereferenced.
    EXPECT_EQ(ButterWorth(src, 0, 1.0, 0, 1, 2.0, nullptr), 0);
    EXPECT_TRUE(testsupport::HasLastError(VARNO_E_INVALIDARG, nullptr, "ButterWorth"));
    // A huge gain is not used in low-pass mode.
    TestImage out;
    EXPECT_EQ(ButterWorth(src, 0, 1e6, 0, 1, 2.0, out.out()), 1);
}
