// Exports on a whole training set: creation, properties, counts and children by index.
#include "VarnoZLC.h"
#include "frame/Prompt.h"
#include "frame/Text.h"
#include "teach/TeachExport.h"

using namespace Varno::Teach;
using namespace Varno::Teach::Exports;
using Varno::Frame::Handle;

namespace {

// Shared by the narrow and wide comment exports; TextArg turns either kind of text into the set's
// comment.
template <class C>
int32_t SetComment(const char* function, VTS set, const C* text) {
    return Run(function, 0, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        ts.comment = TextArg(text);
        return 1;
    });
}

}  // namespace

extern "C" {

// A failure is reported as out of memory. release hands the new set to the caller, who owns the
// handle.
VTS CreateVTS(double correlationRadius, double plausibilityThreshold) {
    return Varno::Frame::Export<VTS>(
        "CreateVTS", nullptr,
        {VARNO_E_OUTOFMEMORY, "Creation of a new VTS failed, probably because there was not enough memory"},
        [&] { return zlbBase::make_object<CTeachingContext>(correlationRadius, plausibilityThreshold).release(); });
}

int32_t GetVTSExtent(VTS set, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    return Run("GetVTSExtent", 0, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        // All four out pointers are checked before any is written.
        Require(left, top, right, bottom);
        *left = ts.extent.left;
        *top = ts.extent.top;
        *right = ts.extent.right;
        *bottom = ts.extent.bottom;
        return 1;
    });
}

int32_t GetVTSLastFeatureWnd(VTS set, FeatureWindow* window) {
    // Copies the set's last feature window out unchanged.
    return CopyOut("GetVTSLastFeatureWnd", set, &CTeachingContext::lastFeatureWindow, window);
}

int32_t SetVTSComment(VTS set, const char* comment) { return SetComment("SetVTSComment", set, comment); }
int32_t SetVTSCommentW(VTS set, const char16_t* comment) { return SetComment("SetVTSCommentW", set, comment); }

const char* VTSComment(VTS set) {
    return Run<const char*>("VTSComment", nullptr, [&] { return Handle<CTeachingContext>(set).comment.Narrow(); });
}

const char16_t* VTSCommentW(VTS set) {
    return Run<const char16_t*>("VTSCommentW", nullptr,
                                [&] { return Handle<CTeachingContext>(set).comment.Wide(); });
}

// Both values are stored as given, with no range check.
int32_t SetVTSCorelParams(VTS set, double correlationRadius, double plausibilityThreshold) {
    return Run("SetVTSCorelParams", 0, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        ts.correlationRadius = correlationRadius;
        ts.plausibilityThreshold = plausibilityThreshold;
        return 1;
    });
}

int32_t GetVTSCorelParams(VTS set, double* correlationRadius, double* plausibilityThreshold) {
    return Run("GetVTSCorelParams", 0, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        Require(correlationRadius, plausibilityThreshold);
        *correlationRadius = ts.correlationRadius;
        *plausibilityThreshold = ts.plausibilityThreshold;
        return 1;
    });
}

int32_t SetVTSGlobalAdvance(VTS set, uint8_t enabled, double dx, double dy) {
    return Run("SetVTSGlobalAdvance", 0, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        // Any nonzero byte turns the global advance on, and GetVTSGlobalAdvance reports it back as
        // 1.
        ts.globalAdvanceEnabled = enabled != 0;
        ts.globalAdvanceX = dx;
        ts.globalAdvanceY = dy;
        return 1;
    });
}

int32_t GetVTSGlobalAdvance(VTS set, int32_t* enabled, double* dx, double* dy) {
    return Run("GetVTSGlobalAdvance", 0, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        Require(enabled, dx, dy);
        *enabled = ts.globalAdvanceEnabled ? 1 : 0;
        *dx = ts.globalAdvanceX;
        *dy = ts.globalAdvanceY;
        return 1;
    });
}

int32_t SetVTSModified(VTS set, uint32_t value) {
    return Run("SetVTSModified", 0, [&] {
        // Any value is stored as given, and GetVTSModified returns it unchanged.
        Handle<CTeachingContext>(set).modified = value;
        return 1;
    });
}

