/*
 * Gives files one interface over two backends: a C stream for paths on disk, and a QFile for Qt
 * resource names, which start with ':'. The operations look at m_pResourceFile first and fall back
 * to m_pStream, so Open clears both before it sets one. Stream failures pass through ThrowErrno,
 * which turns errno into a Win32 code and throws a file exception. The free functions classify
 * paths, make them absolute and read whole files without a CFile.
 */
#include "framework/io/file.h"

#include "framework/winapi/lasterror.h"
#include "framework/winapi/winfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

IMPLEMENT_DYNAMIC(CFile, CObject)

EPathKind GetPathKind(const char* lpszPath)
{
    struct stat st
    {
    };
    // A stat that fails for whatever reason, a folder without search permission included, counts
    // as missing. stat follows symbolic links, so a link has the kind of its target.
    if (!lpszPath || !*lpszPath || ::stat(lpszPath, &st) != 0)
        return EPathKind::missing;
    if (S_ISREG(st.st_mode))
        return EPathKind::regular;
    return S_ISDIR(st.st_mode) ? EPathKind::folder : EPathKind::special;
}

namespace {

// Reads the file into the block the caller's allocator gives for its size, read straight into its
// place: a file of the limit's size is in memory once.
template <typename TBytes>
EWholeFileRead ReadWholeFileInto(const CString& strPath, TBytes& bytes, qint64 nMaxBytes)
{
    // Cleared first, so the caller finds no old content after a failure.
    bytes.clear();
    const QString name = strPath.ToQString();
    const bool bResource = name.startsWith(QLatin1Char(':'));
    // Checked before opening: opening a named pipe waits for a writer.
    if (!bResource && GetPathKind(strPath) != EPathKind::regular)
        return EWholeFileRead::notFile;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return EWholeFileRead::failed;
    const qint64 nSize = file.size();
    // The limit itself is allowed: with nMaxBytes 100, a file of 100 bytes is read and one of 101
    // is refused.
    if (nSize > nMaxBytes)
        return EWholeFileRead::tooLarge;
    bytes.resize(decltype(bytes.size())(nSize));
    // Fewer bytes than the size promised, as when the file shrinks in between, count as a failure,
    // not as a shorter file.
    if (nSize > 0 && file.read(reinterpret_cast<char*>(bytes.data()), nSize) != nSize) {
        bytes.clear();
        return EWholeFileRead::failed;
    }
    return EWholeFileRead::ok;
}

} // namespace

EWholeFileRead ReadWholeFile(const CString& strPath, QByteArray& bytes, qint64 nMaxBytes)
{
    return ReadWholeFileInto(strPath, bytes, nMaxBytes);
}

EWholeFileRead ReadWholeFile(const CString& strPath, std::vector<BYTE>& bytes, qint64 nMaxBytes)
{
    return ReadWholeFileInto(strPath, bytes, nMaxBytes);
}

bool IsSameFilePath(const CString& a, const CString& b)
{
    // Without this test an empty name could match a path, since the comparison turns relative
    // names into absolute ones. The comparison is of text, so two links to one file count as
    // different.
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    return QFileInfo(QString::fromUtf8(a.GetString())).absoluteFilePath()
        == QFileInfo(QString::fromUtf8(b.GetString())).absoluteFilePath();
}

CString PathKindProblemText(const char* lpszPath)
{
    QString text;
    switch (GetPathKind(lpszPath)) {
    case EPathKind::regular:
        return CString();
    case EPathKind::missing:
        text = QObject::tr("The file {file} does not exist.");
        break;
    case EPathKind::folder:
        text = QObject::tr("{file} is a folder, not a file.");
        break;
    case EPathKind::special:
        text = QObject::tr("{file} is not a regular file (it is a pipe, a device or a socket).");
        break;
    }
    // Filled in after translation, so a translated sentence may put the name wherever its grammar
    // needs it.
    text.replace(QStringLiteral("{file}"), QString::fromUtf8(lpszPath ? lpszPath : ""));
    return CString(text.toUtf8().constData());
}

CString FileFullPath(const char* lpszFileName)
{
    if (!lpszFileName || !*lpszFileName)
        return CString();
    // Cleaning never makes the path longer than the current folder, "/" and the name.
    const std::size_t size = std::strlen(lpszFileName) + std::size_t(QDir::currentPath().toUtf8().size()) + 2;
    // The 2 extra bytes are the slash and the terminator: "a.txt" in "/tmp" needs 5 + 4 + 2 = 11.
    std::vector<char> buffer(size);
    if (!AfxFullPath(buffer.data(), UINT(size), lpszFileName))
        return CString();
    return CString(buffer.data());
}

