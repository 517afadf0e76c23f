// CDialogPaste ("Paste options dialog"): how a paste at a barline treats the bars there - insert
// the copied bars as new bars (before or after the barline), merge with the existing bars or
// replace them - and whether the dialog shows before each barline paste. The mode and position
// are edited on a copy of the clipboard's options that OK writes back; Cancel changes nothing of
// them. The show box acts at once.
#pragma once

#include "editing/pasteassociationsmap.h"
#include "framework/windows/dialog.h"

class QAbstractButton;

namespace qm {

class CScoreClipboard;

class CDialogPaste : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 308,
        IDC_SHOW_BEFORE = 2041,
        IDC_PASTE_BEFORE = 2042,
        IDC_PASTE_AFTER = 2043,
        IDC_INSERT = 2044,
        IDC_MERGE = 2045,
        IDC_REPLACE = 2099
    };

    explicit CDialogPaste(CScoreClipboard* pClipboard, CWnd* pParentWnd = nullptr);
    ~CDialogPaste() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The options as the dialog has them now.
    const TPasteOptions& GetOptions() const { return m_options; }

    // Runs the dialog for the clipboard; true when the user chose OK.
    static bool Ask(CScoreClipboard& clipboard);

private:
    void ConnectControls(QMQtDialog* pWindow);
    void OnModeChanged();
    void OnPositionChanged();
    QAbstractButton* Button(UINT nId);
    bool IsChecked(UINT nId);

    CScoreClipboard* m_pClipboard;
    TPasteOptions m_options;
};

} // namespace qm
