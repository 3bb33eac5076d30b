// Search speed: SearchOptimum, SearchAll and SubpixelOptimum on a 1024 x 1024 textured image with a
// classifier of 36 classes and a few hundred nodes, at density 1000 and 500, quality types 0 and 1.
// Figures are scanned positions per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "VarnoZLC.h"
#include "search/BodyBuilder.h"
#include "Summary.h"
#include "TexturedImage.h"

namespace {

using namespace searchtest;

constexpr int kSize = 1024;
constexpr int kClasses = 36;
constexpr int kBranches = 360;

// A 32-bit linear congruential generator with wraparound; the fixed seeds make every body
// identical from run to run.
struct Rng {
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    // Inclusive of both ends, using the bits above the low 8 of the state; Range(-8, 8) is -8 + x
    // % 17.
    int Range(int lo, int hi) { return lo + static_cast<int>((Next() >> 8) % static_cast<uint32_t>(hi - lo + 1)); }
};

// Branches 0..kBranches-1 (root 0), then one terminal per class. Each branch leads forward to a
// later branch or a terminal and, for about half of them, has an alternative further on.
std::vector<uint8_t> MakeBody(int qualityType) {
    // Each call restarts from seed 7, so the quality 0 and quality 1 bodies differ only in
    // qualityType.
    Rng r{7};
    BodyRecipe s;
    for (int c = 0; c < kClasses; ++c) {
        DescriptorRecipe d;
        // Classes 0 to 25 are 'A' to 'Z' and 26 to 35 are '0' to '9'; class 26 gives '0'.
        d.name = std::string(1, static_cast<char>(c < 26 ? 'A' + c : '0' + c - 26));
        d.advX = 10 + c % 5;
        for (int p = 0; p < 24; ++p)
            d.pairs.push_back(PixelPair{r.Range(-8, 8), r.Range(-8, 8), r.Range(0, 127) * 2, 0,
                                        r.Range(-8, 8), r.Range(-8, 8), r.Range(0, 127) * 2, 0});
        s.descs.push_back(d);
    }
    const int total = kBranches + kClasses;
    for (int i = 0; i < kBranches; ++i) {
        auto target = [&](int from) {
            // One time in four it jumps to a random terminal (index kBranches + class), else 1 to
            // 12 nodes ahead, capped at the last terminal, so targets always lie after from. From
            // 355, +12 gives 367, a terminal.
            return r.Range(0, 3) == 0 ? kBranches + r.Range(0, kClasses - 1) : std::min(total - 1, from + r.Range(1, 12));
        };
        const int first = target(i);
        // -1 stands for no alternative; r.Range(0, 1) picks an alternative for about half the
        // branches.
        const int second = r.Range(0, 1) ? target(i) : -1;
        s.nodes.push_back(Branch(r.Range(-8, 8), r.Range(-8, 8), r.Range(-8, 8), r.Range(-8, 8), first, second));
    }
    // Terminals follow the branches, so terminal c sits at index kBranches + c, as target assumes.
    for (int c = 0; c < kClasses; ++c) s.nodes.push_back(Terminal(c));
    s.trigger = 6;
    s.qualityType = qualityType;
    s.threshold = 0.3;
    return WriteBody(s);
}

IMG MakeImage() {
    IMG img = nullptr;
    CreateImage(1, kSize, kSize, 8, &img);
    const std::vector<uint8_t> px = TexturedPixels(kSize, kSize, 0);
    ImagePlaneFromBuffer(img, 0, px.data(), kSize);
    return img;
}

struct Fixture {
    IMG image = MakeImage();
    // Indexed by the quality argument: clf[0] has quality type 0 and clf[1] has type 1.
    zlbBase::object_ptr<CVarnoClassifier> clf[2] = {ReadBody(MakeBody(0)), ReadBody(MakeBody(1))};
    ~Fixture() { ReleaseHandle(&image); }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// Positions inside the scan rectangle at a density (the classifier's offsets reach 8 pixels).
double Positions(int density) {
    // Each side loses 16 pixels to the 8-pixel offsets and is scaled by density: 1008 x 1008 =
    // 1016064 positions at 1000, and 504 x 504 = 254016 at 500.
    const double side = (kSize - 16) * density / 1000.0;
    return side * side;
}

enum class Kind { Optimum, All, Subpixel };

void BM_Search(benchmark::State& state, Kind kind) {
    Fixture& f = Shared();
    const int density = static_cast<int>(state.range(0));
    const int qualityType = static_cast<int>(state.range(1));
    // The benchmark's second argument picks the matching classifier handle.
    void* clf = f.clf[qualityType].handle();
    const ZLCArea area = MakeRectArea(0, 0, kSize - 1, kSize - 1);
    double q, x, y, ax, ay;
    const char* name;
    for (auto _ : state) {
        int32_t rc = 0;
        if (kind == Kind::Optimum) {
            rc = SearchOptimum(clf, f.image, 0, density, &area, &q, &x, &y, &ax, &ay, &name);
        } else if (kind == Kind::Subpixel) {
            rc = SubpixelOptimum(clf, f.image, 0, density, &area, &q, &x, &y, &ax, &ay, &name);
        } else {
            RESULTS list = nullptr;
            rc = SearchAll(clf, f.image, 0, density, &area, 8, 100000, &list);
            // Only the last iteration's count stays in the counter.
            state.counters["results"] = SearchResultsCount(list);
            ReleaseResults(&list);
        }
        benchmark::DoNotOptimize(rc);
    }
    // kIsRate divides the total positions by the elapsed time, giving positions per second.
    state.counters["positions/s"] =
        benchmark::Counter(Positions(density) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Four runs per kind (two densities times two quality types), named like density:1000/quality:0,
// the suffix that ms in main builds.
void Args(benchmark::internal::Benchmark* b) {
    for (int d : {1000, 500})
        for (int qt : {0, 1}) b->Args({d, qt});
    b->ArgNames({"density", "quality"})->Unit(benchmark::kMillisecond);
}

// BENCHMARK_CAPTURE names the runs BM_Search/SearchOptimum/..., which ms rebuilds from its kind
// argument.
BENCHMARK_CAPTURE(BM_Search, SearchOptimum, Kind::Optimum)->Apply(Args);
BENCHMARK_CAPTURE(BM_Search, SearchAll, Kind::All)->Apply(Args);
BENCHMARK_CAPTURE(BM_Search, SubpixelOptimum, Kind::Subpixel)->Apply(Args);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsummary::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Peers are our own runs: the same scan collecting only the best position, and the same
    // search with contrast quality.
    auto ms = [&](const char* kind, int density, int quality) {
        // The names must match Args' ArgNames and the BENCHMARK_CAPTURE labels exactly.
        return reporter.Ms(std::string("BM_Search/") + kind + "/density:" + std::to_string(density) +
                           "/quality:" + std::to_string(quality));
    };
    for (int d : {1000, 500}) {
        const std::string at = " d" + std::to_string(d);
        benchsummary::Row("SearchAll quality 0" + at, ms("SearchAll", d, 0), "SearchOptimum quality 0",
                          ms("SearchOptimum", d, 0), "<= 1.5");
        benchsummary::Row("SearchOptimum quality 1" + at, ms("SearchOptimum", d, 1), "SearchOptimum quality 0",
                          ms("SearchOptimum", d, 0), "<= 3");
        benchsummary::Row("SearchAll quality 1" + at, ms("SearchAll", d, 1), "SearchAll quality 0",
                          ms("SearchAll", d, 0), "<= 3");
    }
    benchmark::Shutdown();
    return 0;
}
