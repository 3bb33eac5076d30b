// Sample classifier bodies for the tests (written by support/BodyWriter.h) and the handles, blocks,
// files and byte comparisons the tests use them with, through MemoryToCLF or a file.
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
#include "support/BodyWriter.h"

namespace testsupport {

// Two classes "A" (advance (12, 0), 3 pixel pairs) and "B" (advance (9, 1), 1 pair) behind three
// branches: root 0 tests (0,0)->(2,0) and falls back to branch 1; branch 1 and 2 lead to the
// terminals 3 ("A") and 4 ("B"). baseExtent is the box of all offsets.
ClassifierBody SampleBody();
// One class "X" with one pixel pair (3, 1)-(0, 0), a branch with p0 (3, 1), p1 (-2, -3), and
// baseExtent (-2, -3, 4, 5): the figures of the transformation checks.
ClassifierBody GeometryBody();
// The smallest useful body: a terminal root of one class "T" without pixel pairs.
ClassifierBody TinyBody();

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
