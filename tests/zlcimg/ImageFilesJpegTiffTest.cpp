// JPEG and TIFF files: what loads (planes, depths, samples, the EXIF orientation) and damaged or
// truncated files that must fail with a format error. The files are made here with the codec
// libraries themselves, so each case shows exactly what it holds.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <tiffio.h>

#include "ImageFileCases.h"
#include "support/TestSupport.h"

#include <jpeglib.h>

namespace {

using testsupport::HasLastError;
using testsupport::TestImage;
using namespace imagefiles;

// A JPEG at quality 100 of interleaved samples (1 or 3 components), with an optional APP1 block.
Bytes EncodeJpeg(int width, int height, int components, const Bytes& samples, const Bytes& app1 = {},
                 J_COLOR_SPACE space = JCS_UNKNOWN) {
    // Compresses into a memory buffer that libjpeg allocates and grows; `out` and `size` are only
    // final after jpeg_finish_compress, so the copy into Bytes waits until then.
    jpeg_compress_struct c {};
    jpeg_error_mgr err {};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    // The input colour space follows the component count (1 grey, 4 CMYK, anything else RGB). It
    // must be set before jpeg_set_defaults, which reads it to pick the stored colour space.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    // JCS_UNKNOWN is the default argument and means keep the colour space that jpeg_set_defaults
    // chose.
    if (space != JCS_UNKNOWN) jpeg_set_colorspace(&c, space);
    // Quality 100 keeps quantisation small, so flat areas decode within the few levels of
    // tolerance the tests allow (2 to 4).
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    // libjpeg accepts markers only between jpeg_start_compress and the first scanline. APP0 + 1 is
    // the APP1 marker, where EXIF data lives.
    if (!app1.empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    for (int y = 0; y < height; ++y) {
        // Each row starts at y * width * components in the interleaved buffer, so `samples` must
        // hold width * height * components bytes. The const_cast is needed because JSAMPROW is
        // non-const, and compression only reads the rows.
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + static_cast<size_t>(y) * width * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The buffer came from libjpeg's memory destination, so it is copied out and then released
    // with free.
    Bytes bytes(out, out + size);
    free(out);
    return bytes;
}

// An EXIF block whose first directory holds the orientation, little- or big-endian.
Bytes ExifOrientation(int orientation, bool little = true) {
    // Writes a 16-bit value in the chosen byte order. The 32-bit fields below are written as two
    // 16-bit halves whose order is swapped by hand.
    auto put16 = [little](Bytes& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(little ? v : v >> 8));
        b.push_back(static_cast<uint8_t>(little ? v >> 8 : v));
    };
    // The six-byte EXIF identifier comes first; the TIFF header follows at byte 6, and the IFD
    // offset below is counted from there.
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    b.push_back(little ? 'I' : 'M');
    b.push_back(little ? 'I' : 'M');
    // 42 is the TIFF magic number, written in the block's own byte order.
    put16(b, 42);
    // An offset of 8 points just past the 8-byte TIFF header. Little-endian gives bytes 08 00 00
    // 00; big-endian gives 00 00 00 08.
    put16(b, little ? 8 : 0);  // offset 8 as a 32-bit value
    put16(b, little ? 0 : 8);
    put16(b, 1);               // one entry
    // Tag 0x0112 is the EXIF orientation tag. The whole block is 32 bytes: identifier 6, header 8,
    // entry count 2, one 12-byte entry, next offset 4.
    put16(b, 0x0112);
    put16(b, 3);               // SHORT
    put16(b, little ? 1 : 0);  // count 1
    put16(b, little ? 0 : 1);
    // A SHORT value sits in the first two bytes of the 4-byte value field, and the zero on the
    // next line pads the rest.
    put16(b, static_cast<uint16_t>(orientation));
    put16(b, 0);
    b.insert(b.end(), {0, 0, 0, 0});  // no next directory
    return b;
}

// Four flat quadrants 16 x 8 (whole JPEG blocks): A = 0 top left, B = 80, C = 160, D = 240.
Bytes Quadrants() {
    // Each sample is 160 in the lower half plus 80 in the right half. Each 16 x 8 quadrant covers
    // exactly two 8 x 8 JPEG blocks, so no block straddles an edge and every quadrant decodes
    // nearly flat.
    Bytes s(32 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) s[y * 32 + x] = static_cast<uint8_t>((y >= 8 ? 160 : 0) + (x >= 16 ? 80 : 0));
    return s;
}

// The file goes into this test's own folder. A failed load is only an EXPECT and returns an empty
// TestImage, so callers check img.get() before reading pixels.
TestImage LoadBytes(const std::string& name, const Bytes& bytes) {
    std::string path = TempPath(name);
    WriteBytes(path, bytes);
    TestImage img;
    EXPECT_EQ(LoadImageFile(path.c_str(), img.out()), 1) << name << ": " << GetLastErrorMessage();
    return img;
}

TEST(JpegFiles, GreyAndColourLoadAsOneAndThreePlanes) {
    TestImage grey = LoadBytes("grey.jpg", EncodeJpeg(32, 16, 1, Quadrants()));
    ASSERT_TRUE(grey.get());
    EXPECT_EQ(ImageDimension(grey), 1u);
    EXPECT_EQ(ImageWidth(grey), 32u);
    EXPECT_EQ(ImageHeight(grey), 16u);
    // (4, 4) lies inside quadrant A and (27, 12) inside D, away from edges where compression could
    // blur values.
    EXPECT_NEAR(PixelValue(grey, 0, 4, 4), 0, 2);
    EXPECT_NEAR(PixelValue(grey, 0, 27, 12), 240, 2);

    // One flat colour of 200, 100, 20. The trip through YCbCr conversion is why the tolerance is 4
    // rather than 2.
    Bytes rgb(16 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 20;
    TestImage colour = LoadBytes("colour.jpg", EncodeJpeg(16, 8, 3, rgb));
    ASSERT_TRUE(colour.get());
    ASSERT_EQ(ImageDimension(colour), 3u);
    EXPECT_NEAR(PixelValue(colour, 0, 3, 3), 200, 4);
    EXPECT_NEAR(PixelValue(colour, 1, 3, 3), 100, 4);
    EXPECT_NEAR(PixelValue(colour, 2, 3, 3), 20, 4);
}

// Each orientation shows the stored quadrants A B / C D in its own arrangement.
TEST(JpegFiles, ExifOrientationIsApplied) {
    struct Case {
        int orientation;
        bool little;
        int width, height;
        int topLeft, topRight, bottomLeft, bottomRight;
    };
    // Quadrant values as Quadrants() stores them: top left, top right, bottom left, bottom right.
    const int A = 0, B = 80, C = 160, D = 240;
    // Orientations 5 to 8 swap width and height. For example, 6 rotates the stored A B / C D a
    // quarter turn clockwise, which gives C A / D B on a 16 x 32 image. The entry {6, false, ...}
    // repeats 6 in big-endian order.
    const Case cases[] = {
        {1, true, 32, 16, A, B, C, D},  {2, true, 32, 16, B, A, D, C},  {3, true, 32, 16, D, C, B, A},
        {4, true, 32, 16, C, D, A, B},  {5, true, 16, 32, A, C, B, D},  {6, true, 16, 32, C, A, D, B},
        {7, true, 16, 32, D, B, C, A},  {8, true, 16, 32, B, D, A, C},  {6, false, 16, 32, C, A, D, B},
        {0, true, 32, 16, A, B, C, D},  {9, true, 32, 16, A, B, C, D},  // out of range: as stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (c.little ? " II" : " MM"));
        // Each case reuses the name o.jpg; WriteBytes deletes the old file before writing.
        TestImage img = LoadBytes("o.jpg", EncodeJpeg(32, 16, 1, Quadrants(), ExifOrientation(c.orientation, c.little)));
        ASSERT_TRUE(img.get());
        ASSERT_EQ(ImageWidth(img), static_cast<uint32_t>(c.width));
        ASSERT_EQ(ImageHeight(img), static_cast<uint32_t>(c.height));
        // The quarter and three-quarter points are the centres of the quadrants, for example (8,
        // 4), (24, 4), (8, 12) and (24, 12) on a 32 x 16 image.
        int qx = c.width / 4, qy = c.height / 4;
        EXPECT_NEAR(PixelValue(img, 0, qx, qy), c.topLeft, 3);
        EXPECT_NEAR(PixelValue(img, 0, 3 * qx, qy), c.topRight, 3);
        EXPECT_NEAR(PixelValue(img, 0, qx, 3 * qy), c.bottomLeft, 3);
        EXPECT_NEAR(PixelValue(img, 0, 3 * qx, 3 * qy), c.bottomRight, 3);
    }
    // A damaged EXIF block leaves the photo readable, as stored.
    for (size_t cut : {7u, 12u, 20u}) {
        // The 32-byte block is cut at 7 (inside the byte-order mark), 12 (inside the directory
        // offset) and 20 (after the entry's type, before its count). In every case the width stays
        // 32, so no rotation is applied.
        Bytes exif = ExifOrientation(6);
        exif.resize(cut);
        TestImage img = LoadBytes("cut_exif.jpg", EncodeJpeg(32, 16, 1, Quadrants(), exif));
        ASSERT_TRUE(img.get());
        EXPECT_EQ(ImageWidth(img), 32u) << "cut at " << cut;
    }
}

// A TIFF of interleaved samples through libtiff, with the given tags.
Bytes EncodeTiff(int width, int height, int spp, int bits, uint16_t photometric, const Bytes& samples,
                 std::function<void(TIFF*)> more = {}) {
    // libtiff writes only to files, so the TIFF is built in the test folder and read back as
    // bytes. The old file is removed first, and every call reuses the name made.tif.
    std::string path = TempPath("made.tif");
    std::filesystem::remove(path);
    TIFF* t = TIFFOpen(path.c_str(), "w");
    EXPECT_TRUE(t);
    // If the file cannot be opened, the failure is recorded and empty bytes come back, which later
    // loads refuse.
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(spp));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Two rows per strip give the 3-row images two strips, so the strip tags hold more than one
    // value.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
    // Extra tags such as compression or extra samples must be set here, before the first scanline
    // is written.
    if (more) more(t);
    // Row size in bytes, rounded up from bits. An 8-wide bilevel row gives (8 + 7) / 8 = 1 byte; a
    // 5-wide 16-bit RGB row gives 5 * 3 * 16 / 8 = 30 bytes.
    size_t rowBytes = (static_cast<size_t>(width) * spp * bits + 7) / 8;
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(t, const_cast<uint8_t*>(samples.data()) + y * rowBytes, static_cast<uint32_t>(y), 0);
    // libtiff writes the directory when the file is closed, so the bytes are read only after this
    // call.
    TIFFClose(t);
    return ReadBytes(path);
}

// Sample i is i * step + 11 taken mod 256, for example 11, 48, 85, 122. An odd step makes
// neighbouring samples differ.
Bytes Ramp(size_t n, int step = 37) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * step + 11);
    return b;
}

