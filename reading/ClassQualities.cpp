// classQualities and classify by correlation (varnoopinion.hpp).
#include <algorithm>
#include <cmath>

#include "varno/class_quality_ext.h"
#include "varnoopinion.hpp"

namespace varno {

// One library call fills quality and position for every class, in the order of
// classifier.classes(), and out pairs them by index. With no classes it returns an empty vector
// without calling the library.
std::vector<ClassQuality> classQualities(const Classifier& classifier, const Image& image, const Area& area,
                                         int plane) {
    const std::vector<ClassInfo> classes = classifier.classes();
    std::vector<ClassQuality> out(classes.size());
    if (classes.empty()) return out;
    std::vector<double> q(classes.size()), x(classes.size()), y(classes.size());
    detail::call("CLFClassQualities", CLFClassQualities, classifier.handle(), image.handle(), plane, &area, 0,
                 static_cast<int32_t>(classes.size()), q.data(), x.data(), y.data());
    for (size_t i = 0; i < classes.size(); ++i) out[i] = ClassQuality{classes[i].name, q[i], x[i], y[i]};
    return out;
}

// One library call covers all areas. Results are area-major: area a, class i sits at a·n + i, so
// with 3 classes, area 1, class 2 is at 5.
std::vector<std::vector<ClassQuality>> classQualities(const Classifier& classifier, const Image& image,
                                                      const std::vector<Area>& areas, int plane) {
    const std::vector<ClassInfo> classes = classifier.classes();
    std::vector<std::vector<ClassQuality>> out(areas.size(), std::vector<ClassQuality>(classes.size()));
    // With no classes or no areas there is nothing to ask, and out keeps default-constructed
    // qualities.
    if (classes.empty() || areas.empty()) return out;
    const size_t n = classes.size(), all = areas.size() * n;
    std::vector<double> q(all), x(all), y(all);
    detail::call("CLFClassQualitiesAreas", CLFClassQualitiesAreas, classifier.handle(), image.handle(), plane,
                 areas.data(), static_cast<int32_t>(areas.size()), 0, static_cast<int32_t>(n), q.data(), x.data(),
                 y.data());
    for (size_t a = 0; a < areas.size(); ++a)
        for (size_t i = 0; i < n; ++i) {
            const size_t k = a * n + i;
            out[a][i] = ClassQuality{classes[i].name, q[k], x[k], y[k]};
        }
    return out;
}

bool ClassFilter::allows(const std::string& name) const {
    // An empty list allows every name.
    return allowed.empty() || std::find(allowed.begin(), allowed.end(), name) != allowed.end();
}

std::optional<Hit> classify(const Classifier& classifier, const Image& image, double x, double y,
                            const ClassifyOptions& options) {
    // A negative radius counts as 0. The area is the square of side 2r+1 around the rounded point:
    // x = 10.4 with r = 2 covers 8..12.
    const double r = std::max(0, options.radius);
    const Area area = rect(std::round(x) - r, std::round(y) - r, std::round(x) + r, std::round(y) + r);
    const std::vector<ClassInfo> classes = classifier.classes();
    const std::vector<ClassQuality> q = classQualities(classifier, image, area, options.plane);
    std::optional<Hit> best;
    for (size_t i = 0; i < q.size(); ++i) {
        if (!options.filter.allows(q[i].name) || q[i].quality < options.minQuality) continue;
        // Only a strictly higher quality replaces the best, so on a tie the earlier class wins.
        // The advance comes from the class info at the same index.
        if (best && q[i].quality <= best->quality) continue;
        best = Hit{q[i].name, q[i].x, q[i].y, q[i].quality, double(classes[i].advanceX), double(classes[i].advanceY), 0};
    }
    return best;
}

}  // namespace varno
