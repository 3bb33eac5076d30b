// Learning and token reading on the serial-number lines of the demo (OCR-B, 28 px): the time to
// learn the demo's training set (24 lines, 432 instances), and ReadToken per test line.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Summary.h"
#include "VarnoZLC.h"

#ifdef VARNO_HAVE_FREETYPE
#include "../examples/serial_demo/FontRasterizer.h"
#include "../examples/serial_demo/LineReader.h"
#include "../examples/serial_demo/LineRenderer.h"
#include "../examples/serial_demo/TrainingSetBuilder.h"

namespace {

using namespace demo;

struct SerialJob {
    FontRasterizer font;
    CellGeometry cell;
    VTS set = nullptr;
    CLF clf = nullptr;
    std::vector<RenderedLine> tests;
    std::vector<IMG> testImages;
    LearnParameters params{};

    SerialJob() : font(FindFontFile({"/usr/share/fonts/opentype/ocr-b/OCRB.otf",
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}),
                       28),
                  cell(CharacterCell(font)) {
        std::mt19937 rng(20261213u);
        std::string all;
        for (int k = 0; k < 12; ++k) all += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::shuffle(all.begin(), all.end(), rng);
        std::vector<RenderedLine> training;
        for (size_t i = 0, t = 0; i < all.size(); i += 18, ++t)
            training.push_back(RenderLine(font, all.substr(i, 18), RandomDistortion(rng, t % 2 == 1), rng));
        TrainingSetSummary summary;
        set = BuildTrainingSet(training, cell, summary);
        params.PositionTolerance = 2;
        params.SearchDensity = 1000;
        params.Trigger = 12;
        params.MaxEnsembleSize = 8;
        params.MaxExitAttachments = 4;
        params.FeaturesPerClass = 50;
        LearnCLFFromVTS(set, "bench", &params, &clf);
        SetCLFTrigger(clf, 4);  // the demo's reading trigger
        for (int i = 0; i < 64; ++i) {
            tests.push_back(RenderLine(font, RandomSerial(rng, 10), RandomDistortion(rng, i % 2 == 1), rng));
            testImages.push_back(LineImage(tests.back()));
        }
    }
    ~SerialJob() {
        for (IMG& img : testImages) ReleaseHandle(&img);
        ReleaseClf(&clf);
        ReleaseVts(&set);
    }
};

SerialJob& Job() {
    static SerialJob job;
    return job;
}

void BM_LearnSerialTrainingSet(benchmark::State& state) {
    SerialJob& job = Job();
    for (auto _ : state) {
        CLF clf = nullptr;
        if (!LearnCLFFromVTS(job.set, "bench", &job.params, &clf)) state.SkipWithError("learning failed");
        ReleaseClf(&clf);
    }
    state.counters["instances"] = NumVTSInstances(job.set);
}
BENCHMARK(BM_LearnSerialTrainingSet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadTokenPerLine(benchmark::State& state) {
    SerialJob& job = Job();
    size_t i = 0, right = 0, lines = 0;
    for (auto _ : state) {
        const size_t k = i++ % job.tests.size();
        const ReadOutcome r = ReadLine(job.clf, job.testImages[k], AreasForLine(job.cell, job.tests[k]));
        right += r.token == job.tests[k].text;
        ++lines;
    }
    state.counters["line_accuracy"] = lines ? double(right) / lines : 0.0;
    state.SetItemsProcessed(static_cast<int64_t>(lines));
}
BENCHMARK(BM_ReadTokenPerLine)->Unit(benchmark::kMicrosecond);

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
