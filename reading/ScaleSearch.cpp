// A scale and angle are taken out of the image: it is resampled so that the print comes to the
// training size, upright, and every position read is mapped back. (Mapping the classifier instead,
// as an image's coordinate system does, rounds each feature offset to whole pixels, which for small
// characters is a large share of their size.)
#include "ScaleSearch.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "Candidates.h"
#include "LineGrid.h"
#include "Resample.h"
#include "SecondOpinion.h"

namespace varno::reading {

namespace {

constexpr double kMisspacedEvidence = 0.5;

struct Reading {
    std::vector<Line> lines;
    double score = -1e300;
    bool misspaced = false;  // its best line's characters disagree with their advance
};

// A reading's evidence: the correlation above the join correlation (what a character needs to be
// taken beside a line) summed over its best line's characters, a missed position counting -0.5.
// A copy sized wrongly reads strokes as characters (I, 1, L), more of them than the line has and
// each weaker: counted from 0.5 they outweighed the right reading's fewer, better characters. A
// line whose characters lie closer or farther apart than their advance says counts half.
// `misspaced` tells whether the best line is.
double Evidence(const Classifier& classifier, const std::vector<Line>& lines, const ReadOptions& options,
                bool& misspaced) {
    double best = 0;
    misspaced = false;
    for (const Line& l : lines) {
        double sum = 0;
        for (const LineCharacter& c : l.characters) sum += c.missed ? -0.5 : c.correlation - options.joinCorrelation;
        const bool off = SpacingAgreement(classifier, l.characters, options) < 1.0;
        if (off) sum *= kMisspacedEvidence;
        if (sum > best) {
            best = sum;
            misspaced = off;
        }
    }
    return best;
}

// The map between the image (p) and its resampled copy (q): p = s·R·q + t.
struct Frame {
    double a11, a12, a21, a22, tx, ty;
    void toImage(double& x, double& y) const {
        const double qx = x, qy = y;
        x = a11 * qx + a12 * qy + tx;
        y = a21 * qx + a22 * qy + ty;
    }
    void toCopy(double& x, double& y) const {
        const double det = a11 * a22 - a12 * a21, px = x - tx, py = y - ty;
        x = (a22 * px - a12 * py) / det;
        y = (-a21 * px + a11 * py) / det;
    }
};

constexpr int kPad = 12;

// The image as it would look printed at the training size and upright: a resampled copy and the
// map back (for scale 1 and angle 0 the image itself).
struct Copy {
    Image image;
    Frame frame{1, 0, 0, 1, 0, 0};
    bool resampled = false;
};

Copy MakeCopy(const Image& image, const std::vector<uint8_t>& pixels, double scale, double angle) {
    Copy c;
    if (std::fabs(scale - 1.0) < 1e-9 && std::fabs(angle) < 1e-9) {
        c.image = Image::share(image.handle());
        return c;
    }
    const double a = angle * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    const int w = image.width(), h = image.height();
    // The copy reaches kPad pixels past every border (the border repeated), so that a character
    // printed close to the border still has room for the classifier's samples.
    const int cw = static_cast<int>(std::ceil(w / scale)) + 2 * kPad, ch = static_cast<int>(std::ceil(h / scale)) + 2 * kPad;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, qx = (cw - 1) / 2.0, qy = (ch - 1) / 2.0;
    c.frame = Frame{scale * ca, -scale * sa, scale * sa, scale * ca, cx - scale * (ca * qx - sa * qy),
                    cy - scale * (sa * qx + ca * qy)};
    const double m[6] = {c.frame.a11, c.frame.a12, c.frame.a21, c.frame.a22, c.frame.tx, c.frame.ty};
    c.image = Image::create(cw, ch);
    c.image.fromBuffer(Resample(pixels, w, h, cw, ch, m).data(), cw);
    c.resampled = true;
    return c;
}

// The options for reading a copy: its one plane, the area in its coordinates.
ReadOptions CopyOptions(const Copy& c, const ReadOptions& plain) {
    ReadOptions o = plain;
    if (c.resampled) {
        o.plane = 0;
        if (o.area) {
            Area& ar = *o.area;
            c.frame.toCopy(ar.p0x, ar.p0y);
            c.frame.toCopy(ar.p1x, ar.p1y);
            c.frame.toCopy(ar.p2x, ar.p2y);
        }
    }
    return o;
}

// Lines read in a copy (in its coordinates) from the candidates found there; `dense`: from the
// candidates of a search at every pixel when there were none.
Reading ReadAt(const Classifier& classifier, const Copy& c, const ReadOptions& plain, const std::vector<Hit>& candidates,
               bool dense) {
    Reading r;
    const ReadOptions o = CopyOptions(c, plain);
    r.lines = ReadFromCandidates(classifier, c.image, o,
                                 candidates.empty() && dense ? FindCandidates(classifier, c.image, o) : candidates);
    r.score = Evidence(classifier, r.lines, plain, r.misspaced);
    return r;
}

// How far the band reaches past the first copy's candidates, in cells: a character's place moves
// little from one size to the next, and the line's tilt is within the candidates' rows.
constexpr double kBandMargin = 0.25;

// Rows of the image, top and bottom included, across its whole width.
struct Band {
    double top, bottom, width;
};

// The rows of a copy's candidates in the image, widened by kBandMargin cells at the largest scale.
Band RowsOf(const std::vector<Hit>& found, const Copy& c, const Classifier& classifier, const std::vector<double>& scales,
            const Image& image) {
    double top = 1e300, bottom = -1e300;
    for (const Hit& h : found) {
        double x = h.x, y = h.y;
        c.frame.toImage(x, y);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const Extent e = classifier.extent();
    const double margin = kBandMargin * (e.bottom - e.top + 1) * *std::max_element(scales.begin(), scales.end());
    return Band{top - margin, bottom + margin, static_cast<double>(image.width())};
}

// The band's box in a copy: all the copy's columns, the rows its corners reach there. Its top row
// lies on the lattice of the search over the whole copy (`rowStep` pixels from row 0), so that the
// band's positions are the whole search's positions there (exactly when the step is a whole number
// of pixels, as for the default position tolerance of 2).
Area BandInCopy(const Band& b, const Copy& c, double rowStep) {
    double top = 1e300, bottom = -1e300;
    for (double y : {b.top, b.bottom})
        for (double x : {0.0, b.width - 1}) {
            double qx = x, qy = y;
            c.frame.toCopy(qx, qy);
            top = std::min(top, qy);
            bottom = std::max(bottom, qy);
        }
    const double lastRow = c.image.height() - 1.0;
    const double first = std::floor(std::floor(std::max(0.0, top) / rowStep) * rowStep);
    return rect(0, std::clamp(first, 0.0, lastRow), c.image.width() - 1.0,
                std::clamp(std::ceil(bottom), 0.0, lastRow));
}

// Lines of a copy in the image's coordinates.
std::vector<Line> ToImage(std::vector<Line> lines, const Copy& c, double scale, double angle) {
    for (Line& l : lines) {
        for (LineCharacter& ch : l.characters) c.frame.toImage(ch.x, ch.y);
        const double ax = l.advanceX, ay = l.advanceY;
        l.advanceX = c.frame.a11 * ax + c.frame.a12 * ay;
        l.advanceY = c.frame.a21 * ax + c.frame.a22 * ay;
        l.scale = scale;
        l.angle = angle;
    }
    return lines;
}

}  // namespace

bool WantsScaleSearch(const ReadOptions& o) { return o.searchScales || !o.scales.empty() || !o.angles.empty(); }

std::vector<Line> ReadUnderScales(const Classifier& classifier, const Image& image, const ReadOptions& options) {
    ReadOptions plain = options;
    plain.searchScales = false;
    plain.scales.clear();
    plain.angles.clear();
    const std::vector<double> angles = options.angles.empty() ? std::vector<double>{0.0} : options.angles;
    const std::vector<double> scales =
        options.scales.empty() ? std::vector<double>{0.8, 0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15, 1.2} : options.scales;
    for (double s : scales)
        if (!(s >= 0.1 && s <= 10.0))
            throw Error(VARNO_E_INVALIDARG, "a scale to read under must lie between 0.1 and 10, not " + std::to_string(s),
                        "readLines");
    const std::vector<uint8_t> pixels = image.toVector(plain.plane);
    // The quick cue of a scale and angle: the best of the candidate characters found in its copy,
    // the candidates kept for reading it. The few best are read in full, then the neighbours
    // (next scale or angle) of the best reading so far while one of them reads better: the cue
    // alone may rank a scale first whose reading is worse than its neighbour's.
    struct Candidate {
        size_t si, ai;
        double cue;
        Copy copy;
        std::vector<Hit> found;
        bool prepared = false;  // copy made, candidates found, cue taken
        std::optional<Reading> reading;
    };
    std::vector<Candidate> candidates;
    for (size_t si = 0; si < scales.size(); ++si)
        for (size_t ai = 0; ai < angles.size(); ++ai) candidates.push_back(Candidate{si, ai, -1.0, {}, {}, false, std::nullopt});
    // The rows where the first copy found characters, in the image's pixels, widened by a part of
    // a cell at the largest scale: the other resampled copies search only there (a line found at
    // one size lies at the same place at every size). Without candidates there, or with an area
    // asked for, nothing is narrowed; the image itself (its own coordinates) is searched whole.
    std::optional<Band> band;
    auto prepare = [&](Candidate& c) {
        if (c.prepared) return;
        c.copy = MakeCopy(image, pixels, scales[c.si], angles[c.ai]);
        ReadOptions o = CopyOptions(c.copy, plain);
        if (band && c.copy.resampled && !o.area)
            o.area = BandInCopy(*band, c.copy, 1000.0 / CandidateDensity(classifier, o, false));
        c.found = FindCandidates(classifier, c.copy.image, o, false);
        for (const Hit& h : c.found) c.cue = std::max(c.cue, h.quality);
        if (!band && !plain.area && c.copy.resampled && !c.found.empty())
            band = RowsOf(c.found, c.copy, classifier, scales, image);
        c.prepared = true;
    };
    // The cue is taken on every second scale (the first and last always): a character's quality
    // changes little from one scale to the next, and the scales between are read as neighbours.
    std::vector<size_t> byCue;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].si % 2 == 0 || candidates[i].si + 1 == scales.size()) {
            prepare(candidates[i]);
            byCue.push_back(i);
        }
    // Scales are compared by readings of the graph alone (its classes and their correlation); the
    // chosen one is then examined with the second opinion, which costs most of a reading.
    ReadOptions quick = plain;
    quick.secondOpinion = false;
    // A copy without candidates is searched at every pixel only when no copy had any (a crisp
    // print accepted only at its exact position); otherwise its scale is plainly not the print's.
    bool anyFound = false;
    for (size_t i : byCue) anyFound = anyFound || !candidates[i].found.empty();
    auto readCandidate = [&](Candidate& c) {
        prepare(c);
        if (!c.reading) c.reading = ReadAt(classifier, c.copy, quick, c.found, !anyFound);
    };
    std::stable_sort(byCue.begin(), byCue.end(), [&](size_t a, size_t b) { return candidates[a].cue > candidates[b].cue; });
    for (size_t k = 0; k < byCue.size() && k < static_cast<size_t>(std::max(1, options.scaleReadings)); ++k)
        readCandidate(candidates[byCue[k]]);
    auto bestRead = [&]() {
        size_t best = byCue.front();
        for (size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].reading && candidates[i].reading->score > candidates[best].reading->score) best = i;
        return best;
    };
    auto climb = [&]() {
        for (size_t best = bestRead();;) {
            const size_t si = candidates[best].si, ai = candidates[best].ai;
            for (Candidate& c : candidates) {
                const size_t ds = c.si > si ? c.si - si : si - c.si, da = c.ai > ai ? c.ai - ai : ai - c.ai;
                if (ds + da == 1) readCandidate(c);
            }
            const size_t next = bestRead();
            if (next == best) break;
            best = next;
        }
    };
    climb();
    // A best reading whose characters disagree with their advance was read at a wrong size: the
    // cue misled, so every cued scale is read and the best of them climbed from again.
    if (candidates[bestRead()].reading->misspaced) {
        for (size_t i : byCue) readCandidate(candidates[i]);
        climb();
    }
    // The chosen reading's lines are examined again with the second opinion where they lie.
    Candidate& chosen = candidates[bestRead()];
    std::vector<Line> lines = std::move(chosen.reading->lines);
    if (plain.secondOpinion) {
        const ReadOptions o = CopyOptions(chosen.copy, plain);
        std::vector<Line> kept;
        for (Line& l : lines) {
            Reconsider(classifier, chosen.copy.image, o, l);
            const long read = std::count_if(l.characters.begin(), l.characters.end(),
                                            [](const LineCharacter& ch) { return !ch.missed; });
            if (read >= plain.minCharacters) kept.push_back(std::move(l));
        }
        lines = std::move(kept);
    }
    return ToImage(std::move(lines), chosen.copy, scales[chosen.si], angles[chosen.ai]);
}

}  // namespace varno::reading
