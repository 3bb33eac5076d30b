/*
 * Hands out and takes back the slots behind object handles: a slot comes from a first-in-first-out
 * free list or, when that is empty, from the next never-used index, with chunks of 4096 slots
 * allocated on demand and never freed. AllocateSlot publishes a slot's storage and counts before
 * returning its handle; Decode maps a value back to a slot after checking the tag, a non-zero
 * generation and an issued index; FreeSlot bumps the generation and queues the slot. One mutex
 * guards the free list and table growth, while the chunk pointers and g_slotsUsed are atomics so
 * Decode reads them without it.
 */
#include "HandleTable.h"

#include <mutex>
#include <new>

namespace vuvido {
namespace {

constexpr uint64_t kTag = 0x56A7;  // top 16 bits of every handle
constexpr int kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 4096;  // 16M slots
constexpr uint32_t kNoFree = 0xFFFFFFFFu;

struct Chunk {
    Slot slots[kChunkSize];
};

// Plain globals with constant initialisation: usable from any other library's start-up or exit code.
std::atomic<Chunk*> g_chunks[kMaxChunks];
std::atomic<uint32_t> g_slotsUsed{0};
std::mutex g_tableLock;
uint32_t g_freeHead = kNoFree;  // guarded by g_tableLock
uint32_t g_freeTail = kNoFree;  // guarded by g_tableLock
std::atomic<int64_t> g_live{0};

Slot& SlotAt(uint32_t index) {
    // The high bits of the index pick the chunk and the low 12 bits the slot within it, e.g. index
    // 5000 gives chunk 1, slot 904. Callers pass only indices below g_slotsUsed, whose chunks
    // exist.
    return g_chunks[index >> kChunkBits].load(std::memory_order_acquire)->slots[index & (kChunkSize - 1)];
}

void* MakeHandle(uint32_t index, uint32_t gen) {
    // The generation is cut to 16 bits, e.g. index 3 with generation 1 gives 0x56A7000100000003.
    uint64_t v = (kTag << 48) | (uint64_t{gen & 0xFFFF} << 32) | index;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(v));
}

}  // namespace

SlotRef Decode(const void* handle) {
    uint64_t v = reinterpret_cast<uintptr_t>(handle);
    if ((v >> 48) != kTag) return {};
    uint32_t index = static_cast<uint32_t>(v);
    uint32_t gen = static_cast<uint32_t>(v >> 32) & 0xFFFF;
    // Generation 0 is never issued, because a new slot starts at 1 and a slot whose generation
    // wraps to 0 is retired; an index at or beyond g_slotsUsed has never been handed out.
    if (gen == 0 || index >= g_slotsUsed.load(std::memory_order_acquire)) return {};
    return {&SlotAt(index), index, gen};
}

void* AllocateSlot(void* storage) {
    uint32_t index;
    Slot* slot;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        if (g_freeHead != kNoFree) {
            index = g_freeHead;
            slot = &SlotAt(index);
            g_freeHead = slot->nextFree;
            if (g_freeHead == kNoFree) g_freeTail = kNoFree;
        } else {
            // With no free slot the next unused index is taken; once all kMaxChunks * kChunkSize
            // indices are used, allocation fails with null.
            index = g_slotsUsed.load(std::memory_order_relaxed);
            if (index >= kMaxChunks * kChunkSize) return nullptr;
            auto& chunk = g_chunks[index >> kChunkBits];
            if (!chunk.load(std::memory_order_relaxed)) {
                Chunk* c = new (std::nothrow) Chunk;
                if (!c) return nullptr;
                chunk.store(c, std::memory_order_release);
            }
            slot = &SlotAt(index);
            // A brand-new slot starts at generation 1, written before g_slotsUsed is raised so
            // that Decode, on accepting the index, reads a non-zero generation.
            slot->word.store(uint64_t{1} << word::kGenShift, std::memory_order_relaxed);
            g_slotsUsed.store(index + 1, std::memory_order_release);
        }
    }
    uint32_t gen = word::Gen(slot->word.load(std::memory_order_relaxed));
    slot->storage.store(storage, std::memory_order_relaxed);
    slot->attached = nullptr;
    g_live.fetch_add(1, std::memory_order_relaxed);
    // The word is stored last with release order: one strong reference plus the single weak
    // reference that the strong references jointly hold.
    slot->word.store((uint64_t{gen} << word::kGenShift) | word::kStrongOne | word::kWeakOne,
                     std::memory_order_release);
    return MakeHandle(index, gen);
}

void FreeSlot(const SlotRef& ref) {
    uint32_t next = (ref.gen + 1) & 0xFFFF;
    ref.slot->word.store(uint64_t{next} << word::kGenShift, std::memory_order_release);
    // Generations run from 1 to 65535, so one slot is issued at most 65535 times before it leaves
    // the free list for good.
    if (next == 0) return;  // generations used up: the slot is retired
    std::lock_guard<std::mutex> lock(g_tableLock);
    // First in, first out: a slot rests as long as possible before it is reused.
    ref.slot->nextFree = kNoFree;
    if (g_freeTail == kNoFree) {
        g_freeHead = ref.index;
    } else {
        SlotAt(g_freeTail).nextFree = ref.index;
    }
    g_freeTail = ref.index;
}

std::atomic<int64_t>& LiveCount() { return g_live; }

}  // namespace vuvido
