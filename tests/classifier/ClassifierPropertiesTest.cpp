// The classifier's search parameters, texts, learning parameters, extent and classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "frame/Object.h"
#include "classifier/VarnoClassifier.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using namespace testsupport;
using Varno::Search::CVarnoClassifier;

namespace {

// The exact message that all four model-data functions must leave as the last error when an index
// falls outside [0, count); with two classes, index 2 is already refused.
constexpr const char* kModelIndex = "The model index provided was outside the valid range of [0..Count-1]";

// Reaches the classifier object behind a handle so that tests can read or overwrite internal
// fields such as learningParameters, extent and descriptors; the result is dereferenced, so the
// handle must refer to a CVarnoClassifier.
CVarnoClassifier& Object(CLF h) { return *zlbBase::query_object<CVarnoClassifier>(h); }

// A new classifier, as learning starts it.
TEST(ClassifierDefaults, NewClassifierHoldsTheInitialValues) {
    // The classifier is made directly, without loading any body, so every getter below reports the
    // values a fresh object starts with.
    auto made = zlbBase::make_object<CVarnoClassifier>();
    CLF clf = made.handle();
    // The outputs start at -1 or 1, away from the expected zeros, so a getter that reported
    // success without writing its output would fail the checks.
    int32_t trigger = -1, type = -1, l = 1, t = 1, r = 1, b = 1;
    double threshold = -1;
    ASSERT_EQ(GetCLFTrigger(clf, &trigger), 1);
    ASSERT_EQ(GetCLFThreshold(clf, &threshold), 1);
    ASSERT_EQ(GetCLFQualityType(clf, &type), 1);
    EXPECT_EQ(trigger, 0);
    EXPECT_EQ(threshold, 0.0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(CLFComment(clf), nullptr);
    EXPECT_EQ(CLFCommentW(clf), nullptr);
    // The VTS name and creation date give placeholder text when nothing is stored, while the
    // comment gives null in both forms.
    EXPECT_STREQ(CLFVTSName(clf), "Unknown VTS");
    EXPECT_EQ(std::u16string(CLFCreationDateW(clf)), u"Unknown Date");
    EXPECT_EQ(NumCLFModels(clf), 0);
    EXPECT_EQ(IsOldCLF(clf), 0);
    ASSERT_EQ(GetCLFExtent(clf, &l, &t, &r, &b), 1);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{0, 0, 0, 0}));
    LearnParameters p;
    // Filling with 0xCD first means the memcmp against a value-initialised struct passes only if
    // GetCLFLCS wrote zero over every byte, reserved and callback fields included.
    std::memset(&p, 0xCD, sizeof p);
    ASSERT_EQ(GetCLFLCS(clf, &p), 1);
    const LearnParameters zero{};
    EXPECT_EQ(std::memcmp(&p, &zero, sizeof p), 0);
}

// SampleBody stores a trigger of 12. Refused values return 0, set VARNO_E_INVALIDARG under the
// function's name and leave 12 in place; accepted values run up to the int32 maximum, so there is
// no upper limit.
TEST(ClassifierParameters, TriggerMustBeAtLeastOne) {
    ClfHandle clf = LoadBody(SampleBody());
    int32_t trigger = 0;
    ASSERT_EQ(GetCLFTrigger(clf, &trigger), 1);
    EXPECT_EQ(trigger, 12);
    for (int32_t refused : {0, -1, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(SetCLFTrigger(clf, refused), 0) << refused;
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "SetCLFTrigger"));
    }
    ASSERT_EQ(GetCLFTrigger(clf, &trigger), 1);
    EXPECT_EQ(trigger, 12);
    for (int32_t accepted : {1, 255, std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(SetCLFTrigger(clf, accepted), 1);
        ASSERT_EQ(GetCLFTrigger(clf, &trigger), 1);
        EXPECT_EQ(trigger, accepted);
    }
}

// The refused values include the smallest negative denormal, NaN and negative infinity, so the
// check must reject anything below zero and anything that is not a number, not just plain
// negatives.
TEST(ClassifierParameters, ThresholdMustBeANumberNotBelowZero) {
    ClfHandle clf = LoadBody(SampleBody());
    ASSERT_EQ(SetCLFThreshold(clf, 0.3), 1);
    for (double refused : {-0.5, -std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(SetCLFThreshold(clf, refused), 0) << refused;
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "SetCLFThreshold"));
    }
    double threshold = -1;
    ASSERT_EQ(GetCLFThreshold(clf, &threshold), 1);
    EXPECT_EQ(threshold, 0.3);
    // -0.0 is accepted because it is not below zero; positive infinity is accepted too, because
    // only NaN and values below zero are refused.
    for (double accepted : {0.0, -0.0, 1.0, 1e9, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(SetCLFThreshold(clf, accepted), 1) << accepted;
        ASSERT_EQ(GetCLFThreshold(clf, &threshold), 1);
        EXPECT_EQ(threshold, accepted);
    }
}

