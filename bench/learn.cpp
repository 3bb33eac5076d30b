// Learning and reading on the serial-number lines of the demo (OCR-B, 28 px): the time to learn the
// demo's training set (24 lines, 432 instances), ReadToken per test line from a start area around
// the known first character, and varno::readLines per test line without any hint.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Summary.h"
#include "varnoreading.hpp"

#ifdef VARNO_HAVE_FREETYPE
#include "../examples/serial_demo/FontRasterizer.h"
#include "../examples/serial_demo/LineRenderer.h"
#include "../examples/serial_demo/TrainingSetBuilder.h"

namespace {

using namespace demo;

struct SerialJob {
    FontRasterizer font;
    CellGeometry cell;
    std::vector<RenderedLine> training;
    varno::TrainingSet set;
    varno::LearnOptions options;
    varno::Classifier clf;
    std::vector<RenderedLine> tests;
    std::vector<varno::Image> testImages;

    SerialJob() : font(FindFontFile({"/usr/share/fonts/opentype/ocr-b/OCRB.otf",
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}),
                       28),
                  cell(CharacterCell(font)) {
        std::mt19937 rng(20261213u);
        std::string all;
        for (int k = 0; k < 12; ++k) all += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::shuffle(all.begin(), all.end(), rng);
        for (size_t i = 0, t = 0; i < all.size(); i += 18, ++t)
            training.push_back(RenderLine(font, all.substr(i, 18), RandomDistortion(rng, t % 2 == 1), rng));
        TrainingSetSummary summary;
        set = BuildTrainingSet(training, cell, summary);
        options.name = "bench";
        clf = varno::learn(set, options);
        tests.reserve(64);  // the images are views of the lines' pixels
        for (int i = 0; i < 64; ++i) {
            tests.push_back(RenderLine(font, RandomSerial(rng, 10), RandomDistortion(rng, i % 2 == 1), rng));
            testImages.push_back(LineImage(tests.back()));
        }
    }
};

SerialJob& Job() {
    static SerialJob job;
    return job;
}

void BM_LearnSerialTrainingSet(benchmark::State& state) {
    SerialJob& job = Job();
    for (auto _ : state) benchmark::DoNotOptimize(varno::learn(job.set, job.options).handle());
    state.counters["instances"] = job.set.instanceCount();
}
BENCHMARK(BM_LearnSerialTrainingSet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadTokenPerLine(benchmark::State& state) {
    SerialJob& job = Job();
    size_t i = 0, right = 0, lines = 0;
    for (auto _ : state) {
        const size_t k = i++ % job.tests.size();
        // The first character within a third of a cell of where the layout puts it.
        const RenderedLine& line = job.tests[k];
        const double cx = line.refX.front(), cy = line.refY.front(), rx = job.cell.advance / 3.0;
        const varno::Area start = varno::rect(std::round(cx - rx), std::round(cy - 4), std::round(cx + rx), std::round(cy + 4));
        right += job.clf.read(job.testImages[k], start, varno::rect(-5, -4, 5, 4)).text == line.text;
        ++lines;
    }
    state.counters["line_accuracy"] = lines ? double(right) / lines : 0.0;
    state.SetItemsProcessed(static_cast<int64_t>(lines));
}
BENCHMARK(BM_ReadTokenPerLine)->Unit(benchmark::kMicrosecond);

void BM_ReadLinesPerLine(benchmark::State& state) {
    SerialJob& job = Job();
    size_t i = 0, right = 0, lines = 0;
    for (auto _ : state) {
        const size_t k = i++ % job.tests.size();
        const std::vector<varno::Line> found = varno::readLines(job.clf, job.testImages[k]);
        right += found.size() == 1 && found[0].text == job.tests[k].text;
        ++lines;
    }
    state.counters["line_accuracy"] = lines ? double(right) / lines : 0.0;
    state.SetItemsProcessed(static_cast<int64_t>(lines));
}
BENCHMARK(BM_ReadLinesPerLine)->Unit(benchmark::kMicrosecond);

}  // namespace
#endif

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsummary::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // No other library learns this classifier: the goal is an absolute time.
    benchsummary::Row("learning the demo's set", reporter.Ms("BM_LearnSerialTrainingSet/iterations:3"),
                      "(goal 500 ms)", 500.0, "<= 1.0");
    benchmark::Shutdown();
    return 0;
}
