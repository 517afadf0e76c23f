/*
 * Lets the user choose how copied bars are pasted and keeps that choice in a private copy of the
 * clipboard's options. The window factory builds the form and wires it, OnInitDialog turns the
 * option flags into button states, and the toggle handlers turn later clicks back into flags. OnOK
 * hands the copy to the clipboard, whereas the show box writes to the clipboard directly.
 */
#include "dialogs/dialogpaste.h"

#include "editing/scoreclipboard.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"

#include "ui_dialogpaste.h"

#include <QAbstractButton>

namespace qm {

namespace {

// The buttons that choose where inserted bars go.
constexpr UINT kPositionButtons[] = { CDialogPaste::IDC_PASTE_BEFORE, CDialogPaste::IDC_PASTE_AFTER };

} // namespace

CDialogPaste::CDialogPaste(CScoreClipboard* pClipboard, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pClipboard(pClipboard)
    , m_options(pClipboard ? pClipboard->GetOptions() : TPasteOptions())
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CDialogPaste>(this);
        ConnectControls(pWindow);
        return pWindow;
    });
}

CDialogPaste::~CDialogPaste()
{
    DestroyOnDelete();
}

void CDialogPaste::ConnectControls(QMQtDialog* pWindow)
{
    Ui::CDialogPaste* pUi = pWindow->GetFormUi<Ui::CDialogPaste>();
    if (!pUi)
        return;
    const std::pair<QAbstractButton*, UINT> ids[] = {
        { pUi->checkBoxShowBefore, IDC_SHOW_BEFORE },
        { pUi->radioButtonPasteBefore, IDC_PASTE_BEFORE },
        { pUi->radioButtonPasteAfter, IDC_PASTE_AFTER },
        { pUi->radioButtonInsert, IDC_INSERT },
        { pUi->radioButtonMerge, IDC_MERGE },
        { pUi->radioButtonReplace, IDC_REPLACE },
    };
    // The ids must be in place before Button or IsChecked is used, since both find a control by
    // its id and not through the form.
    for (const auto& [pButton, nId] : ids)
        SetControlId(pButton, nId);
    // Switching radio buttons emits toggled twice, off for the old one and on for the new one.
    // Reacting to the on signal alone runs a handler once per choice.
    for (QAbstractButton* pButton :
        { pUi->radioButtonInsert, pUi->radioButtonMerge, pUi->radioButtonReplace })
        QObject::connect(
            pButton, &QAbstractButton::toggled, this, GuardedSlot("OnModeChanged", [this](bool bChecked) {
                if (bChecked)
                    OnModeChanged();
            }));
    for (QAbstractButton* pButton : { pUi->radioButtonPasteBefore, pUi->radioButtonPasteAfter })
        QObject::connect(
            pButton, &QAbstractButton::toggled, this, GuardedSlot("OnPositionChanged", [this](bool bChecked) {
                if (bChecked)
                    OnPositionChanged();
            }));
    QObject::connect(pUi->checkBoxShowBefore, &QAbstractButton::toggled, this,
        GuardedSlot("OnShowBefore", [this](bool bChecked) {
            if (m_pClipboard)
                m_pClipboard->SetShowDialog(bChecked);
        }));
}

QAbstractButton* CDialogPaste::Button(UINT nId)
{
    // Starts as null, so an id that yields no widget, like a widget that is no button, gives a
    // null result that callers test for.
    QWidget* pWidget = nullptr;
    GetDlgItem(int(nId), &pWidget);
    return qobject_cast<QAbstractButton*>(pWidget);
}

bool CDialogPaste::IsChecked(UINT nId)
{
    const QAbstractButton* pButton = Button(nId);
    return pButton && pButton->isChecked();
}

BOOL CDialogPaste::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Merge has no flag of its own: it stands for neither flag set. Insert wins if both are set.
    UINT nMode = IDC_MERGE;
    if (m_options.IsSet(TPasteOptions::INSERT_NEW_BARS))
        nMode = IDC_INSERT;
    else if (m_options.IsSet(TPasteOptions::REPLACE))
        nMode = IDC_REPLACE;
    const UINT nPosition
        = m_options.IsSet(TPasteOptions::BEFORE_BARLINE) ? IDC_PASTE_BEFORE : IDC_PASTE_AFTER;
    // Setting the initial state is not a choice of the user: the handlers stay quiet.
    for (UINT nId :
        { IDC_INSERT, IDC_MERGE, IDC_REPLACE, IDC_PASTE_BEFORE, IDC_PASTE_AFTER, IDC_SHOW_BEFORE }) {
        QAbstractButton* pButton = Button(nId);
        if (!pButton)
            continue;
        // The blocker covers this button alone. A radio button that its group switches off in turn
        // can still emit toggled(false), which the handlers ignore.
        CSignalBlocker blocker(pButton);
        pButton->setChecked(nId == nMode || nId == nPosition || nId == IDC_SHOW_BEFORE);
        if (nId == IDC_PASTE_BEFORE || nId == IDC_PASTE_AFTER)
            pButton->setEnabled(nMode == IDC_INSERT);
    }
    return TRUE;
}

void CDialogPaste::OnModeChanged()
{
    const bool bInsert = IsChecked(IDC_INSERT);
    for (UINT nId : kPositionButtons)
        if (QAbstractButton* pButton = Button(nId))
            pButton->setEnabled(bInsert);
    if (!bInsert && !IsChecked(IDC_MERGE) && !IsChecked(IDC_REPLACE))
        return;
    // Insert sets the first flag, Replace the second and Merge clears both, so a choice made here
    // never leaves the two set together. BEFORE_BARLINE keeps its value even while the position
    // buttons are disabled.
    m_options.Set(TPasteOptions::INSERT_NEW_BARS, bInsert);
    m_options.Set(TPasteOptions::REPLACE, IsChecked(IDC_REPLACE));
}

void CDialogPaste::OnPositionChanged()
{
    if (IsChecked(IDC_PASTE_BEFORE))
        m_options.Set(TPasteOptions::BEFORE_BARLINE, true);
    else if (IsChecked(IDC_PASTE_AFTER))
        m_options.Set(TPasteOptions::BEFORE_BARLINE, false);
}

void CDialogPaste::OnOK()
{
    if (m_pClipboard)
        m_pClipboard->SetOptions(m_options);
    CDialog::OnOK();
}

bool CDialogPaste::Ask(CScoreClipboard& clipboard)
{
    CDialogPaste dialog(&clipboard);
    return dialog.DoModal() == IDOK;
}

} // namespace qm
