// Coordinate systems, areas and the geometry helpers (pixel position = o + M.c).
#include <algorithm>
#include <cmath>

#include "ImageInternal.h"

using namespace zlcimg;

namespace {

// Computes M.c and adds the origin only when withOrigin is set. For example, M = diag(2, 3), o =
// (10, 5) and c = (1, 1) give (12, 8) with the origin and (2, 3) without it.
void MapPoint(const ZLCCoordinateSystem& s, bool withOrigin, double x, double y, double& ox, double& oy) {
    const ZLCMatrix& m = s.matrix;
    ox = m.a11 * x + m.a12 * y + (withOrigin ? s.originX : 0.0);
    oy = m.a21 * x + m.a22 * y + (withOrigin ? s.originY : 0.0);
}

// Each of the three points is mapped on its own. Because the map is affine, the result is still a
// parallelogram whose fourth corner is P1 + P2 - P0.
ZLCArea MapArea(const ZLCCoordinateSystem& s, bool withOrigin, const ZLCArea& a) {
    ZLCArea r;
    MapPoint(s, withOrigin, a.p0x, a.p0y, r.p0x, r.p0y);
    MapPoint(s, withOrigin, a.p1x, a.p1y, r.p1x, r.p1y);
    MapPoint(s, withOrigin, a.p2x, a.p2y, r.p2x, r.p2y);
    return r;
}

// Shared body of the three area exports; name is the function name handed to Guard. The image and
// both pointers are checked before *out is written, so *out keeps its old value when a check
// fails.
int32_t MapAreaExport(const char* name, IMG image, const ZLCArea* in, ZLCArea* out, bool withOrigin) {
    return Guard(name, int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        NeedPtr(in);
        NeedPtr(out);
        *out = MapArea(i.System(), withOrigin, *in);
        return int32_t{1};
    });
}

}  // namespace

extern "C" {

ZLCCoordinateSystem DefaultCoordinateSystem(void) {
    return ZLCCoordinateSystem{0.0, 0.0, ZLCMatrix{1.0, 0.0, 0.0, 1.0}};
}

ZLCMatrix MakeMatrix(double a11, double a12, double a21, double a22) { return ZLCMatrix{a11, a12, a21, a22}; }

// P0 to P1 runs along the top scan line and P0 to P2 runs down the left edge.
ZLCArea MakeRectArea(double left, double top, double right, double bottom) {
    return ZLCArea{left, top, right, top, left, bottom};
}

// The comparisons are exact, so a matrix entry such as 0.9999999 makes the system count as not
// identity.
int32_t IsIdentityCoordinateSystem(const ZLCCoordinateSystem* s) {
    if (!s) return 0;
    return s->originX == 0.0 && s->originY == 0.0 && s->matrix.a11 == 1.0 && s->matrix.a12 == 0.0 &&
                   s->matrix.a21 == 0.0 && s->matrix.a22 == 1.0
               ? 1
               : 0;
}

int32_t GetImageCoordinateSystem(IMG image, ZLCCoordinateSystem* out) {
    return Guard("GetImageCoordinateSystem", int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        *NeedPtr(out) = i.System();
        return int32_t{1};
    });
}

int32_t SetImageCoordinateSystem(IMG image, const ZLCCoordinateSystem* system) {
    return Guard("SetImageCoordinateSystem", int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        i.SetSystem(*NeedPtr(system));
        return int32_t{1};
    });
}

int32_t CopyImageCoordinateSystem(IMG from, IMG to) {
    return Guard("CopyImageCoordinateSystem", int32_t{0}, [&] {
        CImage& f = NeedImage(from);
        CImage& t = NeedImage(to);
        t.SetSystem(f.System());
        return int32_t{1};
    });
}

int32_t GetImageOrigin(IMG image, double* x, double* y) {
    return Guard("GetImageOrigin", int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        NeedPtr(x);
        NeedPtr(y);
        *x = i.System().originX;
        *y = i.System().originY;
        return int32_t{1};
    });
}

int32_t SetImageOrigin(IMG image, double x, double y) {
    return Guard("SetImageOrigin", int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        // Reads the whole system, changes only the origin and writes it back, so the matrix is
        // kept.
        ZLCCoordinateSystem s = i.System();
        s.originX = x;
        s.originY = y;
        i.SetSystem(s);
        return int32_t{1};
    });
}

