// Object types, the Is/Share/Release exports and the table of squares.
#include <gtest/gtest.h>

#include <set>

#include "VarnoZLC.h"
#include "frame/Object.h"
#include "frame/Squares.h"
#include "support/TestSupport.h"

namespace {

using Varno::Frame::ObjectType;

// A minimal library object of the result-list type, enough to exercise the frame.
class CProbe : public ZLB::IDisposableType {
public:
    // The result-list type makes IsResults accept it and the other Is exports refuse it.
    static constexpr ObjectType kObjectType = ObjectType::ResultList;
    explicit CProbe(int* destroyed) : destroyed_(destroyed) {}
    // Counts destructions, so callers can see exactly when the last reference goes.
    ~CProbe() override { ++*destroyed_; }

private:
    int* destroyed_;
};

class CThrowingProbe : public ZLB::IDisposableType {
public:
    static constexpr ObjectType kObjectType = ObjectType::Model;
    // Throws from its constructor, so make_object's clean-up after a failed construction can be
    // checked.
    CThrowingProbe() { throw std::runtime_error("no"); }
};

// Only the single-bit selectors 1 to 32 map to registered ids; 0, 3, 5, 64 and -1 give 0.
TEST(InterfaceIds, SelectorsGiveTheRegisteredIds) {
    EXPECT_EQ(VarnoGetInterfaceID(16), RegisterObjectType("VARNOTRAININGSETIMAGE"));
    EXPECT_EQ(VarnoGetInterfaceID(1), RegisterObjectType("VARNOCLASSIFIER"));
    EXPECT_EQ(VarnoGetInterfaceID(32), RegisterObjectType("VARNOTRAININGSETMODEL"));
    for (int selector : {0, 3, 64, -1, 5}) EXPECT_EQ(VarnoGetInterfaceID(selector), 0u) << selector;
    // Six distinct ids.
    std::set<uint64_t> ids;
    for (int s : {1, 2, 4, 8, 16, 32}) ids.insert(VarnoGetInterfaceID(s));
    EXPECT_EQ(ids.size(), 6u);
}

// Each Is export answers 0 for the wrong type, null, a bogus pointer and another library's image,
// and none of these leaves a report.
TEST(IsExports, TellTypesApartAndReportNothing) {
    int destroyed = 0;
    auto probe = zlbBase::make_object<CProbe>(&destroyed);
    ClearLastError();
    EXPECT_EQ(IsResults(probe.handle()), 1);
    EXPECT_EQ(IsVTS(probe.handle()), 0);
    EXPECT_EQ(IsCLF(probe.handle()), 0);
    EXPECT_EQ(IsCLF(nullptr), 0);
    EXPECT_EQ(IsVTSImage(reinterpret_cast<void*>(0x12345678)), 0);
    testsupport::TestImage image(4, 4);
    EXPECT_EQ(IsVTSModel(image.get()), 0);
    EXPECT_EQ(GetLastErrorCode(), 0);
}

// release() leaves one reference; ShareClf raises it to two, ReleaseVts drops it to one, and
// ReleaseResults drops it to zero and destroys the object. Each release also nulls the caller's
// variable.
TEST(ShareRelease, OneFunctionUnderThreeNames) {
    int destroyed = 0;
    void* h = zlbBase::make_object<CProbe>(&destroyed).release();
    EXPECT_EQ(ShareClf(h), 1);  // a result list shared through the classifier name
    void* copy = h;
    EXPECT_EQ(ReleaseVts(&copy), 1);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(ReleaseResults(&h), 1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(destroyed, 1);
    void* dead = nullptr;
    // Releasing through a variable that already holds null returns 0.
    EXPECT_EQ(ReleaseClf(&dead), 0);  // a null variable is harmless
    EXPECT_EQ(ShareResults(nullptr), 0);
}

// The live count is unchanged after the throw, so the handle made before construction was released
// again.
TEST(MakeObject, ConstructorFailureReleasesTheHandle) {
    int64_t before = LiveObjectCount();
    EXPECT_THROW(zlbBase::make_object<CThrowingProbe>(), std::runtime_error);
    EXPECT_EQ(LiveObjectCount(), before);
}

// from_handle returns the same object for the matching type and an empty holder for a different
// type or a bogus pointer.
TEST(Holders, FromHandleRefusesWrongTypes) {
    int destroyed = 0;
    auto probe = zlbBase::make_object<CProbe>(&destroyed);
    auto again = zlbBase::object_ptr<CProbe>::from_handle(probe.handle());
    EXPECT_EQ(again.get(), probe.get());
    EXPECT_FALSE(zlbBase::object_ptr<CThrowingProbe>::from_handle(probe.handle()));
    EXPECT_FALSE(zlbBase::object_ptr<CProbe>::from_handle(reinterpret_cast<void*>(0x42)));
    zlbBase::object_ptr<CProbe> empty;
    // Dereferencing an empty holder throws invalid_operation.
    EXPECT_THROW(empty->~CProbe(), zlbBase::invalid_operation);
}

TEST(Squares, TableHoldsSquaresOfDifferences) {
    // The table is indexed by difference + 256: index 0 is -256, giving 65536, index 256 is 0, and
    // index 512 is +256.
    EXPECT_EQ(Varno::Frame::g_squareTable[0], 65536);
    EXPECT_EQ(Varno::Frame::g_squareTable[256], 0);
    EXPECT_EQ(Varno::Frame::g_squareTable[512], 65536);
    EXPECT_EQ(Varno::Frame::SquareOf(-3), 9);
    // Index 255 holds 255 squared, 65025.
    EXPECT_EQ(Varno::Frame::CenteredSquares()[255], 65025);
    EXPECT_EQ(DllMain(nullptr, 0, nullptr), 1);
    EXPECT_EQ(DllMain(nullptr, 1, nullptr), 1);
    EXPECT_EQ(VarnoGetInterfaceID(4), RegisterObjectType("VARNOTRAININGSET"));
}

}  // namespace
