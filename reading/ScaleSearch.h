// Reading when print size or tilt differ from the training lines': the line is read under a few
// scales and angles, coarse first and then finer around the best, and the best reading is kept.
#pragma once

#include "varnoreading.hpp"

namespace varno::reading {

// Whether the options ask for more than the image's own scale and angle.
bool WantsScaleSearch(const ReadOptions& options);

// readLines under each scale and angle of the options; the lines of the one whose best line holds
// the most correlation (summed over its characters), with Line::scale and Line::angle set.
std::vector<Line> ReadUnderScales(const Classifier& classifier, const Image& image, const ReadOptions& options);

}  // namespace varno::reading
