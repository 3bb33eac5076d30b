// The filtered-image driver shared by every filter export but the Butterworth filter: checks the
// source, creates the output (half size for pyramid filters), runs the filter over every plane and
// copies the source's coordinate system. It reports under kFilterFunction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ZLCImg.h"
#include "filter/ScanningFilter.h"

namespace Varno::Filter {

inline constexpr const char* kFilterFunction = "Varno::Filter::CreateFilteredImage";

using FilterBase = zlbScan::Functors::CBasicFilter<unsigned char>;

// A new image holding the filtered planes of source (one reference for the caller). Failures are
// export failures reported under kFilterFunction; a failed image creation fails quietly (the image
// library's report stands).
IMG CreateFilteredImage(IMG source, FilterBase& filter);

// The export frame of the filter exports: makes the filter (make may fail with a report), runs the
// driver and writes *out on success. Returns 1, or 0 after one report.
int32_t ExportFilteredImage(IMG source, IMG* out, const std::function<std::unique_ptr<FilterBase>()>& make);

}  // namespace Varno::Filter
