#include "correlation/Correlate.h"

#include <algorithm>
#include <cmath>
#include <new>


#include "frame/Exceptions.h"
#include "correlation/DotKernels.h"
#include "correlation/FftProducts.h"
#include "correlation/ScreenRows.h"
#include "frame/Squares.h"
#include "base/Numbers.h"

namespace Varno::Correlation {
namespace {

// Rounds to the nearest integer, halves away from zero, within the 32-bit range.
int32_t RoundOrigin(double v) {
    if (!(std::fabs(v) < 1073741824.0)) throw zlbBase::invalid_argument("template origin");
    return static_cast<int32_t>(std::lround(v));
}

bool IsContiguous(const PlaneView& v) {
    for (int32_t x = 0; x < v.width; ++x)
        if (v.table[x].xOffset != x) return false;
    return true;
}

// Sums of one sampled template row over contiguous image pixels: sum of i, of i * i and of
// i * t. With a mask, masked template pixels carry t = 0 and keep = 0, so they add nothing. The
// accumulator is 32-bit when a row cannot overflow it; the loop vectorises.
template <bool kMasked, class Acc>
inline void RowSums(const uint8_t* __restrict img, const uint8_t* __restrict t,
                    const uint8_t* __restrict keep, int32_t n, int64_t& sumI, int64_t& sumI2,
                    int64_t& sumIT) {
    Acc si = 0, si2 = 0, sit = 0;
    for (int32_t k = 0; k < n; ++k) {
        const Acc i = kMasked ? static_cast<Acc>(img[k] & keep[k]) : static_cast<Acc>(img[k]);
        si += i;
        si2 += i * i;
        sit += i * static_cast<Acc>(t[k]);
    }
    sumI += si;
    sumI2 += si2;
    sumIT += sit;
}

// The same over sampled columns of a contiguous image row (low densities: few pixels).
inline void GatherSums(const uint8_t* img, const int32_t* columns, const uint8_t* t,
                       const uint8_t* keep, int32_t n, int64_t& sumI, int64_t& sumI2,
                       int64_t& sumIT) {
    const int32_t* squares = Frame::CenteredSquares();
    int64_t si = 0, si2 = 0, sit = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = img[columns[k]] & keep[k];
        si += i;
        si2 += squares[i];
        sit += i * t[k];
    }
    sumI += si;
    sumI2 += si2;
    sumIT += sit;
}

// The large tables of the last correlation object of this thread, kept for the next.
struct KeptTables {
    std::vector<int64_t> sums, products;
    std::vector<uint32_t> sums32;
    std::vector<float> screenD, screenG;
};
KeptTables& Kept() {
    thread_local KeptTables kept;
    return kept;
}
constexpr size_t kKeptTableBytes = size_t{32} << 20;

}  // namespace

CCorrelate::~CCorrelate() {
    const size_t bytes = 8 * (sumTable_.capacity() + centredProducts_.capacity()) +
                         4 * (sumTable32_.capacity() + screenD_.capacity() + screenG_.capacity());
    if (bytes > kKeptTableBytes) return;
    KeptTables& kept = Kept();
    kept.sums = std::move(sumTable_);
    kept.products = std::move(centredProducts_);
    kept.sums32 = std::move(sumTable32_);
    kept.screenD = std::move(screenD_);
    kept.screenG = std::move(screenG_);
}

int32_t CCorrelate::RoundedOrZero(double v) {
    const double r = std::floor(v + 0.5);
    return (r >= -2147483648.0 && r <= 2147483647.0) ? static_cast<int32_t>(r) : 0;
}

