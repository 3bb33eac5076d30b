// Geometry of the features: integer transformations in thousandths, coordinate systems, extents.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "classifier/VarnoClassifier.h"
#include "base/Numbers.h"

namespace Varno::Search {

namespace {

// (m0·x + m1·y) / 1000 with the quotient truncated toward zero. The products are formed in 64 bits
// so that large offsets cannot overflow; the result is the 32-bit value.
int32_t Mul(int32_t ma, int32_t mb, int32_t x, int32_t y) {
    // Worked example: ma=707, mb=-707, x=10, y=4 gives (7070 - 2828) / 1000 = 4242 / 1000 = 4.
    int64_t v = (static_cast<int64_t>(ma) * x + static_cast<int64_t>(mb) * y) / 1000;
    // A quotient outside the int32 range keeps only its low 32 bits; it does not saturate.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// A 2×2 matrix scaled by 1000. Integer points go through Mul and are truncated; real vectors are
// mapped in floating point and keep their fractions.
struct IntMatrix {
    int32_t m0, m1, m2, m3;
    IntPoint Apply(IntPoint p) const { return {Mul(m0, m1, p.x, p.y), Mul(m2, m3, p.x, p.y)}; }
    RealPoint Apply(RealPoint v) const {
        return {(m0 * v.x + m1 * v.y) / 1000.0, (m2 * v.x + m3 * v.y) / 1000.0};
    }
};


}  // namespace

// Scales a matrix entry to thousandths: 0.5 gives 500, and the identity's 1.0 gives 1000.
int32_t CVarnoClassifier::ToThousandths(double a) { return RoundToInt32Saturated(a * 1000.0); }

// Maps all four corners and takes their bounding box, because a rotation can send any corner to
// any side. For example, a 90° rotation (a12 = -1, a21 = 1) of x 0..10, y 0..5 gives x -5..0, y
// 0..10.
Extent CVarnoClassifier::TransformExtent(const Extent& e, const ZLCMatrix& m) {
    const double xs[2] = {static_cast<double>(e.minX), static_cast<double>(e.maxX)};
    const double ys[2] = {static_cast<double>(e.minY), static_cast<double>(e.maxY)};
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (double x : xs)
        for (double y : ys) {
            double tx = m.a11 * x + m.a12 * y;
            double ty = m.a21 * x + m.a22 * y;
            minX = std::min(minX, tx);
            maxX = std::max(maxX, tx);
            minY = std::min(minY, ty);
            maxY = std::max(maxY, ty);
        }
    return Extent{RoundToInt32Saturated(minX), RoundToInt32Saturated(minY), RoundToInt32Saturated(maxX), RoundToInt32Saturated(maxY)};
}

// The current features are always computed from the base ones, so repeated temporary transforms
// replace each other and do not compound. A permanent transform copies the results back into the
// base, so later transforms start from them.
void CVarnoClassifier::Transform(int32_t m0, int32_t m1, int32_t m2, int32_t m3, bool temporary) {
    ++correlationGeneration_;  // the pairs move
    const IntMatrix m{m0, m1, m2, m3};
    for (auto& dp : descriptors) {
        CClassDescriptor& d = *dp;
        d.advance = m.Apply(d.baseAdvance);
        d.vector = m.Apply(d.baseVector);
        // Clamping keeps the loop inside the 50-slot arrays even when pairCount holds a value
        // outside 0..50.
        const int count = std::clamp(d.pairCount, 0, CClassDescriptor::kMaxPairs);
        for (int i = 0; i < count; ++i) {
            const PixelPair& b = d.basePairs[i];
            PixelPair& p = d.pairs[i];
            // Only the coordinates move; the grey values and reserved words of the current pairs
            // are left as they are.
            IntPoint a = m.Apply(IntPoint{b.x0, b.y0});
            IntPoint c = m.Apply(IntPoint{b.x1, b.y1});
            p.x0 = a.x;
            p.y0 = a.y;
            p.x1 = c.x;
            p.y1 = c.y;
        }
        if (!temporary) {
            d.baseAdvance = d.advance;
            d.baseVector = d.vector;
            for (int i = 0; i < count; ++i) {
                d.basePairs[i].x0 = d.pairs[i].x0;
                d.basePairs[i].y0 = d.pairs[i].y0;
                d.basePairs[i].x1 = d.pairs[i].x1;
                d.basePairs[i].y1 = d.pairs[i].y1;
            }
        }
    }
    // Only branch nodes carry sample points; the static_cast depends on isTerminal being false.
    for (auto& n : nodes) {
        if (n->isTerminal) continue;
        auto* b = static_cast<CBranchNode*>(n.get());
        b->p0 = m.Apply(b->baseP0);
        b->p1 = m.Apply(b->baseP1);
        if (!temporary) {
            b->baseP0 = b->p0;
            b->baseP1 = b->p1;
        }
    }
}

void CVarnoClassifier::ApplyCoordinateSystem(const ZLCCoordinateSystem& cs) {
    const ZLCMatrix& a = cs.matrix;
    const ZLCMatrix& b = coordinateSystem.matrix;
    // When the matrix is unchanged, only the stored coordinate system is replaced, and the
    // features are not transformed again.
    if (a.a11 == b.a11 && a.a12 == b.a12 && a.a21 == b.a21 && a.a22 == b.a22) {
        coordinateSystem = cs;
        return;
    }
    // The extent is derived from baseExtent, so a new coordinate system replaces the previous one
    // rather than stacking on it.
    extent = TransformExtent(baseExtent, a);
    Transform(ToThousandths(a.a11), ToThousandths(a.a12), ToThousandths(a.a21), ToThousandths(a.a22),
              true);
    coordinateSystem = cs;
}

void CVarnoClassifier::TransformPermanently(const ZLCMatrix& m) {
    // The base extent and the base features are rewritten, so the matrix becomes part of the
    // classifier. The coordinate system is then reset to the identity because the base frame
    // already includes the matrix.
    baseExtent = extent = TransformExtent(baseExtent, m);
    Transform(ToThousandths(m.a11), ToThousandths(m.a12), ToThousandths(m.a21), ToThousandths(m.a22),
              false);
    coordinateSystem = ZLCCoordinateSystem{0.0, 0.0, ZLCMatrix{1.0, 0.0, 0.0, 1.0}};
}

// Bounding box of the base pair points and the branch points, always including the origin; a
// terminal without a descriptor adds nothing.
void CVarnoClassifier::ComputeExtent() {
    Extent box;  // holds the origin
    auto widen = [&box](int32_t x, int32_t y) {
        box.minX = std::min(box.minX, x);
        box.minY = std::min(box.minY, y);
        box.maxX = std::max(box.maxX, x);
        box.maxY = std::max(box.maxY, y);
    };
    for (auto& n : nodes) {
        if (n->isTerminal) {
            const CClassDescriptor* d = static_cast<CTerminalNode*>(n.get())->descriptor;
            if (!d) continue;
            const int count = std::clamp(d->pairCount, 0, CClassDescriptor::kMaxPairs);
            for (int i = 0; i < count; ++i) {
                widen(d->basePairs[i].x0, d->basePairs[i].y0);
                widen(d->basePairs[i].x1, d->basePairs[i].y1);
            }
        } else {
            const auto* b = static_cast<CBranchNode*>(n.get());
            widen(b->p0.x, b->p0.y);
            widen(b->p1.x, b->p1.y);
        }
    }
    // The current extent is reset as well, which drops any extent set by a temporary coordinate
    // system.
    baseExtent = box;
    extent = baseExtent;
}

}  // namespace Varno::Search
