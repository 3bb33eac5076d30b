// VarnoZLC reading layer: a second opinion on a class, from every class's own correlation.
//
// The graph picks one class per position by its pixel-pair contrasts; look-alike classes (O and 0,
// Q and D, 8 and B) lose little contrast to one another, so the pick can be wrong where the
// correlation of each class's pixel pairs with the image still tells them apart. classQualities
// asks the library for that correlation (varno/class_quality_ext.h); classify uses it to decide a
// single position.
//
//     varno::Classifier digits = varno::Classifier::load("digits.clf");
//     std::optional<varno::Hit> h = varno::classify(digits, image, 40, 31);  // by correlation
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "varnoreading.hpp"  // VARNO_READING_API
#include "varnozlc.hpp"

namespace varno {

// One class's best correlation in an area and where (pixels); quality -2 when no position of the
// area keeps the class's samples inside the image.
struct ClassQuality {
    std::string name;
    double quality = -2;
    double x = 0, y = 0;
};

// Every class of the classifier, in its order, with its best correlation in the area (image
// coordinates).
VARNO_READING_API std::vector<ClassQuality> classQualities(const Classifier& classifier, const Image& image,
                                                           const Area& area, int plane = 0);

// The same for several areas of one image in one call (the classifier is fitted to the image once):
// one list per area, in the areas' order. No areas give no lists.
VARNO_READING_API std::vector<std::vector<ClassQuality>> classQualities(const Classifier& classifier,
                                                                        const Image& image,
                                                                        const std::vector<Area>& areas, int plane = 0);

// Which classes a position may take: every class when empty, else the listed names.
struct ClassFilter {
    std::vector<std::string> allowed;
    bool allows(const std::string& name) const;
};

struct ClassifyOptions {
    int plane = 0;
    int radius = 1;          // positions within this many pixels of (x, y) are tried
    double minQuality = 0.3; // below this correlation nothing is found
    ClassFilter filter;
};

// The class at (x, y) by the correlation of every class's pixel pairs near it (the best allowed
// class); quality is that correlation. Empty when no allowed class reaches minQuality.
VARNO_READING_API std::optional<Hit> classify(const Classifier& classifier, const Image& image, double x, double y,
                                              const ClassifyOptions& options = {});

}  // namespace varno
