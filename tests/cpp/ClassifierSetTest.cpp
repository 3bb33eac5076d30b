// ClassifierSet: learnt from a few drawn samples per class, a position's class by its best samples'
// correlation (checked against every classifier's own class qualities), the windows that split a
// sample, the file round trip, and the faults of samples and files.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlyphLines.h"
#include "varnosamples.hpp"

using namespace cpptest;

namespace {

// One glyph centred at (10, 10) of a 21x21 picture, its ink pixel number `gap` (in reading order)
// left out, so every sample of a class differs a little from the others.
varno::Image Sample(char c, int gap) {
    Picture p = Canvas(21, 21);
    Draw(p, std::string(1, c), 10, 10);
    // The && stops seen from counting ground pixels, so gap indexes ink pixels only. A gap past
    // the last ink pixel leaves the glyph whole.
    int seen = 0;
    for (int y = 7; y <= 13; ++y)
        for (int x = 7; x <= 13; ++x) {
            uint8_t& v = p.pixels[static_cast<size_t>(y * p.stride + x)];
            if (v == kInk && seen++ == gap) v = kGround;
        }
    return ImageOf(p);
}

std::vector<varno::MarkedSample> Samples(int perClass) {
    std::vector<varno::MarkedSample> out;
    for (char c : std::string("ABCD"))
        for (int k = 0; k < perClass; ++k) out.push_back({Sample(c, 3 * k), std::string(1, c), 10, 10});
    return out;
}

varno::SampleSetOptions Options(std::vector<varno::Window> windows) {
    varno::SampleSetOptions o;
    o.windows = std::move(windows);
    o.advanceX = kPitch;
    o.learn = GlyphOptions();
    return o;
}

const varno::ClassifierSet& LearntSet() {
    static const varno::ClassifierSet s =
        varno::ClassifierSet::learn(Samples(3), Options(varno::SampleSetOptions::parts({-4, -4, 4, 4})));
    return s;
}

void ExpectError(const std::function<void()>& f, const std::string& part, const char* what) {
    try {
        f();
        ADD_FAILURE() << what << ": no error";
    } catch (const varno::Error& e) {
        // Only a substring of what() must match, so messages may carry more context.
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << what << ": " << e.what();
    }
}

varno::SampleClassifyOptions NoBest() {
    varno::SampleClassifyOptions o;
    // best = 0 is invalid and exists only to make classQualities refuse it.
    o.best = 0;
    return o;
}

}  // namespace

TEST(ClassifierSet, ClassifiesUnseenSamplesOfEveryClass) {
    const varno::ClassifierSet& set = LearntSet();
    EXPECT_EQ(set.perSample(), 6);
    EXPECT_EQ(set.classifiers().size(), 3u * 6u);
    EXPECT_EQ(set.classNames(), (std::vector<std::string>{"A", "B", "C", "D"}));
    for (char c : std::string("ABCD")) {
        const std::optional<varno::Hit> h = set.classify(Sample(c, 13), 10, 10);
        ASSERT_TRUE(h) << c;
        EXPECT_EQ(h->name, std::string(1, c));
        EXPECT_GT(h->quality, 0.8) << c;
        EXPECT_LE(h->quality, 1.0) << c;
        EXPECT_EQ(h->advanceX, kPitch);
        EXPECT_NEAR(h->x, 10, 1) << c;
        EXPECT_NEAR(h->y, 10, 1) << c;
    }
    // The filter leaves the other classes; a score below minQuality is no class.
    varno::SampleClassifyOptions notA;
    notA.filter.allowed = {"B", "C", "D"};
    const std::optional<varno::Hit> other = set.classify(Sample('A', 13), 10, 10, notA);
    ASSERT_TRUE(other);
    EXPECT_NE(other->name, "A");
    varno::SampleClassifyOptions strict;
    strict.minQuality = 1.01;
    EXPECT_FALSE(set.classify(Sample('A', 13), 10, 10, strict));
    EXPECT_FALSE(set.classify(ImageOf(Canvas(21, 21)), 10, 10));  // blank ground correlates with nothing
}

