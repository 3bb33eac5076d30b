#include "SecondOpinion.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "FormatPattern.h"
#include "LineGrid.h"
#include "LineWalker.h"
#include "varnoopinion.hpp"

namespace varno::reading {

namespace {

// The best allowed class near a position, the runner-up's quality, and one named class's.
struct Verdict {
    ClassQuality best;
    double second = -2;
    bool inside = false;  // some class could be evaluated there
    ClassQuality named;   // the class asked for by name (quality -2 when it is not one)
    // For the opinion rule: every class's quality in the classifier's order, and which of them is
    // the named class (of several models of it, the best correlating).
    std::vector<double> qualities;
    int namedIndex = -1;
};

// A position to judge: the area within radius pixels of (x, y), the classes it may take (all when
// null), and the class asked for by name (none when empty).
struct Ask {
    double x = 0, y = 0;
    int radius = 1;
    const ClassFilter* filter = nullptr;
    std::string name;
};

Verdict Weigh(const std::vector<ClassQuality>& all, const Ask& ask) {
    Verdict v;
    v.qualities.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const ClassQuality& q = all[i];
        v.qualities.push_back(q.quality);
        if (!ask.name.empty() && q.name == ask.name && (v.namedIndex < 0 || q.quality > v.named.quality)) {
            v.named = q;
            v.namedIndex = static_cast<int>(i);
        }
        if (q.quality <= -2) continue;
        v.inside = true;
        if (ask.filter && !ask.filter->allows(q.name)) continue;
        if (q.quality > v.best.quality) {
            v.second = std::max(v.second, v.best.quality);
            v.best = q;
        } else {
            v.second = std::max(v.second, q.quality);
        }
    }
    return v;
}

class Judge {
public:
    Judge(const Classifier& c, const Image& i, int plane) : classifier_(c), image_(i), plane_(plane) {}
    Verdict At(double x, double y, int radius, const ClassFilter* filter, const std::string& name = {}) const {
        const Ask ask{x, y, radius, filter, name};
        return Weigh(classQualities(classifier_, image_, AreaOf(ask), plane_), ask);
    }
    // Several positions in one call to the library; the verdicts are those At gives one by one.
    std::vector<Verdict> AtAll(const std::vector<Ask>& asks) const {
        std::vector<Verdict> out;
        if (asks.empty()) return out;
        std::vector<Area> areas;
        areas.reserve(asks.size());
        for (const Ask& a : asks) areas.push_back(AreaOf(a));
        const std::vector<std::vector<ClassQuality>> all = classQualities(classifier_, image_, areas, plane_);
        out.reserve(asks.size());
        for (size_t i = 0; i < asks.size(); ++i) out.push_back(Weigh(all[i], asks[i]));
        return out;
    }

private:
    static Area AreaOf(const Ask& a) {
        return rect(std::round(a.x) - a.radius, std::round(a.y) - a.radius, std::round(a.x) + a.radius,
                    std::round(a.y) + a.radius);
    }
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

// A character farther than this from its grid place (pixels) is examined at the place as well.
constexpr double kOffGrid = 2.5;
// End positions must correlate nearly as well as the line's typical character.
constexpr double kEndDrop = 0.25;
// Ground whose grey values spread less than this share of the line's characters' holds no character.
constexpr double kBlankSpread = 0.3;

}  // namespace

void Reconsider(const Classifier& classifier, const Image& image, const ReadOptions& o, Line& line) {
    std::vector<LineCharacter>& chars = line.characters;
    if (chars.empty()) return;
    // A blank between words (a missed position without ink) stays as it is.
    auto blank = [](const LineCharacter& c) { return c.missed && c.name == " "; };
    const std::vector<ClassFilter> filters = o.pattern.empty() ? std::vector<ClassFilter>{} : ParsePattern(o.pattern);
    const Judge judge(classifier, image, o.plane);

    // The ends first: a position whose graph's class correlates no better than texture does not
    // bound the line (the look beyond the ends below may still take a character there).
    // Every read position is judged below whatever the ends turn out to be: all of them at once.
    std::vector<std::optional<Verdict>> verdicts(chars.size());
    {
        std::vector<Ask> asks;
        for (const LineCharacter& c : chars)
            if (!c.missed) asks.push_back(Ask{c.x, c.y, 1, nullptr, c.name});
        std::vector<Verdict> judged = judge.AtAll(asks);
        for (size_t i = 0, k = 0; i < chars.size(); ++i)
            if (!chars[i].missed) verdicts[i] = std::move(judged[k++]);
    }
    auto doubtfulEnd = [&](size_t i) { return chars[i].missed || verdicts[i]->named.quality < o.minCorrelation; };
    while (!chars.empty() && doubtfulEnd(chars.size() - 1)) {
        chars.pop_back();
        verdicts.pop_back();
    }
    size_t lead = 0;
    while (lead < chars.size() && doubtfulEnd(lead)) ++lead;
    chars.erase(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(lead));
    verdicts.erase(verdicts.begin(), verdicts.begin() + static_cast<std::ptrdiff_t>(lead));
    if (chars.empty()) {
        line = Line{};
        return;
    }

    const Grid grid = FitGrid(chars, line.advanceX, line.advanceY);
    const double sx = grid.sx, sy = grid.sy;
    if (std::hypot(sx, sy) < 1) {  // characters on one spot make no line
        line = Line{};
        return;
    }

    // Positions inside: each decided by correlation; a missed one filled where a class fits.
    // A read position keeps the graph's class unless another class correlates clearly better.
    // A blank (a missed position without ink by the walker's measure) may still hold a faint
    // character that correlates well. A character off its grid place competes with the best class
    // at the place.
    // The same rule decides a single position (Classifier::classify).
    ClassifyOpinion opinion;
    opinion.margin = o.opinionMargin;
    opinion.fillCorrelation = o.joinCorrelation;
    // Each position's decision depends on its own looks only, so the looks at the grid places of the
    // missed positions are taken together, and so are those of the characters off their places.
    std::vector<Ask> places;
    for (size_t i = 0; i < chars.size(); ++i)
        if (chars[i].missed) places.push_back(Ask{grid.x(i), grid.y(i), 3, nullptr, {}});
    const std::vector<Verdict> atPlaces = judge.AtAll(places);
    std::vector<size_t> offGrid;
    for (size_t i = 0, k = 0; i < chars.size(); ++i) {
        LineCharacter& c = chars[i];
        if (c.missed) {
            const Verdict& v = atPlaces[k++];
            if (v.inside && opinion.decide(-1, v.qualities) >= 0) c = FromVerdict(v);
            continue;
        }
        const Verdict& v = *verdicts[i];
        if (!v.inside) continue;
        if (opinion.decide(v.namedIndex, v.qualities) != v.namedIndex) c = FromVerdict(v);
        else c = FromNamed(v);
        if (std::hypot(c.x - grid.x(i), c.y - grid.y(i)) > kOffGrid) offGrid.push_back(i);
    }
    places.clear();
    for (size_t i : offGrid) places.push_back(Ask{grid.x(i), grid.y(i), 2, nullptr, {}});
    const std::vector<Verdict> atOffGrid = judge.AtAll(places);
    for (size_t k = 0; k < offGrid.size(); ++k) {
        LineCharacter& c = chars[offGrid[k]];
        const Verdict& g = atOffGrid[k];
        if (g.inside && g.best.quality >= c.correlation) c = FromVerdict(g);
    }

    // Ends by evidence: a weak end position goes, a strong one beyond the end joins.
    const size_t wanted = filters.empty() ? static_cast<size_t>(o.maxLineLength) : filters.size();
    std::vector<double> correlations;
    for (const LineCharacter& c : chars)
        if (!c.missed) correlations.push_back(c.correlation);
    const double endNeed = std::max(o.joinCorrelation, Median(correlations) - kEndDrop);
    auto weak = [&](const LineCharacter& c) { return c.missed || c.correlation < endNeed; };
    while (chars.size() > 1 && weak(chars.back())) chars.pop_back();
    while (chars.size() > 1 && weak(chars.front())) chars.erase(chars.begin());
    // Beyond an end, blank ground (grey values spread far less than over the line's characters)
    // holds no character: the look at every class there is spared.
    PlanePixels pixels(image, o.plane);
    const Extent cell = classifier.extent();
    auto spread = [&](double x, double y) {
        return pixels.Spread(x + cell.left, y + cell.top, x + cell.right, y + cell.bottom);
    };
    double typicalSpread = -1;
    auto blankGround = [&](double x, double y) {
        if (typicalSpread < 0) {
            std::vector<double> read;
            for (const LineCharacter& c : chars)
                if (!c.missed) read.push_back(spread(c.x, c.y));
            typicalSpread = Median(read);
        }
        return spread(x, y) < kBlankSpread * typicalSpread;
    };
    for (int side : {1, -1})
        while (chars.size() < wanted) {
            const LineCharacter& end = side > 0 ? chars.back() : chars.front();
            const double nx = end.x + side * sx, ny = end.y + side * sy;
            if (blankGround(nx, ny)) break;
            const Verdict v = judge.At(nx, ny, 2, nullptr);
            const double need = filters.empty() ? endNeed : 0.8 * o.joinCorrelation;
            if (!v.inside || v.best.quality < need) break;
            if (side > 0) chars.push_back(FromVerdict(v));
            else chars.insert(chars.begin(), FromVerdict(v));
        }
    // A pattern fixes the length: the weaker end goes until the line fits.
    while (!filters.empty() && chars.size() > filters.size())
        chars.front().correlation < chars.back().correlation ? (void)chars.erase(chars.begin()) : chars.pop_back();

    // The allowed classes of each position decide among themselves.
    if (!filters.empty()) {
        std::vector<Ask> asks;
        for (size_t i = 0; i < chars.size() && i < filters.size(); ++i)
            asks.push_back(Ask{chars[i].x, chars[i].y, 2, &filters[i], {}});
        const std::vector<Verdict> judged = judge.AtAll(asks);
        for (size_t i = 0; i < judged.size(); ++i)
            if (judged[i].inside && judged[i].best.quality > -2) chars[i] = FromVerdict(judged[i]);
    }

    // A line whose characters correlate no better than texture and noise is none.
    double sum = 0;
    int counted = 0;
    for (const LineCharacter& c : chars)
        if (!c.missed) {
            sum += c.correlation;
            ++counted;
        }
    if (counted == 0 || sum / counted < o.minCorrelation) {
        chars.clear();
        line.text.clear();
        line.confidence = 0;
        return;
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
    lowest = std::min(lowest, SpacingAgreement(classifier, chars, o));
    line.confidence = read > 0 ? std::max(0.0, lowest) * read / positions : 0.0;
    if (!filters.empty() && chars.size() != filters.size()) line.confidence = 0.0;
}

}  // namespace varno::reading
