// Posting and sending Win32 window messages. The framework's windows take Qt events and
// commands instead, so nothing is delivered to a window procedure.
#pragma once

#include "framework/core/wintypes.h"

class QWidget;

namespace qm {

// Meant to trigger the command whose id is wParam later, through the action manager. Until the
// action manager exists it posts nothing and answers FALSE.
BOOL PostMessage(QWidget* pWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers nothing; answers 0.
LRESULT SendMessage(QWidget* pWnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace qm
