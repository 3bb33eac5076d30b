// Exports on a training-set instance: removal, look-ups, its patch and position.
#include "VarnoZLC.h"
#include "teach/TeachExport.h"

using namespace Varno::Teach;
using namespace Varno::Teach::Exports;
using Varno::Frame::Handle;

namespace {

// A parent reached through the instance's weak link: null when it is gone.
template <class T>
void* ParentHandle(const zlbBase::object_ptr<T>& parent) {
    // An empty holder throws instead of answering null, which ends the export on Run's failure
    // path.
    if (!parent) throw zlbBase::bad_weak_ptr();
    return parent.handle();
}

}  // namespace

extern "C" {

int32_t RemoveVTSInstance(VTSINSTANCE instance) {
    // Removal goes through the generic helper with the set's own RemoveInstance.
    return RemoveFromSet("RemoveVTSInstance", instance, &CTeachingContext::RemoveInstance);
}

int32_t InstanceIndex(VTSINSTANCE instance) {
    return Run("InstanceIndex", -1, [&] {
        auto& inst = Handle<CInstance>(instance);
        ModelPtr model = inst.LiveModel();
        // The index counts within the model's instance list, not the set's; -1 when the model is
        // gone.
        return model ? IndexOf(model->instances, &inst) : -1;
    });
}

VTS GetVTSFromInstance(VTSINSTANCE instance) {
    return Run<VTS>("GetVTSFromInstance", nullptr, [&] { return ParentHandle(Handle<CInstance>(instance).LiveSet()); });
}

VTSIMAGE GetImageFromInstance(VTSINSTANCE instance) {
    return Run<VTSIMAGE>("GetImageFromInstance", nullptr,
                         [&] { return ParentHandle(Handle<CInstance>(instance).LiveImage()); });
}

VTSMODEL GetModelFromInstance(VTSINSTANCE instance) {
    return Run<VTSMODEL>("GetModelFromInstance", nullptr,
                         [&] { return ParentHandle(Handle<CInstance>(instance).LiveModel()); });
}

IMG CreateImageFromInstance(VTSINSTANCE instance) {
    return Run<IMG>("CreateImageFromInstance", nullptr, [&] {
        auto& inst = Handle<CInstance>(instance);
        // Hold the model and image the patch is cut from.
        ModelPtr model = inst.LiveModel();
        ImagePtr image = inst.LiveImage();
        // Both owners must be live. Holding them keeps the pixels and window alive while
        // CutInstanceImage reads through the plain pointers.
        if (!model || !image) throw zlbBase::bad_weak_ptr();
        // Ownership of the patch passes to the caller.
        return inst.CutInstanceImage().release();
    });
}

double InstanceX(VTSINSTANCE instance) {
    // On failure the answer is 0.0, the same as an instance that really sits at x = 0.
    return Run("InstanceX", 0.0, [&] { return Handle<CInstance>(instance).x; });
}

double InstanceY(VTSINSTANCE instance) {
    return Run("InstanceY", 0.0, [&] { return Handle<CInstance>(instance).y; });
}

}  // extern "C"
