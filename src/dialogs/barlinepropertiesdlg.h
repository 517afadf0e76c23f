// CBarlinePropertiesDlg ("Measure Properties"): what belongs to one barline and the bar before it:
// how the bar plays (its time signature's full length or as written), where the page or line may
// break, whether the barline is hidden, how often a repeated section plays, and whether the
// laid-out line splits there. Rows the opener disables keep their loaded values.
#pragma once

#include "framework/controls/button.h"
#include "framework/controls/combobox.h"
#include "framework/controls/static.h"
#include "framework/windows/dialog.h"

namespace qm {

class CBarlinePropertiesDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 342,
        IDC_PLAYBACK = 2036,
        IDC_PAGE_LAYOUT = 2037,
        IDC_INVISIBLE = 1158,
        IDC_REPEAT = 2047,
        IDC_SPLIT = 1182,
        IDC_REPEAT_LABEL = 2091,
        IDC_PLAYBACK_LABEL = 2092,
        IDC_PLAYBACK_NOTE = 2093,
    };

    explicit CBarlinePropertiesDlg(CWnd* pParentWnd = nullptr);
    ~CBarlinePropertiesDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    int m_nPlayback = 0;
    int m_nPageLayout = 0;
    int m_bInvisible = 0;
    int m_bSplitSystems = 0;
    int m_bSplitEnabled = 1;
    int m_bRepeatEnabled = 0;
    int m_bPlaybackEnabled = 1;
    int m_nRepeat = 0;

private:
    CButton m_split;
    CComboBox m_repeat;
    CComboBox m_playback;
    CStatic m_repeatLabel;
    CStatic m_playbackLabel;
    CStatic m_playbackNote;
};

} // namespace qm
