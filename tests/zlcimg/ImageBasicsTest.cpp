// Images as objects, their properties, the last error, pixels and the plane access tables.
#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "ZLCImgExtension.h"
#include "support/TestSupport.h"

using testsupport::HasLastError;
using testsupport::TestImage;

namespace {

TEST(ImageObject, CreateGivesZeroFilledImageWithDefaults) {
    TestImage img;
    // The arguments are planes, width, height and bits per pixel, as the checks below read them
    // back.
    ASSERT_EQ(CreateImage(3, 7, 5, 16, img.out()), 1);
    EXPECT_EQ(IsImage(img), 1);
    EXPECT_EQ(IsObjectHandle(img), 1);
    EXPECT_EQ(ImageWidth(img), 7u);
    EXPECT_EQ(ImageHeight(img), 5u);
    EXPECT_EQ(ImageDimension(img), 3u);
    EXPECT_EQ(ImagePlaneBits(img, 2), 16);
    EXPECT_EQ(ImageIs8Bit(img), 0);
    EXPECT_EQ(IsOverlayImage(img), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelValue(img, 2, x, y), 0);
    ZLCCoordinateSystem cs;
    ASSERT_EQ(GetImageCoordinateSystem(img, &cs), 1);
    // A new image starts with the identity coordinate system.
    EXPECT_EQ(IsIdentityCoordinateSystem(&cs), 1);
}

TEST(ImageObject, AnswersTheImageInterface) {
    TestImage img(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    void* p = nullptr;
    // The image interface is reached through the generic object query, like any other type.
    ASSERT_EQ(QueryObject(img, VUV_IMAGE_INTERFACE_ID, &p), VUV_OK);
    auto* i = static_cast<IZLCImage*>(p);
    int32_t planes = 0, w = 0, h = 0, type = 0;
    // These interface methods signal success with a non-negative result and failure with a
    // negative one, unlike the 1/0 results of the flat functions.
    ASSERT_GE(i->GetDimensions(&planes, &w, &h), 0);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    ASSERT_GE(i->GetDataType(0, &type), 0);
    EXPECT_EQ(type, ZLC_TYPE_U8);
    // Only plane 0 exists, so asking for plane 1 is an error.
    EXPECT_LT(i->GetDataType(1, &type), 0);
    uint8_t* base = nullptr;
    const ZLCAccessEntry* table = nullptr;
    // The table maps x and y to byte offsets: a pixel lives at base + table[x].xOffset +
    // table[y].yOffset.
    ASSERT_GE(i->GetPlaneAccess(0, &base, &table), 0);
    // x 2, y 1 in a 4-wide image is the seventh pixel, value 7.
    EXPECT_EQ(base[table[2].xOffset + table[1].yOffset], 7);
    // Rows of an 8-bit plane are contiguous: base + yOffset is a row pointer, xOffset(x) = x.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(table[x].xOffset, x);
    // Row 2, column 3 is the last pixel, value 12.
    EXPECT_EQ((base + table[2].yOffset)[3], 12);
    // A system set through the interface is what the flat getter then sees.
    ZLCCoordinateSystem cs{1.5, -2, {2, 0, 0, 3}}, back;
    ASSERT_GE(i->SetCoordinateSystem(&cs), 0);
    ASSERT_EQ(GetImageCoordinateSystem(img, &back), 1);
    EXPECT_EQ(back.originX, 1.5);
    EXPECT_EQ(back.matrix.a22, 3);
}

// Guard entries -8 .. size+7 repeat the border, for x and y, for both data types.
TEST(ImageObject, AccessTableGuardEntriesRepeatTheBorder) {
    // Both pixel sizes and three shapes, including a single pixel, where every guard entry must
    // map to that one pixel.
    for (int bits : {8, 16})
        for (auto [w, h] : {std::pair{5, 9}, std::pair{9, 5}, std::pair{1, 1}}) {
            SCOPED_TRACE(testing::Message() << bits << " bit " << w << "x" << h);
            TestImage img;
            ASSERT_EQ(CreateImage(1, w, h, bits, img.out()), 1);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) ASSERT_EQ(WritePixel(img, 0, x, y, 10 * y + x), 1);
            void* p = nullptr;
            ASSERT_EQ(QueryObject(img, VUV_IMAGE_INTERFACE_ID, &p), VUV_OK);
            uint8_t* base = nullptr;
            const ZLCAccessEntry* t = nullptr;
            ASSERT_GE(static_cast<IZLCImage*>(p)->GetPlaneAccess(0, &base, &t), 0);
            // Indices are tested against the larger side, so on the shorter axis they fall further
            // out. For example, in 5x9 the x index 9 must still read column 4.
            const int size = std::max(w, h);
            auto at = [&](int x, int y) {
                const uint8_t* q = base + t[x].xOffset + t[y].yOffset;
                // 16-bit pixels are read low byte first.
                return bits == 8 ? q[0] : q[0] | (q[1] << 8);
            };
            // For 5x9, index 16 clamps to x 4 and y 8, so at(16,16) is 84.
            for (int i : {-8, -1, size, size + 7}) {
                const int cx = std::clamp(i, 0, w - 1), cy = std::clamp(i, 0, h - 1);
                EXPECT_EQ(at(i, 0), 10 * 0 + cx) << "x index " << i;
                EXPECT_EQ(at(0, i), 10 * cy) << "y index " << i;
                EXPECT_EQ(at(i, i), 10 * cy + cx) << "index " << i;
            }
        }
}

TEST(ImageObject, PixelsReadWriteAndPlaneBuffers) {
    TestImage img;
    ASSERT_EQ(CreateImage(2, 3, 2, 16, img.out()), 1);
    // The arguments are plane, x, y and value; 65535 is the largest 16-bit value.
    ASSERT_EQ(WritePixel(img, 1, 2, 1, 65535), 1);
    ASSERT_EQ(WritePixel(img, 1, 0, 0, 0x1234), 1);
    int32_t v = -5;
    ASSERT_EQ(ReadPixel(img, 1, 2, 1, &v), 1);
    EXPECT_EQ(v, 65535);
    EXPECT_EQ(PixelValue(img, 1, 0, 0), 0x1234);
    // PixelValue gives -1 for x past the width, a negative y, a missing plane, or a null handle.
    EXPECT_EQ(PixelValue(img, 1, 3, 0), -1);
    EXPECT_EQ(PixelValue(img, 1, 0, -1), -1);
    EXPECT_EQ(PixelValue(img, 2, 0, 0), -1);
    EXPECT_EQ(PixelValue(nullptr, 0, 0, 0), -1);

    // 16-bit planes are little-endian u16 per pixel; a wider stride leaves the gap untouched.
    std::vector<uint8_t> buf(2 * 8, 0xee);
    ASSERT_EQ(ImagePlaneToBuffer(img, 1, buf.data(), 8), 1);
    EXPECT_EQ(buf[0], 0x34);
    EXPECT_EQ(buf[1], 0x12);
    EXPECT_EQ(buf[6], 0xee);
    // Pixel (2,1) starts at 8 (row 1) plus 2 bytes times 2 pixels, which is offset 12.
    EXPECT_EQ(buf[8 + 4], 0xff);
    EXPECT_EQ(buf[8 + 5], 0xff);
    // This is the low byte of row 1, pixel 1. Its high byte was written as 0 above, so plane 0
    // gets 7 there.
    buf[8 + 2] = 7;
    // Loading into plane 0 also brings plane 1's other values across, such as 0x1234 at (0,0).
    ASSERT_EQ(ImagePlaneFromBuffer(img, 0, buf.data(), 8), 1);
    EXPECT_EQ(PixelValue(img, 0, 1, 1), 7);
    EXPECT_EQ(PixelValue(img, 0, 0, 0), 0x1234);
}

TEST(ImageObject, ShareAndReleaseCountReferencesAndClearTheVariable) {
    IMG img = nullptr;
    ASSERT_EQ(CreateImage(1, 2, 2, 8, &img), 1);
    // Counted after creation, so releasing the image must end one below this.
    const int64_t live = LiveObjectCount();
    // Share adds a reference, making two, so one release leaves the image alive.
    ASSERT_EQ(ShareHandle(img), 1);
    IMG second = img;
    // Release sets the variable it is given to null.
    EXPECT_EQ(ReleaseHandle(&second), 1);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(IsImage(img), 1);
    IMG first = img;
    EXPECT_EQ(ReleaseHandle(&first), 1);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(IsImage(img), 0);
    EXPECT_EQ(LiveObjectCount(), live - 1);
    // A dead handle, a null variable and a null handle change nothing.
    IMG dead = img;
    // On failure the variable keeps its value.
    EXPECT_EQ(ReleaseHandle(&dead), 0);
    EXPECT_EQ(dead, img);
    EXPECT_EQ(ReleaseHandle(nullptr), 0);
    IMG none = nullptr;
    EXPECT_EQ(ReleaseHandle(&none), 0);
    EXPECT_EQ(ShareHandle(img), 0);
    EXPECT_EQ(ShareHandle(nullptr), 0);
}

TEST(ImageObject, ShareAndReleaseWorkOnAnyObject) {
    void* payload = nullptr;
    void* obj = CreateObject(16, &payload);
    ASSERT_NE(obj, nullptr);
    // Not an image, but share and release still count its references.
    EXPECT_EQ(IsImage(obj), 0);
    EXPECT_EQ(ShareHandle(obj), 1);
    void* var = obj;
    EXPECT_EQ(ReleaseHandle(&var), 1);
    EXPECT_EQ(IsObjectHandle(obj), 1);
    var = obj;
    EXPECT_EQ(ReleaseHandle(&var), 1);
    EXPECT_EQ(IsObjectHandle(obj), 0);
}

TEST(LastError, ReportAndReadBack) {
    // The arguments are code, message and function name.
    ReportError(ZLC_E_FAIL, "boom", "Fn");
    EXPECT_TRUE(HasLastError(ZLC_E_FAIL, "boom", "Fn"));
    // Null texts read back as empty strings.
    ReportError(5, nullptr, nullptr);
    EXPECT_TRUE(HasLastError(5, "", ""));
    // Re-reporting the texts just read back (they point into the error itself) keeps them.
    ReportError(GetLastErrorCode(), GetLastErrorMessage(), GetLastErrorFunction());
    EXPECT_TRUE(HasLastError(5, "", ""));
    ReportError(ZLC_E_FAIL, "again", "Fn2");
    ReportError(GetLastErrorCode(), GetLastErrorMessage(), GetLastErrorFunction());
    EXPECT_TRUE(HasLastError(ZLC_E_FAIL, "again", "Fn2"));
    // Code-only reports use the code's standard text as the message.
    ReportErrorCode(ZLC_E_PLANE, "Other");
    EXPECT_TRUE(HasLastError(ZLC_E_PLANE, ErrorCodeText(ZLC_E_PLANE), "Other"));
    // A successful call leaves the error; the getters never change it.
    TestImage img(2, 2);
    EXPECT_EQ(GetLastErrorCode(), ZLC_E_PLANE);
    ClearLastError();
    // Clearing gives code 0 and empty texts.
    EXPECT_TRUE(HasLastError(0, "", ""));
}

TEST(LastError, EveryCodeHasItsOwnText) {
    const int32_t codes[] = {ZLC_E_FAIL,  ZLC_E_INVALIDARG, ZLC_E_FILE,   ZLC_E_OUTOFMEMORY, ZLC_E_PLANE,
                             ZLC_E_NOTIMAGE, ZLC_E_STATE,   ZLC_E_NOT8BIT, ZLC_E_FORMAT,     ZLC_E_BUFFER};
    std::set<std::string> texts;
    for (int32_t c : codes) {
        std::string t = ErrorCodeText(c);
        EXPECT_FALSE(t.empty());
        texts.insert(t);
    }
    // Equal sizes mean no two codes share a text.
    EXPECT_EQ(texts.size(), std::size(codes));
}

TEST(LastError, IsPerThread) {
    ReportError(ZLC_E_FAIL, "main", "Main");
    std::thread([] {
        // A new thread starts with no error, and its report must not reach the main thread's
        // error.
        EXPECT_EQ(GetLastErrorCode(), 0);
        ReportError(ZLC_E_STATE, "other", "Other");
    }).join();
    EXPECT_TRUE(HasLastError(ZLC_E_FAIL, "main", "Main"));
}

// Bad calls: each fails with its code and function name and leaves its out argument alone.
TEST(LastError, BadCallsReportCodeMessageAndFunction) {
    TestImage img(4, 4);
    TestImage wide;
    ASSERT_EQ(CreateImage(1, 4, 4, 16, wide.out()), 1);
    void* payload = nullptr;
    void* other = CreateObject(8, &payload);
    // A value no failed call may overwrite; it is never used as an image.
    IMG sentinel = reinterpret_cast<IMG>(0x1234);
    IMG out = sentinel;
    int32_t v = 0;
    uint8_t buf[64];
    ZLCMatrix m = MakeMatrix(1, 0, 0, 1);
    ZLCMatrix singular = MakeMatrix(1, 2, 2, 4);
    ZLCArea area = MakeRectArea(0, 0, 1, 1);
    // 1e12 units wide, far beyond the 4x4 image.
    ZLCArea huge = MakeRectArea(0, 0, 1e12, 1);
    double w1[1] = {1.0};
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int32_t code;
        const char* function;
    };
    // Each case is a call that must fail, with the code and the function name it must report.
    // 1<<30 by 1<<30 is 2^60 pixels. Strides 3 and 4 are below a 4-pixel row of 4 bytes at 8 bit
    // and 8 bytes at 16 bit. 256 and 65536 are one past the largest 8-bit and 16-bit values. The
    // matrix 1,2,2,4 has determinant 1*4 - 2*2 = 0. A 3x4 image cannot be combined with a 4x4 one.
    const Case cases[] = {
        {"planes 0", [&] { return CreateImage(0, 4, 4, 8, &out); }, ZLC_E_INVALIDARG, "CreateImage"},
        {"planes 256", [&] { return CreateImage(256, 4, 4, 8, &out); }, ZLC_E_INVALIDARG, "CreateImage"},
        {"width 0", [&] { return CreateImage(1, 0, 4, 8, &out); }, ZLC_E_INVALIDARG, "CreateImage"},
        {"height -1", [&] { return CreateImage(1, 4, -1, 8, &out); }, ZLC_E_INVALIDARG, "CreateImage"},
        {"absurd size", [&] { return CreateImage(1, 1 << 30, 1 << 30, 8, &out); }, ZLC_E_INVALIDARG, "CreateImage"},
        {"bits 12", [&] { return CreateImage(1, 4, 4, 12, &out); }, ZLC_E_INVALIDARG, "CreateImage"},
        {"null out", [&] { return CreateImage(1, 4, 4, 8, nullptr); }, ZLC_E_INVALIDARG, "CreateImage"},
        {"compat non-image", [&] { return CreateCompatibleImage(other, 0, 0, 0, &out); }, ZLC_E_NOTIMAGE,
         "CreateCompatibleImage"},
        {"compat reserved", [&] { return CreateCompatibleImage(img, 0, 0, 1, &out); }, ZLC_E_INVALIDARG,
         "CreateCompatibleImage"},
        {"unfilled non-image", [&] { return CreateCompatibleImageUnfilled(other, 0, 0, &out); }, ZLC_E_NOTIMAGE,
         "CreateCompatibleImageUnfilled"},
        {"unfilled negative", [&] { return CreateCompatibleImageUnfilled(img, -1, 0, &out); }, ZLC_E_INVALIDARG,
         "CreateCompatibleImageUnfilled"},
        {"unfilled null out", [&] { return CreateCompatibleImageUnfilled(img, 0, 0, nullptr); }, ZLC_E_INVALIDARG,
         "CreateCompatibleImageUnfilled"},
        {"duplicate null", [&] { return CreateImageDuplicate(nullptr, &out); }, ZLC_E_NOTIMAGE, "CreateImageDuplicate"},
        {"copy non-image", [&] { return CreateImageCopy(other, &out); }, ZLC_E_NOTIMAGE, "CreateImageCopy"},
        {"from plane 1", [&] { return CreateImageFromPlane(img, 1, &out); }, ZLC_E_PLANE, "CreateImageFromPlane"},
        {"combine sizes", [&] { return CombineImagePlanes(img, TestImage(3, 4), &out); }, ZLC_E_INVALIDARG,
         "CombineImagePlanes"},
        {"combine types", [&] { return CombineImagePlanes(img, wide, &out); }, ZLC_E_INVALIDARG, "CombineImagePlanes"},
        {"minmax 16 bit", [&] { return PlaneMinMaxImages(wide, &out, &out); }, ZLC_E_NOT8BIT, "PlaneMinMaxImages"},
        {"linear weights null", [&] { return LinearPlaneCombination(img, 1, nullptr, nullptr, &out); },
         ZLC_E_INVALIDARG, "LinearPlaneCombination"},
        {"linear planes 0", [&] { return LinearPlaneCombination(img, 0, w1, nullptr, &out); }, ZLC_E_INVALIDARG,
         "LinearPlaneCombination"},
        {"overlay 16 bit", [&] { return CreateOverlayImage(wide, &out); }, ZLC_E_NOT8BIT, "CreateOverlayImage"},
        {"transform singular", [&] { return CreateTransformedImage(img, &singular, &out); }, ZLC_E_INVALIDARG,
         "CreateTransformedImage"},
        {"transform 16 bit", [&] { return CreateTransformedImage(wide, &m, &out); }, ZLC_E_NOT8BIT,
         "CreateTransformedImage"},
        {"view huge", [&] { return CreateImageFromAreaView(img, &huge, &out); }, ZLC_E_INVALIDARG,
         "CreateImageFromAreaView"},
        {"view null area", [&] { return CreateImageFromAreaView(img, nullptr, &out); }, ZLC_E_INVALIDARG,
         "CreateImageFromAreaView"},
        {"read outside", [&] { return ReadPixel(img, 0, 4, 0, &v); }, ZLC_E_INVALIDARG, "ReadPixel"},
        {"read plane", [&] { return ReadPixel(img, -1, 0, 0, &v); }, ZLC_E_PLANE, "ReadPixel"},
        {"write 256", [&] { return WritePixel(img, 0, 0, 0, 256); }, ZLC_E_INVALIDARG, "WritePixel"},
        {"write 65536", [&] { return WritePixel(wide, 0, 0, 0, 65536); }, ZLC_E_INVALIDARG, "WritePixel"},
        {"write non-image", [&] { return WritePixel(other, 0, 0, 0, 1); }, ZLC_E_NOTIMAGE, "WritePixel"},
        {"to buffer stride", [&] { return ImagePlaneToBuffer(img, 0, buf, 3); }, ZLC_E_INVALIDARG,
         "ImagePlaneToBuffer"},
        {"16-bit stride", [&] { return ImagePlaneToBuffer(wide, 0, buf, 4); }, ZLC_E_INVALIDARG, "ImagePlaneToBuffer"},
        {"from buffer null", [&] { return ImagePlaneFromBuffer(img, 0, nullptr, 4); }, ZLC_E_INVALIDARG,
         "ImagePlaneFromBuffer"},
        {"plane bits", [&] { return ImagePlaneBits(img, 3); }, ZLC_E_PLANE, "ImagePlaneBits"},
        {"get system null", [&] { return GetImageCoordinateSystem(img, nullptr); }, ZLC_E_INVALIDARG,
         "GetImageCoordinateSystem"},
        {"set origin non-image", [&] { return SetImageOrigin(other, 1, 1); }, ZLC_E_NOTIMAGE, "SetImageOrigin"},
        {"copy system", [&] { return CopyImageCoordinateSystem(img, other); }, ZLC_E_NOTIMAGE,
         "CopyImageCoordinateSystem"},
        {"map area", [&] { return MapAreaToPixels(nullptr, &area, &area); }, ZLC_E_NOTIMAGE, "MapAreaToPixels"},
        {"relative area", [&] { return MapRelativeAreaToPixels(img, &area, nullptr); }, ZLC_E_INVALIDARG,
         "MapRelativeAreaToPixels"},
        {"to memory small", [&] { return ImageToMemory(img, buf, 10); }, ZLC_E_BUFFER, "ImageToMemory"},
        {"serialized size", [&] { return static_cast<int32_t>(SerializedImageSize(other)); }, ZLC_E_NOTIMAGE,
         "SerializedImageSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each call, so the error read back comes from this case alone.
        ClearLastError();
        int32_t r = c.call();
        EXPECT_TRUE(r == 0 || r == -1) << r;
        // The message is not compared here; the next line only requires that it be non-empty.
        EXPECT_TRUE(HasLastError(c.code, nullptr, c.function));
        EXPECT_FALSE(std::string(GetLastErrorMessage()).empty());
        // No case may touch out.
        EXPECT_EQ(out, sentinel);
    }
    void* var = other;
    // Releases the plain object made above through its single reference.
    ReleaseHandle(&var);
}

TEST(LastError, OwnMessagesForCodeOnlyReports) {
    TestImage img(2, 2);
    IMG out = nullptr;
    // Plane 5 of a one-plane image.
    EXPECT_EQ(CreateImageFromPlane(img, 5, &out), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_PLANE, ErrorCodeText(ZLC_E_PLANE), "CreateImageFromPlane"));
    EXPECT_EQ(CreateImageCopy(nullptr, &out), 0);
    EXPECT_TRUE(HasLastError(ZLC_E_NOTIMAGE, ErrorCodeText(ZLC_E_NOTIMAGE), "CreateImageCopy"));
    EXPECT_EQ(CreateImage(1, 2, 2, 9, &out), 0);
    // Some checks carry their own message instead of the code's standard text.
    EXPECT_TRUE(HasLastError(ZLC_E_INVALIDARG, "Bits per pixel must be 8 or 16", "CreateImage"));
}

