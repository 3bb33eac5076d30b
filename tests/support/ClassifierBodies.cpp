#include "support/ClassifierBodies.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

void ByteWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
}

void ByteWriter::String(const std::string& text, bool utf8) {
    if (text.empty()) {
        U32(0);
        return;
    }
    U32(static_cast<uint32_t>(text.size() + (utf8 ? 4 : 1)));
    if (utf8) Bytes("\xEF\xBB\xBF", 3);
    Bytes(text.data(), text.size());
    bytes.push_back(0);
}

void ByteWriter::Bytes(const void* data, size_t n) {
    const size_t at = bytes.size();
    bytes.resize(at + n);
    if (n) std::memcpy(bytes.data() + at, data, n);
}

namespace {

void WritePair(ByteWriter& w, const BodyPair& p) {
    for (int32_t v : {p.x0, p.y0, p.g0, p.reserved0, p.x1, p.y1, p.g1, p.reserved1}) w.I32(v);
}

void WritePairBlock(ByteWriter& w, const std::vector<BodyPair>& pairs) {
    for (size_t i = 0; i < 50; ++i) WritePair(w, i < pairs.size() ? pairs[i] : BodyPair{});
}

void WriteDescriptor(ByteWriter& w, const BodyDescriptor& d, bool utf8) {
    if (d.version == 1) {
        w.U32(0);
        w.U32(1);
    }
    w.String(d.name, utf8);
    for (int32_t v : {d.baseAdvanceX, d.baseAdvanceY, d.advanceX, d.advanceY}) w.I32(v);
    const int32_t count = static_cast<int32_t>(d.basePairs.size());
    w.I32(d.pairCountCopy < 0 ? count : d.pairCountCopy);
    w.I32(count);
    WritePairBlock(w, d.basePairs);
    WritePairBlock(w, d.pairs.empty() ? d.basePairs : d.pairs);
    if (d.version == 1)
        for (double v : {d.baseVectorX, d.baseVectorY, d.vectorX, d.vectorY}) w.F64(v);
}

void WriteNode(ByteWriter& w, const BodyNode& n) {
    w.Bool(n.terminal);  // which record follows
    w.U32(n.visitStamp);
    w.Bool(n.terminal);
    w.I32(n.depth);
    w.Bool(n.noAlternative);
    if (n.terminal) {
        w.I32(n.descriptorIndex);
        return;
    }
    for (int32_t v : {n.first, n.second, n.baseP0x, n.baseP0y, n.baseP1x, n.baseP1y, n.p0x, n.p0y, n.p1x,
                      n.p1y})
        w.I32(v);
}

}  // namespace

BodyNode BodyNode::Branch(int32_t first, int32_t second, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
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

BodyNode BodyNode::Terminal(int32_t descriptorIndex) {
    BodyNode n;
    n.terminal = true;
    n.noAlternative = true;
    n.descriptorIndex = descriptorIndex;
    return n;
}

std::vector<uint8_t> ClassifierBody::Body() const {
    ByteWriter w;
    w.U32(reserved);
    w.I32(static_cast<int32_t>(descriptors.size()));
    for (const auto& d : descriptors) WriteDescriptor(w, d, utf8);
    w.I32(static_cast<int32_t>(nodes.size()));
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
    return std::move(w.bytes);
}

std::vector<uint8_t> ClassifierBody::Block(uint32_t containerVersion) const {
    ByteWriter w;
    w.U32(containerVersion);
    std::vector<uint8_t> body = Body();
    w.Bytes(body.data(), body.size());
    return std::move(w.bytes);
}

ClassifierBody SampleBody() {
    ClassifierBody b;
    BodyDescriptor a;
    a.name = "A";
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
    b.nodes = {BodyNode::Branch(1, 2, 0, 0, 2, 0), BodyNode::Branch(3, -1, 0, 1, 0, -1),
               BodyNode::Branch(4, -1, 1, 1, -1, -1), BodyNode::Terminal(0), BodyNode::Terminal(1)};
    b.nodes[1].depth = 1;
    b.nodes[2].depth = 1;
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

ClassifierBody TinyBody() {
    ClassifierBody b;
    BodyDescriptor t;
    t.name = "T";
    b.descriptors = {t};
    b.nodes = {BodyNode::Terminal(0)};
    return b;
}

LegacyNode LegacyNode::Class(char name, int16_t advanceX, int16_t advanceY) {
    LegacyNode n;
    n.w[0] = static_cast<int16_t>(0x8000);
    n.w[1] = static_cast<int16_t>(static_cast<uint8_t>(name));
    n.w[2] = advanceX;
    n.w[3] = advanceY;
    return n;
}

LegacyNode LegacyNode::Branch(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int first, int second,
                              int16_t depth) {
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

std::vector<uint8_t> LegacyBody::Block() const {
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

LegacyBody SampleLegacyBody() {
    LegacyBody b;
    b.nodes = {LegacyNode::Branch(0, 0, 2, 0, 1, 2, 0), LegacyNode::Class('a', 10, 0),
               LegacyNode::Class('b', 8, 1)};
    return b;
}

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

CLF* ClfHandle::out() {
    if (h_) ReleaseClf(&h_);
    return &h_;
}

ClfHandle LoadBlock(const std::vector<uint8_t>& block) {
    ClfHandle h;
    MemoryToCLF(block.data(), static_cast<int32_t>(block.size()), h.out());
    return h;
}

ClfHandle LoadBody(const ClassifierBody& body) { return LoadBlock(body.Block()); }

std::vector<uint8_t> SaveBlock(CLF classifier) {
    const int64_t size = GetCLFSize(classifier);
    if (size < 1) return {};
    std::vector<uint8_t> block(static_cast<size_t>(size));
    if (!CLFToMemory(classifier, block.data(), block.size())) return {};
    return block;
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    auto at = [i](const std::vector<uint8_t>& v) { return i < v.size() ? std::to_string(v[i]) : "end"; };
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at offset " << i << ": " << at(actual)
                                         << " instead of " << at(expected);
}

TempPath::TempPath(const std::string& name) {
    static int counter = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("varno_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    path_ = (dir / (std::to_string(++counter) + "_" + name)).string();
}

TempPath::~TempPath() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    std::filesystem::remove(std::filesystem::path(path_).parent_path(), ec);  // only when empty
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
