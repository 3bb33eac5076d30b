/*
 * Reads, writes and links the current classifier body, and looks up descriptors and resets visit
 * stamps. Read clears the graph, then reads the descriptors, the nodes, the root index, the
 * counter, both extents, the coordinate system, the parameters and the three texts, and finishes
 * with Link. Link turns the stored indices into pointers. Write emits the same fields in the same
 * order. The only difference is that both threshold slots are written from threshold, while Read
 * keeps only the second slot.
 */
#include "classifier/VarnoClassifier.h"

#include <cstring>
#include <stdexcept>

#include "base/StringRecord.h"
#include "frame/Exceptions.h"
#include "classifier/BodyFormat.h"

namespace Varno::Search {

namespace {

// Smallest records on the stream, for checking counts before anything is built.
constexpr uint64_t kMinDescriptorRecord = 4 + 16 + 8 + 2 * 50 * 32;
constexpr uint64_t kMinNodeRecord = 4 + 16 + 4;
// The six persisted 4-byte parameters and these reserved bytes take 400 bytes on the stream
// together; the reserved part is 376 bytes.
constexpr size_t kLearningReservedBytes = 400 - 6 * 4;

}  // namespace

CVarnoClassifier::CVarnoClassifier()
    : trainingSetName("Unknown VTS"), creationDate("Unknown Date") {}

CVarnoClassifier::CVarnoClassifier(kuIO::CkuStream* stream, bool legacy) : CVarnoClassifier() {
    if (!stream) throw std::invalid_argument(Texts::kPointerNotSet);
    // A classifier built from a stream starts its counter at 0xFFFFFFFF; a current body then reads
    // its own counter, a legacy body has none and keeps this one.
    visitCounter = 0xFFFFFFFFu;
    if (legacy)
        ReadLegacy(stream);
    else
        Read(stream);
    // The counter read is kept, so that a body read and written again gives the same bytes; every
    // search starts its passes afresh, so a stale counter or stamp cannot hide a node.
}

CVarnoClassifier::~CVarnoClassifier() = default;

void CVarnoClassifier::Read(kuIO::CkuStream* s) {
    if (!s) throw std::invalid_argument(Texts::kPointerNotSet);
    // Root is cleared before the lists are destroyed, so it never points into freed nodes; if
    // reading throws part way, root stays null.
    root = nullptr;
    nodes.clear();
    descriptors.clear();
    kuIO::ReadU32(s);  // reserved

    // The count is checked against the bytes the stream can still hold before reserve, so a
    // corrupt count cannot drive a huge allocation.
    uint64_t count = Body::CheckedCount(s, kuIO::ReadI32(s), kMinDescriptorRecord);
    descriptors.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        auto d = std::make_unique<CClassDescriptor>();
        d->Read(s);
        descriptors.push_back(std::move(d));
    }

    count = Body::CheckedCount(s, kuIO::ReadI32(s), kMinNodeRecord);
    nodes.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        std::unique_ptr<CClassifierNode> n;
        // This word picks the node type; Write emits isTerminal here and again inside the node
        // record, and CClassifierNode::Read refuses a record whose second copy disagrees.
        if (Body::ReadBool(s))
            n = std::make_unique<CTerminalNode>();
        else
            n = std::make_unique<CBranchNode>();
        n->Read(s);
        nodes.push_back(std::move(n));
    }

    // Stored signed; Link rejects a negative or too large root.
    rootIndex = kuIO::ReadI32(s);
    visitCounter = kuIO::ReadU32(s);
    Extent* boxes[2] = {&baseExtent, &extent};
    for (Extent* e : boxes) {
        e->minX = kuIO::ReadI32(s);
        e->minY = kuIO::ReadI32(s);
        e->maxX = kuIO::ReadI32(s);
        e->maxY = kuIO::ReadI32(s);
    }
    coordinateSystem.originX = kuIO::ReadF64(s);
    coordinateSystem.originY = kuIO::ReadF64(s);
    coordinateSystem.matrix.a11 = kuIO::ReadF64(s);
    coordinateSystem.matrix.a12 = kuIO::ReadF64(s);
    coordinateSystem.matrix.a21 = kuIO::ReadF64(s);
    coordinateSystem.matrix.a22 = kuIO::ReadF64(s);
    kuIO::ReadF64(s);  // first threshold copy; the second one is kept
    trigger = kuIO::ReadI32(s);
    qualityType = kuIO::ReadI32(s);
    isOld = Body::ReadBool(s);
    // The whole 408-byte array is zeroed first, so every byte past the six persisted values (the
    // callback fields included) is zero after a read.
    std::memset(learningParameters, 0, sizeof learningParameters);
    for (size_t i = 0; i < kPersistedParameters; ++i) {
        int32_t v = kuIO::ReadI32(s);
        // Parameter i fills bytes 4i..4i+3; for example, parameter 2 fills bytes 8 to 11.
        std::memcpy(learningParameters + 4 * i, &v, 4);
    }
    uint8_t reserved[kLearningReservedBytes];
    // The reserved bytes are consumed and dropped, and Write always emits zeros there.
    kuIO::ReadExact(s, reserved, sizeof reserved);
    threshold = kuIO::ReadF64(s);
    comment.SetWide(kuIO::ReadStringRecord(s));
    trainingSetName.SetWide(kuIO::ReadStringRecord(s));
    creationDate.SetWide(kuIO::ReadStringRecord(s));
    Link();
}

