// The search operations behind the exports (and usable by token reading): each takes the
// classifier's lock for its whole run.
#pragma once

#include <cstdint>

#include "ZLCImg.h"
#include "frame/Object.h"
#include "results/SearchResultList.h"
#include "classifier/VarnoClassifier.h"

namespace Varno::Search {

// The outcome of a single-result search; descriptor null when nothing was accepted.
struct SearchOutcome {
    double quality = 0.0;
    double x = 0.0, y = 0.0;
    double advanceX = 0.0, advanceY = 0.0;
    const CClassDescriptor* descriptor = nullptr;
    bool setUpFailed = false;  // _GetSearchData refused the image or plane (and reported why)
};

enum class SingleSearch { Optimum, First, Subpixel };

// SearchOptimum / SearchFirst / SubpixelOptimum on an area in the image's coordinates. A set-up
// failure is reported (under _GetSearchData) and gives an empty outcome.
SearchOutcome RunSingleSearch(CVarnoClassifier& clf, SingleSearch kind, IMG image, int32_t plane,
                              int32_t density, const ZLCArea& area);

// SearchAll: a new list filled by the scan; empty holder when the set-up failed (reported).
zlbBase::object_ptr<Results::CSearchResultList> RunSearchAll(CVarnoClassifier& clf, IMG image, int32_t plane,
                                                    int32_t density, const ZLCArea& area,
                                                    int32_t locality, int32_t maxResults);

}  // namespace Varno::Search