TEST(ClassifierSet, ScoresAreTheMeanOfTheBestSamplesOverTheirWindows) {
    // Two adopted classifiers: as one round of two windows a class scores the mean of its two
    // correlations; as two rounds of one window, its better one, or the mean of both with best = 2.
    const varno::Classifier& one = GlyphClassifier();
    const varno::Classifier two = varno::learn(GlyphSet({"DCBA", "ABCD", "CADB"}), GlyphOptions());
    const varno::Image img = Sample('B', 5);
    const varno::Area at = varno::rect(9, 9, 11, 11);
    const std::vector<varno::ClassQuality> q1 = varno::classQualities(one, img, at), q2 = varno::classQualities(two, img, at);
    auto quality = [](const std::vector<varno::ClassQuality>& q, const std::string& name) {
        return std::find_if(q.begin(), q.end(), [&](const varno::ClassQuality& c) { return c.name == name; })->quality;
    };
    std::vector<varno::Classifier> pair;
    pair.push_back(one.duplicate());
    pair.push_back(two.duplicate());
    const varno::ClassifierSet windows(std::move(pair), 2);
    // A moved-from vector is valid but unspecified, so it is cleared before reuse.
    pair.clear();
    pair.push_back(one.duplicate());
    pair.push_back(two.duplicate());
    const varno::ClassifierSet rounds(std::move(pair), 1);
    varno::SampleClassifyOptions near, bestTwo;
    // Radius 1 around (10, 10) covers the same 9..11 area used for q1 and q2, so the scores are
    // directly comparable.
    near.radius = bestTwo.radius = 1;
    bestTwo.best = 2;
    for (const std::string name : {"A", "B", "C", "D"}) {
        const double a = quality(q1, name), b = quality(q2, name);
        EXPECT_DOUBLE_EQ(quality(windows.classQualities(img, 10, 10, near), name), (a + b) / 2) << name;
        EXPECT_DOUBLE_EQ(quality(rounds.classQualities(img, 10, 10, near), name), std::max(a, b)) << name;
        EXPECT_DOUBLE_EQ(quality(rounds.classQualities(img, 10, 10, bestTwo), name), (a + b) / 2) << name;
    }
}

TEST(ClassifierSet, PartsSplitTheWindowIntoHalvesAndMiddleBands) {
    struct Case {
        varno::Window window;
        // Parts come in the order top half, bottom half, left half, right half, horizontal middle
        // band, vertical middle band.
        std::vector<varno::Window> parts;
    } cases[] = {
        {{-12, -12, 11, 11},
         {{-12, -12, 11, -1}, {-12, 0, 11, 11}, {-12, -12, -1, 11}, {0, -12, 11, 11}, {-12, -6, 11, 5}, {-6, -12, 5, 11}}},
        {{-4, -3, 4, 3}, {{-4, -3, 4, 0}, {-4, 1, 4, 3}, {-4, -3, 0, 3}, {1, -3, 4, 3}, {-4, -2, 4, 2}, {-2, -3, 2, 3}}},
    };
    for (const Case& c : cases) {
        const std::vector<varno::Window> got = varno::SampleSetOptions::parts(c.window);
        ASSERT_EQ(got.size(), c.parts.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].left, c.parts[i].left) << i;
            EXPECT_EQ(got[i].top, c.parts[i].top) << i;
            EXPECT_EQ(got[i].right, c.parts[i].right) << i;
            EXPECT_EQ(got[i].bottom, c.parts[i].bottom) << i;
        }
    }
}

