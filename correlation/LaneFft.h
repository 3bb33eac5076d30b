// Complex Fourier transforms of four sequences at once. The four values of one index lie side by
// side (real parts in one array, imaginary parts in another), so every butterfly works on all four
// sequences with the same twiddle factor and needs no shuffles: the columns of a 2-D transform,
// adjacent in memory, run in lock-step. Lengths are products of 2, 3 and 5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Varno::Correlation {

// The values of one index of the four sequences.
struct alignas(32) Lane4 {
    double v[4];
};
using LaneArray = std::vector<Lane4>;

// (plan, re, im, scratch re, scratch im): the forward transform (exponent -2 pi i j k / n) of the
// four sequences in re / im (n entries each), in place; the scratch arrays hold n entries each.
// The unscaled inverse is the same call with re and im exchanged.
class LaneFftPlan;
using LaneFftFn = void (*)(const LaneFftPlan&, Lane4*, Lane4*, Lane4*, Lane4*);

class LaneFftPlan {
public:
    // n >= 1 whose only prime factors are 2, 3 and 5 (see IsLaneFftLength).
    explicit LaneFftPlan(int32_t n);
    int32_t Length() const { return n_; }

    // One pass of the transform: radix p on sub-transforms of length `span`.
    struct Stage {
        int32_t radix, span;
        size_t twiddles;  // offset in twiddles_: for each j < span / radix, radix - 1 pairs (cos, sin)
    };
    const std::vector<Stage>& Stages() const { return stages_; }
    const double* Twiddles() const { return twiddles_.data(); }

private:
    int32_t n_;
    std::vector<Stage> stages_;
    std::vector<double> twiddles_;
};

bool IsLaneFftLength(int32_t n);
// The plan of a length, made once per process (n as for the constructor).
const LaneFftPlan& CachedLaneFftPlan(int32_t n);

// The portable transform (SSE2 on x86-64), and the 256-bit one (null without AVX2 and FMA).
void LaneFftPlain(const LaneFftPlan& plan, Lane4* re, Lane4* im, Lane4* scratchRe, Lane4* scratchIm);
LaneFftFn LaneFftWide();
// The fastest on this processor.
LaneFftFn BestLaneFft();

}  // namespace Varno::Correlation
