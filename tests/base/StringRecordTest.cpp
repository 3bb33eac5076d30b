// The length-prefixed string record in both forms.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/IOException.h"
#include "base/StringRecord.h"

namespace {

// Copies Size() bytes starting at Data(), the record as written so far.
std::vector<uint8_t> Bytes(const kuIO::CkuMemStream& s) { return {s.Data(), s.Data() + s.Size()}; }

// A record is a 4-byte little-endian length followed by the content. The UTF-8 form counts the
// BOM, the text bytes and a closing NUL: 3 + 3 + 1 = 7 for abc and 3 + 2 + 1 = 6 for ä. The narrow
// form counts text and NUL, 4 for abc. Empty text is only a zero length in both forms.
TEST(StringRecord, ExactBytesOfBothFormsAndEmpty) {
    struct Case {
        std::u16string text;
        bool utf8;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {u"", true, {0, 0, 0, 0}},
        {u"", false, {0, 0, 0, 0}},
        {u"abc", true, {7, 0, 0, 0, 0xEF, 0xBB, 0xBF, 'a', 'b', 'c', 0}},
        {u"abc", false, {4, 0, 0, 0, 'a', 'b', 'c', 0}},
        {u"\u00e4", true, {6, 0, 0, 0, 0xEF, 0xBB, 0xBF, 0xC3, 0xA4, 0}},
    };
    for (const auto& c : cases) {
        kuIO::CkuMemStream s;
        kuIO::WriteStringRecord(&s, c.text, c.utf8);
        EXPECT_EQ(Bytes(s), c.bytes);
        s.Seek(0, 0);
        EXPECT_EQ(kuIO::ReadStringRecord(&s), c.text);
        // The reader must consume the whole record, terminator included.
        EXPECT_EQ(s.Position(), s.Size());
    }
}

// A default DualString writes as an empty record, and one built from UTF-8 bytes reads back as the
// same text.
TEST(StringRecord, DualStringWithoutBuffersIsEmpty) {
    kuIO::CkuMemStream s;
    kuIO::WriteStringRecord(&s, Varno::DualString(), true);
    kuIO::WriteStringRecord(&s, Varno::DualString("x\xC3\xA4"), true);
    s.Seek(0, 0);
    EXPECT_EQ(kuIO::ReadStringRecord(&s), u"");
    EXPECT_EQ(kuIO::ReadStringRecord(&s), u"x\u00e4");
}

// A record is taken as UTF-8 only when it has more than the three BOM bytes. The 3-byte record has
// no terminator and reads as the single character U+FEFF, while BOM plus NUL reads as empty. A
// closing NUL is never part of the text.
TEST(StringRecord, ReaderAcceptsForeignNarrowTextAndShortBomLookalikes) {
    // Windows-1252 bytes in the narrow form, and a 3-byte record that starts like a BOM.
    const std::vector<std::pair<std::vector<uint8_t>, std::u16string>> cases = {
        {{3, 0, 0, 0, 'a', 0xE4, 0}, u"a\u00e4"},
        {{3, 0, 0, 0, 0xEF, 0xBB, 0xBF}, u"\ufeff"},  // narrow form: the bytes are the text
        {{4, 0, 0, 0, 0xEF, 0xBB, 0xBF, 0}, u""},
        {{2, 0, 0, 0, 'z', 0}, u"z"},
    };
    for (const auto& [bytes, text] : cases) {
        kuIO::CkuMemStream s(bytes.data(), bytes.size(), true);
        EXPECT_EQ(kuIO::ReadStringRecord(&s), text);
    }
}

// A length of 0xFFFFFFFF with two bytes left must throw the stream's exception rather than read
// past the end. A null stream is rejected with invalid_argument for both reading and writing.
TEST(StringRecord, DamagedLengthAndNullStream) {
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'};
    kuIO::CkuMemStream s(bytes, sizeof bytes, true);
    EXPECT_THROW(kuIO::ReadStringRecord(&s), kuIO::CkuIOException);
    try {
        kuIO::ReadStringRecord(nullptr);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Pointer not set to an object");
    }
    EXPECT_THROW(kuIO::WriteStringRecord(nullptr, std::u16string(u"a"), true), std::invalid_argument);
}

}  // namespace
