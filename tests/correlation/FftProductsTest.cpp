// Sums of products through the Fourier transform: exact against plain integer sums, and the
// correlation exports that use them equal the plain reference at every checked position.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "CorrelationFixture.h"
#include "correlation/FftProducts.h"

namespace {

using namespace corrtest;
using Varno::Correlation::FftPlane;
using Varno::Correlation::FftWindowProducts;
using Varno::Correlation::kUnsettled;
using Varno::Correlation::SettleBoundFactor;

// Shrinks the bound that settles a window for one test, so that the direct sums take over.
class ShrunkBound {
public:
    explicit ShrunkBound(double factor) { SettleBoundFactor().store(factor); }
    ~ShrunkBound() { SettleBoundFactor().store(1.0); }
    ShrunkBound(const ShrunkBound&) = delete;
    ShrunkBound& operator=(const ShrunkBound&) = delete;
};

TEST(FftProducts, EveryWindowEqualsThePlainCentredSum) {
    struct Case {
        int width, height, tw, th, planes;
    };
    // odd and prime sizes (padded transforms), a template as large as the image, a single pixel,
    // a single row, several planes
    const Case cases[] = {{37, 23, 5, 7, 1}, {64, 48, 64, 48, 1}, {50, 41, 13, 1, 2},
                          {30, 31, 1, 1, 1}, {97, 61, 20, 17, 3}, {128, 9, 31, 9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " / " << c.tw << "x" << c.th);
        Pixels image = Textured(c.width, c.height, c.planes, 5);
        // saturated corners: the extremes of the centred values
        for (int p = 0; p < c.planes; ++p)
            for (int k = 0; k < 6 && k < c.width; ++k) {
                image.data[(static_cast<size_t>(p) * c.height) * c.width + k] = 255;
                image.data[(static_cast<size_t>(p) * c.height + c.height - 1) * c.width + k] = 0;
            }
        const Pixels templ = Cut(Textured(c.width, c.height, c.planes, 9), 0, 0, c.tw, c.th);
        std::vector<FftPlane> planes;
        for (int p = 0; p < c.planes; ++p) {
            FftPlane plane{{}, templ.data.data() + static_cast<size_t>(p) * c.tw * c.th};
            for (int y = 0; y < c.height; ++y)
                plane.imageRows.push_back(image.data.data() + (static_cast<size_t>(p) * c.height + y) * c.width);
            planes.push_back(plane);
        }
        std::vector<int64_t> out;
        ASSERT_TRUE(FftWindowProducts(planes, c.width, c.height, c.tw, c.th, out));
        const int outW = c.width - c.tw + 1, outH = c.height - c.th + 1;
        ASSERT_EQ(out.size(), static_cast<size_t>(outW) * outH);
        for (int v = 0; v < outH; ++v)
            for (int u = 0; u < outW; ++u) {
                int64_t want = 0;
                for (int p = 0; p < c.planes; ++p)
                    for (int r = 0; r < c.th; ++r)
                        for (int k = 0; k < c.tw; ++k)
                            want += (image.At(p, u + k, v + r) - 128) * (templ.At(p, k, r) - 128);
                ASSERT_EQ(out[static_cast<size_t>(v) * outW + u], want) << u << "," << v;
            }
    }
}

// Every window of a transform of extreme inputs (the largest centred values, a checkerboard whose
// energy sits at the highest frequency, uniform noise) settles on the plain centred sum.
TEST(FftProducts, ExtremeInputsSettleOnThePlainSum) {
    enum Kind { kZero, kFull, kChecker, kNoise };
    auto fill = [](Kind kind, int width, int height, uint32_t seed) {
        std::vector<uint8_t> px(static_cast<size_t>(width) * height);
        uint32_t state = seed;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                state = state * 1664525u + 1013904223u;
                const uint8_t v = kind == kZero ? 0 : kind == kFull ? 255 : kind == kChecker ? ((x + y) % 2) * 255 : state >> 24;
                px[static_cast<size_t>(y) * width + x] = v;
            }
        return px;
    };
    const std::pair<Kind, Kind> cases[] = {{kZero, kFull}, {kFull, kFull}, {kZero, kZero}, {kChecker, kChecker},
                                           {kNoise, kNoise}, {kNoise, kFull}, {kFull, kChecker}};
    constexpr int kW = 210, kH = 150, kTw = 45, kTh = 32;
    for (auto [imageKind, templKind] : cases) {
        SCOPED_TRACE(testing::Message() << "image " << imageKind << ", template " << templKind);
        const std::vector<uint8_t> image = fill(imageKind, kW, kH, 3), templ = fill(templKind, kTw, kTh, 11);
        FftPlane plane{{}, templ.data()};
        for (int y = 0; y < kH; ++y) plane.imageRows.push_back(image.data() + static_cast<size_t>(y) * kW);
        std::vector<int64_t> out;
        ASSERT_TRUE(FftWindowProducts({plane}, kW, kH, kTw, kTh, out));
        for (int v = 0; v <= kH - kTh; ++v)
            for (int u = 0; u <= kW - kTw; ++u) {
                int64_t want = 0;
                for (int r = 0; r < kTh; ++r)
                    for (int k = 0; k < kTw; ++k)
                        want += (image[static_cast<size_t>(v + r) * kW + u + k] - 128) * (templ[static_cast<size_t>(r) * kTw + k] - 128);
                ASSERT_EQ(out[static_cast<size_t>(v) * (kW - kTw + 1) + u], want) << u << "," << v;
            }
    }
}

