// Altered copies of marked training images (varnoaugment.hpp).
#include <algorithm>
#include <cmath>
#include <set>

#include "varnoaugment.hpp"

namespace varno {

namespace {

// Resamples the plane (bilinear, border repeated) under a turn and size change about the centre
// followed by a shift: a source point p goes to centre + s·R·(p - centre) + shift.
std::vector<uint8_t> Warp(const std::vector<uint8_t>& src, int w, int h, double s, double angle, double dx,
                          double dy) {
    const double ca = std::cos(angle), sa = std::sin(angle), cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    std::vector<uint8_t> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double ux = (x - cx - dx) / s, uy = (y - cy - dy) / s;
            const double sx = std::clamp(ca * ux + sa * uy + cx, 0.0, w - 1.0);
            const double sy = std::clamp(-sa * ux + ca * uy + cy, 0.0, h - 1.0);
            const int x0 = std::min(static_cast<int>(sx), w - 2 < 0 ? 0 : w - 2);
            const int y0 = std::min(static_cast<int>(sy), h - 2 < 0 ? 0 : h - 2);
            const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const double fx = sx - x0, fy = sy - y0;
            auto at = [&](int xx, int yy) { return double(src[static_cast<size_t>(yy) * w + xx]); };
            const double v = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x1, y0)) + fy * ((1 - fx) * at(x0, y1) + fx * at(x1, y1));
            out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::lround(v));
        }
    return out;
}

}  // namespace

std::pair<Image, std::vector<Mark>> augment(const Image& image, const std::vector<Mark>& marks, const Augmentation& a,
                                            std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0), chance(0.0, 1.0);
    const int w = image.width(), h = image.height();
    const double s = 1.0 + a.scale * u(rng), angle = a.angleDegrees * u(rng) * M_PI / 180.0;
    const double dx = a.shift * u(rng), dy = a.shift * u(rng);
    std::vector<uint8_t> pixels = Warp(image.toVector(0), w, h, s, angle, dx, dy);

    Image copy = Image::create(w, h);
    copy.fromBuffer(pixels.data(), w);
    if (chance(rng) < a.blur) {
        copy = filter::pyramid3x3(copy);
        if (chance(rng) < 0.5) copy = filter::pyramid3x3(copy);
        pixels = copy.toVector(0);
    }
    const double gain = 1.0 + a.contrast * u(rng), offset = 100.0 * a.contrast * u(rng);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double sigma = a.noise * std::fabs(u(rng));
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(std::clamp(std::lround(128.0 + gain * (p - 128.0) + offset + sigma * noise(rng)), 0L, 255L));
    copy.fromBuffer(pixels.data(), w);

    const double ca = std::cos(angle), sa = std::sin(angle), cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    std::vector<Mark> moved = marks;
    for (Mark& m : moved) {
        const double px = m.x - cx, py = m.y - cy;
        m.x = cx + s * (ca * px - sa * py) + dx;
        m.y = cy + s * (sa * px + ca * py) + dy;
    }
    return {std::move(copy), std::move(moved)};
}

int addMarkedImage(TrainingSet& set, const Image& image, const std::vector<Mark>& marks, const Window& window,
                   double advanceX, double advanceY, const Augmentation& a) {
    auto lock = set.lock();
    std::set<std::string> modelled;
    for (const TrainingModel& m : set.models()) modelled.insert(m.name());
    int refused = 0;
    auto add = [&](const Image& img, const std::vector<Mark>& ms) {
        const TrainingImage ti = set.addImage(img);
        for (const Mark& m : ms) {
            if (modelled.insert(m.name).second) {
                set.addModel(ti, m.name, m.x, m.y, window).setAdvance(advanceX, advanceY);
                continue;
            }
            if (!set.addInstance(ti, m.name, m.x, m.y).accepted) ++refused;
        }
    };
    add(image, marks);
    std::mt19937 rng(a.seed + 7919u * static_cast<unsigned>(set.imageCount()));
    for (int k = 0; k < a.copies; ++k) {
        const auto [img, ms] = augment(image, marks, a, rng);
        add(img, ms);
    }
    return refused;
}

}  // namespace varno
