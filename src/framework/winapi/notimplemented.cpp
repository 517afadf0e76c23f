#include "framework/winapi/notimplemented.h"

#include "framework/core/guithreadquestion.h"
#include "framework/core/logging.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace qm {

namespace {

// Constant-initialised: the window layer installs its box while other statics are being made.
NotImplementedBox g_notImplementedBox = nullptr;

// The variable is read at every call, so a test or a user can change it while the program runs.
bool NotImplementedSilenced()
{
    const QString mode = qEnvironmentVariable("QM_NOT_IMPLEMENTED");
    return mode == QLatin1String("ignore") || mode == QLatin1String("ignore_assert");
}

void NotImplementedPrint(const char* lpszTags, const char* lpszFile, int nLine)
{
    if (NotImplementedSilenced())
        return;
    // One write per line, so that lines from several threads never interleave. The path is this
    // project's part of __FILE__, which otherwise carries the build machine's folders.
    if (lpszTags)
        std::fprintf(
            stderr, "NOT_IMPLEMENTED_WARN: %s at %s:%d\n", lpszTags, SourcePathForLog(lpszFile), nLine);
    else
        std::fprintf(stderr, "NOT_IMPLEMENTED_WARN: %s:%d\n", SourcePathForLog(lpszFile), nLine);
}

} // namespace

void NotImplementedWarn(const char* lpszFile, int nLine)
{
    NotImplementedPrint(nullptr, lpszFile, nLine);
}

void NotImplementedWarn(const char* lpszTags, const char* lpszFile, int nLine)
{
    NotImplementedPrint(lpszTags ? lpszTags : "", lpszFile, nLine);
}

void NotImplementedAssert(const char* lpszFile, int nLine)
{
    // The box shows whatever "QM_NOT_IMPLEMENTED" holds. It needs a widget application and its GUI
    // thread: a box made on a worker would take the program down, so there it logs and goes on.
    const QCoreApplication* pApp = QCoreApplication::instance();
    const bool bCanShow = g_notImplementedBox && pApp && pApp->inherits("QApplication") && IsGuiThread();
    if (!bCanShow) {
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
