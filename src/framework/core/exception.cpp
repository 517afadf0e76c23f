/*
 * Turns exception causes into user texts, maps platform error codes to causes, and throws and
 * disposes of the framework's heap-allocated exceptions. A file or archive exception finds its
 * text by adding its cause to a base string id and putting the file name into the loaded string.
 * On the catching side an exception ends in Delete, reached either through the CExceptionLink that
 * holds it or through SwallowCurrentException. The links of a thread form a stack through one
 * thread-local pointer, so they must be destroyed in the reverse order of their construction, as
 * scoped locals are.
 */
#include "framework/core/exception.h"

#include "framework/core/globals.h"
#include "resources/resourcestrings.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>

namespace qm {

namespace {

// A cause is added to its base, so the enum values and the string table must stay in step:
// diskFull, 13, gives 61869. The highest file cause, 14, gives 61870, and a cause of 16 would
// already run into the archive texts.
constexpr UINT kFileExceptionTextBase = 61856;
// The string table words the archive texts: with empty ones a failed load or save would show the
// user an empty box.
constexpr UINT kArchiveExceptionTextBase = 61872;
constexpr UINT kUnnamedFileText = 61446;

// Copies at most nMax - 1 characters and a NUL.
void ExceptionCopyMessage(char* lpszOut, UINT nMax, const char* lpszText)
{
    // nMax must be at least 1, which the callers check first: with 0 the subtraction wraps to the
    // largest UINT and the limit is gone. A size of 4 cuts "abcdef" to "abc".
    const std::size_t len = std::min<std::size_t>(std::strlen(lpszText), nMax - 1);
    std::memcpy(lpszOut, lpszText, len);
    lpszOut[len] = '\0';
}

// The message of a file or archive exception: the cause's text with the file name for "%1".
CString ExceptionFormatWithName(UINT nTextId, const CString& strFileName)
{
    CString name = strFileName;
    if (name.IsEmpty())
        name.LoadString(kUnnamedFileText);
    // AfxFormatString1 leaves its output untouched when the string id cannot be loaded, so the
    // message is then empty.
    CString message;
    AfxFormatString1(message, nTextId, name);
    return message;
}

} // namespace

// CUserException and CInvalidArgException are recorded under CException because CSimpleException,
// their C++ base, declares no run-time class to name here.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)

BOOL CException::GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    // The base class has no text, but a caller that ignores the FALSE result still reads a
    // terminated string.
    if (lpszError && nMaxError > 0)
        *lpszError = '\0';
    return FALSE;
}

int CException::ReportError(UINT, UINT)
{
    return 0;
}

void CException::Delete()
{
    // After this call the pointer must count as gone, unless the flag was cleared; such an
    // exception stays alive and has to be freed elsewhere.
    if (m_bAutoDelete > 0)
        delete this;
}

CFileException::CFileException(int cause, LONG lOsError, const char* lpszFileName)
    : m_cause(cause)
    , m_lOsError(lOsError)
    , m_strFileName(lpszFileName)
{
}

BOOL CFileException::GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (!lpszError || nMaxError == 0)
        return FALSE;
    const UINT textId = kFileExceptionTextBase + UINT(m_cause);
    if (pnHelpContext)
        *pnHelpContext = textId;
    ExceptionCopyMessage(lpszError, nMaxError, ExceptionFormatWithName(textId, m_strFileName));
    return TRUE;
}

int CFileException::OsErrorToException(LONG lOsError)
{
    struct CodeCause
    {
        LONG code;
        int cause;
    };
    // Sorted by platform error code.
    static const CodeCause kCodeCauses[] = {
        { 0, none },
        { 2, fileNotFound },
        { 3, badPath },
        { 4, tooManyOpenFiles },
        { 5, accessDenied },
        { 6, fileNotFound },
        { 11, invalidFile },
        { 12, accessDenied },
        { 15, badPath },
        { 16, removeCurrentDir },
        { 17, badPath },
        { 18, fileNotFound },
        { 19, accessDenied },
        { 20, hardIO },
        { 21, hardIO },
        { 22, hardIO },
        { 23, hardIO },
        { 24, badSeek },
        { 25, badSeek },
        { 26, invalidFile },
        { 27, badSeek },
        { 29, accessDenied },
        { 30, badSeek },
        { 32, sharingViolation },
        { 33, lockViolation },
        { 34, badPath },
        { 36, tooManyOpenFiles },
        { 38, endOfFile },
        { 39, diskFull },
        { 52, badPath },
        { 53, badPath },
        { 54, accessDenied },
        { 55, badPath },
        { 57, hardIO },
        { 58, accessDenied },
        { 59, hardIO },
        { 60, invalidFile },
        { 62, directoryFull },
        { 64, accessDenied },
        { 65, accessDenied },
        { 66, invalidFile },
        { 67, badPath },
        { 68, tooManyOpenFiles },
        { 70, badPath },
        { 71, accessDenied },
        { 80, accessDenied },
        { 82, accessDenied },
        { 85, badPath },
        { 86, accessDenied },
        { 88, hardIO },
        { 107, fileNotFound },
        { 108, lockViolation },
        { 111, badPath },
        { 112, diskFull },
        { 113, tooManyOpenFiles },
        { 114, invalidFile },
        { 117, hardIO },
        { 123, badPath },
        { 124, badPath },
        { 125, badPath },
        { 131, badSeek },
        { 132, badSeek },
        { 144, badPath },
        { 145, removeCurrentDir },
        { 154, badPath },
        { 161, badPath },
        { 167, lockViolation },
        { 170, accessDenied },
        { 182, invalidFile },
        { 183, accessDenied },
        { 191, invalidFile },
        { 193, invalidFile },
        { 206, badPath },
        { 208, badPath },
        { 267, badPath },
        { 995, hardIO },
        { 996, hardIO },
        { 997, hardIO },
        { 999, accessDenied },
    };
    const auto* end = std::end(kCodeCauses);
    // The binary search needs the table in ascending order of code, so a new entry must go in its
    // sorted place. Code 31 stops at the entry for 32, differs from it and gives genericException;
    // the default code -1 stops at the entry for 0 with the same result.
    const auto* it = std::lower_bound(std::begin(kCodeCauses), end, lOsError,
        [](const CodeCause& entry, LONG code) { return entry.code < code; });
    return (it != end && it->code == lOsError) ? it->cause : int(genericException);
}