// Reads one plane row by row through PixelValue, the same order that the `expected` functions use.
std::vector<int> Plane(IMG img, int plane) {
    std::vector<int> v;
    for (uint32_t y = 0; y < ImageHeight(img); ++y)
        for (uint32_t x = 0; x < ImageWidth(img); ++x) v.push_back(PixelValue(img, plane, static_cast<int>(x), static_cast<int>(y)));
    return v;
}

TEST(TiffFiles, LoadEverySampleOfGreyAndRgb) {
    const int w = 5, h = 3;
    Bytes grey = Ramp(w * h), rgb = Ramp(w * h * 3), grey16 = Ramp(w * h * 2), rgb16 = Ramp(w * h * 6);
    auto lzw = [](TIFF* t) { TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW); };
    struct Case {
        const char* what;
        Bytes file;
        int planes, bits;
        std::function<int(int plane, int i)> expected;  // i = y * w + x
    };
    // Low byte first, so bytes 11 and 48 give 11 | 48 << 8 = 12299.
    auto u16 = [](const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; };  // written in native order
    // White-is-zero expects inverted samples. Alpha is loaded as three planes with the fourth
    // sample dropped. Bilevel packs the most significant bit first and loads as 8 bit with 1 as
    // 255, so 0xa5 gives 255, 0, 255, 0, 0, 255, 0, 255.
    const Case cases[] = {
        {"grey 8", EncodeTiff(w, h, 1, 8, PHOTOMETRIC_MINISBLACK, grey), 1, 8, [&](int, int i) { return grey[i]; }},
        {"grey 8 LZW", EncodeTiff(w, h, 1, 8, PHOTOMETRIC_MINISBLACK, grey, lzw), 1, 8,
         [&](int, int i) { return grey[i]; }},
        {"white is zero", EncodeTiff(w, h, 1, 8, PHOTOMETRIC_MINISWHITE, grey), 1, 8,
         [&](int, int i) { return 255 - grey[i]; }},
        {"grey 16", EncodeTiff(w, h, 1, 16, PHOTOMETRIC_MINISBLACK, grey16), 1, 16,
         [&](int, int i) { return u16(grey16, 2 * i); }},
        {"rgb 8", EncodeTiff(w, h, 3, 8, PHOTOMETRIC_RGB, rgb), 3, 8, [&](int p, int i) { return rgb[3 * i + p]; }},
        {"rgb 16", EncodeTiff(w, h, 3, 16, PHOTOMETRIC_RGB, rgb16), 3, 16,
         [&](int p, int i) { return u16(rgb16, 6 * i + 2 * p); }},
        {"rgb with alpha", EncodeTiff(w, h, 4, 8, PHOTOMETRIC_RGB, Ramp(w * h * 4),
                                      [](TIFF* t) {
                                          // Marks the fourth sample as unassociated alpha, so the
                                          // file is RGB plus one extra sample rather than four
                                          // colour samples.
                                          uint16_t extra = EXTRASAMPLE_UNASSALPHA;
                                          TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
                                      }),
         3, 8, [&](int p, int i) { return Ramp(w * h * 4)[4 * i + p]; }},
        {"bilevel", EncodeTiff(8, h, 1, 1, PHOTOMETRIC_MINISBLACK, Bytes{0xa5, 0x0f, 0xf0}), 1, 8,
         [](int, int i) { return (Bytes{0xa5, 0x0f, 0xf0}[i / 8] >> (7 - i % 8) & 1) * 255; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestImage img = LoadBytes("t.tif", c.file);
        ASSERT_TRUE(img.get());
        ASSERT_EQ(ImageDimension(img), static_cast<uint32_t>(c.planes));
        // The width comes from the image, not from w, because the bilevel case is 8 wide.
        int width = static_cast<int>(ImageWidth(img));
        ASSERT_EQ(ImageHeight(img), static_cast<uint32_t>(h));
        for (int p = 0; p < c.planes; ++p) {
            EXPECT_EQ(ImagePlaneBits(img, p), c.bits);
            std::vector<int> want;
            for (int i = 0; i < width * h; ++i) want.push_back(c.expected(p, i));
            EXPECT_EQ(Plane(img, p), want) << "plane " << p;
        }
    }
}

Bytes SmallJpeg() { return EncodeJpeg(32, 16, 1, Quadrants()); }
Bytes SmallTiff() { return EncodeTiff(5, 3, 1, 8, PHOTOMETRIC_MINISBLACK, Ramp(15)); }
Bytes SmallTiffLzw() {
    return EncodeTiff(5, 3, 3, 8, PHOTOMETRIC_RGB, Ramp(45),
                      [](TIFF* t) { TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW); });
}

