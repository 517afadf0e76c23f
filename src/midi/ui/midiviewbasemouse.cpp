// CMidiViewBase's mouse: the cursor test over items, edges and boundaries, boundary drags, the
// rubber and zoom bands, shuttle scrubbing, automatic scrolling and the position text.
#include "editing/edittransaction.h"
#include "framework/core/cmdui.h"
#include "framework/docview/document.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/statusbarmac.h"
#include "framework/gdi/dc.h"
#include "framework/windows/cursor.h"
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midipart.h"
#include "midi/model/miditrack.h"
#include "midi/model/miditrackevent.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/jukebox/jukebox.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/ui/midimeasurerect.h"
#include "midi/ui/midirect.h"
#include "midi/ui/midisystemdialog.h"
#include "midi/ui/midiviewbase.h"
#include "scoreview/palettemanager.h"

#include <QCursor>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>

namespace qm {

namespace {

// Turns mouse input into hot items, boundary drags, selection and zoom bands, shuttle playback and
// scrolling. OnSetCursor runs CursorTest, which leaves the hot item, its zone and the boundary
// indexes in members. OnLButtonDown reads the indexes to choose what a press starts, OnMouseMove
// follows it, and OnLButtonUp applies the result and clears the drag flags. While a band or the
// shuttle runs, a timer repeats the last step so that scrolling goes on under a resting mouse. The
// indexes must survive from press to release, so no cursor test may run during a boundary drag.
constexpr UINT_PTR kAutoScrollTimer = 2;
constexpr unsigned kZoomModeBit = 0x800;
constexpr unsigned kToolModeArrow = 0x100000;

// The four sides are separate bits, so a corner is the sum of two sides (left and top 3, right and
// bottom 12), and the body is all four together.
enum : int {
    kZoneLeft = 1,
    kZoneTop = 2,
    kZoneRight = 4,
    kZoneBottom = 8,
    kZoneBody = 15,
};

// An item of a track the MIDI model made itself (the automatic drum track) cannot be edited.
bool IsEditableItem(const CMidiRect* pItem)
{
    // A null item, an event of another kind and an event without a track all count as not
    // editable, so callers may pass the hot item untested.
    auto* pEvent = pItem ? dynamic_cast<CMidiTrackEvent*>(pItem->GetEvent()) : nullptr;
    CMidiTrack* pTrack = pEvent ? pEvent->GetTrack() : nullptr;
    return pTrack && pTrack->IsEditable();
}

} // namespace

bool CMidiViewBase::IsZoomMode()
{
    return (CPaletteManager::Instance().GetMode() & kZoomModeBit) != 0;
}

void CMidiViewBase::OnZoomTool()
{
    // The mode kept while zooming is the score views' too: zoom may go on in one and off in the
    // other.
    // ToggleModeBit saves the mode before zooming and restores it after (the arrow when zoom is
    // still on then); re-showing the selected tool's cursor re-applies the tool.
    CPaletteManager& palette = CPaletteManager::Instance();
    palette.ToggleModeBit(kZoomModeBit, kToolModeArrow);
    // The palette's cursor follows the mode for the score views; this view's shows the new tool at
    // once, not at the next mouse move.
    palette.RefreshCursor(false, false, 0);
    OnSetCursor(this, HTCLIENT, 0);
    if (CDocument* pDocument = GetDocument())
        pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiViewBase::OnUpdateZoomTool(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(IsZoomMode() ? 1 : 0);
}

int CMidiViewBase::CursorForZone(int nZone)
{
    switch (nZone) {
    case 1:
    case 4:
        return IDC_SIZEWE;
    case 2:
    case 8:
        return IDC_SIZENS;
    case 3:
    case 12:
        return IDC_SIZENWSE;
    case 6:
    case 9:
        return IDC_SIZENESW;
    case 15:
        return IDC_SIZEALL;
    default:
        return IDC_ARROW;
    }
}

// The step is half the distance past the edge, cut to the scroll that remains. With a client 800
// wide, a pointer at x 830 asks for 15 pixels, or for 4 if only 4 are left; one pixel outside
// rounds to 0. The y axis is looked at only while x lies inside the data area.
CSize CMidiViewBase::GetAutoScrollDelta(CPoint p) const
{
    const CSize client = GetClientSize();
    const CPoint S = GetScrollPosition();
    const CSize limit(std::max(0, GetContentWidth() - (client.cx - m_nHHeaderOffset)),
        std::max(0, GetContentHeight() - (client.cy - m_nVHeaderOffset)));
    CSize d(0, 0);
    if (p.x <= m_nHHeaderOffset) {
        if (S.x > 0)
            d.cx = std::max((p.x - m_nHHeaderOffset) / 2, -S.x);
    } else if (p.x < client.cx) {
        if (p.y <= m_nVHeaderOffset && S.y > 0)
            d.cy = std::max((p.y - m_nVHeaderOffset) / 2, -S.y);
        else if (p.y >= client.cy && S.y < limit.cy)
            d.cy = std::min((p.y - client.cy) / 2, limit.cy - S.y);
    } else if (S.x < limit.cx) {
        d.cx = std::min((p.x - client.cx) / 2, limit.cx - S.x);
    }
    return d;
}

int CMidiViewBase::CursorTest(CPoint client)
{
    const CPoint scroll = GetScrollPosition();
    const CPoint content(client.x + scroll.x - m_nHHeaderOffset, client.y + scroll.y - m_nVHeaderOffset);
    CMidiRect* pOldHot = m_pHotItem;
    // The old highlight and the old results go before the new test, so that the early return below
    // leaves no hot item, zone or boundary behind.
    if (m_pHotItem)
        CMidiRect::Highlight(m_pHotItem, false);
    m_pPrevHotItem = m_pHotItem;
    m_pHotItem = nullptr;
    m_pHotEvent = nullptr;
    m_nHotZone = 0;
    m_nRowBoundary = m_nColumnBoundary = -1;
    const int nFirst = GetFirstRow();
    if (nFirst < 0 || nFirst >= int(m_rows.size()))
        return IDC_ARROW;
    int nCursor = IDC_ARROW;
    if (client.x > m_nHHeaderOffset && client.y > m_nVHeaderOffset) {
        m_pHotItem = FindItemAt(content);
        if (m_pHotItem) {
            m_pHotEvent = m_pHotItem->GetEvent();
            CMidiRect::Highlight(m_pHotItem, true);
            if (GetTimeBase() == 1 && IsEditableItem(m_pHotItem)) {
                // The box is relative to the item's owner; adding the owner's pixel origin makes
                // it comparable with the content point.
                CRect box = m_pHotItem->GetPixelBox(m_dXScale, m_dYScale);
                box.OffsetRect(m_pHotItem->GetOwner()->GetPixelOrigin(m_dXScale, m_dYScale));
                int zone = 0;
                if (content.x >= box.left && content.x <= box.right && content.y >= box.top
                    && content.y <= box.bottom) {
                    if (content.x <= box.left + 2)
                        zone |= kZoneLeft;
                    if (content.x >= box.right - 2)
                        zone |= kZoneRight;
                    if (content.y <= box.top + 2)
                        zone |= kZoneTop;
                    if (content.y >= box.bottom - 2)
                        zone |= kZoneBottom;
                    // Between the edges (0), or on two opposite edges at once (5 left and right,
                    // 10 top and bottom), the pointer takes the whole item. In a box from x 100 to
                    // 103, x 102 is within 2 pixels of both sides, so it gives 5 and then the
                    // body.
                    if (zone == 0 || zone == 5 || zone == 10)
                        zone = kZoneBody;
                }
                // A piece joined to an earlier or later one has no free edge on that side, so the
                // joint counts as body.
                if (m_pHotItem->GetPrevPiece() && (zone & kZoneLeft))
                    zone = kZoneBody;
                if (m_pHotItem->GetNextPiece() && (zone & kZoneRight)) {
                    zone = kZoneBody;
                } else if (zone != kZoneBody && (zone & (kZoneLeft | kZoneRight))) {
                    // A corner turns into its side, 3 into 1 or 12 into 4, so the time edges take
                    // precedence over top and bottom.
                    zone &= ~(kZoneTop | kZoneBottom);
                }
                m_nHotZone = zone;
                nCursor = CursorForZone(zone);
            }
        }
    } else {
        // With a ruler of 40 pixels, y 38 to 41 hit its lower edge, but 41 only over the header
        // column, since to the right of it that point already belongs to the data area.
        if (client.y > m_nVHeaderOffset - 3 && client.y < m_nVHeaderOffset + 2) {
            m_nRowBoundary = 0;
            nCursor = IDC_SIZENS;
        }
        if (client.x <= m_nHHeaderOffset && client.y > m_nVHeaderOffset) {
            double edge = 0;
            for (int r = nFirst; r < GetRowEnd(); ++r) {
                // Heights are summed as fractions and rounded down only for the comparison, so the
                // error does not grow from row to row. The index is 1 for the lower edge of the
                // first shown row, 0 being the ruler's; OnLButtonUp takes the 1 off again.
                edge += GetRowHeight(r) * m_dYScale;
                if (int(edge) - 3 < content.y && content.y < int(edge) + 2) {
                    m_nRowBoundary = r - nFirst + 1;
                    nCursor = IDC_SIZENS;
                    break;
                }
            }
        }
        if (client.x > m_nHHeaderOffset - 3 && client.x < m_nHHeaderOffset + 2) {
            m_nColumnBoundary = 0;
            nCursor = IDC_SIZEWE;
        }
        if (client.y <= m_nVHeaderOffset && client.x > m_nHHeaderOffset) {
            int number = 1;
            for (const auto& pRect : m_rows[size_t(nFirst)]) {
                const int e = int(pRect->right * m_dXScale);
                if (e - 3 < content.x && content.x < e + 2) {
                    m_nColumnBoundary = number;
                    nCursor = IDC_SIZEWE;
                    break;
                }
                ++number;
            }
        }
    }
    // Only a change of item costs a tip and a repaint; the old and the new item are both repainted
    // over their whole chain.
    if (m_pHotItem != pOldHot) {
        if (m_pHotItem)
            ShowToolTip(GetItemText(m_pHotItem));
        for (CMidiRect* pItem : { pOldHot, m_pHotItem }) {
            if (pItem) {
                const CRect area = UnitsRectToClient(pItem->GetChainBounds());
                InvalidateRect(&area, FALSE);
            }
        }
    }
    return nCursor;
}

// Asks for the live pointer position, because the timer needs it when no mouse message has come.
CPoint CMidiViewBase::GetMouseClientPoint() const
{
    QWidget* pViewport = m_pScrollArea ? m_pScrollArea->viewport() : nullptr;
    return pViewport ? CPoint(pViewport->mapFromGlobal(QCursor::pos())) : m_lastMouse;
}

void CMidiViewBase::ShowToolTip(const CString& strText)
{
    QWidget* pViewport = m_pScrollArea ? m_pScrollArea->viewport() : nullptr;
    if (pViewport && !strText.IsEmpty())
        QToolTip::showText(pViewport->mapToGlobal(QPoint(m_lastMouse.x, m_lastMouse.y)),
            QString::fromUtf8(strText.GetString()), pViewport);
}

void CMidiViewBase::SetCursorById(int nCursorId)
{
    QWidget* pViewport = m_pScrollArea ? m_pScrollArea->viewport() : nullptr;
    // The cached cursor: making it again would delete the one others were given for this id.
    if (CCursor* pCursor = pViewport ? LoadCursor(nullptr, UINT(nCursorId)) : nullptr)
        pCursor->SetCursor(pViewport);
}

BOOL CMidiViewBase::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (nHitTest != HTCLIENT)
        return CMidiScrView::OnSetCursor(pWnd, nHitTest, message);
    // CursorTest would reset the boundary indexes that the running drag depends on, so it must not
    // run now.
    if (m_bBoundaryDrag)
        return TRUE;
    if (IsZoomMode()) {
        if (m_pHotItem)
            CMidiRect::Highlight(m_pHotItem, false);
        m_pHotItem = nullptr;
        m_pHotEvent = nullptr;
        m_nHotZone = 0;
        // The zoom tool shows the palette's cursor, as in the score views.
        const UINT nPaletteCursor = CPaletteManager::Instance().GetShownCursorId();
        SetCursorById(nPaletteCursor != 0 ? int(nPaletteCursor) : int(IDC_CROSS));
        return TRUE;
    }
    SetCursorById(CursorTest(GetMouseClientPoint()));
    return TRUE;
}

void CMidiViewBase::ShuttleStart(int nTick)
{
    CMidi* pMidi = GetMidi();
    // The jukebox holds the sequencer while it plays.
    if (!pMidi || CJukebox::IsPlaying())
        return;
    if (!pMidi->IsScrubPlaying()) {
        pMidi->StopAndResetInstruments();
        pMidi->StartScrubPlayback();
    }
    if (CMidiSequencer* pSequencer = pMidi->FindSequencer())
        pSequencer->GoToTime(nTick);
}

void CMidiViewBase::ShuttleScrub(int nTick)
{
    CMidi* pMidi = GetMidi();
    if (pMidi && pMidi->IsScrubPlaying()) {
        if (CMidiSequencer* pSequencer = pMidi->FindSequencer())
            pSequencer->ScrubTo(nTick);
    }
}

void CMidiViewBase::ShuttleStop()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi || !pMidi->IsScrubPlaying())
        return;
    CMidiSequencer* pSequencer = pMidi->FindSequencer();
    // The position is read before playback stops and set again after it, on a sequencer looked up
    // afresh instead of the earlier pointer. Without a sequencer the tick is 0.
    const int nTick = pSequencer ? pSequencer->GetPartPosition() : 0;
    pMidi->StopAndResetInstruments();
    if ((pSequencer = pMidi->FindSequencer()) != nullptr)
        pSequencer->GoToTime(nTick);
}

