// An instance: the position of a model's reference point in one training-set image.
#pragma once

#include "base/Stream.h"
#include "frame/ImageRef.h"
#include "frame/Object.h"
#include "teach/WeakLink.h"

namespace Varno::Teach {

class CTeachingContext;
class CTeachingImage;
class CTeachingModel;

class CInstance : public ZLB::IDisposableType {
public:
    static constexpr Frame::ObjectType kObjectType = Frame::ObjectType::Instance;

    CInstance(CTeachingContext* set, double x, double y) : x(x), y(y), trainingSet(set) {}

    // The instance record after its tag: u32 (ignored), f64 x, f64 y.
    virtual void Read(kuIO::CkuStream* stream);
    virtual void Write(kuIO::CkuStream* stream);

    // The patch of the instance's image under its model's window at the instance's position, with
    // the model image's coordinate system. The caller owns it.
    zlbBase::image_ptr CutInstanceImage() const;

    // Links to the owners; the plain pointers are valid while the instance is in its set.
    void LinkSet(CTeachingContext* set);
    void LinkModel(CTeachingModel* m);
    void LinkImage(CTeachingImage* i);
    // Strong holders of the owners for exports reached through a caller's handle: empty when the
    // owner is gone.
    zlbBase::object_ptr<CTeachingContext> LiveSet() const { return setLink_.lock(); }
    zlbBase::object_ptr<CTeachingModel> LiveModel() const { return modelLink_.lock(); }
    zlbBase::object_ptr<CTeachingImage> LiveImage() const { return imageLink_.lock(); }

    double x = 0.0;
    double y = 0.0;
    CTeachingContext* trainingSet = nullptr;
    CTeachingModel* model = nullptr;
    CTeachingImage* image = nullptr;

private:
    weak_link<CTeachingContext> setLink_;
    weak_link<CTeachingModel> modelLink_;
    weak_link<CTeachingImage> imageLink_;
};

using InstancePtr = zlbBase::object_ptr<CInstance>;

}  // namespace Varno::Teach
