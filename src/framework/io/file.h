// CFile: the framework's file, a C runtime stream, or for names beginning with ":" a compiled-in Qt
// resource read through QFile. CFileStatus: a file's times, size, attributes and full name.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/core/object.h"

#include <QtGlobal>

#include <cstdio>
#include <memory>
#include <vector>

class QByteArray;
class QFile;

namespace qm {

// The absolute, cleaned form of a path, of any length; empty when it cannot be made.
CString FileFullPath(const char* lpszFileName);

// What a path names, as far as reading a document from it goes. Symbolic links are followed.
enum class EPathKind { regular, missing, folder, special };
EPathKind GetPathKind(const char* lpszPath);
// Reads a whole file into memory. Compiled-in resources (names beginning with ":") are read as they
// are; any other path must name a regular file of at most nMaxBytes bytes.
enum class EWholeFileRead { ok, notFile, tooLarge, failed };
EWholeFileRead ReadWholeFile(const CString& strPath, QByteArray& bytes, qint64 nMaxBytes);
EWholeFileRead ReadWholeFile(const CString& strPath, std::vector<BYTE>& bytes, qint64 nMaxBytes);
// The limit of the small text and data files the program keeps its lists and settings in.
constexpr qint64 kMaxDataFileBytes = qint64(16) << 20;

// Whether two paths name the same file by their absolute form; false when either is empty.
bool IsSameFilePath(const CString& a, const CString& b);
// Why a document cannot be read from the path, as a message naming it; empty for a regular file.
CString PathKindProblemText(const char* lpszPath);

struct CFileStatus
{
    CTime m_ctime; // creation (the last change of the file's metadata)
    CTime m_mtime; // last modification
    CTime m_atime; // last access
    LONGLONG m_size = 0;
    BYTE m_attribute = 0;
    CString m_strFullName;
};

class CFile : public CObject
{
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0,
        modeWrite = 0x1,
        modeReadWrite = 0x2,
        shareCompat = 0x0,
        shareExclusive = 0x10,
        shareDenyWrite = 0x20,
        shareDenyRead = 0x30,
        shareDenyNone = 0x40,
        modeNoInherit = 0x80,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    // Opens the file; throws a CFileException when that fails.
    CFile(const char* lpszFileName, UINT nOpenFlags);
    // Closes a file it opened itself; a failing close is traced, not thrown.
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual ULONGLONG GetPosition() const;
    // The part of the path after its last "/".
    virtual CString GetFileName() const;
    // The file name without its extension.
    virtual CString GetFileTitle() const;
    virtual CString GetFilePath() const;
    virtual void SetFilePath(const char* lpszNewName);

    // Opens a file: access in bits 0-1 (read, write, read-write), modeCreate (read-write; emptied
    // unless modeNoTruncate). Read-write files start at the beginning; writes do not append.
    // Returns 1 on success; on failure 0, and pError receives the cause, platform error and name.
    virtual BOOL Open(const char* lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // A new CFile on the same file with a handle of its own (sharing the file position), so that
    // each object closes only its own handle. The caller deletes it.
    virtual CFile* Duplicate() const;
    // Moves the position (nFrom: begin, current or end) and returns the new position, which
    // SeekToEnd's callers take as the file's length.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetLength() const;
    // Up to nCount bytes; returns the count read (0 at the end).
    virtual UINT Read(void* lpBuf, UINT nCount);
    // Writes nCount bytes; a short write throws a disk-full CFileException.
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual void LockRange(ULONGLONG dwPos, ULONGLONG dwCount);
    virtual void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount);
    // Closes without reporting errors.
    virtual void Abort();
    virtual void Flush();
    virtual void Close();
    // Files offer no buffer of their own: always 0.
    virtual UINT GetBufferPtr(
        UINT nCommand, UINT nCount = 0, void** ppBufStart = nullptr, void** ppBufMax = nullptr);
    // Reads nCount bytes and stores them in reverse order; returns the count read.
    virtual UINT ReadReversed(void* lpBuf, UINT nCount);
    // Writes nCount bytes of the buffer in reverse order.
    virtual void WriteReversed(const void* lpBuf, UINT nCount);

    ULONGLONG SeekToEnd() { return Seek(0, end); }
    void SeekToBegin() { Seek(0, begin); }
    BOOL IsOpen() const;

    // The status of the open file: 0 when its times or size cannot be read.
    BOOL GetStatus(CFileStatus& rStatus) const;
    // Full name, attributes and size of a file by name (times untouched): 0 when it does not exist.
    static BOOL GetStatus(const char* lpszFileName, CFileStatus& rStatus);
    // Throw a CFileException on failure.
    static void Remove(const char* lpszFileName);
    static void Rename(const char* lpszOldName, const char* lpszNewName);

protected:
    // Throws the file exception for a C runtime error number.
    [[noreturn]] static void ThrowErrno(int err, const char* lpszFileName);

    std::FILE* m_pStream = nullptr;
    BOOL m_bCloseOnDelete = FALSE;
    CString m_strFileName;
    std::shared_ptr<QFile> m_pResourceFile;
};

} // namespace qm
