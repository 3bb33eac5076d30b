// varno read: every line of characters in each image, without a hint of where it is.
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <varnoreading.hpp>

#include "Commands.h"
#include "Expectations.h"
#include "ImageInput.h"
#include "Progress.h"
#include "ResultDrawing.h"
#include "ToolError.h"

namespace varnotool {

namespace {

// Holds the options of one read, bound by CLI11 before the callback runs. The trigger is applied
// only when positive, so 0 keeps the classifier's own contrast threshold.
struct ReadArgs {
    std::string model;
    std::vector<std::string> images;
    bool json = false;
    std::string drawDir, expectPath;
    int threads = 1;
    int plane = -1;
    int trigger = 0;
    varno::ReadOptions read;
};

// Holds one image's result, written only by the worker handling that index. A non-empty error
// makes the later pass report it instead of printing lines.
struct ImageOutcome {
    std::string error;
    std::vector<varno::Line> lines;
    double ms = 0;
};

// Accuracy counters, summed over all images only when --expect is given.
struct Tally {
    int lines = 0, linesRight = 0, characters = 0, charactersRight = 0;
};

// Marks misread characters and counts them against the expected lines.
std::vector<DrawnHit> Compare(const std::vector<varno::Line>& lines, const std::vector<std::string>* expected,
                              Tally& tally) {
    std::vector<DrawnHit> hits;
    for (size_t l = 0; l < lines.size() || (expected && l < expected->size()); ++l) {
        std::vector<std::string> want;
        if (expected && l < expected->size()) want = Characters((*expected)[l]);
        if (l < lines.size()) {
            const auto& chars = lines[l].characters;
            for (size_t i = 0; i < chars.size(); ++i) {
                // Without expectations nothing is marked wrong. With them, a character beyond the
                // expected length is wrong too.
                const bool wrong = expected && (i >= want.size() || want[i] != chars[i].name);
                hits.push_back({chars[i].name, chars[i].x, chars[i].y, chars[i].quality, wrong, chars[i].missed});
            }
        }
        // When the image has no expected text, only hits are built and the tally is left
        // untouched.
        if (!expected) continue;
        const std::vector<std::string> got = l < lines.size() ? Characters(lines[l].text) : std::vector<std::string>{};
        ++tally.lines;
        tally.linesRight += got == want;
        tally.characters += static_cast<int>(want.size());
        // Compares by character index. Reading "abd" for "abc" adds 1 line, 0 right lines, 3
        // characters and 2 right characters. A missing read line adds all its expected characters
        // and none right.
        for (size_t i = 0; i < want.size() && i < got.size(); ++i) tally.charactersRight += got[i] == want[i];
    }
    return hits;
}

// Plain output is one PATH<TAB>TEXT line per read line, and nothing for an image with no lines.
// JSON is one compact object per image, with invalid UTF-8 replaced instead of throwing.
void PrintImage(const std::string& path, const ImageOutcome& r, bool json) {
    if (!json) {
        for (const varno::Line& line : r.lines) std::printf("%s\t%s\n", path.c_str(), line.text.c_str());
        return;
    }
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (const varno::Line& line : r.lines) {
        nlohmann::ordered_json chars = nlohmann::ordered_json::array();
        for (const varno::LineCharacter& c : line.characters)
            chars.push_back({{"char", c.name}, {"x", c.x}, {"y", c.y}, {"quality", c.quality},
                             {"correlation", c.correlation}});
        lines.push_back({{"text", line.text}, {"characters", chars}});
    }
    // The ms value is rounded to one decimal: 12.345 becomes 123.45, then 123, then 12.3.
    nlohmann::ordered_json out = {{"image", path}, {"lines", lines}, {"ms", std::round(r.ms * 10) / 10}};
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// Reads the images on the BatchReader's threads into results by index. It then prints and tallies
// on this thread in command-line order, so output order does not depend on thread scheduling.
void RunRead(const ReadArgs& a, RunState& state) {
    varno::Classifier classifier;
    try {
        // A model that cannot be loaded ends the whole command with a ToolError naming the model
        // file, and main reports it.
        classifier = varno::Classifier::load(a.model);
    } catch (const varno::Error& e) {
        throw FileError(a.model, e.message());
    }
    Expectations expectations;
    if (!a.expectPath.empty()) expectations = ReadExpectations(a.expectPath);
    // The trigger is set before the reader is built from the classifier.
    if (a.trigger > 0) classifier.setTrigger(a.trigger);
    const varno::Extent extent = classifier.extent();

    // Sized up front so each worker touches only its own element, without a lock on results.
    std::vector<ImageOutcome> results(a.images.size());
    varno::BatchReader reader(classifier, a.threads);
    Progress progress("reading");
    std::atomic<int> done{0};
    // A single image shows no progress.
    const bool showProgress = a.images.size() > 1;
    // Show updates Progress's state and needs the counts in order, so its calls are serialised.
    std::mutex progressMutex;
    // ToolError and varno::Error are caught per image and stored, so one bad image does not stop
    // the others.
    reader.forEach(a.images.size(), [&](const varno::Classifier& copy, size_t i) {
        ImageOutcome& r = results[i];
        try {
            const varno::Image image = LoadGrey(a.images[i], a.plane);
            const auto t0 = std::chrono::steady_clock::now();
            r.lines = varno::readLines(copy, image, a.read);
            r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (!a.drawDir.empty()) {
                // Drawing only needs the hits. The accuracy is tallied once per image later, on
                // the main thread.
                Tally ignored;
                DrawHits(a.drawDir, a.images[i], image, extent,
                         Compare(r.lines, ExpectedFor(expectations, a.images[i]), ignored));
            }
        } catch (const ToolError& e) {
            r.error = e.what();
        } catch (const varno::Error& e) {
            r.error = a.images[i] + ": " + e.message();
        }
        if (showProgress) {
            std::lock_guard<std::mutex> lock(progressMutex);
            progress.Show(++done, static_cast<int>(a.images.size()));
        }
    });
    // Ends an in-place bar with a newline before the results go to stdout.
    progress.Finish();

    Tally tally;
    for (size_t i = 0; i < results.size(); ++i) {
        // A failed image prints nothing on stdout, and Fail makes the exit code 2.
        if (!results[i].error.empty()) {
            state.Fail(results[i].error);
            continue;
        }
        // An image counts as found when it yields at least one line.
        if (!results[i].lines.empty()) state.Found();
        PrintImage(a.images[i], results[i], a.json);
        if (!a.expectPath.empty()) Compare(results[i].lines, ExpectedFor(expectations, a.images[i]), tally);
    }
    if (!a.expectPath.empty()) {
        // A zero character count prints 0.0% instead of dividing by zero.
        std::fprintf(stderr, "accuracy: %d of %d lines right, %d of %d characters right (%.1f%%)\n", tally.linesRight,
                     tally.lines, tally.charactersRight, tally.characters,
                     tally.characters ? 100.0 * tally.charactersRight / tally.characters : 0.0);
    }
}

}  // namespace

void AddReadCommand(CLI::App& app, RunState& state) {
    // Shared with the callback so the option fields bound here outlive this function until parsing
    // runs the callback.
    auto args = std::make_shared<ReadArgs>();
    CLI::App* c = app.add_subcommand("read", "Read every line of characters in images (no hint of where it is)");
    c->add_option("MODEL", args->model, "the classifier (.clf)")->required();
    c->add_option("IMAGE", args->images, "images to read")->required();
    c->add_flag("--json", args->json, "one JSON object per image: image, lines (text, characters), ms");
    c->add_option("--draw", args->drawDir, "write a PNG per image with every character's box, name and quality");
    c->add_option("--expect", args->expectPath, "PATH<TAB>TEXT lines: draw misreads in red, print the accuracy");
    c->add_option("--threads", args->threads, "read on N threads")->capture_default_str()->check(CLI::Range(1, 256));
    c->add_option("--plane", args->plane, "read this plane of colour images instead of their luminance");
    c->add_option("--trigger", args->trigger, "read with this contrast threshold instead of the classifier's");
    c->add_option("--density", args->read.density, "search density, 1..1000")->capture_default_str();
    c->add_option("--max-missed", args->read.maxMissed, "unreadable characters in a row before a line ends")
        ->capture_default_str();
    c->add_option("--min-characters", args->read.minCharacters, "shorter lines are dropped")->capture_default_str();
    c->footer("Example:\n  varno read digits.clf photos/*.jpg --json --draw found/");
    // Runs after this subcommand's options are parsed. A ToolError from RunRead propagates out of
    // app.parse to main.
    c->callback([args, &state] { RunRead(*args, state); });
}

}  // namespace varnotool
