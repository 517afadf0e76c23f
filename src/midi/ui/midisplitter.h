// CMidiSplitter: the piano roll frame's splitter. The upper pane (the template's view) is always
// there; splitting adds the controller lanes below, which at once show the upper pane's part and
// track at its scale and scroll position. Removing the split always removes the lower pane, and
// resizing keeps the panes' share of the height.
#pragma once

#include "framework/widgets/splitterwnd.h"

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

private:
    const CRuntimeClass* m_rowClasses[2] = { nullptr, nullptr };
    bool m_bSharedHScroll = false;
    bool m_bSharedVScroll = false;
};

} // namespace qm
