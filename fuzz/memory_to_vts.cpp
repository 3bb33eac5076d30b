// Fuzzes the training-set memory form: any block either fails cleanly or gives a set whose memory
// form reads back and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnoZLC.h"

namespace {

std::vector<uint8_t> ToMemory(VTS set) {
    const int64_t size = GetVTSSize(set);
    if (size <= 0) __builtin_trap();
    std::vector<uint8_t> block(static_cast<size_t>(size));
    if (!VTSToMemory(set, block.data(), size)) __builtin_trap();
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VTS set = reinterpret_cast<VTS>(0x1);
    if (!MemoryToVTS(data, static_cast<int64_t>(size), &set)) {
        if (set != reinterpret_cast<VTS>(0x1)) __builtin_trap();  // output touched on failure
        return 0;
    }
    // Touch what a caller would read.
    NumVTSClasses(set);
    int32_t l, t, r, b;
    GetVTSExtent(set, &l, &t, &r, &b);
    const std::vector<uint8_t> first = ToMemory(set);
    VTS again = nullptr;
    if (!MemoryToVTS(first.data(), static_cast<int64_t>(first.size()), &again)) __builtin_trap();
    const std::vector<uint8_t> second = ToMemory(again);
    if (first != second) __builtin_trap();
    ReleaseVts(&again);
    ReleaseVts(&set);
    return 0;
}
