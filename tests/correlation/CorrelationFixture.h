// Images and a plain reference correlation for the correlation tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "VarnoZLC.h"
#include "support/TestSupport.h"

namespace corrtest {

using testsupport::TestImage;

// Pixels of a planes x width x height image.
struct Pixels {
    int width = 0, height = 0, planes = 1;
    std::vector<uint8_t> data;  // plane after plane, row by row
    uint8_t At(int p, int x, int y) const { return data[(static_cast<size_t>(p) * height + y) * width + x]; }
};

inline Pixels Textured(int width, int height, int planes, uint32_t seed) {
    Pixels px{width, height, planes, {}};
    for (int p = 0; p < planes; ++p) {
        auto plane = testsupport::TexturedPixels(width, height, seed + 17 * p);
        px.data.insert(px.data.end(), plane.begin(), plane.end());
    }
    return px;
}

inline Pixels Cut(const Pixels& src, int left, int top, int width, int height) {
    Pixels out{width, height, src.planes, {}};
    for (int p = 0; p < src.planes; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.data.push_back(src.At(p, left + x, top + y));
    return out;
}

inline TestImage MakeImage(const Pixels& px) { return TestImage(px.width, px.height, px.data, px.planes); }

// The correlation at (x, y) computed plainly: template origin (tox, toy), template pixels sampled
// every 1000 / density pixels (16.16), pixels with (t & mask) != 0 left out; planes [p0, p1).
inline double Reference(const Pixels& img, const Pixels& tpl, int tox, int toy, int p0, int p1,
                        int ip, int density, uint8_t mask, int x, int y) {
    const int64_t step = 65536000 / density;
    int64_t n = 0, si = 0, si2 = 0, st = 0, st2 = 0, sit = 0;
    for (int p = p0; p < p1; ++p)
        for (int64_t fr = 0; (fr >> 16) < tpl.height; fr += step)
            for (int64_t fc = 0; (fc >> 16) < tpl.width; fc += step) {
                const int r = static_cast<int>(fr >> 16), c = static_cast<int>(fc >> 16);
                const int t = tpl.At(p, c, r);
                if (t & mask) continue;
                const int i = img.At(ip >= 0 ? ip : p, x - tox + c, y - toy + r);
                ++n;
                si += i;
                si2 += i * i;
                st += t;
                st2 += t * t;
                sit += i * t;
            }
    if (n == 0) return 0.0;
    const double dn = static_cast<double>(n);
    const double v = (si2 - double(si) * double(si) / dn) * (st2 - double(st) * double(st) / dn);
    if (!(v > 0)) return 0.0;
    return (sit - double(si) * double(st) / dn) / std::sqrt(v);
}

inline ZLCArea Rect(double l, double t, double r, double b) { return MakeRectArea(l, t, r, b); }

}  // namespace corrtest
