// Image files: round trips through every format, files of known bytes, and damaged files that must
// fail cleanly with the right code and function name.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ImageFileCases.h"
#include "support/TestSupport.h"

namespace {

using testsupport::HasLastError;
using testsupport::TestImage;
using namespace imagefiles;

// The string's characters without a terminating zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Plane samples as ints (8 or 16 bit), row by row.
std::vector<int> PlaneValues(IMG img, int plane) {
    int w = static_cast<int>(ImageWidth(img)), h = static_cast<int>(ImageHeight(img));
    std::vector<int> v;
    // The row stride is passed in bytes, which is why a 16-bit row of width w takes w * 2.
    if (ImagePlaneBits(img, plane) == 16) {
        std::vector<uint16_t> buf(static_cast<size_t>(w) * h);
        EXPECT_EQ(ImagePlaneToBuffer(img, plane, buf.data(), w * 2), 1);
        v.assign(buf.begin(), buf.end());
    } else {
        std::vector<uint8_t> buf(static_cast<size_t>(w) * h);
        EXPECT_EQ(ImagePlaneToBuffer(img, plane, buf.data(), w), 1);
        v.assign(buf.begin(), buf.end());
    }
    return v;
}

// An image whose samples cover the whole range of the data type, different in every plane.
TestImage PatternImage(int planes, int width, int height, int bits) {
    TestImage img;
    EXPECT_EQ(CreateImage(planes, width, height, bits, img.out()), 1);
    // The seed depends on planes and bits, and `s` runs on across planes, so each plane of each
    // setup gets different samples.
    uint32_t s = 12345u + static_cast<uint32_t>(planes * 7 + bits);
    for (int p = 0; p < planes; ++p) {
        if (bits == 16) {
            std::vector<uint16_t> v(static_cast<size_t>(width) * height);
            // Keeps the high 16 bits of each step of a linear congruential generator; the low bits
            // repeat with short periods.
            for (auto& x : v) x = static_cast<uint16_t>((s = s * 1664525u + 1013904223u) >> 16);
            // Forces the minimum and maximum into every plane. This needs at least two samples,
            // and the smallest size used, 2 x 1, has exactly two.
            v[0] = 0;
            v[1] = 65535;
            EXPECT_EQ(ImagePlaneFromBuffer(img, p, v.data(), width * 2), 1);
        } else {
            std::vector<uint8_t> v(static_cast<size_t>(width) * height);
            for (auto& x : v) x = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
            v[0] = 0;
            v[1] = 255;
            EXPECT_EQ(ImagePlaneFromBuffer(img, p, v.data(), width), 1);
        }
    }
    return img;
}

// Loads a file written from bytes and expects the given planes (values row by row).
void ExpectLoads(const std::string& name, const Bytes& bytes, int width, int height, int bits,
                 const std::vector<std::vector<int>>& planes) {
    SCOPED_TRACE(name);
    std::string path = TempPath(name);
    WriteBytes(path, bytes);
    TestImage img;
    ASSERT_EQ(LoadImageFile(path.c_str(), img.out()), 1) << GetLastErrorMessage();
    ASSERT_EQ(ImageWidth(img), static_cast<uint32_t>(width));
    ASSERT_EQ(ImageHeight(img), static_cast<uint32_t>(height));
    // The expected plane count is planes.size(), so the vector's length also fixes how many planes
    // the loaded image must have.
    ASSERT_EQ(ImageDimension(img), planes.size());
    for (size_t p = 0; p < planes.size(); ++p) {
        EXPECT_EQ(ImagePlaneBits(img, static_cast<int>(p)), bits);
        EXPECT_EQ(PlaneValues(img, static_cast<int>(p)), planes[p]) << "plane " << p;
    }
}

// ---- round trips -------------------------------------------------------------------------------

struct RoundTripCase {
    const char* extension;
    int planes;
    int bits;
};

class ImageFileRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ImageFileRoundTrip, GivesBackEverySample) {
    const RoundTripCase& c = GetParam();
    // An odd width exercises BMP row padding and PNG filters on short rows.
    for (auto [width, height] : {std::pair{2, 1}, std::pair{1, 5}, std::pair{13, 7}, std::pair{64, 33}}) {
        TestImage source = PatternImage(c.planes, width, height, c.bits);
        // Planes, bits, width and extension all go into the name, so no two sizes or formats share
        // a file.
        std::string path = TempPath(std::string("round_trip_") + std::to_string(c.planes) + "_" +
                                    std::to_string(c.bits) + "_" + std::to_string(width) + c.extension);
        ASSERT_EQ(WriteImageFile(source, path.c_str()), 1) << GetLastErrorMessage();
        TestImage loaded;
        ASSERT_EQ(LoadImageFile(path.c_str(), loaded.out()), 1) << GetLastErrorMessage();
        ASSERT_EQ(ImageWidth(loaded), static_cast<uint32_t>(width));
        ASSERT_EQ(ImageHeight(loaded), static_cast<uint32_t>(height));
        ASSERT_EQ(ImageDimension(loaded), static_cast<uint32_t>(c.planes));
        for (int p = 0; p < c.planes; ++p) {
            EXPECT_EQ(ImagePlaneBits(loaded, p), c.bits);
            EXPECT_EQ(PlaneValues(loaded, p), PlaneValues(source, p)) << "plane " << p;
        }
    }
}

