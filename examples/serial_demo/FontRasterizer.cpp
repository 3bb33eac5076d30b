/*
 * Wraps one FreeType library and face at a fixed pixel size and renders characters on demand into
 * coverage bitmaps cached in a map. The constructor measures the font once: it runs Get for each
 * digit and capital, which also fills the cache, takes the largest rounded advance, and reads the
 * capital height from 'H'. The destructor releases the face before the library that owns it.
 */
#include "FontRasterizer.h"

#include <filesystem>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace demo {

FontRasterizer::FontRasterizer(const std::string& path, int pixelSize) {
    FT_Library lib = nullptr;
    // FreeType reports failure as a nonzero error code.
    if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType cannot start");
    library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face)) {
        // The destructor does not run when a constructor throws, so the library is released here.
        FT_Done_FreeType(lib);
        throw std::runtime_error("cannot load font " + path);
    }
    face_ = face;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    name_ = std::string(face->family_name ? face->family_name : "font");
    // Monospaced: every capital and digit has the same advance; take the widest to be safe.
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        Get(c);
        FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT);
        // Advances are 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel,
        // e.g. 615 (9.6 px) becomes 647 >> 6 = 10.
        const FT_Pos adv = (face->glyph->advance.x + 32) >> 6;
        if (adv > advance_) advance_ = static_cast<int>(adv);
    }
    capHeight_ = Get('H').top;
}

FontRasterizer::~FontRasterizer() {
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// References into the map stay valid after later insertions, so returned glyphs can be kept across
// calls.
const Glyph& FontRasterizer::Get(char c) {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    FT_Face face = static_cast<FT_Face>(face_);
    // The cast through unsigned char keeps codes above 127 in 128..255 instead of sign-extending
    // them.
    if (FT_Load_Char(face, static_cast<FT_ULong>(static_cast<unsigned char>(c)), FT_LOAD_RENDER))
        throw std::runtime_error(std::string("cannot render character ") + c);
    const FT_Bitmap& bm = face->glyph->bitmap;
    Glyph g;
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    // Rows are read with the bitmap's pitch, which may exceed its width, and stored packed at
    // width per row.
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
            g.coverage[static_cast<size_t>(y) * g.width + x] = bm.buffer[y * bm.pitch + x];
    return glyphs_.emplace(c, std::move(g)).first->second;
}

std::string FindFontFile(const std::vector<std::string>& candidates) {
    for (const auto& p : candidates)
        if (std::filesystem::exists(p)) return p;
    return "";
}

}  // namespace demo
