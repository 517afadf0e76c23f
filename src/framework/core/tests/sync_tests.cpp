#include "framework/core/macthread.h"
#include "framework/core/syncobjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

// How long a Lock that must get through may take: a hang guard, far beyond any slow machine.
constexpr std::chrono::seconds kHangGuard { 60 };

// A Lock on another thread. Whether it is still waiting after a short wait proves nothing on a
// busy machine, so a Lock that must get through is given the hang guard. A lock still waiting is
// released by the test (Unlock) before the attempt is destroyed.
class LockAttempt
{
public:
    explicit LockAttempt(CSyncObject& object)
        : m_future(std::async(std::launch::async, [&object] { return object.Lock(); }))
    {
    }
    bool Succeeded(std::chrono::milliseconds wait = kHangGuard)
    {
        return m_future.wait_for(wait) == std::future_status::ready && m_future.get() == TRUE;
    }
    // Still waiting after a short while: only a Lock that went through at once can fail this.
    bool StillWaiting() { return m_future.wait_for(100ms) == std::future_status::timeout; }

private:
    std::future<BOOL> m_future;
};

// Takes the free slots of a semaphore, one Lock on another thread each, every one of which must
// get through; one Lock more must wait until a slot is given back.
void ExpectFreeSlots(CSemaphore& semaphore, int free)
{
    for (int i = 0; i < free; ++i) {
        LockAttempt attempt(semaphore);
        if (!attempt.Succeeded()) {
            ADD_FAILURE() << "slot " << i + 1 << " of " << free << " never freed";
            semaphore.Unlock(free, nullptr);
            attempt.Succeeded();
            return;
        }
    }
    LockAttempt extra(semaphore);
    EXPECT_TRUE(extra.StillWaiting()) << "more than " << free << " free slots";
    semaphore.Unlock(); // lets the waiting attempt finish
    EXPECT_TRUE(extra.Succeeded());
}

TEST(SemaphoreTest, FreeSlotsFollowInitialAndMaximumCounts)
{
    const struct
    {
        LONG initial;
        LONG maximum;
        int free;
    } cases[] = {
        { 0, 2, 0 }, { 1, 2, 1 }, { 2, 2, 2 }, { 1, 1, 1 },
        { 5, 2, 2 }, // more initial than maximum: never more than the maximum
        { -3, 2, 0 }, // a negative initial count frees nothing
        { 1, 0, 1 }, // a maximum below 1 counts as 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum);
        CSemaphore semaphore(c.initial, c.maximum);
        ExpectFreeSlots(semaphore, c.free);
    }
}

TEST(SemaphoreTest, LockWaitsUntilAnotherThreadUnlocks)
{
    CSemaphore semaphore(0, 2);
    LockAttempt attempt(semaphore);
    EXPECT_TRUE(attempt.StillWaiting());
    EXPECT_TRUE(semaphore.Unlock());
    EXPECT_TRUE(attempt.Succeeded());
}

TEST(SemaphoreTest, UnlockReportsSlotsInUseAndStopsAtZero)
{
    CSemaphore semaphore(2, 2);
    ASSERT_TRUE(semaphore.Lock());
    ASSERT_TRUE(semaphore.Lock());
    LONG previous = -1;
    EXPECT_TRUE(semaphore.Unlock(5, &previous));
    EXPECT_EQ(previous, 2);
    EXPECT_TRUE(semaphore.Unlock(1, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(semaphore.Unlock(-1, &previous));
    ExpectFreeSlots(semaphore, 2);
}

TEST(SemaphoreTest, UnlockWakesEveryWaiterItFreesSlotsFor)
{
    CSemaphore semaphore(0, 3);
    std::atomic<int> passed { 0 };
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            semaphore.Lock();
            ++passed;
        });
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(passed.load(), 0);
    EXPECT_TRUE(semaphore.Unlock(2, nullptr));
    const auto guard = std::chrono::steady_clock::now() + kHangGuard;
    while (passed.load() < 2 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms); // a third waiter let through would show here
    EXPECT_EQ(passed.load(), 2);
    semaphore.Unlock();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(passed.load(), 3);
}

