// Token reading: the next area, the ReadToken family with its length limits and outputs,
// character lists, VTSVerifyToken and the reports of every export.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VarnoZLC.h"
#include "search/TokenReading.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using testsupport::ClfHandle;
using testsupport::HasLastError;
using testsupport::TestImage;

namespace {

// One class `name`: found where a pixel is at least 50 brighter than its left neighbour.
ClfHandle DotClassifier(const std::string& name, int advanceX, int advanceY = 0) {
    testsupport::ClassifierBody body;
    testsupport::BodyDescriptor d;
    d.name = name;
    // Base and current advances are set equal, so a reader gets the same advance whichever of the
    // two it takes.
    d.baseAdvanceX = d.advanceX = advanceX;
    d.baseAdvanceY = d.advanceY = advanceY;
    body.descriptors = {d};
    // Node 0 is a branch with no alternative that samples (-1, 0) and (0, 0) and leads to node 1,
    // the terminal of descriptor 0.
    body.nodes = {testsupport::BodyNode::Branch(1, -1, -1, 0, 0, 0), testsupport::BodyNode::Terminal(0)};
    body.trigger = 50;
    // Only minX is set: -1 covers the branch's left sample, the same box ExtentFromOffsets would
    // give for offsets (-1, 0) and (0, 0).
    body.baseExtent[0] = body.extent[0] = -1;
    return testsupport::LoadBody(body);
}

// Dots of 200 on black at (5 + 10 k, 5), k = 0 .. count - 1.
TestImage Dots(int count) {
    // Row 5 of a 60 x 12 image; the k-th dot is at column 5 + 10 k, so up to six dots fit, the
    // sixth at column 55.
    std::vector<uint8_t> px(60 * 12, 0);
    for (int k = 0; k < count; ++k) px[5 * 60 + 5 + 10 * k] = 200;
    return TestImage(60, 12, px);
}

// kStart is the box 3..7 around the first dot at (5, 5); kNext is a ±2 window placed at each found
// position plus its advance.
const ZLCArea kStart = MakeRectArea(3, 3, 7, 7);
const ZLCArea kNext = MakeRectArea(-2, -2, 2, 2);

// Every output starts at a sentinel, so a test can see which outputs a call left untouched, as the
// nothing-found cases do.
struct Token {
    int32_t result = -1;
    double quality = -7, x = -7, y = -7, ax = -7, ay = -7;
    const char* name = nullptr;
    int32_t length = -1;
    std::string text;
};

Token Read(bool first, CLF clf, IMG img, int32_t maxLength, const ZLCArea& start = kStart) {
    Token t;
    // Room for maxLength characters and a terminator; text is read up to the first NUL, so it
    // relies on the call writing one inside these bytes.
    std::vector<char> buf(static_cast<size_t>(maxLength) + 1, 'z');
    // ReadTokenFirst and ReadToken share one signature, so one call site covers both; they differ
    // in which character's position they report.
    auto fn = first ? &ReadTokenFirst : &ReadToken;
    t.result = fn(clf, img, 0, 1000, &start, &kNext, maxLength, &t.quality, &t.x, &t.y, &t.ax, &t.ay, &t.name,
                  &t.length, buf.data());
    t.text = buf.data();
    return t;
}

}  // namespace

TEST(TokenReading, NextAreaPullsPointsFarBehindToHalfAnAdvance) {
    using Varno::Search::NextArea;
    ZLCArea out{};
    // A zero advance gives no direction to read in, and NextArea returns false.
    EXPECT_FALSE(NextArea({0, 0}, 5, 5, kNext, out));
    // P0 one full advance behind, P1 just ahead, P2 exactly half an advance behind.
    const ZLCArea r{-10, 0, 1, 0, -5, 2};
    // Position (100, 50), advance (10, 0): P0.x = -10 is a full advance behind, so it is pulled to
    // -5 and then shifted by position plus advance to 105; P1 and P2 are only shifted.
    ASSERT_TRUE(NextArea({10, 0}, 100, 50, r, out));
    EXPECT_DOUBLE_EQ(out.p0x, 100 + 10 - 5);
    EXPECT_DOUBLE_EQ(out.p0y, 50);
    EXPECT_DOUBLE_EQ(out.p1x, 111);
    EXPECT_DOUBLE_EQ(out.p2x, 105);
    EXPECT_DOUBLE_EQ(out.p2y, 52);
    // The pull works per axis: with advance (0, 4), y = -4 becomes -2 while x = 1 stays.
    ASSERT_TRUE(NextArea({0, 4}, 0, 0, ZLCArea{1, -4, 0, 0, 0, 0}, out));
    EXPECT_DOUBLE_EQ(out.p0x, 1);
    EXPECT_DOUBLE_EQ(out.p0y, 2);  // -4 becomes -2, then the advance
}

