// The set's structural operations: images, models and instances in, out and in order.
#include "teach/TeachingContext.h"

#include <algorithm>

#include "VarnoZLC.h"
#include "frame/Prompt.h"

namespace Varno::Teach {

namespace {

// Removes only the first entry pointing at item, matching by address; returns false when none
// does, which the Remove methods turn into a false result.
template <class T>
bool EraseFirst(std::vector<zlbBase::object_ptr<T>>& list, const T* item) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

template <class T>
bool Contains(const std::vector<zlbBase::object_ptr<T>>& list, const T* item) {
    return std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; });
}

// Whether a listed model's name sorts after a new name: an empty listed name sorts after every
// non-empty one; an empty new name sorts after everything; otherwise UTF-16 code units decide.
bool SortsAfter(const DualString& listed, const DualString& newName) {
    if (listed.Empty()) return !newName.Empty();
    if (newName.Empty()) return false;
    return listed.WideText() > newName.WideText();
}

}  // namespace

// ---- object table ------------------------------------------------------------------------------

void ObjectTable::Append(const InstancePtr& instance) {
    // The position is the size before the push, so it is the index the entry takes. Null entries
    // take a position but never get a map entry.
    positions_.emplace(instance.get(), entries_.size());
    entries_.push_back(instance);
}

int64_t ObjectTable::Find(const CInstance* instance) const {
    auto it = positions_.find(instance);
    return it == positions_.end() ? -1 : static_cast<int64_t>(it->second);
}

const InstancePtr& ObjectTable::At(uint64_t position) const {
    // A position past the end, or one held by a null entry, is not an instance and counts as a bad
    // stream.
    if (position >= entries_.size() || !entries_[position]) throw stream_identifier_error();
    return entries_[position];
}

// ---- the set -----------------------------------------------------------------------------------

CTeachingContext::CTeachingContext(double radius, double threshold)
    : correlationRadius(radius), plausibilityThreshold(threshold),
      comment("Generic Training Set"), lastFeatureWindow(RectWindow(-10, -10, 10, 10)) {}

ImagePtr CTeachingContext::NewImage(IMG source, int32_t plane) {
    if (!IsImage(source)) return {};
    const uint32_t planes = ImageDimension(source);
    // A negative plane copies the whole image, which is allowed only for one plane: a three-plane
    // image with plane -1 is refused.
    if (plane < 0 && planes != 1) {
        Frame::AskUser(u"ERROR", kPlanesPrompt, false);
        return {};
    }
    if (plane >= 0 && static_cast<uint32_t>(plane) >= planes) {
        Frame::AskUser(u"ERROR", kIndexPrompt, false);
        return {};
    }
    zlbBase::image_ptr copy;
    const int32_t copied = plane < 0 ? CreateImageDuplicate(source, copy.out())
                                     : CreateImageFromPlane(source, plane, copy.out());
    // A successful copy that is not overlay-capable is swapped for an overlay form; if that fails
    // the copy becomes empty and the check below throws.
    if (copied && copy && !IsOverlayImage(copy.get())) {
        zlbBase::image_ptr overlay;
        if (!CreateOverlayImage(copy.get(), overlay.out())) overlay.reset();
        copy = std::move(overlay);
    }
    if (!copied || !copy)
        throw zlbBase::exception(VARNO_E_FAIL, "impossible to insert image to Training Set");
    const ZLCCoordinateSystem identity = DefaultCoordinateSystem();
    SetImageOrigin(copy.get(), 0.0, 0.0);
    SetImageCoordinateSystem(copy.get(), &identity);

    ImagePtr image = zlbBase::make_object<CTeachingImage>(this);
    image->image = std::move(copy);
    images.push_back(image);
    modified = 1;
    return image;
}

ModelPtr CTeachingContext::NewModel(const DualString& name, CTeachingImage& image, double x, double y,
                                    const FeatureWindow& window) {
    const double rx = RoundHalfAway(x), ry = RoundHalfAway(y);
    ModelPtr model = zlbBase::make_object<CTeachingModel>(this, name, window);
    // The set-wide advance replaces the constructor's default of window width only when enabled.
    if (globalAdvanceEnabled) {
        model->advanceX = globalAdvanceX;
        model->advanceY = globalAdvanceY;
    }
    // Built while the model has no instances; AddInstance then folds the first one in with n = 1,
    // weights 0 and 1, so the model image becomes that instance's patch.
    model->BuildModelImage(image.image.get(), rx, ry);
    InsertModelByName(model);
    try {
        AddInstance(*model, image, rx, ry);
    } catch (...) {
        EraseFirst(models, model.get());
        throw;
    }
    UpdateExtent();
    lastFeatureWindow = model->featureWindow;
    modified = 1;
    return model;
}

void CTeachingContext::InsertModelByName(const ModelPtr& model) {
    // A new model goes before the first listed one that sorts after its name, so equal names keep
    // the order they were added in. For A, B, empty plus a new B, the result is A, B, B, empty; a
    // new empty name always goes last.
    auto it = std::find_if(models.begin(), models.end(),
                           [&](const ModelPtr& m) { return SortsAfter(m->name, model->name); });
    models.insert(it, model);
}

