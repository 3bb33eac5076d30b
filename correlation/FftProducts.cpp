#include "correlation/FftProducts.h"

#include <cmath>
#include <algorithm>
#include <cstddef>

#include "correlation/LaneFft.h"

namespace Varno::Correlation {
namespace {

// The smallest even length >= n whose factors are 2, 3 and 5 (fast radices of the transform).
int32_t TransformLength(int32_t n) {
    for (int32_t m = std::max(n, 2) + (n & 1);; m += 2) {
        int32_t k = m;
        for (int32_t f : {2, 3, 5})
            while (k % f == 0) k /= f;
        if (k == 1) return m;
    }
}

// The 2-D spectrum (half along x) of real arrays zero-padded to tw x th. It is kept in groups of
// four adjacent columns (index k / 4), each group a column of th entries of four lanes (k % 4), so
// that the column transforms run four at a time on contiguous memory.
struct Spectrum {
    LaneArray re, im;
};

// The three spectra of a call, and how much of them a thread keeps between calls.
struct Spectra {
    Spectrum sum, image, templ;
};
constexpr size_t kKeptSpectraBytes = size_t{24} << 20;

class Transform2D {
public:
    Transform2D(int32_t tw, int32_t th)
        : rowPlan_(CachedLaneFftPlan(tw)), columnPlan_(CachedLaneFftPlan(th)), tw_(tw), th_(th), hw_(tw / 2 + 1), groups_((hw_ + 3) / 4),
          fft_(BestLaneFft()) {
        const size_t longest = static_cast<size_t>(std::max(tw, th));
        lineRe_.resize(longest);
        lineIm_.resize(longest);
        scratchRe_.resize(longest);
        scratchIm_.resize(longest);
        row_.resize(static_cast<size_t>(tw));
    }
    size_t SpectrumSize() const { return static_cast<size_t>(groups_) * th_; }

    // The spectrum of `rows` rows of `width` values v - 128 (row y at rowAt(y)); the other rows
    // and columns are zero.
    template <class RowAt>
    void Forward(RowAt&& rowAt, int32_t width, int32_t rows, Spectrum& out) {
        out.re.resize(SpectrumSize());
        out.im.resize(SpectrumSize());
        for (int32_t y0 = 0; y0 < th_; y0 += kRowsPerBatch) {
            if (y0 >= rows) {
                ZeroRows(out, y0, std::min(th_, y0 + kRowsPerBatch));
                continue;
            }
            // Two rows per lane: the even one as real part, the odd one as imaginary part.
            for (int32_t l = 0; l < 4; ++l)
                for (int32_t part = 0; part < 2; ++part) {
                    const int32_t y = y0 + 2 * l + part;
                    Lane4* line = part == 0 ? lineRe_.data() : lineIm_.data();
                    int32_t x = 0;
                    if (y < rows) {
                        const uint8_t* row = rowAt(y);
                        for (; x < width; ++x) line[x].v[l] = static_cast<double>(row[x]) - 128.0;
                    }
                    for (; x < tw_; ++x) line[x].v[l] = 0.0;
                }
            fft_(rowPlan_, lineRe_.data(), lineIm_.data(), scratchRe_.data(), scratchIm_.data());
            // Z = A + i B of the real rows a, b: A[k] = (Z[k] + conj Z[-k]) / 2,
            // B[k] = (Z[k] - conj Z[-k]) / 2i.
            for (int32_t k = 0; k < hw_; ++k) {
                const Lane4 &zr = lineRe_[static_cast<size_t>(k)], &zi = lineIm_[static_cast<size_t>(k)];
                const size_t mirror = k == 0 ? 0 : static_cast<size_t>(tw_ - k);
                const Lane4 &cr = lineRe_[mirror], &ci = lineIm_[mirror];
                const size_t column = static_cast<size_t>(k / 4) * th_;
                const int32_t c = k % 4;
                for (int32_t l = 0; l < 4; ++l) {
                    const size_t y = static_cast<size_t>(y0 + 2 * l);
                    if (y < static_cast<size_t>(th_)) {
                        out.re[column + y].v[c] = 0.5 * (zr.v[l] + cr.v[l]);
                        out.im[column + y].v[c] = 0.5 * (zi.v[l] - ci.v[l]);
                    }
                    if (y + 1 < static_cast<size_t>(th_)) {
                        out.re[column + y + 1].v[c] = 0.5 * (zi.v[l] + ci.v[l]);
                        out.im[column + y + 1].v[c] = 0.5 * (cr.v[l] - zr.v[l]);
                    }
                }
            }
            ClearPadding(out, y0, std::min(th_, y0 + kRowsPerBatch));
        }
        for (int32_t g = 0; g < groups_; ++g) {
            const size_t at = static_cast<size_t>(g) * th_;
            fft_(columnPlan_, out.re.data() + at, out.im.data() + at, scratchRe_.data(), scratchIm_.data());
        }
    }

