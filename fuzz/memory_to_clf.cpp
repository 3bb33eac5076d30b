// MemoryToCLF on arbitrary bytes. A block that loads must also search a small image without fault
// (with both quality types), and its body must be stable: written, read and written again it gives
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "NoiseImage.h"
#include "VarnoZLC.h"

namespace {

IMG TestImage() { return fuzzimage::NoiseImage(); }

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
