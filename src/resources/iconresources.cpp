#include "resources/iconresources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE declares the registration function where it stands, so it must not stand in a
// namespace.
static void QmRegisterIconResources()
{
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(cursors);
}

namespace qm {

void EnsureIconResources()
{
    static std::once_flag once;
    std::call_once(once, QmRegisterIconResources);
}

const char* ProductLogoPath()
{
    return ":/icons/quavermont_logo.svg";
}

const char* TaskWindowTitleBarPath()
{
    return ":/icons/task_window/TaskWindowTitleBar.svg";
}

const char* TaskWindowLogoPath()
{
    return ":/icons/task_window/TaskWindowLogo.svg";
}

const char* SystemVisibilityLinePath()
{
    return ":/icons/other/systemVisibilityLine.svg";
}

const char* RelinkVisibilityLinePath()
{
    return ":/icons/other/relinkVisibilityLine.svg";
}

} // namespace qm
