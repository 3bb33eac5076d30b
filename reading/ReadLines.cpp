// readLines: candidates, lines of candidates, each line read from its first character; a
// candidate that a line already read covers starts no second line.
#include <algorithm>
#include <cmath>

#include "Candidates.h"
#include "LineWalker.h"
#include "ScaleSearch.h"
#include "SecondOpinion.h"
#include "varnoreading.hpp"

namespace varno {

namespace {

// Whether a candidate lies on a line already read: across the line within half a cell, along it
// between half an advance before its first and after its last character.
bool Covered(const Hit& h, const std::vector<Line>& lines, const Extent& cell) {
    const double halfHeight = std::max(1.0, (cell.bottom - cell.top) / 2.0);
    for (const Line& l : lines) {
        if (l.characters.empty()) continue;
        const reading::LineFrame f(reading::Step{l.advanceX, l.advanceY});
        const LineCharacter& first = l.characters.front();
        const double along = f.along(h.x - first.x, h.y - first.y), across = f.across(h.x - first.x, h.y - first.y);
        const LineCharacter& last = l.characters.back();
        const double end = f.along(last.x - first.x, last.y - first.y);
        if (std::fabs(across) <= std::max(halfHeight, 0.5 * f.length) && along >= -0.5 * f.length &&
            along <= end + 0.5 * f.length)
            return true;
    }
    return false;
}

// Whether two lines share a character position (closer than 0.4 advances).
bool Overlap(const Line& a, const Line& b) {
    const double near = 0.4 * std::max(1.0, std::hypot(a.advanceX, a.advanceY));
    for (const LineCharacter& ca : a.characters)
        for (const LineCharacter& cb : b.characters)
            if (!ca.missed && !cb.missed && std::hypot(ca.x - cb.x, ca.y - cb.y) < near) return true;
    return false;
}

int ReadCount(const Line& l) {
    return static_cast<int>(std::count_if(l.characters.begin(), l.characters.end(),
                                          [](const LineCharacter& c) { return !c.missed; }));
}

}  // namespace

namespace reading {

std::vector<Line> ReadFromCandidates(const Classifier& classifier, const Image& image, const ReadOptions& options,
                                     const std::vector<Hit>& candidates) {
    const std::vector<std::vector<size_t>> groups = reading::GroupIntoLines(candidates, options.maxMissed);
    reading::LineWalker walker(classifier, image, options);
    const Extent cell = classifier.extent();
    std::vector<Line> lines;
    std::vector<Line> dropped;  // too short, but their characters are taken
    for (std::vector<size_t> group : groups) {
        // The strongest candidate first: it lies on a character, where a weak one at the line's
        // start may lie between two and set the reading off by half a character.
        std::stable_sort(group.begin(), group.end(),
                         [&](size_t a, size_t b) { return candidates[a].quality > candidates[b].quality; });
        std::vector<Hit> onLine;
        for (size_t i : group) onLine.push_back(candidates[i]);
        for (size_t i : group) {
            const Hit& h = candidates[i];
            if (Covered(h, lines, cell) || Covered(h, dropped, cell)) continue;
            Line line = walker.Read(h, onLine);
            if (options.secondOpinion) reading::Reconsider(classifier, image, options, line);
            if (line.characters.empty()) continue;
            (ReadCount(line) >= options.minCharacters ? lines : dropped).push_back(std::move(line));
            if (static_cast<int>(lines.size()) >= options.maxLines) break;
        }
        if (static_cast<int>(lines.size()) >= options.maxLines) break;
    }
    // A line read from a candidate in its middle and again from its start: keep the longer reading.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return ReadCount(a) != ReadCount(b) ? ReadCount(a) > ReadCount(b) : a.confidence > b.confidence;
    });
    std::vector<Line> kept;
    for (Line& l : lines)
        if (std::none_of(kept.begin(), kept.end(), [&](const Line& k) { return Overlap(k, l); }))
            kept.push_back(std::move(l));
    lines = std::move(kept);
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        const LineCharacter &ca = a.characters.front(), &cb = b.characters.front();
        return std::fabs(ca.y - cb.y) > 1e-9 ? ca.y < cb.y : ca.x < cb.x;
    });
    return lines;
}

}  // namespace reading

std::vector<Line> readLines(const Classifier& classifier, const Image& image, const ReadOptions& options) {
    if (reading::WantsScaleSearch(options)) return reading::ReadUnderScales(classifier, image, options);
    // At the print's own size the walker and the second opinion find what a sparse candidate search
    // leaves out; the size search's cue (ScaleSearch) needs every candidate.
    return reading::ReadFromCandidates(classifier, image, options,
                                       reading::FindCandidates(classifier, image, options, true, true));
}

std::vector<std::vector<Line>> readLines(const BatchReader& reader, const std::vector<Image>& images,
                                         const ReadOptions& options) {
    return reader.map<std::vector<Line>>(
        images.size(), [&](const Classifier& c, size_t i) { return readLines(c, images[i], options); });
}

}  // namespace varno
