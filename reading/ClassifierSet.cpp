// ClassifierSet (varnosamples.hpp): one learnt classifier per round of samples, and a position's class
// by the correlation of its best samples.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>

#include "varnosamples.hpp"

namespace varno {

namespace {

// The first eight bytes of the toBytes format; fromBytes rejects any block without them.
constexpr char kMagic[8] = {'V', 'Z', 'L', 'C', 'S', 'E', 'T', '1'};
constexpr const char* kWhere = "ClassifierSet";

// Each validation error carries VARNO_E_INVALIDARG and names ClassifierSet as the function.
Error invalid(const std::string& what) { return Error(VARNO_E_INVALIDARG, what, kWhere); }

// The samples grouped by class name, classes in the order of their first sample.
std::vector<std::vector<const MarkedSample*>> byClass(const std::vector<MarkedSample>& samples) {
    std::vector<std::vector<const MarkedSample*>> groups;
    std::map<std::string, size_t> index;
    for (const MarkedSample& s : samples) {
        // emplace inserts only for a new name, so fresh marks a class's first sample. The stored
        // pointers point into samples and stay valid only while it does.
        auto [at, fresh] = index.emplace(s.name, groups.size());
        if (fresh) groups.emplace_back();
        groups[at->second].push_back(&s);
    }
    return groups;
}

// Round k: each class's k-th sample (repeated when the class has fewer) is its model, every sample
// an instance where it correlates with the model (a sample far from the round's model would only
// pull the learnt pixel pairs away from what the model shows).
Classifier learnRound(const std::vector<std::vector<const MarkedSample*>>& groups, size_t k, const Window& window,
                      const SampleSetOptions& o) {
    // Each round uses a fresh set. The models of every class are added before any instance, so
    // every instance finds a model of its name. k % size repeats samples: a class with 2 samples
    // uses sample 1 in round 3. The model's sample is added again as an instance, and each
    // addInstance result is ignored.
    TrainingSet set(o.correlationRadius, o.plausibility);
    for (const auto& group : groups) {
        const MarkedSample& first = *group[k % group.size()];
        TrainingModel model = set.addModel(set.addImage(first.image), first.name, first.x, first.y, window);
        model.setAdvance(o.advanceX, o.advanceY);
    }
    for (const auto& group : groups)
        for (const MarkedSample* s : group) set.addInstance(set.addImage(s->image), s->name, s->x, s->y);
    return varno::learn(set, o.learn);
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    // Writes little-endian, least significant byte first; getLE reads the same order for up to 8
    // bytes.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint64_t getLE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

}  // namespace

// Classifiers are stored round-major: round k, window w sits at k·windows + w. Classes with 3 and
// 1 samples and 2 windows give 3 rounds and 6 classifiers.
ClassifierSet ClassifierSet::learn(const std::vector<MarkedSample>& samples, const SampleSetOptions& options) {
    if (samples.empty()) throw invalid("no samples to learn from");
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!samples[i].image) throw invalid("sample " + std::to_string(i) + " has no image");
        if (samples[i].name.empty()) throw invalid("sample " + std::to_string(i) + " has no class name");
    }
    if (options.windows.empty()) throw invalid("no window to learn the samples in");
    for (const Window& w : options.windows)
        if (!(w.right > w.left && w.bottom > w.top)) throw invalid("a window is empty (right must exceed left, bottom top)");
    const auto groups = byClass(samples);
    size_t rounds = 0;
    for (const auto& g : groups) rounds = std::max(rounds, g.size());
    std::vector<Classifier> learnt;
    learnt.reserve(rounds * options.windows.size());
    for (size_t k = 0; k < rounds; ++k)
        for (size_t w = 0; w < options.windows.size(); ++w) {
            try {
                learnt.push_back(learnRound(groups, k, options.windows[w], options));
            } catch (const Error& e) {  // which round and window learning refused
                // The error is rethrown with its round and window prefixed, keeping the code and
                // function.
                throw Error(e.code(), "round " + std::to_string(k) + ", window " + std::to_string(w) + ": " + e.message(),
                            e.function());
            }
        }
    return ClassifierSet(std::move(learnt), static_cast<int>(options.windows.size()));
}

