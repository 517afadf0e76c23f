// TCommandHandler: one handler of a command action, with the level of the object it works on,
// and the resolution of levels to the objects that are current when a command runs.
#pragma once

#include "framework/core/wintypes.h"

#include <functional>

namespace qm {

class CObject;
class CCmdUI;

// The object a handler works on, in the order handlers are tried.
enum CommandLevel : int {
    kCommandLevelView = 0, // the active view of the active frame
    kCommandLevelDocument = 1, // the document of that view
    kCommandLevelChildFrame = 2, // the active frame: the active MDI child, else the main frame
    kCommandLevelMainFrame = 3, // the main window
    kCommandLevelApplication = 4, // the application object
    kCommandLevelCount = 5,
};

struct TCommandHandler
{
    using TargetTest = std::function<bool(CObject* pTarget)>;
    using Command = std::function<void(CObject* pTarget)>;
    using Update = std::function<void(CObject* pTarget, CCmdUI* pCmdUI)>;

    int level = kCommandLevelApplication;
    TargetTest isTarget;
    Command command;
    Update update;
};

// The shared update callback of handlers registered without one: it leaves the action enabled.
const TCommandHandler::Update& GetDefaultUpdateHandler();

// Finds the object of each level at the moment a command or an update runs. The document and
// frame classes install a resolver that knows the active view, document and frame; the default
// resolves only the main window (levels 2 and 3: no child frame exists) and the application.
class ICommandTargetResolver
{
public:
    virtual ~ICommandTargetResolver() = default;
    // The object of the level, or null when there is none now.
    virtual CObject* ResolveLevel(int level) const = 0;
};

// The resolver in use; never null.
const ICommandTargetResolver& GetCommandTargetResolver();
// Installs a resolver (not owned; it must outlive its use) or, with null, the default again.
void SetCommandTargetResolver(const ICommandTargetResolver* pResolver);

} // namespace qm
