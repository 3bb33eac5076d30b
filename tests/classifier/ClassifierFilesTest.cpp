// Classifier files and memory blocks: round trips, sizes, both string encodings, legacy files and
// every refused input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "classifier/VarnoClassifier.h"
#include "frame/Object.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

// The fixed text of a load failure; for a missing file, the path and the system's reason follow
// it, as the RefusedFiles test spells out.
constexpr const char* kLoadFailed =
    "Unable to load the classifier because file was not found or file format is invalid";
// Reported by MemoryToCLF for every block it refuses in these tests, whatever the damage.
constexpr const char* kStreamingFailed = "Streaming to or from memory failed";
constexpr const char* kHandleMessage = "Input handle does not point to a Varno classifier";
// A non-null value placed in an output slot; finding it unchanged after a refused call shows that
// nothing was handed out.
CLF const kUntouched = reinterpret_cast<CLF>(0x5A5A);


// The sample body with non-ASCII text in the comment and the training-set name, plus a creation
// date, so the encoding tests have texts whose narrow and UTF-8 forms differ.
ClassifierBody TextBody() {
    ClassifierBody b = SampleBody();
    b.comment = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";  // "Grüße €"
    b.trainingSetName = "Z\xC3\xA4hler";
    b.creationDate = "01.02.26 03:04:05";
    return b;
}

// ---- memory blocks -------------------------------------------------------------------------------

TEST(ClassifierMemory, BodyReadAndWrittenAgainGivesTheSameBytes) {
    // Each variant covers one part of the layout: the legacy flag, quality type 1 with its
    // threshold and a non-identity coordinate system, a descriptor in the version-0 layout, and a
    // visit counter and stamps that are written back as read rather than reset.
    ClassifierBody withLegacyFlag = SampleBody();
    withLegacyFlag.isOld = true;
    ClassifierBody correlation = GeometryBody();
    correlation.qualityType = 1;
    correlation.SetThreshold(0.75);
    correlation.coordinateSystem[0] = 3.5;
    correlation.coordinateSystem[3] = 0.25;
    ClassifierBody versionZero = SampleBody();
    versionZero.descriptors[1].version = 0;  // the version-0 layout: the name first, no vectors
    ClassifierBody staleStamps = SampleBody();  // a counter and stamps left by earlier searches
    staleStamps.visitCounter = 7;
    for (auto& n : staleStamps.nodes) n.visitStamp = 8;
    for (const ClassifierBody& body : {SampleBody(), GeometryBody(), TinyBody(), TextBody(), withLegacyFlag,
                                       correlation, versionZero, staleStamps}) {
        ClfHandle clf = LoadBody(body);
        ASSERT_TRUE(clf.get());
        EXPECT_TRUE(SameBytes(SaveBlock(clf), body.Block()));
    }
}

TEST(ClassifierMemory, WritingNormalisesWhatAReaderIgnores) {
    ClassifierBody body = SampleBody();
    // Each field set here is one the reader drops or replaces, so the saved block differs from the
    // body in exactly these places.
    body.reserved = 0xDEADBEEF;
    body.threshold = 0.9;  // the first copy; the second one is kept
    body.thresholdCopy = 0.4;
    body.descriptors[0].pairCountCopy = 0;  // both counts come from the second word
    body.visitCounter = 77;                  // kept as read: searches start their own count
    ClfHandle clf = LoadBody(body);
    ASSERT_TRUE(clf.get());
    double threshold = -1;
    ASSERT_EQ(GetCLFThreshold(clf, &threshold), 1);
    // The second threshold copy wins: 0.9 was in the first slot, 0.4 in the second, and 0.4 comes
    // back.
    EXPECT_EQ(threshold, 0.4);

    ClassifierBody expected = body;
    // Expected output: reserved written as 0, both threshold slots 0.4, and the zero count copy
    // written back as -1, while the visit counter of 77 is written unchanged.
    expected.reserved = 0;
    expected.SetThreshold(0.4);
    expected.descriptors[0].pairCountCopy = -1;
    EXPECT_TRUE(SameBytes(SaveBlock(clf), expected.Block()));
}

