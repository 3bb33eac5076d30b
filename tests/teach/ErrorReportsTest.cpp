// Error reports of every training-set export: wrong handles, negative indices, missing arguments.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TeachFixture.h"

namespace {

using teachtest::OneImageSet;
using teachtest::SetHolder;
using teachtest::Window;
using testsupport::HasLastError;

constexpr const char* kSetMessage = "Input handle does not point to a valid Varno training set";
constexpr const char* kImageMessage = "Input handle does not point to a valid Varno training set image";
constexpr const char* kModelMessage = "Input handle does not point to a valid Varno training set model";
constexpr const char* kInstanceMessage = "Input handle does not point to a valid Varno training set instance";

// One export called with a handle of the wrong kind: it must give its neutral value and report.
struct HandleCase {
    // Name expected in the report's function field and printed with each failing expectation; it
    // can differ from the export called, as with WriteVTSFileEx, which is expected to report as
    // "WriteVTSFile_native".
    const char* function;
    const char* message;
    // Calls the export with the given handle and returns true only if the result is that export's
    // neutral value. This is 0 for success flags, -1 for most counts and indices, nullptr for
    // handles and texts, and 0.0 for coordinates. NumVTSImageInstances is expected to give 0, not
    // -1.
    std::function<bool(void*)> callIsNeutral;
};

// The cases are grouped by the handle kind they expect: set, image, model and instance, each group
// with its own message.
std::vector<HandleCase> HandleCases() {
    // These are static so that the capture-less lambdas can use them as output targets; the values
    // written into them are never checked.
    static double d;
    static int32_t i;
    static uint32_t u;
    // Serves both as input to NewVTSModel and SetFeatureWindow and as output of
    // GetVTSLastFeatureWnd and GetFeatureWindow; every call here is expected to fail on the
    // handle, so its contents don't matter.
    static FeatureWindow w{-1, -1, 1, -1, -1, 1};
    static ZLCMatrix m{1, 0, 0, 1};
    static void* out;
    // Is 256 bytes, more than the 141 bytes of an empty set, so a failing VTSToMemory can't be
    // blamed on the buffer size.
    static std::vector<uint8_t> buffer(256);
    return {
        {"GetVTSExtent", kSetMessage, [](void* h) { return GetVTSExtent(h, &i, &i, &i, &i) == 0; }},
        {"GetVTSLastFeatureWnd", kSetMessage, [](void* h) { return GetVTSLastFeatureWnd(h, &w) == 0; }},
        {"SetVTSComment", kSetMessage, [](void* h) { return SetVTSComment(h, "x") == 0; }},
        {"SetVTSCommentW", kSetMessage, [](void* h) { return SetVTSCommentW(h, u"x") == 0; }},
        {"VTSComment", kSetMessage, [](void* h) { return VTSComment(h) == nullptr; }},
        {"VTSCommentW", kSetMessage, [](void* h) { return VTSCommentW(h) == nullptr; }},
        {"SetVTSCorelParams", kSetMessage, [](void* h) { return SetVTSCorelParams(h, 1, 1) == 0; }},
        {"GetVTSCorelParams", kSetMessage, [](void* h) { return GetVTSCorelParams(h, &d, &d) == 0; }},
        {"SetVTSGlobalAdvance", kSetMessage, [](void* h) { return SetVTSGlobalAdvance(h, 1, 1, 1) == 0; }},
        {"GetVTSGlobalAdvance", kSetMessage, [](void* h) { return GetVTSGlobalAdvance(h, &i, &d, &d) == 0; }},
        {"SetVTSModified", kSetMessage, [](void* h) { return SetVTSModified(h, 1) == 0; }},
        {"GetVTSModified", kSetMessage, [](void* h) { return GetVTSModified(h, &u) == 0; }},
        {"NumVTSImages", kSetMessage, [](void* h) { return NumVTSImages(h) == -1; }},
        {"NumVTSModels", kSetMessage, [](void* h) { return NumVTSModels(h) == -1; }},
        {"NumVTSInstances", kSetMessage, [](void* h) { return NumVTSInstances(h) == -1; }},
        {"NumVTSClasses", kSetMessage, [](void* h) { return NumVTSClasses(h) == -1; }},
        {"VTSImage", kSetMessage, [](void* h) { return VTSImage(h, 0) == nullptr; }},
        {"VTSModel", kSetMessage, [](void* h) { return VTSModel(h, 0) == nullptr; }},
        {"VTSInstance", kSetMessage, [](void* h) { return VTSInstance(h, 0) == nullptr; }},
        {"NewVTSImage", kSetMessage, [](void* h) { return NewVTSImage(h, nullptr) == nullptr; }},
        {"NewVTSImageIndex", kSetMessage, [](void* h) { return NewVTSImageIndex(h, nullptr, 0) == nullptr; }},
        {"GetVTSSize", kSetMessage, [](void* h) { return GetVTSSize(h) == -1; }},
        {"VTSToMemory", kSetMessage, [](void* h) { return VTSToMemory(h, buffer.data(), 256) == 0; }},
        {"WriteVTSFile_native", kSetMessage, [](void* h) { return WriteVTSFileEx(h, "x.vts", 1) == 0; }},
        {"VTSConsistencyCheck", kSetMessage,
         [](void* h) { return VTSConsistencyCheck(h, 0.5, 1000, nullptr, nullptr, &out) == 0; }},
        {"VTSTransform", kSetMessage, [](void* h) { return VTSTransform(h, &m, &out) == 0; }},

        {"RemoveVTSImage", kImageMessage, [](void* h) { return RemoveVTSImage(h) == 0; }},
        {"VTSImageIndex", kImageMessage, [](void* h) { return VTSImageIndex(h) == -1; }},
        {"GetVTSFromImage", kImageMessage, [](void* h) { return GetVTSFromImage(h) == nullptr; }},
        {"GetImageFromImage", kImageMessage, [](void* h) { return GetImageFromImage(h) == nullptr; }},
        {"NumVTSImageInstances", kImageMessage, [](void* h) { return NumVTSImageInstances(h) == 0; }},
        {"VTSImageInstance", kImageMessage, [](void* h) { return VTSImageInstance(h, 0) == nullptr; }},
        {"NewVTSModel", kImageMessage, [](void* h) { return NewVTSModel(h, "a", 1, 1, &w) == nullptr; }},
        {"NewVTSModelW", kImageMessage, [](void* h) { return NewVTSModelW(h, u"a", 1, 1, &w) == nullptr; }},
        {"NewVTSInstance", kImageMessage, [](void* h) { return NewVTSInstance(h, "a", 0, &d, &d, &out) == 0; }},
        {"NewVTSInstanceW", kImageMessage, [](void* h) { return NewVTSInstanceW(h, u"a", 0, &d, &d, &out) == 0; }},
        {"VTSImageCheck", kImageMessage,
         [](void* h) { return VTSImageCheck(h, 0.5, 1000, nullptr, nullptr, &out) == 0; }},
        {"TransformVTSImage", kImageMessage, [](void* h) { return TransformVTSImage(h, &m) == 0; }},

        {"RemoveVTSModel", kModelMessage, [](void* h) { return RemoveVTSModel(h) == 0; }},
        {"VTSModelIndex", kModelMessage, [](void* h) { return VTSModelIndex(h) == -1; }},
        {"GetVTSFromModel", kModelMessage, [](void* h) { return GetVTSFromModel(h) == nullptr; }},
        {"GetImageFromModel", kModelMessage, [](void* h) { return GetImageFromModel(h) == nullptr; }},
        {"GetFeatureWindow", kModelMessage, [](void* h) { return GetFeatureWindow(h, &w) == 0; }},
        {"SetFeatureWindow", kModelMessage, [](void* h) { return SetFeatureWindow(h, &w) == 0; }},
        {"GetModelName", kModelMessage, [](void* h) { return GetModelName(h) == nullptr; }},
        {"GetModelNameW", kModelMessage, [](void* h) { return GetModelNameW(h) == nullptr; }},
        {"SetModelName", kModelMessage, [](void* h) { return SetModelName(h, "a") == 0; }},
        {"SetModelNameW", kModelMessage, [](void* h) { return SetModelNameW(h, u"a") == 0; }},
        {"GetModelAdvance", kModelMessage, [](void* h) { return GetModelAdvance(h, &d, &d) == 0; }},
        {"SetModelAdvance", kModelMessage, [](void* h) { return SetModelAdvance(h, 1, 1) == 0; }},
        {"TranslateModelOrigin", kModelMessage, [](void* h) { return TranslateModelOrigin(h) == 0; }},
        {"NumVTSModelInstances", kModelMessage, [](void* h) { return NumVTSModelInstances(h) == -1; }},
        {"VTSModelInstance", kModelMessage, [](void* h) { return VTSModelInstance(h, 0) == nullptr; }},
        {"VTSModelCheck", kModelMessage,
         [](void* h) { return VTSModelCheck(h, 0.5, 1000, nullptr, nullptr, &out) == 0; }},
        {"VTSModelImageCheck", kModelMessage,
         [](void* h) { return VTSModelImageCheck(h, nullptr, 0.5, 1000, nullptr, nullptr, &out) == 0; }},

        {"RemoveVTSInstance", kInstanceMessage, [](void* h) { return RemoveVTSInstance(h) == 0; }},
        {"InstanceIndex", kInstanceMessage, [](void* h) { return InstanceIndex(h) == -1; }},
        {"GetVTSFromInstance", kInstanceMessage, [](void* h) { return GetVTSFromInstance(h) == nullptr; }},
        {"GetImageFromInstance", kInstanceMessage, [](void* h) { return GetImageFromInstance(h) == nullptr; }},
        {"GetModelFromInstance", kInstanceMessage, [](void* h) { return GetModelFromInstance(h) == nullptr; }},
        {"CreateImageFromInstance", kInstanceMessage,
         [](void* h) { return CreateImageFromInstance(h) == nullptr; }},
        {"InstanceX", kInstanceMessage, [](void* h) { return InstanceX(h) == 0.0; }},
        {"InstanceY", kInstanceMessage, [](void* h) { return InstanceY(h) == 0.0; }},
    };
}

// Every case is called with four bad handles; each call must give the neutral value and leave an
// INVALIDARG report naming that export.
TEST(TeachErrors, EveryExportChecksItsHandle) {
    // Wrong handles: null, a released set, a random value, and a live object of another kind.
    VTS released = CreateVTS(1, 1);
    // Keeps the pointer value from before the release, so that a dangling handle to a freed set
    // can be passed afterwards.
    void* stale = released;
    ReleaseVts(&released);
    // Is a live object that is not a training set, used as the wrong-kind handle for the set
    // exports.
    testsupport::TestImage plainImage(8, 8);
    // Is a live set, used as the wrong-kind handle for the image, model and instance exports.
    SetHolder otherSet(CreateVTS(1, 1));
    // The snapshot is compared after the loop, so a failing call such as NewVTSImage or
    // CreateImageFromInstance must not have created or freed any object.
    const int64_t live = LiveObjectCount();
    for (const HandleCase& c : HandleCases()) {
        // The comparison is by pointer, which works because each case stores one of the constants
        // above.
        const bool wantsSet = c.message == kSetMessage;
        void* wrongKind = wantsSet ? static_cast<void*>(plainImage.get()) : static_cast<void*>(otherSet.get());
        // The bad handles are null, the stale set, an arbitrary address that was never a handle,
        // and a live object of the wrong kind.
        for (void* h : {static_cast<void*>(nullptr), stale, reinterpret_cast<void*>(0x7777), wrongKind}) {
            // The error is cleared before each call, so the check below sees only the report of
            // this call and not one left over from the last case.
            ClearLastError();
            EXPECT_TRUE(c.callIsNeutral(h)) << c.function;
            EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, c.message, c.function)) << c.function;
        }
    }
    EXPECT_EQ(LiveObjectCount(), live);
    // The set handed to the image-, model- and instance-expecting exports (RemoveVTSImage,
    // NewVTSModel, NewVTSInstance and the others) must still have no images.
    EXPECT_EQ(NumVTSImages(otherSet), 0);
}

