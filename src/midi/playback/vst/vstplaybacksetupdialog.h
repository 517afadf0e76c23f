// CVstPlaybackSetupDialog: the older VST setup dialog. It edits the active plug-in list (property
// 1824) as lines; a line that is a library path (added here) is probed when the dialog is accepted
// and stored as a full record, so the device and the VST page read it back.
#pragma once

#include "framework/windows/dialog.h"

class QListWidget;

namespace qm {

class CVstPlaybackSetupDialog : public CDialog
{
    Q_OBJECT
public:
    explicit CVstPlaybackSetupDialog(CWnd* pParent = nullptr);
    ~CVstPlaybackSetupDialog() override;

    BOOL OnInitDialog() override;
    // Stores the lines as the active list, paths probed into records; then the base OK.
    void OnOK() override;

    // Appends a line, or replaces the current line's text (false when no line is current).
    void AddLine(const QString& path);
    bool ChangeCurrentLine(const QString& path);
    // "Default Plugins": the lines become the default active list, as the VST page's Reset makes it.
    void OnDefaultPlugins();
    QListWidget* GetList() const;

private:
    void OnAdd();
    void OnChange();
};

} // namespace qm
