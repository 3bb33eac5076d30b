// Images over the caller's memory (ZLCImgView.h): the plane's rows and access table point into the
// caller's buffer, so the recognition library reads it like any other image, without a copy.
#include "ImageInternal.h"
#include "ZLCImgView.h"

using namespace zlcimg;

extern "C" {

int32_t CreateImageView(const void* pixels, int32_t width, int32_t height, int64_t stride, IMG* out) {
    return Guard("CreateImageView", int32_t{0}, [&] {
        NeedPtr(out);
        NewImage view(width, height, CallerRows{static_cast<const uint8_t*>(pixels), stride});
        *out = view.Release();
        return int32_t{1};
    });
}

int32_t IsImageView(IMG image) {
    const CImage* i = FindImage(image);
    return i && i->ReadOnly() ? 1 : 0;
}

}  // extern "C"
