// LoadCLFFile on arbitrary bytes: the current container and the legacy blocks, which only a file
// reaches. A classifier that loads must search and read a small image without fault and write a
// memory block that loads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "TempFile.h"
#include "NoiseImage.h"
#include "VarnoZLC.h"

namespace {

IMG TestImage() { return fuzzimage::NoiseImage(); }

void Use(CLF clf) {
    const ZLCArea area = MakeRectArea(0, 0, 39, 31), next = MakeRectArea(-3, -3, 3, 3);
    double quality, x, y, ax, ay;
    const char* name;
    SearchOptimum(clf, TestImage(), 0, 1000, &area, &quality, &x, &y, &ax, &ay, &name);
    char token[17];
    int32_t length = 0;
    ReadToken(clf, TestImage(), 0, 1000, &area, &next, 16, &quality, &x, &y, &ax, &ay, &name, &length, token);
    RESULTS list = nullptr;
    if (ReadCharacterList(clf, TestImage(), 0, 1000, &area, &next, 16, &list)) ReleaseResults(&list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const std::string path = fuzzfile::PathFor(".clf");
    fuzzfile::Store(path, data, size);
    CLF clf = nullptr;
    if (!LoadCLFFile(path.c_str(), &clf)) {
        if (clf) std::abort();
        return 0;
    }
    const int64_t bytes = GetCLFSize(clf);
    if (bytes < 4) std::abort();
    std::vector<uint8_t> block(static_cast<size_t>(bytes));
    if (!CLFToMemory(clf, block.data(), block.size())) std::abort();
    CLF again = nullptr;
    if (!MemoryToCLF(block.data(), static_cast<int32_t>(block.size()), &again)) std::abort();
    ReleaseClf(&again);
    Use(clf);
    if (SetCLFQualityType(clf, 1)) Use(clf);
    ReleaseClf(&clf);
    return 0;
}