// ExpectEveryCutRefused loads every prefix from 0 bytes up to one byte short of the whole file.
TEST(JpegTiffFiles, TruncatedFilesFailAtEveryLength) {
    ExpectEveryCutRefused({
        {"grey.jpg", SmallJpeg()},
        {"colour.jpg", EncodeJpeg(16, 8, 3, Ramp(16 * 8 * 3))},
        {"grey.tif", SmallTiff()},
        {"colour_lzw.tif", SmallTiffLzw()},
    });
}

// The offset of the first SOF0 marker of a JPEG.
size_t FrameAt(const Bytes& jpeg) {
    // The scan starts after the two-byte SOI marker. The bound i + 9 < size keeps the height and
    // width bytes at f + 5 to f + 8 in range. It returns 0 when no FF C0 is found, which the test
    // asserts against.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) return i;
    return 0;
}

Bytes JpegWithSize(Bytes jpeg, int width, int height) {
    size_t f = FrameAt(jpeg);
    // SOF0 holds precision at f + 4, then height and width as big-endian 16-bit values; only those
    // four bytes change.
    jpeg[f + 5] = static_cast<uint8_t>(height >> 8), jpeg[f + 6] = static_cast<uint8_t>(height);
    jpeg[f + 7] = static_cast<uint8_t>(width >> 8), jpeg[f + 8] = static_cast<uint8_t>(width);
    return jpeg;
}

