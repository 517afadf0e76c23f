/*
 * Resolves command levels to current objects through one process-wide resolver pointer. While that
 * pointer is null, lookups fall back to a constant default that answers for the frame levels and
 * the application and gives null for the view and document levels.
 */
#include "framework/windows/commandhandler.h"

#include "framework/core/globals.h"
#include "framework/windows/winapp.h"
#include "framework/windows/wnd.h"

#include <atomic>

namespace qm {

namespace {

class CommandDefaultTargetResolver : public ICommandTargetResolver
{
public:
    CObject* ResolveLevel(int level) const override
    {
        switch (level) {
        case kCommandLevelChildFrame:
        case kCommandLevelMainFrame:
            return AfxGetMainWnd();
        case kCommandLevelApplication:
            return AfxGetApp();
        default:
            return nullptr;
        }
    }
};

const CommandDefaultTargetResolver g_commandDefaultResolver;
std::atomic<const ICommandTargetResolver*> g_commandResolver { nullptr };

} // namespace

const TCommandHandler::Update& GetDefaultUpdateHandler()
{
    // Calling an empty std::function throws, so the shared default is a lambda that does nothing.
    static const TCommandHandler::Update empty = [](CObject*, CCmdUI*) {};
    return empty;
}

const ICommandTargetResolver& GetCommandTargetResolver()
{
    const ICommandTargetResolver* resolver = g_commandResolver.load();
    return resolver ? *resolver : g_commandDefaultResolver;
}

void SetCommandTargetResolver(const ICommandTargetResolver* pResolver)
{
    g_commandResolver.store(pResolver);
}

} // namespace qm
