// Correlation speed: OptCorrelation on a 640x480 textured image with 16, 32 and 64 pixel square
// templates at density 1000 (every position) and 250 (coarse to fine), OptCorrelations with
// threshold 0.8, and, when OpenCV is available, its normalised template matching on the same images
// (one thread) with the ratio of our time over OpenCV's.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Summary.h"
#include "TexturedImage.h"
#include "VarnoZLC.h"

#ifdef VARNO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Smooth blobs plus noise, values 0..255.
struct Scene {
    // The pixels stay in the scene after being copied into image because the OpenCV runs wrap this
    // buffer in a cv::Mat, which does not copy it.
    std::vector<uint8_t> pixels = TexturedPixels(kWidth, kHeight, 7);
    IMG image = nullptr;
    // Template handles keyed by side length; each is the square at column 200, row 300 of the
    // scene, which fits inside 640 x 480 for all three sizes (300 + 64 = 364 rows).
    std::map<int, IMG> templates;
    // Raw pixels of the same templates, kept for the OpenCV comparison.
    std::map<int, std::vector<uint8_t>> templatePixels;

    Scene() {
        CreateImage(1, kWidth, kHeight, 8, &image);
        ImagePlaneFromBuffer(image, 0, pixels.data(), kWidth);
        for (int size : {16, 32, 64}) {
            std::vector<uint8_t> t(static_cast<size_t>(size) * size);
            // Row-major copy with stride size: template pixel (x, y) is scene pixel (200 + x, 300
            // + y).
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) t[y * size + x] = pixels[(300 + y) * kWidth + 200 + x];
            IMG img = nullptr;
            CreateImage(1, size, size, 8, &img);
            ImagePlaneFromBuffer(img, 0, t.data(), size);
            templates[size] = img;
            // Moved only after ImagePlaneFromBuffer has read t; moving a vector keeps its heap
            // buffer, so the pointer OpenCV later wraps is the one filled here.
            templatePixels[size] = std::move(t);
        }
    }
};

// A function-local static, built on the first call, which every benchmark makes before its timed
// loop, so construction is never timed and all benchmarks share one scene.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

// 1024 x 1024 with a 128 x 128 template.
constexpr int kLarge = 1024, kLargeTemplate = 128;
struct LargeScene {
    std::vector<uint8_t> pixels = TexturedPixels(kLarge, kLarge, 11);
    std::vector<uint8_t> templatePixels;
    IMG image = nullptr, templ = nullptr;
    LargeScene() {
        CreateImage(1, kLarge, kLarge, 8, &image);
        ImagePlaneFromBuffer(image, 0, pixels.data(), kLarge);
        // The 128 x 128 template is cut at column 300, row 500 (500 + 128 = 628 < 1024), row by
        // row, so pixel (x, y) lands at index y * 128 + x.
        for (int y = 0; y < kLargeTemplate; ++y)
            for (int x = 0; x < kLargeTemplate; ++x) templatePixels.push_back(pixels[(500 + y) * kLarge + 300 + x]);
        CreateImage(1, kLargeTemplate, kLargeTemplate, 8, &templ);
        ImagePlaneFromBuffer(templ, 0, templatePixels.data(), kLargeTemplate);
    }
};

LargeScene& TheLargeScene() {
    static LargeScene scene;
    return scene;
}

void BM_OptCorrelationLarge(benchmark::State& state) {
    LargeScene& s = TheLargeScene();
    double c = 0, x = 0, y = 0;
    for (auto _ : state) {
        // The area is rebuilt inside the loop, so every iteration passes OptCorrelation a fresh
        // full-image rectangle whatever it does through the pointer; the corners are the first and
        // last pixel indices.
        ZLCArea area = MakeRectArea(0, 0, kLarge - 1, kLarge - 1);
        OptCorrelation(s.image, s.templ, 0, 0, 1000, &area, 0, &c, &x, &y);
        benchmark::DoNotOptimize(c);
    }
    // The counters hold the result of the last iteration only; they stay 0 if the loop never ran.
    state.counters["found_x"] = x;
    state.counters["found_y"] = y;
}
BENCHMARK(BM_OptCorrelationLarge)->Unit(benchmark::kMillisecond);

