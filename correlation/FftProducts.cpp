#include "correlation/FftProducts.h"

#include <cmath>
#include <complex>
#include <algorithm>
#include <cstddef>

#include <unsupported/Eigen/FFT>

namespace Varno::Correlation {
namespace {

using Complex = std::complex<double>;

// The smallest even length >= n whose factors are 2, 3 and 5 (fast radices of the transform).
int32_t TransformLength(int32_t n) {
    for (int32_t m = std::max(n, 2) + (n & 1);; m += 2) {
        int32_t k = m;
        for (int32_t f : {2, 3, 5})
            while (k % f == 0) k /= f;
        if (k == 1) return m;
    }
}

// The 2-D spectrum (half along x) of a real array of rows x width values centred by -128 and
// zero-padded to tw x th; only the first `rows` rows hold data.
class Transform2D {
public:
    Transform2D(int32_t tw, int32_t th) : tw_(tw), th_(th), hw_(tw / 2 + 1) {
        rowFft_.SetFlag(Eigen::FFT<double>::HalfSpectrum);
        rowFft_.SetFlag(Eigen::FFT<double>::Unscaled);
        colFft_.SetFlag(Eigen::FFT<double>::Unscaled);
        line_.resize(static_cast<size_t>(tw));
        column_.resize(static_cast<size_t>(th) * kColumnGroup);
        columnOut_.resize(static_cast<size_t>(th) * kColumnGroup);
    }
    int32_t HalfWidth() const { return hw_; }

    // spectrum: th rows of hw values; row y of the data at rowAt(y).
    template <class RowAt>
    void Forward(RowAt&& rowAt, int32_t width, int32_t rows, std::vector<Complex>& spectrum) {
        spectrum.assign(static_cast<size_t>(hw_) * th_, Complex{});
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = rowAt(y);
            for (int32_t x = 0; x < width; ++x) line_[x] = static_cast<double>(row[x]) - 128.0;
            std::fill(line_.begin() + width, line_.end(), 0.0);
            rowFft_.fwd(spectrum.data() + static_cast<size_t>(y) * hw_, line_.data(), tw_);
        }
        Columns(spectrum, false);
    }

    // The real array (tw x th, unscaled) of a spectrum, handed row by row to take(y, values) for
    // the first `rows` rows; the spectrum is overwritten.
    template <class Take>
    void Inverse(std::vector<Complex>& spectrum, int32_t rows, Take&& take) {
        Columns(spectrum, true);
        for (int32_t y = 0; y < rows; ++y) {
            rowFft_.inv(line_.data(), spectrum.data() + static_cast<size_t>(y) * hw_, tw_);
            take(y, line_.data());
        }
    }

private:
    // Four columns at a time (a cache line of the spectrum) are gathered and scattered together.
    void Columns(std::vector<Complex>& s, bool inverse) {
        for (int32_t x0 = 0; x0 < hw_; x0 += kColumnGroup) {
            const int32_t group = std::min(kColumnGroup, hw_ - x0);
            for (int32_t y = 0; y < th_; ++y) {
                const Complex* from = s.data() + static_cast<size_t>(y) * hw_ + x0;
                for (int32_t j = 0; j < group; ++j) column_[static_cast<size_t>(j) * th_ + y] = from[j];
            }
            for (int32_t j = 0; j < group; ++j) {
                Complex* in = column_.data() + static_cast<size_t>(j) * th_;
                Complex* out = columnOut_.data() + static_cast<size_t>(j) * th_;
                if (inverse)
                    colFft_.inv(out, in, th_);
                else
                    colFft_.fwd(out, in, th_);
            }
            for (int32_t y = 0; y < th_; ++y) {
                Complex* to = s.data() + static_cast<size_t>(y) * hw_ + x0;
                for (int32_t j = 0; j < group; ++j) to[j] = columnOut_[static_cast<size_t>(j) * th_ + y];
            }
        }
    }
    static constexpr int32_t kColumnGroup = 4;

    int32_t tw_, th_, hw_;
    Eigen::FFT<double> rowFft_, colFft_;
    std::vector<double> line_;
    std::vector<Complex> column_, columnOut_;
};

}  // namespace

std::atomic<double>& SettleBoundFactor() {
    static std::atomic<double> factor{1.0};
    return factor;
}