TEST(FftProducts, RefusesWindowsThatDoNotFit) {
    const std::vector<uint8_t> px(100, 7);
    FftPlane plane{{}, px.data()};
    for (int y = 0; y < 10; ++y) plane.imageRows.push_back(px.data() + 10 * y);
    std::vector<int64_t> out{1, 2};
    EXPECT_FALSE(FftWindowProducts({plane}, 10, 10, 11, 2, out));
    EXPECT_FALSE(FftWindowProducts({plane}, 10, 10, 2, 0, out));
    EXPECT_FALSE(FftWindowProducts({plane}, 10, 9, 2, 2, out)) << "row count differs from the height";
    EXPECT_EQ(out, (std::vector<int64_t>{1, 2}));
}

// The scene and the 128 x 128 cut of the tests below: large enough that the correlation takes its
// sums of products from the transform.
Pixels LargeScene() { return Textured(256, 256, 1, 31); }
Pixels LargeCut(const Pixels& scene) { return Cut(scene, 70, 101, 128, 128); }

// Both correlation exports on the large template: the cut is found exactly, and the results at
// every 37th position equal the plain reference.
void ExpectLargeTemplateCorrelationsExact() {
    const Pixels scene = LargeScene();
    const Pixels cut = LargeCut(scene);
    TestImage image = MakeImage(scene), tpl = MakeImage(cut);
    ZLCArea area = Rect(0, 0, 255, 255);
    double c = 0, x = 0, y = 0;
    ASSERT_EQ(OptCorrelation(image, tpl, 0, 0, 1000, &area, 0, &c, &x, &y), 1);
    EXPECT_EQ(c, 1.0);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 101);

    area = Rect(0, 0, 255, 255);
    RESULTS list = nullptr;
    ASSERT_EQ(OptCorrelations(image, tpl, 0, 0, 1000, &area, -2.0, -1, -1, nullptr, nullptr, &list), 1);
    ASSERT_EQ(SearchResultsCount(list), 129 * 129);
    for (int32_t i = 0; i < SearchResultsCount(list); i += 37) {
        double q = 0, px = 0, py = 0;
        ASSERT_EQ(SearchResult(list, i, &q, &px, &py, nullptr, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(q, Reference(scene, cut, 0, 0, 0, 1, 0, 1000, 0, int(px), int(py))) << px << "," << py;
    }
    ReleaseResults(&list);
}

TEST(FftProducts, LargeTemplateCorrelationsEqualThePlainReference) { ExpectLargeTemplateCorrelationsExact(); }

// Scans with a threshold pass over most windows on a test without a division: the lists still hold
// exactly the windows whose plain correlation beats the threshold, in raster order. The large
// template takes its products from the transform, the small one from the row kernel's table.
TEST(FftProducts, ThresholdScansKeepExactlyTheWindowsAboveTheThreshold) {
    const Pixels scene = LargeScene();
    for (const Pixels& cut : {LargeCut(scene), Cut(scene, 40, 90, 32, 16)}) {
        SCOPED_TRACE(testing::Message() << cut.width << "x" << cut.height);
        TestImage image = MakeImage(scene), tpl = MakeImage(cut);
        const int outW = 256 - cut.width + 1, outH = 256 - cut.height + 1;
        std::vector<double> plain;
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) plain.push_back(Reference(scene, cut, 0, 0, 0, 1, 0, 1000, 0, x, y));
        // 0: every positive correlation; the others cut through the spread of this scene's values
        for (double threshold : {0.0, 0.05, 0.3, 0.9}) {
            SCOPED_TRACE(threshold);
            ZLCArea area = Rect(0, 0, 255, 255);
            RESULTS list = nullptr;
            ASSERT_EQ(OptCorrelations(image, tpl, 0, 0, 1000, &area, threshold, 0, -1, nullptr, nullptr, &list), 1);
            std::vector<double> want;
            for (size_t k = 0; k < plain.size(); ++k)
                if (plain[k] > threshold) want.insert(want.end(), {plain[k], double(k % outW), double(k / outW)});
            std::vector<double> got;
            for (int32_t i = 0; i < SearchResultsCount(list); ++i) {
                double q = 0, px = 0, py = 0;
                ASSERT_EQ(SearchResult(list, i, &q, &px, &py, nullptr, nullptr, nullptr, nullptr), 1);
                got.insert(got.end(), {q, px, py});
            }
            ReleaseResults(&list);
            EXPECT_GT(want.size(), 3u);
            EXPECT_EQ(got, want);
        }
    }
}

// With no rounding error tolerated most windows stay unsettled: the settled ones are still exact,
// and the correlation exports sum the others directly and give the plain reference everywhere.
TEST(FftProducts, UnsettledWindowsAreSummedDirectly) {
    const ShrunkBound shrunk(0.0);
    const Pixels scene = LargeScene();
    const Pixels cut = LargeCut(scene);

    FftPlane plane{{}, cut.data.data()};
    for (int y = 0; y < 256; ++y) plane.imageRows.push_back(scene.data.data() + static_cast<size_t>(y) * 256);
    std::vector<int64_t> out;
    ASSERT_TRUE(FftWindowProducts({plane}, 256, 256, 128, 128, out));
    bool anyUnsettled = false;
    for (int v = 0; v < 129; v += 16)
        for (int u = 0; u < 129; u += 16) {
            const int64_t got = out[static_cast<size_t>(v) * 129 + u];
            if (got == kUnsettled) {
                anyUnsettled = true;
                continue;
            }
            int64_t want = 0;
            for (int r = 0; r < 128; ++r)
                for (int k = 0; k < 128; ++k) want += (scene.At(0, u + k, v + r) - 128) * (cut.At(0, k, r) - 128);
            ASSERT_EQ(got, want) << u << "," << v;
        }
    ASSERT_TRUE(anyUnsettled) << "the shrunk bound must leave windows to the direct sums";
    ExpectLargeTemplateCorrelationsExact();
}

}  // namespace
