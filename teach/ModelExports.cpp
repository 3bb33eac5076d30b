// Exports on a training-set model: removal, look-ups, window, name, advance.
#include "VarnoZLC.h"
#include "teach/TeachExport.h"

using namespace Varno::Teach;
using namespace Varno::Teach::Exports;
using Varno::Frame::Handle;

namespace {

// Shared by the narrow and wide rename exports; NameArg turns either kind of text into the model's
// name.
template <class C>
int32_t Rename(const char* function, VTSMODEL model, const C* name) {
    return Run(function, 0, [&] {
        auto& m = Handle<CTeachingModel>(model);
        m.name = NameArg(name);
        return 1;
    });
}

}  // namespace

extern "C" {

int32_t RemoveVTSModel(VTSMODEL model) {
    // Removal goes through the generic helper with the set's own RemoveModel.
    return RemoveFromSet("RemoveVTSModel", model, &CTeachingContext::RemoveModel);
}

int32_t VTSModelIndex(VTSMODEL model) {
    // The answer is the model's place in its set's list, or -1 when the set is gone.
    return Run("VTSModelIndex", -1, [&] {
        auto& m = Handle<CTeachingModel>(model);
        SetPtr set = m.LiveSet();
        return set ? IndexOf(set->models, &m) : -1;
    });
}

VTS GetVTSFromModel(VTSMODEL model) {
    return Run<VTS>("GetVTSFromModel", nullptr, [&] { return OwningSet(Handle<CTeachingModel>(model)).handle(); });
}

IMG GetImageFromModel(VTSMODEL model) {
    // The model keeps ownership of the image; the caller gets the pointer it holds.
    return Run<IMG>("GetImageFromModel", nullptr, [&] { return Handle<CTeachingModel>(model).modelImage.get(); });
}

int32_t GetFeatureWindow(VTSMODEL model, FeatureWindow* window) {
    // Copies the stored window out unchanged through the generic CopyOut.
    return CopyOut("GetFeatureWindow", model, &CTeachingModel::featureWindow, window);
}

int32_t SetFeatureWindow(VTSMODEL model, const FeatureWindow* window) {
    return Run("SetFeatureWindow", 0, [&] {
        auto& m = Handle<CTeachingModel>(model);
        Require(window);
        // A window with a non-finite corner, or one outside the 32-bit range, is refused before
        // any change.
        if (!IsUsableWindow(*window)) Varno::Frame::FailCode(VARNO_E_INVALIDARG);
        // The owning set is held while the model's window changes.
        SetPtr set = OwningSet(m);
        m.SetFeatureWindow(*window);
        return 1;
    });
}

const char* GetModelName(VTSMODEL model) {
    return Run<const char*>("GetModelName", nullptr, [&] { return Handle<CTeachingModel>(model).name.Narrow(); });
}

const char16_t* GetModelNameW(VTSMODEL model) {
    return Run<const char16_t*>("GetModelNameW", nullptr, [&] { return Handle<CTeachingModel>(model).name.Wide(); });
}

int32_t SetModelName(VTSMODEL model, const char* name) { return Rename("SetModelName", model, name); }
int32_t SetModelNameW(VTSMODEL model, const char16_t* name) { return Rename("SetModelNameW", model, name); }

int32_t GetModelAdvance(VTSMODEL model, double* dx, double* dy) {
    return Run("GetModelAdvance", 0, [&] {
        auto& m = Handle<CTeachingModel>(model);
        // Both out pointers are checked before either is written, so a failure writes neither.
        Require(dx, dy);
        *dx = m.advanceX;
        *dy = m.advanceY;
        return 1;
    });
}

int32_t SetModelAdvance(VTSMODEL model, double dx, double dy) {
    // The values are stored as given, with no range check.
    return Run("SetModelAdvance", 0, [&] {
        auto& m = Handle<CTeachingModel>(model);
        m.advanceX = dx;
        m.advanceY = dy;
        return 1;
    });
}

int32_t NumVTSModelInstances(VTSMODEL model) {
    // This count answers -1 on failure, while the image's instance count answers 0.
    return Run("NumVTSModelInstances", -1,
               [&] { return static_cast<int32_t>(Handle<CTeachingModel>(model).instances.size()); });
}

VTSINSTANCE VTSModelInstance(VTSMODEL model, int32_t index) {
    // The index is checked against kInstanceRange by ChildAt, within this model's instances only.
    return Run<VTSINSTANCE>("VTSModelInstance", nullptr,
                            [&] { return ChildAt(Handle<CTeachingModel>(model).instances, index, kInstanceRange); });
}

}  // extern "C"