void CFile::ThrowErrno(int err, const char* lpszFileName)
{
    DWORD code = ErrnoToWin32Error(err);
    // An error that maps to success would make the exception claim that nothing went wrong, so it
    // becomes a general failure.
    if (code == ERROR_SUCCESS)
        code = ERROR_GEN_FAILURE;
    SetLastError(code);
    AfxThrowFileException(CFileException::OsErrorToException(LONG(code)), LONG(code), lpszFileName);
}

CFile::CFile() = default;

CFile::CFile(const char* lpszFileName, UINT nOpenFlags)
{
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error)) {
        // A name that cannot be made absolute leaves the record untouched.
        const int cause
            = error.m_cause != CFileException::none ? error.m_cause : int(CFileException::badPath);
        AfxThrowFileException(cause, error.m_lOsError, lpszFileName);
    }
}

CFile::~CFile()
{
    if (m_pStream && m_bCloseOnDelete) {
        CExceptionLink frame;
        // An exception leaving a destructor would end the program, so a failed close is caught and
        // traced.
        try {
            CFile::Close();
        } catch (CException* e) {
            TraceMessage(
                "CFile", 0, "Warning: closing %s failed in the destructor.\n", m_strFileName.GetString());
            frame.m_pException = e;
        }
    }
}

BOOL CFile::IsOpen() const
{
    // Close keeps m_pResourceFile set, so the pointer alone does not tell whether a resource is
    // open.
    return m_pStream != nullptr || (m_pResourceFile && m_pResourceFile->isOpen());
}

ULONGLONG CFile::GetPosition() const
{
    if (m_pResourceFile)
        return ULONGLONG(std::max<qint64>(m_pResourceFile->pos(), 0));
    if (!m_pStream)
        return 0;
    const off_t position = ::ftello(m_pStream);
    if (position < 0)
        ThrowErrno(errno, m_strFileName);
    return ULONGLONG(position);
}

