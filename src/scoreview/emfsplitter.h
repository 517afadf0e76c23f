// CEMFSplitter: the two panes of a score window, both score views of one document. Pane number 0
// shows the scanned page images, pane number 1 the laid-out score. Stacked, the image pane is the
// upper row; side by side, the score pane is the left column. The ratio is the first pane's share
// of the splitter's extent (height when stacked, width side by side).
#pragma once

#include "framework/widgets/splitterwnd.h"

namespace qm {

class CQuavermont4View;

enum : int { kEMFSplitStacked = 0, kEMFSplitSideBySide = 1, kEMFSplitOverlay = 2 };
// What GetVisiblePanes answers.
enum : int { kEMFPanesBoth = 0, kEMFPanesImageOnly = 1, kEMFPanesScoreOnly = 2 };
// The message that asks the splitter for an image pane of WPARAM pixels.
constexpr UINT kEMFSetImagePaneExtentMessage = 0x800;

class CEMFSplitter : public CSplitterWnd
{
    DECLARE_DYNCREATE(CEMFSplitter)
public:
    CEMFSplitter() = default;

    BOOL CreateView(
        int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
    void DeleteView(int row, int col) override;
    void SetScrollStyle(DWORD) override { }
    // The Qt splitter lays the panes out itself.
    void RecalcLayout() override { }

    int GetMode() const { return m_nMode; }
    void SetMode(int nMode) { m_nMode = nMode; }
    int GetPaneCount() const;
    // The pane at row i (column i side by side), or null.
    CQuavermont4View* GetPaneByIndex(int nIndex);
    CQuavermont4View* GetImagePane();
    CQuavermont4View* GetScorePane();

    void SetRatio(float fRatio);
    float GetRatio() const;
    void ShowScorePaneOnly();
    void ShowImagePaneOnly();
    void ShowBothPanes();
    // The image pane gets the pixels, at most 95 % of the extent.
    void SetImagePaneExtent(int nPixels);
    int GetVisiblePanes() const;
    BOOL Split(int nPosition);
    LRESULT OnSetImagePaneExtent(WPARAM wParam, LPARAM lParam);

    // Rearranges the panes stacked (kEMFSplitStacked) or side by side, renumbering their ids.
    void Rearrange(int nMode);

    DECLARE_MESSAGE_MAP()

private:
    // Height when stacked, width side by side.
    int GetClientExtent() const;
    void NumberPanes();

    int m_nMode = kEMFSplitStacked;
};

} // namespace qm
