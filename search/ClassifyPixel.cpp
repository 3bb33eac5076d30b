// Classification of one position (the scan context CClassifyPixel).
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

}  // namespace Varno::Search