TEST(ImageObject, PropertiesOfNonImagesAreZero) {
    int junk = 0;
    // Null, a stack address and a small constant; each must give zero for every property.
    for (void* h : {static_cast<void*>(nullptr), static_cast<void*>(&junk), reinterpret_cast<void*>(0x10)}) {
        EXPECT_EQ(IsImage(h), 0);
        EXPECT_EQ(ImageIs8Bit(h), 0);
        EXPECT_EQ(ImageWidth(h), 0u);
        EXPECT_EQ(ImageHeight(h), 0u);
        EXPECT_EQ(ImageDimension(h), 0u);
        EXPECT_EQ(IsOverlayImage(h), 0);
    }
}

TEST(ImageObject, CompatibleImageTakesPlanesAndTypes) {
    TestImage src;
    ASSERT_EQ(CreateImage(2, 5, 4, 16, src.out()), 1);
    // Origin 3,4 with a scaled matrix, so a copied system would not be the identity.
    ZLCCoordinateSystem cs{3, 4, {2, 0, 0, 2}};
    ASSERT_EQ(SetImageCoordinateSystem(src, &cs), 1);
    ASSERT_EQ(WritePixel(src, 0, 0, 0, 9), 1);
    // The unfilled form gives the same image but for the pixels' content.
    TestImage unfilled;
    // Width 7 replaces the source's, while height 0 keeps the source's 4. Plane count and bits
    // come from the source; the coordinate system does not.
    ASSERT_EQ(CreateCompatibleImageUnfilled(src, 7, 0, unfilled.out()), 1);
    EXPECT_EQ(ImageWidth(unfilled), 7u);
    EXPECT_EQ(ImageHeight(unfilled), 4u);
    EXPECT_EQ(ImageDimension(unfilled), 2u);
    EXPECT_EQ(ImagePlaneBits(unfilled, 0), 16);
    ZLCCoordinateSystem unfilledSystem;
    ASSERT_EQ(GetImageCoordinateSystem(unfilled, &unfilledSystem), 1);
    EXPECT_EQ(IsIdentityCoordinateSystem(&unfilledSystem), 1);

    TestImage same, other;
    // The fourth argument must be 0, since 1 is rejected in the error cases. The new image is
    // zero-filled, so the 9 written to the source does not appear.
    ASSERT_EQ(CreateCompatibleImage(src, 0, 0, 0, same.out()), 1);
    EXPECT_EQ(ImageWidth(same), 5u);
    EXPECT_EQ(ImageHeight(same), 4u);
    EXPECT_EQ(ImageDimension(same), 2u);
    EXPECT_EQ(ImagePlaneBits(same, 1), 16);
    EXPECT_EQ(PixelValue(same, 0, 0, 0), 0);
    ZLCCoordinateSystem got;
    ASSERT_EQ(GetImageCoordinateSystem(same, &got), 1);
    EXPECT_EQ(IsIdentityCoordinateSystem(&got), 1);
    // Width 9 and height 0 give a 9 by 4 image.
    ASSERT_EQ(CreateCompatibleImage(src, 9, 0, 0, other.out()), 1);
    EXPECT_EQ(ImageWidth(other), 9u);
    EXPECT_EQ(ImageHeight(other), 4u);
}

}  // namespace
