// Images over caller memory: every reading path sees the caller's rows at any stride, whole-plane
// operations give the same pixels as from an owned copy, writes and bad arguments are refused, and
// releasing the view leaves the buffer alone.
#include <cstring>
#include <memory>
#include <vector>

#include "ZLCImgView.h"
#include "support/TestSupport.h"

using testsupport::TestImage;

namespace {

constexpr int kWidth = 13, kHeight = 7;

// A caller's buffer holding the textured test pixels at a given row stride (negative: the rows are
// stored bottom-up and `first` points at row 0, the last row of the buffer).
struct CallerBuffer {
    std::vector<uint8_t> bytes;
    const uint8_t* first = nullptr;
    int64_t stride = 0;
};

CallerBuffer MakeBuffer(const std::vector<uint8_t>& rows, int64_t stride) {
    CallerBuffer b;
    const int64_t step = stride < 0 ? -stride : stride;
    b.bytes.assign(static_cast<size_t>(step * kHeight), 0xAB);  // padding that must never show
    b.stride = stride;
    b.first = stride < 0 ? b.bytes.data() + step * (kHeight - 1) : b.bytes.data();
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(const_cast<uint8_t*>(b.first) + stride * y, rows.data() + y * kWidth, kWidth);
    return b;
}

std::vector<uint8_t> Serialized(IMG img) {
    std::vector<uint8_t> out(static_cast<size_t>(SerializedImageSize(img)));
    EXPECT_EQ(ImageToMemory(img, out.data(), static_cast<int64_t>(out.size())), 1);
    return out;
}

class ImageView : public ::testing::TestWithParam<int64_t> {};

TEST_P(ImageView, ReadsTheCallersRowsWithoutACopy) {
    const std::vector<uint8_t> rows = testsupport::TexturedPixels(kWidth, kHeight, 5);
    CallerBuffer buffer = MakeBuffer(rows, GetParam());
    TestImage view;
    ASSERT_EQ(CreateImageView(buffer.first, kWidth, kHeight, buffer.stride, view.out()), 1);
    TestImage owned(kWidth, kHeight, rows);
    EXPECT_EQ(IsImage(view), 1);
    EXPECT_EQ(IsImageView(view), 1);
    EXPECT_EQ(IsImageView(owned), 0);
    EXPECT_EQ(ImageWidth(view), static_cast<uint32_t>(kWidth));
    EXPECT_EQ(ImageHeight(view), static_cast<uint32_t>(kHeight));
    EXPECT_EQ(ImageIs8Bit(view), 1);
    EXPECT_EQ(view.Pixels(), rows);

    // No copy: a change in the caller's buffer shows at once.
    const_cast<uint8_t*>(buffer.first)[buffer.stride * 3 + 4] = 7;
    EXPECT_EQ(PixelValue(view, 0, 4, 3), 7);
    ASSERT_EQ(WritePixel(owned, 0, 4, 3, 7), 1);

    // Whole-plane operations see the same pixels as from an owned image.
    EXPECT_EQ(Serialized(view), Serialized(owned));
    TestImage copy, plane, overlay, low, high, turned, turnedOwned;
    ASSERT_EQ(CreateImageDuplicate(view, copy.out()), 1);
    EXPECT_EQ(IsImageView(copy), 0);
    EXPECT_EQ(copy.Pixels(), owned.Pixels());
    ASSERT_EQ(CreateImageFromPlane(view, 0, plane.out()), 1);
    EXPECT_EQ(plane.Pixels(), owned.Pixels());
    ASSERT_EQ(CreateOverlayImage(view, overlay.out()), 1);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(overlay.Pixels()[i], owned.Pixels()[i] & 0xFE);
    ASSERT_EQ(PlaneMinMaxImages(view, low.out(), high.out()), 1);
    EXPECT_EQ(low.Pixels(), owned.Pixels());
    const ZLCMatrix turn = MakeMatrix(0.8, -0.3, 0.3, 0.8);
    ASSERT_EQ(CreateTransformedImage(view, &turn, turned.out()), 1);
    ASSERT_EQ(CreateTransformedImage(owned, &turn, turnedOwned.out()), 1);
    EXPECT_EQ(turned.Pixels(), turnedOwned.Pixels());
    const ZLCArea window = MakeRectArea(-2, -3, 20, 4);
    TestImage part, partOwned;
    ASSERT_EQ(CreateImageFromAreaView(view, &window, part.out()), 1);
    ASSERT_EQ(CreateImageFromAreaView(owned, &window, partOwned.out()), 1);
    EXPECT_EQ(part.Pixels(), partOwned.Pixels());
}

INSTANTIATE_TEST_SUITE_P(Strides, ImageView, ::testing::Values(kWidth, kWidth + 19, -kWidth, -(kWidth + 3)));

TEST(ImageViewRules, WritesAreRefusedAndTheBufferOutlivesTheView) {
    auto pixels = std::make_unique<uint8_t[]>(kWidth * kHeight);
    std::memset(pixels.get(), 9, kWidth * kHeight);
    IMG view = nullptr;
    ASSERT_EQ(CreateImageView(pixels.get(), kWidth, kHeight, kWidth, &view), 1);
    EXPECT_EQ(WritePixel(view, 0, 1, 1, 3), 0);
    EXPECT_TRUE(testsupport::HasLastError(ZLC_E_STATE, "The image is a read-only view of the caller's memory",
                                          "WritePixel"));
    const std::vector<uint8_t> src(kWidth * kHeight, 1);
    EXPECT_EQ(ImagePlaneFromBuffer(view, 0, src.data(), kWidth), 0);
    EXPECT_EQ(testsupport::ReadLastError().code, ZLC_E_STATE);
    EXPECT_EQ(pixels[kWidth + 1], 9);
    // The coordinate system belongs to the view.
    EXPECT_EQ(SetImageOrigin(view, 3, 4), 1);
    ASSERT_EQ(ReleaseHandle(&view), 1);
    EXPECT_EQ(pixels[0], 9);  // still the caller's, not freed (a sanitizer build would see a free)
}

TEST(ImageViewRules, RefusesBadArguments) {
    const std::vector<uint8_t> px(64 * 64, 0);
    struct Case {
        const void* pixels;
        int32_t width, height;
        int64_t stride;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, 8, 8, 8, "Null pointer argument"},
        {px.data(), 8, 8, 7, "The stride is smaller than a row of the plane"},
        {px.data(), 8, 8, -7, "The stride is smaller than a row of the plane"},
        {px.data(), 0, 8, 8, "Image width and height must be 1 to 1048576 (at most 2^30 pixels)"},
        {px.data(), 8, -1, 8, "Image width and height must be 1 to 1048576 (at most 2^30 pixels)"},
        {px.data(), 8, 1 << 20, int64_t{1} << 30, "The stride is too large for the image's height"},
    };
    for (const Case& c : cases) {
        IMG out = reinterpret_cast<IMG>(0x1);
        EXPECT_EQ(CreateImageView(c.pixels, c.width, c.height, c.stride, &out), 0) << c.message;
        EXPECT_EQ(out, reinterpret_cast<IMG>(0x1));
        EXPECT_TRUE(testsupport::HasLastError(ZLC_E_INVALIDARG, c.message, "CreateImageView"));
    }
    EXPECT_EQ(CreateImageView(px.data(), 8, 8, 8, nullptr), 0);
    EXPECT_EQ(IsImageView(nullptr), 0);
}

}  // namespace
