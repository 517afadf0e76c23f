// CZAVSpacingDlg ("Spacing"): the vertical spacing of one laid-out line at a time (its top offset
// and system spacing, and each staff's top, bottom and line distance), applied to the score at
// once inside one open undo group per line so the view shows every change. Values are kept as the
// page units read from the score; only what the user changed is written back, so rounding for
// display never moves a value the user did not touch.
#pragma once

#include "dialogs/emfprevnextdialog.h"
#include "framework/controls/scrolllistbox.h"

#include <QPoint>

#include <optional>
#include <vector>

namespace qm {

class CEditTransaction;
class CZAVSystem;

class CZAVSpacingDlg : public CEMFPrevNextDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 312 };
    enum : UINT {
        kListId = 1120,
        kTopDistanceEditId = 1152,
        kBottomDistanceEditId = 1153,
        kLineDistanceEditId = 1154,
        kSpacingEditId = 1155,
        kTopOffsetEditId = 1156,
        kTopDistanceSpinId = 2061,
        kBottomDistanceSpinId = 2062,
        kLineDistanceSpinId = 2063,
        kSpacingSpinId = 2064,
        kTopOffsetSpinId = 2065,
        kCopyTargetId = 1138,
        kCopyButtonId = 1028,
    };
    enum : UINT { kChangeSpacingStep = 44114 };
    enum : int { kCopyToNext = 0, kCopyToAll = 1 };

    // Distances of one staff in page units: top, bottom and line distance.
    struct TStaffSpacing
    {
        int nTop = 0;
        int nBottom = 0;
        int nLine = 0;
        bool operator==(const TStaffSpacing& other) const
        {
            return nTop == other.nTop && nBottom == other.nBottom && nLine == other.nLine;
        }
    };

    explicit CZAVSpacingDlg(CWnd* pParentWnd = nullptr);
    ~CZAVSpacingDlg() override;

    BOOL OnInitDialog() override;
    // With a cell editor open only closes it.
    void OnOK() override;
    // Undoes the changes since the last commit.
    void OnCancel() override;
    BOOL CanLeave() override;
    BOOL QueryApply() override { return CanLeave(); }
    void Reload() override;

    void OnStaffDistanceChange();
    void OnSystemDistanceChange();
    void OnCopySettings();
    void OnSpinChange(UINT nSpinId);
    // A spin control's position change as a window notification: OnSpinChange.
    void OnSpinDeltaPos(UINT nSpinId, NMHDR* pHeader, LRESULT* pResult);

    // Opens the editor of a cell of the staff list (columns 3 to 5); false for other cells.
    bool OpenCellEditor(int nRow, int nColumn);
    void CloseCellEditor();
    bool IsCellEditorOpen();
    // A press in the dialog (dialog coordinates): closes an open editor, opens the one under it.
    void OnLButtonDown(const CPoint& point);

    // Display units: millimetres in cm mode, tenths of an inch otherwise.
    // The longest length a typed value gives, in page units: 100 inches.
    static constexpr int MAX_TYPED_UNITS = 914400;
    static double ToDisplay(int nUnits, bool bMetric);
    static int ToUnits(double fDisplay, bool bMetric);
    // Half away from zero, to the given number of decimals: adding 0.5 and truncating toward zero
    // would move negative values (a raised top offset) up to a whole unit toward zero, showing
    // -2.78 mm as -2.
    static double RoundTo(double fValue, int nDecimals);

    CListBox& GetStaffList() { return m_list; }

    double m_fTopOffset = 0;
    double m_fTopDistance = 10.0;
    double m_fBottomDistance = 10.0;
    double m_fLineDistance = 10.0;
    double m_fSpacing = 0;
    int m_nCurrentRow = -1;
    int m_nCopyTarget = kCopyToAll;

protected:
    // The point of the press being handled, else the cursor.
    CPoint CursorPos() const override;

private:
    friend class CDialogFormFactory<CZAVSpacingDlg>;
    // The window from the form, its controls numbered and wired (the factory's work).
    QMQtDialog* BuildWindow();
    bool IsMetric() const;
    CZAVSystem* CurrentLine();
    void FillStaffList();
    void UpdateSpinPositions();
    void ReadControls();
    void WriteControls();
    void SetEditValue(UINT nId, double fValue, const char* pszFormat);
    // Re-applies the line from the values read at the start of the group and the user's changes.
    void ApplySpacing(bool bToEnd, bool bWriteAll);

    CScrollListBox m_list;
    CEditTransaction* m_pTransaction = nullptr;
    bool m_bInitialised = false;
    bool m_bGroupOpen = false;
    std::optional<QPoint> m_pressGlobal;
    // The page units of the line when its group began, and the display values they were shown as.
    int m_nTopOffsetUnits = 0;
    int m_nSpacingUnits = 0;
    std::vector<TStaffSpacing> m_startStaves;
    double m_fShownTopOffset = 0;
    double m_fShownSpacing = 0;
    // The current row's values when its editor opened, and how they were shown.
    TStaffSpacing m_rowUnits;
    double m_fShownTop = 0, m_fShownBottom = 0, m_fShownLine = 0;
    int m_nOpenEditor = 0;

    DECLARE_MESSAGE_MAP()
};

// The spacing dialog's window: a resize moves the cells, so an open cell editor, which would then
// stand over another cell, is closed.
class QMQtZAVSpacingDlg : public QMQtDialog
{
public:
    QMQtZAVSpacingDlg(QMQtDialogUI* pUi, QWidget* pParent, CZAVSpacingDlg* pDialog);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    CZAVSpacingDlg* m_pSpacingDlg;
};

// The UI factory the spacing dialog registers: builds its QMQtZAVSpacingDlg from the form, with
// the dialog's parent or the main window as parent.
using CZAVSpacingDlgQtDialogFactory = CDialogFormFactory<CZAVSpacingDlg>;
template <> QMQtDialog* CZAVSpacingDlgQtDialogFactory::operator()() const;

} // namespace qm
