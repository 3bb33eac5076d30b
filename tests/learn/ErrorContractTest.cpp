// Every export family's failures, as a caller reads them back: the neutral return value, then one
// fresh report with its code, the start of its message and the function it names.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "LearnFixture.h"
#include "VarnoZLC.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using namespace learntest;
using testsupport::ClfHandle;
using testsupport::ReadLastError;
using testsupport::TestImage;

namespace {

// Search set-up failures name this function instead of the export that was called.
constexpr const char* kSetUp = "Varno::Search::CVarnoClassifier::_GetSearchData";
// A path inside a folder that does not exist makes both loading and writing fail.
constexpr const char* kMissing = "/nonexistent-folder/missing";
// The system's text for the missing file, appended after the export's own message.
const std::string kNoFile = std::string(": '") + kMissing + "': No such file or directory";

// Each call is widened to int64_t, so exports returning pointers (mapped to 1 or 0) and those
// returning counts or flags share one table.
struct FailureCase {
    const char* what;
    std::function<int64_t()> call;
    int64_t result;
    int32_t code;
    std::string messageStart;  // empty: the code's own text
    const char* function;
};

// Returning 1 from the progress callback cancels learning, as the "cancelled" case shows.
int StopAtOnce(void*, VTSINSTANCE, int32_t, int32_t, int32_t) { return 1; }

}  // namespace

TEST(ErrorContract, EveryFamilyReportsItsFailures) {
    SetHandle set(BuildSet({"AB", "BA"}));
    SetHandle empty(CreateVTS(2.0, 0.5));
    ClfHandle clf = testsupport::LoadBody(testsupport::TinyBody());
    TestImage image(32, 32);
    // Three planes, which the two-model set refuses.
    TestImage threePlanes(8, 8, {}, 3);
    TestImage wide;
    // Made outside the other helpers for the 16-bit search case; a failure here would make that
    // case meaningless.
    ASSERT_EQ(CreateImage(1, 8, 8, 16, wide.out()), 1);
    const ZLCArea area{0, 0, 8, 0, 0, 8};
    LearnParameters good = Parameters();
    // All fields zero, so learning fails early with the generic learn message.
    LearnParameters zeroed{};
    LearnParameters noEnsemble = good;
    noEnsemble.MaxEnsembleSize = 0;
    LearnParameters cancelling = good;
    cancelling.ProgressCallback = &StopAtOnce;
    double q = 0, x = 0, y = 0, ax = 0, ay = 0, c = 0;
    const char* name = nullptr;
    CLF clfOut = nullptr;
    VTS setOut = nullptr;
    IMG imageOut = nullptr;
    // Write failures carry only the code's own text, followed by the missing-file suffix.
    const std::string fileText = ErrorCodeText(VARNO_E_FILE);

    const FailureCase cases[] = {
        // training sets
        {"three planes", [&] { return NewVTSImage(set, threePlanes) ? 1 : 0; }, 0, VARNO_E_INVALIDARG,
         "Image dimension is not compatible to existing training set", "NewVTSImage"},
        {"plane beyond", [&] { return NewVTSImageIndex(set, image, 3) ? 1 : 0; }, 0, VARNO_E_PLANE,
         "Image dimension is not compatible to index in NEWVTSIMGIDX", "NewVTSImageIndex"},
        {"set not an image", [&] { return NewVTSImage(set, nullptr) ? 1 : 0; }, 0, VARNO_E_NOTIMAGE, "",
         "NewVTSImage"},
        {"set null path", [&] { return LoadVTSFile(nullptr, &setOut); }, 0, VARNO_E_INVALIDARG,
         "The input filename is not valid", "LoadVTSFile_native"},
        {"set missing file", [&] { return LoadVTSFile(kMissing, &setOut); }, 0, VARNO_E_FILE,
         "Unable to load the training set because file was not found or file format is invalid" + kNoFile,
         "LoadVTSFile_native"},
        {"set unwritable", [&] { return WriteVTSFile(set, kMissing); }, 0, VARNO_E_FILE, fileText + kNoFile,
         "WriteVTSFile_native"},
        {"set handle", [&] { return NumVTSImages(nullptr); }, -1, VARNO_E_INVALIDARG,
         "Input handle does not point to a valid Varno training set", "NumVTSImages"},
        // classifiers
        {"clf null path", [&] { return LoadCLFFile(nullptr, &clfOut); }, 0, VARNO_E_INVALIDARG,
         "The input filename is not valid", "LoadCLFFile_native"},
        {"clf null wide path", [&] { return LoadCLFFileW(nullptr, &clfOut); }, 0, VARNO_E_INVALIDARG,
         "The input filename is not valid", "LoadCLFFile_native"},
        {"clf missing file", [&] { return LoadCLFFile(kMissing, &clfOut); }, 0, VARNO_E_FILE,
         "Unable to load the classifier because file was not found or file format is invalid" + kNoFile,
         "LoadCLFFile_native"},
        {"clf unwritable", [&] { return WriteCLFFile(clf, kMissing); }, 0, VARNO_E_FILE, fileText + kNoFile,
         "WriteCLFFile_native"},
        {"clf null write path", [&] { return WriteCLFFile(clf, nullptr); }, 0, VARNO_E_INVALIDARG,
         "The input filename is not valid", "WriteCLFFile_native"},
        // learning
        {"zeroed parameters", [&] { return LearnCLFFromVTS(set, "x", &zeroed, &clfOut); }, 0, VARNO_E_FAIL,
         "Unable to learn a classifier: ", "LearnCLFFromVTS"},
        {"no ensemble", [&] { return LearnCLFFromVTS(set, "x", &noEnsemble, &clfOut); }, 0, VARNO_E_FAIL,
         "Unable to learn a classifier: Ensemble generation failed: MaxEnsembleSize is 0", "LearnCLFFromVTS"},
        {"no models", [&] { return LearnCLFFromVTSW(empty, u"x", &good, &clfOut); }, 0, VARNO_E_FAIL,
         "Unable to learn a classifier: the training set has no models", "LearnCLFFromVTSW"},
        {"cancelled", [&] { return LearnCLFFromVTS(set, "x", &cancelling, &clfOut); }, 0, VARNO_E_FAIL,
         "Learning cancelled by the progress callback", "LearnCLFFromVTS"},
        // searches: a set-up failure is a failure
        {"optimum no image", [&] { return SearchOptimum(clf, nullptr, 0, 1000, &area, &q, &x, &y, &ax, &ay, &name); },
         0, VARNO_E_NOTIMAGE, "", kSetUp},
        {"first 16 bits", [&] { return SearchFirst(clf, wide, 0, 1000, &area, &q, &x, &y, &ax, &ay, &name); }, 0,
         VARNO_E_NOT8BIT, "", kSetUp},
        {"subpixel plane", [&] { return SubpixelOptimum(clf, image, 2, 1000, &area, &q, &x, &y, &ax, &ay, &name); },
         0, VARNO_E_PLANE, "", kSetUp},
        {"read null token",
         [&] { return ReadToken(clf, image, 0, 1000, &area, &area, 4, &q, &x, &y, &ax, &ay, &name, nullptr, nullptr); },
         0, VARNO_E_INVALIDARG, "", "ReadToken"},
        // result lists, correlation, filters
        {"results handle", [&] { return SearchResultsCount(nullptr); }, -1, VARNO_E_INVALIDARG,
         "Input handle does not point to a result list",
         "SearchResultsCount"},
        {"correlation area", [&] { return OptCorrelation(image, image, 0, 0, 1000, nullptr, 0, &c, &x, &y); }, 0,
         VARNO_E_INVALIDARG, "", "OptCorrelation"},
        {"filter no image", [&] { return FilterLow3x3(nullptr, &imageOut); }, 0, VARNO_E_NOTIMAGE, "",
         "Varno::Filter::CreateFilteredImage"},
    };
    // Clears, calls and reads the report back, then checks the return value, code, function name
    // and message prefix.
    for (const FailureCase& f : cases) {
        ClearLastError();
        EXPECT_EQ(f.call(), f.result) << f.what;
        const testsupport::LastError e = ReadLastError();
        EXPECT_EQ(e.code, f.code) << f.what;
        EXPECT_EQ(e.function, f.function) << f.what;
        // An empty expected start stands for the code's own text.
        const std::string start = f.messageStart.empty() ? std::string(ErrorCodeText(f.code)) : f.messageStart;
        EXPECT_FALSE(e.message.empty()) << f.what;
        // Compares only the prefix, because several messages end with system text.
        EXPECT_EQ(e.message.substr(0, start.size()), start) << f.what << ": " << e.message;
    }
    // None of the failing calls stored an object in its output variable.
    EXPECT_EQ(clfOut, nullptr);
    EXPECT_EQ(setOut, nullptr);
    EXPECT_EQ(imageOut, nullptr);
}

