#include "filter/FilteredImage.h"

#include <new>

#include "VarnoZLC.h"
#include "filter/PyramidFilters.h"
#include "frame/DynLoad.h"
#include "frame/ExportFrame.h"
#include "frame/ImageRef.h"
#include "ZLCImgExtension.h"

namespace Varno::Filter {

namespace {

constexpr int32_t kNotImage = VARNO_E_NOTIMAGE;
constexpr int32_t kNot8Bit = VARNO_E_NOT8BIT;
constexpr int32_t kInvalidArgument = VARNO_E_INVALIDARG;
constexpr int32_t kOutOfMemory = VARNO_E_OUTOFMEMORY;
constexpr int32_t kFailure = VARNO_E_FAIL;

// Filters one plane into output plane p, writing every pixel. False when the output has no such
// plane of one byte per pixel: the plane was not written.
bool PlanePass(IZLCImage& output, int32_t p, FilterBase& filter) {
    int32_t planes = 0, width = 0, height = 0;
    if (output.GetDimensions(&planes, &width, &height) < 0 || p < 0 || p >= planes) return false;
    int32_t type = 0;
    if (output.GetDataType(p, &type) < 0 || zlbBase::CircularDependency::BytesPerPixel(type) != 1) return false;
    uint8_t* base = nullptr;
    const ZLCAccessEntry* table = nullptr;
    if (output.GetPlaneAccess(p, &base, &table) < 0 || !base || !table) return false;
    filter.Scan(zlbScan::plane_t<unsigned char>{base, table, width, height});
    return true;
}

}  // namespace

IMG CreateFilteredImage(IMG source, FilterBase& filter) {
    IZLCImage* src = zlbBase::image_interface(source);
    if (!src) Frame::FailCode(kNotImage, kFilterFunction);
    zlbBase::image_ptr hold = zlbBase::image_ptr::share(source);
    if (!hold) Frame::FailCode(kNotImage, kFilterFunction);
    if (!ImageIs8Bit(source)) Frame::FailCode(kNot8Bit, kFilterFunction);

    int32_t planes = 0, width = 0, height = 0;
    if (src->GetDimensions(&planes, &width, &height) < 0) Frame::FailCode(kNotImage, kFilterFunction);
    const bool pyramid = dynamic_cast<const CFilterPyramidBase<unsigned char>*>(&filter) != nullptr;
    const int32_t outWidth = pyramid ? width / 2 : width;
    const int32_t outHeight = pyramid ? height / 2 : height;

    // Every plane of the output is written below (or the output is released), so it is created
    // without the zero-fill.
    zlbBase::image_ptr result;
    if (!CreateCompatibleImageUnfilled(source, outWidth, outHeight, result.out()) || !result) Frame::Quiet();
    IZLCImage* dst = zlbBase::image_interface(result.get());
    if (!dst) Frame::Quiet();

    for (int32_t p = 0; p < planes; ++p) {
        uint8_t* base = nullptr;
        const ZLCAccessEntry* table = nullptr;
        if (src->GetPlaneAccess(p, &base, &table) < 0 || !base || !table) Frame::FailCode(kFailure, kFilterFunction);
        filter.SetSource(zlbScan::plane_t<const unsigned char>{base, table, width, height});
        if (!PlanePass(*dst, p, filter)) Frame::FailCode(kFailure, kFilterFunction);
    }

    ZLCCoordinateSystem system{};
    if (src->GetCoordinateSystem(&system) >= 0) dst->SetCoordinateSystem(&system);
    return result.release();
}

int32_t ExportFilteredImage(IMG source, IMG* out, const std::function<std::unique_ptr<FilterBase>()>& make) {
    return Frame::Export(kFilterFunction, int32_t{0}, {kFailure, nullptr}, [&]() -> int32_t {
        try {
            std::unique_ptr<FilterBase> filter = make();
            if (!out) Frame::FailCode(kInvalidArgument, kFilterFunction);
            IMG result = CreateFilteredImage(source, *filter);
            *out = result;
            return 1;
        } catch (const std::bad_alloc&) {
            Frame::FailCode(kOutOfMemory, kFilterFunction);
        }
    });
}

}  // namespace Varno::Filter
