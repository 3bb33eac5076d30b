// Result lists: the locality rule, the capacity, truncation, the sorts and the exports' reports.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VarnoZLC.h"
#include "results/SearchResultList.h"
#include "support/PlainResultWalk.h"
#include "support/TestSupport.h"

namespace {

using Varno::DualString;
using Varno::Results::CSearchResultList;
using testsupport::HasLastError;
using testsupport::PlainAdd;
using testsupport::PlainResult;

// The exact messages that HasLastError compares against after a refused call; if the library's
// wording changes, these must change with it.
constexpr const char* kNotAList = "Input handle does not point to a result list";
constexpr const char* kBadIndex = "The result index provided was outside the valid range of [0..Count-1]";
constexpr const char* kBadTruncate = "Cannot truncate result list to the specified number of results";

// Gathers qualities in list order, so one comparison checks both which results survived and the
// order they are in.
std::vector<double> Qualities(const CSearchResultList& list) {
    std::vector<double> q;
    for (const auto& r : list.Results()) q.push_back(r.quality);
    return q;
}

// Same as Qualities but for x. Positions tell results apart where several share a quality.
std::vector<double> Xs(const CSearchResultList& list) {
    std::vector<double> v;
    for (const auto& r : list.Results()) v.push_back(r.x);
    return v;
}

TEST(ResultListAdd, NearResultsKeepTheFirstOfTheHighestQuality) {
    // Locality 5, capacity 100. (12,12) lies 2,2 from (10,10) and has equal quality, so it is
    // refused. (15,5) lies exactly 5,5 away and is weaker, so it is refused. (16,10) lies 6 away
    // in x, so it is kept beside the first.
    auto list = CSearchResultList::Create(5, 100);
    EXPECT_TRUE(list->Add(0.5, 10, 10, 0, 0));
    EXPECT_FALSE(list->Add(0.5, 12, 12, 0, 0)) << "an equal neighbour is never replaced";
    EXPECT_FALSE(list->Add(0.4, 15, 5, 0, 0)) << "both offsets at the locality count as near";
    EXPECT_TRUE(list->Add(0.9, 16, 10, 0, 0)) << "x just beyond the locality is not near";
    EXPECT_EQ(Qualities(*list), (std::vector<double>{0.5, 0.9}));
}

TEST(ResultListAdd, StrongerResultRemovesEveryWeakerNeighbour) {
    auto list = CSearchResultList::Create(3, 100);
    ASSERT_TRUE(list->Add(0.3, 0, 0, 0, 0));
    ASSERT_TRUE(list->Add(0.9, 100, 100, 0, 0));
    ASSERT_TRUE(list->Add(0.4, 6, 0, 0, 0));
    // Locality 3: x=3 lies exactly 3 from both x=0 and x=6, so both weaker results go. The new one
    // is appended after the untouched 0.9 at x=100, which keeps its place.
    EXPECT_TRUE(list->Add(0.8, 3, 0, 0, 0));
    EXPECT_EQ(Qualities(*list), (std::vector<double>{0.9, 0.8}));
    EXPECT_EQ(Xs(*list), (std::vector<double>{100, 3}));
}

TEST(ResultListAdd, WeakerNeighbourAfterAStrongerOneGoesEvenWhenTheNewOneIsRefused) {
    auto list = CSearchResultList::Create(2, 100);
    ASSERT_TRUE(list->Add(0.9, 0, 0, 0, 0));
    ASSERT_TRUE(list->Add(0.2, 4, 0, 0, 0));  // not near the first
    EXPECT_FALSE(list->Add(0.5, 2, 0, 0, 0));  // removes 0.2 (walked first), refused by 0.9
    // The list drops from two results to one although Add returns false. Removing the weaker
    // neighbour is not undone when a stronger neighbour then refuses the offer.
    EXPECT_EQ(Qualities(*list), (std::vector<double>{0.9}));
}

TEST(ResultListAdd, CapacityRefusesNewResultsUnlessARemovalMakesRoom) {
    auto list = CSearchResultList::Create(1, 2);
    ASSERT_TRUE(list->Add(0.5, 0, 0, 0, 0));
    ASSERT_TRUE(list->Add(0.5, 10, 0, 0, 0));
    // Locality 1, capacity 2, with the list holding x=0 and x=10. A far result is refused even at
    // 0.99, because nothing near it can be removed.
    EXPECT_FALSE(list->Add(0.99, 20, 0, 0, 0)) << "full, and not near any result";
    // x=11 lies exactly 1 from x=10, so the 0.5 there is removed. That frees the slot the 0.7
    // takes.
    EXPECT_TRUE(list->Add(0.7, 11, 0, 0, 0)) << "replaces its weaker neighbour";
    EXPECT_EQ(Xs(*list), (std::vector<double>{0, 11}));

    // With capacity 0, every Add is refused and the list stays empty.
    auto none = CSearchResultList::Create(1, 0);
    EXPECT_FALSE(none->Add(1.0, 0, 0, 0, 0));
    EXPECT_TRUE(none->Empty());
}

TEST(ResultListAdd, DifferentTagsNeverSuppressEachOther) {
    auto list = CSearchResultList::Create(10, 100);
    const DualString a("A");
    // The full form is Add(quality, x, y, advanceX, advanceY, name, tag). All three results share
    // (0,0) but carry tags 1, 2 and 0, so none suppresses another.
    EXPECT_TRUE(list->Add(0.9, 0, 0, 1, 2, a, 1));
    EXPECT_TRUE(list->Add(0.5, 0, 0, 0, 0, a, 2));
    EXPECT_TRUE(list->Add(0.1, 0, 0, 0, 0));  // tag 0
    EXPECT_EQ(list->Count(), 3u);
    // Only the 0.5 result with the same tag 2 is near (1,1) within locality 10, and it is
    // stronger.
    EXPECT_FALSE(list->Add(0.4, 1, 1, 0, 0, a, 2));
}

TEST(ResultListAdd, NegativeLocalitySuppressesNothing) {
    auto list = CSearchResultList::Create(-1, 100);
    // With locality -1 no pair is near, not even two identical offers.
    EXPECT_TRUE(list->Add(0.5, 3, 3, 0, 0));
    EXPECT_TRUE(list->Add(0.5, 3, 3, 0, 0));
    EXPECT_EQ(list->Count(), 2u);
}

TEST(ResultListAdd, UnnamedFormUsesQuestionMarkAndTagZero) {
    auto list = CSearchResultList::Create(0, 10);
    ASSERT_TRUE(list->Add(0.25, 1.5, 2.5, 3, 4));
    const auto& r = (*list)[0];
    EXPECT_STREQ(r.name.Narrow(), "?");
    EXPECT_EQ(r.name.WideText(), u"?");
    EXPECT_EQ(r.tag, 0);
    // The advances are stored as passed and are not derived from the position.
    EXPECT_EQ(r.advanceX, 3);
    EXPECT_EQ(r.advanceY, 4);
}

// Random insertions (clustered positions, a few odd coordinates, three tags), with truncations
// and sorts between them: every answer and the whole list stay those of the plain walk.
TEST(ResultListAdd, MatchesThePlainWalkOnRandomInsertions) {
    // One configuration of the list under test and of the positions offered to it.
    struct Case {
        int64_t locality;
        uint64_t capacity;
        double spread;  // positions fall in [0, spread)
    };
    // Covers zero and negative locality, capacities small enough to fill, a locality far larger
    // than any finite spread, and spread 1e16, where positions above 2^53 are no longer all
    // integers.
    const Case cases[] = {{8, 100000, 1024}, {8, 40, 200},  {0, 100000, 30},           {1, 500, 50},
                          {5, 100000, 100},  {-1, 300, 20}, {INT64_C(1) << 62, 50, 1e6}, {3, 100000, 1e16}};
    uint32_t seed = 12345;
    // A fixed linear congruential generator, so every run replays the same steps and a failing
    // step number can be reproduced.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // next() >> 8 keeps 24 bits and 0x1p-24 scales them, giving [0, 1).
    auto uniform = [&] { return (next() >> 8) * 0x1p-24; };
    // NaN compares false with everything, and the infinities make differences infinite or NaN.
    // These exercise the nearness test where plain arithmetic breaks down.
    const double odd[] = {NAN, INFINITY, -INFINITY, 0x1p51, -0x1p53, 1e300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locality);
        auto list = CSearchResultList::Create(c.locality, c.capacity);
        std::vector<PlainResult> plain;
        for (int step = 0; step < 6000; ++step) {
            // The top 8 bits give 0..255: a 1-in-256 chance to truncate, 1-in-256 to sort,
            // otherwise an Add.
            const uint32_t pick = next() >> 24;
            if (pick == 0) {
                // Three quarters, rounded down: 10 results keep 7, and 1 keeps 0. The list's
                // return value is ignored. The plain copy is shrunk only when something is
                // actually removed, as a truncation that removes nothing leaves the list as it is.
                const size_t keep = plain.size() * 3 / 4;
                list->Truncate(keep);
                if (keep < plain.size()) plain.resize(keep);
            } else if (pick == 1) {
                // the same introsort on the same sequence gives the same order
                list->SortByQuality();
                // This comparator puts NaN qualities before every number and sorts numbers
                // ascending. The element checks at the end rely on the list ordering equal keys
                // and NaNs the same way.
                std::sort(plain.begin(), plain.end(), [](const PlainResult& a, const PlainResult& b) {
                    return std::isnan(a.quality) ? !std::isnan(b.quality) : !std::isnan(b.quality) && a.quality < b.quality;
                });
            } else {
                // Qualities are multiples of 0.05 in [0, 0.95], so equal qualities between
                // neighbours are frequent. Tags are 0, 1 or 2.
                PlainResult n{std::floor(uniform() * 20) / 20, uniform() * c.spread, uniform() * c.spread,
                              static_cast<int32_t>(next() % 3)};
                // One offer in 64 gets an odd x, one in 64 an odd y, and one in 256 a NaN quality.
                if ((next() & 63) == 0) n.x = odd[next() % 6];
                if ((next() & 63) == 0) n.y = odd[next() % 6];
                if ((next() & 255) == 0) n.quality = NAN;
                if ((next() & 1) == 0) n.x = std::floor(n.x);  // exact offsets of the locality occur
                // PlainAdd both answers and updates the plain copy. Comparing every answer, and
                // the count after every step, pins the first step where the two differ.
                ASSERT_EQ(list->Add(n.quality, n.x, n.y, 0, 0, DualString("r"), n.tag),
                          PlainAdd(plain, c.locality, c.capacity, n))
                    << "step " << step;
            }
            ASSERT_EQ(list->Count(), plain.size()) << "step " << step;
        }
        for (size_t i = 0; i < plain.size(); ++i) {
            const auto& r = (*list)[i];
            // == is false for NaN, so two NaNs are counted as a match explicitly.
            EXPECT_TRUE((std::isnan(r.quality) && std::isnan(plain[i].quality)) || r.quality == plain[i].quality);
            EXPECT_TRUE((std::isnan(r.x) && std::isnan(plain[i].x)) || r.x == plain[i].x);
            EXPECT_TRUE((std::isnan(r.y) && std::isnan(plain[i].y)) || r.y == plain[i].y);
            EXPECT_EQ(r.tag, plain[i].tag);
        }
    }
}

