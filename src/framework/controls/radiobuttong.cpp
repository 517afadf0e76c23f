/*
 * Lets a button group act as one control: a change of the enabled state in one button is passed on
 * to its siblings, and two free functions read and set the checked button by its position in the
 * group's button list, not by its group id.
 */
#include "framework/controls/radiobuttong.h"

#include <QButtonGroup>
#include <QEvent>

namespace qm {

QMQtRadioButtonG::QMQtRadioButtonG(QWidget* pParent)
    : QRadioButton(pParent)
{
}

QMQtRadioButtonG::~QMQtRadioButtonG() = default;

void QMQtRadioButtonG::changeEvent(QEvent* pEvent)
{
    if (pEvent && pEvent->type() == QEvent::EnabledChange) {
        if (QButtonGroup* pGroup = group()) {
            const bool bEnabled = isEnabled();
            for (QAbstractButton* pButton : pGroup->buttons()) {
                // A sibling of this class answers its own change with the same loop; skipping
                // buttons already in the wanted state ends the exchange.
                if (pButton != this && pButton->isEnabled() != bEnabled)
                    pButton->setEnabled(bEnabled);
            }
        }
    }
    QRadioButton::changeEvent(pEvent);
}

int GetGroupCheckedIndex(const QAbstractButton* pButton)
{
    QButtonGroup* pGroup = pButton ? pButton->group() : nullptr;
    if (!pGroup)
        return -1;
    const QList<QAbstractButton*> buttons = pGroup->buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i)->isChecked())
            return i;
    }
    return -1;
}

void SetGroupCheckedIndex(QAbstractButton* pButton, int nIndex)
{
    QButtonGroup* pGroup = pButton ? pButton->group() : nullptr;
    if (!pGroup)
        return;
    const QList<QAbstractButton*> buttons = pGroup->buttons();
    if (nIndex < 0 || nIndex >= buttons.size())
        return;
    buttons.at(nIndex)->setChecked(true);
}

} // namespace qm
