// Error codes, the text database and message building.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/Errors.h"
#include "base/IOException.h"

namespace {

using kuErrors::CErrorStringDatabase;
using kuErrors::CkuHRESULT;
using kuErrors::CkuHRESULTException;

// Make builds a code from facility, sub-facility and number; facility 1 holds the built-in tables,
// and a second lookup of the same code must return the registered text again.
TEST(ErrorTexts, RegisteredTablesAndFallback) {
    auto& db = CErrorStringDatabase::Instance();
    EXPECT_STREQ(db.LookupText(CkuHRESULT::Make(1, 5, 2)), "Unable to open the stream");
    EXPECT_STREQ(db.LookupText(CkuHRESULT::Make(1, 5, 2)), "Unable to open the stream");  // cached
    EXPECT_STREQ(db.LookupText(CkuHRESULT::Make(1, 0, 8)), "Unspecified error");
    EXPECT_STREQ(db.LookupText(CkuHRESULT::Make(1, 1, 5)), "A division by zero was attempted");
    EXPECT_STREQ(db.LookupText(CkuHRESULT::Make(1, 4, 1)), "The container element to be accessed could not be found");
    // Number 0 gives the shared no-information text for each of sub-facilities 0 through 6 of
    // facility 1.
    for (uint32_t sub = 0; sub <= 6; ++sub)
        EXPECT_STREQ(db.LookupText(CkuHRESULT::Make(1, sub, 0)), "No extended error information available");
    // Bits above the facility do not take part in the key.
    EXPECT_STREQ(db.LookupText(static_cast<int32_t>(0x80105002u)), "Unable to open the stream");
    // 0x80000007 carries number 7 under facility 0 and sub-facility 0, which has no table, so the
    // fallback sentence names the whole signed code in decimal.
    EXPECT_STREQ(db.LookupText(static_cast<int32_t>(0x80000007u)),
                 "No previous error set and no match for error code found. Error code: -2147483641");
}

// Both registrators use facility 9, sub-facility 3: number 17 keeps the text registered first,
// while number 18, present only in the second table, is still added.
TEST(ErrorTexts, FirstRegistrationWins) {
    static const kuErrors::CErrorStringEntry first[] = {{17, "first text"}, {0x1000, "too big"}, {0, nullptr}};
    static const kuErrors::CErrorStringEntry second[] = {{17, "second text"}, {18, "another"}, {0, nullptr}};
    kuErrors::CErrorStringRegistrator a(9, 3, first);
    kuErrors::CErrorStringRegistrator b(9, 3, second);
    auto& db = CErrorStringDatabase::Instance();
    EXPECT_STREQ(db.LookupText(CkuHRESULT::Make(9, 3, 17)), "first text");
    EXPECT_STREQ(db.LookupText(CkuHRESULT::Make(9, 3, 18)), "another");
    // A built-in text cannot be replaced either.
    static const kuErrors::CErrorStringEntry io[] = {{2, "replaced"}, {0, nullptr}};
    kuErrors::CErrorStringRegistrator c(1, 5, io);
    EXPECT_STREQ(db.LookupText(CkuHRESULT::Make(1, 5, 2)), "Unable to open the stream");
}

// Sub-facility 9 has no table, so both lookups fall back. The text pointer taken on this thread
// must keep its contents after another thread builds its own fallback text.
TEST(ErrorTexts, FallbackTextIsPerThread) {
    auto& db = CErrorStringDatabase::Instance();
    const char* mine = db.LookupText(CkuHRESULT::Make(1, 9, 1));
    std::string before = mine;
    std::thread([&] { db.LookupText(CkuHRESULT::Make(1, 9, 2)); }).join();
    EXPECT_EQ(std::string(mine), before);
}

// 0xC2345678 splits into number 0x678 from the low 12 bits, sub-facility 0x45 from the next 8 and
// facility 3 from the bits above, with the top byte 0xC2 in none of the three. Constructing an IO
// exception replaces sub-facility and facility with 5 and 1, and keeps the number and the top
// byte.
TEST(ErrorCode, FieldsAndPassThroughBits) {
    CkuHRESULT c(static_cast<int32_t>(0xC2345678u));
    EXPECT_EQ(c.Number(), 0x678u);
    EXPECT_EQ(c.SubFacility(), 0x45u);
    EXPECT_EQ(c.Facility(), 0x03u);
    EXPECT_EQ(kuIO::CkuIOException(static_cast<int32_t>(0xC2345678u)).Code(), static_cast<int32_t>(0xC2105678u));
}

// A class that supplies no text of its own.
class Textless : public CkuHRESULTException {
public:
    using CkuHRESULTException::CkuHRESULTException;
    // Returning nullptr makes GetMessage fall back to the generic error-code sentence, which
    // carries only the number.
    const char* LookupText(int32_t) const override { return nullptr; }
};

// The IO exception names its sub-facility and facility, while the base class gives them as
// numbers. A line of 0 drops the line clause, and an explicit text replaces the looked-up one.
TEST(ErrorMessage, AllForms) {
    struct Case {
        std::string message;
        std::string expect;
    };
    const Case cases[] = {
        {kuIO::CkuIOException(2).GetMessage(),
         "Unable to open the stream. Exception from Sub-Facility 'kuIO' of Facility 'CkuBase'."},
        {kuIO::CkuIOException(1, "Reader.cpp", 42).GetMessage(),
         "Read operation beyond the end of a stream was attempted. Exception from Sub-Facility 'kuIO' of "
         "Facility 'CkuBase' thrown in file Reader.cpp at line Nr. 42."},
        {kuIO::CkuIOException(1, "Reader.cpp", 0).GetMessage(),
         "Read operation beyond the end of a stream was attempted. Exception from Sub-Facility 'kuIO' of "
         "Facility 'CkuBase' thrown in file Reader.cpp."},
        {CkuHRESULTException(CkuHRESULT::Make(1, 1, 2)).GetMessage(),
         "Dimension too big. Exception from Sub-Facility Nr. 1 of Facility Nr. 1."},
        {CkuHRESULTException(CkuHRESULT::Make(1, 1, 2), nullptr, 0, std::string("Own words")).GetMessage(),
         "Own words. Exception from Sub-Facility Nr. 1 of Facility Nr. 1."},
        {Textless(CkuHRESULT::Make(3, 2, 77)).GetMessage(),
         "Error code 77 (no extended information) occured. Exception from Sub-Facility Nr. 2 of Facility Nr. 3."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expect);
}

// GetMessage builds the message once and returns the same pointer afterwards, and what() returns
// that pointer too. An exception caught only as std::exception still carries the looked-up text.
TEST(ErrorMessage, BuiltOnceAndKept) {
    kuIO::CkuIOException e(2);
    const char* first = e.GetMessage();
    EXPECT_EQ(e.GetMessage(), first);
    EXPECT_EQ(e.what(), first);
    try {
        throw kuIO::CkuIOException(1);
    } catch (const std::exception& any) {
        EXPECT_NE(std::string(any.what()).find("beyond the end"), std::string::npos);
    }
}

}  // namespace