// The name and title of the open file rather than empty texts: the document code shows them in
// messages about the file.
CString CFile::GetFileName() const
{
    // "/tmp/a.txt" has its last slash at 4, so the name starts at 5. Without a slash the whole
    // text is the name.
    const int slash = m_strFileName.ReverseFind('/');
    return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const
{
    const CString name = GetFileName();
    std::vector<char> title(std::size_t(name.GetLength()) + 1);
    AfxGetFileTitle(name, title.data(), UINT(title.size()));
    return CString(title.data());
}

CString CFile::GetFilePath() const
{
    return m_strFileName;
}

void CFile::SetFilePath(const char* lpszNewName)
{
    // Changes the recorded name alone; nothing is renamed on disk. Null leaves the name as it was.
    if (lpszNewName)
        m_strFileName = lpszNewName;
}

BOOL CFile::Open(const char* lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Abort rather than Close, so a failing close of the previous file does not throw out of Open.
    if (IsOpen())
        CFile::Abort();
    m_bCloseOnDelete = FALSE;
    m_pStream = nullptr;
    m_strFileName.Empty();
    m_pResourceFile.reset();

    if (!lpszFileName || !*lpszFileName)
        return FALSE;
    // The low two bits choose the access and also index the table of resource modes, whose fourth
    // entry, for 3, is refused.
    const UINT access = nOpenFlags & 0x3;

    if (lpszFileName[0] == ':') {
        const QIODevice::OpenMode modes[]
            = { QIODevice::ReadOnly, QIODevice::WriteOnly, QIODevice::ReadWrite, QIODevice::NotOpen };
        auto file = std::make_shared<QFile>(QString::fromLatin1(lpszFileName));
        if (modes[access] == QIODevice::NotOpen || !file->open(modes[access]))
            return FALSE;
        m_pResourceFile = std::move(file);
        m_strFileName = lpszFileName;
        return TRUE;
    }

    // Names have no 260-character limit here; only a name that cannot be made absolute fails.
    const CString fullPath = FileFullPath(lpszFileName);
    if (fullPath.IsEmpty())
        return FALSE;

    // Read-write and create-keeping-contents open as "r+", not "a+": with "a+" every write goes to
    // the end, so seeking back to patch a header would silently append instead.

    int flags = 0;
    const char* mode = nullptr;
    if (nOpenFlags & modeCreate) {
        // Creating gives read and write access whatever the access bits say. Truncation comes from
        // O_TRUNC, because fdopen does not truncate even with "w+".
        flags = O_RDWR | O_CREAT | ((nOpenFlags & modeNoTruncate) ? 0 : O_TRUNC);
        mode = (nOpenFlags & modeNoTruncate) ? "r+" : "w+";
    } else if (access == modeRead) {
        // Not blocking: opening a named pipe would wait for a writer. Only regular files are read.
        flags = O_RDONLY | O_NONBLOCK;
        mode = "r";
    } else if (access == modeWrite) {
        // Write access without modeCreate still creates a missing file and empties an existing
        // one; read-write access does neither.
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        mode = "w";
    } else if (access == modeReadWrite) {
        flags = O_RDWR;
        mode = "r+";
    }

    // Stands as the error when no branch above chose a mode.
    int err = EINVAL;
    if (mode) {
        // O_CLOEXEC keeps the descriptor out of programs started later. The permissions 0666 are
        // reduced by the process's umask.
        const int fd = ::open(fullPath, flags | O_CLOEXEC, 0666);
        // Saved at once, since later calls may overwrite errno.
        err = errno;
        if (fd >= 0) {
            struct stat st
            {
            };
            // Asks about the opened descriptor, not the path, so the answer holds for this very
            // file even if the name is replaced meanwhile. A folder opens without error for
            // reading and has to be turned away here.
            const bool bStat = ::fstat(fd, &st) == 0;
            if (bStat && S_ISDIR(st.st_mode)) {
                err = EISDIR;
            } else if ((flags & O_NONBLOCK) && (!bStat || !S_ISREG(st.st_mode))) {
                err = EINVAL;
            } else if ((flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
                err = errno;
            } else if (std::FILE* stream = ::fdopen(fd, mode)) {
                // From here the stream owns the descriptor; in the other branches it is closed by
                // hand.
                m_pStream = stream;
                m_bCloseOnDelete = TRUE;
                m_strFileName = fullPath;
                return TRUE;
            } else {
                err = errno;
            }
            ::close(fd);
        }
    }
    // The members were reset at the start, so a failed Open leaves the object closed. The record
    // gets the name as the caller passed it.
    DWORD code = ErrnoToWin32Error(err);
    SetLastError(code);
    if (pError) {
        pError->m_lOsError = LONG(code);
        pError->m_cause = CFileException::OsErrorToException(LONG(code));
        pError->m_strFileName = lpszFileName;
    }
    return FALSE;
}

// The caller owns the result. For a resource both objects share one QFile, so they also share its
// position, and closing it through either closes it for both.
CFile* CFile::Duplicate() const
{
    auto copy = std::make_unique<CFile>();
    copy->m_pResourceFile = m_pResourceFile;
    copy->m_strFileName = m_strFileName;
    copy->m_bCloseOnDelete = m_bCloseOnDelete;
    if (m_pStream) {
        // Buffered bytes belong to this stream alone; they are written out first so that the copy
        // sees them in the file.
        if (::fflush(m_pStream) != 0)
            ThrowErrno(errno, m_strFileName);
        const int fd = ::fcntl(::fileno(m_pStream), F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            ThrowErrno(errno, m_strFileName);
        // The access is read back from the descriptor because fdopen needs a mode that agrees with
        // it. "w" is harmless to the content, as fdopen does not truncate.
        const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        const char* mode = access == O_RDONLY ? "r" : access == O_WRONLY ? "w" : "r+";
        std::FILE* stream = ::fdopen(fd, mode);
        if (!stream) {
            // Kept before close, which may change errno.
            const int err = errno;
            ::close(fd);
            ThrowErrno(err, m_strFileName);
        }
        copy->m_pStream = stream;
        // A duplicated descriptor of its own, so that either object may close without closing the
        // other's stream.
        copy->m_bCloseOnDelete = TRUE;
    }
    return copy.release();
}

// Answers the position reached rather than the offset passed: callers seeking from the end or
// the current position need the result, and the two agree for seeks from the beginning.
ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (m_pResourceFile) {
        qint64 target = lOff;
        if (nFrom == end)
            target += m_pResourceFile->size();
        else if (nFrom != begin)
            target += m_pResourceFile->pos();
        // A refused seek shows in the returned position, which is read back from the file. With
        // size 100, an offset of -10 from the end aims at 90.
        m_pResourceFile->seek(target);
        return ULONGLONG(std::max<qint64>(m_pResourceFile->pos(), 0));
    }
    if (!m_pStream)
        ThrowErrno(EBADF, m_strFileName);
    const int origin = nFrom == begin ? SEEK_SET : nFrom == end ? SEEK_END : SEEK_CUR;
    if (::fseeko(m_pStream, off_t(lOff), origin) != 0)
        ThrowErrno(errno, m_strFileName);
    return GetPosition();
}

// Really sets the length, so that rewriting a file shorter than before leaves no stale tail.
void CFile::SetLength(ULONGLONG dwNewLen)
{
    if (m_pResourceFile) {
        m_pResourceFile->resize(qint64(dwNewLen));
        return;
    }
    if (!m_pStream)
        ThrowErrno(EBADF, m_strFileName);
    // Flushed before cutting: bytes still buffered would otherwise be written later and could
    // lengthen the file again. The position in the stream is not moved.
    if (::fflush(m_pStream) != 0 || ::ftruncate(::fileno(m_pStream), off_t(dwNewLen)) != 0)
        ThrowErrno(errno, m_strFileName);
}

ULONGLONG CFile::GetLength() const
{
    if (m_pResourceFile)
        return ULONGLONG(std::max<qint64>(m_pResourceFile->size(), 0));
    if (!m_pStream)
        ThrowErrno(EBADF, m_strFileName);
    // The length is found by seeking to the end, so the position is remembered and restored. The
    // seek also writes out buffered bytes, which are therefore counted.
    const off_t position = ::ftello(m_pStream);
    if (position < 0 || ::fseeko(m_pStream, 0, SEEK_END) != 0)
        ThrowErrno(errno, m_strFileName);
    const off_t length = ::ftello(m_pStream);
    if (length < 0)
        ThrowErrno(errno, m_strFileName);
    if (::fseeko(m_pStream, position, SEEK_SET) != 0)
        ThrowErrno(errno, m_strFileName);
    return ULONGLONG(length);
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0 || !lpBuf)
        return 0;
    if (m_pResourceFile) {
        const qint64 n = m_pResourceFile->read(static_cast<char*>(lpBuf), qint64(nCount));
        return n > 0 ? UINT(n) : 0;
    }
    if (!m_pStream)
        return 0;
    // End of file and a read error both show as a short count, without an exception; CArchive
    // turns a shortage into its own end-of-file error.
    return UINT(std::fread(lpBuf, 1, nCount, m_pStream));
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    if (m_pResourceFile) {
        if (lpBuf)
            m_pResourceFile->write(static_cast<const char*>(lpBuf), qint64(nCount));
        return;
    }
    if (!m_pStream || !lpBuf)
        ThrowErrno(EBADF, m_strFileName);
    // The stream buffers, so a full disk may show up here or not until Flush or Close. A short
    // write is reported as diskFull with -1 in place of a system code.
    if (std::fwrite(lpBuf, 1, nCount, m_pStream) != nCount)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

void CFile::LockRange(ULONGLONG, ULONGLONG) { }

void CFile::UnlockRange(ULONGLONG, ULONGLONG) { }

void CFile::Abort()
{
    if (m_pResourceFile) {
        m_pResourceFile->close();
        return;
    }
    if (m_pStream) {
        // fclose still writes out what is buffered; the difference from Close is that its result
        // is ignored and nothing is thrown.
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

void CFile::Flush()
{
    if (m_pResourceFile) {
        m_pResourceFile->flush();
        return;
    }
    // Hands the stream's buffer to the system, which may still hold the data before it reaches the
    // disk.
    if (m_pStream && std::fflush(m_pStream) != 0)
        ThrowErrno(errno, m_strFileName);
}

void CFile::Close()
{
    if (m_pResourceFile) {
        m_pResourceFile->close();
        return;
    }
    int result = 0;
    int err = 0;
    if (m_pStream) {
        result = std::fclose(m_pStream);
        err = errno;
    }
    // Reset before the error is thrown, because fclose gives up the stream even when it fails and
    // a second fclose on it would be undefined.
    m_pStream = nullptr;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
    if (result != 0)
        ThrowErrno(err, nullptr);
}

UINT CFile::GetBufferPtr(UINT, UINT, void**, void**)
{
    return 0;
}

UINT CFile::ReadReversed(void* lpBuf, UINT nCount)
{
    const UINT nRead = Read(lpBuf, nCount);
    auto* bytes = static_cast<unsigned char*>(lpBuf);
    // Reverses just the bytes that arrived: 12 34 56 78 become 78 56 34 12, and a short read of 12
    // 34 becomes 34 12.
    if (nRead > 0)
        std::reverse(bytes, bytes + nRead);
    return nRead;
}

void CFile::WriteReversed(const void* lpBuf, UINT nCount)
{
    if (nCount == 0 || !lpBuf)
        return;
    const auto* bytes = static_cast<const unsigned char*>(lpBuf);
    // Works on a copy, since the caller's bytes are const and must stay as they are.
    std::vector<unsigned char> reversed(bytes, bytes + nCount);
    std::reverse(reversed.begin(), reversed.end());
    Write(reversed.data(), nCount);
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    rStatus = CFileStatus();
    rStatus.m_strFullName = m_strFileName;
    // A closed file succeeds with its name alone and the other fields at their defaults.
    if (!IsOpen())
        return TRUE;

    FILETIME creation;
    FILETIME access;
    FILETIME write;
    if (!GetFileTime(m_strFileName, &creation, &access, &write))
        return FALSE;
    if (m_pResourceFile) {
        rStatus.m_size = m_pResourceFile->size();
    } else {
        // 0xFFFFFFFF is both the failure value and a possible low half of a size, so the last
        // error decides. It is cleared first so that an old error is not mistaken for a new one.
        SetLastError(ERROR_SUCCESS);
        DWORD high = 0;
        const DWORD low = GetFileSize(m_pStream, &high);
        if (low == 0xFFFFFFFF && GetLastError() != ERROR_SUCCESS)
            return FALSE;
        // A high half of 1 and a low half of 0 make 4294967296 bytes.
        rStatus.m_size = LONGLONG((ULONGLONG(high) << 32) | low);
    }
    if (!m_strFileName.IsEmpty()) {
        const DWORD attributes = GetFileAttributes(m_strFileName);
        rStatus.m_attribute = attributes == INVALID_FILE_ATTRIBUTES ? 0 : BYTE(attributes);
    }
    try {
        rStatus.m_mtime = CTime(write);
        rStatus.m_ctime = CTime(creation);
        rStatus.m_atime = CTime(access);
    } catch (CInvalidArgException* pException) {
        pException->Delete();
        return FALSE; // a time the calendar functions cannot represent
    }
    // A time of 0 is taken as not known and replaced by the modification time.
    if (rStatus.m_ctime.GetTime() == 0)
        rStatus.m_ctime = rStatus.m_mtime;
    if (rStatus.m_atime.GetTime() == 0)
        rStatus.m_atime = rStatus.m_mtime;
    return TRUE;
}

// Works from the name without opening the file for reading, and leaves the three times in rStatus
// as they were. The full name is filled in even when the file turns out not to exist.
BOOL CFile::GetStatus(const char* lpszFileName, CFileStatus& rStatus)
{
    if (!lpszFileName || !*lpszFileName)
        return FALSE;
    if (lpszFileName[0] == ':') {
        const QFile resource(QString::fromLatin1(lpszFileName));
        rStatus.m_strFullName = lpszFileName;
        if (!resource.exists())
            return FALSE;
        rStatus.m_attribute = BYTE(FILE_ATTRIBUTE_READONLY);
        rStatus.m_size = resource.size();
        return TRUE;
    }
    // stat in place of a find-first search: one call gives the kind, size and write permission, and
    // a name with wildcard characters names one file, not a pattern.
    rStatus.m_strFullName = FileFullPath(lpszFileName);
    if (rStatus.m_strFullName.IsEmpty())
        return FALSE;
    struct stat st
    {
    };
    if (::stat(rStatus.m_strFullName, &st) != 0) {
        SetLastError(ErrnoToWin32Error(errno));
        return FALSE;
    }
    BYTE attributes = S_ISDIR(st.st_mode) ? BYTE(FILE_ATTRIBUTE_DIRECTORY) : 0;
    const int slash = rStatus.m_strFullName.ReverseFind('/');
    if (rStatus.m_strFullName.GetAt(slash + 1) == '.')
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // access answers for the real user running the program, so the same file may be read-only for
    // one user and not for another.
    if (::access(rStatus.m_strFullName, W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    rStatus.m_attribute = attributes;
    rStatus.m_size = LONGLONG(st.st_size);
    return TRUE;
}

void CFile::Remove(const char* lpszFileName)
{
    // A null name is reported as a file not found, without touching errno. An empty folder is
    // removed as well as a file.
    if (!lpszFileName || std::remove(lpszFileName) != 0)
        ThrowErrno(lpszFileName ? errno : ENOENT, lpszFileName);
}

void CFile::Rename(const char* lpszOldName, const char* lpszNewName)
{
    // A file already at the new name is replaced. Moving to another file system fails, and the
    // exception names the old path.
    if (!lpszOldName || !lpszNewName || std::rename(lpszOldName, lpszNewName) != 0)
        ThrowErrno(lpszOldName && lpszNewName ? errno : ENOENT, lpszOldName);
}

} // namespace qm
