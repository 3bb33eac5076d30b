// Images as the tool reads them: any file the image library reads (PNG, PGM/PPM, BMP, JPEG, TIFF),
// 8-bit only; a colour image becomes grey by the usual luminance weights unless a plane is chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <varnozlc.hpp>

namespace varnotool {

// plane < 0: grey as it is, or luminance of a colour image; otherwise that plane.
varno::Image LoadGrey(const std::string& path, int plane = -1);
// The same from the bytes of an image file (name is used in messages).
varno::Image DecodeGrey(const std::vector<uint8_t>& bytes, const std::string& name, int plane = -1);

// Writes planes (one grey or three colour, rows packed) as a PNG.
void WritePng(const std::string& path, const std::vector<uint8_t>& planes, int width, int height, int planeCount);

}  // namespace varnotool
