// The export frame: handle checks, decided failures, the catch-all and outputs on success only.
#include <gtest/gtest.h>

#include <new>

#include "VarnoZLC.h"
#include "frame/ExportFrame.h"
#include "support/TestSupport.h"

namespace {

using Varno::Frame::ObjectType;
using testsupport::HasLastError;

// Declares the training-set type so that Handle<CProbeSet> accepts its handles; value is the
// output on success.
class CProbeSet : public ZLB::IDisposableType {
public:
    static constexpr ObjectType kObjectType = ObjectType::TrainingSet;
    int value = 7;
};

// A model export in the frame's usual shape.
int32_t ProbeExport(void* handle, int mode, int32_t* out) {
    // -1 is the failure result. The code and message pair becomes the report for exceptions that
    // carry no decision of their own: both bad_alloc and out_of_range come back with it.
    return Varno::Frame::Export("ProbeExport", -1, {VARNO_E_FAIL, "Streaming to or from memory failed"},
                                [&] {
                                    // A null pointer, another library's image and an arbitrary
                                    // pointer are all refused with the training-set handle
                                    // message.
                                    auto& set = Varno::Frame::Handle<CProbeSet>(handle);
                                    // A code alone leaves the message to the image library's own
                                    // text for that code.
                                    if (!out) Varno::Frame::FailCode(VARNO_E_INVALIDARG);
                                    switch (mode) {
                                        case 1: throw std::bad_alloc();
                                        case 2: throw std::out_of_range("Index out of bounds");
                                        // An explicit failure reports its own code, message and
                                        // function name instead of the export's.
                                        case 3: Varno::Frame::Fail(VARNO_E_FILE, "own", "Own_native");
                                        // Quiet ends the call with -1 but leaves no report.
                                        case 4: Varno::Frame::Quiet();
                                        default: break;
                                    }
                                    *out = set.value;
                                    return 1;
                                });
}

TEST(ExportFrame, ReportsOnceWithTheExportsCodeMessageAndName) {
    auto set = zlbBase::make_object<CProbeSet>();
    testsupport::TestImage image(2, 2);
    int32_t out = 99;
    struct Case {
        void* handle;
        int mode;
        int32_t code;
        const char* message;
        const char* function;
    } cases[] = {
        {nullptr, 0, VARNO_E_INVALIDARG, "Input handle does not point to a valid Varno training set", "ProbeExport"},
        {image.get(), 0, VARNO_E_INVALIDARG, "Input handle does not point to a valid Varno training set", "ProbeExport"},
        {reinterpret_cast<void*>(0x7777), 0, VARNO_E_INVALIDARG, "Input handle does not point to a valid Varno training set", "ProbeExport"},
        {set.handle(), 1, VARNO_E_FAIL, "Streaming to or from memory failed", "ProbeExport"},
        {set.handle(), 2, VARNO_E_FAIL, "Streaming to or from memory failed", "ProbeExport"},
        {set.handle(), 3, VARNO_E_FILE, "own", "Own_native"},
    };
    // Clearing before each call ensures the check sees only this call's report.
    for (const Case& c : cases) {
        ClearLastError();
        EXPECT_EQ(ProbeExport(c.handle, c.mode, &out), -1);
        EXPECT_TRUE(HasLastError(c.code, c.message, c.function)) << c.mode;
        EXPECT_EQ(out, 99) << "outputs are written only on success";
    }
    ClearLastError();
    // A null output pointer takes the code-only path at the start of the body.
    EXPECT_EQ(ProbeExport(set.handle(), 0, nullptr), -1);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "ProbeExport"));
    EXPECT_STRNE(GetLastErrorMessage(), "");  // the image library's own text for the code

    ClearLastError();
    // Mode 4 fails quietly, so the error code stays at 0 from the clear above.
    EXPECT_EQ(ProbeExport(set.handle(), 4, &out), -1);
    EXPECT_EQ(GetLastErrorCode(), 0) << "a quiet failure makes no report";

    // Success writes 7 through out and returns 1.
    EXPECT_EQ(ProbeExport(set.handle(), 0, &out), 1);
    EXPECT_EQ(out, 7);
}

// Fixed error codes and default what() texts of the exception classes; learn_error(true) switches
// to the ensemble message.
TEST(ExportFrame, ExceptionCodesMatchTheirClasses) {
    EXPECT_EQ(zlbBase::runtime_error().code(), static_cast<int32_t>(0x80000001));
    EXPECT_EQ(zlbBase::argument_null().code(), static_cast<int32_t>(0x80000002));
    EXPECT_STREQ(zlbBase::argument_null().what(), "ptr");
    EXPECT_STREQ(zlbBase::invalid_operation().what(), "empty shared_ptr");
    EXPECT_EQ(zlbBase::bad_alloc().code(), static_cast<int32_t>(0x80000005));
    EXPECT_STREQ(zlbBase::bad_weak_ptr().what(), "shared object expired");
    EXPECT_STREQ(Varno::Exceptions::learn_error().what(), "Unable to learn a classifier");
    EXPECT_STREQ(Varno::Exceptions::learn_error(true).what(), "Ensemble generation failed");
    EXPECT_STREQ(base2::dynamic_resolution_error("X").what(), "method 'X' not found");
    EXPECT_STREQ(base2::dynamic_load_error().what(), "shared library not loaded");
}

}  // namespace
