// CStemPropDlg ("Properties"): one note head or rest with the stem that carries it: duration and
// dots, the half-beam side, the head shape (with its scope), the turn or mordent accidentals, and
// the playback amounts of staccato, tenuto, accents and fermata in one tab each, with program-wide
// defaults. Amount bytes: bits 0-6 the amount, bit 7 "don't use"; tenuto and accents show the
// amount plus 100. The dialog only edits its values; the opener applies them.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

#include <vector>

namespace qm {

class CDurationChunk;
class CNoteChunk;
class CStemChunk;

class CStemPropDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 298,
        IDC_DURATION_LABEL = 2093,
        IDC_DURATION = 2038,
        IDC_DOTS_LABEL = 2094,
        IDC_DOTS = 2039,
        IDC_HALF_BEAM_LABEL = 2092,
        IDC_HALF_BEAM = 2037,
        IDC_HEAD_GROUP = 2091,
        IDC_HEAD_SHAPE = 2036,
        IDC_ALL_SIMILAR = 1158,
        IDC_SELECTED_NOTES = 1182,
        IDC_ACCIDENTAL_GROUP = 2095,
        IDC_UP_LABEL = 2096,
        IDC_UP = 2040,
        IDC_DOWN_LABEL = 2097,
        IDC_DOWN = 2041,
        IDC_TABS = 2007,
        IDC_INFO = 2017,
        IDC_AMOUNT_SLIDER = 1156,
        IDC_AMOUNT = 1185,
        IDC_PERCENT = 2018,
        IDC_DONT_USE = 2013,
        IDC_APPLY_TO_ALL = 2014,
        IDC_BACK_TO_DEFAULT = 2012,
        IDC_RESET_DEFAULTS = 2016,
        IDC_FUTURE_FILES = 2015,
    };
    // Articulation kinds, also the index of the per-kind values.
    enum Kind { KIND_STACCATO = 0, KIND_TENUTO = 1, KIND_FERMATA = 2, KIND_ACCENTS = 3, KIND_COUNT = 4 };
    static constexpr int kDontUse = 0x80;

    struct TTabRecord
    {
        int nKind = 0;
        int nValue = 0;
        int nMin = 0;
        int nMax = 0;
        bool bDontUse = false;
        bool bApplyToAll = false;
        bool bFutureFiles = false;
    };

    explicit CStemPropDlg(CWnd* pParentWnd = nullptr);
    ~CStemPropDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    void OnSelChangeTab(int nTab);
    void OnAmountChanged(int nValue);
    void OnDontUse();
    void OnBackToDefault();
    void OnResetDefaults();

    // The kind's default property (1068, 1064, 1066, 1065) and factory amount (50, 30, 50, 15).
    static UINT DefaultProperty(int nKind);
    static int FactoryAmount(int nKind);
    // Accidental codes 0, 128 (sharp), 32 (flat), 8 (natural) and the combo index 0-3.
    static int AccidentalIndex(int nCode);
    static int AccidentalCode(int nIndex);

    bool IsPresent(int nKind) const { return m_bPresent[nKind]; }
    int GetAmount(int nKind) const { return m_nAmount[nKind]; }
    // The record's flags; false for a kind without a tab.
    bool GetApplyToAll(int nKind) const;
    bool GetFutureFiles(int nKind) const;
    const std::vector<TTabRecord>& GetTabs() const { return m_tabs; }

    // Targets, set by the opener.
    CDurationChunk* m_pDuration = nullptr;
    CStemChunk* m_pStem = nullptr;
    CNoteChunk* m_pNote = nullptr;

    int m_nHalfBeam = 0;
    int m_nHeadShape = 0;
    int m_nDuration = 0;
    int m_nDots = 0;
    int m_bAllSimilar = 0;
    int m_bSelectedNotes = 0;
    int m_nUp = 0;
    int m_nDown = 0;
    CString m_strAccidentalTitle;

private:
    void AddTab(int nKind, bool bPresent, int nAmountByte);
    void SaveTab();
    void LoadTab();
    void EnableAmount(bool bEnable);
    TTabRecord* CurrentTab();

    std::vector<TTabRecord> m_tabs;
    int m_nCurrentTab = -1;
    bool m_bPresent[KIND_COUNT] = {};
    int m_nAmount[KIND_COUNT] = {};

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
