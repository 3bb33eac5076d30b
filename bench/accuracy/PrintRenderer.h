// Renders a line of characters as the camera sees it after the faults of PrintConditions: the print
// (spacing, stroke weight) on a 4x finer grid, then rotation, size and placement while the grid is
// averaged down to pixels, uneven light, blur, exposure, noise and rounding to 8 bits.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FontRasterizer.h"
#include "PrintConditions.h"

namespace accuracy {

constexpr int kImageWidth = 320, kImageHeight = 64;

struct PrintedLine {
    std::string text;
    std::vector<uint8_t> pixels;  // kImageHeight rows of kImageWidth grey values
    // Every character's reference point: the centre of its cell at half the capital height.
    std::vector<double> refX, refY;
    PrintConditions conditions;
};

class PrintRenderer {
public:
    // The font at the size whose capitals are `capHeight` pixels high (glyphs kept 4x finer).
    PrintRenderer(const std::string& fontPath, int capHeight);
    // A line too long for the image at its size and spacing gets less spacing and placement; one
    // that cannot be whole even so loses its last characters (PrintedLine::text is what was printed).
    PrintedLine Render(const std::string& text, const PrintConditions& drawn, std::mt19937& rng);
    // The training size's advance and capital height, pixels.
    double Advance() const { return fine_.Advance() / double(kFine); }
    double CapHeight() const { return fine_.CapHeight() / double(kFine); }

    static constexpr int kFine = 4;

private:
    demo::FontRasterizer fine_;
};

// The pixel size at which the font's capitals are `capHeight` pixels high.
int PixelSizeForCapHeight(const std::string& fontPath, int capHeight);

}  // namespace accuracy
