// Ownership and errors of the C++ layer: every handle released exactly once (moves, shares, views,
// borrowed children that outlive their set object), every failure thrown with its report, and the
// training set's own lock.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GlyphLines.h"
#include "VUVido.h"

using namespace cpptest;

namespace {

// Objects of the object library that a block of code leaves alive.
int64_t Leftover(const std::function<void()>& block) {
    // Counts live objects before and after, so a block that creates and frees the same number of
    // objects yields 0.
    const int64_t before = LiveObjectCount();
    block();
    return LiveObjectCount() - before;
}

}  // namespace

TEST(ApiOwnership, EveryHandleIsReleasedOnce) {
    // A static built inside a counted block would count as a leftover, so the shared classifier is
    // fetched first.
    const varno::Classifier& clf = GlyphClassifier();  // made before counting
    EXPECT_EQ(Leftover([&] {
                  varno::Image a = varno::Image::create(8, 8);
                  IMG h = a.handle();
                  varno::Image b = std::move(a);
                  // A moved-from image is empty and tests false, so only b may release the handle.
                  EXPECT_FALSE(a);
                  EXPECT_EQ(b.handle(), h);
                  varno::Image c = varno::Image::share(h);  // two owners
                  // Emptying b drops one owner, and c keeps the object alive, which IsImage
                  // confirms.
                  b = varno::Image();
                  EXPECT_EQ(IsImage(h), 1);
                  EXPECT_EQ(c.width(), 8);
                  // After release, c no longer frees the object. The explicit ReleaseHandle is
                  // then the last owner, and IsImage turns 0.
                  IMG released = c.release();  // handed to the caller
                  EXPECT_EQ(ReleaseHandle(&released), 1);
                  EXPECT_EQ(IsImage(h), 0);
              }),
              0);
    EXPECT_EQ(Leftover([&] {
                  varno::Classifier copy = clf.duplicate();
                  varno::Classifier moved = std::move(copy);
                  // Assigning over moved must free the copy it held, otherwise Leftover would
                  // report 1.
                  moved = clf.duplicate();  // the first copy goes here
                  const Picture p = LinePicture("ABC");
                  const varno::Image img = varno::Image::view(p.data(), p.width, p.height, p.stride);
                  varno::ResultList all = moved.searchAllList(img);
                  EXPECT_GT(all.size(), 0u);
                  for (const varno::Hit& h : all) EXPECT_FALSE(h.name.empty());
                  EXPECT_EQ(moved.read(img, varno::rect(8, 8, 12, 12), varno::rect(-2, -2, 2, 2)).text, "ABC");
                  // Filtering a view gives an owning image, not another view of the caller's
                  // memory.
                  EXPECT_FALSE(varno::filter::low3x3(img).isView());
              }),
              0);
}

TEST(ApiOwnership, BorrowedChildrenKeepTheirSetAlive) {
    EXPECT_EQ(Leftover([] {
                  std::optional<varno::TrainingModel> model;
                  {
                      varno::TrainingSet set = GlyphSet({"ABCA"});
                      // The model outlives the inner scope's set object. A zero Leftover shows the
                      // set is freed once the model goes too.
                      model = set.model(1);
                  }  // the set object is gone; the set lives while a child needs it
                  EXPECT_EQ(model->name(), "B");
                  // An instance leads back to its model, so a child chain also keeps the set
                  // alive.
                  EXPECT_EQ(model->instance(0).model().name(), "B");
              }),
              0);
}

TEST(ApiOwnership, TrainingSetCallsFromTwoThreadsWaitForEachOther) {
    varno::TrainingSet set(2.0, 0.5);
    const Picture p = LinePicture("ABCD");
    constexpr int kPerThread = 40;
    // Each thread adds kPerThread pages, one model on the first page and instances on the rest,
    // and serialises the set after every edit.
    auto work = [&](const std::string& name) {
        for (int i = 0; i < kPerThread; ++i) {
            varno::TrainingImage page = set.addImage(ImageOf(p));
            if (i == 0) set.addModel(page, name, 10, 10, varno::Window{-4, -4, 4, 4});
            else set.addInstance(page, name, 10, 10);
            set.toBytes();  // reads the whole set while the other thread edits it
        }
    };
    // The two threads use different model names, so each keeps its own model and the expected
    // model count is 2.
    std::thread other(work, "A");
    work("A2");
    other.join();
    EXPECT_EQ(set.imageCount(), 2 * kPerThread);
    EXPECT_EQ(set.modelCount(), 2);
    // Each thread makes one addModel and 39 addInstance calls, 80 calls in all. The count of 80
    // therefore holds only if addModel also records its mark as an instance and no edit is lost
    // between the threads.
    EXPECT_EQ(set.instanceCount(), 2 * kPerThread);
}

