// Speed of the filters on a 1024 x 1024 one-plane image, beside the nearest OpenCV call (one thread,
// replicated border) when OpenCV is present. Each filter is timed twice: the export (image
// creation included) and the plane scan alone into an existing image, which is what OpenCV's call
// with a preallocated output does. The table at the end gives ns per output pixel and the ratio
// of our time to OpenCV's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Summary.h"
#include "TexturedImage.h"
#include "VarnoZLC.h"
#include "filter/Butterworth.h"
#include "filter/LinearFilters.h"
#include "filter/NeighbourFilters.h"
#include "filter/PyramidFilters.h"
#include "filter/UserFilters.h"
#include "frame/ImageRef.h"

#ifdef VARNO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kSize = 1024;

// Owns an image for a benchmark.
class TestImage {
public:
    TestImage() = default;
    // Creates a one-plane 8-bit image; with no pixels given, the contents are left as CreateImage
    // makes them, which is enough for an output image.
    TestImage(int w, int h, const std::vector<uint8_t>& px = {}) {
        CreateImage(1, w, h, 8, &img_);
        if (!px.empty()) ImagePlaneFromBuffer(img_, 0, px.data(), w);
    }
    // Copying is deleted because the destructor releases the handle; two copies would release it
    // twice.
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;
    ~TestImage() { ReleaseHandle(&img_); }
    IMG get() const { return img_; }
    // Drops the current image and hands out the slot, so an export can write its new handle there
    // and the destructor later releases that one.
    IMG* out() {
        ReleaseHandle(&img_);
        return &img_;
    }

private:
    IMG img_ = nullptr;
};

// Smooth blobs plus noise, values 0 ... 255.
using FilterBase = zlbScan::Functors::CBasicFilter<unsigned char>;

const std::vector<uint8_t>& Pixels() {
    static const std::vector<uint8_t> px = TexturedPixels(kSize, kSize, 0);
    return px;
}

// Built once from Pixels() and shared by all Export and Scan runs; its handle is released only at
// program exit.
IMG Source() {
    static TestImage img(kSize, kSize, Pixels());
    return img.get();
}

// A user kernel block: a 5x5 smoothing with mixed signs, offset 10.
const int32_t* UserBlock() {
    // Indices 2 to 26 are the 5 x 5 kernel in row-major order, and index 27 is the offset;
    // kernel() in OpenCvCalls reads the weights with this layout.
    static int32_t block[28] = {0,   0,  -10, 20, 30,  20, -10, 20, 60, 90,  60, 20, 30,  90,
                                140, 90, 30,  20, 60,  90, 60,  20, -10, 20, 30, 20, -10, 10};
    return block;
}

// Views the first plane of img as a scan plane; the const_cast lets the same view type serve as
// the destination that Scan writes through.
zlbScan::plane_t<unsigned char> PlaneOf(IMG img) {
    Varno::PlaneView v;
    Varno::GetPlaneView(img, 0, v);
    return {const_cast<uint8_t*>(v.base), v.table, v.width, v.height};
}

struct Entry {
    std::string name;
    // The export: it fills the output handle and returns nonzero on success.
    std::function<int32_t(IMG, IMG*)> run;
    std::function<std::unique_ptr<FilterBase>()> make;
    // Set for the pyramid filters, whose output is half the side, so the Scan output image and the
    // ns-per-pixel count use 512 x 512.
    bool half = false;
    // Key into OpenCvCalls, and part of the OpenCV/ benchmark name.
    std::string opencv;  // the OpenCV call it is compared with, empty: none
};

