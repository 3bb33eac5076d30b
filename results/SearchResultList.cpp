#include "results/SearchResultList.h"

#include <algorithm>
#include <cmath>
#include <new>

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
// The flat window grows to at most this many cells, or four per result if that is more.
constexpr size_t kWindowCells = 16384;

namespace {

// floor(v) as an integer for |v| well below 2^63, without a library call.
int64_t FloorToInt(double v) noexcept {
    const int64_t i = static_cast<int64_t>(v);
    return i - (static_cast<double>(i) > v);
}

}  // namespace

size_t CSearchResultList::CellHash::operator()(const CellKey& k) const noexcept {
    uint64_t h = static_cast<uint64_t>(k.cx) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.cy) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
    return static_cast<size_t>(h ^ (h >> 32));
}

// Cells twice the locality wide: the neighbourhood of a result spans two cells on each axis. A
// cell coordinate is floor(x / side), computed as floor(x * perCell_): rounding keeps it monotonic,
// which is all the neighbourhood bounds below need.
bool CSearchResultList::CellOf(double x, double y, CellKey& key) const noexcept {
    if (!(std::fabs(x) < kCellRange) || !(std::fabs(y) < kCellRange)) return false;
    key = CellKey{FloorToInt(x * perCell_), FloorToInt(y * perCell_)};
    return true;
}

CSearchResultList::Bucket* CSearchResultList::FoundBucket(const CellKey& key) noexcept {
    if (window_.Holds(key.cx, key.cy))
        return &grid_[static_cast<size_t>((key.cy - window_.y0) * window_.width + (key.cx - window_.x0))];
    if (cells_.empty()) return nullptr;
    auto it = cells_.find(key);
    return it == cells_.end() ? nullptr : &it->second;
}

CSearchResultList::Bucket* CSearchResultList::CellBucket(const CellKey& key) {
    if (window_.Holds(key.cx, key.cy) || GrowWindow(key)) return FoundBucket(key);
    return &cells_[key];
}

bool CSearchResultList::GrowWindow(const CellKey& key) {
    const size_t limit = std::max(kWindowCells, 4 * results_.size());
    Window w = window_;
    if (w.width == 0) {
        w = Window{key.cx - 8, key.cy - 8, 17, 17};  // room around the first result
    } else {
        // the union with the new cell, widened to twice the size on each axis that grows, so
        // that a list spreading over an image grows its window a few times only
        const int64_t x0 = std::min(w.x0, key.cx), x1 = std::max(w.x0 + w.width, key.cx + 1);
        const int64_t y0 = std::min(w.y0, key.cy), y1 = std::max(w.y0 + w.height, key.cy + 1);
        const int64_t growX = x1 - x0 > w.width ? std::max<int64_t>(w.width, x1 - x0 - w.width) : 0;
        const int64_t growY = y1 - y0 > w.height ? std::max<int64_t>(w.height, y1 - y0 - w.height) : 0;
        w = Window{key.cx < w.x0 ? w.x0 - growX : w.x0, key.cy < w.y0 ? w.y0 - growY : w.y0, w.width + growX,
                   w.height + growY};
        if (static_cast<double>(w.width) * static_cast<double>(w.height) > static_cast<double>(limit))
            w = Window{x0, y0, x1 - x0, y1 - y0};
    }
    if (static_cast<double>(w.width) * static_cast<double>(w.height) > static_cast<double>(limit)) return false;
    return PlaceWindow(w);
}

bool CSearchResultList::PlaceWindow(const Window& w) {
    // Move every filed result into the new arrangement; a failed allocation leaves the old one.
    std::vector<Bucket> grid(static_cast<size_t>(w.width * w.height));
    std::unordered_map<CellKey, Bucket, CellHash> cells;
    auto place = [&](const Filed& f) {
        CellKey k{0, 0};
        CellOf(f.x, f.y, k);  // filed in a cell, so it has one
        if (w.Holds(k.cx, k.cy))
            grid[static_cast<size_t>((k.cy - w.y0) * w.width + (k.cx - w.x0))].push_back(f);
        else
            cells[k].push_back(f);
    };
    for (const Bucket& b : grid_)
        for (const Filed& f : b) place(f);
    for (const auto& [k, b] : cells_)
        for (const Filed& f : b) place(f);
    grid_.swap(grid);
    cells_.swap(cells);
    lookup_.valid = false;
    window_ = w;
    windowLow_[0] = static_cast<double>(w.x0);
    windowLow_[1] = static_cast<double>(w.y0);
    windowHigh_[0] = static_cast<double>(w.x0 + w.width);
    windowHigh_[1] = static_cast<double>(w.y0 + w.height);
    return true;
}

