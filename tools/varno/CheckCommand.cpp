// varno check: the training-set checks of the library; lists positions where a model correlates
// well but no instance is marked (a forgotten or wrong mark).
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "ResultDrawing.h"
#include "ToolError.h"

namespace varnotool {

namespace {

struct CheckArgs {
    std::string set;
    double threshold = 0.8;
    int density = 1000;
    bool json = false;
    std::string drawDir;
};

// Loads the set and runs its check, reporting library errors against the set's path. Each suspect
// is printed as it comes, with a 1-based image number, and is also collected under its 0-based
// image index for drawing.
void RunCheck(const CheckArgs& a, RunState& state) {
    varno::TrainingSet set;
    std::vector<varno::Hit> suspects;
    try {
        set = varno::TrainingSet::load(a.set);
        suspects = set.check(a.threshold, a.density);
    } catch (const varno::Error& e) {
        throw FileError(a.set, e.message());
    }
    std::map<int, std::vector<DrawnHit>> byImage;
    for (const varno::Hit& h : suspects) {
        if (a.json) {
            // dump(-1) gives one line per object, and the replace handler writes invalid UTF-8 in
            // a name as a replacement character instead of throwing.
            nlohmann::ordered_json j = {{"image", h.tag + 1}, {"name", h.name}, {"x", h.x}, {"y", h.y}, {"quality", h.quality}};
            std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        } else {
            std::printf("%s\timage %d\t%s\t%.2f\t%.2f\t%.3f\tno instance marked here\n", a.set.c_str(), h.tag + 1,
                        h.name.c_str(), h.x, h.y, h.quality);
        }
        byImage[h.tag].push_back({h.name, h.x, h.y, h.quality, true, false});
    }
    // Any suspect marks the run as found, which the help text ties to exit status 0.
    if (!suspects.empty()) state.Found();
    // One PNG per image that has suspects, in ascending image order because byImage is a std::map.
    if (!a.drawDir.empty()) {
        const varno::Extent extent = set.extent();
        for (const auto& [index, hits] : byImage)
            DrawHits(a.drawDir, "image_" + std::to_string(index + 1), set.image(index).image(), extent, hits);
    }
    std::fprintf(stderr, "%s: %zu suspect position(s)\n", a.set.c_str(), suspects.size());
}

}  // namespace

// The arguments live in a shared_ptr that the callback copies, so the fields CLI11 fills at parse
// time outlive this function. state is captured by reference and must outlive the app.
void AddCheckCommand(CLI::App& app, RunState& state) {
    auto args = std::make_shared<CheckArgs>();
    CLI::App* c = app.add_subcommand("check", "List suspect positions of a training set (exit 0 when any)");
    c->add_option("SET", args->set, "the training set (.vts)")->required();
    c->add_option("--threshold", args->threshold, "correlation from which a position is suspect")->capture_default_str();
    c->add_option("--density", args->density, "search density, 1..1000")->capture_default_str();
    c->add_flag("--json", args->json, "one JSON object per suspect position");
    c->add_option("--draw", args->drawDir, "write a PNG per image with the suspect positions in red");
    c->footer("Example:\n  varno check digits.vts --draw suspects/");
    c->callback([args, &state] { RunCheck(*args, state); });
}

}  // namespace varnotool
