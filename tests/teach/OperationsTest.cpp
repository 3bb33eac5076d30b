// Training-set operations: new instances with their correlation check and question, removals,
// look-ups and plane handling of new images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TeachFixture.h"

namespace {

using teachtest::OneImageSet;
using teachtest::SetHolder;
using teachtest::Window;
using testsupport::TestImage;

// Records the prompts and answers them.
struct PromptLog {
    // Value Handler returns for every prompt; it stays 0 unless a test sets it, so a yes/no
    // question is answered with 0 by default.
    int answer = 0;
    // One entry per prompt in call order, so index i of captions, texts and yesNo all describe the
    // same prompt.
    std::vector<std::u16string> captions, texts;
    std::vector<int> yesNo;
    // Static so it can be registered as a plain function pointer; context is the PromptLog that
    // PromptScope registered, cast back here, and the return value becomes the prompt's answer.
    static int Handler(void* context, const char16_t* caption, const char16_t* text, int yesNo) {
        auto* log = static_cast<PromptLog*>(context);
        log->captions.emplace_back(caption);
        log->texts.emplace_back(text);
        log->yesNo.push_back(yesNo);
        return log->answer;
    }
};

// Installs the log's handler for the scope's lifetime and removes it on destruction, so the
// PromptLog must outlive the scope; each test declares the log first, which gives that order.
class PromptScope {
public:
    explicit PromptScope(PromptLog& log) { VarnoSetPromptHandler(&PromptLog::Handler, &log); }
    ~PromptScope() { VarnoSetPromptHandler(nullptr, nullptr); }
};

// A set whose image holds two copies of one pattern, one model on the first (radius 3).
struct TwoPatternSet {
    // Radius 3 and threshold 0.9; the threshold is the one the poor-match prompt quotes as 0.9.
    SetHolder set{CreateVTS(3.0, 0.9)};
    VTSIMAGE image = nullptr;
    VTSMODEL model = nullptr;
    TwoPatternSet() {
        // An 80x40 grey image of the flat value 100; the poor-match tests aim at this background,
        // where no pattern lies.
        std::vector<uint8_t> px(80 * 40, 100);
        const std::vector<uint8_t> pattern = testsupport::TexturedPixels(11, 11, 5);
        for (int r = 0; r < 11; ++r)
            for (int c = 0; c < 11; ++c) {
                // Index is row * 80 + column: the first copy covers columns 10..20 and rows
                // 10..20, centre (15, 15); the second covers columns 50..60 and rows 20..30,
                // centre (55, 25).
                px[(10 + r) * 80 + 10 + c] = pattern[r * 11 + c];
                px[(20 + r) * 80 + 50 + c] = pattern[r * 11 + c];
            }
        TestImage source(80, 40, px);
        image = NewVTSImage(set, source);
        // The window runs from -5 to 5 around the reference point, 11 pixels each way, the same
        // size as the pattern.
        const FeatureWindow w = Window(-5, -5, 5, 5);
        model = NewVTSModel(image, "P", 15, 15, &w);  // centre of the first copy
    }
};

// x and y are in/out: the call searches near (57, 24), writes the best match (55, 25) back into
// them and makes an instance of the model named P there.
TEST(TeachOperations, NewInstanceMovesToTheBestMatch) {
    TwoPatternSet s;
    ASSERT_NE(s.model, nullptr);
    double x = 57, y = 24;  // two pixels off the second copy's centre (55, 25)
    VTSINSTANCE instance = nullptr;
    ASSERT_EQ(NewVTSInstance(s.image, "P", 0, &x, &y, &instance), 1);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(x, 55.0);
    EXPECT_EQ(y, 25.0);
    EXPECT_EQ(InstanceX(instance), 55.0);
    EXPECT_EQ(InstanceY(instance), 25.0);
    EXPECT_EQ(GetModelFromInstance(instance), s.model);
    // Two instances: the one NewVTSModel made on the first copy and this one, which is second
    // within model P and so gets index 1.
    EXPECT_EQ(NumVTSInstances(s.set), 2);
    EXPECT_EQ(InstanceIndex(instance), 1);
}

// An unknown model name makes the call return 0 and leaves the coordinates, the out-pointer and
// the set as they were.
TEST(TeachOperations, NewInstanceOfAnUnknownNameChangesNothing) {
    TwoPatternSet s;
    double x = 55, y = 25;
    // A sentinel value that is only compared, never dereferenced, to show the out-parameter is
    // left alone on failure.
    VTSINSTANCE instance = reinterpret_cast<VTSINSTANCE>(0x1234);
    EXPECT_EQ(NewVTSInstanceW(s.image, u"Q", 1, &x, &y, &instance), 0);
    EXPECT_EQ(x, 55.0);
    EXPECT_EQ(y, 25.0);
    EXPECT_EQ(instance, reinterpret_cast<VTSINSTANCE>(0x1234));
    EXPECT_EQ(NumVTSInstances(s.set), 1);
}

// With the fourth argument 0 a poor match is refused silently: the call still returns 1, the
// refusal shows only as a null instance, and x, y and the instance count stay unchanged.
TEST(TeachOperations, PoorMatchIsRefusedWithoutAsking) {
    TwoPatternSet s;
    PromptLog log;
    PromptScope scope(log);
    double x = 30, y = 30;  // flat background: no match
    VTSINSTANCE instance = reinterpret_cast<VTSINSTANCE>(0x1234);
    ASSERT_EQ(NewVTSInstance(s.image, "P", 0, &x, &y, &instance), 1);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(x, 30.0);
    EXPECT_EQ(y, 30.0);
    EXPECT_TRUE(log.texts.empty());
    EXPECT_EQ(NumVTSInstances(s.set), 1);
}

TEST(TeachOperations, PoorMatchAsksTheUser) {
    // A fresh set and log for each answer, so every pass starts from one instance and an empty
    // prompt record.
    for (int answer : {0, 1}) {
        TwoPatternSet s;
        PromptLog log;
        log.answer = answer;
        PromptScope scope(log);
        double x = 30, y = 30;
        VTSINSTANCE instance = reinterpret_cast<VTSINSTANCE>(0x1234);
        ASSERT_EQ(NewVTSInstance(s.image, "P", 1, &x, &y, &instance), 1);
        ASSERT_EQ(log.texts.size(), 1u);
        EXPECT_EQ(log.captions[0], u"Poor Match to Model");
        // 1 marks a yes/no question, unlike the ERROR notice in ImagesMustHaveOnePlaneOrNameOne,
        // which is passed 0.
        EXPECT_EQ(log.yesNo[0], 1);
        const std::u16string& text = log.texts[0];
        // rfind(prefix, 0) == 0 checks that the text starts with the prefix; the correlation value
        // that follows is not fixed by the test, only the threshold text after it.
        EXPECT_EQ(text.rfind(u"Existing models of ''P'' correlate poorly at the specified position \n(Correlation = ", 0), 0u)
            << std::string(text.begin(), text.end());
        EXPECT_NE(text.find(u" < plausibility threshold = 0.9\nDo you still want to force the creation of a new "
                            u"positive instance of ''P''?"),
                  std::u16string::npos);
        // Answer 1 forces the instance; x is read after the call, so the check holds whatever
        // position was written back. Answer 0 ends as in the silent refusal.
        if (answer) {
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(NumVTSInstances(s.set), 2);
            EXPECT_EQ(InstanceX(instance), x);
        } else {
            EXPECT_EQ(instance, nullptr);
            EXPECT_EQ(x, 30.0);
            EXPECT_EQ(NumVTSInstances(s.set), 1);
        }
    }
}

// A three-plane image cannot join the set as a whole; NewVTSImageIndex takes one plane instead,
// and each refusal with a reason is announced with an ERROR notice.
TEST(TeachOperations, ImagesMustHaveOnePlaneOrNameOne) {
    SetHolder set(CreateVTS(3, 0.9));
    PromptLog log;
    log.answer = 1;
    PromptScope scope(log);
    // A 16x8 image with three planes and no pixel data given.
    TestImage colour(16, 8, {}, 3);
    EXPECT_EQ(NewVTSImage(set, colour), nullptr);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.captions[0], u"ERROR");
    EXPECT_EQ(log.texts[0], u"Image dimension is not compatible to existing training set");
    EXPECT_EQ(log.yesNo[0], 0);

