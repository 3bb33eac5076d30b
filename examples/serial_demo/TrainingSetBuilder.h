// Builds a training set from rendered lines through the library's exports: each line becomes a
// training image, the first occurrence of a character becomes its model (with its first instance),
// every later occurrence an instance found by correlation near the known position.
#pragma once

#include <string>
#include <vector>

#include "LineRenderer.h"
#include "VarnoZLC.h"

namespace demo {

struct TrainingSetSummary {
    int images = 0;
    int models = 0;
    int instances = 0;
    int refused = 0;  // occurrences whose correlation with the model stayed below the threshold
};

// A new training set (owned by the caller, ReleaseVts) or null with the library's last error.
VTS BuildTrainingSet(const std::vector<RenderedLine>& lines, const CellGeometry& cell,
                     TrainingSetSummary& summary);

// A one-plane 8-bit image of a rendered line (owned by the caller, ReleaseHandle); null on failure.
IMG LineImage(const RenderedLine& line);

// "function: message" of the calling thread's last error.
std::string LastErrorText();

}  // namespace demo
