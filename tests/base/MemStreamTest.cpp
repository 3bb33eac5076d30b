// Memory and null streams, exact transfers and little-endian fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "base/IOException.h"
#include "base/Stream.h"

namespace {

using kuIO::CkuMemStream;
using kuIO::CkuNullStream;

// A stream over the caller's 10-byte buffer never grows. A 16-byte write copies the first 10 bytes
// and returns that count, and a further write returns 0 instead of throwing.
TEST(MemStream, CallersBufferTakesOnlyWhatFits) {
    uint8_t buffer[10] = {};
    uint8_t data[16];
    for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(i + 1);
    CkuMemStream s(buffer, sizeof buffer);
    EXPECT_EQ(s.Write(data, 16), 10u);
    EXPECT_EQ(s.Position(), 10u);
    EXPECT_EQ(s.Size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], i + 1);
    EXPECT_EQ(s.Write(data, 1), 0u);  // full
}

// The owned buffer starts empty and grows to position plus count plus 1024, so the first 5-byte
// write at position 0 gives 0 + 5 + 1024 = 1029. The 20000 bytes that follow force further growth,
// and their order must survive it.
TEST(MemStream, OwnedBufferGrowsByPositionCountAnd1024) {
    CkuMemStream s;
    EXPECT_EQ(s.Capacity(), 0u);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(s.Write(five, 5), 5u);
    EXPECT_EQ(s.Capacity(), 1029u);
    EXPECT_EQ(s.Size(), 5u);
    // Many small writes keep all data in order.
    for (uint32_t i = 0; i < 5000; ++i) kuIO::WriteU32(&s, i);
    ASSERT_EQ(s.Size(), 5u + 4 * 5000);
    EXPECT_EQ(s.Seek(5, 0), 5);
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(kuIO::ReadU32(&s), i);
    EXPECT_EQ(s.Reset(), 0);
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.Position(), 0u);
}

// The true flag marks the data read-only. Origin 0 is absolute. Origin 1 takes the offset's
// magnitude back from the end, so 3 and -3 both give 10 - 3 = 7. Origin 2 is relative to the
// current position: 4 + 2 = 6, then 6 - 5 = 1.
TEST(MemStream, SeekFromEndTakesTheOffsetEitherWay) {
    uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CkuMemStream s(data, sizeof data, true);
    struct Case { int64_t offset; int origin; int64_t expect; };
    const Case cases[] = {{3, 1, 7}, {-3, 1, 7}, {0, 1, 10}, {4, 0, 4}, {2, 2, 6}, {-5, 2, 1}};
    for (const auto& c : cases) EXPECT_EQ(s.Seek(c.offset, c.origin), c.expect) << c.offset << "," << c.origin;
    s.Seek(3, 1);
    uint8_t b = 0;
    EXPECT_EQ(s.Read(&b, 1), 1u);
    EXPECT_EQ(b, 7);
}

// A null buffer skips bytes. A count of all ones is refused with 0 and leaves the position at 2,
// and a 16-byte read then returns only the 4 remaining bytes.
TEST(MemStream, ReadClampsSkipsAndRefusesTheAllOnesCount) {
    uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    CkuMemStream s(data, sizeof data, true);
    EXPECT_EQ(s.Read(nullptr, 2), 2u);  // skips
    uint8_t out[16] = {};
    EXPECT_EQ(s.Read(out, std::numeric_limits<uint64_t>::max()), 0u);
    EXPECT_EQ(s.Position(), 2u);
    EXPECT_EQ(s.Read(out, 16), 4u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[3], 6);
    EXPECT_EQ(s.Read(out, 1), 0u);
    // Read-only data is never written.
    s.Seek(0, 0);
    EXPECT_EQ(s.Write(out, 1), 0u);
    EXPECT_EQ(data[0], 1);
}

