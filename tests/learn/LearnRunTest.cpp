// Learning runs through the exports: what a learnt classifier finds, the progress callback and its
// cancellation, the stored parameters, texts, the training set left as it was, file round trips
// and the refusals.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LearnFixture.h"
#include "frame/Exceptions.h"
#include "frame/Object.h"
#include "learn/LearnCLF.h"
#include "support/ClassifierBodies.h"

using namespace learntest;
using testsupport::ClfHandle;
using testsupport::HasLastError;

namespace {

// Three lines of five characters. BuildSet shifts the odd line "BCABC" one pixel to the right, so
// the set holds both the exact and a shifted position of each glyph.
const std::vector<std::string> kLines = {"ABCAB", "BCABC", "CABCA"};

// The parameters are taken by value so that their address can be handed to the export without
// touching the caller's copy. EXPECT rather than ASSERT lets a failed run return an empty handle;
// callers that depend on the result check clf.get() or a later ASSERT.
ClfHandle Learn(VTS set, LearnParameters p = Parameters(), const char* name = "glyphs") {
    ClfHandle clf;
    EXPECT_EQ(LearnCLFFromVTS(set, name, &p, clf.out()), 1) << GetLastErrorMessage();
    return clf;
}

// Arguments of one progress callback, kept in call order for later checks.
struct Call {
    VTSINSTANCE instance;
    int32_t count, correct, processed;
};
// Callback answers 1 ("stop") only on the call whose zero-based index equals stopAt. With the
// default -1 it never stops; with stopAt 5 the sixth call returns 1, so calls.size() ends at 6.
struct Recorder {
    std::vector<Call> calls;
    int stopAt = -1;  // index of the call that answers "stop"
    static int Callback(void* ctx, VTSINSTANCE inst, int32_t count, int32_t correct, int32_t processed) {
        auto* r = static_cast<Recorder*>(ctx);
        r->calls.push_back({inst, count, correct, processed});
        return static_cast<int>(r->calls.size()) - 1 == r->stopAt ? 1 : 0;
    }
};

}  // namespace

// The read texts put the glyphs in orders absent from the training lines ("CC", "AA" and "BB"
// never occur there), so a correct read depends on classifying each glyph rather than on learnt
// neighbours.
TEST(LearnRun, FindsEveryTrainingCharacterAndReadsTheLines) {
    SetHandle set(BuildSet(kLines));
    ASSERT_EQ(NumVTSInstances(set), 15);
    ClfHandle clf = Learn(set);
    ASSERT_TRUE(clf.get());
    EXPECT_EQ(NumCLFModels(clf), 3);
    for (const std::string& text : {std::string("ABCCBA"), std::string("CCAABB")}) {
        testsupport::TestImage img = LineImage(text);
        // The start area is a 5x5 box around the first character's centre. The next area is an
        // offset box of the same size that is searched after each advance.
        const ZLCArea start = MakeRectArea(kFirstX - 2, kLineY - 2, kFirstX + 2, kLineY + 2);
        const ZLCArea next = MakeRectArea(-2, -2, 2, 2);
        char token[16] = {};
        int32_t length = -1;
        // A maximum of 15 characters leaves room in token[16] for the terminating zero.
        ASSERT_EQ(ReadToken(clf, img, 0, 1000, &start, &next, 15, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, &length, token),
                  1);
        EXPECT_EQ(std::string(token), text);
        EXPECT_EQ(length, static_cast<int32_t>(text.size()));
    }
}

