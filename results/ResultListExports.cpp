// The exported functions on result lists.
#include "VarnoZLC.h"
#include "frame/ExportFrame.h"
#include "results/SearchResultList.h"

namespace {

using Varno::Frame::Export;
using Varno::Frame::Fail;
using Varno::Frame::Handle;
using Varno::Results::CSearchResult;
using Varno::Results::CSearchResultList;

// One failure report, with code VARNO_E_FAIL and a null second field, is shared as the third
// argument of every Export call below.
constexpr Varno::Frame::FixedReport kUnexpected{VARNO_E_FAIL, nullptr};

// Turns an opaque RESULTS handle into the list object through Handle; every export below reaches
// its list this way.
CSearchResultList& List(RESULTS list) { return Handle<CSearchResultList>(list); }

const CSearchResult& ResultAt(const CSearchResultList& list, int32_t index) {
    // Valid indices are 0 to Count-1: with 3 results, 2 passes and 3 or -1 fails. The negative
    // test comes first, so -1 is never cast to a huge size_t.
    if (index < 0 || static_cast<size_t>(index) >= list.Count())
        Fail(VARNO_E_INVALIDARG, "The result index provided was outside the valid range of [0..Count-1]");
    return list[static_cast<size_t>(index)];
}

// One body for SearchResult and SearchResultW: they differ only in the form of the name.
template <class Char, class NameOf>
int32_t ReadResult(const char* function, RESULTS list, int32_t index, double* quality, double* x,
                   double* y, double* advanceX, double* advanceY, const Char** name, int32_t* tag,
                   NameOf nameOf) {
    return Export(function, 0, kUnexpected, [&] {
        const CSearchResult& r = ResultAt(List(list), index);
        // Each field is written only through a non-null pointer, so a caller may ask for any
        // subset of them.
        if (quality) *quality = r.quality;
        if (x) *x = r.x;
        if (y) *y = r.y;
        if (advanceX) *advanceX = r.advanceX;
        if (advanceY) *advanceY = r.advanceY;
        if (name) *name = nameOf(r);
        if (tag) *tag = r.tag;
        return 1;
    });
}

}  // namespace

extern "C" {

int32_t SearchResultsCount(RESULTS list) {
    // Export's second argument here is -1, where the other exports pass 0; 0 is a count this
    // function can legitimately return.
    return Export("SearchResultsCount", -1, kUnexpected,
                  [&] { return static_cast<int32_t>(List(list).Count()); });
}

int32_t SearchResult(RESULTS list, int32_t index, double* quality, double* x, double* y,
                     double* advanceX, double* advanceY, const char** name, int32_t* tag) {
    // Shares ReadResult with SearchResultW; only this lambda differs, choosing the name's narrow
    // form.
    return ReadResult("SearchResult", list, index, quality, x, y, advanceX, advanceY, name, tag,
                      [](const CSearchResult& r) { return r.name.Narrow(); });
}

int32_t SearchResultW(RESULTS list, int32_t index, double* quality, double* x, double* y,
                      double* advanceX, double* advanceY, const char16_t** name, int32_t* tag) {
    return ReadResult("SearchResultW", list, index, quality, x, y, advanceX, advanceY, name, tag,
                      [](const CSearchResult& r) { return r.name.Wide(); });
}

int32_t TruncateResults(RESULTS list, int32_t count) {
    return Export("TruncateResults", 0, kUnexpected, [&] {
        CSearchResultList& l = List(list);
        // The count must be strictly below the current size: with 5 results, 0 to 4 are accepted
        // and 5 is refused. A negative count is rejected before the cast to size_t.
        if (count < 0 || static_cast<size_t>(count) >= l.Count())
            Fail(VARNO_E_INVALIDARG, "Cannot truncate result list to the specified number of results");
        l.Truncate(static_cast<size_t>(count));
        return 1;
    });
}

int32_t SortResultsByName(RESULTS list) {
    return Export("SortResultsByName", 0, kUnexpected, [&] {
        List(list).SortByName();
        return 1;
    });
}

int32_t SortResultsByQuality(RESULTS list) {
    return Export("SortResultsByQuality", 0, kUnexpected, [&] {
        List(list).SortByQuality();
        return 1;
    });
}

// The direction goes to SortByPosition exactly as given.
int32_t SortResultsByPosition(RESULTS list, double directionX, double directionY) {
    return Export("SortResultsByPosition", 0, kUnexpected, [&] {
        List(list).SortByPosition(directionX, directionY);
        return 1;
    });
}

}  // extern "C"
