// The end of a learning run: every class collects the pixel pairs of the tests on its paths, is
// completed with neighbouring pixels to a fixed number of pairs, and gets its sub-pixel offset
// measured on its own instances; then extent, creation date, training-set name and the indices
// that the body format stores.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "frame/Exceptions.h"
#include "learn/LearnCLF.h"
#include "base/Numbers.h"

namespace Varno::Learn {

using Search::CBranchNode;
using Search::CClassifierNode;
using Search::CTerminalNode;
using Search::PixelPair;

namespace {

// Halves away from zero; saturating, so a position from a damaged set stays defined.
int32_t RoundHalfAway(double v) { return RoundToInt32Saturated(v); }

// Grey values of the model image at positions relative to its (rounded) origin.
struct ModelSampler {
    // Example: an origin of (3.5, 2.4) rounds to (4, 2), so sampling (1, -1) reads channel 0 at
    // pixel (5, 1).
    IMG image;
    int32_t ox = 0, oy = 0;
    explicit ModelSampler(IMG img) : image(img) {
        double x = 0.0, y = 0.0;
        GetImageOrigin(img, &x, &y);
        ox = RoundHalfAway(x);
        oy = RoundHalfAway(y);
    }
    int32_t operator()(int32_t x, int32_t y) const { return PixelValue(image, 0, ox + x, oy + y); }
};

// A pair records both sample positions relative to the reference point and the model's grey value
// at each.
PixelPair MakePair(const ModelSampler& sample, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    PixelPair p;
    p.x0 = x0;
    p.y0 = y0;
    p.g0 = sample(x0, y0);
    p.x1 = x1;
    p.y1 = y1;
    p.g1 = sample(x1, y1);
    return p;
}

}  // namespace

// For each branch, the terminals reachable from its first child each take the branch's base pair;
// the seen set is cleared per branch, so shared subgraphs are walked once per branch.
void CLearnCLF::CollectGraphPairs() {
    std::unordered_set<const CClassifierNode*> seen;
    std::vector<const CClassifierNode*> stack;
    for (const auto& n : nodes) {
        if (n->isTerminal) continue;
        const auto* b = static_cast<const CBranchNode*>(n.get());
        seen.clear();
        stack.assign(1, b->firstChild);
        while (!stack.empty()) {
            const CClassifierNode* at = stack.back();
            stack.pop_back();
            if (!at || !seen.insert(at).second) continue;
            if (!at->isTerminal) {
                const auto* t = static_cast<const CBranchNode*>(at);
                stack.push_back(t->firstChild);
                // A branch with no alternative has only its first child followed.
                if (!t->noAlternative) stack.push_back(t->secondChild);
                continue;
            }
            auto* d = static_cast<CModelDescriptor*>(static_cast<const CTerminalNode*>(at)->descriptor);
            // Terminals with no descriptor, or whose descriptor already holds kMaxPairs pairs,
            // take nothing.
            if (!d || d->pairCount >= Search::CClassDescriptor::kMaxPairs) continue;
            const auto end = d->basePairs.begin() + d->pairCount;
            // Duplicates are judged by the four coordinates only; grey values are resampled from
            // the model image.
            const bool duplicate = std::any_of(d->basePairs.begin(), end, [&](const PixelPair& q) {
                return q.x0 == b->baseP0.x && q.y0 == b->baseP0.y && q.x1 == b->baseP1.x && q.y1 == b->baseP1.y;
            });
            if (duplicate) continue;
            const PixelPair pair =
                MakePair(ModelSampler(d->modelImage.get()), b->baseP0.x, b->baseP0.y, b->baseP1.x, b->baseP1.y);
            d->basePairs[d->pairCount] = pair;
            d->pairs[d->pairCount] = pair;
            ++d->pairCount;
        }
    }
}

// Pairs are grown from existing points: the scan takes the first point, in point order, with a
// usable neighbour in step order, appends it and restarts. Example: pair (0,0)-(2,0) with
// FeaturesPerClass 2 appends (1,0), then (0,1), giving pairs (0,0)-(2,0) and (1,0)-(0,1).
void CLearnCLF::CompletePairs() {
    for (CModelDescriptor* d : modelDescriptors) {
        if (d->pairCount >= featuresPerClass) continue;
        // A class below FeaturesPerClass with no pairs at all has no point to grow from and stops
        // the run.
        if (d->pairCount <= 0)
            throw Exceptions::learn_error(false, "class '" + d->name.NarrowText() + "' has no pixel pairs");
        IMG image = d->modelImage.get();
        ZLCCoordinateSystem cs{};
        GetImageCoordinateSystem(image, &cs);
        const double width = ImageWidth(image), height = ImageHeight(image);
        const ModelSampler sample(image);

        std::vector<Search::IntPoint> points;
        points.reserve(101);
        for (int32_t k = 0; k < d->pairCount; ++k) {
            points.push_back({d->basePairs[k].x0, d->basePairs[k].y0});
            points.push_back({d->basePairs[k].x1, d->basePairs[k].y1});
        }
        // A point is usable when it lies inside the model image, is not taken yet and has an even
        // grey value.
        auto usable = [&](int32_t x, int32_t y) {
            if (!(x + cs.originX >= 0 && x + cs.originX < width && y + cs.originY >= 0 && y + cs.originY < height))
                return false;
            if (std::any_of(points.begin(), points.end(), [&](const Search::IntPoint& p) { return p.x == x && p.y == y; }))
                return false;
            return (sample(x, y) & 1) == 0;
        };
        static constexpr int kSteps[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        const size_t wanted = 2 * static_cast<size_t>(featuresPerClass);
        bool grew = true;
        while (points.size() < wanted && grew) {
            grew = false;
            for (size_t i = 0; i < points.size() && !grew; ++i)
                for (const auto& s : kSteps) {
                    const int32_t nx = points[i].x + s[0], ny = points[i].y + s[1];
                    if (usable(nx, ny)) {
                        points.push_back({nx, ny});
                        grew = true;
                        break;
                    }
                }
        }
        // pairCountCopy keeps the count collected from the graph; an odd last point is dropped and
        // the total is capped at kMaxPairs.
        d->pairCountCopy = d->pairCount;
        d->pairCount = static_cast<int32_t>(std::min<size_t>(points.size() / 2, Search::CClassDescriptor::kMaxPairs));
        // The first points are the old pair ends in order, so the existing pairs come back
        // unchanged and only new pairs follow.
        for (int32_t k = 0; k < d->pairCount; ++k) {
            const PixelPair pair = MakePair(sample, points[2 * k].x, points[2 * k].y, points[2 * k + 1].x, points[2 * k + 1].y);
            d->basePairs[k] = pair;
            d->pairs[k] = pair;
        }
    }
}

void CLearnCLF::CalibrateOffsets() {
    kuThreads::CAutoLock lock(this);
    for (CModelDescriptor* d : modelDescriptors) {
        const int32_t n = NumVTSModelInstances(d->model);
        if (n <= 0) continue;
        double sx = 0.0, sy = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            VTSINSTANCE inst = VTSModelInstance(d->model, k);
            // The learner's view: the classifier keeps the coordinate system of the last image it
            // calibrates on, origin included, as learning left it.
            IMG img = ViewOf(GetImageFromInstance(inst));
            if (!img || !_GetSearchData(img, 0)) continue;
            // floor(v + 0.5) rounds halves upwards, e.g. 2.5 to 3 and -2.5 to -2, before the
            // saturating conversion.
            const Search::RefineResult r = Refine(*d, RoundHalfAway(std::floor(InstanceX(inst) + 0.5)),
                                                  RoundHalfAway(std::floor(InstanceY(inst) + 0.5)));
            sx += r.ox;
            sy += r.oy;
        }
        // The offset is the negated sum divided by the model's instance count n. Example: offsets
        // 0.2 and 0.4 over 2 instances give -0.3.
        d->baseVector = d->vector = Search::RealPoint{-sx / n, -sy / n};
    }
}

void CLearnCLF::Finalise(const DualString& trainingSetName) {
    CollectGraphPairs();
    // Collection comes first, so completion grows from the graph's pairs; with FeaturesPerClass 0
    // no class is completed.
    if (featuresPerClass > 0) CompletePairs();
    CalibrateOffsets();
    ComputeExtent();
    char text[4096] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Local time as day.month.two-digit-year hours:minutes:seconds.
    std::strftime(text, sizeof text, "%d.%m.%y %H:%M:%S", &local);
    creationDate.SetNarrow(text);
    // An empty training-set name leaves the stored name as it was.
    if (!trainingSetName.Empty()) this->trainingSetName.SetWide(trainingSetName.WideText());
}

void CLearnCLF::Number() {
    std::unordered_map<const CClassifierNode*, uint64_t> position;
    // Each node's index is its place in nodes; a pointer not found there, a null child included,
    // gets IndexFromWord(-1).
    for (size_t i = 0; i < nodes.size(); ++i) position.emplace(nodes[i].get(), i);
    auto indexOf = [&position](const CClassifierNode* n) -> uint64_t {
        const auto it = position.find(n);
        return it == position.end() ? Search::IndexFromWord(-1) : it->second;
    };
    rootIndex = static_cast<int32_t>(indexOf(root));
    for (auto& n : nodes) {
        if (n->isTerminal) {
            auto* t = static_cast<CTerminalNode*>(n.get());
            t->descriptorIndex = Search::IndexFromWord(-1);
            // The index of the last descriptor matching the terminal's descriptor wins; none
            // leaves IndexFromWord(-1).
            for (size_t i = 0; i < descriptors.size(); ++i)
                if (descriptors[i].get() == t->descriptor) t->descriptorIndex = i;
        } else {
            auto* b = static_cast<CBranchNode*>(n.get());
            b->firstChildIndex = indexOf(b->firstChild);
            b->secondChildIndex = indexOf(b->secondChild);
        }
    }
}

}  // namespace Varno::Learn
