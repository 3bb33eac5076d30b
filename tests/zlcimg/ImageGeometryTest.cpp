// Coordinate systems, areas, area views and transformed images.
#include <cstring>
#include <cmath>

#include "support/TestSupport.h"

using testsupport::TestImage;

namespace {

TEST(Coordinates, PointsVectorsAndIdentity) {
    ZLCCoordinateSystem cs{10, 20, MakeMatrix(2, 1, -1, 3)};
    double x = 0, y = 0;
    // With the matrix arguments read row by row, (1, 2) maps to x = 10 + 2·1 + 1·2 = 14 and y = 20
    // − 1·1 + 3·2 = 25.
    TransformPoint(&cs, 1, 2, &x, &y);
    EXPECT_DOUBLE_EQ(x, 10 + 2 * 1 + 1 * 2);
    EXPECT_DOUBLE_EQ(y, 20 - 1 + 3 * 2);
    // The vector form applies the matrix alone and ignores the origin, so the same (1, 2) gives
    // (4, 5).
    TransformVector(&cs.matrix, 1, 2, &x, &y);
    EXPECT_DOUBLE_EQ(x, 4);
    EXPECT_DOUBLE_EQ(y, 5);
    ZLCCoordinateSystem d = DefaultCoordinateSystem();
    EXPECT_EQ(IsIdentityCoordinateSystem(&d), 1);
    // The identity check has no tolerance: an origin offset of 1e-9 is already enough to fail it.
    d.originY = 1e-9;
    EXPECT_EQ(IsIdentityCoordinateSystem(&d), 0);
    d = DefaultCoordinateSystem();
    d.matrix.a12 = 0.5;
    EXPECT_EQ(IsIdentityCoordinateSystem(&d), 0);
    // A null system is reported as not the identity rather than as an error.
    EXPECT_EQ(IsIdentityCoordinateSystem(nullptr), 0);
}

TEST(Coordinates, AreasMapWithAndWithoutOrigin) {
    TestImage img(10, 10);
    // With this matrix and origin, a point (x, y) maps to (5 − y, 6 + x).
    ZLCCoordinateSystem cs{5, 6, MakeMatrix(0, -1, 1, 0)};
    ASSERT_EQ(SetImageCoordinateSystem(img, &cs), 1);
    // A rectangle area is kept as three corners: p0 at (x0, y0), p1 at (x1, y0) along x, and p2 at
    // (x0, y1) along y.
    ZLCArea a = MakeRectArea(-1, -2, 3, 4);
    EXPECT_EQ(a.p1x, 3);
    EXPECT_EQ(a.p1y, -2);
    EXPECT_EQ(a.p2x, -1);
    EXPECT_EQ(a.p2y, 4);
    ZLCArea p, q, r;
    ASSERT_EQ(AreaToPixelArea(img, &a, &p), 1);
    ASSERT_EQ(MapAreaToPixels(img, &a, &q), 1);
    ASSERT_EQ(MapRelativeAreaToPixels(img, &a, &r), 1);
    // The two absolute mappings must agree byte for byte, padding included.
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
    // (x, y) -> (5 - y, 6 + x) and (-y, x).
    EXPECT_DOUBLE_EQ(p.p0x, 7);
    EXPECT_DOUBLE_EQ(p.p0y, 5);
    EXPECT_DOUBLE_EQ(p.p2x, 1);
    EXPECT_DOUBLE_EQ(p.p2y, 5);
    // The relative mapping leaves out the origin, so p1 (3, −2) becomes (2, 3).
    EXPECT_DOUBLE_EQ(r.p1x, 2);
    EXPECT_DOUBLE_EQ(r.p1y, 3);
    double ox = 0, oy = 0;
    ASSERT_EQ(SetImageOrigin(img, -1.5, 2.5), 1);
    ASSERT_EQ(GetImageOrigin(img, &ox, &oy), 1);
    // The origin must come back exactly, so the comparison is exact and not a double tolerance.
    EXPECT_EQ(ox, -1.5);
    EXPECT_EQ(oy, 2.5);
}

// The full area runs from the first to the last pixel centre, so an 8 x 6 image maps back to
// corners 7 and 5. The tolerance allows for the inverse of this skewed matrix.
TEST(Coordinates, FullImageAreaMapsBackToThePixelCorners) {
    TestImage img(8, 6);
    ZLCCoordinateSystem cs{3, 2, MakeMatrix(2, 0.5, -0.25, 1.5)};
    ASSERT_EQ(SetImageCoordinateSystem(img, &cs), 1);
    ZLCArea a, px;
    ASSERT_EQ(FullImageArea(img, &a), 1);
    ASSERT_EQ(AreaToPixelArea(img, &a, &px), 1);
    EXPECT_NEAR(px.p0x, 0, 1e-12);
    EXPECT_NEAR(px.p0y, 0, 1e-12);
    EXPECT_NEAR(px.p1x, 7, 1e-12);
    EXPECT_NEAR(px.p1y, 0, 1e-12);
    EXPECT_NEAR(px.p2x, 0, 1e-12);
    EXPECT_NEAR(px.p2y, 5, 1e-12);
}

TEST(Coordinates, BoundingRectangleCoversAllFourCorners) {
    ZLCCoordinateMap map;
    InitCoordinateMap(&map);
    EXPECT_EQ(IsIdentityCoordinateSystem(&map.system), 1);
    // Here p1 and p2 are not axis-aligned, so the fourth corner p1 + p2 − p0 = (3, 5) sets the
    // maximum y.
    ZLCArea a{0, 0, 4, 2, -1, 3};  // fourth corner (3, 5)
    // The box holds min x, min y, max x and max y.
    double box[4];
    ASSERT_EQ(BoundingRectangle(&a, &map, box), 1);
    EXPECT_DOUBLE_EQ(box[0], -1);
    EXPECT_DOUBLE_EQ(box[1], 0);
    EXPECT_DOUBLE_EQ(box[2], 4);
    EXPECT_DOUBLE_EQ(box[3], 5);
    map.system.originX = 10;
    ASSERT_EQ(BoundingRectangle(&a, &map, box), 1);
    // An origin of 10 on an identity map shifts every corner right, so min x is −1 + 10 = 9.
    EXPECT_DOUBLE_EQ(box[0], 9);
    EXPECT_EQ(BoundingRectangle(nullptr, &map, box), 0);
    EXPECT_EQ(BytesPerPixel(ZLC_TYPE_U8), 1);
    EXPECT_EQ(BytesPerPixel(ZLC_TYPE_U16), 2);
    EXPECT_EQ(BytesPerPixel(7), 0);
}

// A window reaching past the top-left corner: whole, with outside pixels marked (overlay source)
// or zero, and the origin on the pixel that holds the source's origin.
TEST(AreaView, WindowNearTheBorder) {
    const int w = 6, h = 5;
    std::vector<uint8_t> px(w * h);
    // The uint8_t cast wraps, so i = 26 gives 262 → 6. The values stay distinct, so a misplaced
    // pixel is visible.
    for (int i = 0; i < w * h; ++i) px[i] = static_cast<uint8_t>(10 * i + 2);
    TestImage plain(w, h, px);
    TestImage overlay;
    ASSERT_EQ(CreateOverlayImage(plain, overlay.out()), 1);
    for (bool isOverlay : {false, true}) {
        SCOPED_TRACE(isOverlay ? "overlay" : "plain");
        // The overlay gets its own origin in its pass, because the origin is set on whichever
        // source is in use.
        IMG src = isOverlay ? overlay.get() : plain.get();
        ASSERT_EQ(SetImageOrigin(src, 1, 1), 1);
        // A window of −3..3 around the origin pixel (1, 1) covers source pixels −2..4 in each
        // axis.
        ZLCArea win = MakeRectArea(-3, -3, 3, 3);  // 7 x 7 around pixel (1, 1)
        TestImage view;
        ASSERT_EQ(CreateImageFromAreaView(src, &win, view.out()), 1);
        ASSERT_EQ(ImageWidth(view), 7u);
        ASSERT_EQ(ImageHeight(view), 7u);
        EXPECT_EQ(IsOverlayImage(view), isOverlay ? 1 : 0);
        double ox, oy;
        ASSERT_EQ(GetImageOrigin(view, &ox, &oy), 1);
        EXPECT_EQ(ox, 3);
        EXPECT_EQ(oy, 3);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                // View pixel 3 holds the source origin pixel 1, so view x corresponds to source x
                // − 2.
                int sx = x - 2, sy = y - 2;
                // Pixels outside the source read 1 in an overlay view and 0 in a plain one.
                int expect = (sx < 0 || sy < 0 || sx >= w || sy >= h) ? (isOverlay ? 1 : 0)
                                                                      : PixelValue(src, 0, sx, sy);
                EXPECT_EQ(PixelValue(view, 0, x, y), expect) << x << "," << y;
            }
    }
}

