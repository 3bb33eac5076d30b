// Classification of one position: order, bound, visit marks, cycles; the correlation quality.
#include <gtest/gtest.h>

#include <stdexcept>

#include "SearchFixtures.h"

using namespace searchtest;
using Varno::Search::CBranchNode;

namespace {

// Root B0 tests (0,0)->(1,0); its first child is class A, its alternative B1 tests (0,0)->(0,1)
// leading to class B.
BodyRecipe TwoWayRecipe() {
    BodyRecipe s;
    DescriptorRecipe a, b;
    a.name = "A";
    b.name = "B";
    s.descs = {a, b};
    s.nodes = {Branch(0, 0, 1, 0, 1, 2), Terminal(0), Branch(0, 0, 0, 1, 3), Terminal(1)};
    return s;
}

}  // namespace

TEST(ClassifyPosition, HighestWorstContrastWinsAndTheFirstAmongEquals) {
    struct Case {
        int right, below;  // grey values at (1,0) and (0,1); (0,0) is 10
        int32_t trigger;
        const char* cls;   // null: nothing found
        int32_t quality;
    };
    const Case cases[] = {
        {60, 60, 1, "A", 50},   // equal path qualities: the first terminal reached
        {60, 70, 1, "B", 60},   // a later terminal needs a strictly higher quality
        {5, 70, 1, "B", 60},    // the first test fails the bound: only the alternative
        {60, 60, 50, "A", 50},  // a difference equal to the bound is followed
        {60, 60, 51, nullptr, 0},
    };
    for (const Case& c : cases) {
        auto clf = ReadBody(TwoWayRecipe());
        clf->trigger = c.trigger;
        auto img = MakeImage(3, 3, [&](int x, int y) { return x == 1 && y == 0 ? c.right : x == 0 && y == 1 ? c.below : 10; });
        Recorder r;
        r.Start(*clf, img);
        clf->ClassifyPosition(0, 0);
        if (!c.cls) {
            EXPECT_TRUE(r.hits.empty());
            EXPECT_FALSE(clf->search.found);
            continue;
        }
        ASSERT_EQ(r.hits.size(), 1u) << c.cls;
        EXPECT_EQ(r.hits[0].terminal->descriptor->name.WideText()[0], c.cls[0]);
        EXPECT_EQ(r.hits[0].quality, c.quality);
    }
}

TEST(ClassifyPosition, BoundAndBestQualityPersistBetweenPositions) {
    auto clf = ReadBody(TwoWayRecipe());
    auto img = MakeImage(4, 2, [](int x, int y) { return y == 0 ? x * 20 : 0; });  // d = 20 everywhere
    Recorder r;
    r.keep = true;
    r.Start(*clf, img);
    clf->ClassifyPosition(0, 0);
    clf->ClassifyPosition(1, 0);  // equal quality: not better, no call
    EXPECT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(clf->search.bestPathQuality, 20);
    EXPECT_EQ(clf->search.bound, 20);
}

TEST(ClassifyPosition, RootTerminalAcceptsWithTheHighestQuality) {
    auto clf = ReadBody(EverywhereRecipe());
    auto img = MakeImage(2, 2, [](int, int) { return 0; });
    Recorder r;
    r.keep = true;
    r.Start(*clf, img);
    clf->ClassifyPosition(0, 0);
    clf->ClassifyPosition(1, 0);
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(r.hits[0].quality, 2147483647);
}

TEST(ClassifyPosition, ANodeIsEvaluatedOnlyOnItsFirstArrival) {
    // B0 (weak test) -> T; alternative B1 (strong test) -> T again.
    BodyRecipe s;
    s.descs = {DescriptorRecipe{}};
    s.nodes = {Branch(0, 0, 1, 0, 1, 2), Terminal(0), Branch(0, 0, 0, 1, 1)};
    auto clf = ReadBody(s);
    auto img = MakeImage(2, 2, [](int x, int y) { return x == 1 && y == 0 ? 20 : y == 1 && x == 0 ? 90 : 10; });
    Recorder r;
    r.Start(*clf, img);
    clf->ClassifyPosition(0, 0);
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(r.hits[0].quality, 10);  // the second, stronger path is not taken
}

TEST(ClassifyPosition, VisitCounterWrapResetsMarks) {
    auto clf = ReadBody(TwoWayRecipe());
    auto img = MakeImage(3, 3, [](int x, int y) { return x + y ? 60 : 10; });
    Recorder r;
    r.Start(*clf, img);
    // The spelled-out wrap: 0xFFFFFFFF goes to 0 and all marks are reset.
    clf->visitCounter = 0xFFFFFFFFu;
    for (auto& n : clf->nodes) n->visitStamp = 0;
    clf->ClassifyPosition(0, 0);
    EXPECT_EQ(clf->visitCounter, 0u);
    EXPECT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(clf->descriptors[0]->visitStamp, 0xFFFFFFFFu);
    // A graph change marks every node 0xFFFFFFFF; that value is never a pass number, so the pass
    // after 0xFFFFFFFE still evaluates every node.
    clf->ResetVisitStamps();
    clf->visitCounter = 0xFFFFFFFEu;
    clf->ClassifyPosition(0, 0);
    EXPECT_EQ(r.hits.size(), 2u);
    EXPECT_EQ(clf->visitCounter, 0u);
}

