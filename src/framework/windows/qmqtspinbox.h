// QMQtSpinBox: a spin box that can step backwards, with a hidden line edit of its own that
// dialogs give a control id so that it serves as the spin control's buddy edit.
#pragma once

#include <QSpinBox>

class QLineEdit;

namespace qm {

class QMQtSpinBox : public QSpinBox
{
public:
    explicit QMQtSpinBox(QWidget* pParent = nullptr);
    ~QMQtSpinBox() override;

    // The hidden line edit that follows the value: typing a number into it sets the value
    // (0 for a text that is not a number), and every new value writes its text into it.
    QLineEdit* GetLineEdit() const { return m_pLineEdit; }

    // With the inverted flag the box steps backwards (for a range given upper bound first).
    void SetInverted(bool bInverted) { m_bInverted = bInverted; }
    bool IsInverted() const { return m_bInverted; }

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    QLineEdit* m_pLineEdit;
    bool m_bInverted = false;
};

} // namespace qm
