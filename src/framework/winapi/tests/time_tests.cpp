/*
 * Tests of the clocks, the calendar conversions and the 64-bit C runtime time functions. Clock
 * readings cannot be compared with exact values, so they are checked against bounds taken from a
 * second clock or against a tolerance of five seconds. Conversions start from fixed dates and are
 * compared field by field. Null pointers are passed throughout to pin down the failure answers.
 */
#include "framework/winapi/timefunctions.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>

namespace qm {
namespace {

TEST(WinTimeTest, CountersAdvanceWithSleep)
{
    LONGLONG frequency = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // One count is one nanosecond, which is why the code below divides by 1000000 to get
    // milliseconds.
    EXPECT_EQ(frequency, 1000000000);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));

    // The millisecond counters are read inside the performance counter's interval, so that this
    // interval bounds what they may count however long the sleep takes on a busy machine.
    LONGLONG before = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    const DWORD tickBefore = GetTickCount();
    const DWORD timeBefore = timeGetTime();
    Sleep(60);
    // Unsigned subtraction gives the right distance even if the counter wraps between the two
    // readings.
    const DWORD tickElapsed = GetTickCount() - tickBefore;
    const DWORD timeElapsed = timeGetTime() - timeBefore;
    LONGLONG after = 0;
    QueryPerformanceCounter(&after);
    const LONGLONG wholeMs = (after - before) / 1000000;

    EXPECT_GE(after - before, 60 * 1000000LL);
    EXPECT_GE(tickElapsed, 59u); // whole milliseconds of two readings
    // Truncation to whole milliseconds can add one. If the outer interval is 60.9 ms, wholeMs is
    // 60; a counter read at 10.95 and at 71.10 shows 10 and 71, a difference of 61.
    EXPECT_LE(tickElapsed, DWORD(wholeMs + 1));
    EXPECT_GE(timeElapsed, 59u);
    EXPECT_LE(timeElapsed, DWORD(wholeMs + 1));

    Sleep(0); // returns: no wait forever
}

// The expected values follow the field order of SYSTEMTIME, where the day of the week stands
// before the day of the month: 29 February 2024 is { 2024, 2, 4, 29, ... }, a Thursday. Sunday
// counts as 0 here, while QDate numbers it 7, so the conversion has to wrap it.
TEST(WinTimeTest, FileTimeSplitsIntoSystemTime)
{
    const struct
    {
        QDateTime time;
        SYSTEMTIME expected;
    } cases[] = {
        { QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 123), Qt::UTC),
            { 2024, 2, 4, 29, 13, 45, 30, 123 } },
        { QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC), { 2023, 1, 0, 1, 0, 0, 0, 0 } }, // a Sunday
        { QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
            { 1999, 12, 5, 31, 23, 59, 59, 999 } },
    };
    for (const auto& c : cases) {
        SYSTEMTIME split {};
        ASSERT_TRUE(FileTimeToSystemTime(&c.time, &split));
        EXPECT_EQ(split.wYear, c.expected.wYear);
        EXPECT_EQ(split.wMonth, c.expected.wMonth);
        EXPECT_EQ(split.wDayOfWeek, c.expected.wDayOfWeek);
        EXPECT_EQ(split.wDay, c.expected.wDay);
        EXPECT_EQ(split.wHour, c.expected.wHour);
        EXPECT_EQ(split.wMinute, c.expected.wMinute);
        EXPECT_EQ(split.wSecond, c.expected.wSecond);
        EXPECT_EQ(split.wMilliseconds, c.expected.wMilliseconds);
    }
    SYSTEMTIME split {};
    // A default-constructed QDateTime is invalid and has no fields to split, so the conversion
    // must report failure.
    const QDateTime invalid;
    EXPECT_FALSE(FileTimeToSystemTime(&invalid, &split));
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &split));
    EXPECT_FALSE(FileTimeToSystemTime(&cases[0].time, nullptr));

    // Converting to local time changes only how the instant is expressed. QDateTime compares
    // instants, hence the separate check of the time specification.
    QDateTime local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&cases[0].time, &local));
    EXPECT_EQ(local, cases[0].time); // the same instant
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(FileTimeToLocalFileTime(nullptr, &local));
    EXPECT_FALSE(FileTimeToLocalFileTime(&cases[0].time, nullptr));
}

TEST(WinTimeTest, CurrentTimesAndRuntimeFunctions)
{
    SYSTEMTIME now {};
    GetSystemTime(&now);
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // Joins the split fields again, so a single comparison covers them all. The UTC fields need
    // Qt::UTC and the local ones below Qt::LocalTime; mixing them would shift the result by the
    // zone's offset.
    const QDateTime split(QDate(now.wYear, now.wMonth, now.wDay),
        QTime(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds), Qt::UTC);
    EXPECT_LE(std::llabs(split.msecsTo(utc)), 5000);
    GetLocalTime(&now);
    const QDateTime localSplit(QDate(now.wYear, now.wMonth, now.wDay),
        QTime(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds), Qt::LocalTime);
    EXPECT_LE(std::llabs(localSplit.msecsTo(QDateTime::currentDateTime())), 5000);
    // Null has to be tolerated; there is no result to check, only that the call returns.
    GetSystemTime(nullptr);

    std::int64_t stored = 0;
    const std::int64_t current = _time64(&stored);
    EXPECT_EQ(stored, current);
    EXPECT_LE(std::llabs(current - utc.toSecsSinceEpoch()), 5);

    // One day plus 3661 seconds, which are 1 hour, 1 minute and 1 second. tm_year counts from
    // 1900, so 1970 is stored as 70.
    const std::int64_t epoch = 86400 + 3661; // 2 January 1970, 01:01:01 UTC
    const std::tm* parts = _gmtime64(&epoch);
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->tm_year, 70);
    EXPECT_EQ(parts->tm_mday, 2);
    EXPECT_EQ(parts->tm_hour, 1);
    // Works on a copy, because _mktime64 takes a tm it may modify. Going to local fields and back
    // must give the same second.
    std::tm local = *_localtime64(&current);
    EXPECT_EQ(_mktime64(&local), current);
    // Only checked for being non-null, as the text depends on the time zone of the machine.
    ASSERT_NE(_ctime64(&epoch), nullptr);

    EXPECT_EQ(_ctime64(nullptr), nullptr);
    EXPECT_EQ(_gmtime64(nullptr), nullptr);
    EXPECT_EQ(_localtime64(nullptr), nullptr);
    EXPECT_EQ(_mktime64(nullptr), -1);
}

} // namespace
} // namespace qm
