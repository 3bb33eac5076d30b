// serial_demo: the library's main road end to end, on the C++ API.
//
// For each of two fonts it renders lines of serial-number-like strings (A-Z, 0-9) as a camera
// would see them, builds a training set from a few lines, learns a classifier (a progress bar shows
// the learning run), writes both to files, finds and reads every line of a separate set of clean
// and noisy test pictures without being told where the line is (varno::readLines), and prints
// line accuracy, character accuracy and time per line. It also writes a picture of one test line
// with the characters found.
//
// Usage: serial_demo [output-folder]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FontRasterizer.h"
#include "LineRenderer.h"
#include "ResultPicture.h"
#include "TrainingSetBuilder.h"
#include "varnoreading.hpp"

namespace {

using namespace demo;

constexpr int kPixelSize = 28;
constexpr int kCopiesPerCharacter = 12;  // occurrences of every character in the training lines
constexpr size_t kLineLength = 18;       // characters per training line (24 lines)
constexpr int kTestLines = 200;          // per condition
constexpr int kTestLength = 10;

struct FontChoice {
    const char* label;
    std::vector<std::string> candidates;
};

// A progress bar on a terminal, a line per quarter otherwise.
bool ShowProgress(const varno::LearnProgress& p, bool terminal, int& lastShown) {
    constexpr int kWidth = 36;
    const int done = p.processedCount, count = p.instanceCount;
    const int filled = count > 0 ? done * kWidth / count : kWidth;
    if (!terminal) {
        const int quarter = count > 0 ? done * 4 / count : 4;
        if (quarter == lastShown) return true;
        lastShown = quarter;
    }
    std::printf("%s  learning [%s%s] %3d/%d instances, %d already found%s", terminal ? "\r" : "",
                std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(), done, count,
                p.correctCount, terminal ? "" : "\n");
    std::fflush(stdout);
    return true;  // never cancel
}

// ---- lines -----------------------------------------------------------------------------------------

std::vector<std::string> TrainingTexts(std::mt19937& rng) {
    std::string all;
    for (int k = 0; k < kCopiesPerCharacter; ++k) all += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::shuffle(all.begin(), all.end(), rng);
    std::vector<std::string> texts;
    const size_t per = kLineLength;
    for (size_t i = 0; i < all.size(); i += per) texts.push_back(all.substr(i, per));
    return texts;
}

struct Score {
    int lines = 0, linesRight = 0;
    int characters = 0, charactersRight = 0;
    double seconds = 0.0;
};

// Characters right: position by position, missing or extra ones counting as wrong.
int MatchingCharacters(const std::string& expected, const std::string& read) {
    int right = 0;
    for (size_t i = 0; i < expected.size() && i < read.size(); ++i) right += expected[i] == read[i];
    return right;
}

struct Row {
    std::string font, condition;
    Score score;
    std::vector<std::string> misreads;  // a few "expected -> read" examples
};

// What readLines found in a test picture: one line is the expected answer.
std::string TextOf(const std::vector<varno::Line>& lines) {
    std::string t;
    for (const varno::Line& l : lines) t += (t.empty() ? "" : " / ") + l.text;
    return t;
}

bool RunFont(const FontChoice& choice, const std::filesystem::path& outDir, std::vector<Row>& rows,
             bool writePicture) {
    const std::string path = FindFontFile(choice.candidates);
    if (path.empty()) {
        std::printf("%s: no font file found, skipped\n", choice.label);
        return true;
    }
    FontRasterizer font(path, kPixelSize);
    const CellGeometry cell = CharacterCell(font);
    std::printf("\n== %s (%s, %d px, cell %dx%d)\n", choice.label, path.c_str(), kPixelSize, cell.advance,
                cell.bottom - cell.top + 1);

    std::mt19937 rng(20261213u);
    std::vector<RenderedLine> training;
    int t = 0;
    for (const std::string& text : TrainingTexts(rng))
        training.push_back(RenderLine(font, text, RandomDistortion(rng, (t++ % 2) == 1), rng));
    TrainingSetSummary summary;
    const varno::TrainingSet set = BuildTrainingSet(training, cell, summary);
    std::printf("  training set: %d lines, %d models, %d instances (%d occurrences refused)\n", summary.images,
                summary.models, summary.instances, summary.refused);

    // The default options are the ones this demo's lines need.
    varno::LearnOptions options;
    options.name = choice.label;
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    int lastShown = -1;
    options.progress = [&](const varno::LearnProgress& p) { return ShowProgress(p, terminal, lastShown); };
    const auto t0 = std::chrono::steady_clock::now();
    const varno::Classifier clf = varno::learn(set, options);
    const double learnSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (terminal) std::printf("\n");
    std::printf("  learnt in %.1f s (%d classes)\n", learnSeconds, clf.classCount());

    const std::string stem = (outDir / choice.label).string();
    set.save(stem + ".vts");
    clf.save(stem + ".clf");
    std::printf("  wrote %s.vts and %s.clf\n", stem.c_str(), stem.c_str());
    // The classifier file read back must read every test line exactly as the learnt one does.
    const varno::Classifier loaded = varno::Classifier::load(stem + ".clf");
    int sameAsLoaded = 0, compared = 0;

    std::mt19937 testRng(777u + static_cast<unsigned>(rows.size()));
    for (bool noisy : {false, true}) {
        Row row{choice.label, noisy ? "noisy" : "clean", {}, {}};
        for (int i = 0; i < kTestLines; ++i) {
            const RenderedLine line =
                RenderLine(font, RandomSerial(testRng, kTestLength), RandomDistortion(testRng, noisy), testRng);
            const varno::Image img = LineImage(line);
            const auto r0 = std::chrono::steady_clock::now();
            const std::vector<varno::Line> found = varno::readLines(clf, img);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
            const std::string read = TextOf(found);
            Score& s = row.score;
            ++s.lines;
            s.linesRight += read == line.text;
            s.characters += static_cast<int>(line.text.size());
            s.charactersRight += MatchingCharacters(line.text, found.empty() ? "" : found[0].text);
            s.seconds += seconds;
            if (read != line.text && row.misreads.size() < 3)
                row.misreads.push_back(line.text + " -> " + (read.empty() ? std::string("(nothing)") : read));
            ++compared;
            sameAsLoaded += TextOf(varno::readLines(loaded, img)) == read;
            if (writePicture && !noisy && i == 0 && !found.empty()) {
                const std::string png = (outDir / "read_line.png").string();
                WriteResultPicture(png, font, cell, line, found[0].characters);
                std::printf("  picture of a read line: %s (read \"%s\")\n", png.c_str(), read.c_str());
            }
        }
        rows.push_back(row);
    }
    std::printf("  classifier read back from %s.clf: same lines on %d of %d test pictures\n", stem.c_str(),
                sameAsLoaded, compared);
    return sameAsLoaded == compared;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path outDir = argc > 1 ? argv[1] : "demo-output";
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    const std::vector<FontChoice> fonts = {
        {"OCR-B", {"/usr/share/fonts/opentype/ocr-b/OCRB.otf", "/usr/share/fonts/truetype/ocr-b/OCRB.ttf"}},
        {"DejaVuSansMono", {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}},
    };
    std::vector<Row> rows;
    bool ok = true;
    bool picture = true;
    try {
        for (const FontChoice& f : fonts) {
            ok = RunFont(f, outDir, rows, picture) && ok;
            picture = false;
        }
    } catch (const std::exception& e) {  // varno::Error names the function and the report
        std::printf("serial_demo: %s\n", e.what());
        return 1;
    }
    std::printf("\n%-16s %-7s %6s %14s %16s %14s\n", "font", "lines", "count", "line accuracy",
                "char accuracy", "ms per line");
    for (const Row& r : rows) {
        const Score& s = r.score;
        std::printf("%-16s %-7s %6d %13.1f%% %15.2f%% %14.3f\n", r.font.c_str(), r.condition.c_str(), s.lines,
                    100.0 * s.linesRight / std::max(1, s.lines), 100.0 * s.charactersRight / std::max(1, s.characters),
                    1000.0 * s.seconds / std::max(1, s.lines));
    }
    for (const Row& r : rows)
        for (const std::string& m : r.misreads) std::printf("  misread (%s, %s): %s\n", r.font.c_str(), r.condition.c_str(), m.c_str());
    return ok ? 0 : 1;
}
