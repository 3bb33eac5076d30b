// Short recipes of classifier bodies for the search tests and benchmarks, written by
// support/BodyWriter.h (independently of the library's writer) and read into classifier objects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Stream.h"
#include "frame/Object.h"
#include "classifier/VarnoClassifier.h"
#include "support/BodyWriter.h"

namespace searchtest {

using Varno::Search::CVarnoClassifier;
using Varno::Search::PixelPair;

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

// The recipe as a body of support/BodyWriter.h: advances, pairs and offsets alike in the
// classifier's frame and the current frame, both threshold copies equal.
inline testsupport::ClassifierBody ToBody(const BodyRecipe& s) {
    testsupport::ClassifierBody b;
    for (const DescriptorRecipe& d : s.descs) {
        testsupport::BodyDescriptor o;
        o.version = d.version;
        o.versionWord = d.versionWord;
        o.name = d.name;
        o.baseAdvanceX = o.advanceX = d.advX;
        o.baseAdvanceY = o.advanceY = d.advY;
        o.pairCountCopy = o.pairCountWord = d.pairCountWord;
        for (const PixelPair& p : d.pairs)
            o.basePairs.push_back({p.x0, p.y0, p.g0, p.reserved0, p.x1, p.y1, p.g1, p.reserved1});
        o.baseVectorX = o.vectorX = d.vx;
        o.baseVectorY = o.vectorY = d.vy;
        b.descriptors.push_back(o);
    }
    for (const NodeRecipe& n : s.nodes) {
        testsupport::BodyNode o = n.terminal ? testsupport::BodyNode::Terminal(n.desc)
                                             : testsupport::BodyNode::Branch(n.first, n.second, n.x0, n.y0, n.x1, n.y1);
        o.second = n.second;  // as written, a negative word included
        o.visitStamp = n.stamp;
        o.depth = n.depth;
        o.noAlternative = n.noAlt;
        if (n.overrideInner) o.recordTerminal = n.innerTerminalWord;
        b.nodes.push_back(o);
    }
    b.descriptorCountWord = s.descCountWord;
    b.nodeCountWord = s.nodeCountWord;
    b.rootIndex = s.root;
    b.visitCounter = s.visitCounter;
    std::copy(s.ext, s.ext + 4, b.baseExtent);
    std::copy(s.ext, s.ext + 4, b.extent);
    if (s.computeExtent) b.ExtentFromOffsets();
    std::copy(s.cs, s.cs + 6, b.coordinateSystem);
    b.SetThreshold(s.threshold);
    b.trigger = s.trigger;
    b.qualityType = s.qualityType;
    b.isOld = s.isOld;
    std::copy(s.params, s.params + 6, b.learning);
    b.comment = s.comment;
    b.trainingSetName = s.setName;
    b.creationDate = s.date;
    return b;
}

inline std::vector<uint8_t> WriteBody(const BodyRecipe& s) { return ToBody(s).Body(); }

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