// The value field of a TIFF tag in the first directory (little-endian files as libtiff writes them);
// the entry becomes one LONG, so any 32-bit value fits.
size_t TiffEntry(Bytes& tif, uint16_t tag) {
    // The first directory's offset is bytes 4 to 7, little-endian. The directory starts with a
    // 16-bit entry count, and 12-byte entries follow: tag, type, count and value.
    size_t ifd = tif[4] | tif[5] << 8 | tif[6] << 16 | static_cast<size_t>(tif[7]) << 24;
    int count = tif[ifd] | tif[ifd + 1] << 8;
    for (int i = 0; i < count; ++i) {
        size_t at = ifd + 2 + 12 * static_cast<size_t>(i);
        if ((tif[at] | tif[at + 1] << 8) == tag) {
            // The entry becomes type 4 (LONG) with count 1, so a strip tag with two values is left
            // with one. The caller writes the value at the returned offset.
            tif[at + 2] = 4, tif[at + 3] = 0;
            tif[at + 4] = 1, tif[at + 5] = tif[at + 6] = tif[at + 7] = 0;
            return at + 8;
        }
    }
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

TEST(JpegTiffFiles, DamagedFilesFailWithAFormatError) {
    Bytes jpeg = SmallJpeg();
    Bytes tif = SmallTiff();
    ASSERT_GT(FrameAt(jpeg), 0u);
    // Takes the bytes by value, so every case edits its own copy of the original file.
    auto edit = [](Bytes b, std::function<void(Bytes&)> f) {
        f(b);
        return b;
    };
    // A copy of the small TIFF in which one tag becomes a single LONG holding `value`.
    auto tag = [&tif, &edit](uint16_t t, uint32_t value) {
        return edit(tif, [&](Bytes& b) { Put32(b, TiffEntry(b, t), value); });
    };
    // Sizes test two separate limits: one side above 65535, and 65535 x 65535 where each side
    // passes but the pixel count is refused. In the JPEG "without a frame" case, FF C0 becomes FF
    // EF, an APP15 marker, so the file has no frame header at all.
    const std::pair<const char*, Bytes> cases[] = {
        {"JPEG signature only", Bytes{0xff, 0xd8, 0xff}},
        {"JPEG zero width", JpegWithSize(jpeg, 0, 16)},
        {"JPEG zero height", JpegWithSize(jpeg, 32, 0)},
        {"JPEG too many pixels", JpegWithSize(jpeg, 65535, 65535)},
        {"JPEG more rows than data", JpegWithSize(jpeg, 32, 4000)},
        {"JPEG bad precision", edit(jpeg, [](Bytes& b) { b[FrameAt(b) + 4] = 7; })},
        {"JPEG entropy data overwritten", edit(jpeg, [](Bytes& b) {
             // Fills the last 60 bytes with 0xff but leaves the final two, the EOI marker, intact.
             for (size_t i = b.size() - 60; i < b.size() - 2; ++i) b[i] = 0xff;
         })},
        {"JPEG without a frame", edit(jpeg, [](Bytes& b) { b[FrameAt(b) + 1] = 0xef; })},
        {"JPEG CMYK", EncodeJpeg(8, 8, 4, Bytes(8 * 8 * 4, 100))},
        {"TIFF header only", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}},
        {"TIFF directory past the end", edit(tif, [](Bytes& b) { Put32(b, 4, 0x7ffffff0u); })},
        {"TIFF zero width", tag(TIFFTAG_IMAGEWIDTH, 0)},
        {"TIFF side above 65535", tag(TIFFTAG_IMAGEWIDTH, 70000)},
        {"TIFF too many pixels", edit(tag(TIFFTAG_IMAGEWIDTH, 65535), [](Bytes& b) {
             Put32(b, TiffEntry(b, TIFFTAG_IMAGELENGTH), 65535);
         })},
        {"TIFF more rows than strips", tag(TIFFTAG_IMAGELENGTH, 3000)},
        {"TIFF strip past the end", tag(TIFFTAG_STRIPOFFSETS, 0x7ffffff0u)},
        {"TIFF strip inside the header", tag(TIFFTAG_STRIPOFFSETS, 2)},
        {"TIFF unknown compression", tag(TIFFTAG_COMPRESSION, 12345)},
        {"TIFF float samples", EncodeTiff(2, 2, 1, 32, PHOTOMETRIC_MINISBLACK, Bytes(16, 0), [](TIFF* t) {
             TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
         })},
        {"TIFF unknown photometric", tag(TIFFTAG_PHOTOMETRIC, 77)},
    };
    // RefusesToLoad writes each case to a file of its own name and also checks that the output
    // handle stays null and a message is set.
    for (const auto& [name, bytes] : cases) EXPECT_TRUE(RefusesToLoad(name, bytes)) << name;
}

