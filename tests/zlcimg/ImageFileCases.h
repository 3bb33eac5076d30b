// What the image-file tests share: files of bytes in a folder of the running test, and the checks
// that a damaged or truncated file fails cleanly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace imagefiles {

using Bytes = std::vector<uint8_t>;
using NamedFile = std::pair<const char*, Bytes>;

// A path in a folder of the running test: tests may run in parallel processes.
inline std::string TempPath(const std::string& name) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string("zlcimg_files_") + test->test_suite_name() + "_" + test->name();
    for (char& c : folder) c = c == '/' ? '_' : c;
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / folder;
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    // A new file rather than a truncated one: ext4 flushes a file truncated and rewritten.
    std::filesystem::remove(path);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Fails to load with ZLC_E_FORMAT under LoadImageFile and a message, leaving the output alone.
inline ::testing::AssertionResult RefusesToLoad(const std::string& name, const Bytes& bytes) {
    std::string path = TempPath(name);
    WriteBytes(path, bytes);
    IMG out = nullptr;
    ClearLastError();
    if (LoadImageFile(path.c_str(), &out) != 0) {
        ReleaseHandle(&out);
        return ::testing::AssertionFailure() << name << ": loaded";
    }
    if (out) return ::testing::AssertionFailure() << name << ": output written";
    ::testing::AssertionResult r = testsupport::HasLastError(ZLC_E_FORMAT, nullptr, "LoadImageFile");
    if (!r) r << " (" << name << ")";
    else if (std::string(GetLastErrorMessage()).empty()) return ::testing::AssertionFailure() << name << ": no message";
    return r;
}

// Every proper prefix of each file is refused.
inline void ExpectEveryCutRefused(const std::vector<NamedFile>& files) {
    for (const auto& [name, bytes] : files) {
        ASSERT_GT(bytes.size(), 20u) << name;
        for (size_t n = 0; n < bytes.size(); ++n)
            ASSERT_TRUE(RefusesToLoad(std::string("cut_") + name, Bytes(bytes.begin(), bytes.begin() + n)))
                << name << " cut at " << n;
    }
}

// Bytes changed at random (deterministically from `seed`) never crash a reader or read outside the
// file (the sanitizer build checks that); a load either succeeds or fails with a format error. Half
// of the changes fall into the first `headBytes` bytes, where damage matters most.
inline void ExpectRandomDamageHandled(const std::vector<NamedFile>& files, uint32_t seed, size_t headBytes) {
    uint32_t s = seed;
    auto next = [&s] { return (s = s * 1664525u + 1013904223u) >> 8; };
    for (const auto& [name, bytes] : files) {
        for (int round = 0; round < 250; ++round) {
            Bytes damaged = bytes;
            int changes = 1 + static_cast<int>(next() % 4);
            for (int c = 0; c < changes; ++c) {
                size_t at = next() % 2 ? next() % std::min(headBytes, damaged.size()) : next() % damaged.size();
                damaged[at] = static_cast<uint8_t>(next());
            }
            std::string path = TempPath(std::string("random_") + name);
            WriteBytes(path, damaged);
            IMG out = nullptr;
            if (LoadImageFile(path.c_str(), &out)) {
                EXPECT_GE(ImageDimension(out), 1u);
                ReleaseHandle(&out);
            } else {
                ASSERT_TRUE(testsupport::HasLastError(ZLC_E_FORMAT, nullptr, "LoadImageFile"))
                    << name << " round " << round;
                EXPECT_EQ(out, nullptr);
            }
        }
    }
}

}  // namespace imagefiles
