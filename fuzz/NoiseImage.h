// The image the classifier fuzz targets search: 40 x 32 pixels of fixed pseudo-random noise, made
// once per process.
#pragma once

#include <cstdint>
#include <vector>

#include "ZLCImg.h"

namespace fuzzimage {

inline constexpr int kWidth = 40, kHeight = 32;

inline IMG NoiseImage() {
    static IMG image = [] {
        IMG img = nullptr;
        CreateImage(1, kWidth, kHeight, 8, &img);
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight);
        uint32_t s = 12345;
        for (auto& p : pixels) {
            s = s * 1664525u + 1013904223u;
            p = static_cast<uint8_t>(s >> 24);
        }
        ImagePlaneFromBuffer(img, 0, pixels.data(), kWidth);
        return img;
    }();
    return image;
}

}  // namespace fuzzimage
