/*
 * Pairs each mark with at most one find, and each find with at most one mark, then derives
 * verdicts; ConfusionTable accumulates those pairings across images. The first pass of Match
 * claims finds of the mark's own name. The second lets marks still unpaired take any remaining
 * find, which becomes a confusion.
 */
#include "Matching.h"

#include <cmath>
#include <limits>

namespace varnotool::studio {

Matched Match(const std::vector<Mark>& marks, const std::vector<varno::Hit>& finds, double tolerance) {
    Matched out;
    out.finds.assign(finds.size(), Verdict::FalsePositive);
    out.markMissed.assign(marks.size(), true);
    out.foundAtMark.assign(marks.size(), "");
    std::vector<bool> claimed(finds.size(), false);
    // Two passes: first every mark claims a find of its own name, then what is left of any name.
    for (int pass = 0; pass < 2; ++pass) {
        // Marks are served in order, so an earlier mark can take a find that a later mark is
        // nearer to.
        for (size_t m = 0; m < marks.size(); ++m) {
            // A mark paired in the first pass is skipped in the second.
            if (!out.foundAtMark[m].empty()) continue;
            size_t best = finds.size();
            double bestDistance = std::numeric_limits<double>::max();
            for (size_t f = 0; f < finds.size(); ++f) {
                // With tolerance 3, take mark "a" at (10,10), find "b" at (10,11) and find "a" at
                // (12,10). Pass 0 gives the mark the farther "a", and "b" stays a false positive
                // unless another mark claims it in pass 1.
                if (claimed[f] || (pass == 0 && finds[f].name != marks[m].label)) continue;
                const double dx = std::abs(finds[f].x - marks[m].x), dy = std::abs(finds[f].y - marks[m].y);
                // Both axes must be within tolerance, so the area is a square, not a circle; the
                // squared distance only ranks the candidates.
                if (dx > tolerance || dy > tolerance) continue;
                const double d = dx * dx + dy * dy;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = f;
                }
            }
            if (best == finds.size()) continue;
            claimed[best] = true;
            out.foundAtMark[m] = finds[best].name;
            const bool same = finds[best].name == marks[m].label;
            out.finds[best] = same ? Verdict::Correct : Verdict::Confused;
            // A mark paired with a find of another name still counts as missed, and that find is a
            // confusion rather than a false positive.
            out.markMissed[m] = !same;
        }
    }
    return out;
}

void ConfusionTable::Add(const std::vector<Mark>& marks, const std::vector<varno::Hit>& finds, const Matched& m) {
    // Every mark adds one count, paired with "" when nothing was found there. Each unclaimed find
    // adds one count under an empty marked name.
    for (size_t i = 0; i < marks.size(); ++i) ++counts_[{marks[i].label, m.foundAtMark[i]}];
    for (size_t f = 0; f < finds.size(); ++f)
        if (m.finds[f] == Verdict::FalsePositive) ++counts_[{"", finds[f].name}];
}

}  // namespace varnotool::studio
