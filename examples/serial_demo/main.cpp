// serial_demo: the library's main road end to end.
//
// For each of two fonts it renders lines of serial-number-like strings (A-Z, 0-9) as a camera
// would see them, builds a training set from a few lines through the training-set exports, learns
// a classifier (a progress bar shows the learning run), writes both to files, reads a separate set
// of clean and noisy test lines with ReadToken, and prints line accuracy, character accuracy and
// time per line. It also writes a picture of one test line with the characters found.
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
#include "LineReader.h"
#include "LineRenderer.h"
#include "ResultPicture.h"
#include "TrainingSetBuilder.h"
#include "VarnoZLC.h"

namespace {

using namespace demo;

constexpr int kPixelSize = 28;
constexpr int kCopiesPerCharacter = 12;  // occurrences of every character in the training lines
constexpr size_t kLineLength = 18;       // characters per training line (24 lines)
constexpr int kTestLines = 200;          // per condition
constexpr int kTestLength = 10;
constexpr int kReadingTrigger = 4;

struct FontChoice {
    const char* label;
    std::vector<std::string> candidates;
};

// ---- progress bar ----------------------------------------------------------------------------------

struct Progress {
    bool terminal = false;
    int lastShown = -1;
};

int ShowProgress(void* context, VTSINSTANCE instance, int32_t count, int32_t correct, int32_t processed) {
    auto& p = *static_cast<Progress*>(context);
    const int done = instance ? processed + 1 : processed;  // the instance about to be learnt counts
    constexpr int kWidth = 36;
    const int filled = count > 0 ? done * kWidth / count : kWidth;
    if (!p.terminal) {
        const int quarter = count > 0 ? done * 4 / count : 4;
        if (quarter == p.lastShown) return 0;
        p.lastShown = quarter;
    }
    std::printf("%s  learning [%s%s] %3d/%d instances, %d already found%s", p.terminal ? "\r" : "",
                std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(), done, count, correct,
                p.terminal ? "" : "\n");
    std::fflush(stdout);
    return 0;  // never stop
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
    VTS set = BuildTrainingSet(training, cell, summary);
    if (!set) {
        std::printf("building the training set failed: %s\n", LastErrorText().c_str());
        return false;
    }
    std::printf("  training set: %d lines, %d models, %d instances (%d occurrences refused)\n", summary.images,
                summary.models, summary.instances, summary.refused);

    LearnParameters params{};
    params.PositionTolerance = 2;
    params.SearchDensity = 1000;
    params.Trigger = 12;
    params.MaxEnsembleSize = 8;
    params.MaxExitAttachments = 4;
    params.FeaturesPerClass = 50;
    Progress progress;
    progress.terminal = isatty(STDOUT_FILENO) != 0;
    params.CallbackContext = &progress;
    params.ProgressCallback = &ShowProgress;
    CLF clf = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    const bool learnt = LearnCLFFromVTS(set, choice.label, &params, &clf) != 0;
    const double learnSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (progress.terminal) std::printf("\n");
    if (!learnt) {
        std::printf("learning failed\n");
        ReleaseVts(&set);
        return false;
    }
    std::printf("  learnt in %.1f s (%d classes)\n", learnSeconds, NumCLFModels(clf));

    // Features were chosen with a contrast of at least 12 grey values; reading accepts contrasts
    // down to 4, which keeps faint strokes of noisy lines without misreading clean ones.
    SetCLFTrigger(clf, kReadingTrigger);

    const std::string stem = (outDir / choice.label).string();
    if (!WriteVTSFile(set, (stem + ".vts").c_str()) || !WriteCLFFile(clf, (stem + ".clf").c_str()))
        std::printf("  writing files failed: %s\n", LastErrorText().c_str());
    else
        std::printf("  wrote %s.vts and %s.clf\n", stem.c_str(), stem.c_str());

    // The classifier file read back must read every test line exactly as the learnt one does.
    CLF loaded = nullptr;
    if (!LoadCLFFile((stem + ".clf").c_str(), &loaded))
        std::printf("  reading the classifier file failed: %s\n", LastErrorText().c_str());
    int sameAsLoaded = 0, compared = 0;

    std::mt19937 testRng(777u + static_cast<unsigned>(rows.size()));
    for (bool noisy : {false, true}) {
        Row row{choice.label, noisy ? "noisy" : "clean", {}, {}};
        for (int i = 0; i < kTestLines; ++i) {
            const RenderedLine line =
                RenderLine(font, RandomSerial(testRng, kTestLength), RandomDistortion(testRng, noisy), testRng);
            IMG img = LineImage(line);
            const ReadingAreas areas = AreasForLine(cell, line);
            const ReadOutcome read = ReadLine(clf, img, areas);
            Score& s = row.score;
            ++s.lines;
            s.linesRight += read.ran && read.token == line.text;
            s.characters += static_cast<int>(line.text.size());
            s.charactersRight += MatchingCharacters(line.text, read.token);
            s.seconds += read.seconds;
            if (read.token != line.text && row.misreads.size() < 3)
                row.misreads.push_back(line.text + " -> " + (read.ran ? read.token : std::string("(failed)")));
            if (loaded) {
                ++compared;
                const ReadOutcome again = ReadLine(loaded, img, areas);
                sameAsLoaded += again.ran == read.ran && again.token == read.token;
            }
            if (writePicture && !noisy && i == 0) {
                const std::string png = (outDir / "read_line.png").string();
                if (WriteResultPicture(png, font, cell, line, LocateCharacters(clf, img, areas)))
                    std::printf("  picture of a read line: %s (read \"%s\")\n", png.c_str(), read.token.c_str());
            }
            ReleaseHandle(&img);
        }
        rows.push_back(row);
    }
    if (loaded)
        std::printf("  classifier read back from %s.clf: same tokens on %d of %d test lines\n", stem.c_str(),
                    sameAsLoaded, compared);
    ReleaseClf(&loaded);
    ReleaseClf(&clf);
    ReleaseVts(&set);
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
    } catch (const std::exception& e) {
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
