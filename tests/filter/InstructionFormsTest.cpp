// The row loops and the Butterworth runs exist in a baseline form and an AVX2 form, the Butterworth
// byte moves in a baseline form and an SSE4.2 form, chosen at run time; all must give the same bytes. The other filter tests check whichever form this processor
// runs against the plain per-pixel forms; here the baseline form is forced and compared with it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "filter/ButterworthBytes.h"
#include "filter/ScanningFilter.h"
#include "support/TestSupport.h"

using testsupport::TestImage;

namespace {

// Turns the AVX2 form off for its lifetime.
class BaselineOnly {
public:
    BaselineOnly() { zlbScan::Avx2Allowed() = false; }
    ~BaselineOnly() { zlbScan::Avx2Allowed() = true; }
    BaselineOnly(const BaselineOnly&) = delete;
    BaselineOnly& operator=(const BaselineOnly&) = delete;
};

using Run = std::function<int32_t(IMG, IMG*)>;

std::vector<std::pair<std::string, Run>> Filters() {
    static int32_t block[28];
    std::mt19937 rng(11);
    for (auto& b : block) b = static_cast<int32_t>(rng() % 1801) - 900;
    block[27] = 37;
    std::vector<std::pair<std::string, Run>> f = {
        {"Low2x2", FilterLow2x2},       {"Low3x3", FilterLow3x3},       {"Low5x5", FilterLow5x5},
        {"Pyramid3x3", FilterPyramid3x3}, {"Pyramid4x4", FilterPyramid4x4}, {"Pyramid5x5", FilterPyramid5x5},
        {"Dilate", FilterDilate},       {"Erode", FilterErode},         {"Edge2x2", FilterEdge2x2},
        {"Edge3x3", FilterEdge3x3},     {"Laplace", FilterLaplace},     {"Sharpen", FilterSharpen},
        {"User2x2", [](IMG i, IMG* o) { return FilterUser2x2(i, block, o); }},
        {"User3x3", [](IMG i, IMG* o) { return FilterUser3x3(i, block, o); }},
        {"User5x5", [](IMG i, IMG* o) { return FilterUser5x5(i, block, o); }},
    };
    for (int order : {1, 2})
        for (int high : {0, 1})
            f.emplace_back("ButterWorth order " + std::to_string(order) + (high ? " high" : " low"),
                           [order, high](IMG i, IMG* o) {
                               return ButterWorth(i, static_cast<uint16_t>(high), -1.3, 120, order, 2.5, o);
                           });
    return f;
}

}  // namespace

TEST(InstructionForms, BaselineAndAvx2GiveTheSameBytes) {
    // Wider than two 64-column strips and several 256-bit registers, with remainders everywhere.
    const int w = 150, h = 37, planes = 2;
    std::mt19937 rng(5);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * planes);
    for (auto& p : px) p = static_cast<uint8_t>(rng());
    TestImage src(w, h, px, planes);
    ASSERT_TRUE(src.get());
    for (const auto& [name, run] : Filters()) {
        SCOPED_TRACE(name);
        TestImage fast, plain;
        ASSERT_EQ(run(src, fast.out()), 1);
        {
            BaselineOnly baseline;
            ASSERT_EQ(run(src, plain.out()), 1);
        }
        for (int p = 0; p < planes; ++p) EXPECT_EQ(fast.Pixels(p), plain.Pixels(p)) << "plane " << p;
    }
}

#if VARNO_X86_DISPATCH
// The byte stores at the ends of their ranges: run outputs near both int32 limits and gains that
// push the high-pass sum far beyond a byte, where rounding and clamping differ first.
TEST(InstructionForms, ButterworthByteStoresAgreeAtTheLimits) {
    if (!Varno::Cpu::HasSse42()) GTEST_SKIP() << "no SSE4.2";
    namespace Bytes = Varno::Filter::Butterworth::Bytes;
    constexpr int kGroups = 3;
    constexpr size_t kStride = 16;
    std::mt19937 rng(23);
    const int32_t edges[] = {INT32_MIN, INT32_MIN + 63, -65, -64, -63, 0, 63, 64, 32703, 32704, 32767, INT32_MAX - 64,
                             INT32_MAX};
    struct Gain {
        int32_t gain, offset;
    };
    const Gain gains[] = {{65536, 128}, {-65536, 0}, {INT32_MAX, -1000}, {INT32_MIN, 1000}, {3, 255}, {0, -5}};
    for (int round = 0; round < 200; ++round) {
        std::vector<int32_t> v(kGroups * kStride);
        for (auto& x : v) x = round % 2 ? edges[rng() % std::size(edges)] : static_cast<int32_t>(rng());
        uint8_t s[kGroups * 8];
        for (auto& b : s) b = static_cast<uint8_t>(rng());
        uint8_t plain[kGroups * 8], sse[kGroups * 8];
        Bytes::Plain::StoreRows(v.data(), kStride, kGroups, plain);
        Bytes::Sse42::StoreRows(v.data(), kStride, kGroups, sse);
        ASSERT_EQ(0, std::memcmp(plain, sse, sizeof plain)) << "low, round " << round;
        for (const Gain& g : gains) {
            Bytes::Plain::StoreRowsHigh(v.data(), kStride, kGroups, s, plain, g.gain, g.offset);
            Bytes::Sse42::StoreRowsHigh(v.data(), kStride, kGroups, s, sse, g.gain, g.offset);
            ASSERT_EQ(0, std::memcmp(plain, sse, sizeof plain)) << "high, gain " << g.gain << ", round " << round;
        }
    }
}
#endif
