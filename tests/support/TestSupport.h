// Helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZLCImg.h"

namespace testsupport {

// The last error of the calling thread, read back through the image library's getters.
struct LastError {
    int32_t code;
    std::string message;
    std::string function;
};
LastError ReadLastError();

// Checks the calling thread's last error; message null means "any message".
::testing::AssertionResult HasLastError(int32_t code, const char* message, const char* function);

// Owns an image handle for a test.
class TestImage {
public:
    TestImage() = default;
    explicit TestImage(IMG img) : img_(img) {}
    // One 8-bit plane (or more), filled from pixels row by row (planes one after the other) or zeros.
    TestImage(int width, int height, const std::vector<uint8_t>& pixels = {}, int planes = 1);
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;
    TestImage(TestImage&& o) noexcept : img_(o.img_) { o.img_ = nullptr; }
    ~TestImage();
    IMG get() const { return img_; }
    IMG* out();
    operator IMG() const { return img_; }
    std::vector<uint8_t> Pixels(int plane = 0) const;

private:
    IMG img_ = nullptr;
};

// A deterministic textured image (smooth blobs plus noise), values 0..255.
std::vector<uint8_t> TexturedPixels(int width, int height, uint32_t seed);

}  // namespace testsupport
