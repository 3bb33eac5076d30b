// varno info: what a training set (.vts) or a classifier (.clf) holds.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "MarkSources.h"
#include "ToolError.h"

namespace varnotool {

namespace {

using json = nlohmann::ordered_json;

json ExtentJson(const varno::Extent& e) {
    return {{"left", e.left}, {"top", e.top}, {"right", e.right}, {"bottom", e.bottom}};
}

// The lock from set.lock() is held until the function returns, covering every read of the set
// below.
json SetInfo(const varno::TrainingSet& set) {
    auto lock = set.lock();
    json models = json::array();
    for (const varno::TrainingModel& m : set.models()) {
        const varno::Window w = m.window();
        // The advance pair is written as a two-element JSON array.
        const auto [dx, dy] = m.advance();
        models.push_back({{"name", m.name()},
                          {"instances", m.instanceCount()},
                          {"window", {{"left", w.left}, {"top", w.top}, {"right", w.right}, {"bottom", w.bottom}}},
                          {"advance", {dx, dy}}});
    }
    const auto [radius, plausibility] = set.correlationParameters();
    // ordered_json keeps keys in insertion order, so the text output lists them in this order.
    // Here "classes" is a plain count, unlike the classifier's array.
    return {{"kind", "training set"},   {"images", set.imageCount()},     {"classes", set.classCount()},
            {"models", models},         {"instances", set.instanceCount()}, {"extent", ExtentJson(set.extent())},
            {"comment", set.comment()}, {"correlationRadius", radius},    {"plausibility", plausibility}};
}

json ClassifierInfo(const varno::Classifier& c) {
    json classes = json::array();
    for (const varno::ClassInfo& k : c.classes())
        classes.push_back({{"name", k.name}, {"advance", {k.advanceX, k.advanceY}}});
    const varno::LearnOptions p = c.learnOptions();
    json parameters = {{"positionTolerance", p.positionTolerance}, {"searchDensity", p.searchDensity},
                       {"trigger", p.trigger},                     {"maxEnsembleSize", p.maxEnsembleSize},
                       {"maxExitAttachments", p.maxExitAttachments}, {"featuresPerClass", p.featuresPerClass}};
    return {{"kind", "classifier"},
            {"classes", classes},
            {"bytes", c.toBytes().size()},
            {"parameters", parameters},
            {"trigger", c.trigger()},
            {"threshold", c.threshold()},
            {"qualityType", c.qualityType() == varno::QualityType::Correlation ? "correlation" : "contrast"},
            {"extent", ExtentJson(c.extent())},
            {"trainingSet", c.trainingSetName()},
            {"created", c.creationDate()},
            {"comment", c.comment()}};
}

// Prints the kind on the first line and every other key indented below it. "models" and "classes"
// arrays give a count, then one line per entry: its name first, then its other fields as compact
// JSON. Strings are printed unquoted and other values as JSON.
void PrintText(const std::string& path, const json& info) {
    std::printf("%s: %s\n", path.c_str(), info["kind"].get<std::string>().c_str());
    for (const auto& [key, value] : info.items()) {
        if (key == "kind") continue;
        if (key == "models" || key == "classes") {
            // The training set's "classes" is a number and is printed as it is.
            if (value.is_number()) {
                std::printf("  %s: %s\n", key.c_str(), value.dump().c_str());
                continue;
            }
            std::printf("  %s: %zu\n", key.c_str(), value.size());
            for (const json& m : value) {
                std::printf("    %s", m["name"].get<std::string>().c_str());
                for (const auto& [k, v] : m.items())
                    if (k != "name") std::printf("  %s %s", k.c_str(), v.dump().c_str());
                std::printf("\n");
            }
            continue;
        }
        std::printf("  %s: %s\n", key.c_str(), value.is_string() ? value.get<std::string>().c_str() : value.dump().c_str());
    }
}

// IsTrainingSetFile picks the file kind, and anything else is loaded as a classifier. Loading or
// reading errors are reported against the path.
void RunInfo(const std::string& path, bool asJson, RunState& state) {
    json info;
    try {
        info = IsTrainingSetFile(path) ? SetInfo(varno::TrainingSet::load(path))
                                       : ClassifierInfo(varno::Classifier::load(path));
    } catch (const varno::Error& e) {
        throw FileError(path, e.message());
    }
    // One compact line, with invalid UTF-8 replaced instead of throwing.
    if (asJson) std::printf("%s\n", info.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    else PrintText(path, info);
    // Any file shown marks the run as found.
    state.Found();
}

}  // namespace

// path and asJson are separate shared_ptrs, each copied into the callback so that CLI11's bindings
// stay valid.
void AddInfoCommand(CLI::App& app, RunState& state) {
    auto path = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    CLI::App* c = app.add_subcommand("info", "Show what a training set (.vts) or classifier (.clf) holds");
    c->add_option("FILE", *path, "a .vts or .clf file")->required();
    c->add_flag("--json", *asJson, "as one JSON object");
    c->footer("Example:\n  varno info digits.clf --json");
    c->callback([path, asJson, &state] { RunInfo(*path, *asJson, state); });
}

}  // namespace varnotool
