// Lines of drawn characters for the C++ layer's tests: four 7x7 glyphs "A", "B", "C", "D" (dark
// strokes on a light, slightly rippled ground), ten pixels apart, placed anywhere in a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/GlyphParameters.h"
#include "varnozlc.hpp"

namespace cpptest {

constexpr int kPitch = 10;  // advance between characters
constexpr int kInk = 40;
constexpr int kGround = 200;

// The glyph of a character as seven rows of '#' (ink) and '.' (ground); '?' is a smudge no class
// looks like.
inline const char* const* Glyph(char c) {
    static const char* const a[7] = {"..###..", ".#...#.", "#.....#", "#######", "#.....#", "#.....#", "#.....#"};
    static const char* const b[7] = {"######.", "#.....#", "#.....#", "######.", "#.....#", "#.....#", "######."};
    static const char* const k[7] = {".#####.", "#.....#", "#......", "#......", "#......", "#.....#", ".#####."};
    static const char* const d[7] = {"#####..", "#....#.", "#.....#", "#.....#", "#.....#", "#....#.", "#####.."};
    static const char* const smudge[7] = {".......", "...#...", "..###..", ".#####.", "..###..", "...#...", "......."};
    switch (c) {
        case 'A': return a;
        case 'B': return b;
        case 'C': return k;
        case 'D': return d;
        default: return smudge;
    }
}

// A picture of width x height pixels (rows `stride` bytes apart) with lines of text; line i has
// its first character centred at (x[i], y[i]). A space leaves its cell empty.
struct Picture {
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* data() const { return pixels.data(); }
};

inline Picture Canvas(int width, int height, std::ptrdiff_t stride = 0) {
    Picture p;
    p.width = width;
    p.height = height;
    p.stride = stride > 0 ? stride : width;
    p.pixels.assign(static_cast<size_t>(p.stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels[static_cast<size_t>(y * p.stride + x)] = static_cast<uint8_t>(kGround + ((x * 7 + y * 3) % 5) * 2);
    return p;
}

inline void Draw(Picture& p, const std::string& text, int x0, int y0) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const char* const* g = Glyph(text[i]);
        const int cx = x0 + static_cast<int>(i) * kPitch;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c)
                if (g[r][c] == '#') p.pixels[static_cast<size_t>((y0 - 3 + r) * p.stride + cx - 3 + c)] = kInk;
    }
}

// One line in a picture just large enough (10 pixels of margin).
inline Picture LinePicture(const std::string& text, int dx = 0) {
    Picture p = Canvas(20 + kPitch * static_cast<int>(text.size()), 21);
    Draw(p, text, 10 + dx, 10);
    return p;
}

inline varno::Image ImageOf(const Picture& p) { return varno::Image::copyOf(p.data(), p.width, p.height, p.stride); }

// A training set of lines: the first occurrence of a character is its model (window -4..4,
// advance (kPitch, 0)), every later one an instance.
inline varno::TrainingSet GlyphSet(const std::vector<std::string>& lines) {
    varno::TrainingSet set(2.0, 0.5);
    std::string modelled;
    for (size_t l = 0; l < lines.size(); ++l) {
        const int dx = static_cast<int>(l % 2);
        varno::TrainingImage page = set.addImage(ImageOf(LinePicture(lines[l], dx)));
        for (size_t i = 0; i < lines[l].size(); ++i) {
            const std::string name(1, lines[l][i]);
            const double x = 10 + dx + static_cast<double>(i) * kPitch, y = 10;
            if (modelled.find(name) == std::string::npos) {
                modelled += name;
                set.addModel(page, name, x, y, varno::Window{-4, -4, 4, 4}).setAdvance(kPitch, 0);
            } else {
                set.addInstance(page, name, x, y);
            }
        }
    }
    return set;
}

// Learning options that learn the drawn glyphs, read with the learning trigger.
inline varno::LearnOptions GlyphOptions() {
    varno::LearnOptions o = varno::LearnOptions::fromParameters(testsupport::GlyphParameters());
    o.readingTrigger = 0;
    return o;
}

inline const std::vector<std::string>& GlyphLines() {
    static const std::vector<std::string> lines = {"ABCDAB", "CDABCD", "BADCBA", "DCBADC"};
    return lines;
}

// One classifier learnt once for the whole test program.
inline const varno::Classifier& GlyphClassifier() {
    static const varno::Classifier c = varno::learn(GlyphSet(GlyphLines()), GlyphOptions());
    return c;
}

}  // namespace cpptest
