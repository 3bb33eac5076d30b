// VarnoZLC reading layer: training sets built from marked images, with altered copies so that
// learning sees the blur, noise, contrast, shift, size and tilt that reading will meet.
//
//     varno::TrainingSet set;
//     varno::Augmentation more;          // three altered copies of every image
//     more.copies = 3; more.blur = 0.5; more.noise = 6; more.shift = 0.5;
//     varno::addMarkedImage(set, image, {{"A", 20, 30}, {"7", 41, 30}}, window, 21, 0, more);
//     varno::Classifier c = varno::learn(set);
//
// A copy's marks are moved with its pixels (shift, size and tilt about the image's centre), so a
// mark still names the same point of the character. Copies are drawn from a seeded generator: the
// same call gives the same set.
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "varnoreading.hpp"  // VARNO_READING_API
#include "varnozlc.hpp"

namespace varno {

// A marked character: the class's name and its reference point, pixels.
struct Mark {
    std::string name;
    double x = 0, y = 0;
};

// How each altered copy is drawn; every kind is off at 0.
struct Augmentation {
    int copies = 0;             // altered copies per image
    double blur = 0;            // chance that a copy is blurred (once or twice by the 3x3 binomial low-pass)
    double noise = 0;           // largest sigma of added Gaussian noise, grey values
    double contrast = 0;        // largest relative change of contrast; offsets up to 100x as many grey values
    double shift = 0;           // largest shift, pixels, each axis
    double scale = 0;           // largest relative change of size (0.1: 0.9 to 1.1)
    double angleDegrees = 0;    // largest tilt
    unsigned seed = 1;
};

// One altered copy of a one-plane 8-bit image and its marks moved with it. Kinds are applied in
// the camera's order: geometry, blur, contrast, noise.
VARNO_READING_API std::pair<Image, std::vector<Mark>> augment(const Image& image, const std::vector<Mark>& marks,
                                                              const Augmentation& a, std::mt19937& rng);

// Adds the image and its marks to the set, then a.copies altered copies. The first mark of a name
// in the set makes its model (window and advance as given); every later mark an instance, which the
// set moves to its best correlation near the mark or refuses (returned: marks refused).
VARNO_READING_API int addMarkedImage(TrainingSet& set, const Image& image, const std::vector<Mark>& marks,
                                     const Window& window, double advanceX, double advanceY,
                                     const Augmentation& a = {});

}  // namespace varno