TEST(ClassifierMemory, NarrowTextsReadBackAndAreWrittenAsUtf8) {
    ClassifierBody narrow = TextBody();
    // With utf8 false the texts are stored in narrow form, yet the getters return the UTF-8
    // strings and saving gives TextBody's UTF-8 block, so loaded texts are converted rather than
    // kept as bytes.
    narrow.utf8 = false;
    ClfHandle clf = LoadBody(narrow);
    ASSERT_TRUE(clf.get());
    EXPECT_STREQ(CLFComment(clf), TextBody().comment.c_str());
    EXPECT_STREQ(CLFVTSName(clf), TextBody().trainingSetName.c_str());
    EXPECT_TRUE(SameBytes(SaveBlock(clf), TextBody().Block()));
}

TEST(ClassifierMemory, BlockStartsWithVersionOneAndTheVersionWordIsNotRead) {
    ClassifierBody body = SampleBody();
    // Block(word) puts the given word first; the memory reader takes 0, 2 and 0xFFFFFFFF alike,
    // while the file loader refuses 2 and 0xFFFFFFFF with a message of its own.
    for (uint32_t word : {0u, 2u, 0xFFFFFFFFu}) {
        ClfHandle clf = LoadBlock(body.Block(word));
        ASSERT_TRUE(clf.get()) << word;
        EXPECT_EQ(IsOldCLF(clf), 0);
        std::vector<uint8_t> saved = SaveBlock(clf);
        ASSERT_GE(saved.size(), 4u);
        // Whatever word was read, the saved block starts with 1 as a little-endian 32-bit word.
        EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
        EXPECT_EQ(saved, body.Block());
    }
}

TEST(ClassifierMemory, ExactBufferIsFilledCompletelyAndOneByteLessIsRefused) {
    ClfHandle clf = LoadBody(TextBody());
    const std::vector<uint8_t> expected = TextBody().Block();
    ASSERT_EQ(GetCLFSize(clf), static_cast<int64_t>(expected.size()));

    // Eight guard bytes of 0xAA past the exact size show whether the writer stays inside the size
    // it was given.
    std::vector<uint8_t> buffer(expected.size() + 8, 0xAA);
    ASSERT_EQ(CLFToMemory(clf, buffer.data(), expected.size()), 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + expected.size()), expected);
    EXPECT_EQ(buffer[expected.size()], 0xAA);  // nothing beyond the size given

    std::vector<uint8_t> shortBuffer(expected.size(), 0xAA);
    // One byte short is refused, and the buffer keeps all its 0xAA bytes, so nothing is written
    // before the size check fails.
    EXPECT_EQ(CLFToMemory(clf, shortBuffer.data(), expected.size() - 1), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_BUFFER, "Insufficient memory for operation", "CLFToMemory"));
    EXPECT_EQ(shortBuffer, std::vector<uint8_t>(expected.size(), 0xAA));
}

TEST(ClassifierMemory, EveryTruncatedBlockIsRefusedCleanly) {
    const std::vector<uint8_t> block = SampleBody().Block();
    // Every prefix length from one byte up to one byte short of the full block is tried; each must
    // be refused with the streaming error and leave the output slot alone.
    for (size_t n = 1; n < block.size(); ++n) {
        // Only the prefix is handed over, in a buffer of its own, so a read past it is caught.
        std::vector<uint8_t> prefix(block.begin(), block.begin() + static_cast<ptrdiff_t>(n));
        CLF out = kUntouched;
        ASSERT_EQ(MemoryToCLF(prefix.data(), static_cast<int32_t>(n), &out), 0) << n;
        ASSERT_EQ(out, kUntouched);
        ASSERT_TRUE(HasLastError(VARNO_E_FAIL, kStreamingFailed, "MemoryToCLF")) << n;
    }
}

