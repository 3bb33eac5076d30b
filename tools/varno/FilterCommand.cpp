// varno filter: one of the library's filters on an image file.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageInput.h"
#include "ToolError.h"

namespace varnotool {

namespace {

using Simple = varno::Image (*)(const varno::Image&);

// The table is built once, on first call. The std::map orders the names, so FilterNames lists them
// alphabetically.
const std::map<std::string, Simple>& SimpleFilters() {
    static const std::map<std::string, Simple> filters = {
        {"low2x2", varno::filter::low2x2},       {"low3x3", varno::filter::low3x3},
        {"low5x5", varno::filter::low5x5},       {"pyramid3x3", varno::filter::pyramid3x3},
        {"pyramid4x4", varno::filter::pyramid4x4}, {"pyramid5x5", varno::filter::pyramid5x5},
        {"dilate", varno::filter::dilate},       {"erode", varno::filter::erode},
        {"edge2x2", varno::filter::edge2x2},     {"edge3x3", varno::filter::edge3x3},
        {"laplace", varno::filter::laplace},     {"sharpen", varno::filter::sharpen},
    };
    return filters;
}

// Lists the simple filters' names followed by those that take arguments; used in the help text and
// the unknown-filter message.
std::string FilterNames() {
    std::string names;
    for (const auto& [name, f] : SimpleFilters()) names += name + ", ";
    return names + "user2x2, user3x3, user5x5, butterworth";
}

// Accepts only text that std::stod consumes whole, so "0.5x" and "" fail as well as "x". Both
// stod's exceptions and a partial parse end in one ToolError naming the filter.
double Number(const std::string& filter, const std::string& text) {
    try {
        size_t used = 0;
        double v = std::stod(text, &used);
        if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
    throw ToolError(filter + ": argument '" + text + "' is not a number");
}

varno::Image Apply(const std::string& name, const varno::Image& in, const std::vector<std::string>& args) {
    if (auto f = SimpleFilters().find(name); f != SimpleFilters().end()) {
        if (!args.empty()) throw ToolError(name + ": takes no arguments");
        return f->second(in);
    }
    if (name == "user2x2" || name == "user3x3" || name == "user5x5") {
        // All three user filters take 25 weights laid out as 5x5, even user2x2 and user3x3. A 26th
        // argument is the offset; without it the offset is 0.
        if (args.size() != 25 && args.size() != 26)
            throw ToolError(name + ": needs 25 weights (5x5, thousandths) and an optional offset");
        std::vector<int> w;
        // Weights are parsed as doubles and truncated toward zero, so "12.9" becomes 12.
        for (size_t i = 0; i < 25; ++i) w.push_back(static_cast<int>(Number(name, args[i])));
        int offset = args.size() == 26 ? static_cast<int>(Number(name, args[25])) : 0;
        if (name == "user2x2") return varno::filter::user2x2(in, w, offset);
        if (name == "user3x3") return varno::filter::user3x3(in, w, offset);
        return varno::filter::user5x5(in, w, offset);
    }
    if (name == "butterworth") {
        // The argument order is low|high, K, then the optional ORDER (default 2), GAIN (1.0) and
        // OFFSET (128). For example, "high 0.05" gives order 2, gain 1 and offset 128.
        if (args.size() < 2 || args.size() > 5 || (args[0] != "low" && args[0] != "high"))
            throw ToolError(name + ": needs low|high K [ORDER [GAIN [OFFSET]]]");
        const double k = Number(name, args[1]);
        const int order = args.size() > 2 ? static_cast<int>(Number(name, args[2])) : 2;
        const double gain = args.size() > 3 ? Number(name, args[3]) : 1.0;
        const int offset = args.size() > 4 ? static_cast<int>(Number(name, args[4])) : 128;
        return varno::filter::butterworth(in, args[0] == "high", k, order, gain, offset);
    }
    throw ToolError(name + ": unknown filter (one of " + FilterNames() + ")");
}

struct FilterArgs {
    std::string name, in, out;
    std::vector<std::string> args;
    int plane = -1;
};

// ToolErrors from Apply pass through unchanged. Library errors are attributed to the input file
// when filtering and to the output file when saving.
void RunFilter(const FilterArgs& a, RunState& state) {
    const varno::Image in = LoadGrey(a.in, a.plane);
    varno::Image out;
    try {
        out = Apply(a.name, in, a.args);
    } catch (const varno::Error& e) {
        throw FileError(a.in, e.message());
    }
    try {
        out.save(a.out);
    } catch (const varno::Error& e) {
        throw FileError(a.out, e.message());
    }
    // Reached only after the save succeeded.
    state.Found();
}

}  // namespace

// The arguments are held by a shared_ptr captured in the callback, so they stay valid after this
// function returns.
void AddFilterCommand(CLI::App& app, RunState& state) {
    auto args = std::make_shared<FilterArgs>();
    CLI::App* c = app.add_subcommand("filter", "Filter an image: " + FilterNames());
    c->add_option("NAME", args->name, "the filter")->required();
    c->add_option("IN", args->in, "the image to filter")->required();
    c->add_option("OUT", args->out, "the filtered image (.png, .pgm, .bmp)")->required();
    // Takes every positional argument after NAME, IN and OUT.
    c->add_option("ARGS", args->args, "the filter's arguments (user*: 25 weights [offset]; butterworth: low|high K ...)");
    c->add_option("--plane", args->plane, "filter this plane of colour images instead of their luminance");
    c->footer("Examples:\n  varno filter low3x3 photo.jpg smooth.png\n  varno filter butterworth photo.png flat.png high 0.05");
    c->callback([args, &state] { RunFilter(*args, state); });
}

}  // namespace varnotool
