// Work split into contiguous ranges on several threads: every item once, in ranges that follow
// each other, the workers bounded by the work and the limit, and a range's exception rethrown
// once every range has ended.
#include "framework/core/rangeworkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qm {
namespace {

TEST(RangeWorkersTest, RangesCoverEveryItemOnceInOrder)
{
    const struct
    {
        std::size_t nCount;
        int nWorkers;
        std::size_t nRanges;
    } cases[] = { { 0, 4, 1 }, { 1, 4, 1 }, { 3, 4, 3 }, { 10, 1, 1 }, { 10, 3, 3 }, { 1000, 8, 8 } };
    for (const auto& c : cases) {
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        std::vector<std::atomic<int>> visits(c.nCount);
        RunOverRanges(c.nCount, c.nWorkers, [&](std::size_t nFirst, std::size_t nEnd) {
            for (std::size_t i = nFirst; i < nEnd; ++i)
                ++visits[i];
            const std::lock_guard<std::mutex> lock(mutex);
            ranges.emplace_back(nFirst, nEnd);
        });
        ASSERT_EQ(ranges.size(), c.nRanges) << c.nCount << " items, " << c.nWorkers << " workers";
        std::sort(ranges.begin(), ranges.end());
        std::size_t nNext = 0;
        for (const auto& range : ranges) {
            EXPECT_EQ(range.first, nNext) << c.nCount;
            EXPECT_LE(range.first, range.second) << c.nCount;
            nNext = range.second;
        }
        EXPECT_EQ(nNext, c.nCount);
        for (std::size_t i = 0; i < c.nCount; ++i)
            EXPECT_EQ(visits[i].load(), 1) << "item " << i << " of " << c.nCount;
    }
}

TEST(RangeWorkersTest, WorkersFollowTheWorkAndTheLimit)
{
    SetRangeWorkerLimit(4);
    EXPECT_EQ(RangeWorkerCount(0, 100), 1);
    EXPECT_EQ(RangeWorkerCount(199, 100), 1);
    EXPECT_EQ(RangeWorkerCount(300, 100), 3);
    EXPECT_EQ(RangeWorkerCount(100000, 100), 4);
    EXPECT_EQ(RangeWorkerCount(100000, 0), 4);
    // A test's items per worker stand in for the caller's.
    SetRangeWorkerLimit(4, 10);
    EXPECT_EQ(RangeWorkerCount(30, 100000), 3);
    SetRangeWorkerLimit(0);
    EXPECT_GE(RangeWorkerCount(100000, 1), 1);
}

TEST(RangeWorkersTest, AFailingRangeIsThrownAfterEveryRangeEnded)
{
    std::atomic<int> nEnded { 0 };
    EXPECT_THROW(RunOverRanges(400, 4,
                     [&](std::size_t nFirst, std::size_t) {
                         ++nEnded;
                         if (nFirst == 100 || nFirst == 300)
                             throw std::runtime_error("range failed");
                     }),
        std::runtime_error);
    EXPECT_EQ(nEnded.load(), 4);
}

} // namespace
} // namespace qm
