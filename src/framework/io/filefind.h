// CFileFind: walks the entries of a folder that match a wildcard pattern.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/globals.h"
#include "framework/core/object.h"
#include "framework/winapi/winfiles.h"

#include <memory>

namespace qm {

class CFileFind : public CObject
{
    DECLARE_DYNAMIC(CFileFind)
public:
    CFileFind();
    ~CFileFind() override;
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // The current entry's name; empty without a current entry.
    virtual CString GetFileName() const;
    // The root, "/" (unless the root ends in one) and the current name.
    virtual CString GetFilePath() const;
    // The current name without its extension.
    virtual CString GetFileTitle() const;
    virtual CString GetFileURL() const;
    virtual CString GetRoot() const;
    // 1 with a current entry (0 when its time cannot be represented), else 0.
    virtual BOOL GetLastWriteTime(CTime& refTime) const;
    virtual BOOL GetLastWriteTime(QDateTime* pTime) const;
    virtual BOOL GetLastAccessTime(CTime& refTime) const;
    virtual BOOL GetLastAccessTime(QDateTime* pTime) const;
    virtual BOOL GetCreationTime(CTime& refTime) const;
    virtual BOOL GetCreationTime(QDateTime* pTime) const;
    // Nonzero when the current entry has one of the attribute bits.
    virtual BOOL MatchesMask(DWORD dwMask) const;
    virtual BOOL IsDots() const;
    // Starts a search of a folder path with a pattern (null: "*.*", every entry of the current
    // folder). 1 when something matches; no entry is current until FindNextFile.
    virtual BOOL FindFile(const char* pstrName = nullptr, DWORD dwUnused = 0);
    // Makes the next match current. Returns 0 when it made the last match current.
    virtual BOOL FindNextFile();

    BOOL IsDirectory() const;
    ULONGLONG GetLength() const;
    // Ends the search in progress.
    void Close();

protected:
    virtual void CloseContext();

    std::unique_ptr<WIN32_FIND_DATA> m_pFoundInfo;
    std::unique_ptr<WIN32_FIND_DATA> m_pNextInfo;
    HANDLE m_hContext = nullptr;
    CString m_strRoot;
    char m_chDirSeparator = '/'; // the path separator of this platform, not a backslash

private:
    BOOL GetTime(const FILETIME WIN32_FIND_DATA::*pField, CTime& refTime) const;
    BOOL GetTime(const FILETIME WIN32_FIND_DATA::*pField, QDateTime* pTime) const;
};

} // namespace qm
