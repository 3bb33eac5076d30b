// Set-up of a search, the scan of an area, the two acceptance rules and the sub-pixel refinement.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "VarnoZLC.h"
#include "frame/ExportFrame.h"
#include "search/ScanLattice.h"
#include "results/SearchResultList.h"
#include "classifier/VarnoClassifier.h"
#include "base/Numbers.h"

namespace Varno::Search {

namespace {

constexpr const char* kSetupName = "Varno::Search::CVarnoClassifier::_GetSearchData";

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) == (b < 0))) ++q;
    return q;
}

// Narrows [kmin, kmax] to the k with lo <= start + k * step <= hi (step != 0).
void Narrow(int64_t start, int64_t step, int64_t lo, int64_t hi, int64_t& kmin, int64_t& kmax) {
    int64_t a, b;
    if (step > 0) {
        a = CeilDiv(lo - start, step);
        b = FloorDiv(hi - start, step);
    } else {
        a = CeilDiv(hi - start, step);
        b = FloorDiv(lo - start, step);
    }
    kmin = std::max(kmin, a);
    kmax = std::min(kmax, b);
}

// The box of every offset a search reads: the stored extent, every branch's sample points and the
// pixel pairs of every class a terminal names, all in the current frame. A body whose extent misses
// an offset thus cannot make the scan read outside the image.
Extent SampleBox(const CVarnoClassifier& c) {
    Extent box = c.extent;
    auto widen = [&box](int32_t x, int32_t y) {
        box.minX = std::min(box.minX, x);
        box.minY = std::min(box.minY, y);
        box.maxX = std::max(box.maxX, x);
        box.maxY = std::max(box.maxY, y);
    };
    for (const auto& n : c.nodes) {
        if (n->isTerminal) {
            const CClassDescriptor* d = static_cast<const CTerminalNode*>(n.get())->descriptor;
            if (!d) continue;
            const int count = std::clamp(d->pairCount, 0, CClassDescriptor::kMaxPairs);
            for (int i = 0; i < count; ++i) {
                widen(d->pairs[i].x0, d->pairs[i].y0);
                widen(d->pairs[i].x1, d->pairs[i].y1);
            }
        } else {
            const auto* b = static_cast<const CBranchNode*>(n.get());
            widen(b->p0.x, b->p0.y);
            widen(b->p1.x, b->p1.y);
        }
    }
    return box;
}

void SetBest(SearchState& s, double quality, int32_t x, int32_t y, CClassDescriptor* d) {
    s.best.quality = quality;
    s.best.x = x;
    s.best.y = y;
    s.best.advance = d ? d->advance : IntPoint{};
    s.best.descriptor = d;
}

void AddResult(SearchState& s, double quality, int32_t x, int32_t y, const CClassDescriptor* d) {
    static const DualString kNoName;
    const IntPoint adv = d ? d->advance : IntPoint{};
    s.results->Add(quality, x, y, adv.x, adv.y, d ? d->name : kNoName, 0);
}

}  // namespace

bool CVarnoClassifier::_GetSearchData(IMG image, int32_t plane) {
    IZLCImage* img = nullptr;
    if (image && TryAddObjectRef(image) >= 0) {
        void* p = nullptr;
        if (QueryObject(image, VUV_IMAGE_INTERFACE_ID, &p) >= 0) img = static_cast<IZLCImage*>(p);
        ReleaseObjectRef(image);  // the caller holds the image for the whole search
    }
    if (!img) {
        Frame::Report(VARNO_E_NOTIMAGE, nullptr, kSetupName);
        return false;
    }
    if (!ImageIs8Bit(image)) {
        Frame::Report(VARNO_E_NOT8BIT, nullptr, kSetupName);
        return false;
    }
    int32_t planes = 0, width = 0, height = 0;
    uint8_t* base = nullptr;
    const ZLCAccessEntry* table = nullptr;
    if (img->GetDimensions(&planes, &width, &height) < 0 || plane < 0 || plane >= planes ||
        img->GetPlaneAccess(plane, &base, &table) < 0 || !base || !table) {
        Frame::Report(VARNO_E_PLANE, nullptr, kSetupName);
        return false;
    }
    ZLCCoordinateSystem cs{};
    img->GetCoordinateSystem(&cs);
    ApplyCoordinateSystem(cs);

    const Extent box = SampleBox(*this);
    search.base = base;
    search.table = table;
    search.width = width;
    search.height = height;
    search.scanLeft = ClampToInt32(-static_cast<int64_t>(box.minX));
    search.scanTop = ClampToInt32(-static_cast<int64_t>(box.minY));
    search.scanRight = ClampToInt32(static_cast<int64_t>(width) - box.maxX - 1);
    search.scanBottom = ClampToInt32(static_cast<int64_t>(height) - box.maxY - 1);
    PreparePlaneSteps();
    ++correlationGeneration_;
    return true;
}