TEST(CriticalSectionTest, NestedLocksNeedAsManyUnlocks)
{
    CCriticalSection section;
    ASSERT_TRUE(section.Lock());
    ASSERT_TRUE(section.Lock());
    auto tryFromOtherThread = [&section] {
        return std::async(std::launch::async, [&section] {
            const BOOL got = section.TryLock();
            if (got)
                section.Unlock();
            return got;
        }).get();
    };
    EXPECT_FALSE(tryFromOtherThread());
    EXPECT_TRUE(section.Unlock());
    EXPECT_FALSE(tryFromOtherThread());
    EXPECT_TRUE(section.Unlock());
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(CriticalSectionTest, TryLockTakesAFreeOrOwnLockOnly)
{
    CCriticalSection section;
    EXPECT_TRUE(section.TryLock());
    EXPECT_TRUE(section.TryLock()); // nests like Lock
    EXPECT_TRUE(section.Unlock());
    EXPECT_TRUE(section.Unlock());

    std::promise<void> held;
    std::promise<void> release;
    auto holder = std::async(std::launch::async, [&] {
        section.Lock();
        held.set_value();
        release.get_future().wait();
        section.Unlock();
    });
    held.get_future().wait();
    EXPECT_FALSE(section.TryLock()); // busy: answers at once instead of waiting
    release.set_value();
    holder.get();
    EXPECT_TRUE(section.TryLock());
    EXPECT_TRUE(section.Unlock());
}

TEST(CriticalSectionTest, UnlockWithoutHoldingThrowsAndLeavesTheOwnerIntact)
{
    CCriticalSection section;
    EXPECT_THROW(section.Unlock(), std::system_error);
    section.Lock();
    std::async(std::launch::async, [&section] { EXPECT_THROW(section.Unlock(), std::system_error); }).get();
    EXPECT_TRUE(section.Unlock());
}

TEST(CriticalSectionTest, ExcludesOtherThreadsThroughTheBaseInterface)
{
    CCriticalSection section;
    CSyncObject& object = section;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                object.Lock();
                const int seen = counter;
                counter = seen + 1;
                object.Unlock();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_TRUE(object.Unlock(3, nullptr)); // releases nothing
    EXPECT_THROW(object.Unlock(), std::system_error);
    EXPECT_TRUE(section.IsKindOf(RUNTIME_CLASS(CSyncObject)));
}

class SyncTestThread : public CMacThread
{
public:
    SyncTestThread(std::chrono::milliseconds work, std::atomic<bool>& done)
        : m_work(work)
        , m_done(done)
    {
    }
    ~SyncTestThread() override { Join(); }
    void Run() override
    {
        m_runThread = std::this_thread::get_id();
        std::this_thread::sleep_for(m_work);
        m_done = true;
    }
    std::chrono::milliseconds m_work;
    std::atomic<bool>& m_done;
    std::thread::id m_runThread;
};

TEST(MacThreadTest, NeverStartedThreadIsDestroyedAtOnce)
{
    std::atomic<bool> done { false };
    {
        // Its destructor must neither join a thread that does not exist nor wait for one.
        SyncTestThread thread(0ms, done);
        EXPECT_EQ(thread.GetThreadId(), std::thread::id());
    }
    EXPECT_FALSE(done);
}

TEST(MacThreadTest, RunsTheBodyOnItsOwnThreadAndDestructionWaitsForIt)
{
    std::atomic<bool> done { false };
    auto thread = std::make_unique<SyncTestThread>(100ms, done);
    ASSERT_TRUE(thread->Start());
    EXPECT_FALSE(thread->Start()); // one thread per object
    EXPECT_NE(thread->GetThreadId(), std::thread::id());
    EXPECT_FALSE(thread->IsCurrentThread());
    thread.reset();
    EXPECT_TRUE(done);

    std::atomic<bool> secondDone { false };
    SyncTestThread second(10ms, secondDone);
    ASSERT_TRUE(second.Start());
    second.Join();
    EXPECT_TRUE(secondDone);
    EXPECT_NE(second.m_runThread, std::this_thread::get_id());
    EXPECT_EQ(second.GetThreadId(), std::thread::id());
    EXPECT_TRUE(second.Start()); // may run again once joined
}

// Deletes itself as the last act of its body.
class SyncTestSelfDeletingThread : public CMacThread
{
public:
    explicit SyncTestSelfDeletingThread(std::promise<void>& done)
        : m_done(done)
    {
    }
    void Run() override
    {
        std::promise<void>& done = m_done;
        delete this;
        done.set_value();
    }
    std::promise<void>& m_done;
};

TEST(MacThreadTest, DestroyingFromItsOwnThreadNeitherBlocksNorAborts)
{
    std::promise<void> done;
    auto finished = done.get_future();
    auto* thread = new SyncTestSelfDeletingThread(done);
    ASSERT_TRUE(thread->Start());
    EXPECT_EQ(finished.wait_for(kHangGuard), std::future_status::ready);
}

TEST(MacThreadTest, RemembersTheMainThread)
{
    EXPECT_EQ(RememberMainThreadId(), std::this_thread::get_id());
    EXPECT_EQ(GetMainThreadId(), std::this_thread::get_id());
    std::async(std::launch::async, [] { EXPECT_NE(GetMainThreadId(), std::this_thread::get_id()); }).get();
}

} // namespace
} // namespace qm
