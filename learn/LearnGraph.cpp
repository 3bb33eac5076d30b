// Growing the graph: a prototype's class terminal, the false-positive search of the training
// images, and the pixel-pair tests that reject false positives.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "frame/ImageRef.h"
#include "learn/LearnCLF.h"
#include "base/Numbers.h"

namespace Varno::Learn {

using Search::CBranchNode;
using Search::CClassifierNode;
using Search::CTerminalNode;
using Reach = Search::CVarnoClassifier::Reach;

namespace {

// Halves away from zero; saturating, so a position from a damaged set stays defined.
int32_t RoundHalfAway(double v) { return RoundToInt32Saturated(v); }

// Any odd gray value counts as an overlay pixel; LargestDifference and HitHandler skip such
// pixels.
bool IsOverlay(int32_t value) { return (value & 1) != 0; }

// u = -1 marks that no pixel was found, which FindDiscriminatingFeature tests; difference starts
// at INT_MIN so the first non-overlay pixel always replaces it.
struct WindowPixel {
    int32_t u = -1, v = -1;
    int32_t difference = INT_MIN;
};

// The pixel where a - b is largest (first maximum in row order), skipping overlay pixels of
// either image; unchanged when the planes do not match (no plane, not 8 bits, other size).
void LargestDifference(IMG a, IMG b, WindowPixel& best) {
    PlaneView va, vb;
    if (!GetPlaneView(a, 0, va) || !GetPlaneView(b, 0, vb)) return;
    if (va.dataType != ZLC_TYPE_U8 || vb.dataType != ZLC_TYPE_U8) return;
    if (va.width != vb.width || va.height != vb.height) return;
    for (int32_t v = 0; v < va.height; ++v)
        for (int32_t u = 0; u < va.width; ++u) {
            const int32_t ga = va.At(u, v), gb = vb.At(u, v);
            if (IsOverlay(ga) || IsOverlay(gb)) continue;
            if (ga - gb > best.difference) best = WindowPixel{u, v, ga - gb};
        }
}

}  // namespace

// A hit is correct when an instance of the same class name lies within the tolerance on each axis
// separately (a square, not a circle): with tolerance 2 and an instance at (10, 10), a hit at (12,
// 9) is correct, one at (13, 10) is not. A negative tolerance makes every hit incorrect.
bool IsCorrectHit(const std::vector<SearchedInstance>& instances, int32_t x, int32_t y,
                  const std::u16string& className, int32_t tolerance) {
    const double tol = tolerance;
    for (const auto& inst : instances)
        if (std::fabs(x - inst.x) <= tol && std::fabs(y - inst.y) <= tol && inst.name == className) return true;
    return false;
}

// Searched from the back, so when several descriptors share a model the one added last is
// returned; null when none matches.
CModelDescriptor* CLearnCLF::DescriptorOf(VTSMODEL model) const {
    for (auto it = modelDescriptors.rbegin(); it != modelDescriptors.rend(); ++it)
        if ((*it)->model == model) return *it;
    return nullptr;
}

// Walks the graph depth-first from the root, entering a branch's first child only when its
// pixel-pair test scores above trigger on the prototype's ensemble, and otherwise resuming at the
// most recently passed second child. The first terminal reached is reused for this prototype's
// descriptor; when none is reached, a new terminal is hung on the deepest branches that had no
// usable second child, and the remembered scans are reopened at those exits.
CTerminalNode* CLearnCLF::InsertPrototype(const CPrototype& p) {
    // With an empty ensemble the width and height stay 0, so the bounds check fails and every test
    // scores 0.
    IMG first = p.ensemble.empty() ? nullptr : p.ensemble.front().get();
    double ox = 0.0, oy = 0.0;
    if (first) GetImageOrigin(first, &ox, &oy);
    const int64_t w = first ? ImageWidth(first) : 0, h = first ? ImageHeight(first) : 0;
    CModelDescriptor* descriptor = DescriptorOf(p.model);

    // The mean contrast of a test over the ensemble, 0 as soon as one image lacks it.
    auto score = [&](const CBranchNode& t) -> double {
        // Test points are stored relative to the reference point, so adding the first image's
        // origin gives pixel positions; the bounds are checked against the first image's size
        // only.
        const int64_t x0 = RoundHalfAway(t.baseP0.x + ox), y0 = RoundHalfAway(t.baseP0.y + oy);
        const int64_t x1 = RoundHalfAway(t.baseP1.x + ox), y1 = RoundHalfAway(t.baseP1.y + oy);
        if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0 || x0 >= w || x1 >= w || y0 >= h || y1 >= h) return 0.0;
        double sum = 0.0;
        int looked = 0;
        for (const auto& e : p.ensemble) {
            ++looked;
            const int32_t d = PixelValue(e.get(), 0, int32_t(x1), int32_t(y1)) -
                              PixelValue(e.get(), 0, int32_t(x0), int32_t(y0));
            // One image failing the contrast zeroes the whole score: with trigger 10, differences
            // 20 and 30 score 25, but 20 and 5 score 0.
            if (d <= trigger) {
                sum = 0.0;
                break;
            }
            sum += d;
        }
        return looked ? sum / looked : 0.0;
    };

