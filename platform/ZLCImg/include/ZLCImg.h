/* ZLCImg: the image library.
 *
 * Images are objects of the object library (VUVido) that answer the image interface
 * (QueryObject(image, VUV_IMAGE_INTERFACE_ID)). An image has 1 to 255 planes of one size, each
 * 8 or 16 bits per pixel, a coordinate system (origin and 2x2 matrix) and an overlay flag.
 *
 * Shared rules:
 *  - Functions returning int return 1 on success and 0 on failure; a failure sets the calling
 *    thread's last error (code, message, function name), read with GetLastError*. A successful
 *    call does not clear it.
 *  - Every IMG written to an out argument is a new reference owned by the caller: give it back
 *    with ReleaseHandle. Out arguments are written only on success.
 *  - A coordinate system is an origin o and a matrix M; a point c in image coordinates lies at the
 *    pixel position o + M.c. The default is o = (0, 0), M = identity.
 *  - Areas are three points P0, P1, P2 (a parallelogram: P0-P1 one scan line, P0-P2 the direction
 *    from line to line).
 *  - An overlay-capable image reserves bit 0 of every 8-bit pixel as the mark of a don't-care pixel.
 */
#ifndef ZLCIMG_H
#define ZLCIMG_H

#include <stddef.h>
#include <stdint.h>

#include "VUVido.h"

#if defined(ZLCIMG_BUILDING)
#define ZLCIMG_API __attribute__((visibility("default")))
#else
#define ZLCIMG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An image handle (an object of the object library). */
typedef void* IMG;

/* Plane data types: the value is the number of bits per pixel. */
#define ZLC_TYPE_U8 8
#define ZLC_TYPE_U16 16

/* Error codes set by the image library itself. The codes it shares with the object library are
 * that library's codes under the image library's names. */
#define ZLC_E_FAIL VUV_E_FAIL
#define ZLC_E_INVALIDARG VUV_E_INVALIDARG
#define ZLC_E_FILE ((int32_t)0x80000003)
#define ZLC_E_OUTOFMEMORY VUV_E_OUTOFMEMORY
#define ZLC_E_PLANE ((int32_t)0x80000006)
#define ZLC_E_NOTIMAGE VUV_E_HANDLE
#define ZLC_E_EXPIRED ((int32_t)0x80000011)
#define ZLC_E_STATE ((int32_t)0x80000013)
#define ZLC_E_NOT8BIT ((int32_t)0x8000001c)
#define ZLC_E_FORMAT ((int32_t)0x80000020)
#define ZLC_E_BUFFER ((int32_t)0x8000002b)

typedef struct ZLCMatrix {
    double a11, a12, a21, a22;
} ZLCMatrix;

typedef struct ZLCCoordinateSystem {
    double originX, originY;
    ZLCMatrix matrix;
} ZLCCoordinateSystem;

typedef struct ZLCArea {
    double p0x, p0y, p1x, p1y, p2x, p2y;
} ZLCArea;

/* The map used by BoundingRectangle: a coordinate system applied to the area's points. */
typedef struct ZLCCoordinateMap {
    ZLCCoordinateSystem system;
} ZLCCoordinateMap;

/* One entry of a plane's access table: pixel (x, y) is the byte at
 * base + table[x].xOffset + table[y].yOffset. Tables are valid for indices -8 .. size+7, where
 * size = max(width, height); an entry outside the image repeats the nearest border entry, so
 * kernels that reach past an edge read the replicated border pixel. */
typedef struct ZLCAccessEntry {
    int64_t xOffset, yOffset;
} ZLCAccessEntry;

#define ZLC_ACCESS_GUARD 8

/* ---- errors ---------------------------------------------------------------------------------- */

/* Sets the calling thread's last error. Null texts count as empty. */
ZLCIMG_API void ReportError(int32_t code, const char* message, const char* functionName);
/* Sets the last error with the library's own text for the code. */
ZLCIMG_API void ReportErrorCode(int32_t code, const char* functionName);
/* The text ReportErrorCode uses for a code (borrowed, static). */
ZLCIMG_API const char* ErrorCodeText(int32_t code);
/* The last error of the calling thread; 0 and "" when none. Texts are borrowed, valid until the
 * thread's next report. The getters never change the last error. */
