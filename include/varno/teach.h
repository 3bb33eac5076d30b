/* VarnoZLC exports: training sets. Included by VarnoZLC.h; see its shared rules.
 *
 * A training set (VTS) holds images (VTSIMAGE: single-plane copies), models (VTSMODEL: a named
 * feature window around a reference point with an averaged model image) and instances
 * (VTSINSTANCE: positions of a model in an image). Made by CreateVTS, LoadVTSFile(W) or
 * MemoryToVTS with one reference owned by the caller (ReleaseVts; a release of null is harmless).
 * Images, models and instances reached through the set or through each other are borrowed: they
 * live while the set holds them; ShareVts keeps one longer (release it with ReleaseVts).
 * Texts handed out are borrowed, valid until the object changes or goes.
 * Threads: a training set, with everything reached through it, is used by one thread at a time;
 * the caller serialises every call on one set (reading ones too: writing a set to a file or to
 * memory fills the set's own object table). Different sets may be used on different threads.
 * Failures report VARNO_E_INVALIDARG with "Input handle does not point to a valid Varno training set"
 * (... image, ... model, ... instance) for a handle of the wrong kind; each export names its other
 * reports below.
 */
#ifndef VARNO_TEACH_H
#define VARNO_TEACH_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Three corners of a rectangle relative to a model's reference point: P0 top-left, P1 top-right,
 * P2 bottom-left. Models keep it in normal form (integer corners, P0/P1 share the top, P0/P2 the
 * left). */
typedef struct FeatureWindow {
    double p0x, p0y, p1x, p1y, p2x, p2y;
} FeatureWindow;

/* Progress of a check: called with the training-set image and model being correlated (borrowed)
 * and the correlation's own progress value; return 0 to stop the check, nonzero to go on. */
typedef int32_t (*VTSCheckCallback)(void* userData, VTSIMAGE image, VTSMODEL model, int32_t value);

/* ---- the set ----------------------------------------------------------------------------------- */

/* A new empty set with the correlation radius (pixels) and plausibility threshold; caller owns it.
 * Null on failure (VARNO_E_OUTOFMEMORY). */
VARNO_API VTS CreateVTS(double correlationRadius, double plausibilityThreshold);
/* Loads a set file into *out (caller owns it): 1, else 0 with *out untouched. Reports under
 * "LoadVTSFile_native"; a file that cannot be opened is reported with a message that starts with the
 * fixed text and names the path and the reason. */
VARNO_API int32_t LoadVTSFile(const char* path, VTS* out);
VARNO_API int32_t LoadVTSFileW(const char16_t* path, VTS* out);
/* Writes the set to a file (texts as UTF-8): 1, else 0. Reports under "WriteVTSFile_native". */
VARNO_API int32_t WriteVTSFile(VTS set, const char* path);
VARNO_API int32_t WriteVTSFileW(VTS set, const char16_t* path);
/* As WriteVTSFile; unicodeStrings 0 stores texts in the narrow code page. */
VARNO_API int32_t WriteVTSFileEx(VTS set, const char* path, int32_t unicodeStrings);
VARNO_API int32_t WriteVTSFileExW(VTS set, const char16_t* path, int32_t unicodeStrings);
/* Bytes of the set's memory form; -1 on failure. */
VARNO_API int64_t GetVTSSize(VTS set);
/* Writes the memory form into the caller's buffer of `size` bytes: 1, else 0 (VARNO_E_BUFFER when the
 * buffer is smaller than GetVTSSize, nothing written). */
