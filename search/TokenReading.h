// Token reading: the characters of a line, found one after the other. The first is the best
// position in a start area; each next one is searched in an area placed relative to the character
// just found and moved on by that character's advance.
#pragma once

#include <cstdint>
#include <string>

#include "VarnoZLC.h"
#include "frame/Object.h"
#include "results/SearchResultList.h"
#include "classifier/VarnoClassifier.h"

namespace Varno::Search {

// The next area: the relative area R (pixel frame) placed at p + a. A point more than half an
// advance behind the character is first moved forward along a to half an advance behind. False
// when the advance is (0, 0): reading ends there.
bool NextArea(IntPoint advance, double px, double py, const ZLCArea& relative, ZLCArea& out);

// One character read.
struct TokenCharacter {
    double quality = 0.0;
    double x = 0.0, y = 0.0;
    IntPoint advance;
    const CClassDescriptor* descriptor = nullptr;
};

// Called for every character found, in reading order; returns false to end reading.
using CharacterSink = bool (*)(void* context, const TokenCharacter& character);

// Reads along the line with the classifier's lock held: set-up (reported under _GetSearchData),
// the start area mapped by the image's coordinate system, the next area by its matrix alone.
// False when the set-up or a mapping failed.
bool ReadCharacters(CVarnoClassifier& clf, IMG image, int32_t plane, int32_t density,
                    const ZLCArea& startArea, const ZLCArea& nextArea, CharacterSink sink, void* context);

}  // namespace Varno::Search
