// Finds against marks: the verdicts the page colours and the confusion table counts.
#include <gtest/gtest.h>

#include "Matching.h"

using namespace varnotool;
using namespace varnotool::studio;

namespace {

Mark M(const char* label, double x, double y) { return Mark{label, x, y, std::nullopt}; }
varno::Hit H(const char* name, double x, double y) {
    varno::Hit h;
    h.name = name;
    h.x = x;
    h.y = y;
    return h;
}

struct MatchCase {
    const char* what;
    std::vector<Mark> marks;
    std::vector<varno::Hit> finds;
    std::vector<Verdict> verdicts;
    std::vector<bool> missed;
};

}  // namespace

TEST(StudioMatching, VerdictsOfFindsAndMisses) {
    // A find of the mark's own name within tolerance is Correct and wins over a nearer find of
    // another name, which becomes FalsePositive; another name alone is Confused and leaves the
    // mark missed; each find serves one mark, and each mark takes its nearest find.
    const std::vector<MatchCase> cases = {
        {"correct within the tolerance", {M("A", 10, 10)}, {H("A", 12, 9)}, {Verdict::Correct}, {false}},
        {"just outside the tolerance on one axis", {M("A", 10, 10)}, {H("A", 13.5, 10)}, {Verdict::FalsePositive}, {true}},
        {"another name at the mark", {M("A", 10, 10)}, {H("B", 10, 10)}, {Verdict::Confused}, {true}},
        {"own name preferred to a nearer other", {M("A", 10, 10)}, {H("B", 10, 10), H("A", 12, 10)},
         {Verdict::FalsePositive, Verdict::Correct}, {false}},
        {"one find serves one mark", {M("A", 10, 10), M("A", 11, 10)}, {H("A", 10.5, 10)}, {Verdict::Correct}, {false, true}},
        {"each mark takes its nearest", {M("A", 10, 10), M("A", 20, 10)}, {H("A", 19, 10), H("A", 11, 10)},
         {Verdict::Correct, Verdict::Correct}, {false, false}},
        {"nothing found", {M("A", 10, 10)}, {}, {}, {true}},
        {"nothing marked", {}, {H("A", 1, 1)}, {Verdict::FalsePositive}, {}},
    };
    for (const MatchCase& c : cases) {
        // Tolerance 3.0 per axis: (12, 9) against (10, 10) is inside, 13.5 against 10 is not;
        // finds holds one verdict per find and markMissed one flag per mark.
        const Matched m = Match(c.marks, c.finds, 3.0);
        EXPECT_EQ(m.finds, c.verdicts) << c.what;
        EXPECT_EQ(m.markMissed, c.missed) << c.what;
    }
}

TEST(StudioMatching, ConfusionTableCountsMarkedAgainstFound) {
    const std::vector<Mark> marks = {M("A", 10, 10), M("B", 20, 10), M("B", 30, 10)};
    const std::vector<varno::Hit> finds = {H("A", 10, 10), H("8", 20, 10), H("A", 50, 10)};
    ConfusionTable table;
    // Counts are keyed by (marked, found): the confused find counts as (B, 8), the unmatched mark
    // at 30 as (B, empty) and the unmatched find at 50 as (empty, A).
    table.Add(marks, finds, Match(marks, finds, 3.0));
    const std::map<std::pair<std::string, std::string>, int> expected = {
        {{"A", "A"}, 1}, {{"B", "8"}, 1}, {{"B", ""}, 1}, {{"", "A"}, 1}};
    EXPECT_EQ(table.Counts(), expected);
}