    std::vector<CClassifierNode*> freeExits;
    std::vector<CClassifierNode*> pending;  // alternatives still to try
    CClassifierNode* node = root;
    while (node) {
        if (node->isTerminal) {
            auto* t = static_cast<CTerminalNode*>(node);
            t->descriptor = descriptor;
            ResetVisitStamps();
            return t;
        }
        auto* t = static_cast<CBranchNode*>(node);
        // Alternatives are remembered whether or not this branch's test then passes; pending is a
        // stack, so the alternative met last is tried first.
        if (!t->noAlternative && t->secondChild) pending.push_back(t->secondChild);
        // A branch whose second child is missing or blocked is a place where a new terminal can be
        // hung.
        if (!t->secondChild || t->noAlternative) freeExits.push_back(t);
        if (score(*t) > trigger) {
            node = t->firstChild;
            continue;
        }
        node = nullptr;
        if (!pending.empty()) {
            node = pending.back();
            pending.pop_back();
        }
    }

    // No terminal reached: a new one on the deepest free exits.
    int32_t depth = -1;
    // Only the deepest free exits receive the terminal; with no free exits at all, depth stays -1
    // and the new terminal is stored in nodes but linked from no branch.
    for (CClassifierNode* f : freeExits) depth = std::max(depth, f->depth);
    auto terminal = std::make_unique<CTerminalNode>();
    terminal->depth = depth;
    terminal->noAlternative = true;
    terminal->descriptor = descriptor;
    CTerminalNode* made = terminal.get();
    nodes.push_back(std::move(terminal));
    int32_t attached = 0;
    std::vector<Reach> exits;
    for (CClassifierNode* f : freeExits) {
        // At most maxExitAttachments exits are linked, taken in the order they were met during the
        // walk.
        if (attached >= maxExitAttachments) break;
        if (f->depth != depth) continue;
        auto* b = static_cast<CBranchNode*>(f);
        b->noAlternative = false;
        b->secondChild = made;
        // The exit's signature is kept so that ReopenExits can find remembered positions whose
        // walk could have ended at this branch.
        exits.push_back(Signature(b));
        ++attached;
    }
    if (!exits.empty()) ReopenExits(exits);
    ResetVisitStamps();
    return made;
}

// Example: with positionTolerance 5 and a base extent from 0 to 100 in x, the widened extent runs
// from -5 to 105; a bound already at INT32_MAX stays there.
void CLearnCLF::WidenExtent() {
    // Widened by the tolerance on every side (in 64 bits: a tolerance may be any i32).
    auto widen = [](int32_t v, int64_t by) {
        return static_cast<int32_t>(std::clamp<int64_t>(v + by, INT32_MIN, INT32_MAX));
    };
    extent.minX = widen(baseExtent.minX, -int64_t{positionTolerance});
    extent.minY = widen(baseExtent.minY, -int64_t{positionTolerance});
    extent.maxX = widen(baseExtent.maxX, positionTolerance);
    extent.maxY = widen(baseExtent.maxY, positionTolerance);
}

