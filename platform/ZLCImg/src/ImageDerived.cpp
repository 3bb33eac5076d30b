// Images derived geometrically from a source: the view of an area and the resampled image under a
// matrix. Both place the source's origin on the same spot of the result, so positions relative to
// the origin keep naming the same pixel.
#include <algorithm>
#include <cmath>

#include "ImageInternal.h"

using namespace zlcimg;

namespace {

// Absorbs rounding noise of mapped coordinates (a 90 degree turn gives 6e-17 instead of 0).
constexpr double kEps = 1e-7;

struct PixelBox {
    int64_t left, top, width, height;
};

enum class Rounding { Outward, Nearest };

// The whole pixels of [minX, maxX] x [minY, maxY]: rounded outward, or the pixels that hold the
// corners (nearest, halves up), which keeps the size of a window of integral extent the same at
// every sub-pixel position. Refuses boxes that are not finite or larger than an image can be.
PixelBox MakeBox(double minX, double minY, double maxX, double maxY, Rounding rounding) {
    const double limit = static_cast<double>(kMaxSide) * 4;
    for (double v : {minX, minY, maxX, maxY})
        if (!std::isfinite(v) || std::fabs(v) > limit)
            Fail(ZLC_E_INVALIDARG, "The area is not finite or too large");
    auto low = [&](double v) {
        return static_cast<int64_t>(rounding == Rounding::Outward ? std::floor(v + kEps) : std::floor(v + 0.5 + kEps));
    };
    auto high = [&](double v) {
        return static_cast<int64_t>(rounding == Rounding::Outward ? std::ceil(v - kEps) : std::floor(v + 0.5 + kEps));
    };
    PixelBox b;
    b.left = low(minX);
    b.top = low(minY);
    b.width = std::max<int64_t>(high(maxX) - b.left + 1, 1);
    b.height = std::max<int64_t>(high(maxY) - b.top + 1, 1);
    if (b.width > kMaxSide || b.height > kMaxSide || b.width * b.height > kMaxPlanePixels)
        Fail(ZLC_E_INVALIDARG, "The area is not finite or too large");
    return b;
}

// The result's system: the source's origin moved into the box, the given matrix.
ZLCCoordinateSystem ShiftedSystem(const CImage& s, const PixelBox& b, const ZLCMatrix& m) {
    return ZLCCoordinateSystem{s.System().originX - static_cast<double>(b.left),
                               s.System().originY - static_cast<double>(b.top), m};
}

// Where one result pixel reads the source: the top-left neighbour, the steps to the right and lower
// neighbours (0 at the last column or row) and the fractions. covered is false outside the source.
struct Sample {
    int64_t offset;
    int32_t stepX;
    int64_t stepY;
    double fx, fy;
    bool covered;
};

uint8_t Bilinear8(const uint8_t* plane, const Sample& s, bool overlay) {
    const uint8_t* q = plane + s.offset;
    const uint8_t a = q[0], b = q[s.stepX], c = q[s.stepY], d = q[s.stepY + s.stepX];
    const double fx = s.fx, fy = s.fy;
    const double v = (1 - fy) * ((1 - fx) * a + fx * b) + fy * ((1 - fx) * c + fx * d);
    const int32_t out = static_cast<int32_t>(std::clamp(v, 0.0, 255.0) + 0.5);
    if (!overlay) return static_cast<uint8_t>(out);
    // A don't-care neighbour that contributes makes the result don't-care.
    const bool marked = (a & 1) || (fx > 0 && (b & 1)) || (fy > 0 && (c & 1)) || (fx > 0 && fy > 0 && (d & 1));
    return static_cast<uint8_t>((out & 0xfe) | (marked ? 1 : 0));
}

}  // namespace

