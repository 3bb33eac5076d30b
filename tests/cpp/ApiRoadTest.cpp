// The main road through the C++ API: images from files, caller memory and views; a training set
// built through borrowed children; learning; the classifier's searches, reading, files and bytes.
#include <cstdio>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GlyphLines.h"

using namespace cpptest;

TEST(ApiRoad, LearnsSearchesAndReadsDrawnLines) {
    const varno::Classifier& clf = GlyphClassifier();
    EXPECT_EQ(clf.classCount(), 4);
    // Two orders of the same four letters, so a reading cannot pass by order alone.
    for (const std::string text : {"ABCDDCBA", "DDAACCBB"}) {
        const Picture p = LinePicture(text);
        const varno::Image img = varno::Image::view(p.data(), p.width, p.height, p.stride);
        const varno::Token t = clf.read(img, varno::rect(8, 8, 12, 12), varno::rect(-2, -2, 2, 2));
        EXPECT_EQ(t.text, text);
        ASSERT_EQ(t.characters.size(), text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(t.characters[i].name, std::string(1, text[i]));
            // The check expects the i-th glyph centred near x = 10 + 10 * i on row 10.
            EXPECT_NEAR(t.characters[i].x, 10 + 10.0 * i, 1.0);
            EXPECT_NEAR(t.characters[i].y, 10, 1.0);
            EXPECT_GT(t.characters[i].quality, 0);
            EXPECT_EQ(t.characters[i].advanceX, kPitch);
        }
        EXPECT_TRUE(clf.verify(img, varno::rect(8, 8, 12, 12), varno::rect(-2, -2, 2, 2), text).matches);
        // One extra character makes verify fail, so verify checks the length and not just a
        // matching prefix.
        EXPECT_FALSE(clf.verify(img, varno::rect(8, 8, 12, 12), varno::rect(-2, -2, 2, 2), text + "A").matches);
    }
}

TEST(ApiRoad, SearchesGiveTheDrawnCharacterWhereItIs) {
    const varno::Classifier& clf = GlyphClassifier();
    Picture p = Canvas(60, 40);
    Draw(p, "C", 31, 17);
    const varno::Image img = varno::Image::view(p.data(), p.width, p.height, p.stride);
    // Four search forms, including classify at the drawn point, must each find the single C within
    // one pixel.
    for (auto found : {clf.search(img), clf.searchFirst(img), clf.subpixel(img), clf.classify(img, 31, 17)}) {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->name, "C");
        EXPECT_NEAR(found->x, 31, 1.0);
        EXPECT_NEAR(found->y, 17, 1.0);
    }
    // Blank ground at (5, 5) holds no glyph, so classify yields no value.
    EXPECT_FALSE(clf.classify(img, 5, 5).has_value());
    const std::vector<varno::Hit> all = clf.searchAll(img);
    ASSERT_FALSE(all.empty());
    for (const varno::Hit& h : all) EXPECT_EQ(h.name, "C");
    varno::SearchOptions left;
    // The area reaches only to column 20, left of the glyph drawn at 31, so the search finds
    // nothing.
    left.area = varno::rect(0, 0, 20, 39);
    EXPECT_FALSE(clf.search(img, left).has_value());
}

TEST(ApiRoad, ClassifierFilesBytesAndCopiesReadAlike) {
    const varno::Classifier& clf = GlyphClassifier();
    const std::string path = ::testing::TempDir() + "api_road.clf";
    clf.save(path);
    const varno::Classifier loaded = varno::Classifier::load(path);
    std::remove(path.c_str());
    const std::vector<uint8_t> bytes = clf.toBytes();
    const varno::Classifier fromBytes = varno::Classifier::fromBytes(bytes);
    const std::vector<uint8_t> again = fromBytes.toBytes();
    // Only bytes written by a classifier that was itself read from bytes are expected to reproduce
    // exactly, so the comparison starts from again and not from clf's own bytes.
    EXPECT_EQ(varno::Classifier::fromBytes(again).toBytes(), again);
    const varno::Classifier copy = clf.duplicate();
    const Picture p = LinePicture("DBCA");
    const varno::Image img = ImageOf(p);
    // A saved-and-loaded, a byte-read and a duplicated classifier must all read the line as the
    // original does.
    for (const varno::Classifier* c : {&loaded, &fromBytes, &copy})
        EXPECT_EQ(c->read(img, varno::rect(8, 8, 12, 12), varno::rect(-2, -2, 2, 2)).text, "DBCA");
    EXPECT_EQ(clf.learnOptions().featuresPerClass, 20);
}

