// The search exports on synthetic images, the sub-pixel refinement and the error reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "SearchFixtures.h"
#include "VarnoZLC.h"
#include "support/PlainResultWalk.h"

using namespace searchtest;

namespace {

// Each field starts at a value no search writes on success (-1, or the text "unset"), so an output
// the export left untouched stands out. NothingFoundGivesZeros expects 0 and null, and those
// differ from these defaults.
struct Found {
    int32_t rc = -1;
    double q = -1, x = -1, y = -1, ax = -1, ay = -1;
    const char* name = "unset";
};

using SearchFn = int32_t (*)(CLF, IMG, int32_t, int32_t, const ZLCArea*, double*, double*, double*,
                             double*, double*, const char**);

// The area is taken by value and its address is handed on, so a call cannot change the caller's
// area. Every output pointer targets a field of the returned Found, and the plane defaults to 0.
Found RunSearch(SearchFn fn, void* clf, IMG img, int32_t density, ZLCArea area, int32_t plane = 0) {
    Found f;
    f.rc = fn(clf, img, plane, density, &area, &f.q, &f.x, &f.y, &f.ax, &f.ay, &f.name);
    return f;
}

// One test (0,0)->(1,0) leading to class "A" with advance (12, -3); pairs describe a rising edge.
BodyRecipe EdgeRecipe(int qualityType = 0, double threshold = 0.0) {
    BodyRecipe s;
    DescriptorRecipe a;
    a.name = "A";
    a.advX = 12, a.advY = -3;
    // The first pair wants 0 at the reference point and 200 one pixel to the right. The second
    // wants 0 at both x = -1 and x = 2, which together describe a single step.
    a.pairs = {PixelPair{0, 0, 0, 0, 1, 0, 200, 0}, PixelPair{-1, 0, 0, 0, 2, 0, 0, 0}};
    s.descs = {a};
    s.nodes = {Branch(0, 0, 1, 0, 1), Terminal(0)};
    s.qualityType = qualityType;
    s.threshold = threshold;
    return s;
}

// Single bright pixels on black.
testsupport::TestImage Spots(std::vector<std::tuple<int, int, int>> spots) {
    // Builds a 32 x 24 image. A pixel takes the value of the first listed spot at its position, so
    // a repeated position keeps its first value; every other pixel is 0.
    return MakeImage(32, 24, [&](int x, int y) {
        for (auto [sx, sy, v] : spots)
            if (x == sx && y == sy) return v;
        return 0;
    });
}

}  // namespace

// The expectations place each hit one pixel left of its spot, with a quality equal to the spot's
// value under quality type 0. SearchOptimum takes the 200 spot, reported at (19,12). SearchFirst
// takes the spot on row 7, which the scan reaches before row 12.
TEST(SearchExports, OptimumFirstAndEqualQualities) {
    auto clf = ReadBody(EdgeRecipe());
    const ZLCArea all = MakeRectArea(0, 0, 31, 23);
    auto img = Spots({{10, 7, 100}, {20, 12, 200}});
    Found o = RunSearch(SearchOptimum, clf.handle(), img, 1000, all);
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(o.q, 200);
    EXPECT_EQ(o.x, 19);
    EXPECT_EQ(o.y, 12);
    EXPECT_EQ(o.ax, 12);
    EXPECT_EQ(o.ay, -3);
    EXPECT_STREQ(o.name, "A");
    // Pointer equality, not string equality: the returned name is the descriptor's own narrow
    // text.
    EXPECT_EQ(o.name, clf->DescriptorAt(0).name.Narrow());  // points into the classifier

    Found f = RunSearch(SearchFirst, clf.handle(), img, 1000, all);
    EXPECT_EQ(f.q, 100);
    EXPECT_EQ(f.x, 9);
    EXPECT_EQ(f.y, 7);

    auto equal = Spots({{10, 7, 100}, {20, 12, 100}});
    Found e = RunSearch(SearchOptimum, clf.handle(), equal, 1000, all);
    EXPECT_EQ(e.x, 9);  // the first scanned
    EXPECT_EQ(e.y, 7);

    // The wide export hands back the same name as char16_t text.
    const char16_t* wide = nullptr;
    double q, x, y, ax, ay;
    ASSERT_EQ(SearchOptimumW(clf.handle(), img, 0, 1000, &all, &q, &x, &y, &ax, &ay, &wide), 1);
    EXPECT_EQ(std::u16string(wide), u"A");
}

