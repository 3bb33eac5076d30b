// File streams over a temporary file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/IOException.h"
#include "base/Stream.h"

namespace {

// The process id in the name keeps concurrently running test processes from sharing one file.
std::string TempPath(const char* name) {
    return ::testing::TempDir() + "varno_base_" + std::to_string(getpid()) + "_" + name;
}

TEST(FileStream, WriteReadAndReadPastTheEnd) {
    std::string path = TempPath("stream.bin");
    {
        kuIO::CkuFileStream out(path.c_str(), "wb");
        // Fields are little-endian, so the file holds BE BA FE CA then 07, and the position counts
        // all five bytes written.
        kuIO::WriteU32(&out, 0xCAFEBABEu);
        kuIO::WriteU8(&out, 7);
        EXPECT_EQ(out.Position(), 5u);
        EXPECT_TRUE(out.Close());
    }
    kuIO::CkuFileStream in(path.c_str(), "rb");
    // The counter stays at 0 while the file moves, so the Seek back to the start puts file offset
    // and counter in step again before the reads.
    EXPECT_EQ(in.Seek(1, 0), 0);  // moves the file, not the counter
    EXPECT_EQ(in.Position(), 0u);
    in.Seek(0, 0);
    // A null buffer skips two bytes, leaving FE and CA as the next two reads.
    EXPECT_EQ(in.Read(nullptr, 2), 2u);  // skips
    EXPECT_EQ(kuIO::ReadU8(&in), 0xFE);
    EXPECT_EQ(kuIO::ReadU8(&in), 0xCA);
    EXPECT_EQ(in.Position(), 4u);
    uint8_t b[4];
    try {
        // Code 0x00105001 is number 1 under sub-facility 5 of facility 1.
        in.Read(b, 4);  // one byte left
        FAIL() << "no exception";
    } catch (const kuIO::CkuIOException& e) {
        EXPECT_EQ(e.Number(), 1u);
        EXPECT_EQ(e.Code(), 0x00105001);
        EXPECT_STREQ(e.GetMessage(),
                     "Read operation beyond the end of a stream was attempted. Exception from Sub-Facility "
                     "'kuIO' of Facility 'CkuBase'.");
    }
    std::remove(path.c_str());
}

TEST(FileStream, OpenFailureIsNumberTwo) {
    // The directory does not exist, so opening fails with number 2. A null path throws the same
    // exception type.
    std::string path = TempPath("no/such/dir/file.bin");
    try {
        kuIO::CkuFileStream in(path.c_str(), "rb");
        FAIL() << "no exception";
    } catch (const kuIO::CkuIOException& e) {
        EXPECT_EQ(e.Number(), 2u);
        EXPECT_EQ(e.SubFacility(), 5u);
        EXPECT_EQ(e.Facility(), 1u);
        EXPECT_STREQ(e.what(), "Unable to open the stream. Exception from Sub-Facility 'kuIO' of Facility 'CkuBase'.");
    }
    EXPECT_THROW(kuIO::CkuFileStream(nullptr, "rb"), kuIO::CkuIOException);
}

}  // namespace
