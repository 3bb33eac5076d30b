#include "LineWalker.h"

#include <algorithm>
#include <cmath>

namespace varno::reading {

namespace {

LineCharacter FromHit(const Hit& h) {
    LineCharacter c;
    c.name = h.name;
    c.x = h.x;
    c.y = h.y;
    c.quality = h.quality;
    return c;
}

// An axis-parallel box around (x, y) covering `along` x `across` in the line's frame.
Area BoxAround(double x, double y, const LineFrame& f, double along, double across) {
    const double hx = std::fabs(f.ux) * along + std::fabs(f.uy) * across;
    const double hy = std::fabs(f.uy) * along + std::fabs(f.ux) * across;
    return rect(std::floor(x - hx), std::floor(y - hy), std::ceil(x + hx), std::ceil(y + hy));
}

// The best candidate in the box around (x, y) whose half sides are `along` and `across` advances.
const Hit* CandidateNear(const std::vector<Hit>& candidates, double x, double y, const LineFrame& f, double along,
                         double across) {
    const Hit* best = nullptr;
    for (const Hit& h : candidates) {
        // Half a pixel more than the box: candidates lie on the candidate search's lattice.
        if (std::fabs(f.along(h.x - x, h.y - y)) > along * f.length + 0.5 ||
            std::fabs(f.across(h.x - x, h.y - y)) > across * f.length + 0.5)
            continue;
        if (!best || h.quality > best->quality) best = &h;
    }
    return best;
}

}  // namespace

double PlanePixels::Spread(double left, double top, double right, double bottom) {
    if (pixels_.empty()) {
        pixels_ = image_.toVector(plane_);
        width_ = image_.width();
        height_ = image_.height();
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(left))), x1 = std::min(width_ - 1, static_cast<int>(right));
    const int y0 = std::max(0, static_cast<int>(std::floor(top))), y1 = std::min(height_ - 1, static_cast<int>(bottom));
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double v = pixels_[static_cast<size_t>(y) * width_ + x];
            sum += v;
            squares += v * v;
            ++n;
        }
    if (n == 0) return 0;
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

LineWalker::LineWalker(const Classifier& classifier, const Image& image, const ReadOptions& options)
    : classifier_(classifier), image_(image), options_(options), extent_(classifier.extent()),
      pixels_(image, options.plane) {}

std::optional<Hit> LineWalker::SearchNear(double x, double y, const LineFrame& f, double along, double across) const {
    SearchOptions s;
    s.area = BoxAround(x, y, f, along * f.length, across * f.length);
    s.plane = options_.plane;
    s.density = options_.density;
    return classifier_.search(image_, s);
}

void LineWalker::ReadRun(const Hit& from, std::vector<LineCharacter>& out) const {
    const LineFrame f(Step{from.advanceX, from.advanceY});
    // The token reader's next area: a quarter of an advance along, a fifth across, two pixels at least.
    const double along = std::max(2.0, 0.3 * f.length), across = std::max(2.0, 0.25 * f.length);
    const Area next = BoxAround(0, 0, f, along, across);
    ReadTokenOptions o;
    o.plane = options_.plane;
    o.density = options_.density;
    o.maxLength = std::max(1, options_.maxLineLength - static_cast<int>(out.size()));
    // The first character is the best in the same box around the candidate: the candidate search
    // steps over pixels, so the candidate may lie beside the character's best position.
    const Token t = classifier_.read(image_, BoxAround(from.x, from.y, f, along, across), next, o);
    for (const Hit& h : t.characters) out.push_back(FromHit(h));
}

std::optional<std::pair<Hit, int>> LineWalker::Bridge(const std::vector<LineCharacter>& read, const LineFrame& f,
                                                      const std::vector<Hit>& candidates) {
    const LineCharacter& last = read.back();
    auto ahead = [&](const Hit& h, int k) { return f.along(h.x - last.x, h.y - last.y) >= (k - 0.5) * f.length; };
    bool inked = true;  // whether the positions skipped so far hold ink
    for (int k = 1; k <= options_.maxMissed + 1; ++k) {
        const double cx = last.x + k * f.length * f.ux, cy = last.y + k * f.length * f.uy;
        if (const Hit* c = CandidateNear(candidates, cx, cy, f, 0.45, 0.3); c && ahead(*c, k)) return std::make_pair(*c, k - 1);
        // Searched: the next position, and one beyond a skipped position that holds ink (a
        // character the reader misses); blank ground after the line's end is not searched past.
        if (k > 1) inked = inked && HasInk(cx - f.length * f.ux, cy - f.length * f.uy, read);
        if (!inked) continue;
        const std::optional<Hit> h = SearchNear(cx, cy, f, 0.45, 0.3);
        if (h && ahead(*h, k)) return std::make_pair(*h, k - 1);
    }
    return std::nullopt;
}

