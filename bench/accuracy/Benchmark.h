// The benchmark's lines and classifiers: per font, 10 training lines per condition (clean, hard),
// a tuning set and a test set per variant, each from its own seed, so no test line is ever seen
// while building or tuning.
#pragma once

#include <string>
#include <vector>

#include "PrintRenderer.h"
#include "varnoaugment.hpp"
#include "varnoreading.hpp"

namespace accuracy {

struct FontChoice {
    std::string label;
    std::string path;
};

// The fonts of the benchmark that are installed.
std::vector<FontChoice> BenchmarkFonts();
const std::vector<Variant>& BenchmarkVariants();

enum class LineSet { Training = 0, Tuning = 1, Test = 2 };

// `count` lines of a variant from the set's own seed (the same every run).
std::vector<PrintedLine> MakeLines(PrintRenderer& r, const FontChoice& font, const Variant& v, LineSet set, int count);

// Ten training lines at the training size in the variant's conditions; together they hold every
// character two or three times.
std::vector<PrintedLine> TrainingLines(PrintRenderer& r, const FontChoice& font, bool hard);

// The character cell around the reference point at the training size, and a one-plane image.
varno::Window CharacterWindow(const PrintRenderer& r);
varno::Image LineImage(const PrintedLine& line);

// The augmentation settings measured: "none", "all" kinds together, or one kind alone ("blur",
// "noise", "contrast", "geometry"); six copies of every training image.
varno::Augmentation AugmentationSetting(const std::string& name);

// A classifier learnt from the lines' marks with the given augmentation.
varno::Classifier LearnFrom(const PrintRenderer& r, const std::vector<PrintedLine>& lines, const varno::Augmentation& a);

}  // namespace accuracy
