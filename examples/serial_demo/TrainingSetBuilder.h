// Builds a training set from rendered lines: each line becomes a training image, the first
// occurrence of a character becomes its model (with its first instance), every later occurrence an
// instance found by correlation near the known position.
#pragma once

#include <vector>

#include "LineRenderer.h"
#include "varnozlc.hpp"

namespace demo {

struct TrainingSetSummary {
    int images = 0;
    int models = 0;
    int instances = 0;
    int refused = 0;  // occurrences whose correlation with the model stayed below the threshold
};

varno::TrainingSet BuildTrainingSet(const std::vector<RenderedLine>& lines, const CellGeometry& cell,
                                    TrainingSetSummary& summary);

// The line's pixels as an image, without a copy: valid while the line lives.
varno::Image LineImage(const RenderedLine& line);

}  // namespace demo
