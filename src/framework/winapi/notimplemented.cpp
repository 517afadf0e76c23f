#include "framework/winapi/notimplemented.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace qm {

namespace {

// The variable is read at every call, so a test or a user can change it while the program runs.
bool NotImplementedSilenced()
{
    const QString mode = qEnvironmentVariable("QM_NOT_IMPLEMENTED");
    return mode == QLatin1String("ignore") || mode == QLatin1String("ignore_assert");
}

} // namespace

void NotImplementedWarn(const char* lpszFile, int nLine)
{
    if (NotImplementedSilenced())
        return;
    std::fprintf(stderr, "NOT_IMPLEMENTED_WARN: %s:%d\n", lpszFile ? lpszFile : "", nLine);
}

void NotImplementedWarn(const char* lpszTags, const char* lpszFile, int nLine)
{
    if (NotImplementedSilenced())
        return;
    std::fprintf(stderr, "NOT_IMPLEMENTED_WARN: %s at %s:%d\n", lpszTags ? lpszTags : "",
        lpszFile ? lpszFile : "", nLine);
}

void NotImplementedAssert(const char*, int)
{
    // The variable is consulted as for the warning form, but the box is shown whatever it holds.
    const QString mode = qEnvironmentVariable("QM_NOT_IMPLEMENTED");
    (void)(mode == QLatin1String("ignore_assert") || mode == QLatin1String("assert"));
    QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("Not implemented yet. "));
    box.exec();
}

} // namespace qm
