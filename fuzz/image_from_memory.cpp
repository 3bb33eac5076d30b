// Feeds arbitrary blocks to ImageFromMemory; an accepted block must serialise back to the same
// leading bytes (the form has no slack, so the image's size is exactly what was read).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZLCImg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IMG img = nullptr;
    ClearLastError();
    if (!ImageFromMemory(data, static_cast<int64_t>(size), &img)) {
        if (img || GetLastErrorCode() == 0) std::abort();  // a failure leaves the out variable and reports
        return 0;
    }
    const int64_t n = SerializedImageSize(img);
    if (n <= 0 || n > static_cast<int64_t>(size)) std::abort();
    std::vector<uint8_t> back(static_cast<size_t>(n));
    if (!ImageToMemory(img, back.data(), n)) std::abort();
    if (std::memcmp(back.data(), data, static_cast<size_t>(n)) != 0) std::abort();
    ReleaseHandle(&img);
    return 0;
}
