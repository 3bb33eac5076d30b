// Every filter export against its plain per-pixel form, border pixels included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "filter/FilterReference.h"
#include "support/TestSupport.h"

using filtertest::Plane;
using testsupport::TestImage;

namespace {

// Pairs an export with the reference rule it must match pixel for pixel.
struct FixedCase {
    const char* name;
    int32_t (*run)(IMG, IMG*);
    filtertest::Rule rule;
    bool half;  // pyramid: output width / 2 x height / 2
};

// Both Laplace names are checked against the same Laplace rule, because they are one function (see
// the last test).
std::vector<FixedCase> FixedCases() {
    return {
        {"FilterLow2x2", FilterLow2x2, filtertest::Low2x2, false},
        {"FilterLow3x3", FilterLow3x3, filtertest::Low3x3, false},
        {"FilterLow5x5", FilterLow5x5, filtertest::Low5x5, false},
        {"FilterPyramid3x3", FilterPyramid3x3, filtertest::Pyramid3x3, true},
        {"FilterPyramid4x4", FilterPyramid4x4, filtertest::Pyramid4x4, true},
        {"FilterPyramid5x5", FilterPyramid5x5, filtertest::Pyramid5x5, true},
        {"FilterDilate", FilterDilate, filtertest::Dilate, false},
        {"FilterErode", FilterErode, filtertest::Erode, false},
        {"FilterEdge2x2", FilterEdge2x2, filtertest::Edge2x2, false},
        {"FilterEdge3x3", FilterEdge3x3, filtertest::Edge3x3, false},
        {"FilterLaplace", FilterLaplace, filtertest::Laplace, false},
        {"FilterLaplace3x3", FilterLaplace3x3, filtertest::Laplace, false},
        {"FilterSharpen", FilterSharpen, filtertest::Sharpen, false},
    };
}

std::vector<uint8_t> RandomPixels(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& p : v) p = static_cast<uint8_t>(rng() & 0xff);
    return v;
}

// Copies one plane, with the image's width and height, into the reference's Plane form.
Plane PlaneOf(const TestImage& img, int plane) {
    return Plane{static_cast<int>(ImageWidth(img)), static_cast<int>(ImageHeight(img)), img.Pixels(plane)};
}

// Frees storage of n bytes full of a pattern, so that the next allocation of that size is likely
// to get it back: an output pixel the filter did not write would show the pattern.
void LeaveDirtyStorage(size_t n) {
    // The buffer is filled and then freed when dirt leaves scope.
    std::unique_ptr<uint8_t[]> dirt(new uint8_t[n]);
    std::memset(dirt.get(), 0xA5, n);
    // Without this barrier the compiler could drop the memset as a dead store, since nothing reads
    // the buffer before it is freed.
    asm volatile("" : : "r"(dirt.get()) : "memory");  // the stores must happen
}

// Sizes around the kernels' reach: single pixels, thin strips, odd and even sizes, a row longer
// than a vector register.
const std::vector<std::pair<int, int>> kSizes = {{1, 1}, {2, 1}, {1, 3}, {2, 2}, {3, 2}, {7, 5}, {5, 7},
                                                 {16, 9}, {33, 17}, {70, 4}};

}  // namespace

