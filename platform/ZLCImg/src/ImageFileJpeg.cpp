// JPEG files through libjpeg, in memory. Grey loads as one plane, every other colour space as three
// (RGB); CMYK is refused. The EXIF orientation is applied, so the image stands as the camera saw it.
//
// libjpeg reports fatal errors through error_exit, which must not return: it longjmps back. As in
// the PNG reader, every function that calls setjmp is plain C with no destructors in it; buffers
// are allocated by the C++ caller between the stages and the decompressor is destroyed by a guard.
// A file that ends early or holds corrupt entropy-coded data makes libjpeg warn and fill in grey;
// those warnings are refusals here, so a damaged photo never loads as a half-grey image.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstring>
#include <new>
#include <string>

#include "ImageFileFormats.h"

#include <jpeglib.h>
#include <jerror.h>

namespace zlcimg::files {

namespace {

// Progressive files may hold any number of scans, each a pass over the whole image: a small file
// could keep the decoder busy for hours. Real encoders write at most a few dozen.
constexpr int kMaxScans = 200;

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Warnings that mean the pixels are not what was written end the decoding like errors.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
        code == JWRN_MUST_RESYNC || code == JWRN_ARITH_BAD_CODE || code == JWRN_BOGUS_PROGRESSION ||
        code == JWRN_NOT_SEQUENTIAL) {
        JpegErrorExit(cinfo);
    }
}

void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<JpegError*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
        longjmp(err->jump, 1);
    }
}

bool CreateJpeg(j_decompress_ptr cinfo, JpegError* err) {
    if (setjmp(err->jump)) return false;
    jpeg_create_decompress(cinfo);
    return true;
}

struct JpegHeader {
    unsigned width = 0, height = 0;
    int components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
};

// Stage 1: the header, markers kept for the EXIF block; the output colour space chosen.
bool ReadJpegHeader(j_decompress_ptr cinfo, JpegError* err, const uint8_t* data, size_t size,
                    JpegHeader* out) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(cinfo, TRUE);
    out->width = cinfo->image_width;
    out->height = cinfo->image_height;
    out->space = cinfo->jpeg_color_space;
    return true;
}

bool StartJpeg(j_decompress_ptr cinfo, JpegError* err, JpegHeader* out) {
    if (setjmp(err->jump)) return false;
    cinfo->out_color_space = out->space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(cinfo);
    out->components = cinfo->output_components;
    out->width = cinfo->output_width;
    out->height = cinfo->output_height;
    return true;
}

// Stage 2: every row into the caller's buffer.
bool ReadJpegRows(j_decompress_ptr cinfo, JpegError* err, uint8_t* base, size_t rowBytes) {
    if (setjmp(err->jump)) return false;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = base + static_cast<size_t>(cinfo->output_scanline) * rowBytes;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

struct JpegGuard {
    jpeg_decompress_struct cinfo {};
    bool created = false;
    ~JpegGuard() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

uint32_t Get16(const uint8_t* p, bool little) {
    return little ? static_cast<uint32_t>(p[0] | p[1] << 8) : static_cast<uint32_t>(p[0] << 8 | p[1]);
}

uint32_t Get32(const uint8_t* p, bool little) {
    return little ? Get16(p, true) | Get16(p + 2, true) << 16 : Get16(p, false) << 16 | Get16(p + 2, false);
}

// The orientation tag (0x0112) of the first image directory of an EXIF block; 1 when absent or
// unreadable (a damaged EXIF block does not make the photo unreadable).
int ExifOrientation(const uint8_t* data, size_t size) {
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* tiff = data + 6;
    size_t n = size - 6;
    bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    if (Get16(tiff + 2, little) != 42) return 1;
    uint32_t ifd = Get32(tiff + 4, little);
    if (ifd > n || n - ifd < 2) return 1;
    uint32_t count = Get16(tiff + ifd, little);
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = ifd + 2 + static_cast<size_t>(i) * 12;
        if (at + 12 > n) return 1;
        if (Get16(tiff + at, little) == 0x0112 && Get16(tiff + at + 2, little) == 3) {
            uint32_t value = Get16(tiff + at + 8, little);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

}  // namespace

bool LooksLikeJpeg(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

Raster DecodeJpeg(const uint8_t* data, size_t size) {
    JpegGuard guard;
    JpegError err;
    guard.cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.emit_message = JpegEmitMessage;
    jpeg_progress_mgr progress {};
    progress.progress_monitor = JpegProgress;
    if (!CreateJpeg(&guard.cinfo, &err)) throw std::bad_alloc();
    guard.created = true;
    guard.cinfo.progress = &progress;

    JpegHeader header;
    if (!ReadJpegHeader(&guard.cinfo, &err, data, size, &header)) FormatError(std::string("JPEG file: ") + err.message);
    CheckDeclaredSize("JPEG", header.width, header.height);
    if (header.space == JCS_CMYK || header.space == JCS_YCCK) FormatError("JPEG file: CMYK images are not supported");
    int orientation = 1;
    for (jpeg_saved_marker_ptr m = guard.cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            orientation = ExifOrientation(m->data, m->data_length);
            break;
        }
    }
    if (!StartJpeg(&guard.cinfo, &err, &header)) FormatError(std::string("JPEG file: ") + err.message);
    if (header.components != 1 && header.components != 3) FormatError("JPEG file: unsupported pixel layout");

    size_t rowBytes = static_cast<size_t>(header.width) * header.components;
    Bytes interleaved(rowBytes * header.height);
    if (!ReadJpegRows(&guard.cinfo, &err, interleaved.data(), rowBytes))
        FormatError(std::string("JPEG file: ") + err.message);

    Raster raster;
    raster.Allocate(header.components, static_cast<int>(header.width), static_cast<int>(header.height), 8);
    size_t pixels = static_cast<size_t>(header.width) * header.height;
    size_t step = static_cast<size_t>(header.components);
    for (int p = 0; p < raster.planes; ++p) {
        uint8_t* dst = raster.Plane(p);
        const uint8_t* src = interleaved.data() + p;
        for (size_t i = 0; i < pixels; ++i) dst[i] = src[i * step];
    }
    return Orient(std::move(raster), orientation);
}

}  // namespace zlcimg::files