// Records every instance of the image (position and class name) for IsCorrectHit, widens the
// extent by the tolerance, then scans the whole image under the lock with HitHandler, which may
// grow the graph during the scan. A model without a name gets an empty class name.
void CLearnCLF::SearchImageForFalsePositives(VTSIMAGE image) {
    IMG img = ViewOf(image);
    searchedImage_ = img;
    searchedInstances_.clear();
    const int32_t n = NumVTSImageInstances(image);
    for (int32_t k = 0; k < n; ++k) {
        VTSINSTANCE inst = VTSImageInstance(image, k);
        const char16_t* name = GetModelNameW(GetModelFromInstance(inst));
        searchedInstances_.push_back({InstanceX(inst), InstanceY(inst), std::u16string(name ? name : u"")});
    }
    WidenExtent();
    kuThreads::CAutoLock lock(this);
    // Cleared before the scan so that ReplayLastScan does nothing when the image has no view or
    // search data.
    lastScanImage_ = nullptr;
    if (img && _GetSearchData(img, 0)) {
        Search::ScanSettings s;
        s.bound = trigger;
        s.bestPathQuality = 0;
        s.accept = &CLearnCLF::HitHandler;
        s.context = this;
        BeginScan(s);
        ZLCArea full{}, pixels{};
        if (FullImageArea(img, &full) && MapArea(img, full, pixels)) ScanRemembering(image, pixels);
    }
    // The extent returns to its base value whether or not a scan ran.
    extent = baseExtent;
}

// One memo per image, created empty on first use. It is reused only when density, scan bounds and
// area bytes all match the last call; otherwise the positions are recomputed and every reach is
// set to terminal, so each position is classified again.
CLearnCLF::ScanMemo& CLearnCLF::MemoOf(VTSIMAGE image, const ZLCArea& pixels) {
    ScanMemo& memo = memos_[image];
    const Search::SearchState& s = search;
    const bool same = memo.density == searchDensity && memo.left == s.scanLeft && memo.top == s.scanTop &&
                      memo.right == s.scanRight && memo.bottom == s.scanBottom &&
                      std::memcmp(&memo.pixels, &pixels, sizeof pixels) == 0;
    if (!same) {
        memo.pixels = pixels;
        memo.density = searchDensity;
        memo.left = s.scanLeft;
        memo.top = s.scanTop;
        memo.right = s.scanRight;
        memo.bottom = s.scanBottom;
        ScanPositions(pixels, searchDensity, memo.positions);
        memo.reach.assign(memo.positions.size(), Reach{Reach::kTerminal, 0});
    }
    return memo;
}

void CLearnCLF::ScanRemembering(VTSIMAGE image, const ZLCArea& pixels) {
    // The memo holds walks in the classifier's own frame; under another matrix the sample offsets
    // move, so such an image is scanned in full and forgets what it knew.
    const ZLCMatrix& m = coordinateSystem.matrix;
    // Any matrix other than the identity, or an empty graph, takes the plain full scan and drops
    // the image's memo.
    if (!(m.a11 == 1.0 && m.a12 == 0.0 && m.a21 == 0.0 && m.a22 == 1.0) || !root) {
        memos_.erase(image);
        ScanArea(pixels, searchDensity);
        return;
    }
    ScanMemo& memo = MemoOf(image, pixels);
    // -1 means no position of this scan changed the graph; ReplayLastScan starts one past this
    // index.
    lastChangeIndex_ = -1;
    uint64_t skipped = 0;
    const size_t n = memo.positions.size();
    for (size_t k = 0; k < n; ++k) {
        // A position whose remembered walk cannot reach a terminal is skipped; skips are counted
        // and handed to SkipPasses in one call before the next classified position and once at the
        // end, keeping the pass count in step with the position count.
        if (!memo.reach[k].Terminal()) {
            ++skipped;
            continue;
        }
        SkipPasses(skipped);
        skipped = 0;
        const uint64_t changes = graphChanges_;
        ClassifyPositionTracked(memo.positions[k].x, memo.positions[k].y, memo.reach[k]);
        // graphChanges_ rises in InsertFeature, so a difference means HitHandler added a branch
        // while this position was classified.
        if (graphChanges_ != changes) lastChangeIndex_ = static_cast<int64_t>(k);
    }
    SkipPasses(skipped);
    lastScanImage_ = image;
}

