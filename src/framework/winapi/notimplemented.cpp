#include "framework/winapi/notimplemented.h"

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

} // namespace qm
