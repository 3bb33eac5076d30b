// A class of a classifier: its name, advance vector, sub-pixel offset correction and up to 50 pixel
// pairs with the model's grey values there. Every feature is kept twice: in the classifier's own
// frame (base...) and in the current frame that searches read (after Transform).
#pragma once

#include <array>
#include <cstdint>

#include "base/Stream.h"
#include "frame/DualString.h"

namespace Varno::Search {

// Two sample points (x0, y0), (x1, y1) relative to the reference point, with the model's grey values
// g0, g1 there (0..255). The reserved words are carried unchanged.
struct PixelPair {
    int32_t x0 = 0, y0 = 0, g0 = 0, reserved0 = 0;
    int32_t x1 = 0, y1 = 0, g1 = 0, reserved1 = 0;
};
static_assert(sizeof(PixelPair) == 32);

struct IntPoint {
    int32_t x = 0, y = 0;
};

struct RealPoint {
    double x = 0.0, y = 0.0;
};

class CClassDescriptor {
public:
    static constexpr int kMaxPairs = 50;

    CClassDescriptor() = default;
    CClassDescriptor(const CClassDescriptor&) = default;
    CClassDescriptor& operator=(const CClassDescriptor&) = default;
    virtual ~CClassDescriptor() = default;

    // The descriptor record. Read accepts both layouts (version 0: the name first; version 1: an empty
    // string, the word 1, then the name). Throws std::runtime_error "Unrecognized descriptor version
    // during load" for another version word, and refuses a pair count outside 0..50.
    virtual void Read(kuIO::CkuStream* stream);
    // Version 1 writes the version-1 layout, any other version the version-0 layout. stringEncoding:
    // 0 = narrow code page, otherwise UTF-8 with its byte order mark. Refuses more than 50 pairs.
    virtual void Write(kuIO::CkuStream* stream, uint32_t stringEncoding) const;

    int32_t version = -1;
    DualString name;
    IntPoint baseAdvance;  // classifier's frame, whole pixels
    IntPoint advance;      // current frame
    RealPoint baseVector;  // sub-pixel offset correction, classifier's frame
    RealPoint vector;      // current frame
    int32_t pairCount = 0;
    int32_t pairCountCopy = 0;
    std::array<PixelPair, kMaxPairs> basePairs{};
    std::array<PixelPair, kMaxPairs> pairs{};
    uint32_t visitStamp = 0;
    // Where the classifier that searches with this class keeps its correlation model (not stored).
    mutable uint32_t correlationSlot = UINT32_MAX;
};

}  // namespace Varno::Search