// Every remembered reach that MayHave any of the new exits gets its terminal bit again, so the
// next ScanRemembering classifies that position instead of skipping it. The cost grows with memos
// times positions times exits.
void CLearnCLF::ReopenExits(const std::vector<Reach>& exits) {
    for (auto& [image, memo] : memos_)
        for (Reach& r : memo.reach)
            for (const Reach& e : exits)
                if (r.MayHave(e)) {
                    r.first |= Reach::kTerminal;
                    break;
                }
}

// Runs the positions of the last remembered scan again, from one past the last graph change, with
// ReplayHit, which only resets the search state and so learns nothing.
void CLearnCLF::ReplayLastScan() {
    if (!lastScanImage_) return;
    auto found = memos_.find(lastScanImage_);
    // Cleared before use, so each scan is replayed at most once.
    lastScanImage_ = nullptr;
    if (found == memos_.end()) return;
    const ScanMemo& memo = found->second;
    IMG img = ViewOf(found->first);
    WidenExtent();
    kuThreads::CAutoLock lock(this);
    if (img && _GetSearchData(img, 0)) {
        Search::ScanSettings s;
        s.bound = trigger;
        s.bestPathQuality = 0;
        s.accept = &CLearnCLF::ReplayHit;
        BeginScan(s);
        // From the marks of the last change (or the scan's start) on, pass by pass as in the scan.
        ResetVisitStamps();
        // With no change during the scan, from is 0 and the whole memo is replayed without
        // skipping; with lastChangeIndex_ 41, positions 0 to 41 are passed over by SkipPasses and
        // classification restarts at 42.
        const int64_t from = lastChangeIndex_ + 1;
        if (from > 0) {
            visitCounter = 0xFFFFFFFFu;
            SkipPasses(static_cast<uint64_t>(from));
        }
        for (size_t k = static_cast<size_t>(from); k < memo.positions.size(); ++k)
            ClassifyPosition(memo.positions[k].x, memo.positions[k].y);
    }
    extent = baseExtent;
}

// Resets bound, best quality and best result so the next position starts fresh, as HitHandler
// does, and returns true in the same way.
bool CLearnCLF::ReplayHit(Search::CVarnoClassifier& c, void*, int32_t, int32_t, CTerminalNode&) {
    c.search.bound = c.trigger;
    c.search.bestPathQuality = 0;
    c.search.best = Search::SearchBest{};
    return true;
}

bool CLearnCLF::HitHandler(Search::CVarnoClassifier& c, void* context, int32_t x, int32_t y,
                           CTerminalNode& terminal) {
    auto& self = *static_cast<CLearnCLF*>(context);
    Search::SearchState& s = self.search;
    // The gray value at the hit is read through the per-column and per-row offset tables into the
    // search base.
    const int32_t value = s.base[s.table[x].xOffset + s.table[y].yOffset];
    // Only a non-overlay hit on the terminal of the prototype being learned, and carrying a
    // descriptor, can be judged.
    if (!IsOverlay(value) && &terminal == self.prototypeTerminal_ && terminal.descriptor) {
        const bool correct = IsCorrectHit(self.searchedInstances_, x, y, terminal.descriptor->name.WideText(),
                                          self.positionTolerance);
        Feature f;
        // A false hit gets a pixel pair that tells it apart from the prototype; the new branch
        // goes in front of the terminal during the scan itself.
        if (!correct && self.FindDiscriminatingFeature(*self.prototype_, self.searchedImage_, x, y, f))
            self.InsertFeature(terminal, f);
    }
    // Every position is classified afresh, whatever the previous one found.
    s.bound = c.trigger;
    s.bestPathQuality = 0;
    s.best = Search::SearchBest{};
    return true;
}