CCorrelate::CCorrelate(IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane) {
    IZLCImage* img = zlbBase::image_interface(image);
    IZLCImage* tpl = zlbBase::image_interface(templ);
    if (!img || !tpl) throw zlbBase::invalid_argument("image");
    int32_t imagePlanes = 0, templPlanes = 0;
    if (img->GetDimensions(&imagePlanes, &imageWidth_, &imageHeight_) < 0 ||
        tpl->GetDimensions(&templPlanes, &templWidth_, &templHeight_) < 0)
        throw zlbBase::invalid_argument("image");

    std::vector<std::pair<int32_t, int32_t>> pairs;
    if (imagePlane < 0 || templatePlane < 0) {
        const int32_t count = std::min({imagePlanes, templPlanes, kMaxPlanes});
        for (int32_t p = 0; p < count; ++p) pairs.emplace_back(p, p);
    } else {
        pairs.emplace_back(imagePlane, templatePlane);
    }
    for (auto [ip, tp] : pairs) {
        Plane plane{};
        if (!GetPlaneView(image, ip, plane.image) || !GetPlaneView(templ, tp, plane.templ) ||
            plane.image.dataType != ZLC_TYPE_U8 || plane.templ.dataType != ZLC_TYPE_U8)
            throw zlbBase::invalid_argument("plane");
        plane.imageContiguous = IsContiguous(plane.image);
        planes_.push_back(plane);
    }

    ZLCCoordinateSystem cs{};
    if (tpl->GetCoordinateSystem(&cs) < 0) throw zlbBase::invalid_argument("template");
    tox_ = RoundOrigin(cs.originX);
    toy_ = RoundOrigin(cs.originY);
    mask_ = IsOverlayImage(templ) ? 1 : 0;
    KeptTables& kept = Kept();
    sumTable_ = std::move(kept.sums);
    centredProducts_ = std::move(kept.products);
    sumTable32_ = std::move(kept.sums32);
    screenD_ = std::move(kept.screenD);
    screenG_ = std::move(kept.screenG);
    windowDot_ = Kernels::BestWindowDot();
    biasedDot_ = Kernels::BestBiasedDot();

    // The template lies wholly inside the image: x - tox >= 0, x - tox + width - 1 < image width.
    minX_ = ClampToInt32(std::max<int64_t>(0, tox_));
    minY_ = ClampToInt32(std::max<int64_t>(0, toy_));
    maxX_ = ClampToInt32(std::min<int64_t>(imageWidth_ - 1, int64_t{imageWidth_} - templWidth_ + tox_));
    maxY_ = ClampToInt32(std::min<int64_t>(imageHeight_ - 1, int64_t{imageHeight_} - templHeight_ + toy_));
}

void CCorrelate::Prepare(int32_t p0x, int32_t p0y, int32_t density) {
    density = zlbScan::ClampDensity(density);
    best_ = results_ ? threshold_ : 0.0;
    bestX_ = p0x;
    bestY_ = p0y;
    if (density == density_) return;  // the sampling and its statistics are those of this density
    density_ = density;

    const int64_t step = zlbScan::FixedStep(density);
    rows_.clear();
    columns_.clear();
    for (int64_t f = 0; (f >> 16) < templHeight_; f += step) rows_.push_back(static_cast<int32_t>(f >> 16));
    for (int64_t f = 0; (f >> 16) < templWidth_; f += step) columns_.push_back(static_cast<int32_t>(f >> 16));
    allColumns_ = static_cast<int32_t>(columns_.size()) == templWidth_;

    DropTables();
    const size_t perPlane = rows_.size() * columns_.size();
    templValues_.assign(planes_.size() * perPlane, 0);
    keep_.assign(planes_.size() * perPlane, 0);
    n_ = sumT_ = sumT2_ = 0;
    anyMasked_ = false;
    size_t at = 0;
    for (const Plane& plane : planes_) {
        for (int32_t r : rows_) {
            for (int32_t c : columns_) {
                const uint8_t t = plane.templ.At(c, r);
                if ((t & mask_) == 0) {
                    templValues_[at] = t;
                    keep_[at] = 0xFF;
                    ++n_;
                    sumT_ += t;
                    sumT2_ += Frame::SquareOf(t);
                } else {
                    anyMasked_ = true;
                }
                ++at;
            }
        }
    }
    templWide_.assign(templValues_.begin(), templValues_.end());
    templBiased_.resize(templValues_.size());
    std::transform(templValues_.begin(), templValues_.end(), templBiased_.begin(),
                   [](uint8_t t) { return static_cast<int8_t>(t - 128); });
    const double n = static_cast<double>(n_);
    varT_ = n_ > 0 ? static_cast<double>(sumT2_) - static_cast<double>(sumT_) * static_cast<double>(sumT_) / n : 0.0;
    // 32-bit partial sums hold a row (or a whole window) of up to 33025 products of 255 * 255.
    rowFits32_ = static_cast<int64_t>(columns_.size()) * 65025 < INT32_MAX;
    windowFits32_ = static_cast<int64_t>(columns_.size()) * templHeight_ * 65025 < INT32_MAX;
}