// BMP appears only at 8 bits. The upper-case .PNM and .BMP check that the extension is matched
// without regard to case.
INSTANTIATE_TEST_SUITE_P(Formats, ImageFileRoundTrip,
                         ::testing::Values(RoundTripCase{".png", 1, 8}, RoundTripCase{".png", 3, 8},
                                           RoundTripCase{".png", 1, 16}, RoundTripCase{".png", 3, 16},
                                           RoundTripCase{".pgm", 1, 8}, RoundTripCase{".pgm", 1, 16},
                                           RoundTripCase{".ppm", 3, 8}, RoundTripCase{".ppm", 3, 16},
                                           RoundTripCase{".pnm", 1, 8}, RoundTripCase{".PNM", 3, 16},
                                           RoundTripCase{".bmp", 1, 8}, RoundTripCase{".BMP", 3, 8}),
                         [](const auto& info) {
                             // Skipping the dot gives names such as png_3planes_16bit or
                             // PNM_3planes_16bit, since test names cannot contain dots.
                             std::string ext = info.param.extension + 1;
                             return ext + "_" + std::to_string(info.param.planes) + "planes_" +
                                    std::to_string(info.param.bits) + "bit";
                         });

TEST(ImageFiles, WrittenFilesHaveTheExpectedBytes) {
    TestImage grey(3, 2, {0, 1, 2, 253, 254, 255});
    std::string pgm = TempPath("known.pgm");
    ASSERT_EQ(WriteImageFile(grey, pgm.c_str()), 1);
    // A binary PGM: magic number, width and height, maxval, then the six samples, one byte each.
    Bytes expected = Text("P5\n3 2\n255\n");
    for (int v : {0, 1, 2, 253, 254, 255}) expected.push_back(static_cast<uint8_t>(v));
    EXPECT_EQ(ReadBytes(pgm), expected);

    // BMP: 40-byte header, 256 grey palette entries, bottom-up rows padded to 4 bytes.
    std::string bmp = TempPath("known.bmp");
    ASSERT_EQ(WriteImageFile(grey, bmp.c_str()), 1);
    Bytes b = ReadBytes(bmp);
    // 14-byte file header, 40-byte info header, 256 palette entries of 4 bytes each, and two rows
    // of 3 pixels padded to 4 bytes.
    ASSERT_EQ(b.size(), 14u + 40 + 1024 + 8);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Pixel data starts at 14 + 40 + 1024 = 1078.
    EXPECT_EQ(b[10] | b[11] << 8, 1078);
    EXPECT_EQ(b[28], 8);  // bits per pixel
    // Grey palette entry i is (i, i, i, 0), so the blue byte of entry 200 is 200.
    EXPECT_EQ(b[54 + 4 * 200], 200);
    // The bottom row comes first: 253 254 255 and one pad byte, then 0 1 2 and one pad byte.
    EXPECT_EQ(Bytes(b.begin() + 1078, b.end()), (Bytes{253, 254, 255, 0, 0, 1, 2, 0}));
}

TEST(ImageFiles, PathsAreUtf8) {
    TestImage source(2, 2, {1, 2, 3, 4});
    // A file name with spaces and multi-byte UTF-8 characters must work for both writing and
    // loading.
    std::string path = TempPath("Bild \xc3\xa4\xc3\xb6 \xe6\x97\xa5.pgm");
    ASSERT_EQ(WriteImageFile(source, path.c_str()), 1) << GetLastErrorMessage();
    EXPECT_TRUE(std::filesystem::exists(path));
    TestImage loaded;
    ASSERT_EQ(LoadImageFile(path.c_str(), loaded.out()), 1) << GetLastErrorMessage();
    EXPECT_EQ(loaded.Pixels(), (Bytes{1, 2, 3, 4}));
}

