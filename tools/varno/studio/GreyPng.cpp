/*
 * Turns a library image into a row-major byte grid, optionally cuts a tile out of it or shrinks it
 * by whole-step area averaging, and writes the result as an 8-bit greyscale PNG with a single IDAT
 * chunk. PixelsOf makes the grid, and Crop and Thumbnail each take a GreyPixels and return one, so
 * they can be chained. EncodePng is the last step, using PutU32 for the big-endian fields and
 * Chunk for the CRC-framed chunks.
 */
#include "GreyPng.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace varnotool::studio {

namespace {

// Appends v big-endian, most significant byte first, so 0x0102 becomes 00 00 01 02; PNG uses this
// byte order for every length, size and CRC.
void PutU32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xff));
}

// Lays out one chunk as length, four type bytes, data, then CRC. The CRC covers the type and the
// data but not the length, which is why body is assembled before the CRC is taken.
void Chunk(std::string& png, const char* type, const std::string& data) {
    PutU32(png, static_cast<uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    png += body;
    PutU32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

GreyPixels PixelsOf(const varno::Image& image) {
    GreyPixels g;
    g.width = image.width();
    g.height = image.height();
    g.pixels = image.toVector(0);
    return g;
}

GreyPixels Crop(const GreyPixels& g, int x, int y, int w, int h) {
    // Negative w or h counts as zero, and the rectangle is clipped to the image: x = -5, w = 20 on
    // a 10-wide image keeps columns 0 to 9.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(g.width, x + std::max(0, w)), y1 = std::min(g.height, y + std::max(0, h));
    if (x1 <= x0 || y1 <= y0) throw std::invalid_argument("the tile lies outside the image");
    GreyPixels out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int r = 0; r < out.height; ++r)
        std::copy_n(g.pixels.begin() + static_cast<ptrdiff_t>(y0 + r) * g.width + x0, out.width,
                    out.pixels.begin() + static_cast<ptrdiff_t>(r) * out.width);
    return out;
}

GreyPixels Thumbnail(const GreyPixels& g, int side) {
    // step is the ceiling of the longer side over side. A 1000 by 300 image at side 96 gives step
    // 11 and a 90 by 27 result, so the longer side never exceeds side.
    const int step = std::max(1, (std::max(g.width, g.height) + side - 1) / side);
    // An image already within side comes back as it is and is never enlarged.
    if (step == 1) return g;
    GreyPixels out;
    // Integer division leaves out the last partial block: 1000 / 11 covers 990 columns. max(1,
    // ...) keeps at least one pixel when a side is shorter than step.
    out.width = std::max(1, g.width / step);
    out.height = std::max(1, g.height / step);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            unsigned sum = 0, n = 0;
            // The edge tests and n only matter when a side is shorter than step, where the single
            // block is partial; n then counts just the pixels summed.
            for (int dy = 0; dy < step && y * step + dy < g.height; ++dy)
                for (int dx = 0; dx < step && x * step + dx < g.width; ++dx, ++n)
                    sum += g.pixels[static_cast<size_t>(y * step + dy) * g.width + x * step + dx];
            out.pixels[static_cast<size_t>(y) * out.width + x] = static_cast<uint8_t>(sum / std::max(1u, n));
        }
    return out;
}

std::string EncodePng(const GreyPixels& g) {
    std::string raw;
    // Each row carries one leading filter-type byte, hence width + 1 bytes per row.
    raw.reserve(static_cast<size_t>(g.width + 1) * g.height);
    for (int y = 0; y < g.height; ++y) {
        raw.push_back(0);  // no row filter
        raw.append(reinterpret_cast<const char*>(g.pixels.data()) + static_cast<size_t>(y) * g.width, g.width);
    }
    // compressBound is the worst-case zlib size for raw. compress2 overwrites packedSize with the
    // real length, which the resize below trims to; level 6 is zlib's usual default.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw std::runtime_error("cannot compress the image");
    packed.resize(packedSize);
    // The eight-byte PNG signature, then IHDR, one IDAT holding the whole zlib stream, and an
    // empty IEND.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32(header, static_cast<uint32_t>(g.width));
    PutU32(header, static_cast<uint32_t>(g.height));
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    return png;
}

}  // namespace varnotool::studio