    // Plane 2 is accepted and becomes a one-plane overlay image; plane 3 is refused with its own
    // notice.
    VTSIMAGE plane2 = NewVTSImageIndex(set, colour, 2);
    ASSERT_NE(plane2, nullptr);
    EXPECT_EQ(ImageDimension(GetImageFromImage(plane2)), 1u);
    EXPECT_EQ(IsOverlayImage(GetImageFromImage(plane2)), 1);
    EXPECT_EQ(NewVTSImageIndex(set, colour, 3), nullptr);
    ASSERT_EQ(log.texts.size(), 2u);
    EXPECT_EQ(log.texts[1], u"Image dimension is not compatible to index in NEWVTSIMGIDX");
    // Only the plane-2 image was added; both refusals left the set unchanged.
    EXPECT_EQ(NumVTSImages(set), 1);

    // Something that is no image fails without a question.
    EXPECT_EQ(NewVTSImage(set, set.get()), nullptr);
    // Passing the set handle where an image is expected fails without a new prompt: the count
    // stays at two.
    EXPECT_EQ(log.texts.size(), 2u);
}

// The set keeps its own overlay copy of the source, with an identity coordinate system even though
// the source's origin was moved.
TEST(TeachOperations, NewImageIsAnOverlayCopyWithTheDefaultSystem) {
    SetHolder set(CreateVTS(3, 0.9));
    TestImage source(16, 8, testsupport::TexturedPixels(16, 8, 2));
    // A non-default origin on the source, to show the copy does not take it over.
    SetImageOrigin(source, 3.5, 2.0);
    VTSIMAGE image = NewVTSImage(set, source);
    ASSERT_NE(image, nullptr);
    IMG copy = GetImageFromImage(image);
    EXPECT_NE(copy, source.get());
    ZLCCoordinateSystem cs;
    ASSERT_EQ(GetImageCoordinateSystem(copy, &cs), 1);
    EXPECT_EQ(IsIdentityCoordinateSystem(&cs), 1);
    EXPECT_EQ(IsOverlayImage(copy), 1);
    // The copy holds the source pixel with its lowest bit cleared: a source value 55 is stored as
    // 54, and 54 stays 54.
    EXPECT_EQ(PixelValue(copy, 0, 5, 5), PixelValue(source, 0, 5, 5) & ~1);
    // The first image of a set gets index 0.
    EXPECT_EQ(VTSImageIndex(image), 0);
}

