// A training set from arbitrary bytes, then used: learnt from, and the classifier searched and read
// with on the set's own images. Loading alone missed faults that only what a loaded set holds (a
// window, an extent, an advance) brings out. Sets too large to learn quickly are only loaded.
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "VarnoZLC.h"
#include "support/GlyphParameters.h"

namespace {

// Bounds that keep one input to a few milliseconds.
constexpr int64_t kMaxPixels = 64 * 64;
constexpr int32_t kMaxInstances = 12;
constexpr int32_t kMaxModels = 4;

bool SmallEnough(VTS set) {
    const int32_t images = NumVTSImages(set);
    int64_t pixels = 0;
    for (int32_t i = 0; i < images; ++i) {
        IMG img = GetImageFromImage(VTSImage(set, i));
        pixels += int64_t{ImageWidth(img)} * ImageHeight(img) * ImageDimension(img);
    }
    const int32_t models = NumVTSModels(set);
    for (int32_t m = 0; m < models; ++m) {  // every view learning cuts is a window's size
        FeatureWindow w{};
        GetFeatureWindow(VTSModel(set, m), &w);
        const double width = std::fabs(w.p1x - w.p0x) + std::fabs(w.p2x - w.p0x) + 1;
        const double height = std::fabs(w.p2y - w.p0y) + std::fabs(w.p1y - w.p0y) + 1;
        if (!(width * height <= kMaxPixels)) return false;
    }
    return pixels <= kMaxPixels && NumVTSInstances(set) <= kMaxInstances && models <= kMaxModels;
}

void ReadWith(CLF clf, VTS set) {
    VTSINSTANCE first = VTSInstance(set, 0);
    if (!first) return;
    IMG img = GetImageFromImage(GetImageFromInstance(first));
    const double x = InstanceX(first), y = InstanceY(first);
    const ZLCArea start = MakeRectArea(x - 2, y - 2, x + 2, y + 2), next = MakeRectArea(-2, -2, 2, 2);
    double quality, fx, fy, ax, ay;
    const char* name;
    char token[33];
    int32_t length = 0;
    ReadToken(clf, img, 0, 1000, &start, &next, 32, &quality, &fx, &fy, &ax, &ay, &name, &length, token);
    RESULTS list = nullptr;
    if (ReadCharacterList(clf, img, 0, 1000, &start, &next, 32, &list)) ReleaseResults(&list);
    ZLCArea all{};
    if (FullImageArea(img, &all)) SearchOptimum(clf, img, 0, 1000, &all, &quality, &fx, &fy, &ax, &ay, &name);
    double minimum = 0;
    int32_t verified = 0;
    VTSVerifyToken(set, img, 0, &start, &next, 0.5, token, &minimum, &verified);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VTS set = nullptr;
    if (!MemoryToVTS(data, static_cast<int64_t>(size), &set)) return 0;
    if (SmallEnough(set)) {
        const LearnParameters p = testsupport::GlyphParameters();
        CLF clf = nullptr;
        if (LearnCLFFromVTS(set, "fuzz", &p, &clf)) {
            ReadWith(clf, set);
            ReleaseClf(&clf);
        }
    }
    ReleaseVts(&set);
    return 0;
}