TEST(FilterExports, FixedKernelsMatchThePlainFormOnRandomImages) {
    uint32_t seed = 1;
    for (const auto& [w, h] : kSizes) {
        const int planes = 2;
        // Each size gets a new seed, so the sizes do not share pixel patterns.
        TestImage src(w, h, RandomPixels(static_cast<size_t>(w) * h * planes, seed++), planes);
        ASSERT_TRUE(src.get());
        for (const FixedCase& c : FixedCases()) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            // Pyramids halve with integer division: 7x5 gives 3x2, and 1x3 gives 0x1 before the
            // correction below.
            int ow = c.half ? w / 2 : w, oh = c.half ? h / 2 : h;
            // At least 1 on each axis, so the dirty block matches the one-pixel output a zero size
            // turns into.
            LeaveDirtyStorage(static_cast<size_t>(std::max(ow, 1)) * std::max(oh, 1));
            TestImage out;
            ASSERT_EQ(c.run(src, out.out()), 1);
            // A pyramid of a one-pixel-wide or -high image asks for size 0 on that axis, which the
            // image library reads as the source's size (1).
            if (ow == 0) ow = 1;
            if (oh == 0) oh = 1;
            ASSERT_EQ(ImageWidth(out), static_cast<uint32_t>(ow));
            ASSERT_EQ(ImageHeight(out), static_cast<uint32_t>(oh));
            ASSERT_EQ(ImageDimension(out), static_cast<uint32_t>(planes));
            for (int p = 0; p < planes; ++p) {
                // The reference is computed per plane at the output's own size, so pyramid rules
                // see the halved dimensions.
                Plane expected = filtertest::Apply(PlaneOf(src, p), ow, oh, c.rule);
                EXPECT_EQ(out.Pixels(p), expected.px) << "plane " << p;
            }
        }
    }
}

// Neighbouring pixels always differ by 255, so every window sum sits at an extreme.
TEST(FilterExports, ExtremeImagesMatchThePlainForm) {
    // Checkerboards of 0 and 255 drive every sum to its limits (clamps, saturation, rounding).
    const int w = 19, h = 11;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = ((x + y) & 1) ? 255 : 0;
    TestImage src(w, h, px);
    for (const FixedCase& c : FixedCases()) {
        SCOPED_TRACE(c.name);
        // No size here becomes zero: 19x11 halves to 9x5.
        const int ow = c.half ? w / 2 : w, oh = c.half ? h / 2 : h;
        TestImage out;
        ASSERT_EQ(c.run(src, out.out()), 1);
        EXPECT_EQ(out.Pixels(), filtertest::Apply(PlaneOf(src, 0), ow, oh, c.rule).px);
    }
}

// The test stores a 5x5 weight grid in block[2..26], with centre block[14] and the 3x3 core at
// 8-10, 13-15 and 18-20, plus an offset in block[27]. The reference rule defines how each kernel
// size reads it.
TEST(FilterExports, UserKernelsMatchThePlainForm) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> weight(-900, 900), offset(-200, 400);
    struct User {
        int n;
        int32_t (*run)(IMG, const int32_t*, IMG*);
    };
    const User users[] = {{2, FilterUser2x2}, {3, FilterUser3x3}, {5, FilterUser5x5}};
    uint32_t seed = 100;
    for (const auto& [w, h] : kSizes) {
        TestImage src(w, h, RandomPixels(static_cast<size_t>(w) * h, seed++));
        for (const User& u : users) {
            int32_t block[28];
            for (auto& b : block) b = weight(rng);
            // This overwrites the random value drawn for the last entry, so the offset has its own
            // range.
            block[27] = offset(rng);
            SCOPED_TRACE("user " + std::to_string(u.n) + " " + std::to_string(w) + "x" + std::to_string(h));
            TestImage out;
            ASSERT_EQ(u.run(src, block, out.out()), 1);
            // The rule captures block by reference, so it reads exactly the weights the export was
            // given.
            auto rule = [&](const Plane& s, int x, int y) { return filtertest::User(s, x, y, block, u.n); };
            EXPECT_EQ(out.Pixels(), filtertest::Apply(PlaneOf(src, 0), w, h, rule).px);
        }
    }
}

