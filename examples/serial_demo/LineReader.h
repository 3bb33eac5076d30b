// Reads a rendered line with a learnt classifier (ReadToken), and finds where its characters are
// (ReadCharacterList) for the picture.
#pragma once

#include <string>
#include <vector>

#include "LineRenderer.h"
#include "VarnoZLC.h"

namespace demo {

// Where reading starts and how it steps: the start area lies around the first character's nominal
// place, the next area is a small square around the point one advance on.
struct ReadingAreas {
    ZLCArea start;
    ZLCArea next;
};
ReadingAreas AreasForLine(const CellGeometry& cell, const RenderedLine& line);

struct ReadOutcome {
    bool ran = false;
    std::string token;
    double seconds = 0.0;
};
ReadOutcome ReadLine(CLF classifier, IMG image, const ReadingAreas& areas);

struct FoundCharacter {
    double x, y;
    std::string name;
};
std::vector<FoundCharacter> LocateCharacters(CLF classifier, IMG image, const ReadingAreas& areas);

}  // namespace demo
