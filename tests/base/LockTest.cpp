// The recursive critical section.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/Lock.h"

namespace {

TEST(CriticalSection, RecursiveAndExcludesOtherThreads) {
    kuThreads::CCriticalSection cs;
    cs.Lock();
    cs.Lock();  // the owner locks again
    EXPECT_TRUE(cs.IsHeldByCurrentThread());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        kuThreads::CAutoLock hold(&cs);
        entered = true;
    });
    cs.Unlock();
    // Still held once: the other thread cannot be inside. (It may or may not be waiting yet.)
    std::this_thread::yield();
    EXPECT_FALSE(entered.load());
    EXPECT_TRUE(cs.IsHeldByCurrentThread());
    cs.Unlock();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(cs.IsHeldByCurrentThread());
}

TEST(CriticalSection, CountsStayExactUnderContention) {
    kuThreads::CCriticalSection cs;
    long counter = 0;  // guarded by cs
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                kuThreads::CAutoLock outer(cs);
                kuThreads::CAutoLock inner(&cs);  // nested on the same thread
                ++counter;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(CriticalSection, UnlockByAnotherThreadIsIgnoredAndOptionsUnsupported) {
    kuThreads::CCriticalSection cs;
    cs.Lock();
    std::thread([&] { cs.Unlock(); }).join();
    EXPECT_TRUE(cs.IsHeldByCurrentThread());
    cs.Unlock();
    cs.SetOption(5);
    EXPECT_EQ(cs.GetOption(), -1);
    kuThreads::CAutoLock none(nullptr);  // harmless

    // A copy is a fresh lock, not a second owner of the same state.
    cs.Lock();
    kuThreads::CCriticalSection copy(cs);
    EXPECT_FALSE(copy.IsHeldByCurrentThread());
    cs.Unlock();
}

}  // namespace
