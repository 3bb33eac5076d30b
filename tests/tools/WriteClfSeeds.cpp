// Writes the seed corpus of the MemoryToCLF fuzz target into a folder (run by scripts/write-clf-seeds.sh).
#include <cstdio>
#include <filesystem>

#include "support/ClassifierBodies.h"
#include "support/ClassifierSeeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : testsupport::ClassifierSeeds()) {
        testsupport::WriteFileBytes((folder / name).string(), bytes);
        std::printf("%s (%zu bytes)\n", name.c_str(), bytes.size());
    }
    return 0;
}
