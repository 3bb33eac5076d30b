/* VarnoZLC: trainable pattern recognition in 8-bit grey images.
 *
 * Shared rules for every export:
 *  - Exports are plain C functions over opaque handles. Booleans are 32-bit 1/0; counts, indices
 *    and sizes are -1 on failure unless stated; handles are null on failure.
 *  - Output arguments are written only on success.
 *  - A failure leaves one error report in the calling thread's last error of the image library:
 *    read it with GetLastErrorCode(), GetLastErrorMessage() and GetLastErrorFunction() (ZLCImg.h).
 *    The report names the export (or the internal function the library names for it), and the
 *    export returns its neutral value: a caller who sees a failure can always read why.
 *    A successful call leaves the last report as it was: check the return value first, and read
 *    the last error only after a failure. No export throws.
 *  - A handle an export creates carries one reference owned by the caller; give it back with the
 *    Release export of its family (ReleaseClf, ReleaseVts, ReleaseResults). Releasing a null
 *    variable is harmless. Handles of children reached through a parent are borrowed.
 *  - Exports without the suffix W take and return UTF-8 text (text that is not valid UTF-8 is read
 *    as Windows-1252); W exports take and return UTF-16 (char16_t). Returned texts are borrowed:
 *    valid until the object changes or is released.
 *  - Positions are in pixels of the image unless stated; areas are three points P0, P1, P2 in the
 *    image's coordinates (ZLCArea).
 */
#ifndef VARNOZLC_H
#define VARNOZLC_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h> /* char16_t */
#endif

#include "ZLCImg.h"

#if defined(VARNO_BUILDING)
#define VARNO_API __attribute__((visibility("default")))
#else
#define VARNO_API
#endif

#define VARNOZLC_VERSION_MAJOR 1
#define VARNOZLC_VERSION_MINOR 0
#define VARNOZLC_VERSION_PATCH 0
#define VARNOZLC_VERSION_NUMBER \
    (VARNOZLC_VERSION_MAJOR * 10000 + VARNOZLC_VERSION_MINOR * 100 + VARNOZLC_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* Handles. All are objects of the object library; the Is... exports tell their types apart.
 * CLF: a classifier (LearnCLFFromVTS, LoadCLFFile, MemoryToCLF, DuplicateCLF; ReleaseClf).
 * RESULTS: a search result list (search and check exports; ReleaseResults).
 * VTS: a training set (CreateVTS, LoadVTSFile, MemoryToVTS; ReleaseVts).
 * VTSIMAGE, VTSMODEL, VTSINSTANCE: children of a training set, borrowed from it. */
typedef void* CLF;
typedef void* RESULTS;
typedef void* VTS;
typedef void* VTSIMAGE;
typedef void* VTSMODEL;
typedef void* VTSINSTANCE;

/* Status codes of the error reports. The codes this library shares with the image library are
 * that library's codes under this library's names. */
#define VARNO_E_FAIL ZLC_E_FAIL
#define VARNO_E_INVALIDARG ZLC_E_INVALIDARG
#define VARNO_E_FILE ZLC_E_FILE
#define VARNO_E_OUTOFMEMORY ZLC_E_OUTOFMEMORY
#define VARNO_E_PLANE ZLC_E_PLANE
#define VARNO_E_NOTIMAGE ZLC_E_NOTIMAGE
#define VARNO_E_EXPIRED ZLC_E_EXPIRED
#define VARNO_E_STATE ZLC_E_STATE
#define VARNO_E_NOT8BIT ZLC_E_NOT8BIT
#define VARNO_E_BUFFER ZLC_E_BUFFER

/* The library's version as VARNOZLC_VERSION_NUMBER. */
VARNO_API int32_t VarnoVersionNumber(void);

/* The type id of the object library for a selector: 1 classifier, 2 result list, 4 training set,
 * 8 training-set instance, 16 training-set image, 32 training-set model; 0 for any other value. */
VARNO_API uint64_t VarnoGetInterfaceID(int32_t selector);

/* Add one reference to any live object (one function under three names): 1, else 0. */
VARNO_API int32_t ShareClf(void* handle);
VARNO_API int32_t ShareVts(void* handle);
VARNO_API int32_t ShareResults(void* handle);
/* Release one reference of *handleVar and set it to null (one function under three names): 1;
 * 0 when *handleVar is not a live object. */
VARNO_API int32_t ReleaseClf(void** handleVar);
VARNO_API int32_t ReleaseVts(void** handleVar);
VARNO_API int32_t ReleaseResults(void** handleVar);

/* 1 when the handle is a live object of that type, else 0. No report. */
VARNO_API int32_t IsCLF(void* handle);
VARNO_API int32_t IsResults(void* handle);
VARNO_API int32_t IsVTS(void* handle);
VARNO_API int32_t IsVTSImage(void* handle);
VARNO_API int32_t IsVTSModel(void* handle);
VARNO_API int32_t IsVTSInstance(void* handle);

/* User prompts (a poor instance match, an unsuitable image). The handler answers 1 for OK/Yes and
 * 0 for No. Without a handler an OK box is dismissed and a Yes/No question is answered No. */
typedef int (*VarnoPromptHandler)(void* context, const char16_t* caption, const char16_t* text,
                                  int yesNo);
/* Installs the process-wide handler; null removes it. */
VARNO_API void VarnoSetPromptHandler(VarnoPromptHandler handler, void* context);

/* Load-time entry: reason 1 registers the object types and fills the table of squares (also done
 * by the library's constructor). Returns 1. */
VARNO_API int32_t DllMain(void* module, uint32_t reason, void* reserved);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The families of exports. */
#include "varno/results.h"
#include "varno/teach.h"
#include "varno/classifier.h"
#include "varno/search.h"
#include "varno/learn.h"
#include "varno/filter.h"
#include "varno/correlation.h"

#endif /* VARNOZLC_H */
