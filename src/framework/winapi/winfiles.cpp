/*
 * Implements the Win32 file calls with POSIX calls, and with QFileInfo for paths that start with
 * ":". A folder search is a snapshot: FindFirstFile lists, sorts and filters the names into a heap
 * object and registers it in a set guarded by a mutex, FindNextFile looks up one name after
 * another on disk, and FindClose unregisters and frees the object. Temporary names come from one
 * shared generator under its own lock; exclusive creation then claims the name, or a lookup checks
 * that it is unused. Failed system calls mostly report through the last error, translated from
 * errno.
 */
#include "framework/winapi/winfiles.h"

#include "framework/winapi/lasterror.h"
#include "framework/winapi/notimplemented.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace qm {

namespace {

// Takes the error as a value, so a caller can save errno before another call overwrites it.
void WinFilesSetErrno(int err)
{
    SetLastError(ErrnoToWin32Error(err));
}

QDateTime WinFilesTime(const struct timespec& ts)
{
    // Nanoseconds are cut, not rounded, to milliseconds: 999999999 ns counts as 999 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000, Qt::UTC);
}

// Copies text with its NUL into a buffer of nSize bytes; false (buffer emptied when it has room)
// when it does not fit.
bool WinFilesCopyOut(const char* pszText, std::size_t nLength, char* pBuffer, std::size_t nSize)
{
    if (!pBuffer || nSize == 0)
        return false;
    // The NUL needs a byte too, so 259 characters fit a buffer of 260 and 260 do not.
    if (nLength >= nSize) {
        *pBuffer = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(pBuffer, pszText, nLength);
    pBuffer[nLength] = '\0';
    return true;
}

// ---- wildcard patterns

// Matches name[i..] against pattern[j..]; results are remembered per position pair, so the
// backtracking stays polynomial for any pattern.
class WinFilesMatcher
{
public:
    // Keeps the two pointers without copying the text, so both strings must outlive the matcher.
    WinFilesMatcher(const char* pszName, const char* pszPattern)
        : m_name(pszName)
        , m_pattern(pszPattern)
        , m_nName(std::strlen(pszName))
        , m_nPattern(std::strlen(pszPattern))
        , m_memo((m_nName + 1) * (m_nPattern + 1), kUnknown)
    {
    }

    bool Match(std::size_t i, std::size_t j)
    {
        // One row per name position and one column per pattern position, both including the end.
        // For "a.c" against "*.c" the pair (1, 1) is cell 1 * 4 + 1 = 5 of 16. The reference
        // survives the recursion because the table is never resized.
        signed char& memo = m_memo[i * (m_nPattern + 1) + j];
        if (memo == kUnknown)
            memo = Walk(i, j) ? 1 : 0;
        return memo == 1;
    }

private:
    static constexpr signed char kUnknown = -1;

    bool IsDotsAt(std::size_t i) const
    {
        const char* rest = m_name + i;
        return std::strcmp(rest, ".") == 0 || std::strcmp(rest, "..") == 0;
    }

    // Literals and "?" advance both positions; a star tries each place where the next pattern
    // character occurs and recurses through Match. For "a.b.c" against "*.c" the dot at 1 fails,
    // since "b" is not "c", and the dot at 3 succeeds.
    bool Walk(std::size_t i, std::size_t j)
    {
        if (IsDotsAt(i))
            return false;
        for (;;) {
            if (i == m_nName) {
                // Stars left over match an empty run, so "abc" fits "abc**"; any other leftover
                // character fails, as in "abc?".
                while (j < m_nPattern && m_pattern[j] == '*')
                    ++j;
                return j == m_nPattern;
            }
            if (j == m_nPattern)
                return false;
            const char p = m_pattern[j];
            if (p == '*') {
                std::size_t k = j;
                while (k < m_nPattern && m_pattern[k] == '*')
                    ++k;
                // A star at the end accepts the rest of the name without scanning it.
                if (k == m_nPattern)
                    return true;
                const char c = m_pattern[k]; // literal, even "?"
                for (;;) {
                    const void* hit = std::memchr(m_name + i, c, m_nName - i);
                    if (!hit)
                        return false;
                    const std::size_t pos = std::size_t(static_cast<const char*>(hit) - m_name);
                    if (Match(pos, k))
                        return true;
                    i = pos + 1;
                    if (i == m_nName || IsDotsAt(i))
                        return false;
                }
            }
            if (p != '?' && p != m_name[i])
                return false;
            ++i;
            ++j;
        }
    }

    const char* m_name;
    const char* m_pattern;
    std::size_t m_nName;
    std::size_t m_nPattern;
    // Declared after the lengths because members are initialised in declaration order and the
    // table size is computed from them.
    std::vector<signed char> m_memo;
};

// ---- folder searches

struct WinFilesSearch
{
    std::string folder; // ends in "/"
    std::vector<std::string> names;
    // Index of the next name to look up; it only moves forward.
    std::size_t next = 0;
};

std::mutex& WinFilesSearchMutex()
{
    // A local static is built on first use, once even when threads race, so it is ready for
    // callers that run during static initialisation.
    static std::mutex mutex;
    return mutex;
}

// The open searches; a handle is used only while it is in this set.
std::unordered_set<WinFilesSearch*>& WinFilesOpenSearches()
{
    // The set does not own its pointers; FindClose deletes a search after taking it out. Hold the
    // search mutex around each access.
    static std::unordered_set<WinFilesSearch*> searches;
    return searches;
}

// Fills a find record from the entry at a path; false when it does not exist.
bool WinFilesFillRecord(const std::string& path, const std::string& name, WIN32_FIND_DATA* pData)
{
    struct stat st
    {
    };
    // Links are followed: a link to a folder is reported as a folder, and a dangling link fails
    // like a missing entry.
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // Hidden and read-only are added to this base value, so a read-only file with a leading dot
    // gets 0x80 + 0x2 + 0x1 = 0x83.
    DWORD attributes = S_ISDIR(st.st_mode) ? DWORD(FILE_ATTRIBUTE_DIRECTORY) : DWORD(FILE_ATTRIBUTE_NORMAL);
    if (!name.empty() && name[0] == '.')
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // Asks the system about this process instead of reading the mode bits, so ownership and
    // read-only file systems count too.
    if (::access(path.c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    pData->dwFileAttributes = attributes;
    pData->ftCreationTime = WinFilesTime(st.st_ctim);
    pData->ftLastAccessTime = WinFilesTime(st.st_atim);
    pData->ftLastWriteTime = WinFilesTime(st.st_mtim);
    pData->nFileSize = ULONGLONG(st.st_size);
    pData->dwReserved = 0;
    // Leaves room for the NUL and cuts a longer name, so the copy stays inside the record.
    const std::size_t len = std::min<std::size_t>(name.size(), sizeof(pData->cFileName) - 1);
    std::memcpy(pData->cFileName, name.data(), len);
    pData->cFileName[len] = '\0';
    pData->cAlternateFileName[0] = '\0';
    return true;
}

// Entry names of a folder sorted by name ignoring case; false when it cannot be read.
bool WinFilesListFolder(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    // The name is copied at once because the next read may reuse the entry. "." and ".." are
    // listed here as well; the pattern match drops them later.
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int byName
            = QString::fromUtf8(a.c_str()).compare(QString::fromUtf8(b.c_str()), Qt::CaseInsensitive);
        // Names that differ only in case are ordered by their bytes, so the result does not depend
        // on the order on disk: "A.txt" comes before "a.txt".
        return byName != 0 ? byName < 0 : a < b;
    });
    return true;
}

// ---- temporary names

// Under a lock: temporary names are made on worker threads too (recognition, audio export).
struct WinFilesTempNames
{
    std::mutex mutex;
    int counter = 0;
    std::minstd_rand random;
};

WinFilesTempNames& WinFilesTempState()
{
    static WinFilesTempNames state;
    return state;
}

CString WinFilesNextTempName(
    const char* lpszFolder, const char* lpszPrefix, UINT uUnique, const char* lpszSuffix)
{
    WinFilesTempNames& state = WinFilesTempState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Mixing in the process id gives two processes that ask in the same second different seeds.
    // The arithmetic is unsigned and wraps by design of the type.
    const auto seed = uUnique != 0
        ? std::uint32_t(uUnique)
        : std::uint32_t(std::time(nullptr)) ^ (std::uint32_t(::getpid()) * 2654435761u);
    // Seeding again for each name means equal seeds repeat the same number, and the counter keeps
    // the names apart. With uUnique 1 and prefix "ab" the first two names of a process end in
    // "ab1_48271" and "ab2_48271".
    state.random.seed(seed);
    const int r = int(state.random());
    ++state.counter;
    CString name;
    name.Format("%s/%s%i_%i%s", lpszFolder, lpszPrefix, state.counter, r, lpszSuffix);
    return name;
}

constexpr int kWinFilesTempAttempts = 1000;

// Makes sure a folder in a place every user can write to is a real folder of this user, closed to
// the others, creating it when missing.
bool WinFilesMakePrivateFolder(const QByteArray& path)
{
    // An existing entry is no failure yet, since an earlier run may have left the folder; the
    // checks below decide whether it can be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        WinFilesSetErrno(errno);
        return false;
    }
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link under this name is refused even when it
    // points to a folder. A folder of another user is refused too.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // 022 are the write bits of group and others. Masking with 0755 removes them, so 0777 becomes
    // 0755, while 0700 needs no change.
    if ((st.st_mode & 022) != 0 && ::chmod(path.constData(), st.st_mode & 0755) != 0) {
        WinFilesSetErrno(errno);
        return false;
    }
    return true;
}

} // namespace