InstancePtr CTeachingContext::AddInstance(CTeachingModel& model, CTeachingImage& image, double x, double y) {
    // The new instance is pushed last onto all three lists before folding, so AddToModelImage
    // counts it: a model's third instance gets n = 3, weights 2/3 on the old image and 1/3 on its
    // patch.
    InstancePtr instance = zlbBase::make_object<CInstance>(this, x, y);
    instance->LinkSet(this);
    instance->LinkModel(&model);
    instance->LinkImage(&image);
    instances.push_back(instance);
    image.instances.push_back(instance);
    model.instances.push_back(instance);
    try {
        model.AddToModelImage(*instance);
    } catch (...) {
        // Not linked after all: the lists are as they were.
        model.instances.pop_back();
        image.instances.pop_back();
        instances.pop_back();
        throw;
    }
    modified = 1;
    return instance;
}

bool CTeachingContext::RemoveImage(CTeachingImage& image) {
    // Holding the image keeps it alive while it leaves the set's list. The loop runs backwards
    // because it erases from image.instances; an instance the set no longer lists stays in the
    // image's list and makes the result false.
    const ImagePtr keep = image.shared_from_this();
    bool result = true;
    for (size_t i = image.instances.size(); i-- > 0;) {
        const InstancePtr instance = image.instances[i];
        if (!Contains(instances, instance.get())) {
            result = false;
            continue;
        }
        if (instance->model) EraseFirst(instance->model->instances, instance.get());
        EraseFirst(image.instances, instance.get());
        EraseFirst(instances, instance.get());
        modified = 1;
    }
    if (!EraseFirst(images, &image)) result = false;
    return result;
}

bool CTeachingContext::RemoveModel(CTeachingModel& model) {
    // Same pattern as RemoveImage, with the instances unlinked from their images instead of their
    // models.
    const ModelPtr keep = model.shared_from_this();
    bool result = true;
    for (size_t i = model.instances.size(); i-- > 0;) {
        const InstancePtr instance = model.instances[i];
        if (!Contains(instances, instance.get())) {
            result = false;
            continue;
        }
        if (instance->image) EraseFirst(instance->image->instances, instance.get());
        EraseFirst(model.instances, instance.get());
        EraseFirst(instances, instance.get());
        modified = 1;
    }
    if (!EraseFirst(models, &model)) result = false;
    return result;
}

bool CTeachingContext::RemoveInstance(CInstance& instance) {
    if (!Contains(instances, &instance)) return false;
    // Keeps the instance alive until the end, since erasing it from the lists may drop its last
    // owner.
    const InstancePtr keep = *std::find_if(instances.begin(), instances.end(),
                                           [&](const InstancePtr& p) { return p.get() == &instance; });
    // The model is read before unlinking so it can be rebuilt after. When no instances remain,
    // SetFeatureWindow keeps the old model image and still updates the set's extent and last
    // window.
    CTeachingModel* model = instance.model;
    if (model) EraseFirst(model->instances, &instance);
    if (instance.image) EraseFirst(instance.image->instances, &instance);
    EraseFirst(instances, &instance);
    modified = 1;
    // Rebuild the model image from the instances that remain.
    if (model) model->SetFeatureWindow(model->featureWindow);
    return true;
}

void CTeachingContext::UpdateExtent() {
    Extent e;
    // Every corner of every window's box, so the extent covers each pixel a window's view holds
    // (for a window in normal form: its left, top, right and bottom).
    for (const ModelPtr& m : models) {
        const FeatureWindow& w = m->featureWindow;
        // The fourth value is the corner opposite p0: for p0 (-10, -10), p1 (10, -10), p2 (-10,
        // 10) it is 10, so left becomes -10 and right 10. Comparisons use the unrounded value.
        for (double x : {w.p0x, w.p1x, w.p2x, w.p1x + w.p2x - w.p0x}) {
            if (e.left > x) e.left = RoundToInt32Saturated(x);
            if (x > e.right) e.right = RoundToInt32Saturated(x);
        }
        for (double y : {w.p0y, w.p1y, w.p2y, w.p1y + w.p2y - w.p0y}) {
            if (e.top > y) e.top = RoundToInt32Saturated(y);
            if (y > e.bottom) e.bottom = RoundToInt32Saturated(y);
        }
    }
    extent = e;
}

// Counts each start of a run of equal names, and a leading empty name is no start. Names A, A, B,
// empty give 3, and a list of empty names gives 0.
int32_t CTeachingContext::NumClasses() const {
    int32_t count = 0;
    const DualString* previous = nullptr;
    for (const ModelPtr& m : models) {
        const bool same = previous ? (m->name == *previous) : m->name.Empty();
        if (!same) ++count;
        previous = &m->name;
    }
    return count;
}

}  // namespace Varno::Teach
