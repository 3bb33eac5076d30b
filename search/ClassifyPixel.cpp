// Classification of one position (the scan context CClassifyPixel) and the correlation quality.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "frame/Exceptions.h"
#include "frame/Squares.h"
#include "classifier/VarnoClassifier.h"

namespace Varno::Search {

void CVarnoClassifier::AdvanceVisitCounter() {
    // Pass numbers run 0 .. 0xFFFFFFFE: 0xFFFFFFFF is the mark of "not visited" (reset, graph change),
    // so it must never be a pass number. Reaching it, or wrapping, starts over at 0 with all marks reset.
    if (++visitCounter == 0xFFFFFFFFu) visitCounter = 0;
    if (visitCounter == 0) ResetVisitStamps();
}

void CVarnoClassifier::EnsurePendingCapacity() {
    // Each branch pushes at most one alternative per pass (a node is evaluated once per pass), so
    // one entry per node plus the sentinel can never overflow.
    const size_t needed = std::max<size_t>(static_cast<size_t>(kStackEntries), nodes.size() + 1);
    if (pendingNodes_.size() < needed) {
        pendingNodes_.assign(needed, nullptr);
        pendingQualities_.assign(needed, 0);
    }
}

void CVarnoClassifier::SkipPasses(uint64_t passes) {
    while (passes > 0) {
        // Straight up to the last pass number below the mark; the step past it wraps and resets.
        const uint64_t room = visitCounter == 0xFFFFFFFFu ? 0 : 0xFFFFFFFEu - visitCounter;
        if (passes <= room) {
            visitCounter += static_cast<uint32_t>(passes);
            return;
        }
        visitCounter += static_cast<uint32_t>(room);
        passes -= room;
        AdvanceVisitCounter();
        --passes;
    }
}

bool CVarnoClassifier::ClassifyPosition(int32_t x, int32_t y) {
    Reach unused;
    return Walk<false>(x, y, unused);
}

bool CVarnoClassifier::ClassifyPositionTracked(int32_t x, int32_t y, Reach& reach) {
    reach = Reach{};
    return Walk<true>(x, y, reach);
}

template <bool kTrack>
bool CVarnoClassifier::Walk(int32_t x, int32_t y, Reach& reach) {
    AdvanceVisitCounter();
    if (pendingNodes_.size() <= nodes.size()) EnsurePendingCapacity();  // the graph grew mid-scan
    const uint32_t pass = visitCounter;
    search.x = x;
    search.y = y;
    search.found = false;

    CClassifierNode** stackNodes = pendingNodes_.data();
    int32_t* stackQualities = pendingQualities_.data();
    size_t top = 0;  // entry 0 is the sentinel

    const uint8_t* base = search.base;
    const ZLCAccessEntry* table = search.table;
    int32_t bound = search.bound;
    int32_t bestQuality = search.bestPathQuality;
    CTerminalNode* best = nullptr;

    CClassifierNode* node = root;
    int32_t q = 2147483647;
    while (node) {
        if (node->visitStamp != pass) {
            node->visitStamp = pass;
            if (node->isTerminal) {
                if constexpr (kTrack) reach.first |= Reach::kTerminal;
                if (q > bestQuality) {
                    bestQuality = q;
                    bound = q;
                    best = static_cast<CTerminalNode*>(node);
                }
            } else {
                auto* b = static_cast<CBranchNode*>(node);
                if (!b->noAlternative && b->secondChild) {
                    ++top;
                    stackNodes[top] = b->secondChild;
                    stackQualities[top] = q;
                } else if constexpr (kTrack) {
                    const Reach sig = Signature(b);
                    reach.first |= sig.first;
                    reach.second |= sig.second;
                }
                const int32_t g0 = base[table[x + b->p0.x].xOffset + table[y + b->p0.y].yOffset];
                const int32_t g1 = base[table[x + b->p1.x].xOffset + table[y + b->p1.y].yOffset];
                const int32_t d = g1 - g0;
                if (d >= bound) {
                    if (d < q) q = d;
                    node = b->firstChild;
                    continue;
                }
            }
        }
        if (top == 0) break;
        node = stackNodes[top];
        q = stackQualities[top];
        --top;
    }

    search.bound = bound;
    search.bestPathQuality = bestQuality;
    search.pathQuality = q;
    if (!best) return true;
    search.found = true;
    search.bestTerminal = best;
    if (!search.accept) return true;
    if (!search.accept(*this, search.acceptContext, x, y, *best)) {
        search.stop = true;
        return false;
    }
    return true;
}

double CVarnoClassifier::CorrelationQuality(const CClassDescriptor& d, int32_t x, int32_t y) {
    const int32_t* squares = Frame::CenteredSquares();
    const uint8_t* base = search.base;
    const ZLCAccessEntry* table = search.table;
    const int64_t width = search.width, height = search.height;
    const int count = std::clamp(d.pairCount, 0, CClassDescriptor::kMaxPairs);
    int32_t sm = 0, sg = 0, sgg = 0, smm = 0, sd = 0;
    auto sample = [&](int32_t px, int32_t py, int32_t m) {
        const int64_t X = static_cast<int64_t>(x) + px, Y = static_cast<int64_t>(y) + py;
        if (X < 0 || Y < 0 || X >= width || Y >= height) throw std::out_of_range(Texts::kOutsideImage);
        const int32_t g = base[table[X].xOffset + table[Y].yOffset] & 0xFE;
        if (m < -256 || m > 256) return;
        sm += m;
        sg += g;
        sgg += squares[g];
        smm += squares[m];
        const int32_t diff = g - m;  // beyond the table only for model values below 0
        sd += (diff <= 256) ? squares[diff] : diff * diff;
    };
    for (int i = 0; i < count; ++i) {
        const PixelPair& p = d.pairs[i];
        sample(p.x0, p.y0, p.g0);
        sample(p.x1, p.y1, p.g1);
    }
    search.sumM = sm;
    search.sumG = sg;
    search.sumGG = sgg;
    search.sumMM = smm;
    search.sumD = sd;
    double quality = 0.0;  // no positive variance product: no correlation
    if (count > 0) {
        const int32_t smg = (smm - sd + sgg) / 2;
        const double n = 2.0 * count;
        const double varM = smm - static_cast<double>(sm) * sm / n;
        const double varG = sgg - static_cast<double>(sg) * sg / n;
        const double cov = smg - static_cast<double>(sg) * sm / n;
        const double product = varM * varG;
        if (product > 0.0) quality = cov / std::sqrt(product);
    }
    search.correlationQuality = quality;
    return quality;
}

}  // namespace Varno::Search
