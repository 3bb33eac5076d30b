// Search results and the result list handed to callers (SearchAll, token reading, training-set
// checks, correlation). The list thins its results by a locality rule and refuses results beyond
// its capacity; it is a library object (type "VARNOSEARCHRESULTLIST") owned through its handle.
#pragma once

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VUVido.h"
#include "frame/DualString.h"
#include "frame/Object.h"
#include "frame/ObjectTypes.h"

namespace Varno::Results {

// One result: where, how good, the found class's advance vector (or the producer's own pair of
// values), the class name and a grouping tag (0 for search and reading results).
class CSearchResult {
public:
    CSearchResult() = default;
    CSearchResult(double quality, double x, double y, double advanceX, double advanceY,
                  DualString name, int32_t tag)
        : quality(quality), x(x), y(y), advanceX(advanceX), advanceY(advanceY),
          name(std::move(name)), tag(tag) {}
    CSearchResult(const CSearchResult&) = default;
    CSearchResult(CSearchResult&&) noexcept = default;
    CSearchResult& operator=(const CSearchResult&) = default;
    CSearchResult& operator=(CSearchResult&&) noexcept = default;
    virtual ~CSearchResult() = default;

    double quality = 0.0;
    double x = 0.0;  // pixel coordinates
    double y = 0.0;
    double advanceX = 0.0;
    double advanceY = 0.0;
    DualString name;
    int32_t tag = 0;
};

// The payload of a result-list object.
class CSearchResultList : public ZLB::IDisposableType {
public:
    static constexpr Varno::Frame::ObjectType kObjectType = Varno::Frame::ObjectType::ResultList;

    // Use Create (a list is always a library object); public only for zlbBase::make_object.
    CSearchResultList(int64_t locality, uint64_t capacity)
        : locality_(locality), capacity_(capacity), perCell_(1.0 / std::max(2.0 * static_cast<double>(locality), 1.0)) {}

    // A new, empty list object with one reference owned by the returned holder.
    // Throws zlbBase::bad_alloc when the object library gives no storage.
    static zlbBase::object_ptr<CSearchResultList> Create(int64_t locality, uint64_t capacity);

    // Offers a result. Walking from the last result to the first, a result with the same tag whose
    // x and y both lie within the locality ("near") either refuses the new one (quality >= new
    // quality: the walk ends, false) or is removed (weaker). After the walk the result is
    // appended unless the list already holds `capacity` results. True when appended.
    bool Add(double quality, double x, double y, double advanceX, double advanceY,
             const DualString& name, int32_t tag);
    // The same under the name "?" with tag 0 (correlation results and other unnamed producers).
    bool Add(double quality, double x, double y, double advanceX, double advanceY);

    size_t Count() const noexcept { return live_; }
    bool Empty() const noexcept { return live_ == 0; }
    // The result at an index below Count() (unchecked; use Results().at() for a checked read).
    const CSearchResult& operator[](size_t index) const {
        Compact();
        return results_[index];
    }
    const std::vector<CSearchResult>& Results() const noexcept {
        Compact();
        return results_;
    }

    int64_t Locality() const noexcept { return locality_; }
    uint64_t Capacity() const noexcept { return capacity_; }

    // Prepares an empty list for results inside [left, right] x [top, bottom] (a scan's box), so
    // that its cells need not be rearranged as the results spread; does nothing when the box would
    // take too many cells. The answers are the same with or without it.
    void Expect(double left, double top, double right, double bottom);

    // Removes results from the end until `count` remain (nothing happens when count >= Count()).
    void Truncate(size_t count);
    // Removes every result.
    void Clear() noexcept;

