// Writing a file replaces it whole or not at all: a write that fails part-way (here: the file-size
// limit of the process, as a full disk would) leaves the previous file as it was and no temporary
// beside it; a write that succeeds keeps the target's permissions and writes through a symbolic
// link to the file it names.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "learn/LearnFixture.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using namespace learntest;
namespace fs = std::filesystem;

namespace {

// A fresh folder for one test.
fs::path Folder(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / ("varno_replacing_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<uint8_t> Bytes(const fs::path& p) { return testsupport::ReadFileBytes(p.string()); }

// Lowers the process's file-size limit for its lifetime; writes beyond it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_{};
};

struct Writer {
    const char* name;
    const char* ending;
    std::function<int32_t(const char* path, bool large)> write;  // large: a larger file
};

}  // namespace

TEST(ReplacingWrites, AFailedWriteKeepsThePreviousFileAndASuccessfulOneItsPermissionsAndLinks) {
    SetHandle small(CreateVTS(1.0, 0.5));
    SetHandle large(BuildSet({"ABCAB", "BCABC"}));
    LearnParameters p = Parameters();
    testsupport::ClfHandle bigClf;
    ASSERT_EQ(LearnCLFFromVTS(large, "big", &p, bigClf.out()), 1);
    testsupport::ClfHandle tinyClf = testsupport::LoadBody(testsupport::TinyBody());
    testsupport::TestImage tinyImage(2, 2, {1, 2, 3, 4});
    testsupport::TestImage bigImage(64, 64, testsupport::TexturedPixels(64, 64, 3));
    const Writer writers[] = {
        {"WriteVTSFile", ".vts", [&](const char* f, bool big) { return WriteVTSFile(big ? large : small, f); }},
        {"WriteVTSFileEx", ".vts", [&](const char* f, bool big) { return WriteVTSFileEx(big ? large : small, f, 0); }},
        {"WriteCLFFile", ".clf", [&](const char* f, bool big) { return WriteCLFFile(big ? bigClf : tinyClf, f); }},
        {"WriteCLFFileEx", ".clf",
         [&](const char* f, bool big) { return WriteCLFFileEx(big ? bigClf : tinyClf, f, 0); }},
        {"WriteImageFile png", ".png",
         [&](const char* f, bool big) { return WriteImageFile(big ? bigImage : tinyImage, f); }},
        {"WriteImageFile pgm", ".pgm",
         [&](const char* f, bool big) { return WriteImageFile(big ? bigImage : tinyImage, f); }},
        {"WriteImageFile bmp", ".bmp",
         [&](const char* f, bool big) { return WriteImageFile(big ? bigImage : tinyImage, f); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const fs::path dir = Folder(std::string(w.name).substr(0, 12) + w.ending + "_case");
        const fs::path target = dir / (std::string("target") + w.ending);
        const fs::path fresh = dir / (std::string("fresh") + w.ending);
        ASSERT_EQ(w.write(target.c_str(), false), 1);
        ASSERT_EQ(w.write(fresh.c_str(), true), 1);
        const std::vector<uint8_t> before = Bytes(target), after = Bytes(fresh);
        ASSERT_GT(after.size(), before.size() + 64);
        fs::remove(fresh);

        // Part-way failure: the previous bytes stay, nothing else is left in the folder.
        int32_t result = -1;
        {
            FileSizeLimit limit((before.size() + after.size()) / 2);
            result = w.write(target.c_str(), true);
        }
        EXPECT_EQ(result, 0);
        EXPECT_NE(GetLastErrorCode(), 0);
        EXPECT_TRUE(Bytes(target) == before);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

        // Success: the new bytes under the old permissions.
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        ASSERT_EQ(w.write(target.c_str(), true), 1);
        EXPECT_TRUE(Bytes(target) == after);
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);

        // Through a relative symbolic link: the link stays, the file it names changes.
        const fs::path link = dir / (std::string("link") + w.ending);
        fs::create_symlink(target.filename(), link);
        ASSERT_EQ(w.write(target.c_str(), false), 1);
        ASSERT_EQ(w.write(link.c_str(), true), 1);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(Bytes(target) == after);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
        fs::remove_all(dir);
    }
}

TEST(ReplacingWrites, DevicesAreWrittenInPlace) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    SetHandle set(BuildSet({"AB"}));
    testsupport::TestImage img(64, 64, testsupport::TexturedPixels(64, 64, 3));
    EXPECT_EQ(WriteVTSFile(set, "/dev/full"), 0);  // the writes themselves fail
    EXPECT_EQ(WriteImageFile(img, "/dev/full"), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(ReplacingWrites, AFolderThatTakesNoNewFileIsWrittenInPlace) {
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the super-user";
    const fs::path dir = Folder("readonly");
    const fs::path target = dir / "kept.vts";
    SetHandle set(BuildSet({"AB"}));
    ASSERT_EQ(WriteVTSFile(set, target.c_str()), 1);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    SetHandle other(CreateVTS(1.0, 0.5));
    EXPECT_EQ(WriteVTSFile(other, target.c_str()), 1) << GetLastErrorMessage();
    chmod(dir.c_str(), 0755);
    VTS loaded = nullptr;
    ASSERT_EQ(LoadVTSFile(target.c_str(), &loaded), 1);
    EXPECT_EQ(NumVTSImages(loaded), 0);
    ReleaseVts(&loaded);
    fs::remove_all(dir);
}
