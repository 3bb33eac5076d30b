// Classifier bodies assembled byte by byte, independently of the library's writer: the records of
// the current body layout and the legacy block, each field as a written body holds it unless a test
// sets it otherwise. Needs no test framework, so the benchmarks build their classifiers with it too.
//
//     testsupport::ClassifierBody body;
//     body.descriptors = {testsupport::BodyDescriptor{}};
//     body.nodes = {testsupport::BodyNode::Terminal(0)};
//     std::vector<uint8_t> bytes = body.Body();   // or Block(): behind a container version word
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Little-endian writer of the record fields.
class ByteWriter {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
    }
    void Bool(bool v) { U32(v ? 0xFFFFFFFFu : 0u); }
    // The string record: u32 length, then EF BB BF text 00 (utf8) or text 00; empty: length 0.
    void String(const std::string& text, bool utf8) {
        if (text.empty()) return U32(0);
        U32(static_cast<uint32_t>(text.size() + (utf8 ? 4 : 1)));
        if (utf8) Bytes("\xEF\xBB\xBF", 3);
        Bytes(text.data(), text.size());
        bytes.push_back(0);
    }
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    std::vector<uint8_t> bytes;
};

struct BodyPair {
    int32_t x0 = 0, y0 = 0, g0 = 0, reserved0 = 0;
    int32_t x1 = 0, y1 = 0, g1 = 0, reserved1 = 0;
};

struct BodyDescriptor {
    int32_t version = 1;        // 1: version-1 layout (empty string, version word, name); else version-0
    uint32_t versionWord = 1;   // what the version-1 layout writes as its version
    std::string name;           // UTF-8
    int32_t baseAdvanceX = 0, baseAdvanceY = 0, advanceX = 0, advanceY = 0;
    int32_t pairCountCopy = -1;  // the first count word; -1: the number of basePairs
    int32_t pairCountWord = -1;  // the second (the one a reader keeps); -1: the number of basePairs
    std::vector<BodyPair> basePairs;  // at most 50 are written
    std::vector<BodyPair> pairs;      // empty: the same as basePairs
    double baseVectorX = 0, baseVectorY = 0, vectorX = 0, vectorY = 0;  // version 1 only
};

struct BodyNode {
    bool terminal = false;
    uint32_t visitStamp = 0;
    int32_t depth = 0;
    bool noAlternative = false;
    // Branch: child indices and the sample offsets in the classifier's frame and the current frame.
    int32_t first = 0, second = 0;
    int32_t baseP0x = 0, baseP0y = 0, baseP1x = 0, baseP1y = 0;
    int32_t p0x = 0, p0y = 0, p1x = 0, p1y = 0;
    // Terminal: the descriptor index.
    int32_t descriptorIndex = 0;
    // The record's own kind word; unset: the same as the word before the record.
    std::optional<bool> recordTerminal;

    // A branch whose current frame equals its own frame; second < 0: no alternative.
    static BodyNode Branch(int32_t first, int32_t second, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        BodyNode n;
        n.first = first;
        n.noAlternative = second < 0;
        n.second = second < 0 ? 0 : second;
        n.baseP0x = n.p0x = x0;
        n.baseP0y = n.p0y = y0;
        n.baseP1x = n.p1x = x1;
        n.baseP1y = n.p1y = y1;
        return n;
    }
    static BodyNode Terminal(int32_t descriptorIndex) {
        BodyNode n;
        n.terminal = true;
        n.noAlternative = true;
        n.descriptorIndex = descriptorIndex;
        return n;
    }
};

struct ClassifierBody {
    uint32_t reserved = 0;
    std::vector<BodyDescriptor> descriptors;
    std::vector<BodyNode> nodes;
    std::optional<int32_t> descriptorCountWord, nodeCountWord;  // unset: the list sizes
    int32_t rootIndex = 0;
    uint32_t visitCounter = 0xFFFFFFFF;  // what a classifier read from a stream holds
    int32_t baseExtent[4] = {0, 0, 0, 0};  // minX, minY, maxX, maxY
    int32_t extent[4] = {0, 0, 0, 0};
    double coordinateSystem[6] = {0, 0, 1, 0, 0, 1};
    double threshold = 0.0;
    double thresholdCopy = 0.0;  // the second copy, the one a reader keeps
    int32_t trigger = 1;
    int32_t qualityType = 0;
    bool isOld = false;
    int32_t learning[6] = {0, 0, 0, 0, 0, 0};
    std::string comment;
    std::string trainingSetName = "Unknown VTS";
    std::string creationDate = "Unknown Date";
    bool utf8 = true;  // string form of every text

