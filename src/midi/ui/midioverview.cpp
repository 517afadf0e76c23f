/*
 * Shows a part as a stack of rows, one per track shown, with each note as a bar placed by time
 * across and by pitch within its row. RebuildLayout refreshes the tracks' key ranges before the
 * base class lays out the view; FillMeasureRect turns a range into a pitch window, keeps it in
 * m_windows and builds the bars. Dragging goes the other way: the cursor test leaves a hot zone,
 * OnLButtonDown turns it into a kind of drag, and OnMouseMove uses the kept window to find the key
 * under the pointer. Dragging, cutting, erasing and pasting need a time base of 1.
 */
#include "midi/ui/midioverview.h"

#include "editing/edittransaction.h"
#include "framework/core/cmdui.h"
#include "framework/docview/document.h"
#include "framework/gdi/dc.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cursor.h"
#include "midi/model/midi.h"
#include "midi/model/midiclipboard.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midimeasurerect.h"
#include "midi/ui/midirect.h"
#include "midi/ui/miditrackdialog.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"
#include "shell/taskdlg.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

IMPLEMENT_DYNCREATE(CMidiOverView, CMidiViewBase)

namespace {

constexpr UINT kOverShowTrack0Id = 32940;
constexpr UINT kOverNextPartId = 32808;
constexpr UINT kOverPrevPartId = 32807;
constexpr UINT kOverSelectAllId = 57642;
constexpr UINT kOverDeleteTrackId = 22460;
constexpr int kOverChangeStart = 44152;
constexpr int kOverChangeDuration = 44153;
constexpr int kOverMoveNote = 44154;
constexpr int kOverHorizontalWheelSteps = 20;

} // namespace

CMidiOverView::CMidiOverView()
{
    m_dXScale = 0.25;
    m_crBackground = RGB(255, 255, 255);
    m_nMaxLabelPoints = 100;
}

// Widens a key range to whole octaves plus a margin of two keys at either end. Keys 60 to 67 give
// 58 to 74, a span of 16; keys 41 to 67 give 34 to 74, a span of 40.
CMidiOverView::TPitchWindow CMidiOverView::PitchWindow(int nLowestKey, int nHighestKey)
{
    TPitchWindow window;
    window.nLow = nLowestKey / 12 * 12 - 2;
    window.nHigh = nHighestKey / 12 * 12 + 14;
    int span = window.nHigh - window.nLow;
    // An inverted range gets here: 127 to 0 gives 118 to 14, a span of -104. Taking 12 instead
    // keeps the scale positive and the division valid.
    if (span < 1)
        span = 12;
    window.dScale = double(kRowUnits) / span;
    return window;
}

// The vertical band of a key in row units, counted down from the row's top. It reaches one key
// above and one below the key's own line: in a window of 58 to 74, key 60 covers 1/16 to 3/16 of
// the row above its bottom. Left and right stay 0 for the caller to fill in.
CRect CMidiOverView::NoteBand(const TPitchWindow& window, int nKey)
{
    int top = kRowUnits - int((nKey - window.nLow + 1) * window.dScale);
    int bottom = kRowUnits - int((nKey - window.nLow - 1) * window.dScale);
    // A band under 6 units would be hard to see or hit, so it grows by 3 each way and is then
    // shifted back into the row with its height kept. A top of -2 becomes 0 and the bottom moves
    // down by 2.
    if (bottom - top < 6) {
        top -= 3;
        bottom += 3;
        if (top < 0) {
            bottom -= top;
            top = 0;
        }
        if (bottom > kRowUnits) {
            top -= bottom - kRowUnits;
            bottom = kRowUnits;
        }
    }
    return CRect(0, top, 0, bottom);
}

int CMidiOverView::GetRowEnd()
{
    return m_pPart ? m_pPart->GetTrackCount() : 0;
}

CMidiMeasure* CMidiOverView::GetRowMeasure(CMidiSystem* pSystem, int nRow)
{
    if (!pSystem || !m_pPart || nRow < 0 || nRow >= m_pPart->GetTrackCount())
        return nullptr;
    return pSystem->GetTrackMeasure(m_pPart->GetTrack(nRow));
}

