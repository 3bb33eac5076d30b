// The pictures of --draw: each found character or part boxed by the classifier's extent, with its
// name and quality; misread ones in red.
#pragma once

#include <string>
#include <vector>

#include <varnozlc.hpp>

namespace varnotool {

struct DrawnHit {
    std::string name;
    double x, y, quality;
    bool wrong = false;   // misread (red)
    bool missed = false;  // a position not read (blue)
};

// Writes DIR/<image file stem>.png.
void DrawHits(const std::string& dir, const std::string& imagePath, const varno::Image& image,
              const varno::Extent& extent, const std::vector<DrawnHit>& hits);

}  // namespace varnotool