std::vector<Entry> Entries() {
    using namespace Varno::Filter;
    // The null pointer only carries the functor type F for deduction and is never dereferenced;
    // the returned factory builds a fresh F for each call.
    auto fixed = [](auto* tag) {
        using F = std::remove_pointer_t<decltype(tag)>;
        return std::function<std::unique_ptr<FilterBase>()>([] { return std::unique_ptr<FilterBase>(new F()); });
    };
    // Like fixed, but the functor is built with the user kernel block.
    auto user = [](auto* tag) {
        using F = std::remove_pointer_t<decltype(tag)>;
        return std::function<std::unique_ptr<FilterBase>()>(
            [] { return std::unique_ptr<FilterBase>(new F(UserBlock())); });
    };
    return {
        {"Low2x2", FilterLow2x2, fixed((CFilterLow2x2*)nullptr), false, "blur 2x2"},
        {"Low3x3", FilterLow3x3, fixed((CFilterLow3x3*)nullptr), false, "GaussianBlur 3x3"},
        {"Low5x5", FilterLow5x5, fixed((CFilterLow5x5*)nullptr), false, "GaussianBlur 5x5"},
        {"User2x2", [](IMG i, IMG* o) { return FilterUser2x2(i, UserBlock(), o); },
         user((CFilterUserLinear2x2<unsigned char, int, 1000>*)nullptr), false, "filter2D 2x2"},
        {"User3x3", [](IMG i, IMG* o) { return FilterUser3x3(i, UserBlock(), o); },
         user((CFilterUserLinear3x3<unsigned char, int, 1000>*)nullptr), false, "filter2D 3x3"},
        {"User5x5", [](IMG i, IMG* o) { return FilterUser5x5(i, UserBlock(), o); },
         user((CFilterUserLinear5x5<unsigned char, int, 1000>*)nullptr), false, "filter2D 5x5"},
        {"Pyramid3x3", FilterPyramid3x3, fixed((CFilterPyramid3x3<unsigned char, int>*)nullptr), true, "pyrDown"},
        {"Pyramid4x4", FilterPyramid4x4, fixed((CFilterPyramid4x4<unsigned char, int>*)nullptr), true, "pyrDown"},
        {"Pyramid5x5", FilterPyramid5x5, fixed((CFilterPyramid5x5<unsigned char, int>*)nullptr), true, "pyrDown"},
        {"Dilate", FilterDilate, fixed((CFilterDilate3x3<unsigned char>*)nullptr), false, "dilate 3x3"},
        {"Erode", FilterErode, fixed((CFilterErode3x3<unsigned char>*)nullptr), false, "erode 3x3"},
        {"Edge2x2", FilterEdge2x2, fixed((CFilterEdge2x2<unsigned char, int>*)nullptr), false, ""},
        {"Edge3x3", FilterEdge3x3, fixed((CFilterEdge3x3<unsigned char, int>*)nullptr), false, ""},
        {"Laplace", FilterLaplace, fixed((CFilterLaplace<unsigned char, int>*)nullptr), false, "Laplacian k1"},
        {"Sharpen", FilterSharpen, fixed((CFilterSharpen<unsigned char, int>*)nullptr), false, "filter2D sharpen"},
    };
}