bool CVarnoClassifier::MapArea(IMG image, const ZLCArea& area, ZLCArea& pixelArea) {
    ZLCArea out{};
    if (!MapAreaToPixels(image, &area, &out)) return false;
    pixelArea = out;
    return true;
}

ScanSettings CVarnoClassifier::DefaultScanSettings(bool stopAtFirst, bool collectAll,
                                                   Results::CSearchResultList* list) const {
    ScanSettings s;
    s.bound = trigger;
    s.bestPathQuality = 0;
    s.stopAtFirst = stopAtFirst;
    s.collectAll = collectAll;
    s.results = list;
    return s;
}

void CVarnoClassifier::BeginScan(const ScanSettings& settings) {
    search.bound = settings.bound;
    search.bestPathQuality = settings.bestPathQuality;
    search.pathQuality = 0;
    search.stopAtFirst = settings.stopAtFirst;
    search.collectAll = settings.collectAll;
    search.results = settings.results;
    search.accept = settings.accept ? settings.accept : (qualityType == 0 ? &ContrastRule : &CorrelationRule);
    search.acceptContext = settings.context;
    search.best = SearchBest{};
    search.bestTerminal = nullptr;
    search.found = false;
    search.stop = false;
    // Marks read from a stream or left by an earlier graph may equal a coming pass number; the first
    // pass of every scan therefore wraps the counter and resets them all.
    visitCounter = 0xFFFFFFFFu;
    EnsurePendingCapacity();
}

namespace {

// Calls visit(x, y) for every position of the area's lattice inside the scan rectangle, in scan
// order, until visit answers false.
template <typename Visit>
void ForEachScanPosition(const SearchState& search, const ZLCArea& pixelArea, int32_t density, Visit&& visit) {
    ScanLattice L;
    if (!BuildScanLattice(pixelArea, density, L)) return;
    if (search.scanLeft > search.scanRight || search.scanTop > search.scanBottom) return;

    // The scan rectangle in 16.16: a position (X >> 16, Y >> 16) is inside when these hold.
    const int64_t loX = static_cast<int64_t>(search.scanLeft) * 65536;
    const int64_t hiX = static_cast<int64_t>(search.scanRight) * 65536 + 65535;
    const int64_t loY = static_cast<int64_t>(search.scanTop) * 65536;
    const int64_t hiY = static_cast<int64_t>(search.scanBottom) * 65536 + 65535;

    // Lines that can reach the rectangle: a line's positions lie within its start plus the span
    // of its n steps, widened by one step for the move that makes the start whole.
    const int64_t spanX = (L.n - 1) * L.sx, spanY = (L.n - 1) * L.sy;
    const int64_t lowX = std::min<int64_t>(0, spanX) - std::llabs(L.sx);
    const int64_t highX = std::max<int64_t>(0, spanX) + std::llabs(L.sx);
    const int64_t lowY = std::min<int64_t>(0, spanY) - std::llabs(L.sy);
    const int64_t highY = std::max<int64_t>(0, spanY) + std::llabs(L.sy);
    int64_t jmin = 0, jmax = L.m - 1;
    Narrow(L.startX, L.tx, loX - highX, hiX - lowX, jmin, jmax);
    Narrow(L.startY, L.ty, loY - highY, hiY - lowY, jmin, jmax);

    for (int64_t j = jmin; j <= jmax; ++j) {
        int64_t X, Y;
        L.LineStart(j, X, Y);
        // Exactly the positions of this line inside the rectangle; no test per position.
        int64_t imin = 0, imax = L.n - 1;
        Narrow(X, L.sx, loX, hiX, imin, imax);
        Narrow(Y, L.sy, loY, hiY, imin, imax);
        if (imin > imax) continue;
        X += imin * L.sx;
        Y += imin * L.sy;
        for (int64_t i = imin; i <= imax; ++i) {
            if (!visit(static_cast<int32_t>(X >> 16), static_cast<int32_t>(Y >> 16))) return;
            X += L.sx;
            Y += L.sy;
        }
    }
}

}  // namespace

