// The classifier: a graph of pixel-pair contrast tests ending in class terminals, with its class
// descriptors, search parameters and texts, and the state of the search in progress.
//
// Classifying one position walks the graph from the root under a contrast bound B and keeps the
// terminal whose path has the highest worst contrast (Q*). Searches (search/SearchOperations.cpp)
// prepare one image plane, scan an area and hand every position where a class was found to an
// acceptance routine. Everything a search touches lives here, so every search holds the
// classifier's lock for its whole run.
//
// Scanning from outside (learning, token reading):
//     kuThreads::CAutoLock lock(&clf);
//     if (clf._GetSearchData(image, plane)) {              // prepare the plane (reports failures)
//         Varno::Search::ScanSettings s;                     // bound, Q*, flags, routine, context
//         s.accept = &MyHitHandler; s.context = this;
//         clf.BeginScan(s);
//         ZLCArea pixels;
//         if (clf.MapArea(image, area, pixels)) clf.ScanArea(pixels, density);
//     }
// PrepareAndScan() does all of this in one call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "VUVido.h"
#include "ZLCImg.h"
#include "base/Lock.h"
#include "base/Stream.h"
#include "frame/DualString.h"
#include "frame/ObjectTypes.h"
#include "classifier/ClassDescriptor.h"
#include "classifier/ClassifierNode.h"

namespace Varno::Results {
class CSearchResultList;
}  // namespace Varno::Results

namespace Varno::Search {

class CVarnoClassifier;

// Bounding box of sample offsets, inclusive.
struct Extent {
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Called by ClassifyPosition for a position (x, y) at which a class was found, with the best
// terminal of that position (its descriptor may be null while learning builds the graph).
// Returns false to stop the scan after this position.
using AcceptRoutine = bool (*)(CVarnoClassifier& classifier, void* context, int32_t x, int32_t y,
                               CTerminalNode& terminal);

// How a scan starts (the search operations fill it from the quality type).
struct ScanSettings {
    int32_t bound = 0;            // B; the search operations start with trigger
    int32_t bestPathQuality = 0;  // Q*
    bool stopAtFirst = false;
    bool collectAll = false;
    Results::CSearchResultList* results = nullptr;  // filled with collectAll by the built-in rules
    AcceptRoutine accept = nullptr;        // null: the rule of the quality type
    void* context = nullptr;
};

// The best accepted result of a search.
struct SearchBest {
    double quality = 0.0;
    double x = 0.0, y = 0.0;
    IntPoint advance;
    CClassDescriptor* descriptor = nullptr;
};

// The search in progress.
struct SearchState {
    // Positions whose every sample point lies in the image (inclusive bounds).
    int32_t scanLeft = 0, scanTop = 0, scanRight = -1, scanBottom = -1;
    const uint8_t* base = nullptr;
    const ZLCAccessEntry* table = nullptr;
    int32_t width = 0, height = 0;
    int32_t x = 0, y = 0;  // the position under test
    bool stopAtFirst = false;
    bool collectAll = false;
    bool stop = false;  // set when the acceptance routine answered stop
    AcceptRoutine accept = nullptr;
    void* acceptContext = nullptr;
    CTerminalNode* bestTerminal = nullptr;
    bool found = false;
    int32_t bound = 0;
    int32_t bestPathQuality = 0;  // Q*
    int32_t pathQuality = 0;
    SearchBest best;
    // Correlation sums and quality of the last evaluation.
    int32_t sumM = 0, sumG = 0, sumGG = 0, sumMM = 0, sumD = 0;
    double correlationQuality = 0.0;
    Results::CSearchResultList* results = nullptr;
};

// Result of the sub-pixel refinement around an integer position.
struct RefineResult {
    int32_t ix = 0, iy = 0;   // where the climb ended
    double ox = 0.0, oy = 0.0;  // offset from there (includes the descriptor's vector)
    double quality = 0.0;       // correlation quality at (ix, iy)
};

class CVarnoClassifier : public ZLB::IDisposableType, public kuThreads::CCriticalSection {
public:
    static constexpr Varno::Frame::ObjectType kObjectType = Varno::Frame::ObjectType::Classifier;
    static constexpr size_t kLearningParametersSize = 408;
    static constexpr size_t kPersistedParameters = 6;  // leading i32 of learningParameters
    static constexpr int32_t kStackEntries = 4096;     // pending alternatives, entry 0 the sentinel
    static constexpr uint32_t kLegacyBlockSize = 67992;
    static constexpr int32_t kLegacyMaxNodes = 4096;

    // An empty classifier (trainingSetName "Unknown VTS", creationDate "Unknown Date").
    CVarnoClassifier();
    // From a stream positioned after the container's version word: a legacy body (legacy true) or a
    // current body; ends with Link. visitCounter starts at 0xFFFFFFFF.
    CVarnoClassifier(kuIO::CkuStream* stream, bool legacy);
    CVarnoClassifier(const CVarnoClassifier&) = delete;
    CVarnoClassifier& operator=(const CVarnoClassifier&) = delete;
    ~CVarnoClassifier() override;