TEST(TeachOperations, RemovalsUnlinkEverywhere) {
    OneImageSet s;
    TestImage other(64, 48, testsupport::TexturedPixels(64, 48, 9));
    VTSIMAGE image2 = NewVTSImage(s.set, other);
    const FeatureWindow w = Window(-3, -3, 3, 3);
    // a sits on the first image, b and c on the second; each NewVTSModel also makes one instance,
    // hence three in all.
    VTSMODEL a = NewVTSModel(s.image, "a", 10, 10, &w);
    VTSMODEL b = NewVTSModel(image2, "b", 20, 20, &w);
    NewVTSModel(image2, "c", 30, 30, &w);
    ASSERT_EQ(NumVTSInstances(s.set), 3);
    EXPECT_EQ(InstanceIndex(VTSModelInstance(b, 0)), 0);

    // Clear the modified flag first, so the check below shows that the removal set it again.
    ASSERT_EQ(SetVTSModified(s.set, 0), 1);
    // Removing the second image drops its two instances (those of b and c) but keeps all three
    // models, leaving b with none.
    ASSERT_EQ(RemoveVTSImage(image2), 1);
    EXPECT_EQ(NumVTSImages(s.set), 1);
    EXPECT_EQ(NumVTSInstances(s.set), 1);
    EXPECT_EQ(NumVTSModelInstances(b), 0);
    EXPECT_EQ(NumVTSModels(s.set), 3);  // models stay
    uint32_t modified = 0;
    GetVTSModified(s.set, &modified);
    EXPECT_EQ(modified, 1u);

    // Removing a also drops its one instance on the first image, so no instances remain anywhere.
    ASSERT_EQ(RemoveVTSModel(a), 1);
    EXPECT_EQ(NumVTSInstances(s.set), 0);
    EXPECT_EQ(NumVTSImageInstances(s.image), 0);
    EXPECT_EQ(NumVTSModels(s.set), 2);
    // Removed a second time: not in the list any more.
    EXPECT_EQ(RemoveVTSModel(a), 0);
    // -1 is the index reported for an object that is no longer in its list.
    EXPECT_EQ(VTSModelIndex(a), -1);
}

