#include "base/Lock.h"

#include <condition_variable>
#include <mutex>

namespace kuThreads {

// An auto-reset event: Set wakes one waiter, or the next one to wait.
class CCriticalSection::Event {
public:
    void Set() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            signaled_ = true;
        }
        cv_.notify_one();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return signaled_; });
        signaled_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signaled_ = false;
};

namespace {
constexpr uint32_t kLocked = 1;
constexpr uint32_t kWaiter = 2;

// A non-zero id per live thread: the address of a thread-local object.
uintptr_t ThreadId() {
    thread_local char marker;
    return reinterpret_cast<uintptr_t>(&marker);
}
}  // namespace

CCriticalSection::~CCriticalSection() { delete event_.load(); }

CCriticalSection::Event* CCriticalSection::WaitEvent() {
    Event* e = event_.load(std::memory_order_acquire);
    if (e) return e;
    auto* fresh = new Event;
    if (event_.compare_exchange_strong(e, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;  // another thread made it first
    return e;
}

bool CCriticalSection::IsHeldByCurrentThread() const {
    return owner_.load(std::memory_order_relaxed) == ThreadId();
}

void CCriticalSection::Lock() {
    uintptr_t me = ThreadId();
    if (owner_.load(std::memory_order_relaxed) == me) {
        ++recursion_;
        return;
    }
    uint32_t w = lockWord_.load(std::memory_order_relaxed);
    for (;;) {
        if (!(w & kLocked)) {
            if (lockWord_.compare_exchange_weak(w, w | kLocked, std::memory_order_acquire)) break;
            continue;
        }
        // Taken: register as a waiter, sleep until an unlock sets the event, then try again.
        if (!lockWord_.compare_exchange_weak(w, w + kWaiter, std::memory_order_relaxed)) continue;
        WaitEvent()->Wait();
        w = lockWord_.fetch_sub(kWaiter, std::memory_order_relaxed) - kWaiter;
    }
    owner_.store(me, std::memory_order_relaxed);
    recursion_ = 1;
}

void CCriticalSection::Unlock() {
    if (owner_.load(std::memory_order_relaxed) != ThreadId()) return;  // not ours to release
    if (--recursion_ > 0) return;
    owner_.store(0, std::memory_order_relaxed);
    uint32_t before = lockWord_.fetch_and(~kLocked, std::memory_order_release);
    if (before >= kWaiter) WaitEvent()->Set();
}

}  // namespace kuThreads
