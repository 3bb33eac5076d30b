// The locality rule as a plain walk over the whole list: the reference a result list must match.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace testsupport {

struct PlainResult {
    double quality, x, y;
    int32_t tag;
};

// From the last result to the first: a near result of the same tag either refuses the new one (at
// least as strong) or is removed; then the new one is appended unless the list is full.
inline bool PlainAdd(std::vector<PlainResult>& list, int64_t locality, uint64_t capacity, const PlainResult& n) {
    const double l = static_cast<double>(locality);
    for (size_t i = list.size(); i-- > 0;) {
        const PlainResult& r = list[i];
        if (r.tag != n.tag || !(std::fabs(n.x - r.x) <= l) || !(std::fabs(n.y - r.y) <= l)) continue;
        if (r.quality >= n.quality) return false;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (list.size() >= capacity) return false;
    list.push_back(n);
    return true;
}

}  // namespace testsupport
