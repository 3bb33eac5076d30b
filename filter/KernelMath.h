// Compile-time helpers of the fixed kernels: the narrowest exact sum type, power-of-two divisors,
// and whether a kernel is the outer product of a column and a row (then it runs as a vertical pass
// into a row of sums followed by a horizontal pass: the integer sums are the same).
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace Varno::Filter::Kernel {

constexpr bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

constexpr int Log2(int v) {
    int s = 0;
    while ((1 << s) < v) ++s;
    return s;
}

template <size_t M>
constexpr bool AllNonNegative(const std::array<int, M>& k) {
    for (int v : k)
        if (v < 0) return false;
    return true;
}

template <size_t M>
constexpr int64_t Sum(const std::array<int, M>& k) {
    int64_t s = 0;
    for (int v : k) s += v;
    return s;
}

// 16-bit sums when no pixel values can leave 0 ... 65535 (with the rounding term added), else int.
template <size_t M, std::array<int, M> K, int Extra>
using SumType = std::conditional_t<AllNonNegative(K) && 255 * Sum(K) + Extra <= 65535, uint16_t, int32_t>;

// An R x R kernel (row-major) is separable when k(r, c) = v(r) * h(c) with v(r) = k(r, 0) and
// h(c) = k(0, c) / k(0, 0), all in integers.
template <int R>
constexpr bool Separable(const std::array<int, R * R>& k) {
    const int k00 = k[0];
    if (k00 == 0) return false;
    for (int c = 0; c < R; ++c)
        if (k[c] % k00 != 0) return false;
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < R; ++c)
            if (static_cast<int64_t>(k[r * R + c]) * k00 != static_cast<int64_t>(k[r * R]) * k[c]) return false;
    return true;
}

template <int R>
constexpr std::array<int, R> Column(const std::array<int, R * R>& k) {
    std::array<int, R> v{};
    for (int r = 0; r < R; ++r) v[r] = k[r * R];
    return v;
}

template <int R>
constexpr std::array<int, R> Row(const std::array<int, R * R>& k) {
    std::array<int, R> h{};
    for (int c = 0; c < R; ++c) h[c] = k[0] != 0 ? k[c] / k[0] : 0;
    return h;
}

}  // namespace Varno::Filter::Kernel
