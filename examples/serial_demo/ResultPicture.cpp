/*
 * Draws a result picture on an RGB canvas three times the line's size. The grey pixels are copied
 * as 3x3 blocks. For each found character, a two-pixel box of the cell is drawn around its
 * position and its name is rendered in a strip below. Both are green when the name matches the
 * text character at the same index and red otherwise. The three channel planes are then loaded
 * into a library image and saved.
 */
#include "ResultPicture.h"

#include <algorithm>
#include <cmath>


namespace demo {

namespace {

constexpr int kScale = 3;

struct Canvas {
    int w, h;
    std::vector<uint8_t> r, g, b;
    // All three channels start white.
    Canvas(int width, int height) : w(width), h(height), r(size_t(w) * h, 255), g(r), b(r) {}
    void Set(int x, int y, uint8_t cr, uint8_t cg, uint8_t cb) {
        // Drawing is clipped here, so boxes and glyphs near the edges are cut off rather than
        // written out of range.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const size_t i = size_t(y) * w + x;
        r[i] = cr;
        g[i] = cg;
        b[i] = cb;
    }
    void Box(int x0, int y0, int x1, int y1, uint8_t cr, uint8_t cg, uint8_t cb) {
        // The second pass moves each side one pixel inward, giving borders two pixels thick.
        for (int t = 0; t < 2; ++t) {
            for (int x = x0; x <= x1; ++x) {
                Set(x, y0 + t, cr, cg, cb);
                Set(x, y1 - t, cr, cg, cb);
            }
            for (int y = y0; y <= y1; ++y) {
                Set(x0 + t, y, cr, cg, cb);
                Set(x1 - t, y, cr, cg, cb);
            }
        }
    }
};

}  // namespace

void WriteResultPicture(const std::string& path, FontRasterizer& font, const CellGeometry& cell,
                        const RenderedLine& line, const std::vector<varno::LineCharacter>& found) {
    // The strip for names is twice the capital height plus 8 pixels.
    const int textRow = font.CapHeight() * 2 + 8;
    Canvas c(line.width * kScale, line.height * kScale + textRow);
    for (int y = 0; y < line.height * kScale; ++y)
        for (int x = 0; x < line.width * kScale; ++x) {
            const uint8_t v = line.pixels[size_t(y / kScale) * line.width + x / kScale];
            c.Set(x, y, v, v, v);
        }
    for (size_t i = 0; i < found.size(); ++i) {
        // Matching is by index. Found entries beyond the length of the text count as wrong.
        const bool right = i < line.text.size() && found[i].name == std::string(1, line.text[i]);
        const int x0 = int(std::lround((found[i].x + cell.left) * kScale));
        const int y0 = int(std::lround((found[i].y + cell.top) * kScale));
        // Inclusive edges end on the last pixel of a scaled block. With x = 20, left -5, right 4
        // and scale 3, x0 = 45 and x1 = 75 - 1 = 74.
        const int x1 = int(std::lround((found[i].x + cell.right + 1) * kScale)) - 1;
        const int y1 = int(std::lround((found[i].y + cell.bottom + 1) * kScale)) - 1;
        if (right) c.Box(x0, y0, x1, y1, 0, 200, 0);
        else c.Box(x0, y0, x1, y1, 230, 0, 0);
        // The name read, drawn under the box at the font's own size.
        if (found[i].name.size() != 1) continue;
        const Glyph& g = font.Get(found[i].name[0]);
        // The pen starts half an advance left of the scaled position, so the unscaled glyph sits
        // roughly under its box.
        const int penX = int(std::lround(found[i].x * kScale)) - cell.advance / 2;
        const int baseY = line.height * kScale + font.CapHeight() + 4;
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int a = g.coverage[size_t(y) * g.width + x];
                // Faint anti-aliased coverage below 40 is skipped.
                if (a < 40) continue;
                const uint8_t v = uint8_t(255 - a);
                // v = 255 - a darkens with coverage. Correct names are tinted green, wrong ones
                // red.
                c.Set(penX + g.left + x, baseY - g.top + y, right ? v / 4 : 255, right ? v : v / 4, v / 4);
            }
    }
    varno::Image img = varno::Image::create(c.w, c.h, 3);
    img.fromBuffer(c.r.data(), c.w, 0);
    img.fromBuffer(c.g.data(), c.w, 1);
    img.fromBuffer(c.b.data(), c.w, 2);
    img.save(path);
}

}  // namespace demo
