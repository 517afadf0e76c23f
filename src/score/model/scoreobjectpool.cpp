#include "score/model/scoreobjectpool.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QM_SCORE_POOL_FORWARDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QM_SCORE_POOL_FORWARDS 1
#endif
#endif

namespace qm {

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClassCount = CScoreObjectPool::MAX_POOLED_BYTES / kGranule + 1;
// Large enough that a region is mapped seldom (a large score takes some 25), small enough that a
// small score does not hold much it never uses.
constexpr std::size_t kRegionBytes = std::size_t(2) << 20;

struct TFreeBlock
{
    TFreeBlock* pNext;
};

struct TPoolState
{
    std::mutex mutex;
    std::array<TFreeBlock*, kClassCount> freeLists {};
    char* pNext = nullptr;
    char* pEnd = nullptr;
};

// Never destroyed: an object may be deleted by a static destructor that runs after this file's.
TPoolState& PoolState()
{
    static TPoolState* const pState = new TPoolState;
    return *pState;
}

char* MapRegion()
{
    void* pMapped = ::mmap(nullptr, kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapped == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<char*>(pMapped);
}

} // namespace

bool CScoreObjectPool::IsPooling()
{
#ifdef QM_SCORE_POOL_FORWARDS
    return false;
#else
    return true;
#endif
}

void* CScoreObjectPool::Allocate(std::size_t nBytes)
{
#ifndef QM_SCORE_POOL_FORWARDS
    if (nBytes <= MAX_POOLED_BYTES) {
        const std::size_t nClass = (nBytes + kGranule - 1) / kGranule;
        const std::size_t nRounded = std::max<std::size_t>(nClass, 1) * kGranule;
        TPoolState& state = PoolState();
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (TFreeBlock* pFree = state.freeLists[nClass]) {
            state.freeLists[nClass] = pFree->pNext;
            return pFree;
        }
        // The rest of a region too short for the block is left unused: less than one block.
        if (std::size_t(state.pEnd - state.pNext) < nRounded) {
            state.pNext = MapRegion();
            state.pEnd = state.pNext + kRegionBytes;
        }
        void* pBlock = state.pNext;
        state.pNext += nRounded;
        return pBlock;
    }
#endif
    return ::operator new(nBytes);
}

void CScoreObjectPool::Free(void* pBlock, std::size_t nBytes) noexcept
{
    if (!pBlock)
        return;
#ifndef QM_SCORE_POOL_FORWARDS
    if (nBytes <= MAX_POOLED_BYTES) {
        const std::size_t nClass = (nBytes + kGranule - 1) / kGranule;
        TPoolState& state = PoolState();
        const std::lock_guard<std::mutex> lock(state.mutex);
        auto* pFree = static_cast<TFreeBlock*>(pBlock);
        pFree->pNext = state.freeLists[nClass];
        state.freeLists[nClass] = pFree;
        return;
    }
#endif
#ifdef __cpp_sized_deallocation
    ::operator delete(pBlock, nBytes);
#else
    static_cast<void>(nBytes);
    ::operator delete(pBlock);
#endif
}

} // namespace qm
