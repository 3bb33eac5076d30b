// The training-set file and memory format: exact bytes, round trips, and damaged input.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TeachFixture.h"

namespace {

using teachtest::Bytes;
using teachtest::SetHolder;
using teachtest::ToMemory;
using teachtest::U32At;
using teachtest::Window;
using testsupport::HasLastError;
using testsupport::TestImage;

// Expected text for LoadVTSFile failures; a missing file adds the path and the system's reason
// after a colon (see FileArgumentsAreChecked).
constexpr const char* kLoadMessage =
    "Unable to load the training set because file was not found or file format is invalid";
// Expected text of every refused memory block in ExpectRefused.
constexpr const char* kMemoryMessage = "Streaming to or from memory failed";

// No separator is added, since ::testing::TempDir() returns a path that ends in one.
std::string TempPath(const std::string& name) { return ::testing::TempDir() + "teach_" + name; }

// Reads the whole file as raw bytes; a file that can't be opened gives an empty vector.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Truncates and rewrites the file, so the loops below can reuse one path for every length.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The empty set's tail after the three sections.
Bytes EmptySetTail(Bytes b) {
    // Six doubles, 48 bytes, are written; with these values the empty set's window spans -10 to 10
    // on both axes.
    for (double v : {-10.0, -10.0, 10.0, -10.0, -10.0, 10.0}) b.f64(v);
    return b;
}

// The empty set's memory form is built byte by byte and must match in size and content.
TEST(TeachFormat, EmptySetIs141BytesWithUtf8Comment) {
    SetHolder set(CreateVTS(2.5, 0.75));
    Bytes expected;
    // The tag 20000 and version 3 come first, then the image, model and instance sections, each a
    // 4000 separator with a count of 0: 8 u32 values, 32 bytes.
    expected.u32(20000).u32(3).u32(4000).u32(0).u32(4000).u32(0).u32(4000).u32(0);
    expected = EmptySetTail(expected);
    // The comment length 24 is 3 marker bytes, 20 characters and a terminating zero.
    expected.u32(24).u8(0xEF).u8(0xBB).u8(0xBF).str("Generic Training Set").u8(0);
    // Then come the two CreateVTS values, one byte and two doubles. The total is 32 + 48 + 4 + 24
    // + 8 + 8 + 1 + 16 = 141.
    expected.f64(2.5).f64(0.75).u8(0).f64(0).f64(0);
    ASSERT_EQ(expected.data.size(), 141u);
    EXPECT_EQ(GetVTSSize(set), 141);
    EXPECT_EQ(ToMemory(set), expected.data);

    // The narrow form stores the comment with L = 21.
    const std::string path = TempPath("narrow.vts");
    // Flag 0 writes the narrow form, without the three marker bytes, so the file is 3 bytes
    // shorter: 138.
    ASSERT_EQ(WriteVTSFileEx(set, path.c_str(), 0), 1);
    Bytes narrow;
    narrow.u32(20000).u32(3).u32(4000).u32(0).u32(4000).u32(0).u32(4000).u32(0);
    narrow = EmptySetTail(narrow);
    narrow.u32(21).str("Generic Training Set").u8(0).f64(2.5).f64(0.75).u8(0).f64(0).f64(0);
    EXPECT_EQ(ReadFileBytes(path), narrow.data);

    // Both forms load back.
    SetHolder loaded;
    // Loading the narrow file and writing it to memory gives the 141-byte form with the marker
    // bytes.
    ASSERT_EQ(LoadVTSFile(path.c_str(), loaded.out()), 1);
    EXPECT_STREQ(VTSComment(loaded), "Generic Training Set");
    EXPECT_EQ(ToMemory(loaded), expected.data);
    std::remove(path.c_str());
}

// A null comment is stored as a length of 0 with no text bytes.
TEST(TeachFormat, EmptyCommentIsFourZeroBytes) {
    SetHolder set(CreateVTS(1, 1));
    ASSERT_EQ(SetVTSComment(set, nullptr), 1);
    const std::vector<uint8_t> block = ToMemory(set);
    // From the 141 bytes, the 4-byte length and 24 comment bytes (28) are replaced by a single
    // zero length (4), which gives 117.
    ASSERT_EQ(block.size(), 141u - 28u + 4u);
    // Offset 80 is the comment length: 32 bytes of header and sections, then the 48-byte window.
    EXPECT_EQ(U32At(block, 32 + 48), 0u);
}

// A set with one image holding one instance and one model of it.
struct SingleInstanceSet {
    SetHolder set{CreateVTS(3, 0.9)};
    TestImage source{16, 12, testsupport::TexturedPixels(16, 12, 8)};
    VTSIMAGE image = NewVTSImage(set, source);
    FeatureWindow w = Window(-2, -2, 2, 2);
    // Making this model adds one instance at (6, 5), which the byte checks in the next test rely
    // on.
    VTSMODEL model = NewVTSModel(image, "m", 6.0, 5.0, &w);
};

TEST(TeachFormat, InstancesAreWrittenOnceAndReferredToByTablePosition) {
    SingleInstanceSet s;
    const std::vector<uint8_t> b = ToMemory(s.set);
    ASSERT_GT(b.size(), 200u);
    // Offset 12 is the image count, after the tag, the version and the first separator.
    EXPECT_EQ(U32At(b, 12), 1u);      // N
    EXPECT_EQ(U32At(b, 16), 20001u);  // image tag
    EXPECT_EQ(U32At(b, 20), 1u);      // its instance count
    // A new instance record is 20003, a 0, then x and y as doubles at offsets 32 and 40.
    EXPECT_EQ(U32At(b, 24), 20003u);  // a new instance record
    EXPECT_EQ(U32At(b, 28), 0u);
    double x, y;
    std::memcpy(&x, b.data() + 32, 8);
    std::memcpy(&y, b.data() + 40, 8);
    EXPECT_EQ(x, 6.0);
    EXPECT_EQ(y, 5.0);
    // The image block starts with a 22-character marker; its data length follows at 70, and the
    // data starts at 74.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 48, 22), "Varno Serialized Image");
    const uint32_t length = U32At(b, 70);
    // The model section starts right after the image data.
    size_t at = 74 + length;
    EXPECT_EQ(U32At(b, at), 4000u);
    EXPECT_EQ(U32At(b, at + 4), 1u);      // M
    EXPECT_EQ(U32At(b, at + 8), 20002u);  // model tag
    EXPECT_EQ(U32At(b, at + 12), 1u);     // its instance count
    EXPECT_EQ(U32At(b, at + 16), 0u);     // a reference ...
    // References are a 0 followed by a table position; a full record is written only where the
    // instance first appears, and later places refer to that position.
    EXPECT_EQ(U32At(b, at + 20), 3u);     // ... to position 3: null, null, null, instance
    // The set's own list refers to it the same way, right before the 48-byte window and comment.
    const size_t tail = b.size() - (48 + 28 + 8 + 8 + 1 + 16);
    EXPECT_EQ(U32At(b, tail - 16), 4000u);
    EXPECT_EQ(U32At(b, tail - 12), 1u);
    EXPECT_EQ(U32At(b, tail - 8), 0u);
    EXPECT_EQ(U32At(b, tail - 4), 3u);
}

// A richer set: two images, two models (one of them with two instances), unicode texts.
struct RichSet {
    SetHolder set{CreateVTS(0.0, -1.0)};
    TestImage a{20, 16, testsupport::TexturedPixels(20, 16, 21)};
    TestImage b{18, 14, testsupport::TexturedPixels(18, 14, 22)};
    RichSet() {
        VTSIMAGE i1 = NewVTSImage(set, a);
        VTSIMAGE i2 = NewVTSImage(set, b);
        const FeatureWindow w1 = Window(-2, -3, 3, 2);
        const FeatureWindow w2 = Window(-1, -1, 2, 2);
        // Its name is not ASCII and is set through the wide API, to exercise the UTF-8 encoding of
        // names.
        NewVTSModelW(i1, u"\u00e9t\u00e9", 8, 8, &w1);
        NewVTSModel(i2, "zz", 9, 7, &w2);
        double x = 12, y = 9;
        VTSINSTANCE made = nullptr;
        // Adds a second instance by name, on the other image, to the "été" model, which gives
        // three instances in all and two for that model.
        NewVTSInstanceW(i2, u"\u00e9t\u00e9", 0, &x, &y, &made);
        SetVTSCommentW(set, u"Kommentar \u00fc\u20ac");
        // These settings differ from their defaults, so the round trip has to carry them.
        SetVTSGlobalAdvance(set, 1, 1.5, -2.25);
        SetVTSCorelParams(set, 4.5, 0.625);
    }
};

TEST(TeachFormat, WriteReadWriteGivesTheSameBytes) {
    RichSet s;
    ASSERT_EQ(NumVTSInstances(s.set), 3);
    const std::vector<uint8_t> first = ToMemory(s.set);
    SetHolder copy;
    // Reading and writing again must reproduce the block byte for byte.
    ASSERT_EQ(MemoryToVTS(first.data(), static_cast<int64_t>(first.size()), copy.out()), 1);
    EXPECT_EQ(ToMemory(copy), first);
    EXPECT_EQ(NumVTSImages(copy), 2);
    EXPECT_EQ(NumVTSModels(copy), 2);
    EXPECT_EQ(NumVTSInstances(copy), 3);
    EXPECT_EQ(NumVTSModelInstances(VTSModel(copy, 1)), 2);  // "é..." sorts after "zz"
    EXPECT_EQ(std::u16string(GetModelNameW(VTSModel(copy, 1))), u"\u00e9t\u00e9");
    EXPECT_EQ(std::u16string(VTSCommentW(copy)), u"Kommentar \u00fc\u20ac");
    uint32_t modified = 5;
    GetVTSModified(copy, &modified);
    // A freshly read set reports as unmodified; 5 is a sentinel that GetVTSModified must
    // overwrite.
    EXPECT_EQ(modified, 0u);

    // Through files in both text forms.
    for (int32_t flag : {0, 1}) {
        const std::string path = TempPath("rich" + std::to_string(flag) + ".vts");
        ASSERT_EQ(WriteVTSFileEx(s.set, path.c_str(), flag), 1);
        const std::vector<uint8_t> written = ReadFileBytes(path);
        SetHolder loaded;
        const std::u16string wide(path.begin(), path.end());
        ASSERT_EQ(LoadVTSFileW(wide.c_str(), loaded.out()), 1);
        ASSERT_EQ(WriteVTSFileExW(loaded, wide.c_str(), flag), 1);
        // Writing the loaded set must give the same file bytes, and its memory form must equal the
        // original's.
        EXPECT_EQ(ReadFileBytes(path), written);
        EXPECT_EQ(ToMemory(loaded), first);
        std::remove(path.c_str());
    }
}

// GetVTSSize only measures and leaves the flag set; a successful VTSToMemory clears it.
TEST(TeachFormat, WritingClearsTheModifiedFlagButCountingDoesNot) {
    RichSet s;
    uint32_t modified = 0;
    GetVTSModified(s.set, &modified);
    ASSERT_EQ(modified, 1u);
    ASSERT_GT(GetVTSSize(s.set), 0);
    GetVTSModified(s.set, &modified);
    EXPECT_EQ(modified, 1u);
    // The buffer is exactly the measured size, so the write must succeed with no spare room.
    std::vector<uint8_t> block(static_cast<size_t>(GetVTSSize(s.set)));
    ASSERT_EQ(VTSToMemory(s.set, block.data(), static_cast<int64_t>(block.size())), 1);
    GetVTSModified(s.set, &modified);
    EXPECT_EQ(modified, 0u);
}

// 140 bytes is one short of an empty set's 141, so the write is refused and the buffer must keep
// its 0xAA fill.
TEST(TeachFormat, BufferTooSmallWritesNothing) {
    SetHolder set(CreateVTS(1, 1));
    std::vector<uint8_t> block(140, 0xAA);
    EXPECT_EQ(VTSToMemory(set, block.data(), 140), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_BUFFER, "Insufficient memory for operation", "VTSToMemory"));
    EXPECT_EQ(block, std::vector<uint8_t>(140, 0xAA));
}

