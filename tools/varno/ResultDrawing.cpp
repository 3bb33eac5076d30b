/*
 * Draws one image's hits onto a copy of it that is upscaled when small. Each hit gets a box from
 * its position plus the classifier's extent, with its name above and quality below. Missed hits
 * are blue, wrong ones red and the rest green, and the picture is written as DIR/stem.png.
 */
#include "ResultDrawing.h"

#include <cstdio>
#include <filesystem>

#include "ImageInput.h"
#include "Picture.h"
#include "ToolError.h"

namespace varnotool {

void DrawHits(const std::string& dir, const std::string& imagePath, const varno::Image& image,
              const varno::Extent& extent, const std::vector<DrawnHit>& hits) {
    const std::vector<uint8_t> grey = image.toVector();
    // A width of 300 draws at 3x, 700 at 2x, and 1000 or more at 1x.
    const int scale = image.width() < 400 ? 3 : image.width() < 1000 ? 2 : 1;  // texts stay readable
    Picture picture(grey.data(), image.width(), image.height(), scale);
    for (const DrawnHit& h : hits) {
        const Colour c = h.missed ? kBlue : h.wrong ? kRed : kGreen;
        picture.Box(h.x + extent.left, h.y + extent.top, h.x + extent.right, h.y + extent.bottom, c);
        char q[32];
        std::snprintf(q, sizeof q, "%.3g", h.quality);  // contrast 135, correlation 0.873
        // Label offsets are divided by scale, giving a fixed gap in the upscaled picture.
        picture.Text(h.x + extent.left, h.y + extent.top - 9.0 / scale, h.name, c);
        picture.Text(h.x + extent.left, h.y + extent.bottom + 2.0 / scale, q, c);
    }
    std::filesystem::create_directories(dir);
    const std::string out = (std::filesystem::path(dir) / std::filesystem::path(imagePath).stem()).string() + ".png";
    WritePng(out, picture.Planes(), picture.Width(), picture.Height(), 3);
}

}  // namespace varnotool
