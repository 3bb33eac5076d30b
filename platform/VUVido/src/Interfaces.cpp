/*
 * Keeps, for each handle slot, a list of extra interfaces attached to an object and answers typed
 * lookups against them. AskInterfaces queries one interface in two calls: the first asks how many
 * entries there are, the second fills a buffer and is scanned for the type id. AskAttached runs
 * that query on each attached interface in attach order, and Attach appends to the list.
 * DisposeAttached detaches the list and disposes its owners. g_attachLock guards every slot's
 * attached pointer, so lookups, attaches and detaches never overlap.
 */
#include "Interfaces.h"

#include <mutex>
#include <new>
#include <vector>

namespace vuvido {

// The entries are kept in attach order; owner is stored as given and may be null, and
// DisposeAttached skips null owners.
struct Attachments {
    struct Entry {
        ZLB::IDisposableType* iface;
        ZLB::IDisposableType* owner;
    };
    std::vector<Entry> entries;
};

namespace {
std::mutex g_attachLock;  // guards Slot::attached of every slot
// Answers of up to 16 entries use a stack array; larger answers use a heap vector.
constexpr int32_t kLocalEntries = 16;
}  // namespace

bool AskInterfaces(ZLB::IDisposableType* source, uint64_t typeId, void** out) {
    int32_t count = 0;
    // A failing status or a count of zero means this interface answers no type.
    if (source->GetInterfaces(nullptr, &count) < 0 || count <= 0) return false;
    VUVInterfaceEntry local[kLocalEntries];
    std::vector<VUVInterfaceEntry> heap;
    VUVInterfaceEntry* entries = local;
    // For example, a count of 20 exceeds 16, so 20 entries are sized on the heap.
    if (count > kLocalEntries) {
        heap.resize(static_cast<size_t>(count));
        entries = heap.data();
    }
    int32_t capacity = count;
    if (source->GetInterfaces(entries, &count) < 0) return false;
    if (count > capacity) count = capacity;  // never trust the answer beyond what we handed out
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].typeId == typeId) {
            *out = entries[i].pointer;
            return true;
        }
    }
    return false;
}

bool AskAttached(Slot* slot, uint64_t typeId, void** out) {
    std::lock_guard<std::mutex> lock(g_attachLock);
    if (!slot->attached) return false;
    for (const auto& e : slot->attached->entries) {
        if (AskInterfaces(e.iface, typeId, out)) return true;
    }
    return false;
}

int32_t Attach(Slot* slot, void* iface, void* owner) {
    std::lock_guard<std::mutex> lock(g_attachLock);
    auto* i = static_cast<ZLB::IDisposableType*>(iface);
    // The same interface pointer attached twice gets VUV_E_INVALIDARG, so each interface appears
    // at most once per slot.
    if (slot->attached) {
        for (const auto& e : slot->attached->entries)
            if (e.iface == i) return VUV_E_INVALIDARG;
    }
    try {
        // The list is created on the first attach; if push_back then throws, the empty list stays
        // on the slot and DisposeAttached frees it later.
        if (!slot->attached) slot->attached = new Attachments;
        slot->attached->entries.push_back({i, static_cast<ZLB::IDisposableType*>(owner)});
    } catch (const std::bad_alloc&) {
        return VUV_E_OUTOFMEMORY;
    }
    return VUV_OK;
}

void DisposeAttached(Slot* slot) {
    Attachments* a;
    {
        // The list is taken out under the lock, so owners are disposed without holding it, and
        // later lookups on this slot find nothing.
        std::lock_guard<std::mutex> lock(g_attachLock);
        a = slot->attached;
        slot->attached = nullptr;
    }
    if (!a) return;
    // Reverse iteration disposes the most recently attached owner first.
    for (auto it = a->entries.rbegin(); it != a->entries.rend(); ++it) {
        if (!it->owner) continue;
        try {
            it->owner->Dispose();
        } catch (...) {
            // A dying object has nobody to report to; the other owners still get disposed.
        }
    }
    delete a;
}

}  // namespace vuvido
