// DuplicateCLF, CLFTransform and CLFSetGlobalAdvance: independent copies; the source never changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "VarnoZLC.h"
#include "frame/Object.h"
#include "classifier/VarnoClassifier.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using namespace testsupport;
using Varno::Search::CBranchNode;
using Varno::Search::CVarnoClassifier;

namespace {

// A non-null value put in an output slot before a call that must fail; finding it unchanged
// afterwards shows the call wrote nothing there.
CLF const kUntouched = reinterpret_cast<CLF>(0x5A5A);
constexpr const char* kHandleMessage = "Input handle does not point to a Varno classifier";

// Resolves a handle to the classifier object behind it and dereferences the result without a
// check, so it is only called on handles known to be classifiers; the tests use it to read fields
// that no export returns.
CVarnoClassifier& Object(CLF h) { return *zlbBase::query_object<CVarnoClassifier>(h); }
// The static_cast is unchecked, so the caller must know that node i really is a branch node.
const CBranchNode& Branch(CLF h, size_t i) { return static_cast<const CBranchNode&>(*Object(h).nodes[i]); }

// The edges come back in the order left, top, right, bottom; if the call fails, the EXPECT records
// it and the zeros the variables start with are returned.
std::vector<int32_t> Extent(CLF h) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    EXPECT_EQ(GetCLFExtent(h, &l, &t, &r, &b), 1);
    return {l, t, r, b};
}

// The matrix is passed row by row as {a11, a12, a21, a22}, so (0, -1, 1, 0) maps (x, y) to (-y,
// x), as the rotation test shows; a failing call is recorded and the returned handle holds
// whatever CLFTransform left in it.
ClfHandle Transformed(CLF source, double a11, double a12, double a21, double a22) {
    const double m[4] = {a11, a12, a21, a22};
    ClfHandle out;
    EXPECT_EQ(CLFTransform(source, m, out.out()), 1);
    return out;
}

// A classifier of no classes: a branch that leads back to itself.
ClassifierBody NoClassesBody() {
    ClassifierBody b;
    b.nodes = {BodyNode::Branch(0, -1, 1, 0, -1, 0)};
    b.baseExtent[0] = b.extent[0] = -1;
    b.baseExtent[2] = b.extent[2] = 1;
    return b;
}

TEST(DuplicateCLF, CopyIsTheSameBodyAndIndependent) {
    ClassifierBody body = SampleBody();
    body.comment = "copy me";
    ClfHandle source = LoadBody(body);
    ClfHandle copy;
    ASSERT_EQ(DuplicateCLF(source, copy.out()), 1);
    // A distinct handle value rules out a duplicate that merely hands back the source.
    ASSERT_NE(copy.get(), source.get());
    EXPECT_EQ(IsCLF(copy), 1);
    EXPECT_TRUE(SameBytes(SaveBlock(copy), body.Block()));

    // Both changes go to the copy; saving the source afterwards must still give the body's own
    // bytes.
    ASSERT_EQ(SetCLFTrigger(copy, 99), 1);
    ASSERT_EQ(SetCLFModelData(copy, 0, "changed", 1, 1), 1);
    EXPECT_TRUE(SameBytes(SaveBlock(source), body.Block()));
    // Assigning an empty handle releases the source, so the call below shows that the copy does
    // not depend on it.
    source = ClfHandle();
    EXPECT_EQ(NumCLFModels(copy), 2);  // lives on its own
}

TEST(DuplicateCLF, KeepsTheLegacyFlagAndDropsTheCallbackFields) {
    ClassifierBody body = SampleBody();
    body.isOld = true;
    ClfHandle source = LoadBody(body);
    // Fills bytes 24 up to 407 of the source's learning parameters with 0x22, so any of them
    // carried into the copy would show as nonzero there.
    std::memset(Object(source).learningParameters + 24, 0x22, 408 - 24);
    ClfHandle copy;
    ASSERT_EQ(DuplicateCLF(source, copy.out()), 1);
    EXPECT_EQ(IsOldCLF(copy), 1);
    for (size_t i = 24; i < 408; ++i) ASSERT_EQ(Object(copy).learningParameters[i], 0) << i;
    // Byte 0 lies outside the filled range and keeps its value 2 in the copy.
    EXPECT_EQ(Object(copy).learningParameters[0], 2);
}

TEST(DuplicateCLF, InvalidHandleGivesZeroWithoutReport) {
    TestImage image(4, 4);
    // A marker error is planted first; it is still the last error after the three refused calls,
    // so DuplicateCLF reports nothing for a bad handle, while a null output pointer is reported,
    // as the ClassifierCopies test below shows.
    ReportError(0x1234, "mark", "mark");
    CLF out = kUntouched;
    EXPECT_EQ(DuplicateCLF(nullptr, &out), 0);
    EXPECT_EQ(DuplicateCLF(image.get(), &out), 0);
    EXPECT_EQ(DuplicateCLF(reinterpret_cast<CLF>(0x1000), &out), 0);
    EXPECT_TRUE(HasLastError(0x1234, "mark", "mark"));
    EXPECT_EQ(out, kUntouched);
}

