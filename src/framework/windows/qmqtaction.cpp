#include "framework/windows/qmqtaction.h"

#include "framework/core/cmdui.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cmduiitems.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/winapp.h"
#include "resources/resourcestrings.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace qm {

QMQtAction::QMQtAction(QObject* pParent, int nCommandId)
    : QAction(pParent)
    , m_nCommandId(nCommandId)
{
    EnsureActionCmdUIItems();
    setData(nCommandId);
    connect(this, &QAction::triggered, this, GuardedSlot("action", [this] { OnTriggered(); }));
    connect(this, &QAction::hovered, this, GuardedSlot("action hover", [this] { OnHovered(); }));
    const auto prompt = GetCommandPrompt(UINT(nCommandId));
    if (!prompt.second.IsEmpty())
        setToolTip(prompt.second.ToQString());
}

QMQtAction::QMQtAction(QObject* pParent)
    : QAction(pParent)
    , m_nCommandId(-1)
{
    EnsureActionCmdUIItems();
}

CObject* QMQtAction::ResolveTarget(const TCommandHandler& handler)
{
    if (handler.level < 0 || handler.level >= kCommandLevelCount)
        return nullptr;
    CObject* pTarget = GetCommandTargetResolver().ResolveLevel(handler.level);
    if (!pTarget || !handler.isTarget || !handler.isTarget(pTarget))
        return nullptr;
    return pTarget;
}

void QMQtAction::AddCommandHandler(int nLevel, TCommandHandler::TargetTest isTarget,
    TCommandHandler::Command command, TCommandHandler::Update update)
{
    TCommandHandler handler;
    handler.level = nLevel;
    handler.isTarget = std::move(isTarget);
    handler.command = std::move(command);
    handler.update = update ? std::move(update) : GetDefaultUpdateHandler();
    const auto pos = std::find_if(m_handlers.begin(), m_handlers.end(),
        [nLevel](const TCommandHandler& h) { return h.level >= nLevel; });
    m_handlers.insert(pos, std::move(handler));
}

bool QMQtAction::Execute()
{
    for (const TCommandHandler& handler : m_handlers) {
        CObject* pTarget = ResolveTarget(handler);
        if (!pTarget)
            continue;
        // The command may change the handler list (registrations) or delete this action:
        // work from copies.
        const TCommandHandler::Command command = handler.command;
        const TCommandHandler::Update update = handler.update;
        // A trigger that does not come from the widgets (a posted trigger, a shortcut) may find
        // the command disabled by now: its update handler decides, as it does for the action.
        CTestCmdUI state;
        state.m_nID = UINT(m_nCommandId);
        if (update)
            RunGuarded("command update", [&] { update(pTarget, &state); });
        if (!state.m_bEnabled)
            return false;
        if (command)
            RunGuarded("command", [&] { command(pTarget); });
        return true;
    }
    return false;
}

namespace {

// True when the menu hangs from a menu bar, directly or through enclosing menus.
bool HangsFromMenuBar(QMenu* pMenu, int nDepth = 0)
{
    // A menu cannot hold itself; the bound only guards against a cycle of submenus.
    if (!pMenu || nDepth > 32)
        return false;
    for (QWidget* pWidget : pMenu->menuAction()->associatedWidgets()) {
        if (qobject_cast<QMenuBar*>(pWidget))
            return true;
        if (HangsFromMenuBar(qobject_cast<QMenu*>(pWidget), nDepth + 1))
            return true;
    }
    return false;
}

} // namespace

void QMQtAction::MakeCmdUI(CCmdUI& cmdUI)
{
    cmdUI.m_nID = UINT(m_nCommandId);
    cmdUI.m_pAction = this;
    const QList<QWidget*> widgets = associatedWidgets();
    for (QWidget* widget : widgets) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu || !HangsFromMenuBar(menu))
            continue;
        const QList<QAction*> actions = menu->actions();
        cmdUI.m_pMenu = menu;
        cmdUI.m_nIndex = UINT(actions.indexOf(this));
        cmdUI.m_nIndexMax = UINT(actions.size());
        break;
    }
}

void QMQtAction::UpdateState()
{
    // The handler's answer is applied once at the end: enabling first and disabling after would
    // tell every button and menu item of the command twice on each refresh.
    CTestCmdUI cmdUI;
    MakeCmdUI(cmdUI);
    bool bHandled = false;
    for (const TCommandHandler& handler : m_handlers) {
        CObject* pTarget = ResolveTarget(handler);
        if (!pTarget)
            continue;
        const TCommandHandler::Update update = handler.update;
        if (update)
            RunGuarded("command update", [&] { update(pTarget, &cmdUI); });
        bHandled = true;
        break;
    }
    cmdUI.CCmdUI::Enable(bHandled ? cmdUI.m_bEnabled : FALSE);
}

void QMQtAction::OnTriggered()
{
    Execute();
}

void QMQtAction::OnHovered()
{
    if (QMQtActionManager* manager = QMQtActionManager::InstanceIfCreated())
        manager->ShowCommandPrompt(m_nCommandId);
}

} // namespace qm