TEST(TeachFormat, FileWithVersionTwoIsRefused) {
    SetHolder set(CreateVTS(1, 1));
    std::vector<uint8_t> bytes = ToMemory(set);
    // Byte 4 starts the version field, so changing it from 3 to 2 gives a block the loader must
    // refuse.
    bytes[4] = 2;
    const std::string path = TempPath("v2.vts");
    WriteFileBytes(path, bytes);
    // This sentinel, which is not a real handle, shows that a failed load leaves the output
    // variable untouched.
    VTS out = reinterpret_cast<VTS>(0x1234);
    EXPECT_EQ(LoadVTSFile(path.c_str(), &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, kLoadMessage, "LoadVTSFile_native"));
    EXPECT_EQ(out, reinterpret_cast<VTS>(0x1234));
    std::remove(path.c_str());
}

TEST(TeachFormat, FileArgumentsAreChecked) {
    VTS out = reinterpret_cast<VTS>(0x1234);
    ClearLastError();
    // Null and empty file names are refused as invalid arguments before any file is opened.
    EXPECT_EQ(LoadVTSFile(nullptr, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, "The input filename is not valid", "LoadVTSFile_native"));
    EXPECT_EQ(LoadVTSFileW(u"", &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, "The input filename is not valid", "LoadVTSFile_native"));
    // For a missing file, the report ends with the quoted path and the system's reason.
    EXPECT_EQ(LoadVTSFile("/nonexistent/dir/none.vts", &out), 0);
    EXPECT_TRUE(HasLastError(
        VARNO_E_FILE, (std::string(kLoadMessage) + ": '/nonexistent/dir/none.vts': No such file or directory").c_str(),
        "LoadVTSFile_native"));
    // A directory is refused with the plain load message, with no path appended.
    EXPECT_EQ(LoadVTSFile(::testing::TempDir().c_str(), &out), 0);  // a directory
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, kLoadMessage, "LoadVTSFile_native"));
    // A lone high surrogate can't be turned into a file name, so the load fails with the file
    // error.
    const char16_t loneSurrogate[] = {u'a', 0xD800, 0};
    EXPECT_EQ(LoadVTSFileW(loneSurrogate, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, kLoadMessage, "LoadVTSFile_native"));
    EXPECT_EQ(out, reinterpret_cast<VTS>(0x1234));

    SetHolder set(CreateVTS(1, 1));
    ClearLastError();
    EXPECT_EQ(WriteVTSFile(set, nullptr), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, "The input filename is not valid", "WriteVTSFile_native"));
    // A null set is checked too, and reported under WriteVTSFile_native with the set-handle
    // message.
    EXPECT_EQ(WriteVTSFileW(nullptr, u"x.vts"), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, "Input handle does not point to a valid Varno training set",
                             "WriteVTSFile_native"));
    EXPECT_EQ(WriteVTSFile(set, "/nonexistent/dir/x.vts"), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_FILE, nullptr, "WriteVTSFile_native"));

    // Null memory gets the generic text for INVALIDARG, as returned by ErrorCodeText.
    EXPECT_EQ(MemoryToVTS(nullptr, 10, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, ErrorCodeText(VARNO_E_INVALIDARG), "MemoryToVTS"));
    const uint8_t byte = 0;
    // A length of 0 is an invalid argument, not a failed stream, which is why the truncation test
    // below starts at length 1.
    EXPECT_EQ(MemoryToVTS(&byte, 0, &out), 0);
    EXPECT_TRUE(HasLastError(VARNO_E_INVALIDARG, nullptr, "MemoryToVTS"));
    EXPECT_EQ(out, reinterpret_cast<VTS>(0x1234));
}

