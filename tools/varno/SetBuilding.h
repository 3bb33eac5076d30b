// A training set from marked images: the first mark of a name makes the model, every later one an
// instance found by correlation near the mark. A mark the correlation refuses is listed with the
// correlation it reached and left out, or kept where it was marked (force); never dropped silently.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varnozlc.hpp>

#include "MarkSources.h"
#include "RunState.h"

namespace varnotool {

struct BuildOptions {
    std::optional<std::pair<int, int>> window;        // width, height of point marks' windows
    std::optional<std::pair<double, double>> advance;  // of every model
    bool force = false;
    double radius = 2.0;        // pixels a mark may move to its best correlation
    double plausibility = 0.6;  // correlation an instance needs to be taken
};

struct BuildSummary {
    int images = 0, models = 0, instances = 0, leftOut = 0, forced = 0;
};

// Adds every source to a new set; notes (windows and advances used, marks left out) go to stdout.
// A source that cannot be used throws ToolError naming it; the set then holds the earlier ones.
void AddSource(varno::TrainingSet& set, const MarkedSource& source, const BuildOptions& options, BuildSummary& summary);

}  // namespace varnotool