template <class E>
void CCorrelate::FillSumTable(std::vector<E>& table) const {
    // Entry (x, y) is the pair (sum, sum of squares) at 2 * (y * stride + x).
    const size_t stride = static_cast<size_t>(sumW_) + 1, size = stride * (static_cast<size_t>(sumH_) + 1);
    // Every entry is written below: a table kept from an earlier scan needs no clearing.
    table.resize(2 * size);
    std::fill(table.begin(), table.begin() + 2 * static_cast<std::ptrdiff_t>(stride), E{0});
    for (int32_t y = 0; y < sumH_; ++y) {
        const E* above = table.data() + 2 * static_cast<size_t>(y) * stride;
        E* t = table.data() + 2 * (static_cast<size_t>(y) + 1) * stride;
        t[0] = t[1] = 0;
        // The first plane's running sums go onto the row above in the same pass.
        for (size_t p = 0; p < planes_.size(); ++p) {
            const uint8_t* row = planes_[p].image.Row(sumTop_ + y) + sumLeft_;
            const E* base = p == 0 ? above : t;
            E rs = 0, rq = 0;
            for (int32_t x = 0; x < sumW_; ++x) {
                rs += row[x];
                rq += static_cast<E>(Frame::SquareOf(row[x]));
                t[2 * x + 2] = base[2 * x + 2] + rs;
                t[2 * x + 3] = base[2 * x + 3] + rq;
            }
        }
    }
}

void CCorrelate::PrepareWindowSums(const zlbScan::ScanPlan& plan) {
    rowDots_ = nullptr;
    DropTables();
    if (!allColumns_ || anyMasked_ || rows_.size() != static_cast<size_t>(templHeight_)) return;
    if (!std::all_of(planes_.begin(), planes_.end(), [](const Plane& p) { return p.imageContiguous; })) return;
    // The box of the positions the scan can visit (the snap moves a line start by under a pixel).
    const int64_t spanX = (plan.positionsPerLine - 1) * plan.lineStepX, spanY = (plan.positionsPerLine - 1) * plan.lineStepY;
    const int64_t rowsX = (plan.lines - 1) * plan.rowStepX, rowsY = (plan.lines - 1) * plan.rowStepY;
    const int64_t xs[4] = {plan.startX, plan.startX + spanX, plan.startX + rowsX, plan.startX + spanX + rowsX};
    const int64_t ys[4] = {plan.startY, plan.startY + spanY, plan.startY + rowsY, plan.startY + spanY + rowsY};
    const int64_t x0 = std::max<int64_t>((*std::min_element(xs, xs + 4) >> 16) - 1, minX_);
    const int64_t x1 = std::min<int64_t>((*std::max_element(xs, xs + 4) >> 16) + 1, maxX_);
    const int64_t y0 = std::max<int64_t>((*std::min_element(ys, ys + 4) >> 16) - 1, minY_);
    const int64_t y1 = std::min<int64_t>((*std::max_element(ys, ys + 4) >> 16) + 1, maxY_);
    // Only worth it when many positions share the tables.
    if (x1 < x0 || y1 < y0 || (x1 - x0 + 1) * (y1 - y0 + 1) < 64) return;

    sumLeft_ = static_cast<int32_t>(x0 - tox_);
    sumTop_ = static_cast<int32_t>(y0 - toy_);
    sumW_ = static_cast<int32_t>(x1 - x0) + templWidth_;
    sumH_ = static_cast<int32_t>(y1 - y0) + templHeight_;
    // One table for all planes: the correlation needs only the sums over every plane together.
    // Where every window's sum of squares stays below 2^32 the tables are kept modulo 2^32: a
    // window's four-corner difference is then still exact, at half the memory.
    const int64_t windowSquares = int64_t{templWidth_} * templHeight_ * static_cast<int64_t>(planes_.size()) * 65025;
    if (windowSquares <= UINT32_MAX) {
        FillSumTable(sumTable32_);
        sums_ = SumTable::kNarrow;
    } else {
        FillSumTable(sumTable_);
        sums_ = SumTable::kWide;
    }
    // Lines along image rows (a row change at most every 16 steps) visit the windows of a row one
    // after the other.
    PrepareTransformProducts(plan.majorIsX && 16 * std::llabs(plan.lineStepY) <= std::llabs(plan.lineStepX));
}

