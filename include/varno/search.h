/* VarnoZLC exports: search. Included by VarnoZLC.h; see its shared rules.
 *
 * Searches look for the classes of a classifier in one plane of an 8-bit image, inside an area
 * given in the image's coordinates (three points P0, P1, P2: P0-P1 a scan line, P0-P2 the direction
 * from line to line). density is in thousandths of a pixel step: 1000 visits every pixel, 500 every
 * second; values below 1 count as 1, above 1000 as 1000. Results are in pixel coordinates.
 *
 * The single-result searches return 1 when done, also when nothing was accepted (then all six
 * outputs are 0 or null). They return 0, outputs untouched, for a classifier handle that is not a
 * classifier, a null area or output pointer, an image that cannot be prepared (not an image, not
 * 8 bits, plane out of range: reported under "Varno::Search::CVarnoClassifier::_GetSearchData", as
 * SearchAll and token reading do), or a failure during the scan.
 * name: borrowed pointer into the classifier's copy of the class name, valid while the classifier
 * lives and its class names are not changed; null when nothing was found.
 * A classifier is searched by one thread at a time (its lock); different classifiers in parallel.
 */
#ifndef VARNO_SEARCH_H
#define VARNO_SEARCH_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The best position of the area (highest quality; the first scanned among equal ones): 1, 0 failed. */
VARNO_API int32_t SearchOptimum(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* area, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char** name);
/* As SearchOptimum; name is the UTF-16 form (borrowed). */
VARNO_API int32_t SearchOptimumW(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* area, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char16_t** name);
/* The first accepted position in scan order: 1, 0 failed. */
VARNO_API int32_t SearchFirst(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* area, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char** name);
/* As SearchFirst; name is the UTF-16 form (borrowed). */
VARNO_API int32_t SearchFirstW(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* area, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char16_t** name);
/* The best position refined to sub-pixel precision; quality is the correlation quality there.
 * A classifier read from a legacy body gives no result (1, zero outputs): 1, 0 failed. */
VARNO_API int32_t SubpixelOptimum(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* area, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char** name);
/* As SubpixelOptimum; name is the UTF-16 form (borrowed). */
VARNO_API int32_t SubpixelOptimumW(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* area, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char16_t** name);
/* Every accepted position, thinned by the locality rule of result lists (locality >= 0 pixels, at
 * most maxResults >= 1 results), as a new result list owned by the caller (ReleaseResults) in *list:
 * 1; 0 when the arguments are refused, the image cannot be prepared (*list untouched) or the scan
 * fails. */
VARNO_API int32_t SearchAll(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* area, int32_t locality, int32_t maxResults, RESULTS* list);

/* ---- token reading ---------------------------------------------------------------------------------
 * A token is a line of characters, each a class whose name is that character. The first character
 * is the best position in startArea (image coordinates); each next one is searched in nextArea,
 * given relative to the character just found (only the image's matrix applies), placed one
 * advance of that character further (a point more than half an advance behind the character is
 * moved to half an advance behind). Reading ends when a search finds nothing, at an advance of
 * (0, 0), or (ReadToken family) when the next name would make the token longer than maxLength.
 * All return 1 when reading ran, 0 when it failed: a classifier handle that is not a classifier,
 * a null token buffer or area, maxLength / maxCharacters below 1 (VARNO_E_INVALIDARG under the export's
 * name), or a set-up failure (reported under "Varno::Search::CVarnoClassifier::_GetSearchData").
 * Null outputs other than the token buffer are skipped. */

/* The token into token (room for maxLength characters plus the terminator) and its length; quality,
 * position, advance and name (borrowed, as for SearchOptimum) of the last character read, unwritten
 * when none was read. */
VARNO_API int32_t ReadToken(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea, const ZLCArea* nextArea, int32_t maxLength, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char** name, int32_t* tokenLength, char* token);
/* As ReadToken with UTF-16 names and token (lengths in UTF-16 code units). */
VARNO_API int32_t ReadTokenW(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea, const ZLCArea* nextArea, int32_t maxLength, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char16_t** name, int32_t* tokenLength, char16_t* token);
/* As ReadToken, the outputs describing the first character read (position and advance 0 when none). */
VARNO_API int32_t ReadTokenFirst(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea, const ZLCArea* nextArea, int32_t maxLength, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char** name, int32_t* tokenLength, char* token);
/* As ReadTokenFirst with UTF-16 names and token. */
VARNO_API int32_t ReadTokenFirstW(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea, const ZLCArea* nextArea, int32_t maxLength, double* quality, double* x, double* y, double* advanceX, double* advanceY, const char16_t** name, int32_t* tokenLength, char16_t* token);
/* The characters read, as a new result list (locality 1, at most maxCharacters results; reading
 * goes on when it is full) owned by the caller (ReleaseResults) in *list. */
VARNO_API int32_t ReadCharacterList(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea, const ZLCArea* nextArea, int32_t maxCharacters, RESULTS* list);
/* The same as ReadCharacterList. */
VARNO_API int32_t ReadVerifyToken(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea, const ZLCArea* nextArea, int32_t maxCharacters, RESULTS* list);
/* Checks an expected token with the models of a training set (correlation of each model image,
 * the areas in the frame OptCorrelation takes, the next area moved by the found position plus the
 * model's advance). *minimumQuality = 1.0 first, then the lowest correlation met; *verifiedCount
 * = number of leading characters whose correlation kept the minimum at or above threshold.
 * 1 when checked; 0 without a report for an empty text, a null image or a character that no
 * model bears (then the outputs stand as they were reached). */
VARNO_API int32_t VTSVerifyToken(VTS trainingSet, IMG image, int32_t plane, const ZLCArea* startArea, const ZLCArea* nextArea, double threshold, const char* expected, double* minimumQuality, int32_t* verifiedCount);
/* As VTSVerifyToken with a UTF-16 text. */
VARNO_API int32_t VTSVerifyTokenW(VTS trainingSet, IMG image, int32_t plane, const ZLCArea* startArea, const ZLCArea* nextArea, double threshold, const char16_t* expected, double* minimumQuality, int32_t* verifiedCount);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
