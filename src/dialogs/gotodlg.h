// CGotoDlg ("Go To ..."): chooses a page of the score or a bar number of the current part to move
// the score view to, optionally in a new view. The kind of target is remembered for the run.
#pragma once

#include "framework/windows/dialog.h"
#include "framework/windows/widgethelpers.h"

namespace qm {

// The line between the chosen option and the number field.
class CGoToCtrl : public IPaintTarget
{
public:
    void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent) override;

    int m_nKind = 1;
};

class CGotoDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 158 };
    // Kinds of target, also the index of the range and value members.
    enum : int { kPart = 0, kPage = 1, kMeasure = 2 };
    enum : UINT {
        kPartRadioId = 1056,
        kPageRadioId = 1057,
        kMeasureRadioId = 1058,
        kConnectorId = 1090,
        kRangeLabelId = 1089,
        kNumberLabelId = 1088,
        kSpinId = 1168,
        kNumberEditId = 1152,
        kNewViewCheckId = 1040,
    };

    explicit CGotoDlg(CWnd* pParentWnd = nullptr);
    ~CGotoDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    // A radio button was chosen: keeps the typed number of the kind it leaves and shows the new
    // kind's range and value.
    void OnRadio(UINT nId);
    // Joins the chosen radio button to the "number:" label with a line.
    void OnPaint() override;

    // The kind every Go To dialog of this run opens on (0 before the first choice).
    static int GetRememberedKind();
    static void SetRememberedKind(int nKind);

    int m_nMaximum[3] = { 1, 1, 1 };
    int m_nMinimum[3] = { 1, 1, 1 };
    int m_nValue[3] = { 1, 1, 1 };
    int m_bNewView = 1;

private:
    // Stores the typed number of the kind, clamped to its range, and the new-view check.
    void SaveCurrent(int nKind);
    void UpdateRange(int nKind);
    void ShowValue(int nKind);
    int CheckedKind();

    CGoToCtrl m_connector;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