// Learning with each parameter that a run cannot work with at 0: the run fails and names it.
TEST(ErrorContract, LearningNamesTheZeroParameter) {
    SetHandle set(BuildSet({"AB", "BA"}));
    struct Case {
        // A pointer to member lets one loop zero each parameter in turn.
        int32_t LearnParameters::*field;
        const char* name;
    };
    const Case cases[] = {{&LearnParameters::SearchDensity, "SearchDensity"},
                          {&LearnParameters::MaxEnsembleSize, "MaxEnsembleSize"},
                          {&LearnParameters::MaxExitAttachments, "MaxExitAttachments"}};
    for (const Case& c : cases) {
        LearnParameters p = Parameters();
        p.*c.field = 0;
        CLF out = nullptr;
        ClearLastError();
        const int32_t learnt = LearnCLFFromVTS(set, "x", &p, &out);
        const testsupport::LastError e = ReadLastError();
        // A run that wrongly succeeds still returns a classifier, which is released before the
        // failure is recorded.
        if (learnt) {
            ReleaseClf(&out);
            ADD_FAILURE() << c.name << " 0 learnt a classifier";
            continue;
        }
        EXPECT_EQ(e.code, VARNO_E_FAIL) << c.name;
        // The message must name the parameter in the form "<name> is 0", as the MaxEnsembleSize
        // case above does.
        EXPECT_NE(e.message.find(std::string(c.name) + " is 0"), std::string::npos) << e.message;
    }
}
