// Glyphs of a monospaced font as 8-bit coverage bitmaps, rendered once by FreeType.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace demo {

struct Glyph {
    int left = 0;    // from the pen position to the bitmap's first column
    int top = 0;     // from the baseline up to the bitmap's first row
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;  // rows x width, 0..255
};

class FontRasterizer {
public:
    // Loads a font file at a pixel size; throws std::runtime_error when FreeType cannot.
    FontRasterizer(const std::string& path, int pixelSize);
    FontRasterizer(const FontRasterizer&) = delete;
    FontRasterizer& operator=(const FontRasterizer&) = delete;
    ~FontRasterizer();

    const Glyph& Get(char c);
    // The pen advance of one character cell (the font is monospaced).
    int Advance() const { return advance_; }
    // Height of capitals and digits above the baseline.
    int CapHeight() const { return capHeight_; }
    const std::string& Name() const { return name_; }

private:
    void* library_ = nullptr;  // FT_Library
    void* face_ = nullptr;     // FT_Face
    int advance_ = 0;
    int capHeight_ = 0;
    std::string name_;
    std::map<char, Glyph> glyphs_;
};

// The first existing file of a list of candidates, or "".
std::string FindFontFile(const std::vector<std::string>& candidates);

}  // namespace demo
