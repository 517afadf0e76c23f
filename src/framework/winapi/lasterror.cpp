#include "framework/winapi/lasterror.h"

#include <cerrno>
#include <iterator>

namespace qm {

namespace {

struct LastErrorMapping
{
    int errnoValue;
    DWORD code;
};

// Linux errno values by meaning; the first entry for a code is the errno SetLastError chooses.
// Translated by meaning, not by number: Linux numbers its errors differently from the Windows C
// runtime the numeric table was made for (EDEADLK is 35 here and 36 there, for example), and it
// has errors of its own (ENOTDIR, ELOOP, EROFS) that deserve a code of their meaning.
constexpr LastErrorMapping kLastErrorMappings[] = {
    { ENOENT, ERROR_FILE_NOT_FOUND },
    { ENOTDIR, ERROR_PATH_NOT_FOUND },
    { ELOOP, ERROR_PATH_NOT_FOUND },
    { EMFILE, ERROR_TOO_MANY_OPEN_FILES },
    { ENFILE, ERROR_TOO_MANY_OPEN_FILES },
    { EACCES, ERROR_ACCESS_DENIED },
    { EPERM, ERROR_ACCESS_DENIED },
    { EISDIR, ERROR_ACCESS_DENIED },
    { ENOMEM, ERROR_NOT_ENOUGH_MEMORY },
    { EBADF, ERROR_BAD_FORMAT },
    { EXDEV, ERROR_NOT_SAME_DEVICE },
    { EROFS, ERROR_WRITE_PROTECT },
    { ESPIPE, ERROR_SEEK },
    { ETXTBSY, ERROR_SHARING_VIOLATION },
    { EBUSY, ERROR_SHARING_VIOLATION },
    { EDEADLK, ERROR_LOCK_VIOLATION },
    { EINVAL, ERROR_INVALID_PARAMETER },
    { ENOSPC, ERROR_DISK_FULL },
    { EDQUOT, ERROR_DISK_FULL },
    { ENOTEMPTY, ERROR_DIR_NOT_EMPTY },
    { EEXIST, ERROR_ALREADY_EXISTS },
    { ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE },
    { EIO, ERROR_IO_DEVICE },
};

// errno while a code without an errno of its own is set; the C runtime never uses negative values.
constexpr int kLastErrorPinnedErrno = -1;
thread_local DWORD tlsLastErrorPinnedCode = ERROR_SUCCESS;

} // namespace

DWORD ErrnoToWin32Error(int nErrno)
{
    if (nErrno == 0)
        return ERROR_SUCCESS;
    for (const LastErrorMapping& mapping : kLastErrorMappings) {
        if (mapping.errnoValue == nErrno)
            return mapping.code;
    }
    return ERROR_GEN_FAILURE;
}

DWORD GetLastError()
{
    const int nErrno = errno;
    if (nErrno == kLastErrorPinnedErrno)
        return tlsLastErrorPinnedCode;
    return ErrnoToWin32Error(nErrno);
}

void SetLastError(DWORD dwErrCode)
{
    if (dwErrCode == ERROR_SUCCESS) {
        errno = 0;
        return;
    }
    for (const LastErrorMapping& mapping : kLastErrorMappings) {
        if (mapping.code == dwErrCode) {
            errno = mapping.errnoValue;
            return;
        }
    }
    tlsLastErrorPinnedCode = dwErrCode;
    errno = kLastErrorPinnedErrno;
}

} // namespace qm
