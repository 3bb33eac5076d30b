// The row loops and the Butterworth runs exist in a baseline form and an AVX2 form, the Butterworth
// byte moves in a baseline form and an SSE4.2 form, chosen at run time; all must give the same bytes. The other filter tests check whichever form this processor
// runs against the plain per-pixel forms; here the baseline form is forced and compared with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "VarnoZLC.h"
#include "filter/ButterworthBytes.h"
#include "filter/PairedTaps.h"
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

// The paired-tap rows run wherever the processor has AVX2 (and not when the AVX2 form is off),
// and give the plain sum's bytes at the extremes of the weights, the offset and the division.
TEST(InstructionForms, PairedTapRowsRunAndMatchThePlainSum) {
    namespace Taps = Varno::Filter::PairedTaps;
    constexpr int kRows = 3, kWidth = 77, kPad = 4;
    std::mt19937 rng(31);
    std::vector<uint8_t> storage(static_cast<size_t>(kRows) * (kWidth + 2 * kPad));
    for (auto& b : storage) b = static_cast<uint8_t>(rng());
    const uint8_t* rows[kRows];
    for (int r = 0; r < kRows; ++r) rows[r] = storage.data() + static_cast<size_t>(r) * (kWidth + 2 * kPad) + kPad;
    struct Case {
        int32_t wa, wb, offset;
    };
    const Case cases[] = {{INT16_MAX, INT16_MAX, 0}, {INT16_MIN, INT16_MIN, 255}, {INT16_MIN, INT16_MAX, 128},
                          {1000, -1000, 7}, {-1, 1, -(1 << 24)}, {3, 5, 1 << 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wa << " " << c.wb << " " << c.offset);
        // Five pairs over three rows, columns -1 ... 1, the last pair's second tap at weight 0.
        Taps::Pair pairs[5];
        for (int p = 0; p < 5; ++p) {
            const int ka = 2 * p, kb = std::min(2 * p + 1, 8);
            const int32_t wb = 2 * p + 1 < 9 ? c.wb : 0;
            pairs[p] = {static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(wb)) << 16) |
                                             static_cast<uint16_t>(c.wa)),
                        ka / 3, ka % 3 - 1, kb / 3, kb % 3 - 1};
        }
        uint8_t out[kWidth] = {};
        const int32_t done = Taps::DivideBy1000Row<5>(rows, pairs, c.offset, out, kWidth);
        if (Varno::Cpu::HasAvx2()) {
            ASSERT_EQ(done, kWidth - kWidth % Taps::kPixelsPerStep);
        } else {
            ASSERT_EQ(done, 0);
        }
        for (int32_t x = 0; x < done; ++x) {
            int64_t sum = 0;
            for (int k = 0; k < 9; ++k) sum += static_cast<int64_t>(k % 2 ? c.wb : c.wa) * rows[k / 3][x + k % 3 - 1];
            const int64_t want = std::clamp<int64_t>(sum / 1000 + c.offset, 0, 255);
            ASSERT_EQ(out[x], want) << x;
        }
        BaselineOnly baseline;
        EXPECT_EQ(Taps::DivideBy1000Row<5>(rows, pairs, c.offset, out, kWidth), 0);
    }
}