void CCorrelate::PrepareTransformProducts(bool alongRows) {
    const int64_t windows = int64_t{sumW_ - templWidth_ + 1} * (sumH_ - templHeight_ + 1);
    const auto planes = static_cast<int32_t>(planes_.size());
    const Kernels::BiasedRowFn rowDots =
        windowFits32_ && biasedDot_ && sumW_ - templWidth_ + 1 >= Kernels::kRowBatch
            ? Kernels::BestBiasedRow(templWidth_, templHeight_)
            : nullptr;
    const int64_t area = int64_t{templWidth_} * templHeight_;
    if (FftProductsCost(sumW_, sumH_, planes) < DirectProductsCost(windows, area, planes, rowDots != nullptr) &&
        TransformProducts()) {
        PrepareScreen();
        return;
    }
    if (!rowDots) return;
    // A table of every window's products lets the screen pass over most windows without a
    // division, which outweighs writing the table; without the screen, lines along rows take
    // eight windows at a time as the scan reaches them.
    if (alongRows && n_ > kScreenPixels) {
        rowDots_ = rowDots;
        batchTop_ = INT32_MIN;
        productsW_ = sumW_ - templWidth_ + 1;
        productsH_ = sumH_ - templHeight_ + 1;
    } else {
        try {
            RowProducts(rowDots);
            PrepareScreen();
        } catch (const std::bad_alloc&) {
            haveProducts_ = haveScreen_ = false;  // without the memory for the table, window by window
        }
    }
}

bool CCorrelate::TransformProducts() {
    std::vector<FftPlane> inputs;
    const size_t perPlane = static_cast<size_t>(templWidth_) * templHeight_;
    for (size_t p = 0; p < planes_.size(); ++p) {
        FftPlane input{{}, templValues_.data() + p * perPlane};
        for (int32_t y = 0; y < sumH_; ++y) input.imageRows.push_back(planes_[p].image.Row(sumTop_ + y) + sumLeft_);
        inputs.push_back(std::move(input));
    }
    try {
        if (!FftWindowProducts(inputs, sumW_, sumH_, templWidth_, templHeight_, centredProducts_)) return false;
    } catch (const std::bad_alloc&) {
        return false;  // without the memory for the transform, the direct sums serve
    }
    productsW_ = sumW_ - templWidth_ + 1;
    productsH_ = sumH_ - templHeight_ + 1;
    haveProducts_ = true;
    return true;
}

