// The nodes of a classifier graph. A branch compares the grey values of two sample points at fixed
// offsets from the position under test; its first child is the path on which that contrast counts,
// its second child an alternative that does not test it. A terminal designates a class.
// Children and descriptors are plain links owned by the classifier's lists; the indices are what a
// body stores, and CVarnoClassifier::Link rebuilds the links from them.
#pragma once

#include <cstdint>

#include "base/Stream.h"
#include "classifier/ClassDescriptor.h"

namespace Varno::Search {

class CClassifierNode {
public:
    CClassifierNode(const CClassifierNode&) = delete;
    CClassifierNode& operator=(const CClassifierNode&) = delete;
    virtual ~CClassifierNode() = default;

    // Node record, base part: u32 visitStamp, bool word isTerminal, i32 depth, bool word noAlternative.
    virtual void Read(kuIO::CkuStream* stream);
    virtual void Write(kuIO::CkuStream* stream) const;

    uint32_t visitStamp = 0;  // the classification pass that last visited the node
    int32_t depth = 0;        // kept for learning; classification ignores it
    bool noAlternative = false;
    bool isTerminal = false;

protected:
    explicit CClassifierNode(bool terminal) : isTerminal(terminal) {}
};

class CBranchNode : public CClassifierNode {
public:
    CBranchNode() : CClassifierNode(false) {}

    // Then: i32 firstChildIndex, i32 secondChildIndex, baseP0, baseP1, p0, p1 (i32 x, y each).
    void Read(kuIO::CkuStream* stream) override;
    void Write(kuIO::CkuStream* stream) const override;

    // Indices are stored as i32 and sign-extended: -1 (no child) reads back as ~0.
    uint64_t firstChildIndex = 0;
    CClassifierNode* firstChild = nullptr;
    uint64_t secondChildIndex = 0;
    CClassifierNode* secondChild = nullptr;  // meaningless when noAlternative
    IntPoint baseP0, baseP1;  // sample offsets in the classifier's frame
    IntPoint p0, p1;          // the same in the current frame; classification reads these
};

class CTerminalNode : public CClassifierNode {
public:
    CTerminalNode() : CClassifierNode(true) {}

    // Then: i32 descriptorIndex.
    void Read(kuIO::CkuStream* stream) override;
    void Write(kuIO::CkuStream* stream) const override;

    uint64_t descriptorIndex = 0;
    CClassDescriptor* descriptor = nullptr;  // null only while learning builds the graph
};

// Reads and writes of the body's index words (i32 on the stream, sign-extended in memory).
inline uint64_t IndexFromWord(int32_t word) { return static_cast<uint64_t>(static_cast<int64_t>(word)); }
inline int32_t WordFromIndex(uint64_t index) { return static_cast<int32_t>(static_cast<uint32_t>(index)); }

}  // namespace Varno::Search
