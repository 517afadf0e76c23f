// QMQtAction: the one QAction of a command id, with the handlers registered for it in level order.
#pragma once

#include "framework/windows/commandhandler.h"

#include <QAction>

#include <vector>

namespace qm {

class CCmdUI;

class QMQtAction : public QAction
{
public:
    // A command action: the id is also the action's data; the tooltip is the tip half of the
    // command's prompt string. Triggering runs the dispatch.
    QMQtAction(QObject* pParent, int nCommandId);
    // A plain action that serves no command (id -1), without handlers or connections.
    explicit QMQtAction(QObject* pParent);

    int GetCommandId() const { return m_nCommandId; }
    const std::vector<TCommandHandler>& GetHandlers() const { return m_handlers; }

    // Inserts the handler before the first one whose level is not smaller, so the list stays in
    // ascending level order and a newer handler comes before older ones of its level. A missing
    // update callback becomes the default update handler.
    void AddCommandHandler(int nLevel, TCommandHandler::TargetTest isTarget, TCommandHandler::Command command,
        TCommandHandler::Update update = {});

    // Runs the command of the first handler whose target resolves, unless that handler's update
    // disables it (learnt with a CTestCmdUI); answers whether the command ran.
    // Exceptions are reported or logged, never passed on.
    bool Execute();
    // Enables the action, then lets the first applicable handler's update decide; without one
    // the action is disabled.
    void UpdateState();
    // The command-UI record for this action: id and action, and when the action sits in a menu,
    // that menu, the action's position in it and the menu's action count.
    void MakeCmdUI(CCmdUI& cmdUI);
    // The handler's target when its level resolves to an object that its test accepts, else null.
    static CObject* ResolveTarget(const TCommandHandler& handler);

private:
    void OnTriggered();
    void OnHovered();

    int m_nCommandId;
    std::vector<TCommandHandler> m_handlers;
};

} // namespace qm