TEST(AreaView, WindowOutsideTheImageAndFractionalBounds) {
    TestImage img(4, 4, std::vector<uint8_t>(16, 200));
    // The window bounds count inclusively, so 10..12 by 10..11 gives 3 x 2. It lies wholly outside
    // the 4 x 4 image, so its pixels are zero.
    ZLCArea far = MakeRectArea(10, 10, 12, 11);
    TestImage v;
    ASSERT_EQ(CreateImageFromAreaView(img, &far, v.out()), 1);
    EXPECT_EQ(ImageWidth(v), 3u);
    EXPECT_EQ(ImageHeight(v), 2u);
    EXPECT_EQ(PixelValue(v, 0, 0, 0), 0);
    // Bounds go to the pixels that hold them: x 0.5..2.5 to pixels 1..3, y 0.25..1.75 to 0..2.
    ZLCArea frac = MakeRectArea(0.5, 0.25, 2.5, 1.75);
    ASSERT_EQ(CreateImageFromAreaView(img, &frac, v.out()), 1);
    EXPECT_EQ(ImageWidth(v), 3u);
    EXPECT_EQ(ImageHeight(v), 3u);
    // View pixel (2, 2) is source pixel (3, 2), which is inside the image and holds the fill
    // value.
    EXPECT_EQ(PixelValue(v, 0, 2, 2), 200);
}

