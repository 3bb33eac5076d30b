#include "classifier/ClassDescriptor.h"

#include <algorithm>
#include <stdexcept>

#include "base/StringRecord.h"
#include "classifier/BodyFormat.h"

namespace Varno::Search {

namespace {

void ReadPair(kuIO::CkuStream* s, PixelPair& p) {
    int32_t w[8];
    for (int32_t& v : w) v = kuIO::ReadI32(s);
    p = PixelPair{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
}

void WritePair(kuIO::CkuStream* s, const PixelPair& p) {
    const int32_t w[8] = {p.x0, p.y0, p.g0, p.reserved0, p.x1, p.y1, p.g1, p.reserved1};
    for (int32_t v : w) kuIO::WriteI32(s, v);
}

// Reads a block of 50 records and keeps the first `count`; the rest stay zero.
void ReadPairBlock(kuIO::CkuStream* s, std::array<PixelPair, CClassDescriptor::kMaxPairs>& block,
                   int32_t count) {
    block = {};
    PixelPair p;
    for (int i = 0; i < CClassDescriptor::kMaxPairs; ++i) {
        ReadPair(s, p);
        if (i < count) block[i] = p;
    }
}

int32_t ClampGrey(int32_t g) { return std::clamp(g, 0, 255); }

}  // namespace

void CClassDescriptor::Read(kuIO::CkuStream* s) {
    std::u16string first = kuIO::ReadStringRecord(s);
    if (!first.empty()) {
        version = 0;
        name.SetWide(first);
    } else {
        if (kuIO::ReadU32(s) != 1) throw std::runtime_error(Body::kBadDescriptorVersion);
        version = 1;
        name.SetWide(kuIO::ReadStringRecord(s));
    }
    baseAdvance.x = kuIO::ReadI32(s);
    baseAdvance.y = kuIO::ReadI32(s);
    advance.x = kuIO::ReadI32(s);
    advance.y = kuIO::ReadI32(s);
    // The first copy of the pair count; the second one is kept. A learnt class writes in the first
    // copy how many pairs came from the graph before completion; read back, both copies hold the
    // count in use, so a classifier's bytes change once, on its first save after a load, and then
    // stay the same.
    kuIO::ReadI32(s);
    int32_t count = kuIO::ReadI32(s);
    // The record has room for 50 pairs; any other count would index past the blocks.
    if (count < 0 || count > kMaxPairs) Body::FailFormat();
    pairCount = pairCountCopy = count;
    ReadPairBlock(s, basePairs, count);
    ReadPairBlock(s, pairs, count);
    for (int i = 0; i < count; ++i) {
        pairs[i].g0 = ClampGrey(pairs[i].g0);
        pairs[i].g1 = ClampGrey(pairs[i].g1);
    }
    if (version == 1) {
        baseVector.x = kuIO::ReadF64(s);
        baseVector.y = kuIO::ReadF64(s);
        vector.x = kuIO::ReadF64(s);
        vector.y = kuIO::ReadF64(s);
    }
}

void CClassDescriptor::Write(kuIO::CkuStream* s, uint32_t stringEncoding) const {
    if (pairCount < 0 || pairCount > kMaxPairs) throw std::out_of_range("Index out of bounds");
    // The version-0 layout starts with the name, so it cannot hold an empty one: a reader would
    // take the empty string for the version-1 marker. Such a name goes out in the version-1 layout.
    const bool v1 = version == 1 || name.Empty();
    if (v1) {
        kuIO::WriteU32(s, 0);
        kuIO::WriteU32(s, 1);
    }
    kuIO::WriteStringRecord(s, name, stringEncoding != 0);
    kuIO::WriteI32(s, baseAdvance.x);
    kuIO::WriteI32(s, baseAdvance.y);
    kuIO::WriteI32(s, advance.x);
    kuIO::WriteI32(s, advance.y);
    kuIO::WriteI32(s, pairCountCopy);
    kuIO::WriteI32(s, pairCount);
    const PixelPair zero{};
    for (int i = 0; i < kMaxPairs; ++i) WritePair(s, i < pairCount ? basePairs[i] : zero);
    for (int i = 0; i < kMaxPairs; ++i) WritePair(s, i < pairCount ? pairs[i] : zero);
    if (v1) {
        kuIO::WriteF64(s, baseVector.x);
        kuIO::WriteF64(s, baseVector.y);
        kuIO::WriteF64(s, vector.x);
        kuIO::WriteF64(s, vector.y);
    }
}

}  // namespace Varno::Search
