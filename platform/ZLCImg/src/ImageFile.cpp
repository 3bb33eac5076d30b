// LoadImageFile and WriteImageFile: file I/O, choice of format, and the bridge between a decoded
// Raster and an image (through the public image API only).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ImageFileFormats.h"
#include "ZLCImg.h"

namespace zlcimg::files {

// Decoders call this with the header's claimed size before allocating. The pixel product is formed
// in 64 bits, and sizes below 1 on either side are refused.
void CheckDeclaredSize(const char* format, int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        width * height > kMaxPixels) {
        FormatError(std::string(format) + " file: image size " + std::to_string(width) + " x " +
                    std::to_string(height) + " is out of range (1 to " + std::to_string(kMaxSide) +
                    " per side, at most " + std::to_string(kMaxPixels) + " pixels)");
    }
}

void Raster::Allocate(int planeCount, int w, int h, int bitsPerPixel) {
    planes = planeCount;
    width = w;
    height = h;
    bits = bitsPerPixel;
    // Every plane gets RowBytes() * h zero bytes, and any earlier planes are replaced.
    data.assign(static_cast<size_t>(planeCount), std::vector<uint8_t>(RowBytes() * static_cast<size_t>(h)));
}

namespace {

// The image library's last error, re-raised under the file function's name.
[[noreturn]] void RethrowLastError() {
    // This is called right after a failed library call, whose code and text it reads. If no code
    // is recorded, it falls back to a generic ZLC_E_FAIL.
    const char* message = GetLastErrorMessage();
    int32_t code = GetLastErrorCode();
    if (code == 0) throw FileError(ZLC_E_FAIL, "the image could not be accessed");
    throw FileError(code, message ? message : "");
}

std::string SystemReason(int err) { return err ? std::strerror(err) : "unknown reason"; }

// Directories are refused explicitly, since fopen can open them. The file is read in 64 KiB chunks
// until a short read. Reading stops with a format error once more than 8 GiB (1 << 33 bytes) has
// come in, so the buffer exceeds the limit by at most one chunk.
Bytes ReadFileBytes(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        throw FileError(ZLC_E_FILE, std::string("cannot open '") + path + "': " + SystemReason(errno));
    }
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        throw FileError(ZLC_E_FILE, std::string("cannot read '") + path + "': it is a directory");
    }
    // No readable image is larger than this; a device that never ends is not read for ever.
    constexpr size_t kMaxFileBytes = size_t{1} << 33;
    Bytes bytes;
    try {
        // The size is reserved only for regular files with a known size, capped at the limit, so a
        // large stat size cannot force a huge allocation.
        if (S_ISREG(info.st_mode) && info.st_size > 0)
            bytes.reserve(std::min(static_cast<size_t>(info.st_size), kMaxFileBytes));
        uint8_t chunk[65536];
        for (;;) {
            size_t n = std::fread(chunk, 1, sizeof chunk, file);
            bytes.insert(bytes.end(), chunk, chunk + n);
            if (n < sizeof chunk) break;
            if (bytes.size() > kMaxFileBytes) FormatError("file is too large to be an image");
        }
    } catch (...) {
        std::fclose(file);
        throw;
    }
    // A short read can mean end of file or an error; ferror tells them apart. errno is saved
    // before fclose, which may change it.
    bool failed = std::ferror(file) != 0;
    int err = errno;
    std::fclose(file);
    if (failed) throw FileError(ZLC_E_FILE, std::string("cannot read '") + path + "': " + SystemReason(err));
    return bytes;
}

void WriteFileBytes(const char* path, const Bytes& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        throw FileError(ZLC_E_FILE, std::string("cannot create '") + path + "': " + SystemReason(errno));
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int err = ok ? 0 : errno;
    // A failing fclose also counts, since buffered data is written there. The first failure's
    // errno is kept.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::remove(path);  // no half-written image is left behind
        throw FileError(ZLC_E_FILE, std::string("cannot write '") + path + "': " + SystemReason(err));
    }
}

