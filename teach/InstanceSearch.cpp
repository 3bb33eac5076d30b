// New instances of an existing name: the best-correlating model decides the position, and a poor
// match is accepted only when the user agrees.
#include <cstdio>

#include "correlation/Correlation.h"
#include "frame/Prompt.h"
#include "frame/Text.h"
#include "teach/TeachingContext.h"

namespace Varno::Teach {

namespace {

// A number in general format with 3 significant digits.
std::u16string Number(double v) {
    char buf[64];
    // 64 bytes are ample for %.3g; for example, 0.74213 becomes "0.742".
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return base2::NarrowToUtf16(buf);
}

std::u16string PoorMatchQuestion(const std::u16string& name, double correlation, double threshold) {
    return u"Existing models of ''" + name + u"'' correlate poorly at the specified position \n" +
           u"(Correlation = " + Number(correlation) + u" < plausibility threshold = " + Number(threshold) +
           u"\nDo you still want to force the creation of a new positive instance of ''" + name + u"''?";
}

}  // namespace

// Only models whose name equals the given one are tried. Each is correlated inside the area, and
// the highest correlation wins. A model whose correlation cannot run is skipped, so the result may
// hold no model.
BestModel CTeachingContext::FindBestModel(const DualString& name, IMG image, const ZLCArea& area) {
    BestModel best;
    // Hold the models: the list may not change under the loop.
    const std::vector<ModelPtr> candidates = models;
    for (const ModelPtr& model : candidates) {
        if (!(model->name == name)) continue;
        ZLCArea searchArea = area;
        Correlation::Optimum found;
        // searchArea is a fresh copy for each model, so what one search does with it cannot reach
        // the next.
        if (!Correlation::OptimumCorrelation(image, model->modelImage.get(), 0, 0, 1000, searchArea, false, found))
            continue;
        if (found.correlation > best.correlation) {  // ties keep the earlier model
            best.model = model;
            best.correlation = found.correlation;
            best.x = found.x;
            best.y = found.y;
        }
    }
    return best;
}

bool CTeachingContext::NewInstance(CTeachingImage& image, const DualString& name, bool ask, double& x,
                                   double& y, InstancePtr& made) {
    made.reset();
    const double r = correlationRadius;
    // A square of side 2r around the origin. With the origin moved to (x, y), it covers the points
    // near the request; for example, r = 5 spans -5 to 5 on each axis.
    const ZLCArea area = MakeRectArea(-r, -r, r, r);
    IMG img = image.image.get();
    double ox = 0.0, oy = 0.0;
    // The origin is saved first, so the image can be given back unchanged on every path below.
    if (!GetImageOrigin(img, &ox, &oy) || !SetImageOrigin(img, x, y)) throw zlbBase::runtime_error();
    BestModel best;
    try {
        best = FindBestModel(name, img, area);
    } catch (...) {
        SetImageOrigin(img, ox, oy);
        throw;
    }
    SetImageOrigin(img, ox, oy);
    // No model of that name correlated, so nothing can be placed.
    if (!best.model) return false;

    // For example, with a threshold of 0.8, a best correlation of 0.75 is refused unless ask is
    // set and the user agrees.
    bool accept = best.correlation >= plausibilityThreshold;
    if (!accept && ask)
        accept = Frame::AskUser(u"Poor Match to Model",
                                PoorMatchQuestion(name.WideText(), best.correlation, plausibilityThreshold), true);
    if (accept) {
        // The instance goes at the best model's match, and that position is written back to x and
        // y.
        made = AddInstance(*best.model, image, best.x, best.y);
        x = best.x;
        y = best.y;
        modified = 1;
    }
    // True even when the match was declined; an empty made tells the caller that no instance was
    // made.
    return true;
}

}  // namespace Varno::Teach