TEST(ApiRoad, TrainingSetKeepsItsChildrenAndRoundTrips) {
    // Two lines of four glyphs give 8 instances, and the letters A, B and C give 3 models. A
    // appears twice in ABCA and once in BCAB, hence its 3 instances.
    varno::TrainingSet set = GlyphSet({"ABCA", "BCAB"});
    EXPECT_EQ(set.imageCount(), 2);
    EXPECT_EQ(set.modelCount(), 3);
    EXPECT_EQ(set.instanceCount(), 8);
    const std::vector<varno::TrainingModel> models = set.models();
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].name(), "A");
    EXPECT_EQ(models[0].window().right, 4);
    EXPECT_EQ(models[0].advance().first, kPitch);
    EXPECT_EQ(models[0].instanceCount(), 3);
    const varno::TrainingInstance first = models[0].instance(0);
    EXPECT_EQ(first.model().name(), "A");
    EXPECT_EQ(first.image().index(), 0);
    // The window runs from -4 to 4, so the patch is 4 - (-4) + 1 = 9 pixels wide.
    EXPECT_EQ(first.patch().width(), 9);

    const std::vector<uint8_t> bytes = set.toBytes();
    varno::TrainingSet back = varno::TrainingSet::fromBytes(bytes);
    // A set read from bytes writes the same bytes again.
    EXPECT_EQ(back.toBytes(), bytes);
    const std::string path = ::testing::TempDir() + "api_road.vts";
    set.save(path);
    EXPECT_EQ(varno::TrainingSet::load(path).instanceCount(), 8);
    std::remove(path.c_str());
}

TEST(ApiRoad, AddInstanceReportsTheCorrelationAndRefusesPoorMarks) {
    varno::TrainingSet set(2.0, 0.9);
    Picture p = Canvas(60, 21);
    // With the 10-pixel spacing the checks below assume, this draws A at x 10, a blank, A at x 30
    // and the non-glyph '?' at x 40.
    Draw(p, "A A?", 10, 10);
    varno::TrainingImage page = set.addImage(ImageOf(p));
    set.addModel(page, "A", 10, 10, varno::Window{-4, -4, 4, 4});
    // The mark is one pixel off, and the outcome moves it to the best match at (30, 10).
    const varno::InstanceOutcome good = set.addInstance(page, "A", 31, 11);  // one pixel off the glyph
    EXPECT_TRUE(good.accepted);
    EXPECT_GT(good.correlation, 0.9);
    EXPECT_NEAR(good.x, 30, 0.01);
    EXPECT_NEAR(good.y, 10, 0.01);
    ASSERT_TRUE(good.instance.has_value());
    EXPECT_NEAR(good.instance->x(), 30, 0.01);
    // The mark at the '?' correlates below the set's 0.9, so it is refused and no instance is
    // added.
    const varno::InstanceOutcome poor = set.addInstance(page, "A", 40, 10);  // the smudge
    EXPECT_FALSE(poor.accepted);
    EXPECT_LT(poor.correlation, 0.9);
    EXPECT_FALSE(poor.instance.has_value());
    // The instance count is 2: the model's own mark and the good one.
    EXPECT_EQ(set.instanceCount(), 2);
    // forceInstance keeps a poor mark at the position given instead of refusing it.
    const varno::InstanceOutcome forced = set.forceInstance(page, "A", 40, 10);
    EXPECT_TRUE(forced.accepted);
    EXPECT_LT(forced.correlation, 0.9);  // the smudge, taken all the same
    EXPECT_NEAR(forced.instance->x(), 40, 0.01);  // where it was marked
    EXPECT_EQ(set.correlationParameters(), std::make_pair(2.0, 0.9));  // the set's own again
    try {
        set.addInstance(page, "Z", 10, 10);
        FAIL() << "no model is named Z";
    } catch (const varno::Error& e) {
        EXPECT_EQ(e.function(), "NewVTSInstance");
    }
}

