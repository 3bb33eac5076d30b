// Checks (unexplained correlation hits) and transforms of training material.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TeachFixture.h"

namespace {

using teachtest::SetHolder;
using teachtest::ToMemory;
using teachtest::Window;
using testsupport::TestImage;

// A 60x40 image of flat grey with one textured 11x11 pattern whose centre is at (cx, cy).
std::vector<uint8_t> PatternAt(int cx, int cy) {
    // Grey 90 everywhere else gives the textured patch a single place to correlate. cx and cy must
    // be at least 5 from every border, or the writes fall outside the buffer.
    std::vector<uint8_t> px(60 * 40, 90);
    // Seed 17 fixes the texture, so every call places an identical pattern.
    const std::vector<uint8_t> pattern = testsupport::TexturedPixels(11, 11, 17);
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 11; ++c) px[(cy - 5 + r) * 60 + cx - 5 + c] = pattern[r * 11 + c];
    return px;
}

struct Hit {
    double quality, x, y;
    std::string name;
    int32_t tag;
};

// Reads every entry of the list into Hits; the list stays with the caller, who releases it.
std::vector<Hit> ReadResults(RESULTS list) {
    std::vector<Hit> hits;
    for (int32_t i = 0; i < SearchResultsCount(list); ++i) {
        Hit h{};
        const char* name = nullptr;
        // SearchResult must answer 1 for every index below the count. A name left null is read as
        // an empty string.
        EXPECT_EQ(SearchResult(list, i, &h.quality, &h.x, &h.y, nullptr, nullptr, &name, &h.tag), 1);
        h.name = name ? name : "";
        hits.push_back(h);
    }
    return hits;
}

// Image A holds the model's only instance at (20, 20); image B holds the same pattern elsewhere.
struct TwoImages {
    SetHolder set;
    TestImage a{60, 40, PatternAt(20, 20)};
    TestImage b;
    VTSIMAGE imageA = nullptr, imageB = nullptr;
    VTSMODEL model = nullptr;
    // The radius under test goes to CreateVTS. B is built in the initializer list so that both
    // images exist before the body adds them to the set.
    TwoImages(double radius, int bx, int by) : set(CreateVTS(radius, 0.9)), b(60, 40, PatternAt(bx, by)) {
        imageA = NewVTSImage(set, a);
        imageB = NewVTSImage(set, b);
        const FeatureWindow w = Window(-5, -5, 5, 5);
        // The model takes its first instance from A at (20, 20), with an 11x11 window that exactly
        // covers the placed pattern.
        model = NewVTSModel(imageA, "pat", 20, 20, &w);
    }
};

TEST(TeachChecks, ExplainingInstancesLieStrictlyWithinTheRadius) {
    // The hit in B is 4 pixels (in x) from the model's instance in A: explained only by a radius
    // above 4.
    struct Case {
        double radius;
        size_t results;
    };
    // B's copy sits 4 pixels from A's instance. Radius 4.0 leaves it unexplained (not strictly
    // within), so it is reported; 4.5 explains it; 3.0 is too small.
    for (const Case c : {Case{4.0, 1}, Case{4.5, 0}, Case{3.0, 1}}) {
        TwoImages s(c.radius, 24, 20);
        RESULTS list = nullptr;
        // Only image B is searched, against this one model.
        ASSERT_EQ(VTSModelImageCheck(s.model, s.imageB, 0.99, 1000, nullptr, nullptr, &list), 1);
        const std::vector<Hit> hits = ReadResults(list);
        ASSERT_EQ(hits.size(), c.results) << "radius " << c.radius;
        if (!hits.empty()) {
            EXPECT_EQ(hits[0].x, 24.0);
            EXPECT_EQ(hits[0].y, 20.0);
            EXPECT_GT(hits[0].quality, 0.99);
            EXPECT_EQ(hits[0].name, "pat");
            EXPECT_EQ(hits[0].tag, 0);
        }
        ReleaseResults(&list);
    }
}

