// The seed corpus of the MemoryToCLF fuzz target, replayed: every seed is a valid body and loads;
// every other saved input (crashes found and fixed) is refused or loaded cleanly.
//
// The seeds are made from the test bodies; scripts/write-clf-seeds.sh writes them again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "support/ClassifierBodies.h"
#include "support/ClassifierSeeds.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(VARNO_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" /
                                      "memory_to_clf";

// The committed seeds are the ones the bodies make today (scripts/write-clf-seeds.sh writes them).
TEST(MemoryToClfCorpus, CommittedSeedsAreTheBodiesOfToday) {
    for (const auto& [name, bytes] : ClassifierSeeds()) {
        EXPECT_TRUE(SameBytes(ReadFileBytes((kCorpus / name).string()), bytes)) << name;
    }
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
