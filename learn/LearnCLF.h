// Learning a classifier from a training set.
//
// CLearnCLF is a classifier that grows its own graph: it visits the instances of a training set
// (first instance of every model first), skips those the graph already finds at their own position,
// and turns every other one into a prototype: an ensemble of the most similar instances of its
// model with per-pixel minimum and maximum images. The prototype gets a class terminal in the
// graph; every training image is then searched, and each hit of that terminal with no instance of
// the class nearby gets a pixel-pair test in front of the terminal that rejects it. At the end
// every class collects its pixel pairs from the graph, is completed to a fixed number of pairs and
// has its sub-pixel offset measured on its own instances.
//
// The training set is read through its own operations; the learner never changes it (its images'
// origins are moved while instances are tested and put back when the run ends).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "VarnoZLC.h"
#include "frame/ImageRef.h"
#include "classifier/VarnoClassifier.h"

namespace Varno::Learn {

// The class descriptor learning builds per model; it keeps the model image while it lives.
class CModelDescriptor : public Search::CClassDescriptor {
public:
    // Name, rounded advance and model image of a training-set model (a borrowed handle).
    explicit CModelDescriptor(VTSMODEL model);

    VTSMODEL model = nullptr;         // not counted; used only during the run
    zlbBase::image_ptr modelImage;    // shared reference to the model image
};

// An instance of the prototype's model with the image of its feature window and its correlation
// with the prototype's window.
struct CNeighbour {
    VTSINSTANCE instance = nullptr;
    zlbBase::image_ptr window;
    double correlation = 0.0;
};

// The instance being learnt, its ensemble and the ensemble's minimum and maximum images, all with
// the model image's coordinate system (origin = the model's reference point).
struct CPrototype {
    VTSINSTANCE instance = nullptr;
    VTSMODEL model = nullptr;
    std::vector<zlbBase::image_ptr> ensemble;
    zlbBase::image_ptr minImage, maxImage;
};

// A pixel-pair feature found at a false positive (sample offsets relative to the reference point).
struct Feature {
    Search::IntPoint p0, p1;
};

// An instance of a searched image, as the false-positive test sees it.
struct SearchedInstance {
    double x, y;
    std::u16string name;
};

// A hit at (x, y) of a class is correct when an instance of that class lies within the tolerance
// in both coordinates.
bool IsCorrectHit(const std::vector<SearchedInstance>& instances, int32_t x, int32_t y,
                  const std::u16string& className, int32_t tolerance);

class CLearnCLF : public Search::CVarnoClassifier {
public:
    using query_type = Search::CVarnoClassifier;  // a handle of the learner is a classifier handle

    CLearnCLF() = default;

    // The whole run on a fresh learner: true when learnt, false when the training set has no
    // models or no instances, or the progress callback stopped it. Throws learn_error and
    // memory exceptions. The training set is only read: the searches go over views of its images
    // with origins of their own, so the set's images never move.
    bool Learn(VTS trainingSet, const DualString& trainingSetName, const LearnParameters& parameters);

    // ---- the steps, reachable for tests --------------------------------------------------------
    // The instances in visiting order.
    static std::vector<VTSINSTANCE> VisitingOrder(VTS trainingSet);
    // The prototype of an instance; its ensemble may be empty.
    CPrototype BuildPrototype(VTSINSTANCE instance);
    // Puts the prototype into the graph and returns its terminal.
    Search::CTerminalNode* InsertPrototype(const CPrototype& prototype);
    // A feature that tells the prototype from the window at (x, y) of a searched image.
    bool FindDiscriminatingFeature(const CPrototype& prototype, IMG searched, int32_t x, int32_t y,
                                   Feature& feature);
    // Pixel pairs from the graph, completion, offset calibration, extent, date and name.
    void Finalise(const DualString& trainingSetName);
    // Every class terminal takes the features of the tests on its paths (at most 50, no repeats).
    void CollectGraphPairs();
    // Classes with fewer than FeaturesPerClass pairs are completed with neighbouring pixels.
    void CompletePairs();
    // Indices of children, descriptors and root.
    void Number();

    // ---- working state ---------------------------------------------------------------------------
    int32_t positionTolerance = 0;
    int32_t searchDensity = 1000;
    int32_t maxEnsembleSize = 0;
    int32_t maxExitAttachments = 0;
    int32_t featuresPerClass = 0;
    bool cancelled = false;  // the progress callback stopped the last run
    double minEnsembleCorrelation = 0.5;
    std::vector<CModelDescriptor*> modelDescriptors;  // the descriptors, as what they are

private:
    void SetUp(VTS trainingSet, const LearnParameters& parameters);
    void LearnInstance(VTS trainingSet, VTSINSTANCE instance);
    void SearchImageForFalsePositives(VTSIMAGE image);
    // extent = baseExtent widened by the position tolerance (the false-positive scans' extent).
    void WidenExtent();
    static bool HitHandler(Search::CVarnoClassifier& c, void* context, int32_t x, int32_t y,
                           Search::CTerminalNode& terminal);
    void InsertFeature(Search::CTerminalNode& terminal, const Feature& feature);
    CModelDescriptor* DescriptorOf(VTSMODEL model) const;
    void CalibrateOffsets();

    // The learner's view of a training image (its pixels, an origin of its own).
    IMG ViewOf(VTSIMAGE image);

    // What the false-positive scans of one training image learnt of each position. A position whose
    // walk visited no terminal finds nothing until the graph changes on its path, and the learner
    // changes the graph only (a) in front of a terminal, (b) by relabelling a terminal, or (c) by
    // hanging a new terminal on free exits. So such a position is classified again only after (c)
    // touches a free exit it may have visited; the scan's outcome is the same as classifying all.
    struct ScanMemo {
        ZLCArea pixels{};
        int32_t density = 0;
        int32_t left = 0, top = 0, right = -1, bottom = -1;  // the scan rectangle
        std::vector<Search::IntPoint> positions;              // in scan order
        std::vector<Reach> reach;  // per position; a terminal visited: classify it at the next scan
    };
    // The memo of an image for the prepared scan; made afresh (every position to classify) when the
    // scan's area, density or rectangle differ from the remembered ones.
    ScanMemo& MemoOf(VTSIMAGE image, const ZLCArea& pixels);
    // The false-positive scan of a prepared image through its memo.
    void ScanRemembering(VTSIMAGE image, const ZLCArea& pixels);
    // Positions that may have visited one of these free exits are classified again at their next scan.
    void ReopenExits(const std::vector<Reach>& exits);
    // Walks again the positions of the last scan after its last change of the graph, so that the
    // visit marks and the pass counter end as a scan of every position leaves them.
    void ReplayLastScan();
    static bool ReplayHit(Search::CVarnoClassifier& c, void* context, int32_t x, int32_t y,
                          Search::CTerminalNode& terminal);

    std::unordered_map<VTSIMAGE, ScanMemo> memos_;
    VTSIMAGE lastScanImage_ = nullptr;  // the last scan was a remembering one of this image
    int64_t lastChangeIndex_ = -1;      // its position of the last change of the graph
    uint64_t graphChanges_ = 0;

    std::unordered_map<VTSIMAGE, zlbBase::image_ptr> views_;
    IMG searchedImage_ = nullptr;
    std::vector<SearchedInstance> searchedInstances_;
    const CPrototype* prototype_ = nullptr;
    Search::CTerminalNode* prototypeTerminal_ = nullptr;
};

}  // namespace Varno::Learn