TEST(TeachOperations, InstanceRemovedTwiceAnswersZeroTheSecondTime) {
    OneImageSet s;
    const FeatureWindow w = Window(-3, -3, 3, 3);
    VTSMODEL model = NewVTSModel(s.image, "a", 10, 10, &w);
    VTSINSTANCE instance = VTSModelInstance(model, 0);
    ASSERT_EQ(ShareVts(instance), 1);  // keep it past its removal
    // The first removal returns 1; the second finds it gone and returns 0, while the shared
    // reference still lets it answer its old x of 10 and an index of -1.
    EXPECT_EQ(RemoveVTSInstance(instance), 1);
    EXPECT_EQ(NumVTSInstances(s.set), 0);
    EXPECT_EQ(RemoveVTSInstance(instance), 0);
    EXPECT_EQ(InstanceIndex(instance), -1);
    EXPECT_EQ(InstanceX(instance), 10.0);
    // Drops the extra reference taken by ShareVts.
    ReleaseVts(&instance);
}

TEST(TeachOperations, InstanceIndexCountsWithinItsModel) {
    // Radius 0 and threshold -1.0; under these parameters the NewVTSInstance below is expected to
    // succeed with no prompt handler installed.
    SetHolder set(CreateVTS(0.0, -1.0));
    TestImage source(64, 48, testsupport::TexturedPixels(64, 48, 4));
    VTSIMAGE image = NewVTSImage(set, source);
    const FeatureWindow w = Window(-3, -3, 3, 3);
    NewVTSModel(image, "a", 10, 10, &w);
    NewVTSModel(image, "a", 40, 10, &w);  // a second model of the same class
    VTSMODEL b = NewVTSModel(image, "b", 20, 30, &w);
    double x = 40, y = 30;
    VTSINSTANCE second = nullptr;
    // Fourth argument 0 and a start at (40, 30), near model b's reference (20, 30) shifted along
    // the row.
    ASSERT_EQ(NewVTSInstance(image, "b", 0, &x, &y, &second), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetModelFromInstance(second), b);
    // Index 1 within model b, whose first instance came from NewVTSModel, even though the set
    // holds four instances in all.
    EXPECT_EQ(InstanceIndex(second), 1);
    EXPECT_EQ(NumVTSInstances(set), 4);
}

TEST(TeachOperations, ChildrenOutlivingTheirSetAnswerWithoutCrashing) {
    // A raw handle rather than SetHolder, so the set can be released in the middle of the test.
    VTS set = CreateVTS(3, 0.9);
    TestImage source(32, 32, testsupport::TexturedPixels(32, 32, 1));
    VTSIMAGE image = NewVTSImage(set, source);
    const FeatureWindow w = Window(-3, -3, 3, 3);
    VTSMODEL model = NewVTSModel(image, "a", 10, 10, &w);
    VTSINSTANCE instance = VTSModelInstance(model, 0);
    // Extra references keep the instance and the image alive after the set's last reference is
    // gone.
    ASSERT_EQ(ShareVts(instance), 1);
    ASSERT_EQ(ShareVts(image), 1);
    ReleaseVts(&set);
    // A lookup from a child to its released set returns null and records an expired error naming
    // the function that failed.
    EXPECT_EQ(GetVTSFromInstance(instance), nullptr);
    EXPECT_TRUE(testsupport::HasLastError(VARNO_E_EXPIRED, "shared object expired", "GetVTSFromInstance"));
    EXPECT_EQ(GetModelFromInstance(instance), nullptr);
    EXPECT_EQ(RemoveVTSInstance(instance), 0);
    EXPECT_EQ(InstanceIndex(instance), -1);
    EXPECT_EQ(CreateImageFromInstance(instance), nullptr);
    EXPECT_EQ(GetVTSFromImage(image), nullptr);
    EXPECT_EQ(VTSImageIndex(image), -1);
    double x = 10, y = 10;
    VTSINSTANCE made = nullptr;
    EXPECT_EQ(NewVTSInstance(image, "a", 0, &x, &y, &made), 0);
    // Removing an image of a released set still returns 1, unlike RemoveVTSInstance above, which
    // returns 0.
    EXPECT_EQ(RemoveVTSImage(image), 1);
    // Release the references taken by ShareVts; the set itself was already released.
    ReleaseVts(&instance);
    ReleaseVts(&image);
}

}  // namespace
