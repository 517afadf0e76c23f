#include "framework/io/mirrorfile.h"

#include "framework/winapi/lasterror.h"
#include "framework/winapi/winfiles.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// Makes a rename in a folder durable; best effort.
void MirrorSyncFolder(const CString& path)
{
    const int slash = path.ReverseFind('/');
    const CString folder = slash > 0 ? path.Left(slash) : CString(slash == 0 ? "/" : ".");
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CMirrorFile::~CMirrorFile()
{
    if (!m_strMirrorName.IsEmpty()) {
        CFile::Abort();
        DiscardMirror();
    }
}

void CMirrorFile::DiscardMirror()
{
    const CString mirror = m_strMirrorName;
    m_strMirrorName.Empty();
    m_strTargetPath.Empty();
    if (!mirror.IsEmpty())
        ::unlink(mirror);
}

BOOL CMirrorFile::Open(const char* lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (!m_strMirrorName.IsEmpty()) {
        CFile::Abort();
        DiscardMirror();
    }
    CFileStatus status;
    if (!(nOpenFlags & modeCreate) || (nOpenFlags & modeNoTruncate) || !lpszFileName || lpszFileName[0] == ':'
        || !CFile::GetStatus(lpszFileName, status))
        return CFile::Open(lpszFileName, nOpenFlags, pError);

    // An existing target is always written through a mirror, whatever the free space: writing it
    // in place would destroy it when the write fails half-way. When no mirror can be made the open
    // fails rather than falling back to the target. The mirror is made beside the file a symbolic
    // link points to, so that the rename replaces that file and keeps the link.
    if (IsOpen())
        CFile::Abort();
    int err = 0;
    CString target = status.m_strFullName;
    if (char* real = ::realpath(target, nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat st
    {
    };
    if (::stat(target, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (::access(target, W_OK) != 0)
        err = errno;

    if (err == 0) {
        const int slash = target.ReverseFind('/');
        CString mirror;
        const int fd = CreateTempFileExclusive(target.Left(slash), "MFC", "", mirror);
        if (fd < 0) {
            err = -1; // the last error is set
        } else {
            ::fchmod(fd, st.st_mode & 07777);
            if (std::FILE* stream = ::fdopen(fd, "w+")) {
                m_pStream = stream;
                m_bCloseOnDelete = TRUE;
                m_strFileName = lpszFileName;
                m_strMirrorName = mirror;
                m_strTargetPath = target;
                return TRUE;
            }
            err = errno;
            ::close(fd);
            ::unlink(mirror);
        }
    }
    if (err > 0)
        SetLastError(ErrnoToWin32Error(err));
    if (pError) {
        pError->m_lOsError = LONG(GetLastError());
        pError->m_cause = CFileException::OsErrorToException(pError->m_lOsError);
        pError->m_strFileName = lpszFileName;
    }
    return FALSE;
}

void CMirrorFile::Close()
{
    if (m_strMirrorName.IsEmpty()) {
        CFile::Close();
        return;
    }
    const CString mirror = m_strMirrorName;
    const CString target = m_strTargetPath;
    const CString name = m_strFileName;
    if (m_pStream && (std::fflush(m_pStream) != 0 || ::fsync(::fileno(m_pStream)) != 0)) {
        const int err = errno;
        CFile::Abort();
        DiscardMirror();
        ThrowErrno(err, name);
    }
    try {
        CFile::Close();
    } catch (CException*) {
        DiscardMirror();
        throw;
    }
    m_strMirrorName.Empty();
    m_strTargetPath.Empty();
    // One rename over the target instead of removing it first: at every moment the target holds
    // either its old or its new contents.
    if (::rename(mirror, target) != 0) {
        const int err = errno;
        ::unlink(mirror);
        ThrowErrno(err, mirror);
    }
    MirrorSyncFolder(target);
}

void CMirrorFile::Abort()
{
    CFile::Abort();
    if (m_strMirrorName.IsEmpty())
        return;
    const CString mirror = m_strMirrorName;
    m_strMirrorName.Empty();
    m_strTargetPath.Empty();
    if (::unlink(mirror) != 0 && errno != ENOENT)
        ThrowErrno(errno, mirror);
}

} // namespace qm