VARNO_API int32_t VTSToMemory(VTS set, void* buffer, int64_t size);
/* Reads a set from a memory form into *out (caller owns it): 1, else 0 with *out untouched. */
VARNO_API int32_t MemoryToVTS(const void* buffer, int64_t size, VTS* out);
/* The union of all models' feature windows and (0, 0), relative to the reference point. */
VARNO_API int32_t GetVTSExtent(VTS set, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
/* The feature window most recently given to any model. */
VARNO_API int32_t GetVTSLastFeatureWnd(VTS set, FeatureWindow* window);
/* Sets the comment; null removes it (the getters then return null). */
VARNO_API int32_t SetVTSComment(VTS set, const char* comment);
VARNO_API int32_t SetVTSCommentW(VTS set, const char16_t* comment);
/* The comment (borrowed); null when removed or on failure. */
VARNO_API const char* VTSComment(VTS set);
VARNO_API const char16_t* VTSCommentW(VTS set);
VARNO_API int32_t SetVTSCorelParams(VTS set, double correlationRadius, double plausibilityThreshold);
VARNO_API int32_t GetVTSCorelParams(VTS set, double* correlationRadius, double* plausibilityThreshold);
/* When enabled, every new model takes (dx, dy) as its advance. */
VARNO_API int32_t SetVTSGlobalAdvance(VTS set, uint8_t enabled, double dx, double dy);
VARNO_API int32_t GetVTSGlobalAdvance(VTS set, int32_t* enabled, double* dx, double* dy);
/* The modified flag: set to 1 by structural edits, 0 by writing and loading; stored as given. */
VARNO_API int32_t SetVTSModified(VTS set, uint32_t value);
VARNO_API int32_t GetVTSModified(VTS set, uint32_t* value);
/* Counts; -1 on failure. Classes: changes of name along the model list. */
VARNO_API int32_t NumVTSImages(VTS set);
VARNO_API int32_t NumVTSModels(VTS set);
VARNO_API int32_t NumVTSInstances(VTS set);
VARNO_API int32_t NumVTSClasses(VTS set);
/* The child at an index (borrowed); null beyond the list (no report) or for a negative index
 * (reported). */
VARNO_API VTSIMAGE VTSImage(VTS set, int32_t index);
VARNO_API VTSMODEL VTSModel(VTS set, int32_t index);
VARNO_API VTSINSTANCE VTSInstance(VTS set, int32_t index);
/* Adds a single-plane copy of an image (borrowed handle); null when it is not a one-plane image
 * (the user is told, and the prompt's text is reported). */
VARNO_API VTSIMAGE NewVTSImage(VTS set, IMG image);
/* Adds a copy of one plane of an image (borrowed handle); a plane beyond the image's planes is
 * prompted and reported (VARNO_E_PLANE). */
VARNO_API VTSIMAGE NewVTSImageIndex(VTS set, IMG image, int32_t plane);

/* ---- images ------------------------------------------------------------------------------------ */

/* Removes the image and its instances: 1. */
VARNO_API int32_t RemoveVTSImage(VTSIMAGE image);
/* Position in the set's images; -1 when absent or on failure. */
VARNO_API int32_t VTSImageIndex(VTSIMAGE image);
/* The owning set (borrowed). */
VARNO_API VTS GetVTSFromImage(VTSIMAGE image);
/* The image-library image (borrowed). */
VARNO_API IMG GetImageFromImage(VTSIMAGE image);
/* Number of the image's instances; 0 on failure. */
VARNO_API int32_t NumVTSImageInstances(VTSIMAGE image);
VARNO_API VTSINSTANCE VTSImageInstance(VTSIMAGE image, int32_t index);
/* A new model with its first instance at (x, y) rounded, in the image's set (borrowed handle). */
VARNO_API VTSMODEL NewVTSModel(VTSIMAGE image, const char* name, double x, double y,
                               const FeatureWindow* window);
VARNO_API VTSMODEL NewVTSModelW(VTSIMAGE image, const char16_t* name, double x, double y,
                                const FeatureWindow* window);
/* Correlates the models of that name around (*x, *y) within the set's correlation radius. Returns
 * 1 when a model of the name exists; then *instance receives the new instance (borrowed) or null
 * when the match was poor and not confirmed, and *x, *y the found position when one was made.
 * ask nonzero asks the user (prompt handler) before accepting a poor match. 0 when no model has the
 * name: a legitimate answer, not a failure, so it leaves no report. */
VARNO_API int32_t NewVTSInstance(VTSIMAGE image, const char* name, int32_t ask, double* x, double* y,
                                 VTSINSTANCE* instance);
VARNO_API int32_t NewVTSInstanceW(VTSIMAGE image, const char16_t* name, int32_t ask, double* x,
                                  double* y, VTSINSTANCE* instance);

/* ---- models ------------------------------------------------------------------------------------ */

/* Removes the model and its instances: 1 when all were found in the set's lists. */
VARNO_API int32_t RemoveVTSModel(VTSMODEL model);
VARNO_API int32_t VTSModelIndex(VTSMODEL model);
VARNO_API VTS GetVTSFromModel(VTSMODEL model);
/* The averaged model image (borrowed). */
VARNO_API IMG GetImageFromModel(VTSMODEL model);
VARNO_API int32_t GetFeatureWindow(VTSMODEL model, FeatureWindow* window);
/* Sets the window (normal form) and rebuilds the model image from the instances. */
VARNO_API int32_t SetFeatureWindow(VTSMODEL model, const FeatureWindow* window);
/* The name (borrowed); an empty name gives "". */
VARNO_API const char* GetModelName(VTSMODEL model);
VARNO_API const char16_t* GetModelNameW(VTSMODEL model);
/* Renames the model in place (null counts as empty); the model keeps its position in the list. */
VARNO_API int32_t SetModelName(VTSMODEL model, const char* name);
VARNO_API int32_t SetModelNameW(VTSMODEL model, const char16_t* name);
VARNO_API int32_t GetModelAdvance(VTSMODEL model, double* dx, double* dy);
VARNO_API int32_t SetModelAdvance(VTSMODEL model, double dx, double dy);
/* Makes the model image's origin the model's reference point and moves the instances with it. */
VARNO_API int32_t TranslateModelOrigin(VTSMODEL model);
VARNO_API int32_t NumVTSModelInstances(VTSMODEL model);
VARNO_API VTSINSTANCE VTSModelInstance(VTSMODEL model, int32_t index);

/* ---- instances --------------------------------------------------------------------------------- */

/* Removes the instance and rebuilds its model image: 1; 0 when it is no longer in its set. */
VARNO_API int32_t RemoveVTSInstance(VTSINSTANCE instance);
/* Position in its model's instances; -1 when absent or on failure. */
VARNO_API int32_t InstanceIndex(VTSINSTANCE instance);
VARNO_API VTS GetVTSFromInstance(VTSINSTANCE instance);
VARNO_API VTSIMAGE GetImageFromInstance(VTSINSTANCE instance);
VARNO_API VTSMODEL GetModelFromInstance(VTSINSTANCE instance);
/* A new image of the instance's patch under its model's window; caller owns it (ReleaseHandle). */
VARNO_API IMG CreateImageFromInstance(VTSINSTANCE instance);
/* The position; 0.0 on failure. */
VARNO_API double InstanceX(VTSINSTANCE instance);
VARNO_API double InstanceY(VTSINSTANCE instance);

/* ---- checks and transforms --------------------------------------------------------------------- */

/* Correlates every model with every image (threshold, density in thousandths) and lists the hits
 * that no instance of the image explains (tag = image index). 1 and a new list in *results (caller
 * owns it, ReleaseResults) when the check ran; 0 otherwise (also for a set without images or
 * models). callback may be null. */
VARNO_API int32_t VTSConsistencyCheck(VTS set, double threshold, int32_t density,
                                      VTSCheckCallback callback, void* userData, RESULTS* results);
/* Every model on one image. */
VARNO_API int32_t VTSImageCheck(VTSIMAGE image, double threshold, int32_t density,
                                VTSCheckCallback callback, void* userData, RESULTS* results);
/* One model on every image. */
VARNO_API int32_t VTSModelCheck(VTSMODEL model, double threshold, int32_t density,
                                VTSCheckCallback callback, void* userData, RESULTS* results);
/* One model on one image (no overlay mask test). */
VARNO_API int32_t VTSModelImageCheck(VTSMODEL model, VTSIMAGE image, double threshold,
                                     int32_t density, VTSCheckCallback callback, void* userData,
                                     RESULTS* results);
/* Adds a copy of the image transformed by the matrix, with its instances re-found (or new models
 * made) in it: 1. */
VARNO_API int32_t TransformVTSImage(VTSIMAGE image, const ZLCMatrix* matrix);
/* A transformed copy of the whole set in *out (caller owns it): 1 when every image and model was
 * transformed; 0 with *out untouched otherwise. The source is not changed. */
VARNO_API int32_t VTSTransform(VTS set, const ZLCMatrix* matrix, VTS* out);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