TEST(CLFTransform, IdentityKeepsFeaturesAndSetsTheDefaultSystem) {
    ClassifierBody body = SampleBody();
    const double cs[6] = {4.0, -2.0, 0.0, 1.0, -1.0, 0.0};
    std::copy(cs, cs + 6, body.coordinateSystem);
    ClfHandle source = LoadBody(body);
    // The source's own coordinate system {4, -2, 0, 1, -1, 0} is not carried over: the copy saves
    // as the same body with the coordinate system {0, 0, 1, 0, 0, 1} and no other byte changed.
    ClfHandle copy = Transformed(source, 1, 0, 0, 1);
    ASSERT_TRUE(copy.get());
    ClassifierBody expected = body;
    const double identity[6] = {0, 0, 1, 0, 0, 1};
    std::copy(identity, identity + 6, expected.coordinateSystem);
    EXPECT_TRUE(SameBytes(SaveBlock(copy), expected.Block()));
    EXPECT_TRUE(SameBytes(SaveBlock(source), body.Block()));
}

TEST(CLFTransform, ScalingByTwoMapsOffsetsExtentAndAdvances) {
    ClfHandle source = LoadBody(GeometryBody());
    ClfHandle copy = Transformed(source, 2, 0, 0, 2);
    ASSERT_TRUE(copy.get());
    const CBranchNode& b = Branch(copy, 0);
    // GeometryBody's branch offset (3, 1) doubles to (6, 2) in both the base and the current
    // point, and (-2, -3) doubles to (-4, -6).
    EXPECT_EQ((std::vector<int32_t>{b.baseP0.x, b.baseP0.y, b.p0.x, b.p0.y}), (std::vector<int32_t>{6, 2, 6, 2}));
    EXPECT_EQ((std::vector<int32_t>{b.baseP1.x, b.baseP1.y}), (std::vector<int32_t>{-4, -6}));
    const auto& d = *Object(copy).descriptors[0];
    EXPECT_EQ((std::vector<int32_t>{d.basePairs[0].x0, d.basePairs[0].y0, d.pairs[0].x0, d.pairs[0].y0}),
              (std::vector<int32_t>{6, 2, 6, 2}));
    // g0 is not a coordinate and stays 100 after scaling.
    EXPECT_EQ(d.pairs[0].g0, 100);
    // The extent (-2, -3, 4, 5) doubles to (-4, -6, 8, 10), both through the export and in the
    // object's own field, and the first class's advance (4, 2) doubles to (8, 4).
    EXPECT_EQ(Extent(copy), (std::vector<int32_t>{-4, -6, 8, 10}));
    EXPECT_EQ(Object(copy).extent.maxY, 10);
    const char* name = nullptr;
    int32_t ax = 0, ay = 0;
    ASSERT_EQ(GetCLFModelData(copy, 0, &name, &ax, &ay), 1);
    EXPECT_EQ(ax, 8);
    EXPECT_EQ(ay, 4);
    EXPECT_TRUE(SameBytes(SaveBlock(source), GeometryBody().Block()));
    // The result is the copy's own frame: a second transformation composes.
    ClfHandle twice = Transformed(copy, 2, 0, 0, 2);
    // 12 is 3 doubled twice: the first copy's base point is 6, so the second transform starts from
    // the copy and not from the body.
    EXPECT_EQ(Branch(twice, 0).baseP0.x, 12);
    EXPECT_EQ(Extent(twice), (std::vector<int32_t>{-8, -12, 16, 20}));
}

