// The serialised form: exact round trips and refusal of corrupt, truncated and hostile blocks.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/TestSupport.h"

using testsupport::HasLastError;
using testsupport::TestImage;

namespace {

// The buffer is sized by SerializedImageSize, so comparing two results compares the whole
// serialised length.
std::vector<uint8_t> Serialize(IMG img) {
    int64_t n = SerializedImageSize(img);
    EXPECT_GT(n, 0);
    std::vector<uint8_t> b(static_cast<size_t>(n));
    EXPECT_EQ(ImageToMemory(img, b.data(), n), 1);
    return b;
}

// A two-plane image (8 and 16 bit planes can't be mixed through CreateImage: use 16-bit) with a
// coordinate system and textured pixels.
TestImage Sample(int bits, bool overlay) {
    TestImage img;
    EXPECT_EQ(CreateImage(2, 5, 3, bits, img.out()), 1);
    auto px = testsupport::TexturedPixels(5, 3, 9);
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 15; ++i) WritePixel(img, p, i % 5, i / 5, px[i] * (bits == 16 ? 257 : 1) + p);
    ZLCCoordinateSystem cs{1.25, -3, MakeMatrix(0.5, 0.1, -0.2, 2)};
    SetImageCoordinateSystem(img, &cs);
    if (overlay) {
        TestImage o;
        EXPECT_EQ(CreateOverlayImage(img, o.out()), 1);
        return o;
    }
    return img;
}

TEST(Serialized, RoundTripGivesTheSameImageAndBytes) {
    for (auto [bits, overlay] : {std::pair{8, false}, std::pair{8, true}, std::pair{16, false}}) {
        SCOPED_TRACE(bits);
        TestImage img = Sample(bits, overlay);
        auto bytes = Serialize(img);
        // The size is a 20-byte header, one byte per plane, 48 bytes, one overlay flag byte, and
        // then 2 planes x 15 pixels x bytes per sample.
        EXPECT_EQ(bytes.size(), 20u + 2 + 48 + 1 + 2 * 15 * (bits / 8));
        TestImage back;
        ASSERT_EQ(ImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), back.out()), 1);
        // Serialising the read-back image must reproduce the same bytes, not merely the same
        // pixels.
        EXPECT_EQ(Serialize(back), bytes);
        EXPECT_EQ(IsOverlayImage(back), overlay ? 1 : 0);
        EXPECT_EQ(ImagePlaneBits(back, 1), bits);
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 15; ++i)
                EXPECT_EQ(PixelValue(back, p, i % 5, i / 5), PixelValue(img, p, i % 5, i / 5));
        // A larger block is accepted too.
        bytes.resize(bytes.size() + 7, 0xab);
        ASSERT_EQ(ImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), back.out()), 1);
    }
}

// The header fields at offsets 4, 8, 12 and 16 are 32-bit little-endian. Byte 20 is the bit depth
// of the single plane.
TEST(Serialized, FixedLayoutOfTheHeader) {
    TestImage img;
    ASSERT_EQ(CreateImage(1, 2, 1, 16, img.out()), 1);
    ASSERT_EQ(WritePixel(img, 0, 1, 0, 0x0102), 1);
    auto b = Serialize(img);
    ASSERT_EQ(b.size(), 20u + 1 + 48 + 1 + 4);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ZLCI");
    EXPECT_EQ(b[4], 1);   // version
    EXPECT_EQ(b[8], 1);   // planes
    EXPECT_EQ(b[12], 2);  // width
    EXPECT_EQ(b[16], 1);  // height
    EXPECT_EQ(b[20], 16);
    EXPECT_EQ(b[21 + 48], 0);  // overlay flag
    // The last pixel, (1, 0), is written last, low byte first: 0x0102 is stored as 02 01.
    EXPECT_EQ(b[b.size() - 2], 0x02);
    EXPECT_EQ(b[b.size() - 1], 0x01);
}

TEST(Serialized, EveryPrefixFailsCleanly) {
    TestImage img = Sample(8, true);
    auto bytes = Serialize(img);
    // Every strict prefix is tried, including the empty one, and each must be refused with a
    // format error and no image.
    for (size_t n = 0; n < bytes.size(); ++n) {
        // An exact-size copy so that the sanitizers see any read past the block.
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
        IMG out = nullptr;
        ClearLastError();
        // data() of an empty vector may be null. For n = 0 the full block's address is passed
        // instead, so the empty case reaches the format check rather than the null-pointer check.
        EXPECT_EQ(ImageFromMemory(n ? prefix.data() : bytes.data(), static_cast<int64_t>(n), &out), 0) << n;
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(HasLastError(ZLC_E_FORMAT, nullptr, "ImageFromMemory")) << n;
    }
}

