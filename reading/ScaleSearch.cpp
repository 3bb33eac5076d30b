// A scale and angle are taken out of the image: it is resampled so that the print comes to the
// training size, upright, and every position read is mapped back. (Mapping the classifier instead,
// as an image's coordinate system does, rounds each feature offset to whole pixels, which for small
// characters is a large share of their size.)
#include "ScaleSearch.h"

#include <algorithm>
#include <cmath>

#include "Resample.h"

namespace varno::reading {

namespace {

struct Reading {
    std::vector<Line> lines;
    double score = -1;
};

double Evidence(const std::vector<Line>& lines) {
    double best = 0;
    for (const Line& l : lines) {
        double sum = 0;
        for (const LineCharacter& c : l.characters) sum += c.missed ? -0.5 : c.correlation - 0.5;
        best = std::max(best, sum);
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

Reading ReadAt(const Classifier& classifier, const Image& image, const std::vector<uint8_t>& pixels,
               const ReadOptions& plain, double scale, double angle) {
    Reading r;
    if (std::fabs(scale - 1.0) < 1e-9 && std::fabs(angle) < 1e-9) {
        r.lines = readLines(classifier, image, plain);
    } else {
        const double a = angle * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
        const int w = image.width(), h = image.height();
        const int cw = std::max(1, static_cast<int>(std::ceil(w / scale))), ch = std::max(1, static_cast<int>(std::ceil(h / scale)));
        const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, qx = (cw - 1) / 2.0, qy = (ch - 1) / 2.0;
        const Frame f{scale * ca, -scale * sa, scale * sa, scale * ca, cx - scale * (ca * qx - sa * qy),
                      cy - scale * (sa * qx + ca * qy)};
        const double m[6] = {f.a11, f.a12, f.a21, f.a22, f.tx, f.ty};
        Image copy = Image::create(cw, ch);
        copy.fromBuffer(Resample(pixels, w, h, cw, ch, m).data(), cw);
        ReadOptions o = plain;
        o.plane = 0;  // the copy has one plane
        if (o.area) {
            Area& ar = *o.area;
            f.toCopy(ar.p0x, ar.p0y);
            f.toCopy(ar.p1x, ar.p1y);
            f.toCopy(ar.p2x, ar.p2y);
        }
        r.lines = readLines(classifier, copy, o);
        for (Line& l : r.lines) {
            for (LineCharacter& c : l.characters) f.toImage(c.x, c.y);
            const double ax = l.advanceX, ay = l.advanceY;
            l.advanceX = f.a11 * ax + f.a12 * ay;
            l.advanceY = f.a21 * ax + f.a22 * ay;
        }
    }
    r.score = Evidence(r.lines);
    for (Line& l : r.lines) {
        l.scale = scale;
        l.angle = angle;
    }
    return r;
}

}  // namespace

bool WantsScaleSearch(const ReadOptions& o) { return o.searchScales || !o.scales.empty() || !o.angles.empty(); }

std::vector<Line> ReadUnderScales(const Classifier& classifier, const Image& image, const ReadOptions& options) {
    ReadOptions plain = options;
    plain.searchScales = false;
    plain.scales.clear();
    plain.angles.clear();
    const std::vector<double> angles = options.angles.empty() ? std::vector<double>{0.0} : options.angles;
    // Without a list: 0.8 to 1.2 by 0.1, then the neighbours 0.05 either side of the best.
    const bool coarse = options.scales.empty();
    const std::vector<double> scales = coarse ? std::vector<double>{0.8, 0.9, 1.0, 1.1, 1.2} : options.scales;
    const std::vector<uint8_t> pixels = image.toVector(plain.plane);
    Reading best;
    double bestScale = 1.0, bestAngle = 0.0;
    auto consider = [&](double s, double a) {
        Reading r = ReadAt(classifier, image, pixels, plain, s, a);
        if (r.score > best.score) {
            best = std::move(r);
            bestScale = s;
            bestAngle = a;
        }
    };
    for (double s : scales)
        for (double a : angles) consider(s, a);
    if (coarse) {
        const double around = bestScale;
        for (double s : {around - 0.05, around + 0.05}) consider(s, bestAngle);
    }
    return best.lines;
}

}  // namespace varno::reading
