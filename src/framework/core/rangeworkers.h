// Work over a list split into contiguous ranges, each on a thread of its own: for passes whose items
// need nothing of each other (the records of a file before linking, the columns of a score when
// timed). The ranges and their order depend only on the count and the number of workers.
#pragma once

#include <cstddef>
#include <functional>

namespace qm {

// How many workers to give nItems items when a worker should have nItemsPerWorker at the least:
// never more than the processors the program may run on, nor more than 8 (or the limit set
// below), never fewer than 1.
int RangeWorkerCount(std::size_t nItems, std::size_t nItemsPerWorker);

// Limits RangeWorkerCount to nThreads (0, the default, lifts the limit) and, when nItemsPerWorker
// is not 0, gives a worker that many items at the least in place of the caller's: tests run small
// lists on several threads and compare what different counts give.
void SetRangeWorkerLimit(int nThreads, std::size_t nItemsPerWorker = 0);

// Runs task(nFirst, nEnd) for nWorkers contiguous ranges covering [0, nCount), the calling thread
// taking the first, and returns when all are done. An exception of a range is thrown again here,
// the first range's first, once every range has ended.
void RunOverRanges(
    std::size_t nCount, int nWorkers, const std::function<void(std::size_t, std::size_t)>& task);

} // namespace qm
