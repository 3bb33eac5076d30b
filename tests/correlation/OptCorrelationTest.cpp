// OptCorrelation: finding a template, coarse to fine, sub-pixel fit, planes, overlay, reports.
#include <gtest/gtest.h>

#include "CorrelationFixture.h"
#include "correlation/Correlate.h"

namespace {

using namespace corrtest;
using testsupport::HasLastError;

// Exact text expected for the VARNO_E_NOT8BIT cases below; cases with a nullptr message are
// checked against ErrorCodeText of their code instead.
constexpr const char* kNot8Bit =
    "Varno Search, Filter and Correlation functions only work on images with 8 Bits per Pixel";

// Outcome of one OptCorrelation call: ok is the return value, and c, x, y start at -9 so a call
// that never writes them is visible.
struct Found {
    int32_t ok;
    double c, x, y;
};

// Takes area by value, so when OptCorrelation rewrites the area the caller's copy is unchanged;
// subPixel defaults to 0, the integer search.
Found Opt(IMG image, IMG tpl, int ip, int tp, int density, ZLCArea area, int subPixel = 0) {
    Found f{0, -9, -9, -9};
    f.ok = OptCorrelation(image, tpl, ip, tp, density, &area, subPixel, &f.c, &f.x, &f.y);
    return f;
}

// A 16 by 12 template cut out of a textured 120 by 90 scene at (40, 30); full spans every pixel,
// corners inclusive.
class OptCorrelationTest : public ::testing::Test {
protected:
    Pixels scene = Textured(120, 90, 1, 3);
    Pixels cut = Cut(scene, 40, 30, 16, 12);
    TestImage image = MakeImage(scene);
    TestImage tpl = MakeImage(cut);
    ZLCArea full = Rect(0, 0, 119, 89);
};

// A template cut from the scene itself must give exactly 1.0 at exactly its cut position, with no
// tolerance.
TEST_F(OptCorrelationTest, CutOutTemplateIsFoundExactly) {
    Found f = Opt(image, tpl, 0, 0, 1000, full);
    ASSERT_EQ(f.ok, 1);
    EXPECT_EQ(f.x, 40);
    EXPECT_EQ(f.y, 30);
    EXPECT_EQ(f.c, 1.0);
}

// A scene without pixel noise: coarse sampling sees the same peak as the full search.
Pixels SmoothScene(int width, int height) {
    // The three terms add at most 50 + 40 + 20 = 110 either way around 128, so every value lies
    // between 18 and 238 and the cast to uint8_t never wraps.
    Pixels px{width, height, 1, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            px.data.push_back(static_cast<uint8_t>(128 + 50 * std::sin(x * 0.09) * std::cos(y * 0.07 + 0.3) +
                                                   40 * std::sin((x + 2.0 * y) * 0.031) + 20 * std::cos(x * 0.05 - y * 0.043)));
    return px;
}

TEST(OptCorrelationCoarse, CoarseToFineEndsOnTheExactMatch) {
    Pixels scene = SmoothScene(160, 120);
    Pixels cut = Cut(scene, 70, 45, 24, 24);
    TestImage image = MakeImage(scene), tpl = MakeImage(cut);
    // Density 1000 visits every position, 500 every second and 250 every fourth; on a smooth scene
    // even the sparse scan lands near the peak, and the result must still be the exact (70, 45)
    // with correlation 1.0.
    for (int density : {1000, 500, 250}) {
        Found f = Opt(image, tpl, 0, 0, density, Rect(0, 0, 159, 119));
        ASSERT_EQ(f.ok, 1) << density;
        EXPECT_EQ(f.x, 70) << density;
        EXPECT_EQ(f.y, 45) << density;
        EXPECT_EQ(f.c, 1.0) << density;
    }
}

TEST_F(OptCorrelationTest, AreaIsRewrittenToPixelsAndClampsDensity) {
    ZLCArea area = Rect(0, 0, 119, 89);
    double c = 0, x = 0, y = 0;
    // Density 5000 is above 1000; the call still succeeds, and an area already in pixels of an
    // image without origin comes back unchanged.
    ASSERT_EQ(OptCorrelation(image, tpl, 0, 0, 5000, &area, 0, &c, &x, &y), 1);
    EXPECT_EQ(area.p1x, 119);
    EXPECT_EQ(area.p2y, 89);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(c, 1.0);
    // Density 0 and below act as 1: the same answer as density 1.
    Found one = Opt(image, tpl, 0, 0, 1, full);
    for (int density : {0, -7}) {
        Found f = Opt(image, tpl, 0, 0, density, full);
        EXPECT_EQ(f.c, one.c);
        EXPECT_EQ(f.x, one.x);
        EXPECT_EQ(f.y, one.y);
    }
}

// An 8 by 8 template of the single value 77 has no variance, so the correlation is 0 everywhere
// and the reported position falls back to P0 of the area, (5, 7).
TEST_F(OptCorrelationTest, ConstantTemplateCorrelatesNowhere) {
    TestImage flat(8, 8, std::vector<uint8_t>(64, 77));
    ZLCArea area = Rect(5, 7, 60, 50);
    Found f = Opt(image, flat, 0, 0, 1000, area);
    ASSERT_EQ(f.ok, 1);
    EXPECT_EQ(f.c, 0.0);
    EXPECT_EQ(f.x, 5) << "position P0 of the area";
    EXPECT_EQ(f.y, 7);
}

// Roles swapped: the 16 by 12 cut is the image and the 120 by 90 scene the template, so no
// position fits; the call still returns 1, with c = 0 at P0 (2, 3).
TEST_F(OptCorrelationTest, TemplateLargerThanImageGivesZeroAtP0) {
    Found f = Opt(tpl, image, 0, 0, 1000, Rect(2, 3, 10, 10));
    ASSERT_EQ(f.ok, 1);
    EXPECT_EQ(f.c, 0.0);
    EXPECT_EQ(f.x, 2);
    EXPECT_EQ(f.y, 3);
}

TEST_F(OptCorrelationTest, SubPixelFitFollowsTheQuadraticThroughTheNeighbours) {
    // A smooth scene, so that the neighbourhood of the best position is a clean peak.
    Pixels smooth{80, 60, 1, {}};
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            smooth.data.push_back(static_cast<uint8_t>(128 + 60 * std::sin(x * 0.3) * std::cos(y * 0.25 + 0.4) +
                                                       30 * std::sin((x - y) * 0.11)));
    // The template is the scene averaged with its right neighbour: its peak lies half a pixel off.
    Pixels t{12, 10, 1, {}};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            t.data.push_back(static_cast<uint8_t>((smooth.At(0, 30 + x, 20 + y) + smooth.At(0, 31 + x, 20 + y) + 1) / 2));
    TestImage img = MakeImage(smooth), tp = MakeImage(t);
    // whole is the integer best over the 11 by 11 area; fine repeats the same search with subPixel
    // = 1.
    Found whole = Opt(img, tp, 0, 0, 1000, Rect(25, 15, 35, 25));
    Found fine = Opt(img, tp, 0, 0, 1000, Rect(25, 15, 35, 25), 1);
    ASSERT_EQ(fine.ok, 1);
    EXPECT_EQ(fine.c, whole.c) << "the correlation output is the integer best";
    const int bx = static_cast<int>(whole.x), by = static_cast<int>(whole.y);
    // Reference correlation at an offset from the integer best, with negative values raised to 0,
    // as the fit checked below must use them.
    auto r = [&](int dx, int dy) {
        double v = Reference(smooth, t, 0, 0, 0, 1, 0, 1000, 0, bx + dx, by + dy);
        return v > 0 ? v : 0.0;
    };
    const double c = whole.c;
    // a and b are half the second differences in x and y, gx and gy the central differences, and e
    // the mixed difference, so they fit c + gx dx + gy dy + a dx² + b dy² + e dx dy through the
    // nine neighbours.
    const double a = (r(1, 0) + r(-1, 0) - 2 * c) / 2, b = (r(0, 1) + r(0, -1) - 2 * c) / 2;
    const double gx = (r(1, 0) - r(-1, 0)) / 2, gy = (r(0, 1) - r(0, -1)) / 2;
    const double e = (r(-1, -1) + r(1, 1) - r(1, -1) - r(-1, 1)) / 4;
    // Setting both derivatives of the quadratic to zero gives 2a dx + e dy = -gx and e dx + 2b dy
    // = -gy; Cramer's rule with determinant 4ab - e² yields the two offsets expected below.
    const double det = 4 * a * b - e * e;
    ASSERT_NE(det, 0.0);
    EXPECT_NEAR(fine.x, bx + (e * gy - 2 * b * gx) / det, 1e-9);
    EXPECT_NEAR(fine.y, by + (e * gx - 2 * a * gy) / det, 1e-9);
    EXPECT_GT(fine.x, bx) << "the peak lies to the right of the integer best";
    EXPECT_LT(fine.x, bx + 1.0);
}

TEST(OptCorrelationPlanes, NegativePlanesCorrelateAllPlanesTogether) {
    Pixels scene = Textured(70, 50, 3, 11);
    Pixels cut = Cut(scene, 20, 15, 10, 9);
    TestImage image = MakeImage(scene), tpl = MakeImage(cut);
    // Plane -1 for both images makes all three planes take part together; the cut still matches
    // exactly at (20, 15).
    Found f = Opt(image, tpl, -1, -1, 1000, Rect(0, 0, 69, 49));
    ASSERT_EQ(f.ok, 1);
    EXPECT_EQ(f.x, 20);
    EXPECT_EQ(f.y, 15);
    EXPECT_EQ(f.c, 1.0);

    // Every position of a full scan (summed-area tables in use) against the plain reference.
    ZLCArea area = Rect(0, 0, 69, 49);
    RESULTS list = nullptr;
    // Threshold -2 lies below any correlation and locality and capacity -1 thin nothing, so every
    // position where the 10 by 9 template fits is listed: 61 × 42 = 2562.
    ASSERT_EQ(OptCorrelations(image, tpl, -1, -1, 1000, &area, -2.0, -1, -1, nullptr, nullptr, &list), 1);
    ASSERT_EQ(SearchResultsCount(list), (70 - 10 + 1) * (50 - 9 + 1));
    for (int32_t i = 0; i < SearchResultsCount(list); ++i) {
        double q = 0, x = 0, y = 0;
        ASSERT_EQ(SearchResult(list, i, &q, &x, &y, nullptr, nullptr, nullptr, nullptr), 1);
        ASSERT_DOUBLE_EQ(q, Reference(scene, cut, 0, 0, 0, 3, -1, 1000, 0, int(x), int(y))) << x << "," << y;
    }
    ReleaseResults(&list);

    // The evaluator sums all planes at once: compare with the plain reference at many positions.
    Varno::Correlation::CCorrelate all(image, tpl, -1, -1), single(image, tpl, 2, 1);
    for (int density : {1000, 400}) {
        all.Scan(Rect(0, 0, 0, 0), density);  // sets up the sampling of the density
        single.Scan(Rect(0, 0, 0, 0), density);
        // Steps of 7 rows and 5 columns sample positions where the template still fits, y + 9 ≤ 50
        // and x + 10 ≤ 70.
        for (int y = 0; y + 9 <= 50; y += 7)
            for (int x = 0; x + 10 <= 70; x += 5) {
                EXPECT_DOUBLE_EQ(all.CorrelationAt(x, y), Reference(scene, cut, 0, 0, 0, 3, -1, density, 0, x, y));
                EXPECT_DOUBLE_EQ(single.CorrelationAt(x, y), Reference(scene, cut, 0, 0, 1, 2, 2, density, 0, x, y));
            }
    }
}

TEST(OptCorrelationPlanes, OverlayPixelsOfTheTemplateAreLeftOut) {
    // Even pixel values everywhere, so the overlay copy keeps them unchanged.
    Pixels scene = Textured(60, 50, 1, 5);
    for (auto& v : scene.data) v &= 0xFE;
    Pixels cut = Cut(scene, 22, 17, 14, 14);
    TestImage plain = MakeImage(cut);
    TestImage tpl;
    // tpl becomes the overlay copy of plain; writing 1 into a pixel then marks it, here an 8 by 6
    // block at columns 3 to 10, rows 4 to 9.
    ASSERT_EQ(CreateOverlayImage(plain, tpl.out()), 1);
    for (int y = 4; y < 10; ++y)
        for (int x = 3; x < 11; ++x) ASSERT_EQ(WritePixel(tpl, 0, x, y, 1), 1);  // marked don't-care
    // Anything under the marked region of the scene: the match stays perfect.
    for (int y = 17 + 4; y < 17 + 10; ++y)
        for (int x = 22 + 3; x < 22 + 11; ++x) scene.data[y * 60 + x] = static_cast<uint8_t>((x * 37 + y * 91) % 256);
    TestImage image = MakeImage(scene);
    Found f = Opt(image, tpl, 0, 0, 1000, Rect(0, 0, 59, 49));
    ASSERT_EQ(f.ok, 1);
    EXPECT_EQ(f.x, 22);
    EXPECT_EQ(f.y, 17);
    EXPECT_EQ(f.c, 1.0);
    // The same pixel values without the overlay flag take part, and the match is no longer perfect.
    TestImage unmarked(14, 14, tpl.Pixels());
    // An area that is the single point (22, 17) evaluates only the position that matched perfectly
    // with the overlay.
    Found g = Opt(image, unmarked, 0, 0, 1000, Rect(22, 17, 22, 17));
    EXPECT_LT(g.c, 0.9);
}

TEST(OptCorrelationGeometry, ImageWithACoordinateSystemGetsATransformedTemplate) {
    Pixels scene = Textured(90, 70, 1, 8);
    for (auto& v : scene.data) v &= 0xFE;
    Pixels cut = Cut(scene, 40, 30, 12, 12);
    TestImage image = MakeImage(scene), tpl = MakeImage(cut);
    ASSERT_EQ(SetImageOrigin(image, 5, 3), 1);  // pixel = (5, 3) + c
    // In coordinates the area runs from -5 to 84, which the origin (5, 3) maps to pixels 0 to 89;
    // the call writes these pixel values back into area.
    ZLCArea area = Rect(-5, -3, 84, 66);
    double c = 0, x = 0, y = 0;
    ASSERT_EQ(OptCorrelation(image, tpl, 0, 0, 1000, &area, 0, &c, &x, &y), 1);
    EXPECT_EQ(area.p0x, 0);
    EXPECT_EQ(area.p0y, 0);
    EXPECT_EQ(area.p1x, 89);
    // The result is in pixels, the cut position itself, and c is only required near 1.0 because
    // the template is transformed.
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_NEAR(c, 1.0, 1e-12);
}

// Each bad argument must make OptCorrelation return 0, record its code under the name
// OptCorrelation and leave the outputs and area alone, while OptCorrelations fails on the same
// input without recording anything or writing its list.
TEST(OptCorrelationReports, BadArgumentsAreReportedUnderTheExportsName) {
    Pixels scene = Textured(30, 30, 3, 1);
    TestImage image = MakeImage(scene), tpl = MakeImage(Cut(scene, 5, 5, 6, 6));
    TestImage deep;
    ASSERT_EQ(CreateImage(1, 30, 30, 16, deep.out()), 1);
    void* notImage = nullptr;
    struct Case {
        const char* what;
        IMG image, tpl;
        int ip, tp;
        int32_t code;
        const char* message;
    };
    const Case cases[] = {
        {"null image", nullptr, tpl, 0, 0, VARNO_E_NOTIMAGE, nullptr},
        {"null template", image, notImage, 0, 0, VARNO_E_NOTIMAGE, nullptr},
        {"16-bit image", deep, tpl, 0, 0, VARNO_E_NOT8BIT, kNot8Bit},
        {"16-bit template", image, deep, 0, 0, VARNO_E_NOT8BIT, kNot8Bit},
        {"image plane 3", image, tpl, 3, 0, VARNO_E_PLANE, nullptr},
        {"template plane 3", image, tpl, 0, 3, VARNO_E_PLANE, nullptr},
    };
    for (const Case& k : cases) {
        ZLCArea area = Rect(0, 0, 29, 29);
        const ZLCArea before = area;
        // Outputs preset to -5 so that any write before the failure shows up.
        double c = -5, x = -5, y = -5;
        ClearLastError();
        EXPECT_EQ(OptCorrelation(k.image, k.tpl, k.ip, k.tp, 1000, &area, 0, &c, &x, &y), 0) << k.what;
        EXPECT_TRUE(HasLastError(k.code, k.message, "OptCorrelation")) << k.what;
        if (!k.message) {
            EXPECT_STREQ(GetLastErrorMessage(), ErrorCodeText(k.code)) << k.what;
        }
        EXPECT_EQ(c, -5) << k.what;
        EXPECT_EQ(x, -5) << k.what;
        EXPECT_EQ(area.p1x, before.p1x) << k.what;

        // A non-null dummy handle proves the list output is not written on failure; the test never
        // dereferences it.
        RESULTS list = reinterpret_cast<RESULTS>(0x99);
        ClearLastError();
        EXPECT_EQ(OptCorrelations(k.image, k.tpl, k.ip, k.tp, 1000, &area, 0.5, 1, 10, nullptr, nullptr, &list), 0)
            << k.what;
        EXPECT_EQ(GetLastErrorCode(), 0) << "OptCorrelations reports nothing: " << k.what;
        EXPECT_EQ(list, reinterpret_cast<RESULTS>(0x99)) << k.what;
    }
    ClearLastError();
    // Null area and null outputs are reported as VARNO_E_INVALIDARG.
    EXPECT_EQ(OptCorrelation(image, tpl, 0, 0, 1000, nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "OptCorrelation"));
}

TEST(OptCorrelationAreas, HugeAndInvalidAreasNeitherHangNorCrash) {
    Pixels scene = Textured(64, 48, 1, 2);
    TestImage image = MakeImage(scene), tpl = MakeImage(Cut(scene, 30, 20, 8, 8));
    // An area of ±1e9 is limited to the image and still finds (30, 20) exactly; areas with 1e12,
    // NaN or infinity succeed but scan nothing, so c stays 0.
    Found huge = Opt(image, tpl, 0, 0, 1000, Rect(-1e9, -1e9, 1e9, 1e9));
    ASSERT_EQ(huge.ok, 1);
    EXPECT_EQ(huge.x, 30);
    EXPECT_EQ(huge.y, 20);
    EXPECT_EQ(huge.c, 1.0);
    for (ZLCArea area : {Rect(0, 0, 1e12, 10), Rect(NAN, 0, 10, 10), Rect(0, 0, INFINITY, 10)}) {
        Found f = Opt(image, tpl, 0, 0, 1000, area);
        EXPECT_EQ(f.ok, 1);
        EXPECT_EQ(f.c, 0.0) << "nothing scanned";
    }
}

}  // namespace
