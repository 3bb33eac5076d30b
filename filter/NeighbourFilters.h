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

// Maximum (Max = true) or minimum of the 3x3 neighbourhood: the column extreme of the three rows,
// then the extreme of three neighbouring columns.
template <class Derived, bool Max, class T>
class CFilterRank3x3 : public zlbScan::Functors::CScanningFilterT<Derived, T, T, 3> {
    using Base = zlbScan::Functors::CScanningFilterT<Derived, T, T, 3>;

public:
    static constexpr int kFirstColumn = -1, kLastColumn = 1;

    void SetSource(const zlbScan::plane_t<const T>& source) override {
        Base::SetSource(source);
        column_.assign(static_cast<size_t>(source.width) + 2 * Base::kGuard, T());
    }

    ZLBSCAN_ROW_INLINE void FilterRow(const T* const* rows, T* __restrict out, int32_t w) {
        const uint8_t* __restrict r0 = rows[0];
        const uint8_t* __restrict r1 = rows[1];
        const uint8_t* __restrict r2 = rows[2];
        uint8_t* __restrict m = column_.data() + Base::kGuard;
        for (int32_t x = -1; x < w + 1; ++x) m[x] = Pick(Pick(r0[x], r1[x]), r2[x]);
        for (int32_t x = 0; x < w; ++x) out[x] = Pick(Pick(m[x - 1], m[x]), m[x + 1]);
    }

private:
    ZLBSCAN_ROW_INLINE static uint8_t Pick(uint8_t a, uint8_t b) {
        if constexpr (Max) {
            return a > b ? a : b;
        } else {
            return a < b ? a : b;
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