    // The real array (tw x th, unscaled) of a spectrum, handed row by row to take(y, values) for
    // the first `rows` rows; the spectrum is overwritten.
    template <class Take>
    void Inverse(Spectrum& s, int32_t rows, Take&& take) {
        // The inverse is the forward transform with real and imaginary parts exchanged.
        for (int32_t g = 0; g < groups_; ++g) {
            const size_t at = static_cast<size_t>(g) * th_;
            fft_(columnPlan_, s.im.data() + at, s.re.data() + at, scratchRe_.data(), scratchIm_.data());
        }
        for (int32_t y0 = 0; y0 < rows; y0 += kRowsPerBatch) {
            // Lane l: Z = A + i B, A and B the half spectra of rows y0 + 2l and y0 + 2l + 1,
            // extended by symmetry: Z[-k] = conj A[k] + i conj B[k].
            for (int32_t k = 0; k < hw_; ++k) {
                const size_t column = static_cast<size_t>(k / 4) * th_;
                const int32_t c = k % 4;
                Lane4 &zr = lineRe_[static_cast<size_t>(k)], &zi = lineIm_[static_cast<size_t>(k)];
                Lane4 &mr = lineRe_[static_cast<size_t>(tw_ - k) % tw_], &mi = lineIm_[static_cast<size_t>(tw_ - k) % tw_];
                const bool mirrored = k > 0 && tw_ - k >= hw_;
                for (int32_t l = 0; l < 4; ++l) {
                    const size_t y = static_cast<size_t>(y0 + 2 * l);
                    const double ar = y < static_cast<size_t>(th_) ? s.re[column + y].v[c] : 0.0;
                    const double ai = y < static_cast<size_t>(th_) ? s.im[column + y].v[c] : 0.0;
                    const double br = y + 1 < static_cast<size_t>(th_) ? s.re[column + y + 1].v[c] : 0.0;
                    const double bi = y + 1 < static_cast<size_t>(th_) ? s.im[column + y + 1].v[c] : 0.0;
                    zr.v[l] = ar - bi;
                    zi.v[l] = ai + br;
                    if (mirrored) {
                        mr.v[l] = ar + bi;
                        mi.v[l] = br - ai;
                    }
                }
            }
            fft_(rowPlan_, lineIm_.data(), lineRe_.data(), scratchRe_.data(), scratchIm_.data());
            for (int32_t l = 0; l < 4; ++l)
                for (int32_t part = 0; part < 2; ++part) {
                    const int32_t y = y0 + 2 * l + part;
                    if (y >= rows) break;
                    const Lane4* line = part == 0 ? lineRe_.data() : lineIm_.data();
                    for (int32_t x = 0; x < tw_; ++x) row_[static_cast<size_t>(x)] = line[x].v[l];
                    take(y, row_.data());
                }
        }
    }

private:
    static constexpr int32_t kRowsPerBatch = 8;  // two rows in each of four lanes