// ---- files of known bytes ------------------------------------------------------------------------

TEST(ImageFiles, LoadsHandWrittenPnmFiles) {
    // Comments are accepted after the magic number and after the height.
    ExpectLoads("ascii.pgm", Text("P2\n# a comment\n3 2 # after the height\n255\n0 1 2\n253 254 255\n"), 3, 2, 8,
                {{0, 1, 2, 253, 254, 255}});
    // A maxval of 1000 is above 255, so the image loads as 16 bit. Single spaces are enough to
    // separate header fields.
    ExpectLoads("ascii16.pgm", Text("P2 2 1 1000 999 1000"), 2, 1, 16, {{999, 1000}});
    ExpectLoads("ascii.ppm", Text("P3\n2 1\n255\n1 2 3 4 5 6\n"), 2, 1, 8, {{1, 4}, {2, 5}, {3, 6}});
    // Maxval 65535 gives two bytes per sample, most significant byte first: 0x12, 0x34 give
    // 0x1234.
    Bytes p5 = Text("P5\n2 1\n65535\n");
    for (int v : {0x12, 0x34, 0xff, 0xfe}) p5.push_back(static_cast<uint8_t>(v));
    ExpectLoads("binary16.pgm", p5, 2, 1, 16, {{0x1234, 0xfffe}});
    // Interleaved P6 samples are split into three planes: pixel 1 is (10, 20, 30) and pixel 2 is
    // (40, 50, 60).
    Bytes p6 = Text("P6 1 2 255\n");
    for (int v : {10, 20, 30, 40, 50, 60}) p6.push_back(static_cast<uint8_t>(v));
    ExpectLoads("binary.ppm", p6, 1, 2, 8, {{10, 40}, {20, 50}, {30, 60}});
    // Samples keep their values: a small maxval is not stretched.
    ExpectLoads("maxval15.pgm", Text("P2 2 1 15 0 15"), 2, 1, 8, {{0, 15}});
}