// SampleBody stores quality type 0. The value 256 is in the refused list because truncating it to
// a byte gives 0, which a check done after narrowing would wrongly accept.
TEST(ClassifierParameters, QualityTypeIsZeroOrOne) {
    ClfHandle clf = LoadBody(SampleBody());
    int32_t type = -1;
    ASSERT_EQ(GetCLFQualityType(clf, &type), 1);
    EXPECT_EQ(type, 0);
    ASSERT_EQ(SetCLFQualityType(clf, 1), 1);
    for (int32_t refused : {2, -1, 256}) {
        EXPECT_EQ(SetCLFQualityType(clf, refused), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "SetCLFQualityType"));
    }
    ASSERT_EQ(GetCLFQualityType(clf, &type), 1);
    EXPECT_EQ(type, 1);
    ASSERT_EQ(SetCLFQualityType(clf, 0), 1);
    ASSERT_EQ(GetCLFQualityType(clf, &type), 1);
    EXPECT_EQ(type, 0);
}

TEST(ClassifierParameters, ValuesAreCheckedBeforeTheHandle) {
    // A refused value is reported by code, even without a classifier.
    EXPECT_EQ(SetCLFTrigger(nullptr, 0), 0);
    // Here the message must also be the standard text of the code, which shows the value check
    // fails before the null handle is looked at.
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, ErrorCodeText(VARNO_E_INVALIDARG), "SetCLFTrigger"));
    EXPECT_EQ(SetCLFThreshold(nullptr, -1.0), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, ErrorCodeText(VARNO_E_INVALIDARG), "SetCLFThreshold"));
    EXPECT_EQ(SetCLFQualityType(nullptr, 2), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, ErrorCodeText(VARNO_E_INVALIDARG), "SetCLFQualityType"));
}

// The saved block must equal SampleBody's block with only the three changed fields edited, so the
// setters change nothing else in the body.
TEST(ClassifierParameters, ChangedParametersAreWrittenWithTheBody) {
    ClfHandle clf = LoadBody(SampleBody());
    ASSERT_EQ(SetCLFTrigger(clf, 30), 1);
    ASSERT_EQ(SetCLFThreshold(clf, 0.625), 1);
    ASSERT_EQ(SetCLFQualityType(clf, 1), 1);
    ClassifierBody expected = SampleBody();
    expected.trigger = 30;
    expected.SetThreshold(0.625);
    expected.qualityType = 1;
    EXPECT_TRUE(SameBytes(SaveBlock(clf), expected.Block()));
}

// SampleBody has no comment, a VTS name and a creation date; each narrow getter and its wide
// counterpart give the same text in two encodings.
TEST(ClassifierTexts, GettersGiveTheStoredFormsAndNullForNoText) {
    ClfHandle clf = LoadBody(SampleBody());
    EXPECT_EQ(CLFComment(clf), nullptr);
    EXPECT_EQ(CLFCommentW(clf), nullptr);
    EXPECT_STREQ(CLFVTSName(clf), "letters");
    EXPECT_EQ(std::u16string(CLFVTSNameW(clf)), u"letters");
    EXPECT_STREQ(CLFCreationDate(clf), "13.12.26 10:11:12");
    EXPECT_EQ(std::u16string(CLFCreationDateW(clf)), u"13.12.26 10:11:12");

    // The narrow setter takes UTF-8, which the wide getter hands back converted to UTF-16.
    ASSERT_EQ(SetCLFComment(clf, "Gr\xC3\xBC\xC3\x9F" "e"), 1);
    EXPECT_STREQ(CLFComment(clf), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(std::u16string(CLFCommentW(clf)), u"Grüße");
    // The wide setter is converted the other way, and the narrow getter then returns the UTF-8
    // encoding of the same text.
    ASSERT_EQ(SetCLFCommentW(clf, u"日本 €"), 1);
    EXPECT_STREQ(CLFComment(clf), "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\xAC");
    EXPECT_EQ(std::u16string(CLFCommentW(clf)), u"日本 €");
    // Narrow text that is not UTF-8 is read as Windows-1252.
    ASSERT_EQ(SetCLFComment(clf, "\xE4\x80"), 1);
    EXPECT_EQ(std::u16string(CLFCommentW(clf)), u"ä€");
    // A null text clears the comment, and both getters then return null rather than an empty
    // string.
    ASSERT_EQ(SetCLFComment(clf, nullptr), 1);
    EXPECT_EQ(CLFComment(clf), nullptr);
    ASSERT_EQ(SetCLFCommentW(clf, u"x"), 1);
    ASSERT_EQ(SetCLFCommentW(clf, nullptr), 1);
    EXPECT_EQ(CLFCommentW(clf), nullptr);
}

// A lone low surrogate (0xDC00) has no UTF-8 form, so each wide setter fails with
// VARNO_E_INVALIDARG. The comment stays "kept", and class 0 keeps its name "A" and advance 12.
TEST(ClassifierTexts, UnconvertibleTextChangesNothing) {
    ClfHandle clf = LoadBody(SampleBody());
    ASSERT_EQ(SetCLFComment(clf, "kept"), 1);
    const char16_t lone[] = {u'a', 0xDC00, 0};
    EXPECT_EQ(SetCLFCommentW(clf, lone), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "SetCLFCommentW"));
    EXPECT_STREQ(CLFComment(clf), "kept");
    EXPECT_EQ(SetCLFModelDataW(clf, 0, lone, 1, 1), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "SetCLFModelDataW"));
    const char* name = nullptr;
    int32_t ax = 0, ay = 0;
    ASSERT_EQ(GetCLFModelData(clf, 0, &name, &ax, &ay), 1);
    EXPECT_STREQ(name, "A");
    EXPECT_EQ(ax, 12);
}

