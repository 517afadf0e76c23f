// CEMFPrevNextDialog: the base of the dialogs that edit the score's structure one place at a time
// (a part, a page, a laid-out line) while the score view stays visible behind them. It binds the
// dialog to the view's score context, gives the six navigation buttons, asks before leaving a
// place whose changes are not applied, and places editor controls over the cells of a list whose
// rows are tab-separated columns.
#pragma once

#include "framework/controls/scrolllistbox.h"
#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "framework/windows/dialog.h"

#include <QPointer>

#include <functional>
#include <memory>

class QPixmap;
class QWidget;

namespace qm {

class CListBox;
class CQuavermont4View;
class CScoreContext;

// A cell of a tab-separated list: its column and its row.
struct TListCell
{
    int nColumn = 0;
    int nRow = 0;
};

class CEMFDialog : public CDialog
{
    Q_OBJECT
public:
    explicit CEMFDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr)
        : CDialog(nIDTemplate, pParentWnd)
    {
    }
};

class CEMFPrevNextDialog : public CEMFDialog
{
    Q_OBJECT
public:
    // Control ids of the navigation buttons: the top row counts left to right, the bottom row
    // right to left.
    enum : UINT {
        kPrevPartId = 1029,
        kPrevPageId = 1030,
        kPrevLineId = 1031,
        kNextLineId = 1032,
        kNextPageId = 1033,
        kNextPartId = 1034,
    };
    // The remembered answer of the apply question: 0 ask, 1 apply, 2 discard.
    enum : DWORD { kApplyAnswerSetting = 769 };

    CEMFPrevNextDialog(UINT nIDTemplate, CWnd* pParentWnd);
    ~CEMFPrevNextDialog() override;

    void SetScoreContext(CScoreContext* pContext) { m_pContext = pContext; }
    CScoreContext* GetScoreContext() const { return m_pContext; }
    // The navigation buttons' widget, for the subclass's form to adopt. A new one is built when the
    // window that adopted the last one is gone.
    QWidget* GetNavWidget();

    BOOL OnInitDialog() override;

    // --- Cell editing ------------------------------------------------------------------------------
    // Places the editor control with the id over the rectangle (dialog coordinates) and focuses it.
    virtual void BeginCellEdit(CWnd* pTarget, UINT nId, const CRect& rect);
    // Rewrites the cell's row from GetCellText and hides the editor control.
    virtual void EndCellEdit(CListBox* pList, UINT nId, const TListCell& cell);
    // The row's text, cells separated by tabs.
    virtual CString GetCellText(int nRow);
    // The cell of the list's selected row: the column under the cursor (by mouse) or the cell's
    // column; the rectangle in dialog coordinates. Answers the column.
    int GetCellRect(CListBox* pList, TListCell& cell, CRect& rect, bool bByMouse);
    // The row under a point of the dialog becomes the list's selection and the cell under the cursor
    // is found; the row, or -1 when the point is on no row.
    int SelectCellAtPoint(CListBox& list, CPoint point, TListCell& cell);
    // The legend picture of the visibility check boxes (a compiled-in SVG) at its own size.
    static QPixmap VisibilityLegend(const char* pszPath);
    // The staff lists draw their own rows: tab-separated cells under the header labels, greyed
    // rows and columns, on the dialog's face colour.
    enum : UINT {
        kStructureListFlags = SLB_ITEM_COLORS_WIN | SLB_ELIDE_TEXT | SLB_NO_REPAINT,
        kSystemListFlags = kStructureListFlags | SLB_DISABLED_ITEMS_NOT_SELECTED,
        kSpacingListFlags = kSystemListFlags,
        kRelinkListFlags = SLB_ELIDE_TEXT | SLB_NO_REPAINT,
    };
    static void PrepareStructureList(CScrollListBox& list, UINT nFlags);

    // --- Navigation --------------------------------------------------------------------------------
    virtual void OnPrevPart();
    virtual void OnPrevPage();
    virtual void OnPrevSystem();
    virtual void OnNextSystem();
    virtual void OnNextPage();
    virtual void OnNextPart();
    // May the dialog leave the current place?
    virtual BOOL CanLeave();
    // The apply question before leaving a place with changes: false keeps the place.
    virtual BOOL QueryApply();
    // Refills the dialog for the context's current place.
    virtual void Reload();
    // Applies the pending changes to the score.
    virtual void Apply();

    void UpdateNavButtons(bool bQuery);
    // Refreshes the context's layout and repaints the score panes.
    void RefreshViews();

    int m_bModified = 0;

protected:
    // Where the cursor is, in screen coordinates.
    virtual CPoint CursorPos() const;

private:
    void Navigate(void (CScoreContext::*pMove)());
    void BuildNavWidget();

    CScoreContext* m_pContext = nullptr;
    QPointer<QWidget> m_pNavWidget;

    DECLARE_MESSAGE_MAP()
};

// Runs a score-structure dialog from a score view: the score pane of the view's splitter opens it
// with the current line highlighted (and the staff distances marked for the spacing dialog),
// clears the marks afterwards and updates the document's views. The dialog is made by the
// factory once the pane is chosen; `after` sees the dialog and its result. Answers the result,
// -1 when the view has no score context.
INT_PTR RunScoreStructureDialog(CQuavermont4View& view,
    const std::function<std::unique_ptr<CEMFPrevNextDialog>()>& make, bool bSpacing,
    const std::function<void(CEMFPrevNextDialog&, INT_PTR)>& after = {});

} // namespace qm
