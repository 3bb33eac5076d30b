// A training-set image: a single-plane, overlay-capable copy of a caller's image and the
// instances that lie in it.
#pragma once

#include <vector>

#include "base/Stream.h"
#include "frame/ImageRef.h"
#include "frame/Object.h"
#include "teach/Instance.h"
#include "teach/WeakLink.h"

namespace Varno::Teach {

class CTeachingImage : public ZLB::IDisposableType,
                       public zlbBase::enable_shared_from_this<CTeachingImage> {
public:
    static constexpr Frame::ObjectType kObjectType = Frame::ObjectType::Image;

    explicit CTeachingImage(CTeachingContext* set);

    // Instance count, references, serialised image.
    virtual void Write(kuIO::CkuStream* stream);

    // The set while it lives (exports reached through a caller's handle).
    zlbBase::object_ptr<CTeachingContext> LiveSet() const { return setLink_.lock(); }

    CTeachingContext* trainingSet = nullptr;
    zlbBase::image_ptr image;
    std::vector<InstancePtr> instances;

private:
    weak_link<CTeachingContext> setLink_;
};

using ImagePtr = zlbBase::object_ptr<CTeachingImage>;

}  // namespace Varno::Teach
