// CSelectAutoDrumPtrn ("Automatic Drum Track"): builds a score's automatic drum track from the
// pattern library. It lists every pattern file (built in first, then the user's "Style" folders),
// places patterns and silences at measures of a working copy of the score's track, moves the ranges
// of its entries, picks the part that plays it, and clones or deletes the user's pattern files (at
// once, whatever the dialog's result). The score changes only through RunAutoDrumTrackDialog.
#pragma once

#include "framework/controls/scrolllistbox.h"
#include "framework/windows/dialog.h"
#include "score/model/drumdata.h"
#include "score/model/drumtrack.h"

#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qm {

class CEditTransaction;
class CPart;
class CScore;

// One pattern file found in the library folders.
struct TDrumPatternRecord
{
    CString name;
    int beats = 1;
    int measures = 1;
    int style = 0;
    bool builtIn = false;
};

class CSelectAutoDrumPtrn : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 275,
        IDC_PATTERN_TABLE = 1173,
        IDC_ENTRY_LIST = 2019,
        IDC_FROM_MEASURE = 2022,
        IDC_FROM_SPIN = 2026,
        IDC_INSERT = 2012,
        IDC_INSERT_SILENT = 2015,
        IDC_DELETE_ENTRY = 3,
        IDC_DELETE_ALL = 1306,
        IDC_SWAP_PREV = 2016,
        IDC_SWAP_NEXT = 2017,
        IDC_BEGIN = 2027,
        IDC_BEGIN_SPIN = 2029,
        IDC_END = 2028,
        IDC_END_SPIN = 2030,
        IDC_MODIFY = 2125,
        IDC_NEW_PATTERN = 2126,
        IDC_PART = 2076,
        IDC_PART_LABEL = 2077,
    };
    // Dialog results besides OK and Cancel: edit the pattern to edit, or start a new pattern.
    enum : INT_PTR { kModifyPattern = 2125, kNewPattern = 2126 };

    // Works on a copy of the score's drum track; the part starts as the score's drum part, or its
    // first part when it has none.
    explicit CSelectAutoDrumPtrn(CScore* pScore, CWnd* pParentWnd = nullptr);
    ~CSelectAutoDrumPtrn() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    void OnInsert();
    void OnInsertSilent();
    void OnDeleteEntry();
    void OnDeleteAll();
    void OnSwapPrev();
    void OnSwapNext();
    void OnEntrySelected();
    void OnBeginChanged();
    void OnEndChanged();
    void OnPartChanged();
    void OnPatternSelected();
    void OnModify();
    void OnDeletePattern();
    void OnClone();
    void OnNewPattern();

    const CDrumTrack& GetTrack() const { return m_track; }
    CPart* GetPart() const { return m_pPart; }
    const CDrumData& GetPatternToEdit() const { return m_patternToEdit; }
    const std::vector<TDrumPatternRecord>& GetPatternList() const { return m_patterns; }

    // Reads the header of every "*.qmd" file of the three pattern folders, built in first.
    static std::vector<TDrumPatternRecord> ListPatterns();

    UINT m_nFromMeasure = 1;
    int m_nBegin = 1;
    int m_nEnd = 1;

private:
    QTableWidget* Table() const;
    QListWidget* EntryList() const;
    void FillTable();
    void Refresh(int nOffset);
    void ShowCurrent();
    void SelectedPatternName(CString& strName, bool& bSelected) const;

    CScore* m_pScore;
    CDrumTrack m_track;
    CPart* m_pPart = nullptr;
    std::vector<TDrumPatternRecord> m_patterns;
    CDrumData m_patternToEdit;
    // Draws the entry lines with their pattern names at the list's tab stop.
    CScrollListBox m_entryList;
    bool m_bInitialised = false;
};

// Runs the dialog on the score's drum track. OK replaces the track and its part in one undo step
// ("Change automatic drum track pattern"); the other results change nothing and are returned for
// the caller to act on (kModifyPattern: the dialog's pattern to edit; kNewPattern).
INT_PTR RunAutoDrumTrackDialog(CScore& score, CEditTransaction& transaction, CSelectAutoDrumPtrn& dialog);

} // namespace qm
