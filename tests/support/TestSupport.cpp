/*
 * Implements the shared test helpers: reading the thread's last error through the image library's
 * getters, an owning image handle filled from or read into byte buffers, and a deterministic
 * textured pixel generator. TestImage fills plane p from the slice that starts p*width*height
 * bytes into one buffer.
 */
#include "support/TestSupport.h"

#include <cmath>

namespace testsupport {

LastError ReadLastError() {
    const char* m = GetLastErrorMessage();
    const char* f = GetLastErrorFunction();
    // A null message or function becomes an empty string, so the result can be compared and
    // printed without further checks.
    return {GetLastErrorCode(), m ? m : "", f ? f : ""};
}

::testing::AssertionResult HasLastError(int32_t code, const char* message, const char* function) {
    LastError e = ReadLastError();
    // A null message matches any text, but the code and the function must match exactly.
    bool ok = e.code == code && (!message || e.message == message) && e.function == function;
    if (ok) return ::testing::AssertionSuccess();
    char buf[32];
    snprintf(buf, sizeof buf, "0x%08x", static_cast<uint32_t>(e.code));
    return ::testing::AssertionFailure() << "last error was " << buf << " \"" << e.message << "\" in \""
                                         << e.function << "\"";
}

TestImage::TestImage(int width, int height, const std::vector<uint8_t>& pixels, int planes) {
    // When CreateImage fails, img_ stays null and no pixels are copied, so the destructor has
    // nothing to release.
    if (!CreateImage(planes, width, height, 8, &img_)) return;
    if (!pixels.empty()) {
        for (int p = 0; p < planes; ++p)
            ImagePlaneFromBuffer(img_, p, pixels.data() + static_cast<size_t>(p) * width * height, width);
    }
}

TestImage::~TestImage() {
    if (img_) ReleaseHandle(&img_);
}

IMG* TestImage::out() {
    if (img_) ReleaseHandle(&img_);
    return &img_;
}

std::vector<uint8_t> TestImage::Pixels(int plane) const {
    std::vector<uint8_t> v(static_cast<size_t>(ImageWidth(img_)) * ImageHeight(img_));
    ImagePlaneToBuffer(img_, plane, v.data(), ImageWidth(img_));
    return v;
}

std::vector<uint8_t> TexturedPixels(int width, int height, uint32_t seed) {
    std::vector<uint8_t> v(static_cast<size_t>(width) * height);
    // The seed is mixed into the starting state, and each pixel steps a linear congruential
    // generator, so the same seed always yields the same image.
    uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            double smooth = 128 + 60 * std::sin(x * 0.21 + seed) * std::cos(y * 0.17 - seed) +
                            30 * std::sin((x + 2 * y) * 0.05);
            // The top eight bits of s, taken mod 21, give noise from -10 to 10 on top of the
            // smooth value. The sum is clamped to 0..255, so for example 250 + 8 gives 255.
            int val = static_cast<int>(smooth) + static_cast<int>((s >> 24) % 21) - 10;
            v[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(val < 0 ? 0 : val > 255 ? 255 : val);
        }
    return v;
}

}  // namespace testsupport
