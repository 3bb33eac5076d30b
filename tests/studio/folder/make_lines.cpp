// Writes a folder of rendered serial-number lines for the studio's browser tests: COUNT PNG files
// line-001.png ... and lines.json, the text and the reference point of every character, so a test
// can click where the characters are and check what is read.
//
//     make_studio_lines OUT COUNT [LENGTH]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <varnozlc.hpp>

#include "FontRasterizer.h"
#include "LineRenderer.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_studio_lines OUT COUNT [LENGTH]\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const int count = std::atoi(argv[2]);
    const int length = argc > 3 ? std::atoi(argv[3]) : 8;
    std::filesystem::create_directories(out);
    try {
        demo::FontRasterizer font("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 28);
        std::mt19937 rng(15u);
        std::ofstream truth(out / "lines.json");
        truth << "[\n";
        for (int i = 0; i < count; ++i) {
            // Mild distortions only: the tests click on the reference points.
            const demo::RenderedLine line = demo::RenderLine(font, demo::RandomSerial(rng, length), demo::Distortion{}, rng);
            char name[32];
            std::snprintf(name, sizeof name, "line-%03d.png", i + 1);
            varno::Image::copyOf(line.pixels.data(), line.width, line.height, line.width).save((out / name).string());
            truth << (i ? ",\n" : "") << "{\"file\": \"" << name << "\", \"text\": \"" << line.text
                  << "\", \"width\": " << line.width << ", \"height\": " << line.height << ", \"x\": [";
            for (size_t c = 0; c < line.refX.size(); ++c) truth << (c ? ", " : "") << line.refX[c];
            truth << "], \"y\": [";
            for (size_t c = 0; c < line.refY.size(); ++c) truth << (c ? ", " : "") << line.refY[c];
            truth << "]}";
        }
        truth << "\n]\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_studio_lines: %s\n", e.what());
        return 2;
    }
    return 0;
}
