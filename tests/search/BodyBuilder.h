// Builds classifier bodies byte by byte for the tests (independently of the library's writer) and
// reads them into classifier objects.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/Stream.h"
#include "frame/Object.h"
#include "classifier/VarnoClassifier.h"

namespace searchtest {

using Varno::Search::CVarnoClassifier;
using Varno::Search::PixelPair;

struct Bytes {
    std::vector<uint8_t> v;
    void U32(uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i))); }
    void I32(int32_t x) { U32(static_cast<uint32_t>(x)); }
    void Bool(bool b) { U32(b ? 0xFFFFFFFFu : 0u); }
    void F64(double d) {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(b >> (8 * i)));
    }
    // UTF-8 string record with byte order mark (ASCII texts only here).
    void Str(const std::string& s) {
        if (s.empty()) return U32(0);
        U32(static_cast<uint32_t>(s.size() + 4));
        v.insert(v.end(), {0xEF, 0xBB, 0xBF});
        v.insert(v.end(), s.begin(), s.end());
        v.push_back(0);
    }
    void Zeros(size_t n) { v.insert(v.end(), n, 0); }
};

struct DescriptorRecipe {
    int version = 1;  // 1 or 0
    std::string name = "A";
    int32_t advX = 0, advY = 0;
    std::vector<PixelPair> pairs;
    int32_t pairCountWord = -1;  // -1: pairs.size()
    double vx = 0, vy = 0;
    uint32_t versionWord = 1;
};

struct NodeRecipe {
    bool terminal = false;
    uint32_t stamp = 0;
    int32_t depth = 0;
    bool noAlt = true;
    int32_t first = 0, second = 0;  // branch
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t desc = 0;  // terminal
    bool innerTerminalWord = false;  // written as the record's isTerminal (defaults to terminal)
    bool overrideInner = false;
};

inline NodeRecipe Branch(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t first, int32_t second = -1) {
    NodeRecipe n;
    n.x0 = x0, n.y0 = y0, n.x1 = x1, n.y1 = y1, n.first = first;
    n.noAlt = second < 0;
    n.second = second < 0 ? 0 : second;
    return n;
}
inline NodeRecipe Terminal(int32_t desc) {
    NodeRecipe n;
    n.terminal = true;
    n.desc = desc;
    return n;
}

struct BodyRecipe {
    std::vector<DescriptorRecipe> descs;
    std::vector<NodeRecipe> nodes;
    int32_t root = 0;
    uint32_t visitCounter = 0;
    int32_t ext[4] = {0, 0, 0, 0};  // baseExtent and extent alike
    bool computeExtent = true;       // extent from the offsets
    double cs[6] = {0, 0, 1, 0, 0, 1};
    double threshold = 0.0;
    int32_t trigger = 1;
    int32_t qualityType = 0;
    bool isOld = false;
    int32_t params[6] = {0, 0, 0, 0, 0, 0};
    std::string comment = "c", setName = "set", date = "01.01.26 00:00:00";
    std::optional<int32_t> descCountWord, nodeCountWord;
};

inline void WriteDesc(Bytes& b, const DescriptorRecipe& d) {
    if (d.version == 1) {
        b.U32(0);
        b.U32(d.versionWord);
    }
    b.Str(d.name);
    b.I32(d.advX), b.I32(d.advY), b.I32(d.advX), b.I32(d.advY);
    const int32_t count = d.pairCountWord >= 0 ? d.pairCountWord : static_cast<int32_t>(d.pairs.size());
    b.I32(count), b.I32(count);
    for (int blk = 0; blk < 2; ++blk)
        for (size_t i = 0; i < 50; ++i) {
            PixelPair p = i < d.pairs.size() ? d.pairs[i] : PixelPair{};
            for (int32_t w : {p.x0, p.y0, p.g0, p.reserved0, p.x1, p.y1, p.g1, p.reserved1}) b.I32(w);
        }
    if (d.version == 1) b.F64(d.vx), b.F64(d.vy), b.F64(d.vx), b.F64(d.vy);
}

inline std::vector<uint8_t> WriteBody(const BodyRecipe& s) {
    Bytes b;
    int32_t e[4] = {s.ext[0], s.ext[1], s.ext[2], s.ext[3]};
    if (s.computeExtent) {
        e[0] = e[1] = e[2] = e[3] = 0;
        auto widen = [&e](int32_t x, int32_t y) {
            e[0] = std::min(e[0], x), e[1] = std::min(e[1], y), e[2] = std::max(e[2], x), e[3] = std::max(e[3], y);
        };
        for (const auto& n : s.nodes)
            if (!n.terminal) widen(n.x0, n.y0), widen(n.x1, n.y1);
        for (const auto& d : s.descs)
            for (const auto& p : d.pairs) widen(p.x0, p.y0), widen(p.x1, p.y1);
    }
    b.U32(0);
    b.I32(s.descCountWord.value_or(static_cast<int32_t>(s.descs.size())));
    for (const auto& d : s.descs) WriteDesc(b, d);
    b.I32(s.nodeCountWord.value_or(static_cast<int32_t>(s.nodes.size())));
    for (const auto& n : s.nodes) {
        b.Bool(n.terminal);
        b.U32(n.stamp);
        b.Bool(n.overrideInner ? n.innerTerminalWord : n.terminal);
        b.I32(n.depth);
        b.Bool(n.noAlt);
        if (n.terminal) {
            b.I32(n.desc);
        } else {
            b.I32(n.first), b.I32(n.second);
            for (int k = 0; k < 2; ++k) b.I32(n.x0), b.I32(n.y0), b.I32(n.x1), b.I32(n.y1);
        }
    }
    b.I32(s.root);
    b.U32(s.visitCounter);
    for (int k = 0; k < 2; ++k)
        for (int32_t v : e) b.I32(v);
    for (double v : s.cs) b.F64(v);
    b.F64(s.threshold);
    b.I32(s.trigger);
    b.I32(s.qualityType);
    b.Bool(s.isOld);
    for (int32_t p : s.params) b.I32(p);
    b.Zeros(376);
    b.F64(s.threshold);
    b.Str(s.comment), b.Str(s.setName), b.Str(s.date);
    return b.v;
}

// A classifier object read from body bytes (throws what the reader throws).
inline zlbBase::object_ptr<CVarnoClassifier> ReadBody(const std::vector<uint8_t>& body) {
    kuIO::CkuMemStream s(body.data(), body.size(), true);
    return zlbBase::make_object<CVarnoClassifier>(static_cast<kuIO::CkuStream*>(&s), false);
}
inline zlbBase::object_ptr<CVarnoClassifier> ReadBody(const BodyRecipe& recipe) { return ReadBody(WriteBody(recipe)); }

inline std::vector<uint8_t> WriteClassifier(const CVarnoClassifier& c, uint32_t encoding = 1) {
    kuIO::CkuMemStream s;
    c.Write(&s, encoding);
    return std::vector<uint8_t>(s.Data(), s.Data() + s.Size());
}

}  // namespace searchtest