// A BMP with a 40-byte header; palette entries are B, G, R, 0; rows as given (already padded).
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t>& palette,
              const Bytes& rows, uint32_t compression = 0) {
    // 54 = 14-byte file header + 40-byte info header. Fields used: 10 pixel offset, 14 header
    // size, 18 width, 22 signed height (negative means top-down), 26 plane count, 28 bits, 30
    // compression, 46 palette size.
    Bytes b(54);
    b[0] = 'B';
    b[1] = 'M';
    uint32_t offset = 54 + 4 * static_cast<uint32_t>(palette.size());
    Put32(b, 10, offset);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    Put32(b, 30, compression);
    Put32(b, 46, static_cast<uint32_t>(palette.size()));
    // Each entry is stored as a little-endian 32-bit value, so 0x102030 becomes bytes 30 20 10 00,
    // which is B = 0x30, G = 0x20, R = 0x10.
    for (uint32_t c : palette) {
        b.resize(b.size() + 4);
        Put32(b, b.size() - 4, c);
    }
    b.insert(b.end(), rows.begin(), rows.end());
    // The total size in bytes 2 to 5 is filled in last, once rows and palette are in place.
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

TEST(ImageFiles, LoadsHandWrittenBmpFiles) {
    // 24 bit, bottom-up: the first row in the file is the bottom row; pixels are B, G, R.
    Bytes rows24 = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // Each row is two pixels of 3 bytes plus 2 pad bytes. The second file row (7 to 12) is the top
    // row, so its red samples 9 and 12 come first in plane 0.
    ExpectLoads("bottom_up24.bmp", MakeBmp(2, 2, 24, {}, rows24), 2, 2, 8, {{9, 12, 3, 6}, {8, 11, 2, 5}, {7, 10, 1, 4}});
    ExpectLoads("top_down24.bmp", MakeBmp(2, -2, 24, {}, rows24), 2, 2, 8, {{3, 6, 9, 12}, {2, 5, 8, 11}, {1, 4, 7, 10}});
    // 32 bit: B, G, R, unused.
    ExpectLoads("pixels32.bmp", MakeBmp(1, 1, 32, {}, {1, 2, 3, 99}), 1, 1, 8, {{3}, {2}, {1}});
    // 8 bit with a grey palette (not in index order): one plane of the palette's values.
    Bytes rows8 = {0, 1, 2, 0, 2, 2, 1, 0};
    // Each row is 3 indices plus one pad byte. With height -2 the rows are top-down: indices 0, 1,
    // 2 then 2, 2, 1 give 0, 128, 255, 255, 255, 128.
    ExpectLoads("grey8.bmp", MakeBmp(3, -2, 8, {0x000000, 0x808080, 0xffffff}, rows8), 3, 2, 8,
                {{0, 128, 255, 255, 255, 128}});
    // 8 bit with a colour palette: three planes.
    ExpectLoads("palette8.bmp", MakeBmp(3, -2, 8, {0x000000, 0x102030, 0xffffff}, rows8), 3, 2, 8,
                {{0, 0x10, 255, 255, 255, 0x10}, {0, 0x20, 255, 255, 255, 0x20}, {0, 0x30, 255, 255, 255, 0x30}});
}

// PNGs built chunk by chunk; the image data goes into one stored (uncompressed) deflate block.
Bytes PngChunk(const char* type, const Bytes& data);
Bytes StoredZlib(const Bytes& raw);

// A one-row PNG of the given type; raw holds the filtered row (filter byte first).
Bytes MakePng(uint8_t width, uint8_t depth, uint8_t colourType, const Bytes& raw, const Bytes& palette = {},
              uint8_t interlace = 0) {
    // The eight-byte PNG signature.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The IHDR data is 13 bytes: width as a big-endian 32-bit value whose low byte alone is set
    // (so under 256), height 1, depth, colour type, compression 0, filter 0, interlace.
    Bytes ihdr = {0, 0, 0, width, 0, 0, 0, 1, depth, colourType, 0, 0, interlace};
    std::vector<Bytes> chunks = {PngChunk("IHDR", ihdr)};
    if (!palette.empty()) chunks.push_back(PngChunk("PLTE", palette));
    // All of the image data fits in one IDAT, and StoredZlib limits `raw` to under 256 bytes.
    chunks.push_back(PngChunk("IDAT", StoredZlib(raw)));
    chunks.push_back(PngChunk("IEND", {}));
    for (const Bytes& chunk : chunks) png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

TEST(ImageFiles, LoadsPngsOfEveryColourType) {
    // A grey palette gives one plane, any other palette three.
    ExpectLoads("grey_palette.png", MakePng(3, 8, 3, {0, 1, 0, 1}, {7, 7, 7, 9, 9, 9}), 3, 1, 8, {{9, 7, 9}});
    ExpectLoads("colour_palette.png", MakePng(2, 8, 3, {0, 1, 0}, {1, 2, 3, 4, 5, 6}), 2, 1, 8,
                {{4, 1}, {5, 2}, {6, 3}});
    // Alpha is dropped.
    ExpectLoads("grey_alpha.png", MakePng(2, 8, 4, {0, 10, 255, 20, 0}), 2, 1, 8, {{10, 20}});
    // One RGBA pixel of 16-bit big-endian samples: R 0x1234, G 5, B 0xffff, and alpha 0, which is
    // dropped.
    ExpectLoads("rgba16.png", MakePng(1, 16, 6, {0, 0x12, 0x34, 0, 5, 0xff, 0xff, 0, 0}), 1, 1, 16,
                {{0x1234}, {5}, {0xffff}});
    // Grey below 8 bits is stretched to 0..255.
    ExpectLoads("grey1.png", MakePng(3, 1, 0, {0, 0xa0}), 3, 1, 8, {{255, 0, 255}});
    // An interlaced 1 x 1 image has its only pixel in the first pass.
    ExpectLoads("interlaced.png", MakePng(1, 8, 0, {0, 77}, {}, 1), 1, 1, 8, {{77}});
}

// ---- failures ----------------------------------------------------------------------------------

TEST(ImageFiles, MissingFilesAndBadArguments) {
    // A sentinel that is not null shows whether a failed call wrote to the output.
    IMG out = reinterpret_cast<IMG>(0x1234);
    std::string missing = TempPath("does_not_exist.png");
    EXPECT_EQ(LoadImageFile(missing.c_str(), &out), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_FILE, nullptr, "LoadImageFile"));
    // The test temp folder exists but is a directory, and that too is a file error.
    EXPECT_EQ(LoadImageFile(testing::TempDir().c_str(), &out), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_FILE, nullptr, "LoadImageFile"));
    EXPECT_EQ(LoadImageFile(nullptr, &out), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_INVALIDARG, nullptr, "LoadImageFile"));
    EXPECT_EQ(LoadImageFile(missing.c_str(), nullptr), 0);
    EXPECT_EQ(out, reinterpret_cast<IMG>(0x1234));  // untouched on failure
}