TEST(ClassifierSet, AFileGivesBackTheSameSet) {
    const varno::ClassifierSet& set = LearntSet();
    const std::string path = ::testing::TempDir() + "glyphs.clfset";
    set.save(path);
    const varno::ClassifierSet back = varno::ClassifierSet::load(path);
    std::remove(path.c_str());
    // Reading a classifier block stores a class's pair count in both of its count fields, where
    // learning keeps the graph's own count in the first; so the bytes are compared from the first
    // reading on.
    EXPECT_EQ(varno::ClassifierSet::fromBytes(back.toBytes().data(), back.toBytes().size()).toBytes(), back.toBytes());
    EXPECT_EQ(back.classifiers().size(), set.classifiers().size());
    EXPECT_EQ(back.perSample(), set.perSample());
    const varno::Image img = Sample('C', 2);
    const auto a = set.classQualities(img, 10, 10), b = back.classQualities(img, 10, 10);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].quality, b[i].quality) << a[i].name;
}

TEST(ClassifierSet, BadSamplesAndBadFilesAreRefusedByName) {
    const std::vector<uint8_t> good = LearntSet().toBytes();
    auto edited = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        // Overwrites bytes of a good set file at a given offset, keeping its length.
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    std::vector<uint8_t> damaged = good;
    // After the 16-byte header come 8 bytes of size for each of the 18 classifiers, so the first
    // block starts at byte 160.
    const size_t firstBlock = 16 + 8 * 18;
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(firstBlock), damaged.begin() + static_cast<std::ptrdiff_t>(firstBlock + 64), 0xA5);
    auto truncated = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    struct FileCase {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } files[] = {
        {"empty", {}, "does not start with VZLCSET1"},
        {"another magic", edited(0, {'V', 'Z', 'L', 'C', 'S', 'E', 'T', '2'}), "does not start with VZLCSET1"},
        {"index cut short", truncated(12), "index is truncated"},
        {"no classifiers", edited(8, {0, 0, 0, 0}), "holds no classifiers"},
        {"rounds that do not divide", edited(12, {4, 0, 0, 0}), "do not make rounds of 4"},
        {"sizes cut short", truncated(40), "index is truncated"},
        {"a block cut short", truncated(good.size() - 1), "the file holds"},
        {"bytes after the last block", longer, "the file holds"},
        {"a block larger than the file", edited(16, {0, 0, 0, 0, 0, 0, 0, 1}), "larger than the file"},
        {"a damaged classifier block", damaged, "classifier 0 of the set"},
    };
    for (const FileCase& c : files)
        ExpectError([&] { varno::ClassifierSet::fromBytes(c.bytes.data(), c.bytes.size()); }, c.message, c.what);
    ExpectError([] { varno::ClassifierSet::load(::testing::TempDir() + "no-such.clfset"); }, "cannot open", "missing file");

    const varno::SampleSetOptions whole = Options({{-4, -4, 4, 4}});
    std::vector<varno::MarkedSample> noImage = Samples(1);
    // Samples(1) gives one sample per class, so sample 2 is the C.
    noImage[2].image = varno::Image();
    std::vector<varno::MarkedSample> noName = Samples(1);
    noName[1].name.clear();
    struct LearnCase {
        const char* what;
        std::vector<varno::MarkedSample> samples;
        varno::SampleSetOptions options;
        const char* message;
    } learns[] = {
        {"no samples", {}, whole, "no samples"},
        {"a sample without an image", std::move(noImage), whole, "sample 2 has no image"},
        {"a sample without a name", std::move(noName), whole, "sample 1 has no class name"},
        {"no window", Samples(1), Options({}), "no window"},
        {"an empty window", Samples(1), Options({{-4, -4, 4, 4}, {2, 0, 1, 3}}), "a window is empty"},
        {"a window on blank ground only", Samples(2), Options({{-4, -4, 4, 4}, {-10, -10, -8, -8}}), "round 0, window 1: "},
    };
    for (const LearnCase& c : learns) ExpectError([&] { varno::ClassifierSet::learn(c.samples, c.options); }, c.message, c.what);
    ExpectError([] { varno::ClassifierSet::learn(Samples(1), Options({{-4, -4, 4, 4}})).classQualities(Sample('A', 0), 10, 10, NoBest()); },
                "best must be at least 1", "best 0");
    // A default-built set has no classifiers, and writing it is refused.
    ExpectError([] { varno::ClassifierSet().toBytes(); }, "the classifier set is empty", "an empty set written");
}
