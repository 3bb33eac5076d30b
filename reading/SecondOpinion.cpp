#include "SecondOpinion.h"

#include <algorithm>
#include <cmath>

#include "FormatPattern.h"
#include "varnoopinion.hpp"

namespace varno::reading {

namespace {

// The best allowed class near a position, the runner-up's quality, and one named class's.
struct Verdict {
    ClassQuality best;
    double second = -2;
    bool inside = false;  // some class could be evaluated there
    ClassQuality named;   // the class asked for by name (quality -2 when it is not one)
};

class Judge {
public:
    Judge(const Classifier& c, const Image& i, int plane) : classifier_(c), image_(i), plane_(plane) {}
    Verdict At(double x, double y, int radius, const ClassFilter* filter, const std::string& name = {}) const {
        const Area a = rect(std::round(x) - radius, std::round(y) - radius, std::round(x) + radius, std::round(y) + radius);
        Verdict v;
        for (const ClassQuality& q : classQualities(classifier_, image_, a, plane_)) {
            if (q.quality <= -2) continue;
            v.inside = true;
            if (q.name == name) v.named = q;
            if (filter && !filter->allows(q.name)) continue;
            if (q.quality > v.best.quality) {
                v.second = std::max(v.second, v.best.quality);
                v.best = q;
            } else {
                v.second = std::max(v.second, q.quality);
            }
        }
        return v;
    }

private:
    const Classifier& classifier_;
    const Image& image_;
    int plane_;
};

LineCharacter FromVerdict(const Verdict& v) {
    LineCharacter c;
    c.name = v.best.name;
    c.x = v.best.x;
    c.y = v.best.y;
    c.quality = v.best.quality;
    c.correlation = v.best.quality;
    c.margin = v.best.quality - v.second;
    return c;
}

LineCharacter FromNamed(const Verdict& v) {
    Verdict named = v;
    named.best = v.named;
    LineCharacter c = FromVerdict(named);
    c.margin = v.named.quality - (v.best.name == v.named.name ? v.second : v.best.quality);
    return c;
}

}  // namespace

void Reconsider(const Classifier& classifier, const Image& image, const ReadOptions& o, Line& line) {
    std::vector<LineCharacter>& chars = line.characters;
    if (chars.empty()) return;
    // A blank between words (a missed position without ink) stays as it is.
    auto blank = [](const LineCharacter& c) { return c.missed && c.name == " "; };
    const std::vector<ClassFilter> filters = o.pattern.empty() ? std::vector<ClassFilter>{} : ParsePattern(o.pattern);
    const Judge judge(classifier, image, o.plane);

    // The step from one position to the next: from the outer read characters when there are two.
    double sx = line.advanceX, sy = line.advanceY;
    {
        int a = -1, b = -1;
        for (int i = 0; i < static_cast<int>(chars.size()); ++i)
            if (!chars[static_cast<size_t>(i)].missed) (a < 0 ? a : b) = i;
        if (a >= 0 && b > a) {
            sx = (chars[static_cast<size_t>(b)].x - chars[static_cast<size_t>(a)].x) / (b - a);
            sy = (chars[static_cast<size_t>(b)].y - chars[static_cast<size_t>(a)].y) / (b - a);
        }
    }
    if (std::hypot(sx, sy) < 1) return;

    // Positions inside: each decided by correlation; a missed one filled where a class fits.
    // A read position keeps the graph's class unless another class correlates clearly better.
    // A blank (a missed position without ink by the walker's measure) may still hold a faint
    // character that correlates well.
    for (LineCharacter& c : chars) {
        const Verdict v = judge.At(c.x, c.y, c.missed ? 3 : 2, nullptr, c.missed ? std::string() : c.name);
        if (!v.inside) continue;
        if (c.missed) {
            if (v.best.quality >= o.joinCorrelation) c = FromVerdict(v);
            continue;
        }
        if (v.best.quality > v.named.quality + o.opinionMargin) c = FromVerdict(v);
        else c = FromNamed(v);
    }

    // Ends by evidence: a weak end position goes, a strong one beyond the end joins.
    const size_t wanted = filters.empty() ? static_cast<size_t>(o.maxLineLength) : filters.size();
    auto weak = [&](const LineCharacter& c) { return c.missed || c.correlation < o.joinCorrelation; };
    while (chars.size() > 1 && weak(chars.back())) chars.pop_back();
    while (chars.size() > 1 && weak(chars.front())) chars.erase(chars.begin());
    for (int side : {1, -1})
        while (chars.size() < wanted) {
            const LineCharacter& end = side > 0 ? chars.back() : chars.front();
            const Verdict v = judge.At(end.x + side * sx, end.y + side * sy, 3, nullptr);
            const double need = filters.empty() ? o.joinCorrelation : 0.8 * o.joinCorrelation;
            if (!v.inside || v.best.quality < need) break;
            if (side > 0) chars.push_back(FromVerdict(v));
            else chars.insert(chars.begin(), FromVerdict(v));
        }
    // A pattern fixes the length: the weaker end goes until the line fits.
    while (!filters.empty() && chars.size() > filters.size())
        chars.front().correlation < chars.back().correlation ? (void)chars.erase(chars.begin()) : chars.pop_back();

    // The allowed classes of each position decide among themselves.
    if (!filters.empty())
        for (size_t i = 0; i < chars.size() && i < filters.size(); ++i) {
            const Verdict v = judge.At(chars[i].x, chars[i].y, 2, &filters[i]);
            if (v.inside && v.best.quality > -2) chars[i] = FromVerdict(v);
        }

    line.text.clear();
    double lowest = 1.0;
    int read = 0;
    int positions = 0;
    for (const LineCharacter& c : chars) {
        line.text += c.name;
        if (blank(c)) continue;
        ++positions;
        if (c.missed) continue;
        ++read;
        // A class that barely beats the next best is as doubtful as a weak one.
        lowest = std::min({lowest, c.correlation, 0.6 + 4.0 * c.margin});
    }
    line.confidence = read > 0 ? std::max(0.0, lowest) * read / positions : 0.0;
    if (!filters.empty() && chars.size() != filters.size()) line.confidence = 0.0;
}

}  // namespace varno::reading