// An empty result is still a success. Return code 1, zeroed outputs and a null name are what tell
// "nothing found" apart from a failure, which returns 0.
TEST(SearchExports, NothingFoundGivesZeros) {
    auto clf = ReadBody(EdgeRecipe());
    auto black = Spots({});
    for (SearchFn fn : {SearchOptimum, SearchFirst, SubpixelOptimum}) {
        Found f = RunSearch(fn, clf.handle(), black, 1000, MakeRectArea(0, 0, 31, 23));
        EXPECT_EQ(f.rc, 1);
        EXPECT_EQ(f.q, 0);
        EXPECT_EQ(f.x, 0);
        EXPECT_EQ(f.ax, 0);
        EXPECT_EQ(f.name, nullptr);
    }
}

// With quality type 1 the threshold must be exceeded strictly, so a perfect match against
// threshold 1.0 gives no result. The 120 spot is the same step scaled; by the reference formula of
// the correlation test it also scores exactly 1 (cov 18000 over sqrt(30000 x 10800) = 18000).
// Expecting x = 9 therefore also checks that the earlier of two equal qualities is kept.
TEST(SearchExports, CorrelationRule) {
    // The pairs match a step from 0 to 200 exactly: quality 1 there.
    auto img = Spots({{10, 7, 200}, {11, 7, 0}, {20, 12, 120}});
    const ZLCArea all = MakeRectArea(0, 0, 31, 23);
    auto strict = ReadBody(EdgeRecipe(1, 1.0));
    EXPECT_EQ(RunSearch(SearchOptimum, strict.handle(), img, 1000, all).name, nullptr);  // equal: refused
    auto clf = ReadBody(EdgeRecipe(1, 0.9));
    Found o = RunSearch(SearchOptimum, clf.handle(), img, 1000, all);
    EXPECT_DOUBLE_EQ(o.q, 1.0);
    EXPECT_EQ(o.x, 9);
    EXPECT_EQ(o.y, 7);

    // SearchFirst stops at the first position above the threshold.
    auto low = ReadBody(EdgeRecipe(1, 0.1));
    Found f = RunSearch(SearchFirst, low.handle(), img, 1000, all);
    EXPECT_EQ(f.x, 9);
    EXPECT_GT(f.q, 0.1);
}

// Threshold 0.5 lets all three spots through under both quality types. The list comes back in scan
// order, so entry 0 is the hit at (9,7).
TEST(SearchExports, SearchAllCollectsEveryAcceptedPosition) {
    auto img = Spots({{10, 7, 100}, {20, 12, 200}, {12, 7, 150}});
    const ZLCArea all = MakeRectArea(0, 0, 31, 23);
    for (int qt : {0, 1}) {
        auto clf = ReadBody(EdgeRecipe(qt, 0.5));
        RESULTS list = nullptr;
        ASSERT_EQ(SearchAll(clf.handle(), img, 0, 1000, &all, 0, 100, &list), 1);
        EXPECT_EQ(SearchResultsCount(list), 3) << qt;
        double q, x, y, ax, ay;
        const char* name;
        int32_t tag;
        ASSERT_EQ(SearchResult(list, 0, &q, &x, &y, &ax, &ay, &name, &tag), 1);
        EXPECT_EQ(x, 9);
        EXPECT_EQ(y, 7);
        EXPECT_EQ(ax, 12);
        EXPECT_STREQ(name, "A");
        if (qt == 0) {
            // Only quality type 0 has a quality that can be predicted as the spot's value.
            EXPECT_EQ(q, 100);
        }
        ReleaseResults(&list);

        // Locality 3 thins the two spots on row 7 to the stronger one.
        ASSERT_EQ(SearchAll(clf.handle(), img, 0, 1000, &all, 3, 100, &list), 1);
        EXPECT_EQ(SearchResultsCount(list), 2);
        ReleaseResults(&list);
    }
}

namespace {

// Many branches over a few classes, alternatives on about half of them, every path forward.
BodyRecipe ForestRecipe(int classes, int branches, uint32_t seed) {
    // The seed is captured by reference, so each draw advances it, and a given seed always yields
    // the same forest.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto range = [&](int lo, int hi) { return lo + static_cast<int>((next() >> 8) % static_cast<uint32_t>(hi - lo + 1)); };
    BodyRecipe s;
    for (int c = 0; c < classes; ++c) {
        DescriptorRecipe d;
        d.name = std::string(1, static_cast<char>('A' + c));
        d.advX = 10 + c;
        s.descs.push_back(d);
    }
    const int total = branches + classes;
    for (int i = 0; i < branches; ++i) {
        // Branches take indices 0..branches-1 and the terminals follow them. One target in four
        // jumps straight to a terminal; the rest move 1 to 8 nodes forward, capped at the last
        // node. No path can loop back.
        auto target = [&] { return range(0, 3) == 0 ? branches + range(0, classes - 1) : std::min(total - 1, i + range(1, 8)); };
        const int first = target();
        // Half the branches get a second target; -1 marks a branch without one.
        const int second = range(0, 1) ? target() : -1;
        s.nodes.push_back(Branch(range(-4, 4), range(-4, 4), range(-4, 4), range(-4, 4), first, second));
    }
    for (int c = 0; c < classes; ++c) s.nodes.push_back(Terminal(c));
    s.trigger = 6;
    return s;
}

}  // namespace

