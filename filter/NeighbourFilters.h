// Non-linear and 4-neighbour filters: 3x3 dilate and erode, edge strength, Laplace, sharpen.
#pragma once

#include <cstdint>
#include <vector>

#include "filter/ScanningFilter.h"

namespace Varno::Filter {

namespace Neighbour {

ZLBSCAN_ROW_INLINE uint8_t AbsDiff(uint8_t a, uint8_t b) { return static_cast<uint8_t>(a > b ? a - b : b - a); }

// Clamps a 16-bit signed value to a byte.
ZLBSCAN_ROW_INLINE uint8_t ClampByte(int16_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace Neighbour

// Maximum (Max = true) or minimum of the 3x3 neighbourhood. Planes with adjacent pixels are read
// in place, two output rows per pass: the extreme of the two middle source rows serves both, and
// only the two edge columns go through the access table. Other planes take the cached rows: the
// column extreme of the three rows, then the extreme of three neighbouring columns.
template <class Derived, bool Max, class T>
class CFilterRank3x3 : public zlbScan::Functors::CBasicScanningFilter<T, T, 3> {
    using Base = zlbScan::Functors::CBasicScanningFilter<T, T, 3>;

public:
    void SetSource(const zlbScan::plane_t<const T>& source) override {
        Base::SetSource(source);
        column_.assign(static_cast<size_t>(source.width) + 2 * Base::kGuard, T());
    }

    void Scan(const zlbScan::plane_t<T>& output) final {
        const int32_t w = output.width, h = output.height;
        if (w <= 0 || h <= 0) return;
        this->CheckReach(0, h - 1, -1, w);
        if (w < 2 || !this->Source().contiguous() || !output.contiguous()) {
            ScanCached(output);
        } else if (zlbScan::UseAvx2()) {
            ScanDirectAvx2(output);
        } else {
            ScanDirectBaseline(output);
        }
    }

private:
    ZLBSCAN_ROW_INLINE static uint8_t Pick(uint8_t a, uint8_t b) {
        if constexpr (Max) {
            return a > b ? a : b;
        } else {
            return a < b ? a : b;
        }
    }

    // Output rows y and y + 1 from source rows y - 1 ... y + 2 (a, b, c, d), columns 1 ... w - 2.
    ZLBSCAN_ROW_INLINE static void TwoRows(const T* __restrict a, const T* __restrict b, const T* __restrict c,
                                           const T* __restrict d, T* __restrict o0, T* __restrict o1, int32_t w) {
        for (int32_t x = 1; x < w - 1; ++x) {
            const uint8_t m0 = Pick(b[x - 1], c[x - 1]), m1 = Pick(b[x], c[x]), m2 = Pick(b[x + 1], c[x + 1]);
            o0[x] = Pick(Pick(Pick(a[x - 1], m0), Pick(a[x], m1)), Pick(a[x + 1], m2));
            o1[x] = Pick(Pick(Pick(d[x - 1], m0), Pick(d[x], m1)), Pick(d[x + 1], m2));
        }
    }

    // Output row y from source rows y - 1 ... y + 1, columns 1 ... w - 2.
    ZLBSCAN_ROW_INLINE static void OneRow(const T* __restrict a, const T* __restrict b, const T* __restrict c,
                                          T* __restrict o, int32_t w) {
        for (int32_t x = 1; x < w - 1; ++x) {
            const uint8_t m0 = Pick(Pick(a[x - 1], b[x - 1]), c[x - 1]), m1 = Pick(Pick(a[x], b[x]), c[x]);
            o[x] = Pick(Pick(m0, m1), Pick(Pick(a[x + 1], b[x + 1]), c[x + 1]));
        }
    }

    // Output pixel (x, y) through the access table: the border columns repeat as the table says.
    uint8_t Edge(int32_t x, int32_t y) const {
        const zlbScan::plane_t<const T>& s = this->Source();
        uint8_t v = s.at(x, y);
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) v = Pick(v, s.at(x + dx, y + dy));
        return v;
    }

    ZLBSCAN_ROW_INLINE void ScanDirect(const zlbScan::plane_t<T>& output) {
        const zlbScan::plane_t<const T>& s = this->Source();
        const int32_t w = output.width, h = output.height;
        for (int32_t y = 0; y < h; y += 2) {
            T* o0 = output.row(y);
            if (y + 1 < h) {
                T* o1 = output.row(y + 1);
                TwoRows(s.row(y - 1), s.row(y), s.row(y + 1), s.row(y + 2), o0, o1, w);
                o1[0] = Edge(0, y + 1);
                o1[w - 1] = Edge(w - 1, y + 1);
            } else {
                OneRow(s.row(y - 1), s.row(y), s.row(y + 1), o0, w);
            }
            o0[0] = Edge(0, y);
            o0[w - 1] = Edge(w - 1, y);
        }
    }
    __attribute__((noinline)) void ScanDirectBaseline(const zlbScan::plane_t<T>& output) { ScanDirect(output); }
    __attribute__((noinline)) VARNO_TARGET_AVX2 void ScanDirectAvx2(const zlbScan::plane_t<T>& output) {
        ScanDirect(output);
    }

    // Any layout: cached rows, written through the table.
    void ScanCached(const zlbScan::plane_t<T>& output) {
        const int32_t w = output.width, h = output.height;
        std::vector<T> line(static_cast<size_t>(w));
        uint8_t* __restrict m = column_.data() + Base::kGuard;
        for (int32_t y = 0; y < h; ++y) {
            const T* const* rows = this->Rows(y);
            const uint8_t* __restrict r0 = rows[0];
            const uint8_t* __restrict r1 = rows[1];
            const uint8_t* __restrict r2 = rows[2];
            for (int32_t x = -1; x < w + 1; ++x) m[x] = Pick(Pick(r0[x], r1[x]), r2[x]);
            for (int32_t x = 0; x < w; ++x) line[x] = Pick(Pick(m[x - 1], m[x]), m[x + 1]);
            T* r = output.row(y);
            for (int32_t x = 0; x < w; ++x) r[output.table[x].xOffset] = line[x];
        }
    }

    std::vector<T> column_;
};

template <class T>
class CFilterDilate3x3 : public CFilterRank3x3<CFilterDilate3x3<T>, true, T> {};

template <class T>
class CFilterErode3x3 : public CFilterRank3x3<CFilterErode3x3<T>, false, T> {};

// min(255, 4 (|p(x,y) - p(x+1,y)| + |p(x,y) - p(x,y+1)|)).
template <class T, class S>
class CFilterEdge2x2 : public zlbScan::Functors::CScanningFilterT<CFilterEdge2x2<T, S>, T, S, 2> {
public:
    static constexpr int kFirstColumn = 0, kLastColumn = 1;

