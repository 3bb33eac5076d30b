#include "correlation/Correlation.h"

#include <algorithm>
#include <cmath>

#include "VarnoZLC.h"
#include "correlation/Correlate.h"
#include "frame/ExportFrame.h"
#include "frame/Messages.h"
#include "frame/ImageRef.h"

namespace Varno::Correlation {
namespace {

constexpr const char* kNot8Bit = Frame::Messages::kNot8Bit;

bool PlaneFits(IMG image, int32_t plane) {
    return plane < 0 || static_cast<uint32_t>(plane) < ImageDimension(image);
}

// The image and the template in the image's geometry, held for one search.
struct HeldInput {
    zlbBase::image_ptr image;
    zlbBase::image_ptr templ;
};

// Holds both images, converts the area to pixel coordinates and, when the image has a coordinate
// system other than the identity, replaces the template with an overlay copy transformed by the
// image's matrix (its uncovered pixels marked, so they are left out). False when anything fails.
bool Prepare(IMG image, IMG templ, ZLCArea& area, HeldInput& held) {
    held.image = zlbBase::image_ptr::share(image);
    held.templ = zlbBase::image_ptr::share(templ);
    if (!held.image || !held.templ) return false;
    ZLCArea pixels{};
    if (!AreaToPixelArea(image, &area, &pixels)) return false;
    area = pixels;
    ZLCCoordinateSystem cs{};
    if (!GetImageCoordinateSystem(image, &cs)) return false;
    if (!IsIdentityCoordinateSystem(&cs)) {
        zlbBase::image_ptr overlay = held.templ;
        if (!IsOverlayImage(templ)) {
            zlbBase::image_ptr made;
            if (!CreateOverlayImage(templ, made.out())) return false;
            overlay = std::move(made);
        }
        zlbBase::image_ptr transformed;
        if (!CreateTransformedImage(overlay.get(), &cs.matrix, transformed.out())) return false;
        held.templ = std::move(transformed);
    }
    return true;
}

ZLCArea SquareAround(int32_t x, int32_t y, int32_t radius) {
    const double cx = x, cy = y;
    const double l = cx - radius, t = cy - radius, r = cx + radius, b = cy + radius;
    return ZLCArea{l, t, r, t, l, b};
}

double CorrelationAtPoint(CCorrelate& correlate, int32_t x, int32_t y) {
    const double px = x, py = y;
    const ZLCArea point{px, py, px, py, px, py};
    correlate.Scan(point, 1000);
    return correlate.BestCorrelation();  // the start value 0 when the point does not beat it
}

}  // namespace

bool OptimumCorrelation(IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane,
                        int32_t density, ZLCArea& area, bool subPixel, Optimum& out) {
    constexpr const char* kName = "OptCorrelation";
    if (!IsImage(image) || !IsImage(templ)) Frame::FailCode(VARNO_E_NOTIMAGE, kName);
    if (!ImageIs8Bit(image) || !ImageIs8Bit(templ)) Frame::Fail(VARNO_E_NOT8BIT, kNot8Bit, kName);
    if (!PlaneFits(image, imagePlane) || !PlaneFits(templ, templatePlane)) Frame::FailCode(VARNO_E_PLANE, kName);
    int32_t d = zlbScan::ClampDensity(density);

    HeldInput held;
    if (!Prepare(image, templ, area, held)) return false;
    CCorrelate correlate(held.image.get(), held.templ.get(), imagePlane, templatePlane);

    correlate.Scan(area, d);
    double c = correlate.BestCorrelation();
    int32_t bx = correlate.BestX(), by = correlate.BestY();
    // Coarse to fine: double the density and search a square of 1001 / d pixels around the best.
    for (bool refine = d < 1000; refine;) {
        d = std::min(2 * d, 1000);
        const auto radius = static_cast<int32_t>(std::lround(1001.0 / d));
        const double previous = c;
        const int32_t px = bx, py = by;
        correlate.Scan(SquareAround(bx, by, radius), d);
        c = correlate.BestCorrelation();
        bx = correlate.BestX();
        by = correlate.BestY();
        // Full-density runs go on while the best moves and its correlation grows.
        refine = d < 1000 || ((bx != px || by != py) && c > previous);
    }

    double x = bx, y = by;
    if (subPixel) {
        // A quadratic through the 3 x 3 neighbourhood of the best position.
        auto at = [&](int32_t dx, int32_t dy) { return CorrelationAtPoint(correlate, bx + dx, by + dy); };
        const double L = at(-1, 0), U = at(0, -1), R = at(1, 0), D = at(0, 1);
        const double DR = at(1, 1), UR = at(1, -1), UL = at(-1, -1), DL = at(-1, 1);
        const double a = (R + L - 2 * c) / 2, b = (D + U - 2 * c) / 2;
        const double gx = (R - L) / 2, gy = (D - U) / 2;
        const double e = (UL + DR - UR - DL) / 4;
        const double det = 4 * a * b - e * e;
        if (det != 0.0) {
            x += (e * gy - 2 * b * gx) / det;
            y += (e * gx - 2 * a * gy) / det;
        }
    }
    out = Optimum{c, x, y};
    return true;
}

zlbBase::object_ptr<Results::CSearchResultList> AllCorrelations(
    IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane, int32_t density, ZLCArea& area,
    double threshold, int32_t locality, int32_t maxResults, LineCallbackFunction callback,
    void* context) {
    if (!zlbBase::image_interface(image) || !zlbBase::image_interface(templ) || !ImageIs8Bit(image) ||
        !ImageIs8Bit(templ) || !PlaneFits(image, imagePlane) || !PlaneFits(templ, templatePlane))
        return {};
    const int32_t d = zlbScan::ClampDensity(density);

    HeldInput held;
    if (!Prepare(image, templ, area, held)) return {};
    CCorrelate correlate(held.image.get(), held.templ.get(), imagePlane, templatePlane);
    // A negative maxResults converts to the largest capacity: no limit.
    auto list = Results::CSearchResultList::Create(locality, static_cast<uint64_t>(int64_t{maxResults}));
    correlate.AttachResults(list.get(), threshold);
    if (callback)
        correlate.Scan(area, d, CLineCallback(callback, context));
    else
        correlate.Scan(area, d);
    return list;
}

}  // namespace Varno::Correlation
