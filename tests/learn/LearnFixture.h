// Small training sets of drawn characters for the learning tests: three 7x7 glyphs "A", "B", "C"
// (dark strokes on a light ground) placed along lines, ten pixels apart.
#pragma once

#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "support/GlyphParameters.h"
#include "support/TestSupport.h"

namespace learntest {

constexpr int kPitch = 10;    // advance between characters
constexpr int kLineY = 10;    // reference row of every line
constexpr int kFirstX = 10;   // reference column of the first character

// The glyph of a character as seven rows of '#' (ink) and '.' (ground).
inline const char* const* Glyph(char c) {
    static const char* const a[7] = {"..###..", ".#...#.", "#.....#", "#######", "#.....#", "#.....#", "#.....#"};
    static const char* const b[7] = {"######.", "#.....#", "#.....#", "######.", "#.....#", "#.....#", "######."};
    static const char* const k[7] = {".#####.", "#.....#", "#......", "#......", "#......", "#.....#", ".#####."};
    return c == 'A' ? a : c == 'B' ? b : k;
}

// A line of characters: ground 200 (+ a small ripple), ink 40; character i centred at
// (kFirstX + i * kPitch + dx, kLineY).
inline testsupport::TestImage LineImage(const std::string& text, int dx = 0, int ground = 200) {
    const int w = kFirstX * 2 + kPitch * static_cast<int>(text.size()), h = 2 * kLineY + 1;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(ground + ((x * 7 + y * 3) % 5) * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char* const* g = Glyph(text[i]);
        const int cx = kFirstX + static_cast<int>(i) * kPitch + dx;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c)
                if (g[r][c] == '#') px[static_cast<size_t>(kLineY - 3 + r) * w + cx - 3 + c] = 40;
    }
    return testsupport::TestImage(w, h, px);
}

// A training set of lines: the first occurrence of a character is its model (window -4..4,
// advance (kPitch, 0)), every later one an instance found by NewVTSInstance.
inline VTS BuildSet(const std::vector<std::string>& lines) {
    VTS set = CreateVTS(2.0, 0.5);
    const FeatureWindow window{-4, -4, 4, -4, -4, 4};
    std::string modelled;
    for (size_t l = 0; l < lines.size(); ++l) {
        testsupport::TestImage img = LineImage(lines[l], static_cast<int>(l % 2));
        VTSIMAGE vi = NewVTSImage(set, img);
        for (size_t i = 0; i < lines[l].size(); ++i) {
            const char name[2] = {lines[l][i], 0};
            double x = kFirstX + static_cast<double>(i) * kPitch + static_cast<double>(l % 2), y = kLineY;
            if (modelled.find(name[0]) == std::string::npos) {
                modelled += name[0];
                VTSMODEL m = NewVTSModel(vi, name, x, y, &window);
                SetModelAdvance(m, kPitch, 0);
            } else {
                VTSINSTANCE inst = nullptr;
                NewVTSInstance(vi, name, 0, &x, &y, &inst);
            }
        }
    }
    return set;
}

// Parameters that learn the drawn glyphs.
inline LearnParameters Parameters() { return testsupport::GlyphParameters(); }

// Owns a training-set handle for a test.
struct SetHandle {
    VTS h = nullptr;
    explicit SetHandle(VTS set) : h(set) {}
    SetHandle(const SetHandle&) = delete;
    SetHandle& operator=(const SetHandle&) = delete;
    ~SetHandle() { ReleaseVts(&h); }
    operator VTS() const { return h; }
};

}  // namespace learntest
