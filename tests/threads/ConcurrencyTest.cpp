// Several threads at once, each result compared with what one thread alone gets: searching,
// sub-pixel searching and reading with one shared classifier and with copies of it, sharing and
// releasing handles, each thread's own last error, filtering, correlating, and learning from sets
// of their own. Built under ThreadSanitizer in CI, where a data race fails the run.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "learn/LearnFixture.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using namespace learntest;
using testsupport::ClfHandle;
using testsupport::TestImage;

namespace {

// kLines are the training lines given to BuildSet; kTexts are rendered as search images and use
// only the letters A, B and C that the training lines teach.
const std::vector<std::string> kLines = {"ABCAB", "BCABC", "CABCA"};
const std::vector<std::string> kTexts = {"ABCCBA", "CCAABB", "BACBAC"};
// With 4 threads and 6 rounds, each thread takes image (t + r) % 3, so every thread visits each of
// the three images twice.
constexpr int kThreads = 4;
constexpr int kRounds = 6;

// What one pass over one text gives.
struct Outcome {
    // One field per call made in RunAll; the defaulted == compares every field exactly, doubles
    // included, so any difference from the single-thread run counts as a mismatch.
    double quality = 0, x = 0, y = 0, subX = 0, subY = 0;
    std::string best, token;
    int32_t all = 0;
    std::vector<uint8_t> filtered;
    double correlation = 0, cx = 0, cy = 0;
    bool operator==(const Outcome&) const = default;
};

// Runs each operation once on img and gathers the results; a failing call leaves its fields at
// their defaults, which then have to match in every run as well.
Outcome RunAll(CLF clf, IMG img, IMG templ) {
    Outcome o;
    ZLCArea area{};
    FullImageArea(img, &area);
    double ax = 0, ay = 0, q = 0;
    const char* name = nullptr;
    // best is set only when the search succeeds and reports a name, so a null name leaves it
    // empty.
    if (SearchOptimum(clf, img, 0, 1000, &area, &o.quality, &o.x, &o.y, &ax, &ay, &name) && name) o.best = name;
    SubpixelOptimum(clf, img, 0, 1000, &area, &q, &o.subX, &o.subY, &ax, &ay, &name);
    // start is a box of ±2 pixels around the first character; next is given as offsets -2..2
    // rather than image coordinates.
    const ZLCArea start = MakeRectArea(kFirstX - 2, kLineY - 2, kFirstX + 2, kLineY + 2);
    const ZLCArea next = MakeRectArea(-2, -2, 2, 2);
    // Zero-filled 16-byte buffer with a limit of 15 characters, leaving room for the terminating
    // zero.
    char token[16] = {};
    int32_t length = 0;
    ReadToken(clf, img, 0, 1000, &start, &next, 15, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &length,
              token);
    o.token = token;
    RESULTS list = nullptr;
    if (SearchAll(clf, img, 0, 1000, &area, 3, 100, &list)) o.all = SearchResultsCount(list);
    ReleaseResults(&list);
    TestImage filtered;
    if (FilterLow3x3(img, filtered.out())) o.filtered = filtered.Pixels();
    // A box of ±3 pixels around the second character, one pitch to the right of the first, where
    // templ is correlated.
    ZLCArea around = MakeRectArea(kFirstX + kPitch - 3, kLineY - 3, kFirstX + kPitch + 3, kLineY + 3);
    OptCorrelation(img, templ, 0, 0, 1000, &around, 1, &o.correlation, &o.cx, &o.cy);
    return o;
}

// Learns from the set and serialises the result, then overwrites the first copy of the
// creation-date text with '0' bytes, so that two learns made at different times compare equal; an
// empty vector means learning failed.
std::vector<uint8_t> LearntBytes(VTS set) {
    LearnParameters p = Parameters();
    ClfHandle clf;
    if (!LearnCLFFromVTS(set, "threads", &p, clf.out())) return {};
    std::vector<uint8_t> bytes = testsupport::SaveBlock(clf);
    const std::string date = CLFCreationDate(clf);
    auto at = std::search(bytes.begin(), bytes.end(), date.begin(), date.end());
    if (at != bytes.end()) std::fill_n(at, date.size(), '0');
    return bytes;
}

}  // namespace

TEST(Concurrency, ThreadsGetWhatOneThreadGets) {
    SetHandle set(BuildSet(kLines));
    LearnParameters p = Parameters();
    ClfHandle shared;
    ASSERT_EQ(LearnCLFFromVTS(set, "threads", &p, shared.out()), 1);
    std::vector<TestImage> images;
    for (const std::string& t : kTexts) images.push_back(LineImage(t));
    TestImage templ;
    const ZLCArea window = MakeRectArea(kFirstX - 3, kLineY - 3, kFirstX + 3, kLineY + 3);
    // The template is cut from the first image around the first character; the window spans
    // kFirstX-3..kFirstX+3, so origin (3, 3) puts its reference on the window's centre.
    ASSERT_EQ(CreateImageFromAreaView(images[0], &window, templ.out()), 1);
    SetImageOrigin(templ, 3, 3);

    // Reference results, computed on this thread before any worker starts.
    std::vector<Outcome> expected;
    for (const TestImage& img : images) expected.push_back(RunAll(shared, img, templ));
    const std::vector<uint8_t> learnt = LearntBytes(set);
    ASSERT_FALSE(learnt.empty());
    // Checks that the single-thread read gives back the rendered text, so the reference itself is
    // meaningful.
    ASSERT_EQ(expected[0].token, kTexts[0]);

    std::atomic<int> mismatches{0}, errorMixups{0}, learnMismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Everything is captured by reference except t, which each thread needs its own copy of.
        threads.emplace_back([&, t] {
            ClfHandle copy;
            // Each thread gets a copy of its own; odd rounds use a shared reference to the
            // original and even rounds use the copy, so both paths are compared with the same
            // expected results.
            if (!DuplicateCLF(shared, copy.out())) ++mismatches;
            for (int r = 0; r < kRounds; ++r) {
                const size_t i = static_cast<size_t>(t + r) % images.size();
                // A reference of its own on the shared classifier, released again.
                CLF mine = shared.get();
                if (!ShareClf(mine)) ++mismatches;
                if (!(RunAll((r % 2) ? mine : copy.get(), images[i], templ) == expected[i])) ++mismatches;
                ReleaseClf(&mine);
                // This thread's own report, untouched by the others'.
                const std::string function = t % 2 ? "ReadToken" : "SearchOptimum";
                // Odd threads call ReadToken with a null image and even threads call SearchOptimum
                // with null outputs; each call's failure should leave this thread's last error
                // naming exactly that function.
                if (t % 2)
                    ReadToken(shared, nullptr, 0, 1000, &window, &window, 3, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
                else
                    SearchOptimum(shared, images[i], 0, 1000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
                // Yields so the other threads can record their own errors before this thread reads
                // back its own.
                std::this_thread::yield();
                if (GetLastErrorFunction() == nullptr || function != GetLastErrorFunction()) ++errorMixups;
            }
            // Learning from a set of its own.
            SetHandle own(BuildSet(kLines));
            // A set built here in the thread must learn into the same bytes, date aside, as the
            // set built on the main thread.
            if (LearntBytes(own) != learnt) ++learnMismatches;
        });
    }
    // Joins every thread before the counters are read.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(errorMixups.load(), 0);
    EXPECT_EQ(learnMismatches.load(), 0);
}
