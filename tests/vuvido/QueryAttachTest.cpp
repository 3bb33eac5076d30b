// Typed queries, type registration and attached interfaces.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "VUVido.h"

namespace {

// Answers a list of ids, each with its own pointer; counts its disposals.
class MultiPayload : public ZLB::IDisposableType {
public:
    // answers_ is what GetInterfaces reports. When log is non-null, it receives name on Dispose,
    // so tests can see the order of disposals.
    MultiPayload(std::vector<VUVInterfaceEntry> answers, std::vector<std::string>* log, std::string name)
        : answers_(std::move(answers)), log_(log), name_(std::move(name)) {}
    // With null entries it reports how many answers it has. Otherwise it copies at most *count of
    // them and writes back how many it copied: for example, 3 answers into room for 2 gives *count
    // 2.
    int32_t GetInterfaces(VUVInterfaceEntry* entries, int32_t* count) override {
        if (!entries) {
            *count = static_cast<int32_t>(answers_.size());
            return 0;
        }
        if (*count <= 0) return VUV_E_INVALIDARG;
        int32_t n = std::min<int32_t>(*count, static_cast<int32_t>(answers_.size()));
        for (int32_t i = 0; i < n; ++i) entries[i] = answers_[i];
        *count = n;
        return 0;
    }
    // Logs before destroying, since name_ is gone after the destructor. It frees no memory.
    void Dispose() override {
        if (log_) log_->push_back(name_);
        this->~MultiPayload();
    }

private:
    std::vector<VUVInterfaceEntry> answers_;
    std::vector<std::string>* log_;
    std::string name_;
};

VUV_HANDLE MakeMulti(std::vector<VUVInterfaceEntry> answers, std::vector<std::string>* log) {
    void* storage = nullptr;
    VUV_HANDLE h = CreateObject(sizeof(MultiPayload), &storage);
    EXPECT_NE(h, nullptr);
    // Every payload built here logs under the name "payload".
    new (storage) MultiPayload(std::move(answers), log, "payload");
    return h;
}

TEST(TypeRegistry, SameNameSameIdNeverZeroOrOne) {
    uint64_t a = RegisterObjectType("vuvido.test.a");
    uint64_t b = RegisterObjectType("vuvido.test.b");
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterObjectType("vuvido.test.a"), a);
    // The name comes from a temporary string, so the id must depend on the text, not on the
    // pointer.
    EXPECT_EQ(RegisterObjectType(std::string("vuvido.test.b").c_str()), b);
    for (uint64_t id : {a, b}) {
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, VUV_IMAGE_INTERFACE_ID);
    }
    // Null and empty names get 0, which the checks above show no real registration returns.
    EXPECT_EQ(RegisterObjectType(nullptr), 0u);
    EXPECT_EQ(RegisterObjectType(""), 0u);
}

TEST(Query, ManyAnswersAndWrongIds) {
    uint64_t a = RegisterObjectType("vuvido.test.qa");
    uint64_t b = RegisterObjectType("vuvido.test.qb");
    uint64_t other = RegisterObjectType("vuvido.test.qother");
    int x = 0, y = 0;
    std::vector<VUVInterfaceEntry> answers;
    for (int i = 0; i < 40; ++i) answers.push_back({0xAB000000u + i, nullptr});  // more than fit on the stack
    // The two real answers sit at positions 40 and 41, after all the filler entries.
    answers.push_back({a, &x});
    answers.push_back({b, &y});
    VUV_HANDLE h = MakeMulti(answers, nullptr);
    void* out = nullptr;
    EXPECT_EQ(QueryObject(h, a, &out), VUV_OK);
    EXPECT_EQ(out, &x);
    EXPECT_EQ(QueryObject(h, b, &out), VUV_OK);
    EXPECT_EQ(out, &y);
    // Two queries in a row agree.
    void* again = nullptr;
    EXPECT_EQ(QueryObject(h, b, &again), VUV_OK);
    EXPECT_EQ(again, out);

    int sentinel = 0;
    // An id registered but not offered, 0, the image interface id, and all bits set.
    for (uint64_t wrong : {other, uint64_t{0}, uint64_t{VUV_IMAGE_INTERFACE_ID}, ~uint64_t{0}}) {
        out = &sentinel;
        EXPECT_EQ(QueryObject(h, wrong, &out), VUV_E_NOINTERFACE) << wrong;
        EXPECT_EQ(out, &sentinel);
    }
    // A null output pointer is an argument error, not a missing interface.
    EXPECT_EQ(QueryObject(h, a, nullptr), VUV_E_INVALIDARG);
    ReleaseObjectRef(h);
}

TEST(Attach, AttachedInterfaceAnswersAfterThePayloadAndOwnerDiesWithTheObject) {
    std::vector<std::string> log;
    uint64_t mine = RegisterObjectType("vuvido.test.payload");
    uint64_t extra = RegisterObjectType("vuvido.test.extra");
    int p = 0, shadow = 0, e = 0;
    // The payload answers only mine, with &p.
    VUV_HANDLE h = MakeMulti({{mine, &p}}, &log);

    // The interface serves 'extra' and also 'mine': the payload's answer comes first.
    MultiPayload iface({{extra, &e}, {mine, &shadow}}, nullptr, "iface");
    auto* owner = new MultiPayload({}, &log, "owner");  // disposed by the object
    // Attach pairs the interface with an owner. The log below shows that the object disposes the
    // owner, not the interface.
    ASSERT_EQ(AttachObjectInterface(h, &iface, owner), VUV_OK);

    void* out = nullptr;
    EXPECT_EQ(QueryObject(h, mine, &out), VUV_OK);
    EXPECT_EQ(out, &p);
    EXPECT_EQ(QueryObject(h, extra, &out), VUV_OK);
    EXPECT_EQ(out, &e);

    // Errors: the same interface again, a null interface, no object.
    EXPECT_EQ(AttachObjectInterface(h, &iface, nullptr), VUV_E_INVALIDARG);
    EXPECT_EQ(AttachObjectInterface(h, nullptr, nullptr), VUV_E_INVALIDARG);
    EXPECT_EQ(AttachObjectInterface(nullptr, &iface, nullptr), VUV_E_HANDLE);

    // Releasing the only reference disposes the attached owner and then the payload.
    ReleaseObjectRef(h);
    // The attached owner goes first, then the payload; the interface itself belongs to its owner.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "owner");
    EXPECT_EQ(log[1], "payload");
    ::operator delete(owner);  // storage of the disposed owner
    // The handle died with the release, so attaching now reports a handle error.
    EXPECT_EQ(AttachObjectInterface(h, &iface, nullptr), VUV_E_HANDLE);
}

TEST(Attach, InterfaceOnAnUnconstructedPayloadAndWithoutOwner) {
    void* storage = nullptr;
    VUV_HANDLE h = CreateObject(64, &storage);  // never constructed
    uint64_t id = RegisterObjectType("vuvido.test.only-attached");
    int target = 0;
    MultiPayload iface({{id, &target}}, nullptr, "iface");
    // No owner is given. iface is a local and is destroyed normally when the test returns.
    ASSERT_EQ(AttachObjectInterface(h, &iface, nullptr), VUV_OK);
    void* out = nullptr;
    // The zero-filled payload answers nothing, so this answer comes from the attached interface
    // alone.
    EXPECT_EQ(QueryObject(h, id, &out), VUV_OK);
    EXPECT_EQ(out, &target);
    ReleaseObjectRef(h);
    EXPECT_EQ(IsObjectHandle(h), 0);
}

}  // namespace
