// Small training sets for the tests: a textured image, a set holding it, and helpers to read the
// memory form.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "support/TestSupport.h"

namespace teachtest {

// Owns a training-set handle for a test.
class SetHolder {
public:
    SetHolder() = default;
    explicit SetHolder(VTS set) : set_(set) {}
    SetHolder(const SetHolder&) = delete;
    SetHolder& operator=(const SetHolder&) = delete;
    ~SetHolder() { ReleaseVts(&set_); }
    VTS get() const { return set_; }
    VTS* out() {
        ReleaseVts(&set_);
        return &set_;
    }
    operator VTS() const { return set_; }

private:
    VTS set_ = nullptr;
};

inline FeatureWindow Window(double l, double t, double r, double b) { return FeatureWindow{l, t, r, t, l, b}; }

inline std::vector<uint8_t> ToMemory(VTS set) {
    const int64_t size = GetVTSSize(set);
    EXPECT_GT(size, 0);
    std::vector<uint8_t> block(static_cast<size_t>(size > 0 ? size : 0));
    EXPECT_EQ(VTSToMemory(set, block.data(), size), 1);
    return block;
}

// A set (radius 5, threshold 0.8) with one textured 64x48 image.
struct OneImageSet {
    SetHolder set{CreateVTS(5.0, 0.8)};
    testsupport::TestImage source{64, 48, testsupport::TexturedPixels(64, 48, 3)};
    VTSIMAGE image = NewVTSImage(set, source);
};

// Little-endian field writer for hand-made blocks.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& u8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& f64(double v) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);
        data.insert(data.end(), b, b + 8);
        return *this;
    }
    Bytes& raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    Bytes& str(const std::string& s) { return raw(s.data(), s.size()); }
};

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

}  // namespace teachtest
