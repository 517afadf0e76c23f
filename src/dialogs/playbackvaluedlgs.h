// The trill and arpeggio dialogs: a playback value on a slider, "apply to all" for every such
// symbol of the score and a program-wide default for new symbols ("Back to default" reads it,
// "Reset Defaults" writes the factory value at once, the future-files box writes the value on OK).
#pragma once

#include "framework/controls/scrollbar.h"
#include "framework/windows/dialog.h"

namespace qm {

// The trill's permutation level, 1-32, with the number of subnotes it makes on five note values.
class CTrillPropDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 277,
        IDC_LEVEL_SLIDER = 1156,
        IDC_LEVEL = 1185,
        IDC_CAPTION = 1186,
        IDC_APPLY_TO_ALL = 1182,
        IDC_FUTURE_FILES = 1178,
        IDC_BACK_TO_DEFAULT = 1164,
        IDC_RESET_DEFAULTS = 1165,
        IDC_EXAMPLE_FIRST = 2101, // whole, half, quarter, eighth and 16th note: 2101-2105
    };
    static constexpr int kMinLevel = 1;
    static constexpr int kMaxLevel = 32;
    static constexpr UINT kDefaultProperty = 1030;
    static constexpr int kFactoryLevel = 8;

    explicit CTrillPropDlg(CWnd* pParentWnd = nullptr);
    ~CTrillPropDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    // Subnotes of the level on a whole, half, quarter, eighth and 16th note.
    static void ExampleCounts(int nLevel, int counts[5]);

    int m_nLevel = 4;
    int m_bApplyToAll = 0;
    int m_bFutureFiles = 0;

    // The level from the slider or the number box (clamped): both show it, and the examples.
    void OnLevelChanged(int nLevel);
    // The level slider was moved: its level goes to the number box and the examples.
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    // The number box changed (EN_CHANGE): the slider takes its number, clamped, and the examples.
    void OnChangeLevel();
    // Property 1030's level; the check boxes stay.
    void OnBackToDefault();
    // Property 1030 becomes 8 at once; the dialog's level stays.
    void OnResetDefaults();

private:
    void ShowExamples();

    // The level slider, bound so that its scroll messages name it.
    CScrollBar m_levelSlider;

    DECLARE_MESSAGE_MAP()
};

// How much of the chord's duration the arpeggio takes: slider positions 0-4 for 0, 32 .. 128.
class CArpeggioPropDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 340,
        IDC_POSITION_SLIDER = 1156,
        IDC_APPLY_TO_ALL = 1158,
        IDC_FUTURE_FILES = 1178,
        IDC_BACK_TO_DEFAULT = 1164,
        IDC_RESET_DEFAULTS = 1165,
    };
    static constexpr UINT kDefaultProperty = 1062;
    static constexpr int kFactoryValue = 32;

    explicit CArpeggioPropDlg(CWnd* pParentWnd = nullptr);
    ~CArpeggioPropDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // 0, 32, 96 and 128 give their own positions; any other value the middle one.
    static int PositionFromValue(int nValue);
    static int ValueFromPosition(int nPosition) { return nPosition * 32; }

    int m_nPosition = 2;
    int m_bApplyToAll = 0;
    int m_bFutureFiles = 0;

    // The position of property 1062's value; the check boxes stay.
    void OnBackToDefault();
    // Property 1062 becomes 32 at once; the slider stays.
    void OnResetDefaults();

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
