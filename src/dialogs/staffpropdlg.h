// CStaffPropDlg ("Staff properties"): shows or hides a staff, applies the current line spacing,
// converts the staff to another staff type (ordinary, guitar tablature, percussion) with its
// percussion map or custom tuning, and sets the number of bars per line, for the staff or a range of
// staves and bars chosen by the scope. A value editor: the score view's context applies it.
#pragma once

#include "framework/windows/dialog.h"
#include "layout/drumset.h"
#include "score/model/tabtemplates.h"

namespace qm {

class CStaff;

// One row of the staff-type table; the measures of a converted staff take lines, line offset and
// the third value as their parameters 4, 5 and 6.
struct TStaffType
{
    const char* text;
    int lines; // -1: the custom tuning's string count
    int lineOffset;
    int third;
    int kind; // 0 ordinary, 1 percussion, 2 tablature
};

constexpr int STAFF_TYPE_COUNT = 10;
constexpr int STAFF_TYPE_CUSTOM_TAB = 4;
const TStaffType& GetStaffType(int nIndex);
// The row whose four values are these; nCurrent when none is.
int FindStaffType(int nLines, int nLineOffset, int nThird, int nKind, int nCurrent);

class CStaffPropDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 314,
        IDC_PART_NAME = 2054,
        IDC_VISIBILITY = 1158,
        IDC_HIDE = 1179,
        IDC_SHOW = 1180,
        IDC_APPLY_TYPE = 2009,
        IDC_TYPE = 2047,
        IDC_PERCUSSION_MAP = 2012,
        IDC_CUSTOM_TAB = 2013,
        IDC_CONVERT_FINGERINGS = 2179,
        IDC_LINE_SPACING = 1182,
        IDC_OPEN_SPACING = 2014,
        IDC_SET_MEASURES = 2008,
        IDC_MEASURES_SPIN = 1168,
        IDC_MEASURES = 1185,
        IDC_SCOPE = 2053,
    };
    enum : INT_PTR { kOpenSpacing = 2014 };
    enum : int { kScopeAllStaves = 0, kScopeEntirePart = 1, kScopeSystemOn = 2, kScopeCurrentLine = 3 };
    static constexpr DWORD kHideWarningSetting = 1063;

    explicit CStaffPropDlg(CWnd* pParentWnd = nullptr);
    ~CStaffPropDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    void RefreshEnabledStates();
    void OnOpenSpacing();
    void OnScopeChanged();
    void OnStaffTypeChanged();
    void OnApplyTypeClicked();
    void OnHideStaff();
    void OnShowStaff();
    void OnPercussionMap();
    void OnCustomTab();

    CString m_strPartName;
    int m_nScope = 0;
    int m_bVisibility = 0;
    int m_bLineSpacing = 0;
    int m_bSetMeasures = 0;
    int m_nShow = 0;
    bool m_bDrumSetChanged = false;
    int m_bApplyType = 0;
    int m_bConvertFingerings = 0;
    int m_nMeasuresPerLine = 4;
    int m_nStaffType = 0;
    bool m_bWasTablature = false;
    CDrumSet m_drumSet;
    TCustomTabTuning m_tuning;
    bool m_bLineSpacingAvailable = false;
    bool m_bScopeTouched = false;

    DECLARE_MESSAGE_MAP()
};

// Fills the dialog from the staff (its first measure in nFirstBar for the type and tuning).
void FillStaffPropDlg(CStaffPropDlg& dialog, const CStaff& staff, int nFirstBar, bool bLaidOut);
} // namespace qm
