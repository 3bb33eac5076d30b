// Creation, handle sharing and the properties of an image.
#include "ImageInternal.h"
#include "ZLCImgExtension.h"

using namespace zlcimg;

extern "C" {

// Answers 1 or 0 and never fails. Like the property getters below, it turns an unknown handle into
// 0 and does not report an error.
int32_t IsImage(IMG image) { return FindImage(image) ? 1 : 0; }

int32_t ImageIs8Bit(IMG image) {
    CImage* i = FindImage(image);
    // An unknown handle gives 0 here, the same as a known image that is not 8-bit.
    return i && i->Is8Bit() ? 1 : 0;
}

uint32_t ImageWidth(IMG image) {
    CImage* i = FindImage(image);
    // 0 stands for both an unknown handle and a zero width, so callers that must tell them apart
    // check IsImage first.
    return i ? static_cast<uint32_t>(i->Width()) : 0;
}

uint32_t ImageHeight(IMG image) {
    CImage* i = FindImage(image);
    return i ? static_cast<uint32_t>(i->Height()) : 0;
}

uint32_t ImageDimension(IMG image) {
    CImage* i = FindImage(image);
    return i ? static_cast<uint32_t>(i->Planes()) : 0;
}

// Guard turns any Fail inside the lambda into the return value 0. The plane index is checked
// before DataType reads it, so an out-of-range plane fails instead of being read.
int32_t ImagePlaneBits(IMG image, int32_t plane) {
    return Guard("ImagePlaneBits", int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        i.CheckPlane(plane);
        return i.DataType(plane);
    });
}

int32_t IsOverlayImage(IMG image) {
    CImage* i = FindImage(image);
    return i && i->Overlay() ? 1 : 0;
}

int32_t ShareHandle(void* handle) {
    if (!handle) return 0;
    // Each success adds one reference, and each one must be balanced by a ReleaseHandle.
    return TryAddObjectRef(handle) >= 0 ? 1 : 0;
}

// Returns 0, and leaves the variable as it is, for a null pointer, a null handle or a value that
// is not an object handle.
int32_t ReleaseHandle(void** handleVar) {
    if (!handleVar || !*handleVar) return 0;
    if (!IsObjectHandle(*handleVar)) return 0;
    // The caller's variable is cleared before the reference is dropped, so it never holds a handle
    // that may already be gone.
    void* h = *handleVar;
    *handleVar = nullptr;
    ReleaseObjectRef(h);
    return 1;
}

int32_t CreateImage(int32_t planes, int32_t width, int32_t height, int32_t bitsPerPixel, IMG* out) {
    return Guard("CreateImage", int32_t{0}, [&] {
        NeedPtr(out);
        if (planes < 1 || planes > kMaxPlanes) Fail(ZLC_E_INVALIDARG, "The number of planes must be 1 to 255");
        if (bitsPerPixel != ZLC_TYPE_U8 && bitsPerPixel != ZLC_TYPE_U16)
            Fail(ZLC_E_INVALIDARG, "Bits per pixel must be 8 or 16");
        // Every plane gets the same data type. For example, planes 3 with bitsPerPixel 8 becomes
        // the type list {8, 8, 8}.
        NewImage img(width, height, std::vector<int32_t>(static_cast<size_t>(planes), bitsPerPixel));
        *out = img.Release();
        return int32_t{1};
    });
}

namespace {

// A width or height of 0 takes the source's value. For example, a 640x480 source with width 0 and
// height 100 gives a 640x100 image with the source's plane data types.
IMG NewCompatibleImage(IMG source, int32_t width, int32_t height, bool filled) {
    CImage& s = NeedImage(source);
    if (width < 0 || height < 0) Fail(ZLC_E_INVALIDARG, "Image width and height must not be negative");
    NewImage img(width ? width : s.Width(), height ? height : s.Height(), DataTypesOf(s), filled);
    return img.Release();
}

}  // namespace

int32_t CreateCompatibleImage(IMG source, int32_t width, int32_t height, int32_t reserved, IMG* out) {
    return Guard("CreateCompatibleImage", int32_t{0}, [&] {
        // The source is checked before out, so a bad source is the error reported when both are
        // bad.
        NeedImage(source);
        NeedPtr(out);
        if (reserved != 0) Fail(ZLC_E_INVALIDARG, "The reserved argument must be 0");
        *out = NewCompatibleImage(source, width, height, true);
        return int32_t{1};
    });
}

// Takes no reserved argument and passes false as the last NewImage argument, where
// CreateCompatibleImage passes true.
int32_t CreateCompatibleImageUnfilled(IMG source, int32_t width, int32_t height, IMG* out) {
    return Guard("CreateCompatibleImageUnfilled", int32_t{0}, [&] {
        NeedImage(source);
        NeedPtr(out);
        *out = NewCompatibleImage(source, width, height, false);
        return int32_t{1};
    });
}

}  // extern "C"
