// A file of the fuzzer's own (one per process) that holds the current input, for the loaders that
// take a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzfile {

// The path of this process's file with the given ending, made on first use in TMPDIR (or /tmp).
inline std::string PathFor(const char* ending) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/varno_fuzz_" + std::to_string(getpid()) + ending;
}

// Writes data to path; aborts when the file system refuses (a broken set-up, not a finding).
inline void Store(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();
}

}  // namespace fuzzfile
