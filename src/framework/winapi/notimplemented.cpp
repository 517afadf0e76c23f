#include "framework/winapi/notimplemented.h"

#include "framework/core/guithreadquestion.h"
#include "framework/core/logging.h"

#include <QCoreApplication>
#include <QString>

namespace qm {

namespace {

// Constant-initialised: the window layer installs its box while other statics are being made.
NotImplementedBox g_notImplementedBox = nullptr;

// The variable is read at every call, so a test or a user can change it while the program runs.
QString NotImplementedMode()
{
    return qEnvironmentVariable("QM_NOT_IMPLEMENTED");
}

bool NotImplementedSilenced()
{
    const QString mode = NotImplementedMode();
    return mode == QLatin1String("ignore") || mode == QLatin1String("ignore_assert");
}

void NotImplementedLog(const char* lpszTags, const char* lpszFile, int nLine)
{
    if (NotImplementedSilenced() || GetVlogLevel(lpszFile) < 1)
        return;
    CLogMessage message(lpszFile, nLine, LOG_INFO, 1);
    message.stream() << "NOT_IMPLEMENTED_WARN: ";
    if (lpszTags)
        message.stream() << lpszTags << " at ";
    message.stream() << SourcePathForLog(lpszFile) << ':' << nLine;
}

} // namespace

void NotImplementedWarn(const char* lpszFile, int nLine)
{
    NotImplementedLog(nullptr, lpszFile, nLine);
}

void NotImplementedWarn(const char* lpszTags, const char* lpszFile, int nLine)
{
    NotImplementedLog(lpszTags ? lpszTags : "", lpszFile, nLine);
}

void NotImplementedAssert(const char* lpszFile, int nLine)
{
    // "ignore_assert" turns the box off; a box cannot show off the GUI thread.
    // Boxes need a widget application, on its GUI thread.
    const QCoreApplication* pApp = QCoreApplication::instance();
    const bool bCanShow = g_notImplementedBox && pApp && pApp->inherits("QApplication") && IsGuiThread();
    if (NotImplementedMode() == QLatin1String("ignore_assert") || !bCanShow) {
        QM_LOG(WARNING) << "Not implemented yet: " << SourcePathForLog(lpszFile) << ':' << nLine;
        return;
    }
    g_notImplementedBox();
}

void SetNotImplementedBox(NotImplementedBox box)
{
    g_notImplementedBox = box;
}

} // namespace qm
