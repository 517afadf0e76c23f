#include "framework/core/globals.h"

#include "framework/core/appservices.h"
#include "framework/core/exception.h"
#include "framework/core/guithreadquestion.h"
#include "framework/core/logging.h"
#include "resources/resourcestrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

namespace qm {

AFX_MODULE_STATE* AfxGetModuleState()
{
    static AFX_MODULE_STATE state;
    return &state;
}

_AFX_THREAD_STATE* AfxGetThreadState()
{
    // One record per thread rather than one for all: worker threads route no commands, and a shared
    // routing stack would let a worker's push show up in the GUI thread's routing.
    thread_local _AFX_THREAD_STATE state;
    return &state;
}

CWinApp* AfxGetApp()
{
    return AfxGetModuleState()->m_pCurrentWinApp;
}

CWnd* AfxGetMainWnd()
{
    return AfxGetModuleState()->m_pMainWnd;
}

IAppServices* AfxGetAppServices()
{
    return AfxGetModuleState()->m_pAppServices;
}

void AfxSetAppServices(IAppServices* pServices)
{
    AfxGetModuleState()->m_pAppServices = pServices;
}

const char* AfxRegisterWndClass(UINT, const void*, const void*, const void*)
{
    return "";
}

int MessageBoxDefaultAnswer(UINT nType)
{
    static const std::vector<int> kButtons[] = {
        { IDOK }, // MB_OK
        { IDOK, IDCANCEL }, // MB_OKCANCEL
        { IDABORT, IDRETRY, IDIGNORE }, // MB_ABORTRETRYIGNORE
        { IDYES, IDNO, IDCANCEL }, // MB_YESNOCANCEL
        { IDYES, IDNO }, // MB_YESNO
        { IDRETRY, IDCANCEL }, // MB_RETRYCANCEL
    };
    const UINT nKind = nType & MB_TYPEMASK;
    const std::vector<int>& buttons = kButtons[nKind < std::size(kButtons) ? nKind : 0];
    const std::size_t nDefault = (nType & MB_DEFMASK) >> 8;
    return buttons[nDefault < buttons.size() ? nDefault : 0];
}

int AfxDoMessageBoxWithoutApp(const char* lpszText, UINT nType, UINT)
{
    QM_LOG(WARNING) << "Message without an application: " << (lpszText ? lpszText : "");
    return MessageBoxDefaultAnswer(nType);
}

int AfxMessageBox(const char* lpszText, UINT nType, UINT nIDHelp)
{
    if (IAppServices* app = AfxGetAppServices()) {
        if (!IsGuiThread()) {
            // A modal loop runs only on the GUI thread: the box shows there and this thread
            // waits for the answer, unless the GUI thread is itself waiting for a worker.
            const QByteArray text(lpszText ? lpszText : "");
            return AskOnGuiThread(
                text.constData(),
                [text, nType, nIDHelp] {
                    // The application may have gone while the call waited.
                    IAppServices* guiApp = AfxGetAppServices();
                    return guiApp ? guiApp->DoMessageBox(text.constData(), nType, nIDHelp)
                                  : AfxDoMessageBoxWithoutApp(text.constData(), nType, nIDHelp);
                },
                MessageBoxDefaultAnswer(nType));
        }
        return app->DoMessageBox(lpszText, nType, nIDHelp);
    }
    return AfxDoMessageBoxWithoutApp(lpszText, nType, nIDHelp);
}

int AfxMessageBoxWithCaption(const char* lpszText, const char* lpszCaption, UINT nType)
{
    if (IAppServices* app = AfxGetAppServices()) {
        if (!IsGuiThread()) {
            const QByteArray text(lpszText ? lpszText : "");
            const QByteArray caption(lpszCaption ? lpszCaption : "");
            return AskOnGuiThread(
                text.constData(),
                [text, caption, nType] {
                    IAppServices* guiApp = AfxGetAppServices();
                    return guiApp
                        ? guiApp->DoMessageBoxWithCaption(text.constData(), caption.constData(), nType)
                        : AfxDoMessageBoxWithoutApp(text.constData(), nType, 0);
                },
                MessageBoxDefaultAnswer(nType));
        }
        return app->DoMessageBoxWithCaption(lpszText, lpszCaption, nType);
    }
    return AfxDoMessageBoxWithoutApp(lpszText, nType, 0);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    text.LoadString(nIDPrompt);
    if (nIDHelp == UINT(-1))
        nIDHelp = nIDPrompt;
    return AfxMessageBox(text, nType, nIDHelp);
}

namespace {

// Index of the text a placeholder character stands for, or -1 when "%" and it are plain text.
int FormatStringsPlaceholderIndex(char ch)
{
    if (ch >= '1' && ch <= '9')
        return ch - '1';
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 9;
    return -1;
}

} // namespace

void AfxFormatStrings(CString& rString, const char* lpszFormat, const char* const* rglpsz, int nString)
{
    if (!lpszFormat)
        lpszFormat = "";
    auto textOf = [&](int index) -> const char* {
        if (index >= nString)
            return "?";
        const char* text = rglpsz ? rglpsz[index] : nullptr;
        return text ? text : "";
    };

    int total = 0;
    for (const char* p = lpszFormat; *p; ++p) {
        int index = p[0] == '%' ? FormatStringsPlaceholderIndex(p[1]) : -1;
        if (index >= 0) {
            total += int(std::strlen(textOf(index)));
            ++p;
        } else {
            ++total;
        }
    }

    char* out = rString.GetBuffer(total);
    char* const begin = out;
    for (const char* p = lpszFormat; *p; ++p) {
        int index = p[0] == '%' ? FormatStringsPlaceholderIndex(p[1]) : -1;
        if (index >= 0) {
            const char* text = textOf(index);
            const std::size_t len = std::strlen(text);
            std::memcpy(out, text, len);
            out += len;
            ++p;
        } else {
            *out++ = *p;
        }
    }
    rString.ReleaseBuffer(int(out - begin));
}

void AfxFormatString1(CString& rString, UINT nIDS, const char* lpsz1)
{
    CString format;
    if (!format.LoadString(nIDS))
        return;
    AfxFormatStrings(rString, format, &lpsz1, 1);
}

void AfxFormatString2(CString& rString, UINT nIDS, const char* lpsz1, const char* lpsz2)
{
    CString format;
    if (!format.LoadString(nIDS))
        return;
    const char* texts[2] = { lpsz1, lpsz2 };
    AfxFormatStrings(rString, format, texts, 2);
}

BOOL AfxFullPath(char* lpszPathOut, UINT nMaxPath, const char* lpszFileIn)
{
    if (!lpszPathOut || nMaxPath == 0 || !lpszFileIn || !*lpszFileIn)
        return FALSE;
    // Paths have no 259-character limit here and are UTF-8 throughout: the caller's buffer is the
    // only bound, and a path that does not fit fails instead of being cut to another file's name.
    const QString full = QDir::cleanPath(QFileInfo(QString::fromUtf8(lpszFileIn)).absoluteFilePath());
    const QByteArray bytes = full.toUtf8();
    if (UINT(bytes.size()) >= nMaxPath)
        return FALSE;
    std::memcpy(lpszPathOut, bytes.constData(), std::size_t(bytes.size()) + 1);
    return TRUE;
}

namespace {

// The last "." of the final path component, or null. A dot in a folder name is no extension:
// cutting at the path's last dot first would turn "/dir.old/file" into the title "dir".
const char* GlobalsExtensionDot(const char* lpszPath)
{
    const char* dot = std::strrchr(lpszPath, '.');
    const char* slash = std::strrchr(lpszPath, '/');
    return (dot && (!slash || dot > slash)) ? dot : nullptr;
}

} // namespace

UINT AfxGetFileTitle(const char* lpszPathName, char* lpszTitle, UINT nMax)
{
    if (!lpszTitle || nMax == 0)
        return 0;
    if (!lpszPathName)
        lpszPathName = "";
    const char* slash = std::strrchr(lpszPathName, '/');
    const char* start = slash ? slash + 1 : lpszPathName;
    const char* dot = GlobalsExtensionDot(lpszPathName);
    std::size_t len = dot ? std::size_t(dot - start) : std::strlen(start);
    // Cut to the caller's buffer instead of writing past it.
    len = std::min<std::size_t>(len, nMax - 1);
    std::memcpy(lpszTitle, start, len);
    lpszTitle[len] = '\0';
    return 0;
}

const char* AfxGetFileExtension(const char* lpszFileName)
{
    if (!lpszFileName)
        return "";
    const char* dot = GlobalsExtensionDot(lpszFileName);
    return dot ? dot : "";
}

BOOL AfxExtractSubString(CString& rString, const char* lpszFullString, int iSubString, char chSep)
{
    if (!lpszFullString)
        return FALSE;
    while (iSubString--) {
        lpszFullString = std::strchr(lpszFullString, chSep);
        if (!lpszFullString) {
            rString.Empty();
            return FALSE;
        }
        ++lpszFullString;
    }
    const char* end = std::strchr(lpszFullString, chSep);
    const int len = end ? int(end - lpszFullString) : int(std::strlen(lpszFullString));
    rString = CString(lpszFullString, len);
    return TRUE;
}

void TraceMessage(const char*, int, const char*, ...) { }

void AfxDoWaitCursor(int nCode)
{
    // The application object shows and restores the wait cursor; without one there is nothing to do.
    if (IAppServices* app = AfxGetAppServices())
        app->DoWaitCursor(nCode);
}

CWaitCursor::CWaitCursor()
{
    AfxDoWaitCursor(1);
}

CWaitCursor::~CWaitCursor()
{
    AfxDoWaitCursor(-1);
}

void CWaitCursor::Restore()
{
    AfxDoWaitCursor(0);
}

CTime::CTime(const QDateTime& fileTime, int nDST)
{
    const QDateTime local = fileTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (!local.isValid() || date.year() < 1900) {
        m_time = 0;
        return;
    }
    std::tm broken {};
    broken.tm_year = date.year() - 1900;
    broken.tm_mon = date.month() - 1;
    broken.tm_mday = date.day();
    broken.tm_hour = time.hour();
    broken.tm_min = time.minute();
    broken.tm_sec = time.second();
    broken.tm_isdst = nDST;
    const std::time_t result = std::mktime(&broken);
    // A framework exception in place of a bare integer, so the framework's catch frames and the
    // event filter's last-chance handler see and report it.
    if (result == std::time_t(-1))
        AfxThrowInvalidArgException();
    m_time = std::int64_t(result);
}

} // namespace qm