    // The body alone, and the body behind a container version word.
    std::vector<uint8_t> Body() const {
        ByteWriter w;
        WriteBody(w);
        return std::move(w.bytes);
    }
    std::vector<uint8_t> Block(uint32_t containerVersion = 1) const {
        ByteWriter w;
        w.U32(containerVersion);
        WriteBody(w);
        return std::move(w.bytes);
    }
    // Sets threshold and its copy together.
    void SetThreshold(double t) { threshold = thresholdCopy = t; }
    // baseExtent = extent = the box of the origin and every sample offset of branches and pairs.
    void ExtentFromOffsets() {
        int32_t e[4] = {0, 0, 0, 0};
        auto widen = [&e](int32_t x, int32_t y) {
            e[0] = std::min(e[0], x), e[1] = std::min(e[1], y), e[2] = std::max(e[2], x), e[3] = std::max(e[3], y);
        };
        for (const auto& n : nodes)
            if (!n.terminal) widen(n.baseP0x, n.baseP0y), widen(n.baseP1x, n.baseP1y);
        for (const auto& d : descriptors)
            for (const auto& p : d.basePairs) widen(p.x0, p.y0), widen(p.x1, p.y1);
        std::copy(e, e + 4, baseExtent);
        std::copy(e, e + 4, extent);
    }

private:
    void WriteBody(ByteWriter& w) const {
        w.U32(reserved);
        w.I32(descriptorCountWord.value_or(static_cast<int32_t>(descriptors.size())));
        for (const auto& d : descriptors) WriteDescriptor(w, d);
        w.I32(nodeCountWord.value_or(static_cast<int32_t>(nodes.size())));
        for (const auto& n : nodes) WriteNode(w, n);
        w.I32(rootIndex);
        w.U32(visitCounter);
        for (int32_t v : baseExtent) w.I32(v);
        for (int32_t v : extent) w.I32(v);
        for (double v : coordinateSystem) w.F64(v);
        w.F64(threshold);
        w.I32(trigger);
        w.I32(qualityType);
        w.Bool(isOld);
        for (int32_t v : learning) w.I32(v);
        w.Zeros(376);
        w.F64(thresholdCopy);
        w.String(comment, utf8);
        w.String(trainingSetName, utf8);
        w.String(creationDate, utf8);
    }
    static void WritePairBlock(ByteWriter& w, const std::vector<BodyPair>& pairs) {
        for (size_t i = 0; i < 50; ++i) {
            const BodyPair p = i < pairs.size() ? pairs[i] : BodyPair{};
            for (int32_t v : {p.x0, p.y0, p.g0, p.reserved0, p.x1, p.y1, p.g1, p.reserved1}) w.I32(v);
        }
    }
    void WriteDescriptor(ByteWriter& w, const BodyDescriptor& d) const {
        if (d.version == 1) {
            w.U32(0);
            w.U32(d.versionWord);
        }
        w.String(d.name, utf8);
        for (int32_t v : {d.baseAdvanceX, d.baseAdvanceY, d.advanceX, d.advanceY}) w.I32(v);
        const int32_t count = static_cast<int32_t>(d.basePairs.size());
        w.I32(d.pairCountCopy < 0 ? count : d.pairCountCopy);
        w.I32(d.pairCountWord < 0 ? count : d.pairCountWord);
        WritePairBlock(w, d.basePairs);
        WritePairBlock(w, d.pairs.empty() ? d.basePairs : d.pairs);
        if (d.version == 1)
            for (double v : {d.baseVectorX, d.baseVectorY, d.vectorX, d.vectorY}) w.F64(v);
    }
    static void WriteNode(ByteWriter& w, const BodyNode& n) {
        w.Bool(n.terminal);  // which record follows
        w.U32(n.visitStamp);
        w.Bool(n.recordTerminal.value_or(n.terminal));
        w.I32(n.depth);
        w.Bool(n.noAlternative);
        if (n.terminal) return w.I32(n.descriptorIndex);
        for (int32_t v : {n.first, n.second, n.baseP0x, n.baseP0y, n.baseP1x, n.baseP1y, n.p0x, n.p0y, n.p1x,
                          n.p1y})
            w.I32(v);
    }
};

// A legacy block (container version 0 at offset 0, block size at offset 4).
struct LegacyNode {
    int16_t w[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // A class of one character with an advance.
    static LegacyNode Class(char name, int16_t advanceX, int16_t advanceY) {
        LegacyNode n;
        n.w[0] = static_cast<int16_t>(0x8000);
        n.w[1] = static_cast<int16_t>(static_cast<uint8_t>(name));
        n.w[2] = advanceX;
        n.w[3] = advanceY;
        return n;
    }
    // A branch; second < 0: no alternative. Children are node indices.
    static LegacyNode Branch(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int first, int second,
                             int16_t depth = 0) {
        LegacyNode n;
        n.w[0] = x0;
        n.w[1] = y0;
        n.w[2] = x1;
        n.w[3] = y1;
        n.w[4] = static_cast<int16_t>(first * 16);
        n.w[5] = static_cast<int16_t>(second < 0 ? 0xFFFF : second * 16);
        n.w[6] = depth;
        return n;
    }
};

struct LegacyBody {
    std::string trainingSetName = "old set";
    std::string creationDate = "01.02.03 04:05:06";
    std::string comment = "legacy";
    int32_t trigger = 7;
    int16_t extent[4] = {-3, -2, 5, 4};
    std::vector<LegacyNode> nodes;
    int32_t blockSize = -1;  // -1: up to the end of the node table

    std::vector<uint8_t> Block() const {
        const size_t table = 2456;
        std::vector<uint8_t> b(table + 16 * nodes.size(), 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        auto put16 = [&](size_t at, int16_t v) {
            b[at] = static_cast<uint8_t>(v);
            b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        };
        auto text = [&](size_t at, size_t room, const std::string& s) {
            std::memcpy(&b[at], s.data(), std::min(s.size(), room - 1));
        };
        put32(0, 0);
        put32(4, static_cast<uint32_t>(blockSize < 0 ? static_cast<int32_t>(b.size()) : blockSize));
        text(8, 32, trainingSetName);
        text(40, 32, creationDate);
        text(72, 312, comment);
        put32(384, 0);
        put32(388, static_cast<uint32_t>(nodes.size()));
        put32(396, static_cast<uint32_t>(trigger));
        for (int i = 0; i < 4; ++i) put16(400 + 2 * i, extent[i]);
        for (size_t n = 0; n < nodes.size(); ++n)
            for (int i = 0; i < 8; ++i) put16(table + 16 * n + 2 * i, nodes[n].w[i]);
        return b;
    }
};

}  // namespace testsupport