bool LineWalker::HasInk(double x, double y, const std::vector<LineCharacter>& read) {
    // Ink shows as spread of grey values over the character's cell, compared with read characters.
    auto spread = [&](double cx, double cy) {
        return pixels_.Spread(cx + extent_.left, cy + extent_.top, cx + extent_.right, cy + extent_.bottom);
    };
    double typical = 0;
    int n = 0;
    for (const LineCharacter& c : read)
        if (!c.missed) {
            typical += spread(c.x, c.y);
            ++n;
        }
    if (n == 0) return true;
    return spread(x, y) >= 0.35 * typical / n;
}

double LineWalker::Correlation(const LineCharacter& c) const {
    SearchOptions s;
    s.area = rect(std::round(c.x) - 1, std::round(c.y) - 1, std::round(c.x) + 1, std::round(c.y) + 1);
    s.plane = options_.plane;
    s.density = 1000;
    const std::optional<Hit> h = classifier_.subpixel(image_, s);
    return h && h->name == c.name ? std::clamp(h->quality, 0.0, 1.0) : 0.0;
}

Line LineWalker::Read(const Hit& start, const std::vector<Hit>& candidates) {
    const LineFrame f(Step{start.advanceX, start.advanceY});
    Line line;
    line.advanceX = start.advanceX;
    line.advanceY = start.advanceY;
    // Back to the line's first character: a character one advance before (or a few, across
    // characters that do not read) belongs to the line. The search's candidates on the line lead
    // back without searching again; where none lies before, the box one advance back is searched.
    // The boxes are as tight as the token reader's next area: a wide box finds a better-scoring
    // class between two characters.
    Hit first = start;
    bool fromCandidate = false;
    for (int guard = 0; f.length > 0 && guard < options_.maxLineLength; ++guard) {
        const Hit* before = nullptr;
        for (int k = 1; k <= options_.maxMissed + 1 && !before; ++k) {
            const double cx = first.x - k * f.length * f.ux, cy = first.y - k * f.length * f.uy;
            before = CandidateNear(candidates, cx, cy, f, 0.3, 0.25);
            if (before && f.along(first.x - before->x, first.y - before->y) < (k - 0.5) * f.length) before = nullptr;
        }
        if (before) {
            first = *before;
            fromCandidate = true;
            continue;
        }
        const std::optional<Hit> searched = SearchNear(first.x - f.length * f.ux, first.y - f.length * f.uy, f, 0.3, 0.25);
        if (!searched || f.along(first.x - searched->x, first.y - searched->y) < 0.5 * f.length) break;
        first = *searched;
        fromCandidate = false;
    }
    // A candidate lies on the search's coarse lattice, maybe on a part of its character that reads
    // as another class (the right stroke of a U as J): the first character is the best near it.
    if (fromCandidate)
        if (const std::optional<Hit> h = SearchNear(first.x, first.y, f, 0.3, 0.25)) first = *h;

    std::vector<LineCharacter>& chars = line.characters;
    ReadRun(first, chars);
    while (f.length > 0 && !chars.empty() && static_cast<int>(chars.size()) < options_.maxLineLength) {
        const std::optional<std::pair<Hit, int>> next = Bridge(chars, f, candidates);
        if (!next) break;
        const LineCharacter last = chars.back();
        for (int j = 1; j <= next->second; ++j) {
            LineCharacter gap;
            gap.x = last.x + (next->first.x - last.x) * j / (next->second + 1);
            gap.y = last.y + (next->first.y - last.y) * j / (next->second + 1);
            gap.missed = true;
            gap.name = HasInk(gap.x, gap.y, chars) ? options_.missing : " ";
            chars.push_back(gap);
        }
        const size_t before = chars.size();
        ReadRun(next->first, chars);
        if (chars.size() == before) chars.push_back(FromHit(next->first));
    }
    if (static_cast<int>(chars.size()) > options_.maxLineLength) chars.resize(static_cast<size_t>(options_.maxLineLength));

    // With the second opinion every position's correlation is measured there, with the class it
    // decides on; measuring the graph's class here as well would be spent twice.
    const bool judgedLater = options_.secondOpinion;
    if (!judgedLater)
        for (LineCharacter& c : chars)
            if (!c.missed) c.correlation = Correlation(c);
    // A line's ends are where the evidence ends: doubtful characters and gaps there are not taken.
    auto doubtful = [&](const LineCharacter& c) {
        return c.missed || (!judgedLater && c.correlation < options_.minCorrelation);
    };
    while (!chars.empty() && doubtful(chars.back())) chars.pop_back();
    size_t lead = 0;
    while (lead < chars.size() && doubtful(chars[lead])) ++lead;
    chars.erase(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(lead));

    int read = 0, positions = 0;
    double lowest = 1.0, sum = 0;
    for (const LineCharacter& c : chars) {
        line.text += c.name;
        if (c.missed && c.name == " ") continue;  // a blank between words is no doubt
        ++positions;
        if (c.missed) continue;
        ++read;
        sum += c.correlation;
        lowest = std::min(lowest, c.correlation);
    }
    if (read == 0 || (!judgedLater && sum / read < options_.minCorrelation)) {
        line.characters.clear();
        line.text.clear();
        return line;
    }
    line.confidence = lowest * read / positions;
    return line;
}

}  // namespace varno::reading