// Offers in scan order, as a search makes them (rows of positions, a quality per position, some
// rows repeated), over areas that the flat cells cover whole or only in part: the answers and the
// list stay those of the plain walk.
TEST(ResultListAdd, MatchesThePlainWalkOnScans) {
    struct Case {
        int64_t locality;
        uint64_t capacity;
        int width, height;
        double x0, y0, step;  // the scan's first position and the distance between positions
        // For example, width 300, step 1, start 8 and 0.4 announce x from 8 to 8 + 299 * 0.4 =
        // 127.6. A value of 1 announces the whole scan.
        double expected;      // the part of the scan (from its start) announced to the list; 0: none
    };
    const Case cases[] = {{8, 100000, 300, 200, 8, 8, 1, 0},     {0, 100000, 200, 150, 0, 0, 1, 0},
                          {2, 100000, 300, 200, 0, 0, 0.5, 0},   {8, 60, 200, 100, -50, -30, 1, 0},
                          {0, 100000, 200, 100, 0, 0, 40, 0},    {3, 100000, 150, 120, 0x1p50 - 100, 5, 1, 0},
                          {8, 100000, 300, 200, 8, 8, 1, 1},     {8, 100000, 300, 200, 8, 8, 1, 0.4},
                          {2, 100000, 300, 200, 0, 0, 0.5, 1},   {8, 60, 200, 100, -50, -30, 1, 1},
                          {3, 100000, 150, 120, 0x1p50 - 100, 5, 1, 1}};
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "locality " << c.locality << " expected " << c.expected);
        auto list = CSearchResultList::Create(c.locality, c.capacity);
        // Expect is called before any Add. The cases with 0 check the same scans without it.
        if (c.expected > 0)
            list->Expect(c.x0, c.y0, c.x0 + (c.width - 1) * c.step * c.expected, c.y0 + (c.height - 1) * c.step * c.expected);
        std::vector<PlainResult> plain;
        for (int row = 0; row < c.height; ++row) {
            // Decrementing makes this pass offer the previous row again, with a 1-in-16 chance per
            // row. It is never done for row 0, so it cannot go below the first row.
            if ((next() & 15) == 0 && row > 0) --row;  // a row offered twice
            for (int col = 0; col < c.width; ++col) {
                // One position in four has no result.
                if ((next() & 3) == 0) continue;  // positions without a result
                // The quality is the top 4 bits over 16, so 0 to 15/16. Tag 1 appears once in 32
                // offers.
                const PlainResult n{static_cast<double>(next() >> 28) / 16, c.x0 + col * c.step, c.y0 + row * c.step,
                                    (next() & 31) == 0 ? 1 : 0};
                ASSERT_EQ(list->Add(n.quality, n.x, n.y, 0, 0, DualString("r"), n.tag),
                          PlainAdd(plain, c.locality, c.capacity, n))
                    << "row " << row << " col " << col;
            }
        }
        ASSERT_EQ(list->Count(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            const auto& r = (*list)[i];
            // No NaN is produced in scans, so plain equality suffices here.
            EXPECT_EQ(r.quality, plain[i].quality);
            EXPECT_EQ(r.x, plain[i].x);
            EXPECT_EQ(r.y, plain[i].y);
            EXPECT_EQ(r.tag, plain[i].tag);
        }
    }
}

