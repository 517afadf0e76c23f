// CSummaryAfterRecogDlg: the "System Report" after a recognition run: systems found on how many
// pages, the largest and the smallest system by parts, and the usual causes of wrongly joined or
// split systems. It ends with 3 to open the image editor, IDOK to open the score, or 4.
#pragma once

#include "framework/windows/dialog.h"
#include "recognition/run/recogsummary.h"

namespace qm {

class CSummaryAfterRecogDlg : public CDialog
{
public:
    enum : UINT { IDD = 281 };
    enum : int { kOpenImageEditor = 3, kOpenSuperSystem = 4 };

    explicit CSummaryAfterRecogDlg(CWnd* pParent = nullptr);
    ~CSummaryAfterRecogDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // The report's three lines.
    static CString BuildSummaryText(const TRecogSummary& summary);

    TRecogSummary m_summary;
    int m_bDontShowAgain = 0;
    CString m_strSummary;
    CString m_strInfo;
};

} // namespace qm
