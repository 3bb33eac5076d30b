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

bool Covered(const Hit& h, const std::vector<Line>& lines, double radius) {
    for (const Line& l : lines)
        for (const LineCharacter& c : l.characters)
            if (std::hypot(c.x - h.x, c.y - h.y) < radius) return true;
    return false;
}

bool SharesCharacters(const Line& line, const std::vector<Line>& lines, double radius) {
    for (const LineCharacter& c : line.characters) {
        Hit h;
        h.x = c.x;
        h.y = c.y;
        if (!c.missed && Covered(h, lines, radius)) return true;
    }
    return false;
}

int ReadCount(const Line& l) {
    return static_cast<int>(std::count_if(l.characters.begin(), l.characters.end(),
                                          [](const LineCharacter& c) { return !c.missed; }));
}

}  // namespace

std::vector<Line> readLines(const Classifier& classifier, const Image& image, const ReadOptions& options) {
    if (reading::WantsScaleSearch(options)) return reading::ReadUnderScales(classifier, image, options);
    const std::vector<Hit> candidates = reading::FindCandidates(classifier, image, options);
    const std::vector<std::vector<size_t>> groups = reading::GroupIntoLines(candidates, options.maxMissed);
    reading::LineWalker walker(classifier, image, options);
    std::vector<Line> lines;
    std::vector<Line> dropped;  // too short, but their characters are taken
    for (const std::vector<size_t>& group : groups) {
        for (size_t i : group) {
            const Hit& h = candidates[i];
            const double radius = 0.45 * std::max(1.0, std::hypot(h.advanceX, h.advanceY));
            if (Covered(h, lines, radius) || Covered(h, dropped, radius)) continue;
            Line line = walker.Read(h);
            if (options.secondOpinion) {
                reading::Reconsider(classifier, image, options, line);
                // Moved to its evidence, a line read from a stray candidate can land on one read before.
                if (SharesCharacters(line, lines, radius)) continue;
            }
            if (line.characters.empty()) continue;
            (ReadCount(line) >= options.minCharacters ? lines : dropped).push_back(std::move(line));
            if (static_cast<int>(lines.size()) >= options.maxLines) break;
        }
        if (static_cast<int>(lines.size()) >= options.maxLines) break;
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        const LineCharacter &ca = a.characters.front(), &cb = b.characters.front();
        return std::fabs(ca.y - cb.y) > 1e-9 ? ca.y < cb.y : ca.x < cb.x;
    });
    return lines;
}

std::vector<std::vector<Line>> readLines(const BatchReader& reader, const std::vector<Image>& images,
                                         const ReadOptions& options) {
    return reader.map<std::vector<Line>>(
        images.size(), [&](const Classifier& c, size_t i) { return readLines(c, images[i], options); });
}

}  // namespace varno
