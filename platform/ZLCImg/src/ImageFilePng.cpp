// PNG files through libpng, in memory. Grey loads as one plane, colour (and a palette that is not
// all grey) as three; alpha is dropped; 16-bit files give 16-bit planes.
//
// libpng reports errors by longjmp. Every function that calls setjmp below is plain C: no object
// with a destructor lives in it, so a longjmp skips nothing. Buffers are allocated by the C++
// callers between the stages, and the png structures are destroyed by a guard in the caller.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ImageFileFormats.h"

namespace zlcimg::files {

namespace {

struct PngContext {
    const uint8_t* data = nullptr;  // reading: the file
    size_t size = 0;
    size_t pos = 0;
    Bytes* out = nullptr;  // writing: the growing file
    char message[200] = {};
};

void PngError(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep dst, size_t length) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (length > ctx->size - ctx->pos) png_error(png, "truncated file");
    std::memcpy(dst, ctx->data + ctx->pos, length);
    ctx->pos += length;
}

void PngWrite(png_structp png, png_bytep src, size_t length) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        ctx->out->insert(ctx->out->end(), src, src + length);
    } catch (...) {
        failed = true;
    }
    if (failed) png_error(png, "out of memory");  // outside the handler: the exception is finished
}

void PngFlush(png_structp) {}

struct PngInfo {
    png_uint_32 width = 0, height = 0;
    int channels = 0, bitDepth = 0, colourType = 0;
    size_t rowBytes = 0;
    bool greyPalette = false;
};

// Stage 1 of reading: the header and the transformations to 8/16-bit grey or RGB.
bool ReadPngHeader(png_structp png, png_infop info, PngInfo* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, static_cast<png_uint_32>(kMaxSide), static_cast<png_uint_32>(kMaxSide));
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, info);
    int colourType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    out->greyPalette = false;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) && palette) {
            out->greyPalette = true;
            for (int i = 0; i < count; ++i)
                if (palette[i].red != palette[i].green || palette[i].green != palette[i].blue) out->greyPalette = false;
        }
        png_set_palette_to_rgb(png);
    }
    if ((colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colourType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (bitDepth == 16) png_set_swap(png);  // native (little-endian) samples
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->channels = png_get_channels(png, info);
    out->bitDepth = png_get_bit_depth(png, info);
    out->colourType = colourType;
    out->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Stage 2 of reading: all rows into the caller's buffer (interlaced files), or one row (the
// others), then the chunks after the image.
bool ReadPngRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}
bool ReadPngRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}
bool ReadPngEnd(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_end(png, info);
    return true;
}

// Deflate gives at most 1032 bytes per byte of stream, so a file of `size` bytes holds at most
// that much filtered image data: a header that claims more is refused before anything is allocated.
void CheckPngDataFits(const uint8_t* data, size_t size, uint32_t width, uint32_t height) {
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    const int depth = data[24], colourType = data[25];
    const int channels = colourType <= 6 ? kChannels[colourType] : 1;
    const uint64_t rowBits = uint64_t{width} * static_cast<uint64_t>(std::max(channels, 1)) *
                             static_cast<uint64_t>(std::max(depth, 1));
    const uint64_t filtered = (rowBits / 8 + 1) * height;  // never more than the file needs
    if (filtered / 1032 > size) FormatError("PNG file: the declared size needs more data than the file holds");
}

bool WritePng(png_structp png, png_infop info, const PngInfo* layout, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, layout->width, layout->height, layout->bitDepth, layout->colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);  // most of level 6's size at a fraction of its time
    png_write_info(png, info);
    if (layout->bitDepth == 16) png_set_swap(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

struct PngReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct PngWriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteGuard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

std::vector<png_bytep> RowPointers(uint8_t* base, size_t rowBytes, size_t height) {
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < height; ++y) rows[y] = base + y * rowBytes;
    return rows;
}

}  // namespace

