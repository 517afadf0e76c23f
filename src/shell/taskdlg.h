// CTaskDlg: the "Task Window", the frameless start-up launcher with seven large buttons for the
// main tasks, a help line that names the task under the pointer, and a close button. A click on
// a launcher button closes the window and runs the button's command.
#pragma once

#include "framework/windows/dialog.h"

#include <QString>

namespace qm {

class CTaskDlg : public CDialog
{
    Q_OBJECT
public:
    enum { IDD = 348 };

    explicit CTaskDlg(CWnd* pParent = nullptr);
    ~CTaskDlg() override;

    BOOL OnInitDialog() override;
    void OnClose() override;
    // Hover over a launcher button shows its text in the help line; leaving restores the default.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    const QString& GetDefaultHelpText() const { return m_strDefaultHelp; }
    // The help line's current text (empty before the window exists).
    QString GetHelpText() const;

private:
    QMQtDialog* BuildWindow();
    // The hover help of a launcher button; true when the event is used up.
    bool ShowLauncherHelp(QObject* pWatched, QEvent* pEvent);

    QString m_strDefaultHelp;
};

// The open task window, or null.
CTaskDlg* GetOpenTaskWindow();
// Closes the open task window, when there is one.
void CloseTaskWindow();

} // namespace qm
