/*
 * Checks the periodic timer, both as an object and through timeSetEvent and timeKillEvent,
 * together with the millisecond clock and the timer capabilities. The timer calls MmTimerCallback
 * on a thread of its own; the callback finds its MmTimerRecord through the user value, notes the
 * call there and then sleeps, waits, stops or kills as the record tells it. The test thread polls
 * the record meanwhile. Timing checks use lower bounds or very wide limits, so a loaded machine
 * does not fail them. A record must outlive its timer, so the timer has to be ended first.
 */
#include "framework/winapi/multimediatimer.h"
#include "framework/winapi/wintime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;
using MmTimerClock = std::chrono::steady_clock;

// What a test's callback records; passed as the user value.
struct MmTimerRecord
{
    // Raised after the call's other data is stored, so a reader that sees n calls finds at least n
    // times.
    std::atomic<int> calls { 0 };
    // Guards times, timer, message, dw1 and dw2, which the timer's thread writes and the test
    // reads.
    std::mutex mutex;
    std::vector<MmTimerClock::time_point> times;
    CMultimediaTimer* timer = nullptr;
    // Starts at 99, like dw1 and dw2, so that the zeros checked later must have come from the
    // timer.
    UINT message = 99;
    DWORD_PTR dw1 = 99, dw2 = 99;
    std::chrono::milliseconds work { 0 };
    // Set while a callback waits in the middle of its work.
    std::promise<void> entered;
    // Left empty, it makes no callback wait. When used, it must be set before the timer starts,
    // because the timer's thread reads it.
    std::shared_future<void> release;
    bool killInCallback = false;
    bool stopInCallback = false;
    // 12345 means that no kill has returned yet; the test polls for a change.
    std::atomic<MMRESULT> killResult { 12345 };
};

void MmTimerCallback(CMultimediaTimer* pTimer, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2)
{
    auto* record = reinterpret_cast<MmTimerRecord*>(dwUser);
    {
        // The lock covers only the bookkeeping. Holding it through the wait or sleep below would
        // block a test that reads the times.
        std::lock_guard<std::mutex> lock(record->mutex);
        record->times.push_back(MmTimerClock::now());
        record->timer = pTimer;
        record->message = uMsg;
        record->dw1 = dw1;
        record->dw2 = dw2;
    }
    const int call = ++record->calls;
    // Only the first call waits, since a promise can be fulfilled just once and a second set_value
    // would throw.
    if (call == 1 && record->release.valid()) {
        record->entered.set_value();
        record->release.wait();
    }
    if (record->work.count() > 0)
        std::this_thread::sleep_for(record->work);
    if (record->stopInCallback)
        pTimer->Stop();
    // Comes last because the kill disposes of the timer: pTimer must not be used after it.
    if (record->killInCallback)
        record->killResult = timeKillEvent(pTimer);
}

// Passes the address only, so the record has to stay in place until the timer has ended.
DWORD_PTR MmTimerUser(MmTimerRecord& record)
{
    return reinterpret_cast<DWORD_PTR>(&record);
}

