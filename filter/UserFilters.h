// Linear filters with the caller's weights. The caller passes 28 integers: entries 2 ... 26 are a
// 5x5 weight matrix w(r, c) (entry 2 + 5r + c; row r applies to source row y + r - 2, column c to
// source column x + c - 2), entry 27 is an offset; entries 0 and 1 are not read. The 5x5 filter
// uses all weights, the 3x3 filter w(1..3, 1..3), the 2x2 filter w(2..3, 2..3) over x ... x+1,
// y ... y+1. Output: S / divisor truncated toward zero, plus the offset, clamped to 0 ... 255.
//
// S is computed in 32 bits when 255 * sum |w| fits, else in 64 bits, so no weights overflow. Where
// every weight also fits 16 bits, whole steps of a row go through the paired-tap form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filter/PairedTaps.h"
#include "filter/ScanningFilter.h"

namespace Varno::Filter {

namespace UserKernel {

inline constexpr int kEntries = 28;

// Clamps a value to a byte.
template <class V>
ZLBSCAN_ROW_INLINE uint8_t ClampByte(V v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace UserKernel

// R x R window (R = 2, 3, 5) with weights taken from the caller's block; First is the window's
// first row and column relative to the output pixel (0 for 2x2, -1 for 3x3, -2 for 5x5).
template <class Derived, int R, int First, class T, class S, int Divisor>
class CFilterUserLinear : public zlbScan::Functors::CScanningFilterT<Derived, T, S, R> {
public:
    static constexpr int kFirstColumn = First, kLastColumn = First + R - 1;

    // Reads the block (28 readable integers; the caller checks the pointer).
    explicit CFilterUserLinear(const int32_t* block) {
        int64_t magnitude = 0;
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < R; ++c) {
                const int32_t w = block[2 + 5 * (r + First + 2) + (c + First + 2)];
                weights_[r * R + c] = w;
                magnitude += std::llabs(static_cast<int64_t>(w));
            }
        offset_ = block[27];
        wide_ = 255 * magnitude > INT32_MAX;
        // |S / divisor| stays below 2^24 in the 32-bit path, so a larger offset gives the same
        // clamped byte as this one and the addition cannot overflow.
        constexpr int32_t kLimit = 1 << 24;
        narrowOffset_ = offset_ < -kLimit ? -kLimit : offset_ > kLimit ? kLimit : offset_;
        paired_ = Divisor == 1000 && !wide_;
        for (int k = 0; k < R * R; ++k) paired_ = paired_ && PairedTaps::Fits16(weights_[k]);
        // Taps in row-major order, two by two; an odd last tap pairs with itself at weight 0.
        for (int p = 0; p < kPairs; ++p) {
            const int ka = 2 * p, kb = std::min(2 * p + 1, R * R - 1);
            const int32_t wb = 2 * p + 1 < R * R ? weights_[kb] : 0;
            pairs_[p].weights = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(wb)) << 16) |
                                                     static_cast<uint16_t>(weights_[ka]));
            pairs_[p].rowA = ka / R;
            pairs_[p].columnA = First + ka % R;
            pairs_[p].rowB = kb / R;
            pairs_[p].columnB = First + kb % R;
        }
    }

    ZLBSCAN_ROW_INLINE void FilterRow(const T* const* rows, T* __restrict out, int32_t w) {
        if (wide_) {
            WideRow(rows, out, w);
            return;
        }
        const int32_t off = narrowOffset_;
        const int32_t x0 = paired_ && PairedTaps::Available()
                               ? PairedTaps::DivideBy1000Row<kPairs>(rows, pairs_, off, out, w)
                               : 0;
        if constexpr (R == 2) {
            const uint8_t* __restrict r0 = rows[0];
            const uint8_t* __restrict r1 = rows[1];
            const int32_t w00 = weights_[0], w01 = weights_[1], w10 = weights_[2], w11 = weights_[3];
            for (int32_t x = x0; x < w; ++x) {
                int32_t s = w00 * r0[x] + w01 * r0[x + 1] + w10 * r1[x] + w11 * r1[x + 1];
                out[x] = UserKernel::ClampByte(s / Divisor + off);
            }
        } else if constexpr (R == 3) {
            const uint8_t* __restrict r0 = rows[0] - 1;
            const uint8_t* __restrict r1 = rows[1] - 1;
            const uint8_t* __restrict r2 = rows[2] - 1;
            const int32_t* k = weights_;
            const int32_t k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6],
                          k7 = k[7], k8 = k[8];
            for (int32_t x = x0; x < w; ++x) {
                int32_t s = k0 * r0[x] + k1 * r0[x + 1] + k2 * r0[x + 2] + k3 * r1[x] + k4 * r1[x + 1] +
                            k5 * r1[x + 2] + k6 * r2[x] + k7 * r2[x + 1] + k8 * r2[x + 2];
                out[x] = UserKernel::ClampByte(s / Divisor + off);
            }
        } else {
            // Row by row: a 32-bit partial sum per column, then the division.
            int32_t* __restrict acc = Accumulator(w);
            for (int32_t x = x0; x < w; ++x) acc[x] = 0;
            for (int r = 0; r < R; ++r) {
                const uint8_t* __restrict p = rows[r] + First;
                const int32_t* k = weights_ + r * R;
                const int32_t k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4];
                for (int32_t x = x0; x < w; ++x)
                    acc[x] += k0 * p[x] + k1 * p[x + 1] + k2 * p[x + 2] + k3 * p[x + 3] + k4 * p[x + 4];
            }
            for (int32_t x = x0; x < w; ++x) out[x] = UserKernel::ClampByte(acc[x] / Divisor + off);
        }
    }

private:
    ZLBSCAN_ROW_INLINE void WideRow(const T* const* rows, T* out, int32_t w) const {
        for (int32_t x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int r = 0; r < R; ++r)
                for (int c = 0; c < R; ++c)
                    s += static_cast<int64_t>(weights_[r * R + c]) * rows[r][x + First + c];
            out[x] = UserKernel::ClampByte(s / Divisor + offset_);
        }
    }

    int32_t* Accumulator(int32_t w) {
        if (acc_.size() < static_cast<size_t>(w)) acc_.resize(static_cast<size_t>(w));
        return acc_.data();
    }

    static constexpr int kPairs = (R * R + 1) / 2;

    int32_t weights_[R * R] = {};
    PairedTaps::Pair pairs_[kPairs] = {};
    bool paired_ = false;
    int32_t offset_ = 0;
    int32_t narrowOffset_ = 0;
    bool wide_ = false;
    std::vector<int32_t> acc_;
};

template <class T, class S, int Divisor>
class CFilterUserLinear2x2 : public CFilterUserLinear<CFilterUserLinear2x2<T, S, Divisor>, 2, 0, T, S, Divisor> {
public:
    using CFilterUserLinear<CFilterUserLinear2x2, 2, 0, T, S, Divisor>::CFilterUserLinear;
};

template <class T, class S, int Divisor>
class CFilterUserLinear3x3 : public CFilterUserLinear<CFilterUserLinear3x3<T, S, Divisor>, 3, -1, T, S, Divisor> {
public:
    using CFilterUserLinear<CFilterUserLinear3x3, 3, -1, T, S, Divisor>::CFilterUserLinear;
};

template <class T, class S, int Divisor>
class CFilterUserLinear5x5 : public CFilterUserLinear<CFilterUserLinear5x5<T, S, Divisor>, 5, -2, T, S, Divisor> {
public:
    using CFilterUserLinear<CFilterUserLinear5x5, 5, -2, T, S, Divisor>::CFilterUserLinear;
};

}  // namespace Varno::Filter