ZLCIMG_API int32_t GetLastErrorCode(void);
ZLCIMG_API const char* GetLastErrorMessage(void);
ZLCIMG_API const char* GetLastErrorFunction(void);
ZLCIMG_API void ClearLastError(void);

/* ---- handles and properties ------------------------------------------------------------------- */

/* 1 when the handle is a live image, else 0. No report. */
ZLCIMG_API int32_t IsImage(IMG image);
/* 1 when every plane is 8 bits per pixel, else 0 (also for a non-image). */
ZLCIMG_API int32_t ImageIs8Bit(IMG image);
/* Width, height, planes; 0 for a non-image. */
ZLCIMG_API uint32_t ImageWidth(IMG image);
ZLCIMG_API uint32_t ImageHeight(IMG image);
ZLCIMG_API uint32_t ImageDimension(IMG image);
/* Bits per pixel of a plane (8 or 16); 0 on failure. */
ZLCIMG_API int32_t ImagePlaneBits(IMG image, int32_t plane);

/* Adds a strong reference to any live object of the object library: 1, else 0. */
ZLCIMG_API int32_t ShareHandle(void* handle);
/* Releases one strong reference of *handleVar and sets *handleVar to null: 1. 0 (nothing changed)
 * when *handleVar is not a live object. A null variable or a null *handleVar is harmless (0). */
ZLCIMG_API int32_t ReleaseHandle(void** handleVar);

/* ---- creation and copies ---------------------------------------------------------------------- */

/* A new image, 1 to 255 planes, 8 or 16 bits per pixel, zero-filled, default coordinate system. */
ZLCIMG_API int32_t CreateImage(int32_t planes, int32_t width, int32_t height, int32_t bitsPerPixel,
                               IMG* out);
/* A new zero-filled image with the source's planes and data types; width/height 0 take the
 * source's; reserved must be 0. Default coordinate system, no overlay flag. */
ZLCIMG_API int32_t CreateCompatibleImage(IMG source, int32_t width, int32_t height, int32_t reserved,
                                         IMG* out);
/* Copies of pixels, coordinate system and overlay flag (two names, one meaning). */
ZLCIMG_API int32_t CreateImageDuplicate(IMG source, IMG* out);
ZLCIMG_API int32_t CreateImageCopy(IMG source, IMG* out);
/* A one-plane image of one plane of the source, with its coordinate system and overlay flag. */
ZLCIMG_API int32_t CreateImageFromPlane(IMG source, int32_t plane, IMG* out);
/* The planes of a followed by those of b (same size and data type); a's coordinate system;
 * overlay flag when a is an overlay image. */
ZLCIMG_API int32_t CombineImagePlanes(IMG a, IMG b, IMG* out);
/* Per-pixel minimum and maximum over all planes of an 8-bit image, as one-plane images with the
 * source's coordinate system and overlay flag. */
ZLCIMG_API int32_t PlaneMinMaxImages(IMG source, IMG* minOut, IMG* maxOut);
/* Output plane i = sum_j weights[i * inputPlanes + j] * input plane j + offsets[i] (offsets may be
 * null), rounded to nearest and clamped to 0..255 (8-bit input). For an overlay input the result
 * is overlay-capable: bit 0 of a result pixel is set only where the same pixel is marked in every
 * input plane with a nonzero weight. Coordinate system copied. */
ZLCIMG_API int32_t LinearPlaneCombination(IMG source, int32_t outputPlanes, const double* weights,
                                          const double* offsets, IMG* out);

/* ---- overlay images --------------------------------------------------------------------------- */

/* 1 when the image is overlay-capable (pixel bit 0 marks don't-care pixels), else 0. */
ZLCIMG_API int32_t IsOverlayImage(IMG image);
/* A copy of an 8-bit image with bit 0 cleared everywhere and the overlay flag set. */
ZLCIMG_API int32_t CreateOverlayImage(IMG source, IMG* out);