// The first match decides what the press starts: a band in zoom mode, a boundary drag, the
// shuttle, or a selection band in time base 1. The boundary indexes are those the last CursorTest
// left. A press that matches none sets no flag, and OnLButtonUp takes it as a click.
void CMidiViewBase::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_dragStart = m_dragCurrent = point;
    const bool bInData = point.x > m_nHHeaderOffset && point.y > m_nVHeaderOffset;
    if (IsZoomMode()) {
        if (bInData) {
            m_bFirstMove = m_bBand = true;
            SetCapture();
        }
    } else if (m_nRowBoundary >= 0 || m_nColumnBoundary >= 0) {
        // On a row's edge at the header column's edge both apply: the row wins, and the drag,
        // its feedback and its release then see only the row.
        if (m_nRowBoundary >= 0)
            m_nColumnBoundary = -1;
        m_bBoundaryDrag = m_bFirstMove = true;
        SetCapture();
    } else if (IsShuttleOn() && point.x > m_nHHeaderOffset) {
        if (GetMidi() && !CJukebox::IsPlaying()) {
            ShuttleStart(std::max(0, ClientToUnits(point).x));
            m_bShuttleDrag = true;
            SetCapture();
        }
    } else if (bInData && GetTimeBase() == 1) {
        m_bFirstMove = m_bBand = true;
        SetCapture();
    }
    CMidiScrView::OnLButtonDown(nFlags, point);
    // Boundary drags run without the timer; bands and the shuttle need it to go on scrolling while
    // the mouse rests.
    if (IsDragging() && m_nRowBoundary < 0 && m_nColumnBoundary < 0)
        SetTimer(kAutoScrollTimer, 0);
}