// A window of integral extent has one size at every sub-pixel origin, and a position relative to
// the origin names the same pixel in source and view.
TEST(AreaView, SizeDoesNotDependOnTheSubpixelOrigin) {
    const int w = 30, h = 30;
    auto px = testsupport::TexturedPixels(w, h, 5);
    TestImage img(w, h, px);
    const ZLCArea win = MakeRectArea(-4, -3, 4, 3);
    for (double f : {0.0, 0.25, 0.49, 0.5, 0.51, 0.75, 0.999}) {
        SCOPED_TRACE(f);
        // The fraction is added to x and subtracted from y, so both axes move across the rounding
        // boundary at 0.5 in opposite directions.
        ASSERT_EQ(SetImageOrigin(img, 12 + f, 15 - f), 1);
        TestImage v;
        ASSERT_EQ(CreateImageFromAreaView(img, &win, v.out()), 1);
        // A window of −4..4 by −3..3 is always 9 x 7, whether the origin sits at .49, .5 or .51.
        EXPECT_EQ(ImageWidth(v), 9u);
        EXPECT_EQ(ImageHeight(v), 7u);
        double ox, oy;
        ASSERT_EQ(GetImageOrigin(v, &ox, &oy), 1);
        for (int c = -3; c <= 3; ++c) {
            // Positions round half up, so with f = 0.5 the point 12.5 + c lands on source pixel 13
            // + c.
            const int sx = static_cast<int>(std::floor(12 + f + c + 0.5)), sy = static_cast<int>(std::floor(15 - f + c + 0.5));
            // The same offset c is applied to both axes, so c is limited to ±3, the smaller
            // half-extent of the window.
            const int vx = static_cast<int>(std::floor(ox + c + 0.5)), vy = static_cast<int>(std::floor(oy + c + 0.5));
            EXPECT_EQ(PixelValue(v, 0, vx, vy), px[sy * w + sx]) << c;
        }
    }
}

TEST(TransformedImage, IdentityGivesTheSameImage) {
    auto px = testsupport::TexturedPixels(9, 7, 3);
    TestImage img(9, 7, px);
    ASSERT_EQ(SetImageOrigin(img, 4, 3), 1);
    ZLCMatrix id = MakeMatrix(1, 0, 0, 1);
    TestImage t;
    // An identity matrix must reproduce both the pixel buffer and the origin unchanged.
    ASSERT_EQ(CreateTransformedImage(img, &id, t.out()), 1);
    EXPECT_EQ(t.Pixels(), px);
    double ox, oy;
    ASSERT_EQ(GetImageOrigin(t, &ox, &oy), 1);
    EXPECT_EQ(ox, 4);
    EXPECT_EQ(oy, 3);
}

