// Altered copies of marked training images (varnoaugment.hpp).
#include <algorithm>
#include <cmath>
#include <set>

#include "Resample.h"
#include "varnoaugment.hpp"

namespace varno {


// Each call draws one scale, angle, shift, blur, contrast and noise. It resamples plane 0 only and
// moves the marks with the same forward transform, so they stay on their characters.
std::pair<Image, std::vector<Mark>> augment(const Image& image, const std::vector<Mark>& marks, const Augmentation& a,
                                            std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0), chance(0.0, 1.0);
    const int w = image.width(), h = image.height();
    // Each draw is uniform in ±1 times the setting. For example, scale 0.1 gives s in [0.9, 1.1],
    // and the angle is converted to radians.
    const double s = 1.0 + a.scale * u(rng), angle = a.angleDegrees * u(rng) * M_PI / 180.0;
    const double dx = a.shift * u(rng), dy = a.shift * u(rng);
    // A source point p goes to centre + s·R·(p - centre) + shift; each pixel samples back.
    const double ca = std::cos(angle), sa = std::sin(angle), cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    // This is the inverse of the forward map: for each output pixel it gives the source point that
    // Resample reads, which avoids holes in the output.
    const double back[6] = {ca / s, sa / s, -sa / s, ca / s, cx - (ca * (cx + dx) + sa * (cy + dy)) / s,
                            cy - (-sa * (cx + dx) + ca * (cy + dy)) / s};
    std::vector<uint8_t> pixels = reading::Resample(image.toVector(0), w, h, w, h, back);

    Image copy = Image::create(w, h);
    copy.fromBuffer(pixels.data(), w);
    // Blur is applied with probability a.blur, and a second 3×3 pass half of those times. pixels
    // is refreshed, so the contrast and noise work on the blurred image.
    if (chance(rng) < a.blur) {
        copy = filter::low3x3(copy);
        if (chance(rng) < 0.5) copy = filter::low3x3(copy);
        pixels = copy.toVector(0);
    }
    // Contrast acts around mid-grey 128. For example, contrast 0.2 gives gain in [0.8, 1.2] and
    // offset within ±20. The result is clamped to 0..255.
    const double gain = 1.0 + a.contrast * u(rng), offset = 100.0 * a.contrast * u(rng);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double sigma = a.noise * std::fabs(u(rng));
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(std::clamp(std::lround(128.0 + gain * (p - 128.0) + offset + sigma * noise(rng)), 0L, 255L));
    copy.fromBuffer(pixels.data(), w);

    std::vector<Mark> moved = marks;
    for (Mark& m : moved) {
        const double px = m.x - cx, py = m.y - cy;
        m.x = cx + s * (ca * px - sa * py) + dx;
        m.y = cy + s * (sa * px + ca * py) + dy;
    }
    return {std::move(copy), std::move(moved)};
}

// Returns how many instances the set refused. Names already modelled, or first seen earlier in
// this call, become instances; the first mark of a new name makes a model with window and advance.
// Copies are added after the original.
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
    // The image count is read after the original was added and is mixed into the seed, so repeated
    // calls with one seed give different copies.
    std::mt19937 rng(a.seed + 7919u * static_cast<unsigned>(set.imageCount()));
    for (int k = 0; k < a.copies; ++k) {
        const auto [img, ms] = augment(image, marks, a, rng);
        add(img, ms);
    }
    return refused;
}

}  // namespace varno
