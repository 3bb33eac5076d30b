// Library objects as payloads of the object library, and the holders that own them.
//
// A payload class T derives (first, non-virtually) from ZLB::IDisposableType and names its type:
//     class CFoo : public ZLB::IDisposableType {
//     public:
//         static constexpr Varno::Frame::ObjectType kObjectType = Varno::Frame::ObjectType::...;
//     };
// zlbBase::make_object<T>(args...) places a final wrapper of T into a new object of the object
// library; the wrapper answers GetInterfaces with T's type id and destroys itself in Dispose.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "VUVido.h"
#include "frame/Exceptions.h"
#include "frame/ObjectTypes.h"

namespace zlbBase {

// Returns the payload of a live handle of type T, or null (no report, no reference taken).
template <class T>
T* query_object(void* handle) {
    if (!handle || !IsObjectHandle(handle)) return nullptr;
    void* p = nullptr;
    if (QueryObject(handle, Varno::Frame::TypeId(T::kObjectType), &p) < 0) return nullptr;
    return static_cast<T*>(p);
}

// A strong holder: handle plus payload address. Copy adds a reference, destruction releases one.
template <class T>
class object_ptr {
public:
    object_ptr() = default;
    // Builds a holder from a raw handle: TryAddObjectRef, then QueryObject; empty when either fails.
    static object_ptr from_handle(void* handle) {
        object_ptr r;
        if (!handle || TryAddObjectRef(handle) < 0) return r;
        void* p = nullptr;
        if (QueryObject(handle, Varno::Frame::TypeId(T::kObjectType), &p) < 0 || !p) {
            ReleaseObjectRef(handle);
            return r;
        }
        r.handle_ = handle;
        r.ptr_ = static_cast<T*>(p);
        return r;
    }
    // Adopts one reference already owned by the caller.
    static object_ptr adopt(void* handle, T* ptr) {
        object_ptr r;
        r.handle_ = handle;
        r.ptr_ = ptr;
        return r;
    }
    object_ptr(const object_ptr& o) : handle_(o.handle_), ptr_(o.ptr_) {
        if (handle_) AddObjectRef(handle_);
    }
    object_ptr(object_ptr&& o) noexcept : handle_(o.handle_), ptr_(o.ptr_) {
        o.handle_ = nullptr;
        o.ptr_ = nullptr;
    }
    object_ptr& operator=(object_ptr o) noexcept {
        std::swap(handle_, o.handle_);
        std::swap(ptr_, o.ptr_);
        return *this;
    }
    ~object_ptr() { reset(); }

    void reset() noexcept {
        if (handle_) ReleaseObjectRef(handle_);
        handle_ = nullptr;
        ptr_ = nullptr;
    }
    // Gives up ownership of the reference and returns the handle (for handing out to a caller).
    void* release() noexcept {
        void* h = handle_;
        handle_ = nullptr;
        ptr_ = nullptr;
        return h;
    }

    T* get() const noexcept { return ptr_; }
    T* operator->() const {
        if (!ptr_) throw invalid_operation();
        return ptr_;
    }
    T& operator*() const {
        if (!ptr_) throw invalid_operation();
        return *ptr_;
    }
    void* handle() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    bool operator==(const object_ptr& o) const noexcept { return handle_ == o.handle_; }

private:
    void* handle_ = nullptr;
    T* ptr_ = nullptr;
};

namespace detail {

// The class a query answers with: T itself, or T::query_type when a derived class (a learner)
// poses as its base type.
template <class T>
struct query_type { using type = T; };
template <class T>
    requires requires { typename T::query_type; }
struct query_type<T> { using type = typename T::query_type; };

// The payload placed into the object library's storage.
template <class T>
class make_shared_t final : public T {
public:
    template <class... A>
    explicit make_shared_t(A&&... args) : T(std::forward<A>(args)...) {}
    int32_t GetInterfaces(VUVInterfaceEntry* entries, int32_t* count) override {
        if (!count) return VUV_E_INVALIDARG;
        if (!entries) {
            *count = 1;
            return 0;
        }
        if (*count <= 0) return VUV_E_INVALIDARG;
        entries[0].typeId = Varno::Frame::TypeId(T::kObjectType);
        entries[0].pointer = static_cast<typename query_type<T>::type*>(this);
        *count = 1;
        return 0;
    }
    void Dispose() override { this->~make_shared_t(); }
};

}  // namespace detail

// Creates a library object of type T: a new handle with one reference, owned by the returned holder.
// Throws zlbBase::bad_alloc when the object library gives no storage; when T's constructor throws,
// the handle is released and the exception continues.
template <class T, class... A>
object_ptr<T> make_object(A&&... args) {
    using W = detail::make_shared_t<T>;
    static_assert(std::is_base_of_v<ZLB::IDisposableType, T>);
    void* storage = nullptr;
    void* handle = CreateObject(sizeof(W), &storage);
    if (!handle || !storage) throw bad_alloc();
    W* w;
    try {
        w = new (storage) W(std::forward<A>(args)...);
    } catch (...) {
        std::memset(storage, 0, sizeof(W));  // never constructed: freed without Dispose
        ReleaseObjectRef(handle);
        throw;
    }
    // The object library reads the payload's IDisposableType at the start of the storage.
    if (static_cast<void*>(static_cast<ZLB::IDisposableType*>(w)) != storage) {
        w->~W();
        std::memset(storage, 0, sizeof(W));
        ReleaseObjectRef(handle);
        throw invalid_operation();
    }
    if constexpr (requires(T& t) { t.AttachSelf(handle); }) w->AttachSelf(handle);
    return object_ptr<T>::adopt(handle, w);
}

// A weak back-link of an object to its own handle (training set, its images and models).
template <class T>
class enable_shared_from_this {
public:
    enable_shared_from_this() = default;
    enable_shared_from_this(const enable_shared_from_this&) = delete;
    enable_shared_from_this& operator=(const enable_shared_from_this&) = delete;
    ~enable_shared_from_this() {
        if (self_) ReleaseWeakObjectRef(self_);
    }
    // Set right after creation (make_object calls it); a later call replaces the link.
    void AttachSelf(void* handle) {
        if (handle) AddWeakObjectRef(handle);
        if (self_) ReleaseWeakObjectRef(self_);
        self_ = handle;
    }
    // A strong holder of this object; throws bad_weak_ptr when it is gone.
    object_ptr<T> shared_from_this() const {
        auto p = object_ptr<T>::from_handle(self_);
        if (!p) throw bad_weak_ptr();
        return p;
    }
    // The object's handle (borrowed).
    void* self_handle() const noexcept { return self_; }

private:
    void* self_ = nullptr;
};

}  // namespace zlbBase