// A list made through the object library and handed out as a caller's handle.
class ResultListExports : public ::testing::Test {
protected:
    // Locality 0, capacity 100. The raw pointer is taken before release hands ownership to the
    // handle, which TearDown gives back through ReleaseResults.
    void SetUp() override {
        auto list = CSearchResultList::Create(0, 100);
        list_ = list.get();
        handle_ = list.release();
    }
    void TearDown() override { ReleaseResults(&handle_); }
    void AddNamed(double q, double x, double y, const char* name, int32_t tag = 0) {
        // The advances are twice the position, which is why (3,4) reads back advances 6 and 8.
        ASSERT_TRUE(list_->Add(q, x, y, x * 2, y * 2, DualString(name), tag));
    }

    CSearchResultList* list_ = nullptr;
    RESULTS handle_ = nullptr;
};

TEST_F(ResultListExports, ReadsEveryFieldInBothTextForms) {
    AddNamed(0.75, 3, 4, "Zeichen \xc3\xa4", 7);
    EXPECT_EQ(IsResults(handle_), 1);
    EXPECT_EQ(SearchResultsCount(handle_), 1);
    double q = 0, x = 0, y = 0, ax = 0, ay = 0;
    const char* name = nullptr;
    int32_t tag = 0;
    ASSERT_EQ(SearchResult(handle_, 0, &q, &x, &y, &ax, &ay, &name, &tag), 1);
    EXPECT_EQ(q, 0.75);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(ax, 6);
    EXPECT_EQ(ay, 8);
    EXPECT_STREQ(name, "Zeichen \xc3\xa4");
    EXPECT_EQ(tag, 7);
    const char16_t* wide = nullptr;
    // Null outputs are accepted for fields that are not wanted.
    ASSERT_EQ(SearchResultW(handle_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &wide, nullptr), 1);
    EXPECT_EQ(std::u16string(wide), u"Zeichen \u00e4");
    // The same pointer, not a copy. The narrow name is the UTF-8 form of the same text whose
    // UTF-16 form is checked above.
    EXPECT_EQ(name, (*list_)[0].name.Narrow()) << "the name is borrowed from the result";
}

