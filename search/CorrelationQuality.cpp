// The correlation quality of a class at a position: its pixel pairs' samples against the model's
// grey values. The model's sums and the samples' byte offsets are made once per class and set-up,
// so a position costs one pass that reads the samples and sums them in integers; the final
// arithmetic in doubles is the same as summing sample by sample.
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "frame/Exceptions.h"
#include "frame/Squares.h"
#include "classifier/VarnoClassifier.h"
#include "search/CorrelationSums.h"

namespace Varno::Search {

void CVarnoClassifier::PreparePlaneSteps() {
    const ZLCAccessEntry* table = search.table;
    affinePlane_ = false;
    if (!table || search.width < 1 || search.height < 1) return;
    const int64_t x0 = table[0].xOffset, y0 = table[0].yOffset;
    const int64_t sx = search.width > 1 ? table[1].xOffset - x0 : 0;
    const int64_t sy = search.height > 1 ? table[1].yOffset - y0 : 0;
    for (int64_t x = 0; x < search.width; ++x)
        if (table[x].xOffset != x0 + x * sx) return;
    for (int64_t y = 0; y < search.height; ++y)
        if (table[y].yOffset != y0 + y * sy) return;
    planeOrigin_ = x0 + y0;
    planeStepX_ = sx;
    planeStepY_ = sy;
    affinePlane_ = true;
}

// Every position but a class's first after a set-up finds its model made: that test stays in the
// caller, the making does not.
inline const CVarnoClassifier::CorrelationModel& CVarnoClassifier::CorrelationModelOf(const CClassDescriptor& d) {
    const uint32_t slot = d.correlationSlot;
    if (slot < correlationModels_.size()) {
        const CorrelationModel& m = *correlationModels_[slot];
        if (m.descriptor == &d && m.generation == correlationGeneration_ &&
            m.pairs == std::clamp(d.pairCount, 0, CClassDescriptor::kMaxPairs))
            return m;
    }
    return MakeCorrelationModel(d);
}

[[gnu::noinline]] const CVarnoClassifier::CorrelationModel& CVarnoClassifier::MakeCorrelationModel(
    const CClassDescriptor& d) {
    const uint32_t slot = d.correlationSlot;
    CorrelationModel* m = nullptr;
    if (slot < correlationModels_.size() && correlationModels_[slot]->descriptor == &d) {
        m = correlationModels_[slot].get();
    } else {
        correlationModels_.push_back(std::make_unique<CorrelationModel>());
        m = correlationModels_.back().get();
        d.correlationSlot = static_cast<uint32_t>(correlationModels_.size() - 1);
    }
    m->descriptor = &d;
    m->generation = correlationGeneration_;
    m->pairs = std::clamp(d.pairCount, 0, CClassDescriptor::kMaxPairs);
    m->box = Extent{};
    m->sumM = m->sumMM = m->samples = 0;
    m->gatherAffine = affinePlane_;
    m->model.fill(0);
    const int32_t* squares = Frame::CenteredSquares();
    auto take = [&](int32_t px, int32_t py, int32_t value, bool first) {
        if (first) m->box = Extent{px, py, px, py};
        m->box.minX = std::min(m->box.minX, px);
        m->box.minY = std::min(m->box.minY, py);
        m->box.maxX = std::max(m->box.maxX, px);
        m->box.maxY = std::max(m->box.maxY, py);
        if (value < -256 || value > 256) return;  // outside the table: the sample does not count
        m->offsets[m->samples] = IntPoint{px, py};
        const int64_t linear = px * planeStepX_ + py * planeStepY_;
        if (linear < INT32_MIN || linear > INT32_MAX) m->gatherAffine = false;
        m->linear[m->samples] = static_cast<int32_t>(linear);
        m->model[m->samples] = static_cast<int16_t>(value);
        m->sumM += value;
        m->sumMM += squares[value];
        ++m->samples;
    };
    for (int i = 0; i < m->pairs; ++i) {
        const PixelPair& p = d.pairs[i];
        take(p.x0, p.y0, p.g0, i == 0);
        take(p.x1, p.y1, p.g1, false);
    }
    // The gather reads whole blocks of 16: the offsets past the last sample repeat the first one.
    for (int i = m->samples; i < CorrelationModel::kRoom; ++i) m->linear[i] = m->samples > 0 ? m->linear[0] : 0;
    return *m;
}

void CVarnoClassifier::CorrelationSums(const CClassDescriptor& d, int32_t x, int32_t y) {
    const CorrelationModel& m = CorrelationModelOf(d);
    // Every sample inside the image, checked once on the box of the offsets.
    if (m.pairs > 0 && (int64_t{x} + m.box.minX < 0 || int64_t{y} + m.box.minY < 0 ||
                        int64_t{x} + m.box.maxX >= search.width || int64_t{y} + m.box.maxY >= search.height))
        throw std::out_of_range(Texts::kOutsideImage);

    // An affine plane: the samples read and summed in one pass. Otherwise gathered through the
    // access table into whole blocks of 16 (zero beyond the samples), then summed.
    const uint8_t* base = search.base;
    const int n = m.samples;
    SampleSums sums;
    if (m.gatherAffine) {
        sums = GatherSumSamples(base, planeOrigin_ + x * planeStepX_ + y * planeStepY_, m.linear.data(),
                                m.model.data(), n);
    } else {
        alignas(16) uint8_t g[CorrelationModel::kRoom];
        const ZLCAccessEntry* table = search.table;
        for (int i = 0; i < n; ++i)
            g[i] = base[table[x + m.offsets[i].x].xOffset + table[y + m.offsets[i].y].yOffset];
        const int blocks = (n + 15) & ~15;
        for (int i = n; i < blocks; ++i) g[i] = 0;
        sums = SumSamples(g, m.model.data(), blocks);
    }
    const int32_t sg = sums.g, sgg = sums.gg, sgm = sums.gm;
    search.sumM = m.sumM;
    search.sumG = sg;
    search.sumGG = sgg;
    search.sumMM = m.sumMM;
    search.sumD = sgg - 2 * sgm + m.sumMM;  // the sum of (g - m)^2
    correlationPairs_ = m.pairs;
}

double CVarnoClassifier::QualityFromSums() {
    const SearchState& s = search;
    double quality = 0.0;  // no positive variance product: no correlation
    if (correlationPairs_ > 0) {
        const int32_t smg = (s.sumMM - s.sumD + s.sumGG) / 2;
        const double n = 2.0 * correlationPairs_;
        const double varM = s.sumMM - static_cast<double>(s.sumM) * s.sumM / n;
        const double varG = s.sumGG - static_cast<double>(s.sumG) * s.sumG / n;
        const double cov = smg - static_cast<double>(s.sumG) * s.sumM / n;
        const double product = varM * varG;
        if (product > 0.0) quality = cov / std::sqrt(product);
    }
    search.correlationQuality = quality;
    return quality;
}

double CVarnoClassifier::CorrelationQuality(const CClassDescriptor& d, int32_t x, int32_t y) {
    CorrelationSums(d, x, y);
    return QualityFromSums();
}

bool CVarnoClassifier::CorrelationQualityIfAbove(const CClassDescriptor& d, int32_t x, int32_t y, double threshold,
                                                 double& quality) {
    CorrelationSums(d, x, y);
    // With the integer sums, the exact correlation is C / sqrt(VM * VG). The quality in doubles lies
    // within a relative 1e-6 of it (every variance and covariance that is not 0 is at least 1/n in
    // size, and their rounding errors are below 1e-8), so a correlation clearly below a threshold of
    // at least 1e-6 cannot give a quality above it: such positions skip the divisions and the root.
    if (threshold >= 1e-6) {
        const SearchState& s = search;
        const int64_t n = 2 * int64_t{correlationPairs_};
        const int64_t smg = (int64_t{s.sumMM} - s.sumD + s.sumGG) / 2;
        const int64_t c = n * smg - int64_t{s.sumG} * s.sumM;
        const int64_t vm = n * s.sumMM - int64_t{s.sumM} * s.sumM;
        const int64_t vg = n * s.sumGG - int64_t{s.sumG} * s.sumG;
        if (n == 0 || vm <= 0 || vg <= 0 || c <= 0) return false;  // a quality of 0 or about it
        const double cd = static_cast<double>(c);
        if (cd * cd < threshold * threshold * (1.0 - 1e-5) * static_cast<double>(vm) * static_cast<double>(vg))
            return false;
    }
    quality = QualityFromSums();
    return true;
}

}  // namespace Varno::Search
