#include "search/TokenReading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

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
    // Classifier files carry any advances, so a reading must end by itself: it stops where it comes
    // back to a pixel where it already found a character (advances that send it back and forth),
    // and after as many characters as the image holds along a whole-pixel advance.
    std::unordered_set<uint64_t> visited;
    const int64_t maxCharacters = std::max<int64_t>(s.width, s.height) + 1;
    while (s.best.quality != 0.0 && s.best.descriptor) {
        const TokenCharacter c{s.best.quality, s.best.x, s.best.y, s.best.advance, s.best.descriptor};
        const auto pixel = [](double v) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v))); };
        if (!visited.insert(uint64_t{pixel(c.x)} << 32 | pixel(c.y)).second) break;
        if (!sink(context, c)) break;
        if (static_cast<int64_t>(visited.size()) >= maxCharacters) break;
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
