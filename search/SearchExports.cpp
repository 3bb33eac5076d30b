// The search exports: one implementation for the single-result searches and their W twins, one for
// SearchAll, all through the export frame.
#include <new>

#include "VarnoZLC.h"
#include "frame/ExceptionPolicies.h"
#include "frame/ExportFrame.h"
#include "search/SearchOperations.h"

namespace {

using Varno::Search::CVarnoClassifier;
using Varno::Search::SearchOutcome;
using Varno::Search::SingleSearch;

// The second parameter exists only to pick an overload: a Char** of char gives the narrow name and
// one of char16_t gives the wide name, so the template below needs no branch on its character
// type.
const char* NameOf(const Varno::DualString& s, const char**) { return s.Narrow(); }
const char16_t* NameOf(const Varno::DualString& s, const char16_t**) { return s.Wide(); }

// Each of the six single-result exports comes here, differing only in its name, its search kind
// and, for the W twins, a char16_t name output from which Char is deduced.
template <class Char>
int32_t SingleSearchExport(const char* function, SingleSearch kind, CLF classifier, IMG image,
                           int32_t plane, int32_t density, const ZLCArea* area, double* quality,
                           double* x, double* y, double* advanceX, double* advanceY,
                           const Char** name) {
    // The lambda's body runs inside the export frame, which receives the export's own name along
    // with its failure values.
    return Varno::Frame::Export<int32_t>(function, 0, {VARNO_E_FAIL, nullptr}, [&] {
        auto& clf = Varno::Frame::Handle<CVarnoClassifier>(classifier);
        // The handle is resolved first, then the area and every output pointer are checked, so a
        // null one fails with VARNO_E_INVALIDARG before any search or lock.
        if (!area || !quality || !x || !y || !advanceX || !advanceY || !name)
            Varno::Frame::FailCode(VARNO_E_INVALIDARG);
        // RunSingleSearch takes the classifier's lock itself, so the whole search and any
        // refinement run under it.
        const SearchOutcome o =
            Varno::Frame::Translated([&] { return RunSingleSearch(clf, kind, image, plane, density, *area); });
        // A set-up failure is a failure: its report stands, the outputs stay as they were.
        if (o.setUpFailed) Varno::Frame::Quiet();
        *quality = o.quality;
        *x = o.x;
        *y = o.y;
        *advanceX = o.advanceX;
        *advanceY = o.advanceY;
        *name = o.descriptor ? NameOf(o.descriptor->name, name) : nullptr;
        // An outcome with no class found still arrives here: the outputs get the outcome's default
        // values, the name is null, and the export succeeds.
        return 1;
    });
}

}  // namespace

extern "C" {

// The optimum search keeps the best-quality position of a scan over the area.
int32_t SearchOptimum(CLF c, IMG image, int32_t plane, int32_t density, const ZLCArea* area,
                      double* quality, double* x, double* y, double* advanceX, double* advanceY,
                      const char** name) {
    return SingleSearchExport("SearchOptimum", SingleSearch::Optimum, c, image, plane, density, area,
                              quality, x, y, advanceX, advanceY, name);
}

int32_t SearchOptimumW(CLF c, IMG image, int32_t plane, int32_t density, const ZLCArea* area,
                       double* quality, double* x, double* y, double* advanceX, double* advanceY,
                       const char16_t** name) {
    return SingleSearchExport("SearchOptimumW", SingleSearch::Optimum, c, image, plane, density, area,
                              quality, x, y, advanceX, advanceY, name);
}

// The first search differs from the optimum only in passing true as the first argument of
// DefaultScanSettings.
int32_t SearchFirst(CLF c, IMG image, int32_t plane, int32_t density, const ZLCArea* area,
                    double* quality, double* x, double* y, double* advanceX, double* advanceY,
                    const char** name) {
    return SingleSearchExport("SearchFirst", SingleSearch::First, c, image, plane, density, area,
                              quality, x, y, advanceX, advanceY, name);
}

int32_t SearchFirstW(CLF c, IMG image, int32_t plane, int32_t density, const ZLCArea* area,
                     double* quality, double* x, double* y, double* advanceX, double* advanceY,
                     const char16_t** name) {
    return SingleSearchExport("SearchFirstW", SingleSearch::First, c, image, plane, density, area,
                              quality, x, y, advanceX, advanceY, name);
}

// A classifier marked isOld gets an empty outcome here, without any set-up; otherwise the optimum
// found is refined by denser scans and a sub-pixel fit.
int32_t SubpixelOptimum(CLF c, IMG image, int32_t plane, int32_t density, const ZLCArea* area,
                        double* quality, double* x, double* y, double* advanceX, double* advanceY,
                        const char** name) {
    return SingleSearchExport("SubpixelOptimum", SingleSearch::Subpixel, c, image, plane, density,
                              area, quality, x, y, advanceX, advanceY, name);
}

int32_t SubpixelOptimumW(CLF c, IMG image, int32_t plane, int32_t density, const ZLCArea* area,
                         double* quality, double* x, double* y, double* advanceX, double* advanceY,
                         const char16_t** name) {
    return SingleSearchExport("SubpixelOptimumW", SingleSearch::Subpixel, c, image, plane, density,
                              area, quality, x, y, advanceX, advanceY, name);
}

int32_t SearchAll(CLF c, IMG image, int32_t plane, int32_t density, const ZLCArea* area,
                  int32_t locality, int32_t maxResults, RESULTS* list) {
    return Varno::Frame::Export<int32_t>("SearchAll", 0, {VARNO_E_FAIL, nullptr}, [&] {
        auto& clf = Varno::Frame::Handle<CVarnoClassifier>(c);
        // A locality of 0 and a single result are the smallest values accepted.
        if (locality < 0 || maxResults < 1 || !area || !list) Varno::Frame::FailCode(VARNO_E_INVALIDARG);
        auto results = Varno::Frame::Translated([&] {
            // The result list is made before the lock is taken, and the classifier drops its
            // pointer to it however the scan ends.
            return RunSearchAll(clf, image, plane, density, *area, locality, maxResults);
        });
        if (!results) Varno::Frame::Quiet();  // the set-up has reported
        *list = results.release();
        // An area that cannot be mapped to pixels still returns the list, empty, as a success.
        return 1;
    });
}

}  // extern "C"
