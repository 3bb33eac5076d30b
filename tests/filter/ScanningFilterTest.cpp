// The scanning machinery on planes the image library does not make: pixels that are not adjacent
// in a row (read and written through the access table), and the row cache stepping both ways.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "filter/FilterReference.h"
#include "filter/LinearFilters.h"
#include "filter/NeighbourFilters.h"
#include "filter/PyramidFilters.h"
#include "filter/UserFilters.h"

namespace {

// A plane whose pixel (x, y) lives at byte 2 * x + y * stride (every other byte), with the guard
// entries -8 .. size + 7 repeating the border.
struct SparsePlane {
    // stride is 2 * w + 3, so each row has pixel bytes at 0, 2, ..., 2w - 2 and spare bytes after
    // them, all of which must stay untouched.
    int w, h, stride;
    std::vector<uint8_t> bytes;
    std::vector<ZLCAccessEntry> table;

    SparsePlane(int width, int height) : w(width), h(height), stride(2 * width + 3) {
        // 0xEE marks every byte, so Check can tell afterwards which bytes the filter wrote.
        bytes.assign(static_cast<size_t>(stride) * h, 0xEE);
        // One table serves both axes, so it must cover the larger of width and height; the extra
        // 16 entries are 8 guard entries on each side.
        const int size = std::max(w, h);
        table.resize(static_cast<size_t>(size) + 16);
        for (int i = -8; i < size + 8; ++i) {
            // Guard indices clamp to the nearest column and row; with w = 6, index -3 maps to
            // xOffset 0 and index 9 to xOffset 10, column 5.
            table[i + 8].xOffset = 2 * std::clamp(i, 0, w - 1);
            table[i + 8].yOffset = static_cast<int64_t>(stride) * std::clamp(i, 0, h - 1);
        }
    }
    // Points at the entry for index 0, so indices -8 .. -1 read the leading guard entries.
    const ZLCAccessEntry* Table() const { return table.data() + 8; }
    // Addresses the same byte that the table offsets reach, so values written here are what the
    // filter reads.
    uint8_t& At(int x, int y) { return bytes[static_cast<size_t>(y) * stride + 2 * x]; }
    zlbScan::plane_t<unsigned char> View() { return {bytes.data(), Table(), w, h}; }
    zlbScan::plane_t<const unsigned char> ConstView() { return {bytes.data(), Table(), w, h}; }
};

// Fills the sparse source and a packed reference plane with the same random bytes, scans once,
// then compares every output pixel with the per-pixel rule, which is given the same output size.
// Finally it checks that every byte between and after the pixels still holds 0xEE.
template <class F>
void Check(F& filter, const filtertest::Rule& rule, int w, int h, int ow, int oh, uint32_t seed) {
    std::mt19937 rng(seed);
    SparsePlane src(w, h), dst(ow, oh);
    filtertest::Plane plain{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) plain.px[y * w + x] = src.At(x, y) = static_cast<uint8_t>(rng());
    filter.SetSource(src.ConstView());
    filter.Scan(dst.View());
    filtertest::Plane expected = filtertest::Apply(plain, ow, oh, rule);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) ASSERT_EQ(dst.At(x, y), expected.px[y * ow + x]) << x << "," << y;
    // The bytes between pixels are never written.
    std::vector<bool> pixel(dst.bytes.size(), false);
    // Marks the bytes that belong to output pixels; every other byte of the destination must keep
    // its fill.
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) pixel[static_cast<size_t>(y) * dst.stride + 2 * x] = true;
    for (size_t i = 0; i < dst.bytes.size(); ++i)
        if (!pixel[i]) {
            ASSERT_EQ(dst.bytes[i], 0xEE) << "byte " << i;
        }
}

// Exposes the row cache.
class RowProbe : public zlbScan::Functors::CScanningFilterT<RowProbe, unsigned char, int, 5> {
public:
    static constexpr int kFirstColumn = -2, kLastColumn = 2;
    // Left empty because this probe is used only to read the cached rows, never to scan.
    void FilterRow(const unsigned char* const*, unsigned char*, int32_t) {}
    // Exposes the base's five cached rows for the given centre row.
    const unsigned char* const* At(int32_t centre) { return Rows(centre); }
};

}  // namespace

TEST(ScanningFilter, SparsePlanesMatchThePlainForm) {
    using namespace Varno::Filter;
    // 1x1 makes every neighbour the single pixel; 6x4 halves evenly and 11x7 halves with
    // truncation for the pyramids.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{6, 4}, std::pair{11, 7}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        CFilterLow3x3 low3;
        Check(low3, filtertest::Low3x3, w, h, w, h, 1);
        CFilterLow5x5 low5;
        Check(low5, filtertest::Low5x5, w, h, w, h, 2);
        CFilterDilate3x3<unsigned char> dilate;
        Check(dilate, filtertest::Dilate, w, h, w, h, 3);
        CFilterSharpen<unsigned char, int> sharpen;
        Check(sharpen, filtertest::Sharpen, w, h, w, h, 4);
        // Half size, but at least 1, so a 1x1 source still gives a 1x1 pyramid output.
        const int ow = std::max(1, w / 2), oh = std::max(1, h / 2);
        CFilterPyramid4x4<unsigned char, int> p4;
        Check(p4, filtertest::Pyramid4x4, w, h, ow, oh, 5);
        CFilterPyramid5x5<unsigned char, int> p5;
        Check(p5, filtertest::Pyramid5x5, w, h, ow, oh, 6);
        int32_t block[28];
        // Weights range over -200..299; the offset block[27] is (999 % 500) - 200 = 299, so many
        // outputs clamp to 255 unless the weighted sum is negative.
        for (int i = 0; i < 28; ++i) block[i] = (i * 37) % 500 - 200;
        // The divisor 1000 matches the reference User rule's sum / 1000.
        CFilterUserLinear5x5<unsigned char, int, 1000> user(block);
        Check(user, [&](const filtertest::Plane& s, int x, int y) { return filtertest::User(s, x, y, block, 5); }, w,
              h, w, h, 7);
    }
}

TEST(ScanningFilter, RowCacheStepsBothWays) {
    const int w = 6, h = 12;
    SparsePlane src(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src.At(x, y) = static_cast<uint8_t>(10 * y + x);
    RowProbe probe;
    probe.SetSource(src.ConstView());
    // Centres step forward, step back, repeat, jump, and lie outside the plane (13, -3, -1), so
    // the cache has to move both ways and clamp at both edges.
    for (int32_t centre : {0, 1, 3, 7, 6, 4, 4, 9, 13, -3, -1, 2}) {
        const unsigned char* const* rows = probe.At(centre);
        for (int k = 0; k < 5; ++k) {
            // Row k holds source row centre - 2 + k, clamped; centre -3 with k = 4 gives row -1,
            // read as row 0, and centre 13 with k = 0 gives row 11.
            const int y = std::clamp(centre - 2 + k, 0, h - 1);
            // The source pixels are two bytes apart, yet adjacent x are read here as adjacent
            // bytes, so the cache must hold packed copies padded with border values at least four
            // columns on each side.
            for (int x = -4; x < w + 4; ++x)
                ASSERT_EQ(rows[k][x], 10 * y + std::clamp(x, 0, w - 1)) << "centre " << centre << " row " << k;
        }
    }
}
