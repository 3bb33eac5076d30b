// A weak link from a child to a parent object: it keeps the parent's handle slot, never the parent,
// so a child that outlives its parent (a handle the caller still holds) can tell that it is gone.
#pragma once

#include <utility>

#include "VUVido.h"
#include "frame/Object.h"

namespace Varno::Teach {

template <class T>
class weak_link {
public:
    weak_link() = default;
    weak_link(const weak_link&) = delete;
    weak_link& operator=(const weak_link&) = delete;
    ~weak_link() {
        if (handle_) ReleaseWeakObjectRef(handle_);
    }
    void reset(void* handle) {
        if (handle) AddWeakObjectRef(handle);
        if (handle_) ReleaseWeakObjectRef(handle_);
        handle_ = handle;
    }
    // A strong holder of the parent, empty when it is gone.
    zlbBase::object_ptr<T> lock() const { return zlbBase::object_ptr<T>::from_handle(handle_); }
    void* handle() const noexcept { return handle_; }

private:
    void* handle_ = nullptr;
};

}  // namespace Varno::Teach