CString CMidiOverView::GetItemText(CMidiRect* pItem)
{
    auto* pEvent = pItem ? dynamic_cast<CMidiTrackEvent*>(pItem->GetEvent()) : nullptr;
    return pEvent ? pEvent->GetInfoText() : CString();
}

// --- Layout ----------------------------------------------------------------------------------------

void CMidiOverView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (GetPart())
        CMidiViewBase::OnUpdate(pSender, lHint, pHint);
}

void CMidiOverView::RebuildLayout()
{
    if (!m_pPart) {
        // The hot items belong to the cells in m_rows, so these pointers must not outlive them.
        m_pHotItem = m_pPrevHotItem = nullptr;
        m_rows.clear();
        return;
    }
    // Both steps must precede the base layout: FillMeasureRect takes its pitch window from the key
    // ranges and adds no items for a row beyond the size of m_windows.
    const int nEnd = GetRowEnd();
    for (int r = GetFirstRow(); r < nEnd; ++r)
        m_pPart->GetTrack(r)->UpdateKeyRange();
    m_windows.resize(size_t(std::max(0, nEnd)));
    CMidiViewBase::RebuildLayout();
}

void CMidiOverView::FillMeasureRect(CMidiMeasureRect* pRect, CMidiMeasure* pMeasure, int nRow)
{
    pRect->RemoveAllItems();
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!pSystem || nRow < 0 || nRow >= int(m_windows.size()))
        return;
    // How far the cell starts after its system. It is taken off each note's time to place the bar
    // from the cell's left edge: with a equal to 240, a note at 300 gets left 60.
    const int a = int(pRect->left - pSystem->GetStartTime());
    const int L = int(pSystem->GetMeasureLength());
    CMidiTrack* pTrack = pMeasure->GetTrack();
    const TPitchWindow window = PitchWindow(pTrack->GetLowestKey(), pTrack->GetHighestKey());
    // Kept for KeyAtPointer, which must turn a height back into a key with the same window the
    // bars were drawn with. The window comes from the whole track, so each measure of the row
    // stores the same one.
    m_windows[size_t(nRow)] = window;
    const int nTimeBase = GetTimeBase();
    for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        if (!pNote || pEvent->GetStatusByte() != MIDI_NOTE_ON || !pEvent->IsValid(nTimeBase))
            continue;
        const int p = pNote->GetTimeOf(nTimeBase) - a;
        const int d = pNote->GetDurationOf(nTimeBase);
        if (p < 0)
            continue;
        // Leaving the loop here relies on the measure's events being in time order. The right edge
        // set below is not cut at the measure's end, so a long note's bar may reach past it.
        if (p >= L)
            break;
        // A note without length shows nothing; the notes after it still do, rather than the
        // whole rest of the measure vanishing behind it.
        if (d <= 0)
            continue;
        CRect box = NoteBand(window, pNote->GetKey());
        box.left = p;
        box.right = p + d;
        auto* pItem = new CMidiRect(box, pNote);
        if (CMidiInstrument* pInstrument = pNote->GetInstrument())
            pItem->m_crFill = pInstrument->GetColor();
        LinkTieNeighbours(pNote, pItem);
        pRect->AddItem(pItem);
    }
}

void CMidiOverView::DrawRowHeader(CDC* pDC, int nTop, int nBottom, int nRow)
{
    if (!m_pPart || nRow < 0 || nRow >= m_pPart->GetTrackCount())
        return;
    pDC->MoveTo(0, nBottom);
    pDC->LineTo(m_nHHeaderOffset - 1, nBottom);
    CRect box(3, nTop + 3, m_nHHeaderOffset - 3, nBottom - 3);
    pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(m_pPart->GetTrack(nRow)->GetTitle(true), &box, 0x8024);
}

void CMidiOverView::SelectInRect(const CRect& rect)
{
    // Clears the selection in the whole MIDI model, other parts included, so the rectangle
    // replaces the old selection instead of adding to it.
    if (CMidi* pMidi = GetMidi())
        pMidi->RangeDeselectAll(true);
    CMidiViewBase::SelectInRect(rect);
}

// --- Part and framework ------------------------------------------------------------------------------

