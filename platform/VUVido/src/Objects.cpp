// Object life: creation, strong and weak references, death, typed queries.
#include <cstdlib>
#include <cstring>

#include "HandleTable.h"
#include "Interfaces.h"
#include "VUVido.h"

namespace vuvido {
namespace {

// A payload smaller than a pointer cannot hold an IDisposableType.
bool IsConstructed(void* storage, size_t size) {
    if (size < sizeof(void*)) return false;
    void* first;
    std::memcpy(&first, storage, sizeof first);
    return first != nullptr;
}

// Storage sizes are kept beside the payload so that death knows whether a vtable can be there.
struct StorageHeader {
    size_t size;
    size_t pad;  // keeps the payload at 16-byte alignment
};
static_assert(sizeof(StorageHeader) == 16);

void* PayloadOf(void* block) { return static_cast<char*>(block) + sizeof(StorageHeader); }
StorageHeader* HeaderOf(void* payload) {
    return reinterpret_cast<StorageHeader*>(static_cast<char*>(payload) - sizeof(StorageHeader));
}

// The payload storage of a live object, or null.
void* LivePayload(const SlotRef& ref) {
    uint64_t w = ref.slot->word.load(std::memory_order_acquire);
    if (word::Gen(w) != ref.gen || word::Strong(w) == 0) return nullptr;
    return ref.slot->storage.load(std::memory_order_acquire);
}

// Applies delta to the word while the handle's generation matches and accept(word) holds;
// returns the word before the change, or nothing (0 with ok false).
template <class Accept>
bool Update(const SlotRef& ref, int64_t delta, Accept accept, uint64_t* before) {
    uint64_t w = ref.slot->word.load(std::memory_order_acquire);
    for (;;) {
        if (word::Gen(w) != ref.gen || !accept(w)) return false;
        if (ref.slot->word.compare_exchange_weak(w, w + static_cast<uint64_t>(delta),
                                                 std::memory_order_acq_rel, std::memory_order_acquire)) {
            *before = w;
            return true;
        }
    }
}

void DropWeak(const SlotRef& ref) {
    uint64_t before;
    // While strong references exist the last weak reference is theirs: a stray release can't take it.
    bool done = Update(ref, -static_cast<int64_t>(word::kWeakOne), [](uint64_t w) {
        return word::Weak(w) > (word::Strong(w) > 0 ? 1u : 0u);
    }, &before);
    if (done && word::Weak(before) == 1) FreeSlot(ref);
}

// The last strong reference went: dispose the attached owners and the payload, free the storage,
// then drop the weak reference the strong ones held together.
void Die(const SlotRef& ref) {
    void* payload = ref.slot->storage.exchange(nullptr, std::memory_order_acq_rel);
    DisposeAttached(ref.slot);
    if (payload) {
        if (IsConstructed(payload, HeaderOf(payload)->size)) {
            try {
                static_cast<ZLB::IDisposableType*>(payload)->Dispose();
            } catch (...) {
                // Dispose must not throw; the storage is freed all the same.
            }
        }
        std::free(HeaderOf(payload));
    }
    LiveCount().fetch_sub(1, std::memory_order_relaxed);
    DropWeak(ref);
}

constexpr uint64_t kMaxCount = word::kCountMask;

// Payloads are objects, not data blocks: anything beyond this is a wrapped-around size and gets the
// out-of-memory answer instead of an attempt to allocate it.
constexpr size_t kMaxPayload = size_t{1} << 32;

}  // namespace
}  // namespace vuvido

using namespace vuvido;

extern "C" {

VUVIDO_API int32_t IsObjectHandle(VUV_HANDLE handle) {
    SlotRef ref = Decode(handle);
    if (!ref) return 0;
    uint64_t w = ref.slot->word.load(std::memory_order_acquire);
    return word::Gen(w) == ref.gen && word::Strong(w) > 0 ? 1 : 0;
}

VUVIDO_API VUV_HANDLE CreateObject(size_t payloadSize, void** payload) {
    if (!payload) return nullptr;
    *payload = nullptr;
    if (payloadSize > kMaxPayload) return nullptr;
    void* block = std::calloc(1, sizeof(StorageHeader) + payloadSize);
    if (!block) return nullptr;
    static_cast<StorageHeader*>(block)->size = payloadSize;
    void* storage = PayloadOf(block);
    void* handle = AllocateSlot(storage);
    if (!handle) {
        std::free(block);
        return nullptr;
    }
    *payload = storage;
    return handle;
}

VUVIDO_API void AddObjectRef(VUV_HANDLE handle) {
    SlotRef ref = Decode(handle);
    if (!ref) return;
    uint64_t before;
    Update(ref, static_cast<int64_t>(word::kStrongOne), [](uint64_t w) {
        return word::Strong(w) > 0 && word::Strong(w) < kMaxCount;
    }, &before);
}

VUVIDO_API int32_t TryAddObjectRef(VUV_HANDLE handle) {
    SlotRef ref = Decode(handle);
    if (!ref) return VUV_E_HANDLE;
    uint64_t before;
    bool full = false;
    bool ok = Update(ref, static_cast<int64_t>(word::kStrongOne), [&full](uint64_t w) {
        full = word::Strong(w) >= kMaxCount;
        return word::Strong(w) > 0 && !full;
    }, &before);
    if (ok) return VUV_OK;
    return full ? VUV_E_FAIL : VUV_E_HANDLE;
}

VUVIDO_API void ReleaseObjectRef(VUV_HANDLE handle) {
    SlotRef ref = Decode(handle);
    if (!ref) return;
    uint64_t before;
    if (!Update(ref, -static_cast<int64_t>(word::kStrongOne),
                [](uint64_t w) { return word::Strong(w) > 0; }, &before))
        return;
    if (word::Strong(before) == 1) Die(ref);
}

VUVIDO_API void AddWeakObjectRef(VUV_HANDLE handle) {
    SlotRef ref = Decode(handle);
    if (!ref) return;
    uint64_t before;
    Update(ref, static_cast<int64_t>(word::kWeakOne), [](uint64_t w) {
        return word::Weak(w) > 0 && word::Weak(w) < kMaxCount;
    }, &before);
}

VUVIDO_API void ReleaseWeakObjectRef(VUV_HANDLE handle) {
    SlotRef ref = Decode(handle);
    if (ref) DropWeak(ref);
}

VUVIDO_API int32_t QueryObject(VUV_HANDLE handle, uint64_t typeId, void** out) {
    SlotRef ref = Decode(handle);
    void* payload = ref ? LivePayload(ref) : nullptr;
    if (!payload) return VUV_E_HANDLE;
    if (!out) return VUV_E_INVALIDARG;
    void* found = nullptr;
    if (IsConstructed(payload, HeaderOf(payload)->size) &&
        AskInterfaces(static_cast<ZLB::IDisposableType*>(payload), typeId, &found)) {
        *out = found;
        return VUV_OK;
    }
    if (AskAttached(ref.slot, typeId, &found)) {
        *out = found;
        return VUV_OK;
    }
    return VUV_E_NOINTERFACE;
}

VUVIDO_API int32_t AttachObjectInterface(VUV_HANDLE handle, void* iface, void* owner) {
    SlotRef ref = Decode(handle);
    if (!ref || !LivePayload(ref)) return VUV_E_HANDLE;
    if (!iface) return VUV_E_INVALIDARG;
    return Attach(ref.slot, iface, owner);
}

VUVIDO_API int64_t LiveObjectCount(void) { return LiveCount().load(std::memory_order_relaxed); }

}  // extern "C"
