// CThresholdDlg ("Thresholding"): the grey level below which a grey page's pixels turn black,
// chosen with a slider shown as a percentage, optionally for all pages. Preview closes the
// dialog with IDC_PREVIEW so that the caller can show the result and open a dialog again.
#pragma once

#include "framework/controls/button.h"
#include "framework/controls/sliderctrl.h"
#include "framework/controls/static.h"
#include "framework/core/rect.h"
#include "framework/windows/dialog.h"

namespace qm {

class CThresholdDlg : public CDialog
{
    Q_OBJECT
    DECLARE_DYNCREATE(CThresholdDlg)
public:
    enum : UINT {
        IDD = 300,
        IDC_PREVIEW = 2012, // the Preview button and the dialog's result when it is pressed
        IDC_SLIDER = 1156,
        IDC_APPLY_ALL = 1158,
        IDC_PERCENT = 2178,
        IDC_DESCRIPTION = 2033,
    };

    explicit CThresholdDlg(CWnd* pParentWnd = nullptr);
    ~CThresholdDlg() override;

    // Hides the text about loading a scanned grey page.
    void HideDescription() { m_bShowDescription = 0; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    // Keeps the controls' values and the window's place, and ends the dialog with IDC_PREVIEW.
    void OnPreview();
    // "%d%%" of the level's share of 255, truncated.
    void UpdatePercent(int nValue);

    int m_nThreshold = 0;
    CSliderCtrl m_slider;
    CStatic m_description;
    CButton m_applyAll;
    int m_bApplyAll = 1;
    int m_bShowDescription = 1;
    int m_bShowApplyAll = 1;
    CRect m_rcWindow; // where a dialog shown again after Preview opens; empty at first
};

// Asks for the threshold of a grey page, starting at nThreshold: the slider's level on OK, the
// given level on any other ending. Off the GUI thread it answers the given level without asking.
int AskThreshold(int nThreshold);

// Makes AskThreshold the image library's threshold question.
void InstallAskThreshold();

} // namespace qm
