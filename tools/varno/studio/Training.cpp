/*
 * Builds training sets from a folder's marks and snaps one new mark against a name's first mark.
 * PointWindow and BuildSet work together: the window chosen for point marks sizes every source
 * that AddSource adds. Snap works on its own, in a throwaway set holding one model and one
 * instance.
 */
#include "Training.h"

#include <algorithm>

#include "../MarkSpacing.h"
#include "Jobs.h"

namespace varnotool::studio {

namespace {

// Takes the vector by value because it sorts it. For an even count it returns the upper middle
// value: {2,4,6,8} gives index 2, so 6. The vector must not be empty, and PointWindow checks this
// before calling.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

Window PointWindow(const std::vector<MarkedSource>& files, const std::optional<Window>& chosen) {
    if (chosen) return *chosen;
    std::vector<double> dx, dy;
    for (const MarkedSource& f : files)
        if (auto s = MedianSpacing(f.marks)) {
            dx.push_back(s->dx);
            dy.push_back(s->dy);
        }
    // No file had marks close enough together to give a spacing.
    if (dx.empty()) return CentredWindow(15, 21);
    Spacing s;
    // The x and y medians are taken separately, so they can come from different files.
    s.dx = Median(dx);
    s.dy = Median(dy);
    return WindowFromSpacing(s);
}

BuiltSet BuildSet(const std::vector<MarkedSource>& files, const std::optional<Window>& chosen, JobContext& progress) {
    BuildOptions options;
    options.force = true;  // placed by the user: a poor match stays where it is
    const Window w = PointWindow(files, chosen);
    options.window = std::make_pair(w.Width(), w.Height());
    BuiltSet out{varno::TrainingSet(options.radius, options.plausibility), {}, {}, w};
    for (size_t i = 0; i < files.size(); ++i) {
        // Cancellation is checked before each file; whatever was already added is lost with the
        // thrown set.
        if (progress.Cancelled()) throw varno::Error(varno::kCancelled, "cancelled", "BuildSet");
        progress.Progress(static_cast<int>(i), static_cast<int>(files.size()), "building the training set");
        AddSource(out.set, files[i], options, out.summary);
        out.images.push_back(files[i].name);
    }
    return out;
}

Snapped Snap(const varno::Image& modelImage, const Mark& modelMark, const Window& pointWindow, const varno::Image& image,
             double x, double y, double radius, double plausibility) {
    // The model mark's own window wins over the shared point window.
    const Window w = modelMark.window.value_or(pointWindow);
    // A fresh set per call, so the outcome depends only on these two images and the model mark.
    varno::TrainingSet set(radius, plausibility);
    varno::TrainingImage first = set.addImage(modelImage);
    set.addModel(first, modelMark.label, modelMark.x, modelMark.y,
                 varno::Window{double(w.left), double(w.top), double(w.right), double(w.bottom)});
    varno::TrainingImage page = set.addImage(image);
    const varno::InstanceOutcome o = set.addInstance(page, modelMark.label, x, y);
    return {o.accepted, o.correlation, o.x, o.y};
}

}  // namespace varnotool::studio