// Here 255 * (3 * 2e9 + 6.7e8) is about 1.7e12, far past 2^31. block[9] = -big keeps partial sums
// of both signs.
TEST(FilterExports, UserKernelSumsBeyond32BitsAreExact) {
    // 255 * sum |w| exceeds 2^31: the sum is formed in 64 bits; offsets near the int32 limits do
    // not overflow either.
    TestImage src(9, 6, RandomPixels(54, 3));
    const int32_t big = 2000000000;
    for (int32_t off : {0, INT32_MAX, INT32_MIN, -100000, 100000}) {
        int32_t block[28] = {};
        block[8] = big, block[9] = -big, block[14] = big, block[20] = big / 3, block[27] = off;
        for (int n : {3, 5}) {
            SCOPED_TRACE("n " + std::to_string(n) + " offset " + std::to_string(off));
            TestImage out;
            ASSERT_EQ((n == 3 ? FilterUser3x3 : FilterUser5x5)(src, block, out.out()), 1);
            auto rule = [&](const Plane& s, int x, int y) { return filtertest::User(s, x, y, block, n); };
            EXPECT_EQ(out.Pixels(), filtertest::Apply(PlaneOf(src, 0), 9, 6, rule).px);
        }
        // Narrow sums with an extreme offset still clamp correctly.
        int32_t small[28] = {};
        // With only the centre weight at 1000, the sum is the pixel itself plus off. INT32_MAX
        // must clamp to 255 and INT32_MIN to 0.
        small[14] = 1000, small[27] = off;
        TestImage out;
        ASSERT_EQ(FilterUser3x3(src, small, out.out()), 1);
        auto rule = [&](const Plane& s, int x, int y) { return filtertest::User(s, x, y, small, 3); };
        EXPECT_EQ(out.Pixels(), filtertest::Apply(PlaneOf(src, 0), 9, 6, rule).px);
    }
}

// Weights at and beyond the 16-bit range with sums that still fit 32 bits, on rows long enough
// for whole 32-pixel steps and remainders: the paired-tap rows and the plain ones agree with the
// reference, as do sums of either sign right at the division's multiples of 1000.
TEST(FilterExports, UserKernelWeightsAtThe16BitEdges) {
    struct Case {
        const char* name;
        int32_t low, high, offset;  // weights alternate low, high
    };
    const Case cases[] = {{"16-bit extremes", INT16_MIN, INT16_MAX, 128},
                          {"one beyond 16 bits", -32769, 32768, 0},
                          {"large, one sign", 40000, 1000, -3000},
                          {"thousands, offsets", -1000, 1000, 128}};
    // 77 is two whole 32-pixel steps plus 13, so both step and remainder paths run.
    const int w = 77, h = 6;
    TestImage src(w, h, RandomPixels(static_cast<size_t>(w) * h, 41));
    for (const Case& c : cases)
        for (int n : {2, 3, 5}) {
            int32_t block[28] = {};
            // Odd positions get low and even positions get high across the whole grid, so every
            // kernel size sees both values.
            for (int k = 2; k < 27; ++k) block[k] = k % 2 ? c.low : c.high;
            block[27] = c.offset;
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n));
            TestImage out;
            ASSERT_EQ((n == 2 ? FilterUser2x2 : n == 3 ? FilterUser3x3 : FilterUser5x5)(src, block, out.out()), 1);
            auto rule = [&](const Plane& s, int x, int y) { return filtertest::User(s, x, y, block, n); };
            EXPECT_EQ(out.Pixels(), filtertest::Apply(PlaneOf(src, 0), w, h, rule).px);
        }
}

TEST(FilterExports, CoordinateSystemIsCopiedAndSourceUnchanged) {
    TestImage src(12, 10, RandomPixels(120, 9));
    // All values are exactly representable, so exact double comparisons of the copy are valid.
    ZLCCoordinateSystem cs{3.5, -2.0, {0.5, 0.25, -0.25, 2.0}};
    ASSERT_EQ(SetImageCoordinateSystem(src, &cs), 1);
    const std::vector<uint8_t> before = src.Pixels();
    for (const FixedCase& c : FixedCases()) {
        SCOPED_TRACE(c.name);
        TestImage out;
        ASSERT_EQ(c.run(src, out.out()), 1);
        ZLCCoordinateSystem got{};
        ASSERT_EQ(GetImageCoordinateSystem(out, &got), 1);
        EXPECT_EQ(got.originX, 3.5);
        EXPECT_EQ(got.originY, -2.0);
        EXPECT_EQ(got.matrix.a11, 0.5);
        EXPECT_EQ(got.matrix.a12, 0.25);
        EXPECT_EQ(got.matrix.a21, -0.25);
        EXPECT_EQ(got.matrix.a22, 2.0);
    }
    // The filters must not write into their source.
    EXPECT_EQ(src.Pixels(), before);
}

