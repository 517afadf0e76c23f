#include "platform/heaptuning.h"

#include <malloc.h>

namespace qm {

void KeepPageImagesInHeap()
{
    constexpr int kMiB = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, 32 * kMiB); // the largest threshold the allocator takes
    mallopt(M_TRIM_THRESHOLD, 256 * kMiB);
    mallopt(M_TOP_PAD, 64 * kMiB);
}

} // namespace qm