    // Unstable sorts (introsort):
    // by the UTF-16 name, code unit by code unit, a proper prefix smaller; greatest name first.
    void SortByName();
    // by quality, lowest first.
    void SortByQuality();
    // by x * directionX + y * directionY, greatest first.
    void SortByPosition(double directionX, double directionY);

private:
    // The locality rule looks only at results filed in the grid cells (of twice the locality's
    // size) around a new result, so an insertion costs a few neighbours however long the list is.
    // Each result carries a stamp that grows along the list; a cell holds its results of every tag.
    // Cells inside a window (grown over the results seen so far) sit in a flat vector; cells the
    // window cannot reach without growing too large go to a hash map, and results too far out for
    // a cell index to a loose list.
    struct CellKey {
        int64_t cx, cy;
        bool operator==(const CellKey&) const = default;
    };
    // A result as the locality rule sees it.
    struct Filed {
        uint64_t stamp;
        double x, y, quality;
        int32_t tag;
    };
    using Bucket = std::vector<Filed>;
    struct CellHash {
        size_t operator()(const CellKey& k) const noexcept;
    };
    // The window of flat cells, in cell coordinates: [x0, x0 + width) x [y0, y0 + height).
    struct Window {
        int64_t x0 = 0, y0 = 0, width = 0, height = 0;
        bool Holds(int64_t cx, int64_t cy) const noexcept {
            return cx >= x0 && cx - x0 < width && cy >= y0 && cy - y0 < height;
        }
    };
    // The flat cells' results near the row of the last lookup (same tag, y within the locality),
    // gathered once: the offers of a scan row mostly share them. Filings in these cells keep them
    // up to date; a new arrangement of the cells makes them stale.
    struct RowLookup {
        int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // cells, absolute
        // The gathered cells hold every near result while (x - locality - margin) / side >= lowFrom
        // and (x + locality + margin) / side < highTo.
        double lowFrom = 0, highTo = 0;
        // Offers with x in [xFrom, xTo] (found at the gathering, a pixel inside those bounds) are
        // served without working the bounds out; empty when none was found.
        double xFrom = 0, xTo = -1;
        double y = 0.0;
        int32_t tag = 0;
        bool valid = false;
        Bucket entries;
    };
    bool InRow(const CellKey& key) const noexcept {
        return lookup_.valid && key.cx >= lookup_.x0 && key.cx <= lookup_.x1 && key.cy >= lookup_.y0 &&
               key.cy <= lookup_.y1;
    }
    // True when the gathered row shows a stronger (or equal) near result and no weaker one: the
    // offer is refused and the list stays as it is. False says nothing.
    bool RefusedByRow(double quality, double x, double y, int32_t tag) const noexcept;
    bool RowServes(double x, double y, int32_t tag, double& lowX, double& highX) const noexcept;
    bool RowServesQuickly(double x, double y, int32_t tag) const noexcept {
        return lookup_.valid && y == lookup_.y && tag == lookup_.tag && x >= lookup_.xFrom && x <= lookup_.xTo;
    }
    void FindServedRange() noexcept;
    bool AddAfterLookup(double quality, double x, double y, double advanceX, double advanceY,
                        const DualString& name, int32_t tag);
    bool CellOf(double x, double y, CellKey& key) const noexcept;
    Bucket* CellBucket(const CellKey& key);  // the bucket to file a result in (created if needed)
    Bucket* FoundBucket(const CellKey& key) noexcept;  // an existing bucket, or null
    bool GrowWindow(const CellKey& key);  // true when the window now holds the cell
    bool PlaceWindow(const Window& w);     // the new window, every filed result moved into it
    void File(size_t index);
    void Unfile(size_t index) noexcept;
    void Refile() noexcept;  // after a reordering: fresh stamps along the list
    void Unfiled() noexcept;
    // Of the results near (x, y) with the tag: the last filed one whose quality is at least
    // `quality`, and the weaker ones into near_ (in no particular order).
    struct Strongest {
        bool found = false;
        uint64_t stamp = 0;
    };
    void NearResults(double x, double y, int32_t tag, double quality, Strongest& strongest);
    void Erase(size_t index);

    // Removed results inside the list stay as marked entries until the next read (Compact); the
    // last entry is always live. The three vectors run in parallel; stamps ascend. Reads may come
    // from several threads at once (a list handed out is only read), so the first one compacts
    // under a lock.
    void Compact() const noexcept;
    void CompactLocked() const noexcept;
    mutable std::vector<CSearchResult> results_;
    mutable std::vector<uint64_t> stamps_;
    mutable std::vector<uint8_t> dead_;
    mutable std::atomic<size_t> deadCount_{0};
    mutable std::mutex compacting_;
    size_t live_ = 0;
    uint64_t nextStamp_ = 0;
    std::vector<Bucket> grid_;        // the window's cells, row by row
    Window window_;
    double windowLow_[2] = {0, 0};    // the window's extent in cell units (x, y), for the fast test
    double windowHigh_[2] = {0, 0};
    std::unordered_map<CellKey, Bucket, CellHash> cells_;  // cells outside the window
    Bucket loose_;                    // results too far out for a cell index; checked by every insertion
    bool filed_ = true;               // false after a failed allocation: insertions walk the whole list
    Bucket near_;                     // scratch of Add
    RowLookup lookup_;
    int64_t locality_;
    uint64_t capacity_;
    double perCell_;                  // 1 / the cell side
};

}  // namespace Varno::Results
