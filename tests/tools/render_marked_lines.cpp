// Makes the example the varno shell test and the guide run on, with the demo's line renderer:
//   marks/train_NN.png + .json   lines of digits marked for labelme (points; the first file embeds
//                                its image, the second pairs each point with a rectangle)
//   photos/test_NN.png           lines of digits somewhere in a larger picture
//   expect.tsv                   test_NN.png<TAB>text
//   deep16.png, blank.png        a 16-bit image and an image without characters
//
// Usage: render_marked_lines OUTDIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FontRasterizer.h"
#include "LineRenderer.h"
#include "ZLCImg.h"

namespace {

namespace fs = std::filesystem;

// Stores row-major pixels, one row per width bytes, as a one-plane 8-bit image file; the && chain
// skips the later steps once one fails, and the handle is released either way.
bool WriteGrey(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height) {
    IMG img = nullptr;
    bool ok = CreateImage(1, width, height, 8, &img) && ImagePlaneFromBuffer(img, 0, pixels.data(), width) &&
              WriteImageFile(img, path.c_str());
    ReleaseHandle(&img);
    return ok;
}

// Packs each group of three bytes into a 24-bit value and emits four 6-bit characters; a group of
// only two bytes ends in one '=', and a single byte ends in two.
std::string Base64(const std::string& bytes) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Cast to uint8_t before shifting, so a char with its high bit set is not sign-extended
        // into the upper bits.
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
        out += a[v >> 18 & 63];
        out += a[v >> 12 & 63];
        out += i + 1 < bytes.size() ? a[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? a[v & 63] : '=';
    }
    return out;
}

// One labelme shape object with a one-character label; a negative group is written as group_id
// null.
std::string Shape(char label, const std::string& type, const std::string& points, int group) {
    std::ostringstream s;
    s << "{\"label\": \"" << label << "\", \"points\": " << points << ", \"group_id\": "
      << (group < 0 ? std::string("null") : std::to_string(group)) << ", \"shape_type\": \"" << type
      << "\", \"flags\": {}}";
    return s.str();
}

