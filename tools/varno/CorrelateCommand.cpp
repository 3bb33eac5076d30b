// varno correlate: where a template image matches an image best (or everywhere above a threshold).
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "ImageInput.h"
#include "ToolError.h"

namespace varnotool {

namespace {

struct CorrelateArgs {
    std::string image, templ;
    bool all = false, json = false, subPixel = false;
    int plane = -1;
    varno::CorrelationOptions options;
};

// Both images are loaded with the same plane choice, so --plane applies to the template too.
// Library errors during matching are reported against the searched image's path.
void RunCorrelate(const CorrelateArgs& a, RunState& state) {
    const varno::Image image = LoadGrey(a.image, a.plane);
    const varno::Image templ = LoadGrey(a.templ, a.plane);
    std::vector<varno::CorrelationMatch> matches;
    varno::CorrelationOptions o = a.options;
    o.subPixel = a.subPixel;
    try {
        if (a.all) {
            // Each hit becomes a match, its quality becoming the correlation.
            for (const varno::Hit& h : varno::correlateAll(image, templ, o)) matches.push_back({h.quality, h.x, h.y});
        } else {
            varno::CorrelationMatch m = varno::correlate(image, templ, o);
            // A best match with a correlation of 0 or below counts as none, so nothing is printed
            // and the run is not marked found.
            if (m.correlation > 0) matches.push_back(m);
        }
    } catch (const varno::Error& e) {
        throw FileError(a.image, e.message());
    }
    // Each match goes out either as one compact JSON line or as a tab-separated line, with the
    // position to two decimals and the correlation to three.
    for (const varno::CorrelationMatch& m : matches) {
        if (a.json) {
            nlohmann::ordered_json j = {{"image", a.image}, {"x", m.x}, {"y", m.y}, {"correlation", m.correlation}};
            std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        } else {
            std::printf("%s\t%.2f\t%.2f\t%.3f\n", a.image.c_str(), m.x, m.y, m.correlation);
        }
    }
    if (!matches.empty()) state.Found();
}

}  // namespace

// Threshold and density are written straight into the options struct that RunCorrelate copies.
// --subpixel goes to a separate field that is copied in at run time. The shared_ptr keeps all of
// them alive for the callback.
void AddCorrelateCommand(CLI::App& app, RunState& state) {
    auto args = std::make_shared<CorrelateArgs>();
    CLI::App* c = app.add_subcommand("correlate", "Find a template image in an image by correlation");
    c->add_option("IMAGE", args->image, "the image to search")->required();
    c->add_option("TEMPLATE", args->templ, "the template image (its origin is its top-left pixel)")->required();
    c->add_flag("--all", args->all, "every position above --threshold instead of the best");
    c->add_option("--threshold", args->options.threshold, "--all: correlation a position needs")->capture_default_str();
    c->add_option("--density", args->options.density, "search density, 1..1000")->capture_default_str();
    c->add_flag("--subpixel", args->subPixel, "refine the best position to a fraction of a pixel");
    c->add_flag("--json", args->json, "one JSON object per match");
    c->add_option("--plane", args->plane, "use this plane of colour images instead of their luminance");
    c->footer("Example:\n  varno correlate board.png screw.png --all --threshold 0.9");
    c->callback([args, &state] { RunCorrelate(*args, state); });
}

}  // namespace varnotool
