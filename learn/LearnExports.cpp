// LearnCLFFromVTS and LearnCLFFromVTSW: one implementation for both name forms.
#include <cstring>
#include <new>

#include "frame/ExportFrame.h"
#include "learn/LearnCLF.h"
#include "teach/TeachingContext.h"

namespace Varno::Learn {

namespace {

int32_t LearnExport(const char* function, VTS set, const DualString& name, const LearnParameters* parameters,
                    CLF* classifierOut) {
    return Frame::Export(function, 0, {VARNO_E_FAIL, nullptr}, [&]() -> int32_t {
        Frame::Handle<Teach::CTeachingContext>(set);
        if (!parameters || !classifierOut) Frame::FailCode(VARNO_E_INVALIDARG);
        LearnParameters copy;
        std::memcpy(&copy, parameters, sizeof copy);
        auto learner = zlbBase::make_object<CLearnCLF>();
        bool learnt = false;
        try {
            learnt = learner->Learn(set, name, copy);
        } catch (...) {
            learnt = false;  // learning failures end the run without a report
        }
        if (!learnt) Frame::Quiet();
        *classifierOut = learner.release();
        return 1;
    });
}

}  // namespace

}  // namespace Varno::Learn

using Varno::DualString;

int32_t LearnCLFFromVTS(VTS trainingSet, const char* trainingSetName, const LearnParameters* parameters,
                        CLF* classifierOut) {
    DualString name;
    try {
        name.SetNarrow(trainingSetName ? trainingSetName : "");
    } catch (...) {
    }
    return Varno::Learn::LearnExport("LearnCLFFromVTS", trainingSet, name, parameters, classifierOut);
}

int32_t LearnCLFFromVTSW(VTS trainingSet, const char16_t* trainingSetName, const LearnParameters* parameters,
                         CLF* classifierOut) {
    DualString name;
    bool converted = true;
    try {
        name.SetWide(trainingSetName ? trainingSetName : u"");
    } catch (...) {
        converted = false;
    }
    if (!converted) {
        // A name that is not UTF-16 (a lone surrogate) is refused like any bad argument.
        return Varno::Frame::Export("LearnCLFFromVTSW", 0, {VARNO_E_FAIL, nullptr}, [&]() -> int32_t {
            Varno::Frame::Handle<Varno::Teach::CTeachingContext>(trainingSet);
            Varno::Frame::FailCode(VARNO_E_INVALIDARG);
        });
    }
    return Varno::Learn::LearnExport("LearnCLFFromVTSW", trainingSet, name, parameters, classifierOut);
}