TEST(ApiErrors, EveryFailureThrowsItsReport) {
    const std::vector<uint8_t> junk(40, 0x5A);
    const varno::Image wide = varno::Image::create(8, 8, 1, 16);
    const varno::Image img = ImageOf(LinePicture("AB"));
    // A code of 0 asks only for some nonzero code, for damaged bytes whose code the test does not
    // pin down.
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t code;
        const char* function;
    };
    const Case cases[] = {
        {"missing image file", [] { varno::Image::load("/nonexistent/x.png"); }, ZLC_E_FILE, "LoadImageFile"},
        {"image size", [] { varno::Image::create(0, 5); }, ZLC_E_INVALIDARG, "CreateImage"},
        {"view stride", [] { uint8_t b[4] = {}; varno::Image::view(b, 4, 1, 3); }, ZLC_E_INVALIDARG, "CreateImageView"},
        {"pixel outside", [&] { img.pixel(500, 0); }, ZLC_E_INVALIDARG, "ReadPixel"},
        {"write to a view", [] { uint8_t b[4] = {}; varno::Image::view(b, 2, 2, 2).setPixel(0, 0, 1); }, ZLC_E_STATE,
         "WritePixel"},
        {"missing classifier", [] { varno::Classifier::load("/nonexistent/x.clf"); }, VARNO_E_FILE, "LoadCLFFile_native"},
        {"damaged classifier bytes", [&] { varno::Classifier::fromBytes(junk); }, 0, "MemoryToCLF"},
        {"empty classifier", [&] { varno::Classifier().search(img); }, VARNO_E_INVALIDARG, "SearchOptimum"},
        {"search plane", [&] { varno::SearchOptions o; o.plane = 3; GlyphClassifier().search(img, o); }, VARNO_E_PLANE,
         "Varno::Search::CVarnoClassifier::_GetSearchData"},
        {"negative trigger", [] { GlyphClassifier().duplicate().setTrigger(0); }, VARNO_E_INVALIDARG, "SetCLFTrigger"},
        {"missing set", [] { varno::TrainingSet::load("/nonexistent/x.vts"); }, VARNO_E_FILE, "LoadVTSFile_native"},
        {"damaged set bytes", [&] { varno::TrainingSet::fromBytes(junk); }, 0, "MemoryToVTS"},
        {"learn an empty set", [] { varno::learn(varno::TrainingSet()); }, VARNO_E_STATE, "LearnCLFFromVTS"},
        {"16-bit filter", [&] { varno::filter::low3x3(wide); }, VARNO_E_NOT8BIT, "Varno::Filter::CreateFilteredImage"},
        {"user kernel size", [&] { varno::filter::user3x3(img, {1, 2, 3}); }, VARNO_E_INVALIDARG, "FilterUser"},
        {"Butterworth order", [&] { varno::filter::butterworth(img, false, 0.5, 3); }, VARNO_E_INVALIDARG,
         "ButterWorth"},
        {"correlate 16-bit", [&] { varno::correlate(wide, img); }, VARNO_E_NOT8BIT, "OptCorrelation"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const varno::Error& e) {
            if (c.code != 0) EXPECT_EQ(e.code(), c.code) << c.what << ": " << e.what();
            else EXPECT_NE(e.code(), 0) << c.what;
            EXPECT_EQ(e.function(), c.function) << c.what << ": " << e.what();
            EXPECT_FALSE(e.message().empty()) << c.what;
            // what() is the function name and the message joined by ": ".
            EXPECT_EQ(std::string(e.what()), e.function() + ": " + e.message());
        }
    }
}

TEST(ApiViews, StridedViewsSearchFilterAndCorrelateLikeCopies) {
    const varno::Classifier& clf = GlyphClassifier();
    // The stride is width + pad, so a pad of 0 gives rows with no gap and 64 a wide gap the view
    // must skip.
    for (std::ptrdiff_t pad : {0, 5, 64}) {
        Picture p = Canvas(70, 30, 70 + pad);
        Draw(p, "DCAB", 12, 14);
        const varno::Image view = varno::Image::view(p.data(), p.width, p.height, p.stride);
        // copyOf packs the same pixels into owning memory, which gives the view a reference to
        // match.
        const varno::Image copy = varno::Image::copyOf(p.data(), p.width, p.height, p.stride);
        EXPECT_TRUE(view.isView());
        EXPECT_FALSE(copy.isView());
        EXPECT_EQ(view.toVector(), copy.toVector());
        EXPECT_EQ(clf.read(view, varno::rect(10, 12, 14, 16), varno::rect(-2, -2, 2, 2)).text, "DCAB");
        const auto a = clf.searchAll(view), b = clf.searchAll(copy);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].name, b[i].name);
            EXPECT_EQ(a[i].x, b[i].x);
            EXPECT_EQ(a[i].quality, b[i].quality);
        }
        EXPECT_EQ(varno::filter::sharpen(view).toVector(), varno::filter::sharpen(copy).toVector());
        EXPECT_EQ(varno::filter::butterworth(view, true, 0.3).toVector(),
                  varno::filter::butterworth(copy, true, 0.3).toVector());
        // The template is cut from the picture itself at column 19, row 9, so the best match must
        // be exactly there with correlation 1.
        const varno::Image templ = varno::Image::copyOf(p.data() + 9 * p.stride + 19, 11, 11, p.stride);
        const varno::CorrelationMatch m = varno::correlate(view, templ);
        EXPECT_NEAR(m.correlation, 1.0, 1e-9);
        EXPECT_EQ(m.x, 19);
        EXPECT_EQ(m.y, 9);
        EXPECT_EQ(varno::correlateAll(view, templ).size(), varno::correlateAll(copy, templ).size());
    }
}
