// VTSVerifyToken(W): verify an expected string along a line by correlating the training set's
// one-character models, character after character (a training-set operation; declared in search.h).
#include <algorithm>
#include <string>

#include "VarnoZLC.h"
#include "correlation/Correlation.h"
#include "frame/ExportFrame.h"
#include "frame/Text.h"
#include "teach/TeachingContext.h"

namespace Varno::Teach {

namespace {

int32_t VerifyImpl(const char* function, VTS set, IMG image, int32_t plane, const ZLCArea* startArea,
                   const ZLCArea* nextArea, double threshold, const std::u16string* expected,
                   double* minimumQuality, int32_t* verifiedCount) {
    return Frame::Export(function, 0, {VARNO_E_FAIL, nullptr}, [&]() -> int32_t {
        auto& ts = Frame::Handle<CTeachingContext>(set);
        // All four pointers are required; quality is set to 1.0 before the empty-input check, so
        // an empty expected string or missing image returns 0 with quality 1.0 and the count
        // unchanged.
        if (!minimumQuality || !verifiedCount || !startArea || !nextArea) Frame::FailCode(VARNO_E_INVALIDARG);
        *minimumQuality = 1.0;
        if (!expected || expected->empty() || !image) return 0;
        *verifiedCount = 0;
        ZLCArea current = *startArea;
        const std::vector<ModelPtr> models = ts.models;  // held: the list may not change under us
        for (char16_t c : *expected) {
            const ModelPtr* best = nullptr;
            Correlation::Optimum bestFound;
            double bestCorrelation = 0.0;
            for (const ModelPtr& m : models) {
                const std::u16string& name = m->name.WideText();
                // Only models whose name is exactly the one character being checked compete; a
                // longer name never matches.
                if (name.size() != 1 || name[0] != c) continue;
                // Each candidate searches its own copy of the current area, so one model's search
                // cannot shift another's.
                ZLCArea area = current;
                Correlation::Optimum found;
                if (!Correlation::OptimumCorrelation(image, m->modelImage.get(), plane, 0, 1000, area, false, found))
                    continue;
                if (!best || found.correlation > bestCorrelation) {  // ties keep the earlier model
                    best = &m;
                    bestFound = found;
                    bestCorrelation = found.correlation;
                }
            }
            // A character with no matching model, or none whose correlation succeeded, ends the
            // call with 0, keeping the count of characters verified before it.
            if (!best) return 0;
            *minimumQuality = std::min(*minimumQuality, bestCorrelation);
            // The negated test also stops on a NaN. Example: threshold 0.8, correlations 0.9 then
            // 0.7: the minimum falls to 0.7, the loop stops with count 1, and the call still
            // returns 1.
            if (!(*minimumQuality >= threshold)) break;
            *verifiedCount += 1;
            // The next search area is nextArea shifted by the hit position plus the model's
            // advance: a hit at (100, 40) with advance (12, 0) moves every corner of nextArea by
            // (112, 40).
            const double dx = bestFound.x + (*best)->advanceX, dy = bestFound.y + (*best)->advanceY;
            current = ZLCArea{nextArea->p0x + dx, nextArea->p0y + dy, nextArea->p1x + dx,
                              nextArea->p1y + dy, nextArea->p2x + dx, nextArea->p2y + dy};
        }
        // 1 means every checked character had a model; how many passed the threshold is told by
        // verifiedCount.
        return 1;
    });
}

}  // namespace

}  // namespace Varno::Teach

int32_t VTSVerifyToken(VTS trainingSet, IMG image, int32_t plane, const ZLCArea* startArea,
                       const ZLCArea* nextArea, double threshold, const char* expected, double* minimumQuality,
                       int32_t* verifiedCount) {
    // Both exports turn their argument into a UTF-16 string and share VerifyImpl, passing their
    // own name for error reports.
    const std::u16string wide = base2::TextArgument(expected);
    return Varno::Teach::VerifyImpl("VTSVerifyToken", trainingSet, image, plane, startArea, nextArea, threshold,
                                     &wide, minimumQuality, verifiedCount);
}

int32_t VTSVerifyTokenW(VTS trainingSet, IMG image, int32_t plane, const ZLCArea* startArea,
                        const ZLCArea* nextArea, double threshold, const char16_t* expected,
                        double* minimumQuality, int32_t* verifiedCount) {
    const std::u16string wide = base2::TextArgument(expected);
    return Varno::Teach::VerifyImpl("VTSVerifyTokenW", trainingSet, image, plane, startArea, nextArea, threshold,
                                     &wide, minimumQuality, verifiedCount);
}
