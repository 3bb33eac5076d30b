/* ZLCImg extension: images over the caller's memory.
 *
 * An image view is an ordinary image handle (IsImage answers 1, every reading function and every
 * search, reading and correlation export of the recognition library take it) whose one 8-bit plane
 * is not copied: its rows stay in the caller's buffer, `stride` bytes apart. The image library never
 * writes those pixels (WritePixel and ImagePlaneFromBuffer refuse a view with ZLC_E_STATE) and never
 * frees them: releasing the last reference frees only the image object. The coordinate system and
 * the overlay flag belong to the view and may be set as on any image.
 *
 * The caller keeps the buffer alive and unchanged while any reference to the view exists. A
 * training set copies the images it is given, so it holds no reference. Functions that make new
 * images from a view (copies, filters, derived images) give ordinary images that own their pixels.
 */
#ifndef ZLCIMG_VIEW_H
#define ZLCIMG_VIEW_H

#include "ZLCImg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A one-plane 8-bit view of width x height pixels; pixel (x, y) is the byte at
 * pixels + y * stride + x. stride may exceed the width (padded rows, a column range of a larger
 * buffer) or be negative (rows bottom-up); |stride| below the width, a null pointer or a size
 * outside CreateImage's range fail with ZLC_E_INVALIDARG. 1 and a new reference in *out, else 0. */
ZLCIMG_API int32_t CreateImageView(const void* pixels, int32_t width, int32_t height, int64_t stride, IMG* out);

/* 1 when the image is a view over caller memory, else 0 (also for a non-image). No report. */
ZLCIMG_API int32_t IsImageView(IMG image);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZLCIMG_VIEW_H */
