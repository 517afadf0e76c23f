/*
 * Turns a posted message into a task, and decides only when that task runs whether it triggers an
 * action, reaches a window's WindowProc or goes to the application. The parameters are captured by
 * value, so the caller's frame may be gone by then. Commands are tried as actions first, even when
 * a widget was named.
 */
#include "framework/windows/windowmessages.h"

#include "framework/core/cmdtarget.h"
#include "framework/core/globals.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowfunctions.h"
#include "framework/windows/wnd.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace qm {

namespace {

// The action a posted WM_COMMAND stands for, or null.
QMQtAction* WindowMessagesCommandAction(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND || lParam != 0)
        return nullptr;
    QMQtActionManager* manager = QMQtActionManager::InstanceIfCreated();
    // Only the low word is the id, so a wParam of 0x10065 looks up 0x65.
    return manager ? manager->FindAction(int(wParam & 0xFFFF)) : nullptr;
}

} // namespace

BOOL PostMessage(QWidget* pWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!QCoreApplication::instance())
        return FALSE;
    if (!pWnd) {
        // A command may still find an action without an application object, so only other messages
        // are refused.
        if (!AfxGetApp() && message != WM_COMMAND)
            return FALSE;
        PostTask([message, wParam, lParam] {
            if (QMQtAction* action = WindowMessagesCommandAction(message, wParam, lParam)) {
                action->trigger();
                return;
            }
            if (CWinApp* app = AfxGetApp()) {
                MSG msg;
                msg.message = message;
                msg.wParam = wParam;
                msg.lParam = lParam;
                app->DispatchThreadMessageEx(&msg);
            }
        });
        return TRUE;
    }
    // The guarded pointer turns null if the widget is deleted before the task runs.
    QPointer<QWidget> widget(pWnd);
    PostTask([widget, message, wParam, lParam] {
        if (QMQtAction* action = WindowMessagesCommandAction(message, wParam, lParam)) {
            action->trigger();
            return;
        }
        if (!widget)
            return;
        if (CWnd* pWindow = CWnd::FromHandle(widget))
            pWindow->WindowProc(message, wParam, lParam);
    });
    return TRUE;
}

LRESULT SendMessage(QWidget*, UINT, WPARAM, LPARAM)
{
    return 0;
}

} // namespace qm
