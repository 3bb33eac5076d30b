/*
 * Builds the sample classifier bodies and the legacy body the tests load, and wraps the classifier
 * handle, the block round trip, byte comparison and temporary files around them. LoadBlock turns a
 * body's Block() into a classifier through MemoryToCLF. SaveBlock turns a classifier back into
 * bytes with GetCLFSize and CLFToMemory, so a test can compare the two blocks with SameBytes.
 * ClfHandle and TempPath give up what they hold in their destructors. ClfHandle::out releases
 * first, so handing it to a creating call does not leak the handle held before.
 */
#include "support/ClassifierBodies.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

ClassifierBody SampleBody() {
    ClassifierBody b;
    BodyDescriptor a;
    a.name = "A";
    // The base and current values are set equal, as a written body has them; otherwise a
    // read-and-write round trip would not reproduce the same bytes.
    a.baseAdvanceX = a.advanceX = 12;
    a.basePairs = {{-2, -1, 40, 0, 3, 2, 200, 0}, {0, -2, 10, 0, 0, 3, 250, 0}, {-1, 0, 90, 0, 1, 0, 160, 0}};
    a.baseVectorX = a.vectorX = 0.25;
    a.baseVectorY = a.vectorY = -0.125;
    BodyDescriptor c;
    c.name = "B";
    c.baseAdvanceX = c.advanceX = 9;
    c.baseAdvanceY = c.advanceY = 1;
    c.basePairs = {{1, -1, 30, 0, -1, 1, 220, 0}};
    b.descriptors = {a, c};
    // Node indices point into this vector. Root 0 leads to 1 and 2, branch 1 to terminal 3
    // (descriptor 0, "A") and branch 2 to terminal 4 (descriptor 1, "B").
    b.nodes = {BodyNode::Branch(1, 2, 0, 0, 2, 0), BodyNode::Branch(3, -1, 0, 1, 0, -1),
               BodyNode::Branch(4, -1, 1, 1, -1, -1), BodyNode::Terminal(0), BodyNode::Terminal(1)};
    // Only the two branches below the root get depth 1; the root and the terminals keep the
    // default.
    b.nodes[1].depth = 1;
    b.nodes[2].depth = 1;
    // The box of all offsets. baseExtent and extent get the same four values, again as a written
    // body has them.
    const int32_t box[4] = {-2, -2, 3, 3};
    std::memcpy(b.baseExtent, box, sizeof box);
    std::memcpy(b.extent, box, sizeof box);
    b.trigger = 12;
    b.learning[0] = 2;
    b.learning[1] = 500;
    b.learning[2] = 12;
    b.learning[3] = 5;
    b.learning[4] = 3;
    b.learning[5] = 20;
    b.trainingSetName = "letters";
    b.creationDate = "13.12.26 10:11:12";
    return b;
}

ClassifierBody GeometryBody() {
    ClassifierBody b;
    BodyDescriptor x;
    x.name = "X";
    x.baseAdvanceX = x.advanceX = 4;
    x.baseAdvanceY = x.advanceY = 2;
    x.basePairs = {{3, 1, 100, 0, 0, 0, 20, 0}};
    b.descriptors = {x};
    b.nodes = {BodyNode::Branch(1, -1, 3, 1, -2, -3), BodyNode::Terminal(0)};
    const int32_t box[4] = {-2, -3, 4, 5};
    std::memcpy(b.baseExtent, box, sizeof box);
    std::memcpy(b.extent, box, sizeof box);
    return b;
}

// No pixel pairs, advance or extent: everything except the name and the single terminal keeps the
// defaults of BodyDescriptor and ClassifierBody.
ClassifierBody TinyBody() {
    ClassifierBody b;
    BodyDescriptor t;
    t.name = "T";
    b.descriptors = {t};
    b.nodes = {BodyNode::Terminal(0)};
    return b;
}

LegacyBody SampleLegacyBody() {
    LegacyBody b;
    b.nodes = {LegacyNode::Branch(0, 0, 2, 0, 1, 2, 0), LegacyNode::Class('a', 10, 0),
               LegacyNode::Class('b', 8, 1)};
    return b;
}

// Self-move is skipped, since releasing first would free the very handle about to be taken over.
// The source is left null so that its destructor releases nothing.
ClfHandle& ClfHandle::operator=(ClfHandle&& o) noexcept {
    if (this != &o) {
        if (h_) ReleaseClf(&h_);
        h_ = o.h_;
        o.h_ = nullptr;
    }
    return *this;
}

ClfHandle::~ClfHandle() {
    if (h_) ReleaseClf(&h_);
}

// Releasing before handing out the address means a creating call that writes through it replaces
// the held classifier instead of leaking it.
CLF* ClfHandle::out() {
    if (h_) ReleaseClf(&h_);
    return &h_;
}

ClfHandle LoadBlock(const std::vector<uint8_t>& block) {
    ClfHandle h;
    // The return value of MemoryToCLF is not checked. The empty handle promised on failure rests
    // on out() having left null in the variable.
    MemoryToCLF(block.data(), static_cast<int32_t>(block.size()), h.out());
    return h;
}

ClfHandle LoadBody(const ClassifierBody& body) { return LoadBlock(body.Block()); }

std::vector<uint8_t> SaveBlock(CLF classifier) {
    const int64_t size = GetCLFSize(classifier);
    // A size below 1 and a failed CLFToMemory both give an empty block, so callers see one form of
    // failure.
    if (size < 1) return {};
    std::vector<uint8_t> block(static_cast<size_t>(size));
    if (!CLFToMemory(classifier, block.data(), block.size())) return {};
    return block;
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    // Stops at the first offset where the blocks differ or one of them ends. For example, {1,2,3}
    // against {1,2} stops at i = 2 and reports "3 instead of end".
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    auto at = [i](const std::vector<uint8_t>& v) { return i < v.size() ? std::to_string(v[i]) : "end"; };
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at offset " << i << ": " << at(actual)
                                         << " instead of " << at(expected);
}

TempPath::TempPath(const std::string& name) {
    // A process-wide counter numbers each path, so two TempPaths with the same name still differ:
    // 1_x, then 2_x.
    static int counter = 0;
    // The folder name carries the process id, so test processes running side by side do not share
    // files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("varno_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    path_ = (dir / (std::to_string(++counter) + "_" + name)).string();
}

TempPath::~TempPath() {
    std::error_code ec;
    // The error_code overloads keep the destructor from throwing when the file was never created.
    std::filesystem::remove(path_, ec);
    // The error is ignored, so every TempPath tries this and the last one to go takes the folder
    // with it.
    std::filesystem::remove(std::filesystem::path(path_).parent_path(), ec);  // only when empty
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector, because the stream starts in a failed
    // state.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // trunc drops any earlier content; write errors are not reported to the caller.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
