// CLFClassQualities and CLFClassQualitiesAreas (varno/class_quality_ext.h): every class's own
// correlation near a position, whatever class the graph picks there, for readers that want a
// second opinion. Both fit the classifier to the image once per call and judge each area alike.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "VarnoZLC.h"
#include "frame/ExportFrame.h"
#include "classifier/VarnoClassifier.h"
#include "varno/class_quality_ext.h"

using Varno::Search::CVarnoClassifier;

namespace {

bool ClassesExist(const CVarnoClassifier& clf, int32_t first, int32_t count) {
    return count >= 1 && first >= 0 && static_cast<size_t>(first) + static_cast<size_t>(count) <= clf.descriptors.size();
}

// The area in pixel coordinates; the classifier must be fitted to the image already.
ZLCArea PixelArea(IMG image, const ZLCArea& area) {
    ZLCArea p{};
    if (!CVarnoClassifier::MapArea(image, area, p)) Varno::Frame::FailCode(VARNO_E_INVALIDARG);
    return p;
}

// The whole numbers from low to high, within lo .. hi (first > last when there are none). Clamped
// while still doubles: a huge area cannot overflow the conversion, and a bound that is not a number
// admits no position.
void WholeSpan(double low, double high, int32_t lo, int32_t hi, int32_t& first, int32_t& last) {
    const double f = std::ceil(low - 1e-9), l = std::floor(high + 1e-9);
    if (!(f <= l)) {
        first = 1;
        last = 0;
        return;
    }
    first = static_cast<int32_t>(std::max(double(lo), std::min(f, double(hi) + 1)));
    last = static_cast<int32_t>(std::min(double(hi), std::max(l, double(lo) - 1)));
}

// Classes first .. first+count-1 over one area (pixel coordinates): the best correlation of each and
// where it was reached. The classifier is fitted to the image and locked by the caller.
void JudgeArea(CVarnoClassifier& clf, const ZLCArea& p, int32_t first, int32_t count, double* qualities, double* x,
               double* y) {
    const double p3x = p.p1x + p.p2x - p.p0x, p3y = p.p1y + p.p2y - p.p0y;
    const auto& s = clf.search;
    // The area's bounding box, whole positions, inside the positions a search may visit.
    int32_t left, right, top, bottom;
    WholeSpan(std::min({p.p0x, p.p1x, p.p2x, p3x}), std::max({p.p0x, p.p1x, p.p2x, p3x}), s.scanLeft, s.scanRight, left, right);
    WholeSpan(std::min({p.p0y, p.p1y, p.p2y, p3y}), std::max({p.p0y, p.p1y, p.p2y, p3y}), s.scanTop, s.scanBottom, top, bottom);
    for (int32_t i = 0; i < count; ++i) {
        const auto& d = *clf.descriptors[static_cast<size_t>(first + i)];
        double best = -2.0;
        int32_t bx = 0, by = 0;
        for (int32_t py = top; py <= bottom; ++py)
            for (int32_t px = left; px <= right; ++px) {
                const double q = clf.CorrelationQuality(d, px, py);
                if (q > best) {
                    best = q;
                    bx = px;
                    by = py;
                }
            }
        qualities[i] = best;
        if (x) x[i] = bx;
        if (y) y[i] = by;
    }
}

}  // namespace

extern "C" int32_t CLFClassQualities(CLF classifier, IMG image, int32_t plane, const ZLCArea* area, int32_t first,
                                     int32_t count, double* qualities, double* x, double* y) {
    return Varno::Frame::Export<int32_t>("CLFClassQualities", 0, {VARNO_E_FAIL, nullptr}, [&] {
        auto& clf = Varno::Frame::Handle<CVarnoClassifier>(classifier);
        if (!area || !qualities || !ClassesExist(clf, first, count)) Varno::Frame::FailCode(VARNO_E_INVALIDARG);
        kuThreads::CAutoLock lock(&clf);
        if (!clf._GetSearchData(image, plane)) Varno::Frame::Quiet();  // reported by the set-up
        JudgeArea(clf, PixelArea(image, *area), first, count, qualities, x, y);
        return 1;
    });
}

extern "C" int32_t CLFClassQualitiesAreas(CLF classifier, IMG image, int32_t plane, const ZLCArea* areas,
                                          int32_t areaCount, int32_t first, int32_t count, double* qualities,
                                          double* x, double* y) {
    return Varno::Frame::Export<int32_t>("CLFClassQualitiesAreas", 0, {VARNO_E_FAIL, nullptr}, [&] {
        auto& clf = Varno::Frame::Handle<CVarnoClassifier>(classifier);
        if (!areas) Varno::Frame::Fail(VARNO_E_INVALIDARG, "the areas are null");
        if (!qualities) Varno::Frame::Fail(VARNO_E_INVALIDARG, "the qualities array is null");
        if (areaCount < 1) Varno::Frame::Fail(VARNO_E_INVALIDARG, "areaCount is below 1");
        if (!ClassesExist(clf, first, count))
            Varno::Frame::Fail(VARNO_E_INVALIDARG, "the classes first .. first+count-1 are not the classifier's");
        // Every result is indexed by an int32_t product, as a caller in C would index it.
        if (int64_t{areaCount} * count > INT32_MAX)
            Varno::Frame::Fail(VARNO_E_INVALIDARG, "areaCount times count exceeds the largest int32_t");
        kuThreads::CAutoLock lock(&clf);
        if (!clf._GetSearchData(image, plane)) Varno::Frame::Quiet();  // reported by the set-up
        // Every area mapped before any result is written: a bad one leaves the arrays as they were.
        std::vector<ZLCArea> pixels(static_cast<size_t>(areaCount));
        for (int32_t a = 0; a < areaCount; ++a) pixels[static_cast<size_t>(a)] = PixelArea(image, areas[a]);
        for (int32_t a = 0; a < areaCount; ++a) {
            const size_t at = static_cast<size_t>(a) * static_cast<size_t>(count);
            JudgeArea(clf, pixels[static_cast<size_t>(a)], first, count, qualities + at, x ? x + at : nullptr,
                      y ? y + at : nullptr);
        }
        return 1;
    });
}
