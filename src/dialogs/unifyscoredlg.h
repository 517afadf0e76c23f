// CUnifyScoreDlg ("Zerav Urevu"): the options of bringing a part's key and time signatures, clefs
// and spacing into line. The dialog changes nothing; its opener runs the operation on OK.
#pragma once

#include "framework/windows/dialog.h"
#include "score/model/unifyoptions.h"

namespace qm {

class CUnifyScoreDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 157 };
    enum : UINT {
        kKeySignaturesId = 1040,
        kTimeSignaturesId = 1041,
        kClefsId = 1042,
        kSpacingId = 1043,
        kKeyBasisId = 1056,
        kSpacingBasisId = 1058,
        kParseForChangesId = 1158,
        kDoNotLaunchId = 1182,
    };
    // "Launch Zerav Urevu after Recognition".
    enum : DWORD { kLaunchAfterRecognitionSetting = 530 };

    explicit CUnifyScoreDlg(CWnd* pParentWnd = nullptr);
    ~CUnifyScoreDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOptionClicked();
    void OnDoNotLaunchClicked();

    int m_bDoNotLaunch = 0;
    TUnifyOptions m_options;

private:
    void UpdateEnabling();

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