// The comment set through the wide setter is part of the saved block and comes back after the
// block is reloaded.
TEST(ClassifierTexts, CommentTravelsWithTheBody) {
    ClfHandle clf = LoadBody(SampleBody());
    ASSERT_EQ(SetCLFCommentW(clf, u"Kommentar ä"), 1);
    ClfHandle copy = LoadBlock(SaveBlock(clf));
    ASSERT_TRUE(copy.get());
    EXPECT_EQ(std::u16string(CLFCommentW(copy)), u"Kommentar ä");
}

// The 0xCD fill exposes any field GetCLFLCS leaves unwritten; the values checked below are those
// stored in SampleBody.
TEST(ClassifierLearningParameters, StoredFieldsAndNullCallbacks) {
    ClfHandle clf = LoadBody(SampleBody());
    LearnParameters p;
    std::memset(&p, 0xCD, sizeof p);
    ASSERT_EQ(GetCLFLCS(clf, &p), 1);
    EXPECT_EQ(p.PositionTolerance, 2);
    EXPECT_EQ(p.SearchDensity, 500);
    EXPECT_EQ(p.Trigger, 12);
    EXPECT_EQ(p.MaxEnsembleSize, 5);
    EXPECT_EQ(p.MaxExitAttachments, 3);
    EXPECT_EQ(p.FeaturesPerClass, 20);
    for (uint8_t b : p.Reserved) ASSERT_EQ(b, 0);
    EXPECT_EQ(p.CallbackContext, nullptr);
    EXPECT_EQ(p.ProgressCallback, nullptr);

    // A classifier that holds callback fields (a learnt one) hands them out as null.
    CVarnoClassifier& c = Object(clf);
    // This writes 0x11 over 384 bytes of the classifier's own stored block, starting at offset 24,
    // which covers the reserved and callback fields.
    std::memset(c.learningParameters + 24, 0x11, 408 - 24);
    ASSERT_EQ(GetCLFLCS(clf, &p), 1);
    // The reserved bytes are handed out as stored, but the callback fields in the copy are still
    // null.
    EXPECT_EQ(p.Reserved[0], 0x11);
    EXPECT_EQ(p.Reserved[367], 0x11);
    EXPECT_EQ(p.CallbackContext, nullptr);
    EXPECT_EQ(p.ProgressCallback, nullptr);
    // The stored byte at offset 400 is still 0x11, so the nulling happens only in the copy given
    // to the caller.
    EXPECT_EQ(c.learningParameters[400], 0x11);  // the classifier keeps its own
}

// GeometryBody stores the base extent (-2, -3, 4, 5).
TEST(ClassifierExtent, IsTheBaseExtent) {
    ClfHandle clf = LoadBody(GeometryBody());
    int32_t l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(GetCLFExtent(clf, &l, &t, &r, &b), 1);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{-2, -3, 4, 5}));
    // The current frame of a search does not show.
    Object(clf).extent = {-9, -9, 9, 9};
    ASSERT_EQ(GetCLFExtent(clf, &l, &t, &r, &b), 1);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{-2, -3, 4, 5}));
}