TEST(TokenReading, ReadsAlongTheAdvanceAndReportsLastOrFirst) {
    ClfHandle clf = DotClassifier("X", 10);
    TestImage img = Dots(3);
    // Dots at x 5, 15 and 25 with advance 10 put each next area on the following dot, so all three
    // are read; ReadToken reports the last, at (25, 5).
    const Token last = Read(false, clf, img, 10);
    EXPECT_EQ(last.result, 1);
    EXPECT_EQ(last.text, "XXX");
    EXPECT_EQ(last.length, 3);
    EXPECT_EQ(last.x, 25);
    EXPECT_EQ(last.y, 5);
    EXPECT_EQ(last.ax, 10);
    EXPECT_STREQ(last.name, "X");
    EXPECT_EQ(last.quality, 200);
    // ReadTokenFirst reads the same text but reports the first character, at x 5.
    const Token first = Read(true, clf, img, 10);
    EXPECT_EQ(first.text, "XXX");
    EXPECT_EQ(first.x, 5);

    char16_t wide[8] = {};
    const char16_t* wname = nullptr;
    int32_t length = 0;
    double x = 0;
    // Wide form: 7 characters fit the 8-element buffer with its terminator, and null quality, y,
    // ax and ay outputs are accepted.
    ASSERT_EQ(ReadTokenW(clf, img, 0, 1000, &kStart, &kNext, 7, nullptr, &x, nullptr, nullptr, nullptr, &wname,
                         &length, wide), 1);
    EXPECT_EQ(std::u16string(wide), u"XXX");
    EXPECT_EQ(std::u16string(wname), u"X");
    ASSERT_EQ(ReadTokenFirstW(clf, img, 0, 1000, &kStart, &kNext, 7, nullptr, &x, nullptr, nullptr, nullptr,
                              &wname, &length, wide), 1);
    EXPECT_EQ(x, 5);
}

TEST(TokenReading, LengthLimitsCountWholeNames) {
    ClfHandle clf = DotClassifier("XY", 10);
    TestImage img = Dots(3);
    // Only whole names fit: with the two-character name XY, a limit of 6 holds all three, 5 holds
    // two (4 characters), 2 holds one and 1 holds none.
    struct Case {
        int32_t maxLength;
        const char* text;
    } cases[] = {{10, "XYXYXY"}, {6, "XYXYXY"}, {5, "XYXY"}, {2, "XY"}, {1, ""}};
    for (const Case& c : cases) {
        const Token t = Read(false, clf, img, c.maxLength);
        EXPECT_EQ(t.result, 1);
        EXPECT_EQ(t.text, c.text) << c.maxLength;
        // length counts characters written, not names.
        EXPECT_EQ(t.length, static_cast<int32_t>(std::string(c.text).size()));
        if (c.maxLength == 1) {
            EXPECT_EQ(t.quality, -7);  // nothing read: nothing written but the token
            EXPECT_EQ(t.name, nullptr);
        }
    }
}

TEST(TokenReading, ZeroAdvanceEndsAfterOneCharacter) {
    // Advance 0 makes NextArea fail after the first character, so only the dot at x 5 is read
    // although three are present.
    ClfHandle clf = DotClassifier("X", 0);
    TestImage img = Dots(3);
    const Token t = Read(false, clf, img, 10);
    EXPECT_EQ(t.text, "X");
    EXPECT_EQ(t.x, 5);
}