bool LooksLikePng(const uint8_t* data, size_t size) { return size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

Raster DecodePng(const uint8_t* data, size_t size) {
    // The size in IHDR is refused with a plain message before libpng sees it.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        auto big32 = [](const uint8_t* p) {
            return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                   static_cast<uint32_t>(p[2]) << 8 | p[3];
        };
        CheckDeclaredSize("PNG", big32(data + 16), big32(data + 20));
        if (size >= 26) CheckPngDataFits(data, size, big32(data + 16), big32(data + 20));
    }
    PngContext ctx;
    ctx.data = data;
    ctx.size = size;
    PngReadGuard guard;
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
    if (!guard.png) throw std::bad_alloc();
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info) throw std::bad_alloc();
    png_set_read_fn(guard.png, &ctx, PngRead);

    PngInfo layout;
    if (!ReadPngHeader(guard.png, guard.info, &layout)) FormatError(std::string("PNG file: ") + ctx.message);
    CheckDeclaredSize("PNG", layout.width, layout.height);
    int bytes = layout.bitDepth / 8;
    if ((layout.channels != 1 && layout.channels != 3) || (layout.bitDepth != 8 && layout.bitDepth != 16) ||
        layout.rowBytes != static_cast<size_t>(layout.width) * layout.channels * bytes) {
        FormatError("PNG file: unsupported pixel layout");
    }

    Bytes interleaved;
    if (png_get_interlace_type(guard.png, guard.info) != PNG_INTERLACE_NONE) {
        interleaved.resize(layout.rowBytes * layout.height);
        std::vector<png_bytep> rows = RowPointers(interleaved.data(), layout.rowBytes, layout.height);
        if (!ReadPngRows(guard.png, rows.data())) FormatError(std::string("PNG file: ") + ctx.message);
    } else {
        // Row by row, the buffer growing only as rows arrive: a file that claims more than it holds
        // fails before the whole image is allocated.
        for (png_uint_32 y = 0; y < layout.height; ++y) {
            interleaved.resize(interleaved.size() + layout.rowBytes);
            if (!ReadPngRow(guard.png, interleaved.data() + interleaved.size() - layout.rowBytes))
                FormatError(std::string("PNG file: ") + ctx.message);
        }
    }
    if (!ReadPngEnd(guard.png, guard.info)) FormatError(std::string("PNG file: ") + ctx.message);

    int planes = layout.channels == 3 && !layout.greyPalette ? 3 : 1;
    Raster raster;
    raster.Allocate(planes, static_cast<int>(layout.width), static_cast<int>(layout.height), layout.bitDepth);
    size_t pixels = static_cast<size_t>(layout.width) * layout.height;
    size_t step = static_cast<size_t>(layout.channels);
    for (int p = 0; p < planes; ++p) {
        if (bytes == 1) {
            uint8_t* dst = raster.Plane(p);
            const uint8_t* src = interleaved.data() + p;
            for (size_t i = 0; i < pixels; ++i) dst[i] = src[i * step];
        } else {
            uint16_t* dst = raster.Plane16(p);
            const uint8_t* src = interleaved.data() + 2 * p;
            for (size_t i = 0; i < pixels; ++i) std::memcpy(dst + i, src + 2 * i * step, 2);
        }
    }
    return raster;
}

Bytes EncodePng(const Raster& raster) {
    PngInfo layout;
    layout.width = static_cast<png_uint_32>(raster.width);
    layout.height = static_cast<png_uint_32>(raster.height);
    layout.bitDepth = raster.bits;
    layout.channels = raster.planes;
    layout.colourType = raster.planes == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    size_t bytes = static_cast<size_t>(raster.bits / 8);
    layout.rowBytes = static_cast<size_t>(raster.width) * raster.planes * bytes;

    Bytes interleaved(layout.rowBytes * layout.height);
    size_t pixels = static_cast<size_t>(raster.width) * raster.height;
    size_t step = static_cast<size_t>(raster.planes) * bytes;
    for (int p = 0; p < raster.planes; ++p) {
        const uint8_t* src = raster.Plane(p);
        uint8_t* dst = interleaved.data() + p * bytes;
        if (bytes == 1) {
            for (size_t i = 0; i < pixels; ++i) dst[i * step] = src[i];
        } else {
            for (size_t i = 0; i < pixels; ++i) std::memcpy(dst + i * step, src + 2 * i, 2);
        }
    }
    std::vector<png_bytep> rows = RowPointers(interleaved.data(), layout.rowBytes, layout.height);

    Bytes out;
    PngContext ctx;
    ctx.out = &out;
    PngWriteGuard guard;
    guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
    if (!guard.png) throw std::bad_alloc();
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info) throw std::bad_alloc();
    png_set_write_fn(guard.png, &ctx, PngWrite, PngFlush);
    if (!WritePng(guard.png, guard.info, &layout, rows.data()))
        throw FileError(ZLC_E_FAIL, std::string("PNG encoder: ") + ctx.message);
    return out;
}

}  // namespace zlcimg::files
