// Sums of products of a template with every window of an image box, computed through a
// double-precision Fourier transform and made exact: the sums are integers, the transform's
// rounding error has a bound, and a sum is taken from the transform only where the bound settles
// it; every other window is marked for the caller to sum directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace Varno::Correlation {

// One plane's share: the image box (a pointer to each of its `height` rows of `width` bytes) and
// the template (rows of templateWidth bytes, one after the other).
struct FftPlane {
    std::vector<const uint8_t*> imageRows;
    const uint8_t* templ;
};

// A window whose sum the transform did not settle.
inline constexpr int64_t kUnsettled = INT64_MIN;

// For every window position (u, v), 0 <= u <= width - templateWidth, 0 <= v <= height -
// templateHeight, the sum over all planes of image(u + c, v + r) * template(c, r), into out
// (row-major, (width - templateWidth + 1) per row); kUnsettled where the caller must sum directly.
// False (out untouched) when the transform cannot settle any window of this size.
bool FftWindowProducts(const std::vector<FftPlane>& planes, int32_t width, int32_t height,
                       int32_t templateWidth, int32_t templateHeight, std::vector<int64_t>& out);

// Tests only: a factor on the rounding bound that settles a window (1 in use). At 0 every window
// whose transformed sum is not exactly an integer stays unsettled, so the direct sums take over.
std::atomic<double>& SettleBoundFactor();

// Estimated nanoseconds of FftWindowProducts for a box, and of direct sums of products over the
// same windows (template area per window): the caller takes the cheaper.
double FftProductsCost(int32_t width, int32_t height, int32_t planes);
// `batched`: the windows are summed eight at a time by the row kernel.
double DirectProductsCost(int64_t windows, int64_t templateArea, int32_t planes, bool batched);

}  // namespace Varno::Correlation