TEST(TokenReading, NothingFoundWritesZerosOnlyForTheFirstForms) {
    ClfHandle clf = DotClassifier("X", 10);
    TestImage img = Dots(0);
    // An empty image still returns 1 with empty text; ReadToken then leaves the position and
    // quality outputs as they were.
    const Token last = Read(false, clf, img, 10);
    EXPECT_EQ(last.result, 1);
    EXPECT_EQ(last.text, "");
    EXPECT_EQ(last.length, 0);
    EXPECT_EQ(last.x, -7);
    EXPECT_EQ(last.quality, -7);
    // ReadTokenFirst instead writes 0 to the position and advance outputs, yet leaves quality and
    // name untouched.
    const Token first = Read(true, clf, img, 10);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.ay, 0);
    EXPECT_EQ(first.quality, -7);
    EXPECT_EQ(first.name, nullptr);
}

TEST(TokenReading, CharacterListsHoldAtMostTheirCapacity) {
    ClfHandle clf = DotClassifier("X", 10);
    TestImage img = Dots(3);
    // ReadCharacterList and ReadVerifyToken share a signature, and each hands back a list that
    // ReleaseResults frees.
    for (auto fn : {&ReadCharacterList, &ReadVerifyToken}) {
        for (int32_t capacity : {1, 2, 10}) {
            RESULTS list = nullptr;
            ASSERT_EQ(fn(clf, img, 0, 1000, &kStart, &kNext, capacity, &list), 1);
            // The list stops at its capacity: 1 and 2 cut the three dots short, 10 holds all
            // three.
            EXPECT_EQ(SearchResultsCount(list), std::min(capacity, 3));
            double x = 0, ax = 0;
            const char* name = nullptr;
            // Entry 0 is the first character read: the dot at x 5 with advance 10.
            ASSERT_EQ(SearchResult(list, 0, nullptr, &x, nullptr, &ax, nullptr, &name, nullptr), 1);
            EXPECT_EQ(x, 5);
            EXPECT_EQ(ax, 10);
            EXPECT_STREQ(name, "X");
            ReleaseResults(&list);
        }
    }
}