/* ---- coordinate systems and areas ------------------------------------------------------------- */

ZLCIMG_API ZLCCoordinateSystem DefaultCoordinateSystem(void);
ZLCIMG_API ZLCMatrix MakeMatrix(double a11, double a12, double a21, double a22);
/* P0 = (left, top), P1 = (right, top), P2 = (left, bottom). */
ZLCIMG_API ZLCArea MakeRectArea(double left, double top, double right, double bottom);
/* 1 when origin is (0, 0) and the matrix is the identity. */
ZLCIMG_API int32_t IsIdentityCoordinateSystem(const ZLCCoordinateSystem* system);
ZLCIMG_API int32_t GetImageCoordinateSystem(IMG image, ZLCCoordinateSystem* out);
ZLCIMG_API int32_t SetImageCoordinateSystem(IMG image, const ZLCCoordinateSystem* system);
/* Gives `to` the coordinate system of `from`. */
ZLCIMG_API int32_t CopyImageCoordinateSystem(IMG from, IMG to);
ZLCIMG_API int32_t GetImageOrigin(IMG image, double* x, double* y);
ZLCIMG_API int32_t SetImageOrigin(IMG image, double x, double y);
/* o + M.c. */
ZLCIMG_API void TransformPoint(const ZLCCoordinateSystem* system, double x, double y, double* outX,
                               double* outY);
/* M.v. */
ZLCIMG_API void TransformVector(const ZLCMatrix* matrix, double x, double y, double* outX,
                                double* outY);
/* Each point mapped by o + M.c of the image's system (AreaToPixelArea and MapAreaToPixels are one
 * function under two names); MapRelativeAreaToPixels maps by M.c alone. */
ZLCIMG_API int32_t AreaToPixelArea(IMG image, const ZLCArea* in, ZLCArea* out);
ZLCIMG_API int32_t MapAreaToPixels(IMG image, const ZLCArea* in, ZLCArea* out);
ZLCIMG_API int32_t MapRelativeAreaToPixels(IMG image, const ZLCArea* in, ZLCArea* out);
/* The area of all pixels, (0, 0) to (width - 1, height - 1), in the image's coordinates. */
ZLCIMG_API int32_t FullImageArea(IMG image, ZLCArea* out);

/* Looked up by name (dlsym) by the recognition library. */
/* Bytes per pixel of a data type: 1 for ZLC_TYPE_U8, 2 for ZLC_TYPE_U16, 0 otherwise. */
ZLCIMG_API int32_t BytesPerPixel(int32_t dataType);
/* Sets the map to the default coordinate system. */
ZLCIMG_API void InitCoordinateMap(ZLCCoordinateMap* map);
/* The axis-parallel box (left, top, right, bottom) of the four corners P0, P1, P2, P1 + P2 - P0
 * mapped through the map. Returns 1; 0 on a null argument. */
ZLCIMG_API int32_t BoundingRectangle(const ZLCArea* area, const ZLCCoordinateMap* map,
                                     double* box);

/* ---- derived images --------------------------------------------------------------------------- */

/* An image of the pixels of an area (in image coordinates) of the source: the pixels that hold the
 * corners of the bounding box of the area mapped to pixels (nearest pixel, halves up), so a window
 * of integral extent gives the same size at every sub-pixel position. Its origin is the pixel that
 * holds the source's origin, its matrix the source's. Pixels outside the source are overlay-marked (1) in an
 * overlay-capable source and 0 otherwise. */
ZLCIMG_API int32_t CreateImageFromAreaView(IMG source, const ZLCArea* area, IMG* out);
/* Resamples (bilinear) the image under the matrix about its origin into the bounding box of the
 * transformed pixels. Result system: origin = the pixel holding the source's origin, matrix = the
 * given one, so TransformPoint of the result's system maps a source position to its new pixel.
 * Uncovered pixels are overlay-marked in an overlay-capable result (when the source is one), 0
 * otherwise. 8-bit images only. */
