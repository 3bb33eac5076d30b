// accuracy_eval: line accuracy of the reading layer on the printed-line benchmark.
//
// For each font and augmentation setting it learns one classifier from 10 clean training lines and
// one from 10 hard ones, reads every variant's lines with readLines (the clean classifier reads
// clean and scaled-clean lines, the hard one hard and scaled-hard), and prints a markdown table:
// line accuracy, the confidence threshold that refuses at most 1% of the lines and the share of
// wrong lines among those it accepts, and time per line; then the most frequent confusions.
//
// Usage: accuracy_eval [--lines N] [--tune] [--fonts A,B] [--variants a,b] [--augment none,all,...]
//                      [--out FILE] [--dump DIR]
// --dump writes every wrong line's image to DIR as <font>-<augmentation>-<variant>-<n>-<text>-<read>.png.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Benchmark.h"

namespace {

using namespace accuracy;

// Drops empty items, so "a,,b" gives a and b, and an empty value gives an empty list, which Wanted
// treats as everything.
std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// An empty list selects every name.
bool Wanted(const std::vector<std::string>& list, const std::string& name) {
    return list.empty() || std::find(list.begin(), list.end(), name) != list.end();
}

// One read line: whether the text matched exactly, and the confidence of the line chosen.
struct Outcome {
    bool right = false;
    double confidence = 0;
};

// One table row per font, augmentation and variant; seconds sums only the readLines calls.
struct Row {
    std::string font, augmentation, variant;
    std::vector<Outcome> outcomes;
    double seconds = 0;
    double scaleSum = 0;
};

// The threshold refusing at most 1% of the lines, and the wrong share among those accepted.
std::pair<double, double> Refusal(const std::vector<Outcome>& o) {
    std::vector<double> c;
    for (const Outcome& x : o) c.push_back(x.confidence);
    std::sort(c.begin(), c.end());
    // With 200 lines, refusable is 2 and the threshold is the third lowest confidence. Below 100
    // lines it is 0 and nothing is refused. Lines tied at the threshold are accepted.
    const size_t refusable = c.size() / 100;
    const double threshold = c.empty() ? 0.0 : c[refusable];
    int accepted = 0, wrong = 0;
    for (const Outcome& x : o)
        if (x.confidence >= threshold) {
            ++accepted;
            wrong += !x.right;
        }
    // An empty list gives threshold 0 and no wrong share.
    return {threshold, accepted ? double(wrong) / accepted : 0.0};
}

// Position by position; a missing or extra character is a confusion with "_".
void CountConfusions(const std::string& expected, const std::string& read, std::map<std::string, int>& table) {
    // Example: expected "AB1" read as "A81" counts B->8, and read as "AB" counts 1->_.
    for (size_t i = 0; i < std::max(expected.size(), read.size()); ++i) {
        const char e = i < expected.size() ? expected[i] : '_', r = i < read.size() ? read[i] : '_';
        if (e != r) ++table[std::string(1, e) + "->" + std::string(1, r)];
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults: 200 test lines, augmentations "none" and "all", and every font and variant.
    int count = 200;
    LineSet which = LineSet::Test;
    std::vector<std::string> fonts, variants, augmentations = {"none", "all"};
    std::string out, dump;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A flag without a value gets an empty string; for --lines that gives 0, raised to 1.
        auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--lines") count = std::max(1, std::atoi(next().c_str()));
        else if (a == "--tune") which = LineSet::Tuning;
        else if (a == "--fonts") fonts = Split(next());
        else if (a == "--variants") variants = Split(next());
        else if (a == "--augment") augmentations = Split(next());
        else if (a == "--out") out = next();
        else if (a == "--dump") dump = next();
        else {
            std::fprintf(stderr, "accuracy_eval: unknown argument %s\n", a.c_str());
            return 2;
        }
    }

    std::vector<Row> rows;
    std::map<std::string, int> confusions;
    std::vector<std::string> examples;
    try {
        for (const FontChoice& font : BenchmarkFonts()) {
            if (!Wanted(fonts, font.label)) continue;
            PrintRenderer renderer(font.path, 24);
            std::map<std::string, std::vector<PrintedLine>> lines;
            for (const Variant& v : BenchmarkVariants())
                if (Wanted(variants, v.name)) lines[v.name] = MakeLines(renderer, font, v, which, count);
            for (const std::string& aug : augmentations) {
                const varno::Augmentation a = AugmentationSetting(aug);
                // Keyed on hard alone, so clean and scaled-clean share one classifier per
                // augmentation, learnt only when first needed.
                std::map<bool, varno::Classifier> learnt;
                for (const Variant& v : BenchmarkVariants()) {
                    if (!Wanted(variants, v.name)) continue;
                    if (!learnt.count(v.hard)) learnt[v.hard] = LearnFrom(renderer, TrainingLines(renderer, font, v.hard), a);
                    const varno::Classifier& clf = learnt[v.hard];
                    varno::ReadOptions options;
                    options.searchScales = v.scaled;
                    // Unset variables leave the read options at their defaults.
                    if (const char* m = std::getenv("ACCURACY_MARGIN")) options.opinionMargin = std::atof(m);
                    if (const char* m = std::getenv("ACCURACY_MIN")) options.minCorrelation = std::atof(m);
                    if (const char* m = std::getenv("ACCURACY_OPINION")) options.secondOpinion = std::atoi(m) != 0;
                    Row row{font.label, aug, v.name, {}, 0, 0};
                    for (const PrintedLine& line : lines[v.name]) {
                        const varno::Image img = LineImage(line);
                        const auto t0 = std::chrono::steady_clock::now();
                        const std::vector<varno::Line> read = varno::readLines(clf, img, options);
                        row.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                        const varno::Line* best = nullptr;
                        for (const varno::Line& l : read)
                            if (!best || l.characters.size() > best->characters.size()) best = &l;
                        Outcome o;
                        const std::string text = best ? best->text : std::string();
                        o.right = text == line.text;
                        o.confidence = best ? best->confidence : 0.0;
                        row.outcomes.push_back(o);
                        // Confusions are counted only for the last augmentation listed, which the
                        // heading below names.
                        if (aug == augmentations.back()) CountConfusions(line.text, text, confusions);
                        if (!o.right && !dump.empty())
                            img.save(dump + "/" + font.label + "-" + aug + "-" + v.name + "-" +
                                     std::to_string(row.outcomes.size()) + "-" + line.text + "-" + text + ".png");
                        // At most 40 wrong lines over all rows are kept; they are printed to
                        // stderr after the table.
                        if (!o.right && examples.size() < 40)
                            examples.push_back(font.label + " " + aug + " " + v.name + ": " + line.text + " -> " + text);
                    }
                    rows.push_back(std::move(row));
                    std::fprintf(stderr, "%s %s %s done\n", font.label.c_str(), aug.c_str(), v.name.c_str());
                }
            }
        }
    } catch (const varno::Error& e) {
        // Only varno::Error is caught here; the run then ends with status 1 and prints no table.
        std::fprintf(stderr, "accuracy_eval: %s: %s\n", e.function().c_str(), e.message().c_str());
        return 1;
    }

    std::ostringstream table;
    table << "| font | augmentation | variant | lines | line accuracy | threshold (refuses <= 1%) | wrong among accepted | ms per line |\n";
    table << "|---|---|---|---|---|---|---|---|\n";
    char buf[512];
    for (const Row& r : rows) {
        const int right = static_cast<int>(std::count_if(r.outcomes.begin(), r.outcomes.end(), [](const Outcome& o) { return o.right; }));
        const auto [threshold, wrong] = Refusal(r.outcomes);
        std::snprintf(buf, sizeof buf, "| %s | %s | %s | %zu | %.1f%% | %.3f | %.2f%% | %.2f |\n", r.font.c_str(),
                      r.augmentation.c_str(), r.variant.c_str(), r.outcomes.size(),
                      100.0 * right / std::max<size_t>(1, r.outcomes.size()), threshold, 100.0 * wrong,
                      1000.0 * r.seconds / std::max<size_t>(1, r.outcomes.size()));
        table << buf;
    }
    std::vector<std::pair<int, std::string>> sorted;
    for (const auto& [k, n] : confusions) sorted.push_back({n, k});
    // Reverse iterators sort by count from most to least, with ties in reverse order of the pair
    // text.
    std::sort(sorted.rbegin(), sorted.rend());
    table << "\nMost frequent confusions (expected->read, `_` none), augmentation \"" << augmentations.back() << "\":";
    // Only the twenty most frequent confusions are printed.
    for (size_t i = 0; i < sorted.size() && i < 20; ++i) table << (i ? ", " : " ") << sorted[i].second << " " << sorted[i].first;
    table << "\n";
    std::printf("%s", table.str().c_str());
    for (const std::string& e : examples) std::fprintf(stderr, "  %s\n", e.c_str());
    // The file gets the same table as stdout, without the examples.
    if (!out.empty()) std::ofstream(out) << table.str();
    return 0;
}
