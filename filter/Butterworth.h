// The recursive Butterworth filter in 16.16 fixed point.
//
// Working values are pixel * 128. A run along a line goes forward from the first sample with all
// earlier inputs and outputs equal to the first sample, then backward over the forward outputs
// with all earlier values equal to the last of them. One step:
//   order 1: y = (y1 a1 + (x + x1) b + 32768) >> 16
//   order 2: y = ((x + 2 x1 + x2) b + y1 a1 + y2 a2 + 32768) >> 16
// The products and their sum are formed in 64 bits (wrapping, never undefined); each output is
// kept as a 32-bit integer, as in the line buffer.
//
// Runs are done for kLanes lines at once (rows in the first pass, columns in the second), the
// lanes side by side in memory, so the recursion vectorises across lines.
#pragma once

#include <cstdint>

namespace Varno::Filter::Butterworth {

inline constexpr int kLanes = 8;

struct Coefficients {
    int32_t order = 1;
    int32_t b = 0, a1 = 0, a2 = 0;
};

enum class CoefficientStatus { Ok, ZeroDenominator, OutOfRange };

// Rounds to nearest, halves away from zero; false when the value is not a finite number that fits
// 32 bits.
bool RoundToInt32(double v, int32_t& out);

// The fixed-point coefficients for order 1 or 2 and the parameter k.
CoefficientStatus MakeCoefficients(int32_t order, double k, Coefficients& out);

// Forward runs: in and y hold n samples of kLanes lines each (sample i of lane l at i * kLanes + l).
void Forward(const Coefficients& c, const int32_t* in, int32_t* y, int32_t n);
// Backward runs over the forward outputs y, from the last sample to the first; v receives the
// outputs at the same positions.
void Backward(const Coefficients& c, const int32_t* y, int32_t* v, int32_t n);

// Forward and backward runs of two independent sets of kLanes lines at once (their dependency
// chains overlap): the same results as Forward and Backward on each set.
void ForwardPair(const Coefficients& c, const int32_t* const in[2], int32_t* const y[2], int32_t n);
void BackwardPair(const Coefficients& c, const int32_t* const y[2], int32_t* const v[2], int32_t n);

// One sample of a line run written out plainly, for checks: the forward and backward run of a
// single line.
void RunLine(const Coefficients& c, const int32_t* in, int32_t* out, int32_t n);

// (v + 64) >> 7 clamped to a byte.
inline uint8_t LowByte(int32_t v) {
    int64_t t = (static_cast<int64_t>(v) + 64) >> 7;
    return static_cast<uint8_t>(t < 0 ? 0 : t > 255 ? 255 : t);
}

// offset + (((source - ((v + 64) >> 7)) * g) >> 16), clamped to a byte.
inline uint8_t HighByte(int32_t v, uint8_t source, int32_t g, int32_t offset) {
    int64_t low = (static_cast<int64_t>(v) + 64) >> 7;
    int64_t t = offset + (((source - low) * g) >> 16);
    return static_cast<uint8_t>(t < 0 ? 0 : t > 255 ? 255 : t);
}

}  // namespace Varno::Filter::Butterworth
