// The screen of a row of windows: both forms give the same numbers, d is n times the exact
// covariance, and unsettled windows get no verdict.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "correlation/FftProducts.h"
#include "correlation/ScreenRows.h"

namespace {

using namespace Varno::Correlation;

// Window w spans image columns w to w+3, so the image is kWindows + kTw - 1 = 303 columns wide and
// the last window ends on the last column.
TEST(ScreenRows, BothFormsGiveTheExactCovarianceTimesN) {
    // One row of 300 windows of 4 x 3 pixels over a 303 x 3 image (summed-area rows 0 and 3).
    constexpr int kWindows = 300, kTw = 4, kTh = 3, kWidth = kWindows + kTw - 1;
    std::mt19937 rng(5);
    std::vector<uint8_t> image(static_cast<size_t>(kWidth) * kTh), templ(kTw * kTh);
    for (uint8_t& v : image) v = static_cast<uint8_t>(rng());
    for (uint8_t& v : templ) v = static_cast<uint8_t>(rng());
    // Each summed-area row holds one (sum, sum of squares) pair per column edge 0..kWidth. Top
    // stays zero because it is row 0, so a window's totals are bottom's pair at its right edge
    // minus the pair at its left edge, 2 * kTw entries apart.
    std::vector<uint32_t> top(2 * (kWidth + 1), 0), bottom(2 * (kWidth + 1), 0);
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kTh; ++y) {
            const uint32_t v = image[static_cast<size_t>(y) * kWidth + x];
            // Each pixel is added to every edge to its right, which turns bottom into running sums
            // over x < e. In uint32, v * v times 909 pixels stays below 65025 * 909.
            for (int e = x + 1; e <= kWidth; ++e) {
                bottom[2 * e] += v;
                bottom[2 * e + 1] += v * v;
            }
        }
    int64_t sumT = 0, sumT2 = 0;
    for (uint8_t t : templ) sumT += t, sumT2 += t * t;
    const int64_t n = kTw * kTh;
    // Brute-force references per window. Centred uses pixels offset by 128, and sumIT and sumI are
    // the raw sums the screen is checked against.
    std::vector<int64_t> centred(kWindows), sumIT(kWindows), sumI(kWindows);
    for (int w = 0; w < kWindows; ++w) {
        for (int y = 0; y < kTh; ++y)
            for (int k = 0; k < kTw; ++k) {
                const int64_t i = image[static_cast<size_t>(y) * kWidth + w + k], t = templ[y * kTw + k];
                // Expanding gives centred = sumIT - 128 * sumI - 128 * sumT + 16384 * n, so adding
                // the fourth term of terms leaves sumIT - 128 * sumI.
                centred[w] += (i - 128) * (t - 128);
                sumIT[w] += i * t;
                sumI[w] += i;
            }
    }
    // Only window 7 is unsettled, so only its screen gives no verdict.
    centred[7] = kUnsettled;
    const ScreenTerms terms{double(n), double(sumT), double(n * sumT2 - sumT * sumT), double(128 * sumT - 16384 * n)};
    std::vector<float> d1(kWindows), g1(kWindows), d2(kWindows), g2(kWindows);
    ScreenRowPlain(top.data(), bottom.data(), 2 * kTw, centred.data(), kWindows, terms, d1.data(), g1.data());
    BestScreenRow()(top.data(), bottom.data(), 2 * kTw, centred.data(), kWindows, terms, d2.data(), g2.data());
    // Vector equality on floats asks both forms for identical bits, not for nearly equal numbers.
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(g1, g2);
    for (int w = 0; w < kWindows; ++w) {
        if (w == 7) {
            EXPECT_GT(d1[w], 0.0f);
            EXPECT_EQ(g1[w], 0.0f) << "an unsettled window has no verdict";
            continue;
        }
        // The comparison can be exact because the largest value, 12 * 12 * 255 * 255 = 9,363,600,
        // lies below 2^24, so every integer here fits in a float.
        EXPECT_EQ(d1[w], static_cast<float>(n * sumIT[w] - sumI[w] * sumT)) << w;
    }
}

}  // namespace
