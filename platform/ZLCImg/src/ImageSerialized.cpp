// The image's own serialised form, little-endian throughout:
//   u32 magic "ZLCI", u32 version 1, u32 planes, u32 width, u32 height,
//   u8 data type per plane (8 or 16), 6 x f64 coordinate system (originX, originY, a11, a12, a21,
//   a22), u8 overlay flag (0 or 1), then each plane's pixels row by row (16-bit pixels as
//   little-endian u16).
// Reading checks every size against the block before it allocates or copies anything.
#include "ImageInternal.h"

using namespace zlcimg;

namespace {

constexpr uint32_t kMagic = 0x49434C5Au;  // "ZLCI" in file order
constexpr uint32_t kVersion = 1;
// Five u32 fields: magic, version, planes, width and height.
constexpr int64_t kFixedHeader = 5 * 4;
// 6 doubles of 8 bytes plus one flag byte, which is 49 bytes.
constexpr int64_t kTrailer = 6 * 8 + 1;  // coordinate system and overlay flag

// One data-type byte per plane sits between the fixed header and the trailer. For example, 3
// planes give 20 + 3 + 49 = 72 bytes.
int64_t HeaderSize(int64_t planes) { return kFixedHeader + planes + kTrailer; }

int64_t PixelBytes(const CImage& i) {
    int64_t n = 0;
    // The sum of every plane's byte count, so mixed 8- and 16-bit planes are counted by their own
    // sizes.
    for (int32_t p = 0; p < i.Planes(); ++p) n += i.PlaneBytes(p);
    return n;
}

void PutU32(uint8_t*& d, uint32_t v) {
    // Writes the least significant byte first and moves d past the 4 bytes. For example,
    // 0x01020304 becomes 04 03 02 01.
    for (int k = 0; k < 4; ++k) *d++ = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t GetU32(const uint8_t*& s) {
    uint32_t v = 0;
    // The reverse of PutU32. It advances s by 4, so the reads must follow the field order of the
    // format.
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(*s++) << (8 * k);
    return v;
}

void PutF64(uint8_t*& d, double v) {
    uint64_t bits;
    // memcpy copies the double's bit pattern into an integer without breaking type aliasing, and
    // the bytes are then written low first like a u32.
    std::memcpy(&bits, &v, 8);
    for (int k = 0; k < 8; ++k) *d++ = static_cast<uint8_t>(bits >> (8 * k));
}

double GetF64(const uint8_t*& s) {
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(*s++) << (8 * k);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Plane rows hold pixels in memory order; 16-bit pixels are stored little-endian in memory too, so
// rows copy unchanged.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "16-bit planes are kept little-endian");

}  // namespace

extern "C" {

int64_t SerializedImageSize(IMG image) {
    // Guard makes any failure, such as an unknown handle, return -1.
    return Guard("SerializedImageSize", int64_t{-1}, [&] {
        CImage& i = NeedImage(image);
        return HeaderSize(i.Planes()) + PixelBytes(i);
    });
}

int32_t ImageToMemory(IMG image, void* buffer, int64_t size) {
    return Guard("ImageToMemory", int32_t{0}, [&] {
        CImage& i = NeedImage(image);
        NeedPtr(buffer);
        // The whole length is checked before the first byte is written, so a short buffer is never
        // partly filled.
        if (size < HeaderSize(i.Planes()) + PixelBytes(i)) Fail(ZLC_E_BUFFER);
        uint8_t* d = static_cast<uint8_t*>(buffer);
        PutU32(d, kMagic);
        PutU32(d, kVersion);
        PutU32(d, static_cast<uint32_t>(i.Planes()));
        PutU32(d, static_cast<uint32_t>(i.Width()));
        PutU32(d, static_cast<uint32_t>(i.Height()));
        // Each plane's data type (8 or 16) is one byte, which is why HeaderSize counts one byte
        // per plane.
        for (int32_t p = 0; p < i.Planes(); ++p) *d++ = static_cast<uint8_t>(i.DataType(p));
        const ZLCCoordinateSystem& s = i.System();
        for (double v : {s.originX, s.originY, s.matrix.a11, s.matrix.a12, s.matrix.a21, s.matrix.a22})
            PutF64(d, v);
        *d++ = i.Overlay() ? 1 : 0;
        for (int32_t p = 0; p < i.Planes(); ++p) {
            // Each plane contributes exactly PlaneBytes(p) bytes, copied from PackedRows, in plane
            // order. This matches PixelBytes, which the size check used.
            std::memcpy(d, PackedRows(i, p).data(), static_cast<size_t>(i.PlaneBytes(p)));
            d += i.PlaneBytes(p);
        }
        return int32_t{1};
    });
}

int32_t ImageFromMemory(const void* buffer, int64_t size, IMG* out) {
    return Guard("ImageFromMemory", int32_t{0}, [&] {
        NeedPtr(buffer);
        NeedPtr(out);
        if (size < 0) Fail(ZLC_E_INVALIDARG, "The block size is negative");
        const uint8_t* s = static_cast<const uint8_t*>(buffer);
        // The 20 fixed bytes must be present before any GetU32 reads them.
        if (size < kFixedHeader) Fail(ZLC_E_FORMAT, "The block is too short for a serialised image");
        if (GetU32(s) != kMagic) Fail(ZLC_E_FORMAT, "The block does not hold a serialised image");
        if (GetU32(s) != kVersion) Fail(ZLC_E_FORMAT, "Unknown version of the serialised image");
        const uint32_t planes = GetU32(s), width = GetU32(s), height = GetU32(s);
        // The sides and their product are bounded before they are multiplied into byte counts or
        // used to allocate.
        if (planes < 1 || planes > static_cast<uint32_t>(kMaxPlanes) || width < 1 || height < 1 ||
            width > kMaxSide || height > kMaxSide || int64_t{width} * height > kMaxPlanePixels)
            Fail(ZLC_E_FORMAT, "The serialised image has impossible dimensions");
        // The per-plane type bytes and the 49-byte trailer are read only after this check covers
        // them.
        if (size < HeaderSize(planes)) Fail(ZLC_E_FORMAT, "The serialised image is truncated");
        std::vector<int32_t> types(planes);
        int64_t pixelBytes = 0;
        for (uint32_t p = 0; p < planes; ++p) {
            types[p] = *s++;
            if (types[p] != ZLC_TYPE_U8 && types[p] != ZLC_TYPE_U16)
                Fail(ZLC_E_FORMAT, "The serialised image has an unknown plane data type");
            // A plane takes width*height*1 bytes for type 8 and width*height*2 for type 16. For
            // example, a 100x50 image with planes of types 8 and 16 needs 5000 + 10000 = 15000
            // pixel bytes.
            pixelBytes += int64_t{width} * height * (types[p] / 8);
        }
        ZLCCoordinateSystem system;
        system.originX = GetF64(s);
        system.originY = GetF64(s);
        system.matrix.a11 = GetF64(s);
        system.matrix.a12 = GetF64(s);
        system.matrix.a21 = GetF64(s);
        system.matrix.a22 = GetF64(s);
        const uint8_t overlay = *s++;
        if (overlay > 1) Fail(ZLC_E_FORMAT, "The serialised image has an invalid overlay flag");
        // Subtracting cannot go negative, because the check before it proved size >=
        // HeaderSize(planes). The image is allocated only after this check passes.
        if (size - HeaderSize(planes) < pixelBytes) Fail(ZLC_E_FORMAT, "The serialised image is truncated");

        NewImage r(static_cast<int32_t>(width), static_cast<int32_t>(height), types);
        for (uint32_t p = 0; p < planes; ++p) {
            const int64_t n = r->PlaneBytes(static_cast<int32_t>(p));
            // s now points just past the header, so the planes are read in the order ImageToMemory
            // wrote them.
            std::memcpy(r->Pixels(static_cast<int32_t>(p)), s, static_cast<size_t>(n));
            s += n;
        }
        // The coordinate system and the overlay flag are set on the finished image before it is
        // released to the caller.
        r->SetSystem(system);
        r->SetOverlay(overlay == 1);
        *out = r.Release();
        return int32_t{1};
    });
}

}  // extern "C"