void CCorrelate::RowProducts(Kernels::BiasedRowFn rowDots) {
    const int32_t outW = sumW_ - templWidth_ + 1, outH = sumH_ - templHeight_ + 1;
    centredProducts_.resize(static_cast<size_t>(outW) * outH);
    std::vector<int32_t> line(static_cast<size_t>(outW));
    // The kernel sums i * (t - 128); (i - 128)(t - 128) takes away 128 * sum (t - 128).
    const int64_t shift = 128 * (sumT_ - 128 * n_);
    const size_t perPlane = static_cast<size_t>(templWidth_) * templHeight_;
    for (int32_t v = 0; v < outH; ++v) {
        int64_t* o = centredProducts_.data() + static_cast<size_t>(v) * outW;
        for (int32_t u = 0; u < outW; ++u) o[u] = -shift;
        for (size_t p = 0; p < planes_.size(); ++p) {
            rowDots(planes_[p].image, sumLeft_, sumTop_ + v, templBiased_.data() + p * perPlane, templWidth_,
                    templHeight_, outW, line.data());
            for (int32_t u = 0; u < outW; ++u) o[u] += line[static_cast<size_t>(u)];
        }
    }
    productsW_ = outW;
    productsH_ = outH;
    haveProducts_ = true;
}

void CCorrelate::DropTables() {
    // The memory stays for the next tables of the same size.
    sums_ = SumTable::kNone;
    haveProducts_ = haveScreen_ = false;
}

void CCorrelate::PrepareScreen() {
    haveScreen_ = false;
    // Up to 2^15 pixels every sum, and every settled centred product, is below 2^31 (int32, which
    // converts to double in vector registers) and every product below 2^48: exact in doubles.
    if (n_ > kScreenPixels || !haveProducts_) return;
    const double n = static_cast<double>(n_), sumT = static_cast<double>(sumT_);
    const double qt = n * static_cast<double>(sumT2_) - sumT * sumT;
    // Evaluate's variance of the template is accurate to 2^-32 (its terms below 2^20 times it).
    if (!(qt > 0.0) || n * static_cast<double>(sumT2_) + sumT * sumT > 0x1p20 * qt) return;
    // Up to 2^15 pixels every window's sum of squares fits the table modulo 2^32.
    if (sums_ != SumTable::kNarrow) return;
    const size_t windows = static_cast<size_t>(productsW_) * productsH_;
    screenD_.resize(windows);
    screenG_.resize(windows);
    const size_t stride = 2 * (static_cast<size_t>(sumW_) + 1), right = 2 * static_cast<size_t>(templWidth_);
    const ScreenTerms terms{n, sumT, qt, static_cast<double>(128 * sumT_ - 16384 * n_)};
    const ScreenRowFn screenRow = BestScreenRow();
    for (int32_t wy = 0; wy < productsH_; ++wy) {
        // The window sums of one row from the table's rows above and below the windows.
        const size_t top = static_cast<size_t>(wy) * stride, bottom = top + static_cast<size_t>(templHeight_) * stride;
        const size_t row = static_cast<size_t>(wy) * productsW_;
        screenRow(sumTable32_.data() + top, sumTable32_.data() + bottom, right, centredProducts_.data() + row,
                  productsW_, terms, screenD_.data() + row, screenG_.data() + row);
    }
    haveScreen_ = true;
}

void CCorrelate::OfferRun(int32_t x, int32_t y, int64_t count) {
    int64_t k = 0;
    const int64_t wx = int64_t{x} - tox_ - sumLeft_, wy = int64_t{y} - toy_ - sumTop_;
    if (best_ >= 0.0 && haveScreen_ && wy >= 0 && wy < productsH_) {
        // Windows left of the table first, then those in it, then those right of it.
        for (; k < count && wx + k < 0; ++k) Offer(static_cast<int32_t>(x + k), y);
        const int64_t end = std::min(count, productsW_ - wx);
        const size_t row = static_cast<size_t>(wy) * productsW_;
        const float* d = screenD_.data() + row + wx;
        const float* g = screenG_.data() + row + wx;
        double limit = best_ * best_ * (1.0 - 0x1p-16);
        for (; k < end; ++k) {
            const double dk = d[k];
            if (dk > 0.0 && dk * dk > limit * static_cast<double>(g[k])) {
                Offer(static_cast<int32_t>(x + k), y);
                limit = best_ * best_ * (1.0 - 0x1p-16);
            }
        }
    }
    for (; k < count; ++k) Offer(static_cast<int32_t>(x + k), y);
}

