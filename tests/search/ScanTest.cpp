// The scan of an area: lattice, density clamps, degenerate areas, the scan rectangle.
#include <gtest/gtest.h>

#include <algorithm>

#include "SearchFixtures.h"
#include "search/ScanLattice.h"

using namespace searchtest;
using Varno::Search::BuildScanLattice;
using Varno::Search::ScanLattice;

namespace {

using Positions = std::vector<std::pair<int, int>>;

// Every position the scan classifies on a 64 x 48 image with a classifier that hits everywhere.
Positions Scanned(const ZLCArea& area, int32_t density, BodyRecipe recipe = EverywhereRecipe()) {
    auto clf = ReadBody(recipe);
    auto img = MakeImage(64, 48, [](int, int) { return 0; });
    Recorder r;
    r.Start(*clf, img);
    clf->ScanArea(area, density);
    Positions p;
    for (auto& h : r.hits) p.emplace_back(h.x, h.y);
    return p;
}

// The plain walk: every lattice position in order, kept when it lies in the rectangle.
Positions Reference(const ZLCArea& area, int32_t density, int l, int t, int r, int b) {
    Positions p;
    ScanLattice L;
    if (!BuildScanLattice(area, density, L)) return p;
    for (int64_t j = 0; j < L.m; ++j) {
        int64_t X, Y;
        L.LineStart(j, X, Y);
        for (int64_t i = 0; i < L.n; ++i, X += L.sx, Y += L.sy) {
            const int64_t x = X >> 16, y = Y >> 16;
            if (x >= l && x <= r && y >= t && y <= b) p.emplace_back(static_cast<int>(x), static_cast<int>(y));
        }
    }
    return p;
}

Positions Rect(int x0, int y0, int x1, int y1, int step) {
    Positions p;
    for (int y = y0; y <= y1; y += step)
        for (int x = x0; x <= x1; x += step) p.emplace_back(x, y);
    return p;
}

}  // namespace

TEST(Scan, AxisParallelRectangleAtDensities) {
    const ZLCArea area = MakeRectArea(2, 3, 11, 7);
    EXPECT_EQ(Scanned(area, 1000), Rect(2, 3, 11, 7, 1));
    EXPECT_EQ(Scanned(area, 500), Rect(2, 3, 10, 7, 2));
    // Clamps: below 1 counts as 1, above 1000 as 1000.
    EXPECT_EQ(Scanned(area, 0), Scanned(area, 1));
    EXPECT_EQ(Scanned(area, -7), Scanned(area, 1));
    EXPECT_EQ(Scanned(area, 5000), Scanned(area, 1000));
    EXPECT_EQ(Scanned(area, 1), Positions({{2, 3}}));
}

