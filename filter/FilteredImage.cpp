/*
 * Builds the output image of a filter export. ExportFilteredImage makes the filter inside the
 * export frame, checks out and calls CreateFilteredImage, which picks the output size and passes a
 * fill that points the one filter object at each source plane before scanning the matching output
 * plane. CreateOutputImage checks the source, creates an unfilled compatible image and calls the
 * fill once per plane index. It then copies the coordinate system if asked, and hands the caller
 * the single reference.
 */
#include "filter/FilteredImage.h"

#include <new>

#include "VarnoZLC.h"
#include "filter/PyramidFilters.h"
#include "frame/DynLoad.h"
#include "frame/ExceptionPolicies.h"
#include "frame/ExportFrame.h"
#include "frame/ImageRef.h"
#include "ZLCImgExtension.h"

namespace Varno::Filter {

namespace {

constexpr int32_t kNotImage = VARNO_E_NOTIMAGE;
constexpr int32_t kNot8Bit = VARNO_E_NOT8BIT;
constexpr int32_t kInvalidArgument = VARNO_E_INVALIDARG;
constexpr int32_t kFailure = VARNO_E_FAIL;

// Output plane p as a plane of one byte per pixel; false when the output has no such plane.
bool OutputPlane(IZLCImage& output, int32_t p, zlbScan::plane_t<uint8_t>& plane) {
    int32_t planes = 0, width = 0, height = 0;
    // A negative p or one at or past the output's plane count fails here, and so does a failed
    // dimension query.
    if (output.GetDimensions(&planes, &width, &height) < 0 || p < 0 || p >= planes) return false;
    int32_t type = 0;
    // Only planes with one byte per pixel are accepted, so a plane of any wider sample type yields
    // false.
    if (output.GetDataType(p, &type) < 0 || zlbBase::CircularDependency::BytesPerPixel(type) != 1) return false;
    uint8_t* base = nullptr;
    const ZLCAccessEntry* table = nullptr;
    if (output.GetPlaneAccess(p, &base, &table) < 0 || !base || !table) return false;
    // Width and height come from the image dimensions, which are the same for every plane.
    plane = zlbScan::plane_t<uint8_t>{base, table, width, height};
    return true;
}

}  // namespace

IMG CreateOutputImage(IMG source, const char* function, const OutputShape& shape, const PlaneFill& fill) {
    IZLCImage* src = zlbBase::image_interface(source);
    if (!src) Frame::FailCode(kNotImage, function);
    // hold keeps the source shared while its planes are read, and a share that fails is reported
    // as not an image.
    zlbBase::image_ptr hold = zlbBase::image_ptr::share(source);
    if (!hold) Frame::FailCode(kNotImage, function);
    if (!ImageIs8Bit(source)) Frame::FailCode(kNot8Bit, function);

    int32_t planes = 0, width = 0, height = 0;
    if (src->GetDimensions(&planes, &width, &height) < 0) Frame::FailCode(kNotImage, function);
    // Integer division rounds down. For example, a 7 x 5 source gives a 3 x 2 half-size output.
    const int32_t outWidth = shape.halfSize ? width / 2 : width;
    const int32_t outHeight = shape.halfSize ? height / 2 : height;

    // Every plane of the output is written below (or the output is released), so it is created
    // without the zero-fill.
    zlbBase::image_ptr result;
    // Frame::Quiet fails without a report of its own.
    if (!CreateCompatibleImageUnfilled(source, outWidth, outHeight, result.out()) || !result) Frame::Quiet();
    IZLCImage* dst = zlbBase::image_interface(result.get());
    if (!dst) Frame::Quiet();

    // The plane count comes from the source. If the output lacks a plane of that index as one-byte
    // samples, the call fails with kFailure.
    for (int32_t p = 0; p < planes; ++p) {
        uint8_t* base = nullptr;
        const ZLCAccessEntry* table = nullptr;
        if (src->GetPlaneAccess(p, &base, &table) < 0 || !base || !table) Frame::FailCode(kFailure, function);
        zlbScan::plane_t<uint8_t> output;
        if (!OutputPlane(*dst, p, output)) Frame::FailCode(kFailure, function);
        // The source plane keeps the full source size, while the output plane has the output size,
        // so for half-size outputs the fill sees two different sizes.
        fill(zlbScan::plane_t<uint8_t>{base, table, width, height}, output);
    }

    // A failed read of the source system skips the copy silently, and the result of
    // SetCoordinateSystem is not checked.
    if (shape.copyCoordinateSystem) {
        ZLCCoordinateSystem system{};
        if (src->GetCoordinateSystem(&system) >= 0) dst->SetCoordinateSystem(&system);
    }
    return result.release();
}

IMG CreateFilteredImage(IMG source, FilterBase& filter) {
    OutputShape shape;
    // Only the filter's dynamic type decides the half size. No argument of the export selects it.
    shape.halfSize = dynamic_cast<const CFilterPyramidBase<unsigned char>*>(&filter) != nullptr;
    return CreateOutputImage(source, kFilterFunction, shape, [&](const Plane& in, const Plane& out) {
        // The same filter object serves every plane, so SetSource must come before each Scan. This
        // resets any per-plane state, such as a row buffer sized to the width.
        filter.SetSource(zlbScan::plane_t<const unsigned char>{in.base, in.table, in.width, in.height});
        filter.Scan(out);
    });
}

int32_t ExportFilteredImage(IMG source, IMG* out, const std::function<std::unique_ptr<FilterBase>()>& make) {
    return Frame::Export(kFilterFunction, int32_t{0}, {kFailure, nullptr}, [&]() -> int32_t {
        return Frame::MemoryReported([&] {
            // make runs before the out check, so a factory failure is what gets reported when both
            // the factory fails and out is null.
            std::unique_ptr<FilterBase> filter = make();
            if (!out) Frame::FailCode(kInvalidArgument, kFilterFunction);
            // *out is written only after every plane has been filled.
            IMG result = CreateFilteredImage(source, *filter);
            *out = result;
            return 1;
        });
    });
}

}  // namespace Varno::Filter
