// The boundary between Qt's event delivery and the framework's handlers: no exception may leave
// an event filter, an event override, a signal's slot, an action dispatch or a task, so each runs
// its work through RunGuarded (slots through GuardedSlot).
#pragma once

#include <QLoggingCategory>

#include <functional>
#include <type_traits>
#include <utility>

namespace qm {

Q_DECLARE_LOGGING_CATEGORY(lcCommands)

// How a guard reports a framework exception that carries a message.
enum class GuardReport {
    // In a message box (the default for input, commands and tasks).
    Box,
    // In the log only: a paint handler that showed a box would repaint under the box and fail
    // again, an endless series of boxes.
    Log,
};

// Runs the work and answers true when it returned normally. A framework exception is reported
// (its message in a box or the log, nothing for a CUserException, which has shown its own) and
// deleted; any other exception is logged with the context and swallowed.
bool RunGuarded(
    const char* lpszContext, const std::function<void()>& work, GuardReport report = GuardReport::Box);

// A functor for QObject::connect that runs the function through RunGuarded. The function takes
// the signal's arguments or none.
template <typename Function> auto GuardedSlot(const char* lpszContext, Function function)
{
    return [lpszContext, function = std::move(function)](auto&&... args) mutable {
        RunGuarded(lpszContext, [&] {
            if constexpr (std::is_invocable_v<Function&, decltype(args)...>)
                function(std::forward<decltype(args)>(args)...);
            else
                function();
        });
    };
}

} // namespace qm