TEST_F(ResultListExports, ResultWithoutNameBufferGivesNull) {
    // A name with no buffer: both exports overwrite the non-null starting pointers with null.
    ASSERT_TRUE(list_->Add(0.5, 0, 0, 0, 0, DualString(), 0));
    const char* name = "x";
    const char16_t* wide = u"x";
    ASSERT_EQ(SearchResult(handle_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &name, nullptr), 1);
    ASSERT_EQ(SearchResultW(handle_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &wide, nullptr), 1);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(wide, nullptr);
}

TEST_F(ResultListExports, TruncateKeepsTheFirstResultsAndRefusesCountsThatRemoveNothing) {
    // Qualities 0.1 to 0.4 at x 0, 10, 20 and 30. Locality 0 keeps all four.
    for (int i = 0; i < 4; ++i) AddNamed(0.1 * (i + 1), i * 10, 0, "A");
    ClearLastError();
    // A count equal to the size removes nothing and is refused, as is a negative one. Both return
    // 0 and set the error under the export's name.
    EXPECT_EQ(TruncateResults(handle_, 4), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kBadTruncate, "TruncateResults"));
    EXPECT_EQ(TruncateResults(handle_, -1), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kBadTruncate, "TruncateResults"));
    EXPECT_EQ(SearchResultsCount(handle_), 4) << "a failed truncation leaves the list";
    // Truncation keeps the first results in list order, here x 0 and 10, and not the best ones.
    EXPECT_EQ(TruncateResults(handle_, 2), 1);
    EXPECT_EQ(Xs(*list_), (std::vector<double>{0, 10}));
    EXPECT_EQ(TruncateResults(handle_, 0), 1);
    EXPECT_EQ(SearchResultsCount(handle_), 0);
    // On an empty list every count is refused, 0 included.
    for (int count : {-1, 0, 1}) {
        ClearLastError();
        EXPECT_EQ(TruncateResults(handle_, count), 0) << "empty list, count " << count;
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kBadTruncate, "TruncateResults"));
    }
}

