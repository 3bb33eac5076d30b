/*
 * Replaces the global allocation operators with malloc-based versions that consult shared atomic
 * state first. Every request passes through Refuse, which records the largest size seen, refuses
 * anything above the size limit and, while a failure point is armed, counts requests and refuses
 * exactly the n-th. FailAt resets the count and the failure flag before arming, so Count and
 * Failed describe the run since the last arming; LimitSize likewise resets the largest size. Every
 * delete form releases with std::free.
 */
#include "AllocationHook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace allochook {

namespace {

// Counted only while failAt is non-zero; requests refused by the size limit are not counted.
std::atomic<uint64_t> counted{0};
std::atomic<uint64_t> failAt{0};
std::atomic<bool> failed{false};
std::atomic<size_t> sizeLimit{0};
std::atomic<size_t> largest{0};

bool Refuse(size_t size) {
    size_t seen = largest.load();
    // Lock-free maximum: a failed exchange reloads seen, and the loop ends once the stored value
    // is at least size.
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    const size_t limit = sizeLimit.load();
    if (limit && size > limit) return true;
    const uint64_t n = failAt.load();
    if (!n) return false;
    // fetch_add returns the previous count, so adding 1 gives this request's 1-based number; with
    // n 3, the third armed request fails.
    if (counted.fetch_add(1) + 1 != n) return false;
    failed = true;
    return true;
}

void* Allocate(size_t size, size_t alignment) {
    if (Refuse(size)) return nullptr;
    // A zero-byte request still gets a real block, so a successful new never returns null.
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    // aligned_alloc takes a size that is a multiple of the alignment: 100 bytes at alignment 64
    // becomes 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

}  // namespace

void FailAt(uint64_t n) {
    // Count and flag are reset before the new failure point is stored.
    counted = 0;
    failed = false;
    failAt = n;
}
uint64_t Count() { return counted.load(); }
bool Failed() { return failed.load(); }
void LimitSize(size_t bytes) {
    sizeLimit = bytes;
    largest = 0;
}
size_t Largest() { return largest.load(); }

}  // namespace allochook

// Counting needs an armed failure: a run that only counts arms one it never reaches (FailAt(~0)).
void* operator new(size_t size) {
    if (void* p = allochook::Allocate(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allochook::Allocate(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allochook::Allocate(size, 0); }
void* operator new(size_t size, std::align_val_t a) {
    if (void* p = allochook::Allocate(size, static_cast<size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t a) { return operator new(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