// The query line is shifted one pixel (dx 1), so neither classifier sees exactly the training
// positions.
TEST(LearnRun, WrittenAndReadClassifierSearchesAlike) {
    SetHandle set(BuildSet(kLines));
    ClfHandle clf = Learn(set);
    testsupport::TempPath path("learnt.clf");
    ASSERT_EQ(WriteCLFFile(clf, path.c_str()), 1);
    ClfHandle back;
    ASSERT_EQ(LoadCLFFile(path.c_str(), back.out()), 1);
    testsupport::TestImage img = LineImage("BACCAB", 1);
    ZLCArea all{};
    FullImageArea(img, &all);
    // Both quality types are set on the original and on the read-back classifier before each pair
    // of searches, so every comparison uses the same setting.
    for (int32_t quality : {0, 1}) {
        SetCLFQualityType(clf, quality);
        SetCLFQualityType(back, quality);
        RESULTS a = nullptr, b = nullptr;
        ASSERT_EQ(SearchAll(clf, img, 0, 1000, &all, 1, 100, &a), 1);
        ASSERT_EQ(SearchAll(back, img, 0, 1000, &all, 1, 100, &b), 1);
        ASSERT_EQ(SearchResultsCount(a), SearchResultsCount(b));
        EXPECT_GT(SearchResultsCount(a), 0);
        for (int32_t i = 0; i < SearchResultsCount(a); ++i) {
            double qa, xa, ya, axa, aya, qb, xb, yb, axb, ayb;
            const char *na = nullptr, *nb = nullptr;
            SearchResult(a, i, &qa, &xa, &ya, &axa, &aya, &na, nullptr);
            SearchResult(b, i, &qb, &xb, &yb, &axb, &ayb, &nb, nullptr);
            EXPECT_EQ(qa, qb);
            EXPECT_EQ(xa, xb);
            EXPECT_EQ(ya, yb);
            EXPECT_EQ(axa, axb);
            EXPECT_STREQ(na, nb);
        }
        ReleaseResults(&a);
        ReleaseResults(&b);
    }
}

// Per the assertions, a non-null instance marks a call for an instance that had to be learnt,
// whose processed count excludes it. A null instance marks one found correctly, already counted in
// processed and in correct. For example the calls learnt, found, learnt report processed 0, 2, 2
// and correct 0, 1, 1.
TEST(LearnRun, CallbackIsCalledOncePerInstance) {
    SetHandle set(BuildSet(kLines));
    Recorder rec;
    LearnParameters p = Parameters();
    p.CallbackContext = &rec;
    p.ProgressCallback = &Recorder::Callback;
    ClfHandle clf = Learn(set, p);
    ASSERT_EQ(rec.calls.size(), 15u);
    int32_t correct = 0;
    for (size_t i = 0; i < rec.calls.size(); ++i) {
        const Call& c = rec.calls[i];
        EXPECT_EQ(c.count, 15);
        if (c.instance) {
            EXPECT_EQ(c.processed, static_cast<int32_t>(i));
        } else {
            ++correct;
            EXPECT_EQ(c.processed, static_cast<int32_t>(i) + 1);
        }
        EXPECT_EQ(c.correct, correct);
    }
    EXPECT_NE(rec.calls[0].instance, nullptr);  // the first instance is always learnt
    EXPECT_GT(correct, 0);                      // and later ones are found without learning
}

// Stopping on the very first call (0) and on a later one (5) are both covered. The call count
// stopAt + 1 shows that no callback follows the one that said stop.
TEST(LearnRun, CallbackStopsTheRun) {
    SetHandle set(BuildSet(kLines));
    for (int stopAt : {0, 5}) {
        Recorder rec;
        rec.stopAt = stopAt;
        LearnParameters p = Parameters();
        p.CallbackContext = &rec;
        p.ProgressCallback = &Recorder::Callback;
        // The non-null sentinel shows that a cancelled run leaves the output handle as it was
        // rather than clearing it.
        CLF out = reinterpret_cast<CLF>(0x1234);
        ClearLastError();
        EXPECT_EQ(LearnCLFFromVTS(set, "x", &p, &out), 0);
        EXPECT_EQ(out, reinterpret_cast<CLF>(0x1234));
        EXPECT_EQ(rec.calls.size(), static_cast<size_t>(stopAt) + 1);
        // A cancel is told apart from a failure by its message.
        EXPECT_TRUE(HasLastError(VARNO_E_FAIL, "Learning cancelled by the progress callback", "LearnCLFFromVTS"));
    }
}

