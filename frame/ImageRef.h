// Holders of image-library images, and direct plane access for the pixel loops.
#pragma once

#include <cstdint>
#include <utility>

#include "ZLCImg.h"
#include "frame/Exceptions.h"

namespace zlbBase {

// Owns one reference to an image handle (or any object handle) and releases it with ReleaseHandle.
class image_ptr {
public:
    image_ptr() = default;
    // Adopts a reference the caller owns (for example an out argument of the image library).
    explicit image_ptr(IMG adopted) : img_(adopted) {}
    // Takes a new reference to a borrowed handle; empty when it is not a live object.
    static image_ptr share(IMG borrowed) {
        image_ptr r;
        if (borrowed && ShareHandle(borrowed)) r.img_ = borrowed;
        return r;
    }
    image_ptr(const image_ptr& o) : img_(o.img_) {
        if (img_) ShareHandle(img_);
    }
    image_ptr(image_ptr&& o) noexcept : img_(o.img_) { o.img_ = nullptr; }
    image_ptr& operator=(image_ptr o) noexcept {
        std::swap(img_, o.img_);
        return *this;
    }
    ~image_ptr() { reset(); }
    void reset() noexcept {
        if (img_) ReleaseHandle(&img_);
        img_ = nullptr;
    }
    // For out arguments: releases the old image and returns the address to write the new one to.
    IMG* out() {
        reset();
        return &img_;
    }
    IMG release() noexcept {
        IMG h = img_;
        img_ = nullptr;
        return h;
    }
    IMG get() const noexcept { return img_; }
    explicit operator bool() const noexcept { return img_ != nullptr; }

private:
    IMG img_ = nullptr;
};

// The image interface of a live image, or null.
inline IZLCImage* image_interface(IMG img) {
    if (!img || !IsObjectHandle(img)) return nullptr;
    void* p = nullptr;
    if (QueryObject(img, VUV_IMAGE_INTERFACE_ID, &p) < 0) return nullptr;
    return static_cast<IZLCImage*>(p);
}

}  // namespace zlbBase

namespace Varno {

// One plane of an image, read through its access table (valid while the image is held).
struct PlaneView {
    const uint8_t* base = nullptr;
    const ZLCAccessEntry* table = nullptr;  // entries -8 .. max(width, height) + 7
    int32_t width = 0;
    int32_t height = 0;
    int32_t dataType = 0;

    uint8_t At(int x, int y) const { return base[table[x].xOffset + table[y].yOffset]; }
    // Row pointer for contiguous 8-bit planes (xOffset of x is x): base + table[y].yOffset.
    const uint8_t* Row(int y) const { return base + table[y].yOffset; }
};

// Reads a plane's view; false when the image or the plane is not available.
inline bool GetPlaneView(IMG img, int plane, PlaneView& out) {
    IZLCImage* i = zlbBase::image_interface(img);
    if (!i) return false;
    int32_t planes = 0, w = 0, h = 0;
    if (i->GetDimensions(&planes, &w, &h) < 0 || plane < 0 || plane >= planes) return false;
    uint8_t* base = nullptr;
    const ZLCAccessEntry* table = nullptr;
    int32_t type = 0;
    if (i->GetPlaneAccess(plane, &base, &table) < 0 || i->GetDataType(plane, &type) < 0) return false;
    out = PlaneView{base, table, w, h, type};
    return true;
}

}  // namespace Varno
