/*
 * Finds candidate character positions with the classifier's searchAll and groups them into lines.
 * FindCandidates picks a search density from the classifier's position tolerance and a locality
 * from the smallest class advance, and when a derived density finds nothing it retries at every
 * pixel. GroupIntoLines joins candidates that lie along each other's advance with a disjoint-set
 * structure. It then sorts each group along its first member's advance and orders the groups by
 * their first candidate, top first, then left.
 */
#include "Candidates.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace varno::reading {

namespace {

// Disjoint sets over candidate indices.
struct Groups {
    // Each index starts as its own root.
    std::vector<size_t> parent;
    explicit Groups(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), size_t{0}); }
    // Uses path halving: each visited node is pointed at its grandparent, which shortens later
    // lookups.
    size_t root(size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    }
    // Joins the roots without rank, so the tree shape depends on the order of join calls.
    void join(size_t a, size_t b) { parent[root(a)] = root(b); }
};

// Whether b continues a's line: b lies along a's advance within `reach` advances, close across.
bool OnLineOf(const Hit& a, const Hit& b, double reach) {
    // With a zero advance there is no direction, so such an a never starts a line link.
    const LineFrame f(Step{a.advanceX, a.advanceY});
    if (f.length <= 0) return false;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double along = std::fabs(f.along(dx, dy)), across = std::fabs(f.across(dx, dy));
    // A worked case: advance 14 and reach 2.5 (maxMissed 1) accept b between 4.67 and 35 pixels
    // along the line and within 4.67 across it.
    return across <= f.length / 3.0 && along <= reach * f.length && along >= f.length / 3.0;
}

}  // namespace

// Classes with a zero-length advance are skipped; the result is 0 when every class has one.
double SmallestAdvance(const Classifier& classifier) {
    double smallest = 0;
    for (const ClassInfo& c : classifier.classes()) {
        const double l = std::hypot(c.advanceX, c.advanceY);
        if (l > 0 && (smallest == 0 || l < smallest)) smallest = l;
    }
    return smallest;
}

// A fixed candidateDensity wins. Otherwise the tolerance, clamped to 1..9, gives 1000/t: tolerance
// 4 gives 250, every 4th pixel, and 200 when sparse.
int CandidateDensity(const Classifier& classifier, const ReadOptions& options, bool sparse) {
    if (options.candidateDensity > 0) return options.candidateDensity;
    const int tolerance = std::clamp(classifier.learnOptions().positionTolerance, 1, 9);
    return 1000 / (sparse ? tolerance + 1 : tolerance);
}

std::vector<Hit> FindCandidates(const Classifier& classifier, const Image& image, const ReadOptions& options,
                                bool denseWhenNone, bool sparse) {
    SearchOptions s;
    s.area = options.area;
    s.plane = options.plane;
    s.density = CandidateDensity(classifier, options, sparse);
    const double advance = SmallestAdvance(classifier);
    // The locality is at least 1; an advance of 14 gives 4, and an advance of 0 gives 1.
    s.locality = std::max(1, static_cast<int>(advance / 3.0));
    s.maxResults = 100000;
    std::vector<Hit> found = classifier.searchAll(image, s);
    // The retry happens only when the density was derived, not fixed by the caller, and was not
    // already every pixel.
    if (found.empty() && denseWhenNone && s.density < 1000 && options.candidateDensity <= 0) {
        // Crisp prints may be accepted only at their exact position: look at every pixel.
        s.density = 1000;
        found = classifier.searchAll(image, s);
    }
    return found;
}

std::vector<std::vector<size_t>> GroupIntoLines(const std::vector<Hit>& candidates, int maxMissed) {
    const size_t n = candidates.size();
    // For example, maxMissed 0 lets neighbours be up to 1.5 advances apart.
    const double reach = maxMissed + 1.5;
    Groups groups(n);
    // Every pair is tested both ways, because two candidates may carry different advances.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (OnLineOf(candidates[i], candidates[j], reach) || OnLineOf(candidates[j], candidates[i], reach))
                groups.join(i, j);
    std::vector<std::vector<size_t>> lines;
    // slot maps each root to its line, so lines appear in the order of their lowest member index.
    std::vector<long> slot(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const size_t r = groups.root(i);
        if (slot[r] < 0) {
            slot[r] = static_cast<long>(lines.size());
            lines.emplace_back();
        }
        lines[static_cast<size_t>(slot[r])].push_back(i);
    }
    for (auto& line : lines) {
        const Hit& first = candidates[line.front()];
        const LineFrame f(Step{first.advanceX, first.advanceY});
        // Sorting projects absolute positions on the first member's advance; only the order
        // matters, not the origin.
        std::sort(line.begin(), line.end(), [&](size_t a, size_t b) {
            return f.along(candidates[a].x, candidates[a].y) < f.along(candidates[b].x, candidates[b].y);
        });
    }
    std::sort(lines.begin(), lines.end(), [&](const std::vector<size_t>& a, const std::vector<size_t>& b) {
        const Hit &ha = candidates[a.front()], &hb = candidates[b.front()];
        // Lines compare by exact y, then x, of their first candidate.
        return ha.y != hb.y ? ha.y < hb.y : ha.x < hb.x;
    });
    return lines;
}

}  // namespace varno::reading