void CMidiOverView::SetPart(CMidiPart* pPart)
{
    CMidiViewBase::SetPart(pPart);
    CMidi* pMidi = GetMidi();
    // Without a conductor track the first track is an ordinary one, so it must be shown. The flag
    // stays set for parts chosen later, and the layout is redone only when it changes.
    if (pMidi && !pMidi->HasConductorTrack() && !m_bShowTrack0) {
        m_bShowTrack0 = true;
        OnUpdate(nullptr, kMidiHintAll, nullptr);
    }
}

int CMidiOverView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMidiViewBase::OnCreate(lpCreateStruct) == -1)
        return -1;
    CloseTaskWindow();
    return 0;
}

BOOL CMidiOverView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // Only a horizontal wheel without Ctrl is handled here. Each event scrolls one fixed step
    // whatever the size of zDelta, to the left for a positive one; the lower limit of 1 on the
    // line width keeps the step from being 0.
    if (!(nFlags & MK_HWHEEL) || (nFlags & MK_CONTROL))
        return CMidiViewBase::OnMouseWheel(nFlags, zDelta, pt);
    const int step = kOverHorizontalWheelSteps * std::max(1, GetLineSize().cx);
    const CPoint scroll = GetScrollPosition();
    SetScroll(CPoint(scroll.x + (zDelta > 0 ? -step : step), scroll.y));
    Invalidate(FALSE);
    return TRUE;
}

// --- Mouse -----------------------------------------------------------------------------------------

BOOL CMidiOverView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_bDragging || m_bBoundaryDrag)
        return TRUE;
    if (nHitTest != HTCLIENT || IsZoomMode())
        return CMidiViewBase::OnSetCursor(pWnd, nHitTest, message);
    SetCursorById(OverviewCursorTest(GetMouseClientPoint()));
    return TRUE;
}

int CMidiOverView::OverviewCursorTest(CPoint client)
{
    const int nCursor = CursorTest(client);
    // Zones 2 and 8 both become 15, which OnLButtonDown takes as moving the note; 1 and 4 stay as
    // they are and change its start or duration. The press uses the zone left by the latest cursor
    // test.
    if (m_nHotZone == 2 || m_nHotZone == 8) {
        m_nHotZone = 15;
        return IDC_SIZEALL;
    }
    return nCursor;
}

bool CMidiOverView::CanClickTitles(CPoint point) const
{
    return !IsZoomMode() && !IsDragging() && m_pPart && point.x < m_nHHeaderOffset
        && point.y > m_nVHeaderOffset;
}

// Finds the row by the height of its first cell, as the cells of a row share one band. Both edges
// count, so where two rows touch, the upper one wins. Null outside the title column, below the
// last row and for a row whose track no longer exists.
CMidiTrack* CMidiOverView::TrackAtTitle(CPoint point)
{
    if (!CanClickTitles(point))
        return nullptr;
    const int y = ClientToUnits(point).y;
    for (int r = GetFirstRow(); r < int(m_rows.size()); ++r) {
        if (m_rows[size_t(r)].empty())
            continue;
        const CMidiMeasureRect& cell = *m_rows[size_t(r)].front();
        if (y >= cell.top && y <= cell.bottom)
            return r < m_pPart->GetTrackCount() ? m_pPart->GetTrack(r) : nullptr;
    }
    return nullptr;
}

void CMidiOverView::OnLButtonDown(UINT nFlags, CPoint point)
{
    auto* pNote = m_pHotItem ? dynamic_cast<CMidiNote*>(m_pHotItem->GetEvent()) : nullptr;
    CMidiTrack* pTrack = pNote ? pNote->GetTrack() : nullptr;
    const int nKind = m_nHotZone == 1 ? kOverChangeStart
        : m_nHotZone == 4             ? kOverChangeDuration
        : m_nHotZone == 15            ? kOverMoveNote
                                      : 0;
    if (nKind && pTrack && pTrack->IsEditable() && GetTimeBase() == 1 && !IsShuttleOn() && !IsZoomMode()
        && !IsDragging()) {
        // In a chain of tied notes the drag acts on the first note, whichever one was pressed. The
        // hot item moves to that note's item if the view has one, and the bounds of the whole
        // chain give the drag its starting corner.
        CMidiNote* pFirst = pNote->GetFirstTied() ? pNote->GetFirstTied() : pNote;
        if (CMidiRect* pFirstItem = FindViewRect(pFirst))
            m_pHotItem = pFirstItem;
        BeginEventDrag(pFirst, nKind, point, UnitsRectToClient(m_pHotItem->GetChainBounds()).TopLeft());
        return;
    }
    CMidiViewBase::OnLButtonDown(nFlags, point);
}