extern "C" {

int32_t CreateImageFromAreaView(IMG source, const ZLCArea* area, IMG* out) {
    return Guard("CreateImageFromAreaView", int32_t{0}, [&] {
        CImage& s = NeedImage(source);
        NeedPtr(area);
        NeedPtr(out);
        ZLCCoordinateMap map{s.System()};
        double box[4];
        BoundingRectangle(area, &map, box);
        const PixelBox b = MakeBox(box[0], box[1], box[2], box[3], Rounding::Nearest);
        NewImage r(static_cast<int32_t>(b.width), static_cast<int32_t>(b.height), DataTypesOf(s));
        for (int32_t p = 0; p < s.Planes(); ++p) {
            const int32_t bpp = s.BytesPerPixelOf(p);
            const uint8_t fill = s.Overlay() && bpp == 1 ? 1 : 0;
            // The columns of the box that lie inside the source.
            const int64_t x0 = std::clamp<int64_t>(b.left, 0, s.Width());
            const int64_t x1 = std::clamp<int64_t>(b.left + b.width, 0, s.Width());
            for (int64_t y = 0; y < b.height; ++y) {
                uint8_t* dst = r->Row(p, static_cast<int32_t>(y));
                const int64_t sy = b.top + y;
                if (sy < 0 || sy >= s.Height() || x0 >= x1) {
                    std::memset(dst, fill, static_cast<size_t>(b.width * bpp));
                    continue;
                }
                std::memset(dst, fill, static_cast<size_t>((x0 - b.left) * bpp));
                std::memcpy(dst + (x0 - b.left) * bpp, s.Row(p, static_cast<int32_t>(sy)) + x0 * bpp,
                            static_cast<size_t>((x1 - x0) * bpp));
                std::memset(dst + (x1 - b.left) * bpp, fill, static_cast<size_t>((b.left + b.width - x1) * bpp));
            }
        }
        r->SetSystem(ShiftedSystem(s, b, s.System().matrix));
        r->SetOverlay(s.Overlay());
        *out = r.Release();
        return int32_t{1};
    });
}

int32_t CreateTransformedImage(IMG source, const ZLCMatrix* matrix, IMG* out) {
    return Guard("CreateTransformedImage", int32_t{0}, [&] {
        CImage& s = Need8BitImage(source);
        const ZLCMatrix a = *NeedPtr(matrix);
        NeedPtr(out);
        const double det = a.a11 * a.a22 - a.a12 * a.a21;
        if (!std::isfinite(det) || std::fabs(det) < 1e-12)
            Fail(ZLC_E_INVALIDARG, "The matrix cannot be inverted");
        // Source pixel p goes to A (p - o) + o, then into the box.
        const double ox = s.System().originX, oy = s.System().originY;
        double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
        for (double px : {0.0, s.Width() - 1.0})
            for (double py : {0.0, s.Height() - 1.0}) {
                const double tx = a.a11 * (px - ox) + a.a12 * (py - oy) + ox;
                const double ty = a.a21 * (px - ox) + a.a22 * (py - oy) + oy;
                minX = std::min(minX, tx), maxX = std::max(maxX, tx);
                minY = std::min(minY, ty), maxY = std::max(maxY, ty);
            }
        const PixelBox b = MakeBox(minX, minY, maxX, maxY, Rounding::Outward);
        NewImage r(static_cast<int32_t>(b.width), static_cast<int32_t>(b.height), DataTypesOf(s));
        const bool overlay = s.Overlay();
        const uint8_t fill = overlay ? 1 : 0;
        // Result pixel q came from p = A^-1 (q + box corner - o) + o.
        const double i11 = a.a22 / det, i12 = -a.a12 / det, i21 = -a.a21 / det, i22 = a.a11 / det;
        const int32_t w = s.Width(), h = s.Height();
        const int64_t stride = s.Stride(0);  // 8-bit planes of one image share their stride
        const double maxPx = w - 1.0, maxPy = h - 1.0;
        std::vector<Sample> row(static_cast<size_t>(b.width));
        for (int64_t y = 0; y < b.height; ++y) {
            const double dy = static_cast<double>(b.top + y) - oy;
            for (int64_t x = 0; x < b.width; ++x) {
                const double dx = static_cast<double>(b.left + x) - ox;
                double px = i11 * dx + i12 * dy + ox;
                double py = i21 * dx + i22 * dy + oy;
                Sample& smp = row[static_cast<size_t>(x)];
                smp.covered = px > -kEps && py > -kEps && px < maxPx + kEps && py < maxPy + kEps;
                if (!smp.covered) continue;
                px = std::clamp(px, 0.0, maxPx);
                py = std::clamp(py, 0.0, maxPy);
                const int32_t x0 = static_cast<int32_t>(px), y0 = static_cast<int32_t>(py);  // px, py >= 0
                smp.fx = px - x0 < kEps ? 0.0 : px - x0;
                smp.fy = py - y0 < kEps ? 0.0 : py - y0;
                smp.stepX = x0 + 1 < w ? 1 : 0;
                smp.stepY = y0 + 1 < h ? stride : 0;
                smp.offset = int64_t{y0} * stride + x0;
            }
            for (int32_t p = 0; p < s.Planes(); ++p) {
                const uint8_t* src = s.Pixels(p);
                uint8_t* dst = r->Row(p, static_cast<int32_t>(y));
                for (int64_t x = 0; x < b.width; ++x) {
                    const Sample& smp = row[static_cast<size_t>(x)];
                    dst[x] = smp.covered ? Bilinear8(src, smp, overlay) : fill;
                }
            }
        }
        r->SetSystem(ShiftedSystem(s, b, a));
        r->SetOverlay(overlay);
        *out = r.Release();
        return int32_t{1};
    });
}

}  // extern "C"