// The request of 80 is read back as 50, the same fifty pairs per class that the pair blocks in
// PairCountCopyOffsets hold. Trigger and PositionTolerance come back unchanged.
TEST(LearnRun, StoresParametersNamesAndDate) {
    SetHandle set(BuildSet(kLines));
    LearnParameters p = Parameters();
    p.FeaturesPerClass = 80;
    ClfHandle clf = Learn(set, p, "my set");
    LearnParameters stored{};
    ASSERT_EQ(GetCLFLCS(clf, &stored), 1);
    EXPECT_EQ(stored.FeaturesPerClass, 50);
    EXPECT_EQ(stored.Trigger, p.Trigger);
    EXPECT_EQ(stored.PositionTolerance, p.PositionTolerance);
    int32_t trigger = 0;
    GetCLFTrigger(clf, &trigger);
    EXPECT_EQ(trigger, p.Trigger);
    EXPECT_STREQ(CLFVTSName(clf), "my set");
    // "dd.mm.yy hh:mm:ss"
    const std::string date = CLFCreationDate(clf);
    const std::string shape = "00.00.00 00:00:00";
    ASSERT_EQ(date.size(), shape.size()) << date;
    // Each '0' in the shape must be a digit in the date; every other position must be the same
    // separator character.
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == '0' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == shape[i]) << date;
    // An empty name and a null name both fall back to the same default text.
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        ClfHandle unnamed = Learn(set, Parameters(), name);
        EXPECT_STREQ(CLFVTSName(unnamed), "Unknown VTS");
    }
    ClfHandle wide;
    LearnParameters q = Parameters();
    // The wide export keeps a non-ASCII character, read back unchanged through the wide name
    // accessor.
    ASSERT_EQ(LearnCLFFromVTSW(set, u"w\u00e4hlt", &q, wide.out()), 1);
    EXPECT_EQ(std::u16string(CLFVTSNameW(wide)), u"w\u00e4hlt");
}

// Distinct, non-zero origins (1.5 * i, -2) are set before learning, so any reset or shift made by
// the run shows up as an exact mismatch afterwards.
TEST(LearnRun, LeavesTheTrainingImagesOriginsAsTheyWere) {
    SetHandle set(BuildSet(kLines));
    std::vector<std::pair<double, double>> before;
    for (int32_t i = 0; i < NumVTSImages(set); ++i) {
        IMG img = GetImageFromImage(VTSImage(set, i));
        SetImageOrigin(img, 1.5 * i, -2.0);
        before.emplace_back(1.5 * i, -2.0);
    }
    ClfHandle clf = Learn(set);
    for (int32_t i = 0; i < NumVTSImages(set); ++i) {
        double x = 0, y = 0;
        GetImageOrigin(GetImageFromImage(VTSImage(set, i)), &x, &y);
        EXPECT_EQ(x, before[i].first);
        EXPECT_EQ(y, before[i].second);
    }
}

// CLearnCLF is used directly to reach modelDescriptors. With FeaturesPerClass 0 no class is
// completed: pairCountCopy stays 0 and only graph pairs, at most 50, remain. With the default
// parameters every class ends at exactly FeaturesPerClass pairs.
TEST(LearnRun, FeaturesPerClassZeroKeepsOnlyGraphPairs) {
    SetHandle set(BuildSet(kLines));
    LearnParameters p = Parameters();
    p.FeaturesPerClass = 0;
    auto learner = zlbBase::make_object<Varno::Learn::CLearnCLF>();
    ASSERT_TRUE(learner->Learn(set, Varno::DualString("x"), p));
    for (auto* d : learner->modelDescriptors) {
        EXPECT_EQ(d->pairCountCopy, 0);
        EXPECT_LE(d->pairCount, 50);
    }
    LearnParameters q = Parameters();
    auto completed = zlbBase::make_object<Varno::Learn::CLearnCLF>();
    ASSERT_TRUE(completed->Learn(set, Varno::DualString("x"), q));
    for (auto* d : completed->modelDescriptors) EXPECT_EQ(d->pairCount, q.FeaturesPerClass);
}