// The key of the dragged note's row at the pointer's height, or -1 when the pointer is nearer to a
// neighbouring key's line or the row is not laid out. Needs m_pDragNote set, which OnMouseMove
// checks first.
int CMidiOverView::KeyAtPointer(CPoint point)
{
    CMidiNote* pNote = m_pDragNote;
    CMidiTrack* pTrack = pNote->GetTrack();
    const int r = pTrack && m_pPart ? m_pPart->GetTrackIndex(pTrack) : -1;
    if (r < 0 || r >= int(m_rows.size()) || m_rows[size_t(r)].empty())
        return -1;
    const TPitchWindow& window = m_windows[size_t(r)];
    const int B = m_rows[size_t(r)].front()->bottom;
    const int y = ClientToUnits(point).y;
    // Counts whole keys up from the row's bottom B. With low key 58 and 10 units a key, 23 units
    // up gives 60, whose line is 20 up. At 27 units it still gives 60, but the line of 61 is
    // nearer, so the result is -1 and the note keeps its key. This gap stops the pitch flickering
    // between two keys.
    const int h = std::clamp(window.nLow + int((B - y) / window.dScale), 0, 127);
    const auto lineY
        = [&](int nKey) { return UnitsToClient(CPoint(0, B - int((nKey - window.nLow) * window.dScale))).y; };
    const int dist = std::abs(point.y - lineY(h));
    if (dist > std::abs(point.y - lineY(h + 1)) || dist > std::abs(point.y - lineY(h - 1)))
        return -1;
    return h;
}

void CMidiOverView::OnMouseMove(UINT nFlags, CPoint point)
{
    m_lastMouse = point;
    if (m_bDragging && m_pDragNote) {
        Invalidate(FALSE);
        const CSize D = GetAutoScrollDelta(point);
        bool bGoingOn = true;
        if (m_nDragKind == kOverMoveNote) {
            const int nKey = KeyAtPointer(point);
            // -1 and an unchanged key are passed over, so the note is changed only when the
            // pointer reaches another key and not at each mouse move.
            if (nKey >= 0 && nKey != m_pDragNote->GetKey())
                bGoingOn = ChangeDraggedKey(nKey);
        }
        // The item is looked up after the key change, not before it, so its bounds are those of
        // the note at its new key. If the change reports false, the time is not dragged either.
        CMidiRect* pItem = bGoingOn ? FindViewRect(m_pDragNote) : nullptr;
        if (pItem) {
            CRect R = pItem->GetChainBounds();
            DragNoteTime(CPoint(point.x - D.cx, point.y - D.cy), R);
        }
        m_dragCurrent = point;
        m_bFirstMove = false;
    }
    CMidiViewBase::OnMouseMove(nFlags, point);
}

void CMidiOverView::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Ending a drag comes before the title test, so releasing a dragged note over the titles
    // commits the edit and does not select a track.
    if (m_bDragging && m_pDragEvent) {
        CommitEventDrag();
        return;
    }
    CMidiTrack* pTrack = TrackAtTitle(point);
    CMidi* pMidi = GetMidi();
    if (!pTrack || !pMidi) {
        CMidiViewBase::OnLButtonUp(nFlags, point);
        return;
    }
    // The base handler is not reached on this path, so the mouse capture is released here.
    ReleaseCapture();
    pMidi->RangeDeselectAll(true);
    pTrack->RangeSelectAll(true);
    UpdateAllMidiViews(kMidiHintSelection);
}

void CMidiOverView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    CMidiTrack* pTrack = TrackAtTitle(point);
    if (!pTrack) {
        CMidiViewBase::OnLButtonDblClk(nFlags, point);
        return;
    }
    // The first click of the pair has already selected the track through OnLButtonUp; that
    // selection is taken back before the track opens in view kind 0, the piano roll.
    pTrack->RangeDeselectAll(true);
    UpdateAllMidiViews(kMidiHintSelection);
    if (auto* pDocument = dynamic_cast<CQuavermont4Doc*>(GetDocument()))
        pDocument->OpenMidiView(0, m_pPart, pTrack);
}

