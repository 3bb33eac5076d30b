/* VarnoZLC exports: correlation. Included by VarnoZLC.h; see its shared rules.
 *
 * Normalised grey-value (Pearson) correlation of a template image with an 8-bit image. The search
 * area is given in the image's coordinates and is rewritten in place with the same area in pixel
 * coordinates. Positions are pixel positions of the template's origin. Density (thousandths,
 * clamped to 1..1000) thins out both the positions visited and the template pixels compared; 1000
 * compares every pixel at every position. A negative plane index correlates all planes (up to 32)
 * of both images together. In an overlay template, pixels with bit 0 set are left out. */
#ifndef VARNO_CORRELATION_H
#define VARNO_CORRELATION_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called before each scan line with the number of lines left; returning 0 stops the scan. */
typedef int32_t (*VarnoCorrelationLineCallback)(void* context, int32_t linesLeft);

/* The best match within the area: 1 and *correlation, *x, *y (null pointers are skipped); 0 on
 * failure. Below density 1000 the search is refined coarse to fine; subPixel != 0 adds a sub-pixel
 * fit of x and y. When nothing correlates above 0: 1, correlation 0 at the area's first point.
 * Reports VARNO_E_NOTIMAGE, VARNO_E_NOT8BIT and VARNO_E_PLANE (plane index not below the number of
 * planes); a null area reports VARNO_E_INVALIDARG. */
VARNO_API int32_t OptCorrelation(IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane,
                                 int32_t density, ZLCArea* searchArea, int32_t subPixel,
                                 double* correlation, double* x, double* y);
/* Every position of the area whose correlation exceeds the threshold, as a result list (quality,
 * position, advance (0, 0), name "?", tag 0) thinned by the locality rule and holding at most
 * maxResults results (negative: no limit). 1 and *results = a new list (also when empty), owned
 * by the caller (ReleaseResults); 0 without a report when an image is unsuitable, a plane index
 * too large or an argument null (kept silent on purpose: check the arguments first). The callback
 * may be null. */
VARNO_API int32_t OptCorrelations(IMG image, IMG templ, int32_t imagePlane, int32_t templatePlane,
                                  int32_t density, ZLCArea* searchArea, double threshold,
                                  int32_t locality, int32_t maxResults,
                                  VarnoCorrelationLineCallback callback, void* context,
                                  RESULTS* results);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
