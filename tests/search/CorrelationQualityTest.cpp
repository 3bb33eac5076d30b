// The correlation quality against a plain reference that samples pair by pair, on random classes
// (model values inside and outside -256..256, offsets reaching past the image) and random images,
// before and after the pairs move with a transformation: the same doubles, the same sums, the same
// refusals at the border.
#include <cmath>
#include <optional>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "SearchFixtures.h"
#include "search/CorrelationSums.h"

using namespace searchtest;

namespace {

struct Sums {
    int32_t m = 0, g = 0, gg = 0, mm = 0, d = 0;
    double quality = 0.0;
};

// Sample by sample: an outside sample refuses the position; a model value outside -256..256 adds
// nothing; the sums of squares and differences as plain products.
std::optional<Sums> Reference(const Varno::Search::CClassDescriptor& d, const std::vector<uint8_t>& px, int w,
                              int h, int x, int y) {
    Sums s;
    const int count = std::clamp(d.pairCount, 0, 50);
    for (int i = 0; i < count; ++i) {
        const PixelPair& p = d.pairs[i];
        for (auto [ox, oy, m] : {std::tuple{p.x0, p.y0, p.g0}, std::tuple{p.x1, p.y1, p.g1}}) {
            const int X = x + ox, Y = y + oy;
            if (X < 0 || Y < 0 || X >= w || Y >= h) return std::nullopt;
            const int g = px[static_cast<size_t>(Y) * w + X] & 0xFE;
            if (m < -256 || m > 256) continue;
            s.m += m;
            s.g += g;
            s.gg += g * g;
            s.mm += m * m;
            s.d += (g - m) * (g - m);
        }
    }
    if (count > 0) {
        const int32_t smg = (s.mm - s.d + s.gg) / 2;
        const double n = 2.0 * count;
        const double varM = s.mm - static_cast<double>(s.m) * s.m / n;
        const double varG = s.gg - static_cast<double>(s.g) * s.g / n;
        const double cov = smg - static_cast<double>(s.g) * s.m / n;
        if (varM * varG > 0.0) s.quality = cov / std::sqrt(varM * varG);
    }
    return s;
}

}  // namespace

TEST(CorrelationQuality, EqualsThePlainReferenceOnRandomClassesAndImages) {
    std::mt19937 rng(1313);
    auto range = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 4; ++round) {
        const int w = range(12, 30), h = range(10, 24);
        std::vector<uint8_t> px(static_cast<size_t>(w) * h);
        for (uint8_t& v : px) v = static_cast<uint8_t>(range(0, 255));
        testsupport::TestImage img(w, h, px);

        BodyRecipe recipe = EverywhereRecipe();
        recipe.descs.assign(5, DescriptorRecipe{});
        auto clf = ReadBody(recipe);
        for (size_t k = 0; k < clf->descriptors.size(); ++k) {
            auto& d = *clf->descriptors[k];
            d.pairCount = k == 0 ? 0 : range(1, 50);  // one class without pairs
            for (int i = 0; i < d.pairCount; ++i) {
                // Mostly grey values; now and then one beyond the table on either side.
                auto model = [&] { return range(0, 9) == 0 ? range(-400, 400) : range(0, 255); };
                d.pairs[i] = PixelPair{range(-6, 6), range(-6, 6), model(), 0, range(-6, 6), range(-6, 6), model(), 0};
                d.basePairs[i] = d.pairs[i];
            }
        }
        for (bool turned : {false, true}) {
            if (turned) clf->Transform(0, -1000, 1000, 0, true);  // a quarter turn of every pair
            ASSERT_TRUE(clf->_GetSearchData(img, 0));
            for (const auto& dp : clf->descriptors)
                for (int y = -3; y < h + 3; ++y)
                    for (int x = -3; x < w + 3; ++x) {
                        const std::optional<Sums> want = Reference(*dp, px, w, h, x, y);
                        SCOPED_TRACE(testing::Message() << "round " << round << " turned " << turned << " at "
                                                        << x << "," << y << " pairs " << dp->pairCount);
                        if (!want) {
                            EXPECT_THROW(clf->CorrelationQuality(*dp, x, y), std::out_of_range);
                            continue;
                        }
                        const double q = clf->CorrelationQuality(*dp, x, y);
                        const auto& s = clf->search;
                        EXPECT_EQ(q, want->quality);
                        EXPECT_EQ(s.correlationQuality, want->quality);
                        EXPECT_EQ(std::tuple(s.sumM, s.sumG, s.sumGG, s.sumMM, s.sumD),
                                  std::tuple(want->m, want->g, want->gg, want->mm, want->d));
                    }
        }
    }
}

TEST(CorrelationQuality, VectorSumsEqualThePortableSums) {
    std::mt19937 rng(77);
    alignas(16) uint8_t samples[112];
    alignas(16) int16_t model[112];
    for (int count16 : {0, 16, 48, 112}) {
        for (int i = 0; i < 112; ++i) {
            samples[i] = static_cast<uint8_t>(rng());
            model[i] = static_cast<int16_t>(static_cast<int>(rng() % 513) - 256);
        }
        // The extremes: every sample 255 (254 once cleared) against the largest model values.
        if (count16 == 112)
            for (int i = 0; i < 112; ++i) samples[i] = 255, model[i] = i % 2 ? 256 : -256;
        const Varno::Search::SampleSums want = Varno::Search::SumSamplesPortable(samples, model, count16);
        const Varno::Search::SampleSums got = Varno::Search::SumSamples(samples, model, count16);
        EXPECT_EQ(std::tuple(got.g, got.gg, got.gm), std::tuple(want.g, want.gg, want.gm)) << count16;
    }
}

// Samples read straight from a plane at scattered offsets, in counts that end inside a block of
// 16 and that fill it: the one-pass sums equal the sums of the same bytes gathered first.
TEST(CorrelationQuality, GatheredSumsEqualTheSumsOfTheGatheredBytes) {
    std::mt19937 rng(4242);
    std::vector<uint8_t> plane(4096);
    for (uint8_t& v : plane) v = static_cast<uint8_t>(rng());
    plane[100] = 255;  // the largest sample, cleared to 254
    const int64_t at = 2048;
    for (int count : {0, 1, 15, 16, 17, 48, 100}) {
        alignas(16) int32_t linear[112];
        alignas(16) int16_t model[112] = {};
        alignas(16) uint8_t gathered[112] = {};
        for (int i = 0; i < count; ++i) {
            linear[i] = static_cast<int32_t>(rng() % 4096) - 2048;
            model[i] = static_cast<int16_t>(static_cast<int>(rng() % 513) - 256);
            gathered[i] = plane[static_cast<size_t>(at + linear[i])];
        }
        if (count > 0) linear[0] = 100 - 2048, gathered[0] = 255, model[0] = 256;
        for (int i = count; i < 112; ++i) linear[i] = count > 0 ? linear[0] : 0;  // as the class's model pads them
        const Varno::Search::SampleSums want = Varno::Search::SumSamplesPortable(gathered, model, (count + 15) & ~15);
        for (const Varno::Search::SampleSums& got :
             {Varno::Search::GatherSumSamples(plane.data(), at, linear, model, count),
              Varno::Search::GatherSumSamplesPortable(plane.data(), at, linear, model, count)})
            EXPECT_EQ(std::tuple(got.g, got.gg, got.gm), std::tuple(want.g, want.gg, want.gm)) << count;
    }
}
