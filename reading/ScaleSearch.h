// Reading when print size or tilt differ from the training lines': every scale and angle is judged
// by the best candidate character found in a resampled copy, the few best are read from their
// candidates (and their neighbouring scales and angles while those read better), and the reading
// whose characters correlate best is kept and examined with the second opinion.
#pragma once

#include "varnoreading.hpp"

namespace varno::reading {

// Whether the options ask for more than the image's own scale and angle.
bool WantsScaleSearch(const ReadOptions& options);

// The lines of the best reading (most correlation above 0.5 summed over its best line's
// characters), positions in the image, with Line::scale and Line::angle set.
std::vector<Line> ReadUnderScales(const Classifier& classifier, const Image& image, const ReadOptions& options);

}  // namespace varno::reading
