#include "PrintRenderer.h"

#include <algorithm>
#include <cmath>

namespace accuracy {

namespace {

constexpr int kPaper = 215, kInk = 35;

// Ink of the upright line on the fine grid, 0/1, with each stroke grown by `grow` fine cells
// (shrunk when negative) through a square neighbourhood.
struct FineLine {
    int width = 0, height = 0;
    std::vector<uint8_t> ink;
    uint8_t at(int x, int y) const {
        return (x < 0 || y < 0 || x >= width || y >= height) ? 0 : ink[static_cast<size_t>(y) * width + x];
    }
};

// Grows (max) or shrinks (min) the ink by r cells, rows then columns.
void Morph(FineLine& f, int r, bool grow) {
    if (r <= 0) return;
    std::vector<uint8_t> tmp(f.ink.size());
    const int w = f.width, h = f.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t v = grow ? 0 : 1;
            for (int k = -r; k <= r; ++k) {
                const uint8_t s = f.at(x + k, y);
                v = grow ? std::max(v, s) : std::min(v, s);
            }
            tmp[static_cast<size_t>(y) * w + x] = v;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t v = grow ? 0 : 1;
            for (int k = -r; k <= r; ++k) {
                const int yy = std::clamp(y + k, 0, h - 1);
                const uint8_t s = tmp[static_cast<size_t>(yy) * w + x];
                v = grow ? std::max(v, s) : std::min(v, s);
            }
            f.ink[static_cast<size_t>(y) * w + x] = v;
        }
}

void GaussianBlur(std::vector<double>& img, int w, int h, double sigma) {
    if (sigma < 0.1) return;
    const int r = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<double> k(2 * r + 1);
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& v : k) v /= sum;
    std::vector<double> tmp(img.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i) s += k[i + r] * img[static_cast<size_t>(y) * w + std::clamp(x + i, 0, w - 1)];
            tmp[static_cast<size_t>(y) * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i) s += k[i + r] * tmp[static_cast<size_t>(std::clamp(y + i, 0, h - 1)) * w + x];
            img[static_cast<size_t>(y) * w + x] = s;
        }
}

}  // namespace

int PixelSizeForCapHeight(const std::string& fontPath, int capHeight) {
    constexpr int kProbe = 100;
    demo::FontRasterizer probe(fontPath, kProbe);
    return std::max(1, static_cast<int>(std::lround(double(kProbe) * capHeight / probe.CapHeight())));
}

PrintRenderer::PrintRenderer(const std::string& fontPath, int capHeight)
    : fine_(fontPath, kFine * PixelSizeForCapHeight(fontPath, capHeight)) {}

PrintedLine PrintRenderer::Render(const std::string& text, const PrintConditions& drawn, std::mt19937& rng) {
    PrintedLine line;
    // A line that could not be whole in the image even without extra spacing (12 wide characters
    // printed 1.2 times as large) loses its last characters until it fits with a quarter cell
    // either side: a character cut by the image's border cannot be read.
    const double cell = Advance() * drawn.scale;
    const size_t fits = static_cast<size_t>(std::max(1.0, std::floor((kImageWidth - 0.5 * cell) / cell)));
    line.text = text.substr(0, std::min(text.size(), fits));
    const int n = static_cast<int>(line.text.size());
    // A line too long for the image loses extra spacing, then placement, so that it stays whole
    // with a margin of one cell where there is room for it.
    PrintConditions c = drawn;
    const double margin = 2.0 * Advance() * c.scale;
    const double room = kImageWidth - margin;
    const double plain = Advance() * c.scale * n;
    if (plain * (1.0 + c.spacing) > room) c.spacing = std::max(0.0, room / plain - 1.0);
    const double slack = std::max(0.0, (room - plain * (1.0 + c.spacing)) / 2.0);
    c.shiftX = std::clamp(c.shiftX, -slack, slack);
    line.conditions = c;
    const double advFine = fine_.Advance() * (1.0 + c.spacing);
    const int capFine = fine_.CapHeight();
    const int pad = 6 * kFine;

    // The print, upright on the fine grid.
    FineLine f;
    f.width = static_cast<int>(std::ceil(advFine * n)) + 2 * pad;
    f.height = capFine * 2 + 2 * pad;
    f.ink.assign(static_cast<size_t>(f.width) * f.height, 0);
    const int baseline = pad + capFine + capFine / 3;
    std::vector<double> refFineX, refFineY;
    for (int i = 0; i < n; ++i) {
        const demo::Glyph& g = fine_.Get(line.text[static_cast<size_t>(i)]);
        const int pen = pad + static_cast<int>(std::lround(advFine * i));
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int px = pen + g.left + x, py = baseline - g.top + y;
                if (px >= 0 && py >= 0 && px < f.width && py < f.height &&
                    g.coverage[static_cast<size_t>(y) * g.width + x] >= 128)
                    f.ink[static_cast<size_t>(py) * f.width + px] = 1;
            }
        refFineX.push_back(pen + fine_.Advance() / 2.0);
        refFineY.push_back(baseline - capFine / 2.0);
    }
    // Stroke weight in output pixels per edge; one output pixel is kFine / scale fine cells.
    const int grow = static_cast<int>(std::lround(std::fabs(c.weight) * kFine / c.scale));
    Morph(f, grow, c.weight > 0);

    // Fine grid -> image: the line's centre goes to the image's centre plus the shift, turned and
    // sized; each pixel averages 4x4 samples of the fine grid.
    const double a = c.angleDegrees * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double fcx = f.width / 2.0, fcy = baseline - capFine / 2.0;
    const double icx = kImageWidth / 2.0 + c.shiftX, icy = kImageHeight / 2.0 + c.shiftY;
    const double perPixel = kFine / c.scale;  // fine cells per image pixel
    std::vector<double> img(static_cast<size_t>(kImageWidth) * kImageHeight);
    const double rampLength = std::hypot(kImageWidth, kImageHeight);
    const double gx = std::cos(c.gradientAngle), gy = std::sin(c.gradientAngle);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            int inked = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = x + (sx + 0.5) / 4.0 - 0.5 - icx, dy = y + (sy + 0.5) / 4.0 - 0.5 - icy;
                    const double u = (ca * dx + sa * dy) * perPixel + fcx, v = (-sa * dx + ca * dy) * perPixel + fcy;
                    inked += f.at(static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
                }
            const double cover = inked / 16.0;
            const double ramp = ((x - kImageWidth / 2.0) * gx + (y - kImageHeight / 2.0) * gy) / rampLength;
            const double light = 1.0 + c.gradient * ramp;
            img[static_cast<size_t>(y) * kImageWidth + x] = (kPaper + (kInk - kPaper) * cover) * light;
        }
    for (int i = 0; i < n; ++i) {
        const double u = (refFineX[static_cast<size_t>(i)] - fcx) / perPixel, v = (refFineY[static_cast<size_t>(i)] - fcy) / perPixel;
        line.refX.push_back(ca * u - sa * v + icx);
        line.refY.push_back(sa * u + ca * v + icy);
    }

    GaussianBlur(img, kImageWidth, kImageHeight, c.blur);
    std::normal_distribution<double> noise(0.0, 1.0);
    line.pixels.resize(img.size());
    for (size_t i = 0; i < img.size(); ++i) {
        const double exposed = 128.0 + c.gain * (img[i] - 128.0) + c.offset;
        line.pixels[i] = static_cast<uint8_t>(std::clamp(std::lround(exposed + c.noise * noise(rng)), 0L, 255L));
    }
    return line;
}

}  // namespace accuracy