TEST(ImageFiles, WriteRefusals) {
    TestImage grey(4, 3);
    TestImage colour(4, 3, {}, 3);
    TestImage twoPlanes(4, 3, {}, 2);
    TestImage deep = PatternImage(1, 4, 3, 16);
    struct Case {
        const char* what;
        IMG image;
        std::string path;
        int32_t code;
    };
    // The address of an int is passed where an image handle is expected and must be refused as no
    // image.
    int notAnImage = 0;
    // For "dot in a folder name only", the last path part, grey, has no extension even though a
    // folder name in the path has one.
    const Case cases[] = {
        {"16 bit to BMP", deep, TempPath("deep.bmp"), ZLC_E_NOT8BIT},
        {"two planes", twoPlanes, TempPath("two.png"), ZLC_E_INVALIDARG},
        {"colour to PGM", colour, TempPath("colour.pgm"), ZLC_E_INVALIDARG},
        {"grey to PPM", grey, TempPath("grey.ppm"), ZLC_E_INVALIDARG},
        {"unknown extension", grey, TempPath("grey.tiff"), ZLC_E_INVALIDARG},
        {"no extension", grey, TempPath("grey"), ZLC_E_INVALIDARG},
        {"dot in a folder name only", grey, TempPath("dir.png") + "/../grey", ZLC_E_INVALIDARG},
        {"not an image", &notAnImage, TempPath("x.png"), ZLC_E_NOTIMAGE},
        {"null image", nullptr, TempPath("x.png"), ZLC_E_NOTIMAGE},
        {"missing folder", grey, TempPath("no_such_dir/x.png"), ZLC_E_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WriteImageFile(c.image, c.path.c_str()), 0);
        EXPECT_TRUE(HasLastError(c.code, nullptr, "WriteImageFile"));
        // A refused write must leave no file behind.
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    EXPECT_EQ(WriteImageFile(grey, nullptr), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_INVALIDARG, nullptr, "WriteImageFile"));
}

// A 5 x 3 pattern image written by the library itself, so the damage tests start from a file it
// accepts.
Bytes ValidFile(const std::string& name, int planes, int bits) {
    TestImage img = PatternImage(planes, 5, 3, bits);
    std::string path = TempPath("valid_" + name);
    EXPECT_EQ(WriteImageFile(img, path.c_str()), 1);
    return ReadBytes(path);
}

TEST(ImageFiles, TruncatedFilesFailAtEveryLength) {
    ExpectEveryCutRefused({
        {"grey.png", ValidFile("grey.png", 1, 8)},   {"colour16.png", ValidFile("colour16.png", 3, 16)},
        {"grey16.pgm", ValidFile("grey16.pgm", 1, 16)}, {"colour.ppm", ValidFile("colour.ppm", 3, 8)},
        {"grey.bmp", ValidFile("grey.bmp", 1, 8)},   {"colour.bmp", ValidFile("colour.bmp", 3, 8)},
    });
}

// The bitwise CRC-32 that PNG chunks use, with the reflected polynomial 0xedb88320. 0u - (c & 1)
// is all ones when the low bit is set and zero otherwise, so the polynomial is applied only then.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Most significant byte first, the byte order of every PNG length, field and CRC.
void PutBig32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A chunk is length (4), type (4), data, CRC (4); the CRC covers type and data, hence the start at
// 4 and the length size - 8.
Bytes PngChunk(const char* type, const Bytes& data) {
    Bytes c(12 + data.size());
    PutBig32(c, 0, static_cast<uint32_t>(data.size()));
    std::memcpy(c.data() + 4, type, 4);
    std::copy(data.begin(), data.end(), c.begin() + 8);
    PutBig32(c, c.size() - 4, Crc32(c.data() + 4, c.size() - 8));
    return c;
}

