/*
 * Builds a fixed-size panel of two rows and turns slider and number box changes into its own
 * signals. The buttons are not connected here; they just carry their command ids. Values set by
 * the program take another path: the setters block the number box's signals, so following playback
 * does not look like the user typing a measure.
 */
#include "midi/ui/qmminiconsolewidget.h"

#include "framework/controls/qmtoolboxslider.h"
#include "framework/controls/qmtoolbtn.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QSpinBox>

namespace qm {

namespace {

// The tempo slider springs back to the middle when released, so a drag changes the speed only while
// it is held.
class CQMMiniConsoleSlider : public CQMToolBoxSlider
{
public:
    using CQMToolBoxSlider::CQMToolBoxSlider;

protected:
    void OnLButtonUp(UINT nFlags, CPoint point) override
    {
        // Centred before the base class handles the release, so that handler already finds the
        // middle value. The division is between integers: bounds of 0 and 127 give 63.
        SetValue((GetMinimum() + GetMaximum()) / 2);
        CQMToolBoxSlider::OnLButtonUp(nFlags, point);
    }
};

CQMToolBtn* MakeConsoleButton(const char* pszName, int nCommandId, QWidget* pParent)
{
    auto* pButton = new CQMToolBtn(QSize(29, 27), nCommandId, pParent);
    pButton->setObjectName(QString::fromLatin1(pszName));
    return pButton;
}

} // namespace

CQMMiniConsoleWidget::CQMMiniConsoleWidget(QWidget* pParent)
    : QWidget(pParent)
{
    setObjectName(QStringLiteral("CQMMiniConsoleWidget"));
    setWindowTitle(QCoreApplication::translate("CQMMiniConsoleWidget", "Mini Console"));
    auto* pVertical = new QVBoxLayout(this);
    pVertical->setObjectName(QStringLiteral("verticalLayout"));
    pVertical->setSpacing(5);
    pVertical->setContentsMargins(0, 0, 0, 0);

    // Created without a parent; addLayout below hands it to the vertical layout, which then owns
    // it. The button row and the measure row work the same way.
    auto* pConsole = new QHBoxLayout;
    pConsole->setObjectName(QStringLiteral("layoutConsole"));
    pConsole->setSpacing(10);
    auto* pButtons = new QHBoxLayout;
    pButtons->setObjectName(QStringLiteral("layoutButtons"));
    pButtons->setSpacing(0);
    m_pRewind = MakeConsoleButton("btnRewind", kRewindCommand, this);
    m_pPlay = MakeConsoleButton("btnPlay", kPlayCommand, this);
    m_pStop = MakeConsoleButton("btnStop", kStopCommand, this);
    pButtons->addWidget(m_pRewind);
    pButtons->addWidget(m_pPlay);
    pButtons->addWidget(m_pStop);
    pConsole->addLayout(pButtons);
    m_pTempo = new CQMMiniConsoleSlider(this);
    m_pTempo->setObjectName(QStringLiteral("sliderTempo"));
    m_pTempo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_pTempo->Setup(kTempoCommand, QSize(29, 20), QSize(120, 26));
    pConsole->addWidget(m_pTempo);
    pVertical->addLayout(pConsole);

    auto* pMeasureRow = new QHBoxLayout;
    pMeasureRow->setObjectName(QStringLiteral("layoutMeasure"));
    pMeasureRow->setSpacing(10);
    m_pMeasure = new CQMToolBoxSlider(this);
    m_pMeasure->setObjectName(QStringLiteral("sliderMeasure"));
    m_pMeasure->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_pMeasure->Setup(kMeasureCommand, QSize(14, 14), QSize(180, 14));
    pMeasureRow->addWidget(m_pMeasure);
    pMeasureRow->addSpacing(10);
    m_pSpinBox = new QSpinBox(this);
    m_pSpinBox->setObjectName(QStringLiteral("spinBox"));
    QFont font = m_pSpinBox->font();
    font.setPointSize(9);
    m_pSpinBox->setFont(font);
    m_pSpinBox->setAlignment(Qt::AlignCenter);
    m_pSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pSpinBox->setStyleSheet(QStringLiteral("color: black; background: white"));
    m_pSpinBox->setFixedSize(24, 18);
    pMeasureRow->addWidget(m_pSpinBox);
    pVertical->addLayout(pMeasureRow);
    setFixedSize(240, 45);

    // The connections come last, so nothing the setup above changes is reported as input. Only the
    // second argument, the new value, is passed on.
    connect(
        m_pTempo, &CQMToolBoxSlider::ValueChanged, this, [this](int, int nNew) { emit tempoChanged(nNew); });
    connect(m_pMeasure, &CQMToolBoxSlider::ValueChanged, this,
        [this](int, int nNew) { emit measureTimeChanged(nNew); });
    // Keyboard tracking keeps its Qt default, on, so typing 12 emits 1 and then 12 if both are in
    // range.
    connect(m_pSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
        [this](int nValue) { emit measureNumberChanged(nValue); });
}

int CQMMiniConsoleWidget::GetTempoMinimum() const
{
    return m_pTempo->GetMinimum();
}

int CQMMiniConsoleWidget::GetTempoMaximum() const
{
    return m_pTempo->GetMaximum();
}

void CQMMiniConsoleWidget::SetMeasureTimeRange(int nLow, int nHigh)
{
    m_pMeasure->SetRange(nLow, nHigh);
}

void CQMMiniConsoleWidget::SetMeasureNumberRange(int nLow, int nHigh)
{
    // A value the new range moves is no input of the user's.
    const QSignalBlocker blocker(m_pSpinBox);
    // Qt clamps the current value: at 50, a new range of 1 to 32 moves it to 32, which without the
    // blocker would go out as measureNumberChanged(32). If nHigh is below nLow, nLow becomes the
    // only value allowed.
    m_pSpinBox->setRange(nLow, nHigh);
}

void CQMMiniConsoleWidget::SetMeasure(int nTime, int nNumber)
{
    // The blocker below guards the number box alone and does not cover this slider.
    m_pMeasure->SetValue(nTime, true);
    const QSignalBlocker blocker(m_pSpinBox);
    // Clamped to the box's range, so SetMeasureNumberRange has to come first: with a range of 1 to
    // 99, measure 120 would show as 99.
    m_pSpinBox->setValue(nNumber);
}

} // namespace qm
