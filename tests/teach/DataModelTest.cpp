// The training set's data model: defaults, normal form, model order, classes, extent, model images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TeachFixture.h"

namespace {

using teachtest::OneImageSet;
using teachtest::SetHolder;
using teachtest::Window;
using testsupport::TestImage;

// The values planted before each getter (9, 7, 5, 1) prove that the getter wrote the default
// rather than leaving the variable as it was.
TEST(TeachDataModel, NewSetHasTheDefaults) {
    SetHolder set(CreateVTS(4.0, 0.7));
    ASSERT_TRUE(IsVTS(set));
    EXPECT_EQ(NumVTSImages(set), 0);
    EXPECT_EQ(NumVTSModels(set), 0);
    EXPECT_EQ(NumVTSInstances(set), 0);
    EXPECT_EQ(NumVTSClasses(set), 0);
    int32_t l = 9, t = 9, r = 9, b = 9;
    ASSERT_EQ(GetVTSExtent(set, &l, &t, &r, &b), 1);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 0);
    EXPECT_STREQ(VTSComment(set), "Generic Training Set");
    EXPECT_EQ(std::u16string(VTSCommentW(set)), u"Generic Training Set");
    uint32_t modified = 7;
    ASSERT_EQ(GetVTSModified(set, &modified), 1);
    EXPECT_EQ(modified, 0u);
    // The default last window is the square from -10 to 10, given as three corners: p0 top-left,
    // p1 top-right, p2 bottom-left.
    FeatureWindow w{};
    ASSERT_EQ(GetVTSLastFeatureWnd(set, &w), 1);
    EXPECT_EQ(w.p0x, -10);
    EXPECT_EQ(w.p0y, -10);
    EXPECT_EQ(w.p1x, 10);
    EXPECT_EQ(w.p1y, -10);
    EXPECT_EQ(w.p2x, -10);
    EXPECT_EQ(w.p2y, 10);
    double radius = 0, threshold = 0;
    ASSERT_EQ(GetVTSCorelParams(set, &radius, &threshold), 1);
    EXPECT_EQ(radius, 4.0);
    EXPECT_EQ(threshold, 0.7);
    int32_t enabled = 5;
    double dx = 1, dy = 1;
    ASSERT_EQ(GetVTSGlobalAdvance(set, &enabled, &dx, &dy), 1);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
}

TEST(TeachDataModel, FeatureWindowIsBroughtToNormalForm) {
    OneImageSet s;
    // Expected normal form: p0 (-10.4, -8) becomes (-10, -8); p1 gets x 13 from 12.5 and p0's y;
    // p2 gets y 8 from 7.5 and p0's x.
    const FeatureWindow given{-10.4, -8, 12.5, -9, -11, 7.5};
    VTSMODEL model = NewVTSModel(s.image, "A", 30, 24, &given);
    ASSERT_NE(model, nullptr);
    FeatureWindow w{};
    ASSERT_EQ(GetFeatureWindow(model, &w), 1);
    EXPECT_EQ(w.p0x, -10);
    EXPECT_EQ(w.p0y, -8);
    EXPECT_EQ(w.p1x, 13);
    EXPECT_EQ(w.p1y, -8);
    EXPECT_EQ(w.p2x, -10);
    EXPECT_EQ(w.p2y, 8);
    FeatureWindow last{};
    ASSERT_EQ(GetVTSLastFeatureWnd(s.set, &last), 1);
    EXPECT_EQ(std::memcmp(&last, &w, sizeof w), 0);
    double dx = 0, dy = 1;
    // The advance is 13 - (-10) = 23. The model image below counts both ends: 24 columns and 8 -
    // (-8) + 1 = 17 rows.
    ASSERT_EQ(GetModelAdvance(model, &dx, &dy), 1);
    EXPECT_EQ(dx, 23.0);  // window width
    EXPECT_EQ(dy, 0.0);
    // The model image covers the window: 24 x 17 pixels.
    IMG modelImage = GetImageFromModel(model);
    EXPECT_EQ(ImageWidth(modelImage), 24u);
    EXPECT_EQ(ImageHeight(modelImage), 17u);
    EXPECT_EQ(IsOverlayImage(modelImage), 1);
}

TEST(TeachDataModel, FirstInstanceIsAtTheRoundedPosition) {
    OneImageSet s;
    const FeatureWindow w = Window(-3, -3, 3, 3);
    // 10.5 becomes 11 and -2.5 becomes -3: halves round away from zero.
    VTSMODEL model = NewVTSModel(s.image, "A", 10.5, -2.5, &w);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(NumVTSModelInstances(model), 1);
    VTSINSTANCE first = VTSModelInstance(model, 0);
    EXPECT_EQ(InstanceX(first), 11.0);
    EXPECT_EQ(InstanceY(first), -3.0);
    EXPECT_EQ(GetModelFromInstance(first), model);
    EXPECT_EQ(GetImageFromInstance(first), s.image);
    EXPECT_EQ(GetVTSFromInstance(first), s.set.get());
    EXPECT_EQ(GetVTSFromModel(model), s.set.get());
    EXPECT_EQ(GetVTSFromImage(s.image), s.set.get());
    uint32_t modified = 0;
    GetVTSModified(s.set, &modified);
    EXPECT_EQ(modified, 1u);
}

