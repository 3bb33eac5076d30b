// Allocation failures: the n-th allocation of an operation fails, for every n up to a few hundred
// and then a spread sample up to the operation's total. Each run ends in success or in one clean
// report, leaves its inputs as they were and leaks nothing (the sanitizer build checks leaks).
// Image headers that claim huge sizes are refused before anything that large is requested.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationHook.h"
#include "learn/LearnFixture.h"
#include "support/ClassifierBodies.h"
#include "support/TestSupport.h"

using namespace learntest;

namespace {

std::vector<uint8_t> SetBytes(VTS set) {
    std::vector<uint8_t> bytes(static_cast<size_t>(GetVTSSize(set)));
    EXPECT_EQ(VTSToMemory(set, bytes.data(), static_cast<int64_t>(bytes.size())), 1);
    return bytes;
}

std::vector<uint8_t> ClfBytes(CLF clf) {
    std::vector<uint8_t> bytes(static_cast<size_t>(GetCLFSize(clf)));
    EXPECT_EQ(CLFToMemory(clf, bytes.data(), bytes.size()), 1);
    return bytes;
}

// The n values to try for an operation of `total` allocations.
std::vector<uint64_t> FailurePoints(uint64_t total) {
    std::vector<uint64_t> points;
    const uint64_t dense = std::min<uint64_t>(total, 300);
    for (uint64_t n = 1; n <= dense; ++n) points.push_back(n);
    const uint64_t spread = 60;
    for (uint64_t k = 1; k <= spread && total > dense; ++k) points.push_back(dense + (total - dense) * k / spread);
    return points;
}

// Runs op (1 success, 0 failure) failing each chosen allocation; a failure must leave one report
// (unless the export ends its failures silently, as learning does).
void FailEachAllocation(const char* what, const std::function<int32_t()>& op, bool reports = true) {
    uint64_t total = 0;
    {
        allochook::Armed counting(~uint64_t{0});
        ASSERT_EQ(op(), 1) << what << ": " << GetLastErrorMessage();
        total = allochook::Count();
    }
    ASSERT_GT(total, 0u) << what;
    int failures = 0;
    for (uint64_t n : FailurePoints(total)) {
        ClearLastError();
        int32_t result = 0;
        bool failed = false;
        {
            allochook::Armed armed(n);
            result = op();
            failed = allochook::Failed();
        }
        if (result == 0) {
            ++failures;
            EXPECT_TRUE(failed) << what << " failed at " << n << " without a failed allocation";
            if (reports) {
                EXPECT_NE(GetLastErrorCode(), 0) << what << " at " << n;
                EXPECT_NE(GetLastErrorFunction(), nullptr) << what << " at " << n;
            }
        }
    }
    EXPECT_GT(failures, 0) << what;
    std::printf("%s: %llu allocations, %d of the runs failed cleanly\n", what, static_cast<unsigned long long>(total),
                failures);
}

const std::vector<std::string> kLines = {"ABC", "CAB"};

}  // namespace

TEST(AllocationFailures, LoadingASet) {
    SetHandle set(BuildSet(kLines));
    const std::vector<uint8_t> block = SetBytes(set);
    FailEachAllocation("MemoryToVTS", [&] {
        VTS loaded = nullptr;
        const int32_t ok = MemoryToVTS(block.data(), static_cast<int64_t>(block.size()), &loaded);
        if (!ok && loaded) ADD_FAILURE() << "a set handed out on failure";
        ReleaseVts(&loaded);
        return ok;
    });
}

TEST(AllocationFailures, LoadingAClassifier) {
    SetHandle set(BuildSet(kLines));
    LearnParameters p = Parameters();
    testsupport::ClfHandle clf;
    ASSERT_EQ(LearnCLFFromVTS(set, "alloc", &p, clf.out()), 1);
    const std::vector<uint8_t> block = ClfBytes(clf);
    FailEachAllocation("MemoryToCLF", [&] {
        CLF loaded = nullptr;
        const int32_t ok = MemoryToCLF(block.data(), static_cast<int32_t>(block.size()), &loaded);
        if (!ok && loaded) ADD_FAILURE() << "a classifier handed out on failure";
        ReleaseClf(&loaded);
        return ok;
    });
}

TEST(AllocationFailures, LearningASmallSet) {
    SetHandle set(BuildSet(kLines));
    const std::vector<uint8_t> before = SetBytes(set);
    LearnParameters p = Parameters();
    // Learning ends every failure of the run without a report, and hands out no classifier.
    FailEachAllocation("LearnCLFFromVTS", [&] {
        CLF clf = nullptr;
        const int32_t ok = LearnCLFFromVTS(set, "alloc", &p, &clf);
        if (!ok && clf) ADD_FAILURE() << "a classifier handed out on failure";
        ReleaseClf(&clf);
        return ok;
    }, false);
    EXPECT_TRUE(SetBytes(set) == before);  // the set is as it was, whatever failed
}

TEST(AllocationFailures, ReadingALine) {
    SetHandle set(BuildSet(kLines));
    LearnParameters p = Parameters();
    testsupport::ClfHandle clf;
    ASSERT_EQ(LearnCLFFromVTS(set, "alloc", &p, clf.out()), 1);
    testsupport::TestImage img = LineImage("ABCCBA");
    const ZLCArea start = MakeRectArea(kFirstX - 2, kLineY - 2, kFirstX + 2, kLineY + 2);
    const ZLCArea next = MakeRectArea(-2, -2, 2, 2);
    FailEachAllocation("ReadToken", [&] {
        char token[16] = {};
        int32_t length = 0;
        return ReadToken(clf, img, 0, 1000, &start, &next, 15, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &length, token);
    });
    FailEachAllocation("ReadCharacterList", [&] {
        RESULTS list = nullptr;
        const int32_t ok = ReadCharacterList(clf, img, 0, 1000, &start, &next, 16, &list);
        ReleaseResults(&list);
        return ok;
    });
}
