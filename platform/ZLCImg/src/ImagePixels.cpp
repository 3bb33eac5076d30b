// Single pixels and whole-plane copies to and from caller buffers.
#include "ImageInternal.h"

using namespace zlcimg;

namespace {

bool Inside(const CImage& i, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < i.Width() && y < i.Height();
}

// Row applies the stride, so views work too. 16-bit samples are little-endian: bytes 0x34 and 0x12
// give 0x1234, that is 4660.
int32_t ValueAt(const CImage& i, int32_t plane, int32_t x, int32_t y) {
    const uint8_t* row = i.Row(plane, y);
    if (i.DataType(plane) == ZLC_TYPE_U8) return row[x];
    const uint8_t* p = row + 2 * static_cast<int64_t>(x);
    return p[0] | (p[1] << 8);
}

// Checks a plane copy's arguments: the image, the plane, the buffer and its stride.
CImage& CheckPlaneCopy(IMG image, int32_t plane, const void* buffer, int64_t stride) {
    CImage& i = NeedImage(image);
    i.CheckPlane(plane);
    NeedPtr(buffer);
    // The stride must be at least a row; negative buffer strides are refused here, unlike for
    // views.
    if (stride < i.RowBytes(plane)) Fail(ZLC_E_INVALIDARG, "The stride is smaller than a row of the plane");
    return i;
}

}  // namespace

extern "C" {

// This call runs without Guard and makes no report. Any bad argument gives -1, which no pixel
// value can be, since the largest is 65535.
int32_t PixelValue(IMG image, int32_t plane, int32_t x, int32_t y) {
    CImage* i = FindImage(image);
    if (!i || plane < 0 || plane >= i->Planes() || !Inside(*i, x, y)) return -1;
    return ValueAt(*i, plane, x, y);
}

int32_t ReadPixel(IMG image, int32_t plane, int32_t x, int32_t y, int32_t* value) {
    // Failures are reported and give 0; success gives 1.
    return Guard("ReadPixel", int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        i.CheckPlane(plane);
        NeedPtr(value);
        if (!Inside(i, x, y)) Fail(ZLC_E_INVALIDARG, "The position lies outside the image");
        *value = ValueAt(i, plane, x, y);
        return int32_t{1};
    });
}

int32_t WritePixel(IMG image, int32_t plane, int32_t x, int32_t y, int32_t value) {
    return Guard("WritePixel", int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        i.CheckPlane(plane);
        // Writability is checked before the position, so a read-only view fails with ZLC_E_STATE
        // even for a position outside the image.
        i.CheckWritable();
        if (!Inside(i, x, y)) Fail(ZLC_E_INVALIDARG, "The position lies outside the image");
        int32_t max = i.DataType(plane) == ZLC_TYPE_U8 ? 255 : 65535;
        if (value < 0 || value > max) Fail(ZLC_E_INVALIDARG, "The value does not fit the plane's data type");
        uint8_t* row = i.Row(plane, y);
        if (i.DataType(plane) == ZLC_TYPE_U8) {
            row[x] = static_cast<uint8_t>(value);
        } else {
            // Low byte first, matching ValueAt.
            row[2 * static_cast<int64_t>(x)] = static_cast<uint8_t>(value & 0xff);
            row[2 * static_cast<int64_t>(x) + 1] = static_cast<uint8_t>(value >> 8);
        }
        return int32_t{1};
    });
}

int32_t ImagePlaneToBuffer(IMG image, int32_t plane, void* dst, int64_t dstStride) {
    return Guard("ImagePlaneToBuffer", int32_t{0}, [&] {
        CImage& i = CheckPlaneCopy(image, plane, dst, dstStride);
        auto* d = static_cast<uint8_t*>(dst);
        size_t row = static_cast<size_t>(i.RowBytes(plane));
        // The buffer must hold (height - 1) * dstStride + row bytes; only row bytes are written
        // per row, so any padding between rows is left untouched.
        for (int32_t y = 0; y < i.Height(); ++y) std::memcpy(d + dstStride * y, i.Row(plane, y), row);
        return int32_t{1};
    });
}

int32_t ImagePlaneFromBuffer(IMG image, int32_t plane, const void* src, int64_t srcStride) {
    return Guard("ImagePlaneFromBuffer", int32_t{0}, [&] {
        CImage& i = CheckPlaneCopy(image, plane, src, srcStride);
        // Writability is checked only after the image, plane, buffer and stride have passed.
        i.CheckWritable();
        auto* s = static_cast<const uint8_t*>(src);
        size_t row = static_cast<size_t>(i.RowBytes(plane));
        for (int32_t y = 0; y < i.Height(); ++y) std::memcpy(i.Row(plane, y), s + srcStride * y, row);
        return int32_t{1};
    });
}

}  // extern "C"