void CMidiViewBase::ShowPosition(CPoint client)
{
    if (!m_pPart)
        return;
    CFrameWnd* pFrame = GetParentFrame();
    CStatusBarMac* pBar = pFrame ? pFrame->GetStatusBarIfCreated() : nullptr;
    if (!pBar)
        return;
    const int nTick = std::max(0, ClientToUnits(client).x);
    pBar->SetPaneText(2, m_pPart->FormatTime(nTick), TRUE);
}

void CMidiViewBase::OnMouseMove(UINT nFlags, CPoint point)
{
    Invalidate(FALSE);
    // The raw point is kept before the scroll corrections below change it; DrawDragFeedback and
    // ShowToolTip work from it.
    m_lastMouse = point;
    ShowPosition(point);
    if (m_bBoundaryDrag || m_bBand) {
        const CSize d = GetAutoScrollDelta(point);
        // Measure and row edges scroll with the content, so the scroll step is taken off; the
        // ruler and header edges, index 0, stand still and use the raw point.
        if (m_bBoundaryDrag && (m_nRowBoundary > 0 || m_nColumnBoundary > 0)) {
            point.x -= d.cx;
            point.y -= d.cy;
        } else if (m_bBand && (d.cx || d.cy)) {
            // The band's start moves with the scroll here, once per scroll, so the feedback
            // painted next needs no correction for it.
            const CPoint scroll = GetScrollPosition();
            SetScroll(CPoint(scroll.x + d.cx, scroll.y + d.cy));
            m_dragStart.x -= d.cx;
            m_dragStart.y -= d.cy;
        }
        m_bFirstMove = false;
        m_dragCurrent = point;
    }
    if (m_bShuttleDrag) {
        const CSize d = GetAutoScrollDelta(point);
        // After the scroll the point moves back by the same step, so the tick is the one under the
        // pointer before it: 15 pixels more scroll and x 830 turned into 815 give the same content
        // position.
        if (d.cx || d.cy) {
            const CPoint scroll = GetScrollPosition();
            SetScroll(CPoint(scroll.x + d.cx, scroll.y + d.cy));
            point.x -= d.cx;
            point.y -= d.cy;
        }
        ShuttleScrub(std::max(0, ClientToUnits(point).x));
    }
    CMidiScrView::OnMouseMove(nFlags, point);
}

