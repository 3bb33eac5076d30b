// The reading layer's own decisions on small drawn lines: a faint character the graph misses is
// read by its correlation, look-alike classes are told apart, characters spaced unlike their
// advance are doubted, lines printed 0.8 and 1.2 times the training size are read under the scale
// found, a pattern overrules the graph's class; and the class-quality extension export against
// the search's own correlation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlyphLines.h"
#include "varno/class_quality_ext.h"
#include "varnoaugment.hpp"
#include "varnoopinion.hpp"
#include "varnoreading.hpp"

using namespace cpptest;

namespace {

// The line drawn `scale` times the glyphs' size: every pixel averages 4x4 samples of the glyph
// grid, so strokes keep their grey edges. Character i is centred at (x0 + i * pitch * scale, y0).
Picture ScaledLine(const std::string& text, double scale, int width, int height, double x0, double y0) {
    Picture p = Canvas(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int inked = 0;
            for (int s = 0; s < 16; ++s) {
                const double u = (x + (s % 4 + 0.5) / 4 - 0.5 - x0) / scale, v = (y + (s / 4 + 0.5) / 4 - 0.5 - y0) / scale;
                const int i = static_cast<int>(std::floor((u + kPitch / 2.0) / kPitch));
                if (i < 0 || i >= static_cast<int>(text.size()) || text[static_cast<size_t>(i)] == ' ') continue;
                const int c = static_cast<int>(std::floor(u - i * kPitch + 3.5)), r = static_cast<int>(std::floor(v + 3.5));
                if (c >= 0 && c < 7 && r >= 0 && r < 7 && Glyph(text[static_cast<size_t>(i)])[r][c] == '#') ++inked;
            }
            uint8_t& px = p.pixels[static_cast<size_t>(y * p.stride + x)];
            px = static_cast<uint8_t>(std::lround(px + (kInk - px) * inked / 16.0));
        }
    return p;
}

// Ink of one character lightened to `ink` (the rest of the line as drawn).
void Lighten(Picture& p, int cx, int cy, int ink) {
    for (int y = cy - 3; y <= cy + 3; ++y)
        for (int x = cx - 3; x <= cx + 3; ++x) {
            uint8_t& v = p.pixels[static_cast<size_t>(y * p.stride + x)];
            if (v == kInk) v = static_cast<uint8_t>(ink);
        }
}

// The classifier with a contrast bound of 40: faint strokes stay below it.
const varno::Classifier& StrictClassifier() {
    static const varno::Classifier c = [] {
        varno::Classifier d = GlyphClassifier().duplicate();
        d.setTrigger(40);
        return d;
    }();
    return c;
}

}  // namespace

TEST(ReadingDecisions, AFaintCharacterInTheMiddleIsReadByItsCorrelation) {
    const varno::Classifier& clf = StrictClassifier();
    Picture p = Canvas(120, 40);
    Draw(p, "ABCDA", 15, 20);
    Lighten(p, 35, 20, kGround - 30);  // the C: 30 grey values of contrast, below the bound
    varno::ReadOptions graphOnly;
    graphOnly.secondOpinion = false;
    ASSERT_EQ(varno::readLines(clf, ImageOf(p), graphOnly).at(0).text, "AB DA");  // taken for a blank
    const varno::Line line = varno::readLines(clf, ImageOf(p)).at(0);
    EXPECT_EQ(line.text, "ABCDA");
    EXPECT_FALSE(line.characters[2].missed);
    EXPECT_NEAR(line.characters[2].x, 35, 1.0);

    Picture smudged = Canvas(120, 40);
    Draw(smudged, "AB?DA", 15, 20);  // no class looks like the smudge: the place stays missed
    EXPECT_EQ(varno::readLines(clf, ImageOf(smudged)).at(0).text, "AB?DA");
}

