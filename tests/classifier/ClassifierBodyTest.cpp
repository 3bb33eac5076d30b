// The classifier body: current records byte for byte, the legacy block, Link, the geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "search/BodyBuilder.h"
#include "base/Stream.h"

using namespace searchtest;
using Varno::Search::CBranchNode;
using Varno::Search::CClassDescriptor;
using Varno::Search::CTerminalNode;
using Varno::Search::Extent;

namespace {

// Descriptor A keeps the default version and has two pixel pairs, whose points span x from -2 to 3
// and y from 0 to 4, plus a fractional vector. Descriptor B is written in version 0. The extent
// checks below rely on these pair coordinates.
BodyRecipe TwoClassRecipe() {
    BodyRecipe s;
    DescriptorRecipe a;
    a.name = "A";
    a.advX = 12, a.advY = -1;
    a.pairs = {PixelPair{3, 1, 200, 0, -2, 0, 10, 0}, PixelPair{0, 4, 17, 0, 1, 1, 255, 0}};
    a.vx = 0.25, a.vy = -0.125;
    DescriptorRecipe b;
    b.version = 0;
    b.name = "Bee";
    b.advX = 7;
    s.descs = {a, b};
    // Node 0 branches at (0,0)-(1,0) to nodes 1 and 2. Node 2 gets only a first child, node 3,
    // which makes it a branch without alternative. Nodes 1 and 3 are terminals of descriptors 0
    // and 1.
    s.nodes = {Branch(0, 0, 1, 0, 1, 2), Terminal(0), Branch(0, 0, 0, 1, 3), Terminal(1)};
    s.nodes[0].stamp = 5;
    s.nodes[0].depth = 3;
    s.visitCounter = 77;
    s.threshold = 0.5;
    s.trigger = 9;
    s.qualityType = 1;
    // The parameters are stored as 4-byte words, so params[5] lands at byte offset 5 * 4 = 20 of
    // learningParameters.
    s.params[0] = 2, s.params[5] = 40;
    return s;
}

// Returns the message of whatever exception reading throws, or "no error", so that cases can
// compare texts.
std::string ReadError(const std::vector<uint8_t>& body) {
    try {
        ReadBody(body);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// After reading, Link has turned indices into pointers. Branches point at nodes, terminals at
// descriptors, the root is node 0, and pairCountCopy repeats the count.
TEST(ClassifierBody, ReadsEveryFieldAndLinks) {
    auto c = ReadBody(TwoClassRecipe());
    ASSERT_EQ(c->descriptors.size(), 2u);
    ASSERT_EQ(c->nodes.size(), 4u);
    const CClassDescriptor& a = c->DescriptorAt(0);
    EXPECT_EQ(a.version, 1);
    EXPECT_EQ(a.name.WideText(), u"A");
    EXPECT_EQ(a.baseAdvance.x, 12);
    EXPECT_EQ(a.pairCount, 2);
    EXPECT_EQ(a.pairCountCopy, 2);
    EXPECT_EQ(a.pairs[1].g1, 255);
    EXPECT_DOUBLE_EQ(a.vector.x, 0.25);
    EXPECT_EQ(c->DescriptorAt(1).version, 0);
    EXPECT_EQ(c->DescriptorAt(1).name.WideText(), u"Bee");
    // Index 2 is one past the two descriptors, so DescriptorAt throws out_of_range instead of
    // returning a reference.
    EXPECT_THROW(c->DescriptorAt(2), std::out_of_range);

    auto* b0 = static_cast<CBranchNode*>(c->nodes[0].get());
    EXPECT_EQ(c->root, b0);
    EXPECT_EQ(b0->firstChild, c->nodes[1].get());
    EXPECT_EQ(b0->secondChild, c->nodes[2].get());
    EXPECT_EQ(b0->visitStamp, 5u);
    EXPECT_EQ(b0->depth, 3);
    EXPECT_EQ(static_cast<CTerminalNode*>(c->nodes[3].get())->descriptor, &c->DescriptorAt(1));
    EXPECT_EQ(c->trigger, 9);
    EXPECT_EQ(c->qualityType, 1);
    EXPECT_DOUBLE_EQ(c->threshold, 0.5);
    EXPECT_EQ(c->extent.minX, -2);
    EXPECT_EQ(c->extent.maxY, 4);
    EXPECT_EQ(c->comment.WideText(), u"c");
    EXPECT_EQ(c->trainingSetName.WideText(), u"set");
    int32_t p5;
    // The parameters are raw bytes, so the word is copied out with memcpy from offset 20.
    std::memcpy(&p5, c->learningParameters + 20, 4);
    EXPECT_EQ(p5, 40);
    EXPECT_EQ(c->visitCounter, TwoClassRecipe().visitCounter);  // kept as read: searches start their own count
}

TEST(ClassifierBody, WriteGivesTheBytesThatWereRead) {
    BodyRecipe recipe = TwoClassRecipe();
    // The all-ones counter must survive the round trip unchanged, together with every other field.
    recipe.visitCounter = 0xFFFFFFFFu;
    const auto bytes = WriteBody(recipe);
    auto c = ReadBody(bytes);
    EXPECT_EQ(WriteClassifier(*c), bytes);
    // Read and written again with no search in between: still the same bytes.
    auto again = ReadBody(WriteClassifier(*c));
    EXPECT_EQ(WriteClassifier(*again), bytes);
}

TEST(ClassifierBody, NarrowEncodingReadsBack) {
    auto c = ReadBody(TwoClassRecipe());
    // Encoding 0 writes the strings in the narrow form. Re-encoding both classifiers with 1 must
    // give identical bytes, so nothing of this ASCII text is lost.
    auto narrow = WriteClassifier(*c, 0);
    auto back = ReadBody(narrow);
    EXPECT_EQ(back->comment.WideText(), u"c");
    EXPECT_EQ(back->DescriptorAt(1).name.WideText(), u"Bee");
    EXPECT_EQ(WriteClassifier(*back, 1), WriteClassifier(*c, 1));
}

TEST(ClassifierBody, ThresholdSecondCopyAndReservedBytes) {
    auto bytes = WriteBody(TwoClassRecipe());
    // Layout tail: threshold(8) trigger qualityType isOld (12) params(24) reserved(376) threshold(8)
    // then three strings: "c" (4+5), "set" (4+7), the date (4+21).
    const size_t strings = (4 + 5) + (4 + 7) + (4 + 4 + 17);
    // The strings together take 9 + 11 + 25 = 45 bytes. So the second threshold starts 53 bytes
    // before the end, the reserved block 376 bytes before that, and the first threshold another 24
    // + 12 + 8 = 44 bytes back.
    const size_t second = bytes.size() - strings - 8;
    const size_t reserved = second - 376;
    const size_t first = reserved - 24 - 12 - 8;
    double other = 0.75;
    std::memcpy(&bytes[first], &other, 8);
    bytes[reserved + 10] = 0x5A;
    // The reader takes the second copy, so 0.75 in the first copy never shows.
    auto c = ReadBody(bytes);
    EXPECT_DOUBLE_EQ(c->threshold, 0.5);
    // Writing puts the threshold into both copies and zeros into the reserved block, whatever was
    // read there.
    auto out = WriteClassifier(*c);
    double firstOut;
    std::memcpy(&firstOut, &out[first], 8);
    EXPECT_DOUBLE_EQ(firstOut, 0.5);
    EXPECT_EQ(out[reserved + 10], 0);
}

TEST(ClassifierBody, DescriptorVersions) {
    BodyRecipe s = TwoClassRecipe();
    auto c = ReadBody(s);
    // Created descriptors (-1) and version-0 ones go out in the version-0 layout.
    c->DescriptorAt(0).version = -1;
    auto back = ReadBody(WriteClassifier(*c));
    EXPECT_EQ(back->DescriptorAt(0).version, 0);
    EXPECT_EQ(back->DescriptorAt(1).version, 0);

    // An empty first string must be followed by the word 1.
    s.descs[0].versionWord = 2;
    // A version word of 2 after the empty first string is rejected with the version message, not
    // the format message.
    EXPECT_EQ(ReadError(WriteBody(s)), "Unrecognized descriptor version during load");

    // A version-0 record with an empty name would look like a version-1 marker: it is written in the
    // version-1 layout instead, so that the classifier reads back.
    auto c2 = ReadBody(TwoClassRecipe());
    c2->DescriptorAt(1).name.SetWide(u"");
    auto back2 = ReadBody(WriteClassifier(*c2));
    EXPECT_TRUE(back2->DescriptorAt(1).name.WideText().empty());
    EXPECT_EQ(back2->DescriptorAt(1).version, 1);
}

// A pair count of 2 is written with three pairs: only two are kept, and slot 2 stays zero. Grey
// values -5 and 300 are clamped to 0 and 255, but only in the current-frame pairs.
TEST(ClassifierBody, PairsBeyondCountAreDroppedAndGreyValuesClamped) {
    BodyRecipe s = TwoClassRecipe();
    s.descs[0].pairs.push_back(PixelPair{9, 9, 9, 9, 9, 9, 9, 9});
    s.descs[0].pairCountWord = 2;
    s.descs[0].pairs[0].g0 = -5;
    s.descs[0].pairs[1].g1 = 300;
    auto c = ReadBody(s);
    const auto& d = c->DescriptorAt(0);
    EXPECT_EQ(d.pairs[0].g0, 0);
    EXPECT_EQ(d.pairs[1].g1, 255);
    EXPECT_EQ(d.basePairs[0].g0, -5);  // only the current-frame pairs are clamped
    EXPECT_EQ(d.pairs[2].x0, 0);
}

// Each case spoils one field of a valid recipe. A pair count of 51, counts that are negative or
// huge, and a node record of the wrong kind give the format message. Indices outside the node or
// descriptor lists, including the root, give Index out of bounds.
TEST(ClassifierBody, RefusesBrokenBodies) {
    struct Case {
        const char* what;
        void (*spoil)(BodyRecipe&);
        const char* message;  // null: any
    };
    const char* kFormat = "Unable to load the classifier because file was not found or file format is invalid";
    const Case cases[] = {
        {"pair count 51", [](BodyRecipe& s) { s.descs[0].pairCountWord = 51; }, kFormat},
        {"negative pair count", [](BodyRecipe& s) { s.descs[0].pairCountWord = 0x7FFFFFFF; }, kFormat},
        {"first child beyond the list", [](BodyRecipe& s) { s.nodes[0].first = 4; }, "Index out of bounds"},
        {"second child beyond the list", [](BodyRecipe& s) { s.nodes[0].second = -1; }, "Index out of bounds"},
        {"descriptor beyond the list", [](BodyRecipe& s) { s.nodes[1].desc = 2; }, "Index out of bounds"},
        {"root beyond the list", [](BodyRecipe& s) { s.root = 4; }, "Index out of bounds"},
        {"negative root", [](BodyRecipe& s) { s.root = -1; }, "Index out of bounds"},
        {"node record of the other kind",
         [](BodyRecipe& s) { s.nodes[0].overrideInner = true, s.nodes[0].innerTerminalWord = true; }, kFormat},
        {"huge descriptor count", [](BodyRecipe& s) { s.descCountWord = 0x7FFFFFFF; }, kFormat},
        {"huge node count", [](BodyRecipe& s) { s.nodeCountWord = 0x40000000; }, kFormat},
        {"negative node count", [](BodyRecipe& s) { s.nodeCountWord = INT32_MIN; }, kFormat},
    };
    for (const Case& c : cases) {
        BodyRecipe s = TwoClassRecipe();
        c.spoil(s);
        EXPECT_EQ(ReadError(WriteBody(s)), c.message) << c.what;
    }
    // A body cut anywhere fails with the stream's error instead of reading past the end.
    const auto full = WriteBody(TwoClassRecipe());
    // Cuts at 0, 3 and 100 bytes, at the middle and one byte short of the end must each throw.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{100}, full.size() / 2, full.size() - 1}) {
        std::vector<uint8_t> part(full.begin(), full.begin() + cut);
        EXPECT_NE(ReadError(part), "no error") << cut;
    }
}

// Node 2 has no alternative, so its second index 99 is never resolved and Link leaves the pointer
// null. The write still reproduces the original bytes, that index included.
TEST(ClassifierBody, LinkSkipsTheSecondChildWithoutAlternative) {
    BodyRecipe s = TwoClassRecipe();
    s.nodes[2].second = 99;  // noAlt: meaningless
    s.visitCounter = 0xFFFFFFFFu;
    auto c = ReadBody(s);
    EXPECT_EQ(static_cast<CBranchNode*>(c->nodes[2].get())->secondChild, nullptr);
    EXPECT_EQ(WriteClassifier(*c), WriteBody(s));
}

// ---- legacy ------------------------------------------------------------------------------------

namespace {

// Builds a 67992-byte legacy block: 2456 header bytes plus 4096 node slots of 16 bytes. Offset 4
// holds the block size, offsets 8 and 40 start 32-byte text fields, 72 holds the comment, 388 the
// node count, 396 the trigger, and 400 to 406 the four extent words.
struct Legacy {
    std::vector<uint8_t> block = std::vector<uint8_t>(67992, 0);
    template <class T>
    void Put(size_t at, T v) { std::memcpy(&block[at], &v, sizeof v); }
    // Node i occupies eight 16-bit words at 2456 + 16 * i. In a branch, words 4 and 5 are child
    // offsets in bytes, 16 meaning node 1 and 0xFFFF none, and word 6 is the depth. 0x8000 in word
    // 0 marks a terminal, followed by its character and advance.
    void Node(int i, std::array<uint16_t, 8> w) {
        for (int k = 0; k < 8; ++k) Put<uint16_t>(2456 + 16 * i + 2 * k, w[k]);
    }
    Legacy() {
        Put<int32_t>(4, 67992);
        std::strcpy(reinterpret_cast<char*>(&block[8]), "legacy set");
        std::strcpy(reinterpret_cast<char*>(&block[40]), "12.03.99");
        std::strcpy(reinterpret_cast<char*>(&block[72]), "old comment");
        Put<int32_t>(388, 4);
        Put<int32_t>(396, 11);
        Put<int16_t>(400, -3), Put<int16_t>(402, -4), Put<int16_t>(404, 5), Put<int16_t>(406, 6);
        // 0: branch (1,2)-(3,4), first child node 1, second child node 2
        Node(0, {1, 2, 3, 4, 16, 32, 7, 0});
        // 1: class 'x' with advance (9, -1)
        Node(1, {0x8000, 'x', 9, 0xFFFF, 0, 0, 0, 0});
        // 2: branch (-1,0)-(0,-1) without alternative, first child node 3
        Node(2, {0xFFFF, 0, 0, 0xFFFF, 48, 0xFFFF, 2, 0});
        // 3: class 'y'
        Node(3, {0x8000, 0x0179, 1, 1, 0, 0, 0, 0});
    }
    // Returns only the first n bytes, for blocks delivered shorter than their declared size.
    std::vector<uint8_t> Bytes(size_t n) const { return std::vector<uint8_t>(block.begin(), block.begin() + n); }
};

// Reads through a read-only memory stream, and builds the classifier directly from the stream
// positioned after the version word.
zlbBase::object_ptr<CVarnoClassifier> ReadLegacy(const std::vector<uint8_t>& bytes) {
    kuIO::CkuMemStream s(bytes.data(), bytes.size(), true);
    kuIO::ReadU32(&s);  // the container has read its version word
    return zlbBase::make_object<CVarnoClassifier>(static_cast<kuIO::CkuStream*>(&s), true);
}

std::string LegacyError(const std::vector<uint8_t>& bytes) {
    try {
        ReadLegacy(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// The terminals become descriptors in node order with version -1, and the advance word 0xFFFF
// reads as -1. Node 2's second offset of 0xFFFF makes it a branch without alternative, and the
// coordinate matrix stays zero.
TEST(LegacyBody, ReadsNodesClassesAndTexts) {
    Legacy l;
    auto c = ReadLegacy(l.block);
    EXPECT_TRUE(c->isOld);
    EXPECT_EQ(c->trigger, 11);
    EXPECT_EQ(c->trainingSetName.WideText(), u"legacy set");
    EXPECT_EQ(c->creationDate.WideText(), u"12.03.99");
    EXPECT_EQ(c->comment.WideText(), u"old comment");
    EXPECT_EQ(c->baseExtent.minX, -3);
    EXPECT_EQ(c->extent.maxY, 6);
    ASSERT_EQ(c->nodes.size(), 4u);
    ASSERT_EQ(c->descriptors.size(), 2u);
    EXPECT_EQ(c->DescriptorAt(0).name.WideText(), u"x");
    EXPECT_EQ(c->DescriptorAt(0).version, -1);
    EXPECT_EQ(c->DescriptorAt(0).advance.y, -1);
    EXPECT_EQ(c->DescriptorAt(1).name.WideText(), u"y");  // low byte of 0x0179
    auto* b0 = static_cast<CBranchNode*>(c->nodes[0].get());
    EXPECT_EQ(b0->p1.y, 4);
    EXPECT_EQ(b0->depth, 7);
    EXPECT_EQ(b0->firstChild, c->nodes[1].get());
    EXPECT_EQ(b0->secondChild, c->nodes[2].get());
    auto* b2 = static_cast<CBranchNode*>(c->nodes[2].get());
    EXPECT_TRUE(b2->noAlternative);
    EXPECT_EQ(b2->p0.x, -1);
    EXPECT_EQ(b2->firstChild, c->nodes[3].get());
    EXPECT_EQ(c->root, b0);
    EXPECT_EQ(c->qualityType, 0);
    EXPECT_EQ(c->coordinateSystem.matrix.a11, 0.0);
    // Written as a current body it keeps the flag.
    auto back = ReadBody(WriteClassifier(*c));
    EXPECT_TRUE(back->isOld);
}

TEST(LegacyBody, ShortBlockReadsAsPaddedWithZeros) {
    Legacy l;
    // A block size of 2456 + 64 covers exactly four nodes, and exactly those bytes are delivered.
    l.Put<int32_t>(4, 2456 + 4 * 16);
    auto c = ReadLegacy(l.Bytes(2456 + 4 * 16));
    EXPECT_EQ(c->nodes.size(), 4u);
    // A block size that claims more than the stream holds: the rest is zero. Node 3 lies beyond
    // the delivered bytes and reads as a branch at (0,0)-(0,0) whose child is node 0.
    l.Put<int32_t>(4, 67992);
    auto d = ReadLegacy(l.Bytes(2456 + 3 * 16));
    EXPECT_FALSE(d->nodes[3]->isTerminal);
}

// 2456 + 4096 * 16 = 67992, so a block of 67993 bytes and 4097 nodes are refused, as are a
// negative size and a nonzero word at 384. A child offset of 144 names node 9 of 4, and a count of
// 0 leaves no root.
TEST(LegacyBody, RefusesBadBlocks) {
    const char* kFormat = "Unable to load the classifier because file was not found or file format is invalid";
    Legacy big;
    big.Put<int32_t>(4, 67993);
    EXPECT_EQ(LegacyError(big.block), kFormat);
    Legacy neg;
    neg.Put<int32_t>(4, -1);
    EXPECT_EQ(LegacyError(neg.block), kFormat);
    Legacy many;
    many.Put<int32_t>(388, 4097);
    EXPECT_EQ(LegacyError(many.block), kFormat);
    Legacy masked;
    masked.Put<int32_t>(384, 1);
    EXPECT_EQ(LegacyError(masked.block), kFormat);
    Legacy badChild;
    badChild.Node(0, {1, 2, 3, 4, 16 * 9, 32, 7, 0});
    EXPECT_EQ(LegacyError(badChild.block), "Index out of bounds");
    Legacy none;
    none.Put<int32_t>(388, 0);
    EXPECT_EQ(LegacyError(none.block), "Index out of bounds");  // no root
}

// The 32 n bytes fill the whole field, and the name stops at the field's end instead of running
// into the date.
TEST(LegacyBody, UnterminatedTextStaysInItsField) {
    Legacy l;
    std::memset(&l.block[8], 'n', 32);  // no NUL before the date field
    auto c = ReadLegacy(l.block);
    EXPECT_EQ(c->trainingSetName.WideText(), std::u16string(32, u'n'));
}

// ---- geometry ----------------------------------------------------------------------------------

TEST(ClassifierGeometry, TransformExamples) {
    BodyRecipe s;
    DescriptorRecipe d;
    d.pairs = {PixelPair{3, 1, 10, 0, -3, -1, 20, 0}};
    d.advX = 3, d.advY = 1;
    d.vx = 0.5, d.vy = 1.0;
    s.descs = {d};
    s.nodes = {Branch(3, 1, -3, 2, 1), Terminal(0)};
    auto c = ReadBody(s);
    auto* b = static_cast<CBranchNode*>(c->nodes[0].get());
    auto& desc = c->DescriptorAt(0);

    // Matrix entries are thousandths, so 2000 doubles, and true keeps the change temporary. p0
    // (3,1) becomes (6,2), the pair's x0 and the advance x go from 3 to 6, the vector x goes from
    // 0.5 to 1.0, and grey values stay as they are.
    c->Transform(2000, 0, 0, 2000, true);
    EXPECT_EQ(b->p0.x, 6);
    EXPECT_EQ(b->p0.y, 2);
    EXPECT_EQ(desc.pairs[0].x0, 6);
    EXPECT_EQ(desc.pairs[0].g0, 10);
    EXPECT_EQ(desc.advance.x, 6);
    EXPECT_DOUBLE_EQ(desc.vector.x, 1.0);
    EXPECT_EQ(b->baseP0.x, 3);  // temporary: the classifier's frame is untouched

    c->Transform(500, 0, 0, 500, true);  // starts again from the classifier's frame
    // Half of (3,1) is (1.5,0.5), truncated to (1,0), and the pair's y1 of -1 becomes -0.5,
    // truncated to 0.
    EXPECT_EQ(b->p0.x, 1);
    EXPECT_EQ(b->p0.y, 0);
    EXPECT_EQ(b->p1.x, -1);  // -1.5 truncated toward zero
    EXPECT_EQ(desc.pairs[0].y1, 0);

    // Rotation by 90 degrees, permanent twice: composes to a half turn.
    c->Transform(0, -1000, 1000, 0, false);
    c->Transform(0, -1000, 1000, 0, false);
    // (0,-1000,1000,0) maps (x,y) to (-y,x). Applied twice, base p0 (3,1) goes to (-3,-1), the
    // advance x 3 to -3 and the pair's x1 -3 to 3.
    EXPECT_EQ(b->baseP0.x, -3);
    EXPECT_EQ(b->baseP0.y, -1);
    EXPECT_EQ(desc.baseAdvance.x, -3);
    EXPECT_EQ(desc.basePairs[0].x1, 3);
}

TEST(ClassifierGeometry, ThousandthsAndExtents) {
    // Rounds half away from zero: 707.1 gives 707, 0.5 gives 1 and -0.5 gives -1.
    EXPECT_EQ(CVarnoClassifier::ToThousandths(0.7071), 707);
    EXPECT_EQ(CVarnoClassifier::ToThousandths(-0.7071), -707);
    EXPECT_EQ(CVarnoClassifier::ToThousandths(-1.0), -1000);
    EXPECT_EQ(CVarnoClassifier::ToThousandths(0.0005), 1);  // half away from zero
    EXPECT_EQ(CVarnoClassifier::ToThousandths(-0.0005), -1);
    // Scaling by 2 doubles each limit.
    Extent e = CVarnoClassifier::TransformExtent(Extent{-2, -3, 4, 5}, ZLCMatrix{2, 0, 0, 2});
    EXPECT_EQ(e.minX, -4);
    EXPECT_EQ(e.minY, -6);
    EXPECT_EQ(e.maxX, 8);
    EXPECT_EQ(e.maxY, 10);
    // The quarter turn maps (x,y) to (-y,x). y from -3 to 5 gives x from -5 to 3, and x from -2 to
    // 4 gives y from -2 to 4.
    Extent r = CVarnoClassifier::TransformExtent(Extent{-2, -3, 4, 5}, ZLCMatrix{0, -1, 1, 0});
    EXPECT_EQ(r.minX, -5);
    EXPECT_EQ(r.maxX, 3);
    EXPECT_EQ(r.minY, -2);
    EXPECT_EQ(r.maxY, 4);
}

TEST(ClassifierGeometry, PermanentTransformAndCoordinateSystem) {
    BodyRecipe s;
    s.descs = {DescriptorRecipe{}};
    s.nodes = {Branch(3, 1, -2, -3, 1), Terminal(0)};
    s.computeExtent = false;
    s.ext[0] = -2, s.ext[1] = -3, s.ext[2] = 4, s.ext[3] = 5;
    auto c = ReadBody(s);
    // A permanent scale by 2 doubles the base extent (-2 to -4) and base p0 (3 to 6), while the
    // coordinate system's matrix stays the identity.
    c->TransformPermanently(ZLCMatrix{2, 0, 0, 2});
    EXPECT_EQ(c->baseExtent.minX, -4);
    EXPECT_EQ(c->extent.maxY, 10);
    EXPECT_EQ(static_cast<CBranchNode*>(c->nodes[0].get())->baseP0.x, 6);
    EXPECT_EQ(c->coordinateSystem.matrix.a11, 1.0);

    // A search's system with the same matrix changes nothing but the origin.
    ZLCCoordinateSystem cs{5, 6, ZLCMatrix{1, 0, 0, 1}};
    c->ApplyCoordinateSystem(cs);
    EXPECT_EQ(c->coordinateSystem.originX, 5);
    EXPECT_EQ(c->extent.maxY, 10);
    // Another matrix: a temporary transformation from the classifier's frame.
    c->ApplyCoordinateSystem(ZLCCoordinateSystem{0, 0, ZLCMatrix{0.5, 0, 0, 0.5}});
    // Half of base p0.x 6 is 3, and half of base minX -4 is -2. The base values themselves stay
    // unchanged.
    EXPECT_EQ(static_cast<CBranchNode*>(c->nodes[0].get())->p0.x, 3);
    EXPECT_EQ(static_cast<CBranchNode*>(c->nodes[0].get())->baseP0.x, 6);
    EXPECT_EQ(c->extent.minX, -2);
    EXPECT_EQ(c->baseExtent.minX, -4);
}

TEST(ClassifierGeometry, ComputeExtentHoldsOriginAndAllOffsets) {
    BodyRecipe s;
    DescriptorRecipe d;
    d.pairs = {PixelPair{7, 2, 0, 0, 1, 9, 0, 0}};
    s.descs = {d};
    s.nodes = {Branch(3, 1, 4, 2, 1), Terminal(0)};
    s.computeExtent = false;
    auto c = ReadBody(s);
    // The extent covers the origin and every offset: pair points (7,2) and (1,9) and branch points
    // (3,1) and (4,2) give x from 0 to 7 and y from 0 to 9.
    c->ComputeExtent();
    EXPECT_EQ(c->baseExtent.minX, 0);
    EXPECT_EQ(c->baseExtent.minY, 0);
    EXPECT_EQ(c->baseExtent.maxX, 7);
    EXPECT_EQ(c->baseExtent.maxY, 9);
    EXPECT_EQ(c->extent.maxY, 9);
}
