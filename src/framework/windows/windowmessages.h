// Posting and sending Win32 window messages.
#pragma once

#include "framework/core/wintypes.h"

class QWidget;

namespace qm {

// Delivers the message later on the GUI thread (callable from any thread) and answers TRUE:
// - WM_COMMAND without a control (lParam 0) whose command id (low word of wParam) has an action
//   triggers that action, as a menu item would;
// - any other message goes to the WindowProc of the widget's window, unless the widget or its
//   window is gone by then;
// - without a widget, it goes to the application's thread-message handlers.
// Answers FALSE when there is no Qt application, or no widget and no application object.
BOOL PostMessage(QWidget* pWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers nothing; answers 0.
LRESULT SendMessage(QWidget* pWnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace qm
