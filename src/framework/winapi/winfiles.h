// The Win32 file and folder functions over the C runtime and POSIX: attributes, times, folder
// searches with wildcard patterns, temporary names and the few shell calls the system makes.
// Paths are UTF-8 byte strings with "/" as separator; file times are QDateTime values in UTC.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/winapi/memoryfunctions.h"
#include "framework/winapi/timefunctions.h"

#include <QDateTime>

#include <cstdint>
#include <cstdio>

class QWidget;

namespace qm {

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t(0));
using FILETIME = QDateTime;

// The classic size of path buffers. Paths are not limited to it; functions that fill a caller's
// buffer take its size.
constexpr DWORD MAX_PATH = 260;

enum : DWORD {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_HIDDEN = 0x2,
    FILE_ATTRIBUTE_SYSTEM = 0x4,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
};
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct WIN32_FIND_DATA
{
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime; // the last change of the entry's metadata
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    ULONGLONG nFileSize = 0;
    ULONGLONG dwReserved = 0;
    char cFileName[MAX_PATH] = {}; // a file name, not a path: Linux names are at most 255 bytes
    char cAlternateFileName[14] = {};
};

// Creates one folder (its parent must exist). 1 when created; 0 when it existed, failed or the path is null.
BOOL CreateDirectory(const char* lpPathName, void* lpSecurityAttributes = nullptr);
// Removes a file: 1 when removed, 0 when there was none or the path is null. Any other failure throws
// std::filesystem::filesystem_error ("remove", the path, the error).
BOOL DeleteFile(const char* lpFileName);
// 0, or FILE_ATTRIBUTE_READONLY when the file is not writable; INVALID_FILE_ATTRIBUTES for a missing or
// unreadable file.
DWORD GetFileAttributes(const char* lpFileName);
// The size of an open C file found by seeking to its end and back: the low 32 bits, the high 32 bits in
// *lpFileSizeHigh. 0xFFFFFFFF for a null file or a failed seek.
DWORD GetFileSize(std::FILE* pFile, DWORD* lpFileSizeHigh);
// The metadata-change, last-read and last-modified times of a file in UTC into each non-null output.
// 0 for a null path or a file that does not exist.
BOOL GetFileTime(
    const char* lpFileName, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime, FILETIME* lpLastWriteTime);

// Searches a folder: the path is the folder, "/" and a pattern for PathMatchesPattern ("*.*" stands for
// every entry, as on Windows). The first match goes to *lpFindFileData; INVALID_HANDLE_VALUE when
// nothing matches or the path has no "/". Entries that vanish during a search are skipped.
HANDLE FindFirstFile(const char* lpFileName, WIN32_FIND_DATA* lpFindFileData);
// The next match: 1, or 0 at the end or for a handle that is not an open search.
BOOL FindNextFile(HANDLE hFindFile, WIN32_FIND_DATA* lpFindFileData);
BOOL FindClose(HANDLE hFindFile);
// Wildcard match, case-sensitive: "?" takes any one character, "*" any run; "." and ".." never match.
bool PathMatchesPattern(const char* lpszName, const char* lpszPattern);

// The program's temporary folder (the system's temporary folder, "/" and the application name),
// created when missing, private to the user; when another user holds that name, the name followed by
// "-" and the user id. Copies it cut to nBufferLength - 1 characters and returns the count copied;
// 0 on failure.
DWORD GetTempPath(DWORD nBufferLength, char* lpBuffer);
// A temporary name "%s/%s%i_%i" of the folder, the prefix, a process-wide counter and a random
// number (the generator seeded with uUnique, or with the time and process id when it is 0).
// uUnique 0: the file is created, empty, exclusively (never an existing file or a symbolic link).
// Otherwise the name is only made, the counter raised until no entry of that name exists.
// Returns 1; 0 when the name does not fit the buffer or the file cannot be created.
UINT GetTempFileName(const char* lpPathName, const char* lpPrefixString, UINT uUnique, char* lpTempFileName,
    std::size_t nBufferSize);
template <std::size_t N>
UINT GetTempFileName(
    const char* lpPathName, const char* lpPrefixString, UINT uUnique, char (&tempFileName)[N])
{
    return GetTempFileName(lpPathName, lpPrefixString, uUnique, tempFileName, N);
}
// Creates a file named like GetTempFileName's with lpszSuffix appended, exclusively, with the given
// permission bits, and returns its open read-write descriptor (rPath receives the name); -1 on failure
// with the last error set.
int CreateTempFileExclusive(const char* lpszFolder, const char* lpszPrefix, const char* lpszSuffix,
    CString& rPath, unsigned nMode = 0600);

// Not available: writes an empty name and prints the not-implemented warning. Returns 0.
DWORD GetModuleFileName(void* hModule, char* lpFilename, DWORD nSize);

// The item list is a path: copied into the buffer. 1, or 0 for a null argument or a path that does
// not fit.
BOOL SHGetPathFromIDListA(const char* pidl, char* pszPath, std::size_t nBufferSize);
template <std::size_t N> BOOL SHGetPathFromIDListA(const char* pidl, char (&path)[N])
{
    return SHGetPathFromIDListA(pidl, path, N);
}
void* SHBrowseForFolderA(void* lpbi);
int SHCreateDirectory(QWidget* hwnd, const char* pszPath);

} // namespace qm