// labelme's coordinates put the first pixel's corner at 0: half a pixel more than the renderer's.
void WriteMarks(const std::string& jsonPath, const std::string& imageName, const demo::RenderedLine& line,
                const demo::CellGeometry& cell, bool embed, bool rectangles) {
    std::ostringstream shapes;
    for (size_t i = 0; i < line.text.size(); ++i) {
        char p[96];
        // +0.5 moves the renderer's coordinates, which put a pixel's centre on an integer, to
        // labelme's corner origin: a refX of 12 is written as 12.5.
        std::snprintf(p, sizeof p, "[[%.3f, %.3f]]", line.refX[i] + 0.5, line.refY[i] + 0.5);
        if (i) shapes << ",\n    ";
        // When rectangles are written, a point and its rectangle share group i so they are read as
        // one pair; otherwise the point has no group.
        shapes << Shape(line.text[i], "point", p, rectangles ? static_cast<int>(i) : -1);
        if (rectangles) {
            // Corners are the rounded reference plus the cell's offsets, with the far corner +1 to
            // reach the outer edge of the last pixel: rx 20 with left -8 and right 8 gives x from
            // 12 to 29.
            const long rx = std::lround(line.refX[i]), ry = std::lround(line.refY[i]);
            std::snprintf(p, sizeof p, "[[%ld, %ld], [%ld, %ld]]", rx + cell.left, ry + cell.top, rx + cell.right + 1,
                          ry + cell.bottom + 1);
            shapes << ",\n    " << Shape(line.text[i], "rectangle", p, static_cast<int>(i));
        }
    }
    std::string data = "null";
    // Reads back the image file already written next to the JSON, so WriteGrey has to run before
    // WriteMarks.
    if (embed) {
        std::ifstream in(fs::path(jsonPath).parent_path() / imageName, std::ios::binary);
        // The base64 text wrapped in quotes replaces null as the imageData value.
        data.assign(1, '"').append(Base64(std::string(std::istreambuf_iterator<char>(in), {}))).push_back('"');
    }
    std::ofstream out(jsonPath);
    out << "{\n  \"version\": \"5.0.1\",\n  \"flags\": {},\n  \"shapes\": [\n    " << shapes.str() << "\n  ],\n"
        << "  \"imagePath\": \"" << imageName << "\",\n  \"imageData\": " << data << ",\n"
        << "  \"imageHeight\": " << line.height << ",\n  \"imageWidth\": " << line.width << "\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_marked_lines OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out / "marks");
    fs::create_directories(out / "photos");
    const std::string fontPath = demo::FindFontFile({"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                                     "/usr/share/fonts/opentype/ocr-b/OCRB.otf"});
    if (fontPath.empty()) {
        std::fprintf(stderr, "render_marked_lines: no font file found\n");
        return 2;
    }
    demo::FontRasterizer font(fontPath, 28);
    const demo::CellGeometry cell = demo::CharacterCell(font);
    // A fixed seed, so every run writes the same lines, distortions and positions.
    std::mt19937 rng(4242u);

    // Training: every digit six times, ten to a line, clean.
    std::string all;
    // Sixty digits, each one six times, shuffled and then cut into six lines of ten, numbered from
    // 1.
    for (int k = 0; k < 6; ++k) all += "0123456789";
    std::shuffle(all.begin(), all.end(), rng);
    for (size_t i = 0, n = 1; i < all.size(); i += 10, ++n) {
        const demo::RenderedLine line =
            demo::RenderLine(font, all.substr(i, 10), demo::RandomDistortion(rng, false), rng);
        char stem[32];
        std::snprintf(stem, sizeof stem, "train_%02zu", n);
        const std::string png = std::string(stem) + ".png";
        if (!WriteGrey((out / "marks" / png).string(), line.pixels, line.width, line.height)) return 2;
        // Only the first file embeds its image and only the second pairs points with rectangles;
        // the others hold points and an image path.
        WriteMarks((out / "marks" / (std::string(stem) + ".json")).string(), png, line, cell, n == 1, n == 2);
        // The PNG is deleted after embedding, so readers have to take the image from imageData.
        if (n == 1) fs::remove(out / "marks" / png);  // the JSON holds the image
    }

    // Tests: a line of eight digits somewhere in a picture three times its height.
    std::ofstream expect(out / "expect.tsv");
    for (int n = 1; n <= 4; ++n) {
        std::uniform_int_distribution<int> digit(0, 9);
        std::string text;
        for (int k = 0; k < 8; ++k) text += static_cast<char>('0' + digit(rng));
        const demo::RenderedLine line = demo::RenderLine(font, text, demo::RandomDistortion(rng, false), rng);
        // The canvas is 60 pixels wider and three times as tall as the line, filled with the
        // line's first pixel as background.
        const int width = line.width + 60, height = line.height * 3;
        std::vector<uint8_t> canvas(static_cast<size_t>(width) * height, line.pixels[0]);
        std::uniform_int_distribution<int> dx(0, 60), dy(0, 2 * line.height);
        // Offsets of at most 60 and 2 × height keep the line inside the canvas: ox + line.width ≤
        // width and oy + line.height ≤ height.
        const int ox = dx(rng), oy = dy(rng);
        // Copies the line in row by row, each row landing at canvas row oy + y, column ox.
        for (int y = 0; y < line.height; ++y)
            std::copy_n(line.pixels.begin() + static_cast<ptrdiff_t>(y) * line.width, line.width,
                        canvas.begin() + static_cast<ptrdiff_t>(y + oy) * width + ox);
        char name[32];
        std::snprintf(name, sizeof name, "test_%02d.png", n);
        if (!WriteGrey((out / "photos" / name).string(), canvas, width, height)) return 2;
        // One line per test image: the file name, a tab, then the eight digits drawn into it.
        expect << name << "\t" << text << "\n";
    }

    IMG deep = nullptr;
    // An 8x8 single-plane 16-bit image, written without any pixels being set.
    bool ok = CreateImage(1, 8, 8, 16, &deep) && WriteImageFile(deep, (out / "deep16.png").string().c_str());
    ReleaseHandle(&deep);
    // An 80x60 image of the flat value 200; the exit code is 0 only when both this image and
    // deep16.png were written.
    return ok && WriteGrey((out / "blank.png").string(), std::vector<uint8_t>(80 * 60, 200), 80, 60) ? 0 : 2;
}
