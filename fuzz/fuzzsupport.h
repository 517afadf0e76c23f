// What every fuzzer needs: a check that stops the run at a broken promise, and a program log that
// stays quiet however many inputs are read.
#pragma once

#include "framework/core/logging.h"

#include <QLoggingCategory>

#include <cstdlib>

namespace qm::fuzz {

// libFuzzer reports an abort as a finding, with the input that caused it.
inline void FuzzCheck(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Only fatal messages are logged; called at the start of every input, it sets up the log once.
inline void QuietFuzzLogging()
{
    static const bool bQuiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        LoggingSettings settings;
        settings.bDebugOutput = false;
        settings.nMinSeverity = LOG_FATAL;
        InitLogging(settings);
        return true;
    }();
    (void)bQuiet;
}

} // namespace qm::fuzz