// SearchAll on a textured image: the list is the plain locality walk over the positions the same
// scan accepts, in scan order, at the quality the scan gives them; whole areas and turned ones,
// with and without the capacity reached.
TEST(SearchExports, SearchAllEqualsThePlainWalkOverTheScan) {
    // Five classes behind 60 branches over a textured 120 x 90 image give many hits for the
    // locality and capacity rules to act on.
    auto clf = ReadBody(ForestRecipe(5, 60, 31));
    const int w = 120, h = 90;
    testsupport::TestImage img(w, h, testsupport::TexturedPixels(w, h, 4));
    struct Case {
        ZLCArea area;
        int32_t density, locality, capacity;
    };
    const ZLCArea whole = MakeRectArea(0, 0, w - 1, h - 1);
    // Corners (60,5), (100,45) and (20,45): the scan runs along diagonals rather than along rows.
    const ZLCArea turned{60, 5, 100, 45, 20, 45};  // a square standing on a corner
    // The cases mix densities, locality 0 (no thinning), a capacity of 30 that the hits outgrow,
    // turned areas, and an area that reaches past the image on three sides.
    const Case cases[] = {{whole, 1000, 8, 100000}, {whole, 500, 3, 100000}, {whole, 1000, 0, 100000},
                          {whole, 1000, 8, 30},     {turned, 1000, 8, 100000}, {turned, 700, 2, 100000},
                          {MakeRectArea(-20, 30, 50, 200), 1000, 5, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "density " << c.density << " locality " << c.locality << " capacity "
                                        << c.capacity << " area from " << c.area.p0x << "," << c.area.p0y);
        Recorder rec;
        rec.Start(*clf, img);
        ZLCArea pixels;
        // ScanArea takes the pixel-mapped area, so the hits are recorded on that area while the
        // export receives the unmapped one.
        ASSERT_TRUE(CVarnoClassifier::MapArea(img, c.area, pixels));
        clf->ScanArea(pixels, c.density);
        std::vector<testsupport::PlainResult> plain;
        // The plain walk replays the locality and capacity rules hit by hit, in scan order, with
        // tag 0.
        for (const Recorder::Hit& hit : rec.hits)
            testsupport::PlainAdd(plain, c.locality, static_cast<uint64_t>(c.capacity),
                                  {static_cast<double>(hit.quality), static_cast<double>(hit.x), static_cast<double>(hit.y), 0});
        // Ensures every case with a locality really drops hits, so the comparison below exercises
        // the thinning.
        if (c.locality > 0) {
            ASSERT_GT(rec.hits.size(), plain.size());  // the locality thinned something
        }

        RESULTS list = nullptr;
        ASSERT_EQ(SearchAll(clf.handle(), img, 0, c.density, &c.area, c.locality, c.capacity, &list), 1);
        // The counts must match before the list is compared entry by entry in order.
        ASSERT_EQ(SearchResultsCount(list), static_cast<int32_t>(plain.size()));
        for (size_t i = 0; i < plain.size(); ++i) {
            double q, x, y, ax, ay;
            const char* name;
            int32_t tag;
            ASSERT_EQ(SearchResult(list, static_cast<int32_t>(i), &q, &x, &y, &ax, &ay, &name, &tag), 1);
            EXPECT_EQ(std::tuple(q, x, y), std::tuple(plain[i].quality, plain[i].x, plain[i].y)) << "result " << i;
        }
        ReleaseResults(&list);
    }
}