    ZLBSCAN_ROW_INLINE void FilterRow(const T* const* rows, T* __restrict out, int32_t w) {
        const uint8_t* __restrict r0 = rows[0];
        const uint8_t* __restrict r1 = rows[1];
        for (int32_t x = 0; x < w; ++x) {
            uint16_t s = static_cast<uint16_t>(Neighbour::AbsDiff(r0[x], r0[x + 1]) + Neighbour::AbsDiff(r0[x], r1[x]));
            s = static_cast<uint16_t>(4 * s);
            out[x] = static_cast<T>(s > 255 ? 255 : s);
        }
    }
};

// min(255, 2 (sum of |p - q| over the four neighbours q)).
template <class T, class S>
class CFilterEdge3x3 : public zlbScan::Functors::CScanningFilterT<CFilterEdge3x3<T, S>, T, S, 3> {
public:
    static constexpr int kFirstColumn = -1, kLastColumn = 1;

    ZLBSCAN_ROW_INLINE void FilterRow(const T* const* rows, T* __restrict out, int32_t w) {
        const uint8_t* __restrict up = rows[0];
        const uint8_t* __restrict mid = rows[1];
        const uint8_t* __restrict down = rows[2];
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t p = mid[x];
            uint16_t s = static_cast<uint16_t>(Neighbour::AbsDiff(p, mid[x - 1]) + Neighbour::AbsDiff(p, mid[x + 1]) +
                                               Neighbour::AbsDiff(p, up[x]) + Neighbour::AbsDiff(p, down[x]));
            s = static_cast<uint16_t>(2 * s);
            out[x] = static_cast<T>(s > 255 ? 255 : s);
        }
    }
};

// Centre weight C times p minus the four neighbours, plus Offset, clamped to 0 ... 255.
template <class Derived, int Centre, int Offset, class T, class S>
class CFilterFourNeighbour : public zlbScan::Functors::CScanningFilterT<Derived, T, S, 3> {
public:
    static constexpr int kFirstColumn = -1, kLastColumn = 1;

    ZLBSCAN_ROW_INLINE void FilterRow(const T* const* rows, T* __restrict out, int32_t w) {
        const uint8_t* __restrict up = rows[0];
        const uint8_t* __restrict mid = rows[1];
        const uint8_t* __restrict down = rows[2];
        for (int32_t x = 0; x < w; ++x) {
            int16_t v = static_cast<int16_t>(Centre * mid[x] - mid[x - 1] - mid[x + 1] - up[x] - down[x] + Offset);
            out[x] = Neighbour::ClampByte(v);
        }
    }
};

// 4p - (sum of the four neighbours) + 128.
template <class T, class S>
class CFilterLaplace : public CFilterFourNeighbour<CFilterLaplace<T, S>, 4, 128, T, S> {};

// 5p - (sum of the four neighbours).
template <class T, class S>
class CFilterSharpen : public CFilterFourNeighbour<CFilterSharpen<T, S>, 5, 0, T, S> {};

}  // namespace Varno::Filter
