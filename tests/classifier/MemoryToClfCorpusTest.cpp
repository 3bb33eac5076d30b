// The seed corpus of the MemoryToCLF fuzz target, replayed: every seed is a valid body and loads;
// every other saved input (crashes found and fixed) is refused or loaded cleanly.
//
// The seeds are made from the test bodies; to write them again:
//   VARNO_WRITE_CORPUS=1 test_learn --gtest_also_run_disabled_tests --gtest_filter='*WriteSeeds*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(VARNO_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" /
                                      "memory_to_clf";

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    ClassifierBody narrow = SampleBody();
    narrow.utf8 = false;
    narrow.comment = "narrow \xE4";
    ClassifierBody versionZero = SampleBody();
    versionZero.descriptors[0].version = 0;
    ClassifierBody correlation = GeometryBody();
    correlation.qualityType = 1;
    correlation.SetThreshold(0.5);
    ClassifierBody old = TinyBody();
    old.isOld = true;
    return {{"seed_sample", SampleBody().Block()},
            {"seed_geometry_correlation", correlation.Block()},
            {"seed_tiny_old", old.Block()},
            {"seed_narrow_strings", narrow.Block()},
            {"seed_version0_descriptor", versionZero.Block()}};
}

TEST(MemoryToClfCorpus, DISABLED_WriteSeeds) {
    if (!std::getenv("VARNO_WRITE_CORPUS")) GTEST_SKIP();
    std::filesystem::create_directories(kCorpus);
    for (const auto& [name, bytes] : Seeds()) WriteFileBytes((kCorpus / name).string(), bytes);
}

TEST(MemoryToClfCorpus, EveryInputIsLoadedOrRefusedCleanly) {
    ASSERT_TRUE(std::filesystem::is_directory(kCorpus));
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        const std::vector<uint8_t> bytes = ReadFileBytes(entry.path().string());
        ClfHandle clf;
        const int32_t ok = MemoryToCLF(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()),
                                       clf.out());
        const std::string name = entry.path().filename().string();
        if (name.rfind("seed_", 0) == 0) {
            EXPECT_EQ(ok, 1) << name;
        }
        if (ok) {
            EXPECT_GT(GetCLFSize(clf), 4) << name;
        } else {
            EXPECT_EQ(clf.get(), nullptr);
        }
    }
}

}  // namespace