// Added as b, empty, a, then wide b; the expected order is a, b, b, empty. Equal names keep
// insertion order, and the narrow and wide b form one class.
TEST(TeachDataModel, ModelsAreOrderedByNameWithEmptyNamesLast) {
    OneImageSet s;
    const FeatureWindow w = Window(-2, -2, 2, 2);
    VTSMODEL b1 = NewVTSModel(s.image, "b", 10, 10, &w);
    VTSMODEL empty = NewVTSModel(s.image, "", 20, 10, &w);
    VTSMODEL a = NewVTSModel(s.image, "a", 30, 10, &w);
    VTSMODEL b2 = NewVTSModelW(s.image, u"b", 40, 10, &w);
    ASSERT_EQ(NumVTSModels(s.set), 4);
    EXPECT_EQ(VTSModel(s.set, 0), a);
    EXPECT_EQ(VTSModel(s.set, 1), b1);
    EXPECT_EQ(VTSModel(s.set, 2), b2);
    EXPECT_EQ(VTSModel(s.set, 3), empty);
    EXPECT_EQ(VTSModelIndex(empty), 3);
    EXPECT_EQ(NumVTSClasses(s.set), 3);
    // An empty name is handed out as an empty string, not null.
    ASSERT_NE(GetModelName(empty), nullptr);
    EXPECT_STREQ(GetModelName(empty), "");
    ASSERT_NE(GetModelNameW(empty), nullptr);
    EXPECT_EQ(GetModelNameW(empty)[0], u'\0');
}

TEST(TeachDataModel, ClassCountFollowsChangesOfName) {
    struct Case {
        std::vector<const char*> names;
        int32_t classes;
    };
    // Empty names never form a class, and "ab" and "a" count as different classes, so a prefix is
    // not a match.
    const Case cases[] = {
        {{}, 0}, {{""}, 0}, {{"", ""}, 0}, {{"x"}, 1}, {{"x", "x"}, 1}, {{"x", "y"}, 2}, {{"x", ""}, 2},
        {{"ab", "a"}, 2},
    };
    for (const Case& c : cases) {
        OneImageSet s;
        const FeatureWindow w = Window(-2, -2, 2, 2);
        for (const char* n : c.names) ASSERT_NE(NewVTSModel(s.image, n, 20, 20, &w), nullptr);
        EXPECT_EQ(NumVTSClasses(s.set), c.classes) << c.names.size() << " names";
    }
}

TEST(TeachDataModel, RenamedModelKeepsItsPlace) {
    OneImageSet s;
    const FeatureWindow w = Window(-2, -2, 2, 2);
    VTSMODEL a = NewVTSModel(s.image, "a", 10, 10, &w);
    NewVTSModel(s.image, "b", 20, 10, &w);
    // Renaming does not re-sort: a stays at index 0 although "z" sorts after "b".
    ASSERT_EQ(SetModelName(a, "z"), 1);
    EXPECT_EQ(VTSModel(s.set, 0), a);
    EXPECT_STREQ(GetModelName(a), "z");
    ASSERT_EQ(SetModelNameW(a, nullptr), 1);  // null counts as empty
    EXPECT_STREQ(GetModelName(a), "");
}

TEST(TeachDataModel, ExtentAlwaysContainsTheReferencePoint) {
    OneImageSet s;
    // A window lying wholly right of and below the reference point: the extent still starts at (0,
    // 0) and reaches out to 9 and 8.
    const FeatureWindow w{5, 3, 9, 3, 5, 8};
    ASSERT_NE(NewVTSModel(s.image, "A", 20, 20, &w), nullptr);
    int32_t l, t, r, b;
    ASSERT_EQ(GetVTSExtent(s.set, &l, &t, &r, &b), 1);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(b, 8);
    const FeatureWindow wide = Window(-7, -4, 2, 3);
    VTSMODEL second = NewVTSModel(s.image, "B", 20, 20, &wide);
    ASSERT_EQ(GetVTSExtent(s.set, &l, &t, &r, &b), 1);
    EXPECT_EQ(l, -7);
    EXPECT_EQ(t, -4);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(b, 8);
    // Removing a model does not shrink the extent.
    ASSERT_EQ(RemoveVTSModel(second), 1);
    ASSERT_EQ(GetVTSExtent(s.set, &l, &t, &r, &b), 1);
    EXPECT_EQ(l, -7);
}

