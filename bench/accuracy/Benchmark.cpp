/*
 * Builds the benchmark's inputs: the installed fonts, the four variants, repeatable line sets, the
 * training lines, the character window and the augmentation settings, and from these a learnt
 * classifier. MakeLines and TrainingLines seed one generator from font, variant and set, and use
 * it in turn for the text, the conditions and the render. LearnFrom marks each rendered character
 * at its reference point inside CharacterWindow and passes the marks to varno::learn.
 */
#include "Benchmark.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace accuracy {

// Keeps the listed order and drops any font whose file is absent, so the result is empty on a
// machine with neither font.
std::vector<FontChoice> BenchmarkFonts() {
    const std::vector<FontChoice> all = {{"OCR-B", "/usr/share/fonts/opentype/ocr-b/OCRB.otf"},
                                         {"DejaVuSansMono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}};
    std::vector<FontChoice> found;
    for (const FontChoice& f : all)
        if (std::filesystem::exists(f.path)) found.push_back(f);
    return found;
}

const std::vector<Variant>& BenchmarkVariants() {
    static const std::vector<Variant> v = {
        {"clean", false, false}, {"hard", true, false}, {"scaled-clean", false, true}, {"scaled-hard", true, true}};
    return v;
}

namespace {

// Hashes the label, a slash and the variant name byte by byte (xor, then multiply), then adds
// 1000003 per set index. For example, Test adds 2000006, so training, tuning and test lines of one
// font and variant come from different seeds.
unsigned Seed(const FontChoice& font, const std::string& variant, LineSet set) {
    unsigned h = 2166136261u;
    for (char c : font.label + "/" + variant) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h + 1000003u * static_cast<unsigned>(set);
}

}  // namespace

std::vector<PrintedLine> MakeLines(PrintRenderer& r, const FontChoice& font, const Variant& v, LineSet set, int count) {
    // The one generator feeds text, conditions and render in that order, so changing any of these
    // draws changes every later line of the set.
    std::mt19937 rng(Seed(font, v.name, set));
    std::vector<PrintedLine> lines;
    for (int i = 0; i < count; ++i) {
        const std::string text = DrawText(rng);
        const PrintConditions c = DrawConditions(v, rng);
        lines.push_back(r.Render(text, c, rng));
    }
    return lines;
}

std::vector<PrintedLine> TrainingLines(PrintRenderer& r, const FontChoice& font, bool hard) {
    // Seeded only by "clean" or "hard", so scaled variants learn from the same lines as their
    // unscaled partners.
    std::mt19937 rng(Seed(font, hard ? "hard" : "clean", LineSet::Training));
    std::string all;
    for (int k = 0; k < 3; ++k) all += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Three copies of the 36 characters give 108, so each character is printed exactly three
    // times.
    std::shuffle(all.begin(), all.end(), rng);  // 108 characters: 10 lines of 10 or 11
    const Variant v{hard ? "hard" : "clean", hard, false};
    std::vector<PrintedLine> lines;
    size_t at = 0;
    for (int i = 0; i < 10; ++i) {
        // Eight lines of 11 and two of 10 use all 108 characters; other lengths must still sum to
        // 108.
        const size_t n = i < 8 ? 11 : 10;
        lines.push_back(r.Render(all.substr(at, n), DrawConditions(v, rng), rng));
        at += n;
    }
    return lines;
}

varno::Window CharacterWindow(const PrintRenderer& r) {
    // Example: Advance 14.4 and CapHeight 24 give adv 14 and half 12, so the window is x from -7
    // to 6 and y from -15 to 14 around the reference point.
    const double adv = std::round(r.Advance()), half = std::round(r.CapHeight() / 2.0);
    const double left = -std::floor(adv / 2.0);
    return varno::Window{left, -half - 3.0, left + adv - 1.0, std::round(r.CapHeight()) - half + 2.0};
}

varno::Image LineImage(const PrintedLine& line) {
    varno::Image img = varno::Image::create(kImageWidth, kImageHeight);
    img.fromBuffer(line.pixels.data(), kImageWidth);
    return img;
}

varno::Augmentation AugmentationSetting(const std::string& name) {
    varno::Augmentation a;
    // Any other unrecognised name still gets six copies but no kind of change.
    if (name == "none") return a;
    a.copies = 6;
    const bool all = name == "all";
    if (all || name == "blur") a.blur = 0.6;
    if (all || name == "noise") a.noise = 8.0;
    if (all || name == "contrast") a.contrast = 0.3;
    if (all || name == "geometry") {
        a.shift = 0.5;
        a.scale = 0.04;
        a.angleDegrees = 1.5;
    }
    return a;
}

varno::Classifier LearnFrom(const PrintRenderer& r, const std::vector<PrintedLine>& lines, const varno::Augmentation& a) {
    varno::TrainingSet set;
    const varno::Window window = CharacterWindow(r);
    for (const PrintedLine& line : lines) {
        std::vector<varno::Mark> marks;
        for (size_t i = 0; i < line.text.size(); ++i)
            marks.push_back(varno::Mark{std::string(1, line.text[i]), line.refX[i], line.refY[i]});
        // The advance is rounded just as in CharacterWindow.
        varno::addMarkedImage(set, LineImage(line), marks, window, std::round(r.Advance()), 0.0, a);
    }
    return varno::learn(set);
}

}  // namespace accuracy