TEST(ApiRoad, InterleavedPixelsCopyIntoPlanes) {
    // Three planes of 4 x 2 pixels, a pixel every 4 bytes (a padding byte), rows 20 bytes apart.
    std::vector<uint8_t> bgrx(40, 0xEE);
    // Sample value 100 * p + 10 * y + x. For example, plane 2 at x 1, y 1 sits at byte 20 + 4 + 2
    // = 26 and holds 211.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int p = 0; p < 3; ++p) bgrx[y * 20 + x * 4 + p] = static_cast<uint8_t>(100 * p + 10 * y + x);
    // The fourth byte of each pixel and the last 4 bytes of each 20-byte row keep 0xEE and must
    // never reach a plane.
    const varno::Image img = varno::Image::copyOfInterleaved(bgrx.data(), 4, 2, 3, 20, 4);
    ASSERT_EQ(img.planes(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(img.toVector(p), (std::vector<uint8_t>{uint8_t(100 * p), uint8_t(100 * p + 1), uint8_t(100 * p + 2),
                                                         uint8_t(100 * p + 3), uint8_t(100 * p + 10), uint8_t(100 * p + 11),
                                                         uint8_t(100 * p + 12), uint8_t(100 * p + 13)}));
}

TEST(ApiRoad, OneClassifierSearchedFromManyThreadsGivesOneThreadsResults) {
    const varno::Classifier& clf = GlyphClassifier();
    std::vector<varno::Image> images;
    for (const char* text : {"ABCD", "DCBA", "CADB", "BDAC"}) images.push_back(ImageOf(LinePicture(text)));
    std::vector<std::string> expected;
    // Expected texts come from single-threaded reads, so the threads are compared against a plain
    // run.
    for (const varno::Image& img : images) expected.push_back(clf.read(img, varno::rect(8, 8, 12, 12), varno::rect(-2, -2, 2, 2)).text);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 25; ++k) {
                // Thread t starts at image t, so at any moment the threads read different images
                // of the same classifier.
                const size_t i = static_cast<size_t>(t + k) % images.size();
                // A mismatch adds 1 through the bool, so one count covers all 100 reads.
                wrong += clf.read(images[i], varno::rect(8, 8, 12, 12), varno::rect(-2, -2, 2, 2)).text != expected[i];
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ApiRoad, LearningReportsProgressAndCancels) {
    const varno::TrainingSet set = GlyphSet(GlyphLines());
    varno::LearnOptions o = GlyphOptions();
    int calls = 0, lastCount = 0;
    o.progress = [&](const varno::LearnProgress& p) {
        ++calls;
        lastCount = p.instanceCount;
        // Returning true lets learning go on.
        return true;
    };
    varno::learn(set, o);
    EXPECT_GT(calls, 0);
    // The last report carries the set's full instance count.
    EXPECT_EQ(lastCount, set.instanceCount());

    o.progress = [](const varno::LearnProgress&) { return false; };
    try {
        varno::learn(set, o);
        FAIL() << "a progress callback answering false cancels learning";
    } catch (const varno::Error& e) {
        // A false answer ends learning with the kCancelled code.
        EXPECT_EQ(e.code(), varno::kCancelled);
    }
    std::atomic<bool> cancel{true};
    o.progress = nullptr;
    // A cancel flag already set stops learning even without a progress callback.
    o.cancel = &cancel;
    EXPECT_THROW(varno::learn(set, o), varno::Error);
    o.cancel = nullptr;
    o.progress = [](const varno::LearnProgress&) -> bool { throw std::runtime_error("from the callback"); };
    // An exception thrown by the callback reaches the caller as itself, not as a varno::Error.
    EXPECT_THROW(varno::learn(set, o), std::runtime_error);
    EXPECT_EQ(set.instanceCount(), 24);  // left as it was
}
