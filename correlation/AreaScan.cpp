/*
 * Plans the scan of a parallelogram area at a density of 1..1000 as a ScanPlan in 16.16 fixed
 * point, which ScanArea in the header then walks. PlanScan rounds the corners and takes the line
 * step along P1 - P0 from StepAlong. It sizes the row step along P2 - P0 so that the cell of both
 * steps has the area of a square of 1000 / density pixels. ClipSteps finds which steps of an
 * arithmetic run fall inside a range, so ScanArea can skip what lies outside the image.
 */
#include "correlation/AreaScan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frame/DynLoad.h"

namespace zlbScan {
namespace {

struct Point {
    int64_t x, y;
};

// One step along a vector v at the density: the major axis gets the full step, the minor axis its
// share; zero components become 1. Returns the number of positions on v.
int64_t StepAlong(Point v, int32_t density, int64_t& stepX, int64_t& stepY, bool& majorIsX) {
    const int64_t step = FixedStep(density);
    majorIsX = std::llabs(v.x) >= std::llabs(v.y);
    int64_t count = 1;
    stepX = stepY = 0;
    if (v.x != 0 || v.y != 0) {
        const int64_t major = majorIsX ? v.x : v.y, minor = majorIsX ? v.y : v.x;
        const int64_t majorStep = major > 0 ? step : -step;
        const int64_t minorStep = majorStep * minor / major;
        stepX = majorIsX ? majorStep : minorStep;
        stepY = majorIsX ? minorStep : majorStep;
        count = int64_t{density} * std::llabs(major) / 1000 + 1;
    }
    // ScanArea's snap divides by the major component, so raising zero to 1 keeps a zero vector
    // from dividing by zero there.
    if (stepX == 0) stepX = 1;
    if (stepY == 0) stepY = 1;
    return count;
}

bool RoundToInt32(double v, int64_t& out) {
    const double r = std::floor(v + 0.5);
    // The range test is negated so that a NaN also fails.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
    out = static_cast<int64_t>(r);
    return true;
}

__int128 Cross(Point a, Point b) {
    // Each edge component can reach 2^32, so the products need 128 bits.
    return static_cast<__int128>(a.x) * b.y - static_cast<__int128>(a.y) * b.x;
}

}  // namespace

int32_t ClampDensity(int32_t density) { return density < 1 ? 1 : (density > 1000 ? 1000 : density); }

bool ClipSteps(int64_t a, int64_t s, int64_t count, int64_t lo, int64_t hi, int64_t& first,
               int64_t& last) {
    if (count <= 0 || lo > hi) return false;
    auto floorDiv = [](int64_t n, int64_t d) {
        int64_t q = n / d;
        // Division truncates toward zero, so a negative inexact quotient steps down one:
        // floorDiv(-7, 2) = -4.
        if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
        return q;
    };
    auto ceilDiv = [&](int64_t n, int64_t d) { return -floorDiv(-n, d); };
    int64_t k0 = 0, k1 = count - 1;
    if (s == 0) {
        if (a < lo || a > hi) return false;
    } else if (s > 0) {
        k0 = std::max<int64_t>(k0, ceilDiv(lo - a, s));
        k1 = std::min<int64_t>(k1, floorDiv(hi - a, s));
    } else {
        // A negative step swaps the bounds: a = 10, s = -3, lo = 0, hi = 5 gives k from 2 to 3
        // (values 4 and 1).
        k0 = std::max<int64_t>(k0, ceilDiv(hi - a, s));
        k1 = std::min<int64_t>(k1, floorDiv(lo - a, s));
    }
    if (k0 > k1) return false;
    first = k0;
    last = k1;
    return true;
}

bool PlanScan(const ZLCArea& area, int32_t density, ScanPlan& plan) {
    density = ClampDensity(density);
    ZLCCoordinateMap map;
    zlbBase::CircularDependency::InitCoordinateMap(&map);
    double box[4];
    if (!zlbBase::CircularDependency::BoundingRectangle(&area, &map, box)) return false;
    for (double v : box)
        if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;

    Point p0, p1, p2;
    if (!RoundToInt32(area.p0x, p0.x) || !RoundToInt32(area.p0y, p0.y) || !RoundToInt32(area.p1x, p1.x) ||
        !RoundToInt32(area.p1y, p1.y) || !RoundToInt32(area.p2x, p2.x) || !RoundToInt32(area.p2y, p2.y))
        return false;

    ScanPlan r;
    // Set before the collinear case can move p0, so p0x/p0y keep the rounded P0 of the area.
    r.p0x = static_cast<int32_t>(p0.x);
    r.p0y = static_cast<int32_t>(p0.y);
    Point u{p1.x - p0.x, p1.y - p0.y}, w{p2.x - p0.x, p2.y - p0.y};

    // A zero cross product means the edges are parallel or one of them is zero.
    if (Cross(u, w) == 0) {
        // All positions lie on one line: scan that line once, from its first to its last corner.
        const Point dir = (u.x != 0 || u.y != 0) ? u : w;
        const Point corners[4] = {p0, p1, p2, {p1.x + p2.x - p0.x, p1.y + p2.y - p0.y}};
        auto along = [&](Point p) {
            return static_cast<__int128>(p.x - p0.x) * dir.x + static_cast<__int128>(p.y - p0.y) * dir.y;
        };
        Point lo = p0, hi = p0;
        for (const Point& c : corners) {
            if (along(c) < along(lo)) lo = c;
            if (along(c) > along(hi)) hi = c;
        }
        p0 = lo;
        u = {hi.x - lo.x, hi.y - lo.y};
        w = {0, 0};
    }

    r.positionsPerLine = StepAlong(u, density, r.lineStepX, r.lineStepY, r.majorIsX);
    if (w.x == 0 && w.y == 0) {
        r.lines = 1;
        r.rowStepX = r.rowStepY = 1;
    } else {
        const double c = std::fabs(static_cast<double>(w.y) * static_cast<double>(r.lineStepX) -
                                   static_cast<double>(w.x) * static_cast<double>(r.lineStepY));
        if (c != 0.0) {
            const double unit = 65536.0 / density;
            const double f = unit * unit * 1e6 / c;
            auto scaled = [&](int64_t v) -> int64_t {
                const double s = static_cast<double>(v) * f;
                return std::fabs(s) >= 2147483647.0 ? v : static_cast<int64_t>(std::floor(s + 0.5));
            };
            r.rowStepX = scaled(w.x);
            r.rowStepY = scaled(w.y);
            r.lines = static_cast<int64_t>(std::floor(65536.0 / f + 0.5)) + 1;
            if (r.rowStepX == 0) r.rowStepX = 1;
            if (r.rowStepY == 0) r.rowStepY = 1;
        } else {
            // Here w is parallel to the rounded line step, so rows step along w on their own, and
            // the major axis stays that of u.
            bool unused;
            r.lines = StepAlong(w, density, r.rowStepX, r.rowStepY, unused);
        }
    }
    // The pixel centre of P0, in 16.16.
    r.startX = p0.x * 65536 + 32768;
    r.startY = p0.y * 65536 + 32768;
    plan = r;
    return true;
}

}  // namespace zlbScan
