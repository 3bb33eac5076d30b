// Template search by normalised grey-value correlation: the best position (coarse to fine, with
// an optional sub-pixel fit) and all positions above a threshold. The exports OptCorrelation and
// OptCorrelations are thin frames over these; other parts of the library call them directly.
#pragma once

#include <cstdint>

#include "ZLCImg.h"
#include "correlation/LineCallback.h"
#include "frame/Object.h"
#include "results/SearchResultList.h"

namespace Varno::Correlation {

struct Optimum {
    double correlation = 0.0;
    double x = 0.0;  // pixel position of the template origin
    double y = 0.0;
};

// The best match of the template inside the search area (image coordinates, rewritten in place
// to pixel coordinates). Density is clamped to 1..1000; below 1000 the search is refined coarse to
// fine around the best position. A negative plane index correlates all planes together.
//
// Reported failures throw Varno::Frame::export_failure under the name "OptCorrelation":
// VARNO_E_NOTIMAGE (not an image), VARNO_E_NOT8BIT (not 8-bit), VARNO_E_PLANE (plane index too large).
// Returns false without a report when the images cannot be held or the template cannot be
// brought into the image's geometry. When no position correlates above 0 the result is
// correlation 0 at P0 of the last scanned area.
bool OptimumCorrelation(IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane,
                        int32_t density, ZLCArea& area, bool subPixel, Optimum& out);

// Every position of one scan whose correlation exceeds the threshold, thinned by a result list of
// the given locality and capacity (maxResults; a negative value means no limit). Makes no report:
// returns an empty holder when the images are unsuitable or a plane index is too large. The area
// is rewritten in place to pixel coordinates. The callback (may be null) is called before each
// line with the number of lines left; a return of 0 ends the scan.
zlbBase::object_ptr<Results::CSearchResultList> AllCorrelations(
    IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane, int32_t density, ZLCArea& area,
    double threshold, int32_t locality, int32_t maxResults, LineCallbackFunction callback,
    void* context);

}  // namespace Varno::Correlation