void CFileException::ThrowOsError(LONG lOsError, const char* lpszFileName)
{
    // Code 0 returns normally, so statements after a call run only when there was no error.
    if (lOsError != 0)
        AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

CArchiveException::CArchiveException(int cause, const char* lpszArchiveName)
    : m_cause(cause)
    , m_strFileName(lpszArchiveName)
{
}

BOOL CArchiveException::GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (!lpszError || nMaxError == 0)
        return FALSE;
    const UINT textId = kArchiveExceptionTextBase + UINT(m_cause);
    if (pnHelpContext)
        *pnHelpContext = textId;
    // Declared outside the try block so that it outlives the handler that stores an exception in
    // it. A failure while building the text thus becomes a FALSE result, and the link deletes the
    // second exception on return instead of letting it replace the one being reported.
    CExceptionLink frame;
    try {
        ExceptionCopyMessage(lpszError, nMaxError, ExceptionFormatWithName(textId, m_strFileName));
        return TRUE;
    } catch (CException* e) {
        frame.m_pException = e;
    }
    return FALSE;
}

// The flag tells a null message from an empty one: "" counts as present and makes GetErrorMessage
// return TRUE.
CSimpleException::CSimpleException(const char* lpszMessage)
    : m_bMessagePresent(lpszMessage != nullptr)
    , m_strMessage(lpszMessage)
{
}

BOOL CSimpleException::GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (!lpszError || nMaxError == 0)
        return FALSE;
    if (pnHelpContext)
        *pnHelpContext = 0;
    ExceptionCopyMessage(lpszError, nMaxError, m_bMessagePresent ? m_strMessage.GetString() : "");
    return m_bMessagePresent;
}

namespace {
// One frame stack per thread: recognition and playback threads open frames of their own while the
// GUI thread has frames open.
thread_local CExceptionLink* tExceptionContext = nullptr;
}

CExceptionLink** AfxGetExceptionContext()
{
    // Gives the address of the calling thread's own variable, so the result must not be used after
    // that thread ends.
    return &tExceptionContext;
}

// The initialiser saves the old top before the body overwrites it; this is what lets the cleanup
// restore the enclosing link.
CExceptionLink::CExceptionLink()
    : m_pLinkPrev(tExceptionContext)
{
    tExceptionContext = this;
}

CExceptionLink::~CExceptionLink()
{
    // Cleans up whichever link is on top, not necessarily this one. Destroying links out of order
    // would delete another link's exception and leave the stack pointing at a dead link.
    AfxTryCleanup();
}

void AfxTryCleanup()
{
    CExceptionLink* top = tExceptionContext;
    if (!top)
        return;
    if (top->m_pException) {
        top->m_pException->Delete();
        top->m_pException = nullptr;
    }
    tExceptionContext = top->m_pLinkPrev;
}

void AfxThrowFileException(int cause, LONG lOsError, const char* lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, const char* lpszArchiveName)
{
    throw new CArchiveException(cause, lpszArchiveName);
}

void AfxThrowUserException()
{
    throw new CUserException();
}

void AfxThrowInvalidArgException()
{
    throw new CInvalidArgException();
}

CString SwallowCurrentException()
{
    try {
        // Rethrows the exception being handled to sort it by type. Outside a catch block there is
        // none, and the bare throw would end the program through std::terminate.
        throw;
    } catch (CException* pException) {
        char text[512] = {};
        if (pException) {
            // The text is copied out before Delete destroys its source, and is cut to 511 bytes. A
            // FALSE result discards whatever the buffer holds.
            if (!pException->GetErrorMessage(text, sizeof text))
                text[0] = '\0';
            pException->Delete();
        }
        return CString(text);
    } catch (const std::exception& exception) {
        // Caught by reference, a standard exception belongs to the language runtime, so nothing is
        // deleted here.
        return CString(exception.what());
    } catch (...) {
        return CString();
    }
}

} // namespace qm
