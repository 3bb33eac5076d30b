// The legacy body: one block of at most 67992 bytes read from the start of the stream, with fixed
// text fields, a header and a table of 16-byte node records.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/Exceptions.h"
#include "frame/Text.h"
#include "classifier/BodyFormat.h"
#include "classifier/VarnoClassifier.h"

namespace Varno::Search {

namespace {

constexpr size_t kSetNameOffset = 8, kSetNameBytes = 32;
constexpr size_t kDateOffset = 40, kDateBytes = 32;
constexpr size_t kCommentOffset = 72, kCommentBytes = 312;
constexpr size_t kScrambledOffset = 384;
constexpr size_t kNodeCountOffset = 388;
constexpr size_t kTriggerOffset = 396;
constexpr size_t kExtentOffset = 400;
constexpr size_t kNodeTableOffset = 2456;
constexpr size_t kNodeRecordBytes = 16;
constexpr uint16_t kClassMarker = 0x8000;
constexpr uint16_t kNoAlternative = 0xFFFF;

// memcpy reads a field at any offset, aligned or not; bytes past what was read are still zero.
template <class T>
T Field(const std::vector<uint8_t>& block, size_t offset) {
    T v;
    std::memcpy(&v, block.data() + offset, sizeof v);
    return v;
}

// A NUL-terminated text that never reads past its own field.
std::u16string TextField(const std::vector<uint8_t>& block, size_t offset, size_t bytes) {
    const char* p = reinterpret_cast<const char*>(block.data() + offset);
    return base2::NarrowToUtf16(std::string_view(p, strnlen(p, bytes)));
}

}  // namespace

// Replaces the nodes, descriptors and texts of this classifier with the legacy block's contents.
// Nodes store indexes here, and Link runs only after every node exists.
void CVarnoClassifier::ReadLegacy(kuIO::CkuStream* s) {
    if (!s) throw std::invalid_argument(Texts::kPointerNotSet);
    // The size counts bytes from the stream's start, including this size word, because the block
    // is read again from offset 0.
    const int32_t size = kuIO::ReadI32(s);
    if (size < 0 || static_cast<uint32_t>(size) > kLegacyBlockSize) Body::FailFormat();

    std::vector<uint8_t> block(kLegacyBlockSize, 0);
    // Rewinding makes the block offsets equal to the stream offsets.
    s->Seek(0, 0);
    const uint64_t wanted = static_cast<uint64_t>(size);
    uint64_t got = 0;
    while (got < wanted) {  // a short block reads as if padded with zeros
        uint64_t n = s->Read(block.data() + got, wanted - got);
        // A zero-length read ends the loop, so a truncated stream cannot loop forever.
        if (n == 0) break;
        got += n;
    }

    const int32_t nodeCount = Field<int32_t>(block, kNodeCountOffset);
    // The table has room for 4096 records; a larger count would run past it.
    if (nodeCount < 0 || nodeCount > kLegacyMaxNodes) Body::FailFormat();
    // Masked tables are not supported: unmasking needs the original mask, so such a block is refused
    // rather than read as garbage.
    if (Field<uint32_t>(block, kScrambledOffset) != 0) Body::FailFormat();

    // Old contents are dropped only after the count and mask checks pass, so those two refusals
    // leave the classifier unchanged.
    root = nullptr;
    nodes.clear();
    descriptors.clear();
    comment.SetWide(TextField(block, kCommentOffset, kCommentBytes));
    creationDate.SetWide(TextField(block, kDateOffset, kDateBytes));
    trainingSetName.SetWide(TextField(block, kSetNameOffset, kSetNameBytes));
    trigger = Field<int32_t>(block, kTriggerOffset);

    nodes.reserve(static_cast<size_t>(nodeCount));
    for (int32_t i = 0; i < nodeCount; ++i) {
        // Record i starts at 2456 + 16·i; for example, record 3 starts at 2504. Each record holds
        // four int16 words, then three uint16 links at +8; bytes +14 and +15 are not read.
        const size_t at = kNodeTableOffset + static_cast<size_t>(i) * kNodeRecordBytes;
        int16_t w[4];
        uint16_t u[3];
        std::memcpy(w, block.data() + at, sizeof w);
        std::memcpy(u, block.data() + at + 8, sizeof u);
        // A first word of 0x8000 marks a class record. The low byte of its second word is a
        // one-character name, and its third and fourth words are the advance.
        if (static_cast<uint16_t>(w[0]) == kClassMarker) {
            auto d = std::make_unique<CClassDescriptor>();
            const char c = static_cast<char>(static_cast<uint16_t>(w[1]) & 0xFF);
            d->name.SetWide(c ? base2::NarrowToUtf16(std::string_view(&c, 1)) : std::u16string());
            d->baseAdvance = d->advance = IntPoint{w[2], w[3]};
            d->version = -1;
            auto t = std::make_unique<CTerminalNode>();
            t->noAlternative = false;
            // Terminal nodes refer to descriptors in the order the class records appear.
            t->descriptorIndex = descriptors.size();
            descriptors.push_back(std::move(d));
            nodes.push_back(std::move(t));
        } else {
            auto b = std::make_unique<CBranchNode>();
            b->baseP0 = b->p0 = IntPoint{w[0], w[1]};
            b->baseP1 = b->p1 = IntPoint{w[2], w[3]};
            b->depth = u[2];
            // Links are byte offsets into the table; dividing by 16 gives record indexes, so 48
            // becomes node 3.
            b->firstChildIndex = u[0] / kNodeRecordBytes;
            // 0xFFFF means the node has no second child; index 0 then only fills the field.
            if (u[1] == kNoAlternative) {
                b->noAlternative = true;
                b->secondChildIndex = 0;
            } else {
                b->noAlternative = false;
                b->secondChildIndex = u[1] / kNodeRecordBytes;
            }
            nodes.push_back(std::move(b));
        }
    }

    const int16_t e0 = Field<int16_t>(block, kExtentOffset);
    const int16_t e1 = Field<int16_t>(block, kExtentOffset + 2);
    const int16_t e2 = Field<int16_t>(block, kExtentOffset + 4);
    const int16_t e3 = Field<int16_t>(block, kExtentOffset + 6);
    // The stored int16 extent is used as it is, in minX, minY, maxX, maxY order.
    baseExtent = extent = Extent{e0, e1, e2, e3};
    // Fields the legacy layout lacks get fixed values, and the root is the first record.
    rootIndex = 0;
    threshold = 0.0;
    qualityType = 0;
    coordinateSystem = ZLCCoordinateSystem{};
    std::memset(learningParameters, 0, sizeof learningParameters);
    Link();
    // Marks the classifier as loaded from the legacy layout; IsOldCLF reports this flag.
    isOld = true;
}

}  // namespace Varno::Search
