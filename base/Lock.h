// The library's own lock: a recursive critical section, and a scoped holder for any lockable.
#pragma once

#include <atomic>
#include <cstdint>

namespace kuThreads {

class ILockable {
public:
    virtual ~ILockable() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // An implementation option (kept only when positive and supported); -1 when none is set.
    virtual void SetOption(int32_t value) = 0;
    virtual int32_t GetOption() const = 0;
    virtual bool IsOptionSupported(int32_t value) const = 0;
};

class CLockableBase : public ILockable {
public:
    void SetOption(int32_t value) override {
        if (value > 0 && IsOptionSupported(value)) option_ = value;
    }
    int32_t GetOption() const override { return option_; }
    bool IsOptionSupported(int32_t) const override { return false; }

private:
    int32_t option_ = -1;
};

// Recursive: the owning thread may lock again and must unlock as often. A thread that finds the
// lock taken registers as a waiter and sleeps on an event made on the first contention.
// A copy is a fresh, unlocked lock (objects that embed one stay copyable).
class CCriticalSection : public CLockableBase {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) : CCriticalSection() {}
    CCriticalSection& operator=(const CCriticalSection&) { return *this; }
    ~CCriticalSection() override;
    void Lock() override;
    void Unlock() override;
    // True when the calling thread holds the lock.
    bool IsHeldByCurrentThread() const;

private:
    class Event;
    Event* WaitEvent();

    std::atomic<uintptr_t> owner_{0};
    int32_t recursion_ = 0;                  // touched only by the owner
    std::atomic<uint32_t> lockWord_{0};      // bit 0: locked; the rest: waiters * 2
    std::atomic<Event*> event_{nullptr};
};

// Locks in the constructor, unlocks in the destructor; a null lockable is allowed and does nothing.
class CAutoLock {
public:
    explicit CAutoLock(ILockable* lock) : lock_(lock) {
        if (lock_) lock_->Lock();
    }
    explicit CAutoLock(ILockable& lock) : CAutoLock(&lock) {}
    ~CAutoLock() {
        if (lock_) lock_->Unlock();
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    ILockable* lock_;
};

}  // namespace kuThreads
