// The grid a line's characters sit on (one origin and one step, fitted by medians) and whether
// their spacing agrees with the advance of the classes read.
#pragma once

#include <cstddef>
#include <vector>

#include "varnoreading.hpp"

namespace varno::reading {

// Where the line puts each position: one origin and one step fitted to the read characters by
// medians (the step over every pair), so that a character the graph found beside its place (a 1
// on an M's right stroke) does not bend the grid.
struct Grid {
    double x0 = 0, y0 = 0, sx = 0, sy = 0;
    double x(size_t i) const { return x0 + sx * static_cast<double>(i); }
    double y(size_t i) const { return y0 + sy * static_cast<double>(i); }
};

double Median(std::vector<double> v);

// The grid of the read characters; with fewer than two, the step is (advanceX, advanceY).
Grid FitGrid(const std::vector<LineCharacter>& chars, double advanceX, double advanceY);

// Whether the characters lie as far apart as their classes' advance (and the print's letter
// spacing, ReadOptions::maxLetterSpacing) says: 1 when they do, 0.6 and less the farther off they
// are. A line read under a wrongly found print size has characters closer or farther apart than
// the classes read there advance.
double SpacingAgreement(const Classifier& classifier, const std::vector<LineCharacter>& chars, const ReadOptions& options);

}  // namespace varno::reading
