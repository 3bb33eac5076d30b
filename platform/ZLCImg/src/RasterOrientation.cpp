// Turning a decoded raster upright by its EXIF orientation (1 to 8).
#include <utility>

#include "ImageFileFormats.h"

namespace zlcimg::files {

Raster Orient(Raster raster, int orientation) {
    if (orientation < 2 || orientation > 8) return raster;
    const int w = raster.width, h = raster.height;
    const bool swaps = orientation >= 5;  // 5 to 8 turn the picture by a quarter
    Raster out;
    out.Allocate(raster.planes, swaps ? h : w, swaps ? w : h, raster.bits);
    const int ow = out.width, oh = out.height;
    const size_t bytes = static_cast<size_t>(raster.bits / 8);
    for (int p = 0; p < raster.planes; ++p) {
        const uint8_t* src = raster.Plane(p);
        uint8_t* dst = out.Plane(p);
        for (int y = 0; y < oh; ++y) {
            for (int x = 0; x < ow; ++x) {
                // The stored pixel (sx, sy) that shows at (x, y).
                int sx = x, sy = y;
                switch (orientation) {
                case 2: sx = w - 1 - x; break;                    // mirrored left-right
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;    // upside down
                case 4: sy = h - 1 - y; break;                    // mirrored top-bottom
                case 5: sx = y; sy = x; break;                    // transposed
                case 6: sx = y; sy = h - 1 - x; break;            // stored turned left: turn right
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;    // transverse
                case 8: sx = w - 1 - y; sy = x; break;            // stored turned right: turn left
                }
                const uint8_t* s = src + (static_cast<size_t>(sy) * w + sx) * bytes;
                uint8_t* d = dst + (static_cast<size_t>(y) * ow + x) * bytes;
                for (size_t b = 0; b < bytes; ++b) d[b] = s[b];
            }
        }
    }
    return out;
}

}  // namespace zlcimg::files
