// CQMMiniConsoleWidget: the transport panel the main frame's mini console shows: rewind, play and
// stop buttons, a spring-loaded tempo slider, a measure slider and a measure-number box. It lays
// out its controls and reports user input through three signals; showing the play position
// (SetMeasure) never feeds back as user input.
#pragma once

#include <QWidget>

class QSpinBox;

namespace qm {

class CQMToolBoxSlider;
class CQMToolBtn;

class CQMMiniConsoleWidget : public QWidget
{
    Q_OBJECT
public:
    enum : int {
        kRewindCommand = 1171,
        kStopCommand = 1172,
        kPlayCommand = 1173,
        kTempoCommand = 1175,
        kMeasureCommand = 64712
    };

    explicit CQMMiniConsoleWidget(QWidget* pParent = nullptr);

    int GetTempoMinimum() const;
    int GetTempoMaximum() const;
    // The measure slider's value is not clamped to the new range.
    void SetMeasureTimeRange(int nLow, int nHigh);
    // Silent, like SetMeasure.
    void SetMeasureNumberRange(int nLow, int nHigh);
    // Shows the play position without emitting anything.
    void SetMeasure(int nTime, int nNumber);

    CQMToolBoxSlider* GetTempoSlider() const { return m_pTempo; }
    CQMToolBoxSlider* GetMeasureSlider() const { return m_pMeasure; }
    QSpinBox* GetSpinBox() const { return m_pSpinBox; }

signals:
    void tempoChanged(int nValue);
    void measureTimeChanged(int nValue);
    void measureNumberChanged(int nValue);

private:
    CQMToolBtn* m_pRewind;
    CQMToolBtn* m_pPlay;
    CQMToolBtn* m_pStop;
    CQMToolBoxSlider* m_pTempo;
    CQMToolBoxSlider* m_pMeasure;
    QSpinBox* m_pSpinBox;
};

} // namespace qm