BOOL CreateDirectory(const char* lpPathName, void*)
{
    if (!lpPathName)
        return FALSE;
    // The process umask reduces these permissions: with 022 the folder gets 0755.
    if (::mkdir(lpPathName, 0777) != 0) {
        // Both cases answer FALSE, so the separate code is how a caller tells an existing entry
        // from a real failure.
        SetLastError(errno == EEXIST ? DWORD(ERROR_ALREADY_EXISTS) : ErrnoToWin32Error(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFile(const char* lpFileName)
{
    if (!lpFileName)
        return FALSE;
    if (::unlink(lpFileName) == 0)
        return TRUE;
    // Saved first because the value is still needed for the test and the exception after the last
    // error is set.
    const int err = errno;
    WinFilesSetErrno(err);
    if (err == ENOENT || err == ENOTDIR)
        return FALSE;
    throw std::filesystem::filesystem_error(
        "remove", std::filesystem::path(lpFileName), std::error_code(err, std::generic_category()));
}

DWORD GetFileAttributes(const char* lpFileName)
{
    if (!lpFileName)
        return INVALID_FILE_ATTRIBUTES;
    // A leading ":" marks a Qt resource, which the POSIX calls cannot see. This branch leaves the
    // last error as it was.
    if (lpFileName[0] == ':') {
        const QFileInfo info(QString::fromUtf8(lpFileName));
        if (!info.exists() || !info.isReadable())
            return INVALID_FILE_ATTRIBUTES;
        return info.isWritable() ? 0 : DWORD(FILE_ATTRIBUTE_READONLY);
    }
    if (::access(lpFileName, R_OK) != 0) {
        WinFilesSetErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    return ::access(lpFileName, W_OK) == 0 ? 0 : DWORD(FILE_ATTRIBUTE_READONLY);
}

DWORD GetFileSize(std::FILE* pFile, DWORD* lpFileSizeHigh)
{
    // Cleared before any check, so the high half is defined on failure as well.
    if (lpFileSizeHigh)
        *lpFileSizeHigh = 0;
    if (!pFile)
        return 0xFFFFFFFF;
    // Remembered so that the caller's read or write position is restored after the measurement.
    const off_t position = ::ftello(pFile);
    if (position < 0 || ::fseeko(pFile, 0, SEEK_END) != 0) {
        WinFilesSetErrno(errno);
        return 0xFFFFFFFF;
    }
    const off_t size = ::ftello(pFile);
    // Kept because the seek back, which runs even when the size is unknown, may overwrite errno.
    const int err = errno;
    if (::fseeko(pFile, position, SEEK_SET) != 0 || size < 0) {
        WinFilesSetErrno(size < 0 ? err : errno);
        return 0xFFFFFFFF;
    }
    // A file of 5368709120 bytes gives 1 here and 1073741824 as the low half.
    if (lpFileSizeHigh)
        *lpFileSizeHigh = DWORD(std::uint64_t(size) >> 32);
    return DWORD(std::uint64_t(size) & 0xFFFFFFFFu);
}

BOOL GetFileTime(
    const char* lpFileName, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime, FILETIME* lpLastWriteTime)
{
    if (!lpFileName)
        return FALSE;
    if (lpFileName[0] == ':') {
        const QFileInfo info(QString::fromUtf8(lpFileName));
        if (!info.exists()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        if (lpCreationTime)
            *lpCreationTime = info.metadataChangeTime().toUTC();
        if (lpLastAccessTime)
            *lpLastAccessTime = info.lastRead().toUTC();
        if (lpLastWriteTime)
            *lpLastWriteTime = info.lastModified().toUTC();
        return TRUE;
    }
    struct stat st
    {
    };
    if (::stat(lpFileName, &st) != 0) {
        WinFilesSetErrno(errno);
        return FALSE;
    }
    if (lpCreationTime)
        *lpCreationTime = WinFilesTime(st.st_ctim);
    if (lpLastAccessTime)
        *lpLastAccessTime = WinFilesTime(st.st_atim);
    if (lpLastWriteTime)
        *lpLastWriteTime = WinFilesTime(st.st_mtim);
    return TRUE;
}

bool PathMatchesPattern(const char* lpszName, const char* lpszPattern)
{
    if (!lpszName || !lpszPattern)
        return false;
    return WinFilesMatcher(lpszName, lpszPattern).Match(0, 0);
}

HANDLE FindFirstFile(const char* lpFileName, WIN32_FIND_DATA* lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const char* slash = std::strrchr(lpFileName, '/');
    if (!slash) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_unique<WinFilesSearch>();
    search->folder.assign(lpFileName, std::size_t(slash - lpFileName) + 1);
    const char* pattern = slash + 1;
    // "*.*" asks for every entry, as it does on Windows; matched literally it would leave out every
    // name without a dot, and the folder walks that search "*.*" would miss such files.
    if (std::strcmp(pattern, "*.*") == 0)
        pattern = "*";

    std::vector<std::string> entries;
    if (!WinFilesListFolder(search->folder, entries)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    for (std::string& name : entries) {
        if (PathMatchesPattern(name.c_str(), pattern))
            search->names.push_back(std::move(name));
    }
    {
        // Registered before the first FindNextFile, which refuses unknown handles. The block ends
        // the lock first, because FindNextFile takes the same mutex and it is not recursive.
        std::lock_guard<std::mutex> lock(WinFilesSearchMutex());
        WinFilesOpenSearches().insert(search.get());
    }
    // From here FindClose is what frees the search; until now the smart pointer did so if
    // something threw.
    HANDLE handle = search.release();
    // Fails when nothing matched or when the matches have all vanished. The last error is set
    // after the close so that it replaces the end-of-search code.
    if (!FindNextFile(handle, lpFindFileData)) {
        FindClose(handle);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

BOOL FindNextFile(HANDLE hFindFile, WIN32_FIND_DATA* lpFindFileData)
{
    if (!hFindFile || !lpFindFileData)
        return FALSE;
    // Held during the disk lookup too, so a FindClose on another thread cannot delete the search
    // while it is in use.
    std::lock_guard<std::mutex> lock(WinFilesSearchMutex());
    auto* search = static_cast<WinFilesSearch*>(hFindFile);
    // Until the set confirms it, the pointer is only compared, never followed, so
    // INVALID_HANDLE_VALUE ends here.
    if (WinFilesOpenSearches().count(search) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An entry removed since the listing is skipped rather than ending the search: the entries
    // after it still exist and belong to the result.
    while (search->next < search->names.size()) {
        const std::string& name = search->names[search->next++];
        if (WinFilesFillRecord(search->folder + name, name, lpFindFileData))
            return TRUE;
    }
    SetLastError(18); // ERROR_NO_MORE_FILES
    return FALSE;
}

BOOL FindClose(HANDLE hFindFile)
{
    if (!hFindFile || hFindFile == INVALID_HANDLE_VALUE)
        return FALSE;
    auto* search = static_cast<WinFilesSearch*>(hFindFile);
    {
        std::lock_guard<std::mutex> lock(WinFilesSearchMutex());
        // Removal decides who frees: when two threads close the same handle, one erases it and
        // goes on to the delete, and the other gets FALSE.
        if (WinFilesOpenSearches().erase(search) == 0)
            return FALSE;
    }
    delete search;
    return TRUE;
}

DWORD GetTempPath(DWORD nBufferLength, char* lpBuffer)
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::TempLocation);
    if (locations.isEmpty() || locations.first().isEmpty() || !QDir().mkpath(locations.first()))
        return 0;
    const QString appName = QCoreApplication::applicationName();
    QByteArray path = (locations.first() + QLatin1Char('/') + appName).toUtf8();
    // Without an application name the path is the system's temporary folder itself, so the
    // ownership check is skipped.
    if (!appName.isEmpty() && !WinFilesMakePrivateFolder(path)) {
        // Another user holds the shared name: this user gets a folder of its own beside it.
        path += '-' + QByteArray::number(qulonglong(::geteuid()));
        if (!WinFilesMakePrivateFolder(path))
            return 0;
    }
    // Tested after the folder is made, so a call without a buffer still creates it, though it
    // returns 0.
    if (!lpBuffer || nBufferLength == 0)
        return 0;
    const std::size_t len = std::min<std::size_t>(std::size_t(path.size()), nBufferLength - 1);
    std::memcpy(lpBuffer, path.constData(), len);
    lpBuffer[len] = '\0';
    return DWORD(len);
}

int CreateTempFileExclusive(
    const char* lpszFolder, const char* lpszPrefix, const char* lpszSuffix, CString& rPath, unsigned nMode)
{
    if (!lpszFolder || !lpszPrefix) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (int attempt = 0; attempt < kWinFilesTempAttempts; ++attempt) {
        const CString name = WinFilesNextTempName(lpszFolder, lpszPrefix, 0, lpszSuffix ? lpszSuffix : "");
        // O_CREAT with O_EXCL makes the check and the creation one step, so two processes cannot
        // both get the name. O_CLOEXEC keeps the descriptor out of programs started later.
        const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(nMode));
        if (fd >= 0) {
            rPath = name;
            return fd;
        }
        // A taken name is worth another try with the next counter; a missing folder or a lack of
        // permission would fail the same way each time.
        if (errno != EEXIST) {
            WinFilesSetErrno(errno);
            return -1;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return -1;
}

UINT GetTempFileName(const char* lpPathName, const char* lpPrefixString, UINT uUnique, char* lpTempFileName,
    std::size_t nBufferSize)
{
    if (!lpPathName || !lpPrefixString || !lpTempFileName || nBufferSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Without a unique number the name is also created, exclusively, so that nobody can take it
    // between this call and the caller's open.
    if (uUnique == 0) {
        CString name;
        const int fd = CreateTempFileExclusive(lpPathName, lpPrefixString, "", name);
        if (fd < 0)
            return 0;
        ::close(fd);
        if (!WinFilesCopyOut(name, std::size_t(name.GetLength()), lpTempFileName, nBufferSize)) {
            ::unlink(name);
            // The file was removed again because the caller never learns its name.
            return 0;
        }
        return 1;
    }
    for (int attempt = 0; attempt < kWinFilesTempAttempts; ++attempt) {
        const CString name = WinFilesNextTempName(lpPathName, lpPrefixString, uUnique, "");
        struct stat st
        {
        };
        // lstat also finds a dangling link, so such a name counts as taken. The next round changes
        // only the counter, as the seed stays the same.
        if (::lstat(name, &st) == 0)
            continue;
        return WinFilesCopyOut(name, std::size_t(name.GetLength()), lpTempFileName, nBufferSize) ? 1 : 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetModuleFileName(void*, char* lpFilename, DWORD nSize)
{
    // Emptied so that a caller who ignores the result reads an empty string.
    if (lpFilename && nSize > 0)
        *lpFilename = '\0';
    QM_NOT_IMPLEMENTED_WARN();
    return 0;
}

BOOL SHGetPathFromIDListA(const char* pidl, char* pszPath, std::size_t nBufferSize)
{
    if (!pidl || !pszPath)
        return FALSE;
    return WinFilesCopyOut(pidl, std::strlen(pidl), pszPath, nBufferSize) ? TRUE : FALSE;
}

void* SHBrowseForFolderA(void*)
{
    // Null is also what Win32 returns for a cancelled dialog, so callers take it as no folder
    // chosen.
    return nullptr;
}

int SHCreateDirectory(QWidget*, const char*)
{
    return 0;
}

} // namespace qm
