/*
 * Keeps a model's image as a weighted blend of the patches its instances cut from their images.
 * BuildModelImage cuts the window's patch around a point and folds each listed instance in through
 * AddToModelImage, which weights a patch by 1/n for n listed instances. SetFeatureWindow brings a
 * window to normal form and rebuilds, restoring the old window and image when that throws; on
 * success it updates the set's extent and marks the set modified.
 */
#include "teach/TeachingModel.h"

#include "base/StringRecord.h"
#include "teach/Geometry.h"
#include "teach/TeachingContext.h"

namespace Varno::Teach {

CTeachingModel::CTeachingModel(CTeachingContext* set, DualString modelName, const FeatureWindow& window)
    : trainingSet(set), name(std::move(modelName)), featureWindow(NormalForm(window)) {
    advanceX = featureWindow.p1x - featureWindow.p0x;
    advanceY = 0.0;
    setLink_.reset(set ? set->self_handle() : nullptr);
}

CTeachingModel::CTeachingModel(CTeachingContext* set) : trainingSet(set) {
    setLink_.reset(set ? set->self_handle() : nullptr);
}

// Fields go out in this order: count, references, model image block, name, advance x and y, then
// the six window coordinates.
void CTeachingModel::Write(kuIO::CkuStream* stream, bool unicodeStrings) {
    kuIO::WriteU32(stream, static_cast<uint32_t>(instances.size()));
    for (const InstancePtr& instance : instances) trainingSet->WriteInstanceRef(stream, instance);
    WriteImageBlock(stream, modelImage.get());
    kuIO::WriteStringRecord(stream, name, unicodeStrings);
    kuIO::WriteF64(stream, advanceX);
    kuIO::WriteF64(stream, advanceY);
    const FeatureWindow& w = featureWindow;
    for (double v : {w.p0x, w.p0y, w.p1x, w.p1y, w.p2x, w.p2y}) kuIO::WriteF64(stream, v);
}

void CTeachingModel::SetFeatureWindow(const FeatureWindow& window) {
    const FeatureWindow oldWindow = featureWindow;
    // The old window and image are copied first, so a throw from NormalForm or from the rebuild
    // restores both.
    zlbBase::image_ptr oldImage = modelImage;
    try {
        featureWindow = NormalForm(window);
        if (!instances.empty()) {
            // Hold the first instance: rebuilding folds every instance in, the first included.
            const InstancePtr first = instances.front();
            // An instance without an image gives no source to cut the patch from.
            if (!first->image) throw zlbBase::invalid_operation();
            BuildModelImage(first->image->image.get(), first->x, first->y);
        }
    } catch (...) {
        // A failed rebuild leaves the model as it was.
        featureWindow = oldWindow;
        modelImage = std::move(oldImage);
        throw;
    }
    trainingSet->UpdateExtent();
    trainingSet->lastFeatureWindow = featureWindow;
    trainingSet->modified = 1;
}

void CTeachingModel::BuildModelImage(IMG image, double x, double y) {
    modelImage.reset();
    double ox = 0.0, oy = 0.0;
    // The origin moves to (x, y) only for the cut, so the window is taken around that point. It is
    // restored before the result is checked, so a failed cut still leaves the caller's origin as
    // it was.
    if (!GetImageOrigin(image, &ox, &oy) || !SetImageOrigin(image, x, y)) throw zlbBase::runtime_error();
    const ZLCArea area = ToArea(featureWindow);
    zlbBase::image_ptr part;
    const int32_t ok = CreateImageFromAreaView(image, &area, part.out());
    SetImageOrigin(image, ox, oy);
    if (!ok || !part) throw zlbBase::runtime_error();
    zlbBase::image_ptr overlay;
    if (!CreateOverlayImage(part.get(), overlay.out())) throw zlbBase::runtime_error();
    modelImage = std::move(overlay);
    // Hold the list: folding never changes it, but a holder keeps each instance alive meanwhile.
    const std::vector<InstancePtr> list = instances;
    // n is the list's size for every fold, so with two instances both folds use weights 1/2 and
    // 1/2.
    for (const InstancePtr& instance : list) AddToModelImage(*instance);
}

void CTeachingModel::AddToModelImage(const CInstance& instance) {
    if (!modelImage) throw zlbBase::invalid_operation();
    const int32_t planes = static_cast<int32_t>(ImageDimension(modelImage.get()));
    const double n = static_cast<double>(instances.size());
    // n already counts the instance being folded, since AddInstance lists it first; zero planes or
    // zero instances throw.
    if (planes <= 0 || n <= 0.0) throw zlbBase::runtime_error();
    zlbBase::image_ptr patch = instance.CutInstanceImage();
    zlbBase::image_ptr both;
    // Model planes come first, then patch planes, which is why row i weights column i and column
    // planes + i; one plane with n = 4 gives the row 0.75, 0.25.
    if (!CombineImagePlanes(modelImage.get(), patch.get(), both.out())) throw zlbBase::runtime_error();
    // Output plane i = (1 - 1/n) model plane i + (1/n) patch plane i.
    const int32_t inputs = 2 * planes;
    std::vector<double> weights(static_cast<size_t>(planes) * inputs, 0.0);
    for (int32_t i = 0; i < planes; ++i) {
        weights[static_cast<size_t>(i) * inputs + i] = 1.0 - 1.0 / n;
        weights[static_cast<size_t>(i) * inputs + planes + i] = 1.0 / n;
    }
    std::vector<double> offsets(static_cast<size_t>(planes), 0.0);
    zlbBase::image_ptr mean;
    if (!LinearPlaneCombination(both.get(), planes, weights.data(), offsets.data(), mean.out()))
        throw zlbBase::runtime_error();
    zlbBase::image_ptr overlay;
    if (!CreateOverlayImage(mean.get(), overlay.out())) throw zlbBase::runtime_error();
    CopyImageCoordinateSystem(modelImage.get(), overlay.get());
    modelImage = std::move(overlay);
}

}  // namespace Varno::Teach