void CMidiOverView::OnRButtonUp(UINT nFlags, CPoint point)
{
    CMidiTrack* pTrack = TrackAtTitle(point);
    if (!pTrack) {
        CMidiViewBase::OnRButtonUp(nFlags, point);
        return;
    }
    if (GetDocument())
        RunTrackDialog(pTrack);
}

void CMidiOverView::RunTrackDialog(CMidiTrack* pTrack)
{
    CMidiTrackDialog dialog(pTrack, this);
    dialog.DoModal();
}

// --- Commands --------------------------------------------------------------------------------------

void CMidiOverView::OnShowTrack0()
{
    m_bShowTrack0 = !m_bShowTrack0;
    OnUpdate(this, kMidiHintAll, nullptr);
}

void CMidiOverView::OnUpdateShowTrack0(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
    pCmdUI->SetCheck(m_bShowTrack0 ? 1 : 0);
    CMidi* pMidi = GetMidi();
    // The choice exists only with a conductor track, since SetPart keeps the first track shown
    // when there is none.
    pCmdUI->Enable(pMidi && pMidi->HasConductorTrack());
}

void CMidiOverView::OnNextPart()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    SetPart(pMidi->GetNextPart(m_pPart));
    // OnUpdate passes nothing to the base class without a part, so the old rows would stay on
    // screen if they were not cleared and the view redrawn here.
    if (!m_pPart) {
        m_pHotItem = m_pPrevHotItem = nullptr;
        m_rows.clear();
        Invalidate(FALSE);
    }
    OnUpdate(this, kMidiHintAll, nullptr);
}

void CMidiOverView::OnPrevPart()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    SetPart(pMidi->GetPrevPart(m_pPart));
    OnUpdate(this, kMidiHintAll, nullptr);
}

void CMidiOverView::OnUpdateNextPart(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

// The one selected track among the rows shown. Null both when none is selected and when a second
// one turns up, so deleting a track cannot act on an ambiguous selection.
CMidiTrack* CMidiOverView::GetSelectedTrack()
{
    if (!m_pPart)
        return nullptr;
    CMidiTrack* pFound = nullptr;
    for (int r = GetFirstRow(); r < GetRowEnd(); ++r) {
        CMidiTrack* pTrack = m_pPart->GetTrack(r);
        if (!pTrack->IsRangeSelected())
            continue;
        if (pFound)
            return nullptr;
        pFound = pTrack;
    }
    return pFound;
}

void CMidiOverView::OnDeleteTrack()
{
    CMidiTrack* pTrack = GetSelectedTrack();
    CMidi* pMidi = GetMidi();
    // Repeats the test of OnUpdateDeleteTrack, so the command holds to it even when its state was
    // not refreshed. m_pPart needs no test of its own: GetSelectedTrack returns a track only when
    // there is a part.
    if (!pTrack || !pMidi || !m_pPart->CanDeleteTrack(pTrack))
        return;
    pTrack->DeleteUndoable(pMidi->GetEditContext());
    UpdateAllMidiViews(kMidiHintAll);
}

void CMidiOverView::OnUpdateDeleteTrack(CCmdUI* pCmdUI)
{
    CMidiTrack* pTrack = GetSelectedTrack();
    pCmdUI->Enable(pTrack && m_pPart->CanDeleteTrack(pTrack));
}

void CMidiOverView::OnSelectAll()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    pMidi->RangeDeselectAll(true);
    if (m_pPart)
        m_pPart->RangeSelectAll(true);
    UpdateAllMidiViews(kMidiHintSelection);
}

void CMidiOverView::OnSnap(UINT nId)
{
    CMidiViewBase::OnSnap(nId);
    // After the base class has handled the snap command, a selection is snapped at once, but only
    // in time base 1. The tracks are taken from index 0 and not from GetFirstRow, so selected
    // events of a hidden first track are snapped too.
    if (!m_pPart || !GetMidi() || GetTimeBase() != 1 || !m_pPart->HasRangeSelection())
        return;
    std::vector<CMidiTrack*> tracks;
    for (int i = 0; i < m_pPart->GetTrackCount(); ++i)
        tracks.push_back(m_pPart->GetTrack(i));
    SnapSelectedEvents(tracks);
}

