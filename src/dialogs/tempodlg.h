// CTempoDlg ("Tempo"): edits one tempo - a base note (with dots) and beats per minute - and shows
// it as the metronome mark the score prints. A value editor: the opener reads m_nBaseNote, m_nDots
// and m_nTempo after a confirmed run and applies them itself.
#pragma once

#include "framework/controls/static.h"
#include "framework/windows/dialog.h"
#include "framework/windows/widgethelpers.h"

class QComboBox;
class QLineEdit;
class QSlider;

namespace qm {

// The preview: draws the metronome mark of its own copy of the values. It is bound to the paint
// frame, which draws through it; a paint message draws it at once, and it never erases its own
// background (the frame's colour shows behind the mark).
class CTempoCtrl : public CStatic, public IPaintTarget
{
public:
    void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

    int m_nBaseNote = 4;
    int m_nDots = 0;
    int m_nTempo = 120;

    DECLARE_MESSAGE_MAP()
};

class CTempoDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 171 };
    enum : int { kMinTempo = 30, kMaxTempo = 200, kSliderMin = 3, kSliderMax = 20 };

    explicit CTempoDlg(CWnd* pParentWnd = nullptr);
    ~CTempoDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    void OnTempoEdit();
    void OnBaseNoteChange();
    void OnSliderMoved(int nPosition);
    // Selects the list entry of the base note and dots; "quarter" (leaving the members) when the
    // list has none.
    void SelectBaseNote();
    void UpdatePreview();

    CTempoCtrl& GetPreview() { return m_preview; }

    int m_nBaseNote = 4;
    int m_nDots = 0;
    int m_nTempo = 120;

private:
    QLineEdit* TempoEdit() const;
    QSlider* Slider() const;
    QComboBox* BaseNoteList() const;
    void SetTempoText(int nTempo);

    CTempoCtrl m_preview;
    bool m_bControlsReady = false;
    bool m_bMovingSlider = false;
};

} // namespace qm