// With radius 0 not even the instance's own place counts as explained, so A's position is reported
// as well. Tag 0 marks the hit in A and tag 1 the hit in B.
TEST(TeachChecks, RadiusZeroExplainsNothing) {
    TwoImages s(0.0, 40, 25);
    RESULTS list = nullptr;
    ASSERT_EQ(VTSConsistencyCheck(s.set, 0.99, 1000, nullptr, nullptr, &list), 1);
    const std::vector<Hit> hits = ReadResults(list);
    ASSERT_EQ(hits.size(), 2u);  // the instance's own place in A, and B's copy
    EXPECT_EQ(hits[0].x, 20.0);
    EXPECT_EQ(hits[0].tag, 0);
    EXPECT_EQ(hits[1].x, 40.0);
    EXPECT_EQ(hits[1].y, 25.0);
    EXPECT_EQ(hits[1].tag, 1);  // the image's position
    ReleaseResults(&list);
}

// Radius 3 explains A's instance (distance 0) but not B's copy at (40, 25), so only that copy is
// left.
TEST(TeachChecks, ConsistencyCheckReportsOnlyUnmarkedPlaces) {
    TwoImages s(3.0, 40, 25);
    RESULTS list = nullptr;
    ASSERT_EQ(VTSConsistencyCheck(s.set, 0.99, 1000, nullptr, nullptr, &list), 1);
    std::vector<Hit> hits = ReadResults(list);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].x, 40.0);
    EXPECT_EQ(hits[0].tag, 1);
    ReleaseResults(&list);

    // The model check sees the same place; the image check of A sees nothing.
    ASSERT_EQ(VTSModelCheck(s.model, 0.99, 1000, nullptr, nullptr, &list), 1);
    EXPECT_EQ(ReadResults(list).size(), 1u);
    ReleaseResults(&list);
    ASSERT_EQ(VTSImageCheck(s.imageA, 0.99, 1000, nullptr, nullptr, &list), 1);
    EXPECT_EQ(ReadResults(list).size(), 0u);
    ReleaseResults(&list);

    // A don't-care mark under the hit hides it from the masked checks only.
    ASSERT_EQ(WritePixel(GetImageFromImage(s.imageB), 0, 40, 25, PixelValue(GetImageFromImage(s.imageB), 0, 40, 25) | 1), 1);
    ASSERT_EQ(VTSImageCheck(s.imageB, 0.99, 1000, nullptr, nullptr, &list), 1);
    EXPECT_EQ(ReadResults(list).size(), 0u);
    ReleaseResults(&list);
    // The model-against-image check does not apply the mark, so the same hit is still found here.
    ASSERT_EQ(VTSModelImageCheck(s.model, s.imageB, 0.99, 1000, nullptr, nullptr, &list), 1);
    EXPECT_EQ(ReadResults(list).size(), 1u);
    ReleaseResults(&list);
}

TEST(TeachChecks, NothingToCorrelateGivesNoList) {
    SetHolder set(CreateVTS(3, 0.9));
    // A non-null sentinel shows that a check answering 0 leaves list untouched: first with no
    // image, then with an image but no model.
    RESULTS list = reinterpret_cast<RESULTS>(0x1234);
    EXPECT_EQ(VTSConsistencyCheck(set, 0.5, 1000, nullptr, nullptr, &list), 0);
    TestImage img(20, 20, testsupport::TexturedPixels(20, 20, 1));
    NewVTSImage(set, img);
    EXPECT_EQ(VTSConsistencyCheck(set, 0.5, 1000, nullptr, nullptr, &list), 0);
    EXPECT_EQ(list, reinterpret_cast<RESULTS>(0x1234));
}

// Records the image and model of the latest call. It answers 0 once calls reaches stopAfter; the
// default of 2^30 never stops in these tests.
struct CallbackLog {
    int calls = 0;
    int stopAfter = 1 << 30;
    VTSIMAGE image = nullptr;
    VTSMODEL model = nullptr;
    static int32_t Progress(void* user, VTSIMAGE image, VTSMODEL model, int32_t) {
        auto* log = static_cast<CallbackLog*>(user);
        ++log->calls;
        log->image = image;
        log->model = model;
        // With stopAfter 1, the first call raises calls to 1, and 1 < 1 is false, so it answers 0.
        return log->calls < log->stopAfter ? 1 : 0;
    }
};