void TransformPoint(const ZLCCoordinateSystem* system, double x, double y, double* outX, double* outY) {
    // A null argument returns without writing anything and without an error report.
    if (!system || !outX || !outY) return;
    MapPoint(*system, true, x, y, *outX, *outY);
}

void TransformVector(const ZLCMatrix* matrix, double x, double y, double* outX, double* outY) {
    if (!matrix || !outX || !outY) return;
    // A zero origin together with withOrigin false gives the pure linear map M.v.
    ZLCCoordinateSystem s{0.0, 0.0, *matrix};
    MapPoint(s, false, x, y, *outX, *outY);
}

int32_t AreaToPixelArea(IMG image, const ZLCArea* in, ZLCArea* out) {
    return MapAreaExport("AreaToPixelArea", image, in, out, true);
}

int32_t MapAreaToPixels(IMG image, const ZLCArea* in, ZLCArea* out) {
    return MapAreaExport("MapAreaToPixels", image, in, out, true);
}

int32_t MapRelativeAreaToPixels(IMG image, const ZLCArea* in, ZLCArea* out) {
    return MapAreaExport("MapRelativeAreaToPixels", image, in, out, false);
}

int32_t FullImageArea(IMG image, ZLCArea* out) {
    return Guard("FullImageArea", int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        NeedPtr(out);
        // The pixel corners in image coordinates: c = M^-1 (p - o).
        const ZLCCoordinateSystem& s = i.System();
        const ZLCMatrix& m = s.matrix;
        double det = m.a11 * m.a22 - m.a12 * m.a21;
        // A zero or non-finite determinant leaves M without an inverse, so no corner can be mapped
        // back.
        if (det == 0.0 || !std::isfinite(det))
            Fail(ZLC_E_STATE, "The image's coordinate system cannot be inverted");
        // Uses the 2x2 inverse (1/det)[[a22, -a12], [-a21, a11]] applied to p - o. For example, M
        // = 2I and o = (10, 10) send pixel (0, 0) to c = (-5, -5).
        auto back = [&](double px, double py, double& cx, double& cy) {
            double dx = px - s.originX, dy = py - s.originY;
            cx = (m.a22 * dx - m.a12 * dy) / det;
            cy = (-m.a21 * dx + m.a11 * dy) / det;
        };
        ZLCArea a;
        back(0.0, 0.0, a.p0x, a.p0y);
        // The corners are the first and last pixel positions, hence width - 1 and height - 1. A
        // one-pixel-wide image gives P1 equal to P0.
        back(i.Width() - 1.0, 0.0, a.p1x, a.p1y);
        back(0.0, i.Height() - 1.0, a.p2x, a.p2y);
        *out = a;
        return int32_t{1};
    });
}

// Any type other than 8 or 16 gives 0.
int32_t BytesPerPixel(int32_t dataType) {
    return dataType == ZLC_TYPE_U8 ? 1 : dataType == ZLC_TYPE_U16 ? 2 : 0;
}

void InitCoordinateMap(ZLCCoordinateMap* map) {
    if (map) map->system = DefaultCoordinateSystem();
}

int32_t BoundingRectangle(const ZLCArea* area, const ZLCCoordinateMap* map, double* box) {
    if (!area || !map || !box) return 0;
    ZLCArea a = MapArea(map->system, true, *area);
    // The fourth corner is built from the mapped points. For example, P0 = (0, 0), P1 = (4, 0) and
    // P2 = (0, 3) under the identity add (4, 3), and the box becomes (0, 0, 4, 3).
    double xs[4] = {a.p0x, a.p1x, a.p2x, a.p1x + a.p2x - a.p0x};
    double ys[4] = {a.p0y, a.p1y, a.p2y, a.p1y + a.p2y - a.p0y};
    // The box is written in left, top, right, bottom order.
    box[0] = *std::min_element(xs, xs + 4);
    box[1] = *std::min_element(ys, ys + 4);
    box[2] = *std::max_element(xs, xs + 4);
    box[3] = *std::max_element(ys, ys + 4);
    return 1;
}

}  // extern "C"
