// Image headers that claim far more pixels than the file holds fail before the claimed size is
// requested, and no image may exceed its bound over all planes together.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationHook.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void Big32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
    Big32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Big32(png, Crc32(png.data() + start, png.size() - start));
}

// A PNG whose header claims width x height; `padding` bytes of a text chunk; an IDAT holding one
// stored (uncompressed) deflate block of a single filtered row of zeros.
Bytes ClaimingPng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, size_t padding = 0) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    Big32(ihdr, width);
    Big32(ihdr, height);
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    if (padding) {
        // Keyword "Comment" and its terminating zero, then filler.
        static const char kKeyword[] = "Comment";
        Bytes text(padding, 'x');
        std::copy_n(kKeyword, std::min(sizeof kKeyword, padding), text.begin());
        Chunk(png, "tEXt", text);
    }
    Chunk(png, "IDAT", {0x78, 0x01, 0x01, 0x01, 0x00, 0xFE, 0xFF, 0x00});
    Chunk(png, "IEND", {});
    return png;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(ClaimedSizes, HeadersClaimingMoreThanTheFileHoldsFailBeforeAllocating) {
    const std::pair<const char*, Bytes> cases[] = {
        {"PNG 16384x16384 16-bit RGB", ClaimingPng(16384, 16384, 16, 2)},
        {"PNG 2000x2000 grey, rows missing", ClaimingPng(2000, 2000, 8, 0, 5000)},
        {"ASCII PPM 16384x16384 16-bit", Text("P3 16384 16384 65535 1\n")},
        {"ASCII PGM 8192x8192", Text("P2 8192 8192 255\n1 2 3\n")},
    };
    for (const auto& [name, bytes] : cases) {
        testsupport::TempPath path("claimed.img");
        testsupport::WriteFileBytes(path.str(), bytes);
        IMG img = nullptr;
        allochook::LimitSize(size_t{64} << 20);  // far above what these files hold, far below their claims
        const int32_t ok = LoadImageFile(path.c_str(), &img);
        const size_t largest = allochook::Largest();
        allochook::LimitSize(0);
        EXPECT_EQ(ok, 0) << name;
        EXPECT_EQ(GetLastErrorCode(), ZLC_E_FORMAT) << name << ": " << GetLastErrorMessage();
        EXPECT_LT(largest, size_t{1} << 20) << name;
        ReleaseHandle(&img);
    }
}

TEST(ClaimedSizes, AnImageIsBoundedOverAllItsPlanes) {
    struct Case {
        int32_t planes, width, height, bits, result;
    } cases[] = {
        {2, 32768, 32768, 16, 0},   // 2^30 pixels a plane is allowed, two 16-bit planes are not
        {255, 32768, 32768, 8, 0},
        {3, 32768, 16384, 16, 0},
        {255, 64, 64, 16, 1},
    };
    for (const Case& c : cases) {
        IMG img = nullptr;
        allochook::LimitSize(size_t{64} << 20);
        const int32_t ok = CreateImage(c.planes, c.width, c.height, c.bits, &img);
        const size_t largest = allochook::Largest();
        allochook::LimitSize(0);
        EXPECT_EQ(ok, c.result) << c.planes << " planes";
        EXPECT_LT(largest, size_t{64} << 20) << c.planes << " planes";
        if (!c.result) {
            EXPECT_EQ(GetLastErrorCode(), ZLC_E_INVALIDARG) << GetLastErrorMessage();
        }
        ReleaseHandle(&img);
    }
}
