// The fuzzer's seed blocks read back and write the same bytes: a regression check of the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TeachFixture.h"

namespace {

TEST(TeachCorpus, SeedBlocksRoundTrip) {
    const std::filesystem::path dir = std::filesystem::path(VARNO_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" /
                                      "memory_to_vts";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<uint8_t> block(std::istreambuf_iterator<char>(f), {});
        teachtest::SetHolder set;
        ASSERT_EQ(MemoryToVTS(block.data(), static_cast<int64_t>(block.size()), set.out()), 1) << entry.path();
        EXPECT_EQ(teachtest::ToMemory(set), block) << entry.path();
        ++seen;
    }
    EXPECT_GE(seen, 3);
}

}  // namespace