TEST(Serialized, CorruptAndHostileBlocksAreRefused) {
    TestImage img = Sample(8, false);
    const auto good = Serialize(img);
    // Writes v little-endian, matching the layout of the header fields.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // 255 planes or a 1000 x 1000 image pass the dimension check but fail for lack of data. 256
    // planes or 2^20 x 2^20 pixels are refused outright as impossible.
    const Case cases[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }, "The block does not hold a serialised image"},
        {"version", [&](auto& b) { put32(b, 4, 2); }, "Unknown version of the serialised image"},
        {"planes 0", [&](auto& b) { put32(b, 8, 0); }, "The serialised image has impossible dimensions"},
        {"planes 256", [&](auto& b) { put32(b, 8, 256); }, "The serialised image has impossible dimensions"},
        {"width 0", [&](auto& b) { put32(b, 12, 0); }, "The serialised image has impossible dimensions"},
        {"huge width", [&](auto& b) { put32(b, 12, 0xffffffffu); }, "The serialised image has impossible dimensions"},
        {"huge area", [&](auto& b) { put32(b, 12, 1u << 20), put32(b, 16, 1u << 20); },
         "The serialised image has impossible dimensions"},
        {"large but truncated", [&](auto& b) { put32(b, 12, 1000), put32(b, 16, 1000); },
         "The serialised image is truncated"},
        {"many planes", [&](auto& b) { put32(b, 8, 255); }, "The serialised image is truncated"},
        {"data type", [](auto& b) { b[21] = 12; }, "The serialised image has an unknown plane data type"},
        {"16-bit without pixels", [](auto& b) { b[20] = 16; }, "The serialised image is truncated"},
        {"overlay flag", [](auto& b) { b[22 + 48] = 2; }, "The serialised image has an invalid overlay flag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy of the good block.
        auto b = good;
        c.damage(b);
        IMG out = nullptr;
        EXPECT_EQ(ImageFromMemory(b.data(), static_cast<int64_t>(b.size()), &out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(HasLastError(ZLC_E_FORMAT, c.message, "ImageFromMemory"));
    }
    // A null block, a negative size and a null output are argument errors, not format errors.
    IMG out = nullptr;
    EXPECT_EQ(ImageFromMemory(nullptr, 10, &out), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_INVALIDARG, nullptr, "ImageFromMemory"));
    EXPECT_EQ(ImageFromMemory(good.data(), -1, &out), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_INVALIDARG, nullptr, "ImageFromMemory"));
    EXPECT_EQ(ImageFromMemory(good.data(), static_cast<int64_t>(good.size()), nullptr), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_INVALIDARG, nullptr, "ImageFromMemory"));
}

TEST(Serialized, WritingChecksTheBuffer) {
    TestImage img(3, 3);
    const int64_t n = SerializedImageSize(img);
    std::vector<uint8_t> b(static_cast<size_t>(n) + 1, 0xcd);
    // One byte short is refused before anything is written, so the 0xcd sentinel in b[0] survives.
    EXPECT_EQ(ImageToMemory(img, b.data(), n - 1), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_BUFFER, ErrorCodeText(ZLC_E_BUFFER), "ImageToMemory"));
    EXPECT_EQ(b[0], 0xcd);
    EXPECT_EQ(ImageToMemory(img, nullptr, n), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_INVALIDARG, nullptr, "ImageToMemory"));
    ASSERT_EQ(ImageToMemory(img, b.data(), n), 1);
    // A correct write fills exactly n bytes and leaves the sentinel after them untouched.
    EXPECT_EQ(b[static_cast<size_t>(n)], 0xcd);
    EXPECT_EQ(SerializedImageSize(nullptr), -1);
}

// The fuzzer's corpus replayed: the seed images (*.bin) round-trip byte for byte; any other block
// kept there either round-trips or fails with a format report.
TEST(Serialized, FuzzCorpusReplays) {
    const std::filesystem::path dir = std::filesystem::path(VARNO_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" /
                                      "image_from_memory";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool seed = entry.path().extension() == ".bin";
        // This gives an empty file a non-null data(), so it is judged as a format error and not as
        // a null-block argument error.
        bytes.reserve(1);  // an empty block still has an address
        TestImage img;
        ClearLastError();
        // An accepted block must reserialise to a prefix of itself, because trailing bytes are
        // allowed. A seed must match its full length.
        if (ImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), img.out())) {
            auto back = Serialize(img);
            ASSERT_LE(back.size(), bytes.size());
            EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin()));
            if (seed) {
                EXPECT_EQ(back.size(), bytes.size());
            }
        } else {
            EXPECT_FALSE(seed) << "a seed image was refused";
            EXPECT_TRUE(HasLastError(ZLC_E_FORMAT, nullptr, "ImageFromMemory"));
        }
        seeds += seed ? 1 : 0;
    }
    // At least one seed must exist, so an empty or misplaced corpus directory cannot pass with
    // nothing checked.
    EXPECT_GT(seeds, 0);
}

}  // namespace
