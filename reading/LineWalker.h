// Reads one line from a character known to lie on it, across characters the token reader misses.
#pragma once

#include <vector>

#include "Geometry.h"
#include "varnoreading.hpp"

namespace varno::reading {

// Grey values of one plane, read once and only when a missed position needs a look.
class PlanePixels {
public:
    PlanePixels(const Image& image, int plane) : image_(image), plane_(plane) {}
    // The standard deviation of the grey values in the box (clipped to the image).
    double Spread(double left, double top, double right, double bottom);

private:
    const Image& image_;
    int plane_;
    std::vector<uint8_t> pixels_;
    int width_ = 0, height_ = 0;
};

class LineWalker {
public:
    LineWalker(const Classifier& classifier, const Image& image, const ReadOptions& options);
    // The line through `start` (a candidate of the search), read to both ends; `candidates` are the
    // search's other candidates on the line, which lead back to its first character.
    Line Read(const Hit& start, const std::vector<Hit>& candidates);

private:
    // The best character in a box around (x, y) whose half sides are `along` and `across` advances.
    std::optional<Hit> SearchNear(double x, double y, const LineFrame& f, double along, double across) const;
    // Reads characters with the token reader from `from` on, appending them.
    void ReadRun(const Hit& from, std::vector<LineCharacter>& out) const;
    // The next character after the last read within maxMissed skipped positions, and how many it
    // skips.
    std::optional<std::pair<Hit, int>> Bridge(const std::vector<LineCharacter>& read, const LineFrame& f,
                                              const std::vector<Hit>& candidates);
    // Whether the cell at (x, y) holds ink (a damaged character) rather than blank ground.
    bool HasInk(double x, double y, const std::vector<LineCharacter>& read);
    double Correlation(const LineCharacter& c) const;

    const Classifier& classifier_;
    const Image& image_;
    const ReadOptions& options_;
    Extent extent_;
    PlanePixels pixels_;
};

}  // namespace varno::reading
