// TIFF files through libtiff, in memory; the first image of the file. 8- and 16-bit grey and RGB
// in strips are read sample for sample; everything else libtiff can show (palettes, bilevel, tiles,
// YCbCr, alpha, planar files) is read through its RGBA reader as 8-bit grey or RGB.
//
// libtiff reports through handlers given per file, so a message belongs to the file that raised it
// even with other threads loading at the same time.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ImageFileFormats.h"

namespace zlcimg::files {

namespace {

struct TiffSource {
    const uint8_t* data = nullptr;
    toff_t size = 0;
    toff_t pos = 0;
    char message[256] = {};
};

tsize_t TiffRead(thandle_t h, tdata_t dst, tsize_t n) {
    auto* s = static_cast<TiffSource*>(h);
    if (n <= 0 || s->pos >= s->size) return 0;
    toff_t count = std::min<toff_t>(static_cast<toff_t>(n), s->size - s->pos);
    std::memcpy(dst, s->data + s->pos, count);
    s->pos += count;
    return static_cast<tsize_t>(count);
}

tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }

toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    s->pos = base + offset;  // past the end is allowed; reads there give nothing
    return s->pos;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->size; }
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

int TiffErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* s = static_cast<TiffSource*>(user);
    if (!s->message[0]) std::vsnprintf(s->message, sizeof s->message, fmt, ap);  // the first cause
    return 1;
}

int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffGuard {
    TIFF* tif = nullptr;
    TIFFOpenOptions* options = nullptr;
    ~TiffGuard() {
        if (tif) TIFFClose(tif);
        if (options) TIFFOpenOptionsFree(options);
    }
};

[[noreturn]] void TiffFailure(const TiffSource& source, const char* what) {
    FormatError(std::string("TIFF file: ") + (source.message[0] ? source.message : what));
}

// Every strip or tile must lie inside the file, after the header, and hold data: libtiff makes up
// entries for a table shorter than the image needs and would read the header as pixels.
void CheckStriles(TIFF* tif, const TiffSource& source) {
    uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count == 0) TiffFailure(source, "the image has no data");
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t offset = TIFFGetStrileOffset(tif, i), length = TIFFGetStrileByteCount(tif, i);
        if (length == 0 || offset < 8 || offset > source.size || length > source.size - offset)
            FormatError("TIFF file: image data " + std::to_string(i) + " lies outside the file (truncated?)");
    }
}

// Grey or RGB samples of 8 or 16 bits in strips, one plane per colour sample; extra samples
// (alpha) are dropped.
Raster ReadSamples(TIFF* tif, const TiffSource& source, int width, int height, int spp, int planes, int bits,
                   bool invert) {
    size_t bytes = static_cast<size_t>(bits / 8);
    size_t rowBytes = static_cast<size_t>(width) * spp * bytes;
    if (static_cast<uint64_t>(TIFFScanlineSize64(tif)) != rowBytes) TiffFailure(source, "unsupported pixel layout");
    Raster raster;
    raster.Allocate(planes, width, height, bits);
    Bytes row(spp == 1 ? 0 : rowBytes);
    for (int y = 0; y < height; ++y) {
        if (spp == 1) {  // grey rows go straight into the plane
            if (TIFFReadScanline(tif, raster.Plane(0) + y * rowBytes, static_cast<uint32_t>(y), 0) < 0)
                TiffFailure(source, "cannot read the rows");
            continue;
        }
        if (TIFFReadScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) TiffFailure(source, "cannot read the rows");
        for (int p = 0; p < planes; ++p) {
            uint8_t* dst = raster.Plane(p) + static_cast<size_t>(y) * raster.RowBytes();
            for (int x = 0; x < width; ++x)
                std::memcpy(dst + x * bytes, row.data() + (static_cast<size_t>(x) * spp + p) * bytes, bytes);
        }
    }
    if (invert) {
        for (int p = 0; p < planes; ++p) {
            size_t n = raster.RowBytes() * static_cast<size_t>(height);
            uint8_t* d = raster.Plane(p);
            for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(~d[i]);  // 8 and 16 bit alike
        }
    }
    return raster;
}

// Anything else libtiff can show, as 8-bit grey (for grey photometrics) or RGB.
Raster ReadThroughRgba(TIFF* tif, const TiffSource& source, int width, int height, bool grey) {
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif, reason)) FormatError(std::string("TIFF file: ") + reason);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tif, static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels.data(),
                                   ORIENTATION_TOPLEFT, 1))
        TiffFailure(source, "cannot read the image");
    Raster raster;
    raster.Allocate(grey ? 1 : 3, width, height, 8);
    for (int p = 0; p < raster.planes; ++p) {
        uint8_t* dst = raster.Plane(p);
        int shift = 8 * p;  // R, G, B in the low three bytes
        for (size_t i = 0; i < pixels.size(); ++i) dst[i] = static_cast<uint8_t>(pixels[i] >> shift);
    }
    return raster;
}

}  // namespace

bool LooksLikeTiff(const uint8_t* data, size_t size) {
    return size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)));
}

Raster DecodeTiff(const uint8_t* data, size_t size) {
    TiffSource source;
    source.data = data;
    source.size = size;
    TiffGuard guard;
    guard.options = TIFFOpenOptionsAlloc();
    if (!guard.options) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(guard.options, TiffErrorHandler, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(guard.options, TiffWarningHandler, &source);
    TIFFOpenOptionsSetMaxSingleMemAlloc(guard.options, 256 << 20);  // no strip or table is larger
    guard.tif = TIFFClientOpenExt("memory", "rm", &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                  TiffMap, TiffUnmap, guard.options);
    if (!guard.tif) TiffFailure(source, "not a readable TIFF file");
    TIFF* tif = guard.tif;

    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        TiffFailure(source, "the image size is missing");
    CheckDeclaredSize("TIFF", width, height);
    uint16_t bits = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) TiffFailure(source, "the photometric tag is missing");
    if (format != SAMPLEFORMAT_UINT) FormatError("TIFF file: only unsigned integer samples are supported");

    bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    CheckStriles(tif, source);
    bool plain = (bits == 8 || bits == 16) && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif) &&
                 ((grey && spp <= 2) || (photometric == PHOTOMETRIC_RGB && spp >= 3 && spp <= 4));
    if (plain) {
        return ReadSamples(tif, source, static_cast<int>(width), static_cast<int>(height), spp, grey ? 1 : 3,
                           bits, photometric == PHOTOMETRIC_MINISWHITE);
    }
    return ReadThroughRgba(tif, source, static_cast<int>(width), static_cast<int>(height), grey);
}

}  // namespace zlcimg::files
