// The Win32 message box and beep over Qt.
#pragma once

#include "framework/core/wintypes.h"

class QWidget;

namespace qm {

// A window-modal QMessageBox on the parent with the caption and text (UTF-8), icon and buttons
// from the MB_ type bits. Answers the pressed button's id (IDOK ... IDNO), 0 when none was pressed.
int MessageBox(QWidget* pParent, const char* lpszText, const char* lpszCaption, UINT nType);
// The window a message box may stand on: pParent or its nearest shown ancestor, or none. A hidden
// window is often a closed dialog waiting for deletion, which would take the box with it before the
// user answers.
QWidget* MessageBoxParent(QWidget* pParent);
BOOL MessageBeep(UINT uType);
// How many beeps MessageBeep has sounded in this process: where a beep is a control's only answer
// to bad input, this is how a test tells that it came.
int GetMessageBeepCount();
// The modal warning "Not implemented yet. " without parent (see framework/winapi/notimplemented.h).
void ShowNotImplementedBox();

} // namespace qm