void CMidiViewBase::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAutoScrollTimer) {
        CMidiScrView::OnTimer(nIDEvent);
        return;
    }
    // A mouse held still sends no messages, so its move is repeated here for as long as there is
    // something to scroll. Event drags use the same timer id and are served too.
    const CPoint point = GetMouseClientPoint();
    const CSize d = GetAutoScrollDelta(point);
    if (d.cx || d.cy)
        OnMouseMove(0, point);
}

void CMidiViewBase::ZoomStep(CPoint point, double dFactor)
{
    const CSize client = GetClientSize();
    double sx = m_dXScale * dFactor;
    double sy = m_dYScale * dFactor;
    // The ruler is tested first, so in the corner only x changes. On the axis that keeps its scale
    // the point goes to the middle of the data area: with a ruler of 40 and a client height of
    // 640, y becomes 340.
    if (point.y <= m_nVHeaderOffset) {
        sy = m_dYScale;
        point.y = m_nVHeaderOffset + (client.cy - m_nVHeaderOffset) / 2;
    } else if (point.x <= m_nHHeaderOffset) {
        sx = m_dXScale;
        point.x = m_nHHeaderOffset + (client.cx - m_nHHeaderOffset) / 2;
    }
    ZoomAt(sx, sy, point);
}

void CMidiViewBase::OnLButtonUp(UINT nFlags, CPoint point)
{
    KillTimer(kAutoScrollTimer);
    double sx = m_dXScale;
    double sy = m_dYScale;
    CRect band(m_dragStart.x, m_dragStart.y, m_dragCurrent.x, m_dragCurrent.y);
    band.NormalizeRect();
    const bool bZoom = IsZoomMode();
    // A selection band counts at any size, even as a mere click; a zoom band has to be more than 5
    // pixels both ways.
    const bool bBandCounts = m_bBand && (!bZoom || (band.Width() > 5 && band.Height() > 5));
    const bool bValidRow = GetFirstRow() >= 0 && GetFirstRow() < int(m_rows.size());
    if ((m_bBoundaryDrag && bValidRow) || bBandCounts) {
        const CPoint d(point.x - m_dragStart.x, point.y - m_dragStart.y);
        if (m_bBand && bZoom) {
            const CRect units = ClientRectToUnits(band);
            const CSize client = GetClientSize();
            // Makes the band fill the data area: 740 pixels over a band of 1480 ticks give a scale
            // of 0.5. The lower limit of 1 prevents a division by zero.
            const double newX = double(client.cx - m_nHHeaderOffset) / std::max(1, units.Width());
            const double newY = double(client.cy - m_nVHeaderOffset) / std::max(1, units.Height());
            ZoomAt(newX, newY, band.CenterPoint());
        } else if (m_bBand) {
            if (GetTimeBase() == 1) {
                SelectInRect(band);
                if (CDocument* pDocument = GetDocument())
                    pDocument->UpdateAllViews(nullptr, kMidiHintSelection, nullptr);
            }
        } else if (m_nRowBoundary == 0) {
            SetRulerHeight(m_nVHeaderOffset + d.y);
            Invalidate(FALSE);
            // Clearing the flag skips SetScales below, since this drag has changed neither scale.
            m_bBoundaryDrag = false;
        } else if (m_nColumnBoundary == 0) {
            SetHeaderWidth(m_nHHeaderOffset + d.x);
            Invalidate(FALSE);
            m_bBoundaryDrag = false;
        } else if (m_nColumnBoundary > 0) {
            const auto& row = m_rows[size_t(GetFirstRow())];
            if (m_nColumnBoundary <= int(row.size())) {
                // The scale is chosen so that the dragged edge lands where it was dropped: an edge
                // at tick 1920 and scale 0.25 stands at 480 pixels, and a drag of 96 gives 576 /
                // 1920 = 0.3. An edge at tick 0 cannot set a scale.
                const CMidiMeasureRect& M = *row[size_t(m_nColumnBoundary - 1)];
                if (M.right > 0)
                    sx = double(int(M.right * m_dXScale) + d.x) / M.right;
            }
        } else if (m_nRowBoundary > 0) {
            const int r = GetFirstRow() + m_nRowBoundary - 1;
            // SetRowHeight changes m_dYScale itself. The result is taken over into sy and the old
            // value put back, so that SetScales below makes the change from the old scale. A drag
            // of 10 pixels at scale 0.25 adds 40 units to the row.
            const double old = m_dYScale;
            SetRowHeight(r, GetRowHeight(r) + int(d.y / m_dYScale));
            sy = m_dYScale;
            m_dYScale = old;
        }
        if (m_bBoundaryDrag)
            SetScales(sx, sy);
    } else if (!m_bBand && !m_bBoundaryDrag) {
        if (bZoom) {
            ZoomStep(point, 1.5);
        } else if (m_bShuttleDrag) {
            ShuttleStop();
            m_bShuttleDrag = false;
        } else {
            // A press that started nothing ends here, such as one in the ruler. In time base 1 a
            // click in the data area usually arrives as an empty band and goes through
            // SelectInRect instead.
            SetResumeTick(std::max(0, ClientToUnits(point).x));
            if (CMidi* pMidi = GetMidi())
                pMidi->RangeDeselectAll(true);
            if (CDocument* pDocument = GetDocument())
                pDocument->UpdateAllViews(nullptr, kMidiHintSelection, nullptr);
        }
    } else if (bZoom && m_bBand) {
        ZoomStep(point, 1.5); // a band of 5 pixels or less is a click
    }
    m_bBand = false;
    m_bBoundaryDrag = false;
    m_bShuttleDrag = false;
    ReleaseCapture();
    CMidiScrView::OnLButtonUp(nFlags, point);
}