// Offsets in the block of the tiny body (one descriptor, one node).
constexpr size_t kDescriptorCountAt = 8;
// Byte 16 is the low byte of that little-endian version word; the damage test checks that it is 1
// and then overwrites it with 0 and with 2.
constexpr size_t kFirstVersionWordAt = 16;  // after the empty string that marks a version-1 record
// The node count sits after the twelve bytes that end with the descriptor count at offset 8, plus
// the one descriptor; that descriptor's encoded size is the Body() size with the descriptor minus
// the size with neither list.
size_t NodeCountAt(const ClassifierBody& body) {
    ClassifierBody none = body, one = body;
    none.descriptors.clear();
    none.nodes.clear();
    one.nodes.clear();
    return 4 + 4 + 4 + (one.Body().size() - none.Body().size());
}

// Expects MemoryToCLF to refuse the block with the streaming error and leave the output slot
// unchanged; what labels any failure.
void ExpectRefused(const std::vector<uint8_t>& block, const char* what) {
    CLF out = kUntouched;
    EXPECT_EQ(MemoryToCLF(block.data(), static_cast<int32_t>(block.size()), &out), 0) << what;
    EXPECT_EQ(out, kUntouched) << what;
    EXPECT_TRUE(HasLastError(VARNO_E_FAIL, kStreamingFailed, "MemoryToCLF")) << what;
}

TEST(ClassifierMemory, DamagedBodiesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(ClassifierBody&);
    };
    // Each case breaks one rule on a fresh sample body, so the damages never accumulate: an index
    // beyond its list, a negative index, an empty node list, or 51 pixel pairs in one descriptor.
    const Case cases[] = {
        {"child beyond the node list", [](ClassifierBody& b) { b.nodes[0].first = 5; }},
        {"alternative beyond the node list", [](ClassifierBody& b) { b.nodes[0].second = 99; }},
        {"descriptor index beyond the list", [](ClassifierBody& b) { b.nodes[4].descriptorIndex = 2; }},
        {"negative descriptor index", [](ClassifierBody& b) { b.nodes[4].descriptorIndex = -1; }},
        {"root beyond the node list", [](ClassifierBody& b) { b.rootIndex = 5; }},
        {"negative root", [](ClassifierBody& b) { b.rootIndex = -1; }},
        {"no nodes at all", [](ClassifierBody& b) { b.nodes.clear(); }},
        {"51 pixel pairs", [](ClassifierBody& b) { b.descriptors[0].basePairs.resize(51); }},
    };
    for (const Case& c : cases) {
        ClassifierBody body = SampleBody();
        c.damage(body);
        ExpectRefused(body.Block(), c.what);
    }
    std::vector<uint8_t> block = SampleBody().Block();
    ASSERT_EQ(block[kFirstVersionWordAt], 1);
    // The block is patched in place, first to 0 and then to 2, and each value must be refused.
    for (uint8_t version : {0, 2}) {
        block[kFirstVersionWordAt] = version;
        ExpectRefused(block, "descriptor version word other than 1");
    }
}

TEST(ClassifierMemory, CountsLargerThanTheBlockAreRefused) {
    const ClassifierBody tiny = TinyBody();
    // At both count words the tiny body's 1 is replaced by -1, by 2 (one more than the entries
    // present) and by 0x7FFFFFFF; the 1 is asserted first so that a wrong offset fails the test
    // rather than damaging some other field.
    for (size_t at : {kDescriptorCountAt, NodeCountAt(tiny)}) {
        for (int32_t count : {-1, 2, 0x7FFFFFFF}) {
            std::vector<uint8_t> block = tiny.Block();
            int32_t was = 0;
            std::memcpy(&was, &block[at], 4);
            ASSERT_EQ(was, 1) << at;  // really the count word
            std::memcpy(&block[at], &count, 4);
            ExpectRefused(block, "count");
        }
    }
}

