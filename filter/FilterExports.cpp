// The filter exports: each makes its filter object and hands it to the filtered-image driver.
#include <memory>

#include "VarnoZLC.h"
#include "filter/FilteredImage.h"
#include "filter/LinearFilters.h"
#include "filter/NeighbourFilters.h"
#include "filter/PyramidFilters.h"
#include "filter/UserFilters.h"
#include "frame/ExportFrame.h"

namespace {

using namespace Varno::Filter;

// The factory default-constructs F. ExportFilteredImage calls it before it checks out, so a filter
// that fails to construct is reported even when out is null.
template <class F>
int32_t Fixed(IMG image, IMG* out) {
    return ExportFilteredImage(image, out, [] { return std::unique_ptr<FilterBase>(new F()); });
}

// The caller's 28 integers are read when the filter is made; a null block is refused.
template <class F>
int32_t User(IMG image, const int32_t* kernel, IMG* out) {
    // The kernel pointer is captured by value, and the null check runs inside the driver's export
    // frame. A null kernel is therefore reported under kFilterFunction, and the export returns 0
    // with *out left unwritten.
    return ExportFilteredImage(image, out, [kernel] {
        if (!kernel) Varno::Frame::FailCode(VARNO_E_INVALIDARG, kFilterFunction);
        return std::unique_ptr<FilterBase>(new F(kernel));
    });
}

}  // namespace

extern "C" {

// These are binomial kernels with divisors 4, 16 and 256. The 2x2 version truncates, and the 3x3
// and 5x5 versions round to nearest.
int32_t FilterLow2x2(IMG image, IMG* out) { return Fixed<CFilterLow2x2>(image, out); }
int32_t FilterLow3x3(IMG image, IMG* out) { return Fixed<CFilterLow3x3>(image, out); }
int32_t FilterLow5x5(IMG image, IMG* out) { return Fixed<CFilterLow5x5>(image, out); }

int32_t FilterUser2x2(IMG image, const int32_t* kernel, IMG* out) {
    return User<CFilterUserLinear2x2<unsigned char, int, 1000>>(image, kernel, out);
}
int32_t FilterUser3x3(IMG image, const int32_t* kernel, IMG* out) {
    return User<CFilterUserLinear3x3<unsigned char, int, 1000>>(image, kernel, out);
}
int32_t FilterUser5x5(IMG image, const int32_t* kernel, IMG* out) {
    return User<CFilterUserLinear5x5<unsigned char, int, 1000>>(image, kernel, out);
}

// CreateFilteredImage halves the output size for any filter that derives from
// CFilterPyramidBase<unsigned char>, found through a dynamic_cast.
int32_t FilterPyramid3x3(IMG image, IMG* out) { return Fixed<CFilterPyramid3x3<unsigned char, int>>(image, out); }
int32_t FilterPyramid4x4(IMG image, IMG* out) { return Fixed<CFilterPyramid4x4<unsigned char, int>>(image, out); }
int32_t FilterPyramid5x5(IMG image, IMG* out) { return Fixed<CFilterPyramid5x5<unsigned char, int>>(image, out); }

// These take the maximum and the minimum of the 3x3 neighbourhood.
int32_t FilterDilate(IMG image, IMG* out) { return Fixed<CFilterDilate3x3<unsigned char>>(image, out); }
int32_t FilterErode(IMG image, IMG* out) { return Fixed<CFilterErode3x3<unsigned char>>(image, out); }

// Both sum absolute differences with neighbours and clamp at 255. The 2x2 version uses the right
// and lower neighbour and scales by 4, while the 3x3 version uses all four neighbours and scales
// by 2.
int32_t FilterEdge2x2(IMG image, IMG* out) { return Fixed<CFilterEdge2x2<unsigned char, int>>(image, out); }
int32_t FilterEdge3x3(IMG image, IMG* out) { return Fixed<CFilterEdge3x3<unsigned char, int>>(image, out); }

// The result is 4p minus the four neighbours plus 128, clamped to 0 ... 255, so a flat area maps
// to 128.
int32_t FilterLaplace(IMG image, IMG* out) { return Fixed<CFilterLaplace<unsigned char, int>>(image, out); }
// The same function under its second name.
int32_t FilterLaplace3x3(IMG image, IMG* out) __attribute__((alias("FilterLaplace")));

// The result is 5p minus the four neighbours with no offset, so a flat area keeps its value.
int32_t FilterSharpen(IMG image, IMG* out) { return Fixed<CFilterSharpen<unsigned char, int>>(image, out); }

}  // extern "C"
