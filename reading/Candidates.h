// Candidate characters and their grouping into lines.
#pragma once

#include <vector>

#include "Geometry.h"
#include "varnoreading.hpp"

namespace varno::reading {

// Every accepted position of the classifier in the options' area, thinned so that two candidates
// are at least a third of the smallest advance apart. `denseWhenNone`: where the coarse search
// finds nothing, every pixel is searched (unless the options fix the density).
std::vector<Hit> FindCandidates(const Classifier& classifier, const Image& image, const ReadOptions& options,
                                bool denseWhenNone = true);

// The lines read from the candidates (readLines at the image's own scale and angle).
std::vector<Line> ReadFromCandidates(const Classifier& classifier, const Image& image, const ReadOptions& options,
                                     const std::vector<Hit>& candidates);

// Groups of candidates (indices) that lie along one another's advance: at most a third of an
// advance apart across the line and at most maxMissed + 1.5 advances apart along it. Each group is
// sorted along its line, the groups by their first candidate's position across the image, top first.
std::vector<std::vector<size_t>> GroupIntoLines(const std::vector<Hit>& candidates, int maxMissed);

// The smallest nonzero advance length of the classifier's classes (0 when none has one).
double SmallestAdvance(const Classifier& classifier);

}  // namespace varno::reading
