/*
 * Reads a labelme JSON file into a MarkedImage and writes marks back in the same form. ReadLabelme
 * checks the document, takes the image from embedded base64 or from a path, and parses each entry
 * of "shapes" with ParseShape. It then hands the list to PairShapes, which joins a point and a
 * rectangle that share a label and group_id into one Mark. Coordinates go through FromLabelme on
 * reading and ToLabelme on writing. RectangleWindow turns rectangle corners into a window relative
 * to the rounded reference point. WriteLabelme emits each windowed mark as a grouped point and
 * rectangle, so a later ReadLabelme pairs them again.
 */
#include "Labelme.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Base64.h"
#include "ToolError.h"

namespace varnotool {

namespace {

using json = nlohmann::ordered_json;

// One shape as read, before points and rectangles of one group are paired.
struct Shape {
    // Zero-based position in the shapes list; ShapeName shows it one-based in messages.
    size_t index;
    std::string label;
    bool isPoint;
    double x1, y1, x2, y2;  // labelme coordinates; a point uses x1, y1
    // An absent or null group_id leaves this empty, and such a shape always becomes a mark of its
    // own in PairShapes.
    std::optional<int64_t> group;
};

std::string ShapeName(size_t index, const std::string& label) {
    return "shape " + std::to_string(index + 1) + " (\"" + label + "\")";
}

// Accepts any JSON number, but refuses NaN, infinities and magnitudes above 1e6, and names the
// shape in the error.
double Coordinate(const json& v, const std::string& path, const std::string& shape) {
    if (!v.is_number()) throw FileError(path, shape + ": a coordinate is not a number");
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e6) throw FileError(path, shape + ": a coordinate is out of range");
    return d;
}

Shape ParseShape(const json& s, size_t index, const std::string& path) {
    if (!s.is_object()) throw FileError(path, "shape " + std::to_string(index + 1) + " is not an object");
    Shape shape{index, "", false, 0, 0, 0, 0, std::nullopt};
    auto label = s.find("label");
    if (label == s.end() || !label->is_string() || label->get<std::string>().empty())
        throw FileError(path, "shape " + std::to_string(index + 1) + " has no label");
    shape.label = label->get<std::string>();
    const std::string name = ShapeName(index, shape.label);
    auto type = s.find("shape_type");
    // A missing or non-string shape_type becomes empty and is reported as "(none)" below.
    std::string shapeType = type != s.end() && type->is_string() ? type->get<std::string>() : "";
    if (shapeType != "point" && shapeType != "rectangle") {
        throw FileError(path, name + ": shape_type '" + (shapeType.empty() ? "(none)" : shapeType) +
                                  "' is not supported (only point and rectangle)");
    }
    shape.isPoint = shapeType == "point";
    auto points = s.find("points");
    size_t wanted = shape.isPoint ? 1 : 2;
    // A point needs exactly one [x, y] and a rectangle exactly two opposite corners; extra points
    // are refused, not ignored.
    if (points == s.end() || !points->is_array() || points->size() != wanted)
        throw FileError(path, name + ": a " + shapeType + " needs " + std::to_string(wanted) + " point(s)");
    // Every point is checked before any coordinate is read, so the [0] and [1] indexing below
    // stays within arrays of two.
    for (const json& p : *points)
        if (!p.is_array() || p.size() != 2) throw FileError(path, name + ": a point is not [x, y]");
    shape.x1 = Coordinate((*points)[0][0], path, name);
    shape.y1 = Coordinate((*points)[0][1], path, name);
    if (!shape.isPoint) {
        shape.x2 = Coordinate((*points)[1][0], path, name);
        shape.y2 = Coordinate((*points)[1][1], path, name);
    }
    auto group = s.find("group_id");
    // A null group_id counts as no group, which is what WriteLabelme writes for marks without a
    // window.
    if (group != s.end() && !group->is_null()) {
        if (!group->is_number_integer()) throw FileError(path, name + ": group_id is not an integer");
        shape.group = group->get<int64_t>();
    }
    return shape;
}

// The window of a rectangle around the rounded reference point (rx, ry).
Window RectangleWindow(const Shape& r, long rx, long ry, const std::string& path) {
    // Corners may come in either order; sorting them gives the same window whichever corner was
    // stored first.
    double x1 = std::min(r.x1, r.x2), x2 = std::max(r.x1, r.x2);
    double y1 = std::min(r.y1, r.y2), y2 = std::max(r.y1, r.y2);
    // Corners at pixel edges: the first pixel covered is the one right of x1, the last left of x2.
    Window w{static_cast<int>(std::lround(x1) - rx), static_cast<int>(std::lround(y1) - ry),
             static_cast<int>(std::lround(x2) - 1 - rx), static_cast<int>(std::lround(y2) - 1 - ry)};
    // Example: corners at x 10.2 and 20.6 around rx = 15 give left 10 - 15 = -5 and right 21 - 1 -
    // 15 = 5, which is eleven pixels. Corners that round to the same whole number leave right one
    // below left and are refused.
    if (w.right < w.left || w.bottom < w.top)
        throw FileError(path, ShapeName(r.index, r.label) + ": the rectangle is smaller than a pixel");
    return w;
}

Mark RectangleMark(const Shape& r, const std::string& path) {
    Mark m;
    m.label = r.label;
    // The reference point is the rectangle's centre, moved into library coordinates and rounded:
    // corners 10 and 21 give centre 15.5, which is library 15.0, so rx = 15.
    long rx = std::lround(FromLabelme((r.x1 + r.x2) / 2)), ry = std::lround(FromLabelme((r.y1 + r.y2) / 2));
    m.x = static_cast<double>(rx);
    m.y = static_cast<double>(ry);
    m.window = RectangleWindow(r, rx, ry, path);
    return m;
}

std::vector<Mark> PairShapes(const std::vector<Shape>& shapes, const std::string& path) {
    std::vector<Mark> marks;
    std::map<std::pair<std::string, int64_t>, size_t> groups;  // label and group -> mark index
    std::map<size_t, std::pair<int, int>> members;             // mark index -> points, rectangles
    // Holds rectangles that came before any point of their group, keyed by mark index. The
    // pointers refer into shapes, so they are valid only during this call.
    std::map<size_t, const Shape*> pendingRectangle;
    for (const Shape& s : shapes) {
        // An ungrouped shape, or the first shape of a new (label, group_id), gets the next mark
        // index. A later shape of a known group reuses that group's mark.
        size_t at = marks.size();
        bool grouped = s.group.has_value();
        if (grouped) {
            auto [it, isNew] = groups.try_emplace({s.label, *s.group}, at);
            if (!isNew) at = it->second;
        }
        if (at == marks.size()) marks.push_back(Mark{s.label, 0, 0, std::nullopt});
        auto& [points, rectangles] = members[at];
        // Each mark may have one point and one rectangle. An ungrouped mark has only one shape, so
        // this error, which prints *s.group, is reached only for grouped shapes.
        if ((s.isPoint ? ++points : ++rectangles) > 1) {
            throw FileError(path, ShapeName(s.index, s.label) + ": a second " + (s.isPoint ? "point" : "rectangle") +
                                      " in group " + std::to_string(*s.group) + " of this label");
        }
        Mark& m = marks[at];
        if (s.isPoint) {
            m.x = FromLabelme(s.x1);
            m.y = FromLabelme(s.y1);
            // A rectangle of this group read earlier was centred on its own middle. Its window is
            // recomputed around the point, so the result does not depend on the order of the two
            // shapes.
            if (auto r = pendingRectangle.find(at); r != pendingRectangle.end())
                m.window = RectangleWindow(*r->second, std::lround(m.x), std::lround(m.y), path);
        } else if (points) {
            // The point is already known, so the window is placed around the point's rounded
            // position, not around the rectangle's centre.
            m.window = RectangleWindow(s, std::lround(m.x), std::lround(m.y), path);
        } else {
            m = RectangleMark(s, path);  // until a point of the group comes
            pendingRectangle[at] = &s;
        }
    }
    return marks;
}

}  // namespace

