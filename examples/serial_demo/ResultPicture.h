// A picture of one read line: the line enlarged, a green box around every character found (red
// where the character read is wrong), and below it the text read, drawn in the same font.
#pragma once

#include <string>
#include <vector>

#include "LineRenderer.h"
#include "varnoreading.hpp"

namespace demo {

// Writes a PNG through the image library (throws varno::Error on failure).
void WriteResultPicture(const std::string& path, FontRasterizer& font, const CellGeometry& cell,
                        const RenderedLine& line, const std::vector<varno::LineCharacter>& found);

}  // namespace demo