double FftProductsCost(int32_t width, int32_t height, int32_t planes) {
    const double n = static_cast<double>(TransformLength(width)) * TransformLength(height);
    // Beyond 2^24 points the spectra alone would take hundreds of megabytes.
    if (n > 0x1p24) return HUGE_VAL;
    // Measured on the whole call: about 0.5 ns per point and halving of one transform; two
    // transforms per plane and one inverse.
    return 0.5 * n * std::log2(n) * (2.0 * planes + 1.0);
}

double DirectProductsCost(int64_t windows, int64_t templateArea, int32_t planes, bool batched) {
    // Measured: about 0.016 ns per product with the byte product kernel window by window, 0.010
    // eight windows at a time.
    const double perProduct = batched ? 0.010 : 0.016;
    return perProduct * static_cast<double>(windows) * static_cast<double>(templateArea) * planes;
}

bool FftWindowProducts(const std::vector<FftPlane>& planes, int32_t width, int32_t height,
                       int32_t templateWidth, int32_t templateHeight, std::vector<int64_t>& out) {
    for (const FftPlane& p : planes)
        if (p.imageRows.size() != static_cast<size_t>(std::max(height, 0))) return false;
    if (planes.empty() || templateWidth < 1 || templateHeight < 1 || width < templateWidth || height < templateHeight)
        return false;
    const int32_t tw = TransformLength(width), th = TransformLength(height);
    const double points = static_cast<double>(tw) * th;

    // Centred values (v - 128) keep the sums small. The sum of products over a window then is
    // sum (i - 128)(t - 128) + 128 (sum i + sum t) - 128^2 n; the caller's exact sums give the
    // rest, so only the centred sum comes from the transform. Its rounding error is below
    // |i'|_2 |t'|_2 times a small multiple of the unit roundoff per stage (log2 of the points),
    // generously: (3 log2 N + 8) * 2^-50, plus the final scaling.
    double normI = 0.0, normT = 0.0;
    for (const FftPlane& p : planes) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const double v = static_cast<double>(p.imageRows[static_cast<size_t>(y)][x]) - 128.0;
                normI += v * v;
            }
        for (int32_t k = 0; k < templateWidth * templateHeight; ++k) {
            const double v = static_cast<double>(p.templ[k]) - 128.0;
            normT += v * v;
        }
    }
    const double largest = std::sqrt(normI) * std::sqrt(normT);  // also bounds every centred sum
    const double bound = largest * ((3.0 * std::log2(points) + 8.0) * 0x1p-50) + largest * 0x1p-50 + 0x1p-40;
    if (!(bound < 0.25)) return false;
    const double settle = bound * SettleBoundFactor().load(std::memory_order_relaxed);

    Transform2D transform(tw, th);
    std::vector<Complex> sum, image, templ;
    for (size_t k = 0; k < planes.size(); ++k) {
        const FftPlane& p = planes[k];
        std::vector<Complex>& spectrum = k == 0 ? sum : image;  // the first plane's goes straight into the sum
        transform.Forward([&](int32_t y) { return p.imageRows[static_cast<size_t>(y)]; }, width, height, spectrum);
        transform.Forward([&](int32_t y) { return p.templ + static_cast<std::ptrdiff_t>(y) * templateWidth; },
                          templateWidth, templateHeight, templ);
        // Correlation: the image spectrum times the conjugate template spectrum.
        if (k == 0)
            for (size_t i = 0; i < sum.size(); ++i) sum[i] *= std::conj(templ[i]);
        else
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += image[i] * std::conj(templ[i]);
    }
    std::vector<Complex>().swap(templ);
    std::vector<Complex>().swap(image);

    const int32_t outW = width - templateWidth + 1, outH = height - templateHeight + 1;
    out.resize(static_cast<size_t>(outW) * outH);
    const double scale = 1.0 / points;
    transform.Inverse(sum, outH, [&](int32_t v, const double* row) {
        int64_t* o = out.data() + static_cast<size_t>(v) * outW;
        for (int32_t u = 0; u < outW; ++u) {
            const double c = row[u] * scale;
            // Nearest integer (|c| is far below 2^51): the addition rounds away the fraction.
            const double r = (c + 0x1.8p52) - 0x1.8p52;
            o[u] = std::fabs(c - r) <= settle ? static_cast<int64_t>(r) : kUnsettled;
        }
    });
    return true;
}

}  // namespace Varno::Correlation