// Returns six windows: top and bottom halves, left and right halves, and bands trimmed by a
// quarter vertically and horizontally. For (-6, -8, 6, 8): midX 0 and quarterX floor(13/4) = 3
// give x ranges -6..0, 1..6 and -3..3; midY 0 and quarterY 4 give y ranges -8..0, 1..8 and -4..4.
std::vector<Window> SampleSetOptions::parts(const Window& w) {
    const double midX = std::floor((w.left + w.right) / 2), midY = std::floor((w.top + w.bottom) / 2);
    const double quarterX = std::floor((w.right - w.left + 1) / 4), quarterY = std::floor((w.bottom - w.top + 1) / 4);
    return {Window{w.left, w.top, w.right, midY},
            Window{w.left, midY + 1, w.right, w.bottom},
            Window{w.left, w.top, midX, w.bottom},
            Window{midX + 1, w.top, w.right, w.bottom},
            Window{w.left, w.top + quarterY, w.right, w.bottom - quarterY},
            Window{w.left + quarterX, w.top, w.right - quarterX, w.bottom}};
}

ClassifierSet::ClassifierSet(std::vector<Classifier> classifiers, int perSample)
    : classifiers_(std::move(classifiers)), perSample_(perSample) {
    if (classifiers_.empty()) throw invalid("a classifier set needs at least one classifier");
    // The classifiers must split into whole rounds of perSample.
    if (perSample < 1 || classifiers_.size() % static_cast<size_t>(perSample) != 0)
        throw invalid(std::to_string(classifiers_.size()) + " classifiers do not make rounds of " +
                      std::to_string(perSample));
    for (const Classifier& c : classifiers_)
        if (!c) throw invalid("a classifier of the set is empty");
}

// Names are kept in first-seen order across all classifiers, with duplicates removed by a linear
// search.
std::vector<std::string> ClassifierSet::classNames() const {
    std::vector<std::string> names;
    for (const Classifier& c : classifiers_)
        for (const ClassInfo& i : c.classes())
            if (std::find(names.begin(), names.end(), i.name) == names.end()) names.push_back(i.name);
    return names;
}

std::vector<ClassQuality> ClassifierSet::classQualities(const Image& image, double x, double y,
                                                        const SampleClassifyOptions& options) const {
    // options.best is the number of round means averaged below.
    if (options.best < 1) throw invalid("best must be at least 1");
    const double r = std::max(0, options.radius);
    const Area area = rect(std::round(x) - r, std::round(y) - r, std::round(x) + r, std::round(y) + r);
    // Each class of a round is one sample; its correlation is the mean over the round's windows.
    std::vector<ClassQuality> out;        // per class name: the best single correlation and where
    std::vector<std::vector<double>> samples;
    const size_t per = static_cast<size_t>(perSample_);
    // Steps one round, perSample consecutive classifiers, at a time.
    for (size_t round = 0; round < classifiers_.size(); round += per) {
        std::vector<double> sum;
        std::vector<size_t> slot;
        for (size_t w = 0; w < per; ++w)
            for (const ClassQuality& q : varno::classQualities(classifiers_[round + w], image, area, options.plane)) {
                // out keeps, per name, the best single window quality and its position. These x, y
                // survive the averaging below.
                auto it = std::find_if(out.begin(), out.end(), [&](const ClassQuality& o) { return o.name == q.name; });
                if (it == out.end()) {
                    out.push_back(q);
                    samples.emplace_back();
                    it = out.end() - 1;
                } else if (q.quality > it->quality) {
                    *it = q;
                }
                const size_t c = static_cast<size_t>(it - out.begin());
                // slot maps a class's index in out to its running sum within this round.
                const size_t at = static_cast<size_t>(std::find(slot.begin(), slot.end(), c) - slot.begin());
                if (at == slot.size()) {
                    slot.push_back(c);
                    sum.push_back(0);
                }
                sum[at] += q.quality;
            }
        // The sum is divided by per even when a window did not report the class, so a missing
        // window counts as 0.
        for (size_t i = 0; i < slot.size(); ++i) samples[slot[i]].push_back(sum[i] / static_cast<double>(per));
    }
    for (size_t i = 0; i < out.size(); ++i) {
        std::vector<double>& s = samples[i];
        const size_t k = std::min(s.size(), static_cast<size_t>(options.best));
        std::partial_sort(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(k), s.end(), std::greater<double>());
        double total = 0;
        for (size_t j = 0; j < k; ++j) total += s[j];
        // Averages the top `best` round means. With per 2 and window qualities (0.8, 0.6), (0.9,
        // 0.5) and (0.4, 0.2), the round means are 0.7, 0.7 and 0.3, so best = 2 gives 0.7. If
        // best exceeds the number of rounds, every round is averaged.
        out[i].quality = total / static_cast<double>(k);
    }
    return out;
}