void CVarnoClassifier::Write(kuIO::CkuStream* s, uint32_t stringEncoding) const {
    if (!s) throw std::invalid_argument(Texts::kPointerNotSet);
    // 0 selects the narrow code page, and any other value selects UTF-8.
    const bool utf8 = stringEncoding != 0;
    kuIO::WriteU32(s, 0);
    kuIO::WriteI32(s, static_cast<int32_t>(descriptors.size()));
    for (const auto& d : descriptors) d->Write(s, stringEncoding);
    kuIO::WriteI32(s, static_cast<int32_t>(nodes.size()));
    for (const auto& n : nodes) {
        Body::WriteBool(s, n->isTerminal);
        n->Write(s);
    }
    kuIO::WriteI32(s, rootIndex);
    kuIO::WriteU32(s, visitCounter);
    const Extent* boxes[2] = {&baseExtent, &extent};
    for (const Extent* e : boxes) {
        kuIO::WriteI32(s, e->minX);
        kuIO::WriteI32(s, e->minY);
        kuIO::WriteI32(s, e->maxX);
        kuIO::WriteI32(s, e->maxY);
    }
    kuIO::WriteF64(s, coordinateSystem.originX);
    kuIO::WriteF64(s, coordinateSystem.originY);
    kuIO::WriteF64(s, coordinateSystem.matrix.a11);
    kuIO::WriteF64(s, coordinateSystem.matrix.a12);
    kuIO::WriteF64(s, coordinateSystem.matrix.a21);
    kuIO::WriteF64(s, coordinateSystem.matrix.a22);
    // Both threshold slots get the same value, so a body whose two copies differed comes back with
    // equal copies.
    kuIO::WriteF64(s, threshold);
    kuIO::WriteI32(s, trigger);
    kuIO::WriteI32(s, qualityType);
    Body::WriteBool(s, isOld);
    for (size_t i = 0; i < kPersistedParameters; ++i) {
        int32_t v;
        std::memcpy(&v, learningParameters + 4 * i, 4);
        kuIO::WriteI32(s, v);
    }
    const uint8_t reserved[kLearningReservedBytes] = {};
    kuIO::WriteExact(s, reserved, sizeof reserved);
    kuIO::WriteF64(s, threshold);
    kuIO::WriteStringRecord(s, comment, utf8);
    kuIO::WriteStringRecord(s, trainingSetName, utf8);
    kuIO::WriteStringRecord(s, creationDate, utf8);
}

void CVarnoClassifier::Link() {
    const uint64_t nodeCount = nodes.size();
    const uint64_t descriptorCount = descriptors.size();
    auto outOfRange = [] { throw std::out_of_range(Texts::kIndexOutOfBounds); };
    // Terminals index the descriptor list and branches index the node list. Sign-extended indices
    // make -1 read as ~0, which is never below a count and is rejected.
    for (auto& n : nodes) {
        if (n->isTerminal) {
            auto* t = static_cast<CTerminalNode*>(n.get());
            if (t->descriptorIndex >= descriptorCount) outOfRange();
            t->descriptor = descriptors[t->descriptorIndex].get();
        } else {
            auto* b = static_cast<CBranchNode*>(n.get());
            if (b->firstChildIndex >= nodeCount) outOfRange();
            b->firstChild = nodes[b->firstChildIndex].get();
            // With noAlternative, secondChildIndex is neither checked nor followed, and
            // secondChild stays null.
            b->secondChild = nullptr;
            if (!b->noAlternative) {
                if (b->secondChildIndex >= nodeCount) outOfRange();
                b->secondChild = nodes[b->secondChildIndex].get();
            }
        }
    }
    // The root is checked last, so a throw anywhere in Link leaves root null after Read.
    if (rootIndex < 0 || static_cast<uint64_t>(rootIndex) >= nodeCount) outOfRange();
    root = nodes[static_cast<size_t>(rootIndex)].get();
}

CClassDescriptor& CVarnoClassifier::DescriptorAt(size_t index) {
    if (index >= descriptors.size()) throw std::out_of_range(Texts::kIndexOutOfBounds);
    return *descriptors[index];
}

const CClassDescriptor& CVarnoClassifier::DescriptorAt(size_t index) const {
    if (index >= descriptors.size()) throw std::out_of_range(Texts::kIndexOutOfBounds);
    return *descriptors[index];
}

void CVarnoClassifier::ResetVisitStamps() {
    // Both lists are stamped, since descriptors carry their own visitStamp too.
    for (auto& n : nodes) n->visitStamp = 0xFFFFFFFFu;
    for (auto& d : descriptors) d->visitStamp = 0xFFFFFFFFu;
}

}  // namespace Varno::Search
