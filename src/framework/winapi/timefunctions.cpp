/*
 * Builds the Win32 timing calls on one monotonic counter, and the calendar calls on QDateTime and
 * the C library. The tick, multimedia-time and sleep functions convert that counter to nanoseconds
 * first, so they advance together and do not jump when the wall clock is set. The calendar calls
 * break a QDateTime into SYSTEMTIME fields through one shared helper. The C-runtime wrappers copy
 * the 64-bit value into a time_t and return the library's own static buffers.
 */
#include "framework/winapi/timefunctions.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qm {

namespace {

using TimeCounterClock = std::chrono::steady_clock;
constexpr std::int64_t kTimeNanosPerSecond = 1000000000;
constexpr std::int64_t kTimeNanosPerMilli = 1000000;
// The longest single wait. The largest DWORD delay, about 49.7 days, is therefore slept in five
// steps.
constexpr std::int64_t kTimeMaxSleepStepNanos = std::int64_t(10) * 24 * 3600 * kTimeNanosPerSecond;

std::int64_t TimeCounterFrequency()
{
    // A clock period is num/den seconds, so the inverse is ticks per second: 1/1000000000 gives
    // 1000000000.
    return std::int64_t(TimeCounterClock::period::den) / std::int64_t(TimeCounterClock::period::num);
}

std::int64_t TimeCounterNow()
{
    return TimeCounterClock::now().time_since_epoch().count();
}

// Seconds and remainder are scaled separately so that no precision is lost.
std::int64_t TimeCounterNanos()
{
    const std::int64_t counter = TimeCounterNow();
    const std::int64_t frequency = TimeCounterFrequency();
    // At 1000000000 ticks per second, multiplying the whole counter first would overflow after
    // about 9.2 seconds.
    return (counter / frequency) * kTimeNanosPerSecond
        + (counter % frequency) * kTimeNanosPerSecond / frequency;
}

void TimeSplit(const QDateTime& dateTime, SYSTEMTIME* lpSystemTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    lpSystemTime->wYear = WORD(date.year());
    lpSystemTime->wMonth = WORD(date.month());
    // Qt counts Monday as 1 to Sunday as 7; the modulo turns Sunday into 0.
    lpSystemTime->wDayOfWeek = WORD(date.dayOfWeek() % 7);
    lpSystemTime->wDay = WORD(date.day());
    lpSystemTime->wHour = WORD(time.hour());
    lpSystemTime->wMinute = WORD(time.minute());
    lpSystemTime->wSecond = WORD(time.second());
    lpSystemTime->wMilliseconds = WORD(time.msec());
}

} // namespace

BOOL QueryPerformanceCounter(LONGLONG* lpPerformanceCount)
{
    if (!lpPerformanceCount)
        return FALSE;
    *lpPerformanceCount = TimeCounterNow();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LONGLONG* lpFrequency)
{
    if (!lpFrequency)
        return FALSE;
    *lpFrequency = TimeCounterFrequency();
    return TRUE;
}

DWORD GetTickCount()
{
    static const std::int64_t s_baseNanos = TimeCounterNanos();
    // The cast wraps to 0 after 2^32 milliseconds, so intervals are measured by unsigned
    // subtraction.
    return DWORD((TimeCounterNanos() - s_baseNanos) / kTimeNanosPerMilli);
}

DWORD timeGetTime()
{
    return DWORD(TimeCounterNanos() / kTimeNanosPerMilli);
}

void Sleep(DWORD dwMilliseconds)
{
    const std::int64_t deadline = TimeCounterNanos() + std::int64_t(dwMilliseconds) * kTimeNanosPerMilli;
    // Reading the clock again each round sends an early wake-up back to sleep. A delay of 0
    // returns without sleeping.
    for (std::int64_t now = TimeCounterNanos(); now < deadline; now = TimeCounterNanos())
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(std::min(deadline - now, kTimeMaxSleepStepNanos)));
}

void GetSystemTime(SYSTEMTIME* lpSystemTime)
{
    if (lpSystemTime)
        TimeSplit(QDateTime::currentDateTimeUtc(), lpSystemTime);
}

void GetLocalTime(SYSTEMTIME* lpSystemTime)
{
    if (lpSystemTime)
        TimeSplit(QDateTime::currentDateTime(), lpSystemTime);
}

BOOL FileTimeToSystemTime(const QDateTime* lpFileTime, SYSTEMTIME* lpSystemTime)
{
    if (!lpFileTime || !lpSystemTime || !lpFileTime->isValid())
        return FALSE;
    TimeSplit(*lpFileTime, lpSystemTime);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const QDateTime* lpFileTime, QDateTime* lpLocalFileTime)
{
    if (!lpFileTime || !lpLocalFileTime)
        return FALSE;
    *lpLocalFileTime = lpFileTime->toLocalTime();
    return TRUE;
}

char* _ctime64(const std::int64_t* pTime)
{
    if (!pTime)
        return nullptr;
    const std::time_t time = std::time_t(*pTime);
    // The text lives in a static buffer that a later call overwrites, so callers copy what they
    // keep.
    return std::ctime(&time);
}

std::tm* _gmtime64(const std::int64_t* pTime)
{
    if (!pTime)
        return nullptr;
    const std::time_t time = std::time_t(*pTime);
    return std::gmtime(&time);
}

std::tm* _localtime64(const std::int64_t* pTime)
{
    if (!pTime)
        return nullptr;
    const std::time_t time = std::time_t(*pTime);
    return std::localtime(&time);
}

std::int64_t _mktime64(std::tm* pTm)
{
    if (!pTm)
        return -1;
    // The fields are read as local time and normalised in the caller's struct: 32 January becomes
    // 1 February.
    return std::int64_t(std::mktime(pTm));
}

std::int64_t _time64(std::int64_t* pTime)
{
    const std::int64_t now = std::int64_t(std::time(nullptr));
    if (pTime)
        *pTime = now;
    return now;
}

} // namespace qm
