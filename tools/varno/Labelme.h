// labelme JSON files: the marks of one image, read and written.
//
// The subset read: "shapes" of shape_type "point" (a reference point) and "rectangle" (its centre
// is the reference point and its size the feature window); a point and a rectangle with the same
// label and group_id give a window that is not centred on its point. The image is "imagePath",
// relative to the JSON file, or "imageData" (base64 of an image file), which wins when both are
// given. Any other shape type is refused with the file and the shape named. An optional top-level
// "varnoAdvance" object ({"A": [dx, dy]}) gives the advance of a label; labelme keeps keys it does
// not know when it saves, so the advance survives editing.
//
// labelme puts the corner of the first pixel at (0, 0); the library puts that pixel's centre there.
// Every coordinate is moved by half a pixel on the way in and back on the way out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnotool {

// A feature window in whole pixels, inclusive, relative to the (rounded) reference point.
struct Window {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    bool operator==(const Window&) const = default;
};

struct Mark {
    std::string label;  // the class name, UTF-8
    double x = 0, y = 0;  // library coordinates: pixel centres are whole numbers
    std::optional<Window> window;
};

struct MarkedImage {
    std::string jsonPath;
    std::string imagePath;            // the image file, as a path usable from here; empty when embedded
    std::vector<uint8_t> imageBytes;  // the embedded image file
    std::vector<Mark> marks;          // in the order of the shapes
    std::map<std::string, std::pair<double, double>> advances;
};

// Half-pixel conversion between labelme's corner-based and the library's centre-based coordinates.
inline double FromLabelme(double v) { return v - 0.5; }
inline double ToLabelme(double v) { return v + 0.5; }

// Reads one labelme file; throws ToolError naming the file (and the shape) on anything outside
// the subset above.
MarkedImage ReadLabelme(const std::string& path);

// Writes the marks of one image as a labelme file (pretty-printed) referring to imageFile (a path
// relative to the JSON file): every mark as a point, and as a rectangle of its window in the
// point's group when it has one.
void WriteLabelme(const std::string& path, const std::string& imageFile, int width, int height,
                  const std::vector<Mark>& marks, const std::map<std::string, std::pair<double, double>>& advances);

}  // namespace varnotool