void CVarnoClassifier::ScanArea(const ZLCArea& pixelArea, int32_t density) {
    search.stop = false;
    if (!root || !search.base) return;
    ForEachScanPosition(search, pixelArea, density, [this](int32_t x, int32_t y) { return ClassifyPosition(x, y); });
}

void CVarnoClassifier::ScanPositions(const ZLCArea& pixelArea, int32_t density, std::vector<IntPoint>& out) const {
    out.clear();
    if (!search.base) return;
    ForEachScanPosition(search, pixelArea, density, [&out](int32_t x, int32_t y) {
        out.push_back(IntPoint{x, y});
        return true;
    });
}

bool CVarnoClassifier::PrepareAndScan(IMG image, int32_t plane, const ZLCArea& area, int32_t density,
                                      const ScanSettings& settings) {
    if (!_GetSearchData(image, plane)) return false;
    BeginScan(settings);
    ZLCArea pixels;
    if (MapArea(image, area, pixels)) ScanArea(pixels, density);
    return true;
}

bool CVarnoClassifier::ContrastRule(CVarnoClassifier& c, void*, int32_t x, int32_t y, CTerminalNode& t) {
    SearchState& s = c.search;
    if (s.collectAll) {
        if (s.results) AddResult(s, static_cast<double>(s.bestPathQuality), x, y, t.descriptor);
        s.bound = c.trigger;
        s.bestPathQuality = 0;
        return true;
    }
    SetBest(s, static_cast<double>(s.bestPathQuality), x, y, t.descriptor);
    return !s.stopAtFirst;
}

bool CVarnoClassifier::CorrelationRule(CVarnoClassifier& c, void*, int32_t x, int32_t y,
                                       CTerminalNode& t) {
    SearchState& s = c.search;
    s.bound = c.trigger;
    s.bestPathQuality = 0;  // every position is classified afresh
    if (!t.descriptor) return true;
    double q = 0.0;
    if (!c.CorrelationQualityIfAbove(*t.descriptor, x, y, c.threshold, q) || !(q > c.threshold)) return true;
    if (s.collectAll) {
        if (s.results) AddResult(s, q, x, y, t.descriptor);
        return true;
    }
    if (q > s.best.quality) {
        SetBest(s, q, x, y, t.descriptor);
        return !s.stopAtFirst;
    }
    return true;
}

RefineResult CVarnoClassifier::Refine(const CClassDescriptor& d, int32_t ix, int32_t iy) {
    RefineResult r;
    r.ix = ix;
    r.iy = iy;
    double f[9];
    try {
        f[4] = CorrelationQuality(d, ix, iy);
    } catch (const std::out_of_range&) {
        return r;  // the centre itself cannot be evaluated: no fit, quality 0
    }
    r.quality = f[4];
    for (;;) {
        try {
            for (int k = 0; k < 9; ++k)
                if (k != 4) f[k] = CorrelationQuality(d, r.ix + k % 3 - 1, r.iy + k / 3 - 1);
        } catch (const std::out_of_range&) {
            return r;  // a neighbour leaves the image: the current centre, no offset
        }
        int bestK = 4;
        for (int k = 0; k < 9; ++k)
            if (f[k] > f[bestK]) bestK = k;
        if (bestK == 4) break;
        r.ix += bestK % 3 - 1;
        r.iy += bestK / 3 - 1;
        r.quality = f[bestK];
        f[4] = f[bestK];
    }
    const double c = f[4];
    double g[9];
    for (int k = 0; k < 9; ++k) g[k] = f[k] - c;
    const double A = (g[5] + g[3]) / 2, B = (g[7] + g[1]) / 2;
    const double Gx = (g[5] - g[3]) / 2, Gy = (g[7] - g[1]) / 2;
    const double C = (g[8] + g[0] - g[2] - g[6]) / 4;
    const double D = 4 * A * B - C * C;
    if (D != 0.0) {
        r.ox = d.vector.x + std::clamp((C * Gy - 2 * B * Gx) / D, -0.5, 0.5);
        r.oy = d.vector.y + std::clamp((C * Gx - 2 * A * Gy) / D, -0.5, 0.5);
    }
    r.quality = c;
    return r;
}

}  // namespace Varno::Search