// SampleBody holds two classes: "A" with advance (12, 0) and "B" with advance (9, 1), read here
// through the narrow and wide getters.
TEST(ClassifierModels, CountNamesAndAdvances) {
    ClfHandle clf = LoadBody(SampleBody());
    EXPECT_EQ(NumCLFModels(clf), 2);
    const char* name = nullptr;
    const char16_t* wname = nullptr;
    int32_t ax = 0, ay = 0;
    ASSERT_EQ(GetCLFModelData(clf, 0, &name, &ax, &ay), 1);
    EXPECT_STREQ(name, "A");
    EXPECT_EQ(ax, 12);
    EXPECT_EQ(ay, 0);
    ASSERT_EQ(GetCLFModelDataW(clf, 1, &wname, &ax, &ay), 1);
    EXPECT_EQ(std::u16string(wname), u"B");
    EXPECT_EQ(ax, 9);
    EXPECT_EQ(ay, 1);
}

TEST(ClassifierModels, IndexOutsideTheClassesIsRefusedAndOutputsStay) {
    ClfHandle clf = LoadBody(SampleBody());
    // The index 2 equals the count; -1 and both int32 limits check for sign and overflow handling
    // in the range test.
    for (int32_t index : {2, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        // The outputs are reset on each pass so that a write by any of the four refused calls
        // would show.
        const char* name = "untouched";
        const char16_t* wname = u"untouched";
        int32_t ax = 77, ay = 88;
        EXPECT_EQ(GetCLFModelData(clf, index, &name, &ax, &ay), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kModelIndex, "GetCLFModelData"));
        EXPECT_EQ(GetCLFModelDataW(clf, index, &wname, &ax, &ay), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kModelIndex, "GetCLFModelDataW"));
        EXPECT_EQ(SetCLFModelData(clf, index, "n", 1, 2), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kModelIndex, "SetCLFModelData"));
        EXPECT_EQ(SetCLFModelDataW(clf, index, u"n", 1, 2), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kModelIndex, "SetCLFModelDataW"));
        EXPECT_STREQ(name, "untouched");
        EXPECT_EQ(std::u16string(wname), u"untouched");
        EXPECT_EQ(ax, 77);
        EXPECT_EQ(ay, 88);
    }
    // The saved block is byte-identical to SampleBody, so none of the refused setters changed
    // anything.
    EXPECT_TRUE(SameBytes(SaveBlock(clf), SampleBody().Block()));
}

TEST(ClassifierModels, SetChangesNameAndBaseAdvanceOnly) {
    ClassifierBody one = TinyBody();
    // The base advance and the current advance of class 0 are both set to 3, so a later change to
    // the base advance alone can be told apart.
    one.descriptors[0].baseAdvanceX = one.descriptors[0].advanceX = 3;
    ClfHandle clf = LoadBody(one);
    // The setter replaces the name and the base advance (5, -6), and the getters then report
    // exactly these values.
    ASSERT_EQ(SetCLFModelData(clf, 0, "\xC3\x84h", 5, -6), 1);
    const char* name = nullptr;
    const char16_t* wname = nullptr;
    int32_t ax = 0, ay = 0;
    ASSERT_EQ(GetCLFModelData(clf, 0, &name, &ax, &ay), 1);
    EXPECT_STREQ(name, "\xC3\x84h");
    EXPECT_EQ(ax, 5);
    EXPECT_EQ(ay, -6);
    ASSERT_EQ(GetCLFModelDataW(clf, 0, &wname, &ax, &ay), 1);
    EXPECT_EQ(std::u16string(wname), u"Äh");
    // The current frame follows at the next transformation.
    EXPECT_EQ(Object(clf).descriptors[0]->advance.x, 3);
    EXPECT_EQ(Object(clf).descriptors[0]->advance.y, 0);

    // The wide setter stores text that the narrow getter returns as UTF-8, and it replaces the
    // advance as well.
    ASSERT_EQ(SetCLFModelDataW(clf, 0, u"€", 1, 2), 1);
    ASSERT_EQ(GetCLFModelData(clf, 0, &name, &ax, &ay), 1);
    EXPECT_STREQ(name, "\xE2\x82\xAC");
    EXPECT_EQ(ax, 1);
    // A null name is accepted, and both getters then hand out null.
    ASSERT_EQ(SetCLFModelData(clf, 0, nullptr, 0, 0), 1);
    ASSERT_EQ(GetCLFModelData(clf, 0, &name, &ax, &ay), 1);
    EXPECT_EQ(name, nullptr);
    ASSERT_EQ(GetCLFModelDataW(clf, 0, &wname, &ax, &ay), 1);
    EXPECT_EQ(wname, nullptr);
}

}  // namespace
