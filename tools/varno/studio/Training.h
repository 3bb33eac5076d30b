// Training sets from the marks of a folder, built by the tool's own set building (AddSource).
// Marks reach the studio already placed: a later mark of a name was snapped to the first by
// correlation when it was made (Snap), or the user chose to keep it where it was put; learning
// therefore keeps poor matches where they lie instead of leaving them out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <varnozlc.hpp>

#include "../MarkSources.h"
#include "../SetBuilding.h"

namespace varnotool::studio {

class JobContext;

// The window of point marks whose first mark has none: `chosen` when given, else made from the
// median spacing of neighbouring marks over the folder, else 15 x 21 pixels.
Window PointWindow(const std::vector<MarkedSource>& files, const std::optional<Window>& chosen);

struct BuiltSet {
    varno::TrainingSet set;
    std::vector<std::string> images;  // by the set's image index
    BuildSummary summary;
    Window pointWindow;
};

// Every file with marks, in order; throws varno::Error (cancelled) when the job is cancelled.
BuiltSet BuildSet(const std::vector<MarkedSource>& files, const std::optional<Window>& chosen, JobContext& progress);

struct Snapped {
    bool accepted = false;  // the correlation reached the plausibility threshold
    double correlation = 0;
    double x = 0, y = 0;    // the best position near the mark
};

// Where the library's instance search puts a mark of the name at (x, y) in `image`, given the
// name's first mark in `modelImage` (its window, or pointWindow).
Snapped Snap(const varno::Image& modelImage, const Mark& modelMark, const Window& pointWindow,
             const varno::Image& image, double x, double y, double radius = 3.0, double plausibility = 0.6);

}  // namespace varnotool::studio
