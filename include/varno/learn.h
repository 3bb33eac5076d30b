/* VarnoZLC exports: learn. Included by VarnoZLC.h; see its shared rules.
 *
 * Threads: learning uses its training set as every training-set export does, from one thread at a
 * time (see teach.h): two runs on one set, or a run and another call on that set, must not overlap.
 * A run only reads the set (its images keep their origins throughout); runs on different sets may
 * go on in parallel. */
#ifndef VARNO_LEARN_H
#define VARNO_LEARN_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Progress report of a learning run, called on the learning thread. instanceCount: instances in the
 * visiting order; correctCount: instances skipped because the classifier already found them;
 * processedCount: index of the instance about to be learnt (that index plus one for a skipped one).
 * Return 0 to continue, any other value to stop learning. */
typedef int (*LearnProgressCallback)(void* context, VTSINSTANCE instance, int32_t instanceCount,
                                     int32_t correctCount, int32_t processedCount);

/* The learning parameters: a caller-owned record of 408 bytes (little-endian, natural alignment),
 * copied whole before use. A classifier keeps the record it was learnt with (GetCLFLCS); only the
 * six leading fields are stored in classifier files. */
typedef struct LearnParameters {
    /* Half side of the square around a hit in which an instance of the hit's class makes it correct. */
    int32_t PositionTolerance;
    /* Density of the false-positive searches, in thousandths (1..1000). */
    int32_t SearchDensity;
    /* Minimum grey-value difference of a feature; becomes the classifier's trigger. */
    int32_t Trigger;
    /* Upper bound of the number of images in a prototype's ensemble. */
    int32_t MaxEnsembleSize;
    /* Upper bound of the number of free exits a new class terminal is attached to. */
    int32_t MaxExitAttachments;
    /* Number of pixel pairs every class is completed to; values above 50 count as 50. */
    int32_t FeaturesPerClass;
    /* Not read by learning; keep zero. */
    uint8_t Reserved[368];
    /* Passed unchanged as the callback's first argument. */
    void* CallbackContext;
    /* May be null. */
    LearnProgressCallback ProgressCallback;
} LearnParameters;

/* ---- learning ------------------------------------------------------------------------------------
 * Learns a classifier from a training set: 1 and a new classifier in *classifierOut, owned by the
 * caller (ReleaseClf); 0 and *classifierOut untouched when the set has no models or no instances,
 * the progress callback stopped the run or learning failed (no report for these). A handle that is
 * not a training set is reported (VARNO_E_INVALIDARG); so are a null parameters or classifierOut (by code).
 * trainingSetName (may be null) becomes CLFVTSName; the set and its images are left unchanged. */
VARNO_API int32_t LearnCLFFromVTS(VTS trainingSet, const char* trainingSetName, const LearnParameters* parameters, CLF* classifierOut);
/* As LearnCLFFromVTS with a UTF-16 name. */
VARNO_API int32_t LearnCLFFromVTSW(VTS trainingSet, const char16_t* trainingSetName, const LearnParameters* parameters, CLF* classifierOut);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(LearnParameters) == 408, "LearnParameters is a 408-byte record");
static_assert(offsetof(LearnParameters, PositionTolerance) == 0, "layout");
static_assert(offsetof(LearnParameters, SearchDensity) == 4, "layout");
static_assert(offsetof(LearnParameters, Trigger) == 8, "layout");
static_assert(offsetof(LearnParameters, MaxEnsembleSize) == 12, "layout");
static_assert(offsetof(LearnParameters, MaxExitAttachments) == 16, "layout");
static_assert(offsetof(LearnParameters, FeaturesPerClass) == 20, "layout");
static_assert(offsetof(LearnParameters, Reserved) == 24, "layout");
static_assert(offsetof(LearnParameters, CallbackContext) == 392, "layout");
static_assert(offsetof(LearnParameters, ProgressCallback) == 400, "layout");
#else
_Static_assert(sizeof(LearnParameters) == 408, "LearnParameters is a 408-byte record");
_Static_assert(offsetof(LearnParameters, CallbackContext) == 392, "layout");
_Static_assert(offsetof(LearnParameters, ProgressCallback) == 400, "layout");
#endif

#endif
