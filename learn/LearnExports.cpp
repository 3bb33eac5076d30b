// LearnCLFFromVTS and LearnCLFFromVTSW: one implementation for both name forms.
#include <cstring>
#include <new>

#include "frame/Exceptions.h"
#include "frame/ExportFrame.h"
#include "learn/LearnCLF.h"
#include "teach/TeachingContext.h"

namespace Varno::Learn {

namespace {

// One frame for both name forms. setName fills the name; a UTF-16 name that cannot be converted (a
// lone surrogate) is refused like any bad argument.
template <class SetName>
int32_t LearnExport(const char* function, VTS set, SetName&& setName, const LearnParameters* parameters,
                    CLF* classifierOut) {
    return Frame::Export(function, 0, {VARNO_E_FAIL, nullptr}, [&]() -> int32_t {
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
