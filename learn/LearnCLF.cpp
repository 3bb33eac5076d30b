// The learning run: set-up, visiting order and the main loop over the instances.
#include "learn/LearnCLF.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "frame/Exceptions.h"
#include "search/SearchOperations.h"

namespace Varno::Learn {

namespace {

// Names compared as UTF-16 code units; a proper prefix is smaller.
bool NameLess(const char16_t* a, const char16_t* b) {
    // A null name counts as empty, so a null and an empty name compare equal and two such models
    // keep their set order under the stable sort.
    return std::u16string_view(a ? a : u"") < std::u16string_view(b ? b : u"");
}

}  // namespace

// Instances are first listed in set order, then each model's first instance is moved to the front.
// Example: A and C with 3 instances each and B with 1 sort as B, C, A; moving B0, then C0, then A0
// to the front gives A0, C0, B0, then the rest in set order.
std::vector<VTSINSTANCE> CLearnCLF::VisitingOrder(VTS set) {
    std::vector<VTSINSTANCE> order;
    // A negative count from the set is clamped to zero, giving an empty order rather than a loop
    // that never runs correctly.
    const int32_t count = std::max(0, NumVTSInstances(set));
    for (int32_t i = 0; i < count; ++i) order.push_back(VTSInstance(set, i));

    struct Entry {
        VTSMODEL model;
        int32_t instances;
        const char16_t* name;
    };
    std::vector<Entry> models;
    const int32_t nModels = std::max(0, NumVTSModels(set));
    for (int32_t m = 0; m < nModels; ++m) {
        VTSMODEL model = VTSModel(set, m);
        models.push_back({model, std::max(0, NumVTSModelInstances(model)), GetModelNameW(model)});
    }
    // Fewest instances first, on equal counts names descending: walking this order and moving each
    // model's first instance to the front leaves the most frequent model first, names ascending.
    std::stable_sort(models.begin(), models.end(), [](const Entry& a, const Entry& b) {
        if (a.instances != b.instances) return a.instances < b.instances;
        return NameLess(b.name, a.name);
    });
    for (const Entry& e : models) {
        // A model with no instances has no first instance to move and keeps no place in the order.
        if (e.instances < 1) continue;
        VTSINSTANCE first = VTSModelInstance(e.model, 0);
        // Erasing before inserting keeps each found instance in the order once.
        auto it = std::find(order.begin(), order.end(), first);
        if (it != order.end()) order.erase(it);
        order.insert(order.begin(), first);
    }
    return order;
}

// Only the listed fields are taken from the caller; every other field of the stored learning
// parameters keeps its previous value through the copy out and back.
void CLearnCLF::SetUp(VTS set, const LearnParameters& p) {
    LearnParameters stored{};
    std::memcpy(&stored, learningParameters, sizeof stored);
    stored.PositionTolerance = p.PositionTolerance;
    stored.SearchDensity = p.SearchDensity;
    stored.Trigger = p.Trigger;
    stored.MaxEnsembleSize = p.MaxEnsembleSize;
    stored.MaxExitAttachments = p.MaxExitAttachments;
    // FeaturesPerClass is capped at kMaxPairs, and the capped value is also the one the learner
    // works with below.
    stored.FeaturesPerClass = std::min(p.FeaturesPerClass, Search::CClassDescriptor::kMaxPairs);
    stored.CallbackContext = p.CallbackContext;
    stored.ProgressCallback = p.ProgressCallback;
    std::memcpy(learningParameters, &stored, sizeof stored);

    positionTolerance = p.PositionTolerance;
    searchDensity = p.SearchDensity;
    maxEnsembleSize = p.MaxEnsembleSize;
    maxExitAttachments = p.MaxExitAttachments;
    featuresPerClass = stored.FeaturesPerClass;
    trigger = p.Trigger;
    // Reset on every set-up, so a run never inherits a correlation limit from an earlier one.
    minEnsembleCorrelation = 0.5;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetVTSExtent(set, &left, &top, &right, &bottom);
    // baseExtent is kept apart from extent so that LearnInstance can put extent back after each
    // instance's scans widen it.
    baseExtent = Search::Extent{left, top, right, bottom};
    extent = baseExtent;

    const int32_t nModels = NumVTSModels(set);
    // One descriptor per model in set order; descriptors owns them and modelDescriptors holds the
    // same pointers as their derived type.
    for (int32_t m = 0; m < nModels; ++m) {
        auto d = std::make_unique<CModelDescriptor>(VTSModel(set, m));
        modelDescriptors.push_back(d.get());
        descriptors.push_back(std::move(d));
    }

    // The graph starts as a single terminal root at depth 0 with no alternative, owned by nodes
    // like every later node.
    auto r = std::make_unique<Search::CTerminalNode>();
    r->depth = 0;
    r->noAlternative = true;
    root = r.get();
    nodes.push_back(std::move(r));
}

bool CLearnCLF::Learn(VTS set, const DualString& name, const LearnParameters& p) {
    // Returns before set-up, so a set without models leaves the learner untouched.
    if (NumVTSModels(set) <= 0) return false;
    struct DropViews {
        CLearnCLF& l;
        ~DropViews() { l.views_.clear(); }
    } dropViews{*this};
    SetUp(set, p);
    const std::vector<VTSINSTANCE> order = VisitingOrder(set);
    // A set with models but no instances has nothing to learn from.
    if (order.empty()) return false;

    const auto count = static_cast<int32_t>(order.size());
    int32_t correct = 0;
    bool ranToEnd = true;
    for (int32_t i = 0; i < count; ++i) {
        VTSINSTANCE instance = order[i];
        int answer = 0;
        bool found = false;
        // The first instance is never searched: with only the root terminal there is nothing to
        // find, so it is always learnt.
        if (i > 0) {
            // The origin is moved on the learner's view of the image, never on the training set's
            // own image.
            IMG img = ViewOf(GetImageFromInstance(instance));
            SetImageOrigin(img, InstanceX(instance), InstanceY(instance));
            qualityType = 0;
            const Search::SearchOutcome best =
                Search::RunSingleSearch(*this, Search::SingleSearch::Optimum, img, 0, 1000,
                                        MakeRectArea(0, 0, 0, 0));
            lastScanImage_ = nullptr;  // a full scan of one position: its marks are exact
            const char16_t* modelName = GetModelNameW(GetModelFromInstance(instance));
            // A hit counts only with positive quality, a descriptor and that descriptor's name
            // equal to the instance's model name, a null model name comparing as empty.
            found = best.quality > 0.0 && best.descriptor &&
                    best.descriptor->name.WideText() == std::u16string_view(modelName ? modelName : u"");
        }
        if (found) {
            ++correct;
            // On a hit the callback gets a null instance and i + 1 done; on a miss it gets the
            // instance and i, before that instance is learnt.
            if (p.ProgressCallback) answer = p.ProgressCallback(p.CallbackContext, nullptr, count, correct, i + 1);
        } else {
            if (p.ProgressCallback) answer = p.ProgressCallback(p.CallbackContext, instance, count, correct, i);
            // Even when the callback asked to stop, the missed instance is still learnt before the
            // loop breaks.
            LearnInstance(set, instance);
        }
        if (answer != 0) {
            ranToEnd = false;
            cancelled = true;
            break;
        }
    }
    // A cancelled run skips the replay and finalisation, but Number below still indexes the graph
    // and the search state is reset.
    if (ranToEnd) {
        ReplayLastScan();
        Finalise(name);
    }
    Number();
    search = Search::SearchState{};
    return ranToEnd;
}

IMG CLearnCLF::ViewOf(VTSIMAGE image) {
    // Views are cached per training image for the length of the run; a null source image caches
    // and returns a null view.
    auto found = views_.find(image);
    if (found != views_.end()) return found->second.get();
    IMG source = GetImageFromImage(image);
    zlbBase::image_ptr view;
    if (source && !CreateSharedPixelsImage(source, view.out())) throw std::bad_alloc();
    return views_.emplace(image, std::move(view)).first->second.get();
}

void CLearnCLF::LearnInstance(VTS set, VTSINSTANCE instance) {
    const CPrototype prototype = BuildPrototype(instance);
    // An empty ensemble stops the whole run with a learn_error naming the instance's model.
    if (prototype.ensemble.empty()) {
        const char* name = GetModelName(GetModelFromInstance(instance));
        throw Exceptions::learn_error(true, std::string("no ensemble for an instance of class '") +
                                                (name ? name : "") + "'");
    }
    // prototype_ points at a local; the guard below clears it, the terminal and the searched image
    // and restores extent on every exit, so no pointer outlives this call.
    prototype_ = &prototype;
    prototypeTerminal_ = InsertPrototype(prototype);
    struct Clear {
        CLearnCLF& l;
        ~Clear() {
            l.prototype_ = nullptr;
            l.prototypeTerminal_ = nullptr;
            l.searchedImage_ = nullptr;
            l.extent = l.baseExtent;
        }
    } clear{*this};
    const int32_t nImages = NumVTSImages(set);
    // Every image of the set is scanned, not only the instance's own image.
    for (int32_t k = 0; k < nImages; ++k) SearchImageForFalsePositives(VTSImage(set, k));
}

}  // namespace Varno::Learn