TEST(ClassifierMemory, LegacyBlocksAreReadFromFilesOnly) {
    // The same legacy bytes load from a file in the legacy tests below; handed over as a memory
    // block they are refused with the streaming error.
    const std::vector<uint8_t> legacy = SampleLegacyBody().Block();
    CLF out = kUntouched;
    EXPECT_EQ(MemoryToCLF(legacy.data(), static_cast<int32_t>(legacy.size()), &out), 0);
    EXPECT_EQ(out, kUntouched);
    EXPECT_TRUE(HasLastError(VARNO_E_FAIL, kStreamingFailed, "MemoryToCLF"));
}

TEST(ClassifierMemory, IsOldFollowsTheBody) {
    ClassifierBody old = SampleBody();
    old.isOld = true;
    EXPECT_EQ(IsOldCLF(LoadBody(old)), 1);
    EXPECT_EQ(IsOldCLF(LoadBody(SampleBody())), 0);
}

// ---- files ---------------------------------------------------------------------------------------

TEST(ClassifierFile, WrittenFileHoldsTheMemoryBlockAndLoadsBack) {
    // The file must hold exactly the memory block: the same length GetCLFSize reports and the same
    // bytes SaveBlock gives.
    ClfHandle clf = LoadBody(TextBody());
    TempPath path("sample.clf");
    ASSERT_EQ(WriteCLFFile(clf, path.c_str()), 1);
    const std::vector<uint8_t> file = ReadFileBytes(path.str());
    EXPECT_EQ(static_cast<int64_t>(file.size()), GetCLFSize(clf));
    EXPECT_TRUE(SameBytes(file, SaveBlock(clf)));

    ClfHandle loaded;
    ASSERT_EQ(LoadCLFFile(path.c_str(), loaded.out()), 1);
    EXPECT_TRUE(SameBytes(SaveBlock(loaded), TextBody().Block()));
}

TEST(ClassifierFile, BothStringEncodingsLoadWithEqualTexts) {
    ClfHandle clf = LoadBody(TextBody());
    std::vector<uint8_t> files[2];
    // Encoding 0 writes the narrow form and any other value writes UTF-8; both files load back
    // with the same texts and the same class name.
    for (uint32_t encoding : {0u, 1u}) {
        TempPath path("encoding.clf");
        ASSERT_EQ(WriteCLFFileEx(clf, path.c_str(), encoding), 1);
        files[encoding] = ReadFileBytes(path.str());
        ClfHandle loaded;
        ASSERT_EQ(LoadCLFFile(path.c_str(), loaded.out()), 1) << encoding;
        EXPECT_STREQ(CLFComment(loaded), CLFComment(clf));
        EXPECT_STREQ(CLFVTSName(loaded), CLFVTSName(clf));
        EXPECT_STREQ(CLFCreationDate(loaded), CLFCreationDate(clf));
        const char* name = nullptr;
        int32_t ax = 0, ay = 0;
        ASSERT_EQ(GetCLFModelData(loaded, 1, &name, &ax, &ay), 1);
        EXPECT_STREQ(name, "B");
        // Anything but 0 means UTF-8: the file equals the memory block.
        if (encoding == 1) {
            EXPECT_TRUE(SameBytes(files[1], SaveBlock(loaded)));
        }
    }
    ClassifierBody narrow = TextBody();
    narrow.utf8 = false;
    // The encoding-0 file equals the block of TextBody with utf8 false, and encoding 7 writes the
    // same bytes as encoding 1.
    EXPECT_TRUE(SameBytes(files[0], narrow.Block()));
    TempPath other("encoding7.clf");
    ASSERT_EQ(WriteCLFFileEx(clf, other.c_str(), 7), 1);
    EXPECT_EQ(ReadFileBytes(other.str()), files[1]);
}

