// The classifier learnt from the demo's serial-number lines (the set bench_learn times: 24 lines of
// 18 characters, 432 instances) is pinned byte for byte, with the default options and with a second
// set of options that changes the scan density, tolerance, attachments and features. The pins were
// taken from the learner that classified every position of every false-positive scan.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../examples/serial_demo/FontRasterizer.h"
#include "../examples/serial_demo/LineRenderer.h"
#include "../examples/serial_demo/TrainingSetBuilder.h"
#include "varnozlc.hpp"

namespace {

const char kFont[] = "/usr/share/fonts/opentype/ocr-b/OCRB.otf";

// The training lines of bench_learn: every character 12 times, shuffled, 18 to a line.
varno::TrainingSet DemoSet(demo::FontRasterizer& font) {
    const demo::CellGeometry cell = demo::CharacterCell(font);
    std::mt19937 rng(20261213u);
    std::string all;
    for (int k = 0; k < 12; ++k) all += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::shuffle(all.begin(), all.end(), rng);
    std::vector<demo::RenderedLine> lines;
    for (size_t i = 0, t = 0; i < all.size(); i += 18, ++t)
        lines.push_back(demo::RenderLine(font, all.substr(i, 18), demo::RandomDistortion(rng, t % 2 == 1), rng));
    demo::TrainingSetSummary summary;
    return demo::BuildTrainingSet(lines, cell, summary);
}

// FNV-1a over the classifier's bytes, its creation date (the time of learning) blanked.
uint64_t LearntHash(const varno::Classifier& clf) {
    std::vector<uint8_t> bytes = clf.toBytes();
    const std::string date = clf.creationDate();
    auto at = std::search(bytes.begin(), bytes.end(), date.begin(), date.end());
    EXPECT_NE(at, bytes.end());
    if (at != bytes.end()) std::fill_n(at, date.size(), '0');
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

}  // namespace

TEST(DemoSetLearning, LearntBytesAreThoseRecorded) {
    if (demo::FindFontFile({kFont}).empty()) GTEST_SKIP() << "the pins are for " << kFont;
    demo::FontRasterizer font(kFont, 28);
    const varno::TrainingSet set = DemoSet(font);
    ASSERT_EQ(set.instanceCount(), 432);

    struct Case {
        const char* what;
        int tolerance, density, attachments, features;
        uint64_t hash;
    } cases[] = {
        {"default options", 2, 1000, 4, 50, 0x531d9df72247ffb5ull},
        {"tolerance 1, density 500, 2 attachments, 20 features", 1, 500, 2, 20, 0x5cab8886a10f1a6eull},
    };
    for (const Case& c : cases) {
        varno::LearnOptions o;
        o.name = "bench";
        o.positionTolerance = c.tolerance;
        o.searchDensity = c.density;
        o.maxExitAttachments = c.attachments;
        o.featuresPerClass = c.features;
        EXPECT_EQ(LearntHash(varno::learn(set, o)), c.hash) << c.what;
    }
}
