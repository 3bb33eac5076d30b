// VarnoZLC reading layer: single positions classified by their likeness to every marked sample.
//
// A classifier learns one model per class; with a handful of samples per class a position is then
// compared with what the graph kept of one sample. A ClassifierSet learns one classifier per round
// and window instead: round k takes each class's k-th sample as its model (every sample stays an
// instance), so every sample becomes a model picture whose learnt pixel pairs are correlated with
// the image. A class keeps at most 50 pixel pairs, all near the few places that tell the classes
// apart; learning the same sample under several windows (halves and middle bands of it) spreads
// the pairs over all of it, and the sample's correlation is the mean over its windows. A position
// goes to the class whose best samples correlate best there.
//
//     std::vector<varno::MarkedSample> samples = ...;   // image, class name, mark
//     varno::SampleSetOptions o;
//     o.windows = varno::SampleSetOptions::parts({-12, -12, 11, 11});
//     varno::ClassifierSet digits = varno::ClassifierSet::learn(samples, o);
//     std::optional<varno::Hit> h = digits.classify(image, 20, 20);   // h->name, h->quality
//     digits.save("digits.clfset");
//
// The file holds the classifiers' own blocks behind a small index (see ClassifierSet::save).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "varnoopinion.hpp"  // ClassQuality, ClassFilter
#include "varnoreading.hpp"  // VARNO_READING_API
#include "varnozlc.hpp"

namespace varno {

// One marked sample: the class at (x, y) of the image (plane 0 is learnt).
struct MarkedSample {
    Image image;
    std::string name;
    double x = 0, y = 0;
};

struct SampleSetOptions {
    // The pixels around each mark that a model is learnt from: one classifier per window and round.
    std::vector<Window> windows;
    double advanceX = 0, advanceY = 0;   // every class's step to the next character
    // A sample's mark is moved to its best correlation with the round's model of its class within
    // this many pixels, and is an instance of that round from `plausibility` on.
    double correlationRadius = 2.0;
    double plausibility = 0.6;
    LearnOptions learn;                  // of every classifier
    // Six windows that each cover part of `w`: its top, bottom, left and right halves and its
    // middle bands across and down (half its height, half its width).
    VARNO_READING_API static std::vector<Window> parts(const Window& w);
};

struct SampleClassifyOptions {
    int plane = 0;
    int radius = 0;          // positions within this many pixels of (x, y) are tried
    int best = 1;            // a class scores the mean of its this many best samples
    double minQuality = 0.3; // below this score nothing is found
    ClassFilter filter;
};

class VARNO_READING_API ClassifierSet {
public:
    ClassifierSet() = default;
    ClassifierSet(ClassifierSet&&) = default;
    ClassifierSet& operator=(ClassifierSet&&) = default;
    ClassifierSet(const ClassifierSet&) = delete;
    ClassifierSet& operator=(const ClassifierSet&) = delete;
    // Learns one classifier per round and window (as many rounds as the largest class has
    // samples; a class with fewer samples repeats them). Throws Error naming the fault for no
    // samples, a sample without an image or name, no window or an empty one.
    static ClassifierSet learn(const std::vector<MarkedSample>& samples, const SampleSetOptions& options);
    // Adopts classifiers learnt elsewhere, `perSample` consecutive ones per round (its windows):
    // each class of a round counts as one sample.
    explicit ClassifierSet(std::vector<Classifier> classifiers, int perSample = 1);

    // Every class (in the order of first appearance) with its score at (x, y): the mean correlation
    // of its `best` best samples, and where its best single correlation was reached (pixels).
    std::vector<ClassQuality> classQualities(const Image& image, double x, double y,
                                             const SampleClassifyOptions& options = {}) const;
    // The allowed class with the highest score; empty when none reaches minQuality.
    std::optional<Hit> classify(const Image& image, double x, double y, const SampleClassifyOptions& options = {}) const;

    // One file: the magic "VZLCSET1", the number of classifiers and of classifiers per round
    // (u32 each, little-endian), each block's size (u64), then the blocks as Classifier::toBytes
    // writes them.
    void save(const std::string& path) const;
    static ClassifierSet load(const std::string& path);
    std::vector<uint8_t> toBytes() const;
    static ClassifierSet fromBytes(const void* data, size_t size);

    const std::vector<Classifier>& classifiers() const noexcept { return classifiers_; }
    int perSample() const noexcept { return perSample_; }
    std::vector<std::string> classNames() const;

private:
    std::vector<Classifier> classifiers_;
    int perSample_ = 1;
};

}  // namespace varno
