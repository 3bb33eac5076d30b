// Exports on a training-set image: removal, look-ups, new models and new instances in it.
#include "VarnoZLC.h"
#include "teach/TeachExport.h"

using namespace Varno::Teach;
using namespace Varno::Teach::Exports;
using Varno::Frame::Handle;

namespace {

// Shared by the narrow and wide model exports; the window must be present and have finite corners
// within the 32-bit range before the set is touched.
template <class C>
VTSMODEL NewModelIn(const char* function, VTSIMAGE image, const C* name, double x, double y,
                    const FeatureWindow* window) {
    return Run<VTSMODEL>(function, nullptr, [&] {
        auto& img = Handle<CTeachingImage>(image);
        Require(window);
        if (!IsUsableWindow(*window)) Varno::Frame::FailCode(VARNO_E_INVALIDARG);
        // The set is held while the model is made, and the model is added to it there.
        SetPtr set = SetOfListedImage(img);
        // The answer is the new model's handle, taken from the object NewModel returns.
        return set->NewModel(NameArg(name), img, x, y, *window).handle();
    });
}

// Shared by both instance exports. x and y are in/out: the requested point goes in, and the
// matched position comes out only when an instance was made.
template <class C>
int32_t NewInstanceIn(const char* function, VTSIMAGE image, const C* name, int32_t ask, double* x,
                      double* y, VTSINSTANCE* instance) {
    return Run(function, 0, [&] {
        auto& img = Handle<CTeachingImage>(image);
        Require(x, y, instance);
        SetPtr set = SetOfListedImage(img);
        double fx = *x, fy = *y;
        InstancePtr made;
        // False means NewInstance found no model of that name that correlated, and the export
        // answers 0.
        if (!set->NewInstance(img, NameArg(name), ask != 0, fx, fy, made)) return 0;
        // An empty result means a poor match that was declined or not asked about. x and y keep
        // the caller's values, and the export still answers 1.
        if (made) {
            *x = fx;
            *y = fy;
        }
        *instance = made.handle();
        return 1;
    });
}

}  // namespace

extern "C" {

int32_t RemoveVTSImage(VTSIMAGE image) {
    return Run("RemoveVTSImage", 0, [&] {
        auto& img = Handle<CTeachingImage>(image);
        // An image whose set is gone is left alone, and the export still reports 1.
        if (SetPtr set = img.LiveSet()) set->RemoveImage(img);
        return 1;
    });
}

int32_t VTSImageIndex(VTSIMAGE image) {
    return Run("VTSImageIndex", -1, [&] {
        auto& img = Handle<CTeachingImage>(image);
        SetPtr set = img.LiveSet();
        // The index is the image's place in its set's list, or -1 when the set is gone.
        return set ? IndexOf(set->images, &img) : -1;
    });
}

VTS GetVTSFromImage(VTSIMAGE image) {
    return Run<VTS>("GetVTSFromImage", nullptr,
                    [&] { return OwningSet(Handle<CTeachingImage>(image)).handle(); });
}

IMG GetImageFromImage(VTSIMAGE image) {
    return Run<IMG>("GetImageFromImage", nullptr, [&] { return Handle<CTeachingImage>(image).image.get(); });
}

int32_t NumVTSImageInstances(VTSIMAGE image) {
    return Run("NumVTSImageInstances", 0,
               [&] { return static_cast<int32_t>(Handle<CTeachingImage>(image).instances.size()); });
}

// The index is checked against kInstanceRange by ChildAt; the list is this image's instances only.
VTSINSTANCE VTSImageInstance(VTSIMAGE image, int32_t index) {
    return Run<VTSINSTANCE>("VTSImageInstance", nullptr,
                            [&] { return ChildAt(Handle<CTeachingImage>(image).instances, index, kInstanceRange); });
}

VTSMODEL NewVTSModel(VTSIMAGE image, const char* name, double x, double y, const FeatureWindow* window) {
    return NewModelIn("NewVTSModel", image, name, x, y, window);
}

VTSMODEL NewVTSModelW(VTSIMAGE image, const char16_t* name, double x, double y, const FeatureWindow* window) {
    return NewModelIn("NewVTSModelW", image, name, x, y, window);
}

int32_t NewVTSInstance(VTSIMAGE image, const char* name, int32_t ask, double* x, double* y,
                       VTSINSTANCE* instance) {
    return NewInstanceIn("NewVTSInstance", image, name, ask, x, y, instance);
}

int32_t NewVTSInstanceW(VTSIMAGE image, const char16_t* name, int32_t ask, double* x, double* y,
                        VTSINSTANCE* instance) {
    return NewInstanceIn("NewVTSInstanceW", image, name, ask, x, y, instance);
}

}  // extern "C"