TEST(TeachDataModel, ModelImageIsTheRunningMeanOfThePatches) {
    // Radius 0 and threshold -1: the second instance lands exactly where it is asked for.
    SetHolder set(CreateVTS(0.0, -1.0));
    TestImage source(64, 48, testsupport::TexturedPixels(64, 48, 11));
    VTSIMAGE image = NewVTSImage(set, source);
    const FeatureWindow w = Window(-3, -2, 4, 3);
    VTSMODEL model = NewVTSModel(image, "A", 15, 12, &w);
    ASSERT_NE(model, nullptr);
    double x = 40, y = 30;
    VTSINSTANCE second = nullptr;
    ASSERT_EQ(NewVTSInstance(image, "A", 0, &x, &y, &second), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(InstanceX(second), 40.0);
    EXPECT_EQ(InstanceY(second), 30.0);
    ASSERT_EQ(NumVTSModelInstances(model), 2);

    const std::vector<uint8_t> pixels = [&] {
        IMG img = GetImageFromImage(image);
        std::vector<uint8_t> v(64 * 48);
        ImagePlaneToBuffer(img, 0, v.data(), 64);
        return v;
    }();
    IMG modelImage = GetImageFromModel(model);
    ASSERT_EQ(ImageWidth(modelImage), 8u);
    ASSERT_EQ(ImageHeight(modelImage), 6u);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            // The expected value is the mean of the two patches at (15, 12) and (40, 30), each
            // shifted by the window's top-left corner (-3, -2). A gap of up to 1.5 is allowed for
            // rounding and the low bit.
            const int a = pixels[(12 - 2 + r) * 64 + (15 - 3 + c)];
            const int b = pixels[(30 - 2 + r) * 64 + (40 - 3 + c)];
            EXPECT_LE(std::abs(PixelValue(modelImage, 0, c, r) - (a + b) / 2.0), 1.5) << c << "," << r;
        }

    // Removing the second instance rebuilds the model image from the first alone.
    ASSERT_EQ(RemoveVTSInstance(second), 1);
    modelImage = GetImageFromModel(model);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(PixelValue(modelImage, 0, c, r), pixels[(12 - 2 + r) * 64 + (15 - 3 + c)] & ~1);
}

TEST(TeachDataModel, CreateImageFromInstanceCutsThePatch) {
    OneImageSet s;
    const FeatureWindow w = Window(-2, -1, 2, 1);
    VTSMODEL model = NewVTSModel(s.image, "A", 20, 10, &w);
    IMG patch = CreateImageFromInstance(VTSModelInstance(model, 0));
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(ImageWidth(patch), 5u);
    EXPECT_EQ(ImageHeight(patch), 3u);
    IMG img = GetImageFromImage(s.image);
    // The window (-2,-1)..(2,1) at (20, 10) cuts columns 18..22 and rows 9..11, a 5x3 patch.
    EXPECT_EQ(PixelValue(patch, 0, 0, 0), PixelValue(img, 0, 18, 9));
    EXPECT_EQ(PixelValue(patch, 0, 4, 2), PixelValue(img, 0, 22, 11));
    ReleaseHandle(&patch);
}

TEST(TeachDataModel, GlobalAdvanceReplacesTheWindowWidth) {
    OneImageSet s;
    // Once enabled, the global advance replaces the window width for new models, while
    // SetModelAdvance can still override it per model.
    ASSERT_EQ(SetVTSGlobalAdvance(s.set, 1, 7.5, -1.25), 1);
    const FeatureWindow w = Window(-2, -2, 2, 2);
    VTSMODEL model = NewVTSModel(s.image, "A", 20, 20, &w);
    double dx, dy;
    ASSERT_EQ(GetModelAdvance(model, &dx, &dy), 1);
    EXPECT_EQ(dx, 7.5);
    EXPECT_EQ(dy, -1.25);
    ASSERT_EQ(SetModelAdvance(model, 3, 4), 1);
    ASSERT_EQ(GetModelAdvance(model, &dx, &dy), 1);
    EXPECT_EQ(dx, 3.0);
    EXPECT_EQ(dy, 4.0);
}

TEST(TeachDataModel, CommentSetFromNullHasNoText) {
    SetHolder set(CreateVTS(1, 1));
    // A null comment gives null from both getters, while an empty one stays an empty string.
    ASSERT_EQ(SetVTSComment(set, nullptr), 1);
    EXPECT_EQ(VTSComment(set), nullptr);
    EXPECT_EQ(VTSCommentW(set), nullptr);
    ASSERT_EQ(SetVTSCommentW(set, u"gr\u00fc\u00df"), 1);
    // The wide text is handed out as UTF-8, so ü and ß become two bytes each.
    EXPECT_STREQ(VTSComment(set), "gr\xc3\xbc\xc3\x9f");
    ASSERT_EQ(SetVTSComment(set, ""), 1);
    ASSERT_NE(VTSComment(set), nullptr);
    EXPECT_STREQ(VTSComment(set), "");
}

}  // namespace
