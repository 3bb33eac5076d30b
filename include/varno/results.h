/* VarnoZLC exports: results. Included by VarnoZLC.h; see its shared rules.
 *
 * A result list (RESULTS) is made by the search, reading, check and correlation exports and
 * carries one reference owned by the caller (ShareResults, ReleaseResults, IsResults: VarnoZLC.h).
 * Results are read by index 0 .. count-1. Every export here fails with code VARNO_E_INVALIDARG and
 * "Input handle does not point to a result list" for a handle that is not a live result list; a
 * failed call leaves the list unchanged. */
#ifndef VARNO_RESULTS_H
#define VARNO_RESULTS_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Number of results in the list; -1 on failure. */
VARNO_API int32_t SearchResultsCount(RESULTS list);
/* The fields of result `index` (0 <= index < count): 1, else 0 ("The result index provided was
 * outside the valid range of [0..Count-1]"). Null output pointers are skipped. *name is borrowed
 * from the list (UTF-8): valid while the list lives and the result stays; null when the result
 * has no name buffer. */
VARNO_API int32_t SearchResult(RESULTS list, int32_t index, double* quality, double* x, double* y,
                               double* advanceX, double* advanceY, const char** name, int32_t* tag);
/* As SearchResult, the name as borrowed UTF-16. */
VARNO_API int32_t SearchResultW(RESULTS list, int32_t index, double* quality, double* x, double* y,
                                double* advanceX, double* advanceY, const char16_t** name,
                                int32_t* tag);
/* Removes results from the end until `count` remain; 0 <= count < number of results, else 0
 * ("Cannot truncate result list to the specified number of results"). 1 on success. */
VARNO_API int32_t TruncateResults(RESULTS list, int32_t count);
/* Sorts by name (UTF-16 code units, a proper prefix smaller), the greatest name first. 1 / 0.
 * The sorts are not stable: results with equal keys end in no particular order. */
VARNO_API int32_t SortResultsByName(RESULTS list);
/* Sorts by quality, the lowest first. 1 / 0. */
VARNO_API int32_t SortResultsByQuality(RESULTS list);
/* Sorts by x * directionX + y * directionY, the greatest first. 1 / 0. */
VARNO_API int32_t SortResultsByPosition(RESULTS list, double directionX, double directionY);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
