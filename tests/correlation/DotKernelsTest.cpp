// The product kernels against a plain sum, for every kernel this processor can run.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "correlation/DotKernels.h"
#include "support/TestSupport.h"

namespace {

using namespace Varno::Correlation::Kernels;

// Each window dot product is checked against a plain int64 sum for the portable kernel, the row
// kernel summed over rows, and the AVX2 and VNNI kernels when their getters return a function for
// this processor.
TEST(DotKernels, EveryKernelGivesThePlainSum) {
    const int width = 150, height = 90;
    testsupport::TestImage image(width, height, testsupport::TexturedPixels(width, height, 4));
    Varno::PlaneView view;
    ASSERT_TRUE(Varno::GetPlaneView(image, 0, view));
    const auto pixels = image.Pixels();
    // The widths sit just below, at and just above 8, 16, 32 and 48, with odd and prime heights
    // alongside.
    for (int tw : {1, 7, 8, 15, 16, 17, 31, 32, 33, 48, 64, 100}) {
        for (int th : {1, 2, 3, 16, 33}) {
            std::vector<int16_t> t(static_cast<size_t>(tw) * th);
            std::vector<int8_t> biased(t.size());
            for (size_t k = 0; k < t.size(); ++k) {
                t[k] = static_cast<int16_t>((k * 97 + tw * 13 + th) % 256);
                // Every 11th value is forced to 255 and every 13th to 0, so the extremes occur; k
                // = 0 ends at 0 because the second check runs after the first.
                if (k % 11 == 0) t[k] = 255;
                if (k % 13 == 0) t[k] = 0;
                // Subtracting 128 fits the template into int8, mapping 255 to 127 and 0 to -128.
                biased[k] = static_cast<int8_t>(t[k] - 128);
            }
            // The windows sit at the top-left corner, flush with the last row and column, and at
            // an arbitrary interior offset.
            for (auto [left, top] : {std::pair{0, 0}, std::pair{width - tw, height - th}, std::pair{3, 5}}) {
                int64_t want = 0, sumI = 0;
                for (int r = 0; r < th; ++r)
                    for (int c = 0; c < tw; ++c) {
                        const int i = pixels[(top + r) * width + left + c];
                        want += i * t[r * tw + c];
                        sumI += i;
                    }
                EXPECT_EQ(WindowDotPortable(view, left, top, t.data(), tw, th), want) << tw << "x" << th;
                int64_t rows = 0;
                for (int r = 0; r < th; ++r) rows += DotRow(view.Row(top + r) + left, t.data() + r * tw, tw);
                EXPECT_EQ(rows, want) << tw << "x" << th;
                if (WindowDotFn avx2 = WindowDotAvx2()) {
                    EXPECT_EQ(avx2(view, left, top, t.data(), tw, th), want) << tw << "x" << th;
                }
                if (BiasedDotFn vnni = BiasedWindowDotVnni()) {
                    // The VNNI kernel sums i*(t-128), which is want - 128*sumI, so adding 128*sumI
                    // gives want back; for example, i = 10 and t = 255 give 1270 + 1280 = 2550.
                    EXPECT_EQ(vnni(view, left, top, biased.data(), tw, th) + 128 * sumI, want) << tw << "x" << th;
                }
            }
        }
    }
}

}  // namespace
