#include "search/TokenReading.h"

namespace Varno::Search {

bool NextArea(IntPoint a, double px, double py, const ZLCArea& r, ZLCArea& out) {
    if (a.x == 0 && a.y == 0) return false;
    const double ax = a.x, ay = a.y;
    const double length2 = ax * ax + ay * ay;
    auto place = [&](double x, double y, double& ox, double& oy) {
        const double d = x * ax + y * ay;
        if (length2 / 2 + d < 0) {  // more than half an advance behind: to half an advance behind
            const double t = d / length2 + 0.5;
            x -= t * ax;
            y -= t * ay;
        }
        ox = ax + px + x;
        oy = ay + py + y;
    };
    place(r.p0x, r.p0y, out.p0x, out.p0y);
    place(r.p1x, r.p1y, out.p1x, out.p1y);
    place(r.p2x, r.p2y, out.p2x, out.p2y);
    return true;
}

bool ReadCharacters(CVarnoClassifier& clf, IMG image, int32_t plane, int32_t density,
                    const ZLCArea& startArea, const ZLCArea& nextArea, CharacterSink sink, void* context) {
    kuThreads::CAutoLock lock(&clf);
    clf.search.best = SearchBest{};
    if (!clf._GetSearchData(image, plane)) return false;
    clf.BeginScan(clf.DefaultScanSettings(false, false, nullptr));
    ZLCArea start{}, next{};
    if (!CVarnoClassifier::MapArea(image, startArea, start) || !MapRelativeAreaToPixels(image, &nextArea, &next))
        return false;
    SearchState& s = clf.search;
    s.best = SearchBest{};
    clf.ScanArea(start, density);
    while (s.best.quality != 0.0 && s.best.descriptor) {
        const TokenCharacter c{s.best.quality, s.best.x, s.best.y, s.best.advance, s.best.descriptor};
        if (!sink(context, c)) break;
        ZLCArea area{};
        if (!NextArea(c.advance, c.x, c.y, next, area)) break;
        s.best = SearchBest{};
        s.bound = clf.trigger;
        s.bestPathQuality = 0;
        clf.ScanArea(area, density);
    }
    return true;
}

}  // namespace Varno::Search
