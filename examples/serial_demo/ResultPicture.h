// A picture of one read line: the line enlarged, a green box around every character found (red
// where the character read is wrong), and below it the text read, drawn in the same font.
#pragma once

#include <string>
#include <vector>

#include "LineReader.h"
#include "LineRenderer.h"

namespace demo {

// Writes a PNG through the image library; false with its last error on failure.
bool WriteResultPicture(const std::string& path, FontRasterizer& font, const CellGeometry& cell,
                        const RenderedLine& line, const std::vector<FoundCharacter>& found);

}  // namespace demo