// Cuts the model's feature window out of the searched image at (x, y), finds where that window is
// brighter than every ensemble image and where it is darker than every one, and accepts the pair
// only when the first ensemble image passes the test on it. Example: maxImage 100 where the window
// has 140, minImage 90 where the window has 50, first image 95 and 120 there, trigger 10: 120 - 95
// = 25 > 10, so the pair is accepted.
bool CLearnCLF::FindDiscriminatingFeature(const CPrototype& p, IMG searched, int32_t x, int32_t y,
                                          Feature& feature) {
    if (p.ensemble.empty()) return false;
    double sx = 0.0, sy = 0.0;
    if (!GetImageOrigin(searched, &sx, &sy)) return false;
    FeatureWindow fw{};
    GetFeatureWindow(p.model, &fw);
    const ZLCArea area{fw.p0x, fw.p0y, fw.p1x, fw.p1y, fw.p2x, fw.p2y};
    SetImageOrigin(searched, x, y);
    IMG view = nullptr;
    const bool made = CreateImageFromAreaView(searched, &area, &view) != 0;
    // The origin is restored before the result is checked, so the searched image is left as it was
    // even when no view was made.
    SetImageOrigin(searched, sx, sy);
    if (!made) return false;
    zlbBase::image_ptr window(view);

    WindowPixel best0, best1;
    if (p.maxImage) LargestDifference(window.get(), p.maxImage.get(), best0);  // brighter than ever
    if (p.minImage) LargestDifference(p.minImage.get(), window.get(), best1);  // darker than ever
    // Either search found nothing when its extreme image is missing, the planes do not match or
    // every pixel is overlay.
    if (best0.u < 0 || best1.u < 0) return false;

    IMG first = p.ensemble.front().get();
    double ox = 0.0, oy = 0.0;
    GetImageOrigin(first, &ox, &oy);
    const int32_t g0 = PixelValue(first, 0, best0.u, best0.v);
    const int32_t g1 = PixelValue(first, 0, best1.u, best1.v);
    if (!(g1 - g0 > trigger)) return false;
    // Offsets from the window's reference point; one outside the window's box (an instance far
    // outside its image) would send the scan outside the image.
    const int64_t p0x = int64_t{best0.u} - RoundHalfAway(ox), p0y = int64_t{best0.v} - RoundHalfAway(oy);
    const int64_t p1x = int64_t{best1.u} - RoundHalfAway(ox), p1y = int64_t{best1.v} - RoundHalfAway(oy);
    // The window is a parallelogram given by three corners; the fourth is p1 + p2 - p0, and the
    // box spans all four, widened to whole pixels by floor and ceil.
    const double left = std::min({fw.p0x, fw.p1x, fw.p2x, fw.p1x + fw.p2x - fw.p0x});
    const double right = std::max({fw.p0x, fw.p1x, fw.p2x, fw.p1x + fw.p2x - fw.p0x});
    const double top = std::min({fw.p0y, fw.p1y, fw.p2y, fw.p1y + fw.p2y - fw.p0y});
    const double bottom = std::max({fw.p0y, fw.p1y, fw.p2y, fw.p1y + fw.p2y - fw.p0y});
    auto inside = [&](int64_t x, int64_t y) {
        return x >= std::floor(left) && x <= std::ceil(right) && y >= std::floor(top) && y <= std::ceil(bottom);
    };
    if (!inside(p0x, p0y) || !inside(p1x, p1y)) return false;
    feature.p0 = Search::IntPoint{static_cast<int32_t>(p0x), static_cast<int32_t>(p0y)};
    feature.p1 = Search::IntPoint{static_cast<int32_t>(p1x), static_cast<int32_t>(p1y)};
    return true;
}

// Puts a new branch in the terminal's place: it takes over the terminal's depth and blocking flag,
// tests the given pair and leads to the terminal as its first child, while the root and every
// branch that pointed at the terminal now point at it. The terminal moves one level deeper and
// loses its alternative. graphChanges_ rises so ScanRemembering notes where the graph changed.
void CLearnCLF::InsertFeature(CTerminalNode& terminal, const Feature& f) {
    auto b = std::make_unique<CBranchNode>();
    b->depth = terminal.depth;
    b->noAlternative = terminal.noAlternative;
    b->firstChild = &terminal;
    b->secondChild = nullptr;
    b->baseP0 = b->p0 = f.p0;
    b->baseP1 = b->p1 = f.p1;
    CBranchNode* made = b.get();
    if (root == &terminal) root = made;
    for (auto& n : nodes) {
        if (n->isTerminal) continue;
        auto* t = static_cast<CBranchNode*>(n.get());
        if (t->firstChild == &terminal) t->firstChild = made;
        if (t->secondChild == &terminal) t->secondChild = made;
    }
    // Stored only after the redirect loop; stored earlier, the new branch's own first child would
    // be redirected to itself.
    nodes.push_back(std::move(b));
    terminal.noAlternative = true;
    ++terminal.depth;
    ++graphChanges_;
    ResetVisitStamps();
}

}  // namespace Varno::Learn
