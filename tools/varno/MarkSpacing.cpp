/*
 * Estimates a character step from point marks and derives a default window from it. MedianSpacing
 * sorts the marks, takes the steps between neighbours, keeps those at most twice the shortest, and
 * returns their median. WindowFromSpacing sizes a centred window from that step.
 */
#include "MarkSpacing.h"

#include <algorithm>
#include <cmath>

namespace varnotool {

namespace {
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
}  // namespace

std::optional<Spacing> MedianSpacing(const std::vector<Mark>& marks) {
    if (marks.size() < 2) return std::nullopt;
    std::vector<std::pair<double, double>> p;
    for (const Mark& m : marks) p.emplace_back(m.x, m.y);
    std::sort(p.begin(), p.end());
    std::vector<double> dx, dy, dist;
    for (size_t i = 1; i < p.size(); ++i) {
        dx.push_back(p[i].first - p[i - 1].first);
        dy.push_back(p[i].second - p[i - 1].second);
        dist.push_back(std::hypot(dx.back(), dy.back()));
    }
    double closest = *std::min_element(dist.begin(), dist.end());
    std::vector<double> ndx, ndy;
    for (size_t i = 0; i < dist.size(); ++i) {
        // The closest pair always passes, so Median never gets an empty list. Example: marks at x
        // 0, 10, 20 and 50 give distances 10, 10 and 30; 30 exceeds 20 and is dropped, leaving dx
        // 10.
        if (dist[i] <= 2 * closest) {
            ndx.push_back(dx[i]);
            ndy.push_back(dy[i]);
        }
    }
    Spacing s{Median(ndx), Median(ndy), static_cast<int>(ndx.size())};
    if (std::hypot(s.dx, s.dy) < 1) return std::nullopt;  // marks on top of each other tell nothing
    return s;
}

Window CentredWindow(int width, int height) {
    Window w;
    w.left = -((width - 1) / 2);
    // Example: width 4 gives left -1 and right 2.
    w.right = w.left + width - 1;
    w.top = -((height - 1) / 2);
    w.bottom = w.top + height - 1;
    return w;
}

Window WindowFromSpacing(const Spacing& s) {
    int width = std::max(3, static_cast<int>(std::lround(std::hypot(s.dx, s.dy))));
    // Example: a step of 10 gives width 10 and height 15; steps under 3 still give width 3.
    return CentredWindow(width, (3 * width + 1) / 2);
}

}  // namespace varnotool