#ifdef VARNO_HAVE_OPENCV
std::map<std::string, std::function<void(const cv::Mat&, cv::Mat&)>> OpenCvCalls() {
    const int rep = cv::BORDER_REPLICATE;
    auto kernel = [](int n) {
        cv::Mat k(n, n, CV_32F);
        const int32_t* b = UserBlock();
        // Odd kernels are centred on the block's middle; the 2 x 2 one starts at the centre,
        // reading rows and columns 2 and 3. For n = 3, r = c = 0 reads b[2 + 5 + 1] = b[8].
        const int first = n == 2 ? 0 : -(n / 2);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) k.at<float>(r, c) = b[2 + 5 * (r + first + 2) + (c + first + 2)] / 1000.0f;
        return k;
    };
    // Static, so the kernels are built on the first call only.
    static const cv::Mat k2 = kernel(2), k3 = kernel(3), k5 = kernel(5);
    static const cv::Mat sharpen = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    return {
        {"blur 2x2", [rep](const cv::Mat& s, cv::Mat& d) { cv::blur(s, d, cv::Size(2, 2), cv::Point(-1, -1), rep); }},
        {"GaussianBlur 3x3", [rep](const cv::Mat& s, cv::Mat& d) { cv::GaussianBlur(s, d, cv::Size(3, 3), 0, 0, rep); }},
        {"GaussianBlur 5x5", [rep](const cv::Mat& s, cv::Mat& d) { cv::GaussianBlur(s, d, cv::Size(5, 5), 0, 0, rep); }},
        {"filter2D 2x2", [rep](const cv::Mat& s, cv::Mat& d) { cv::filter2D(s, d, CV_8U, k2, cv::Point(-1, -1), 10, rep); }},
        {"filter2D 3x3", [rep](const cv::Mat& s, cv::Mat& d) { cv::filter2D(s, d, CV_8U, k3, cv::Point(-1, -1), 10, rep); }},
        {"filter2D 5x5", [rep](const cv::Mat& s, cv::Mat& d) { cv::filter2D(s, d, CV_8U, k5, cv::Point(-1, -1), 10, rep); }},
        {"pyrDown", [rep](const cv::Mat& s, cv::Mat& d) { cv::pyrDown(s, d, cv::Size(s.cols / 2, s.rows / 2), rep); }},
        {"dilate 3x3", [rep](const cv::Mat& s, cv::Mat& d) { cv::dilate(s, d, cv::Mat(), cv::Point(-1, -1), 1, rep); }},
        {"erode 3x3", [rep](const cv::Mat& s, cv::Mat& d) { cv::erode(s, d, cv::Mat(), cv::Point(-1, -1), 1, rep); }},
        {"Laplacian k1", [rep](const cv::Mat& s, cv::Mat& d) { cv::Laplacian(s, d, CV_8U, 1, 1, 128, rep); }},
        {"filter2D sharpen", [rep](const cv::Mat& s, cv::Mat& d) { cv::filter2D(s, d, CV_8U, sharpen, cv::Point(-1, -1), 0, rep); }},
    };
}
#endif

