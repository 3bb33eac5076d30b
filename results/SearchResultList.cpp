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

// Coordinates beyond this magnitude get no cell (their cell index would lose its meaning).
constexpr double kCellRange = 0x1p50;

size_t CSearchResultList::CellHash::operator()(const CellKey& k) const noexcept {
    uint64_t h = static_cast<uint64_t>(k.cx) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.cy) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(k.tag)) * 0x165667B19E3779F9ull + (h >> 31);
    return static_cast<size_t>(h ^ (h >> 32));
}

// Cells twice the locality wide: the neighbourhood of a result spans two cells on each axis.
double CSearchResultList::CellSide() const noexcept { return std::max(2.0 * static_cast<double>(locality_), 1.0); }

bool CSearchResultList::CellOf(double x, double y, int32_t tag, CellKey& key) const noexcept {
    if (!(std::fabs(x) < kCellRange) || !(std::fabs(y) < kCellRange)) return false;
    const double side = CellSide();
    key = CellKey{static_cast<int64_t>(std::floor(x / side)), static_cast<int64_t>(std::floor(y / side)), tag};
    return true;
}

void CSearchResultList::File(size_t index) {
    if (locality_ < 0 || !filed_) return;  // nothing is ever near
    const CSearchResult& r = results_[index];
    CellKey key;
    if (CellOf(r.x, r.y, r.tag, key)) {
        auto [it, added] = cells_.try_emplace(key);
        if (added) lookup_.valid = false;  // the remembered cells may now miss this one
        it->second.push_back(Filed{stamps_[index], r.x, r.y, r.quality, r.tag});
    } else if (std::isfinite(r.x) && std::isfinite(r.y)) {
        loose_.push_back(Filed{stamps_[index], r.x, r.y, r.quality, r.tag});
    }
    // a result with a NaN or infinite coordinate is near nothing and is filed nowhere
}

void CSearchResultList::Unfile(size_t index) noexcept {
    if (locality_ < 0 || !filed_) return;
    const CSearchResult& r = results_[index];
    const uint64_t stamp = stamps_[index];
    CellKey key;
    std::vector<Filed>* bucket = nullptr;
    if (CellOf(r.x, r.y, r.tag, key)) {
        auto it = cells_.find(key);
        if (it != cells_.end()) bucket = &it->second;
    } else {
        bucket = &loose_;
    }
    if (!bucket) return;
    auto it = std::find_if(bucket->begin(), bucket->end(), [&](const Filed& f) { return f.stamp == stamp; });
    if (it == bucket->end()) return;
    *it = bucket->back();
    bucket->pop_back();
}

void CSearchResultList::Refile() noexcept {
    lookup_.valid = false;
    cells_.clear();
    loose_.clear();
    for (size_t i = 0; i < results_.size(); ++i) stamps_[i] = i;
    nextStamp_ = results_.size();
    filed_ = true;
    try {
        for (size_t i = 0; i < results_.size(); ++i) File(i);
    } catch (...) {
        Unfiled();
    }
}

void CSearchResultList::Unfiled() noexcept {
    // Without storage for the cells every insertion walks the whole list: slower, the same results.
    filed_ = false;
    lookup_.valid = false;
    cells_.clear();
    loose_.clear();
}

void CSearchResultList::NearResults(double x, double y, int32_t tag, double quality, Strongest& strongest) {
    near_.clear();
    strongest = Strongest{};
    if (locality_ < 0 || !std::isfinite(x) || !std::isfinite(y)) return;  // near nothing
    const double locality = static_cast<double>(locality_);
    auto offer = [&](const Filed& r) {
        if (r.tag != tag || !(std::fabs(x - r.x) <= locality) || !(std::fabs(y - r.y) <= locality)) return;
        if (r.quality >= quality) {
            if (!strongest.found || r.stamp > strongest.stamp) strongest = Strongest{true, r.stamp};
        } else {
            near_.push_back(r);
        }
    };
    auto walkAll = [&] {
        for (size_t i = 0; i < results_.size(); ++i) {
            if (dead_[i]) continue;
            const CSearchResult& r = results_[i];
            offer(Filed{stamps_[i], r.x, r.y, r.quality, r.tag});
        }
    };
    CellKey key;
    if (!filed_ || !CellOf(x, y, tag, key)) {
        walkAll();  // far out: exactly the plain walk
        return;
    }
    // The cells that can hold a near result. The margin covers the rounding of the near test
    // (|x - r.x| <= locality, evaluated in doubles) and of the bounds themselves.
    const double marginX = (std::fabs(x) + locality + 1.0) * 0x1p-40;
    const double marginY = (std::fabs(y) + locality + 1.0) * 0x1p-40;
    const double side = CellSide();
    const int64_t x0 = static_cast<int64_t>(std::floor((x - locality - marginX) / side));
    const int64_t x1 = static_cast<int64_t>(std::floor((x + locality + marginX) / side));
    const int64_t y0 = static_cast<int64_t>(std::floor((y - locality - marginY) / side));
    const int64_t y1 = static_cast<int64_t>(std::floor((y + locality + marginY) / side));
    // Successive results mostly fall in the same cells: the buckets of the last lookup are kept
    // (buckets of an unordered map stay where they are when it grows).
    if (!lookup_.valid || lookup_.x0 != x0 || lookup_.x1 != x1 || lookup_.y0 != y0 || lookup_.y1 != y1 ||
        lookup_.tag != tag) {
        lookup_.valid = false;
        lookup_.count = 0;
        // at most 3 x 3 cells with cells of twice the locality; more would be a fault, so walk all
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > Lookup::kMax) {
            walkAll();
            return;
        }
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx) {
                auto it = cells_.find(CellKey{cx, cy, tag});
                if (it != cells_.end()) lookup_.buckets[lookup_.count++] = &it->second;
            }
        lookup_.x0 = x0;
        lookup_.x1 = x1;
        lookup_.y0 = y0;
        lookup_.y1 = y1;
        lookup_.tag = tag;
        lookup_.valid = true;
    }
    for (int i = 0; i < lookup_.count; ++i)
        for (const Filed& r : *lookup_.buckets[i]) offer(r);
    for (const Filed& r : loose_) offer(r);
}