// The first matching signature decides the format. If that decoder fails, its error is final and
// no other format is tried. Empty input is refused before any probe runs.
Raster DecodeAny(const uint8_t* data, size_t size) {
    if (size == 0) FormatError("the file is empty");
    if (LooksLikePng(data, size)) return DecodePng(data, size);
    if (LooksLikeBmp(data, size)) return DecodeBmp(data, size);
    if (LooksLikePnm(data, size)) return DecodePnm(data, size);
    if (LooksLikeJpeg(data, size)) return DecodeJpeg(data, size);
    if (LooksLikeTiff(data, size)) return DecodeTiff(data, size);
    FormatError("unknown image file format (neither PNG, PGM/PPM, BMP, JPEG nor TIFF)");
}

// Releases the image unless the load succeeded.
struct ImageGuard {
    IMG img = nullptr;
    // The image is released only if guard.img still holds it. Success paths clear the field to
    // hand ownership to the caller.
    ~ImageGuard() {
        if (img) ReleaseHandle(&img);
    }
};

// The image is created with the raster's planes, size and bits, and each plane is filled from the
// raster with RowBytes() as its row stride. On any failure the guard releases the partly filled
// image.
IMG RasterToImage(const Raster& raster) {
    ImageGuard guard;
    if (!CreateImage(raster.planes, raster.width, raster.height, raster.bits, &guard.img)) RethrowLastError();
    for (int p = 0; p < raster.planes; ++p) {
        if (!ImagePlaneFromBuffer(guard.img, p, raster.Plane(p), static_cast<int64_t>(raster.RowBytes())))
            RethrowLastError();
    }
    IMG img = guard.img;
    guard.img = nullptr;
    return img;
}

// Only images of 1 or 3 planes of one bit depth are accepted. A depth other than 8 or 16 is
// reported through the library's last error, or as ZLC_E_FAIL when none is recorded.
Raster ImageToRaster(IMG image) {
    if (!IsImage(image)) throw FileError(ZLC_E_NOTIMAGE, "the handle is not an image");
    uint32_t planes = ImageDimension(image);
    if (planes != 1 && planes != 3) {
        throw FileError(ZLC_E_INVALIDARG, "only images of one plane (grey) or three planes (colour) can be "
                                          "written; this one has " + std::to_string(planes));
    }
    int bits = ImagePlaneBits(image, 0);
    for (uint32_t p = 1; p < planes; ++p) {
        if (ImagePlaneBits(image, static_cast<int32_t>(p)) != bits)
            throw FileError(ZLC_E_INVALIDARG, "the planes of a colour image must have one data type");
    }
    if (bits != 8 && bits != 16) RethrowLastError();
    Raster raster;
    raster.Allocate(static_cast<int>(planes), static_cast<int>(ImageWidth(image)),
                    static_cast<int>(ImageHeight(image)), bits);
    for (int p = 0; p < raster.planes; ++p) {
        if (!ImagePlaneToBuffer(image, p, raster.Plane(p), static_cast<int64_t>(raster.RowBytes())))
            RethrowLastError();
    }
    return raster;
}

enum class FileKind { Png, Pgm, Ppm, Pnm, Bmp };

// The extension is the text after the last dot that follows the last '/'. It is lowercased in
// ASCII, so "Photo.PNG" gives png and "dir.v2/file" has no extension. Only these five kinds can be
// written, though JPEG and TIFF can be read.
FileKind KindFromExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        throw FileError(ZLC_E_INVALIDARG, "the file name '" + path +
                                              "' has no extension (.png, .pgm, .ppm, .pnm or .bmp)");
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "png") return FileKind::Png;
    if (ext == "pgm") return FileKind::Pgm;
    if (ext == "ppm") return FileKind::Ppm;
    if (ext == "pnm") return FileKind::Pnm;
    if (ext == "bmp") return FileKind::Bmp;
    throw FileError(ZLC_E_INVALIDARG, "unknown image file extension '." + ext +
                                          "' (use .png, .pgm, .ppm, .pnm or .bmp)");
}

