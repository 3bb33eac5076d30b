// Object life in the object library: creation, references, weak references, death.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "VUVido.h"

namespace {

// A payload that counts its disposals and answers one type id.
class CountingPayload final : public ZLB::IDisposableType {
public:
    CountingPayload(uint64_t id, int* disposed) : id_(id), disposed_(disposed) {}
    // Two-step protocol. With null entries it only reports that one entry is available. Otherwise
    // it needs room for at least one entry and writes this type's id paired with the payload's own
    // address, which QueryObject is expected to hand back.
    int32_t GetInterfaces(VUVInterfaceEntry* entries, int32_t* count) override {
        if (!entries) {
            *count = 1;
            return 0;
        }
        if (*count <= 0) return VUV_E_INVALIDARG;
        entries[0] = {id_, this};
        *count = 1;
        return 0;
    }
    // Counts first, then runs the destructor in place. It frees no memory, because the payload
    // lives in storage handed out by CreateObject.
    void Dispose() override {
        ++*disposed_;
        this->~CountingPayload();
    }

private:
    uint64_t id_;
    int* disposed_;
};

// RegisterObjectType gives the same id for the same name, as the registry test checks, so repeated
// calls here are expected to yield one id.
uint64_t TestTypeId() { return RegisterObjectType("vuvido.test.counting"); }

// Builds a payload in the storage of a new object; the caller holds the one strong reference
// CreateObject hands out. EXPECT is used instead of ASSERT because gtest's ASSERT macros only work
// in functions returning void.
VUV_HANDLE MakeCounting(int* disposed, CountingPayload** out = nullptr) {
    void* storage = nullptr;
    VUV_HANDLE h = CreateObject(sizeof(CountingPayload), &storage);
    EXPECT_NE(h, nullptr);
    EXPECT_NE(storage, nullptr);
    auto* p = new (storage) CountingPayload(TestTypeId(), disposed);
    if (out) *out = p;
    return h;
}

TEST(ObjectLife, CreateQueryRelease) {
    // The live count is checked relative to this baseline, so the test holds whatever else is
    // alive in the process.
    int64_t live = LiveObjectCount();
    int disposed = 0;
    CountingPayload* payload = nullptr;
    VUV_HANDLE h = MakeCounting(&disposed, &payload);
    EXPECT_EQ(IsObjectHandle(h), 1);
    EXPECT_EQ(LiveObjectCount(), live + 1);

    void* out = nullptr;
    ASSERT_EQ(QueryObject(h, TestTypeId(), &out), VUV_OK);
    EXPECT_EQ(out, payload);

    // CreateObject's reference plus this one makes two. The first release drops to one, so Dispose
    // must not run until the second release.
    AddObjectRef(h);
    ReleaseObjectRef(h);
    EXPECT_EQ(disposed, 0);
    EXPECT_EQ(IsObjectHandle(h), 1);
    ReleaseObjectRef(h);
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(IsObjectHandle(h), 0);
    EXPECT_EQ(LiveObjectCount(), live);

    // A dead handle answers nothing and writes nothing.
    out = &out;
    EXPECT_EQ(QueryObject(h, TestTypeId(), &out), VUV_E_HANDLE);
    EXPECT_EQ(out, &out);
    ReleaseObjectRef(h);  // harmless
    EXPECT_EQ(disposed, 1);
}

TEST(ObjectLife, StorageIsZeroFilledAndNeverConstructedPayloadIsJustFreed) {
    void* storage = nullptr;
    VUV_HANDLE h = CreateObject(100, &storage);
    ASSERT_NE(h, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(storage);
    // Every byte of fresh storage must read zero, so a payload that was never constructed has no
    // usable object in it.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 0) << i;
    void* out = nullptr;
    // Nothing was constructed, so no interface is found for any id.
    EXPECT_EQ(QueryObject(h, TestTypeId(), &out), VUV_E_NOINTERFACE);
    ReleaseObjectRef(h);  // no Dispose through a null vtable
    EXPECT_EQ(IsObjectHandle(h), 0);

    // Tiny and empty payloads are objects too.
    for (size_t size : {size_t{0}, size_t{1}, size_t{7}}) {
        // Sizes 0, 1 and 7 are all below a pointer's size; each must still give a handle and
        // non-null storage.
        VUV_HANDLE t = CreateObject(size, &storage);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(storage, nullptr);
        EXPECT_EQ(QueryObject(t, TestTypeId(), &out), VUV_E_NOINTERFACE);
        ReleaseObjectRef(t);
    }
}

TEST(ObjectLife, CreateRejectsNullOutAndHugeSizes) {
    // A null storage pointer is refused outright.
    EXPECT_EQ(CreateObject(16, nullptr), nullptr);
    // Storage is preset to a non-null value so the test can see that a failed create clears it to
    // nullptr.
    void* storage = &storage;
    EXPECT_EQ(CreateObject(SIZE_MAX, &storage), nullptr);
    EXPECT_EQ(storage, nullptr);
    storage = &storage;
    // Half the address space is also too large, and must fail the same way.
    EXPECT_EQ(CreateObject(SIZE_MAX / 2, &storage), nullptr);
    EXPECT_EQ(storage, nullptr);
}

TEST(ObjectLife, WeakReferenceOutlivesThePayload) {
    int disposed = 0;
    VUV_HANDLE h = MakeCounting(&disposed);
    // The weak reference keeps the slot, not the payload. TryAddObjectRef succeeds only while a
    // strong reference exists; here it raises the strong count to two.
    AddWeakObjectRef(h);
    EXPECT_EQ(TryAddObjectRef(h), VUV_OK);
    ReleaseObjectRef(h);
    ReleaseObjectRef(h);  // the last strong reference
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(IsObjectHandle(h), 0);
    EXPECT_LT(TryAddObjectRef(h), 0);  // dead, slot still held by the weak reference
    EXPECT_EQ(IsObjectHandle(h), 0);
    AddObjectRef(h);  // does not revive it
    EXPECT_EQ(IsObjectHandle(h), 0);
    // Dropping the last weak reference gives the slot up. The handle stays invalid, and Dispose is
    // not run again.
    ReleaseWeakObjectRef(h);
    EXPECT_LT(TryAddObjectRef(h), 0);
    EXPECT_EQ(disposed, 1);
}

TEST(ObjectLife, StrayWeakReleaseCannotFreeALiveSlot) {
    int disposed = 0;
    VUV_HANDLE h = MakeCounting(&disposed);
    // Weak releases without a matching weak add must not count down into freeing the slot of an
    // object that still has its strong reference.
    ReleaseWeakObjectRef(h);  // no weak reference was taken
    ReleaseWeakObjectRef(h);
    EXPECT_EQ(IsObjectHandle(h), 1);
    // The slot is not given away: a new object gets a different handle.
    int other = 0;
    VUV_HANDLE g = MakeCounting(&other);
    EXPECT_NE(g, h);
    EXPECT_EQ(IsObjectHandle(h), 1);
    ReleaseObjectRef(g);
    ReleaseObjectRef(h);
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(other, 1);
}

// A payload that holds a weak link to its own handle and drops it in Dispose, as back-links do.
class SelfLinked final : public ZLB::IDisposableType {
public:
    explicit SelfLinked(int* disposed) : disposed_(disposed) {}
    // Must be called after construction, once the handle is known. The weak reference taken here
    // is the object's only one, and Dispose gives it back.
    void Link(VUV_HANDLE self) {
        self_ = self;
        AddWeakObjectRef(self);
    }
    // Answers no interfaces at all.
    int32_t GetInterfaces(VUVInterfaceEntry* entries, int32_t* count) override {
        *count = 0;
        return 0;
    }
    void Dispose() override {
        ++*disposed_;
        // The object is dead while it disposes: nobody can revive it.
        alive_in_dispose_ = TryAddObjectRef(self_) >= 0;
        // The test expects this release, made while Dispose is still running, to leave the
        // disposal count at 1 and the handle dead.
        ReleaseWeakObjectRef(self_);
        this->~SelfLinked();
    }
    // Shared by every SelfLinked instance and set by the latest Dispose.
    static inline bool alive_in_dispose_ = false;

private:
    int* disposed_;
    VUV_HANDLE self_ = nullptr;
};

TEST(ObjectLife, BackLinkReleasedInsideDispose) {
    int disposed = 0;
    void* storage = nullptr;
    VUV_HANDLE h = CreateObject(sizeof(SelfLinked), &storage);
    ASSERT_NE(h, nullptr);
    (new (storage) SelfLinked(&disposed))->Link(h);
    // Dropping the only strong reference runs Dispose, which in turn releases the weak one.
    ReleaseObjectRef(h);
    EXPECT_EQ(disposed, 1);
    EXPECT_FALSE(SelfLinked::alive_in_dispose_);
    EXPECT_EQ(IsObjectHandle(h), 0);
    EXPECT_LT(TryAddObjectRef(h), 0);
}

TEST(ObjectLife, ReleasedHandleIsNeverALaterObject) {
    std::vector<VUV_HANDLE> released;
    int disposed = 0;
    // Each object is released right after creation, so all 200 handles collected here are dead.
    for (int i = 0; i < 200; ++i) {
        VUV_HANDLE h = MakeCounting(&disposed);
        released.push_back(h);
        ReleaseObjectRef(h);
    }
    std::vector<VUV_HANDLE> live;
    // Another 200 live objects, all created after those releases.
    for (int i = 0; i < 200; ++i) live.push_back(MakeCounting(&disposed));
    for (VUV_HANDLE r : released) {
        EXPECT_EQ(IsObjectHandle(r), 0);
        EXPECT_LT(TryAddObjectRef(r), 0);
        void* out = nullptr;
        EXPECT_EQ(QueryObject(r, TestTypeId(), &out), VUV_E_HANDLE);
        for (VUV_HANDLE l : live) ASSERT_NE(r, l);
    }
    for (VUV_HANDLE l : live) {
        EXPECT_EQ(IsObjectHandle(l), 1);
        ReleaseObjectRef(l);
    }
    // 200 disposals from the first loop plus 200 from the releases just above.
    EXPECT_EQ(disposed, 400);
}

TEST(ObjectLife, ValuesThatAreNoHandles) {
    int local = 0;
    // Null, a stack address, 1, all bits set and a small round value: none of them came from
    // CreateObject.
    std::vector<VUV_HANDLE> values = {nullptr, &local, reinterpret_cast<VUV_HANDLE>(uintptr_t{1}),
                                      reinterpret_cast<VUV_HANDLE>(~uintptr_t{0}),
                                      reinterpret_cast<VUV_HANDLE>(uintptr_t{0x1000})};
    // Fixed seed, so the 10000 random values are the same on every run.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 10000; ++i) values.push_back(reinterpret_cast<VUV_HANDLE>(rng()));
    int disposed = 0;
    VUV_HANDLE real = MakeCounting(&disposed);
    // Neighbours of a real handle (other generation, other slot) are no handles either.
    auto v = reinterpret_cast<uintptr_t>(real);
    // Each value flips exactly one bit of the real handle: bit 0, 32, 40 or 48.
    for (uintptr_t d : {uintptr_t{1}, uintptr_t{1} << 32, uintptr_t{1} << 40, uintptr_t{1} << 48})
        values.push_back(reinterpret_cast<VUV_HANDLE>(v ^ d));
    // Taken after real exists, so real is part of the count. None of the calls below may create or
    // destroy an object.
    int64_t live = LiveObjectCount();
    for (VUV_HANDLE h : values) {
        ASSERT_EQ(IsObjectHandle(h), 0) << h;
        ASSERT_LT(TryAddObjectRef(h), 0);
        // out is preset so the test can check that a failed query never writes it.
        void* out = &local;
        ASSERT_LT(QueryObject(h, 1, &out), 0);
        ASSERT_EQ(out, &local);
        ASSERT_LT(AttachObjectInterface(h, &local, nullptr), 0);
        // These calls return nothing, so only the unchanged live count and the survival of real
        // show that they did nothing.
        AddObjectRef(h);
        ReleaseObjectRef(h);
        AddWeakObjectRef(h);
        ReleaseWeakObjectRef(h);
    }
    EXPECT_EQ(LiveObjectCount(), live);
    // Calls on its one-bit neighbours must leave the real handle untouched.
    EXPECT_EQ(IsObjectHandle(real), 1);
    ReleaseObjectRef(real);
    EXPECT_EQ(disposed, 1);
}

TEST(ObjectLife, ManyThreadsShareAndRelease) {
    constexpr int kObjects = 64;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    int64_t live = LiveObjectCount();
    // One counter per object, indexed like handles.
    std::vector<int> disposed(kObjects, 0);
    std::vector<VUV_HANDLE> handles;
    for (int i = 0; i < kObjects; ++i) {
        handles.push_back(MakeCounting(&disposed[i]));
        // This extra weak reference per object is held until the final phase.
        AddWeakObjectRef(handles.back());
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            // Seeded with the thread index, so each thread picks its own reproducible order of
            // objects.
            std::mt19937 rng(t);
            for (int r = 0; r < kRounds; ++r) {
                VUV_HANDLE h = handles[rng() % kObjects];
                // Every add in a round is matched by a release. After each round a shared object
                // is back to the creator's strong reference and main's weak one.
                AddObjectRef(h);
                // An ASSERT inside the lambda only leaves the lambda on failure; the failure is
                // still recorded.
                ASSERT_EQ(TryAddObjectRef(h), VUV_OK);
                AddWeakObjectRef(h);
                void* out = nullptr;
                ASSERT_EQ(QueryObject(h, TestTypeId(), &out), VUV_OK);
                ReleaseWeakObjectRef(h);
                ReleaseObjectRef(h);
                ReleaseObjectRef(h);
                // Short-lived objects made and dropped by several threads at once.
                int mine = 0;
                VUV_HANDLE own = MakeCounting(&mine);
                ReleaseObjectRef(own);
                // The private object had only its creator's reference, so one release disposes it.
                ASSERT_EQ(mine, 1);
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    for (int i = 0; i < kObjects; ++i) {
        // The creator's references were held throughout, so no shared object may have been
        // disposed during the rounds.
        EXPECT_EQ(disposed[i], 0);
        EXPECT_EQ(IsObjectHandle(handles[i]), 1);
    }
    // Each object now loses its creator's reference from another thread than the one that drops the
    // weak reference.
    std::thread a([&] {
        // Thread a drops the strong references while thread b drops the weak ones. Each object
        // must end disposed exactly once and be gone, however the two threads interleave.
        for (auto h : handles) ReleaseObjectRef(h);
    });
    std::thread b([&] {
        for (auto h : handles) ReleaseWeakObjectRef(h);
    });
    a.join();
    b.join();
    for (int i = 0; i < kObjects; ++i) EXPECT_EQ(disposed[i], 1);
    // Every object from this test is gone, so the live count is back at its baseline.
    EXPECT_EQ(LiveObjectCount(), live);
}

}  // namespace
