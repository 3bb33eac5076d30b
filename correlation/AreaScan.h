// The area scanner: visits the positions of a parallelogram area of an image at a density, in
// 16.16 fixed point, line by line, calling a per-line callback before each line.
//
// Positions of a line are P0 + k * lineStep; line starts are P0 + j * rowStep. The line step has
// the length 1000 / density pixels on its major axis; the row step is chosen so that the cell of
// the two steps has the area of a square of that side. A line start is snapped to the pixel grid
// on the major axis of the line so that positions fall on whole pixels along the line.
// The classifier scans (search/ScanLattice.h) build their own lattice on purpose: each follows the
// position rule of its own exports, which are kept exact. The two agree on the major axis (x when
// |x| = |y|), but the row step here keeps the cell area of a square, so one builder cannot serve
// both without changing where one of them looks.
#pragma once

#include <cstdint>
#include <type_traits>

#include "ZLCImg.h"

namespace zlbScan {

// A callback that never stops the scan (the scanner skips it at compile time).
struct nullcallback {
    static constexpr bool kPresent = false;
    bool operator()(int32_t) const { return true; }
};

// The planned scan of one area at one density (all fixed-point values 16.16).
struct ScanPlan {
    int64_t startX = 0, startY = 0;  // first line start (pixel centre of P0)
    int64_t lineStepX = 0, lineStepY = 0;
    int64_t rowStepX = 0, rowStepY = 0;
    int64_t positionsPerLine = 0;
    int64_t lines = 0;
    bool majorIsX = true;  // the major axis of the line step
    int32_t p0x = 0, p0y = 0;  // P0 rounded
};

// The 16.16 step of 1000 / density pixels; density clamped to 1..1000.
int32_t ClampDensity(int32_t density);
inline int64_t FixedStep(int32_t density) { return 65536000 / ClampDensity(density); }

// Plans the scan of an area (pixel coordinates). False when nothing can be scanned: a coordinate
// is not finite or the bounding rectangle of the area leaves the 32-bit range.
//
// An area whose positions all lie on one line (P1 = P0, P2 = P0, or P1 - P0 parallel to P2 - P0)
// becomes a single line from its first to its last corner along that line, so each position of
// the line is visited once at the density's spacing.
bool PlanScan(const ZLCArea& area, int32_t density, ScanPlan& plan);

// The first and last k in [0, count) with lo <= a + k * s <= hi; false when there is none.
bool ClipSteps(int64_t a, int64_t s, int64_t count, int64_t lo, int64_t hi, int64_t& first,
               int64_t& last);

// Visits the positions of a plan. The image is width x height pixels; a visited position lies
// inside the image and inside the rectangle [minX, maxX] x [minY, maxY] (the positions the
// visitor can evaluate). visit(x, y) is called for each; callback(linesLeft) is called before a
// line whose snapped start lies inside the image, and a return of false (0) ends the scan. A
// visitor with a member Run(x, y, count) gets the positions of a line one pixel apart along x
// in one call, for (x + k, y), k in [0, count), in that order.
template <class Visit, class Callback>
void ScanArea(const ScanPlan& plan, int32_t width, int32_t height, int32_t minX, int32_t minY,
              int32_t maxX, int32_t maxY, Visit&& visit, Callback&& callback) {
    constexpr bool kCallback = std::remove_cvref_t<Callback>::kPresent;
    if (width <= 0 || height <= 0 || plan.lines <= 0 || plan.positionsPerLine <= 0) return;
    // Positions the visitor may see, as fixed-point bounds.
    if (minX < 0) minX = 0;
    if (minY < 0) minY = 0;
    if (maxX > width - 1) maxX = width - 1;
    if (maxY > height - 1) maxY = height - 1;
    const bool anyValid = minX <= maxX && minY <= maxY;
    if (!anyValid && !kCallback) return;
    const int64_t vx0 = int64_t{minX} << 16, vx1 = (int64_t{maxX} << 16) | 0xFFFF;
    const int64_t vy0 = int64_t{minY} << 16, vy1 = (int64_t{maxY} << 16) | 0xFFFF;

    // Lines that can touch the image: the line's extent (plus the snap, under one pixel on each
    // axis) must meet the image. Others are skipped without visiting their positions.
    const int64_t spanX = (plan.positionsPerLine - 1) * plan.lineStepX;
    const int64_t spanY = (plan.positionsPerLine - 1) * plan.lineStepY;
    const int64_t margin = 2 * 65536;
    int64_t j0, j1, jy0, jy1;
    if (!ClipSteps(plan.startX, plan.rowStepX, plan.lines, -margin - (spanX > 0 ? spanX : 0),
                   (int64_t{width} << 16) + margin - (spanX < 0 ? spanX : 0), j0, j1) ||
        !ClipSteps(plan.startY, plan.rowStepY, plan.lines, -margin - (spanY > 0 ? spanY : 0),
                   (int64_t{height} << 16) + margin - (spanY < 0 ? spanY : 0), jy0, jy1))
        return;
    if (jy0 > j0) j0 = jy0;
    if (jy1 < j1) j1 = jy1;

    const int64_t imageX1 = (int64_t{width} << 16) - 1, imageY1 = (int64_t{height} << 16) - 1;
    for (int64_t j = j0; j <= j1; ++j) {
        int64_t sx = plan.startX + j * plan.rowStepX;
        int64_t sy = plan.startY + j * plan.rowStepY;
        // Snap to the grid on the major axis, moving back along the line.
        if (plan.majorIsX) {
            const int64_t frac = sx & 0xFFFF;
            sx -= frac;
            sy -= frac * plan.lineStepY / plan.lineStepX;
        } else {
            const int64_t frac = sy & 0xFFFF;
            sy -= frac;
            sx -= frac * plan.lineStepX / plan.lineStepY;
        }
        if constexpr (kCallback) {
            if (sx >= 0 && sy >= 0 && sx <= imageX1 && sy <= imageY1) {
                const int64_t left = plan.lines - j;
                if (!callback(static_cast<int32_t>(left > INT32_MAX ? INT32_MAX : left))) return;
            }
        }
        if (!anyValid) continue;
        int64_t k0, k1, ky0, ky1;
        if (!ClipSteps(sx, plan.lineStepX, plan.positionsPerLine, vx0, vx1, k0, k1) ||
            !ClipSteps(sy, plan.lineStepY, plan.positionsPerLine, vy0, vy1, ky0, ky1))
            continue;
        if (ky0 > k0) k0 = ky0;
        if (ky1 < k1) k1 = ky1;
        int64_t px = sx + k0 * plan.lineStepX, py = sy + k0 * plan.lineStepY;
        if constexpr (requires { visit.Run(int32_t{}, int32_t{}, int64_t{}); }) {
            // One pixel along x, and y (monotonic along the line) the same at both ends.
            if (plan.lineStepX == 65536 && ((py + (k1 - k0) * plan.lineStepY) >> 16) == (py >> 16)) {
                visit.Run(static_cast<int32_t>(px >> 16), static_cast<int32_t>(py >> 16), k1 - k0 + 1);
                continue;
            }
        }
        for (int64_t k = k0; k <= k1; ++k) {
            visit(static_cast<int32_t>(px >> 16), static_cast<int32_t>(py >> 16));
            px += plan.lineStepX;
            py += plan.lineStepY;
        }
    }
}

}  // namespace zlbScan