TEST(ClassifierFile, Utf16PathsNameTheSameFiles) {
    ClfHandle clf = LoadBody(SampleBody());
    TempPath path("\xC3\xA4\xE2\x82\xAC.clf");  // "ä€.clf"
    // The UTF-16 form of the same path, converted by std::filesystem; a narrow load and a wide
    // load must both find the file the wide write created, and a rewrite in encoding 0 still
    // reloads to the sample body's bytes.
    const std::u16string wide =
        std::filesystem::path(path.str()).u16string();
    ASSERT_EQ(WriteCLFFileW(clf, wide.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(path.str()));
    ClfHandle viaNarrow, viaWide;
    ASSERT_EQ(LoadCLFFile(path.c_str(), viaNarrow.out()), 1);
    ASSERT_EQ(LoadCLFFileW(wide.c_str(), viaWide.out()), 1);
    EXPECT_TRUE(SameBytes(SaveBlock(viaWide), SampleBody().Block()));
    ASSERT_EQ(WriteCLFFileExW(clf, wide.c_str(), 0), 1);
    ClfHandle again;
    ASSERT_EQ(LoadCLFFileW(wide.c_str(), again.out()), 1);
    EXPECT_TRUE(SameBytes(SaveBlock(again), SampleBody().Block()));
}

TEST(ClassifierFile, RefusedFilesReportAndHandOutNothing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> truncated = SampleBody().Block();
    truncated.resize(truncated.size() / 2);
    // A leading version word other than 1 gets the unknown-version message, while a file too short
    // for a body, one cut in half, or one holding only the version word gets the generic load
    // failure; every case is VARNO_E_FILE.
    const Case cases[] = {
        {"version word 2", SampleBody().Block(2), "The file version identifier hints to an unknown file version"},
        {"version word 0xFFFFFFFF", SampleBody().Block(0xFFFFFFFF),
         "The file version identifier hints to an unknown file version"},
        {"three bytes", {1, 0, 0}, kLoadFailed},
        {"empty file", {}, kLoadFailed},
        {"body cut in half", truncated, kLoadFailed},
        {"version word only", {1, 0, 0, 0}, kLoadFailed},
    };
    for (const Case& c : cases) {
        TempPath path("refused.clf");
        WriteFileBytes(path.str(), c.bytes);
        CLF out = kUntouched;
        EXPECT_EQ(LoadCLFFile(path.c_str(), &out), 0) << c.what;
        EXPECT_EQ(out, kUntouched) << c.what;
        EXPECT_TRUE(HasLastError(VARNO_E_FILE, c.message, "LoadCLFFile_native")) << c.what;
    }
    TempPath missing("missing.clf");
    CLF out = kUntouched;
    // The path of a file that was never written, given in UTF-16; the report names it in its
    // narrow form.
    EXPECT_EQ(LoadCLFFileW(std::filesystem::path(missing.str()).u16string().c_str(), &out), 0);
    EXPECT_EQ(out, kUntouched);
    // The fixed text, then the path and why.
    EXPECT_TRUE(HasLastError(VARNO_E_FILE,
                             (std::string(kLoadFailed) + ": '" + missing.str() + "': No such file or directory").c_str(),
                             "LoadCLFFile_native"));
    // A directory opens but cannot be read.
    EXPECT_EQ(LoadCLFFile(std::filesystem::temp_directory_path().c_str(), &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, kLoadFailed, "LoadCLFFile_native"));
    // A UTF-16 path with a lone surrogate names no file.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(LoadCLFFileW(lone, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, kLoadFailed, "LoadCLFFile_native"));
    EXPECT_EQ(out, kUntouched);
}

// For writes, the checks run in this order: null path, then handle, then empty path. So a null
// path is reported ahead of a null handle, while an empty path with a null handle reports the
// handle.
TEST(ClassifierFile, NullAndEmptyPaths) {
    ClfHandle clf = LoadBody(SampleBody());
    CLF out = kUntouched;
    const char* bad = "The input filename is not valid";
    // A null path is refused like an empty one.
    EXPECT_EQ(LoadCLFFile(nullptr, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "LoadCLFFile_native"));
    EXPECT_EQ(LoadCLFFileW(nullptr, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "LoadCLFFile_native"));
    EXPECT_EQ(WriteCLFFile(clf, nullptr), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "WriteCLFFile_native"));
    EXPECT_EQ(WriteCLFFileW(nullptr, nullptr), 0);  // the path is looked at before the handle
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "WriteCLFFile_native"));
    EXPECT_EQ(WriteCLFFileEx(clf, nullptr, 1), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "WriteCLFFile_native"));
    EXPECT_EQ(WriteCLFFileExW(clf, nullptr, 0), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "WriteCLFFile_native"));
    EXPECT_EQ(out, kUntouched);

    EXPECT_EQ(LoadCLFFile("", &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "LoadCLFFile_native"));
    EXPECT_EQ(LoadCLFFileW(u"", &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "LoadCLFFile_native"));
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(WriteCLFFile(clf, ""), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "WriteCLFFile_native"));
    EXPECT_EQ(WriteCLFFileExW(clf, u"", 1), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, bad, "WriteCLFFile_native"));
    // The handle is checked before the path is looked at for emptiness.
    EXPECT_EQ(WriteCLFFile(nullptr, ""), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, kHandleMessage, "WriteCLFFile_native"));
}

