/*
 * Draws one line's faults and its text from a caller's generator, in a fixed order, so a seed
 * gives the same line every run.
 */
#include "PrintConditions.h"

namespace accuracy {

PrintConditions DrawConditions(const Variant& v, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The mild half of a range is the half next to the perfect value.
    const double m = v.hard ? 1.0 : 0.5;
    auto range = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };
    PrintConditions c;
    // Unscaled variants skip this draw, so their later values come from a different point of the
    // sequence.
    c.scale = v.scaled ? range(0.8, 1.2) : 1.0;
    // m halves each upper bound for clean lines; for example, blur reaches 1.2 when hard and 0.6
    // when clean.
    c.spacing = range(0.0, 0.12 * m);
    c.weight = range(-0.25 * m, 0.5 * m);
    c.gradient = range(0.0, 0.35 * m);
    c.gradientAngle = range(0.0, 6.283185307179586);
    c.blur = range(0.0, 1.2 * m);
    c.gain = v.hard ? range(0.65, 1.15) : range(0.9, 1.15);
    c.offset = range(-30.0 * m, 25.0 * m);
    c.noise = range(0.0, 9.0 * m);
    c.angleDegrees = v.hard ? range(-1.5, 1.5) : 0.0;
    // The shifts keep their full range in every variant.
    c.shiftX = range(-6.0, 6.0);
    c.shiftY = range(-3.0, 3.0);
    return c;
}

std::string DrawText(std::mt19937& rng) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Both ranges include their ends; 0 to 35 covers the 36 letters and digits and never reaches
    // the terminating null.
    std::uniform_int_distribution<int> length(6, 12), pick(0, 35);
    const int n = length(rng);
    std::string s;
    for (int i = 0; i < n; ++i) s += kAlphabet[pick(rng)];
    return s;
}

}  // namespace accuracy
