// Classifier bodies assembled byte by byte for tests: a few nodes and descriptors written by hand in
// the current body layout (and legacy blocks), then read with MemoryToCLF or from a file.
//
//     testsupport::ClassifierBody body = testsupport::SampleBody();
//     body.comment = "two classes";
//     testsupport::ClfHandle clf = testsupport::LoadBody(body);   // MemoryToCLF of body.Block()
//
// Every field has the value a written body has, so Block() of a body read and written again by the
// library gives the same bytes (pair-count copies equal, reserved words zero, both thresholds equal).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VarnoZLC.h"

namespace testsupport {

// Little-endian writer of the record fields.
class ByteWriter {
public:
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U16(uint16_t v);
    void F64(double v);
    void Bool(bool v) { U32(v ? 0xFFFFFFFFu : 0u); }
    // The string record: u32 length, then EF BB BF text 00 (utf8) or text 00; empty: length 0.
    void String(const std::string& utf8Text, bool utf8);
    void Bytes(const void* data, size_t n);
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    std::vector<uint8_t> bytes;
};

struct BodyPair {
    int32_t x0 = 0, y0 = 0, g0 = 0, reserved0 = 0;
    int32_t x1 = 0, y1 = 0, g1 = 0, reserved1 = 0;
};

struct BodyDescriptor {
    int32_t version = 1;  // 1: version-1 layout (empty string, word 1, name); else version-0 layout
    std::string name;     // UTF-8
    int32_t baseAdvanceX = 0, baseAdvanceY = 0, advanceX = 0, advanceY = 0;
    int32_t pairCountCopy = -1;      // -1: the number of basePairs
    std::vector<BodyPair> basePairs;  // at most 50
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

    // A branch whose current frame equals its own frame; second < 0: no alternative.
    static BodyNode Branch(int32_t first, int32_t second, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    static BodyNode Terminal(int32_t descriptorIndex);
};

struct ClassifierBody {
    uint32_t reserved = 0;
    std::vector<BodyDescriptor> descriptors;
    std::vector<BodyNode> nodes;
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
    std::vector<uint8_t> Body() const;
    std::vector<uint8_t> Block(uint32_t containerVersion = 1) const;
    // Sets threshold and its copy together.
    void SetThreshold(double t) { threshold = thresholdCopy = t; }
};

// Two classes "A" (advance (12, 0), 3 pixel pairs) and "B" (advance (9, 1), 1 pair) behind three
// branches: root 0 tests (0,0)->(2,0) and falls back to branch 1; branch 1 and 2 lead to the
// terminals 3 ("A") and 4 ("B"). baseExtent is the box of all offsets.
ClassifierBody SampleBody();
// One class "X" with one pixel pair (3, 1)-(0, 0), a branch with p0 (3, 1), p1 (-2, -3), and
// baseExtent (-2, -3, 4, 5): the figures of the transformation checks.
ClassifierBody GeometryBody();
// The smallest useful body: a terminal root of one class "T" without pixel pairs.
ClassifierBody TinyBody();

// A legacy block (container version 0 at offset 0, block size at offset 4).
struct LegacyNode {
    int16_t w[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // A class of one character with an advance.
    static LegacyNode Class(char name, int16_t advanceX, int16_t advanceY);
    // A branch; second < 0: no alternative. Children are node indices.
    static LegacyNode Branch(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int first, int second,
                             int16_t depth = 0);
};
struct LegacyBody {
    std::string trainingSetName = "old set";
    std::string creationDate = "01.02.03 04:05:06";
    std::string comment = "legacy";
    int32_t trigger = 7;
    int16_t extent[4] = {-3, -2, 5, 4};
    std::vector<LegacyNode> nodes;
    int32_t blockSize = -1;  // -1: up to the end of the node table
    std::vector<uint8_t> Block() const;
};
// Root branch 0 -> class 'a' (node 1), alternative -> class 'b' (node 2).
LegacyBody SampleLegacyBody();

// Owns a classifier handle for a test.
class ClfHandle {
public:
    ClfHandle() = default;
    explicit ClfHandle(CLF h) : h_(h) {}
    ClfHandle(const ClfHandle&) = delete;
    ClfHandle& operator=(const ClfHandle&) = delete;
    ClfHandle(ClfHandle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    ClfHandle& operator=(ClfHandle&& o) noexcept;
    ~ClfHandle();
    CLF get() const { return h_; }
    CLF* out();  // releases what it holds and hands out the variable
    operator CLF() const { return h_; }

private:
    CLF h_ = nullptr;
};

// MemoryToCLF of a block; an empty handle when it fails.
ClfHandle LoadBlock(const std::vector<uint8_t>& block);
ClfHandle LoadBody(const ClassifierBody& body);
// CLFToMemory into a block of GetCLFSize bytes; empty when it fails.
std::vector<uint8_t> SaveBlock(CLF classifier);

// Equal blocks, or a failure naming the first differing offset and the sizes.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected);

// A fresh path in the test's temporary folder (the file is removed by the destructor).
class TempPath {
public:
    explicit TempPath(const std::string& name);
    ~TempPath();
    const std::string& str() const { return path_; }
    const char* c_str() const { return path_.c_str(); }

private:
    std::string path_;
};
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testsupport