void CSearchResultList::Erase(size_t index) {
    Unfile(index);
    --live_;
    if (index + 1 < results_.size()) {
        // Inside the list: marked now, moved out at the next read (or when the marks outnumber
        // the results), so a removal does not shift every later result.
        dead_[index] = 1;
        if (++deadCount_ > live_ + 64) Compact();
        return;
    }
    // The last one, and the marked ones before it: gone at once, so the last result is always live.
    results_.pop_back();
    stamps_.pop_back();
    dead_.pop_back();
    while (!dead_.empty() && dead_.back()) {
        results_.pop_back();
        stamps_.pop_back();
        dead_.pop_back();
        --deadCount_;
    }
}

void CSearchResultList::Compact() const noexcept {
    if (deadCount_.load(std::memory_order_acquire) == 0) return;
    std::lock_guard<std::mutex> hold(compacting_);
    if (deadCount_.load(std::memory_order_relaxed) != 0) CompactLocked();
}

void CSearchResultList::CompactLocked() const noexcept {
    size_t kept = 0;
    for (size_t i = 0; i < results_.size(); ++i) {
        if (dead_[i]) continue;
        if (kept != i) {
            results_[kept] = std::move(results_[i]);
            stamps_[kept] = stamps_[i];
        }
        ++kept;
    }
    results_.erase(results_.begin() + static_cast<std::ptrdiff_t>(kept), results_.end());
    stamps_.resize(kept);
    dead_.assign(kept, 0);
    deadCount_.store(0, std::memory_order_release);
}

bool CSearchResultList::Add(double quality, double x, double y, double advanceX, double advanceY,
                            const DualString& name, int32_t tag) {
    // The walk's first step, most often its last: the result just before (always a live one)
    // refuses the new one.
    if (!results_.empty()) {
        const CSearchResult& last = results_.back();
        if (last.tag == tag && last.quality >= quality && locality_ >= 0 &&
            std::fabs(x - last.x) <= static_cast<double>(locality_) &&
            std::fabs(y - last.y) <= static_cast<double>(locality_))
            return false;
    }
    // The walk from the last result to the first, over the near results only: it meets the weaker near results filed after the last stronger (or equal) one, removes
    // them, and stops at that one.
    Strongest strongest;
    NearResults(x, y, tag, quality, strongest);
    for (const Filed& r : near_)
        if (!strongest.found || r.stamp > strongest.stamp)
            Erase(static_cast<size_t>(std::lower_bound(stamps_.begin(), stamps_.end(), r.stamp) - stamps_.begin()));
    if (strongest.found) return false;  // a stronger or equal neighbour keeps its place
    if (live_ >= capacity_) return false;
    // Room first (growing geometrically), so that a failed allocation leaves the list as it was.
    if (stamps_.capacity() == stamps_.size()) stamps_.reserve(std::max<size_t>(16, 2 * stamps_.size()));
    if (dead_.capacity() == dead_.size()) dead_.reserve(std::max<size_t>(16, 2 * dead_.size()));
    results_.emplace_back(quality, x, y, advanceX, advanceY, name, tag);
    stamps_.push_back(nextStamp_++);
    dead_.push_back(0);
    ++live_;
    try {
        File(results_.size() - 1);
    } catch (...) {
        Unfiled();
    }
    return true;
}

bool CSearchResultList::Add(double quality, double x, double y, double advanceX, double advanceY) {
    return Add(quality, x, y, advanceX, advanceY, UnnamedResult(), 0);
}

void CSearchResultList::Truncate(size_t count) {
    Compact();
    if (count >= results_.size()) return;
    for (size_t i = count; i < results_.size(); ++i) Unfile(i);
    results_.resize(count);
    stamps_.resize(count);
    dead_.resize(count);
    live_ = count;
}

void CSearchResultList::Clear() noexcept {
    results_.clear();
    stamps_.clear();
    dead_.clear();
    deadCount_ = 0;
    live_ = 0;
    Refile();
}

void CSearchResultList::SortByName() {
    Compact();
    std::sort(results_.begin(), results_.end(), [](const CSearchResult& a, const CSearchResult& b) {
        // std::u16string compares char16_t code units as unsigned values, a proper prefix first.
        return b.name.WideText() < a.name.WideText();
    });
    Refile();
}

void CSearchResultList::SortByQuality() {
    Compact();
    std::sort(results_.begin(), results_.end(),
              [](const CSearchResult& a, const CSearchResult& b) { return KeyLess(a.quality, b.quality); });
    Refile();
}

void CSearchResultList::SortByPosition(double directionX, double directionY) {
    Compact();
    auto key = [=](const CSearchResult& r) { return r.x * directionX + r.y * directionY; };
    std::sort(results_.begin(), results_.end(),
              [&](const CSearchResult& a, const CSearchResult& b) { return KeyLess(key(b), key(a)); });
    Refile();
}

}  // namespace Varno::Results
