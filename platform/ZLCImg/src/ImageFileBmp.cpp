// BMP files. Read: 8-bit palette (a grey palette gives one plane, any other three), 24 and 32 bit
// (uncompressed, or 32-bit bit fields of whole bytes), bottom-up and top-down rows. Write: one
// plane as 8 bit with a grey palette, three planes as 24-bit colour, bottom-up.
#include <algorithm>
#include <string>

#include "ImageFileFormats.h"

namespace zlcimg::files {

namespace {

// The 14-byte file header holds the signature, file size and pixel offset. The info header follows
// it.
constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;

// All BMP fields are little-endian; U16 and U32 read them and Put16 and Put32 write them.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Bytes per row: rows are padded to whole 32-bit words.
uint64_t RowStride(uint64_t width, uint32_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

// The shift of a mask that covers exactly one byte; -1 for any other mask.
int ByteMaskShift(uint32_t mask) {
    // For example, 0x00ff0000 gives 16, while 0x0000fff0 gives -1.
    for (int shift = 0; shift <= 24; shift += 8)
        if (mask == 0xffu << shift) return shift;
    return -1;
}

struct BmpHeader {
    uint32_t pixelOffset = 0;
    uint32_t infoBytes = 0;
    int64_t width = 0;
    int64_t height = 0;  // negative: rows stored top-down
    uint32_t bitsPerPixel = 0;
    uint32_t compression = kCompressionNone;
    uint32_t coloursUsed = 0;
    size_t paletteStart = 0;
    size_t paletteEntryBytes = 4;
    // The defaults take red from byte 2, green from byte 1 and blue from byte 0 of each 4-byte
    // pixel, the byte order of uncompressed 32-bit BMPs.
    int shifts[3] = {16, 8, 0};  // red, green, blue within a 32-bit pixel
};

// 18 bytes are needed to read the info header's size. A 12-byte header has 16-bit sizes and 3-byte
// palette entries. Headers of 40 to 1024 bytes have signed 32-bit sizes.
BmpHeader ReadHeader(const uint8_t* data, size_t size) {
    if (size < kFileHeaderBytes + 4) FormatError("BMP file: truncated header");
    BmpHeader h;
    h.pixelOffset = U32(data + 10);
    h.infoBytes = U32(data + 14);
    const uint8_t* info = data + kFileHeaderBytes;
    uint32_t planes = 0;
    if (h.infoBytes == 12) {
        if (size < kFileHeaderBytes + 12) FormatError("BMP file: truncated header");
        h.width = U16(info + 4);
        h.height = U16(info + 6);
        planes = U16(info + 8);
        h.bitsPerPixel = U16(info + 10);
        h.paletteEntryBytes = 3;
    } else if (h.infoBytes >= 40 && h.infoBytes <= 1024) {
        if (size < kFileHeaderBytes + h.infoBytes) FormatError("BMP file: truncated header");
        // The casts keep the sign: a negative height marks top-down rows, and a negative width
        // fails CheckDeclaredSize.
        h.width = static_cast<int32_t>(U32(info + 4));
        h.height = static_cast<int32_t>(U32(info + 8));
        planes = U16(info + 12);
        h.bitsPerPixel = U16(info + 14);
        h.compression = U32(info + 16);
        h.coloursUsed = U32(info + 32);
    } else {
        FormatError("BMP file: unsupported header size " + std::to_string(h.infoBytes));
    }
    h.paletteStart = kFileHeaderBytes + h.infoBytes;
    if (planes != 1) FormatError("BMP file: the plane count must be 1, not " + std::to_string(planes));
    if (h.bitsPerPixel != 8 && h.bitsPerPixel != 24 && h.bitsPerPixel != 32) {
        FormatError("BMP file: " + std::to_string(h.bitsPerPixel) +
                    " bits per pixel are not supported (only 8, 24 and 32)");
    }
    // The masks always sit at file offset 54. After a 40-byte header they come before the palette,
    // which therefore moves 12 bytes. Bit fields with 8 or 24 bits fall to the compression error
    // below.
    if (h.compression == kCompressionBitFields && h.bitsPerPixel == 32) {
        // The masks follow a 40-byte header; larger headers hold them inside.
        size_t masksAt = kFileHeaderBytes + 40;
        if (h.infoBytes == 40) {
            if (size < masksAt + 12) FormatError("BMP file: truncated bit field masks");
            h.paletteStart += 12;
        }
        for (int c = 0; c < 3; ++c) {
            h.shifts[c] = ByteMaskShift(U32(data + masksAt + 4 * c));
            if (h.shifts[c] < 0) FormatError("BMP file: unsupported bit field masks (only whole bytes)");
        }
    } else if (h.compression != kCompressionNone) {
        FormatError("BMP file: compression " + std::to_string(h.compression) + " is not supported");
    }
    int64_t rows = h.height < 0 ? -h.height : h.height;
    CheckDeclaredSize("BMP", h.width, rows);
    return h;
}

struct Colour {
    uint8_t r, g, b;
};

std::vector<Colour> ReadPalette(const uint8_t* data, size_t size, const BmpHeader& h) {
    // A colour count of 0 means 256. The palette must lie inside the file and end before the pixel
    // data.
    uint32_t count = h.coloursUsed ? h.coloursUsed : 256;
    if (h.paletteEntryBytes == 3 && h.pixelOffset > h.paletteStart) {
        // The oldest header has no colour count: the palette fills the gap before the pixels.
        count = std::min<uint32_t>(256, static_cast<uint32_t>((h.pixelOffset - h.paletteStart) / 3));
    }
    if (count > 256) FormatError("BMP file: palette of " + std::to_string(count) + " colours (at most 256)");
    uint64_t end = h.paletteStart + static_cast<uint64_t>(count) * h.paletteEntryBytes;
    if (end > size) FormatError("BMP file: truncated palette");
    if (end > h.pixelOffset) FormatError("BMP file: the palette overlaps the pixel data");
    std::vector<Colour> palette(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + h.paletteStart + static_cast<size_t>(i) * h.paletteEntryBytes;
        // Entries are stored blue, green, red, followed by a fourth byte in the 4-byte form.
        palette[i] = {e[2], e[1], e[0]};
    }
    return palette;
}

}  // namespace

bool LooksLikeBmp(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

// An 8-bit file whose palette entries all have equal red, green and blue becomes one plane; any
// other file becomes three 8-bit planes. An empty palette, possible with the oldest header, makes
// every pixel index fail the range check.
Raster DecodeBmp(const uint8_t* data, size_t size) {
    BmpHeader h = ReadHeader(data, size);
    int width = static_cast<int>(h.width);
    int height = static_cast<int>(h.height < 0 ? -h.height : h.height);
    bool topDown = h.height < 0;

    std::vector<Colour> palette;
    bool grey = false;
    if (h.bitsPerPixel == 8) {
        palette = ReadPalette(data, size, h);
        grey = true;
        for (const Colour& c : palette) grey = grey && c.r == c.g && c.g == c.b;
    } else if (h.pixelOffset < h.paletteStart) {
        FormatError("BMP file: the pixel data offset " + std::to_string(h.pixelOffset) + " overlaps the header");
    }
    // Rows are padded to 4 bytes. Width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes, and
    // width 5 at 8 bits gives 8.
    uint64_t stride = RowStride(static_cast<uint64_t>(width), h.bitsPerPixel);
    // All rows are bounds-checked once, in 64 bits, before any row is read.
    if (h.pixelOffset > size || size - h.pixelOffset < stride * static_cast<uint64_t>(height)) {
        FormatError("BMP file: truncated pixel data (offset " + std::to_string(h.pixelOffset) + ", " +
                    std::to_string(stride * static_cast<uint64_t>(height)) + " bytes needed)");
    }

    Raster raster;
    raster.Allocate(grey ? 1 : 3, width, height, 8);
    const uint8_t* pixels = data + h.pixelOffset;
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const uint8_t* src = pixels + stride * static_cast<uint64_t>(fileRow);
        // In bottom-up files, file row 0 is the image's last row, height - 1.
        size_t y = static_cast<size_t>(topDown ? fileRow : height - 1 - fileRow);
        size_t at = y * static_cast<size_t>(width);
        if (h.bitsPerPixel == 8) {
            for (int x = 0; x < width; ++x) {
                // A row's indices are all checked before any of its pixels is written.
                if (src[x] >= palette.size()) {
                    FormatError("BMP file: pixel index " + std::to_string(src[x]) + " outside the palette of " +
                                std::to_string(palette.size()) + " colours");
                }
            }
            if (grey) {
                uint8_t* g = raster.Plane(0) + at;
                for (int x = 0; x < width; ++x) g[x] = palette[src[x]].r;
            } else {
                uint8_t *r = raster.Plane(0) + at, *g = raster.Plane(1) + at, *b = raster.Plane(2) + at;
                for (int x = 0; x < width; ++x) {
                    const Colour& c = palette[src[x]];
                    r[x] = c.r;
                    g[x] = c.g;
                    b[x] = c.b;
                }
            }
        } else if (h.bitsPerPixel == 24) {
            uint8_t *r = raster.Plane(0) + at, *g = raster.Plane(1) + at, *b = raster.Plane(2) + at;
            for (int x = 0; x < width; ++x) {
                b[x] = src[3 * x];
                g[x] = src[3 * x + 1];
                r[x] = src[3 * x + 2];
            }
        } else {
            uint8_t *r = raster.Plane(0) + at, *g = raster.Plane(1) + at, *b = raster.Plane(2) + at;
            for (int x = 0; x < width; ++x) {
                uint32_t v = U32(src + 4 * x);
                r[x] = static_cast<uint8_t>(v >> h.shifts[0]);
                g[x] = static_cast<uint8_t>(v >> h.shifts[1]);
                b[x] = static_cast<uint8_t>(v >> h.shifts[2]);
            }
        }
    }
    return raster;
}

// One plane is written as 8 bits with a 256-entry grey palette (pixel offset 14 + 40 + 1024 =
// 1078). Otherwise the first three planes are written as 24-bit BGR with offset 54. The total must
// fit the 32-bit size field.
Bytes EncodeBmp(const Raster& raster) {
    bool grey = raster.planes == 1;
    uint32_t bitsPerPixel = grey ? 8 : 24;
    uint32_t paletteBytes = grey ? 256 * 4 : 0;
    uint32_t offset = static_cast<uint32_t>(kFileHeaderBytes) + 40 + paletteBytes;
    uint64_t stride = RowStride(static_cast<uint64_t>(raster.width), bitsPerPixel);
    uint64_t imageBytes = stride * static_cast<uint64_t>(raster.height);
    if (offset + imageBytes > 0xffffffffu) throw FileError(ZLC_E_INVALIDARG, "the image is too large for a BMP file");

    // The zero-filled buffer leaves row padding and each palette entry's fourth byte at 0.
    Bytes out(offset + imageBytes, 0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<uint32_t>(out.size()));
    Put32(p + 10, offset);
    uint8_t* info = p + kFileHeaderBytes;
    Put32(info, 40);
    Put32(info + 4, static_cast<uint32_t>(raster.width));
    Put32(info + 8, static_cast<uint32_t>(raster.height));  // positive: bottom-up
    Put16(info + 12, 1);
    Put16(info + 14, bitsPerPixel);
    Put32(info + 16, kCompressionNone);
    Put32(info + 20, static_cast<uint32_t>(imageBytes));
    Put32(info + 24, 2835);  // 72 dpi
    Put32(info + 28, 2835);
    Put32(info + 32, grey ? 256 : 0);
    Put32(info + 36, 0);
    if (grey) {
        uint8_t* entry = info + 40;
        for (uint32_t i = 0; i < 256; ++i, entry += 4) entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
    size_t width = static_cast<size_t>(raster.width);
    for (int y = 0; y < raster.height; ++y) {
        // Image row y goes to file row height - 1 - y, matching the positive height written above.
        uint8_t* dst = p + offset + stride * static_cast<uint64_t>(raster.height - 1 - y);
        size_t at = static_cast<size_t>(y) * width;
        if (grey) {
            std::copy(raster.Plane(0) + at, raster.Plane(0) + at + width, dst);
        } else {
            const uint8_t *r = raster.Plane(0) + at, *g = raster.Plane(1) + at, *b = raster.Plane(2) + at;
            for (size_t x = 0; x < width; ++x) {
                dst[3 * x] = b[x];
                dst[3 * x + 1] = g[x];
                dst[3 * x + 2] = r[x];
            }
        }
    }
    return out;
}

}  // namespace zlcimg::files
