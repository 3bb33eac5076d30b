// The steps of a learning run on small hand-made cases: the visiting order, the correct-hit test,
// discriminating features, the insertion of prototypes, the pixel pairs a class collects from the
// graph, and hits on overlay pixels.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LearnFixture.h"
#include "frame/Object.h"
#include "learn/LearnCLF.h"

using namespace learntest;
using Varno::Learn::CLearnCLF;
using Varno::Learn::CModelDescriptor;
using Varno::Learn::CPrototype;
using Varno::Search::CBranchNode;
using Varno::Search::CTerminalNode;

namespace {

zlbBase::object_ptr<CLearnCLF> NewLearner() { return zlbBase::make_object<CLearnCLF>(); }

CBranchNode* AddBranch(CLearnCLF& l, int x0, int y0, int x1, int y1) {
    auto b = std::make_unique<CBranchNode>();
    b->baseP0 = b->p0 = {x0, y0};
    b->baseP1 = b->p1 = {x1, y1};
    b->noAlternative = true;
    CBranchNode* p = b.get();
    l.nodes.push_back(std::move(b));
    return p;
}

CTerminalNode* AddTerminal(CLearnCLF& l, Varno::Search::CClassDescriptor* d) {
    auto t = std::make_unique<CTerminalNode>();
    t->noAlternative = true;
    t->descriptor = d;
    CTerminalNode* p = t.get();
    l.nodes.push_back(std::move(t));
    return p;
}

CModelDescriptor* AddDescriptor(CLearnCLF& l, VTSMODEL model) {
    auto d = std::make_unique<CModelDescriptor>(model);
    CModelDescriptor* p = d.get();
    l.modelDescriptors.push_back(p);
    l.descriptors.push_back(std::move(d));
    return p;
}

// A 9x9 image of value 100 with origin (4, 4) and two marked pixels.
zlbBase::image_ptr EnsembleImage() {
    std::vector<uint8_t> px(81, 100);
    px[1 * 9 + 1] = 60;
    px[7 * 9 + 7] = 160;
    testsupport::TestImage img(9, 9, px);
    SetImageOrigin(img, 4, 4);
    return zlbBase::image_ptr::share(img.get());
}

}  // namespace

TEST(LearnSteps, VisitingOrderPutsFirstInstancesOfFrequentModelsFirst) {
    // Stored order c1, a1, a2, b1, a3, b2, b3: models A and B have three instances, C one.
    SetHandle set(BuildSet({"CAABABB"}));
    ASSERT_EQ(NumVTSInstances(set), 7);
    const std::vector<VTSINSTANCE> order = CLearnCLF::VisitingOrder(set);
    std::vector<int> columns;
    for (VTSINSTANCE i : order) columns.push_back(static_cast<int>((InstanceX(i) - kFirstX) / kPitch));
    // a1, b1, c1, a2, a3, b2, b3
    EXPECT_EQ(columns, (std::vector<int>{1, 3, 0, 2, 4, 5, 6}));
}

