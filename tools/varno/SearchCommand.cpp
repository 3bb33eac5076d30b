// varno search: the best position, or every accepted one, of a classifier's classes per image.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "ImageInput.h"
#include "ResultDrawing.h"
#include "ToolError.h"

namespace varnotool {

namespace {

// Holds the options of one search. An unset threshold keeps the classifier's own, and search
// carries density, locality and max results to the library.
struct SearchArgs {
    std::string model;
    std::vector<std::string> images;
    bool all = false, json = false;
    std::optional<double> threshold;
    std::string drawDir;
    int plane = -1;
    varno::SearchOptions search;
};

// Searches the images one after another on this thread, printing each image's result before the
// next is loaded. A failing image is reported, and the loop goes on.
void RunSearch(const SearchArgs& a, RunState& state) {
    varno::Classifier classifier;
    try {
        classifier = varno::Classifier::load(a.model);
    } catch (const varno::Error& e) {
        throw FileError(a.model, e.message());
    }
    // Applied once before the loop, so every image is searched with the same threshold.
    if (a.threshold) classifier.setThreshold(*a.threshold);
    const varno::Extent extent = classifier.extent();
    for (const std::string& path : a.images) {
        try {
            const varno::Image image = LoadGrey(path, a.plane);
            const auto t0 = std::chrono::steady_clock::now();
            std::vector<varno::Hit> hits;
            // --all returns every accepted position. Otherwise the best one, if any, becomes a
            // one-element list, so printing and drawing share one path.
            if (a.all) {
                hits = classifier.searchAll(image, a.search);
            } else if (auto best = classifier.search(image, a.search)) {
                hits.push_back(*best);
            }
            // The time covers only the search, not loading the image or printing.
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            // One image with a hit is enough to make the exit code 0, unless something failed.
            if (!hits.empty()) state.Found();
            if (a.json) {
                nlohmann::ordered_json list = nlohmann::ordered_json::array();
                for (const varno::Hit& h : hits)
                    list.push_back({{"name", h.name}, {"x", h.x}, {"y", h.y}, {"quality", h.quality}});
                nlohmann::ordered_json out = {{"image", path}, {"hits", list}, {"ms", std::round(ms * 10) / 10}};
                std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
            } else {
                // Tab-separated, with positions to two decimals and quality to three. An image
                // with no hits prints nothing.
                for (const varno::Hit& h : hits)
                    std::printf("%s\t%s\t%.2f\t%.2f\t%.3f\n", path.c_str(), h.name.c_str(), h.x, h.y, h.quality);
            }
            if (!a.drawDir.empty()) {
                std::vector<DrawnHit> drawn;
                // Search hits are never marked wrong or missed, so every box is drawn green.
                for (const varno::Hit& h : hits) drawn.push_back({h.name, h.x, h.y, h.quality});
                DrawHits(a.drawDir, path, image, extent, drawn);
            }
        } catch (const ToolError& e) {
            state.Fail(e.what());
        } catch (const varno::Error& e) {
            // Library errors do not name the file, so the path is prefixed to give the FILE: form.
            state.Fail(path + ": " + e.message());
        }
    }
}

}  // namespace

void AddSearchCommand(CLI::App& app, RunState& state) {
    // Shared with the callback so the fields bound below live until parsing runs it.
    auto args = std::make_shared<SearchArgs>();
    CLI::App* c = app.add_subcommand("search", "Find the best position (or every accepted one) in images");
    c->add_option("MODEL", args->model, "the classifier (.clf)")->required();
    c->add_option("IMAGE", args->images, "images to search")->required();
    c->add_flag("--all", args->all, "every accepted position instead of the best");
    c->add_option("--density", args->search.density, "search density, 1..1000")->capture_default_str();
    c->add_option("--threshold", args->threshold, "quality a position needs (the classifier's own by default)");
    c->add_option("--locality", args->search.locality, "--all: results closer than this (pixels) are thinned")
        ->capture_default_str();
    c->add_option("--max-results", args->search.maxResults, "--all: at most this many per image")->capture_default_str();
    c->add_flag("--json", args->json, "one JSON object per image: image, hits (name, x, y, quality), ms");
    c->add_option("--draw", args->drawDir, "write a PNG per image with every hit's box, name and quality");
    c->add_option("--plane", args->plane, "search this plane of colour images instead of their luminance");
    c->footer("Example:\n  varno search parts.clf camera/*.png --all --json");
    c->callback([args, &state] { RunSearch(*args, state); });
}

}  // namespace varnotool