TEST(ReadingDecisions, TheClassifiersClassifyTakesTheSecondOpinion) {
    // The faint C lies below the graph's contrast bound: the graph finds no class there, every
    // class's correlation still finds the C.
    const varno::Classifier& clf = StrictClassifier();
    Picture p = Canvas(120, 40);
    Draw(p, "ABCDA", 15, 20);
    Lighten(p, 35, 20, kGround - 30);
    const varno::Image img = ImageOf(p);
    varno::ClassifyOpinion graphOnly;
    graphOnly.secondOpinion = false;
    EXPECT_FALSE(clf.classify(img, 35, 20, 0, graphOnly));
    const std::optional<varno::Hit> h = clf.classify(img, 35, 20);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->name, "C");
    EXPECT_GT(h->quality, 0.9);
    EXPECT_EQ(clf.classify(img, 25, 20)->name, "B");  // a clear character keeps the graph's class
    EXPECT_FALSE(clf.classify(ImageOf(Canvas(60, 40)), 30, 20));  // blank ground
}

TEST(ReadingDecisions, TheSecondOpinionsRuleOnOnePosition) {
    varno::ClassifyOpinion o;  // margin 0.05, fill from 0.7
    struct Case {
        const char* what;
        int graph;
        std::vector<double> qualities;
        int expected;
    } cases[] = {
        {"graph's class correlates best", 1, {0.5, 0.9, 0.8}, 1},
        {"another class better by less than the margin", 1, {0.94, 0.9, 0.8}, 1},
        {"another class better by more than the margin", 1, {0.96, 0.9, 0.8}, 0},
        {"no graph class, a class from the fill correlation on", -1, {0.5, 0.75, 0.2}, 1},
        {"no graph class, none correlates well enough", -1, {0.5, 0.65, 0.2}, -1},
        {"no class inside the image", -1, {-2, -2}, -1},
        {"no classes", 0, {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(o.decide(c.graph, c.qualities), c.expected) << c.what;
}

TEST(ReadingDecisions, AWeakShapeBeyondTheLinesEndIsNotTaken) {
    // One advance past the line's end a broken B (rows of it missing) correlates above the fixed
    // join level but far below the line's own characters: the line ends before it.
    const varno::Classifier& clf = GlyphClassifier();
    struct Case {
        const char* what;
        std::vector<int> rowsKept;
    } cases[] = {
        {"the bars of a B without its sides", {0, 3, 6}},
        {"the lower half of a B", {3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        Picture p = Canvas(120, 40);
        Draw(p, "ABCDA", 15, 20);
        const int gx = 15 + 5 * kPitch;
        Draw(p, "B", gx, 20);
        for (int r = 0; r < 7; ++r)
            if (std::find(c.rowsKept.begin(), c.rowsKept.end(), r) == c.rowsKept.end())
                for (int x = gx - 3; x <= gx + 3; ++x) p.pixels[static_cast<size_t>((20 - 3 + r) * p.stride + x)] = kGround;
        const varno::Image img = ImageOf(p);
        double ghost = -2;
        for (const varno::ClassQuality& q : varno::classQualities(clf, img, varno::rect(gx - 3, 17, gx + 3, 23)))
            ghost = std::max(ghost, q.quality);
        varno::ReadOptions o;
        ASSERT_GE(ghost, o.joinCorrelation) << c.what;  // the fixed level alone would take it
        EXPECT_EQ(varno::readLines(clf, img, o).at(0).text, "ABCDA") << c.what << " " << ghost;
    }
}

TEST(ReadingDecisions, CharactersSpacedUnlikeTheirAdvanceLowerTheConfidence) {
    // Read under a wrong print size, a line's characters lie closer or farther apart than the
    // classes read advance; the letter spacing the print may have says how far is still right.
    const varno::Classifier& clf = GlyphClassifier();
    struct Case {
        int pitch;
        double maxLetterSpacing;
        bool doubted;
    } cases[] = {{kPitch, 0.12, false}, {kPitch + 1, 0.12, false}, {14, 0.12, true},
                 {14, 0.5, false},      {8, 0.12, true},           {8, 0.5, true}};
    for (const Case& c : cases) {
        Picture p = Canvas(140, 40);
        const std::string text = "ABCDAB";
        for (size_t i = 0; i < text.size(); ++i) Draw(p, text.substr(i, 1), 15 + static_cast<int>(i) * c.pitch, 20);
        varno::ReadOptions o;
        o.maxLetterSpacing = c.maxLetterSpacing;
        const std::vector<varno::Line> lines = varno::readLines(clf, ImageOf(p), o);
        ASSERT_EQ(lines.size(), 1u) << c.pitch;
        EXPECT_EQ(lines[0].text, text) << c.pitch;
        if (c.doubted) EXPECT_LT(lines[0].confidence, 0.5) << c.pitch << " " << c.maxLetterSpacing;
        else EXPECT_GT(lines[0].confidence, 0.8) << c.pitch << " " << c.maxLetterSpacing;
    }
}

TEST(ReadingDecisions, LookAlikeClassesAreToldApart) {
    // B and D differ only in B's middle bar and right-hand notch.
    const varno::Classifier& clf = GlyphClassifier();
    for (const char* text : {"BDBD", "DDBB", "BBDDB"}) {
        Picture p = Canvas(110, 40);
        Draw(p, text, 15, 20);
        const varno::Image img = ImageOf(p);
        EXPECT_EQ(varno::readLines(clf, img).at(0).text, text);
        for (size_t i = 0; i < std::string(text).size(); ++i) {
            const std::optional<varno::Hit> h = varno::classify(clf, img, 15 + kPitch * static_cast<double>(i), 20);
            ASSERT_TRUE(h) << text << " " << i;
            EXPECT_EQ(h->name, std::string(1, text[i])) << text << " " << i;
            EXPECT_GT(h->quality, 0.9);
        }
    }
}

TEST(ReadingDecisions, ClassifyByCorrelationObeysItsFilterAndFloor) {
    const varno::Classifier& clf = GlyphClassifier();
    Picture p = Canvas(60, 40);
    Draw(p, "B", 30, 20);
    const varno::Image img = ImageOf(p);
    varno::ClassifyOptions onlyAC;
    onlyAC.filter.allowed = {"A", "C"};
    const std::optional<varno::Hit> h = varno::classify(clf, img, 30, 20, onlyAC);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->name == "A" || h->name == "C");
    EXPECT_LT(h->quality, varno::classify(clf, img, 30, 20)->quality);
    varno::ClassifyOptions strict;
    strict.minQuality = 0.99;
    strict.filter.allowed = {"A"};
    EXPECT_FALSE(varno::classify(clf, img, 30, 20, strict));
    EXPECT_FALSE(varno::classify(clf, ImageOf(Canvas(60, 40)), 30, 20));  // blank ground
}

// A classifier of the glyphs drawn twice as large (14 pixels, advance 20), learnt from the usual
// training lines: small enough scaled copies of 7-pixel glyphs would lose their strokes.
const varno::Classifier& LargeGlyphClassifier() {
    static const varno::Classifier c = [] {
        varno::TrainingSet set(2.0, 0.5);
        std::string modelled;
        for (const std::string& text : GlyphLines()) {
            varno::TrainingImage page = set.addImage(ImageOf(ScaledLine(text, 2.0, 160, 44, 20.0, 22.0)));
            for (size_t i = 0; i < text.size(); ++i) {
                const std::string name(1, text[i]);
                const double x = 20.0 + 2.0 * kPitch * static_cast<double>(i);
                if (modelled.find(name) == std::string::npos) {
                    modelled += name;
                    set.addModel(page, name, x, 22.0, varno::Window{-8, -8, 8, 8}).setAdvance(2 * kPitch, 0);
                } else {
                    set.addInstance(page, name, x, 22.0);
                }
            }
        }
        return varno::learn(set, GlyphOptions());
    }();
    return c;
}

TEST(ReadingDecisions, LinesAtOtherSizesAreReadUnderTheScaleFound) {
    const varno::Classifier& clf = LargeGlyphClassifier();
    struct Case {
        double scale;
        const char* text;
    } cases[] = {{0.8, "ABCDAB"}, {1.2, "DCBAD"}, {1.0, "BADC"}};
    for (double bad : {0.0, -1.0, 1e9}) {
        varno::ReadOptions o;
        o.scales = {1.0, bad};
        EXPECT_THROW(varno::readLines(clf, ImageOf(Canvas(60, 40)), o), varno::Error) << bad;
    }
    for (const Case& c : cases) {
        const Picture p = ScaledLine(c.text, 2.0 * c.scale, 200, 60, 24.0, 30.0);
        varno::ReadOptions o;
        o.scales = {0.8, 1.0, 1.2};
        const std::vector<varno::Line> lines = varno::readLines(clf, ImageOf(p), o);
        ASSERT_EQ(lines.size(), 1u) << c.scale;
        EXPECT_EQ(lines[0].text, c.text) << c.scale;
        EXPECT_DOUBLE_EQ(lines[0].scale, c.scale);
        EXPECT_NEAR(lines[0].advanceX, 2 * kPitch * c.scale, 1.0) << c.scale;
        EXPECT_NEAR(lines[0].characters[1].x, 24.0 + 2 * kPitch * c.scale, 1.0) << c.scale;
        varno::ReadOptions fixed;  // the training size alone misses or misreads the line
        if (c.scale != 1.0) {
            const std::vector<varno::Line> plain = varno::readLines(clf, ImageOf(p), fixed);
            EXPECT_TRUE(plain.empty() || plain[0].text != c.text) << c.scale;
        }
    }
}

// The size search narrows its later copies to the rows where the first found characters: two
// lines far apart must both stay inside.
TEST(ReadingDecisions, TheSizeSearchReadsEveryLineOfAnImage) {
    const varno::Classifier& clf = LargeGlyphClassifier();
    Picture p = ScaledLine("ABCDA", 2.4, 240, 130, 24.0, 28.0);
    const Picture lower = ScaledLine("DCBAD", 2.4, 240, 130, 24.0, 100.0);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = std::min(p.pixels[i], lower.pixels[i]);
    varno::ReadOptions o;
    o.scales = {0.8, 1.0, 1.2};
    const std::vector<varno::Line> lines = varno::readLines(clf, ImageOf(p), o);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "ABCDA");
    EXPECT_EQ(lines[1].text, "DCBAD");
    EXPECT_DOUBLE_EQ(lines[1].scale, 1.2);
}

TEST(ReadingDecisions, APatternOverrulesTheGraphsClass) {
    const varno::Classifier& clf = GlyphClassifier();
    Picture p = Canvas(120, 40);
    Draw(p, "ABCDA", 15, 20);
    const varno::Image img = ImageOf(p);
    struct Case {
        const char* pattern;
        const char* expected;  // '.' where any allowed class may come
    } cases[] = {
        {"*****", "ABCDA"},
        {"AB[AB]DA", "AB.DA"},  // the C is not allowed: one of A and B takes its place
        {"[A-C]BCD[D]", "ABCDD"},
        {"ABCD", "ABCD"},       // the pattern's length ends the line
    };
    for (const Case& c : cases) {
        varno::ReadOptions o;
        o.pattern = c.pattern;
        const varno::Line line = varno::readLines(clf, img, o).at(0);
        ASSERT_EQ(line.text.size(), std::string(c.expected).size()) << c.pattern;
        for (size_t i = 0; i < line.text.size(); ++i)
            if (c.expected[i] != '.') {
                EXPECT_EQ(line.text[i], c.expected[i]) << c.pattern << " " << i;
            }
        if (std::string(c.pattern) == "AB[AB]DA") {
            EXPECT_TRUE(line.text[2] == 'A' || line.text[2] == 'B');
        }
    }
    varno::ReadOptions broken;
    broken.pattern = "AB[CD";
    EXPECT_THROW(varno::readLines(clf, img, broken), varno::Error);
}

TEST(ClassQualityExport, MatchesTheCorrelationTheSearchAcceptsBy) {
    // With correlation quality and threshold 0, a one-position search reports the graph's class and
    // its correlation there wherever that is positive: the export must give that class the same value.
    varno::Classifier clf = GlyphClassifier().duplicate();
    clf.setQualityType(varno::QualityType::Correlation);
    clf.setThreshold(0.0);
    Picture p = Canvas(90, 40);
    Draw(p, "ACDB", 15, 20);
    const varno::Image img = ImageOf(p);
    const std::vector<varno::ClassInfo> classes = clf.classes();
    for (int x = 13; x <= 47; x += 2) {
        varno::ClassifyOpinion graphOnly;
        graphOnly.secondOpinion = false;
        const std::optional<varno::Hit> h = clf.classify(img, x, 19, 0, graphOnly);
        if (!h) continue;
        const std::vector<varno::ClassQuality> q = varno::classQualities(clf, img, varno::rect(x, 19, x, 19));
        ASSERT_EQ(q.size(), classes.size());
        for (const varno::ClassQuality& c : q)
            if (c.name == h->name) {
                EXPECT_DOUBLE_EQ(c.quality, h->quality) << x;
                EXPECT_EQ(c.x, x);
                EXPECT_EQ(c.y, 19);
            }
    }
}

TEST(ClassQualityExport, RefusesBadArgumentsAndMarksPositionsOutside) {
    const varno::Classifier& clf = GlyphClassifier();
    const varno::Image img = ImageOf(Canvas(40, 30));
    const int n = clf.classCount();
    const ZLCArea inside = varno::rect(18, 14, 20, 16), outside = varno::rect(-50, -50, -40, -40);
    std::vector<double> q(static_cast<size_t>(n) + 1);
    struct Bad {
        const char* what;
        CLF clf;
        const ZLCArea* area;
        int first, count;
        double* out;
    } bad[] = {
        {"not a classifier", reinterpret_cast<CLF>(img.handle()), &inside, 0, n, q.data()},
        {"null area", clf.handle(), nullptr, 0, n, q.data()},
        {"no classes asked", clf.handle(), &inside, 0, 0, q.data()},
        {"beyond the classes", clf.handle(), &inside, 1, n, q.data()},
        {"negative first", clf.handle(), &inside, -1, 1, q.data()},
        {"null qualities", clf.handle(), &inside, 0, n, nullptr},
    };
    for (const Bad& b : bad) {
        ClearLastError();
        EXPECT_EQ(CLFClassQualities(b.clf, img.handle(), 0, b.area, b.first, b.count, b.out, nullptr, nullptr), 0) << b.what;
        EXPECT_NE(GetLastErrorCode(), 0) << b.what;
    }
    EXPECT_EQ(CLFClassQualities(clf.handle(), img.handle(), 0, &inside, 0, n, q.data(), nullptr, nullptr), 1);
    EXPECT_EQ(CLFClassQualities(clf.handle(), img.handle(), 5, &inside, 0, n, q.data(), nullptr, nullptr), 0);  // no plane 5
    ASSERT_EQ(CLFClassQualities(clf.handle(), img.handle(), 0, &outside, 0, n, q.data(), nullptr, nullptr), 1);
    for (int i = 0; i < n; ++i) EXPECT_EQ(q[static_cast<size_t>(i)], -2.0);
}

TEST(ClassQualityExport, ManyAreasInOneCallEqualOneAreaAtATime) {
    const varno::Classifier& clf = GlyphClassifier();
    Picture p = Canvas(90, 40);
    Draw(p, "ACDB", 15, 20);
    const varno::Image img = ImageOf(p);
    const int n = clf.classCount();
    ASSERT_GE(n, 2);
    struct Case {
        const char* what;
        varno::Area area;
    } cases[] = {
        {"on a character", varno::rect(14, 18, 17, 21)},
        {"one pixel", varno::rect(30, 19, 30, 19)},
        {"a wide area", varno::rect(20, 10, 60, 30)},
        {"outside the image", varno::rect(-50, -50, -40, -40)},
        {"across the left edge", varno::rect(-5, 15, 5, 25)},
        {"at the bottom right corner", varno::rect(84, 34, 89, 39)},
        {"a tilted area", varno::Area{40, 15, 46, 17, 38, 23}},
        {"not a number", varno::rect(std::nan(""), 10, 20, 20)},
        {"far beyond any image", varno::rect(-1e300, -1e300, 1e300, 1e300)},
    };
    std::vector<varno::Area> areas;
    for (const Case& c : cases) areas.push_back(c.area);
    // Through the C++ API, every class.
    const std::vector<std::vector<varno::ClassQuality>> all = varno::classQualities(clf, img, areas);
    ASSERT_EQ(all.size(), areas.size());
    bool someInside = false;
    for (size_t a = 0; a < areas.size(); ++a) {
        const std::vector<varno::ClassQuality> one = varno::classQualities(clf, img, areas[a]);
        ASSERT_EQ(all[a].size(), one.size()) << cases[a].what;
        for (size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(all[a][i].name, one[i].name) << cases[a].what;
            EXPECT_EQ(all[a][i].quality, one[i].quality) << cases[a].what << " " << one[i].name;
            EXPECT_EQ(all[a][i].x, one[i].x) << cases[a].what << " " << one[i].name;
            EXPECT_EQ(all[a][i].y, one[i].y) << cases[a].what << " " << one[i].name;
            someInside |= one[i].quality > -2;
        }
    }
    EXPECT_TRUE(someInside);
    for (const varno::ClassQuality& q : all[3]) EXPECT_EQ(q.quality, -2.0) << "outside: " << q.name;
    for (const varno::ClassQuality& q : all[7]) EXPECT_EQ(q.quality, -2.0) << "not a number: " << q.name;
    // The huge area holds every position the wide one does.
    for (size_t i = 0; i < all[8].size(); ++i) EXPECT_GE(all[8][i].quality, all[2][i].quality) << all[8][i].name;
    EXPECT_TRUE(varno::classQualities(clf, img, std::vector<varno::Area>{}).empty());

    // Through the C export, a range of classes that does not start at the first, without positions.
    const int count = n - 1, areaCount = static_cast<int>(areas.size());
    std::vector<double> q(static_cast<size_t>(areaCount * count));
    ASSERT_EQ(CLFClassQualitiesAreas(clf.handle(), img.handle(), 0, areas.data(), areaCount, 1, count, q.data(),
                                     nullptr, nullptr), 1);
    for (int a = 0; a < areaCount; ++a) {
        std::vector<double> one(static_cast<size_t>(count));
        ASSERT_EQ(CLFClassQualities(clf.handle(), img.handle(), 0, &areas[static_cast<size_t>(a)], 1, count,
                                    one.data(), nullptr, nullptr), 1);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(q[static_cast<size_t>(a * count + i)], one[static_cast<size_t>(i)]) << cases[a].what << " " << i;
    }
}

TEST(ClassQualityExport, ManyAreasRefusesBadArgumentsAndLeavesTheResults) {
    const varno::Classifier& clf = GlyphClassifier();
    const varno::Image img = ImageOf(Canvas(40, 30));
    const int n = clf.classCount();
    const ZLCArea two[] = {varno::rect(18, 14, 20, 16), varno::rect(10, 10, 12, 12)};
    std::vector<double> q(2 * static_cast<size_t>(n) + 1), x(q.size()), y(q.size());
    struct Bad {
        const char* what;
        CLF clf;
        int32_t plane;
        const ZLCArea* areas;
        int32_t areaCount, first, count;
        double* out;
    } bad[] = {
        {"not a classifier", reinterpret_cast<CLF>(img.handle()), 0, two, 2, 0, n, q.data()},
        {"null areas", clf.handle(), 0, nullptr, 2, 0, n, q.data()},
        {"null qualities", clf.handle(), 0, two, 2, 0, n, nullptr},
        {"no areas", clf.handle(), 0, two, 0, 0, n, q.data()},
        {"negative area count", clf.handle(), 0, two, -1, 0, n, q.data()},
        {"no classes asked", clf.handle(), 0, two, 2, 0, 0, q.data()},
        {"beyond the classes", clf.handle(), 0, two, 2, 1, n, q.data()},
        {"negative first", clf.handle(), 0, two, 2, -1, 1, q.data()},
        {"more results than an int32_t counts", clf.handle(), 0, two, INT32_MAX, 0, 2, q.data()},
        {"no plane 5", clf.handle(), 5, two, 2, 0, n, q.data()},
    };
    for (const Bad& b : bad) {
        std::fill(q.begin(), q.end(), 7.0);
        std::fill(x.begin(), x.end(), 7.0);
        ClearLastError();
        EXPECT_EQ(CLFClassQualitiesAreas(b.clf, img.handle(), b.plane, b.areas, b.areaCount, b.first, b.count, b.out,
                                         x.data(), y.data()), 0) << b.what;
        EXPECT_NE(GetLastErrorCode(), 0) << b.what;
        EXPECT_TRUE(std::all_of(q.begin(), q.end(), [](double v) { return v == 7.0; })) << b.what;
        EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](double v) { return v == 7.0; })) << b.what;
    }
}