// ---- the documented examples ----------------------------------------------------------------

TEST(FilterExamples, PyramidOf7x5Is3x2) {
    // Integer halving: 7 / 2 = 3 and 5 / 2 = 2.
    TestImage src(7, 5, RandomPixels(35, 4));
    TestImage out;
    ASSERT_EQ(FilterPyramid3x3(src, out.out()), 1);
    EXPECT_EQ(ImageWidth(out), 3u);
    EXPECT_EQ(ImageHeight(out), 2u);
}

TEST(FilterExamples, ConstantImages) {
    for (uint8_t v : {uint8_t(0), uint8_t(77), uint8_t(255)}) {
        TestImage src(9, 8, std::vector<uint8_t>(72, v));
        for (const FixedCase& c : FixedCases()) {
            SCOPED_TRACE(std::string(c.name) + " value " + std::to_string(v));
            TestImage out;
            ASSERT_EQ(c.run(src, out.out()), 1);
            std::string n = c.name;
            uint8_t expected = v;
            // rfind(prefix, 0) == 0 is a prefix test. Edge filters see no gradient and give 0. The
            // Laplace gives 128 on a flat image, so its zero sits at 128. All other filters keep
            // the value.
            if (n.rfind("FilterEdge", 0) == 0) expected = 0;
            if (n.rfind("FilterLaplace", 0) == 0) expected = 128;
            const std::vector<uint8_t> px = out.Pixels();
            EXPECT_EQ(px, std::vector<uint8_t>(px.size(), expected));
        }
    }
}

// Weights 1-2-1 by 1-2-1 over 16, rounded to nearest. The centre gets 255*4/16 = 63.75 → 64, edge
// neighbours 255*2/16 = 31.875 → 32, corners 255/16 = 15.9 → 16. Pixel 0 is outside the 3x3 reach.
TEST(FilterExamples, Low3x3OfOnePixel) {
    std::vector<uint8_t> px(25, 0);
    px[12] = 255;
    TestImage src(5, 5, px);
    TestImage out;
    ASSERT_EQ(FilterLow3x3(src, out.out()), 1);
    const std::vector<uint8_t> o = out.Pixels();
    EXPECT_EQ(o[12], 64);
    EXPECT_EQ(o[7], 32);
    EXPECT_EQ(o[11], 32);
    EXPECT_EQ(o[6], 16);
    EXPECT_EQ(o[18], 16);
    EXPECT_EQ(o[0], 0);
}

TEST(FilterExamples, Low2x2Truncates) {
    // The window sum is divided by 4 and truncated: 1019 gives 254 (not 255), 3 gives 0.
    TestImage a(2, 2, {254, 255, 255, 255});
    TestImage b(2, 2, {1, 1, 1, 0});
    TestImage oa, ob;
    ASSERT_EQ(FilterLow2x2(a, oa.out()), 1);
    ASSERT_EQ(FilterLow2x2(b, ob.out()), 1);
    EXPECT_EQ(oa.Pixels()[0], 254);
    EXPECT_EQ(ob.Pixels()[0], 0);
}

// The weighted sum is divided by 1000, truncating, and then the offset is added. Nine weights of
// 111 on 100 give 99900 / 1000 = 99.
TEST(FilterExamples, User3x3) {
    TestImage flat(6, 5, std::vector<uint8_t>(30, 100));
    int32_t k[28] = {};
    for (int e : {8, 9, 10, 13, 14, 15, 18, 19, 20}) k[e] = 111;
    TestImage out;
    ASSERT_EQ(FilterUser3x3(flat, k, out.out()), 1);
    EXPECT_EQ(out.Pixels(), std::vector<uint8_t>(30, 99));

    std::vector<uint8_t> px(30, 100);
    px[14] = 255;
    TestImage src(6, 5, px);
    int32_t c[28] = {};
    // The centre weight -1000 with offset 300 maps 100 to 200 and 255 to 45.
    c[14] = -1000;
    c[27] = 300;
    ASSERT_EQ(FilterUser3x3(src, c, out.out()), 1);
    EXPECT_EQ(out.Pixels()[0], 200);
    EXPECT_EQ(out.Pixels()[14], 45);

    // -1500 / 1000 truncates toward zero: -1, plus offset 10 gives 9.
    TestImage one(3, 3, std::vector<uint8_t>(9, 1));
    int32_t t[28] = {};
    t[14] = -1500;
    t[27] = 10;
    ASSERT_EQ(FilterUser3x3(one, t, out.out()), 1);
    EXPECT_EQ(out.Pixels(), std::vector<uint8_t>(9, 9));
}

