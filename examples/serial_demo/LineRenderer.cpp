/*
 * Synthesises a grey line picture. Glyph coverage is laid into character cells, and the line is
 * turned and shifted by sampling the upright picture bilinearly at each output pixel. It is then
 * blurred with a separable Gaussian, given Gaussian noise and clamped to bytes. The reference
 * points get the same forward turn and shift, so they follow the ink. Every random draw comes from
 * the caller's generator, so a fixed seed reproduces the lines.
 */
#include "LineRenderer.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

// Blank pixels on each side keep turned and blurred ink inside the picture.
constexpr int kMargin = 14;

std::vector<double> GaussianKernel(double sigma) {
    // The radius is ceil(2.5 sigma) and at least 1: sigma 0.6 gives r = 2 and five taps.
    const int r = std::max(1, static_cast<int>(std::ceil(2.5 * sigma)));
    std::vector<double> k(2 * r + 1);
    double sum = 0.0;
    for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5 * i * i / (sigma * sigma));
    // The weights sum to 1, so a flat background keeps its grey value.
    for (double& v : k) v /= sum;
    return k;
}

void Blur(std::vector<double>& img, int w, int h, double sigma) {
    if (sigma <= 0.05) return;
    const std::vector<double> k = GaussianKernel(sigma);
    const int r = static_cast<int>(k.size() / 2);
    std::vector<double> tmp(img.size());
    // A horizontal pass into tmp is followed by a vertical pass back into img. Edges repeat the
    // nearest pixel, so borders are not pulled toward zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0.0;
            for (int i = -r; i <= r; ++i) s += k[i + r] * img[y * w + std::clamp(x + i, 0, w - 1)];
            tmp[y * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0.0;
            for (int i = -r; i <= r; ++i) s += k[i + r] * tmp[std::clamp(y + i, 0, h - 1) * w + x];
            img[y * w + x] = s;
        }
}

}  // namespace

Distortion RandomDistortion(std::mt19937& rng, bool noisy) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Distortion d;
    // The angle is uniform within ±1.5 degrees for noisy lines and ±0.8 for clean ones.
    d.angleDegrees = (u(rng) * 2.0 - 1.0) * (noisy ? 1.5 : 0.8);
    d.shiftX = u(rng);
    d.shiftY = u(rng);
    d.blurSigma = noisy ? 0.7 + 0.6 * u(rng) : 0.4 + 0.4 * u(rng);
    d.noiseSigma = noisy ? 7.0 + 6.0 * u(rng) : 1.5 + 2.0 * u(rng);
    // Noisy lines get less contrast: background 150..240 against ink 30..100.
    d.background = static_cast<int>(noisy ? 150 + 90 * u(rng) : 200 + 40 * u(rng));
    d.ink = static_cast<int>(noisy ? 30 + 70 * u(rng) : 15 + 40 * u(rng));
    return d;
}

CellGeometry CharacterCell(const FontRasterizer& font) {
    const int adv = font.Advance();
    const int half = font.CapHeight() / 2;
    CellGeometry c;
    // The cell is centred on the reference point. With advance 10 and capital height 14, half is
    // 7, left -5, right 4, top -10 and bottom 9. That is one advance wide, with 3 rows above the
    // capitals and 2 below the baseline.
    c.left = -(adv / 2);
    c.right = c.left + adv - 1;
    c.top = -half - 3;
    c.bottom = font.CapHeight() - half + 2;
    c.advance = adv;
    return c;
}

RenderedLine RenderLine(FontRasterizer& font, const std::string& text, const Distortion& d,
                        std::mt19937& rng) {
    const int adv = font.Advance();
    const int cap = font.CapHeight();
    RenderedLine line;
    line.text = text;
    line.width = 2 * kMargin + adv * static_cast<int>(text.size());
    // Height leaves room for one and a half capital heights between the margins.
    line.height = 2 * kMargin + cap + cap / 2;
    const int w = line.width, h = line.height;
    const double baseline = kMargin + cap + 0.0;

    // Ink coverage of the upright line, 0..1.
    std::vector<double> cover(static_cast<size_t>(w) * h, 0.0);
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = font.Get(text[i]);
        const int penX = kMargin + adv * static_cast<int>(i);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int px = penX + g.left + x, py = static_cast<int>(baseline) - g.top + y;
                if (px < 0 || py < 0 || px >= w || py >= h) continue;
                double& c = cover[static_cast<size_t>(py) * w + px];
                // Taking the maximum keeps overlapping glyph bitmaps from adding up beyond full
                // coverage.
                c = std::max(c, g.coverage[static_cast<size_t>(y) * g.width + x] / 255.0);
            }
        // Reference point: the middle of the cell, half a capital height above the baseline.
        line.refX.push_back(penX + adv / 2);
        line.refY.push_back(baseline - cap / 2);
    }

    // Turn about the centre and move: each output pixel samples the upright line bilinearly.
    const double a = d.angleDegrees * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double cx = w / 2.0, cy = h / 2.0;
    std::vector<double> img(cover.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double ox = x - cx - d.shiftX, oy = y - cy - d.shiftY;
            // This is the inverse mapping: the shift is removed, then the offset is turned by
            // minus the angle to find where the output pixel lies in the upright line.
            const double sx = ca * ox + sa * oy + cx, sy = -sa * ox + ca * oy + cy;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            auto at = [&](int xx, int yy) {
                // Samples outside the upright line count as no ink, so they take the background
                // grey.
                return (xx < 0 || yy < 0 || xx >= w || yy >= h) ? 0.0 : cover[static_cast<size_t>(yy) * w + xx];
            };
            const double c = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                             fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
            // Coverage 0 gives the background, 1 the ink, and values between blend linearly.
            img[static_cast<size_t>(y) * w + x] = d.background + (d.ink - d.background) * c;
        }
    for (size_t i = 0; i < line.refX.size(); ++i) {
        const double ox = line.refX[i] - cx, oy = line.refY[i] - cy;
        // Forward transform, the inverse of the sampling above: turn by the angle about the
        // centre, then add the shift.
        line.refX[i] = ca * ox - sa * oy + cx + d.shiftX;
        line.refY[i] = sa * ox + ca * oy + cy + d.shiftY;
    }

    Blur(img, w, h, d.blurSigma);
    // std::normal_distribution needs a positive sigma, so zero noise uses 1e-9, which is
    // negligible after rounding.
    std::normal_distribution<double> noise(0.0, d.noiseSigma > 0 ? d.noiseSigma : 1e-9);
    line.pixels.resize(img.size());
    for (size_t i = 0; i < img.size(); ++i)
        line.pixels[i] = static_cast<uint8_t>(std::clamp(std::lround(img[i] + noise(rng)), 0L, 255L));
    return line;
}

std::string RandomSerial(std::mt19937& rng, int length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The range 0..35 covers exactly the 36 letters and digits.
    std::uniform_int_distribution<int> pick(0, 35);
    std::string s;
    for (int i = 0; i < length; ++i) s += kAlphabet[pick(rng)];
    return s;
}

}  // namespace demo
