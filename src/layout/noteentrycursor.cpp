/*
 * Draws or erases one ghost head at a stored pointer position. Show and Hide wrap the drawing in a
 * paint pass of their own, while DrawAtCurrent and DrawAtPrevious draw without opening one; all
 * four end in DrawAt. Erasing relies on the second drawing repeating the first exactly, so the
 * staff arguments must match as well as the point.
 */
#include "layout/noteentrycursor.h"

#include "framework/gdi/dc.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "score/model/measure.h"

#include <algorithm>

namespace qm {

namespace {

constexpr COLORREF kGhostGrey = 0x808080;

} // namespace

void CNoteEntryCursor::Show(CDC* pDC, int nStaffLeft, CZAVStaff* pStaff, bool bTablature)
{
    DrawInPass(pDC, true, nStaffLeft, pStaff, bTablature);
}

void CNoteEntryCursor::Hide(CDC* pDC, int nStaffLeft, CZAVStaff* pStaff, bool bTablature)
{
    DrawInPass(pDC, false, nStaffLeft, pStaff, bTablature);
}

void CNoteEntryCursor::DrawInPass(CDC* pDC, bool bCurrent, int nStaffLeft, CZAVStaff* pStaff, bool bTablature)
{
    if (!m_pPainter)
        return;
    m_pPainter->BeginPaint(pDC, false, false);
    if (bCurrent)
        DrawAtCurrent(nStaffLeft, pStaff, bTablature);
    else
        DrawAtPrevious(nStaffLeft, pStaff, bTablature);
    m_pPainter->EndPaint();
}

void CNoteEntryCursor::DrawAtCurrent(int nStaffLeft, CZAVStaff* pStaff, bool bTablature)
{
    DrawAt(m_currentDevice, m_currentPage, m_nCurrentSkip, true, nStaffLeft, pStaff, bTablature);
}

void CNoteEntryCursor::DrawAtPrevious(int nStaffLeft, CZAVStaff* pStaff, bool bTablature)
{
    DrawAt(m_previousDevice, m_previousPage, m_nPreviousSkip, false, nStaffLeft, pStaff, bTablature);
}

void CNoteEntryCursor::DrawAt(const CPoint& device, const CPoint& page, int& nSkip, bool bCurrent,
    int nStaffLeft, CZAVStaff* pStaff, bool bTablature)
{
    if (!m_bShown || !m_pPainter)
        return;
    CScorePainter& painter = *m_pPainter;
    painter.SetStaff(pStaff);
    painter.SyncStaffOrigin();
    const int p
        = bTablature ? painter.YToStaffLine(device.y) : painter.YToStaffPosition(device.y, false, 0x80000);
    // Stored before the skip and range tests, so GetPosition follows the pointer even where no
    // head is drawn; erasing leaves it alone.
    if (bCurrent)
        m_nPosition = p;
    const CStaffLayout* pLayout = painter.GetCurrentStaffLayout();
    const int g = bTablature ? 0 : 11;
    const int nBottom = (pLayout ? pLayout->bottomPosition : 0x8000) | 0x80000;
    const int nTop = (pLayout ? pLayout->topPosition : 0x8008) | 0x80000;
    // A positive skip count suppresses that many drawings; the previous point starts at 1, which
    // drops the first erase, when no head exists yet. Without a layout, normal notation accepts
    // 0x87FF5 to 0x88013, eleven positions beyond either end.
    if (nSkip > 0 || p < nBottom - g || p > nTop + g) {
        nSkip = std::max(0, nSkip - 1);
        return;
    }
    painter.PushRasterMode(R2_XORPEN);
    painter.PushBrush(kGhostGrey);
    painter.PushPen(kGhostGrey, 0, 0);
    const int x = page.x - nStaffLeft;
    if (!bTablature) {
        CMeasure* pMeasure = nullptr;
        int l = 0x8000;
        int m = 0x8000;
        if (pStaff && pStaff->MeasureAtX(page.x, &pMeasure, nullptr, false) && pMeasure) {
            // Five lines with l at 0x8000 give m = 0x8000 + 2 * 4 = 0x8008; without a measure both
            // stay at 0x8000.
            l = (pMeasure->GetBottomLineFine() >> 8) & 0xFFFF;
            m = l + 2 * (pMeasure->GetLineCount() - 1);
        }
        painter.DrawLedgerLines(x, p & 0xFFFF, p & 0xFFFF, l, l, 0, l, m);
    }
    painter.DrawEntryHead(x, p);
    painter.PopPen(1);
    painter.PopBrush(1);
    painter.PopRasterMode(1);
}

} // namespace qm
