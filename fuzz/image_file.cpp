// LoadImageFile on arbitrary bytes, whatever format the first bytes claim (every reader the image
// library has). A file that loads is written as PNG and read again: the same planes and samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "TempFile.h"
#include "ZLCImg.h"

namespace {

std::vector<uint8_t> PlaneBytes(IMG img, int32_t plane) {
    const int64_t stride = int64_t{ImageWidth(img)} * (ImagePlaneBits(img, plane) / 8);
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * ImageHeight(img));
    if (!ImagePlaneToBuffer(img, plane, bytes.data(), stride)) std::abort();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input = fuzzfile::PathFor(".img");
    static const std::string output = fuzzfile::PathFor(".png");
    fuzzfile::Store(input, data, size);
    IMG img = reinterpret_cast<IMG>(0x1);
    if (!LoadImageFile(input.c_str(), &img)) {
        if (img != reinterpret_cast<IMG>(0x1) && img != nullptr) std::abort();  // a handle on failure
        if (GetLastErrorCode() == 0) std::abort();                             // failed without a report
        return 0;
    }
    const uint32_t planes = ImageDimension(img);
    if (planes == 1 || planes == 3) {
        if (!WriteImageFile(img, output.c_str())) std::abort();
        IMG again = nullptr;
        if (!LoadImageFile(output.c_str(), &again)) std::abort();
        if (ImageDimension(again) != planes || ImageWidth(again) != ImageWidth(img) ||
            ImageHeight(again) != ImageHeight(img))
            std::abort();
        for (uint32_t p = 0; p < planes; ++p)
            if (PlaneBytes(again, static_cast<int32_t>(p)) != PlaneBytes(img, static_cast<int32_t>(p))) std::abort();
        ReleaseHandle(&again);
    }
    ReleaseHandle(&img);
    return 0;
}
