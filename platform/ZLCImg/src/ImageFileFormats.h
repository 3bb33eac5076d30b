// Image files: the decoded form shared by the PNG, PNM, BMP, JPEG and TIFF readers and the writers.
// The codecs work on whole files in memory; ImageFile.cpp does the file I/O and turns a Raster
// into an image (and back) through the public image API only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZLCImg.h"

namespace zlcimg::files {

// A failure with the code the caller reads back; the message names the problem.
class FileError : public std::runtime_error {
public:
    FileError(int32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int32_t code() const { return code_; }

private:
    int32_t code_;
};

[[noreturn]] inline void FormatError(const std::string& message) {
    throw FileError(ZLC_E_FORMAT, message);
}

// Sizes a file may declare: larger ones are refused before anything is allocated.
inline constexpr int64_t kMaxSide = 65535;
inline constexpr int64_t kMaxPixels = int64_t{1} << 28;

// Refuses a declared size outside 1..kMaxSide per side or above kMaxPixels (ZLC_E_FORMAT).
void CheckDeclaredSize(const char* format, int64_t width, int64_t height);

// Planes of one size and depth; each plane holds its rows packed, 16-bit samples in native order.
struct Raster {
    int planes = 0;
    int width = 0;
    int height = 0;
    int bits = 8;
    std::vector<std::vector<uint8_t>> data;

    void Allocate(int planeCount, int w, int h, int bitsPerPixel);
    size_t RowBytes() const { return static_cast<size_t>(width) * (bits / 8); }
    uint8_t* Plane(int p) { return data[static_cast<size_t>(p)].data(); }
    const uint8_t* Plane(int p) const { return data[static_cast<size_t>(p)].data(); }
    uint16_t* Plane16(int p) { return reinterpret_cast<uint16_t*>(Plane(p)); }
    const uint16_t* Plane16(int p) const { return reinterpret_cast<const uint16_t*>(Plane(p)); }
};

using Bytes = std::vector<uint8_t>;

// Recognisers look at the first bytes only.
bool LooksLikePng(const uint8_t* data, size_t size);
bool LooksLikePnm(const uint8_t* data, size_t size);
bool LooksLikeBmp(const uint8_t* data, size_t size);
bool LooksLikeJpeg(const uint8_t* data, size_t size);
bool LooksLikeTiff(const uint8_t* data, size_t size);

// Decoders refuse corrupt input with ZLC_E_FORMAT and never read outside [data, data + size).
Raster DecodePng(const uint8_t* data, size_t size);
Raster DecodePnm(const uint8_t* data, size_t size);
Raster DecodeBmp(const uint8_t* data, size_t size);
Raster DecodeJpeg(const uint8_t* data, size_t size);  // EXIF orientation applied
Raster DecodeTiff(const uint8_t* data, size_t size);  // the first image of the file

// The raster as it shows under an EXIF orientation (1 to 8; other values leave it as it is).
Raster Orient(Raster raster, int orientation);

// Encoders take one plane (grey) or three (colour).
Bytes EncodePng(const Raster& raster);
Bytes EncodePnm(const Raster& raster);  // P5 or P6, maxval 255 or 65535
Bytes EncodeBmp(const Raster& raster);  // 8-bit grey with a grey palette or 24-bit colour

}  // namespace zlcimg::files