void CMidiOverView::RegisterCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelView;
    using V = CMidiOverView;
    RegisterCommand<V>(manager, L, kOverShowTrack0Id, &V::OnShowTrack0, &V::OnUpdateShowTrack0);
    RegisterCommand<V>(manager, L, kOverNextPartId, &V::OnNextPart, &V::OnUpdateNextPart);
    RegisterCommand<V>(manager, L, kOverPrevPartId, &V::OnPrevPart, &V::OnUpdatePrevPart);
    RegisterCommand<V>(manager, L, kOverSelectAllId, &V::OnSelectAll);
    RegisterCommand<V>(manager, L, kOverDeleteTrackId, &V::OnDeleteTrack, &V::OnUpdateDeleteTrack);
    // The snap commands share one handler. Each lambda keeps its own copy of nId, as the
    // registered callback is given only the view.
    for (UINT nId = kMidiSnapFirstId; nId <= kMidiSnapLastId; ++nId)
        RegisterCommand<V>(manager, L, int(nId), [nId](V* pView) { pView->OnSnap(nId); });
    RegisterCommand<V>(manager, L, kMidiPasteSpecialId, &V::OnPasteSpecial, &V::OnUpdatePaste);
    RegisterCommand<V>(manager, L, kMidiCopyId, &V::OnCopy, &V::OnUpdateCopy);
    RegisterCommand<V>(manager, L, kMidiPasteId, &V::OnPaste, &V::OnUpdatePaste);
    RegisterCommand<V>(manager, L, kMidiCutId, &V::OnCut, &V::OnUpdateEditSelection);
    RegisterCommand<V>(manager, L, kMidiEraseId, &V::OnErase, &V::OnUpdateEditSelection);
    RegisterCommand<V>(
        manager, L, kMidiVelocityDurationId, &V::OnVelocityDuration, &V::OnUpdateEditSelection);
}

// --- Clipboard -------------------------------------------------------------------------------------

namespace {

// Pasting starts at the model's resume time; a negative time, or no model, gives tick 0.
int OverviewResumeTick(const CMidi* pMidi)
{
    return pMidi ? std::max(0, pMidi->GetResumeTime()) : 0;
}

} // namespace

void CMidiOverView::OnCopy()
{
    Copy();
}

void CMidiOverView::OnCut()
{
    // Tested here as well as in OnUpdateEditSelection. OnCopy has no such test, since copying
    // leaves the events unchanged.
    if (GetTimeBase() == 1)
        Cut();
}

void CMidiOverView::OnErase()
{
    if (GetTimeBase() == 1)
        Erase();
}

void CMidiOverView::OnPaste()
{
    if (GetTimeBase() == 1)
        Paste(OverviewResumeTick(GetMidi()));
}

void CMidiOverView::OnPasteSpecial()
{
    if (GetTimeBase() != 1)
        return;
    // The track copied from, or the first row shown.
    CQuavermont4App* pApp = GetQuavermont4App();
    const CMidiClipboard* pClipboard = pApp ? pApp->GetMidiClipboard() : nullptr;
    // -1 stands for no clipboard here; any negative index makes the first row shown the suggested
    // track.
    const int nSource = pClipboard ? pClipboard->GetSourceTrackIndex() : -1;
    PasteSpecial(OverviewResumeTick(GetMidi()), nSource >= 0 ? nSource : GetFirstRow(), this);
}

void CMidiOverView::OnVelocityDuration()
{
    ScaleVelocityDuration(this);
}

void CMidiOverView::OnUpdateCopy(CCmdUI* pCmdUI)
{
    // Unlike the editing commands below, copying is offered in any time base.
    pCmdUI->Enable(m_pPart && m_pPart->HasRangeSelection());
}

void CMidiOverView::OnUpdateEditSelection(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pPart && GetTimeBase() == 1 && m_pPart->HasRangeSelection());
}

void CMidiOverView::OnUpdatePaste(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetTimeBase() == 1 && MidiClipboardHasContent());
}

} // namespace qm