// Damage aimed at the first 200 bytes, where the JPEG and TIFF headers and tables stand.
TEST(JpegTiffFiles, RandomDamageLoadsOrFailsCleanly) {
    // Seed 77 keeps the damage the same on every run; half the changes land in the first 200
    // bytes.
    ExpectRandomDamageHandled(
        {
            {"grey.jpg", SmallJpeg()}, {"oriented.jpg", EncodeJpeg(32, 16, 1, Quadrants(), ExifOrientation(6))},
            {"grey.tif", SmallTiff()}, {"colour_lzw.tif", SmallTiffLzw()},
        },
        77, 200);
}

}  // namespace

namespace {

// Bytes in memory load as the same file does; bad arguments and bad bytes are refused.
TEST(ImageFilesInMemory, LoadAsTheFileDoes) {
    // Each format is loaded once from a file and once from memory, and their pixels must match.
    for (const Bytes& bytes : {SmallJpeg(), SmallTiff()}) {
        TestImage fromFile = LoadBytes("same.img", bytes);
        TestImage fromMemory;
        ASSERT_EQ(LoadImageFileMemory(bytes.data(), static_cast<int64_t>(bytes.size()), fromMemory.out()), 1)
            << GetLastErrorMessage();
        EXPECT_EQ(fromMemory.Pixels(), fromFile.Pixels());
    }
    Bytes jpeg = SmallJpeg();
    // `out` is shared by every case and checked after each one, so any case that wrote to it would
    // show.
    IMG out = nullptr;
    struct Case {
        const char* what;
        const void* data;
        int64_t size;
        IMG* out;
        int32_t code;
    };
    // Bad arguments give ZLC_E_INVALIDARG; an empty buffer or one cut 10 bytes short gives
    // ZLC_E_FORMAT.
    const Case cases[] = {
        {"null output", jpeg.data(), static_cast<int64_t>(jpeg.size()), nullptr, ZLC_E_INVALIDARG},
        {"negative size", jpeg.data(), -1, &out, ZLC_E_INVALIDARG},
        {"null data", nullptr, 10, &out, ZLC_E_INVALIDARG},
        {"empty", jpeg.data(), 0, &out, ZLC_E_FORMAT},
        {"cut", jpeg.data(), static_cast<int64_t>(jpeg.size()) - 10, &out, ZLC_E_FORMAT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadImageFileMemory(c.data, c.size, c.out), 0) << c.what;
        EXPECT_TRUE(HasLastError(c.code, nullptr, "LoadImageFileMemory")) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
}

}  // namespace