TEST_F(ResultListExports, IndexOutsideTheListFailsAndWritesNothing) {
    AddNamed(0.5, 1, 1, "A");
    // With one result, -1, 1 and 1000 are all outside [0..Count-1].
    for (int32_t index : {-1, 1, 1000}) {
        double q = -7;
        const char* name = "unchanged";
        const char16_t* wide = u"unchanged";
        ClearLastError();
        EXPECT_EQ(SearchResult(handle_, index, &q, nullptr, nullptr, nullptr, nullptr, &name, nullptr), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kBadIndex, "SearchResult"));
        EXPECT_EQ(SearchResultW(handle_, index, &q, nullptr, nullptr, nullptr, nullptr, &wide, nullptr), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kBadIndex, "SearchResultW"));
        // The sentinels show that neither export writes any output on failure, the name included.
        EXPECT_EQ(q, -7);
        EXPECT_STREQ(name, "unchanged");
    }
}

TEST_F(ResultListExports, SortByQualityIsAscending) {
    AddNamed(0.2, 0, 0, "A");
    AddNamed(0.9, 10, 0, "B");
    AddNamed(0.5, 20, 0, "C");
    ASSERT_EQ(SortResultsByQuality(handle_), 1);
    EXPECT_EQ(Qualities(*list_), (std::vector<double>{0.2, 0.5, 0.9}));
}

TEST_F(ResultListExports, SortByNameIsDescendingWithPrefixSmaller) {
    AddNamed(0.5, 0, 0, "A");
    // "A" is a prefix of "AB" and so sorts below it, placing AB before A in descending order.
    AddNamed(0.5, 10, 0, "AB");
    AddNamed(0.5, 20, 0, "B");
    AddNamed(0.5, 30, 0, "\xc3\xa4");  // U+00E4 sorts above ASCII by code unit
    ASSERT_EQ(SortResultsByName(handle_), 1);
    std::vector<std::string> names;
    for (const auto& r : list_->Results()) names.emplace_back(r.name.Narrow());
    EXPECT_EQ(names, (std::vector<std::string>{"\xc3\xa4", "B", "AB", "A"}));
}

