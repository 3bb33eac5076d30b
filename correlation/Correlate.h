// The evaluator of normalised grey-value (Pearson) correlation between a template and an image at
// template-origin positions, driven by the area scanner.
//
// At a position (x, y) the template's pixel (c, r) meets the image's pixel (x - tox + c,
// y - toy + r), (tox, toy) being the template's origin. Template rows and columns are sampled at
// a stride of 1000 / density pixels; template pixels marked as overlay (bit 0 set in an overlay
// template) are left out. Sums are integers; the correlation is r = cov / sqrt(varI * varT), and
// 0 when either variance is 0.
#pragma once

#include <cstdint>
#include <vector>

#include "ZLCImg.h"
#include "correlation/AreaScan.h"
#include "correlation/DotKernels.h"
#include "frame/ImageRef.h"
#include "results/SearchResultList.h"

namespace Varno::Correlation {

class CCorrelate {
public:
    static constexpr int kMaxPlanes = 32;

    // Binds the image and the template (both 8-bit images, held by the caller while this object
    // is used). A negative plane index correlates planes 0 .. min(planes of both, 32) - 1 together.
    // Throws zlbBase::invalid_argument when a plane is missing or not 8-bit.
    CCorrelate(IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane);
    // Hands the large tables to the thread's next correlation object (fresh pages cost more than
    // filling them again), up to a size.
    ~CCorrelate();
    CCorrelate(const CCorrelate&) = delete;
    CCorrelate& operator=(const CCorrelate&) = delete;

    // Results above the threshold are offered to the list during scans (null: best only).
    void AttachResults(Results::CSearchResultList* list, double threshold) {
        results_ = list;
        threshold_ = threshold;
    }

    // Scans an area in pixel coordinates at a density (clamped to 1..1000). Afterwards Best*()
    // hold the best position of this scan (P0 rounded and the start value when none beat it).
    template <class Callback = zlbScan::nullcallback>
    void Scan(const ZLCArea& area, int32_t density, Callback&& callback = Callback{}) {
        zlbScan::ScanPlan plan;
        const bool planned = zlbScan::PlanScan(area, density, plan);
        Prepare(planned ? plan.p0x : RoundedOrZero(area.p0x), planned ? plan.p0y : RoundedOrZero(area.p0y),
                density);
        if (!planned) return;
        PrepareWindowSums(plan);
        zlbScan::ScanArea(plan, imageWidth_, imageHeight_, minX_, minY_, maxX_, maxY_, Visitor{this}, callback);
    }

    // The correlation at one position with the current sampling (0 when it cannot be evaluated).
    double CorrelationAt(int32_t x, int32_t y) const { return Evaluate(x, y, -2.0); }

    double BestCorrelation() const { return best_; }
    int32_t BestX() const { return bestX_; }
    int32_t BestY() const { return bestY_; }
    int32_t TemplateOriginX() const { return tox_; }
    int32_t TemplateOriginY() const { return toy_; }

private:
    struct Plane {
        PlaneView image;
        PlaneView templ;
        bool imageContiguous;  // xOffset(x) == x: rows are plain byte runs
    };

    static int32_t RoundedOrZero(double v);
    // Sets up the sampling of a density and resets the best position of a scan.
    void Prepare(int32_t p0x, int32_t p0y, int32_t density);
    // For dense scans of every template pixel without a mask: tables of summed pixels and squares
    // over the pixels the scan can reach, so that only the products are summed per position.
    void PrepareWindowSums(const zlbScan::ScanPlan& plan);
    template <class E>
    void FillSumTable(std::vector<E>& table) const;
    bool WindowSums(int32_t left, int32_t top, int64_t& sumI, int64_t& sumI2) const;
    // With the window sums: the sums of products of every window, by a Fourier transform or by
    // the row kernel of this processor, whichever costs less; none without either.
    void PrepareTransformProducts(bool alongRows);
    // The two ways of filling the table of sums of products: the transform (false when it
    // cannot settle this size) and the direct row kernel.
    bool TransformProducts();
    void RowProducts(Kernels::BiasedRowFn rowDots);
    // Sum of i * (t - 128) at a window of the summed box, from the batch of the row kernel that
    // holds it (computed when the scan first reaches it).
    int64_t BatchedProducts(int32_t left, int32_t top) const;
    // Sum of i * t over every template pixel of every plane at a window (dense, unmasked).
    int64_t DenseProducts(int32_t left, int32_t top, int64_t sumI) const;
    // The three sums over the sampled, unmasked template pixels.
    void SampledSums(int32_t left, int32_t top, int64_t& sumI, int64_t& sumI2, int64_t& sumIT) const;
    // The correlation at (x, y); when bound >= 0 a value <= bound stands for any correlation that
    // does not exceed the bound.
    double Evaluate(int32_t x, int32_t y, double bound) const;
    // With the table of products: for every window, what decides without a division or a root
    // whether it can beat a bound >= 0 (none beyond kScreenPixels sampled pixels).
    static constexpr int64_t kScreenPixels = 32768;
    void PrepareScreen();
    // True when the window at (x, y) cannot beat best_ (>= 0): Evaluate would not raise it.
    bool Screened(int32_t x, int32_t y) const {
        const auto wx = static_cast<uint32_t>(x - tox_ - sumLeft_), wy = static_cast<uint32_t>(y - toy_ - sumTop_);
        if (wx >= static_cast<uint32_t>(productsW_) || wy >= static_cast<uint32_t>(productsH_)) return false;
        const size_t at = static_cast<size_t>(wy) * static_cast<uint32_t>(productsW_) + wx;
        // r^2 = d^2 / g; the margin is far above the rounding of d and g to float and of Evaluate's r.
        const double d = screenD_[at];
        return d <= 0.0 || d * d <= best_ * best_ * static_cast<double>(screenG_[at]) * (1.0 - 0x1p-16);
    }
    // Offer for (x + k, y), k in [0, count): the screened windows in one pass over the screen.
    void OfferRun(int32_t x, int32_t y, int64_t count);
    struct Visitor {
        CCorrelate* self;
        void operator()(int32_t x, int32_t y) const { self->Offer(x, y); }
        void Run(int32_t x, int32_t y, int64_t count) const { self->OfferRun(x, y, count); }
    };
    void Offer(int32_t x, int32_t y) {
        if (best_ >= 0.0 && haveScreen_ && Screened(x, y)) return;
        const double r = Evaluate(x, y, best_);
        if (r > best_) {
            best_ = r;
            bestX_ = x;
            bestY_ = y;
            if (results_) {
                results_->Add(r, x, y, 0.0, 0.0);
                best_ = threshold_;
            }
        }
    }

