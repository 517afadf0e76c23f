// CScoreObjectPool: the memory of the score's objects. A load creates tens of thousands of small
// objects and then walks them in record order several times; carved one after another from large
// regions they lie in that order, without a heap header between them. A freed block waits for the
// next object of its size; the regions stay with the program.
#pragma once

#include <cstddef>

namespace qm {

class CScoreObjectPool
{
public:
    // Blocks above this size come from the global heap.
    static constexpr std::size_t MAX_POOLED_BYTES = 1024;

    // Never null: throws std::bad_alloc when no memory is left.
    static void* Allocate(std::size_t nBytes);
    // nBytes is the size the block was allocated with.
    static void Free(void* pBlock, std::size_t nBytes) noexcept;
    // False in a build with the address sanitizer: every block then comes from the global heap, so
    // that the sanitizer sees each object's own lifetime.
    static bool IsPooling();
};

} // namespace qm
