// QMQtRadioButtonG: a radio button of a QButtonGroup whose group acts as one control: enabling
// or disabling one button does the same to all, and the group reads and writes as the index of
// its checked button.
#pragma once

#include <QRadioButton>

class QAbstractButton;

namespace qm {

class QMQtRadioButtonG : public QRadioButton
{
    Q_OBJECT
public:
    explicit QMQtRadioButtonG(QWidget* pParent = nullptr);
    ~QMQtRadioButtonG() override;

protected:
    // A change of the enabled state reaches every button of the group.
    void changeEvent(QEvent* pEvent) override;
};

// The position of the first checked button in the button's group; -1 when none is checked, the
// group is empty or the button has none.
int GetGroupCheckedIndex(const QAbstractButton* pButton);
// Checks the button at the position of the group (the group unchecks the others); an index
// outside the group, or a button without group, changes nothing.
void SetGroupCheckedIndex(QAbstractButton* pButton, int nIndex);

} // namespace qm
