/*
 * Builds an RGB picture from an 8-bit grey image enlarged by a whole factor, then draws on it. The
 * constructor repeats each grey pixel over a scale-by-scale block in all three planes. Box and
 * Text take image coordinates, multiply them by the scale, and paint single picture pixels through
 * Put, which drops anything outside the picture. Text draws glyphs from the table below at a fixed
 * size, so letters do not grow with the scale.
 */
#include "Picture.h"

#include <algorithm>
#include <cmath>

namespace varnotool {

namespace {

// 5x7 glyphs, one string of 7 rows per character, '#' set.
struct Glyph {
    char c;
    // Holds 35 characters, five per row for seven rows, read row by row.
    const char* rows;
};
constexpr Glyph kGlyphs[] = {
    {'0', " ### #   ##  ### # ###  ##   # ### "}, {'1', "  #   ##    #    #    #    #   ### "},
    {'2', " ### #   #    #   #   #   #   #####"}, {'3', "#####   #   #     #     ##   # ### "},
    {'4', "   #   ##  # # #  # #####   #    # "}, {'5', "######    ####     #    ##   # ### "},
    {'6', "  ##  #   #    #### #   ##   # ### "}, {'7', "#####    #   #   #   #    #    #   "},
    {'8', " ### #   ##   # ### #   ##   # ### "}, {'9', " ### #   ##   # ####    #   #  ##  "},
    {'A', " ### #   ##   #######   ##   ##   #"}, {'B', "#### #   ##   ##### #   ##   ##### "},
    {'C', " ### #   ##    #    #    #   # ### "}, {'D', "###  #  # #   ##   ##   ##  # ###  "},
    {'E', "######    #    #### #    #    #####"}, {'F', "######    #    #### #    #    #    "},
    {'G', " ### #   ##    # ####   ##   # ####"}, {'H', "#   ##   ##   #######   ##   ##   #"},
    {'I', " ###   #    #    #    #    #   ### "}, {'J', "  ###   #    #    #    # #  #  ##  "},
    {'K', "#   ##  # # #  ##   # #  #  # #   #"}, {'L', "#    #    #    #    #    #    #####"},
    {'M', "#   ### ### # ## # ##   ##   ##   #"}, {'N', "#   ##   ###  ## # ##  ###   ##   #"},
    {'O', " ### #   ##   ##   ##   ##   # ### "}, {'P', "#### #   ##   ##### #    #    #    "},
    {'Q', " ### #   ##   ##   ## # ##  #  ## #"}, {'R', "#### #   ##   ##### # #  #  # #   #"},
    {'S', " ####    #     ###     #    #####  "}, {'T', "#####  #    #    #    #    #    #  "},
    {'U', "#   ##   ##   ##   ##   ##   # ### "}, {'V', "#   ##   ##   ##   ##   # # #   #  "},
    {'W', "#   ##   ##   ## # ## # ## # # # # "}, {'X', "#   ##   # # #   #   # # #   ##   #"},
    {'Y', "#   ##   # # #   #    #    #    #  "}, {'Z', "#####    #   #   #   #   #    #####"},
    {'.', "                          ##   ##  "}, {'-', "               #####               "},
    {'?', " ### #   #    #   #   #         #  "}, {' ', "                                   "},
};

const char* GlyphRows(char c) {
    // Lower case is drawn with the upper-case glyphs. Any character not in the table falls back to
    // the '?' entry, which is present, so the recursion ends.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return g.rows;
    return GlyphRows('?');
}

}  // namespace

Picture::Picture(const uint8_t* grey, int width, int height, int scale)
    : width_(width * scale), height_(height * scale), scale_(scale),
      rgb_(static_cast<size_t>(width_) * height_ * 3) {
    const size_t plane = static_cast<size_t>(width_) * height_;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // Nearest neighbour: with scale 2, picture pixels 0 and 1 of a row both take image
            // pixel 0.
            uint8_t v = grey[static_cast<size_t>(y / scale) * width + x / scale];
            size_t i = static_cast<size_t>(y) * width_ + x;
            rgb_[i] = rgb_[plane + i] = rgb_[2 * plane + i] = v;
        }
}

void Picture::Put(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const size_t plane = static_cast<size_t>(width_) * height_;
    size_t i = static_cast<size_t>(y) * width_ + x;
    rgb_[i] = c.r;
    rgb_[plane + i] = c.g;
    rgb_[2 * plane + i] = c.b;
}

void Picture::Box(double left, double top, double right, double bottom, Colour c) {
    // Image pixel p covers picture pixels p*scale .. p*scale+scale-1; the box goes round them.
    int l = static_cast<int>(std::floor(left * scale_)), t = static_cast<int>(std::floor(top * scale_));
    // Example at scale 2: left 3 gives l = 6, and right 5 gives r = 10 + 1 = 11, the last picture
    // pixel of image pixel 5. floor and ceil widen fractional edges outward.
    int r = static_cast<int>(std::ceil(right * scale_ + scale_ - 1)), b = static_cast<int>(std::ceil(bottom * scale_ + scale_ - 1));
    for (int x = l; x <= r; ++x) Put(x, t, c), Put(x, b, c);
    for (int y = t; y <= b; ++y) Put(l, y, c), Put(r, y, c);
}

void Picture::Text(double x, double y, const std::string& text, Colour c) {
    int px = static_cast<int>(std::lround(x * scale_)), py = static_cast<int>(std::lround(y * scale_));
    for (size_t k = 0; k < text.size(); ++k) {
        unsigned char ch = static_cast<unsigned char>(text[k]);
        // Bytes 0x80..0xBF are skipped and each lead byte from 0xC0 prints '?', so a multi-byte
        // UTF-8 character shows as one '?'.
        if (ch >= 0x80 && (ch & 0xc0) == 0x80) continue;  // continuation bytes of one '?'
        const char* rows = GlyphRows(ch >= 0x80 ? '?' : static_cast<char>(ch));
        // Each cell paints a one-pixel dark border around the 5x7 glyph, 7 by 9 picture pixels in
        // all.
        for (int gy = -1; gy <= 7; ++gy)
            for (int gx = -1; gx <= 5; ++gx) {
                bool on = gy >= 0 && gy < 7 && gx >= 0 && gx < 5 && rows[gy * 5 + gx] == '#';
                Put(px + gx, py + gy, on ? c : Colour{0, 0, 0});
            }
        // The 7-pixel advance makes the border columns of neighbouring cells meet without
        // overlapping.
        px += 7;
    }
}

}  // namespace varnotool
