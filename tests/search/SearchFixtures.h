// Images, classifiers and a recording acceptance routine for the search tests.
#pragma once

#include <tuple>
#include <vector>

#include "BodyBuilder.h"
#include "support/TestSupport.h"

namespace searchtest {

using Varno::Search::CTerminalNode;

// Records every position handed to the acceptance routine; resets bound and Q* (so that every
// position is classified afresh) unless `keep` is set.
struct Recorder {
    struct Hit {
        int32_t x, y;
        CTerminalNode* terminal;
        int32_t quality;
    };
    std::vector<Hit> hits;
    bool keep = false;

    static bool Accept(CVarnoClassifier& c, void* ctx, int32_t x, int32_t y, CTerminalNode& t) {
        auto* r = static_cast<Recorder*>(ctx);
        r->hits.push_back({x, y, &t, c.search.bestPathQuality});
        if (!r->keep) {
            c.search.bound = c.trigger;
            c.search.bestPathQuality = 0;
        }
        return true;
    }
    // Prepares plane 0 of the image and starts a scan that reports here.
    void Start(CVarnoClassifier& c, IMG image) {
        ASSERT_TRUE(c._GetSearchData(image, 0));
        auto s = c.DefaultScanSettings(false, false, nullptr);
        s.accept = &Accept;
        s.context = this;
        c.BeginScan(s);
        hits.clear();
    }
};

// A w x h image filled by f(x, y).
template <class F>
testsupport::TestImage MakeImage(int w, int h, F f) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(f(x, y));
    return testsupport::TestImage(w, h, px);
}

// One class "A", the root a terminal: every position is a hit.
inline BodyRecipe EverywhereRecipe() {
    BodyRecipe s;
    s.descs = {DescriptorRecipe{}};
    s.nodes = {Terminal(0)};
    return s;
}

}  // namespace searchtest