// Inlined into Evaluate: it runs once per position.
__attribute__((always_inline)) inline bool CCorrelate::WindowSums(int32_t left, int32_t top, int64_t& sumI, int64_t& sumI2) const {
    if (sums_ == SumTable::kNone) return false;
    const bool narrow = sums_ == SumTable::kNarrow;
    const int32_t x = left - sumLeft_, y = top - sumTop_;
    if (x < 0 || y < 0 || x + templWidth_ > sumW_ || y + templHeight_ > sumH_) return false;
    const size_t stride = static_cast<size_t>(sumW_) + 1;
    const size_t a = static_cast<size_t>(y) * stride + x, b = a + templWidth_;
    const size_t c = a + static_cast<size_t>(templHeight_) * stride, d = c + templWidth_;
    if (narrow) {
        // modulo 2^32, exact for sums below 2^32
        const uint32_t* t = sumTable32_.data();
        sumI += static_cast<uint32_t>(t[2 * d] - t[2 * b] - t[2 * c] + t[2 * a]);
        sumI2 += static_cast<uint32_t>(t[2 * d + 1] - t[2 * b + 1] - t[2 * c + 1] + t[2 * a + 1]);
    } else {
        const int64_t* t = sumTable_.data();
        sumI += t[2 * d] - t[2 * b] - t[2 * c] + t[2 * a];
        sumI2 += t[2 * d + 1] - t[2 * b + 1] - t[2 * c + 1] + t[2 * a + 1];
    }
    return true;
}

int64_t CCorrelate::DenseProducts(int32_t left, int32_t top, int64_t sumI) const {
    // Per window in 32 bits when a window cannot overflow them, else per row.
    const int32_t width = templWidth_;
    const size_t perPlane = static_cast<size_t>(width) * templHeight_;
    int64_t sumIT = 0;
    size_t at = 0;
    if (windowFits32_ && biasedDot_) sumIT += 128 * sumI;  // i * t = i * (t - 128) + 128 * i
    for (const Plane& plane : planes_) {
        const int16_t* t = templWide_.data() + at;
        if (windowFits32_ && biasedDot_) {
            sumIT += biasedDot_(plane.image, left, top, templBiased_.data() + at, width, templHeight_);
        } else if (windowFits32_) {
            sumIT += windowDot_(plane.image, left, top, t, width, templHeight_);
        } else {
            for (int32_t r = 0; r < templHeight_; ++r)
                sumIT += Kernels::DotRow(plane.image.Row(top + r) + left, t + static_cast<size_t>(r) * width, width);
        }
        at += perPlane;
    }
    return sumIT;
}

void CCorrelate::SampledSums(int32_t left, int32_t top, int64_t& sumI, int64_t& sumI2, int64_t& sumIT) const {
    const int32_t width = static_cast<int32_t>(columns_.size());
    size_t at = 0;
    for (const Plane& plane : planes_) {
        for (int32_t r : rows_) {
            const uint8_t* t = templValues_.data() + at;
            const uint8_t* keep = keep_.data() + at;
            at += static_cast<size_t>(width);
            if (plane.imageContiguous) {
                const uint8_t* row = plane.image.Row(top + r) + left;
                if (!allColumns_) {
                    GatherSums(row, columns_.data(), t, keep, width, sumI, sumI2, sumIT);
                } else if (!rowFits32_) {
                    RowSums<true, int64_t>(row, t, keep, width, sumI, sumI2, sumIT);
                } else if (anyMasked_) {
                    RowSums<true, int32_t>(row, t, keep, width, sumI, sumI2, sumIT);
                } else {
                    RowSums<false, int32_t>(row, t, keep, width, sumI, sumI2, sumIT);
                }
            } else {
                for (int32_t k = 0; k < width; ++k) {
                    const int32_t i = plane.image.At(left + columns_[k], top + r) & keep[k];
                    sumI += i;
                    sumI2 += Frame::SquareOf(i);
                    sumIT += i * t[k];
                }
            }
        }
    }
}