TEST(CLFTransform, HalvingTruncatesOffsetsTowardZeroAndRoundsTheExtent) {
    ClfHandle copy = Transformed(LoadBody(GeometryBody()), 0.5, 0, 0, 0.5);
    ASSERT_TRUE(copy.get());
    const CBranchNode& b = Branch(copy, 0);
    // Base offsets are truncated toward zero: (3, 1) halves to (1.5, 0.5) and becomes (1, 0), and
    // (-2, -3) halves to (-1, -1.5) and becomes (-1, -1).
    EXPECT_EQ((std::vector<int32_t>{b.baseP0.x, b.baseP0.y}), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ((std::vector<int32_t>{b.baseP1.x, b.baseP1.y}), (std::vector<int32_t>{-1, -1}));
    // (-1, -1.5, 2, 2.5) rounded half away from zero.
    EXPECT_EQ(Extent(copy), (std::vector<int32_t>{-1, -2, 2, 3}));
}

TEST(CLFTransform, RotationMapsTheExtentToItsBoundingBox) {
    ClfHandle copy = Transformed(LoadBody(GeometryBody()), 0, -1, 1, 0);
    ASSERT_TRUE(copy.get());
    // (x, y) -> (-y, x): (3, 1) -> (-1, 3); the box (-2, -3, 4, 5) -> (-5, -2, 3, 4).
    EXPECT_EQ((std::vector<int32_t>{Branch(copy, 0).p0.x, Branch(copy, 0).p0.y}), (std::vector<int32_t>{-1, 3}));
    // The box follows from the edge ranges: x' = -y with y in [-3, 5] spans [-5, 3], and y' = x
    // with x in [-2, 4] spans [-2, 4].
    EXPECT_EQ(Extent(copy), (std::vector<int32_t>{-5, -2, 3, 4}));
}

TEST(CLFTransform, UnusableMatricesAreRefused) {
    ClfHandle source = LoadBody(GeometryBody());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Large finite entries such as 3e6 and -1e300 are refused along with NaN and infinity; only
    // the error code and the function name are checked, and the source's bytes stay as loaded.
    const double cases[][4] = {{nan, 0, 0, 1}, {1, std::numeric_limits<double>::infinity(), 0, 1},
                               {3e6, 0, 0, 1}, {1, 0, 0, -1e300}};
    for (const auto& m : cases) {
        CLF out = kUntouched;
        EXPECT_EQ(CLFTransform(source, m, &out), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "CLFTransform"));
        EXPECT_EQ(out, kUntouched);
    }
    CLF out = kUntouched;
    EXPECT_EQ(CLFTransform(source, nullptr, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "CLFTransform"));
    EXPECT_EQ(out, kUntouched);
    EXPECT_TRUE(SameBytes(SaveBlock(source), GeometryBody().Block()));
}

TEST(CLFSetGlobalAdvance, EveryClassOfTheCopyGetsTheAdvance) {
    ClfHandle source = LoadBody(SampleBody());
    ClfHandle copy;
    ASSERT_EQ(CLFSetGlobalAdvance(source, 7, -3, copy.out()), 1);
    // The sample body has two classes, as NumCLFModels confirms in the first test; both must carry
    // the new advance, through the export and in the descriptor field.
    for (int32_t i = 0; i < 2; ++i) {
        const char* name = nullptr;
        int32_t ax = 0, ay = 0;
        ASSERT_EQ(GetCLFModelData(copy, i, &name, &ax, &ay), 1);
        EXPECT_EQ(ax, 7);
        EXPECT_EQ(ay, -3);
        EXPECT_EQ(Object(copy).descriptors[i]->advance.x, 7);
        EXPECT_EQ(Object(copy).descriptors[i]->advance.y, -3);
    }
    EXPECT_TRUE(SameBytes(SaveBlock(source), SampleBody().Block()));
}

TEST(CLFSetGlobalAdvance, ClassifierWithoutClassesGivesAnUnchangedCopy) {
    // The body must load at all for the copy below to show anything.
    ClfHandle source = LoadBody(NoClassesBody());
    ASSERT_TRUE(source.get());
    ClfHandle copy;
    // With no classes there is nothing to set, yet the call still succeeds and returns a copy
    // whose bytes equal the body's.
    ASSERT_EQ(CLFSetGlobalAdvance(source, 5, 5, copy.out()), 1);
    EXPECT_EQ(NumCLFModels(copy), 0);
    EXPECT_TRUE(SameBytes(SaveBlock(copy), NoClassesBody().Block()));
}

TEST(ClassifierCopies, InvalidSourcesReportTheHandle) {
    CLF out = kUntouched;
    const double identity[4] = {1, 0, 0, 1};
    // A null source gets the handle message from CLFTransform and CLFSetGlobalAdvance, unlike
    // DuplicateCLF, which stays silent; a null output pointer on a valid source is refused by all
    // three, DuplicateCLF included.
    EXPECT_EQ(CLFTransform(nullptr, identity, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kHandleMessage, "CLFTransform"));
    EXPECT_EQ(CLFSetGlobalAdvance(nullptr, 1, 1, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kHandleMessage, "CLFSetGlobalAdvance"));
    EXPECT_EQ(out, kUntouched);
    ClfHandle source = LoadBody(SampleBody());
    EXPECT_EQ(DuplicateCLF(source, nullptr), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "DuplicateCLF"));
    EXPECT_EQ(CLFTransform(source, identity, nullptr), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "CLFTransform"));
    EXPECT_EQ(CLFSetGlobalAdvance(source, 1, 1, nullptr), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "CLFSetGlobalAdvance"));
}

}  // namespace