// Collects the mean time per iteration of every run while printing as usual.
class Collector : public benchmark::ConsoleReporter {
public:
    // Keyed by run name; the values are CPU times in each run's unit (microseconds here), despite
    // the field's name.
    std::map<std::string, double> ns;
    // The median of repeated runs when there is one, else the single run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // The count check keeps only the first iteration run of a name, so later repetitions
            // never overwrite it; a median aggregate always replaces it.
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !ns.count(r.run_name.str()))
                ns[r.run_name.str()] = r.GetAdjustedCPUTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                ns[r.run_name.str()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Entry> entries = Entries();
    for (const Entry& e : entries) {
        // e is captured by value, so each lambda holds its own copy of the run and make functions.
        benchmark::RegisterBenchmark(("Export/" + e.name).c_str(), [e](benchmark::State& st) {
            for (auto _ : st) {
                // A new output per iteration, released by the destructor at the end of each
                // iteration, so image creation and release are inside the timing.
                TestImage out;
                if (!e.run(Source(), out.out())) st.SkipWithError("filter failed");
                benchmark::DoNotOptimize(out.get());
            }
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Scan/" + e.name).c_str(), [e](benchmark::State& st) {
            const int ow = e.half ? kSize / 2 : kSize;
            // The output is allocated once, outside the timed loop, as OpenCV's preallocated
            // destination would be.
            TestImage out(ow, ow);
            const auto src = PlaneOf(Source());
            const auto dst = PlaneOf(out.get());
            std::unique_ptr<FilterBase> f = e.make();
            for (auto _ : st) {
                // The source is set again each iteration, so that call is part of the timed scan.
                f->SetSource({src.base, src.table, src.width, src.height});
                f->Scan(dst);
                // Keeps the compiler from dropping the writes into dst.
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMicrosecond);
    }
    // Four Butterworth runs (orders 1 and 2, low and high); they have no Entry, so they get only
    // an Export timing and no table row.
    for (int order : {1, 2})
        for (int high : {0, 1}) {
            const std::string name = "Export/ButterWorth/order" + std::to_string(order) + (high ? "/high" : "/low");
            benchmark::RegisterBenchmark(name.c_str(), [order, high](benchmark::State& st) {
                for (auto _ : st) {
                    TestImage out;
                    if (!ButterWorth(Source(), static_cast<uint16_t>(high), 1.5, 128, order, 4.0, out.out()))
                        st.SkipWithError("filter failed");
                }
            })->Unit(benchmark::kMicrosecond);
        }
#ifdef VARNO_HAVE_OPENCV
    cv::setNumThreads(1);
    // Wraps Pixels() without a copy; it is static so the lambdas below can use it without
    // capturing it.
    static const cv::Mat cvSource(kSize, kSize, CV_8U, const_cast<uint8_t*>(Pixels().data()));
    for (const auto& [name, call] : OpenCvCalls()) {
        // call is copied into the closure because a C++17 lambda cannot capture a structured
        // binding.
        benchmark::RegisterBenchmark(("OpenCV/" + name).c_str(), [call = call](benchmark::State& st) {
            cv::Mat dst;
            // This untimed first call allocates dst, so the loop measures the filter alone.
            call(cvSource, dst);
            for (auto _ : st) {
                call(cvSource, dst);
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMicrosecond);
    }
#endif

    // Called after all RegisterBenchmark calls, so the command-line filters see every benchmark.
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // CPU times in microseconds (the unit of every benchmark above): the machine may be shared.
    auto per = [](double us, double pixels) { return us * 1000.0 / pixels; };
    std::printf("\n%-12s %10s %10s %-18s %10s %9s %9s\n", "filter", "export", "scan", "OpenCV call", "OpenCV",
                "scan/cv", "export/cv");
    std::printf("%-12s %10s %10s %-18s %10s %9s %9s\n", "", "ns/px", "ns/px", "", "ns/px", "", "");
    for (const Entry& e : entries) {
        const double pixels = e.half ? (kSize / 2.0) * (kSize / 2.0) : double(kSize) * kSize;
        auto ex = collector.ns.find("Export/" + e.name), sc = collector.ns.find("Scan/" + e.name);
        // Entries filtered out on the command line have no times and are skipped.
        if (ex == collector.ns.end() || sc == collector.ns.end()) continue;
        auto cv = collector.ns.find("OpenCV/" + e.opencv);
        // The short row is printed when there is no peer or its run was filtered out.
        if (e.opencv.empty() || cv == collector.ns.end()) {
            std::printf("%-12s %10.3f %10.3f %-18s\n", e.name.c_str(), per(ex->second, pixels), per(sc->second, pixels),
                        e.opencv.empty() ? "-" : e.opencv.c_str());
        } else {
            std::printf("%-12s %10.3f %10.3f %-18s %10.3f %9.2f %9.2f\n", e.name.c_str(), per(ex->second, pixels),
                        per(sc->second, pixels), e.opencv.c_str(), per(cv->second, pixels), sc->second / cv->second,
                        ex->second / cv->second);
        }
    }
    // The rows with goals: the export (creation of the new image included) against OpenCV's call.
    auto ms = [&](const std::string& name) {
        auto it = collector.ns.find(name);
        // -1 marks a run that was not timed.
        return it == collector.ns.end() ? -1.0 : it->second / 1000.0;
    };
    for (const Entry& e : entries)
        if (e.name.rfind("User", 0) == 0 || e.name == "Dilate" || e.name == "Erode")
            benchsummary::Row("Filter" + e.name + " 1024x1024", ms("Export/" + e.name), e.opencv,
                              ms("OpenCV/" + e.opencv), "<= 0.8");
    for (const auto& [name, us] : collector.ns)
        if (name.rfind("Export/ButterWorth", 0) == 0)
            std::printf("%-30s %10.3f ns/px\n", name.c_str() + 7, per(us, double(kSize) * kSize));
    benchmark::Shutdown();
    return 0;
}
