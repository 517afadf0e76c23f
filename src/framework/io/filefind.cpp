/*
 * Walks the files matching a wildcard pattern one entry ahead: the search keeps the fetched match
 * apart from the current one, so advancing can report at once whether another follows. A
 * successful FindFile only loads the first match; FindNextFile must then run once before the name,
 * time, size and attribute getters have an entry to answer from. Callers therefore handle the
 * current entry even when FindNextFile returned 0, and stop after it. Close ends the search and
 * drops both entries.
 */
#include "framework/io/filefind.h"

#include "framework/core/exception.h"

#include <cstring>
#include <vector>

namespace qm {

IMPLEMENT_DYNAMIC(CFileFind, CObject)

CFileFind::CFileFind() = default;

CFileFind::~CFileFind()
{
    // Inside a destructor the virtual CloseContext resolves to this class's empty version, so a
    // derived override runs only if Close was called earlier.
    Close();
}

CString CFileFind::GetFileName() const
{
    return m_pFoundInfo ? CString(m_pFoundInfo->cFileName) : CString();
}

CString CFileFind::GetFilePath() const
{
    CString path = m_strRoot;
    if (path.IsEmpty() || (path[path.GetLength() - 1] != '/' && path[path.GetLength() - 1] != '\\'))
        path += m_chDirSeparator;
    return path + GetFileName();
}

CString CFileFind::GetFileTitle() const
{
    const CString name = GetFileName();
    std::vector<char> title(std::size_t(name.GetLength()) + 1);
    AfxGetFileTitle(name, title.data(), UINT(title.size()));
    return CString(title.data());
}

CString CFileFind::GetFileURL() const
{
    return CString("file://") + GetFilePath();
}

CString CFileFind::GetRoot() const
{
    return m_strRoot;
}

BOOL CFileFind::GetTime(const FILETIME WIN32_FIND_DATA::*pField, CTime& refTime) const
{
    if (!m_pFoundInfo)
        return FALSE;
    try {
        // When the conversion throws, the assignment never happens and refTime keeps its old
        // value.
        refTime = CTime((*m_pFoundInfo).*pField);
    } catch (CInvalidArgException* pException) {
        pException->Delete();
        return FALSE;
    }
    return TRUE;
}

BOOL CFileFind::GetTime(const FILETIME WIN32_FIND_DATA::*pField, QDateTime* pTime) const
{
    if (!m_pFoundInfo || !pTime)
        return FALSE;
    *pTime = (*m_pFoundInfo).*pField;
    return TRUE;
}

BOOL CFileFind::GetLastWriteTime(CTime& refTime) const
{
    return GetTime(&WIN32_FIND_DATA::ftLastWriteTime, refTime);
}

BOOL CFileFind::GetLastWriteTime(QDateTime* pTime) const
{
    return GetTime(&WIN32_FIND_DATA::ftLastWriteTime, pTime);
}

BOOL CFileFind::GetLastAccessTime(CTime& refTime) const
{
    return GetTime(&WIN32_FIND_DATA::ftLastAccessTime, refTime);
}

BOOL CFileFind::GetLastAccessTime(QDateTime* pTime) const
{
    return GetTime(&WIN32_FIND_DATA::ftLastAccessTime, pTime);
}

BOOL CFileFind::GetCreationTime(CTime& refTime) const
{
    return GetTime(&WIN32_FIND_DATA::ftCreationTime, refTime);
}

BOOL CFileFind::GetCreationTime(QDateTime* pTime) const
{
    return GetTime(&WIN32_FIND_DATA::ftCreationTime, pTime);
}

BOOL CFileFind::MatchesMask(DWORD dwMask) const
{
    return m_pFoundInfo && (m_pFoundInfo->dwFileAttributes & dwMask) ? TRUE : FALSE;
}

BOOL CFileFind::IsDots() const
{
    if (!m_pFoundInfo || !IsDirectory())
        return FALSE;
    const char* name = m_pFoundInfo->cFileName;
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

BOOL CFileFind::IsDirectory() const
{
    return MatchesMask(FILE_ATTRIBUTE_DIRECTORY);
}

ULONGLONG CFileFind::GetLength() const
{
    // A result of 0 means either an empty file or no current entry.
    return m_pFoundInfo ? m_pFoundInfo->nFileSize : 0;
}

BOOL CFileFind::FindFile(const char* pstrName, DWORD)
{
    Close();
    const CString pattern = pstrName ? pstrName : "*.*";
    // Only "/" splits folder from pattern; a backslash stays part of the pattern.
    const int slash = pattern.ReverseFind('/');
    // A bare pattern searches the current folder.
    const CString searchPath = slash < 0 ? CString("./") + pattern : pattern;

    m_pNextInfo = std::make_unique<WIN32_FIND_DATA>();
    m_hContext = qm::FindFirstFile(searchPath, m_pNextInfo.get());
    if (m_hContext == INVALID_HANDLE_VALUE) {
        Close();
        return FALSE;
    }
    // The root of a bare pattern is the current folder, not the pattern: a root of "*.*" would make
    // GetFilePath answer "*.*/name", a path that names nothing. Patterns have no length limit.
    m_strRoot = slash < 0 ? CString(".") : pattern.Left(slash);
    return TRUE;
}

BOOL CFileFind::FindNextFile()
{
    if (!m_hContext || m_hContext == INVALID_HANDLE_VALUE || !m_pNextInfo)
        return FALSE;
    if (!m_pFoundInfo)
        m_pFoundInfo = std::make_unique<WIN32_FIND_DATA>();
    // Swapping the pointers makes the waiting match current and hands the old buffer to the next
    // fetch, so two buffers serve the whole walk.
    std::swap(m_pFoundInfo, m_pNextInfo);
    return qm::FindNextFile(m_hContext, m_pNextInfo.get());
}

void CFileFind::Close()
{
    m_pFoundInfo.reset();
    m_pNextInfo.reset();
    if (m_hContext && m_hContext != INVALID_HANDLE_VALUE) {
        // Runs before FindClose so that an override still finds the handle open, though both
        // entries are already gone.
        CloseContext();
        qm::FindClose(m_hContext);
    }
    // A null handle makes a repeated Close do nothing and FindNextFile return 0.
    m_hContext = nullptr;
}

void CFileFind::CloseContext() { }

} // namespace qm
