/*
 * Keeps an instance's position, and keeps the plain pointers and weak links to its set, model and
 * image in step. Reading and writing the record follows the tag-free layout. CutInstanceImage cuts
 * a patch under the model's window with the image's origin placed at the instance.
 */
#include "teach/Instance.h"

#include "teach/TeachingContext.h"

namespace Varno::Teach {

void CInstance::Read(kuIO::CkuStream* stream) {
    (void)kuIO::ReadU32(stream);  // always written as 0
    // Both values are read before x and y change, so a read that throws leaves the position as it
    // was.
    const double rx = kuIO::ReadF64(stream);
    const double ry = kuIO::ReadF64(stream);
    x = rx;
    y = ry;
}

void CInstance::Write(kuIO::CkuStream* stream) {
    kuIO::WriteU32(stream, 0);
    kuIO::WriteF64(stream, x);
    kuIO::WriteF64(stream, y);
}

// The plain pointer and the weak link are set together; null clears both.
void CInstance::LinkSet(CTeachingContext* set) {
    trainingSet = set;
    setLink_.reset(set ? set->self_handle() : nullptr);
}

void CInstance::LinkModel(CTeachingModel* m) {
    model = m;
    modelLink_.reset(m ? m->self_handle() : nullptr);
}

void CInstance::LinkImage(CTeachingImage* i) {
    image = i;
    imageLink_.reset(i ? i->self_handle() : nullptr);
}

zlbBase::image_ptr CInstance::CutInstanceImage() const {
    if (!model || !image || !image->image || !model->modelImage) throw zlbBase::invalid_operation();
    // A view with its own origin at the instance: the set's image is only read.
    zlbBase::image_ptr at;
    // The view shares pixels with the set's image, and its origin is moved to (x, y), so a window
    // relative to the reference point lands on the instance.
    if (!CreateSharedPixelsImage(image->image.get(), at.out()) || !SetImageOrigin(at.get(), x, y))
        throw zlbBase::runtime_error();
    const ZLCArea area = ToArea(model->featureWindow);
    zlbBase::image_ptr patch;
    const int32_t ok = CreateImageFromAreaView(at.get(), &area, patch.out());
    if (!ok || !patch) throw zlbBase::runtime_error();
    // The patch takes the model image's coordinate system, so it lines up with the model.
    CopyImageCoordinateSystem(model->modelImage.get(), patch.get());
    return patch;
}

}  // namespace Varno::Teach
