/*
 * Adds one marked image to a training set. A mark whose label has no model yet makes one, and any
 * later mark is added as an instance that the library places by correlation. Point marks get their
 * window from --window or from the median spacing of the marks. Advances come from --advance, the
 * source's own advances or that spacing, and left-out or forced marks are printed and counted.
 */
#include "SetBuilding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "MarkSpacing.h"
#include "ToolError.h"

namespace varnotool {

namespace {

// Answers yes to the library's question whether a poor match is to be kept.
int KeepPoorMatch(void*, const char16_t*, const char16_t*, int) { return 1; }

// Installs the answering handler for one call.
struct PromptAnswer {
    // While active, the library's question about a poor match is answered yes. The destructor
    // removes the handler again, even when addInstance throws.
    explicit PromptAnswer(bool active) : active_(active) {
        if (active_) VarnoSetPromptHandler(KeepPoorMatch, nullptr);
    }
    ~PromptAnswer() {
        if (active_) VarnoSetPromptHandler(nullptr, nullptr);
    }
    bool active_;
};

// Formats a position as "(12.3, 45.7)" for the messages about a mark.
std::string Position(double x, double y) {
    char b[64];
    std::snprintf(b, sizeof b, "(%.1f, %.1f)", x, y);
    return b;
}

}  // namespace

void AddSource(varno::TrainingSet& set, const MarkedSource& source, const BuildOptions& options, BuildSummary& summary) {
    // Windows and advances of this image's point marks: options first, then the marks' spacing.
    const std::optional<Spacing> spacing = MedianSpacing(source.marks);
    // --window wins for point marks, then the spacing. With neither, a point mark of a new label
    // cannot become a model.
    std::optional<Window> pointWindow;
    if (options.window) pointWindow = CentredWindow(options.window->first, options.window->second);
    else if (spacing) pointWindow = WindowFromSpacing(*spacing);
    // Said once per image, when the spacing gives a model its window or advance.
    bool stated = false;
    // Prints at most once per image, and only when a spacing exists. The window part is dropped
    // when --window was given or every mark is a rectangle, and the advance part is dropped when
    // --advance was given.
    auto stateSpacing = [&] {
        if (stated || !spacing) return;
        stated = true;
        char what[160] = "";
        const bool pointsWithoutWindow =
            std::any_of(source.marks.begin(), source.marks.end(), [](const Mark& m) { return !m.window; });
        if (!options.window && pointsWithoutWindow)
            std::snprintf(what, sizeof what, " window %dx%d", pointWindow->Width(), pointWindow->Height());
        if (!options.advance)
            std::snprintf(what + std::strlen(what), sizeof what - std::strlen(what), "%s advance (%.0f, %.0f)",
                          what[0] ? "," : "", std::round(spacing->dx) + 0.0, std::round(spacing->dy) + 0.0);
        std::printf("%s: from the median spacing (%.1f, %.1f) of %d neighbouring marks:%s\n", source.name.c_str(),
                    spacing->dx, spacing->dy, spacing->pairs, what);
    };

    auto lock = set.lock();
    varno::TrainingImage page = set.addImage(source.image);
    ++summary.images;
    std::vector<std::string> modelled;
    // Labels already modelled, whether from earlier sources or, as the loop goes on, from this
    // image.
    for (const varno::TrainingModel& m : set.models()) modelled.push_back(m.name());
    for (size_t i = 0; i < source.marks.size(); ++i) {
        const Mark& mark = source.marks[i];
        const std::string markName = "mark " + std::to_string(i + 1) + " (\"" + mark.label + "\") at " +
                                     Position(mark.x, mark.y);
        // The first mark of a label makes the model and counts as its first instance.
        if (std::find(modelled.begin(), modelled.end(), mark.label) == modelled.end()) {
            std::optional<Window> w = mark.window ? mark.window : pointWindow;
            if (!w) throw FileError(source.name, markName + " has no window: give --window W,H or mark a rectangle");
            // Only a point mark whose window came from the spacing announces it.
            if (!mark.window && !options.window) stateSpacing();
            varno::TrainingModel model =
                set.addModel(page, mark.label, mark.x, mark.y, varno::Window{double(w->left), double(w->top),
                                                                             double(w->right), double(w->bottom)});
            std::pair<double, double> advance{0, 0};
            auto known = source.advances.find(mark.label);
            // The advance comes from --advance first, then the source's recorded advance for this
            // label, then the rounded spacing. With none of these it stays (0, 0).
            if (options.advance) advance = *options.advance;
            else if (known != source.advances.end()) advance = known->second;
            else if (spacing) {
                advance = {std::round(spacing->dx) + 0.0, std::round(spacing->dy) + 0.0};  // no -0
                stateSpacing();
            }
            model.setAdvance(advance.first, advance.second);
            modelled.push_back(mark.label);
            ++summary.models;
            ++summary.instances;
            continue;
        }
        varno::InstanceOutcome outcome;
        {
            // The yes-answering handler is installed only around this call, and only with --force.
            PromptAnswer answer(options.force);
            outcome = set.addInstance(page, mark.label, mark.x, mark.y, options.force);
        }
        // Poor is judged against the tool's plausibility, so a forced keep is reported only when
        // the correlation fell below it.
        const bool poor = outcome.correlation < options.plausibility;
        if (outcome.accepted) {
            ++summary.instances;
            if (poor) {
                ++summary.forced;
                std::printf("%s: %s: correlation %.2f below %.2f, kept (--force)\n", source.name.c_str(),
                            markName.c_str(), outcome.correlation, options.plausibility);
            }
        } else {
            // A refused mark is counted and printed but never added.
            ++summary.leftOut;
            std::printf("%s: %s: correlation %.2f below %.2f, left out (--force keeps it)\n", source.name.c_str(),
                        markName.c_str(), outcome.correlation, options.plausibility);
        }
    }
}

}  // namespace varnotool
