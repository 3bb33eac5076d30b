/* VarnoZLC exports: classifier properties, copies, files and memory blocks. Included by VarnoZLC.h;
 * see its shared rules.
 *
 * A classifier handle (CLF) is made by LearnCLFFromVTS, LoadCLFFile, MemoryToCLF, DuplicateCLF,
 * CLFTransform or CLFSetGlobalAdvance; each gives one reference owned by the caller, released with
 * ReleaseClf (a release of a null variable is harmless).
 *
 * Property exports take no lock: do not change a property of a classifier while another thread
 * searches with it. A handle that is not a classifier is reported as "Input handle does not point to
 * a Varno classifier" (VARNO_E_INVALIDARG, the export's name); a null output pointer by code VARNO_E_INVALIDARG.
 * Returned texts are borrowed from the classifier: valid while it lives and the text is not changed.
 */
#ifndef VARNO_CLASSIFIER_H
#define VARNO_CLASSIFIER_H

#include "../VarnoZLC.h"
#include "learn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- copies ------------------------------------------------------------------------------------ */

/* An independent copy (a write and read of the classifier's body) in *classifierOut, owned by the
 * caller: 1; 0 failed (an invalid handle is not reported). */
VARNO_API int32_t DuplicateCLF(CLF source, CLF* classifierOut);
/* A copy whose features, extent and advances are mapped by the matrix (a11, a12, a21, a22) and whose
 * coordinate system is the default, in *classifierOut (caller's): 1; 0 failed. source is unchanged. */
VARNO_API int32_t CLFTransform(CLF source, const double* matrix, CLF* classifierOut);
/* A copy in which every class has the advance (dx, dy), in *classifierOut (caller's): 1; 0 failed. */
VARNO_API int32_t CLFSetGlobalAdvance(CLF source, int32_t dx, int32_t dy, CLF* classifierOut);

/* ---- search parameters -------------------------------------------------------------------------- */

/* Contrast threshold, at least 1 (checked before the handle): 1; 0 failed. */
VARNO_API int32_t SetCLFTrigger(CLF classifier, int32_t trigger);
/* The contrast threshold in *trigger: 1; 0 failed. */
VARNO_API int32_t GetCLFTrigger(CLF classifier, int32_t* trigger);
/* Correlation threshold, 0.0 or more and not NaN (checked before the handle): 1; 0 failed. */
VARNO_API int32_t SetCLFThreshold(CLF classifier, double threshold);
/* The correlation threshold in *threshold: 1; 0 failed. */
VARNO_API int32_t GetCLFThreshold(CLF classifier, double* threshold);
/* 0 = contrast quality, 1 = correlation quality (checked before the handle): 1; 0 failed. */
VARNO_API int32_t SetCLFQualityType(CLF classifier, int32_t qualityType);
/* The quality type in *qualityType: 1; 0 failed. */
VARNO_API int32_t GetCLFQualityType(CLF classifier, int32_t* qualityType);

/* ---- learning parameters and extent ------------------------------------------------------------- */

/* The parameters the classifier was learnt with, copied to *out with null callback fields: 1; 0
 * failed. A classifier read from a file or memory block holds its six stored fields, zeros elsewhere. */
VARNO_API int32_t GetCLFLCS(CLF classifier, LearnParameters* out);
/* The bounding box of all sample offsets in the classifier's frame: 1; 0 failed. */
VARNO_API int32_t GetCLFExtent(CLF classifier, int32_t* left, int32_t* top, int32_t* right,
                               int32_t* bottom);

/* ---- texts (borrowed results; null when the classifier holds no such text or on failure) ------- */

/* Sets the comment (null = empty): 1; 0 failed. */
VARNO_API int32_t SetCLFComment(CLF classifier, const char* text);
/* As SetCLFComment with UTF-16 text (a lone surrogate fails). */
VARNO_API int32_t SetCLFCommentW(CLF classifier, const char16_t* text);
/* The comment. */
VARNO_API const char* CLFComment(CLF classifier);
VARNO_API const char16_t* CLFCommentW(CLF classifier);
/* The name of the training set the classifier was learnt from. */
VARNO_API const char* CLFVTSName(CLF classifier);
VARNO_API const char16_t* CLFVTSNameW(CLF classifier);
/* The creation time ("%d.%m.%y %H:%M:%S"). */
VARNO_API const char* CLFCreationDate(CLF classifier);
VARNO_API const char16_t* CLFCreationDateW(CLF classifier);

/* ---- classes ("models") ------------------------------------------------------------------------- */

/* The number of classes; -1 failed. */
VARNO_API int32_t NumCLFModels(CLF classifier);
/* Class index (0..NumCLFModels-1): *name = its name (borrowed; null when it has none) and its
 * advance in the classifier's frame: 1; 0 failed. */
VARNO_API int32_t GetCLFModelData(CLF classifier, int32_t index, const char** name,
                                  int32_t* advanceX, int32_t* advanceY);
VARNO_API int32_t GetCLFModelDataW(CLF classifier, int32_t index, const char16_t** name,
                                   int32_t* advanceX, int32_t* advanceY);
/* Replaces a class's name (null = empty) and its advance in the classifier's frame: 1; 0 failed. */
VARNO_API int32_t SetCLFModelData(CLF classifier, int32_t index, const char* name, int32_t advanceX,
                                  int32_t advanceY);
VARNO_API int32_t SetCLFModelDataW(CLF classifier, int32_t index, const char16_t* name,
                                   int32_t advanceX, int32_t advanceY);

/* ---- files and memory blocks -------------------------------------------------------------------- */
/* A classifier file and a memory block hold the same bytes: a u32 container version (1; 0 for a
 * legacy file) and the classifier's body. Failures of file loads and writes are reported under
 * "LoadCLFFile_native" and "WriteCLFFile_native". A null or empty path is refused (VARNO_E_INVALIDARG); a file that cannot be opened is
 * reported with a message that starts with the fixed text and names the path and the reason. */

/* Reads a classifier file into a new classifier in *classifierOut (caller's): 1; 0 failed. */
VARNO_API int32_t LoadCLFFile(const char* path, CLF* classifierOut);
VARNO_API int32_t LoadCLFFileW(const char16_t* path, CLF* classifierOut);
/* Writes a classifier file (created or truncated), texts as UTF-8: 1; 0 failed. */
VARNO_API int32_t WriteCLFFile(CLF classifier, const char* path);
VARNO_API int32_t WriteCLFFileW(CLF classifier, const char16_t* path);
/* As WriteCLFFile; encoding 0 stores texts in the narrow code page, any other value as UTF-8. */
VARNO_API int32_t WriteCLFFileEx(CLF classifier, const char* path, uint32_t encoding);
VARNO_API int32_t WriteCLFFileExW(CLF classifier, const char16_t* path, uint32_t encoding);
/* The number of bytes CLFToMemory writes; -1 failed. */
VARNO_API int64_t GetCLFSize(CLF classifier);
/* Writes the classifier into the caller's buffer of at least GetCLFSize bytes: 1; 0 failed (a buffer
 * too small is reported with VARNO_E_BUFFER and left untouched). */
VARNO_API int32_t CLFToMemory(CLF classifier, void* buffer, size_t bufferSize);
/* Reads a block written by CLFToMemory into a new classifier in *classifierOut (caller's): 1; 0
 * failed. The leading version word is not looked at; legacy blocks are read from files only. */
VARNO_API int32_t MemoryToCLF(const void* buffer, int32_t bufferSize, CLF* classifierOut);
/* 1 when the classifier was read from a legacy body (and kept through later writes), else 0. */
VARNO_API int32_t IsOldCLF(CLF classifier);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