    // ---- body ------------------------------------------------------------------------------------
    // The current body; ends with Link. Counts are checked against what the stream can still hold.
    virtual void Read(kuIO::CkuStream* stream);
    // The current body; stringEncoding 0 = narrow code page, otherwise UTF-8 with byte order mark.
    virtual void Write(kuIO::CkuStream* stream, uint32_t stringEncoding) const;
    // The legacy block, read from the start of the stream (the stream stands at offset 4).
    void ReadLegacy(kuIO::CkuStream* stream);
    // Rebuilds children, descriptors and root from the indices; throws std::out_of_range "Index out
    // of bounds" for an index beyond its list.
    void Link();

    // ---- geometry --------------------------------------------------------------------------------
    // Applies the integer matrix (m0 m1; m2 m3) in thousandths to every feature: from the classifier's
    // frame into the current frame, and, unless temporary, back into the classifier's frame.
    void Transform(int32_t m0, int32_t m1, int32_t m2, int32_t m3, bool temporary);
    // Makes the current frame fit an image's coordinate system.
    void ApplyCoordinateSystem(const ZLCCoordinateSystem& cs);
    // The permanent transformation of CLFTransform: extent, Transform(temporary false), default system.
    void TransformPermanently(const ZLCMatrix& matrix);
    // baseExtent = extent = the box of all sample offsets and the origin.
    void ComputeExtent();
    // A real matrix in thousandths, rounded half away from zero.
    static int32_t ToThousandths(double a);
    // The box of a rectangle mapped by a matrix, bounds rounded half away from zero.
    static Extent TransformExtent(const Extent& e, const ZLCMatrix& m);

