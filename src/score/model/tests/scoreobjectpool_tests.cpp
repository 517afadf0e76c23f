// The score-object pool: blocks that never overlap, freed blocks that return to their own size, and
// the model's objects of every class handed back at their own size.
#include "score/model/scoreobject.h"
#include "score/model/scoreobjectpool.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace qm {
namespace {

struct TBlock
{
    unsigned char* pBytes;
    std::size_t nBytes;
    unsigned char fill;
};

void FillBlock(const TBlock& block)
{
    std::memset(block.pBytes, block.fill, block.nBytes);
}

bool BlockIntact(const TBlock& block)
{
    for (std::size_t i = 0; i < block.nBytes; ++i) {
        if (block.pBytes[i] != block.fill)
            return false;
    }
    return true;
}

TEST(ScoreObjectPoolTest, LiveBlocksOfEverySizeKeepTheirBytes)
{
    // Sizes in one class, at its edges, the largest pooled, and the first sizes the heap serves.
    const std::vector<std::size_t> sizes = { 1, 8, 16, 17, 31, 32, 200, 504, 1023, 1024, 1025, 5000 };
    std::vector<TBlock> blocks;
    for (int nRound = 0; nRound < 3; ++nRound) {
        for (std::size_t nBytes : sizes) {
            auto* pBytes = static_cast<unsigned char*>(CScoreObjectPool::Allocate(nBytes));
            ASSERT_NE(pBytes, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pBytes) % alignof(std::max_align_t), 0u) << nBytes;
            blocks.push_back({ pBytes, nBytes, static_cast<unsigned char>(blocks.size() + 1) });
            FillBlock(blocks.back());
        }
    }
    for (const TBlock& block : blocks)
        EXPECT_TRUE(BlockIntact(block)) << block.nBytes;
    // Every second block freed and allocated again: the blocks in between stay as they were.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        CScoreObjectPool::Free(blocks[i].pBytes, blocks[i].nBytes);
        blocks[i].pBytes = static_cast<unsigned char*>(CScoreObjectPool::Allocate(blocks[i].nBytes));
        blocks[i].fill = static_cast<unsigned char>(0xF0 ^ blocks[i].fill);
        FillBlock(blocks[i]);
    }
    for (const TBlock& block : blocks) {
        EXPECT_TRUE(BlockIntact(block)) << block.nBytes;
        CScoreObjectPool::Free(block.pBytes, block.nBytes);
    }
}

TEST(ScoreObjectPoolTest, ObjectsDeletedThroughTheBaseReturnAtTheirClassSize)
{
    if (!CScoreObjectPool::IsPooling())
        GTEST_SKIP() << "every block comes from the heap in this build";
    // Deleted as a plain score object, a stem's block must serve the next stem, not an object of
    // the base's size.
    static_assert(sizeof(CStemChunk) > sizeof(CScoreObject) + 16, "the two sizes share a block size");
    CScoreObject* pStem = new CStemChunk(1, 4, 0);
    void* pStemBlock = pStem;
    delete pStem;
    auto* pBase = new CScoreObject(MakeZAVTag("clef"), 2);
    auto* pNextStem = new CStemChunk(3, 4, 0);
    EXPECT_NE(static_cast<void*>(pBase), pStemBlock);
    EXPECT_EQ(static_cast<void*>(pNextStem), pStemBlock);
    delete pNextStem;
    delete pBase;
}

TEST(ScoreObjectPoolTest, ThreadsAllocatingAtOnceNeverShareABlock)
{
    // A load runs on a worker while the interface thread creates and deletes objects of its own.
    const auto churn = [](unsigned char fill) {
        std::vector<TBlock> blocks;
        bool bIntact = true;
        for (int i = 0; i < 4000; ++i) {
            const std::size_t nBytes = 16 + std::size_t(i % 7) * 40;
            blocks.push_back(
                { static_cast<unsigned char*>(CScoreObjectPool::Allocate(nBytes)), nBytes, fill });
            FillBlock(blocks.back());
            if (i % 3 == 0) {
                bIntact = bIntact && BlockIntact(blocks.front());
                CScoreObjectPool::Free(blocks.front().pBytes, blocks.front().nBytes);
                blocks.erase(blocks.begin());
            }
        }
        for (const TBlock& block : blocks) {
            bIntact = bIntact && BlockIntact(block);
            CScoreObjectPool::Free(block.pBytes, block.nBytes);
        }
        return bIntact;
    };
    bool bOtherIntact = false;
    std::thread other([&] { bOtherIntact = churn(0x5A); });
    const bool bIntact = churn(0xA5);
    other.join();
    EXPECT_TRUE(bIntact);
    EXPECT_TRUE(bOtherIntact);
}

} // namespace
} // namespace qm
