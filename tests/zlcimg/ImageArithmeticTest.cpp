// Copies, plane stacks, per-pixel minimum and maximum, linear plane combinations, overlay images.
#include <cstring>
#include "support/TestSupport.h"

using testsupport::TestImage;

namespace {

TEST(ImageCopies, DuplicateAndCopyAreIndependent) {
    // 3 by 2 pixels, one plane.
    TestImage src(3, 2, {1, 2, 3, 4, 5, 6});
    TestImage ov;
    // The overlay clears bit 0, so pixel value 1 becomes 0; this is the 0 the last check reads
    // back from ov.
    ASSERT_EQ(CreateOverlayImage(src, ov.out()), 1);
    ZLCCoordinateSystem cs{1, 2, MakeMatrix(1, 0, 0, 2)};
    ASSERT_EQ(SetImageCoordinateSystem(ov, &cs), 1);
    // Both functions must carry over the pixels, the overlay flag and the coordinate system, and
    // must give the result storage of its own.
    for (auto fn : {CreateImageDuplicate, CreateImageCopy}) {
        TestImage c;
        ASSERT_EQ(fn(ov, c.out()), 1);
        EXPECT_EQ(c.Pixels(), ov.Pixels());
        EXPECT_EQ(IsOverlayImage(c), 1);
        ZLCCoordinateSystem got;
        ASSERT_EQ(GetImageCoordinateSystem(c, &got), 1);
        // Compares the whole struct byte for byte, so every field must come back exactly.
        EXPECT_EQ(std::memcmp(&got, &cs, sizeof cs), 0);
        ASSERT_EQ(WritePixel(c, 0, 0, 0, 99), 1);
        EXPECT_EQ(PixelValue(ov, 0, 0, 0), 0);
    }
}

TEST(ImageCopies, FromPlaneAndCombine) {
    // The pixel list holds plane 0 and then plane 1: {1,2,3,4} and {5,6,7,8}.
    TestImage a(2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 2);
    TestImage b(2, 2, {9, 10, 11, 12});
    ASSERT_EQ(SetImageOrigin(a, 1, 1), 1);
    TestImage p1, both;
    ASSERT_EQ(CreateImageFromPlane(a, 1, p1.out()), 1);
    EXPECT_EQ(ImageDimension(p1), 1u);
    EXPECT_EQ(p1.Pixels(), (std::vector<uint8_t>{5, 6, 7, 8}));
    // b's single plane is appended after a's two. The result takes a's origin and is not an
    // overlay.
    ASSERT_EQ(CombineImagePlanes(a, b, both.out()), 1);
    ASSERT_EQ(ImageDimension(both), 3u);
    EXPECT_EQ(both.Pixels(0), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(both.Pixels(2), (std::vector<uint8_t>{9, 10, 11, 12}));
    double ox, oy;
    ASSERT_EQ(GetImageOrigin(both, &ox, &oy), 1);
    EXPECT_EQ(ox, 1);
    EXPECT_EQ(IsOverlayImage(both), 0);
}

TEST(ImageCopies, MinMaxOverPlanes) {
    // Three planes of 3 pixels: {5,0,255}, {7,9,1} and {6,200,3}. Per pixel the minimum is 5, 0, 1
    // and the maximum is 7, 200, 255.
    TestImage a(3, 1, {5, 0, 255, 7, 9, 1, 6, 200, 3}, 3);
    TestImage lo, hi;
    ASSERT_EQ(PlaneMinMaxImages(a, lo.out(), hi.out()), 1);
    EXPECT_EQ(lo.Pixels(), (std::vector<uint8_t>{5, 0, 1}));
    EXPECT_EQ(hi.Pixels(), (std::vector<uint8_t>{7, 200, 255}));
}

TEST(LinearCombination, RoundsToNearestAndClamps) {
    // Planes {10,11,200,0} and {20,20,100,3}.
    TestImage a(4, 1, {10, 11, 200, 0, 20, 20, 100, 3}, 2);
    // Output 0: (p0 + p1) / 2 + 0.25; output 1: 2 p0 - p1 - 5 (clamped at 0 and 255).
    const double w[] = {0.5, 0.5, 2.0, -1.0};
    const double off[] = {0.25, -5.0};
    TestImage r;
    // Weights are grouped by output plane: w[0..1] for output 0 and w[2..3] for output 1, with one
    // offset per output. For example, pixel 2 of output 1 is 2*200 - 100 - 5 = 295, clamped to
    // 255.
    ASSERT_EQ(LinearPlaneCombination(a, 2, w, off, r.out()), 1);
    // 15.25 -> 15, 15.75 -> 16, 150.25 -> 150, 1.75 -> 2
    EXPECT_EQ(r.Pixels(0), (std::vector<uint8_t>{15, 16, 150, 2}));
    // -5 -> 0, -3 -> 0, 295 -> 255, -8 -> 0
    EXPECT_EQ(r.Pixels(1), (std::vector<uint8_t>{0, 0, 255, 0}));
    // Halves round up: (1 + 2) / 2 = 1.5 -> 2.
    TestImage h(1, 1, {1, 2}, 2);
    const double half[] = {0.5, 0.5};
    // A null offset array means no offset is added.
    ASSERT_EQ(LinearPlaneCombination(h, 1, half, nullptr, r.out()), 1);
    EXPECT_EQ(PixelValue(r, 0, 0, 0), 2);
}

// In an overlay input a result pixel is marked only where every weighted plane marks it.
TEST(LinearCombination, OverlayMarksNeedEveryWeightedPlane) {
    // Plane 0 is 100 everywhere and plane 1 is 50. Both values are even, so the overlay copy
    // starts with no marks.
    TestImage plain(4, 1, {100, 100, 100, 100, 50, 50, 50, 50}, 2);
    TestImage ov;
    ASSERT_EQ(CreateOverlayImage(plain, ov.out()), 1);
    ASSERT_EQ(WritePixel(ov, 0, 0, 0, 101), 1);  // marked in plane 0 only
    ASSERT_EQ(WritePixel(ov, 0, 1, 0, 101), 1);  // marked in both
    ASSERT_EQ(WritePixel(ov, 1, 1, 0, 51), 1);
    ASSERT_EQ(WritePixel(ov, 1, 2, 0, 51), 1);  // marked in plane 1 only
    // Output 0 averages the two planes; output 1 copies plane 0 alone.
    const double w[] = {0.5, 0.5, 1.0, 0.0};
    TestImage r;
    ASSERT_EQ(LinearPlaneCombination(ov, 2, w, nullptr, r.out()), 1);
    EXPECT_EQ(IsOverlayImage(r), 1);
    // 75.5 -> 76 (mark in one plane only), 76 -> 77 (marked in both), 75 -> 74 (bit 0 cleared)
    EXPECT_EQ(r.Pixels(0), (std::vector<uint8_t>{76, 77, 76, 74}));
    EXPECT_EQ(r.Pixels(1), (std::vector<uint8_t>{101, 101, 100, 100}));  // plane 1 has weight 0
}

TEST(OverlayImage, ClearsBitZeroAndSetsTheFlag) {
    // Bit 0 is cleared: 1 becomes 0, 255 becomes 254, and 128 is already even.
    TestImage a(3, 1, {1, 255, 128});
    TestImage o;
    ASSERT_EQ(CreateOverlayImage(a, o.out()), 1);
    EXPECT_EQ(IsOverlayImage(o), 1);
    EXPECT_EQ(IsOverlayImage(a), 0);
    EXPECT_EQ(o.Pixels(), (std::vector<uint8_t>{0, 254, 128}));
}

}  // namespace