TEST_F(ResultListExports, SortByPositionIsDescendingAlongTheDirection) {
    // Positions (3,0), (1,5) and (2,9).
    AddNamed(0.5, 3, 0, "A");
    AddNamed(0.5, 1, 5, "A");
    AddNamed(0.5, 2, 9, "A");
    // Direction (1,0) gives x descending: 3, 2, 1. Direction (0,-2) gives y ascending, 0, 5, 9,
    // which are x 3, 1, 2.
    ASSERT_EQ(SortResultsByPosition(handle_, 1, 0), 1);
    EXPECT_EQ(Xs(*list_), (std::vector<double>{3, 2, 1}));
    ASSERT_EQ(SortResultsByPosition(handle_, 0, -2), 1);  // smallest y first
    EXPECT_EQ(Xs(*list_), (std::vector<double>{3, 1, 2}));
    // A zero direction leaves every key equal, so only the count is checked.
    ASSERT_EQ(SortResultsByPosition(handle_, 0, 0), 1);
    EXPECT_EQ(list_->Count(), 3u);
}

TEST(ResultListSort, ManyResultsWithNaNKeysStayInsideTheList) {
    // Keys that are not ordered (NaN) must not upset the sort.
    auto list = CSearchResultList::Create(-1, 1000);
    // Every third quality is NaN, i = 0 included, and every seventh x is 0.
    for (int i = 0; i < 200; ++i) list->Add(i % 3 ? 0.5 * i : NAN, i % 7 ? i : 0.0, 0, 0, 0);
    list->SortByQuality();
    list->SortByPosition(INFINITY, 0);
    EXPECT_EQ(list->Count(), 200u);
    for (size_t i = 1; i < list->Count(); ++i) {
        // The same product as the sort direction: 0 * INFINITY is NaN, and any positive x gives
        // +infinity. Only neighbours with comparable keys are checked for descending order.
        const double a = (*list)[i - 1].x * INFINITY, b = (*list)[i].x * INFINITY;
        if (!std::isnan(a) && !std::isnan(b)) {
            EXPECT_GE(a, b);
        }
    }
}

// Every export on handles that are not result lists: null, an image, a released list.
TEST(ResultListReports, EveryExportRefusesHandlesThatAreNotLists) {
    testsupport::TestImage image(4, 4);
    RESULTS released = CSearchResultList::Create(0, 1).release();
    // Releasing a live list reports 1.
    ASSERT_EQ(ReleaseResults(&released), 1);
    auto stale = CSearchResultList::Create(0, 1);
    // The handle is read before reset destroys the list, so it names an object that no longer
    // exists.
    void* staleHandle = stale.handle();
    stale.reset();

    struct Case {
        const char* function;
        int32_t failure;
        // Each export is wrapped to take only the handle, so one loop can apply every export to
        // every handle. SearchResultsCount fails with -1, the others with 0.
        std::function<int32_t(RESULTS)> call;
    };
    // One sentinel receives all five numeric outputs of both SearchResult forms, and is checked
    // once after every failed call.
    double q = -1;
    const char* name = nullptr;
    const char16_t* wide = nullptr;
    const std::vector<Case> cases = {
        {"SearchResultsCount", -1, [](RESULTS h) { return SearchResultsCount(h); }},
        {"SearchResult", 0,
         [&](RESULTS h) { return SearchResult(h, 0, &q, &q, &q, &q, &q, &name, nullptr); }},
        {"SearchResultW", 0,
         [&](RESULTS h) { return SearchResultW(h, 0, &q, &q, &q, &q, &q, &wide, nullptr); }},
        {"TruncateResults", 0, [](RESULTS h) { return TruncateResults(h, 0); }},
        {"SortResultsByName", 0, [](RESULTS h) { return SortResultsByName(h); }},
        {"SortResultsByQuality", 0, [](RESULTS h) { return SortResultsByQuality(h); }},
        {"SortResultsByPosition", 0, [](RESULTS h) { return SortResultsByPosition(h, 1, 0); }},
    };
    const std::vector<std::pair<const char*, RESULTS>> handles = {
        {"null", nullptr}, {"image", image.get()}, {"released", staleHandle},
        {"random", reinterpret_cast<RESULTS>(0x1234)}};
    for (const auto& c : cases) {
        for (const auto& [what, h] : handles) {
            ClearLastError();
            EXPECT_EQ(c.call(h), c.failure) << c.function << " on " << what;
            EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kNotAList, c.function)) << c.function << " on " << what;
        }
    }
    EXPECT_EQ(q, -1) << "no output written on failure";
    // IsResults answers 0 for these handles rather than failing.
    EXPECT_EQ(IsResults(image.get()), 0);
    EXPECT_EQ(IsResults(nullptr), 0);
}

}  // namespace