namespace {

// A pyramid around (cx, cy): 200 - 40 (|dx| + |dy|), and a class whose pairs are symmetric around
// the reference point, so that the fit around the peak has no slope and the offset is the
// descriptor's correction alone.
constexpr int kW = 40, kH = 30;
testsupport::TestImage Pyramid(int cx, int cy) {
    // Values fall by 40 per step of city-block distance and reach 0 at distance 5. For example,
    // (15,11) around the peak (13,11) is 200 - 80 = 120.
    return MakeImage(kW, kH, [=](int x, int y) { return std::max(0, 200 - 40 * (std::abs(x - cx) + std::abs(y - cy))); });
}

BodyRecipe PeakRecipe(int cx, int cy) {
    BodyRecipe s;
    DescriptorRecipe a;
    a.name = "P";
    a.vx = 0.25, a.vy = -0.125;
    auto g = [](int dx, int dy) { return std::max(0, 200 - 40 * (std::abs(dx) + std::abs(dy))); };
    // Each pair samples the same distance on opposite sides of the peak, and its two model values
    // are equal; the four pairs want 120, while the last pair wants 200 twice at the reference
    // point.
    for (auto [dx, dy] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{1, 1}, std::pair{1, -1}})
        a.pairs.push_back(PixelPair{dx, dy, g(dx, dy), 0, -dx, -dy, g(dx, dy), 0});
    a.pairs.push_back(PixelPair{0, 0, 200, 0, 0, 0, 200, 0});
    s.descs = {a};
    // The branch compares a point six rows above the reference point with the reference point
    // itself.
    s.nodes = {Branch(0, -6, 0, 0, 1), Terminal(0)};  // the peak against a point far above it
    (void)cx, (void)cy;
    return s;
}

}  // namespace

// The expected position is the peak plus the descriptor's correction: 13 + 0.25 = 13.25 and 11 -
// 0.125 = 10.875.
TEST(SubpixelOptimum, RefinesAroundThePeakAtEveryStartingDensity) {
    auto clf = ReadBody(PeakRecipe(13, 11));
    auto img = Pyramid(13, 11);
    // 90 and 300 are not 1000/2^k: the finer grids can miss the coarse best position, which must
    // then be kept rather than lost.
    for (int32_t density : {1000, 500, 250, 300, 90}) {
        Found f = RunSearch(SubpixelOptimum, clf.handle(), img, density, MakeRectArea(0, 0, kW - 1, kH - 1));
        EXPECT_EQ(f.rc, 1);
        EXPECT_DOUBLE_EQ(f.q, 1.0) << density;
        EXPECT_DOUBLE_EQ(f.x, 13.25) << density;
        EXPECT_DOUBLE_EQ(f.y, 10.875) << density;
        EXPECT_STREQ(f.name, "P");
    }
    // A one-pixel area at density 1000: the fit around that pixel (the climb leads to the peak).
    Found one = RunSearch(SubpixelOptimum, clf.handle(), img, 1000, MakeRectArea(12, 11, 12, 11));
    EXPECT_DOUBLE_EQ(one.x, 13.25);
}

// Integer coordinates are expected here, with no 0.25 or -0.125 added: once the fit is left out,
// the correction is not applied either.
TEST(SubpixelOptimum, AtTheRimTheFitIsLeftOut) {
    // The peak at x = 2: the neighbour at x = 1 would sample x = -1.
    auto clf = ReadBody(PeakRecipe(2, 11));
    auto img = Pyramid(2, 11);
    Found f = RunSearch(SubpixelOptimum, clf.handle(), img, 1000, MakeRectArea(0, 0, kW - 1, kH - 1));
    EXPECT_EQ(f.rc, 1);
    EXPECT_EQ(f.x, 2.0);
    EXPECT_EQ(f.y, 11.0);
    EXPECT_DOUBLE_EQ(f.q, 1.0);
}

// A legacy classifier yields an empty success rather than a failure, and leaves no error code
// behind.
TEST(SubpixelOptimum, LegacyClassifierGivesNoResult) {
    BodyRecipe s = PeakRecipe(13, 11);
    s.isOld = true;
    auto clf = ReadBody(s);
    ClearLastError();
    Found f = RunSearch(SubpixelOptimum, clf.handle(), Pyramid(13, 11), 1000, MakeRectArea(0, 0, kW - 1, kH - 1));
    EXPECT_EQ(f.rc, 1);
    EXPECT_EQ(f.q, 0);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.name, nullptr);
    EXPECT_EQ(GetLastErrorCode(), 0);
}

