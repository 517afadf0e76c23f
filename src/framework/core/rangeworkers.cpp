#include "framework/core/rangeworkers.h"

#include <QThread>

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace qm {

namespace {

std::atomic<int> g_nRangeWorkerLimit { 0 };
std::atomic<std::size_t> g_nItemsPerWorker { 0 };

// More workers than this gain a pass little: each starts a thread and takes a heap arena of its own.
constexpr int kMostRangeWorkers = 8;

// The processors this process may run on: a program pinned to some (taskset, a container's cpuset)
// starts no more workers than it has processors.
int UsableProcessorCount()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, QThread::idealThreadCount());
}

} // namespace

int RangeWorkerCount(std::size_t nItems, std::size_t nItemsPerWorker)
{
    const int nLimit = g_nRangeWorkerLimit.load(std::memory_order_relaxed);
    const int nThreads = nLimit > 0 ? nLimit : std::min(kMostRangeWorkers, UsableProcessorCount());
    const std::size_t nSetPerWorker = g_nItemsPerWorker.load(std::memory_order_relaxed);
    const std::size_t nPerWorker
        = std::max<std::size_t>(1, nSetPerWorker != 0 ? nSetPerWorker : nItemsPerWorker);
    const std::size_t nByWork = std::max<std::size_t>(1, nItems / nPerWorker);
    return int(std::min(std::size_t(nThreads), nByWork));
}

void SetRangeWorkerLimit(int nThreads, std::size_t nItemsPerWorker)
{
    g_nRangeWorkerLimit.store(std::max(0, nThreads), std::memory_order_relaxed);
    g_nItemsPerWorker.store(nItemsPerWorker, std::memory_order_relaxed);
}

void RunOverRanges(
    std::size_t nCount, int nWorkers, const std::function<void(std::size_t, std::size_t)>& task)
{
    const std::size_t nRanges
        = std::min(std::size_t(std::max(1, nWorkers)), std::max<std::size_t>(1, nCount));
    if (nRanges == 1) {
        task(0, nCount);
        return;
    }
    std::vector<std::exception_ptr> failures(nRanges);
    const auto runRange = [&](std::size_t nRange) {
        try {
            task(nCount * nRange / nRanges, nCount * (nRange + 1) / nRanges);
        } catch (...) {
            failures[nRange] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(nRanges - 1);
    std::size_t nStarted = 1;
    try {
        for (; nStarted < nRanges; ++nStarted)
            threads.emplace_back(runRange, nStarted);
    } catch (const std::system_error&) {
        // No thread to be had: the ranges not started run here.
    }
    runRange(0);
    for (std::size_t nRange = nStarted; nRange < nRanges; ++nRange)
        runRange(nRange);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& pFailure : failures) {
        if (pFailure)
            std::rethrow_exception(pFailure);
    }
}

} // namespace qm
