// Reading time per printed line, finding the line included: readLines on 320x64 benchmark lines
// (OCR-B, clean conditions, classifier from 10 augmented training lines), at the training size and
// with the size search on lines printed 0.8 to 1.2 times as large.
#include <benchmark/benchmark.h>

#include <map>

#include "Benchmark.h"

namespace {

using namespace accuracy;

struct Fixture {
    varno::Classifier classifier;
    std::map<std::string, std::vector<varno::Image>> images;
};

Fixture& Shared() {
    static Fixture f = [] {
        Fixture x;
        const std::vector<FontChoice> fonts = BenchmarkFonts();
        if (fonts.empty()) return x;
        PrintRenderer r(fonts.front().path, 24);
        const varno::Augmentation a = AugmentationSetting("all");
        x.classifier = LearnFrom(r, TrainingLines(r, fonts.front(), false), a);
        for (const Variant& v : BenchmarkVariants())
            for (const PrintedLine& l : MakeLines(r, fonts.front(), v, LineSet::Tuning, 16))
                x.images[v.name].push_back(LineImage(l));
        return x;
    }();
    return f;
}

void Read(benchmark::State& state, const char* variant, bool sizeSearch) {
    Fixture& f = Shared();
    if (!f.classifier) {
        state.SkipWithError("no benchmark font installed");
        return;
    }
    varno::ReadOptions o;
    o.searchScales = sizeSearch;
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<varno::Image>& images = f.images[variant];
        benchmark::DoNotOptimize(varno::readLines(f.classifier, images[i++ % images.size()], o));
    }
}

void BM_ReadLineFixedSize(benchmark::State& s) { Read(s, "clean", false); }
void BM_ReadLineFixedSizeHard(benchmark::State& s) { Read(s, "hard", false); }
void BM_ReadLineSizeSearch(benchmark::State& s) { Read(s, "scaled-clean", true); }
BENCHMARK(BM_ReadLineFixedSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineFixedSizeHard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineSizeSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
