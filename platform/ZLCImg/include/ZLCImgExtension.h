/* ZLCImg extension for the recognition library's own producers of images (not installed).
 *
 * The same rules as ZLCImg.h apply: 1 on success, 0 and one last-error report on failure, a new
 * reference for the caller in *out.
 */
#ifndef ZLCIMG_EXTENSION_H
#define ZLCIMG_EXTENSION_H

#include "ZLCImg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* CreateCompatibleImage without the zero-fill: the pixels of every plane are unspecified. Only for
 * a producer that writes every pixel of every plane before the image leaves it (a producer that
 * fails releases the image instead). */
ZLCIMG_API int32_t CreateCompatibleImageUnfilled(IMG source, int32_t width, int32_t height, IMG* out);

#ifdef __cplusplus
}
#endif

#endif