    void ZeroRows(Spectrum& s, int32_t from, int32_t to) const {
        for (int32_t g = 0; g < groups_; ++g)
            for (int32_t y = from; y < to; ++y) {
                s.re[static_cast<size_t>(g) * th_ + y] = Lane4{};
                s.im[static_cast<size_t>(g) * th_ + y] = Lane4{};
            }
    }
    // The columns of the last group beyond the half spectrum.
    void ClearPadding(Spectrum& s, int32_t from, int32_t to) const {
        const size_t column = static_cast<size_t>(groups_ - 1) * th_;
        const int32_t first = hw_ - 4 * (groups_ - 1);
        for (int32_t y = from; y < to; ++y) {
            std::fill(s.re[column + y].v + first, s.re[column + y].v + 4, 0.0);
            std::fill(s.im[column + y].v + first, s.im[column + y].v + 4, 0.0);
        }
    }

    const LaneFftPlan &rowPlan_, &columnPlan_;
    int32_t tw_, th_, hw_, groups_;
    LaneFftFn fft_;
    LaneArray lineRe_, lineIm_, scratchRe_, scratchIm_;
    std::vector<double> row_;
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
    // Measured on the whole call: about 0.17 ns per point and halving of one transform; two
    // transforms per plane and one inverse.
    return 0.17 * n * std::log2(n) * (2.0 * planes + 1.0);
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
    int64_t squaresI = 0, squaresT = 0;
    for (const FftPlane& p : planes) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = p.imageRows[static_cast<size_t>(y)];
            for (int32_t x = 0; x < width; ++x) squaresI += (row[x] - 128) * (row[x] - 128);
        }
        for (int32_t k = 0; k < templateWidth * templateHeight; ++k) squaresT += (p.templ[k] - 128) * (p.templ[k] - 128);
    }
    const double normI = static_cast<double>(squaresI), normT = static_cast<double>(squaresT);
    const double largest = std::sqrt(normI) * std::sqrt(normT);  // also bounds every centred sum
    const double bound = largest * ((3.0 * std::log2(points) + 8.0) * 0x1p-50) + largest * 0x1p-50 + 0x1p-40;
    if (!(bound < 0.25)) return false;
    const double settle = bound * SettleBoundFactor().load(std::memory_order_relaxed);

    Transform2D transform(tw, th);
    // The spectra stay with the thread for the next call up to a size (fresh pages cost more than
    // the transform's passes over them); larger ones are released at the end.
    thread_local Spectra kept;
    Spectrum &sum = kept.sum, &image = kept.image, &templ = kept.templ;
    for (size_t k = 0; k < planes.size(); ++k) {
        const FftPlane& p = planes[k];
        Spectrum& spectrum = k == 0 ? sum : image;  // the first plane's goes straight into the sum
        transform.Forward([&](int32_t y) { return p.imageRows[static_cast<size_t>(y)]; }, width, height, spectrum);
        transform.Forward([&](int32_t y) { return p.templ + static_cast<std::ptrdiff_t>(y) * templateWidth; },
                          templateWidth, templateHeight, templ);
        // Correlation: the image spectrum times the conjugate template spectrum.
        const size_t n = 4 * sum.re.size();
        double* sr = sum.re.data()->v;
        double* si = sum.im.data()->v;
        const double* tr = templ.re.data()->v;
        const double* ti = templ.im.data()->v;
        if (k == 0) {
            for (size_t i = 0; i < n; ++i) {
                const double ar = sr[i], ai = si[i];
                sr[i] = ar * tr[i] + ai * ti[i];
                si[i] = ai * tr[i] - ar * ti[i];
            }
        } else {
            const double* ir = image.re.data()->v;
            const double* ii = image.im.data()->v;
            for (size_t i = 0; i < n; ++i) {
                sr[i] += ir[i] * tr[i] + ii[i] * ti[i];
                si[i] += ii[i] * tr[i] - ir[i] * ti[i];
            }
        }
    }
    const bool keep = (sum.re.capacity() + image.re.capacity() + templ.re.capacity()) * 2 * sizeof(Lane4) <=
                      kKeptSpectraBytes;
    if (!keep) {
        templ = Spectrum{};
        image = Spectrum{};
    }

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
    if (!keep) sum = Spectrum{};
    return true;
}

}  // namespace Varno::Correlation
