/* VarnoZLC exports: filter. Included by VarnoZLC.h; see its shared rules.
 *
 * Every filter reads an 8-bit image and writes a new image into *out (one reference for the
 * caller: release it with ReleaseHandle), plane by plane over all planes, with the source's
 * coordinate system; the source is not changed. They return 1, or 0 after one error report
 * (function "Varno::Filter::CreateFilteredImage", "ButterWorth" for ButterWorth): VARNO_E_NOTIMAGE not
 * an image, VARNO_E_NOT8BIT not 8 bits per pixel, VARNO_E_INVALIDARG a null out or kernel pointer. A failed
 * image creation leaves the image library's own report. Kernels that reach past an edge read the
 * nearest border pixel. */
#ifndef VARNO_FILTER_H
#define VARNO_FILTER_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Box 2x2 over x..x+1, y..y+1, sum / 4 truncated: 1 / 0. */
VARNO_API int32_t FilterLow2x2(IMG image, IMG* out);
/* Binomial 3x3, sum / 16 rounded (halves up): 1 / 0. */
VARNO_API int32_t FilterLow3x3(IMG image, IMG* out);
/* Binomial 5x5, sum / 256 rounded (halves up): 1 / 0. */
VARNO_API int32_t FilterLow5x5(IMG image, IMG* out);

/* User kernels: kernel points to 28 integers; entries 2..26 are a 5x5 weight matrix (entry
 * 2 + 5r + c weighs source row y + r - 2, column x + c - 2), entry 27 an offset; entries 0 and 1
 * are not read. Output: weighted sum / 1000 truncated toward zero, plus offset, clamped to 0..255.
 * The 3x3 filter uses rows and columns 1..3 of the matrix, the 2x2 filter rows and columns 2..3
 * (over x..x+1, y..y+1). 1 / 0. */
VARNO_API int32_t FilterUser2x2(IMG image, const int32_t* kernel, IMG* out);
VARNO_API int32_t FilterUser3x3(IMG image, const int32_t* kernel, IMG* out);
VARNO_API int32_t FilterUser5x5(IMG image, const int32_t* kernel, IMG* out);

/* Half-size reductions (width / 2 x height / 2): binomial 3x3 from (2x, 2y) / 16, [1 3 3 1]^2
 * from (2x-1, 2y-1) / 64, binomial 5x5 from (2x, 2y) / 256, truncated. 1 / 0. */
VARNO_API int32_t FilterPyramid3x3(IMG image, IMG* out);
VARNO_API int32_t FilterPyramid4x4(IMG image, IMG* out);
VARNO_API int32_t FilterPyramid5x5(IMG image, IMG* out);

/* Maximum / minimum of the 3x3 neighbourhood. 1 / 0. */
VARNO_API int32_t FilterDilate(IMG image, IMG* out);
VARNO_API int32_t FilterErode(IMG image, IMG* out);

/* Edge strength: min(255, 4 (|p - right| + |p - below|)) and min(255, 2 (sum of |p - q| over the
 * four neighbours)). 1 / 0. */
VARNO_API int32_t FilterEdge2x2(IMG image, IMG* out);
VARNO_API int32_t FilterEdge3x3(IMG image, IMG* out);

/* 4p - (four neighbours) + 128, clamped to 0..255; FilterLaplace3x3 is the same function. 1 / 0. */
VARNO_API int32_t FilterLaplace(IMG image, IMG* out);
VARNO_API int32_t FilterLaplace3x3(IMG image, IMG* out);
/* 5p - (four neighbours), clamped to 0..255. 1 / 0. */
VARNO_API int32_t FilterSharpen(IMG image, IMG* out);

/* Recursive Butterworth filter of order 1 or 2, run forward and backward along every row, then
 * along every column, in 16.16 fixed point; k sets the cut-off through the coefficients. Low-pass
 * (highPass = 0) or high-pass: clamp(offset + (source - low-pass) * gain, 0, 255). An order other
 * than 1 or 2, or a k or gain whose coefficients cannot be formed, is refused with VARNO_E_INVALIDARG.
 * 1 / 0. */
VARNO_API int32_t ButterWorth(IMG image, uint16_t highPass, double gain, int32_t offset, int32_t order, double k,
                              IMG* out);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