    // Image and template.
    int32_t imageWidth_ = 0, imageHeight_ = 0;
    int32_t templWidth_ = 0, templHeight_ = 0;
    int32_t tox_ = 0, toy_ = 0;
    uint8_t mask_ = 0;
    std::vector<Plane> planes_;
    // Positions where the template lies wholly inside the image.
    int32_t minX_ = 0, minY_ = 0, maxX_ = -1, maxY_ = -1;

    // Sampling of the current density: sampled template rows and columns, and per plane and row
    // the sampled template values (masked pixels 0) and the image keep-masks (0xFF or 0).
    int32_t density_ = 0;
    bool allColumns_ = false;  // every column sampled
    bool anyMasked_ = false;
    std::vector<int32_t> rows_, columns_;
    std::vector<uint8_t> templValues_, keep_;  // [plane][row][column]
    std::vector<int16_t> templWide_;           // templValues_ widened, for the product kernel
    std::vector<int8_t> templBiased_;          // templValues_ - 128, for the byte product kernel
    // Summed-area table over all planes ((sumW + 1) x (sumH + 1) pairs: the sum of the pixels and
    // of their squares) of the image from (sumLeft, sumTop); in use as sums_ says.
    int32_t sumLeft_ = 0, sumTop_ = 0, sumW_ = 0, sumH_ = 0;
    std::vector<int64_t> sumTable_;
    std::vector<uint32_t> sumTable32_;  // the same modulo 2^32, used instead when every window's sums fit
    enum class SumTable { kNone, kNarrow, kWide } sums_ = SumTable::kNone;  // the table in use
    // Per window of the summed box (left - sumLeft_, top - sumTop_): the sum of the products
    // (i - 128)(t - 128) over all planes, or kUnsettled; in use when haveProducts_.
    std::vector<int64_t> centredProducts_;
    bool haveProducts_ = false;
    int32_t productsW_ = 0, productsH_ = 0;
    // Per window of the products table, rounded to float (the sign of d stays exact): d = n sumIT -
    // sumI sumT (n times the covariance) and g = (n sumI2 - sumI^2)(n sumT2 - sumT^2); g = 0 where
    // the window has no verdict (unsettled, or a covariance or variance too small beside its terms
    // for Evaluate's rounding to stay far below the margin). In use when haveScreen_.
    std::vector<float> screenD_, screenG_;
    bool haveScreen_ = false;
    // Marks the tables out of use (their memory stays for the next ones).
    void DropTables();
    // Without a table: the row kernel and its last batch of windows (batchLeft_ ... + 7 at batchTop_).
    Kernels::BiasedRowFn rowDots_ = nullptr;
    mutable int32_t batchTop_ = INT32_MIN, batchLeft_ = 0;
    mutable int64_t batch_[Kernels::kRowBatch] = {};
    // Template statistics over the sampled pixels.
    int64_t n_ = 0, sumT_ = 0, sumT2_ = 0;
    double varT_ = 0.0;
    bool rowFits32_ = true, windowFits32_ = true;  // partial sums that cannot overflow 32 bits
    Kernels::WindowDotFn windowDot_ = nullptr;               // the product kernel of this processor
    Kernels::BiasedDotFn biasedDot_ = nullptr;               // the byte product kernel, when available

    // Best of the current scan, and the attached result list.
    double best_ = 0.0;
    int32_t bestX_ = 0, bestY_ = 0;
    Results::CSearchResultList* results_ = nullptr;
    double threshold_ = 0.0;
};

}  // namespace Varno::Correlation