Bytes Encode(FileKind kind, const Raster& raster) {
    // PGM needs one plane and PPM three; PNM takes either. BMP is refused for 16-bit rasters.
    switch (kind) {
    case FileKind::Png:
        return EncodePng(raster);
    case FileKind::Pgm:
        if (raster.planes != 1)
            throw FileError(ZLC_E_INVALIDARG, "a PGM file holds one plane; use .ppm or .pnm for colour");
        return EncodePnm(raster);
    case FileKind::Ppm:
        if (raster.planes != 3)
            throw FileError(ZLC_E_INVALIDARG, "a PPM file holds three planes; use .pgm or .pnm for grey");
        return EncodePnm(raster);
    case FileKind::Pnm:
        return EncodePnm(raster);
    case FileKind::Bmp:
        if (raster.bits != 8) throw FileError(ZLC_E_NOT8BIT, "BMP files hold 8-bit planes only");
        return EncodeBmp(raster);
    }
    throw FileError(ZLC_E_FAIL, "unknown file kind");
}

// Runs one export body and turns every failure into the caller's last error.
template <class Body>
int32_t RunFileExport(const char* functionName, Body&& body) {
    // FileError is caught first so its own code and text are kept. Other standard exceptions
    // become ZLC_E_FAIL with their text. The function returns 1 after the body completes and 0
    // after reporting.
    try {
        body();
        return 1;
    } catch (const FileError& e) {
        ReportError(e.code(), e.what(), functionName);
    } catch (const std::bad_alloc&) {
        ReportErrorCode(ZLC_E_OUTOFMEMORY, functionName);
    } catch (const std::exception& e) {
        ReportError(ZLC_E_FAIL, e.what(), functionName);
    } catch (...) {
        ReportErrorCode(ZLC_E_FAIL, functionName);
    }
    return 0;
}

}  // namespace
}  // namespace zlcimg::files

using namespace zlcimg::files;

// *out is written only after reading, decoding and conversion have all succeeded, so on failure it
// is left as it was.
extern "C" ZLCIMG_API int32_t LoadImageFile(const char* path, IMG* out) {
    return RunFileExport("LoadImageFile", [&] {
        if (!path || !*path) throw FileError(ZLC_E_INVALIDARG, "the path is empty");
        if (!out) throw FileError(ZLC_E_INVALIDARG, "the output argument is null");
        Bytes bytes = ReadFileBytes(path);
        Raster raster = DecodeAny(bytes.data(), bytes.size());
        *out = RasterToImage(raster);
    });
}

extern "C" ZLCIMG_API int32_t LoadImageFileMemory(const void* data, int64_t size, IMG* out) {
    return RunFileExport("LoadImageFileMemory", [&] {
        if (!out) throw FileError(ZLC_E_INVALIDARG, "the output argument is null");
        // A null buffer with size 0 passes this check, and DecodeAny then reports an empty file.
        if (size < 0 || (!data && size > 0)) throw FileError(ZLC_E_INVALIDARG, "the buffer is null or its size negative");
        Raster raster = DecodeAny(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
        *out = RasterToImage(raster);
    });
}

extern "C" ZLCIMG_API int32_t WriteImageFile(IMG image, const char* path) {
    return RunFileExport("WriteImageFile", [&] {
        if (!path || !*path) throw FileError(ZLC_E_INVALIDARG, "the path is empty");
        // The extension and the image are checked before the file is opened, so a bad name or
        // image leaves no file behind.
        FileKind kind = KindFromExtension(path);
        Raster raster = ImageToRaster(image);
        WriteFileBytes(path, Encode(kind, raster));
    });
}