// The object throws a short learn_error, while the export returns 0, leaves out null and reports a
// longer message naming the limit and the class whose instance had no ensemble.
TEST(LearnRun, EmptyEnsembleFailsTheRun) {
    SetHandle set(BuildSet(kLines));
    LearnParameters p = Parameters();
    p.MaxEnsembleSize = 0;
    auto learner = zlbBase::make_object<Varno::Learn::CLearnCLF>();
    try {
        learner->Learn(set, Varno::DualString(""), p);
        ADD_FAILURE() << "no learn_error";
    } catch (const Varno::Exceptions::learn_error& e) {
        EXPECT_STREQ(e.what(), "Ensemble generation failed");
    }
    CLF out = nullptr;
    ClearLastError();
    EXPECT_EQ(LearnCLFFromVTS(set, "x", &p, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(HasLastError(VARNO_E_FAIL,
                             "Unable to learn a classifier: Ensemble generation failed: MaxEnsembleSize is 0: no "
                             "ensemble for an instance of class 'A'",
                             "LearnCLFFromVTS"));
}

// BuildSet({"A"}) makes only a model, yet removing instance 0 succeeds and leaves one model with
// no instances. Each set gets its own refusal text.
TEST(LearnRun, SetsWithoutModelsOrInstancesLearnNothing) {
    SetHandle empty(CreateVTS(2.0, 0.5));
    SetHandle noInstances(BuildSet({"A"}));
    ASSERT_EQ(RemoveVTSInstance(VTSInstance(noInstances, 0)), 1);
    ASSERT_EQ(NumVTSModels(noInstances), 1);
    ASSERT_EQ(NumVTSInstances(noInstances), 0);
    for (VTS set : {empty.h, noInstances.h}) {
        LearnParameters p = Parameters();
        CLF out = nullptr;
        ClearLastError();
        EXPECT_EQ(LearnCLFFromVTS(set, "x", &p, &out), 0);
        EXPECT_EQ(out, nullptr);
        const char* reason = set == empty.h ? "Unable to learn a classifier: the training set has no models"
                                            : "Unable to learn a classifier: the training set has no instances";
        EXPECT_TRUE(HasLastError(VARNO_E_FAIL, reason, "LearnCLFFromVTS"));
    }
}

TEST(LearnRun, RefusalsAreReported) {
    SetHandle set(BuildSet({"AB"}));
    ClfHandle notASet = testsupport::LoadBody(testsupport::TinyBody());
    LearnParameters p = Parameters();
    struct Case {
        VTS set;
        const LearnParameters* params;
        bool out;
        const char* message;  // null: the code's own text
    };
    const char* kBadSet = "Input handle does not point to a valid Varno training set";
    const Case cases[] = {
        {nullptr, &p, true, kBadSet},
        {notASet.get(), &p, true, kBadSet},
        {set.h, nullptr, true, nullptr},
        {set.h, &p, false, nullptr},
    };
    // Every case is tried through the narrow and the wide export. out must still be null after
    // both calls.
    for (const Case& c : cases) {
        CLF out = nullptr;
        EXPECT_EQ(LearnCLFFromVTS(c.set, "n", c.params, c.out ? &out : nullptr), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, c.message, "LearnCLFFromVTS"));
        EXPECT_EQ(LearnCLFFromVTSW(c.set, u"n", c.params, c.out ? &out : nullptr), 0);
        EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, c.message, "LearnCLFFromVTSW"));
        EXPECT_EQ(out, nullptr);
    }
}

