// Linear filters with kernels fixed at compile time: the coefficients (row-major) and the divisor
// are template arguments. 2x2 windows cover x ... x+1, y ... y+1 and truncate; 3x3 and 5x5 windows
// are centred and round S / divisor to nearest, halves up: ((2S >> log2 d) + 1) >> 1, which is
// (S + d/2) >> log2 d.
#pragma once

#include <array>
#include <vector>

#include "filter/KernelMath.h"
#include "filter/RowPasses.h"
#include "filter/ScanningFilter.h"

namespace Varno::Filter {

// The window covers pixels x and x + 1 of two rows. The divisor must be a power of two, and the
// shift truncates. For example, CFilterLow2x2 over 10, 11, 12 and 13 gives 46 >> 2 = 11.
template <int K00, int K01, int K10, int K11, class T, class S, int Divisor>
class CFilterLinear2x2
    : public zlbScan::Functors::CScanningFilterT<CFilterLinear2x2<K00, K01, K10, K11, T, S, Divisor>, T, S, 2> {
    static_assert(Kernel::IsPowerOfTwo(Divisor));
    static constexpr std::array<int, 4> kKernel{K00, K01, K10, K11};
    using Acc = Kernel::SumType<4, kKernel, 0>;
    static constexpr int kShift = Kernel::Log2(Divisor);

public:
    // These columns give the reach of the window relative to x. FilterRow reads a[x + 1], so the
    // last column is 1.
    static constexpr int kFirstColumn = 0, kLastColumn = 1;

    ZLBSCAN_ROW_INLINE void FilterRow(const T* const* rows, T* __restrict out, int32_t w) {
        const uint8_t* __restrict a = rows[0];
        const uint8_t* __restrict b = rows[1];
        for (int32_t x = 0; x < w; ++x) {
            // The products are summed in int and then narrowed to Acc. SumType chose Acc so that
            // nonnegative kernels cannot overflow it.
            Acc s = static_cast<Acc>(K00 * a[x] + K01 * a[x + 1] + K10 * b[x] + K11 * b[x + 1]);
            out[x] = static_cast<T>(s >> kShift);
        }
    }
};

// The R x R centred kernels (R = 3 or 5) share one implementation.
template <class Derived, int R, std::array<int, R * R> K, class T, class S, int Divisor>
class CFilterLinearSquare : public zlbScan::Functors::CScanningFilterT<Derived, T, S, R> {
    static_assert(Kernel::IsPowerOfTwo(Divisor));
    static constexpr int kShift = Kernel::Log2(Divisor);
    // kHalf is the rounding term, for example 8 for divisor 16.
    static constexpr int kHalf = Divisor / 2;
    // Both binomial kernels are separable. For CFilterLow3x3, k00 = 1 and the column and row are
    // both 1, 2, 1. For CFilterLow5x5, both are 1, 4, 6, 4, 1.
    static constexpr bool kSeparable = Kernel::Separable<R>(K);
    static constexpr std::array<int, R> kV = Kernel::Column<R>(K);
    // With kHalf as the extra term, CFilterLow5x5 needs 255 * 256 + 128 = 65408, which is no more
    // than 65535, so its sums are uint16_t.
    static constexpr std::array<int, R> kH = Kernel::Row<R>(K);
    using Acc = Kernel::SumType<R * R, K, kHalf>;
    using Base = zlbScan::Functors::CScanningFilterT<Derived, T, S, R>;

public:
    static constexpr int kFirstColumn = -(R / 2), kLastColumn = R / 2;

    void SetSource(const zlbScan::plane_t<const T>& source) override {
        Base::SetSource(source);
        // The buffer is sized with kGuard on each side because the vertical pass writes columns -r
        // up to w + r. It is reassigned per plane because widths can differ.
        sums_.assign(static_cast<size_t>(source.width) + 2 * Base::kGuard, Acc());
    }

    ZLBSCAN_ROW_INLINE void FilterRow(const T* const* rows, T* __restrict out, int32_t w) {
        constexpr int r = R / 2;
        if constexpr (kSeparable) {
            Acc* s = sums_.data() + Base::kGuard;
            // Each column from -r to w + r gets the weighted sum of its R rows. The horizontal
            // pass then combines R neighbouring column sums, which gives the same integer as the
            // full 2D sum.
            Rows::Vertical<Acc, R, kV>(rows, s, -r, w + r);
            // Rounding example for CFilterLow3x3 on a flat 100: S = 1600, and (1600 + 8) >> 4 =
            // 100.
            for (int32_t x = 0; x < w; ++x)
                out[x] = static_cast<T>(static_cast<Acc>(Rows::Horizontal<Acc, R, kH>(s, x - r) + kHalf) >> kShift);
        } else {
            // Non-separable kernels take the full R x R sum in S, so negative weights are allowed
            // here.
            for (int32_t x = 0; x < w; ++x) {
                S acc = 0;
                for (int i = 0; i < R; ++i)
                    for (int j = 0; j < R; ++j) acc += K[i * R + j] * rows[i][x + j - r];
                // Halves round up. For example, S = 24 with divisor 16 gives (24 + 8) >> 4 = 2,
                // where the exact value is 1.5.
                out[x] = static_cast<T>((acc + kHalf) >> kShift);
            }
        }
    }

private:
    // This buffer holds one row of vertical sums, overwritten for every output row of the
    // separable path.
    std::vector<Acc> sums_;
};

// The nine weights are row-major, with Kij in row i and column j, and they go to the shared R x R
// implementation with R = 3.
template <int K00, int K01, int K02, int K10, int K11, int K12, int K20, int K21, int K22, class T, class S,
          int Divisor>
class CFilterLinear3x3
    : public CFilterLinearSquare<CFilterLinear3x3<K00, K01, K02, K10, K11, K12, K20, K21, K22, T, S, Divisor>, 3,
                                 std::array<int, 9>{K00, K01, K02, K10, K11, K12, K20, K21, K22}, T, S, Divisor> {};

// The twenty-five weights are row-major in the same way as the 3x3 form, with R = 5.
template <int K00, int K01, int K02, int K03, int K04, int K10, int K11, int K12, int K13, int K14, int K20,
          int K21, int K22, int K23, int K24, int K30, int K31, int K32, int K33, int K34, int K40, int K41,
          int K42, int K43, int K44, class T, class S, int Divisor>
class CFilterLinear5x5
    : public CFilterLinearSquare<
          CFilterLinear5x5<K00, K01, K02, K03, K04, K10, K11, K12, K13, K14, K20, K21, K22, K23, K24, K30, K31,
                           K32, K33, K34, K40, K41, K42, K43, K44, T, S, Divisor>,
          5,
          std::array<int, 25>{K00, K01, K02, K03, K04, K10, K11, K12, K13, K14, K20, K21, K22,
                              K23, K24, K30, K31, K32, K33, K34, K40, K41, K42, K43, K44},
          T, S, Divisor> {};

// The binomial low-pass filters of the exports.
using CFilterLow2x2 = CFilterLinear2x2<1, 1, 1, 1, unsigned char, int, 4>;
using CFilterLow3x3 = CFilterLinear3x3<1, 2, 1, 2, 4, 2, 1, 2, 1, unsigned char, int, 16>;
using CFilterLow5x5 = CFilterLinear5x5<1, 4, 6, 4, 1, 4, 16, 24, 16, 4, 6, 24, 36, 24, 6, 4, 16, 24, 16, 4, 1, 4,
                                       6, 4, 1, unsigned char, int, 256>;

}  // namespace Varno::Filter
