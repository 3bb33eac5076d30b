// Learning reads its training set and nothing more: the set's images keep their origins during
// the run, the learnt bytes are those recorded before learning searched private views, and a
// damaged window (or one that is not in normal form) never makes learning sample outside an image.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LearnFixture.h"
#include "support/ClassifierBodies.h"

using namespace learntest;
using testsupport::ClfHandle;

namespace {

const std::vector<std::string> kLines = {"ABCAB", "BCABC", "CABCA"};

std::vector<uint8_t> Bytes(CLF clf) {
    std::vector<uint8_t> bytes(static_cast<size_t>(GetCLFSize(clf)));
    EXPECT_EQ(CLFToMemory(clf, bytes.data(), bytes.size()), 1);
    // The creation date is the time of learning: blank it (its text, wherever it is stored).
    const std::string date = CLFCreationDate(clf);
    auto at = std::search(bytes.begin(), bytes.end(), date.begin(), date.end());
    EXPECT_NE(at, bytes.end());
    if (at != bytes.end()) std::fill_n(at, date.size(), '0');
    return bytes;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct OriginWatch {
    VTS set;
    int calls = 0;
    int moved = 0;
    static int Callback(void* ctx, VTSINSTANCE, int32_t, int32_t, int32_t) {
        auto* w = static_cast<OriginWatch*>(ctx);
        ++w->calls;
        for (int32_t i = 0; i < NumVTSImages(w->set); ++i) {
            double x = -1, y = -1;
            GetImageOrigin(GetImageFromImage(VTSImage(w->set, i)), &x, &y);
            if (x != 0 || y != 0) ++w->moved;
        }
        return 0;
    }
};

}  // namespace

TEST(LearnSetUntouched, ImagesKeepTheirOriginsDuringTheRun) {
    SetHandle set(BuildSet(kLines));
    OriginWatch watch{set};
    LearnParameters p = Parameters();
    p.ProgressCallback = &OriginWatch::Callback;
    p.CallbackContext = &watch;
    ClfHandle clf;
    ASSERT_EQ(LearnCLFFromVTS(set, "glyphs", &p, clf.out()), 1);
    EXPECT_EQ(watch.calls, NumVTSInstances(set));
    EXPECT_EQ(watch.moved, 0);
}

TEST(LearnSetUntouched, LearntBytesAreThoseRecorded) {
    // Recorded from the learning code that moved the set's images (date blanked).
    struct Case {
        const char* file;
        int32_t tolerance, features;
    } cases[] = {{"learnt_glyphs_t1.clf", 1, 20}, {"learnt_glyphs_t2.clf", 2, 5}};
    for (const Case& c : cases) {
        SetHandle set(BuildSet(kLines));
        LearnParameters p = Parameters();
        p.PositionTolerance = c.tolerance;
        p.FeaturesPerClass = c.features;
        ClfHandle clf;
        ASSERT_EQ(LearnCLFFromVTS(set, "glyphs", &p, clf.out()), 1);
        const std::vector<uint8_t> recorded = FileBytes(std::string(VARNO_TEST_DATA) + "/" + c.file);
        ASSERT_FALSE(recorded.empty()) << c.file;
        EXPECT_TRUE(testsupport::SameBytes(Bytes(clf), recorded)) << c.file;
    }
}

TEST(LearnSetUntouched, DamagedOrUnusualWindowsNeverSampleOutsideAnImage) {
    // Model B's window as one flipped byte leaves it in a file: P2 at (-84, 4).
    SetHandle built(BuildSet(kLines));
    std::vector<uint8_t> block(static_cast<size_t>(GetVTSSize(built)));
    ASSERT_EQ(VTSToMemory(built, block.data(), static_cast<int64_t>(block.size())), 1);
    const double normal[6] = {-4, -4, 4, -4, -4, 4};
    std::vector<size_t> windows;
    for (size_t i = 0; i + sizeof normal <= block.size(); ++i)
        if (std::memcmp(block.data() + i, normal, sizeof normal) == 0) windows.push_back(i);
    ASSERT_GE(windows.size(), 2u);  // one per model, then the set's last window
    const double damaged = -84;
    std::memcpy(block.data() + windows[1] + 4 * sizeof(double), &damaged, sizeof damaged);
    VTS loaded = nullptr;
    ASSERT_EQ(MemoryToVTS(block.data(), static_cast<int64_t>(block.size()), &loaded), 1);
    SetHandle set(loaded);
    FeatureWindow w{};
    ASSERT_EQ(GetFeatureWindow(VTSModel(set, 1), &w), 1);
    EXPECT_EQ(std::vector<double>({w.p0x, w.p0y, w.p1x, w.p1y, w.p2x, w.p2y}),
              std::vector<double>(normal, normal + 6));
    LearnParameters p = Parameters();
    ClfHandle clf;
    EXPECT_EQ(LearnCLFFromVTS(set, "damaged", &p, clf.out()), 1) << GetLastErrorMessage();

    // Windows that SetFeatureWindow keeps as given (right of left, below top) learn without a fault.
    const FeatureWindow unusual[] = {{30, -4, -30, -4, 30, 4}, {-4, 30, 4, 30, -4, -30}, {-30, -4, -31, -4, -30, 4}};
    for (const FeatureWindow& u : unusual) {
        SetHandle other(BuildSet(kLines));
        SetFeatureWindow(VTSModel(other, 0), &u);
        int32_t l = 0, t = 0, r = 0, b = 0;
        GetVTSExtent(other, &l, &t, &r, &b);  // the extent covers the window's box
        EXPECT_LE(l, std::min(u.p0x, u.p1x));
        EXPECT_GE(r, std::max(u.p0x, u.p1x));
        EXPECT_LE(t, std::min(u.p0y, u.p2y));
        EXPECT_GE(b, std::max(u.p0y, u.p2y));
        ClfHandle learnt;
        LearnCLFFromVTS(other, "unusual", &p, learnt.out());  // may refuse, must not fault
        if (learnt.get()) {
            testsupport::TestImage img = LineImage("ABC");
            ZLCArea area{};
            FullImageArea(img, &area);
            double q = 0, x = 0, y = 0, ax = 0, ay = 0;
            const char* name = nullptr;
            SearchOptimum(learnt, img, 0, 1000, &area, &q, &x, &y, &ax, &ay, &name);
        }
    }
}

TEST(LearnSetUntouched, InstancesFarOutsideTheirImageLearnWithoutAFault) {
    // Line 1 ("BCABC", one pixel right) holds an instance of A at (31, 10): move it far away.
    SetHandle built(BuildSet(kLines));
    std::vector<uint8_t> block(static_cast<size_t>(GetVTSSize(built)));
    ASSERT_EQ(VTSToMemory(built, block.data(), static_cast<int64_t>(block.size())), 1);
    const double at[2] = {31, 10};
    for (double far : {4.4e130, -3e9, 1e9}) {
        std::vector<uint8_t> damaged = block;
        size_t found = 0;
        for (size_t i = 0; i + sizeof at <= damaged.size(); ++i)
            if (std::memcmp(damaged.data() + i, at, sizeof at) == 0) {
                std::memcpy(damaged.data() + i, &far, sizeof far);
                ++found;
            }
        ASSERT_GE(found, 1u);
        VTS loaded = nullptr;
        if (!MemoryToVTS(damaged.data(), static_cast<int64_t>(damaged.size()), &loaded)) continue;
        SetHandle set(loaded);
        LearnParameters p = Parameters();
        ClfHandle clf;
        LearnCLFFromVTS(set, "far", &p, clf.out());  // may refuse, must not fault
    }
}