// ---- failures -------------------------------------------------------------------------------

namespace {

// Every export of the filtered-image driver, the user kernels with a valid block.
std::vector<std::pair<std::string, std::function<int32_t(IMG, IMG*)>>> AllDriverExports() {
    // Only the centre weight, 1000, is set. The array is static so the captureless lambdas below
    // can name it.
    static const int32_t block[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000};
    std::vector<std::pair<std::string, std::function<int32_t(IMG, IMG*)>>> v;
    for (const FixedCase& c : FixedCases()) v.emplace_back(c.name, c.run);
    v.emplace_back("FilterUser2x2", [](IMG i, IMG* o) { return FilterUser2x2(i, block, o); });
    v.emplace_back("FilterUser3x3", [](IMG i, IMG* o) { return FilterUser3x3(i, block, o); });
    v.emplace_back("FilterUser5x5", [](IMG i, IMG* o) { return FilterUser5x5(i, block, o); });
    return v;
}

// Every export reports errors under this one driver name.
constexpr const char* kDriver = "Varno::Filter::CreateFilteredImage";

}  // namespace

TEST(FilterErrors, DriverRefusesBadSources) {
    TestImage wide;
    ASSERT_EQ(CreateImage(1, 8, 8, 16, wide.out()), 1);
    TestImage released(4, 4);
    IMG dead = released.get();
    released.out();  // releases the image: dead is no longer a live handle
    int notAnObject = 0;
    struct Bad {
        const char* what;
        IMG image;
        int32_t code;
    };
    // The null, released and stack-address handles must each be recognized as not an image, and a
    // 16-bit image must be refused as not 8-bit.
    const Bad bads[] = {{"null", nullptr, VARNO_E_NOTIMAGE},
                        {"released", dead, VARNO_E_NOTIMAGE},
                        {"stack address", &notAnObject, VARNO_E_NOTIMAGE},
                        {"16 bits", wide.get(), VARNO_E_NOT8BIT}};
    for (const auto& [name, run] : AllDriverExports()) {
        for (const Bad& b : bads) {
            SCOPED_TRACE(name + " " + b.what);
            ClearLastError();
            IMG sentinel = reinterpret_cast<IMG>(0x1234);
            IMG out = sentinel;
            EXPECT_EQ(run(b.image, &out), 0);
            // On refusal the output handle keeps its sentinel.
            EXPECT_EQ(out, sentinel);
            EXPECT_TRUE(testsupport::HasLastError(b.code, nullptr, kDriver));
        }
    }
}

TEST(FilterErrors, NullPointersAreRefused) {
    TestImage src(4, 4);
    for (const auto& [name, run] : AllDriverExports()) {
        SCOPED_TRACE(name);
        ClearLastError();
        EXPECT_EQ(run(src, nullptr), 0);
        EXPECT_TRUE(testsupport::HasLastError(VARNO_E_INVALIDARG, nullptr, kDriver));
    }
    // A null weight block is refused and leaves the output null.
    for (auto run : {FilterUser2x2, FilterUser3x3, FilterUser5x5}) {
        ClearLastError();
        IMG out = nullptr;
        EXPECT_EQ(run(src, nullptr, &out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(testsupport::HasLastError(VARNO_E_INVALIDARG, nullptr, kDriver));
    }
}

TEST(FilterErrors, LaplaceIsOneFunctionUnderTwoNames) {
    // Both names resolve to the same address.
    EXPECT_EQ(reinterpret_cast<void*>(&FilterLaplace), reinterpret_cast<void*>(&FilterLaplace3x3));
}