std::optional<Hit> ClassifierSet::classify(const Image& image, double x, double y,
                                           const SampleClassifyOptions& options) const {
    std::optional<Hit> best;
    for (const ClassQuality& q : classQualities(image, x, y, options)) {
        if (!options.filter.allows(q.name) || q.quality < options.minQuality) continue;
        // A tie keeps the earlier name. The quality is the averaged one from classQualities.
        if (best && q.quality <= best->quality) continue;
        best = Hit{q.name, q.x, q.y, q.quality, 0, 0, 0};
    }
    // The advance is taken from the first classifier's class of that name, and stays 0 if that
    // classifier has no such class.
    if (best)
        for (const ClassInfo& c : classifiers_.front().classes())
            if (c.name == best->name) {
                best->advanceX = c.advanceX;
                best->advanceY = c.advanceY;
            }
    return best;
}

// The layout is: magic, count (u32), perSample (u32), count sizes (u64), then the blocks back to
// back, all little-endian.
std::vector<uint8_t> ClassifierSet::toBytes() const {
    if (classifiers_.empty()) throw invalid("the classifier set is empty");
    std::vector<std::vector<uint8_t>> blocks;
    for (const Classifier& c : classifiers_) blocks.push_back(c.toBytes());
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    putU32(out, static_cast<uint32_t>(blocks.size()));
    putU32(out, static_cast<uint32_t>(perSample_));
    for (const auto& b : blocks) putU64(out, b.size());
    for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

ClassifierSet ClassifierSet::fromBytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < sizeof kMagic || std::memcmp(p, kMagic, sizeof kMagic) != 0)
        throw invalid("not a classifier set (the block does not start with VZLCSET1)");
    if (size < sizeof kMagic + 8) throw invalid("the classifier set's index is truncated");
    const uint64_t count = getLE(p + sizeof kMagic, 4), perSample = getLE(p + sizeof kMagic + 4, 4);
    size_t at = sizeof kMagic + 8;
    if (count == 0) throw invalid("the classifier set holds no classifiers");
    if (perSample == 0 || count % perSample != 0)
        throw invalid(std::to_string(count) + " classifiers do not make rounds of " + std::to_string(perSample));
    // Comparing with a division avoids overflowing count·8 when checking that the size index fits.
    if (count > (size - at) / 8) throw invalid("the classifier set's index is truncated");
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i, at += 8) {
        sizes.push_back(getLE(p + at, 8));
        // Each block must fit within the whole input.
        if (sizes.back() > size) throw invalid("classifier " + std::to_string(i) + "'s block is larger than the file");
        total += sizes.back();
    }
    // The blocks must fill exactly what follows the index; extra or missing bytes are rejected.
    if (total != size - at)
        throw invalid("the classifier set's blocks take " + std::to_string(total) + " bytes, the file holds " +
                      std::to_string(size - at) + " after its index");
    std::vector<Classifier> classifiers;
    for (uint64_t i = 0; i < count; ++i) {
        try {
            classifiers.push_back(Classifier::fromBytes(p + at, static_cast<size_t>(sizes[i])));
        } catch (const Error& e) {
            // Parse errors name the failing classifier's index.
            throw Error(e.code(), "classifier " + std::to_string(i) + " of the set: " + e.message(), kWhere);
        }
        at += static_cast<size_t>(sizes[i]);
    }
    // The constructor checks again that the rounds are whole and that no classifier is empty.
    return ClassifierSet(std::move(classifiers), static_cast<int>(perSample));
}

void ClassifierSet::save(const std::string& path) const {
    const std::vector<uint8_t> bytes = toBytes();
    // trunc replaces any existing file. A failure to open, write or flush raises VARNO_E_FILE.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f || !f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        !f.flush())
        throw Error(VARNO_E_FILE, "cannot write the classifier set to " + path, kWhere);
}

ClassifierSet ClassifierSet::load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Error(VARNO_E_FILE, "cannot open the classifier set " + path, kWhere);
    // The extra parentheses around the first iterator stop this line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    try {
        return fromBytes(bytes.data(), bytes.size());
    } catch (const Error& e) {
        // Parse errors are rethrown with the path in front of the message.
        throw Error(e.code(), path + ": " + e.message(), kWhere);
    }
}

}  // namespace varno
