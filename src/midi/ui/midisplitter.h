// CMidiSplitter: the piano roll frame's splitter. The upper pane (the template's view) is always
// there; splitting adds the controller lanes below, which at once show the upper pane's part and
// track at its scale and scroll position. Removing the split always removes the lower pane, and
// resizing keeps the panes' share of the height. The split box above the upper pane's vertical
// scroll bar splits: a double click halves the frame, a drag splits where it is let go; the bar
// dragged to either edge removes the split.
#pragma once

#include "framework/widgets/splitterwnd.h"

#include <QPointer>

#include <memory>

class QWidget;

namespace qm {

class CMidiSplitter : public CSplitterWnd
{
public:
    CMidiSplitter();

    void SetRowViewClass(int nRow, const CRuntimeClass* pViewClass);
    const CRuntimeClass* GetRowViewClass(int nRow) const;
    bool HasSharedHScroll() const { return m_bSharedHScroll; }
    bool HasSharedVScroll() const { return m_bSharedVScroll; }

    BOOL CreateView(
        int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
    void SetScrollStyle(DWORD dwStyle) override;
    // The upper pane stays: any row asked for deletes the lower one.
    void DeleteRow(int row) override;
    void OnSize(UINT nType, int cx, int cy) override;

    // The lower row's height that keeps the rows' share when the inside height (less the gap)
    // becomes nInside, with current heights h0, h1 and minimum heights m0, m1.
    static int LowerRowHeight(int h0, int h1, int m0, int m1, int nInside);

    // The split box; shown while the frame is not split.
    QWidget* GetSplitBox() const { return m_pSplitBox; }
    // The split the box makes when let go at the splitter's y: the upper pane's height, or 0 for
    // none (too near either edge for both panes to keep their minimum height).
    int SplitPositionAt(int y) const;

private:
    void AttachSplitBox(CWnd* pUpperPane);
    void ShowSplitBox();

    QPointer<QWidget> m_pSplitBox;
    // Gone with the splitter: a task posted by the bar's drag finds out by it.
    std::shared_ptr<const int> m_pAlive = std::make_shared<const int>(0);
    const CRuntimeClass* m_rowClasses[2] = { nullptr, nullptr };
    bool m_bSharedHScroll = false;
    bool m_bSharedVScroll = false;
};

} // namespace qm