TEST(TokenReading, RefusalsAreReportedUnderTheExportsName) {
    ClfHandle clf = DotClassifier("X", 10);
    TestImage img = Dots(1);
    // The training-set handle stands in as a classifier handle of the wrong kind, next to null.
    VTS set = CreateVTS(1.0, 0.5);
    const char* kNotClassifier = "Input handle does not point to a Varno classifier";
    char token[4];
    RESULTS list = nullptr;
    struct Case {
        const char* function;
        int32_t code;
        const char* message;
        int32_t result;
    };
    std::vector<Case> cases;
    auto check = [&](const char* fn, int32_t result, int32_t code, const char* message) {
        EXPECT_EQ(result, 0) << fn;
        EXPECT_TRUE(HasLastError(code, message, fn)) << fn;
    };
    // Null and a handle of another kind get the same refusal, reported under each export's own
    // name.
    for (CLF bad : {static_cast<CLF>(nullptr), static_cast<CLF>(set)}) {
        check("ReadToken", ReadToken(bad, img, 0, 1000, &kStart, &kNext, 3, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, token), VARNO_E_INVALIDARG, kNotClassifier);
        check("ReadTokenFirstW", ReadTokenFirstW(bad, img, 0, 1000, &kStart, &kNext, 3, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr),
              VARNO_E_INVALIDARG, kNotClassifier);
        check("ReadCharacterList", ReadCharacterList(bad, img, 0, 1000, &kStart, &kNext, 3, &list),
              VARNO_E_INVALIDARG, kNotClassifier);
        check("ReadVerifyToken", ReadVerifyToken(bad, img, 0, 1000, &kStart, &kNext, 3, &list), VARNO_E_INVALIDARG,
              kNotClassifier);
    }
    // With a valid classifier, a null token buffer, a maxLength of 0 or -1 and a list capacity of
    // 0 are each refused with VARNO_E_INVALIDARG.
    check("ReadToken", ReadToken(clf, img, 0, 1000, &kStart, &kNext, 3, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr), VARNO_E_INVALIDARG, nullptr);
    check("ReadTokenW", ReadTokenW(clf, img, 0, 1000, &kStart, &kNext, 0, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, reinterpret_cast<char16_t*>(token)),
          VARNO_E_INVALIDARG, nullptr);
    check("ReadTokenFirst", ReadTokenFirst(clf, img, 0, 1000, &kStart, &kNext, -1, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, token), VARNO_E_INVALIDARG, nullptr);
    check("ReadCharacterList", ReadCharacterList(clf, img, 0, 1000, &kStart, &kNext, 0, &list), VARNO_E_INVALIDARG,
          nullptr);
    check("ReadVerifyToken", ReadVerifyToken(clf, img, 0, 1000, &kStart, &kNext, 0, &list), VARNO_E_INVALIDARG,
          nullptr);
    // The set-up reports under its own name.
    const char* setup = "Varno::Search::CVarnoClassifier::_GetSearchData";
    // A failure in the search set-up, here a null image, is reported under _GetSearchData, not
    // under the export.
    EXPECT_EQ(ReadToken(clf, nullptr, 0, 1000, &kStart, &kNext, 3, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, token), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_NOTIMAGE, nullptr, setup));
    // Plane 1 is refused with VARNO_E_PLANE, and the list output stays null.
    EXPECT_EQ(ReadCharacterList(clf, img, 1, 1000, &kStart, &kNext, 3, &list), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_PLANE, nullptr, setup));
    EXPECT_EQ(list, nullptr);
    double q = 0;
    int32_t n = 0;
    // VTSVerifyToken needs a training set, so a classifier handle and null are both refused, under
    // the narrow and the wide name.
    EXPECT_EQ(VTSVerifyToken(static_cast<VTS>(clf.get()), img, 0, &kStart, &kNext, 0.5, "1", &q, &n), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, "Input handle does not point to a valid Varno training set",
                             "VTSVerifyToken"));
    EXPECT_EQ(VTSVerifyTokenW(nullptr, img, 0, &kStart, &kNext, 0.5, u"1", &q, &n), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, "Input handle does not point to a valid Varno training set",
                             "VTSVerifyTokenW"));
    ReleaseVts(&set);
}

TEST(TokenReading, VerifyTokenCountsLeadingMatches) {
    // Two textured characters "1" at (10, 10) and "2" at (20, 10), windows -3..3, advance (10, 0).
    TestImage img(40, 20, testsupport::TexturedPixels(40, 20, 5));
    // The models are cut from this image, so its copy matches them and a full match gives a
    // quality near 1.
    VTS set = CreateVTS(1.0, 0.5);
    VTSIMAGE vi = NewVTSImage(set, img);
    const FeatureWindow w{-3, -3, 3, -3, -3, 3};
    // Model 1 at (10, 10) has advance (10, 0), so the next area from it, ±1 around (20, 10), lands
    // on model 2.
    SetModelAdvance(NewVTSModel(vi, "1", 10, 10, &w), 10, 0);
    SetModelAdvance(NewVTSModel(vi, "2", 20, 10, &w), 10, 0);
    IMG copy = GetImageFromImage(vi);
    const ZLCArea start = MakeRectArea(9, 9, 11, 11), next = MakeRectArea(-1, -1, 1, 1);
    struct Case {
        const char16_t* text;
        double threshold;
        int32_t result, count;
    } cases[] = {
        {u"12", 0.9, 1, 2}, {u"1", 0.9, 1, 1}, {u"21", 0.99, 1, 0}, {u"13", 0.9, 0, 1}, {u"", 0.9, 0, -5},
    };
    // 12 and 1 match in full; 21 at 0.99 fails on its first character (count 0) yet returns 1; 13
    // returns 0 after one match; empty text returns 0 and leaves n at -5.
    for (const Case& c : cases) {
        double q = -1;
        int32_t n = -5;
        EXPECT_EQ(VTSVerifyTokenW(set, copy, 0, &start, &next, c.threshold, c.text, &q, &n), c.result);
        EXPECT_EQ(n, c.count);
        if (c.count == 2) {
            EXPECT_NEAR(q, 1.0, 1e-9);
        }
        if (c.count == 0) {
            EXPECT_LT(q, 0.99);  // the first character's own correlation
        }
        if (c.text[0] == 0) {
            EXPECT_EQ(q, 1.0);  // written before the text is looked at
        }
    }
    double q = 0;
    int32_t n = 0;
    // The narrow form counts both characters of the same text.
    EXPECT_EQ(VTSVerifyToken(set, copy, 0, &start, &next, 0.9, "12", &q, &n), 1);
    EXPECT_EQ(n, 2);
    // A null image makes the verification return 0.
    EXPECT_EQ(VTSVerifyToken(set, nullptr, 0, &start, &next, 0.9, "12", &q, &n), 0);
    ReleaseVts(&set);
}

