// Framework exceptions, thrown by pointer to a heap object, and the exception frames that let a
// guarded block swallow them without leaking.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/object.h"

namespace qm {

class CException : public CObject
{
    DECLARE_DYNAMIC(CException)
public:
    CException() = default;
    ~CException() override = default;

    virtual BOOL GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
    virtual int ReportError(UINT nType = 0, UINT nMessageID = 0);

    // Destroys the exception unless its auto-delete flag was cleared.
    void Delete();

    BOOL m_bAutoDelete = TRUE;
};

class CFileException : public CException
{
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, const char* lpszFileName = nullptr);

    BOOL GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

    // The cause for a platform (Windows-numbered) error code.
    static int OsErrorToException(LONG lOsError);
    // Throws a file exception for a non-zero platform error code.
    static void ThrowOsError(LONG lOsError, const char* lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class CArchiveException : public CException
{
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    explicit CArchiveException(int cause = none, const char* lpszArchiveName = nullptr);

    BOOL GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

class CSimpleException : public CException
{
public:
    CSimpleException() = default;
    explicit CSimpleException(const char* lpszMessage);

    BOOL GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

    BOOL m_bMessagePresent = FALSE;
    CString m_strMessage;
};

class CUserException : public CSimpleException
{
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException() = default;
};

// An argument no result can be made of (a time the calendar cannot represent).
class CInvalidArgException : public CSimpleException
{
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    CInvalidArgException() = default;
};

class CResourceException : public CException
{
    DECLARE_DYNAMIC(CResourceException)
public:
    CResourceException() = default;
};

// One link of the exception-frame stack. A guarded block declares a link, stores a caught
// framework exception in it, and the link's destruction deletes that exception and pops.
// The stack is per thread: a frame opened on one thread is never seen by another.
struct CExceptionLink
{
    CExceptionLink();
    ~CExceptionLink();
    CExceptionLink(const CExceptionLink&) = delete;
    CExceptionLink& operator=(const CExceptionLink&) = delete;

    CExceptionLink* m_pLinkPrev;
    CException* m_pException = nullptr;
};

// The address of the calling thread's top-of-stack pointer.
CExceptionLink** AfxGetExceptionContext();
// Deletes the exception parked in the top link and pops that link.
void AfxTryCleanup();

[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, const char* lpszFileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, const char* lpszArchiveName = nullptr);
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowInvalidArgException();

// For a catch (...) block that swallows what it caught: deletes a framework exception (they are
// thrown by pointer) and answers its message; answers a standard exception's text; empty otherwise.
CString SwallowCurrentException();

} // namespace qm
