// OptCorrelations and the area scanner: threshold, locality, capacity, callback, scan positions.
#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CorrelationFixture.h"
#include "correlation/AreaScan.h"
#include "results/SearchResultList.h"

namespace {

using namespace corrtest;
using Varno::Results::CSearchResultList;

// The defaulted == compares all three doubles exactly, so expected and actual lists must agree bit
// for bit.
struct Hit {
    double q, x, y;
    bool operator==(const Hit&) const = default;
};

// Reads every entry of list, expecting both angles 0, name "?" and tag 0 on each entry that
// OptCorrelations produces.
std::vector<Hit> Read(RESULTS list) {
    std::vector<Hit> hits;
    const int32_t n = SearchResultsCount(list);
    for (int32_t i = 0; i < n; ++i) {
        Hit h{};
        double ax = 1, ay = 1;
        const char* name = nullptr;
        int32_t tag = -1;
        EXPECT_EQ(SearchResult(list, i, &h.q, &h.x, &h.y, &ax, &ay, &name, &tag), 1);
        EXPECT_EQ(ax, 0);
        EXPECT_EQ(ay, 0);
        EXPECT_STREQ(name, "?");
        EXPECT_EQ(tag, 0);
        hits.push_back(h);
    }
    return hits;
}

// Runs OptCorrelations on plane 0 of both images over a copy of the area, collects the hits and
// releases the list before returning.
std::vector<Hit> All(IMG image, IMG tpl, int density, ZLCArea area, double threshold, int locality,
                     int maxResults, VarnoCorrelationLineCallback cb = nullptr, void* ctx = nullptr) {
    RESULTS list = nullptr;
    EXPECT_EQ(OptCorrelations(image, tpl, 0, 0, density, &area, threshold, locality, maxResults, cb, ctx, &list), 1);
    EXPECT_EQ(IsResults(list), 1);
    std::vector<Hit> hits = Read(list);
    EXPECT_EQ(ReleaseResults(&list), 1);
    return hits;
}

// The positions one scan visits: every evaluable position beats threshold -2 and nothing thins.
std::vector<std::pair<int, int>> Visited(IMG image, IMG tpl, int density, ZLCArea area) {
    std::vector<std::pair<int, int>> v;
    for (const Hit& h : All(image, tpl, density, area, -2.0, -1, -1))
        v.emplace_back(static_cast<int>(h.x), static_cast<int>(h.y));
    return v;
}

class OptCorrelationsTest : public ::testing::Test {
protected:
    // A 12 by 10 template cut at (33, 25) from a 96 by 72 scene; full spans every pixel.
    Pixels scene = Textured(96, 72, 1, 21);
    Pixels cut = Cut(scene, 33, 25, 12, 10);
    TestImage image = MakeImage(scene);
    TestImage tpl = MakeImage(cut);
    ZLCArea full = Rect(0, 0, 95, 71);
};

TEST_F(OptCorrelationsTest, ThresholdAndLocalityMatchAPlainScanInRasterOrder) {
    // Duplicate the template's patch elsewhere so that there are several strong hits.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) scene.data[(50 + y) * 96 + 70 + x] = cut.At(0, x, y);
    TestImage img = MakeImage(scene);
    // For each threshold and locality, every fitting position whose reference correlation exceeds
    // the threshold is fed in raster order into a CSearchResultList with that locality and
    // capacity 1000000; the scan must produce the same entries in the same order.
    for (auto [threshold, locality] : {std::pair{0.9, 3}, std::pair{0.6, 5}, std::pair{0.3, 0}}) {
        auto expected = CSearchResultList::Create(locality, 1000000);
        for (int y = 0; y + 10 <= 72; ++y)
            for (int x = 0; x + 12 <= 96; ++x) {
                const double r = Reference(scene, cut, 0, 0, 0, 1, 0, 1000, 0, x, y);
                if (r > threshold) expected->Add(r, x, y, 0, 0);
            }
        std::vector<Hit> want;
        for (const auto& r : expected->Results()) want.push_back({r.quality, r.x, r.y});
        const std::vector<Hit> got = All(img, tpl, 1000, full, threshold, locality, -1);
        EXPECT_EQ(got, want) << threshold;
        for (const Hit& h : got) EXPECT_GT(h.q, threshold);
        // Both the original patch at (33, 25) and its copy at (70, 50) survive at every locality,
        // with quality exactly 1.0.
        EXPECT_NE(std::find(got.begin(), got.end(), Hit{1.0, 33, 25}), got.end());
        EXPECT_NE(std::find(got.begin(), got.end(), Hit{1.0, 70, 50}), got.end());
    }
}

TEST_F(OptCorrelationsTest, CapacityAndEmptyListsAndDensityClamps) {
    // Capacity 4 keeps four entries, capacity 0 none, and threshold 1.0 none because an entry must
    // exceed the threshold.
    EXPECT_EQ(All(image, tpl, 1000, full, 0.3, 0, 4).size(), 4u);
    EXPECT_TRUE(All(image, tpl, 1000, full, 0.5, 2, 0).empty()) << "capacity 0 keeps nothing";
    EXPECT_TRUE(All(image, tpl, 1000, full, 1.0, 2, 10).empty()) << "nothing exceeds 1: still a list";
    // Densities 0 and -50 must list the same hits as 1, and 5000 the same as 1000.
    EXPECT_EQ(All(image, tpl, 0, full, -2, -1, -1), All(image, tpl, 1, full, -2, -1, -1));
    EXPECT_EQ(All(image, tpl, -50, full, -2, -1, -1), All(image, tpl, 1, full, -2, -1, -1));
    EXPECT_EQ(All(image, tpl, 5000, full, 0.2, 1, -1), All(image, tpl, 1000, full, 0.2, 1, -1));
}

TEST_F(OptCorrelationsTest, RectangleVisitsEveryPositionOnceInRasterOrder) {
    std::vector<std::pair<int, int>> want;
    for (int y = 10; y <= 15; ++y)
        for (int x = 20; x <= 30; ++x) want.emplace_back(x, y);
    // Rectangle from (20, 10) to (30, 15): 11 columns times 6 rows, x changing fastest.
    EXPECT_EQ(Visited(image, tpl, 1000, Rect(20, 10, 30, 15)), want);
    // Density 500: every second position on both axes.
    want.clear();
    for (int y = 10; y <= 20; y += 2)
        for (int x = 20; x <= 30; x += 2) want.emplace_back(x, y);
    EXPECT_EQ(Visited(image, tpl, 500, Rect(20, 10, 30, 20)), want);
    // Positions where the template does not fit are skipped, and only those.
    EXPECT_EQ(Visited(image, tpl, 1000, Rect(80, 60, 90, 70)).size(), 5u * 3u);
}

TEST_F(OptCorrelationsTest, DegenerateAreasScanTheirLineOnceAtTheDensitysSpacing) {
    struct Case {
        const char* what;
        ZLCArea area;
        int density;
        std::vector<std::pair<int, int>> want;
    };
    auto line = [](int x0, int y0, int dx, int dy, int count) {
        std::vector<std::pair<int, int>> v;
        for (int k = 0; k < count; ++k) v.emplace_back(x0 + k * dx, y0 + k * dy);
        return v;
    };
    // When P1 or P2 equals P0 the remaining point gives one line from P0; e.g. P0 (20, 10) to (20,
    // 40) visits 31 rows at density 1000, and at 250 every fourth, 10, 14 up to 38, so 8
    // positions.
    const Case cases[] = {
        {"P1 = P0, vertical", {20, 10, 20, 10, 20, 40}, 1000, line(20, 10, 0, 1, 31)},
        {"P1 = P0, vertical, density 250", {20, 10, 20, 10, 20, 40}, 250, line(20, 10, 0, 4, 8)},
        {"P1 = P0, horizontal", {5, 30, 5, 30, 40, 30}, 1000, line(5, 30, 1, 0, 36)},
        {"P1 = P0, diagonal", {10, 10, 10, 10, 30, 30}, 1000, line(10, 10, 1, 1, 21)},
        {"P2 = P0, horizontal", {5, 30, 40, 30, 5, 30}, 1000, line(5, 30, 1, 0, 36)},
        {"P2 = P0, backwards", {40, 30, 5, 30, 40, 30}, 500, line(40, 30, -2, 0, 18)},
        {"P2 = P0, last column", {84, 0, 84, 62, 84, 0}, 1000, line(84, 0, 0, 1, 63)},
        {"P2 on the line behind P0", {20, 12, 30, 12, 15, 12}, 1000, line(15, 12, 1, 0, 16)},
        {"one point", {7, 9, 7, 9, 7, 9}, 1000, line(7, 9, 0, 0, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(Visited(image, tpl, c.density, c.area), c.want) << c.what;
}

TEST_F(OptCorrelationsTest, CallbackSeesLinesLeftAndStopsTheScan) {
    struct Calls {
        std::vector<int32_t> left;
        int stopAfter;
    };
    // Records each linesLeft and returns 1 to continue until the number of calls reaches
    // stopAfter, when it returns 0.
    auto cb = [](void* ctx, int32_t linesLeft) -> int32_t {
        auto* c = static_cast<Calls*>(ctx);
        c->left.push_back(linesLeft);
        return static_cast<int>(c->left.size()) < c->stopAfter ? 1 : 0;
    };
    Calls all{{}, 1000};
    // Rows 10 to 19 make ten lines of 11 positions; the callback sees 10, 9 down to 1 lines left.
    const auto every = All(image, tpl, 1000, Rect(10, 10, 20, 19), -2, -1, -1, cb, &all);
    EXPECT_EQ(every.size(), 11u * 10u);
    ASSERT_EQ(all.left.size(), 10u);
    for (size_t i = 0; i < all.left.size(); ++i) EXPECT_EQ(all.left[i], 10 - static_cast<int32_t>(i));

    // With stopAfter 3 the third call returns 0, so only the two lines before it are scanned.
    Calls three{{}, 3};
    const auto some = All(image, tpl, 1000, Rect(10, 10, 20, 19), -2, -1, -1, cb, &three);
    EXPECT_EQ(three.left.size(), 3u);
    EXPECT_EQ(some.size(), 11u * 2u) << "the third call stopped the scan before its line";

    // Lines that start outside the image are scanned without a call.
    Calls outside{{}, 1000};
    All(image, tpl, 1000, Rect(5, -3, 10, 2), -2, -1, -1, cb, &outside);
    // Rows -3 to -1 start outside the image and get no call; rows 0 to 2 report 3, 2 and 1 lines
    // left.
    EXPECT_EQ(outside.left, (std::vector<int32_t>{3, 2, 1}));
}

TEST(AreaScanPlan, StepsAndCountsOfARotatedArea) {
    zlbScan::ScanPlan plan;
    // Steps count 65536 per pixel: P0 to P1 runs (100, 50), so x is the major axis, each step
    // moves one pixel in x and half a pixel in y, and 101 positions cover the line.
    ASSERT_TRUE(zlbScan::PlanScan(ZLCArea{10, 10, 110, 60, -15, 60}, 1000, plan));
    EXPECT_TRUE(plan.majorIsX);
    EXPECT_EQ(plan.lineStepX, 65536);
    EXPECT_EQ(plan.lineStepY, 32768);
    EXPECT_EQ(plan.positionsPerLine, 101);
    // The cell of the two steps has the area of one pixel.
    const double cell = std::fabs(double(plan.lineStepX) * plan.rowStepY - double(plan.lineStepY) * plan.rowStepX);
    EXPECT_NEAR(cell / 65536.0 / 65536.0, 1.0, 1e-3);
    // startX is P0's x plus half a pixel in that scale, 10.5 pixels.
    EXPECT_EQ(plan.startX, 10 * 65536 + 32768);
    // A P1 at 3e9 pixels cannot be planned, and PlanScan returns false.
    EXPECT_FALSE(zlbScan::PlanScan(ZLCArea{0, 0, 3e9, 0, 0, 5}, 1000, plan));
}

// Templates whose widths the row kernel takes (16 with an even height, multiples of 32, 32 plus a
// 16-column remainder), one and several planes, scanned along rows both ways, along a gentle
// slope, down a column and over a rotated area: every visited position has the plain
// reference's correlation.
TEST(OptCorrelationsRows, EightWindowSumsEqualThePlainReference) {
    struct Shape {
        int width, height, planes;
    };
    const Shape shapes[] = {{16, 12, 1}, {16, 7, 1}, {32, 9, 1}, {48, 10, 2}, {64, 6, 3}};
    struct Scan {
        const char* what;
        ZLCArea area;
    };
    const Scan scans[] = {{"rectangle", {0, 0, 99, 0, 0, 59}},
                          {"leftwards", {99, 20, 0, 20, 99, 20}},
                          {"gentle slope", {0, 10, 99, 13, 0, 10}},
                          {"down a column", {5, 0, 5, 59, 5, 0}},
                          {"rotated", {10, 5, 40, 25, -5, 28}}};
    for (const Shape& shape : shapes) {
        const Pixels scene = Textured(100, 60, shape.planes, 77);
        const Pixels cut = Cut(scene, 20, 30, shape.width, shape.height);
        TestImage image = MakeImage(scene), tpl = MakeImage(cut);
        for (const Scan& scan : scans) {
            SCOPED_TRACE(testing::Message() << shape.width << "x" << shape.height << "x" << shape.planes << " "
                                            << scan.what);
            ZLCArea area = scan.area;
            RESULTS list = nullptr;
            ASSERT_EQ(OptCorrelations(image, tpl, -1, -1, 1000, &area, -2.0, -1, -1, nullptr, nullptr, &list), 1);
            const std::vector<Hit> hits = Read(list);
            ReleaseResults(&list);
            ASSERT_FALSE(hits.empty());
            // Exact equality is required here, not the few-ulp tolerance of ASSERT_DOUBLE_EQ.
            for (const Hit& h : hits)
                ASSERT_EQ(h.q, Reference(scene, cut, 0, 0, 0, shape.planes, -1, 1000, 0, int(h.x), int(h.y)))
                    << h.x << "," << h.y;
        }
    }
}

// A null area or a null list pointer makes OptCorrelations return 0 without recording an error,
// and list stays null.
TEST_F(OptCorrelationsTest, NullArgumentsFailQuietly) {
    ZLCArea area = full;
    RESULTS list = nullptr;
    ClearLastError();
    EXPECT_EQ(OptCorrelations(image, tpl, 0, 0, 1000, nullptr, 0.5, 1, 1, nullptr, nullptr, &list), 0);
    EXPECT_EQ(OptCorrelations(image, tpl, 0, 0, 1000, &area, 0.5, 1, 1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastErrorCode(), 0);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