TEST(ClassifierFile, FilesThatCannotBeWrittenAreReportedByCode) {
    ClfHandle clf = LoadBody(SampleBody());
    // A directory, a file in a folder that does not exist, /dev/full where present, and a path
    // with a lone surrogate are all write failures with VARNO_E_FILE; only the code and the
    // function name are checked.
    const std::string dir = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(WriteCLFFile(clf, dir.c_str()), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, nullptr, "WriteCLFFile_native"));
    const std::string noFolder = dir + "/no such folder/x.clf";
    EXPECT_EQ(WriteCLFFileEx(clf, noFolder.c_str(), 0), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, nullptr, "WriteCLFFile_native"));
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(WriteCLFFile(clf, "/dev/full"), 0);  // the writes themselves fail
        EXPECT_TRUE(HasLastError(VARNO_E_FILE, nullptr, "WriteCLFFile_native"));
    }
    // 0xD800 without a following low surrogate cannot be turned into a file name, and the write
    // reports this as a file error, not as an invalid argument.
    EXPECT_EQ(WriteCLFFileW(clf, std::u16string(u"/\xD800.clf").c_str()), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, nullptr, "WriteCLFFile_native"));
}

// ---- legacy files --------------------------------------------------------------------------------

TEST(ClassifierLegacyFile, LoadsAndKeepsItsFlagThroughLaterWrites) {
    // The legacy sample loads through the file path with its two classes, trigger, extent and
    // texts; a later write starts with version word 1, yet reading it back keeps the legacy flag.
    TempPath path("legacy.clf");
    WriteFileBytes(path.str(), SampleLegacyBody().Block());
    ClfHandle clf;
    ASSERT_EQ(LoadCLFFile(path.c_str(), clf.out()), 1);
    EXPECT_EQ(IsOldCLF(clf), 1);
    EXPECT_EQ(NumCLFModels(clf), 2);
    const char* name = nullptr;
    int32_t ax = 0, ay = 0;
    ASSERT_EQ(GetCLFModelData(clf, 1, &name, &ax, &ay), 1);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(ax, 8);
    EXPECT_EQ(ay, 1);
    int32_t trigger = 0, l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(GetCLFTrigger(clf, &trigger), 1);
    EXPECT_EQ(trigger, 7);
    ASSERT_EQ(GetCLFExtent(clf, &l, &t, &r, &b), 1);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{-3, -2, 5, 4}));
    EXPECT_STREQ(CLFComment(clf), "legacy");
    EXPECT_STREQ(CLFVTSName(clf), "old set");
    EXPECT_STREQ(CLFCreationDate(clf), "01.02.03 04:05:06");

    TempPath rewritten("rewritten.clf");
    ASSERT_EQ(WriteCLFFile(clf, rewritten.c_str()), 1);
    const std::vector<uint8_t> bytes = ReadFileBytes(rewritten.str());
    ASSERT_GE(bytes.size(), 4u);
    // Only byte 0 is checked here; the whole rewritten file must then reload and save to the very
    // same bytes.
    EXPECT_EQ(bytes[0], 1);
    ClfHandle again;
    ASSERT_EQ(LoadCLFFile(rewritten.c_str(), again.out()), 1);
    EXPECT_EQ(IsOldCLF(again), 1);
    EXPECT_TRUE(SameBytes(SaveBlock(again), bytes));
}

