// Registry calls over the profile store: a key is a CMacPreferences object. The system keeps its
// settings through CMacPreferences directly, so opening, creating and changing keys are not
// supported and answer ERROR_OPEN_FAILED.
#pragma once

#include "framework/core/wintypes.h"

class QDateTime;

namespace qm {

class CMacPreferences;

using HKEY = CMacPreferences*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// Prints the not-implemented warning; *phkResult (when given) becomes null.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Deletes the store object; ERROR_INVALID_HANDLE for null.
LONG RegCloseKey(HKEY hKey);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
    REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult, DWORD* lpdwDisposition);
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD* lpcchName, DWORD* lpReserved, LPSTR lpClass,
    DWORD* lpcchClass, QDateTime* lpftLastWriteTime);
LONG RegSetValueExA(
    HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
// Finds no value: ERROR_FILE_NOT_FOUND (ERROR_INVALID_HANDLE for a null key); nothing is written.
LONG RegQueryValueExA(
    HKEY hKey, LPCSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);

} // namespace qm