// A memory block must fail cleanly: 0, the memory report, the output untouched, nothing leaked.
void ExpectRefused(const std::vector<uint8_t>& block, size_t length, const std::string& what) {
    // The sentinel must still be there after the refusal.
    VTS out = reinterpret_cast<VTS>(0x1234);
    ClearLastError();
    EXPECT_EQ(MemoryToVTS(block.data(), static_cast<int64_t>(length), &out), 0) << what;
    EXPECT_TRUE(HasLastError(VARNO_E_FAIL, kMemoryMessage, "MemoryToVTS")) << what;
    EXPECT_EQ(out, reinterpret_cast<VTS>(0x1234)) << what;
}

// Every prefix from 1 byte up to one short of the whole block must be refused.
TEST(TeachFormat, TruncatedBlocksFailAtEveryLength) {
    RichSet s;
    const std::vector<uint8_t> block = ToMemory(s.set);
    const int64_t live = LiveObjectCount();
    for (size_t length = 1; length < block.size(); ++length) {
        // A copy of exactly that length, so that a read past it would show under the sanitizers.
        const std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
        ExpectRefused(cut, length, "length " + std::to_string(length));
    }
    // Partial loads must free everything they built before failing.
    EXPECT_EQ(LiveObjectCount(), live);
    // A longer block than the set needs is fine: the set ends where its record ends.
    std::vector<uint8_t> longer = block;
    longer.resize(block.size() + 50, 0xEE);
    SetHolder out;
    EXPECT_EQ(MemoryToVTS(longer.data(), static_cast<int64_t>(longer.size()), out.out()), 1);
}