int64_t CCorrelate::BatchedProducts(int32_t left, int32_t top) const {
    if (top != batchTop_ || left < batchLeft_ || left >= batchLeft_ + Kernels::kRowBatch) {
        // The batch starts at this window, or ends at it when the scan runs leftwards.
        const int32_t first = sumLeft_, last = sumLeft_ + productsW_ - Kernels::kRowBatch;
        int32_t start = top == batchTop_ && left < batchLeft_ ? left - Kernels::kRowBatch + 1 : left;
        start = std::clamp(start, first, last);
        const size_t perPlane = static_cast<size_t>(templWidth_) * templHeight_;
        int32_t sums[Kernels::kRowBatch];
        std::fill(batch_, batch_ + Kernels::kRowBatch, 0);
        for (size_t p = 0; p < planes_.size(); ++p) {
            rowDots_(planes_[p].image, start, top, templBiased_.data() + p * perPlane, templWidth_, templHeight_,
                     Kernels::kRowBatch, sums);
            for (int32_t k = 0; k < Kernels::kRowBatch; ++k) batch_[k] += sums[k];
        }
        batchTop_ = top;
        batchLeft_ = start;
    }
    return batch_[left - batchLeft_];
}

double CCorrelate::Evaluate(int32_t x, int32_t y, double bound) const {
    if (n_ == 0 || x < minX_ || x > maxX_ || y < minY_ || y > maxY_) return 0.0;
    const int32_t left = x - tox_, top = y - toy_;
    int64_t sumI = 0, sumI2 = 0, sumIT = 0;
    if (rowFits32_ && WindowSums(left, top, sumI, sumI2)) {
        // dense and unmasked: only the products remain, from the transform where it settled them
        const int64_t centred = !haveProducts_
                                    ? kUnsettled
                                    : centredProducts_[static_cast<size_t>(top - sumTop_) * productsW_ + (left - sumLeft_)];
        if (centred != kUnsettled)
            sumIT = centred + 128 * (sumI + sumT_) - 16384 * n_;
        else if (rowDots_)
            sumIT = BatchedProducts(left, top) + 128 * sumI;  // i * t = i * (t - 128) + 128 * i
        else
            sumIT = DenseProducts(left, top, sumI);
    } else

        SampledSums(left, top, sumI, sumI2, sumIT);

    // A covariance <= 0 cannot beat a bound >= 0 (the variance is not needed to tell). Up to 2^16
    // pixels the covariance below has the sign of n sumIT - sumI sumT, an exact integer: the
    // products are exact in double, the quotient's rounding (below 2^-21) is smaller than any
    // nonzero |n sumIT - sumI sumT| / n, and the difference keeps its sign. The integers spare
    // most positions the division.
    if (bound >= 0.0 && n_ <= 65536 && n_ * sumIT <= sumI * sumT_) return -1.0;
    const double n = static_cast<double>(n_);
    const double cov = static_cast<double>(sumIT) - static_cast<double>(sumI) * static_cast<double>(sumT_) / n;
    if (bound >= 0.0 && cov <= 0.0) return -1.0;
    const double varI = static_cast<double>(sumI2) - static_cast<double>(sumI) * static_cast<double>(sumI) / n;
    const double v = varI * varT_;
    if (!(v > 0.0)) return 0.0;
    // Most positions cannot beat a bound >= 0; telling them apart needs no root and no division.
    // The margin is far above the rounding of either form, so no position that beats it is lost.
    if (bound >= 0.0 && cov * cov < bound * bound * v * (1.0 - 1e-9)) return -1.0;
    return cov / std::sqrt(v);
}

}  // namespace Varno::Correlation