TEST(ClassifyPosition, StaleMarksFromAStreamDoNotHideNodes) {
    // Marks equal to the passes that follow the stored counter.
    BodyRecipe s = TwoWayRecipe();
    s.visitCounter = 5;
    for (size_t i = 0; i < s.nodes.size(); ++i) s.nodes[i].stamp = 0;
    auto clf = ReadBody(s);
    auto img = MakeImage(3, 3, [](int x, int y) { return x + y ? 60 : 10; });
    Recorder r;
    r.Start(*clf, img);
    for (uint32_t pass = 0; pass < 8; ++pass) clf->ClassifyPosition(0, 0);
    EXPECT_EQ(r.hits.size(), 8u);
}

TEST(ClassifyPosition, ACycleEndsAndTheStackNeverOverflows) {
    // B0 -> B1 -> B0 ... with an alternative to the class.
    BodyRecipe cyc;
    cyc.descs = {DescriptorRecipe{}};
    cyc.nodes = {Branch(0, 0, 1, 0, 1), Branch(0, 0, 1, 0, 0, 2), Terminal(0)};
    cyc.trigger = 0;
    auto clf = ReadBody(cyc);
    auto img = MakeImage(3, 3, [](int x, int) { return 5 * x; });
    Recorder r;
    r.Start(*clf, img);
    clf->ClassifyPosition(0, 0);
    EXPECT_EQ(r.hits.size(), 1u);

    // A chain of 6000 branches, each with an alternative: more pending entries than 4095.
    BodyRecipe chain;
    chain.descs = {DescriptorRecipe{}};
    const int n = 6000;
    for (int i = 0; i < n; ++i) chain.nodes.push_back(Branch(0, 0, 1, 0, i + 1, n + 1));
    chain.nodes.push_back(Terminal(0));
    chain.nodes.push_back(Terminal(0));
    chain.trigger = 0;
    auto big = ReadBody(chain);
    Recorder r2;
    r2.Start(*big, img);
    big->ClassifyPosition(1, 1);
    EXPECT_EQ(r2.hits.size(), 1u);
}

TEST(CorrelationQuality, MatchesInversionFlatAndEmpty) {
    BodyRecipe s = EverywhereRecipe();
    s.descs[0].pairs = {PixelPair{0, 0, 20, 0, 1, 0, 120, 0}, PixelPair{0, 1, 200, 0, 1, 1, 60, 0}};
    auto clf = ReadBody(s);
    auto& d = clf->DescriptorAt(0);
    // Bit 0 of the image is ignored.
    auto same = MakeImage(4, 4, [](int x, int y) { return y == 0 ? (x == 0 ? 21 : 121) : (x == 0 ? 201 : 61); });
    ASSERT_TRUE(clf->_GetSearchData(same, 0));
    EXPECT_DOUBLE_EQ(clf->CorrelationQuality(d, 0, 0), 1.0);

    auto inverted = MakeImage(4, 4, [](int x, int y) { return 220 - (y == 0 ? (x == 0 ? 20 : 120) : (x == 0 ? 200 : 60)); });
    ASSERT_TRUE(clf->_GetSearchData(inverted, 0));
    EXPECT_NEAR(clf->CorrelationQuality(d, 0, 0), -1.0, 1e-12);

    // No variance in the image: no correlation, quality 0 (not the value of an earlier position).
    auto flat = MakeImage(4, 4, [](int, int) { return 90; });
    ASSERT_TRUE(clf->_GetSearchData(flat, 0));
    EXPECT_EQ(clf->CorrelationQuality(d, 0, 0), 0.0);

    d.pairCount = 0;
    EXPECT_EQ(clf->CorrelationQuality(d, 0, 0), 0.0);
}

TEST(CorrelationQuality, SamplesOutsideTheImageThrow) {
    BodyRecipe s = EverywhereRecipe();
    s.descs[0].pairs = {PixelPair{0, 0, 20, 0, 2, 0, 120, 0}};
    auto clf = ReadBody(s);
    auto img = MakeImage(4, 4, [](int x, int) { return x * 40; });
    ASSERT_TRUE(clf->_GetSearchData(img, 0));
    EXPECT_NO_THROW(clf->CorrelationQuality(clf->DescriptorAt(0), 1, 3));
    for (auto [x, y] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{0, 4}, std::pair{0, -1}}) {
        try {
            clf->CorrelationQuality(clf->DescriptorAt(0), x, y);
            ADD_FAILURE() << x << "," << y;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "access outside the image");
        }
    }
}