MarkedImage ReadLabelme(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, "cannot open the file");
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        std::string what = e.what();
        // nlohmann messages begin with a bracketed exception id and a space; only the text after
        // them is kept.
        throw FileError(path, "damaged JSON (" + what.substr(what.find(']') + 2) + ")");
    }
    if (!doc.is_object()) throw FileError(path, "not a labelme file (the JSON is not an object)");
    MarkedImage image;
    image.jsonPath = path;

    auto data = doc.find("imageData");
    auto imagePath = doc.find("imagePath");
    // Non-empty imageData is used even when imagePath is also present; an empty string counts as
    // absent.
    if (data != doc.end() && data->is_string() && !data->get<std::string>().empty()) {
        auto bytes = DecodeBase64(data->get<std::string>());
        // A decoding failure and a decoded empty result are both refused.
        if (!bytes || bytes->empty()) throw FileError(path, "imageData is not base64");
        image.imageBytes = std::move(*bytes);
    } else if (imagePath != doc.end() && imagePath->is_string() && !imagePath->get<std::string>().empty()) {
        std::filesystem::path p = std::filesystem::u8path(imagePath->get<std::string>());
        // u8path reads the names as UTF-8, and a relative imagePath is resolved against the JSON
        // file's directory, not the working directory.
        if (p.is_relative()) p = std::filesystem::u8path(path).parent_path() / p;
        image.imagePath = p.string();
    } else {
        throw FileError(path, "no image (neither imageData nor imagePath)");
    }

    auto shapes = doc.find("shapes");
    if (shapes == doc.end() || !shapes->is_array()) throw FileError(path, "not a labelme file (no \"shapes\" list)");
    std::vector<Shape> parsed;
    // Shapes are parsed in file order, and the first bad one stops the whole file.
    for (size_t i = 0; i < shapes->size(); ++i) parsed.push_back(ParseShape((*shapes)[i], i, path));
    image.marks = PairShapes(parsed, path);

    auto advances = doc.find("varnoAdvance");
    if (advances != doc.end()) {
        if (!advances->is_object()) throw FileError(path, "varnoAdvance is not an object");
        // Each key is taken as a label whether or not any mark carries it, and each value must be
        // a two-number array.
        for (const auto& [label, v] : advances->items()) {
            if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
                throw FileError(path, "varnoAdvance of \"" + label + "\" is not [dx, dy]");
            image.advances[label] = {v[0].get<double>(), v[1].get<double>()};
        }
    }
    return image;
}

