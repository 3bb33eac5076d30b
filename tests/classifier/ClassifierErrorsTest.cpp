// One table of error reports across the classifier's property, copy, file and memory exports: the
// code, message and function name a caller reads back, the neutral result, and nothing changed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

// The message every export is expected to report for a handle that is not a classifier.
constexpr const char* kHandle = "Input handle does not point to a Varno classifier";
constexpr const char* kModelIndex = "The model index provided was outside the valid range of [0..Count-1]";
// Passed where a case fixes only the code and the function name and leaves the message text open.
constexpr const char* kAnyMessage = nullptr;
constexpr int64_t kNoReport = 0;  // code of a case that must leave the last error alone

// One row of a table: a label for failure output, the call to make on a handle, the result a
// refused call must return, and the error it must leave behind; a row whose code is kNoReport
// expects no error at all.
struct Case {
    const char* what;
    std::function<int64_t(CLF)> call;  // the result, pointers as integers
    int64_t neutral;
    int32_t code;
    const char* message;
    const char* function;
};

// Pointer results are turned into integers through intptr_t so the string getters fit the table;
// for them a refusal is a null pointer, which is neutral 0.
template <class P>
int64_t AsInt(P* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

// Every export that takes a classifier, called with a handle that is not one.
std::vector<Case> HandleCases() {
    // The lambdas in the table capture nothing, so the places they write results to have to be
    // statics; their contents are never checked.
    static int32_t i32;
    static double f64;
    static LearnParameters lcs;
    static const char* name;
    static const char16_t* wname;
    static const double identity[4] = {1, 0, 0, 1};
    static uint8_t buffer[64];
    static CLF out;
    const int32_t E = VARNO_E_INVALIDARG;
    // The counting getters NumCLFModels and GetCLFSize return -1 on refusal and the rest return 0;
    // all four file writers report under WriteCLFFile_native, and DuplicateCLF is the one row that
    // expects nothing reported.
    return {
        {"GetCLFTrigger", [](CLF h) { return GetCLFTrigger(h, &i32); }, 0, E, kHandle, "GetCLFTrigger"},
        {"SetCLFTrigger", [](CLF h) { return SetCLFTrigger(h, 5); }, 0, E, kHandle, "SetCLFTrigger"},
        {"GetCLFThreshold", [](CLF h) { return GetCLFThreshold(h, &f64); }, 0, E, kHandle, "GetCLFThreshold"},
        {"SetCLFThreshold", [](CLF h) { return SetCLFThreshold(h, 0.5); }, 0, E, kHandle, "SetCLFThreshold"},
        {"GetCLFQualityType", [](CLF h) { return GetCLFQualityType(h, &i32); }, 0, E, kHandle, "GetCLFQualityType"},
        {"SetCLFQualityType", [](CLF h) { return SetCLFQualityType(h, 1); }, 0, E, kHandle, "SetCLFQualityType"},
        {"GetCLFLCS", [](CLF h) { return GetCLFLCS(h, &lcs); }, 0, E, kHandle, "GetCLFLCS"},
        {"GetCLFExtent", [](CLF h) { return GetCLFExtent(h, &i32, &i32, &i32, &i32); }, 0, E, kHandle, "GetCLFExtent"},
        {"SetCLFComment", [](CLF h) { return SetCLFComment(h, "c"); }, 0, E, kHandle, "SetCLFComment"},
        {"SetCLFCommentW", [](CLF h) { return SetCLFCommentW(h, u"c"); }, 0, E, kHandle, "SetCLFCommentW"},
        {"CLFComment", [](CLF h) { return AsInt(CLFComment(h)); }, 0, E, kHandle, "CLFComment"},
        {"CLFCommentW", [](CLF h) { return AsInt(CLFCommentW(h)); }, 0, E, kHandle, "CLFCommentW"},
        {"CLFVTSName", [](CLF h) { return AsInt(CLFVTSName(h)); }, 0, E, kHandle, "CLFVTSName"},
        {"CLFVTSNameW", [](CLF h) { return AsInt(CLFVTSNameW(h)); }, 0, E, kHandle, "CLFVTSNameW"},
        {"CLFCreationDate", [](CLF h) { return AsInt(CLFCreationDate(h)); }, 0, E, kHandle, "CLFCreationDate"},
        {"CLFCreationDateW", [](CLF h) { return AsInt(CLFCreationDateW(h)); }, 0, E, kHandle, "CLFCreationDateW"},
        {"NumCLFModels", [](CLF h) { return NumCLFModels(h); }, -1, E, kHandle, "NumCLFModels"},
        {"GetCLFModelData", [](CLF h) { return GetCLFModelData(h, 0, &name, &i32, &i32); }, 0, E, kHandle,
         "GetCLFModelData"},
        {"GetCLFModelDataW", [](CLF h) { return GetCLFModelDataW(h, 0, &wname, &i32, &i32); }, 0, E, kHandle,
         "GetCLFModelDataW"},
        {"SetCLFModelData", [](CLF h) { return SetCLFModelData(h, 0, "n", 1, 1); }, 0, E, kHandle, "SetCLFModelData"},
        {"SetCLFModelDataW", [](CLF h) { return SetCLFModelDataW(h, 0, u"n", 1, 1); }, 0, E, kHandle,
         "SetCLFModelDataW"},
        {"CLFTransform", [](CLF h) { return CLFTransform(h, identity, &out); }, 0, E, kHandle, "CLFTransform"},
        {"CLFSetGlobalAdvance", [](CLF h) { return CLFSetGlobalAdvance(h, 1, 1, &out); }, 0, E, kHandle,
         "CLFSetGlobalAdvance"},
        {"DuplicateCLF", [](CLF h) { return DuplicateCLF(h, &out); }, 0, kNoReport, nullptr, nullptr},
        {"IsOldCLF", [](CLF h) { return IsOldCLF(h); }, 0, E, kHandle, "IsOldCLF"},
        {"GetCLFSize", [](CLF h) { return GetCLFSize(h); }, -1, E, kHandle, "GetCLFSize"},
        {"CLFToMemory", [](CLF h) { return CLFToMemory(h, buffer, sizeof buffer); }, 0, E, kHandle, "CLFToMemory"},
        {"WriteCLFFile", [](CLF h) { return WriteCLFFile(h, "/nonexistent/x.clf"); }, 0, E, kHandle,
         "WriteCLFFile_native"},
        {"WriteCLFFileW", [](CLF h) { return WriteCLFFileW(h, u"/nonexistent/x.clf"); }, 0, E, kHandle,
         "WriteCLFFile_native"},
        {"WriteCLFFileEx", [](CLF h) { return WriteCLFFileEx(h, "/nonexistent/x.clf", 0); }, 0, E, kHandle,
         "WriteCLFFile_native"},
        {"WriteCLFFileExW", [](CLF h) { return WriteCLFFileExW(h, u"/nonexistent/x.clf", 1); }, 0, E, kHandle,
         "WriteCLFFile_native"},
    };
}

// Runs one case against one handle and labels any failure with both the case and the handle.
void ExpectCase(const Case& c, CLF h, const std::string& handleName) {
    // The marker is planted before each call so that a call that reports nothing can be told apart
    // from one that does; for a kNoReport row the marker must still be the last error.
    ReportError(0x1234, "mark", "mark");
    EXPECT_EQ(c.call(h), c.neutral) << c.what << " with " << handleName;
    if (c.code == kNoReport)
        EXPECT_TRUE(HasLastError(0x1234, "mark", "mark")) << c.what;
    else
        EXPECT_TRUE(HasLastError(c.code, c.message, c.function)) << c.what << " with " << handleName;
}

TEST(ClassifierErrors, HandlesThatAreNotClassifiers) {
    TestImage image(8, 8);
    // The handle value is kept after its ClfHandle leaves scope at the closing brace, so it names
    // a classifier that has already been released.
    CLF released = nullptr;
    {
        ClfHandle clf = LoadBody(TinyBody());
        released = clf.get();
    }
    const std::pair<CLF, std::string> handles[] = {
        {nullptr, "null"},
        {image.get(), "an image"},
        {released, "a released classifier"},
        {reinterpret_cast<CLF>(uintptr_t{0x12345678}), "a random value"},
    };
    // Each row is run with each of the four handles, so every export must recognise all four as
    // not being classifiers.
    for (const Case& c : HandleCases())
        for (const auto& [h, handleName] : handles) ExpectCase(c, h, handleName);
}

// Refused arguments of a valid classifier; each leaves the classifier's bytes as they were.
TEST(ClassifierErrors, RefusedArguments) {
    ClfHandle clf = LoadBody(SampleBody());
    // Taken before any case runs and compared after the last one, so a refused call that changed
    // the classifier is caught.
    const std::vector<uint8_t> before = SaveBlock(clf);
    // Statics again, because the case lambdas capture nothing.
    static int32_t i32 = 0;
    static const char* name = nullptr;
    static const char16_t* wname = nullptr;
    static CLF out = nullptr;
    static uint8_t small[16];
    const int32_t E = VARNO_E_INVALIDARG;
    // The sample body holds two models, so index 2 (equal to the count) and -1 both lie outside
    // the range; the MemoryToCLF and LoadCLFFile rows ignore the handle they get; the 16-byte
    // small buffer is too short for the sample block and, read as a block, does not form one; the
    // missing-file row checks the whole message, with the path and the reason appended.
    const std::vector<Case> cases = {
        {"trigger 0", [](CLF h) { return SetCLFTrigger(h, 0); }, 0, E, kAnyMessage, "SetCLFTrigger"},
        {"threshold -0.5", [](CLF h) { return SetCLFThreshold(h, -0.5); }, 0, E, kAnyMessage, "SetCLFThreshold"},
        {"threshold NaN", [](CLF h) { return SetCLFThreshold(h, std::nan("")); }, 0, E, kAnyMessage,
         "SetCLFThreshold"},
        {"quality type 2", [](CLF h) { return SetCLFQualityType(h, 2); }, 0, E, kAnyMessage, "SetCLFQualityType"},
        {"model index = count", [](CLF h) { return GetCLFModelData(h, 2, &name, &i32, &i32); }, 0, E, kModelIndex,
         "GetCLFModelData"},
        {"model index -1 (W)", [](CLF h) { return GetCLFModelDataW(h, -1, &wname, &i32, &i32); }, 0, E,
         kModelIndex, "GetCLFModelDataW"},
        {"set model index = count", [](CLF h) { return SetCLFModelData(h, 2, "x", 0, 0); }, 0, E, kModelIndex,
         "SetCLFModelData"},
        {"set model index -1 (W)", [](CLF h) { return SetCLFModelDataW(h, -1, u"x", 0, 0); }, 0, E, kModelIndex,
         "SetCLFModelDataW"},
        {"null trigger output", [](CLF h) { return GetCLFTrigger(h, nullptr); }, 0, E, kAnyMessage,
         "GetCLFTrigger"},
        {"null threshold output", [](CLF h) { return GetCLFThreshold(h, nullptr); }, 0, E, kAnyMessage,
         "GetCLFThreshold"},
        {"null quality output", [](CLF h) { return GetCLFQualityType(h, nullptr); }, 0, E, kAnyMessage,
         "GetCLFQualityType"},
        {"null parameters output", [](CLF h) { return GetCLFLCS(h, nullptr); }, 0, E, kAnyMessage, "GetCLFLCS"},
        {"null extent output", [](CLF h) { return GetCLFExtent(h, &i32, &i32, nullptr, &i32); }, 0, E,
         kAnyMessage, "GetCLFExtent"},
        {"null name output", [](CLF h) { return GetCLFModelData(h, 0, nullptr, &i32, &i32); }, 0, E, kAnyMessage,
         "GetCLFModelData"},
        {"null advance output", [](CLF h) { return GetCLFModelDataW(h, 0, &wname, &i32, nullptr); }, 0, E,
         kAnyMessage, "GetCLFModelDataW"},
        {"buffer too small", [](CLF h) { return CLFToMemory(h, small, sizeof small); }, 0, VARNO_E_BUFFER,
         "Insufficient memory for operation", "CLFToMemory"},
        {"null buffer", [](CLF h) { return CLFToMemory(h, nullptr, 1 << 20); }, 0, E, kAnyMessage, "CLFToMemory"},
        {"memory: null buffer", [](CLF) { return MemoryToCLF(nullptr, 100, &out); }, 0, E, kAnyMessage,
         "MemoryToCLF"},
        {"memory: size 0", [](CLF) { return MemoryToCLF(small, 0, &out); }, 0, E, kAnyMessage, "MemoryToCLF"},
        {"memory: negative size", [](CLF) { return MemoryToCLF(small, -5, &out); }, 0, E, kAnyMessage,
         "MemoryToCLF"},
        {"memory: null output", [](CLF) { return MemoryToCLF(small, sizeof small, nullptr); }, 0, E, kAnyMessage,
         "MemoryToCLF"},
        {"memory: garbage", [](CLF) { return MemoryToCLF(small, sizeof small, &out); }, 0, VARNO_E_FAIL,
         "Streaming to or from memory failed", "MemoryToCLF"},
        {"load: null output", [](CLF) { return LoadCLFFile("/nonexistent.clf", nullptr); }, 0, E, kAnyMessage,
         "LoadCLFFile_native"},
        {"load: missing file", [](CLF) { return LoadCLFFileW(u"/nonexistent.clf", &out); }, 0, VARNO_E_FILE,
         "Unable to load the classifier because file was not found or file format is invalid: "
         "'/nonexistent.clf': No such file or directory",
         "LoadCLFFile_native"},
        {"write: no such folder", [](CLF h) { return WriteCLFFileExW(h, u"/nonexistent/x.clf", 1); }, 0,
         VARNO_E_FILE, kAnyMessage, "WriteCLFFile_native"},
    };
    for (const Case& c : cases) {
        // Reset before each case so that a call which wrote the output despite refusing is caught
        // by the check after it.
        out = nullptr;
        ExpectCase(c, clf, "a classifier");
        EXPECT_EQ(out, nullptr) << c.what;
    }
    EXPECT_TRUE(SameBytes(SaveBlock(clf), before));
}

}  // namespace
