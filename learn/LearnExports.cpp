// LearnCLFFromVTS and LearnCLFFromVTSW: one implementation for both name forms.
#include <cstring>
#include <new>
#include <string>

#include "frame/Exceptions.h"
#include "frame/ExportFrame.h"
#include "learn/LearnCLF.h"
#include "teach/TeachingContext.h"

namespace Varno::Learn {

namespace {

constexpr const char* kLearnFailed = "Unable to learn a classifier";
constexpr const char* kCancelled = "Learning cancelled by the progress callback";

// A run that failed: "Unable to learn a classifier", then the step that failed (when another), a
// zero among the parameters that a run cannot work with (the likely cause), and the reason.
[[noreturn]] void FailRun(const LearnParameters& p, const std::string& step, const std::string& reason) {
    std::string message = kLearnFailed;
    if (!step.empty() && step != kLearnFailed) message += ": " + step;
    const struct {
        const char* name;
        int32_t value;
    } limits[] = {{"SearchDensity", p.SearchDensity},
                  {"MaxEnsembleSize", p.MaxEnsembleSize},
                  {"MaxExitAttachments", p.MaxExitAttachments}};
    for (const auto& l : limits) {
        if (l.value < 1) {
            message += std::string(": ") + l.name + " is " + std::to_string(l.value);
            break;
        }
    }
    if (!reason.empty()) message += ": " + reason;
    Frame::Fail(VARNO_E_FAIL, message.c_str());
}

// One frame for both name forms. setName fills the name; a UTF-16 name that cannot be converted (a
// lone surrogate) is refused like any bad argument.
template <class SetName>
int32_t LearnExport(const char* function, VTS set, SetName&& setName, const LearnParameters* parameters,
                    CLF* classifierOut) {
    return Frame::Export(function, 0, {VARNO_E_FAIL, kLearnFailed}, [&]() -> int32_t {
        Frame::Handle<Teach::CTeachingContext>(set);
        if (!parameters || !classifierOut) Frame::FailCode(VARNO_E_INVALIDARG);
        DualString name;
        try {
            setName(name);
        } catch (const base2::character_conversion_error&) {
            Frame::FailCode(VARNO_E_INVALIDARG);
        }
        LearnParameters copy;
        std::memcpy(&copy, parameters, sizeof copy);
        auto learner = zlbBase::make_object<CLearnCLF>();
        bool learnt = false;
        try {
            learnt = learner->Learn(set, name, copy);
        } catch (const Exceptions::learn_error& e) {
            FailRun(copy, e.what(), e.reason());
        }
        if (!learnt && learner->cancelled) Frame::Fail(VARNO_E_FAIL, kCancelled);
        if (!learnt) {
            const bool noModels = NumVTSModels(set) <= 0;
            FailRun(copy, "", noModels ? "the training set has no models" : "the training set has no instances");
        }
        *classifierOut = learner.release();
        return 1;
    });
}

}  // namespace

}  // namespace Varno::Learn

int32_t LearnCLFFromVTS(VTS trainingSet, const char* trainingSetName, const LearnParameters* parameters,
                        CLF* classifierOut) {
    return Varno::Learn::LearnExport(
        "LearnCLFFromVTS", trainingSet, [&](Varno::DualString& n) { n.SetNarrow(trainingSetName ? trainingSetName : ""); },
        parameters, classifierOut);
}

int32_t LearnCLFFromVTSW(VTS trainingSet, const char16_t* trainingSetName, const LearnParameters* parameters,
                         CLF* classifierOut) {
    return Varno::Learn::LearnExport(
        "LearnCLFFromVTSW", trainingSet, [&](Varno::DualString& n) { n.SetWide(trainingSetName ? trainingSetName : u""); },
        parameters, classifierOut);
}