// Polls until the condition holds; the guard only keeps a broken timer from hanging the run, so it
// is far longer than any loaded machine needs.
template <class Condition> bool MmTimerWaitUntil(Condition condition, std::chrono::seconds guard = 60s)
{
    const auto deadline = MmTimerClock::now() + guard;
    // The condition is tried before the clock is looked at, so it is checked at least once, and
    // false means only that the guard ran out.
    while (!condition()) {
        if (MmTimerClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::vector<MmTimerClock::duration> MmTimerIntervals(const std::vector<MmTimerClock::time_point>& times)
{
    std::vector<MmTimerClock::duration> intervals;
    // Starts at the second time, so n times give n - 1 intervals and an empty or single-entry list
    // gives none.
    for (size_t i = 1; i < times.size(); ++i)
        intervals.push_back(times[i] - times[i - 1]);
    return intervals;
}

TEST(MultimediaTimerTest, TimeGetTimeFollowsTheMonotonicClock)
{
    // Taken before the first timeGetTime reading, while the closing time is taken after the
    // second, so this span encloses the measured one.
    const auto outerStart = MmTimerClock::now();
    const DWORD before = timeGetTime();
    std::this_thread::sleep_for(50ms);
    const DWORD elapsed = timeGetTime() - before;
    const auto outer
        = std::chrono::duration_cast<std::chrono::milliseconds>(MmTimerClock::now() - outerStart);
    EXPECT_GE(elapsed, 49u);
    // Whole milliseconds of the same clock: never more than the span measured around both readings.
    EXPECT_LE(elapsed, static_cast<DWORD>(outer.count()) + 1);
}

TEST(MultimediaTimerTest, PeriodicCallsComeAtLeastAPeriodApart)
{
    MmTimerRecord record;
    const auto start = MmTimerClock::now();
    CMultimediaTimer* timer = timeSetEvent(10, 1, MmTimerCallback, MmTimerUser(record), TIME_PERIODIC);
    ASSERT_NE(timer, nullptr);
    // A timeout is recorded without leaving the test, so the kill below still runs before the
    // record goes out of scope.
    EXPECT_TRUE(MmTimerWaitUntil([&] { return record.calls.load() >= 20; }));
    EXPECT_EQ(timeKillEvent(timer), MMSYSERR_NOERROR);
    std::lock_guard<std::mutex> lock(record.mutex);
    ASSERT_GE(record.times.size(), 20u);
    EXPECT_GE(record.times.front() - start, 10ms); // the first call comes one period after the start
    for (const auto interval : MmTimerIntervals(record.times))
        EXPECT_GE(interval, 10ms);
    EXPECT_EQ(record.timer, timer);
    EXPECT_EQ(record.message, 0u);
    EXPECT_EQ(record.dw1, 0u);
    EXPECT_EQ(record.dw2, 0u);
}

TEST(MultimediaTimerTest, PeriodCountsFromTheEndOfALongCallback)
{
    MmTimerRecord record;
    // The times are noted on entry, before this work, so an interval spans the work and the pause
    // after it: 15 + 10 = 25 ms.
    record.work = 15ms;
    CMultimediaTimer* timer = timeSetEvent(10, 1, MmTimerCallback, MmTimerUser(record), TIME_PERIODIC);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(MmTimerWaitUntil([&] { return record.calls.load() >= 6; }));
    EXPECT_EQ(timeKillEvent(timer), MMSYSERR_NOERROR);
    std::lock_guard<std::mutex> lock(record.mutex);
    ASSERT_GE(record.times.size(), 6u);
    // 15 ms of work and then a whole period: a period counted from the callback's start would
    // bring the next call 15 ms after this one.
    for (const auto interval : MmTimerIntervals(record.times))
        EXPECT_GE(interval, 25ms);
}

TEST(MultimediaTimerTest, OnlyPeriodicTimersWithAPeriodStart)
{
    const struct
    {
        UINT delay;
        // The flags must be exactly TIME_PERIODIC: one-shot is refused, and so is 0x0101, which
        // adds another bit to it. A delay of zero is refused even with the right flag.
        UINT flags;
    } refused[] = { { 10, TIME_ONESHOT }, { 10, 0x0101 }, { 10, 0x0010 }, { 0, TIME_PERIODIC } };
    for (const auto& c : refused) {
        MmTimerRecord record;
        EXPECT_EQ(timeSetEvent(c.delay, 0, MmTimerCallback, MmTimerUser(record), c.flags), nullptr)
            << c.delay << " " << c.flags;
        // Three periods of 10 ms, long enough for a timer that had started after all to show
        // itself.
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(record.calls.load(), 0);
    }

    MmTimerRecord record;
    CMultimediaTimer timer;
    EXPECT_TRUE(timer.Start(10, 0, MmTimerCallback, MmTimerUser(record), TIME_PERIODIC));
    EXPECT_TRUE(timer.IsRunning());
    // Refused while the first start is still running, and the running timer is not disturbed: the
    // Stop that follows succeeds.
    EXPECT_FALSE(timer.Start(10, 0, MmTimerCallback, MmTimerUser(record), TIME_PERIODIC)); // one start
    EXPECT_TRUE(timer.Stop());
    EXPECT_FALSE(timer.IsRunning());
}

TEST(MultimediaTimerTest, KillRightAfterSetEndsAtOnceWithoutCallbacks)
{
    // Ten minutes: however slow the machine, a kill that waited for the period stands out.
    constexpr UINT longPeriod = 10 * 60 * 1000;
    // Repeating lets the kill meet the timer's thread at different points of its start.
    for (int i = 0; i < 50; ++i) {
        MmTimerRecord record;
        const auto start = MmTimerClock::now();
        CMultimediaTimer* timer
            = timeSetEvent(longPeriod, 0, MmTimerCallback, MmTimerUser(record), TIME_PERIODIC);
        ASSERT_NE(timer, nullptr);
        ASSERT_EQ(timeKillEvent(timer), MMSYSERR_NOERROR);
        EXPECT_LT(MmTimerClock::now() - start, 5min) << "kill waited for the period";
        EXPECT_EQ(record.calls.load(), 0);
    }
    // A stopped, never-killed timer object is destroyed without waiting either.
    MmTimerRecord record;
    const auto start = MmTimerClock::now();
    {
        // The timer is still running when the scope closes, so its destructor has to end the
        // ten-minute sleep early.
        CMultimediaTimer timer;
        ASSERT_TRUE(timer.Start(longPeriod, 0, MmTimerCallback, MmTimerUser(record), TIME_PERIODIC));
    }
    EXPECT_LT(MmTimerClock::now() - start, 5min);
}

TEST(MultimediaTimerTest, StopDuringASleepEndsWithoutAnotherCallback)
{
    MmTimerRecord record;
    // A long period leaves room for a busy machine to wake this thread late and still stop inside
    // the sleep; what is checked is that nothing is called after Stop returns.
    CMultimediaTimer* timer = timeSetEvent(300, 0, MmTimerCallback, MmTimerUser(record), TIME_PERIODIC);
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(MmTimerWaitUntil([&] { return record.calls.load() >= 1; }));
    std::this_thread::sleep_for(30ms); // inside the sleep before the second call
    EXPECT_TRUE(timer->Stop());
    const int callsAtStop = record.calls.load();
    // Longer than the 300 ms period, so a call that was still pending would arrive within it.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(record.calls.load(), callsAtStop);
    EXPECT_EQ(timeKillEvent(timer), MMSYSERR_NOERROR);
}

TEST(MultimediaTimerTest, KillDuringACallbackWaitsForItAndEndsCleanly)
{
    MmTimerRecord record;
    std::promise<void> release;
    record.release = release.get_future().share();
    // Both futures are taken before the timer exists, so the first callback finds the pair
    // complete.
    auto entered = record.entered.get_future();
    CMultimediaTimer* timer = timeSetEvent(10, 0, MmTimerCallback, MmTimerUser(record), TIME_PERIODIC);
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(entered.wait_for(60s), std::future_status::ready);

    // The kill runs on another thread because it blocks until the callback returns, and the
    // callback returns only once this thread releases it.
    auto killer = std::async(std::launch::async, [timer] { return timeKillEvent(timer); });
    EXPECT_EQ(killer.wait_for(100ms), std::future_status::timeout); // waits for the running callback
    release.set_value();
    ASSERT_EQ(killer.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(killer.get(), MMSYSERR_NOERROR);
    // The period is only 10 ms, yet the released callback must not be followed by a second one.
    EXPECT_EQ(record.calls.load(), 1);
}

TEST(MultimediaTimerTest, CallbackMayStopOrKillItsOwnTimer)
{
    MmTimerRecord record;
    record.killInCallback = true;
    CMultimediaTimer* timer = timeSetEvent(10, 0, MmTimerCallback, MmTimerUser(record), TIME_PERIODIC);
    ASSERT_NE(timer, nullptr);
    // The result changes only after timeKillEvent has returned inside the callback. A kill that
    // waited for its own callback would never get there, and the value would stay 12345.
    MmTimerWaitUntil([&] { return record.killResult.load() != 12345; });
    EXPECT_EQ(record.killResult.load(), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(record.calls.load(), 1);
    EXPECT_EQ(timeKillEvent(timer), MMSYSERR_INVALPARAM); // gone already

    MmTimerRecord stopping;
    stopping.stopInCallback = true;
    timer = timeSetEvent(10, 0, MmTimerCallback, MmTimerUser(stopping), TIME_PERIODIC);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(MmTimerWaitUntil([&] { return stopping.calls.load() >= 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(stopping.calls.load(), 1);
    // Stop ends the calls but keeps the timer object, so it can still be asked and still has to be
    // killed; a kill from the callback leaves nothing to kill.
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_EQ(timeKillEvent(timer), MMSYSERR_NOERROR);
}

TEST(MultimediaTimerTest, KillRefusesNullAndUnknownTimers)
{
    EXPECT_EQ(timeKillEvent(nullptr), MMSYSERR_INVALPARAM);
    // A valid object, but not one that timeSetEvent returned, so timeKillEvent must refuse it
    // rather than dispose of it.
    CMultimediaTimer notMadeBySetEvent;
    EXPECT_EQ(timeKillEvent(&notMadeBySetEvent), MMSYSERR_INVALPARAM);
}

TEST(TimerCapsTest, CapabilitiesAreFixedAndPeriodsAreNotAdjusted)
{
    TIMECAPS caps { 0, 0 };
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 10u);
    EXPECT_EQ(caps.wPeriodMax, 0xFFFFFFFFu);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), MMSYSERR_INVALPARAM);
    // Four bytes are too few for both period fields, so the call is refused instead of filling in
    // a part.
    EXPECT_EQ(timeGetDevCaps(&caps, 4), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeBeginPeriod(1), MMSYSERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), MMSYSERR_NOERROR);
}

} // namespace
} // namespace qm
