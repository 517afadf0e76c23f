// Win32 and C-runtime time functions. The performance counter is the monotonic clock; file
// times are QDateTime values.
#pragma once

#include "framework/core/wintypes.h"

#include <cstdint>
#include <ctime>

class QDateTime;

namespace qm {

struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

BOOL QueryPerformanceCounter(LONGLONG* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LONGLONG* lpFrequency);

// Milliseconds since the first call in the process (which answers 0). Thread-safe.
DWORD GetTickCount();
// Milliseconds of the performance counter. Thread-safe.
DWORD timeGetTime();
// Sleeps until the performance counter has passed now + dwMilliseconds. Thread-safe.
void Sleep(DWORD dwMilliseconds);

void GetSystemTime(SYSTEMTIME* lpSystemTime); // UTC
void GetLocalTime(SYSTEMTIME* lpSystemTime);

// Splits a file time in its own time zone; FALSE for a null argument or an invalid time.
BOOL FileTimeToSystemTime(const QDateTime* lpFileTime, SYSTEMTIME* lpSystemTime);
// The file time in local time; FALSE for a null argument.
BOOL FileTimeToLocalFileTime(const QDateTime* lpFileTime, QDateTime* lpLocalFileTime);

// The C runtime's functions on 64-bit times; null for a null pointer.
char* _ctime64(const std::int64_t* pTime);
std::tm* _gmtime64(const std::int64_t* pTime);
std::tm* _localtime64(const std::int64_t* pTime);
std::int64_t _mktime64(std::tm* pTm);
// The current time, also stored in *pTime when given.
std::int64_t _time64(std::int64_t* pTime);

} // namespace qm
