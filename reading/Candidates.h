// Candidate characters and their grouping into lines.
#pragma once

#include <vector>

#include "Geometry.h"
#include "varnoreading.hpp"

namespace varno::reading {

// Every accepted position of the classifier in the options' area, thinned so that two candidates
// are at least a third of the smallest advance apart. Unless the options fix the density, the
// search steps over as many pixels as the classifier's position tolerance, or one more when
// `sparse` (a character is accepted that far around its place, and a line needs only one
// candidate to be walked); `denseWhenNone`: where that finds nothing, every pixel is searched.
std::vector<Hit> FindCandidates(const Classifier& classifier, const Image& image, const ReadOptions& options,
                                bool denseWhenNone = true, bool sparse = false);

// The density FindCandidates searches at (positions per 1000 pixels along each axis).
int CandidateDensity(const Classifier& classifier, const ReadOptions& options, bool sparse);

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