TEST(SearchExports, ErrorReports) {
    auto clf = ReadBody(EdgeRecipe());
    auto img = Spots({{3, 3, 90}});
    testsupport::TestImage wide;
    // An 8 x 8 image with 16-bit samples, as the case using it describes.
    ASSERT_TRUE(CreateImage(1, 8, 8, 16, wide.out()));
    // Two planes, so plane 2 is one past the last.
    testsupport::TestImage twoPlanes(8, 8, {}, 2);
    const ZLCArea all = MakeRectArea(0, 0, 7, 7);
    const char* kClf = "Input handle does not point to a Varno classifier";
    const char* kSetup = "Varno::Search::CVarnoClassifier::_GetSearchData";
    const std::vector<uint8_t> corrupt;

    struct Export {
        const char* name;
        std::function<int32_t(void*, IMG, int32_t, const ZLCArea*, int32_t, int32_t)> call;
    };
    // Wraps a narrow single-result export into the common call shape: density 1000, with locality
    // and capacity ignored.
    auto single = [](SearchFn fn) {
        return [fn](void* c, IMG i, int32_t plane, const ZLCArea* a, int32_t, int32_t) {
            double q, x, y, ax, ay;
            const char* n;
            return fn(c, i, plane, 1000, a, &q, &x, &y, &ax, &ay, &n);
        };
    };
    // Generic, because the wide exports report the name through a char16_t pointer.
    auto singleW = [](auto fn) {
        return [fn](void* c, IMG i, int32_t plane, const ZLCArea* a, int32_t, int32_t) {
            double q, x, y, ax, ay;
            const char16_t* n;
            return fn(c, i, plane, 1000, a, &q, &x, &y, &ax, &ay, &n);
        };
    };
    const Export exports[] = {
        {"SearchOptimum", single(SearchOptimum)},     {"SearchOptimumW", singleW(SearchOptimumW)},
        {"SearchFirst", single(SearchFirst)},         {"SearchFirstW", singleW(SearchFirstW)},
        {"SubpixelOptimum", single(SubpixelOptimum)}, {"SubpixelOptimumW", singleW(SubpixelOptimumW)},
        {"SearchAll",
         [](void* c, IMG i, int32_t plane, const ZLCArea* a, int32_t loc, int32_t max) {
             RESULTS list = nullptr;
             int32_t rc = SearchAll(c, i, plane, 1000, a, loc, max, &list);
             ReleaseResults(&list);
             return rc;
         }},
    };
    struct Case {
        const char* what;
        void* clf;
        IMG image;
        int32_t plane;
        const ZLCArea* area;
        int32_t code;
        const char* message;  // null: the code's text
        bool ownName;         // reported under the export's name (else the set-up's)
        int32_t singleResult, allResult;  // a set-up failure fails every search alike
    };
    // Faults in the classifier handle or the area are reported under the export's own name. Faults
    // in the image or plane are reported under the shared set-up's name, and each export returns 0
    // for them.
    const Case cases[] = {
        {"null classifier", nullptr, img, 0, &all, VARNO_E_INVALIDARG, kClf, true, 0, 0},
        {"image as classifier", img.get(), img, 0, &all, VARNO_E_INVALIDARG, kClf, true, 0, 0},
        {"no image", clf.handle(), nullptr, 0, &all, VARNO_E_NOTIMAGE, nullptr, false, 0, 0},
        {"classifier as image", clf.handle(), clf.handle(), 0, &all, VARNO_E_NOTIMAGE, nullptr, false, 0, 0},
        {"16-bit image", clf.handle(), wide, 0, &all, VARNO_E_NOT8BIT, nullptr, false, 0, 0},
        {"plane = planes", clf.handle(), twoPlanes, 2, &all, VARNO_E_PLANE, nullptr, false, 0, 0},
        {"negative plane", clf.handle(), img, -1, &all, VARNO_E_PLANE, nullptr, false, 0, 0},
        {"null area", clf.handle(), img, 0, nullptr, VARNO_E_INVALIDARG, nullptr, true, 0, 0},
    };
    for (const Export& e : exports)
        for (const Case& c : cases) {
            ClearLastError();
            // Locality 0 and capacity 10 are valid, so only the case's own fault can fail the
            // call.
            const int32_t rc = e.call(c.clf, c.image, c.plane, c.area, 0, 10);
            const bool all = std::string(e.name) == "SearchAll";
            EXPECT_EQ(rc, all ? c.allResult : c.singleResult) << e.name << ": " << c.what;
            EXPECT_TRUE(testsupport::HasLastError(c.code, c.message ? c.message : ErrorCodeText(c.code),
                                                  c.ownName ? e.name : kSetup))
                << e.name << ": " << c.what;
        }

    // SearchAll's own arguments.
    for (auto [loc, max] : {std::pair{-1, 10}, std::pair{0, 0}, std::pair{0, -5}}) {
        ClearLastError();
        // Entry 6 is SearchAll. A negative locality, a zero capacity and a negative capacity each
        // return 0 and report an invalid argument under SearchAll's name.
        EXPECT_EQ(exports[6].call(clf.handle(), img, 0, &all, loc, max), 0);
        EXPECT_TRUE(testsupport::HasLastError(VARNO_E_INVALIDARG, ErrorCodeText(VARNO_E_INVALIDARG), "SearchAll"));
    }
}
