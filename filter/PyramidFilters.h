// Half-size pyramid reductions: output pixel (x, y) is a binomial sum over a window that starts at
// source (2x + First, 2y + First), shifted right by log2 of the kernel's sum (truncated).
//   3x3: [1 2 1] over 2x ... 2x+2, / 16;   4x4: [1 3 3 1] over 2x-1 ... 2x+2, / 64;
//   5x5: [1 4 6 4 1] over 2x ... 2x+4, / 256.
// The driver gives a pyramid filter an output of width / 2 x height / 2.
#pragma once

#include <array>
#include <vector>

#include "filter/KernelMath.h"
#include "filter/RowPasses.h"
#include "filter/ScanningFilter.h"

namespace Varno::Filter {

// Marks the filters whose output is half the source's size.
template <class T>
class CFilterPyramidBase {
public:
    virtual ~CFilterPyramidBase() = default;
};

template <class Derived, size_t R, int First, std::array<int, R> Taps, class T, class S>
class CFilterPyramid : public zlbScan::Functors::CScanningFilterT<Derived, T, S, R>, public CFilterPyramidBase<T> {
    using Base = zlbScan::Functors::CScanningFilterT<Derived, T, S, R>;
    static constexpr std::array<int, R * R> kKernel = [] {
        std::array<int, R * R> k{};
        for (size_t r = 0; r < R; ++r)
            for (size_t c = 0; c < R; ++c) k[r * R + c] = Taps[r] * Taps[c];
        return k;
    }();
    static constexpr int kShift = Kernel::Log2(static_cast<int>(Kernel::Sum(kKernel)));
    static_assert(Kernel::IsPowerOfTwo(static_cast<int>(Kernel::Sum(kKernel))));
    using Acc = Kernel::SumType<R * R, kKernel, 0>;

public:
    static constexpr int kColumnScale = 2;
    static constexpr int kFirstColumn = First, kLastColumn = First + static_cast<int>(R) - 1;
    // Rows 2y + First ... 2y + First + R - 1.
    static int32_t CentreRow(int32_t y) { return 2 * y + First + Base::kBefore; }

    void SetSource(const zlbScan::plane_t<const T>& source) override {
        Base::SetSource(source);
        sums_.assign(static_cast<size_t>(source.width) + 2 * Base::kGuard, Acc());
    }

    ZLBSCAN_ROW_INLINE void FilterRow(const T* const* rows, T* __restrict out, int32_t w) {
        Acc* s = sums_.data() + Base::kGuard;
        Rows::Vertical<Acc, R, Taps>(rows, s, First, 2 * (w - 1) + First + static_cast<int32_t>(R));
        for (int32_t x = 0; x < w; ++x)
            out[x] = static_cast<T>(Rows::Horizontal<Acc, R, Taps>(s, 2 * x + First) >> kShift);
    }

private:
    std::vector<Acc> sums_;
};

template <class T, class S>
class CFilterPyramid3x3 : public CFilterPyramid<CFilterPyramid3x3<T, S>, 3, 0, std::array<int, 3>{1, 2, 1}, T, S> {};

template <class T, class S>
class CFilterPyramid4x4
    : public CFilterPyramid<CFilterPyramid4x4<T, S>, 4, -1, std::array<int, 4>{1, 3, 3, 1}, T, S> {};

template <class T, class S>
class CFilterPyramid5x5
    : public CFilterPyramid<CFilterPyramid5x5<T, S>, 5, 0, std::array<int, 5>{1, 4, 6, 4, 1}, T, S> {};

}  // namespace Varno::Filter