// An index of -1 gives null with an INVALIDARG range report, while an index equal to the count
// gives null with no error code set.
TEST(TeachErrors, NegativeIndicesAreReportedAndIndicesBeyondAreNot) {
    OneImageSet s;
    const FeatureWindow w = Window(-2, -2, 2, 2);
    // Making the model also gives the set, the image and the model one instance each, so every
    // collection below has a count of 1.
    VTSMODEL model = NewVTSModel(s.image, "a", 10, 10, &w);
    const std::string imageRange = "The image index provided was outside the valid range of [0..Count-1]";
    const std::string modelRange = "The model index provided was outside the valid range of [0..Count-1]";
    const std::string instanceRange = "The instance index provided was outside the valid range of [0..Count-1]";
    struct IndexCase {
        const char* function;
        // Points at the local message strings so that the aggregate array can refer to them
        // without copying.
        const std::string* message;
        std::function<void*(int32_t)> call;
        // Is the number of entries the collection holds; index count is the first one past the
        // end, and count - 1 is the last valid one.
        int32_t count;
    };
    const IndexCase cases[] = {
        {"VTSImage", &imageRange, [&](int32_t i) { return VTSImage(s.set, i); }, 1},
        {"VTSModel", &modelRange, [&](int32_t i) { return VTSModel(s.set, i); }, 1},
        {"VTSInstance", &instanceRange, [&](int32_t i) { return VTSInstance(s.set, i); }, 1},
        {"VTSImageInstance", &instanceRange, [&](int32_t i) { return VTSImageInstance(s.image, i); }, 1},
        {"VTSModelInstance", &instanceRange, [&](int32_t i) { return VTSModelInstance(model, i); }, 1},
    };
    for (const IndexCase& c : cases) {
        ClearLastError();
        // Index -1 must be refused with the range message for that collection.
        EXPECT_EQ(c.call(-1), nullptr) << c.function;
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, c.message->c_str(), c.function));
        ClearLastError();
        // Index count is also null, but this is not treated as an error: the error code must stay
        // 0.
        EXPECT_EQ(c.call(c.count), nullptr) << c.function;
        EXPECT_EQ(GetLastErrorCode(), 0) << c.function;
        // Index count - 1 (here 0) must give an object, which shows the null at count comes from
        // the range and not from a broken call.
        EXPECT_NE(c.call(c.count - 1), nullptr) << c.function;
    }
}