TEST(TeachChecks, ProgressCallbackSeesImageAndModelAndCanStop) {
    TwoImages s(3.0, 40, 25);
    CallbackLog log;
    RESULTS list = nullptr;
    ASSERT_EQ(VTSConsistencyCheck(s.set, 0.99, 1000, &CallbackLog::Progress, &log, &list), 1);
    // A full run calls back more than twice, and the last call names B and the only model.
    EXPECT_GT(log.calls, 2);
    EXPECT_EQ(log.image, s.imageB);
    EXPECT_EQ(log.model, s.model);
    ReleaseResults(&list);

    // Stopped in the first image: the second is never looked at.
    CallbackLog stop;
    stop.stopAfter = 1;
    // Even when stopped, the check answers 1 and hands out a list, which is released below.
    ASSERT_EQ(VTSConsistencyCheck(s.set, 0.99, 1000, &CallbackLog::Progress, &stop, &list), 1);
    EXPECT_EQ(stop.calls, 1);
    EXPECT_EQ(stop.image, s.imageA);
    ReleaseResults(&list);
}

TEST(TeachTransforms, TranslateModelOriginMovesInstancesByTheRoundedShift) {
    SetHolder set(CreateVTS(3, 0.9));
    TestImage img(60, 40, PatternAt(20, 20));
    VTSIMAGE image = NewVTSImage(set, img);
    const FeatureWindow w = Window(-10, -8, 10, 8);
    VTSMODEL model = NewVTSModel(image, "m", 20, 20, &w);
    IMG modelImage = GetImageFromModel(model);
    // The window (-10,-8)..(10,8) puts the origin at (10, 8). The new origin rounds to (12, 8), a
    // shift of (2, 0) that the instance and the window both follow.
    ASSERT_EQ(SetImageOrigin(modelImage, 12.4, 7.6), 1);
    // Cleared here so the check below shows that the translation sets it.
    SetVTSModified(set, 0);
    ASSERT_EQ(TranslateModelOrigin(model), 1);
    VTSINSTANCE instance = VTSModelInstance(model, 0);
    EXPECT_EQ(InstanceX(instance), 22.0);
    EXPECT_EQ(InstanceY(instance), 20.0);
    FeatureWindow now{};
    ASSERT_EQ(GetFeatureWindow(model, &now), 1);
    // The window moves by the shift: p0x = -10 - 2 = -12 and p1x = width 21 - 1 - 12 = 8. The y
    // values stay: p2y = 17 - 1 - 8 = 8.
    EXPECT_EQ(now.p0x, -12.0);
    EXPECT_EQ(now.p0y, -8.0);
    EXPECT_EQ(now.p1x, 21 - 1 - 12.0);
    EXPECT_EQ(now.p2y, 17 - 1 - 8.0);
    double ox, oy;
    ASSERT_EQ(GetImageOrigin(GetImageFromModel(model), &ox, &oy), 1);
    EXPECT_EQ(ox, 12.0);
    EXPECT_EQ(oy, 8.0);
    uint32_t modified = 0;
    GetVTSModified(set, &modified);
    EXPECT_EQ(modified, 1u);
    int32_t l, t, r, b;
    GetVTSExtent(set, &l, &t, &r, &b);
    // The extent follows the moved window, from -12 to 8.
    EXPECT_EQ(l, -12);
    EXPECT_EQ(r, 8);
}