namespace {

// "A" (advance (+10, 0)) where a dot of 200 stands alone, "B" (advance (-10, 0)) where the dot has
// a bright right neighbour: on A at (5, 5) and B at (15, 5) each next area lands on the other.
ClfHandle BackAndForthClassifier(const std::string& a, const std::string& b) {
    testsupport::ClassifierBody body;
    testsupport::BodyDescriptor da, db;
    da.name = a;
    da.baseAdvanceX = da.advanceX = 10;
    db.name = b;
    db.baseAdvanceX = db.advanceX = -10;
    body.descriptors = {da, db};
    // Node 0 samples (-1, 0) and (0, 0) as in DotClassifier; node 1 samples (1, 0) and (0, 0) and
    // chooses node 2 (descriptor a) or node 3 (descriptor b).
    body.nodes = {testsupport::BodyNode::Branch(1, -1, -1, 0, 0, 0), testsupport::BodyNode::Branch(2, 3, 1, 0, 0, 0),
                  testsupport::BodyNode::Terminal(0), testsupport::BodyNode::Terminal(1)};
    body.trigger = 50;
    // minX -1 and maxX 1 cover node 0's left sample and node 1's right sample.
    body.baseExtent[0] = body.extent[0] = -1;
    body.baseExtent[2] = body.extent[2] = 1;
    return testsupport::LoadBody(body);
}

TestImage BackAndForthImage() {
    std::vector<uint8_t> px(60 * 12, 0);
    // The lone dot at x 5 reads as A; the pair at 15 and 16 reads as B at x 15, whose advance -10
    // points back to x 5.
    px[5 * 60 + 5] = px[5 * 60 + 15] = px[5 * 60 + 16] = 200;
    return TestImage(60, 12, px);
}

}  // namespace

TEST(TokenReading, ReadingEndsWhereItComesBackToAFoundCharacter) {
    TestImage img = BackAndForthImage();
    ClfHandle named = BackAndForthClassifier("A", "B");
    for (auto fn : {&ReadCharacterList, &ReadVerifyToken}) {
        RESULTS list = nullptr;
        // Capacity 100 is never reached: the next area from B returns to the A already found, so
        // reading stops with two entries.
        ASSERT_EQ(fn(named, img, 0, 1000, &kStart, &kNext, 100, &list), 1);
        ASSERT_EQ(SearchResultsCount(list), 2);
        const char* name = nullptr;
        double x = 0;
        ASSERT_EQ(SearchResult(list, 1, nullptr, &x, nullptr, nullptr, nullptr, &name, nullptr), 1);
        EXPECT_EQ(x, 15);
        EXPECT_STREQ(name, "B");
        ReleaseResults(&list);
    }
    // ReadToken stops the same way, with text AB.
    EXPECT_EQ(Read(false, named, img, 10).text, "AB");
    // Empty names (legacy classes of character 0) never grow the token towards its limit.
    ClfHandle unnamed = BackAndForthClassifier("", "");
    // Both characters are still read, the last at x 15, but empty names add nothing to the text.
    const Token t = Read(false, unnamed, img, 10);
    EXPECT_EQ(t.result, 1);
    EXPECT_EQ(t.text, "");
    EXPECT_EQ(t.x, 15);
}
