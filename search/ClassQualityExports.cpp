// CLFClassQualities (varno/class_quality_ext.h): every class's own correlation near a position,
// whatever class the graph picks there, for readers that want a second opinion.
#include <algorithm>
#include <cmath>

#include "VarnoZLC.h"
#include "frame/ExportFrame.h"
#include "classifier/VarnoClassifier.h"
#include "varno/class_quality_ext.h"

using Varno::Search::CVarnoClassifier;

extern "C" int32_t CLFClassQualities(CLF classifier, IMG image, int32_t plane, const ZLCArea* area, int32_t first,
                                     int32_t count, double* qualities, double* x, double* y) {
    return Varno::Frame::Export<int32_t>("CLFClassQualities", 0, {VARNO_E_FAIL, nullptr}, [&] {
        auto& clf = Varno::Frame::Handle<CVarnoClassifier>(classifier);
        if (!area || !qualities || count < 1 || first < 0 ||
            static_cast<size_t>(first) + static_cast<size_t>(count) > clf.descriptors.size())
            Varno::Frame::FailCode(VARNO_E_INVALIDARG);
        kuThreads::CAutoLock lock(&clf);
        if (!clf._GetSearchData(image, plane)) Varno::Frame::Quiet();  // reported by the set-up
        ZLCArea p{};
        if (!CVarnoClassifier::MapArea(image, *area, p)) Varno::Frame::FailCode(VARNO_E_INVALIDARG);
        const double p3x = p.p1x + p.p2x - p.p0x, p3y = p.p1y + p.p2y - p.p0y;
        const auto& s = clf.search;
        // The area's bounding box, whole positions, inside the positions a search may visit.
        const int32_t left = std::max(s.scanLeft, static_cast<int32_t>(std::ceil(std::min({p.p0x, p.p1x, p.p2x, p3x}) - 1e-9)));
        const int32_t right = std::min(s.scanRight, static_cast<int32_t>(std::floor(std::max({p.p0x, p.p1x, p.p2x, p3x}) + 1e-9)));
        const int32_t top = std::max(s.scanTop, static_cast<int32_t>(std::ceil(std::min({p.p0y, p.p1y, p.p2y, p3y}) - 1e-9)));
        const int32_t bottom = std::min(s.scanBottom, static_cast<int32_t>(std::floor(std::max({p.p0y, p.p1y, p.p2y, p3y}) + 1e-9)));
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
        return 1;
    });
}
