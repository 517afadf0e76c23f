/*
 * Runs a piece of work and turns what it throws into a report and a false answer. Framework
 * exceptions arrive as pointers, go to a local helper that picks box or log, and are deleted here;
 * other exceptions are only logged.
 */
#include "framework/windows/eventguard.h"

#include "framework/core/exception.h"
#include "framework/core/globals.h"

#include <exception>

namespace qm {

Q_LOGGING_CATEGORY(lcCommands, "qm.framework.commands")

namespace {

void EventGuardReport(const char* lpszContext, CException* pException, GuardReport report)
{
    if (pException->IsKindOf(RUNTIME_CLASS(CUserException)))
        return;
    char message[512];
    // GetErrorMessage can succeed with an empty text, so the first character is tested too.
    // Without a message the class name goes to the log, even when a box was asked for.
    const bool bHasMessage = pException->GetErrorMessage(message, sizeof message) && message[0];
    if (bHasMessage && report == GuardReport::Box)
        AfxMessageBox(message, MB_ICONEXCLAMATION);
    else if (bHasMessage)
        qCWarning(lcCommands, "%s: %s", lpszContext, message);
    else
        qCWarning(lcCommands, "%s: a %s was thrown and dropped", lpszContext,
            pException->GetRuntimeClass()->m_lpszClassName);
}

} // namespace

bool RunGuarded(const char* lpszContext, const std::function<void()>& work, GuardReport report)
{
    try {
        work();
        return true;
    } catch (CException* pException) {
        if (pException) {
            // The report itself must not throw past this point either.
            try {
                EventGuardReport(lpszContext, pException, report);
            } catch (...) {
                qCWarning(lcCommands, "%s: reporting an exception failed", lpszContext);
            }
            // Deleting after the inner try releases the exception even when its report threw.
            pException->Delete();
        }
    } catch (const std::exception& e) {
        qCWarning(lcCommands, "%s: exception dropped: %s", lpszContext, e.what());
    } catch (...) {
        qCWarning(lcCommands, "%s: unknown exception dropped", lpszContext);
    }
    return false;
}

} // namespace qm
