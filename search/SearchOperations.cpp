#include "search/SearchOperations.h"

#include <algorithm>
#include <cmath>

namespace Varno::Search {

namespace {

SearchOutcome FromBest(const SearchBest& b) {
    SearchOutcome o;
    if (!b.descriptor) return o;
    o.quality = b.quality;
    o.x = b.x;
    o.y = b.y;
    o.advanceX = b.advance.x;
    o.advanceY = b.advance.y;
    o.descriptor = b.descriptor;
    return o;
}

// The pixels a scan of the area can visit: the box of its corners, one pixel wider for the rounding
// of the lattice, inside the scan rectangle. False when that is empty (or not a number).
bool ScanBox(const SearchState& s, const ZLCArea& a, double box[4]) {
    const double xs[4] = {a.p0x, a.p1x, a.p2x, a.p1x + a.p2x - a.p0x};
    const double ys[4] = {a.p0y, a.p1y, a.p2y, a.p1y + a.p2y - a.p0y};
    box[0] = std::max(std::floor(*std::min_element(xs, xs + 4)) - 1, static_cast<double>(s.scanLeft));
    box[1] = std::max(std::floor(*std::min_element(ys, ys + 4)) - 1, static_cast<double>(s.scanTop));
    box[2] = std::min(std::ceil(*std::max_element(xs, xs + 4)) + 1, static_cast<double>(s.scanRight));
    box[3] = std::min(std::ceil(*std::max_element(ys, ys + 4)) + 1, static_cast<double>(s.scanBottom));
    return box[0] <= box[2] && box[1] <= box[3];
}

ZLCArea Square(double cx, double cy, double r) {
    return ZLCArea{cx - r, cy - r, cx + r, cy - r, cx - r, cy + r};
}

// Refines the best position of an optimum search: denser scans of a shrinking square around it
// until density 1000 holds still, then the sub-pixel fit of the best class's correlation.
SearchOutcome Subpixel(CVarnoClassifier& clf, int32_t density) {
    SearchState& s = clf.search;
    int32_t d = std::clamp(density, 1, 1000);
    if (!(s.best.quality > 0.0) || !s.best.descriptor) return {};
    bool doubled = false;
    for (;;) {
        if (d >= 1000 && !doubled) break;  // a search at 1000 goes straight to the fit
        const double px = s.best.x, py = s.best.y;
        if (d < 1000) d = std::min(2 * d, 1000);
        doubled = true;
        const double r = std::trunc(1001.0 / d + 0.5);
        const SearchBest previous = s.best;
        s.best = SearchBest{};
        s.bestPathQuality = 0;  // the bound keeps its value
        clf.ScanArea(Square(px, py, r), d);
        if (!(s.best.quality > 0.0) || !s.best.descriptor) {
            // The finer grid can miss the earlier best position when the density is not 1000/2^k,
            // and nothing else reaches the bound: keep what the coarser scan found.
            s.best = previous;
            if (d == 1000) break;
            continue;
        }
        if (d == 1000 && s.best.x == px && s.best.y == py) break;
    }
    const CClassDescriptor& desc = *s.best.descriptor;
    const RefineResult r = clf.Refine(desc, static_cast<int32_t>(std::trunc(s.best.x + 0.5)),
                                      static_cast<int32_t>(std::trunc(s.best.y + 0.5)));
    SearchOutcome o;
    o.quality = r.quality;
    o.x = r.ix + r.ox;
    o.y = r.iy + r.oy;
    o.advanceX = desc.advance.x;
    o.advanceY = desc.advance.y;
    o.descriptor = &desc;
    return o;
}

}  // namespace

SearchOutcome RunSingleSearch(CVarnoClassifier& clf, SingleSearch kind, IMG image, int32_t plane,
                              int32_t density, const ZLCArea& area) {
    kuThreads::CAutoLock lock(&clf);
    if (kind == SingleSearch::Subpixel && clf.isOld) return {};
    clf.search.best = SearchBest{};
    if (!clf._GetSearchData(image, plane)) {
        SearchOutcome failed;
        failed.setUpFailed = true;
        return failed;
    }
    clf.BeginScan(clf.DefaultScanSettings(kind == SingleSearch::First, false, nullptr));
    ZLCArea pixels;
    if (!CVarnoClassifier::MapArea(image, area, pixels)) return {};
    clf.ScanArea(pixels, density);
    if (kind == SingleSearch::Subpixel) return Subpixel(clf, density);
    return FromBest(clf.search.best);
}

zlbBase::object_ptr<Results::CSearchResultList> RunSearchAll(CVarnoClassifier& clf, IMG image, int32_t plane,
                                                    int32_t density, const ZLCArea& area,
                                                    int32_t locality, int32_t maxResults) {
    auto list = Results::CSearchResultList::Create(locality, static_cast<uint64_t>(maxResults));
    kuThreads::CAutoLock lock(&clf);
    if (!clf._GetSearchData(image, plane)) return {};
    // The classifier must not keep pointing at the list, whatever way the scan ends.
    struct Detach {
        SearchState& s;
        ~Detach() { s.results = nullptr; }
    } detach{clf.search};
    clf.BeginScan(clf.DefaultScanSettings(false, true, list.get()));
    ZLCArea pixels;
    if (!CVarnoClassifier::MapArea(image, area, pixels)) return list;
    double box[4];
    if (ScanBox(clf.search, pixels, box)) list->Expect(box[0], box[1], box[2], box[3]);
    clf.ScanArea(pixels, density);
    return list;
}

}  // namespace Varno::Search
