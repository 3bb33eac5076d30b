/*
 * Fits a line's read characters to one straight grid and checks their spacing against the advance
 * of the classes read. FitGrid takes the median step over every pair of read positions, then the
 * median origin, so a few misplaced characters do not move it; SpacingAgreement scores that step's
 * length against the mean advance.
 */
#include "LineGrid.h"

#include <algorithm>
#include <cmath>

namespace varno::reading {

namespace {

// How far the characters' step may fall short of their advance, and exceed it beyond the widest
// letter spacing, before the line is doubted: the scale search's step between scales, and a
// little more.
constexpr double kSpacingSlack = 0.04;
// The step may shrink to 0.925 of the advance before the line counts as too tight.
constexpr double kCloserSlack = 0.075;

}  // namespace

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    const size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
    return v[m];
}

Grid FitGrid(const std::vector<LineCharacter>& chars, double advanceX, double advanceY) {
    std::vector<size_t> read;
    for (size_t i = 0; i < chars.size(); ++i)
        if (!chars[i].missed) read.push_back(i);
    Grid g;
    g.sx = advanceX;
    g.sy = advanceY;
    if (read.size() >= 2) {
        std::vector<double> sx, sy;
        for (size_t k = 1; k < read.size(); ++k)
            for (size_t j = 0; j < k; ++j) {
                // Each pair yields a per-position step: indices 2 and 5, 30 pixels apart in x,
                // give 10.
                const double n = static_cast<double>(read[k] - read[j]);
                sx.push_back((chars[read[k]].x - chars[read[j]].x) / n);
                sy.push_back((chars[read[k]].y - chars[read[j]].y) / n);
            }
        g.sx = Median(sx);
        g.sy = Median(sy);
    }
    std::vector<double> ox, oy;
    for (size_t i : read) {
        // Missed positions keep their index but cast no vote for the origin.
        ox.push_back(chars[i].x - g.sx * static_cast<double>(i));
        oy.push_back(chars[i].y - g.sy * static_cast<double>(i));
    }
    g.x0 = Median(ox);
    g.y0 = Median(oy);
    return g;
}

double SpacingAgreement(const Classifier& classifier, const std::vector<LineCharacter>& chars, const ReadOptions& o) {
    const std::vector<ClassInfo> classes = classifier.classes();
    double advance = 0;
    int read = 0;
    for (const LineCharacter& c : chars) {
        if (c.missed) continue;
        for (const ClassInfo& k : classes)
            if (k.name == c.name) {
                advance += std::hypot(k.advanceX, k.advanceY);
                ++read;
                break;
            }
    }
    if (read < 2 || advance <= 0) return 1.0;
    advance /= read;
    const Grid g = FitGrid(chars, 0, 0);
    const double ratio = std::hypot(g.sx, g.sy) / advance;
    // With maxLetterSpacing 0.1 the upper bound is 1.14, so a ratio of 1.2 gives off 0.06 and a
    // score of 0.36.
    const double off = std::max({0.0, (1.0 - kCloserSlack) - ratio, ratio - (1.0 + o.maxLetterSpacing + kSpacingSlack)});
    return off > 0 ? 0.6 - 4.0 * off : 1.0;
}

}  // namespace varno::reading
