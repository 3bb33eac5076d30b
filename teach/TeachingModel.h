// A model: a named feature window around a reference point, an advance vector, the running mean
// of its instances' patches (the model image) and its instances.
#pragma once

#include <vector>

#include "VarnoZLC.h"
#include "base/Stream.h"
#include "frame/DualString.h"
#include "frame/ImageRef.h"
#include "frame/Object.h"
#include "teach/Instance.h"
#include "teach/WeakLink.h"

namespace Varno::Teach {

class CTeachingModel : public ZLB::IDisposableType,
                       public zlbBase::enable_shared_from_this<CTeachingModel> {
public:
    static constexpr Frame::ObjectType kObjectType = Frame::ObjectType::Model;

    // A model with a name and a window (brought to normal form); advance (window width, 0).
    CTeachingModel(CTeachingContext* set, DualString name, const FeatureWindow& window);
    // An empty model for the stream reader.
    explicit CTeachingModel(CTeachingContext* set);

    // Instance count, references, model image, name, advance, window.
    virtual void Write(kuIO::CkuStream* stream, bool unicodeStrings);

    // Normal form; rebuilds the model image from the instances; updates the set.
    void SetFeatureWindow(const FeatureWindow& window);
    // The patch of `image` under the window at (x, y), then every instance folded in.
    void BuildModelImage(IMG image, double x, double y);
    // Folds one instance's patch into the running mean (n = current instance count).
    void AddToModelImage(const CInstance& instance);

    zlbBase::object_ptr<CTeachingContext> LiveSet() const { return setLink_.lock(); }

    CTeachingContext* trainingSet = nullptr;
    DualString name;
    zlbBase::image_ptr modelImage;
    FeatureWindow featureWindow{};
    double advanceX = 0.0;
    double advanceY = 0.0;
    std::vector<InstancePtr> instances;

private:
    weak_link<CTeachingContext> setLink_;
};

using ModelPtr = zlbBase::object_ptr<CTeachingModel>;

}  // namespace Varno::Teach
