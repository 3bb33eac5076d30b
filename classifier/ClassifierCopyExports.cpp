// Modified copies of a classifier: DuplicateCLF (a write and read of the body through memory),
// CLFTransform and CLFSetGlobalAdvance. The source is never changed; a copy is handed out only when
// the whole operation succeeded.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "classifier/ClassifierExportSupport.h"

using namespace Varno::Classifier;
using Varno::Frame::FailCode;

namespace {

// A copy made by DuplicateCLF, owned by a holder; a failed copy is reported by code VARNO_E_OUTOFMEMORY.
ClassifierPtr CopyOrFail(CLF source) {
    CLF copy = nullptr;
    if (!DuplicateCLF(source, &copy)) FailCode(VARNO_E_OUTOFMEMORY);
    return ClassifierPtr::adopt(copy, zlbBase::query_object<CVarnoClassifier>(copy));
}

bool FitsInt32(double v) {
    return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<int32_t>::max());
}

// A matrix whose thousandths and mapped extent fit the classifier's 32-bit geometry.
bool UsableMatrix(const double* a, const Varno::Search::Extent& e) {
    for (int i = 0; i < 4; ++i)
        if (!FitsInt32(a[i] * 1000.0)) return false;
    const double xs[2] = {static_cast<double>(e.minX), static_cast<double>(e.maxX)};
    const double ys[2] = {static_cast<double>(e.minY), static_cast<double>(e.maxY)};
    for (double x : xs)
        for (double y : ys)
            if (!FitsInt32(a[0] * x + a[1] * y) || !FitsInt32(a[2] * x + a[3] * y)) return false;
    return true;
}

}  // namespace

extern "C" {

int32_t DuplicateCLF(CLF source, CLF* classifierOut) {
    // A handle that is not a classifier gives 0 without a report.
    if (!zlbBase::query_object<CVarnoClassifier>(source)) return 0;
    return Varno::Frame::Export("DuplicateCLF", int32_t{0}, {VARNO_E_OUTOFMEMORY, nullptr}, [&] {
        CLF& out = Out(classifierOut);
        const int64_t size = GetCLFSize(source);
        if (size < 1) Varno::Frame::Quiet();  // GetCLFSize has reported
        if (size > std::numeric_limits<int32_t>::max()) FailCode(VARNO_E_OUTOFMEMORY);
        std::vector<uint8_t> block(static_cast<size_t>(size), 0);
        if (!CLFToMemory(source, block.data(), block.size())) Varno::Frame::Quiet();
        CLF copy = nullptr;
        if (!MemoryToCLF(block.data(), static_cast<int32_t>(size), &copy)) Varno::Frame::Quiet();
        out = copy;
        return int32_t{1};
    });
}

int32_t CLFTransform(CLF source, const double* matrix, CLF* classifierOut) {
    return OnClassifier("CLFTransform", source, int32_t{0}, [&](CVarnoClassifier& c) {
        CLF& out = Out(classifierOut);
        if (!matrix || !UsableMatrix(matrix, c.baseExtent)) FailCode(VARNO_E_INVALIDARG);
        ClassifierPtr copy = CopyOrFail(source);
        copy->TransformPermanently(MakeMatrix(matrix[0], matrix[1], matrix[2], matrix[3]));
        out = copy.release();
        return int32_t{1};
    });
}

int32_t CLFSetGlobalAdvance(CLF source, int32_t dx, int32_t dy, CLF* classifierOut) {
    return OnClassifier("CLFSetGlobalAdvance", source, int32_t{0}, [&](CVarnoClassifier&) {
        CLF& out = Out(classifierOut);
        ClassifierPtr copy = CopyOrFail(source);
        for (auto& d : copy->descriptors) {
            d->baseAdvance = {dx, dy};
            d->advance = {dx, dy};
        }
        out = copy.release();
        return int32_t{1};
    });
}

}  // extern "C"