TEST(TeachFormat, TruncatedFilesFailWithTheLoadReport) {
    RichSet s;
    const std::vector<uint8_t> block = ToMemory(s.set);
    const std::string path = TempPath("cut.vts");
    // The step is 7 bytes to keep the file loop short; length 0, an empty file, is included and
    // also gives the load message.
    for (size_t length = 0; length < block.size(); length += 7) {
        WriteFileBytes(path, std::vector<uint8_t>(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length)));
        VTS out = reinterpret_cast<VTS>(0x1234);
        EXPECT_EQ(LoadVTSFile(path.c_str(), &out), 0) << length;
        EXPECT_TRUE(HasLastError(VARNO_E_FILE, kLoadMessage, "LoadVTSFile_native")) << length;
        EXPECT_EQ(out, reinterpret_cast<VTS>(0x1234));
    }
    // The whole block, written through the same path, must load, which shows the failures above
    // come from truncation.
    WriteFileBytes(path, block);
    SetHolder whole;
    EXPECT_EQ(LoadVTSFile(path.c_str(), whole.out()), 1);
    std::remove(path.c_str());
}

TEST(TeachFormat, DamagedBlocksFail) {
    SingleInstanceSet s;
    const std::vector<uint8_t> good = ToMemory(s.set);
    const uint32_t length = U32At(good, 70);
    // 74 + length is the model section's separator; the separator, count, tag, instance count and
    // the 0 before the position add 20.
    const size_t modelRef = 74 + length + 20;  // the model record's reference index
    ASSERT_EQ(U32At(good, modelRef), 3u);
    struct Patch {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each patch overwrites one 4-byte field of the good block, in host byte order via memcpy, and
    // the result must be refused.
    const Patch patches[] = {
        {"tag", 0, 20001},
        {"version 2", 4, 2},
        {"first separator", 8, 4001},
        {"image count beyond the block", 12, 0xFFFFFFFF},
        {"image tag", 16, 20002},
        {"instance count beyond the block", 20, 0x40000000},
        {"marker", 48, 0x6E726156 ^ 1},
        {"image data", 74, 0xDEADBEEF},
        {"image length beyond the block", 70, 0x7FFFFFFF},
        {"reference to a null entry", modelRef, 2},
        {"reference to the tag of the set", modelRef, 0},
        {"reference beyond the table", modelRef, 4},
        {"reference far beyond the table", modelRef, 0xFFFFFFFF},
        {"forward reference", 24, 0},  // the first instance refers to position 0 (a null entry)
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + p.at, &p.value, 4);
        ExpectRefused(bad, bad.size(), p.what);
    }
}

