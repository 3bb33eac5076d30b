/*
 * Builds the two search areas from the line's first reference point and the cell advance. It then
 * runs the classifier either as one timed token read or as a list of located characters copied out
 * of the results handle.
 */
#include "LineReader.h"

#include <chrono>
#include <cmath>

namespace demo {

namespace {
// The token buffer holds one more byte than this, so it stays zero-terminated.
constexpr int kMaxLength = 64;
}

ReadingAreas AreasForLine(const CellGeometry& cell, const RenderedLine& line) {
    // The first character is expected within a third of a cell of where the layout puts it: the
    // layout is known, its exact position in the picture is not.
    const double cx = line.refX.empty() ? 0.0 : line.refX.front();
    const double cy = line.refY.empty() ? 0.0 : line.refY.front();
    // With an advance of 18, rx is 6 and the start area spans 12 by 8 pixels around the first
    // reference point before rounding.
    const double rx = cell.advance / 3.0, ry = 4.0;
    ReadingAreas a;
    a.start = MakeRectArea(std::round(cx - rx), std::round(cy - ry), std::round(cx + rx), std::round(cy + ry));
    // The next area is fixed and does not depend on the cell size.
    a.next = MakeRectArea(-5, -4, 5, 4);
    return a;
}

ReadOutcome ReadLine(CLF classifier, IMG image, const ReadingAreas& areas) {
    ReadOutcome r;
    char token[kMaxLength + 1] = {};
    int32_t length = 0;
    double q = 0, x = 0, y = 0, ax = 0, ay = 0;
    const char* name = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    // A nonzero return means success, and only then are the token and its length used.
    r.ran = ReadToken(classifier, image, 0, 1000, &areas.start, &areas.next, kMaxLength, &q, &x, &y, &ax, &ay,
                      &name, &length, token) != 0;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Exactly length bytes are copied, so the result does not depend on the terminator.
    if (r.ran) r.token.assign(token, static_cast<size_t>(length));
    return r;
}

std::vector<FoundCharacter> LocateCharacters(CLF classifier, IMG image, const ReadingAreas& areas) {
    std::vector<FoundCharacter> found;
    RESULTS list = nullptr;
    if (!ReadCharacterList(classifier, image, 0, 1000, &areas.start, &areas.next, kMaxLength, &list)) return found;
    const int32_t n = SearchResultsCount(list);
    for (int32_t i = 0; i < n; ++i) {
        double q = 0, x = 0, y = 0, ax = 0, ay = 0;
        const char* name = nullptr;
        int32_t tag = 0;
        // Entries that SearchResult fails on are skipped, and a null name becomes an empty string.
        if (SearchResult(list, i, &q, &x, &y, &ax, &ay, &name, &tag)) found.push_back({x, y, name ? name : ""});
    }
    // Names are already copied into strings when the list is released.
    ReleaseResults(&list);
    return found;
}

}  // namespace demo
