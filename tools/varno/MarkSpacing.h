// The window and advance of point marks that carry none: from options, or from the spacing of
// neighbouring marks in one image (a line of characters), stated so the user sees what was used.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Labelme.h"

namespace varnotool {

struct Spacing {
    double dx = 0, dy = 0;  // the median step between neighbouring marks
    int pairs = 0;          // how many neighbour pairs it came from
};

// Neighbours are the marks next to each other along the line (sorted by x); pairs further apart
// than twice the closest pair are gaps, not neighbours. nullopt for fewer than two marks.
std::optional<Spacing> MedianSpacing(const std::vector<Mark>& marks);

// A window of the given size centred on the reference point (the odd pixel goes right and down).
Window CentredWindow(int width, int height);

// The window made from a spacing: as wide as the step, half as high again.
Window WindowFromSpacing(const Spacing& s);

}  // namespace varnotool