TEST(TeachFormat, InstanceListedTwiceOrInNoImageFails) {
    // Hand-made blocks around a valid image block.
    SingleInstanceSet s;
    const std::vector<uint8_t> good = ToMemory(s.set);
    const uint32_t length = U32At(good, 70);
    // The bytes from the marker to the end of the image data are reused both as the image and as
    // the model's image.
    const std::vector<uint8_t> imageBlock(good.begin() + 48, good.begin() + 74 + length);
    // The same 109-byte tail as in InstancesAreWrittenOnceAndReferredToByTablePosition.
    const std::vector<uint8_t> tail(good.end() - (48 + 28 + 8 + 8 + 1 + 16), good.end());
    enum Variant { kValid, kTwiceInImage, kNewInSetList, kNoModel };
    auto build = [&](Variant v) {
        Bytes b;
        b.u32(20000).u32(3).u32(4000).u32(1).u32(20001);
        // The one instance record lands at table position 3; kTwiceInImage raises the count to 2
        // and adds a reference back to that same position.
        b.u32(v == kTwiceInImage ? 2 : 1).u32(20003).u32(0).f64(6).f64(5);  // table position 3
        if (v == kTwiceInImage) b.u32(0).u32(3);
        b.raw(imageBlock.data(), imageBlock.size());
        b.u32(4000).u32(1).u32(20002);
        // kNoModel gives the model no instances, so the instance written in the image belongs to
        // no model.
        if (v == kNoModel) {
            b.u32(0);
        } else {
            b.u32(1).u32(0).u32(3);
        }
        b.raw(imageBlock.data(), imageBlock.size());
        b.u32(0).f64(5).f64(0);
        for (double c : {-2.0, -2.0, 2.0, -2.0, -2.0, 2.0}) b.f64(c);
        // The set's list refers to position 3, or for kNewInSetList brings in a new instance that
        // no image holds.
        b.u32(4000).u32(1);
        if (v == kNewInSetList)
            b.u32(20003).u32(0).f64(1).f64(1);
        else
            b.u32(0).u32(3);
        b.raw(tail.data(), tail.size());
        return b.data;
    };
    const std::vector<uint8_t> valid = build(kValid);
    SetHolder out;
    ASSERT_EQ(MemoryToVTS(valid.data(), static_cast<int64_t>(valid.size()), out.out()), 1);
    // The hand-made valid block must round-trip byte for byte, which shows the layout built here
    // matches what the writer produces.
    EXPECT_EQ(ToMemory(out), valid);
    for (Variant v : {kTwiceInImage, kNewInSetList, kNoModel}) {
        const std::vector<uint8_t> bad = build(v);
        ExpectRefused(bad, bad.size(), "variant " + std::to_string(v));
    }
}