    // ---- classification --------------------------------------------------------------------------
    // Classifies one position (the work of CClassifyPixel) and hands a found class to the acceptance
    // routine. Needs a prepared plane (_GetSearchData) and a started scan (BeginScan); the position
    // must lie in the scan rectangle. Returns false when the acceptance routine answered stop.
    bool ClassifyPosition(int32_t x, int32_t y);
    // The same, also telling what the walk touched, so that a caller may skip a position that a later
    // change of the graph provably leaves alone: whether any terminal was visited, and a two-bit
    // signature of every visited branch that had no alternative to push (a free exit).
    struct Reach {
        uint64_t first = 0, second = 0;  // bit 63 of first: a terminal was visited
        static constexpr uint64_t kTerminal = uint64_t{1} << 63;
        bool Terminal() const { return (first & kTerminal) != 0; }
        // False only when the walk visited none of the nodes whose signature is s.
        bool MayHave(const Reach& s) const { return (first & s.first) != 0 && (second & s.second) != 0; }
    };
    // A node's signature: one of 63 bits in each word (a shared pair means "maybe visited").
    static Reach Signature(const CClassifierNode* node) {
        const uint64_t h = (reinterpret_cast<uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull;
        return Reach{uint64_t{1} << ((h >> 40) % 63u), uint64_t{1} << ((h >> 16) % 63u)};
    }
    bool ClassifyPositionTracked(int32_t x, int32_t y, Reach& reach);
    // Counts `passes` classification passes without walking (positions a caller proved unchanged), so
    // that pass numbers stay those of a scan that classified every position.
    void SkipPasses(uint64_t passes);
    // The correlation of a class's pixel pairs with the prepared plane at (x, y), -1..1; 0 when the
    // variance product is not positive. Throws std::out_of_range "access outside the image". Reads
    // the pairs as they were at the set-up (or the last Transform): they do not change in a search.
    double CorrelationQuality(const CClassDescriptor& descriptor, int32_t x, int32_t y);
    // The same when it may lie above the threshold (true, quality set); false when it provably does
    // not, without computing it (the sums in the search state are set either way).
    bool CorrelationQualityIfAbove(const CClassDescriptor& descriptor, int32_t x, int32_t y, double threshold,
                                   double& quality);
    // Throws std::out_of_range "Index out of bounds" at or beyond the count.
    CClassDescriptor& DescriptorAt(size_t index);
    const CClassDescriptor& DescriptorAt(size_t index) const;
    // Sets visitStamp of every node and descriptor to 0xFFFFFFFF (after a change of the graph).
    void ResetVisitStamps();

    // ---- searching (callers hold the lock) ---------------------------------------------------------
    // Set-up: image interface, 8-bit check, plane, pixel access, coordinate system, scan rectangle.
    // A failure is reported under "Varno::Search::CVarnoClassifier::_GetSearchData" and gives false.
    bool _GetSearchData(IMG image, int32_t plane);
    // The area in the image's coordinates mapped to pixel coordinates; false when it cannot be.
    static bool MapArea(IMG image, const ZLCArea& area, ZLCArea& pixelArea);
    // Resets the search state for a scan: bound, Q*, flags, routine, list; best cleared.
    void BeginScan(const ScanSettings& settings);
    // The settings of the search operations: bound = trigger, Q* = 0, the rule of qualityType.
    ScanSettings DefaultScanSettings(bool stopAtFirst, bool collectAll, Results::CSearchResultList* list) const;
    // Scans an area given in pixel coordinates at a density in thousandths (clamped to 1..1000):
    // lines from P0 towards P1, one after the other towards P2, stepping in 16.16 fixed point. Only
    // positions inside the scan rectangle are classified; ends early when the routine says stop.
    void ScanArea(const ZLCArea& pixelArea, int32_t density);
    // The positions ScanArea would classify, in its order (needs a prepared plane for the rectangle).
    void ScanPositions(const ZLCArea& pixelArea, int32_t density, std::vector<IntPoint>& out) const;
    // _GetSearchData, BeginScan, MapArea and ScanArea in one: false when the set-up failed.
    bool PrepareAndScan(IMG image, int32_t plane, const ZLCArea& area, int32_t density,
                        const ScanSettings& settings);
    // Sub-pixel refinement around (ix, iy) with a class's correlation quality (prepared plane).
    RefineResult Refine(const CClassDescriptor& descriptor, int32_t ix, int32_t iy);

    // The two acceptance rules of the search operations.
    static bool ContrastRule(CVarnoClassifier& c, void* context, int32_t x, int32_t y, CTerminalNode& t);
    static bool CorrelationRule(CVarnoClassifier& c, void* context, int32_t x, int32_t y,
                                CTerminalNode& t);

    // ---- persistent fields -------------------------------------------------------------------------
    alignas(8) uint8_t learningParameters[kLearningParametersSize] = {};
    ZLCCoordinateSystem coordinateSystem{};
    uint32_t visitCounter = 0;
    std::vector<std::unique_ptr<CClassifierNode>> nodes;
    std::vector<std::unique_ptr<CClassDescriptor>> descriptors;
    Extent baseExtent;
    Extent extent;
    double threshold = 0.0;
    int32_t trigger = 0;
    int32_t qualityType = 0;
    bool isOld = false;
    DualString comment;
    DualString trainingSetName;
    DualString creationDate;
    int32_t rootIndex = 0;
    CClassifierNode* root = nullptr;

    // ---- search state ------------------------------------------------------------------------------
    SearchState search;

private:
    // Pending alternatives of one classification; sized once per scan and only grown at the start of
    // a position when the graph has grown (a branch pushes at most once per pass).
    std::vector<CClassifierNode*> pendingNodes_;
    std::vector<int32_t> pendingQualities_;
    void EnsurePendingCapacity();
    void AdvanceVisitCounter();
    template <bool kTrack>
    bool Walk(int32_t x, int32_t y, Reach& reach);

    // A class's pixel pairs as the correlation reads them: the box of every sample offset, and the
    // samples whose model value counts (-256..256) with their byte offsets in an affine plane and the
    // model's sums. Made on a class's first correlation after each set-up or transformation.
    struct CorrelationModel {
        const CClassDescriptor* descriptor = nullptr;
        uint64_t generation = 0;
        int32_t pairs = 0;
        Extent box;  // of all 2 * pairs sample offsets
        int32_t sumM = 0, sumMM = 0;
        int32_t samples = 0;
        bool gatherAffine = false;  // the plane is affine and every byte offset fits 32 bits
        static constexpr int kRoom = (2 * CClassDescriptor::kMaxPairs + 15) / 16 * 16;  // whole blocks of 16
        std::array<IntPoint, kRoom> offsets{};
        std::array<int32_t, kRoom> linear{};
        alignas(16) std::array<int16_t, kRoom> model{};  // 0 beyond the samples
    };
    const CorrelationModel& CorrelationModelOf(const CClassDescriptor& d);
    const CorrelationModel& MakeCorrelationModel(const CClassDescriptor& d);
    // The sums of a class at a position into the search state (throws outside the image).
    void CorrelationSums(const CClassDescriptor& d, int32_t x, int32_t y);
    // The correlation quality from the sums in the search state.
    double QualityFromSums();
    int32_t correlationPairs_ = 0;  // the pairs of the last sums
    std::vector<std::unique_ptr<CorrelationModel>> correlationModels_;
    uint64_t correlationGeneration_ = 1;  // advanced by every set-up and transformation
    // The plane as base + origin + x * stepX + y * stepY, when its access table says so.
    bool affinePlane_ = false;
    int64_t planeOrigin_ = 0, planeStepX_ = 0, planeStepY_ = 0;
    void PreparePlaneSteps();
};

}  // namespace Varno::Search
