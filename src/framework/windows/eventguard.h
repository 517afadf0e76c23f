// The boundary between Qt's event delivery and the framework's handlers: no exception may leave
// an event filter, an action dispatch or a task, so each runs its work through RunGuarded.
#pragma once

#include <QLoggingCategory>

#include <functional>

namespace qm {

Q_DECLARE_LOGGING_CATEGORY(lcCommands)

// Runs the work and answers true when it returned normally. A framework exception is reported
// (its message in a box, nothing for a CUserException, which has shown its own) and deleted;
// any other exception is logged with the context and swallowed.
bool RunGuarded(const char* lpszContext, const std::function<void()>& work);

} // namespace qm
