#include "settingsui/pages/pagesupport.h"

#include "framework/windows/wnd.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace qm {

void StampPageControlIds(std::initializer_list<PageControlId> controls)
{
    for (const PageControlId& control : controls)
        CWnd::SetControlId(control.pControl, control.nId, 0);
}

void MirrorSpinTextToEdit(QSpinBox* pSpin, QLineEdit* pEdit)
{
    if (!pSpin || !pEdit)
        return;
    QObject::connect(pSpin, &QSpinBox::textChanged, pEdit, &QLineEdit::setText);
}

void KeepFontComboUnselectedOnFill(QComboBox* pCombo)
{
    if (!pCombo)
        return;
    // A combo box with a placeholder leaves the current item unset when it gets its first items
    // (whether or not its signals are blocked). A blank placeholder shows nothing of its own.
    if (pCombo->placeholderText().isEmpty())
        pCombo->setPlaceholderText(QStringLiteral(" "));
}

} // namespace qm