void CSearchResultList::Expect(double left, double top, double right, double bottom) {
    if (!results_.empty() || locality_ < 0 || !filed_) return;
    // the cells a lookup near a result inside the box reads
    const double reach = static_cast<double>(locality_) + 1.0;
    CellKey low, high;
    if (!(left <= right && top <= bottom) || !CellOf(left - reach, top - reach, low) ||
        !CellOf(right + reach, bottom + reach, high))
        return;
    const Window w{low.cx, low.cy, high.cx - low.cx + 1, high.cy - low.cy + 1};
    if (static_cast<double>(w.width) * static_cast<double>(w.height) > static_cast<double>(kWindowCells)) return;
    try {
        PlaceWindow(w);
    } catch (const std::bad_alloc&) {
        // without the prepared cells the window grows as results come
    }
}

void CSearchResultList::File(size_t index) {
    if (locality_ < 0 || !filed_) return;  // nothing is ever near
    const CSearchResult& r = results_[index];
    CellKey key;
    if (CellOf(r.x, r.y, key)) {
        const Filed filed{stamps_[index], r.x, r.y, r.quality, r.tag};
        CellBucket(key)->push_back(filed);
        if (InRow(key) && r.tag == lookup_.tag && std::fabs(lookup_.y - r.y) <= static_cast<double>(locality_))
            lookup_.entries.push_back(filed);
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
    Bucket* bucket = CellOf(r.x, r.y, key) ? FoundBucket(key) : &loose_;
    if (!bucket) return;
    if (bucket != &loose_ && InRow(key)) {
        auto& row = lookup_.entries;
        auto in = std::find_if(row.begin(), row.end(), [&](const Filed& f) { return f.stamp == stamp; });
        if (in != row.end()) {
            *in = row.back();
            row.pop_back();
        }
    }
    auto it = std::find_if(bucket->begin(), bucket->end(), [&](const Filed& f) { return f.stamp == stamp; });
    if (it == bucket->end()) return;
    *it = bucket->back();
    bucket->pop_back();
}

void CSearchResultList::Refile() noexcept {
    lookup_.valid = false;
    for (Bucket& b : grid_) b.clear();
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
    grid_.clear();
    window_ = Window{};
    windowLow_[0] = windowLow_[1] = windowHigh_[0] = windowHigh_[1] = 0;
    cells_.clear();
    loose_.clear();
}

// The cells that can hold a result near (x, y), along x in cell units (lowX, highX), and whether the
// row's gathered results cover them. The margin covers the rounding of the near test
// (|x - r.x| <= locality, evaluated in doubles) and of the bounds themselves.
bool CSearchResultList::RowServes(double x, double y, int32_t tag, double& lowX, double& highX) const noexcept {
    const double locality = static_cast<double>(locality_);
    const double marginX = (std::fabs(x) + locality + 1.0) * 0x1p-40;
    lowX = (x - locality - marginX) * perCell_;
    highX = (x + locality + marginX) * perCell_;
    return lookup_.valid && y == lookup_.y && tag == lookup_.tag && lowX >= lookup_.lowFrom && highX < lookup_.highTo;
}

void CSearchResultList::FindServedRange() noexcept {
    lookup_.xFrom = 0;
    lookup_.xTo = -1;
    // One pixel inside the x whose near cells are exactly the gathered ones: far more than the
    // margins and the rounding of the bounds at these magnitudes. The bounds grow with x, so the
    // check at both ends holds in between.
    const double locality = static_cast<double>(locality_);
    if (locality_ > (int64_t{1} << 20)) return;
    const double side = std::max(2.0 * locality, 1.0);
    const double from = lookup_.lowFrom * side + locality + 1.0, to = lookup_.highTo * side - locality - 1.0;
    if (!(std::fabs(from) < 0x1p30 && std::fabs(to) < 0x1p30 && from <= to)) return;
    double lowX, highX;
    if (!RowServes(from, lookup_.y, lookup_.tag, lowX, highX) || !RowServes(to, lookup_.y, lookup_.tag, lowX, highX))
        return;
    lookup_.xFrom = from;
    lookup_.xTo = to;
}

void CSearchResultList::NearResults(double x, double y, int32_t tag, double quality, Strongest& strongest) {
    near_.clear();
    strongest = Strongest{};
    if (locality_ < 0) return;  // near nothing
    const double locality = static_cast<double>(locality_);
    // a near result: the latest at least as strong is kept, the weaker ones are collected
    auto take = [&](const Filed& r) {
        if (r.quality >= quality) {
            if (!strongest.found || r.stamp > strongest.stamp) strongest = Strongest{true, r.stamp};
        } else {
            near_.push_back(r);
        }
    };
    auto offer = [&](const Filed& r) {
        if (r.tag == tag && std::fabs(x - r.x) <= locality && std::fabs(y - r.y) <= locality) take(r);
    };
    double lowX = 0, highX = 0;
    const bool rowServes = RowServesQuickly(x, y, tag) || RowServes(x, y, tag, lowX, highX);
    auto walkRow = [&] {
        for (const Filed& r : lookup_.entries)
            if (std::fabs(x - r.x) <= locality) take(r);
        for (const Filed& r : loose_) offer(r);
    };
    // The common case: the offer before was in the same row and the same cells.
    if (rowServes) {
        walkRow();
        return;
    }
    const double marginY = (std::fabs(y) + locality + 1.0) * 0x1p-40;
    const double lowY = (y - locality - marginY) * perCell_, highY = (y + locality + marginY) * perCell_;
    if (lowX >= windowLow_[0] && highX < windowHigh_[0] && lowY >= windowLow_[1] && highY < windowHigh_[1]) {
        // Inside the window (so finite, with every near cell a flat one): gather the row's results.
        lookup_.valid = false;
        lookup_.entries.clear();
        // one column more ahead than needed: offers move along the row, so the gathered cells
        // serve them longer
        lookup_.x0 = FloorToInt(lowX);
        lookup_.x1 = std::min(FloorToInt(highX) + 1, window_.x0 + window_.width - 1);
        lookup_.y0 = FloorToInt(lowY);
        lookup_.y1 = FloorToInt(highY);
        for (int64_t cy = lookup_.y0; cy <= lookup_.y1; ++cy) {
            const Bucket* row = grid_.data() + (cy - window_.y0) * window_.width - window_.x0;
            for (int64_t cx = lookup_.x0; cx <= lookup_.x1; ++cx)
                for (const Filed& r : row[cx])
                    if (r.tag == tag && std::fabs(y - r.y) <= locality) lookup_.entries.push_back(r);
        }
        lookup_.lowFrom = static_cast<double>(lookup_.x0);
        lookup_.highTo = static_cast<double>(lookup_.x1 + 1);
        lookup_.y = y;
        lookup_.tag = tag;
        lookup_.valid = true;
        FindServedRange();
        walkRow();
        return;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) return;  // near nothing
    CellKey key;
    // at most 3 x 3 cells with cells of twice the locality; more would be a fault, so walk all
    if (!filed_ || !CellOf(x, y, key) || (FloorToInt(highX) - FloorToInt(lowX) + 1) * (FloorToInt(highY) - FloorToInt(lowY) + 1) > 9) {
        // far out: exactly the plain walk
        for (size_t i = 0; i < results_.size(); ++i) {
            if (dead_[i]) continue;
            const CSearchResult& r = results_[i];
            offer(Filed{stamps_[i], r.x, r.y, r.quality, r.tag});
        }
        return;
    }
    for (int64_t cy = FloorToInt(lowY); cy <= FloorToInt(highY); ++cy)
        for (int64_t cx = FloorToInt(lowX); cx <= FloorToInt(highX); ++cx)
            if (const Bucket* b = FoundBucket(CellKey{cx, cy}))
                for (const Filed& r : *b) offer(r);
    for (const Filed& r : loose_) offer(r);
}

bool CSearchResultList::RefusedByRow(double quality, double x, double y, int32_t tag) const noexcept {
    double lowX, highX;
    if (!loose_.empty() || (!RowServesQuickly(x, y, tag) && !RowServes(x, y, tag, lowX, highX))) return false;
    const double locality = static_cast<double>(locality_);
    bool stronger = false, weaker = false;
    for (const Filed& r : lookup_.entries) {
        const bool near = std::fabs(x - r.x) <= locality;
        stronger |= near & (r.quality >= quality);
        weaker |= near & !(r.quality >= quality);
    }
    return stronger && !weaker;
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
    // Most offers of a scan: the gathered row shows only stronger near results.
    if (RefusedByRow(quality, x, y, tag)) return false;
    // The walk's first step, often its last: the result just before (always a live one) refuses
    // the new one.
    if (!results_.empty()) {
        const CSearchResult& last = results_.back();
        if (last.tag == tag && last.quality >= quality && locality_ >= 0 &&
            std::fabs(x - last.x) <= static_cast<double>(locality_) &&
            std::fabs(y - last.y) <= static_cast<double>(locality_))
            return false;
    }
    return AddAfterLookup(quality, x, y, advanceX, advanceY, name, tag);
}

// Kept out of Add so that the refusals above stay a short call.
[[gnu::noinline]] bool CSearchResultList::AddAfterLookup(double quality, double x, double y, double advanceX,
                                                       double advanceY, const DualString& name, int32_t tag) {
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
