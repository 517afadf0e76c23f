/*
 * Keeps a spin box and a line edit in step: the spin box writes its value into the edit, and a
 * number typed there goes back with signals blocked, so the typed text is not rewritten.
 */
#include "dialogs/spinedit.h"

#include "framework/windows/signalblocker.h"

#include <QLineEdit>
#include <QSpinBox>

namespace qm {

QSpinBox* NewArrowSpinBox(QWidget* pParent)
{
    auto* pSpin = new QSpinBox(pParent);
    pSpin->setFixedWidth(22);
    pSpin->setRange(0, 100);
    return pSpin;
}

void PairSpinWithEdit(QSpinBox* pSpin, QLineEdit* pEdit)
{
    QObject::connect(pSpin, QOverload<int>::of(&QSpinBox::valueChanged), pEdit,
        [pEdit](int nValue) { pEdit->setText(QString::number(nValue)); });
    QObject::connect(pEdit, &QLineEdit::textChanged, pSpin, [pSpin](const QString& text) {
        bool bNumber = false;
        const int nValue = text.trimmed().toInt(&bNumber);
        if (bNumber)
            SetSpinQuietly(pSpin, nValue);
    });
}

void SetSpinQuietly(QSpinBox* pSpin, int nValue)
{
    if (!pSpin)
        return;
    CSignalBlocker blocker(pSpin);
    // QSpinBox clamps to its range: with 0-100, a typed 150 moves it to 100 while the edit keeps
    // 150.
    pSpin->setValue(nValue);
}

} // namespace qm
