#include "framework/windows/qmqtspinbox.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace qm {

QMQtSpinBox::QMQtSpinBox(QWidget* pParent)
    : QSpinBox(pParent)
    , m_pLineEdit(new QLineEdit(this))
{
    m_pLineEdit->setMaximumSize(0, 0);
    connect(m_pLineEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        setValue(ok ? value : 0);
    });
    // The edit gets the number without prefix or suffix, so that reading it back gives the value.
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        if (!m_pLineEdit)
            return;
        // The box's own signals stay quiet while the edit follows, so the two never feed back.
        const QSignalBlocker blocker(this);
        m_pLineEdit->setText(textFromValue(value));
    });
}

QMQtSpinBox::~QMQtSpinBox()
{
    delete m_pLineEdit;
    m_pLineEdit = nullptr;
}

void QMQtSpinBox::stepBy(int steps)
{
    QSpinBox::stepBy(m_bInverted ? -steps : steps);
}

QAbstractSpinBox::StepEnabled QMQtSpinBox::stepEnabled() const
{
    if (!m_bInverted)
        return QSpinBox::stepEnabled();
    if (isReadOnly())
        return StepNone;
    if (wrapping())
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (value() > minimum())
        enabled |= StepUpEnabled;
    if (value() < maximum())
        enabled |= StepDownEnabled;
    return enabled;
}

} // namespace qm
