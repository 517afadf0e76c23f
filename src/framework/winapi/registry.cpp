/*
 * Answers the registry calls with fixed results: none of them reads or writes a stored setting,
 * and only RegCloseKey acts on its key.
 */
#include "framework/winapi/registry.h"

#include "framework/io/macpreferences.h"
#include "framework/winapi/lasterror.h"
#include "framework/winapi/notimplemented.h"

namespace qm {

LONG RegOpenKeyExA(HKEY, LPCSTR, DWORD, REGSAM, PHKEY phkResult)
{
    QM_NOT_IMPLEMENTED_WARN_TAGS("TODO: implement");
    // Cleared so that a caller who overlooks the error holds null, which RegCloseKey refuses, and
    // not an uninitialised pointer.
    if (phkResult)
        *phkResult = nullptr;
    return ERROR_OPEN_FAILED;
}

LONG RegCloseKey(HKEY hKey)
{
    if (!hKey)
        return ERROR_INVALID_HANDLE;
    // Takes ownership: the key must have been made with new, and must not be used or closed again
    // afterwards.
    delete hKey;
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, const void*, PHKEY phkResult, DWORD*)
{
    if (phkResult)
        *phkResult = nullptr;
    return ERROR_OPEN_FAILED;
}

LONG RegDeleteKeyA(HKEY, LPCSTR)
{
    return ERROR_OPEN_FAILED;
}

LONG RegEnumKeyExA(HKEY, DWORD, LPSTR, DWORD*, DWORD*, LPSTR, DWORD*, QDateTime*)
{
    return ERROR_OPEN_FAILED;
}

LONG RegSetValueExA(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD)
{
    return ERROR_OPEN_FAILED;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR, DWORD*, DWORD*, BYTE*, DWORD*)
{
    // Success here would leave the caller reading a buffer nothing was written to.
    return hKey ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
}

} // namespace qm