TEST(TeachFormat, LoadedImagesHaveTheirOriginAtZero) {
    SingleInstanceSet s;
    SetHolder loaded;
    const std::vector<uint8_t> b = ToMemory(s.set);
    ASSERT_EQ(MemoryToVTS(b.data(), static_cast<int64_t>(b.size()), loaded.out()), 1);
    double ox = 1, oy = 1;
    // After loading, the image's origin is (0, 0).
    ASSERT_EQ(GetImageOrigin(GetImageFromImage(VTSImage(loaded, 0)), &ox, &oy), 1);
    EXPECT_EQ(ox, 0.0);
    EXPECT_EQ(oy, 0.0);
    // The loaded instance must link back to the loaded image, model and set, not to the source
    // objects.
    VTSINSTANCE instance = VTSInstance(loaded, 0);
    EXPECT_EQ(GetImageFromInstance(instance), VTSImage(loaded, 0));
    EXPECT_EQ(GetModelFromInstance(instance), VTSModel(loaded, 0));
    EXPECT_EQ(GetVTSFromInstance(instance), loaded.get());
    int32_t l, t, r, bo;
    // The extent follows the model window from -2 to 2: left is -2 and bottom is 2.
    ASSERT_EQ(GetVTSExtent(loaded, &l, &t, &r, &bo), 1);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(bo, 2);
}

}  // namespace