int32_t GetVTSModified(VTS set, uint32_t* value) {
    return CopyOut("GetVTSModified", set, &CTeachingContext::modified, value);
}

int32_t NumVTSImages(VTS set) {
    // The count exports answer -1 on failure, so it cannot be taken for an empty list.
    return Run("NumVTSImages", -1, [&] { return static_cast<int32_t>(Handle<CTeachingContext>(set).images.size()); });
}

int32_t NumVTSModels(VTS set) {
    return Run("NumVTSModels", -1, [&] { return static_cast<int32_t>(Handle<CTeachingContext>(set).models.size()); });
}

int32_t NumVTSInstances(VTS set) {
    return Run("NumVTSInstances", -1,
               [&] { return static_cast<int32_t>(Handle<CTeachingContext>(set).instances.size()); });
}

int32_t NumVTSClasses(VTS set) {
    // The class count comes from the set's NumClasses.
    return Run("NumVTSClasses", -1, [&] { return Handle<CTeachingContext>(set).NumClasses(); });
}

VTSIMAGE VTSImage(VTS set, int32_t index) {
    // Images, models and instances are each looked up with their own range for the index check.
    return Run<VTSIMAGE>("VTSImage", nullptr,
                         [&] { return ChildAt(Handle<CTeachingContext>(set).images, index, kImageRange); });
}

VTSMODEL VTSModel(VTS set, int32_t index) {
    return Run<VTSMODEL>("VTSModel", nullptr,
                         [&] { return ChildAt(Handle<CTeachingContext>(set).models, index, kModelRange); });
}

VTSINSTANCE VTSInstance(VTS set, int32_t index) {
    return Run<VTSINSTANCE>("VTSInstance", nullptr, [&] {
        return ChildAt(Handle<CTeachingContext>(set).instances, index, kInstanceRange);
    });
}

namespace {

// After NewImage answered null: the image was not an image, or its planes did not fit (the user
// has seen the prompt; the report repeats its text).
[[noreturn]] void FailNewImage(IMG image, const char16_t* prompt, int32_t code) {
    // A handle that is not an image fails with VARNO_E_NOTIMAGE. Any other failure carries the
    // prompt text, converted to narrow, as its message.
    if (!IsImage(image)) Varno::Frame::FailCode(VARNO_E_NOTIMAGE);
    Varno::Frame::Fail(code, base2::Utf16ToNarrow(prompt).c_str());
}

}  // namespace

VTSIMAGE NewVTSImage(VTS set, IMG image) {
    return Run<VTSIMAGE>("NewVTSImage", nullptr, [&] {
        // A null answer from NewImage leads to the planes prompt text and VARNO_E_INVALIDARG.
        ImagePtr made = Handle<CTeachingContext>(set).NewImage(image);
        if (!made) FailNewImage(image, CTeachingContext::kPlanesPrompt, VARNO_E_INVALIDARG);
        return made.handle();
    });
}

VTSIMAGE NewVTSImageIndex(VTS set, IMG image, int32_t plane) {
    return Run<VTSIMAGE>("NewVTSImageIndex", nullptr, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        ImagePtr made;
        if (plane < 0) {
            // A negative plane is outside the image's planes: the same answer as one beyond them.
            if (!IsImage(image)) Varno::Frame::FailCode(VARNO_E_NOTIMAGE);
            // The user is shown the same index prompt that a plane beyond the image would bring.
            Varno::Frame::AskUser(u"ERROR", CTeachingContext::kIndexPrompt, false);
            FailNewImage(image, CTeachingContext::kIndexPrompt, VARNO_E_PLANE);
        }
        made = ts.NewImage(image, plane);
        // A plane that NewImage refuses also fails with VARNO_E_PLANE and the index prompt text.
        if (!made) FailNewImage(image, CTeachingContext::kIndexPrompt, VARNO_E_PLANE);
        return made.handle();
    });
}

}  // extern "C"