Bytes StoredZlib(const Bytes& raw) {
    // zlib header 78 01, then one final stored block. LEN has its high byte written as 0, so `raw`
    // must be shorter than 256 bytes, and NLEN is its ones' complement.
    Bytes z = {0x78, 0x01, 0x01, static_cast<uint8_t>(raw.size()), 0, static_cast<uint8_t>(~raw.size()), 0xff};
    z.insert(z.end(), raw.begin(), raw.end());
    // Adler-32 over the uncompressed bytes, modulo 65521, stored big-endian after the data as zlib
    // requires.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    z.resize(z.size() + 4);
    PutBig32(z, z.size() - 4, b << 16 | a);
    return z;
}

// A PNG with a changed IHDR size and a correct CRC, so only the size is wrong.
Bytes PngWithSize(Bytes png, uint32_t width, uint32_t height) {
    // The IHDR data starts at 16 (signature 8, length 4, type 4), so width is at 16 and height at
    // 20. The CRC at 29 covers the 17 bytes from 12: the type plus 13 data bytes.
    PutBig32(png, 16, width);
    PutBig32(png, 20, height);
    PutBig32(png, 29, Crc32(png.data() + 12, 17));
    return png;
}

// The first offset of a chunk type in a PNG.
size_t ChunkAt(const Bytes& png, const char* type) {
    // Walks from chunk to chunk by length, each taking 12 + len bytes. It returns 0 if the type is
    // absent, which the test asserts against.
    for (size_t i = 8; i + 8 <= png.size();) {
        uint32_t len = static_cast<uint32_t>(png[i] << 24 | png[i + 1] << 16 | png[i + 2] << 8 | png[i + 3]);
        if (std::memcmp(png.data() + i + 4, type, 4) == 0) return i;
        i += 12 + len;
    }
    return 0;
}