// Each null or bad argument must give 0 or null with an INVALIDARG report, and must add nothing to
// the set.
TEST(TeachErrors, MissingArgumentsAreReportedAndChangeNothing) {
    OneImageSet s;
    const FeatureWindow w = Window(-2, -2, 2, 2);
    ClearLastError();
    // A null feature window is refused.
    EXPECT_EQ(NewVTSModel(s.image, "a", 10, 10, nullptr), nullptr);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "NewVTSModel"));
    const FeatureWindow bad{0, 0, 1e300, 0, 0, 4};
    EXPECT_EQ(NewVTSModel(s.image, "a", 10, 10, &bad), nullptr);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "NewVTSModel"));
    EXPECT_EQ(NumVTSModels(s.set), 0);
    VTSMODEL model = NewVTSModel(s.image, "a", 10, 10, &w);
    // The model is valid, so the refusal comes only from the null window.
    EXPECT_EQ(SetFeatureWindow(model, nullptr), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "SetFeatureWindow"));
    // All four output pointers are null, so there is nowhere to write the extent.
    EXPECT_EQ(GetVTSExtent(s.set, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "GetVTSExtent"));
    EXPECT_EQ(TransformVTSImage(s.image, nullptr), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "TransformVTSImage"));
    // A removed image no longer adds to its set.
    VTSIMAGE image = s.image;
    // An extra share of the image keeps this handle usable by the calls after the removal;
    // ReleaseVts at the end gives it back.
    ASSERT_EQ(ShareVts(image), 1);
    ASSERT_EQ(RemoveVTSImage(image), 1);
    // A removed image no longer belongs to a set, so making a model from it is refused.
    EXPECT_EQ(NewVTSModel(image, "b", 10, 10, &w), nullptr);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "NewVTSModel"));
    // The count stays at 1, the model "a" from earlier; model "b" was not added.
    EXPECT_EQ(NumVTSModels(s.set), 1);
    ReleaseVts(&image);
}

}  // namespace
