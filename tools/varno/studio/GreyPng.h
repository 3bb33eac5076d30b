// Images as the page sees them: the grey image the library is given (LoadGrey), sent as PNG, whole, as a tile or shrunk to a thumbnail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <varnozlc.hpp>

namespace varnotool::studio {

struct GreyPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows of width values
};

GreyPixels PixelsOf(const varno::Image& image);

// The part x, y, w, h (clipped to the image); an empty part is refused with std::invalid_argument.
GreyPixels Crop(const GreyPixels& g, int x, int y, int w, int h);
// Shrunk by whole steps so the longer side is at most `side` pixels (area average).
GreyPixels Thumbnail(const GreyPixels& g, int side);

// An 8-bit grey PNG file.
std::string EncodePng(const GreyPixels& g);

}  // namespace varnotool::studio
