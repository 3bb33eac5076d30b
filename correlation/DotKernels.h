// The product kernels of the correlation: sums of image pixel * template value over a template
// window of a plane with contiguous rows. The 32-bit sums are exact as long as width * height *
// 255 * 255 stays below 2^31 (the caller checks); the best kernel of the processor is chosen once.
#pragma once

#include <cstdint>

#include "frame/ImageRef.h"

namespace Varno::Correlation::Kernels {

// (plane, left, top, template values, width, height): sum of i * t.
using WindowDotFn = int32_t (*)(const PlaneView&, int32_t, int32_t, const int16_t*, int32_t, int32_t);
// The same over i * (t - 128), the template given as t - 128 in signed bytes.
using BiasedDotFn = int32_t (*)(const PlaneView&, int32_t, int32_t, const int8_t*, int32_t, int32_t);

// (plane, left, top, template as t - 128, width, height, count, out): out[k] = the sum of
// i * (t - 128) over the window at (left + k, top), for k in [0, count), count >= kRowBatch.
using BiasedRowFn = void (*)(const PlaneView&, int32_t, int32_t, const int8_t*, int32_t, int32_t, int32_t, int32_t*);
inline constexpr int32_t kRowBatch = 8;

// Sum of i * t over one row of n pixels (n * 255 * 255 below 2^31).
int32_t DotRow(const uint8_t* img, const int16_t* t, int32_t n);
// Portable (SSE4.1 where the build allows it).
int32_t WindowDotPortable(const PlaneView& image, int32_t left, int32_t top, const int16_t* t,
                          int32_t width, int32_t height);
// 256-bit kernels; null when the processor lacks them.
WindowDotFn WindowDotAvx2();
BiasedDotFn BiasedWindowDotVnni();
// The fastest of each kind on this processor (BestBiasedDot may be null).
WindowDotFn BestWindowDot();
BiasedDotFn BestBiasedDot();
// The row kernel for windows of this size on this processor, or null (it takes widths that are a
// multiple of 32, or of 16 with an even height).
BiasedRowFn BestBiasedRow(int32_t width, int32_t height);

}  // namespace Varno::Correlation::Kernels