TEST(ImageFiles, DamagedFilesFailWithAFormatError) {
    Bytes png = ValidFile("damage.png", 1, 8);
    Bytes bmp8 = ValidFile("damage.bmp", 1, 8);
    Bytes bmp24 = ValidFile("damage24.bmp", 3, 8);
    auto edit = [](Bytes b, std::function<void(Bytes&)> f) {
        f(b);
        return b;
    };
    size_t idat = ChunkAt(png, "IDAT");
    ASSERT_GT(idat, 0u);
    // One 24-bit pixel of 3 bytes and one pad byte.
    Bytes rows24 = {1, 2, 3, 0};
    // In the bit-fields case, compression 3 with three 5-bit masks is given an offset of 66 (54 +
    // 12 mask bytes) and a palette size of 0, so the masks are not byte-aligned. The IDAT CRC case
    // finds the CRC using only the low two bytes of the length.
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"wrong magic", Text("GIF89a and more bytes to read")},
        {"text", Text("hello world\n")},
        // PNM
        {"unsupported P1", Text("P1 2 2 0 1 1 0")},
        {"unsupported P7", Text("P7\nWIDTH 1\n")},
        {"no space after magic", Text("P5x 2 1 255\n\x01\x02")},
        {"letters for the width", Text("P5 two 1 255\n\x01\x02")},
        {"zero width", Text("P5 0 1 255\n")},
        {"side above 65535", Text("P5 65536 1 255\n")},
        {"too many pixels", Text("P5 65535 65535 255\n")},
        {"width overflow", Text("P5 99999999999999999999 1 255\n")},
        {"maxval 0", Text("P5 1 1 0\n\x00")},
        {"maxval above 65535", Text("P5 1 1 65536\n\x00\x00")},
        {"binary sample above maxval", Text("P5 2 1 100\n\x10\x65")},
        {"ASCII sample above maxval", Text("P2 2 1 100 5 101")},
        {"ASCII sample missing", Text("P2 2 1 100 5")},
        {"ASCII garbage sample", Text("P3 1 1 255 1 2 x")},
        {"no space after maxval", Text("P5 1 1 255")},
        // BMP
        {"BMP header cut", Text("BM")},
        {"BMP header size 20", edit(bmp24, [](Bytes& b) { Put32(b, 14, 20); })},
        {"BMP header size huge", edit(bmp24, [](Bytes& b) { Put32(b, 14, 0x7fffffff); })},
        {"BMP offset past the end", edit(bmp24, [](Bytes& b) { Put32(b, 10, 0xfffffff0u); })},
        {"BMP offset inside header", edit(bmp24, [](Bytes& b) { Put32(b, 10, 20); })},
        {"BMP offset inside palette", edit(bmp8, [](Bytes& b) { Put32(b, 10, 100); })},
        {"BMP palette of 300", edit(bmp8, [](Bytes& b) { Put32(b, 46, 300); })},
        {"BMP palette of 2^32-1", edit(bmp8, [](Bytes& b) { Put32(b, 46, 0xffffffffu); })},
        {"BMP index outside palette", MakeBmp(1, 1, 8, {0x000000, 0x111111}, {2, 0, 0, 0})},
        {"BMP zero width", MakeBmp(0, 1, 24, {}, rows24)},
        {"BMP negative width", MakeBmp(-1, 1, 24, {}, rows24)},
        {"BMP zero height", MakeBmp(1, 0, 24, {}, rows24)},
        {"BMP most negative height", MakeBmp(1, INT32_MIN, 24, {}, rows24)},
        {"BMP absurd size", MakeBmp(60000, 60000, 24, {}, rows24)},
        {"BMP 16 bits", MakeBmp(1, 1, 16, {}, rows24)},
        {"BMP 4 bits", MakeBmp(1, 1, 4, {0, 0}, rows24)},
        {"BMP run-length compressed", MakeBmp(1, 1, 8, {0}, {0, 0, 0, 0}, 1)},
        {"BMP planes 2", edit(bmp24, [](Bytes& b) { b[26] = 2; })},
        {"BMP bit fields not whole bytes", edit(MakeBmp(1, 1, 32, {0x7c00, 0x3e0, 0x1f}, {0, 0, 0, 0}, 3),
                                                [](Bytes& b) { Put32(b, 10, 66); Put32(b, 46, 0); })},
        // PNG
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
        {"PNG IHDR CRC", edit(png, [](Bytes& b) { b[29] ^= 1; })},
        {"PNG IDAT data", edit(png, [idat](Bytes& b) { b[idat + 8] ^= 0x40; })},
        {"PNG IDAT CRC", edit(png, [idat](Bytes& b) { b[idat + 8 + (b[idat + 2] << 8 | b[idat + 3])] ^= 1; })},
        {"PNG bad bit depth", edit(png, [](Bytes& b) {
             // Byte 24 is the bit depth (IHDR data at 16 + 8). The CRC is recomputed so that only
             // the depth is wrong.
             b[24] = 7;
             PutBig32(b, 29, Crc32(b.data() + 12, 17));
         })},
        {"PNG zero width", PngWithSize(png, 0, 3)},
        {"PNG side above 65535", PngWithSize(png, 70000, 1)},
        {"PNG too many pixels", PngWithSize(png, 65535, 65535)},
        {"PNG width 2^31", PngWithSize(png, 0x80000000u, 1)},
        {"PNG more rows than data", PngWithSize(png, 5, 300)},
        {"PNG IDAT length past the end", edit(png, [idat](Bytes& b) { PutBig32(b, idat, 0x7ffffff0u); })},
        {"PNG without IDAT", edit(png, [idat](Bytes& b) { std::memcpy(b.data() + idat + 4, "xDAT", 4); })},
    };
    for (const auto& [name, bytes] : cases) {
        // A number taken from the case's position in the array gives each case its own file name.
        EXPECT_TRUE(RefusesToLoad(std::string("damaged_") + std::to_string(&name - &cases[0].first) + ".img", bytes))
            << name;
    }
}

}  // namespace

namespace {

TEST(ImageFiles, RandomDamageLoadsOrFailsCleanly) {
    // Seed 2024, with half the changes in the first 64 bytes, where these headers are. The
    // hand-written ASCII PGM adds a comment line and text samples to the damage.
    ExpectRandomDamageHandled(
        {
            {"grey.png", ValidFile("grey.png", 1, 8)},       {"colour16.png", ValidFile("colour16.png", 3, 16)},
            {"grey16.pgm", ValidFile("grey16.pgm", 1, 16)},   {"colour.ppm", ValidFile("colour.ppm", 3, 8)},
            {"grey.bmp", ValidFile("grey.bmp", 1, 8)},       {"colour.bmp", ValidFile("colour.bmp", 3, 8)},
            {"ascii.pgm", Text("P2\n# c\n3 2\n255\n0 1 2\n253 254 255\n")},
        },
        2024, 64);
}

}  // namespace