// Every source pixel p lands on TransformPoint(result system, p - o) with its value.
TEST(TransformedImage, SourcePositionsMapToTheirPixels) {
    const int w = 7, h = 5;
    std::vector<uint8_t> px(w * h);
    for (int i = 0; i < w * h; ++i) px[i] = static_cast<uint8_t>(4 * i + 8);
    struct Case {
        const char* name;
        ZLCMatrix m;
    };
    const Case cases[] = {{"rotate 90", MakeMatrix(0, -1, 1, 0)},
                          {"rotate 180", MakeMatrix(-1, 0, 0, -1)},
                          {"scale 2", MakeMatrix(2, 0, 0, 2)},
                          {"mirror", MakeMatrix(-1, 0, 0, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage img(w, h, px);
        ASSERT_EQ(SetImageOrigin(img, 2, 1), 1);
        TestImage t;
        ASSERT_EQ(CreateTransformedImage(img, &c.m, t.out()), 1);
        ZLCCoordinateSystem cs;
        ASSERT_EQ(GetImageCoordinateSystem(t, &cs), 1);
        // The result system carries the given matrix bit for bit.
        EXPECT_EQ(std::memcmp(&cs.matrix, &c.m, sizeof c.m), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double tx, ty;
                // Each source pixel is taken relative to the origin (2, 1) before it is
                // transformed.
                TransformPoint(&cs, x - 2.0, y - 1.0, &tx, &ty);
                // Every case maps integer offsets to integer positions, so each landing point must
                // be within 1e-9 of a pixel. ASSERT stops the case at the first point that is not.
                int ix = static_cast<int>(std::lround(tx)), iy = static_cast<int>(std::lround(ty));
                ASSERT_NEAR(tx, ix, 1e-9);
                ASSERT_NEAR(ty, iy, 1e-9);
                EXPECT_EQ(PixelValue(t, 0, ix, iy), px[y * w + x]) << x << "," << y;
            }
    }
}

TEST(TransformedImage, ScaleInterpolatesAndFillsUncovered) {
    // 2 x 1 image 0, 100 scaled by 2: 0, 50, 100.
    TestImage img(2, 1, {0, 100});
    ZLCMatrix m = MakeMatrix(2, 0, 0, 1);
    TestImage t;
    ASSERT_EQ(CreateTransformedImage(img, &m, t.out()), 1);
    // Pixels 0 and 1 scale to positions 0 and 2, so the result is 3 wide and the middle pixel is
    // interpolated as 50.
    ASSERT_EQ(ImageWidth(t), 3u);
    EXPECT_EQ(PixelValue(t, 0, 1, 0), 50);
    // 45 degrees: corners of the box are not covered; 0 in a plain image, marked in an overlay one.
    TestImage flat(5, 5, std::vector<uint8_t>(25, 100));
    TestImage ov;
    ASSERT_EQ(CreateOverlayImage(flat, ov.out()), 1);
    // c is both the cosine and the sine of 45 degrees, so r is a pure rotation.
    const double c = std::sqrt(0.5);
    ZLCMatrix r = MakeMatrix(c, -c, c, c);
    TestImage a, b;
    ASSERT_EQ(CreateTransformedImage(flat, &r, a.out()), 1);
    ASSERT_EQ(CreateTransformedImage(ov, &r, b.out()), 1);
    EXPECT_EQ(PixelValue(a, 0, 0, 0), 0);
    EXPECT_EQ(PixelValue(b, 0, 0, 0), 1);
    EXPECT_EQ(IsOverlayImage(b), 1);
    // The centre of the bounding box is covered by the rotated square in both images, so it keeps
    // the value 100.
    const int cx = static_cast<int>(ImageWidth(a)) / 2, cy = static_cast<int>(ImageHeight(a)) / 2;
    EXPECT_EQ(PixelValue(a, 0, cx, cy), 100);
    EXPECT_EQ(PixelValue(b, 0, cx, cy), 100);
}

}  // namespace