void CMidiViewBase::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (IsZoomMode()) {
        // The inverse of the left click's factor, so a right click takes back one such step.
        ZoomStep(point, 1 / 1.5);
        return;
    }
    CMidiScrView::OnRButtonUp(nFlags, point);
}

void CMidiViewBase::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (IsZoomMode() || IsDragging())
        return;
    if (point.y < m_nVHeaderOffset && point.x < m_nHHeaderOffset) {
        OnGlobalSettings();
        return;
    }
    // A program change lives in the ruler and every other item below it, so the hot item opens
    // its editor only where it is drawn.
    if (GetTimeBase() == 1 && point.x >= m_nHHeaderOffset && IsEditableItem(m_pHotItem)) {
        const bool bInRuler = point.y < m_nVHeaderOffset;
        if (bInRuler == (dynamic_cast<CMidiPChRect*>(m_pHotItem) != nullptr)) {
            // The static cast is enough because IsEditableItem has already found a CMidiTrackEvent
            // behind the item.
            EditEvent(static_cast<CMidiTrackEvent*>(m_pHotItem->GetEvent()), this, nullptr, true);
            return;
        }
    }
    // Only the ruler right of the header column opens a measure's properties, in notated times.
    if (GetTimeBase() == 0 || point.y >= m_nVHeaderOffset || point.x < m_nHHeaderOffset) {
        CMidiScrView::OnLButtonDblClk(nFlags, point);
        return;
    }
    const int nFirstRow = GetFirstRow();
    if (nFirstRow < 0 || nFirstRow >= int(m_rows.size()))
        return;
    const int x = point.x + GetScrollPosition().x - m_nHHeaderOffset;
    for (const auto& pRect : m_rows[size_t(nFirstRow)]) {
        // The left edge belongs to the measure and the right edge does not, so neighbours never
        // both match: 0 to 1920 ticks at scale 0.25 cover pixels 0 to 479.
        if (x >= int(pRect->left * m_dXScale) && x < int(pRect->right * m_dXScale)) {
            if (CMidiSystem* pSystem = pRect->GetSystem())
                EditSystemProperties(pSystem);
            return;
        }
    }
}

