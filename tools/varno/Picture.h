// Pictures of results: the grey image in colour, with boxes and short texts (names, qualities) in a
// small built-in 5x7 font, written as PNG. Characters the font lacks show as '?'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnotool {

struct Colour {
    uint8_t r, g, b;
};
inline constexpr Colour kGreen{0, 190, 0};
inline constexpr Colour kRed{230, 0, 0};
inline constexpr Colour kBlue{30, 90, 255};

class Picture {
public:
    // From 8-bit grey rows; scale (1 to 4) enlarges small images so the texts stay readable.
    Picture(const uint8_t* grey, int width, int height, int scale);
    // A rectangle given in image pixels (inclusive corners), one picture pixel thick.
    void Box(double left, double top, double right, double bottom, Colour c);
    // Text with its top-left corner at an image position, on a dark ground.
    void Text(double x, double y, const std::string& text, Colour c);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Planes R, G, B one after the other.
    const std::vector<uint8_t>& Planes() const { return rgb_; }

private:
    void Put(int x, int y, Colour c);
    int width_, height_, scale_;
    std::vector<uint8_t> rgb_;
};

}  // namespace varnotool
