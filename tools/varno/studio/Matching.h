// Finds against marks: which finds are correct (a mark of the same name within the tolerance),
// which are confusions (only a mark of another name there) or false positives (no mark there), and
// which marks were missed; and the confusion table of names over many images.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <varnozlc.hpp>

#include "../Labelme.h"

namespace varnotool::studio {

enum class Verdict { Correct, Confused, FalsePositive };

struct Matched {
    std::vector<Verdict> finds;    // one per find
    std::vector<bool> markMissed;  // one per mark: no correct find near it
    // The name found at each mark ("" when nothing was found there), for the confusion table.
    std::vector<std::string> foundAtMark;
};

// Each mark takes the nearest unclaimed find within `tolerance` pixels (both axes); a find of the
// mark's own name is preferred to a nearer one of another name.
Matched Match(const std::vector<Mark>& marks, const std::vector<varno::Hit>& finds, double tolerance);

// Counts by (marked name, found name); "" stands for "nothing" on either side.
class ConfusionTable {
public:
    void Add(const std::vector<Mark>& marks, const std::vector<varno::Hit>& finds, const Matched& m);
    const std::map<std::pair<std::string, std::string>, int>& Counts() const { return counts_; }

private:
    std::map<std::pair<std::string, std::string>, int> counts_;
};

}  // namespace varnotool::studio
