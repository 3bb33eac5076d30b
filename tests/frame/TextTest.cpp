// Text conversions, DualString, prompts and the by-name look-ups of the image library.
#include <gtest/gtest.h>

#include "VarnoZLC.h"
#include "frame/DualString.h"
#include "frame/DynLoad.h"
#include "frame/Exceptions.h"
#include "frame/Prompt.h"
#include "frame/Text.h"

namespace {

// Valid UTF-8 is decoded; any invalid sequence, including an overlong one, makes the whole string
// read as Windows-1252, one byte per character; null gives an empty string. Lone high or low
// surrogates cannot be converted back and throw.
TEST(Text, NarrowIsUtf8WithWindows1252Fallback) {
    EXPECT_EQ(base2::NarrowToUtf16("abc"), u"abc");
    EXPECT_EQ(base2::NarrowToUtf16("\xC3\xA4\xE2\x82\xAC"), u"\u00E4\u20AC");        // UTF-8
    EXPECT_EQ(base2::NarrowToUtf16("\xE4\x80"), u"\u00E4\u20AC");                    // not UTF-8: 1252
    EXPECT_EQ(base2::NarrowToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");              // 4 bytes
    EXPECT_EQ(base2::NarrowToUtf16("\xC0\xAF"), u"\u00C0\u00AF");                    // overlong: 1252
    EXPECT_EQ(base2::NarrowToUtf16(static_cast<const char*>(nullptr)), u"");
    EXPECT_EQ(base2::Utf16ToNarrow(u"\u00E4\U0001F600"), "\xC3\xA4\xF0\x9F\x98\x80");
    EXPECT_THROW(base2::Utf16ToNarrow(std::u16string(1, char16_t(0xD800))), base2::character_conversion_error);
    EXPECT_THROW(base2::Utf16ToNarrow(std::u16string(1, char16_t(0xDC00))), base2::character_conversion_error);
}

// A default string holds no buffers, and both forms report null. SetNarrow("") gives a non-null
// empty buffer that still compares equal to the default.
TEST(DualString, KeepsBothFormsAndTellsNullFromEmpty) {
    Varno::DualString s;
    EXPECT_EQ(s.Narrow(), nullptr);
    EXPECT_EQ(s.Wide(), nullptr);
    s.SetNarrow("");
    ASSERT_NE(s.Narrow(), nullptr);
    EXPECT_STREQ(s.Narrow(), "");
    EXPECT_TRUE(s == Varno::DualString());  // empty equals no buffers
    s.SetNarrow("\xE4");                    // Windows-1252 a-umlaut is kept as UTF-8
    EXPECT_STREQ(s.Narrow(), "\xC3\xA4");
    EXPECT_EQ(std::u16string(s.Wide()), u"\u00E4");
    s.SetWide(u"Z\u00FC");
    EXPECT_STREQ(s.Narrow(), "Z\xC3\xBC");
    std::u16string bad(1, char16_t(0xD800));
    // The failed conversion throws after leaving both forms as they were.
    EXPECT_THROW(s.SetWide(bad), base2::character_conversion_error);
    EXPECT_STREQ(s.Narrow(), "Z\xC3\xBC") << "a failed conversion changes nothing";
    // Setting null clears both forms again.
    s.SetNarrow(nullptr);
    EXPECT_EQ(s.Wide(), nullptr);
}

// Records the number of calls, the last text and the yes/no flag; answer is what the handler
// returns.
struct PromptLog {
    int calls = 0;
    int answer = 1;
    std::u16string text;
    int yesNo = -1;
};

// The context pointer is the PromptLog registered with the handler; the caption argument is
// ignored.
int LoggingHandler(void* context, const char16_t*, const char16_t* text, int yesNo) {
    auto* log = static_cast<PromptLog*>(context);
    ++log->calls;
    log->text = text;
    log->yesNo = yesNo;
    return log->answer;
}

TEST(Prompt, HandlerAnswersOrDefaultsApply) {
    VarnoSetPromptHandler(nullptr, nullptr);
    // With no handler, a yes/no question defaults to false and a plain note to true.
    EXPECT_FALSE(Varno::Frame::AskUser(u"c", u"question", true));
    EXPECT_TRUE(Varno::Frame::AskUser(u"c", u"note", false));
    PromptLog log;
    VarnoSetPromptHandler(&LoggingHandler, &log);
    // A nonzero answer gives true and 0 gives false; a yes/no question passes yesNo as 1.
    EXPECT_TRUE(Varno::Frame::AskUser(u"c", u"accept?", true));
    log.answer = 0;
    EXPECT_FALSE(Varno::Frame::AskUser(u"c", u"accept?", true));
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(log.text, u"accept?");
    EXPECT_EQ(log.yesNo, 1);
    // The handler is global and log is local, so it is removed before log goes out of scope.
    VarnoSetPromptHandler(nullptr, nullptr);
}

// These image-library functions are reached by name at run time; the bounding box of a rectangular
// area returns the corners it was built with.
TEST(DynLoad, ImageLibraryFunctionsResolveByName) {
    EXPECT_EQ(zlbBase::CircularDependency::BytesPerPixel(ZLC_TYPE_U8), 1);
    EXPECT_EQ(zlbBase::CircularDependency::BytesPerPixel(ZLC_TYPE_U16), 2);
    ZLCCoordinateMap map;
    zlbBase::CircularDependency::InitCoordinateMap(&map);
    ZLCArea area = MakeRectArea(1, 2, 5, 9);
    double box[4];
    ASSERT_EQ(zlbBase::CircularDependency::BoundingRectangle(&area, &map, box), 1);
    EXPECT_DOUBLE_EQ(box[0], 1);
    EXPECT_DOUBLE_EQ(box[1], 2);
    EXPECT_DOUBLE_EQ(box[2], 5);
    EXPECT_DOUBLE_EQ(box[3], 9);
}

}  // namespace
