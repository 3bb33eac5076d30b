// The reading layer on small drawn lines: lines found anywhere without a hint, read across an
// unreadable character and a blank, split at a wide gap, and the same on many threads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlyphLines.h"
#include "varnoreading.hpp"

using namespace cpptest;

namespace {

// Text to draw with its first character centred at (x, y); later characters follow every kPitch
// pixels to the right.
struct Placed {
    std::string text;
    int x, y;
};

// One picture to read: its size, the lines drawn on it, and the texts readLines must return, with
// `what` naming the case in failure output.
struct LinesCase {
    const char* what;
    int width, height;
    std::vector<Placed> drawn;
    std::vector<std::string> expected;  // top to bottom
};

// Keeps only each line's text, in the order readLines returns them, so a case compares as one
// vector of strings.
std::vector<std::string> Texts(const std::vector<varno::Line>& lines) {
    std::vector<std::string> t;
    for (const varno::Line& l : lines) t.push_back(l.text);
    return t;
}

// The call to the header's Draw must be qualified: inside this namespace the unqualified name
// finds this overload first and hides cpptest::Draw.
Picture Draw(const LinesCase& c) {
    Picture p = Canvas(c.width, c.height);
    for (const Placed& d : c.drawn) cpptest::Draw(p, d.text, d.x, d.y);
    return p;
}

}  // namespace

TEST(ReadLines, FindsAndReadsLinesWithoutAHint) {
    // Some expectations differ from what is drawn: a smudge at the line's start is dropped
    // ("?ABCD" reads "ABCD"), a gap of five blanks splits one drawn line in two, and a single
    // character yields no line.
    const LinesCase cases[] = {
        {"one line off centre", 120, 50, {{"ABCDAB", 23, 31}}, {"ABCDAB"}},
        {"two lines", 120, 70, {{"DCBA", 41, 52}, {"ABCDAB", 13, 17}}, {"ABCDAB", "DCBA"}},
        {"unreadable character in the middle", 120, 40, {{"AB?CD", 15, 20}}, {"AB?CD"}},
        {"two unreadable characters", 140, 40, {{"AB??CDA", 15, 20}}, {"AB??CDA"}},
        {"a blank between words", 120, 40, {{"AB CD", 15, 20}}, {"AB CD"}},
        {"a wide gap makes two lines", 160, 40, {{"ABC     DCA", 15, 20}}, {"ABC", "DCA"}},
        {"unreadable first character", 120, 40, {{"?ABCD", 15, 20}}, {"ABCD"}},
        {"a lone character is no line", 120, 40, {{"A", 50, 20}}, {}},
        {"nothing drawn", 80, 40, {}, {}},
    };
    const varno::Classifier& clf = GlyphClassifier();
    for (const LinesCase& c : cases) {
        const Picture p = Draw(c);
        // p is declared before img in the same iteration, so the pixels img is built from stay
        // alive while it is read.
        const varno::Image img = varno::Image::view(p.data(), p.width, p.height, p.stride);
        EXPECT_EQ(Texts(varno::readLines(clf, img)), c.expected) << c.what;
    }
}

TEST(ReadLines, CharactersCarryPositionQualityAndTheMissedPlace) {
    const varno::Classifier& clf = GlyphClassifier();
    Picture p = Canvas(120, 40);
    Draw(p, "AB?CD", 15, 20);
    const std::vector<varno::Line> lines = varno::readLines(clf, ImageOf(p));
    ASSERT_EQ(lines.size(), 1u);
    const varno::Line& l = lines[0];
    ASSERT_EQ(l.characters.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // Character i should lie within a pixel of its drawn centre, e.g. the smudge at i = 2 near
        // x = 35.
        EXPECT_NEAR(l.characters[i].x, 15 + 10.0 * i, 1.0) << i;
        EXPECT_NEAR(l.characters[i].y, 20, 1.0) << i;
        EXPECT_EQ(l.characters[i].missed, i == 2) << i;
        if (i != 2) {
            EXPECT_GT(l.characters[i].correlation, 0.8) << i;
        }
    }
    EXPECT_EQ(l.characters[2].quality, 0);
    EXPECT_EQ(l.advanceX, kPitch);

    Picture clean = Canvas(120, 40);
    Draw(clean, "ABDCD", 15, 20);
    const std::vector<varno::Line> cleanLines = varno::readLines(clf, ImageOf(clean));
    ASSERT_EQ(cleanLines.size(), 1u);
    EXPECT_GT(cleanLines[0].confidence, 0.8);
    // The clean line is the same length with every place readable, so the gap in confidence comes
    // from the one missed place.
    EXPECT_LT(l.confidence, cleanLines[0].confidence * 0.85);  // one position in five not read

    varno::ReadOptions drop;
    // An empty missing text leaves the missed place out of the line's text instead of marking it.
    drop.missing = "";
    EXPECT_EQ(varno::readLines(clf, ImageOf(p), drop)[0].text, "ABCD");
    varno::ReadOptions strict;
    // With no missed place allowed, the line breaks at the smudge into two lines.
    strict.maxMissed = 0;
    EXPECT_EQ(Texts(varno::readLines(clf, ImageOf(p), strict)), (std::vector<std::string>{"AB", "CD"}));
    varno::ReadOptions area;
    // The area reaches x = 36, covering only the centres 15, 25 and 35, yet the whole line is
    // still read to its end.
    area.area = varno::rect(0, 0, 36, 39);
    EXPECT_EQ(Texts(varno::readLines(clf, ImageOf(p), area)), (std::vector<std::string>{"AB?CD"}));
}

TEST(ReadLines, BatchReaderGivesWhatOneThreadGives) {
    const varno::Classifier& clf = GlyphClassifier();
    const char* texts[] = {"ABCD", "DCBA", "AB?CD", "BBAA", "CADB", "DDCCA", "AC BD", "BADC"};
    std::vector<varno::Image> images;
    // Positions vary with i: x from 12 to 18, y from 14 to 32, so each line stays inside the
    // 120x50 canvas.
    for (int i = 0; i < 24; ++i) {
        Picture p = Canvas(120, 50);
        Draw(p, texts[i % 8], 12 + i % 7, 14 + i % 19);
        images.push_back(ImageOf(p));
    }
    for (int threads : {1, 2, 3}) {
        const varno::BatchReader reader(clf, threads);
        EXPECT_EQ(reader.threads(), threads);
        const std::vector<std::vector<varno::Line>> all = varno::readLines(reader, images);
        ASSERT_EQ(all.size(), images.size());
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(Texts(all[i]), Texts(varno::readLines(clf, images[i]))) << i;
            ASSERT_EQ(all[i].size(), 1u) << i;
            EXPECT_EQ(all[i][0].text, texts[i % 8]) << i;
        }
        // Both readers get the whole image as the first area and a window of -2..2 around it as
        // the second.
        const auto tokens = reader.read(images, varno::rect(0, 0, 119, 49), varno::rect(-2, -2, 2, 2));
        for (size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(tokens[i].text, clf.read(images[i], varno::rect(0, 0, 119, 49), varno::rect(-2, -2, 2, 2)).text);
    }
    const varno::BatchReader reader(clf, 2);
    // An exception thrown for one item of forEach must reach the caller.
    EXPECT_THROW(reader.forEach(10, [](const varno::Classifier&, size_t i) {
                     if (i == 7) throw std::runtime_error("item 7");
                 }),
                 std::runtime_error);
}
