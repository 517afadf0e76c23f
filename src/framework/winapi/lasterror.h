// The Win32 last-error value over the C runtime's errno, with the Windows codes the framework's
// file layer understands (CFileException::OsErrorToException).
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_BAD_FORMAT = 11,
    ERROR_NOT_SAME_DEVICE = 17,
    ERROR_WRITE_PROTECT = 19,
    ERROR_SEEK = 25,
    ERROR_GEN_FAILURE = 31,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_LOCK_VIOLATION = 33,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_OPEN_FAILED = 110,
    ERROR_DISK_FULL = 112,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_IO_DEVICE = 1117,
};

// The Windows code for an errno value: 0 for 0, ERROR_GEN_FAILURE for a failure without a
// closer code, so that a failure never reads as success.
DWORD ErrnoToWin32Error(int nErrno);

// The calling thread's last error: the translation of errno, or the code set last by
// SetLastError while errno has not changed since.
DWORD GetLastError();
// Sets errno to the value that translates to the code where there is one.
void SetLastError(DWORD dwErrCode);

} // namespace qm