TEST(Scan, DegenerateAreas) {
    struct Case {
        const char* what;
        ZLCArea area;
        int32_t density;
        Positions expected;
    };
    const Case cases[] = {
        {"one point", {5, 6, 5, 6, 5, 6}, 1000, {{5, 6}}},
        {"one point, density 1", {5, 6, 5, 6, 5, 6}, 1, {{5, 6}}},
        {"vertical line, P2 = P0", {5, 2, 5, 9, 5, 2}, 1000, Rect(5, 2, 5, 9, 1)},
        {"vertical line, P2 = P0, every second", {5, 2, 5, 9, 5, 2}, 500, Rect(5, 2, 5, 8, 2)},
        {"vertical line, P1 = P0", {5, 2, 5, 2, 5, 9}, 1000, Rect(5, 2, 5, 9, 1)},
        {"vertical line, P1 = P0, density 300", {5, 2, 5, 2, 5, 12}, 300,
         {{5, 2}, {5, 5}, {5, 8}, {5, 11}}},
        {"horizontal line, P2 = P0", {3, 4, 9, 4, 3, 4}, 1000, Rect(3, 4, 9, 4, 1)},
        {"horizontal line, P1 = P0", {3, 4, 3, 4, 9, 4}, 500, Rect(3, 4, 9, 4, 2)},
        {"upward line", {5, 9, 5, 2, 5, 9}, 1000, {{5, 9}, {5, 8}, {5, 7}, {5, 6}, {5, 5}, {5, 4}, {5, 3}, {5, 2}}},
        {"diagonal line", {1, 1, 4, 4, 1, 1}, 1000, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Scanned(c.area, c.density), c.expected) << c.what;
}

TEST(Scan, AreasOutsideTheImageOrTheIntegerRange) {
    EXPECT_TRUE(Scanned(MakeRectArea(100, 100, 120, 110), 1000).empty());
    EXPECT_TRUE(Scanned(MakeRectArea(-30, -30, -1, -1), 1000).empty());
    EXPECT_TRUE(Scanned(MakeRectArea(0, 0, 3e9, 5), 1000).empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(Scanned(ZLCArea{nan, 0, 5, 0, 0, 5}, 1000).empty());
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(Scanned(ZLCArea{0, 0, 5, 0, nan, inf}, 1000).empty());
    EXPECT_TRUE(Scanned(ZLCArea{0, 0, nan, 0, 0, 5}, 1000).empty());
    // Partly outside: only the positions inside.
    EXPECT_EQ(Scanned(MakeRectArea(-3, 45, 2, 50), 1000), Rect(0, 45, 2, 47, 1));
    // A huge area ends quickly: lines and positions outside the image are skipped without a walk.
    EXPECT_EQ(Scanned(MakeRectArea(-2e9, -2e9, 2e9, 2e9), 1000).size(), 64u * 48u);
}

TEST(Scan, VisitsExactlyTheLatticePositionsInsideTheRectangle) {
    // The scan skips lines and positions outside the rectangle arithmetically; it must visit the
    // same positions in the same order as a plain walk of the lattice with a test per position.
    uint32_t seed = 12345;
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    BodyRecipe recipe = EverywhereRecipe();
    recipe.computeExtent = false;
    recipe.ext[0] = -3, recipe.ext[1] = -2, recipe.ext[2] = 4, recipe.ext[3] = 5;
    for (int k = 0; k < 300; ++k) {
        ZLCArea a{static_cast<double>(next(-40, 100)) + next(0, 9) / 10.0, static_cast<double>(next(-40, 90)),
                  static_cast<double>(next(-40, 100)), static_cast<double>(next(-40, 90)) + 0.5,
                  static_cast<double>(next(-40, 100)), static_cast<double>(next(-40, 90))};
        if (k % 7 == 0) a.p2x = a.p0x, a.p2y = a.p0y;
        if (k % 11 == 0) a.p1x = a.p0x, a.p1y = a.p0y;
        const int32_t density = next(1, 1000);
        EXPECT_EQ(Scanned(a, density, recipe), Reference(a, density, 3, 2, 64 - 4 - 1, 48 - 5 - 1))
            << k << " density " << density;
    }
}

TEST(Scan, RectangleCoversOffsetsTheStoredExtentMisses) {
    // The stored extent claims (0,0,0,0) but a test reads 50 pixels to the right: on a 40-pixel
    // wide image no position can be classified without reading outside it.
    BodyRecipe s;
    s.descs = {DescriptorRecipe{}};
    s.nodes = {Branch(0, 0, 50, 0, 1), Terminal(0)};
    s.computeExtent = false;
    s.trigger = -255;
    auto clf = ReadBody(s);
    auto img = MakeImage(40, 40, [](int, int) { return 9; });
    Recorder r;
    r.Start(*clf, img);
    EXPECT_GT(clf->search.scanLeft, clf->search.scanRight);
    clf->ScanArea(MakeRectArea(0, 0, 39, 39), 1000);
    EXPECT_TRUE(r.hits.empty());
    // On a wider image the positions stop 50 pixels before the right edge.
    auto wide = MakeImage(60, 3, [](int x, int) { return 4 * x; });
    r.Start(*clf, wide);
    clf->ScanArea(MakeRectArea(0, 0, 59, 0), 1000);
    ASSERT_FALSE(r.hits.empty());
    EXPECT_EQ(r.hits.back().x, 9);
}
