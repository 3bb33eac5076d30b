// The C++ layer's cost: one SearchOptimum of a 640 x 480 image and one filter of a 1024 x 1024
// image, through the C export and through varnozlc.hpp (the difference is the layer's overhead),
// and BatchReader reading 200 line images with varno::readLines on 1 and 2 threads (images per
// second; the ratio is the speed-up).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cpp/GlyphLines.h"
#include "varnoreading.hpp"

namespace {

using namespace cpptest;

// A 640 x 480 picture with a few lines of the drawn glyphs.
const Picture& SearchPicture() {
    static const Picture p = [] {
        Picture c = Canvas(640, 480);
        for (int i = 0; i < 6; ++i) Draw(c, "ABCDDCBA", 40 + 70 * i, 40 + 70 * i);
        return c;
    }();
    return p;
}

void BM_SearchOptimum_C(benchmark::State& state) {
    const varno::Classifier& clf = GlyphClassifier();
    const Picture& p = SearchPicture();
    const varno::Image img = varno::Image::copyOf(p.data(), p.width, p.height, p.stride);
    ZLCArea area{};
    FullImageArea(img.handle(), &area);
    double q, x, y, ax, ay;
    const char* name;
    for (auto _ : state) {
        SearchOptimum(clf.handle(), img.handle(), 0, 1000, &area, &q, &x, &y, &ax, &ay, &name);
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_SearchOptimum_C)->Unit(benchmark::kMicrosecond);

void BM_SearchOptimum_Cpp(benchmark::State& state) {
    const varno::Classifier& clf = GlyphClassifier();
    const Picture& p = SearchPicture();
    const varno::Image img = varno::Image::copyOf(p.data(), p.width, p.height, p.stride);
    for (auto _ : state) {
        std::optional<varno::Hit> hit = clf.search(img);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_SearchOptimum_Cpp)->Unit(benchmark::kMicrosecond);

// The same search on a view of the caller's buffer (no copy of the pixels).
void BM_SearchOptimum_CppView(benchmark::State& state) {
    const varno::Classifier& clf = GlyphClassifier();
    const Picture& p = SearchPicture();
    for (auto _ : state) {
        const varno::Image view = varno::Image::view(p.data(), p.width, p.height, p.stride);
        std::optional<varno::Hit> hit = clf.search(view);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_SearchOptimum_CppView)->Unit(benchmark::kMicrosecond);

const varno::Image& FilterImage() {
    static const varno::Image img = [] {
        const Picture p = Canvas(1024, 1024);
        return varno::Image::copyOf(p.data(), p.width, p.height, p.stride);
    }();
    return img;
}

void BM_FilterLow3x3_C(benchmark::State& state) {
    IMG source = FilterImage().handle();
    for (auto _ : state) {
        IMG out = nullptr;
        FilterLow3x3(source, &out);
        benchmark::DoNotOptimize(out);
        ReleaseHandle(&out);
    }
}
BENCHMARK(BM_FilterLow3x3_C)->Unit(benchmark::kMicrosecond);

void BM_FilterLow3x3_Cpp(benchmark::State& state) {
    const varno::Image& source = FilterImage();
    for (auto _ : state) {
        varno::Image out = varno::filter::low3x3(source);
        benchmark::DoNotOptimize(out.handle());
    }
}
BENCHMARK(BM_FilterLow3x3_Cpp)->Unit(benchmark::kMicrosecond);

// 200 line images of 320 x 64 pixels, one line of 8 to 12 characters each.
const std::vector<varno::Image>& LineImages() {
    static const std::vector<varno::Image> images = [] {
        const std::string letters = "ABCD";
        std::vector<varno::Image> v;
        for (int i = 0; i < 200; ++i) {
            std::string text;
            for (int k = 0; k < 8 + i % 5; ++k) text += letters[(i * 7 + k * 3 + k * k) % 4];
            Picture p = Canvas(320, 64);
            Draw(p, text, 20 + i % 30, 20 + i % 25);
            v.push_back(varno::Image::copyOf(p.data(), p.width, p.height, p.stride));
        }
        return v;
    }();
    return images;
}

void BM_BatchReadLines(benchmark::State& state) {
    const varno::BatchReader reader(GlyphClassifier(), static_cast<int>(state.range(0)));
    const std::vector<varno::Image>& images = LineImages();
    for (auto _ : state) {
        auto lines = varno::readLines(reader, images);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(images.size()));
}
BENCHMARK(BM_BatchReadLines)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