// A legacy body holds no visit counter: the classifier keeps the 0xFFFFFFFF it starts with and
// writes it back, in a file and in a memory block. The counter's place in the written bytes is found
// by writing the classifier a second time with another counter.
TEST(ClassifierLegacyFile, WritesTheStartingVisitCounter) {
    TempPath path("legacy.clf");
    WriteFileBytes(path.str(), SampleLegacyBody().Block());
    ClfHandle clf;
    ASSERT_EQ(LoadCLFFile(path.c_str(), clf.out()), 1);
    // The object is reached directly so that its visit counter can be changed for the second save.
    auto& object = *zlbBase::query_object<Varno::Search::CVarnoClassifier>(clf.get());
    TempPath written("written.clf");
    ASSERT_EQ(WriteCLFFile(clf, written.c_str()), 1);
    const std::vector<uint8_t> file = ReadFileBytes(written.str());
    const std::vector<uint8_t> block = SaveBlock(clf);
    EXPECT_TRUE(SameBytes(block, file));

    const uint32_t kept = object.visitCounter;
    // The counter is swapped, the block saved, and the old value put back, so only the counter's
    // bytes can differ between the two saves.
    object.visitCounter = 0x12345678u;
    const std::vector<uint8_t> marked = SaveBlock(clf);
    object.visitCounter = kept;
    ASSERT_EQ(marked.size(), file.size());
    // The first differing byte marks where the counter starts, and the assert makes sure four
    // bytes fit from there.
    size_t at = 0;
    while (at < file.size() && file[at] == marked[at]) ++at;
    ASSERT_LE(at + 4, file.size());
    // The marker comes out little-endian, and the first write holds 0xFF in all four bytes at that
    // place.
    EXPECT_EQ((std::vector<uint8_t>(marked.begin() + at, marked.begin() + at + 4)),
              (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ((std::vector<uint8_t>(file.begin() + at, file.begin() + at + 4)),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ClassifierLegacyFile, BadBlockSizesAreRefused) {
    // Each of the block sizes 67993 and 0x7FFFFFFF makes the legacy file load fail with the
    // generic message and hand out nothing.
    for (int32_t size : {67993, 0x7FFFFFFF}) {
        LegacyBody body = SampleLegacyBody();
        body.blockSize = size;
        TempPath path("badsize.clf");
        WriteFileBytes(path.str(), body.Block());
        CLF out = kUntouched;
        EXPECT_EQ(LoadCLFFile(path.c_str(), &out), 0) << size;
        EXPECT_EQ(out, kUntouched);
        EXPECT_TRUE(HasLastError(VARNO_E_FILE, kLoadFailed, "LoadCLFFile_native"));
    }
    std::vector<uint8_t> negative = SampleLegacyBody().Block();
    // 0x80 in byte 7 sets the top bit of the little-endian 32-bit word in bytes 4 to 7, so that
    // word reads as negative.
    negative[7] = 0x80;
    TempPath path("negative.clf");
    WriteFileBytes(path.str(), negative);
    CLF out = kUntouched;
    EXPECT_EQ(LoadCLFFile(path.c_str(), &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, kLoadFailed, "LoadCLFFile_native"));
}

}  // namespace