TEST(Augmentation, CopiesMoveTheirMarksWithThePixels) {
    const varno::Classifier& clf = GlyphClassifier();
    Picture p = Canvas(120, 40);
    Draw(p, "ABCD", 30, 20);
    std::vector<varno::Mark> marks;
    for (int i = 0; i < 4; ++i) marks.push_back(varno::Mark{std::string(1, "ABCD"[i]), 30.0 + kPitch * i, 20.0});
    varno::Augmentation a;
    a.shift = 3;
    a.scale = 0.03;
    a.angleDegrees = 2;
    std::mt19937 rng(5);
    for (int k = 0; k < 4; ++k) {
        const auto [copy, moved] = varno::augment(ImageOf(p), marks, a, rng);
        ASSERT_EQ(moved.size(), marks.size());
        for (size_t i = 0; i < moved.size(); ++i) {
            // The mark's own class correlates well right at the moved mark.
            const varno::Area near = varno::rect(std::round(moved[i].x) - 1, std::round(moved[i].y) - 1,
                                                 std::round(moved[i].x) + 1, std::round(moved[i].y) + 1);
            for (const varno::ClassQuality& q : varno::classQualities(clf, copy, near))
                if (q.name == moved[i].name) {
                    EXPECT_GT(q.quality, 0.6) << k << " " << q.name;
                }
            EXPECT_GT(std::hypot(moved[i].x - marks[i].x, moved[i].y - marks[i].y), 0.0);
        }
    }

    varno::TrainingSet set(2.0, 0.5);
    varno::Augmentation more;
    more.copies = 2;
    more.noise = 4;
    more.blur = 1;
    EXPECT_EQ(varno::addMarkedImage(set, ImageOf(p), marks, varno::Window{-4, -4, 4, 4}, kPitch, 0, more), 0);
    EXPECT_EQ(set.imageCount(), 3);
    EXPECT_EQ(set.modelCount(), 4);
    EXPECT_EQ(set.instanceCount(), 12);
    EXPECT_EQ(set.models()[0].advance().first, kPitch);
}
