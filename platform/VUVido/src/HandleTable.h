// The table of object slots behind the handles.
//
// A handle value packs a tag (top 16 bits), the slot's generation (next 16 bits) and the slot index
// (low 32 bits). The tag makes the value a non-canonical address, so it never equals a real pointer
// and random integers rarely match. Slots live in chunks that are never freed, so any value can be
// checked against the table without reading outside it.
//
// Each slot keeps one atomic word: generation (16 bits) | strong count (24 bits) | weak count
// (24 bits). While strong references exist they jointly hold one weak reference, so the slot is
// given back only after the payload is gone and the last weak reference is dropped. The generation
// is bumped when a slot is given back; a slot whose generation would wrap is retired for good, so a
// released handle is never mistaken for a later object.
#pragma once

#include <atomic>
#include <cstdint>

namespace vuvido {

struct Attachments;

struct Slot {
    std::atomic<uint64_t> word{0};
    std::atomic<void*> storage{nullptr};
    Attachments* attached = nullptr;  // guarded by the attachment lock
    uint32_t nextFree = 0;            // guarded by the table lock
};

namespace word {
constexpr int kGenShift = 48;
constexpr int kStrongShift = 24;
constexpr uint64_t kCountMask = (uint64_t{1} << 24) - 1;
constexpr uint64_t kStrongOne = uint64_t{1} << kStrongShift;
constexpr uint64_t kWeakOne = 1;

inline uint32_t Gen(uint64_t w) { return static_cast<uint32_t>(w >> kGenShift); }
inline uint64_t Strong(uint64_t w) { return (w >> kStrongShift) & kCountMask; }
inline uint64_t Weak(uint64_t w) { return w & kCountMask; }
}  // namespace word

// A decoded handle: the slot and the generation the handle was issued with.
struct SlotRef {
    Slot* slot = nullptr;
    uint32_t index = 0;
    uint32_t gen = 0;
    explicit operator bool() const { return slot != nullptr; }
};

// The slot a value names, or an empty ref when the value cannot be a handle of this table.
// Reads only the table, never through the value.
SlotRef Decode(const void* handle);

// Takes a free slot, publishes it with one strong reference and the given storage, and returns its
// handle; null when the table is full.
void* AllocateSlot(void* storage);

// Gives a slot whose last weak reference went back to the free list.
void FreeSlot(const SlotRef& ref);

// Number of objects with at least one strong reference.
std::atomic<int64_t>& LiveCount();

}  // namespace vuvido
