// The exported correlation functions.
#include "VarnoZLC.h"
#include "correlation/Correlation.h"
#include "frame/ExceptionPolicies.h"
#include "frame/ExportFrame.h"

using Varno::Frame::Export;

// Failures after the argument checks end the call without a report.
using Varno::Frame::Unreported;

extern "C" {

int32_t OptCorrelation(IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane, int32_t density,
                       ZLCArea* searchArea, int32_t subPixel, double* correlation, double* x, double* y) {
    return Export("OptCorrelation", 0, {VARNO_E_FAIL, nullptr}, [&] {
        // A null area is reported as an invalid argument; the image, depth and plane checks, with
        // their own codes, happen inside OptimumCorrelation.
        if (!searchArea) Varno::Frame::FailCode(VARNO_E_INVALIDARG);
        Varno::Correlation::Optimum best;
        // Only the false return of OptimumCorrelation, for images that cannot be held or a
        // template that cannot be transformed, is treated as a failure without a report.
        const bool found = Unreported([&] {
            return Varno::Correlation::OptimumCorrelation(image, templ, imagePlane, templatePlane, density,
                                                          *searchArea, subPixel != 0, best);
        });
        if (!found) Varno::Frame::Quiet();
        // Each output pointer may be null, and a null one is skipped.
        if (correlation) *correlation = best.correlation;
        if (x) *x = best.x;
        if (y) *y = best.y;
        return 1;
    });
}

int32_t OptCorrelations(IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane, int32_t density,
                        ZLCArea* searchArea, double threshold, int32_t locality, int32_t maxResults,
                        VarnoCorrelationLineCallback callback, void* context, RESULTS* results) {
    return Export("OptCorrelations", 0, {VARNO_E_FAIL, nullptr}, [&] {
        // Unlike OptCorrelation, a null area or result holder ends the call quietly rather than
        // with VARNO_E_INVALIDARG.
        if (!searchArea || !results) Varno::Frame::Quiet();
        auto list = Unreported([&] {
            return Varno::Correlation::AllCorrelations(image, templ, imagePlane, templatePlane, density,
                                                       *searchArea, threshold, locality, maxResults,
                                                       callback, context);
        });
        // AllCorrelations returns an empty holder for unsuitable images or planes, so those also
        // end quietly. On success, release hands ownership of the list to the caller through
        // results.
        if (!list) Varno::Frame::Quiet();
        *results = list.release();
        return 1;
    });
}

}  // extern "C"