void CMidiViewBase::EditSystemProperties(CMidiSystem* pSystem)
{
    CMidi* pMidi = GetMidi();
    if (!pSystem || !pMidi)
        return;
    CMidiSystemDialog dialog(pSystem, this);
    if (dialog.DoModal() != IDOK)
        return;
    CMidiMeasure* pOwnMeasure = GetRowMeasure(pSystem, -1);
    CEditTransaction* pTransaction = pMidi->GetEditContext();
    // The dialog's settings and the program changes share one group, so one undo takes back both;
    // a cancelled dialog opens none.
    if (pTransaction)
        pTransaction->BeginGroup(kChangeSystemGroupId);
    ApplyTempoAndSignatures(dialog, *pSystem, pOwnMeasure ? pOwnMeasure->GetTrack() : nullptr, pTransaction);
    if (CMidiPart* pPart = GetPart())
        pPart->ApplyProgramChanges(pTransaction);
    if (pTransaction)
        pTransaction->EndGroup();
    if (CMidiPart* pPart = pSystem->GetPart())
        pPart->ReformatScorePart();
    if (CDocument* pDocument = GetDocument())
        pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiViewBase::DrawDragFeedback(CDC* pDC)
{
    if (!m_bBoundaryDrag && !m_bBand)
        return;
    const CSize d = GetAutoScrollDelta(m_lastMouse);
    const CSize client = GetClientSize();
    const bool bBoundary = m_nRowBoundary >= 0 || m_nColumnBoundary >= 0;
    // A band is kept out of the ruler and the header column; a boundary line runs across them, so
    // it is not clipped.
    if (!bBoundary)
        pDC->IntersectClipRect(m_nHHeaderOffset, m_nVHeaderOffset, client.cx, client.cy);
    CPen grey(PS_SOLID, 0, RGB(128, 128, 128));
    CPen* pOld = pDC->SelectObject(&grey);
    if (m_bBand) {
        const CRect rect(m_dragStart.x, m_dragStart.y, m_lastMouse.x - d.cx, m_lastMouse.y - d.cy);
        CRect normal(rect);
        normal.NormalizeRect();
        pDC->DrawSelectionRect(&normal);
    } else if (m_nColumnBoundary >= 0) {
        // As in OnMouseMove, a measure's edge has the scroll step taken off and the header
        // column's edge does not.
        const int x = m_lastMouse.x - (m_nColumnBoundary > 0 ? d.cx : 0);
        pDC->MoveTo(x, 0);
        pDC->LineTo(x, client.cy);
    } else if (m_nRowBoundary >= 0) {
        const int y = m_lastMouse.y - (m_nRowBoundary > 0 ? d.cy : 0);
        pDC->MoveTo(0, y);
        pDC->LineTo(client.cx, y);
    }
    // The old pen goes back before grey is destroyed at the end of the function, since GDI objects
    // must not be deleted while selected.
    pDC->SelectObject(pOld);
    if (!bBoundary)
        pDC->SelectClipRgn(nullptr);
}

} // namespace qm