void WriteLabelme(const std::string& path, const std::string& imageFile, int width, int height,
                  const std::vector<Mark>& marks, const std::map<std::string, std::pair<double, double>>& advances) {
    json shapes = json::array();
    // Group ids count from 0 and rise only for marks with a window; plain points get a null
    // group_id and stay ungrouped when read back.
    int64_t group = 0;
    for (const Mark& m : marks) {
        json point = {{"label", m.label},       {"points", {{ToLabelme(m.x), ToLabelme(m.y)}}},
                      {"group_id", nullptr},    {"description", ""},
                      {"shape_type", "point"},  {"flags", json::object()}};
        if (m.window) {
            point["group_id"] = group;
            const Window& w = *m.window;
            // The window is relative to the rounded point, and writing rx + left and rx + right +
            // 1 as pixel edges inverts RectangleWindow. Example: x 15 with window -5..5 gives
            // corners 10 and 21, which read back as -5..5.
            double rx = static_cast<double>(std::lround(m.x)), ry = static_cast<double>(std::lround(m.y));
            json rect = point;
            rect["points"] = {{rx + w.left, ry + w.top}, {rx + w.right + 1, ry + w.bottom + 1}};
            rect["shape_type"] = "rectangle";
            // The point is written before its rectangle, though PairShapes accepts either order.
            shapes.push_back(point);
            shapes.push_back(rect);
            ++group;
        } else {
            shapes.push_back(point);
        }
    }
    // imageData is null, so a reader takes the image from imagePath.
    json doc = {{"version", "5.0.1"},       {"flags", json::object()}, {"shapes", shapes},
                {"imagePath", imageFile},   {"imageData", nullptr},    {"imageHeight", height},
                {"imageWidth", width}};
    if (!advances.empty()) {
        json a = json::object();
        for (const auto& [label, v] : advances) a[label] = {v.first, v.second};
        doc["varnoAdvance"] = a;
    }
    // Truncates any existing file; a stream that failed to open or to write makes the flush check
    // below fail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << "\n";
    if (!out.flush()) throw FileError(path, "cannot write the file");
}

}  // namespace varnotool
