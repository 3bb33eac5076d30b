// Class descriptors of models, and prototypes: the ensemble of an instance's most similar
// instances with its per-pixel minimum and maximum images.
#include <algorithm>
#include <cmath>

#include "learn/LearnCLF.h"
#include "base/Numbers.h"

namespace Varno::Learn {

namespace {

// Halves away from zero; saturating, so a position from a damaged set stays defined.
int32_t RoundHalfAway(double v) { return RoundToInt32Saturated(v); }

// The correlation of the prototype's window with a neighbour's window, both origins at (0, 0).
double WindowCorrelation(IMG neighbourWindow, IMG prototypeWindow) {
    // Both origins are moved to (0, 0) so the windows are compared at the same reference point,
    // then restored; a failed correlation counts as 0.
    double nx = 0, ny = 0, px = 0, py = 0;
    GetImageOrigin(neighbourWindow, &nx, &ny);
    GetImageOrigin(prototypeWindow, &px, &py);
    SetImageOrigin(neighbourWindow, 0, 0);
    SetImageOrigin(prototypeWindow, 0, 0);
    ZLCArea at = MakeRectArea(0, 0, 0, 0);
    double correlation = 0.0, x = 0.0, y = 0.0;
    if (!OptCorrelation(neighbourWindow, prototypeWindow, -1, -1, 1000, &at, 0, &correlation, &x, &y))
        correlation = 0.0;
    SetImageOrigin(neighbourWindow, nx, ny);
    SetImageOrigin(prototypeWindow, px, py);
    return correlation;
}

}  // namespace

CModelDescriptor::CModelDescriptor(VTSMODEL m) : model(m) {
    version = 1;
    const char16_t* wide = GetModelNameW(m);
    name.SetWide(wide ? wide : u"");
    double ax = 0.0, ay = 0.0;
    GetModelAdvance(m, &ax, &ay);
    // The advance is rounded to whole pixels; the base and current copies start equal.
    baseAdvance = advance = Search::IntPoint{RoundHalfAway(ax), RoundHalfAway(ay)};
    baseVector = vector = Search::RealPoint{};
    pairCount = 0;
    modelImage = zlbBase::image_ptr::share(GetImageFromModel(m));
}

CPrototype CLearnCLF::BuildPrototype(VTSINSTANCE instance) {
    CPrototype p;
    p.instance = instance;
    p.model = GetModelFromInstance(instance);

    zlbBase::image_ptr window(CreateImageFromInstance(instance));
    std::vector<CNeighbour> neighbours;
    // A negative instance count is treated as none.
    const int32_t n = std::max(0, NumVTSModelInstances(p.model));
    for (int32_t j = 0; j < n; ++j) {
        CNeighbour nb;
        nb.instance = VTSModelInstance(p.model, j);
        nb.window = zlbBase::image_ptr(CreateImageFromInstance(nb.instance));
        nb.correlation = (nb.window && window) ? WindowCorrelation(nb.window.get(), window.get()) : 0.0;
        neighbours.push_back(std::move(nb));
    }
    // Most correlated first; stable, so ties keep the order of the model's instance list.
    std::stable_sort(neighbours.begin(), neighbours.end(),
                     [](const CNeighbour& a, const CNeighbour& b) { return a.correlation > b.correlation; });
    // At most half the neighbours plus one: with 9 neighbours, 5 (or fewer when maxEnsembleSize is
    // smaller).
    const int32_t limit = std::min(static_cast<int32_t>(neighbours.size()) / 2 + 1, maxEnsembleSize);
    for (const CNeighbour& nb : neighbours) {
        // Since neighbours are sorted, the first correlation below minEnsembleCorrelation ends the
        // loop; a NaN correlation ends it too.
        if (static_cast<int32_t>(p.ensemble.size()) >= limit || !(nb.correlation >= minEnsembleCorrelation)) break;
        if (!nb.window) continue;
        IMG copy = nullptr;
        if (CreateImageCopy(nb.window.get(), &copy)) p.ensemble.emplace_back(copy);
    }
    if (p.ensemble.empty()) return p;

    // The summary: all ensemble images as planes of one image, then the per-pixel extremes.
    zlbBase::image_ptr summary = p.ensemble.front();
    bool sameSize = true;
    const uint32_t w = ImageWidth(summary.get()), h = ImageHeight(summary.get());
    for (size_t k = 1; k < p.ensemble.size() && sameSize; ++k) {
        IMG e = p.ensemble[k].get();
        if (ImageWidth(e) != w || ImageHeight(e) != h) {
            sameSize = false;
            break;
        }
        IMG combined = nullptr;
        if (!CombineImagePlanes(summary.get(), e, &combined)) {
            sameSize = false;
            break;
        }
        summary = zlbBase::image_ptr(combined);
    }
    if (sameSize) {
        IMG mn = nullptr, mx = nullptr;
        if (PlaneMinMaxImages(summary.get(), &mn, &mx)) {
            p.minImage = zlbBase::image_ptr(mn);
            p.maxImage = zlbBase::image_ptr(mx);
        }
    }
    IMG modelImage = GetImageFromModel(p.model);
    // Every image takes the model image's coordinate system, so the origins read in
    // InsertPrototype and FindDiscriminatingFeature refer to the model's reference point.
    for (auto& e : p.ensemble) CopyImageCoordinateSystem(modelImage, e.get());
    if (p.minImage) CopyImageCoordinateSystem(modelImage, p.minImage.get());
    if (p.maxImage) CopyImageCoordinateSystem(modelImage, p.maxImage.get());
    return p;
}

}  // namespace Varno::Learn