TEST(LearnSteps, CorrectHitNeedsTheClassWithinTheTolerance) {
    const std::vector<Varno::Learn::SearchedInstance> instances = {{10.0, 20.0, u"A"}};
    struct Case {
        int x, y;
        const char16_t* name;
        bool correct;
    } cases[] = {
        {10, 20, u"A", true},  {12, 22, u"A", true},  {8, 18, u"A", true},   {13, 20, u"A", false},
        {10, 17, u"A", false}, {10, 20, u"B", false}, {10, 20, u"AA", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Varno::Learn::IsCorrectHit(instances, c.x, c.y, c.name, 2), c.correct) << c.x << "," << c.y;
}

TEST(LearnSteps, DiscriminatingFeatureNeedsMoreThanTheTrigger) {
    SetHandle set(BuildSet({"A"}));
    CPrototype p;
    p.model = VTSModel(set, 0);
    p.ensemble.push_back(EnsembleImage());
    p.minImage = p.ensemble.front();
    p.maxImage = p.ensemble.front();
    testsupport::TestImage searched(30, 30, std::vector<uint8_t>(900, 100));
    auto learner = NewLearner();
    for (int trigger : {99, 100}) {
        learner->trigger = trigger;
        Varno::Learn::Feature f;
        const bool found = learner->FindDiscriminatingFeature(p, searched, 15, 15, f);
        EXPECT_EQ(found, trigger < 100) << trigger;  // the difference on the prototype is 160 - 60
        if (found) {
            EXPECT_EQ(f.p0.x, -3);  // where the window is brighter than the prototype ever is
            EXPECT_EQ(f.p0.y, -3);
            EXPECT_EQ(f.p1.x, 3);   // where it is darker
            EXPECT_EQ(f.p1.y, 3);
        }
    }
    double x = -1, y = -1;
    GetImageOrigin(searched, &x, &y);
    EXPECT_EQ(x, 0.0);  // the searched image's origin is put back
    EXPECT_EQ(y, 0.0);
}

TEST(LearnSteps, PrototypeRelabelsAReachedTerminalOrHangsANewOneOnFreeExits) {
    SetHandle set(BuildSet({"A"}));
    CPrototype p;
    p.model = VTSModel(set, 0);
    p.ensemble.push_back(EnsembleImage());

    auto first = NewLearner();
    CModelDescriptor* d = AddDescriptor(*first, p.model);
    CTerminalNode* root = AddTerminal(*first, nullptr);
    first->root = root;
    EXPECT_EQ(first->InsertPrototype(p), root);
    EXPECT_EQ(root->descriptor, d);
    EXPECT_EQ(root->visitStamp, 0xFFFFFFFFu);

    for (int attachments : {0, 1}) {
        auto l = NewLearner();
        l->trigger = 10;
        l->maxExitAttachments = attachments;
        AddDescriptor(*l, p.model);
        // A test the ensemble fails: (0, 0) is not brighter than (-3, -3)... it is darker.
        CBranchNode* b = AddBranch(*l, 3, 3, -3, -3);
        b->depth = 2;
        b->firstChild = AddTerminal(*l, nullptr);
        l->root = b;
        CTerminalNode* t = l->InsertPrototype(p);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(l->nodes.size(), 3u);
        EXPECT_EQ(t->depth, 2);
        EXPECT_EQ(b->secondChild == t, attachments == 1);
        EXPECT_EQ(b->noAlternative, attachments == 0);
    }
}

TEST(LearnSteps, ClassesTakeEachGraphFeatureOnceAndAtMostFifty) {
    SetHandle set(BuildSet({"A"}));
    auto l = NewLearner();
    CModelDescriptor* d = AddDescriptor(*l, VTSModel(set, 0));
    CTerminalNode* t = AddTerminal(*l, d);
    std::vector<CBranchNode*> chain;
    for (int k = 0; k < 60; ++k) {
        const int kk = k == 1 ? 0 : k;  // the second test repeats the first
        chain.push_back(AddBranch(*l, kk % 9 - 4, kk / 9 - 4, 0, 0));
    }
    for (size_t k = 0; k + 1 < chain.size(); ++k) chain[k]->firstChild = chain[k + 1];
    chain.back()->firstChild = t;
    l->root = chain.front();
    l->CollectGraphPairs();
    ASSERT_EQ(d->pairCount, 50);
    for (int i = 0; i < d->pairCount; ++i)
        for (int j = i + 1; j < d->pairCount; ++j)
            EXPECT_FALSE(d->basePairs[i].x0 == d->basePairs[j].x0 && d->basePairs[i].y0 == d->basePairs[j].y0);
    EXPECT_EQ(d->basePairs[1].x0, 2 % 9 - 4);  // the repeat was skipped
    // Grey values come from the model image at the reference point plus the offset.
    IMG model = GetImageFromModel(VTSModel(set, 0));
    double ox = 0, oy = 0;
    GetImageOrigin(model, &ox, &oy);
    EXPECT_EQ(d->basePairs[0].g0, PixelValue(model, 0, int(ox) - 4, int(oy) - 4));
    EXPECT_EQ(d->pairs[7].x0, d->basePairs[7].x0);
}

TEST(LearnSteps, HitsOnOverlayPixelsAddNoTests) {
    for (bool overlay : {false, true}) {
        SetHandle set(BuildSet({"A"}));
        if (overlay) {
            IMG img = GetImageFromImage(VTSImage(set, 0));
            // Every pixel but the tolerance square around the instance becomes an overlay pixel.
            for (int y = 0; y < int(ImageHeight(img)); ++y)
                for (int x = 0; x < int(ImageWidth(img)); ++x)
                    if (std::abs(x - kFirstX) > 1 || std::abs(y - kLineY) > 1)
                        WritePixel(img, 0, x, y, PixelValue(img, 0, x, y) | 1);
        }
        LearnParameters p = Parameters();
        p.FeaturesPerClass = 0;
        auto l = NewLearner();
        ASSERT_TRUE(l->Learn(set, Varno::DualString(""), p));
        if (overlay)
            EXPECT_EQ(l->nodes.size(), 1u);  // the root terminal alone
        else
            EXPECT_GT(l->nodes.size(), 1u);
    }
}
