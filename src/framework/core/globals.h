// Framework globals: the application and main window, message boxes, the placeholder formatter
// for resource texts, file-name helpers, the wait cursor, trace output and CTime.
#pragma once

#include "framework/core/afxstr.h"

#include <QDateTime>

#include <vector>

namespace qm {

class CWinApp;
class IAppServices;
class CWnd;
class CFrameWnd;
class CView;

// Message-box types and dialog results in the Win32 numbering.
enum : UINT {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
};
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDCLOSE = 8
};

struct AFX_MODULE_STATE
{
    CWnd* m_pMainWnd = nullptr;
    CWinApp* m_pCurrentWinApp = nullptr;
    IAppServices* m_pAppServices = nullptr;
};

// Per-thread framework state: the last cursor position and the routing stacks that command
// routing pushes and pops while a frame or view handles a command.
struct _AFX_THREAD_STATE
{
    virtual ~_AFX_THREAD_STATE() = default;

    int m_ptCursorLastX = -1;
    int m_ptCursorLastY = -1;
    std::vector<CFrameWnd*> m_routingFrames;
    std::vector<CView*> m_routingViews;
};

AFX_MODULE_STATE* AfxGetModuleState();
_AFX_THREAD_STATE* AfxGetThreadState();
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// The window-class name plays no part in window creation; always the empty text.
const char* AfxRegisterWndClass(UINT nClassStyle = 0, const void* hCursor = nullptr,
    const void* hbrBackground = nullptr, const void* hIcon = nullptr);

// Message boxes: return the id of the button that closed the box.
int AfxMessageBox(const char* lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = UINT(-1));
// A box under its own caption; from any thread, like AfxMessageBox.
int AfxMessageBoxWithCaption(const char* lpszText, const char* lpszCaption, UINT nType = MB_OK);

// The answer of a box's default button (MB_DEFBUTTON1..3 of its buttons; the first when out of range).
int MessageBoxDefaultAnswer(UINT nType);
// The message box without an application object: written to the log and answered with the
// box's default button.
int AfxDoMessageBoxWithoutApp(const char* lpszText, UINT nType, UINT nIDHelp);

// Fills "%1".."%9" and "%A".."%Z" of a format with texts; placeholders without a text become "?".
void AfxFormatStrings(CString& rString, const char* lpszFormat, const char* const* rglpsz, int nString);
void AfxFormatString1(CString& rString, UINT nIDS, const char* lpsz1);
void AfxFormatString2(CString& rString, UINT nIDS, const char* lpsz1, const char* lpsz2);

// Makes a path absolute by clean-path rules into a buffer of nMaxPath bytes; FALSE (target untouched)
// when the path is empty or the result does not fit.
BOOL AfxFullPath(char* lpszPathOut, UINT nMaxPath, const char* lpszFileIn);
// The file name without folder and extension, copied into a buffer of nMax bytes (cut to fit); returns 0.
UINT AfxGetFileTitle(const char* lpszPathName, char* lpszTitle, UINT nMax);
// The extension of a file name from its last "." on, or the empty text.
const char* AfxGetFileExtension(const char* lpszFileName);
BOOL AfxExtractSubString(CString& rString, const char* lpszFullString, int iSubString, char chSep = '\n');

// Traces and warnings of the framework: discarded.
void TraceMessage(const char* lpszCategory, int nLevel, const char* lpszFormat, ...);

// Shows the wait cursor while it lives.
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};
// The application's wait-cursor operation: 1 shows, -1 restores, 0 refreshes.
void AfxDoWaitCursor(int nCode);

// Seconds since 1 January 1970, 00:00 UTC.
class CTime
{
public:
    CTime() = default;
    explicit CTime(std::int64_t time)
        : m_time(time)
    {
    }
    // From a file time: years before 1900 give 0; a time that cannot be represented throws a
    // CInvalidArgException (by pointer, like every framework exception).
    CTime(const QDateTime& fileTime, int nDST = -1);

    std::int64_t GetTime() const { return m_time; }
    bool operator==(const CTime& other) const { return m_time == other.m_time; }
    bool operator!=(const CTime& other) const { return m_time != other.m_time; }

private:
    std::int64_t m_time = 0;
};

} // namespace qm
