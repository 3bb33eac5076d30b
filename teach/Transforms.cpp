/*
 * Geometric transforms of training material, each mapping pixel positions through the coordinate
 * system of a transformed image. TransformImage adds a transformed copy of one image to the same
 * set, re-creating each instance by its model's name and making a new model from the transformed
 * model image when no model of that name matches. TransformSet copies the whole set and replaces
 * every image and model image in the copy, mapping instance positions and model advances.
 * TranslateModelOrigin rounds a model image's origin, resets the window to the whole model image
 * and moves the model's instances by the resulting shift.
 */
#include "teach/Transforms.h"

#include "teach/SetCopy.h"

namespace Varno::Teach {

namespace {

// The window that covers a whole image, relative to the pixel (ox, oy).
FeatureWindow WholeImageWindow(IMG image, double ox, double oy) {
    const double w = ImageWidth(image), h = ImageHeight(image);
    // Example: a 20x10 image with origin (5, 3) gives the rectangle from (-5, -3) to (14, 6).
    return RectWindow(-ox, -oy, w - 1 - ox, h - 1 - oy);
}

}  // namespace

void CTeachingContext::TransformImage(CTeachingImage& source, const ZLCMatrix& matrix) {
    // Holds the source image alive for the whole call while images and models are added to the
    // set.
    const ImagePtr keep = source.shared_from_this();
    SetImageOrigin(source.image.get(), 0.0, 0.0);
    zlbBase::image_ptr copy;
    // If the transform or reading its coordinate system fails, the call returns before the set is
    // changed.
    if (!CreateTransformedImage(source.image.get(), &matrix, copy.out()) || !copy) return;
    ZLCCoordinateSystem cs;
    if (!GetImageCoordinateSystem(copy.get(), &cs)) return;
    ImagePtr target = NewImage(copy.get());
    copy.reset();
    if (!target) return;

    // The loop walks a copy of the list, so additions made during it cannot disturb the iteration.
    const std::vector<InstancePtr> list = source.instances;
    for (const InstancePtr& instance : list) {
        const ModelPtr model = instance->model ? instance->model->shared_from_this() : ModelPtr{};
        // Instances without a model have no name to re-create and are skipped.
        if (!model) continue;
        const DualString name = model->name;
        double x = 0.0, y = 0.0;
        TransformPoint(&cs, instance->x, instance->y, &x, &y);
        InstancePtr made;
        // NewInstance leaves made empty when no model of the name matches at the mapped position.
        NewInstance(*target, name, false, x, y, made);
        if (!made) {
            // No model of the name matches in the new image: the transformed model image makes a
            // new model of that name.
            zlbBase::image_ptr modelCopy;
            if (CreateTransformedImage(model->modelImage.get(), &matrix, modelCopy.out()) && modelCopy) {
                double ox = 0.0, oy = 0.0;
                GetImageOrigin(modelCopy.get(), &ox, &oy);
                ModelPtr added = NewModel(name, *target, x, y, WholeImageWindow(modelCopy.get(), ox, oy));
                if (added) CopyImageCoordinateSystem(modelCopy.get(), added->modelImage.get());
            }
        }
        SetImageOrigin(target->image.get(), 0.0, 0.0);
    }
}

SetPtr TransformSet(CTeachingContext& set, const ZLCMatrix& matrix) {
    // All work is done on a copy, so a failed transform returns an empty holder and leaves the
    // source set untouched.
    SetPtr copy = CopySet(set);
    for (const ImagePtr& image : copy->images) {
        SetImageOrigin(image->image.get(), 0.0, 0.0);
        zlbBase::image_ptr transformed;
        if (!CreateTransformedImage(image->image.get(), &matrix, transformed.out()) || !transformed) return {};
        ZLCCoordinateSystem cs;
        if (!GetImageCoordinateSystem(transformed.get(), &cs)) return {};
        SetImageOrigin(transformed.get(), 0.0, 0.0);
        image->image = std::move(transformed);
        for (const InstancePtr& instance : image->instances) {
            double x = 0.0, y = 0.0;
            // Positions are mapped through the transformed image's own coordinate system before it
            // is replaced by the default one.
            TransformPoint(&cs, instance->x, instance->y, &x, &y);
            instance->x = x;
            instance->y = y;
        }
        const ZLCCoordinateSystem identity = DefaultCoordinateSystem();
        SetImageCoordinateSystem(image->image.get(), &identity);
    }
    for (const ModelPtr& model : copy->models) {
        zlbBase::image_ptr transformed;
        if (!CreateTransformedImage(model->modelImage.get(), &matrix, transformed.out()) || !transformed) return {};
        double ox = 0.0, oy = 0.0;
        if (!GetImageOrigin(transformed.get(), &ox, &oy)) return {};
        // The feature window becomes the whole transformed model image relative to its origin,
        // replacing any narrower window.
        model->featureWindow = WholeImageWindow(transformed.get(), ox, oy);
        double dx = 0.0, dy = 0.0;
        // The advance is mapped by the matrix as a vector, not as a point.
        TransformVector(&matrix, model->advanceX, model->advanceY, &dx, &dy);
        model->advanceX = dx;
        model->advanceY = dy;
        // The model image keeps its transformed origin with an identity matrix.
        const ZLCCoordinateSystem system{ox, oy, MakeMatrix(1, 0, 0, 1)};
        SetImageCoordinateSystem(transformed.get(), &system);
        model->modelImage = std::move(transformed);
    }
    return copy;
}

void TranslateModelOrigin(CTeachingModel& model) {
    CTeachingContext& set = *model.trainingSet;
    ZLCCoordinateSystem cs;
    if (!GetImageCoordinateSystem(model.modelImage.get(), &cs)) throw zlbBase::runtime_error();
    // Example: an origin of (3.5, -2.5) rounds half away from zero to (4, -3).
    const double ox = RoundHalfAway(cs.originX), oy = RoundHalfAway(cs.originY);
    cs.originX = ox;
    cs.originY = oy;
    if (!SetImageCoordinateSystem(model.modelImage.get(), &cs)) throw zlbBase::runtime_error();
    // The shift is the rounded origin plus the old window corner: origin (4, 3) with old p0 (-6,
    // -2) moves every instance by (-2, 1).
    const double shiftX = ox + model.featureWindow.p0x, shiftY = oy + model.featureWindow.p0y;
    model.featureWindow = WholeImageWindow(model.modelImage.get(), ox, oy);
    for (const InstancePtr& instance : model.instances) {
        instance->x += shiftX;
        instance->y += shiftY;
    }
    // The set's extent and last window follow the new window, and the set is marked modified.
    set.UpdateExtent();
    set.lastFeatureWindow = model.featureWindow;
    set.modified = 1;
}

}  // namespace Varno::Teach
