#include "results/SearchResultList.h"

#include <algorithm>
#include <cmath>

namespace Varno::Results {

namespace {

// A strict weak order on doubles even with NaN among them (NaN counts as the smallest), so that a
// stray NaN key cannot send the sort outside the sequence.
bool KeyLess(double a, double b) {
    if (std::isnan(a)) return !std::isnan(b);
    if (std::isnan(b)) return false;
    return a < b;
}

const DualString& UnnamedResult() {
    static const DualString name("?");
    return name;
}

}  // namespace

zlbBase::object_ptr<CSearchResultList> CSearchResultList::Create(int64_t locality, uint64_t capacity) {
    return zlbBase::make_object<CSearchResultList>(locality, capacity);
}

bool CSearchResultList::Add(double quality, double x, double y, double advanceX, double advanceY,
                            const DualString& name, int32_t tag) {
    const double locality = static_cast<double>(locality_);
    for (size_t i = results_.size(); i-- > 0;) {
        const CSearchResult& r = results_[i];
        if (r.tag != tag || !(std::fabs(x - r.x) <= locality) || !(std::fabs(y - r.y) <= locality))
            continue;
        if (r.quality >= quality) return false;  // a stronger or equal neighbour keeps its place
        results_.erase(results_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (results_.size() >= capacity_) return false;
    results_.emplace_back(quality, x, y, advanceX, advanceY, name, tag);
    return true;
}

bool CSearchResultList::Add(double quality, double x, double y, double advanceX, double advanceY) {
    return Add(quality, x, y, advanceX, advanceY, UnnamedResult(), 0);
}

void CSearchResultList::Truncate(size_t count) {
    if (count < results_.size()) results_.resize(count);
}

void CSearchResultList::SortByName() {
    std::sort(results_.begin(), results_.end(), [](const CSearchResult& a, const CSearchResult& b) {
        // std::u16string compares char16_t code units as unsigned values, a proper prefix first.
        return b.name.WideText() < a.name.WideText();
    });
}

void CSearchResultList::SortByQuality() {
    std::sort(results_.begin(), results_.end(),
              [](const CSearchResult& a, const CSearchResult& b) { return KeyLess(a.quality, b.quality); });
}

void CSearchResultList::SortByPosition(double directionX, double directionY) {
    auto key = [=](const CSearchResult& r) { return r.x * directionX + r.y * directionY; };
    std::sort(results_.begin(), results_.end(),
              [&](const CSearchResult& a, const CSearchResult& b) { return KeyLess(key(b), key(a)); });
}

}  // namespace Varno::Results