ZLCIMG_API int32_t CreateTransformedImage(IMG source, const ZLCMatrix* matrix, IMG* out);

/* ---- pixels ----------------------------------------------------------------------------------- */

/* The value at (x, y) of a plane; -1 outside the image or on failure (no report). */
ZLCIMG_API int32_t PixelValue(IMG image, int32_t plane, int32_t x, int32_t y);
ZLCIMG_API int32_t ReadPixel(IMG image, int32_t plane, int32_t x, int32_t y, int32_t* value);
/* The value must fit the plane (0..255 or 0..65535). */
ZLCIMG_API int32_t WritePixel(IMG image, int32_t plane, int32_t x, int32_t y, int32_t value);
/* Whole-plane copies: rows of width * bytes per pixel bytes, stride bytes apart (stride may be
 * larger than a row; it may not be smaller). */
ZLCIMG_API int32_t ImagePlaneToBuffer(IMG image, int32_t plane, void* dst, int64_t dstStride);
ZLCIMG_API int32_t ImagePlaneFromBuffer(IMG image, int32_t plane, const void* src,
                                        int64_t srcStride);

/* ---- serialised form -------------------------------------------------------------------------- */

/* Bytes ImageToMemory writes for the image; -1 on failure. */
ZLCIMG_API int64_t SerializedImageSize(IMG image);
/* Writes the serialised form; fails (ZLC_E_BUFFER) when size is below SerializedImageSize. */
ZLCIMG_API int32_t ImageToMemory(IMG image, void* buffer, int64_t size);
/* Builds an image from a serialised form of exactly or at least its size; refuses corrupt or
 * truncated input (ZLC_E_FORMAT) without reading outside the buffer. */
ZLCIMG_API int32_t ImageFromMemory(const void* buffer, int64_t size, IMG* out);

/* ---- files ------------------------------------------------------------------------------------ */

/* PNG, PGM/PPM (8 and 16 bit, binary and ASCII), BMP (8-bit grey/palette, 24 and 32 bit), JPEG
 * (8 bit; its EXIF orientation applied, so the image stands upright; CMYK refused) and TIFF (the first
 * image; 8- and 16-bit grey and RGB sample for sample, other kinds as 8-bit grey or RGB). A colour
 * file loads as three planes; alpha is dropped. Corrupt or truncated files fail with ZLC_E_FORMAT, a missing file
 * with ZLC_E_FILE. */
ZLCIMG_API int32_t LoadImageFile(const char* path, IMG* out);
/* As LoadImageFile, from the bytes of an image file held in memory (an image embedded in a document,
 * an upload); the bytes are only read. */
ZLCIMG_API int32_t LoadImageFileMemory(const void* data, int64_t size, IMG* out);
/* Format from the extension (.png, .pgm, .ppm, .pnm, .bmp): one plane as grey, three as colour. */
ZLCIMG_API int32_t WriteImageFile(IMG image, const char* path);

#ifdef __cplusplus
} /* extern "C" */

/* The image interface (QueryObject(image, VUV_IMAGE_INTERFACE_ID)): five operations in slot order.
 * Statuses are >= 0 on success. The interface is borrowed: valid while a reference to the image is
 * held. */
class IZLCImage {
public:
    virtual int32_t GetDimensions(int32_t* planes, int32_t* width, int32_t* height) = 0;
    virtual int32_t GetDataType(int32_t plane, int32_t* dataType) = 0;
    /* base: address of pixel (0, 0); table: entry 0 of the access table (see ZLCAccessEntry). */
    virtual int32_t GetPlaneAccess(int32_t plane, uint8_t** base, const ZLCAccessEntry** table) = 0;
    virtual int32_t GetCoordinateSystem(ZLCCoordinateSystem* out) = 0;
    virtual int32_t SetCoordinateSystem(const ZLCCoordinateSystem* system) = 0;

protected:
    ~IZLCImage() = default;
};
#endif

#endif /* ZLCIMG_H */
