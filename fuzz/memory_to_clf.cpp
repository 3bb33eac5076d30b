// MemoryToCLF on arbitrary bytes. A block that loads must also search a small image without fault
// (with both quality types), and its body must be stable: written, read and written again it gives
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "VarnoZLC.h"

namespace {

IMG TestImage() {
    static IMG image = [] {
        IMG img = nullptr;
        const int w = 40, h = 32;
        CreateImage(1, w, h, 8, &img);
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
        uint32_t s = 12345;
        for (auto& p : pixels) {
            s = s * 1664525u + 1013904223u;
            p = static_cast<uint8_t>(s >> 24);
        }
        ImagePlaneFromBuffer(img, 0, pixels.data(), w);
        return img;
    }();
    return image;
}

std::vector<uint8_t> Save(CLF clf) {
    const int64_t size = GetCLFSize(clf);
    if (size < 4) std::abort();
    std::vector<uint8_t> block(static_cast<size_t>(size));
    if (!CLFToMemory(clf, block.data(), block.size())) std::abort();
    return block;
}

void Search(CLF clf) {
    const ZLCArea area = MakeRectArea(0, 0, 39, 31);
    double quality, x, y, ax, ay;
    const char* name;
    SearchOptimum(clf, TestImage(), 0, 1000, &area, &quality, &x, &y, &ax, &ay, &name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CLF clf = nullptr;
    if (!MemoryToCLF(data, static_cast<int32_t>(size), &clf)) return 0;

    const std::vector<uint8_t> first = Save(clf);
    CLF again = nullptr;
    if (!MemoryToCLF(first.data(), static_cast<int32_t>(first.size()), &again)) std::abort();
    if (Save(again) != first) std::abort();
    ReleaseClf(&again);

    Search(clf);
    if (SetCLFQualityType(clf, 1)) Search(clf);
    ReleaseClf(&clf);
    return 0;
}