namespace {

// Offsets of every class's first pair-count word in a block written in the current layout (names
// written as UTF-8).
std::vector<size_t> PairCountCopyOffsets(const std::vector<uint8_t>& block) {
    // Reads a little-endian 32-bit word starting at byte offset at.
    auto word = [&block](size_t at) {
        return static_cast<uint32_t>(block[at] | block[at + 1] << 8 | block[at + 2] << 16 |
                                     static_cast<uint32_t>(block[at + 3]) << 24);
    };
    std::vector<size_t> offsets;
    size_t at = 12;  // container version, reserved word, class count
    // For a one-letter name "A" the first class starts at 12 and moves to 20, then to 41 (4 + 1 +
    // 16), where the offset is recorded. The next class starts at 41 + 8 + 3200 + 32 = 3281.
    for (uint32_t k = 0, count = word(8); k < count; ++k) {
        at += 8;                    // empty string record, descriptor version
        at += 4 + word(at) + 16;    // the name, the two advances
        offsets.push_back(at);
        // Each pair takes 32 bytes, so each of the two fifty-pair blocks takes 1600.
        at += 8 + 2 * 50 * 32 + 32;  // both counts, both pair blocks, both vectors
    }
    return offsets;
}

}  // namespace

// A learnt classifier remembers in each class's first pair-count word how many pixel pairs came from
// the graph before the class was completed to FeaturesPerClass pairs. A reader keeps the second word
// only and sets both from it, so a classifier read back writes the completed count twice: its bytes
// differ from the first write in those words alone, and stay the same from then on.
TEST(LearnRun, ReadingBackChangesOnlyThePairCountCopies) {
    SetHandle set(BuildSet(kLines));
    const std::vector<uint8_t> learnt = testsupport::SaveBlock(Learn(set));
    ASSERT_FALSE(learnt.empty());
    // once is the learnt block read and written again, and twice repeats that from once. Equal
    // bytes for the two show that a second round trip changes nothing more.
    const std::vector<uint8_t> once = testsupport::SaveBlock(testsupport::LoadBlock(learnt));
    const std::vector<uint8_t> twice = testsupport::SaveBlock(testsupport::LoadBlock(once));
    EXPECT_TRUE(testsupport::SameBytes(twice, once));

    std::vector<uint8_t> expected = learnt;
    bool completed = false;
    for (size_t at : PairCountCopyOffsets(learnt)) {
        // A class counts as completed when its two count words differ byte for byte. expected then
        // takes the second word over the first, as a reader does.
        completed |= !std::equal(&learnt[at], &learnt[at + 4], &learnt[at + 4]);
        std::copy(&learnt[at + 4], &learnt[at + 8], &expected[at]);
    }
    // Without a class whose counts differ, once would equal learnt and the comparison below would
    // prove nothing.
    EXPECT_TRUE(completed) << "no class was completed: the case shows nothing";
    EXPECT_TRUE(testsupport::SameBytes(once, expected));
}

TEST(LearnRun, CopiesOfALearntClassifierSearchAlike) {
    SetHandle set(BuildSet(kLines));
    ClfHandle clf = Learn(set);
    ClfHandle copy;
    ASSERT_EQ(DuplicateCLF(clf, copy.out()), 1);
    // Releasing the original before the read makes the copy work without the learner's data.
    clf = ClfHandle();  // the copy lives on its own (it holds no model images of the learner)
    testsupport::TestImage img = LineImage("CAB");
    const ZLCArea start = MakeRectArea(kFirstX - 2, kLineY - 2, kFirstX + 2, kLineY + 2);
    const ZLCArea next = MakeRectArea(-2, -2, 2, 2);
    char token[8] = {};
    int32_t length = 0;
    // A maximum of 7 fits token[8] with its terminator.
    ASSERT_EQ(ReadToken(copy, img, 0, 1000, &start, &next, 7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &length, token), 1);
    EXPECT_STREQ(token, "CAB");
}

TEST(LearnRun, NameThatIsNotUtf16IsRefused) {
    SetHandle set(BuildSet({"AB"}));
    LearnParameters p = Parameters();
    // 0xD800 is a high surrogate followed directly by the terminator, with no low surrogate, so
    // the name is not valid UTF-16.
    const char16_t lone[] = {u'a', 0xD800, 0};
    CLF out = nullptr;
    EXPECT_EQ(LearnCLFFromVTSW(set, lone, &p, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "LearnCLFFromVTSW"));
    EXPECT_EQ(out, nullptr);
}
