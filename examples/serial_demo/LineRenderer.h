// Renders one line of characters as a camera would see it: a monospaced font on a plain ground,
// turned slightly, moved by a fraction of a pixel, blurred, with changed contrast and sensor noise.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FontRasterizer.h"

namespace demo {

// How a line is spoilt; all zero is a clean, upright line on white with black ink.
struct Distortion {
    double angleDegrees = 0.0;  // rotation about the line's centre
    double shiftX = 0.0, shiftY = 0.0;
    double blurSigma = 0.0;     // Gaussian blur, pixels
    double noiseSigma = 0.0;    // Gaussian noise, grey values
    int background = 235;
    int ink = 25;
};

// A random distortion: mild for clean lines, stronger for noisy ones.
Distortion RandomDistortion(std::mt19937& rng, bool noisy);

struct RenderedLine {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows of `width` grey values
    std::string text;
    // Reference point of every character: the centre of its cell at half the capital height.
    std::vector<double> refX, refY;
};

// The geometry of a character cell around its reference point (whole pixels).
struct CellGeometry {
    int left, top, right, bottom;  // inclusive, relative to the reference point
    int advance;
};
CellGeometry CharacterCell(const FontRasterizer& font);

RenderedLine RenderLine(FontRasterizer& font, const std::string& text, const Distortion& d,
                        std::mt19937& rng);

// A random serial-number-like string: capitals and digits.
std::string RandomSerial(std::mt19937& rng, int length);

}  // namespace demo
