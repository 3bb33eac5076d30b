#include "teach/Checks.h"

#include <boost/math/special_functions/round.hpp>
#include <cmath>

#include "correlation/Correlation.h"

namespace Varno::Teach {

namespace {

// Forwards the correlation's progress to the check's callback with the image and model it is
// looking at; an answer of 0 stops this correlation and the rest of the check.
int32_t ForwardProgress(void* context, int32_t value) {
    auto* set = static_cast<CTeachingContext*>(context);
    CheckCallbackState& state = set->checkCallback;
    if (!state.callback) return 1;
    VTSIMAGE image = state.currentImage ? state.currentImage->self_handle() : nullptr;
    VTSMODEL model = state.currentModel ? state.currentModel->self_handle() : nullptr;
    if (state.callback(state.userData, image, model, value) != 0) return 1;
    state.proceed = false;
    return 0;
}

class CheckRun {
public:
    CheckRun(CTeachingContext& set, const CheckParameters& p, uint64_t capacity) : set_(set), p_(p) {
        CheckCallbackState& state = set_.checkCallback;
        state.callback = p.callback;
        state.userData = p.userData;
        state.proceed = true;
        radius_ = set_.correlationRadius;
        results_ = Results::CSearchResultList::Create(boost::math::iround(radius_), capacity);
    }

    bool Proceed() const { return set_.checkCallback.proceed; }

    // Correlates the model over the whole image and keeps the hits that no instance of
    // `explaining` lies strictly within the radius of (both axes). False when the correlation
    // could not run.
    bool Collect(CTeachingModel& model, CTeachingImage& image, const std::vector<InstancePtr>& explaining,
                 bool maskTest, int32_t index) {
        set_.checkCallback.currentModel = &model;
        set_.checkCallback.currentImage = &image;
        IMG img = image.image.get();
        ZLCArea area;
        if (!FullImageArea(img, &area)) return false;
        auto hits = Correlation::AllCorrelations(img, model.modelImage.get(), 0, 0, p_.density, area,
                                                 p_.threshold, boost::math::iround(radius_), 100,
                                                 &ForwardProgress, &set_);
        if (!hits) return false;
        for (const Results::CSearchResult& hit : hits->Results()) {
            if (maskTest) {
                int32_t value = 0;
                const int32_t px = boost::math::iround(hit.x), py = boost::math::iround(hit.y);
                if (ReadPixel(img, 0, px, py, &value) && (value & 1)) continue;  // a don't-care pixel
            }
            bool explained = false;
            for (const InstancePtr& instance : explaining) {
                if (std::fabs(hit.x - instance->x) < radius_ && std::fabs(hit.y - instance->y) < radius_) {
                    explained = true;
                    break;
                }
            }
            if (!explained) results_->Add(hit.quality, hit.x, hit.y, hit.advanceX, hit.advanceY, model.name, index);
        }
        return true;
    }

    ResultListPtr& Results() { return results_; }

    // One pair of a check over many pairs, unless the run has stopped. `explaining` is a copy: a
    // callback may edit the set meanwhile. False when the correlation could not run.
    bool Step(CTeachingModel& model, CTeachingImage& image, std::vector<InstancePtr> explaining, int32_t index) {
        if (!Proceed()) return true;
        if (!Collect(model, image, explaining, true, index)) return false;
        ran_ = true;
        return true;
    }
    // The list of a check over many pairs: empty when no pair ran.
    ResultListPtr Finish() { return ran_ ? std::move(results_) : ResultListPtr{}; }

private:
    CTeachingContext& set_;
    const CheckParameters& p_;
    double radius_ = 0.0;
    ResultListPtr results_;
    bool ran_ = false;
};

}  // namespace

ResultListPtr ConsistencyCheck(CTeachingContext& set, const CheckParameters& p) {
    CheckRun run(set, p, 500);
    // Hold the lists: a callback may edit the set while the check runs.
    const std::vector<ImagePtr> images = set.images;
    const std::vector<ModelPtr> models = set.models;
    for (size_t i = 0; i < images.size(); ++i)
        for (const ModelPtr& model : models)
            if (!run.Step(*model, *images[i], images[i]->instances, static_cast<int32_t>(i))) return {};
    return run.Finish();
}

ResultListPtr ImageCheck(CTeachingContext& set, CTeachingImage& image, const CheckParameters& p) {
    CheckRun run(set, p, 500);
    const ImagePtr keep = image.shared_from_this();
    const std::vector<ModelPtr> models = set.models;
    for (const ModelPtr& model : models)
        if (!run.Step(*model, image, image.instances, 0)) return {};
    return run.Finish();
}

ResultListPtr ModelCheck(CTeachingContext& set, CTeachingModel& model, const CheckParameters& p) {
    CheckRun run(set, p, 1000);
    const ModelPtr keep = model.shared_from_this();
    const std::vector<ImagePtr> images = set.images;
    for (const ImagePtr& image : images)
        if (!run.Step(model, *image, model.instances, 0)) return {};
    return run.Finish();
}

ResultListPtr ModelImageCheck(CTeachingContext& set, CTeachingModel& model, CTeachingImage& image,
                              const CheckParameters& p) {
    CheckRun run(set, p, 100);
    const ModelPtr keepModel = model.shared_from_this();
    const ImagePtr keepImage = image.shared_from_this();
    const std::vector<InstancePtr> explaining = model.instances;
    if (!run.Collect(model, image, explaining, false, 0)) return {};
    return std::move(run.Results());
}

}  // namespace Varno::Teach