TEST(TeachTransforms, IdentityTransformCopiesPositionsAndAdvances) {
    // Radius 0 and threshold -1 place the second instance exactly at (35, 22).
    SetHolder set(CreateVTS(0.0, -1.0));
    TestImage img(60, 40, PatternAt(20, 20));
    VTSIMAGE image = NewVTSImage(set, img);
    const FeatureWindow w = Window(-5, -4, 6, 5);
    VTSMODEL model = NewVTSModel(image, "m", 20, 20, &w);
    SetModelAdvance(model, 9.5, -1.0);
    double x = 35, y = 22;
    VTSINSTANCE made = nullptr;
    ASSERT_EQ(NewVTSInstance(image, "m", 0, &x, &y, &made), 1);
    const uint32_t flag = 1;
    // ToMemory is bracketed by SetVTSModified, so the snapshot and the later flag check both see
    // 1, whatever ToMemory does to the flag.
    SetVTSModified(set, flag);
    const std::vector<uint8_t> before = ToMemory(set);
    SetVTSModified(set, flag);

    // The 2x2 identity matrix: the copy must match the source position for position.
    const ZLCMatrix identity{1, 0, 0, 1};
    SetHolder copy;
    ASSERT_EQ(VTSTransform(set, &identity, copy.out()), 1);
    ASSERT_EQ(NumVTSInstances(copy), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(InstanceX(VTSInstance(copy, i)), InstanceX(VTSInstance(set, i)));
        EXPECT_EQ(InstanceY(VTSInstance(copy, i)), InstanceY(VTSInstance(set, i)));
    }
    double dx, dy;
    ASSERT_EQ(GetModelAdvance(VTSModel(copy, 0), &dx, &dy), 1);
    EXPECT_EQ(dx, 9.5);
    EXPECT_EQ(dy, -1.0);
    FeatureWindow cw{};
    ASSERT_EQ(GetFeatureWindow(VTSModel(copy, 0), &cw), 1);
    EXPECT_EQ(cw.p0x, -5.0);
    EXPECT_EQ(cw.p2y, 5.0);
    // The source is not changed, its modified flag included.
    uint32_t modified = 0;
    GetVTSModified(set, &modified);
    EXPECT_EQ(modified, 1u);
    EXPECT_EQ(ToMemory(set), before);
}

TEST(TeachTransforms, TransformVTSImageAddsAnImageWithItsInstances) {
    SetHolder set(CreateVTS(2.0, 0.8));
    TestImage img(60, 40, PatternAt(20, 20));
    VTSIMAGE image = NewVTSImage(set, img);
    const FeatureWindow w = Window(-5, -5, 5, 5);
    NewVTSModel(image, "m", 20, 20, &w);
    const ZLCMatrix identity{1, 0, 0, 1};
    // Adds a transformed copy of the image. Its instance is found again at (20, 20) and attached
    // to the existing model.
    ASSERT_EQ(TransformVTSImage(image, &identity), 1);
    ASSERT_EQ(NumVTSImages(set), 2);
    VTSIMAGE added = VTSImage(set, 1);
    ASSERT_EQ(NumVTSImageInstances(added), 1);
    VTSINSTANCE instance = VTSImageInstance(added, 0);
    EXPECT_EQ(InstanceX(instance), 20.0);
    EXPECT_EQ(InstanceY(instance), 20.0);
    EXPECT_EQ(NumVTSModels(set), 1);  // found again: no new model
}


TEST(TeachTransforms, FailedTransformReleasesItsCopyAndLeavesTheOutput) {
    SetHolder set(CreateVTS(2.0, 0.8));
    TestImage img(60, 40, PatternAt(20, 20));
    VTSIMAGE image = NewVTSImage(set, img);
    const FeatureWindow w = Window(-5, -5, 5, 5);
    NewVTSModel(image, "m", 20, 20, &w);
    const ZLCMatrix singular{0, 0, 0, 0};
    // The count taken before the call makes any object left alive by the failing transform show as
    // a difference.
    const int64_t live = LiveObjectCount();
    VTS out = reinterpret_cast<VTS>(0x1234);
    EXPECT_EQ(VTSTransform(set, &singular, &out), 0);
    EXPECT_TRUE(testsupport::HasLastError(VARNO_E_FAIL, nullptr, "VTSTransform"));
    // The sentinel survives: nothing is written to the output on failure.
    EXPECT_EQ(out, reinterpret_cast<VTS>(0x1234));
    EXPECT_EQ(LiveObjectCount(), live);
    // The image transform makes nothing of it and still answers 1.
    EXPECT_EQ(TransformVTSImage(image, &singular), 1);
    EXPECT_EQ(NumVTSImages(set), 1);
}

}  // namespace
