#include "TrainingSetBuilder.h"

#include <set>

namespace demo {

namespace {

// Radius (pixels) in which a marked occurrence is moved to its best match, and the correlation an
// occurrence needs to be taken without asking.
constexpr double kCorrelationRadius = 2.0;
constexpr double kPlausibility = 0.6;

}  // namespace

std::string LastErrorText() {
    return std::string(GetLastErrorFunction()) + ": " + GetLastErrorMessage();
}

IMG LineImage(const RenderedLine& line) {
    IMG img = nullptr;
    if (!CreateImage(1, line.width, line.height, 8, &img)) return nullptr;
    if (!ImagePlaneFromBuffer(img, 0, line.pixels.data(), line.width)) {
        ReleaseHandle(&img);
        return nullptr;
    }
    return img;
}

VTS BuildTrainingSet(const std::vector<RenderedLine>& lines, const CellGeometry& cell,
                     TrainingSetSummary& summary) {
    VTS set = CreateVTS(kCorrelationRadius, kPlausibility);
    if (!set) return nullptr;
    const FeatureWindow window{double(cell.left), double(cell.top),   double(cell.right),
                               double(cell.top),  double(cell.left), double(cell.bottom)};
    std::set<char> modelled;
    for (const RenderedLine& line : lines) {
        IMG img = LineImage(line);
        VTSIMAGE vtsImage = img ? NewVTSImage(set, img) : nullptr;
        ReleaseHandle(&img);  // the set keeps its own copy
        if (!vtsImage) {
            ReleaseVts(&set);
            return nullptr;
        }
        ++summary.images;
        for (size_t i = 0; i < line.text.size(); ++i) {
            const char name[2] = {line.text[i], 0};
            double x = line.refX[i], y = line.refY[i];
            if (modelled.insert(line.text[i]).second) {
                VTSMODEL model = NewVTSModel(vtsImage, name, x, y, &window);
                if (!model || !SetModelAdvance(model, cell.advance, 0.0)) {
                    ReleaseVts(&set);
                    return nullptr;
                }
                ++summary.models;
                ++summary.instances;
                continue;
            }
            VTSINSTANCE instance = nullptr;
            if (!NewVTSInstance(vtsImage, name, 0, &x, &y, &instance)) {
                ReleaseVts(&set);
                return nullptr;
            }
            if (instance) ++summary.instances;
            else ++summary.refused;
        }
    }
    return set;
}

}  // namespace demo
