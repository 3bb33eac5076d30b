// The output-image path of every filter export: checks the source, creates the output (half size
// for pyramid filters), fills every plane and copies the source's coordinate system. The scanning
// filters report under kFilterFunction, the Butterworth filter under its own name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ZLCImg.h"
#include "filter/ScanningFilter.h"

namespace Varno::Filter {

inline constexpr const char* kFilterFunction = "Varno::Filter::CreateFilteredImage";

using FilterBase = zlbScan::Functors::CBasicFilter<unsigned char>;
using Plane = zlbScan::plane_t<uint8_t>;

struct OutputShape {
    bool halfSize = false;
    bool copyCoordinateSystem = true;  // off: the output keeps the new image's own system
};
// Writes every pixel of one output plane from the source plane of the same index.
using PlaneFill = std::function<void(const Plane& source, const Plane& output)>;

// A new image like source (one reference for the caller), filled plane by plane. Failures are export
// failures reported under function; a failed image creation fails quietly (the image library's
// report stands).
IMG CreateOutputImage(IMG source, const char* function, const OutputShape& shape, const PlaneFill& fill);

// A new image holding the filtered planes of source (one reference for the caller). Failures are
// export failures reported under kFilterFunction; a failed image creation fails quietly (the image
// library's report stands).
IMG CreateFilteredImage(IMG source, FilterBase& filter);

// The export frame of the filter exports: makes the filter (make may fail with a report), runs the
// driver and writes *out on success. Returns 1, or 0 after one report.
int32_t ExportFilteredImage(IMG source, IMG* out, const std::function<std::unique_ptr<FilterBase>()>& make);

}  // namespace Varno::Filter