void BM_OptCorrelation(benchmark::State& state) {
    Scene& s = TheScene();
    const int size = static_cast<int>(state.range(0)), density = static_cast<int>(state.range(1));
    double c = 0, x = 0, y = 0;
    for (auto _ : state) {
        ZLCArea area = MakeRectArea(0, 0, kWidth - 1, kHeight - 1);
        // size is always one of the three keys built in Scene, because only 16, 32 and 64 are
        // registered below.
        OptCorrelation(s.image, s.templates[size], 0, 0, density, &area, 0, &c, &x, &y);
        benchmark::DoNotOptimize(c);
    }
    state.counters["found_x"] = x;
    state.counters["found_y"] = y;
    state.counters["corr"] = c;
}
// Six runs, one per size and density pair, named like BM_OptCorrelation/size:16/density:1000, the
// form main looks up.
BENCHMARK(BM_OptCorrelation)
    ->ArgsProduct({{16, 32, 64}, {1000, 250}})
    ->ArgNames({"size", "density"})
    ->Unit(benchmark::kMillisecond);

void BM_OptCorrelations(benchmark::State& state) {
    Scene& s = TheScene();
    const int size = static_cast<int>(state.range(0));
    int32_t hits = 0;
    for (auto _ : state) {
        ZLCArea area = MakeRectArea(0, 0, kWidth - 1, kHeight - 1);
        RESULTS list = nullptr;
        // The list is released every iteration, so results do not pile up across iterations, and
        // hits keeps the last count.
        OptCorrelations(s.image, s.templates[size], 0, 0, 1000, &area, 0.8, size / 2, 1000, nullptr, nullptr, &list);
        hits = SearchResultsCount(list);
        ReleaseResults(&list);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_OptCorrelations)->Arg(16)->Arg(32)->Arg(64)->ArgName("size")->Unit(benchmark::kMillisecond);

#ifdef VARNO_HAVE_OPENCV
// OpenCV's normalised template matching and the search for its best position, one thread.
void MatchTemplate(benchmark::State& state, const cv::Mat& image, const cv::Mat& templ) {
    // Sets OpenCV's global thread count, so the comparison is single-threaded like our calls.
    cv::setNumThreads(1);
    // result and best live outside the loop, so only the first matchTemplate call allocates the
    // result matrix.
    cv::Mat result;
    cv::Point best;
    double maxVal = 0;
    for (auto _ : state) {
        cv::matchTemplate(image, templ, result, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(result, nullptr, &maxVal, nullptr, &best);
        benchmark::DoNotOptimize(maxVal);
    }
    state.counters["found_x"] = best.x;
    state.counters["found_y"] = best.y;
}

void BM_OpenCV(benchmark::State& state) {
    Scene& s = TheScene();
    const int size = static_cast<int>(state.range(0));
    // cv::Mat takes rows first, so the scene is kHeight x kWidth; both Mats wrap the scene buffers
    // without copying.
    MatchTemplate(state, cv::Mat(kHeight, kWidth, CV_8UC1, s.pixels.data()),
                  cv::Mat(size, size, CV_8UC1, s.templatePixels[size].data()));
}
BENCHMARK(BM_OpenCV)->Arg(16)->Arg(32)->Arg(64)->ArgName("size")->Unit(benchmark::kMillisecond);

void BM_OpenCVLarge(benchmark::State& state) {
    LargeScene& s = TheLargeScene();
    MatchTemplate(state, cv::Mat(kLarge, kLarge, CV_8UC1, s.pixels.data()),
                  cv::Mat(kLargeTemplate, kLargeTemplate, CV_8UC1, s.templatePixels.data()));
}
BENCHMARK(BM_OpenCVLarge)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The summary reporter records each run's time so the rows below can look runs up by name
    // after they finish.
    benchsummary::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef VARNO_HAVE_OPENCV
    const std::string peer = "matchTemplate(TM_CCOEFF_NORMED)+minMaxLoc";
    for (int size : {16, 32, 64}) {
        const std::string sz = std::to_string(size);
        // The same OpenCV time is the peer for all three of our rows at this size.
        const double cvMs = reporter.Ms("BM_OpenCV/size:" + sz);
        const std::string at = " " + sz + "x" + sz + " on 640x480";
        // The looked-up names must match the registered names exactly; the last string is the goal
        // shown for the ratio, and the d250 row has none.
        benchsummary::Row("OptCorrelation d1000" + at, reporter.Ms("BM_OptCorrelation/size:" + sz + "/density:1000"),
                          peer, cvMs, "<= 0.8");
        benchsummary::Row("OptCorrelation d250" + at, reporter.Ms("BM_OptCorrelation/size:" + sz + "/density:250"),
                          peer, cvMs, "-");
        benchsummary::Row("OptCorrelations 0.8" + at, reporter.Ms("BM_OptCorrelations/size:" + sz), peer, cvMs,
                          "<= 1.0");
    }
    benchsummary::Row("OptCorrelation d1000 128x128 on 1024x1024", reporter.Ms("BM_OptCorrelationLarge"), peer,
                      reporter.Ms("BM_OpenCVLarge"), "<= 1.0");
#endif
    benchmark::Shutdown();
    return 0;
}
