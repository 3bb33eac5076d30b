// Exports of the checks and transforms.
#include "VarnoZLC.h"
#include "teach/Checks.h"
#include "teach/TeachExport.h"
#include "teach/Transforms.h"

using namespace Varno::Teach;
using namespace Varno::Teach::Exports;
using Varno::Frame::Handle;

namespace {

// Hands a check's list to the caller: 1, or 0 without a report when the check did not run.
int32_t HandOut(ResultListPtr list, RESULTS* results) {
    // A null list means the check did not run; 0 is returned and *results is left untouched.
    if (!list) return 0;
    *results = list.release();
    return 1;
}

// A check on one image or one model of its set.
template <class T>
using CheckOf = ResultListPtr (*)(CTeachingContext&, T&, const CheckParameters&);

// Resolves the handle and requires the results pointer before running the check. The set that owns
// the item is passed to the check and held for its whole run.
template <class T>
int32_t CheckOne(const char* function, void* handle, CheckOf<T> check, const CheckParameters& p, RESULTS* results) {
    return Run(function, 0, [&] {
        auto& item = Handle<T>(handle);
        Require(results);
        SetPtr set = OwningSet(item);
        return HandOut(check(*set, item, p), results);
    });
}

}  // namespace

extern "C" {

int32_t VTSConsistencyCheck(VTS set, double threshold, int32_t density, VTSCheckCallback callback,
                            void* userData, RESULTS* results) {
    return Run("VTSConsistencyCheck", 0, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        Require(results);
        // Holds a reference to the set for the whole check.
        const SetPtr keep = ts.shared_from_this();
        return HandOut(ConsistencyCheck(ts, {threshold, density, callback, userData}), results);
    });
}

int32_t VTSImageCheck(VTSIMAGE image, double threshold, int32_t density, VTSCheckCallback callback,
                      void* userData, RESULTS* results) {
    return CheckOne<CTeachingImage>("VTSImageCheck", image, &ImageCheck, {threshold, density, callback, userData},
                                    results);
}

int32_t VTSModelCheck(VTSMODEL model, double threshold, int32_t density, VTSCheckCallback callback,
                      void* userData, RESULTS* results) {
    return CheckOne<CTeachingModel>("VTSModelCheck", model, &ModelCheck, {threshold, density, callback, userData},
                                    results);
}

// Both handles are resolved before running; the set passed to the check is the model's owning set.
int32_t VTSModelImageCheck(VTSMODEL model, VTSIMAGE image, double threshold, int32_t density,
                           VTSCheckCallback callback, void* userData, RESULTS* results) {
    return Run("VTSModelImageCheck", 0, [&] {
        auto& m = Handle<CTeachingModel>(model);
        auto& img = Handle<CTeachingImage>(image);
        Require(results);
        SetPtr set = OwningSet(m);
        return HandOut(ModelImageCheck(*set, m, img, {threshold, density, callback, userData}), results);
    });
}

int32_t TransformVTSImage(VTSIMAGE image, const ZLCMatrix* matrix) {
    return Run("TransformVTSImage", 0, [&] {
        auto& img = Handle<CTeachingImage>(image);
        Require(matrix);
        // The transform goes through the set that lists the image, which stays held while it runs.
        SetPtr set = SetOfListedImage(img);
        set->TransformImage(img, *matrix);
        return 1;
    });
}

int32_t VTSTransform(VTS set, const ZLCMatrix* matrix, VTS* out) {
    return Run("VTSTransform", 0, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        Require(matrix, out);
        // A null copy is reported as VARNO_E_FAIL, and *out is not written.
        SetPtr copy = TransformSet(ts, *matrix);
        if (!copy) Varno::Frame::FailCode(VARNO_E_FAIL);
        *out = copy.release();
        return 1;
    });
}

int32_t TranslateModelOrigin(VTSMODEL model) {
    return Run("TranslateModelOrigin", 0, [&] {
        auto& m = Handle<CTeachingModel>(model);
        // The owning set stays held while the origin is translated.
        SetPtr set = OwningSet(m);
        Varno::Teach::TranslateModelOrigin(m);
        return 1;
    });
}

}  // extern "C"