// A position beyond the size or the caller's buffer transfers nothing: no read or write outside.
TEST(MemStream, PositionBeyondTheEndTransfersNothing) {
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8] = {};
    const struct { int64_t offset; int origin; } seeks[] = {
        {20, 0}, {-20, 1}, {20, 1}, {-1, 0}, {100, 2}, {std::numeric_limits<int64_t>::min(), 1}};
    for (const auto& k : seeks) {
        CkuMemStream reader(data, sizeof data, true);
        reader.Seek(k.offset, k.origin);
        EXPECT_EQ(reader.Read(out, 4), 0u) << k.offset;

        uint8_t buffer[8] = {};
        CkuMemStream writer(buffer, sizeof buffer);
        writer.Write(data, 4);
        writer.Seek(k.offset, k.origin);
        EXPECT_EQ(writer.Write(data, 4), 0u) << k.offset;
        EXPECT_EQ(writer.Size(), 4u);
    }
    // An owned stream refuses a write whose end cannot be represented.
    CkuMemStream owned;
    // At position -1 there is no room for a 4-byte end, so the write is refused rather than
    // wrapping around.
    owned.Seek(-1, 0);
    EXPECT_EQ(owned.Write(data, 4), 0u);
    EXPECT_EQ(owned.Size(), 0u);
}

// Writing at position 10 after only 2 bytes extends the size to 10 + 2 = 12 and fills bytes 2 to 9
// with zeros.
TEST(MemStream, OwnedGapAfterSeekReadsAsZeros) {
    CkuMemStream s;
    const uint8_t a[2] = {0xAA, 0xBB};
    s.Write(a, 2);
    s.Seek(10, 0);
    s.Write(a, 2);
    ASSERT_EQ(s.Size(), 12u);
    const uint8_t expect[12] = {0xAA, 0xBB, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s.Data()[i], expect[i]) << i;
}

// Writes only advance the counter. Read fills the buffer with zeros and returns the count without
// moving the position.
TEST(NullStream, CountsWritesAndDeliversZeros) {
    CkuNullStream s;
    const uint8_t dummy[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(s.Write(dummy, 4), 4u);
    EXPECT_EQ(s.Write(dummy, 6), 6u);
    EXPECT_EQ(s.Position(), 10u);
    uint8_t out[3] = {9, 9, 9};
    EXPECT_EQ(s.Read(out, 3), 3u);
    EXPECT_EQ(out[0] + out[1] + out[2], 0);
    EXPECT_EQ(s.Position(), 10u);
    EXPECT_EQ(s.Seek(-4, 1), 6);
    EXPECT_EQ(s.Seek(3, 2), 3);
    EXPECT_EQ(s.Seek(8, 0), 8);
}

// The 4 + 4 + 8 + 8 + 1 = 25 bytes written are all consumed by the reads, so one more ReadU32 hits
// the end and throws number 1. Unlike Write, the field writers throw when the 3-byte buffer cannot
// take all 4 bytes, and a null stream throws invalid_argument.
TEST(Fields, LittleEndianRoundTripAndShortReads) {
    CkuMemStream s;
    kuIO::WriteU32(&s, 0x01020304u);
    kuIO::WriteI32(&s, -2);
    kuIO::WriteU64(&s, 0x1122334455667788ull);
    kuIO::WriteF64(&s, -1.5);
    kuIO::WriteU8(&s, 0xFE);
    const uint8_t head[4] = {4, 3, 2, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Data()[i], head[i]);
    s.Seek(0, 0);
    EXPECT_EQ(kuIO::ReadU32(&s), 0x01020304u);
    EXPECT_EQ(kuIO::ReadI32(&s), -2);
    EXPECT_EQ(kuIO::ReadU64(&s), 0x1122334455667788ull);
    EXPECT_EQ(kuIO::ReadF64(&s), -1.5);
    EXPECT_EQ(kuIO::ReadU8(&s), 0xFE);
    try {
        kuIO::ReadU32(&s);
        FAIL() << "no exception";
    } catch (const kuIO::CkuIOException& e) {
        EXPECT_EQ(e.Number(), 1u);
    }
    uint8_t buffer[3];
    CkuMemStream small(buffer, sizeof buffer);
    EXPECT_THROW(kuIO::WriteU32(&small, 1), kuIO::CkuIOException);
    EXPECT_THROW(kuIO::ReadU32(nullptr), std::invalid_argument);
}

}  // namespace
