/*
 * Draws one lane of values under a track's measures and lets the mouse edit it: note velocities as
 * sticks, or the tempo or one MIDI controller as a stepped line. RebuildLayout resets the carried
 * values, then FillMeasureRect turns a measure's events into items and records the value in force
 * at the system's end, which later systems and the painting read. A press opens an undo group,
 * mouse moves erase and set events through the helpers below, and the release closes the group.
 * Erasing can rebuild the layout, so measure rectangles are looked up again after it rather than
 * kept. The chooser in the top-left corner selects the lane.
 */
#include "midi/ui/midicontrollersview.h"

#include "editing/edittransaction.h"
#include "framework/core/cmdui.h"
#include "framework/docview/document.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cursor.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/ui/grctcontrollercmb.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midimeasurerect.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midirect.h"
#include "score/model/staff.h"
#include "shell/quavermont4doc.h"

#include <QComboBox>

#include <algorithm>
#include <cmath>

namespace qm {

IMPLEMENT_DYNCREATE(CMidiControllersView, CMidiViewBase)

namespace {

constexpr int kLaneVelocityGroup = 44143;
constexpr int kLaneTempoGroup = 63503;
constexpr int kLaneControllerGroup = 44147;
// Sent to the document's MIDI views after a tempo edit, in addition to the general refresh hint.
constexpr int kLaneTempoHint = 14;
constexpr UINT kLaneNextTrackId = 32808;
constexpr UINT kLanePrevTrackId = 32807;
constexpr int kLaneDefaultValue = 85;
constexpr int kLaneDefaultTempo = 120;
constexpr int kTempoMetaType = 0x51;

// The 7-bit value a control change shows in its lane.
int LaneValueOf(const CMidiControlEvent& event)
{
    // Controllers 0 to 31 hold a 14-bit value whose upper seven bits are shown, so 12800 shows as
    // 100. For 32 to 63 the lower seven bits count, and above that the value is used as stored.
    // SetControllerAt applies the matching shift when it writes.
    const int n = event.GetController();
    if (n <= 31)
        return (event.GetValue() >> 7) & 0x7F;
    if (n <= 63)
        return event.GetValue() & 0x7F;
    return event.GetValue();
}

// The dynamic_cast is part of the test, so callers may static_cast an accepted event to CMidiTempo
// without checking again.
bool IsTempo(const CMidiTrackEvent* pEvent)
{
    return pEvent->GetStatusByte() == MIDI_META && pEvent->GetSubtype() == kTempoMetaType
        && dynamic_cast<const CMidiTempo*>(pEvent);
}

} // namespace

CMidiControllersView::CMidiControllersView()
{
    m_nHHeaderOffset = 100;
    // Pixels per tick: 480 ticks take 120 pixels.
    m_dXScale = 0.25;
    m_dYScale = 1.0;
    m_dYMin = 0.01;
    m_crBackground = RGB(255, 255, 255);
}

CMidiControllersView::~CMidiControllersView()
{
    // The chooser's signal handler captures this view, so the chooser goes first, while the view's
    // other members still exist.
    m_pChooser.reset();
}

// Lane units count downwards from the top: y 0 is value 127 and y 127 is value 0. Points outside
// the lane are clamped to its edge.
int CMidiControllersView::YToValue(int y)
{
    return 127 - std::clamp(y, 0, 127);
}

// Spreads 20 to 300 BPM over the 128 lane positions with integer division, so neighbouring
// positions differ by two or three BPM: y 64 gives 63 * 280 / 127 + 20 = 158, y 63 gives 161. Not
// every tempo can therefore be drawn.
int CMidiControllersView::YToTempo(int y)
{
    return (127 - std::clamp(y, 0, 127)) * 280 / 127 + 20;
}

// Picks the smallest round step that keeps labels at least 15 pixels apart. A range of 128 over
// 256 pixels needs 7.5, rounded up to 8, so the step is 10. Very low lanes fall back to 100, and a
// height of zero or less counts as one pixel.
int CMidiControllersView::LabelStep(int nRange, int nHeight)
{
    const int needed = int(std::ceil(double(nRange) / std::max(1, nHeight) * 15));
    for (int step : { 1, 2, 5, 10, 20, 50, 100 }) {
        if (step >= needed)
            return step;
    }
    return 100;
}

// The row number is ignored, because the lane shows a single track. Without a track the answer is
// null, which FillMeasureRect takes as an empty measure.
CMidiMeasure* CMidiControllersView::GetRowMeasure(CMidiSystem* pSystem, int /*nRow*/)
{
    return pSystem && m_pTrack ? pSystem->GetTrackMeasure(m_pTrack) : nullptr;
}

// The value in force when the given system ends. An index outside the table answers the lane's
// default, so callers need no range check of their own.
int CMidiControllersView::GetCarriedValue(int nSystem) const
{
    if (nSystem < 0 || nSystem >= int(m_carried.size()))
        return m_nLane == kTempoLane ? kLaneDefaultTempo : kLaneDefaultValue;
    return m_carried[size_t(nSystem)];
}

// --- Layout ----------------------------------------------------------------------------------------

void CMidiControllersView::ResetCarriedValues()
{
    // A system gets one slot per bar it stands for, and at least one, so a four-bar rest adds
    // four. Everything starts at the lane's default until FillMeasureRect overwrites it.
    size_t count = 0;
    for (CMidiSystem* pSystem = m_pPart ? m_pPart->GetFirstSystem() : nullptr; pSystem;
         pSystem = pSystem->GetNext())
        count += size_t(std::max(1, pSystem->GetBarCount()));
    m_carried.assign(count, m_nLane == kTempoLane ? kLaneDefaultTempo : kLaneDefaultValue);
}

void CMidiControllersView::RebuildLayout()
{
    // The slots must be sized for the current part and lane before measures are filled, because
    // FillMeasureRect skips an index that has no slot.
    ResetCarriedValues();
    CMidiViewBase::RebuildLayout();
}

// Item positions are ticks relative to the rectangle's left edge. Systems have to be filled from
// left to right, since each one starts from the value its predecessor left in m_carried. The early
// breaks rely on the events being in time order.
void CMidiControllersView::FillMeasureRect(CMidiMeasureRect* pRect, CMidiMeasure* pMeasure, int /*nRow*/)
{
    pRect->RemoveAllItems();
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!pSystem)
        return;
    const int nTimeBase = GetTimeBase();
    // How far the rectangle's left edge lies from the system's start; subtracting it turns event
    // times into positions inside the rectangle.
    const int a = int(pRect->left - pSystem->GetStartTime());
    const int L = int(pSystem->GetMeasureLength());
    if (m_nLane == kVelocityLane) {
        // A note tied to a previous one gets no stick, so a tied chain shows the velocity of its
        // first note.
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (!pNote || pEvent->GetStatusByte() != MIDI_NOTE_ON || !pEvent->IsValid(nTimeBase)
                || pNote->GetTiePrevious())
                continue;
            const int p = pNote->GetTimeOf(nTimeBase) - a;
            if (p < 0)
                continue;
            if (p >= L)
                break;
            // A note without length shows no stick; the notes after it still do.
            if (pNote->GetDurationOf(nTimeBase) <= 0)
                continue;
            // With a time base of 1 the stick shows the written velocity, otherwise the one
            // GetVelocity answers. The stick's item starts one tick before the note, which
            // DragVelocities adds back.
            const int v = nTimeBase == 1 ? pNote->GetWrittenVelocity() : pNote->GetVelocity();
            pRect->AddItem(new CMidiControllerRect(CRect(p - 1, ValueToY(v), p + 1, kLaneUnits), pNote));
        }
        return;
    }
    const int i = pSystem->GetIndex();
    const bool bTempo = m_nLane == kTempoLane;
    // Tempo events are read from the system's first measure whatever track is shown; SetTempoAt
    // and EraseEvents use the same measure.
    CMidiMeasure* pSource = bTempo ? pSystem->GetFirstMeasure() : pMeasure;
    if (!pSource)
        return;
    const auto toY = [bTempo](int nValue) { return bTempo ? TempoToY(nValue) : ValueToY(nValue); };
    int previous = 0;
    bool bPlaced = false;
    int value = 0;
    for (CMidiTrackEvent* pEvent : pSource->GetEvents()) {
        int own = 0;
        if (bTempo) {
            if (!IsTempo(pEvent))
                continue;
            own = static_cast<CMidiTempo*>(pEvent)->GetBpm();
        } else {
            auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
            if (!pControl || pControl->GetController() != GetController())
                continue;
            own = LaneValueOf(*pControl);
        }
        if (!pEvent->IsValid(nTimeBase))
            continue;
        const int p = pEvent->GetTimeOf(nTimeBase) - a;
        if (p < 0)
            continue;
        // An event exactly at the measure's end still counts here, unlike a note in the velocity
        // lane, because a click on the right edge of a measure sets its event at that tick.
        if (p > L)
            break;
        // The stretch before the first event shows the value carried from the previous system. The
        // first system has none, so tempo starts at its default and a controller line starts at
        // the first event's own value.
        if (!bPlaced)
            value = i > 0 ? GetCarriedValue(i - 1) : bTempo ? kLaneDefaultTempo : own;
        // An item is the flat stretch leading up to its event, drawn at the value valid before it.
        // With 85 carried in, an event of 100 at tick 240 and one of 64 at tick 480 give 0 to 240
        // at 85 and 240 to 480 at 100, and 64 is carried on.
        pRect->AddItem(new CMidiControllerRect(CRect(previous, toY(value), p, toY(value)), pEvent));
        previous = p;
        value = own;
        bPlaced = true;
        if (i < int(m_carried.size()))
            m_carried[size_t(i)] = own;
    }
    // A system without events passes its predecessor's value on, so the line continues level
    // across it.
    if (!bPlaced && i > 0 && i < int(m_carried.size()))
        m_carried[size_t(i)] = m_carried[size_t(i - 1)];
}

void CMidiControllersView::RecalcScrollSizes()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    m_nEndTick = m_pPart ? m_pPart->GetEndTime() : pMidi->GetEndTime();
    const CSize client = GetClientSize();
    // The vertical scale is derived from the window, so the whole value range fills the height
    // below the ruler.
    SetYScale(double(client.cy - m_nVHeaderOffset) / kLaneUnits);
    SetScrollSizes(
        CSize(int(m_nEndTick * m_dXScale), int(m_dYScale * kLaneUnits)), CSize(int(std::ceil(m_dXScale)), 1));
}

// --- Painting --------------------------------------------------------------------------------------

void CMidiControllersView::DrawContents(CDC* pDC)
{
    if (m_rows.empty())
        return;
    CMidiViewBase::DrawContents(pDC);
    const CPoint scroll = GetScrollPosition();
    const CSize client = GetClientSize();
    // Clipping is set in window coordinates before the origin moves, which keeps scrolled lines
    // out of the ruler and the row header.
    pDC->IntersectClipRect(m_nHHeaderOffset, m_nVHeaderOffset, client.cx, client.cy);
    pDC->SetViewportOrg(m_nHHeaderOffset - scroll.x, m_nVHeaderOffset - scroll.y);
    const bool bVelocity = m_nLane == kVelocityLane;
    CPen pen(PS_SOLID, 3, bVelocity ? RGB(0, 170, 0) : RGB(255, 128, 0));
    CPen* pOld = pDC->SelectObject(&pen);
    const auto Y = [this](int units) { return int(units * m_dYScale); };
    for (const auto& pRect : m_rows.front()) {
        if (!pRect->GetMeasure())
            continue;
        const int x0 = int(pRect->left * m_dXScale);
        const auto X = [&](int tick) { return x0 + int(tick * m_dXScale); };
        const std::vector<CMidiRect*>& items = pRect->GetItems();
        if (bVelocity) {
            for (const CMidiRect* pItem : items) {
                pDC->MoveTo(X(pItem->left), Y(pItem->top));
                pDC->LineTo(X(pItem->left), Y(pItem->bottom));
            }
            continue;
        }
        CMidiSystem* pSystem = pRect->GetSystem();
        const int carried = GetCarriedValue(pSystem ? pSystem->GetIndex() : 0);
        const int carriedY = Y(m_nLane == kTempoLane ? TempoToY(carried) : ValueToY(carried));
        const int x1 = int(pRect->right * m_dXScale);
        // No event in this measure: one level line at the carried value joins its neighbours.
        if (items.empty()) {
            pDC->MoveTo(x0, carriedY);
            pDC->LineTo(x1, carriedY);
            continue;
        }
        // Lines join on from the current pen position, so the step from one item to the next comes
        // out as a vertical stroke at the event. After the loop the last step goes to the carried
        // value and runs to the measure's right edge.
        for (size_t k = 0; k < items.size(); ++k) {
            const CMidiRect* pItem = items[k];
            pDC->MoveTo(X(pItem->left), Y(pItem->top));
            pDC->LineTo(X(pItem->right), Y(pItem->bottom));
            if (k + 1 < items.size())
                pDC->LineTo(X(items[k + 1]->left), Y(items[k + 1]->top));
        }
        pDC->LineTo(X(items.back()->right), carriedY);
        pDC->LineTo(x1, carriedY);
    }
    // The local pen has to leave the device context before it is destroyed, and origin and
    // clipping are put back for whatever is painted next.
    pDC->SelectObject(pOld);
    pDC->SetViewportOrg(0, 0);
    pDC->SelectClipRgn(nullptr);
}

void CMidiControllersView::DrawRowHeader(CDC* pDC, int /*nTop*/, int nBottom, int /*nRow*/)
{
    const int w = m_nHHeaderOffset;
    pDC->MoveTo(0, nBottom);
    pDC->LineTo(w - 1, nBottom);
    CFont font;
    font.CreateFont(-14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    CFont* pOldFont = pDC->SelectObject(&font);
    const bool bTempo = m_nLane == kTempoLane;
    // The scale matches YToTempo for tempo, 20 to 300, and the 128 possible values for the other
    // lanes.
    const int start = bTempo ? 20 : 0;
    const int end = bTempo ? 300 : 128;
    const int range = end - start;
    const int H = int(kLaneUnits * m_dYScale);
    const int step = LabelStep(range, H);
    pDC->SetBkMode(TRANSPARENT);
    // Starts at the first multiple of the step inside the range: for tempo with a step of 50, (20
    // + 49) / 50 * 50 = 50. Heights are measured upwards from the row's bottom.
    for (int value = (start + step - 1) / step * step; value < end; value += step) {
        const int y = nBottom - int(double(value - start) / range * H);
        pDC->MoveTo(0, y);
        pDC->LineTo(w - 30, y);
        CString text;
        text.Format("%d", value);
        CRect box(w - 30, y - 10, w - 5, y + 10);
        pDC->DrawText(text, &box, 0x8026);
    }
    pDC->SelectObject(pOldFont);
}

void CMidiControllersView::UpdateTitle()
{
    ShowTrackTitle(m_pTrack);
}

void CMidiControllersView::RepositionChooser()
{
    if (m_pChooser && m_pChooser->GetSafeHwnd())
        m_pChooser->Reposition(m_nHHeaderOffset, m_nVHeaderOffset);
}

void CMidiControllersView::SetRulerHeight(int nPixels)
{
    // Compared after the base call, because the base decides which height is really taken; the
    // chooser moves only if that changed.
    const int old = m_nVHeaderOffset;
    CMidiViewBase::SetRulerHeight(nPixels);
    if (old != m_nVHeaderOffset)
        RepositionChooser();
}

void CMidiControllersView::SetHeaderWidth(int nPixels)
{
    const int old = m_nHHeaderOffset;
    CMidiViewBase::SetHeaderWidth(nPixels);
    if (old != m_nHHeaderOffset)
        RepositionChooser();
}

// --- Part, track, framework ----------------------------------------------------------------------------

void CMidiControllersView::SetPart(CMidiPart* pPart)
{
    // The old track may not belong to the new part. Cleared first, it cannot be used by
    // GetRowMeasure while the base switches parts.
    m_pTrack = nullptr;
    CMidiViewBase::SetPart(pPart);
    SetTrack(DefaultTrackOf(pPart));
}

// Also switches the part when the track belongs to another one. That calls the base version, since
// this class's SetPart would come back here with the default track. The lane's contents are not
// refreshed here, so callers follow with an update.
void CMidiControllersView::SetTrack(CMidiTrack* pTrack)
{
    m_pTrack = nullptr;
    if (pTrack && pTrack->GetPart() != m_pPart)
        CMidiViewBase::SetPart(pTrack->GetPart());
    m_pTrack = pTrack;
    UpdateTitle();
    SyncPanePartner(this, &CMidiFrame::SyncPart);
}

int CMidiControllersView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMidiViewBase::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_pChooser = std::make_unique<CGrCtControllerCmb>();
    if (!m_pChooser->Create(this, m_nHHeaderOffset, m_nVHeaderOffset)) {
        m_pChooser.reset();
        return -1;
    }
    // Selected before the signal is connected, so that setting the initial entry does not trigger
    // a rebuild during creation. The combo box is also the connection's context, so the connection
    // ends with it.
    m_pChooser->SetCurSel(m_nLane);
    if (QComboBox* pCombo = m_pChooser->GetComboBox())
        QObject::connect(pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), pCombo,
            [this](int) { OnControllerChanged(); });
    RepositionChooser();
    return 0;
}

void CMidiControllersView::OnSize(UINT nType, int cx, int cy)
{
    CMidiViewBase::OnSize(nType, cx, cy);
    // The vertical scale depends on the client height and must follow the new size.
    RecalcScrollSizes();
}

void CMidiControllersView::SetLane(int nLane)
{
    if (m_pChooser)
        m_pChooser->SetCurSel(nLane);
    // Without a chooser, or when it did not accept the entry, the lane is set directly. Otherwise
    // the chooser's selection is the source and OnControllerChanged reads it back.
    if (!m_pChooser || m_pChooser->GetCurSel() != nLane) {
        m_nLane = nLane;
        ResetCarriedValues();
        RebuildLayout();
        Invalidate(FALSE);
    } else {
        OnControllerChanged();
    }
}

void CMidiControllersView::OnControllerChanged()
{
    if (!m_pChooser || !m_pChooser->GetSafeHwnd())
        return;
    // A chooser without a selection reports a negative index, which becomes lane 0.
    m_nLane = std::max(0, m_pChooser->GetCurSel());
    RebuildLayout();
    Invalidate(FALSE);
}

// Playback hints go straight to the base, and hints 5 and 6 touch just the title. Hint 4 matters
// only if it removes the track shown here: a neighbouring track takes its place, and the general
// update below then refreshes the lane.
void CMidiControllersView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (!m_pTrack)
        return;
    if (lHint == kMidiHintPlayHighlight || lHint == kMidiHintPlayTime) {
        CMidiViewBase::OnUpdate(pSender, lHint, pHint);
        return;
    }
    if (lHint == 5 || lHint == 6) {
        UpdateTitle();
        return;
    }
    if (lHint == 4) {
        auto* pRemove = dynamic_cast<CMidiTrackRemoveHint*>(pHint);
        if (!pRemove || pRemove->pTrack != m_pTrack)
            return;
        CMidiTrack* pNext = NeighbourTrackOf(m_pTrack);
        if (!pNext) {
            // With no track left, the rows are emptied before the frame closes, so a paint in
            // between finds nothing to draw.
            m_pTrack = nullptr;
            m_rows.clear();
            CloseFrame();
            return;
        }
        SetTrack(pNext);
    }
    RepositionChooser();
    CMidiViewBase::OnUpdate(pSender, lHint, pHint);
}

// --- Mouse -----------------------------------------------------------------------------------------

BOOL CMidiControllersView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (nHitTest != HTCLIENT || IsZoomMode() || m_bBoundaryDrag)
        return CMidiViewBase::OnSetCursor(pWnd, nHitTest, message);
    SetCursorById(LaneCursorTest(GetMouseClientPoint()));
    return TRUE;
}

int CMidiControllersView::LaneCursorTest(CPoint client)
{
    const int nCursor = CursorTest(client);
    // Of the row boundaries just number 0 stays draggable, and of the column boundaries those from
    // 1 up. The dropped ones are set to -1 because OnLButtonDown reads the same fields: a press
    // there then edits values instead of starting a resize.
    if (m_nRowBoundary > 0)
        m_nRowBoundary = -1;
    if (m_nColumnBoundary == 0)
        m_nColumnBoundary = -1;
    return m_nRowBoundary < 0 && m_nColumnBoundary < 0 ? int(IDC_ARROW) : nCursor;
}

// Both edges are inclusive, so a point on the line between two measures belongs to the left one:
// with measures 0 to 1920 and 1920 to 3840, x 1920 finds the first. Answers -1 outside the row.
int CMidiControllersView::FindRectIndex(CPoint units) const
{
    if (m_rows.empty())
        return -1;
    const TRow& row = m_rows.front();
    for (size_t k = 0; k < row.size(); ++k) {
        const CMidiMeasureRect& r = *row[k];
        if (units.x >= r.left && units.x <= r.right && units.y >= r.top && units.y <= r.bottom)
            return int(k);
    }
    return -1;
}

CMidiMeasureRect* CMidiControllersView::SettableRectAt(CPoint units) const
{
    const int k = FindRectIndex(units);
    CMidiMeasureRect* pRect = k < 0 ? nullptr : m_rows.front()[size_t(k)].get();
    // A system of several measures (a multi-measure rest) takes no values.
    if (!pRect || !pRect->GetSystem() || pRect->GetSystem()->GetBarCount() > 1 || !pRect->GetMeasure())
        return nullptr;
    return pRect;
}

void CMidiControllersView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_pChooser)
        return;
    if (point.x <= m_nHHeaderOffset && point.y <= m_nVHeaderOffset) {
        CMidiScrView::OnLButtonDown(nFlags, point);
        return;
    }
    // Boundary drags and a time base of 0 are left to the base class; no values are drawn then.
    if (m_nRowBoundary >= 0 || m_nColumnBoundary >= 0 || GetTimeBase() == 0) {
        CMidiViewBase::OnLButtonDown(nFlags, point);
        return;
    }
    if (!m_pTrack || !m_pTrack->IsEditable())
        return;
    const CPoint P = ClientToUnits(point);
    CEditTransaction* pTransaction = GetTransaction();
    if (m_nLane == kVelocityLane) {
        // The group stays open until the button is released, which makes the whole drag one undo
        // step. In this lane the press itself changes nothing; velocities are set by moving.
        if (pTransaction)
            pTransaction->BeginGroup(kLaneVelocityGroup);
    } else if (m_nLane == kTempoLane) {
        if (pTransaction)
            pTransaction->BeginGroup(kLaneTempoGroup);
        // Remembered for leftward drags, which keep the height of the press.
        m_nTempoAnchor = P.y;
        SetTempoAt(P);
        UpdateAllMidiViews(kLaneTempoHint);
    } else {
        if (pTransaction)
            pTransaction->BeginGroup(kLaneControllerGroup);
        SetControllerAt(P);
    }
    m_bLaneDrag = true;
    m_lastPoint = point;
    SetCapture();
}

void CMidiControllersView::OnMouseMove(UINT nFlags, CPoint point)
{
    CMidiViewBase::OnMouseMove(nFlags, point);
    if (!m_bLaneDrag)
        return;
    CPoint C = ClientToUnits(point);
    CPoint Q = ClientToUnits(m_lastPoint);
    // Stored before any of the returns below, so the next move continues from this point even if
    // this one edits nothing.
    m_lastPoint = point;
    if (m_nLane == kVelocityLane) {
        DragVelocities(Q, C);
        return;
    }
    // Events are placed by tick, so a purely vertical move has nothing new to sweep.
    if (C.x == Q.x)
        return;
    if (m_nLane == kTempoLane) {
        if (C.x > Q.x) {
            // Rightwards the swept tempos after the last point go and the drawn one is set at the
            // pointer, as in the controller lanes: sweeping away the tempo just drawn at the press
            // too would leave the drag drawing nothing.
            EraseEvents(Q, C, false);
            SetTempoAt(C);
        } else {
            // Leftwards the swept tempos, including the one at the previous point, are removed and
            // a single one is set at the pointer with the pressed height. The effect is that the
            // tempo drawn at the press moves left unchanged.
            C.y = Q.y = m_nTempoAnchor;
            EraseEvents(C, Q, true);
            SetTempoAt(C);
        }
        UpdateAllMidiViews(kLaneTempoHint);
        UpdateAllMidiViews(kMidiHintAll);
        return;
    }
    const CPoint lo = C.x < Q.x ? C : Q;
    const CPoint hi = C.x < Q.x ? Q : C;
    // Clears the ticks after lo up to and including hi, then writes one event at hi. A move from
    // 480 back to 400 removes events at 401 to 480 and sets one at 480 with the height of that
    // earlier point.
    EraseEvents(lo, hi, false);
    SetControllerAt(hi);
}

void CMidiControllersView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_bLaneDrag) {
        CMidiViewBase::OnLButtonUp(nFlags, point);
        return;
    }
    m_bLaneDrag = false;
    ReleaseCapture();
    if (CEditTransaction* pTransaction = GetTransaction()) {
        // Closes groups until none is open, so nested ones cannot outlast the drag.
        while (pTransaction->GetGroupDepth() > 0)
            pTransaction->EndGroup();
    }
    UpdateAllMidiViews(kMidiHintAll);
}

void CMidiControllersView::SetControllerAt(CPoint units)
{
    units.y = std::clamp(units.y, 0, 127);
    CMidiMeasureRect* pRect = SettableRectAt(units);
    if (!pRect)
        return;
    CMidiMeasure* pMeasure = pRect->GetMeasure();
    const int nTick = units.x - pRect->left;
    const int n = GetController();
    int value = 127 - units.y;
    // Puts the lane value in the upper seven bits, the part LaneValueOf shows: y 27 is 100 and is
    // stored as 12800.
    if (n <= 31)
        value <<= 7;
    CEditTransaction* pTransaction = GetTransaction();
    CMidiInstrument* pInstrument = m_pTrack->GetMainInstrument();
    CStaff* pStaff = m_pTrack->GetStaff();
    // A track with a staff takes the instrument currently chosen in the piano roll of the other
    // pane. If there is none, pInstrument is null and the event is written for the instruments of
    // the staff's voices.
    if (pStaff) {
        auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame());
        auto* pRoll = pFrame ? dynamic_cast<CMidiPianoRoll*>(pFrame->GetOtherPane(this)) : nullptr;
        pInstrument = pRoll ? pRoll->GetCurrentInstrument() : nullptr;
    }
    const int L = int(pRect->GetSystem()->GetMeasureLength());
    // Looks for this controller at exactly the clicked tick. With bAny set the instrument is not
    // compared, so an existing event is changed rather than doubled.
    const auto find = [&](CMidiInstrument* pWanted, bool bAny) -> CMidiControlEvent* {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            const int t = pEvent->GetTimeOf(GetTimeBase());
            if (t > L)
                break;
            auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
            if (pControl && t == nTick && pControl->GetController() == n
                && (bAny || pControl->GetInstrument() == pWanted))
                return pControl;
        }
        return nullptr;
    };
    const auto setOrInsert = [&](CMidiControlEvent* pFound, CMidiInstrument* pWith) {
        if (pFound) {
            pFound->SetControl(pTransaction, n, value);
            return;
        }
        CMidiControlEvent::Insert(pTransaction, pMeasure, pWith, nTick, n, value);
    };
    // Four voices are tried and those without an instrument skipped; here the instrument must
    // match, so each voice's instrument has its own event.
    if (pStaff && !pInstrument) {
        for (int nVoice = 0; nVoice < 4; ++nVoice) {
            CMidiInstrument* pVoice = pStaff->GetMidiInstrument(nVoice);
            if (pVoice)
                setOrInsert(find(pVoice, false), pVoice);
        }
    } else {
        setOrInsert(find(pInstrument, true), pInstrument);
    }
    if (CMidi* pMidi = GetMidi())
        pMidi->UpdateInstrumentAssignment();
    UpdateAllMidiViews(kMidiHintAll);
}

void CMidiControllersView::SetTempoAt(CPoint units)
{
    units.y = std::clamp(units.y, 0, 127);
    CMidiMeasureRect* pRect = SettableRectAt(units);
    CMidiMeasure* pFirst = pRect ? pRect->GetSystem()->GetFirstMeasure() : nullptr;
    if (!pFirst)
        return;
    const int nBpm = YToTempo(units.y);
    const int nTick = units.x - pRect->left;
    const int L = int(pRect->GetSystem()->GetMeasureLength());
    CEditTransaction* pTransaction = GetTransaction();
    CMidiTempo* pFound = nullptr;
    for (CMidiTrackEvent* pEvent : pFirst->GetEvents()) {
        const int t = pEvent->GetTimeOf(GetTimeBase());
        if (t > L)
            break;
        if (t == nTick && IsTempo(pEvent)) {
            pFound = static_cast<CMidiTempo*>(pEvent);
            break;
        }
    }
    // A tempo already at this tick is changed in place, so repeated clicks on one spot do not pile
    // up events.
    if (!pFound)
        CMidiTempo::Insert(pTransaction, pFirst, nTick, CMidiTempo::ConvertTempo(nBpm));
    else
        pFound->ChangeTempo(pTransaction, CMidiTempo::ConvertTempo(nBpm));
    UpdateAllMidiViews(kMidiHintAll);
}

// Sets the velocities of the notes passed between two mouse points, limited to the measure that
// holds the right-hand point. Heights are clamped first, so a drag above or below the lane still
// finds its measure.
void CMidiControllersView::DragVelocities(CPoint from, CPoint to)
{
    if (from.x == to.x)
        return;
    CPoint A = from.x < to.x ? from : to;
    CPoint B = from.x < to.x ? to : from;
    A.y = std::clamp(A.y, 0, 127);
    B.y = std::clamp(B.y, 0, 127);
    const int k = FindRectIndex(B);
    if (k < 0)
        return;
    CMidiMeasureRect& rect = *m_rows.front()[size_t(k)];
    CEditTransaction* pTransaction = GetTransaction();
    for (CMidiRect* pItem : rect.GetItems()) {
        auto* pNote = dynamic_cast<CMidiNote*>(pItem->GetEvent());
        const int tick = rect.left + pItem->left + 1;
        if (!pNote || tick < A.x || tick > B.x)
            continue;
        // Straight line between the two points: from (100, 20) to (200, 70), a note at tick 150
        // gets y 45 and so velocity 82. The divisor cannot be zero, as equal x returned above, and
        // the product is formed in 64 bits.
        const int y = A.y + int((long long)(B.y - A.y) * (tick - A.x) / (B.x - A.x));
        pNote->SetVelocityOnly(pTransaction, std::clamp(127 - y, 0, 127));
        // The stick is moved directly, so a repaint is enough and the layout need not be rebuilt
        // during the drag.
        pItem->top = y;
    }
    Invalidate(FALSE);
}

// Deletes the lane's events between two points: hi is inclusive, lo only on request. From tick
// 1000 of the first measure to tick 200 of the third, it clears the first after 1000, the whole
// second and the third up to 200. Answers whether anything was deleted.
bool CMidiControllersView::EraseEvents(CPoint lo, CPoint hi, bool bIncludeLo)
{
    lo.y = std::clamp(lo.y, 0, 127);
    hi.y = std::clamp(hi.y, 0, 127);
    if (m_rows.empty() || m_rows.front().empty())
        return false;
    const TRow& row = m_rows.front();
    const int kLo = FindRectIndex(lo);
    const int kHi = FindRectIndex(hi);
    if (kLo < 0 && kHi < 0)
        return false;
    // A point outside the row opens the sweep to that end of the row; with both outside nothing is
    // deleted.
    const int first = kLo < 0 ? 0 : kLo;
    const int last = kHi < 0 ? int(row.size()) - 1 : kHi;
    const bool bTempo = m_nLane == kTempoLane;
    CEditTransaction* pTransaction = GetTransaction();
    bool bDeleted = false;
    for (int k = first; k <= last; ++k) {
        const CMidiMeasureRect& rect = *row[size_t(k)];
        CMidiSystem* pSystem = rect.GetSystem();
        // Systems of several measures are left alone, as for setting.
        if (!pSystem || pSystem->GetBarCount() > 1 || !rect.GetMeasure())
            continue;
        CMidiMeasure* pMeasure = bTempo ? pSystem->GetFirstMeasure() : rect.GetMeasure();
        if (!pMeasure)
            continue;
        // -1 means no limit on that side, as in the measures between the two ends.
        const int loTick = k == kLo ? lo.x - rect.left : -1;
        const int hiTick = k == kHi ? hi.x - rect.left : -1;
        // Collected first and deleted afterwards, because deleting while walking the measure's
        // event list could invalidate the iteration.
        std::vector<CMidiTrackEvent*> doomed;
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            const bool bMatch = bTempo ? IsTempo(pEvent)
                                       : dynamic_cast<CMidiControlEvent*>(pEvent)
                    && static_cast<CMidiControlEvent*>(pEvent)->GetController() == GetController();
            if (!bMatch)
                continue;
            const int t = pEvent->GetTimeOf(GetTimeBase());
            if (hiTick >= 0 && t > hiTick)
                break;
            if (loTick >= 0 && (bIncludeLo ? t < loTick : t <= loTick))
                continue;
            doomed.push_back(pEvent);
        }
        for (CMidiTrackEvent* pEvent : doomed)
            bDeleted |= pEvent->Delete(pTransaction);
    }
    // Comes last, since the rebuild may replace the rectangles that row and rect refer to.
    if (bDeleted)
        RebuildLayout();
    return bDeleted;
}

// --- Commands --------------------------------------------------------------------------------------

void CMidiControllersView::OnNextTrack()
{
    if (CMidiTrack* pTrack = StepTrackOf(m_pTrack, true)) {
        SetTrack(pTrack);
        // SetTrack does not refresh the lane itself; this call does so for this view alone. At the
        // last track there is no step and the command does nothing.
        OnUpdate(nullptr, kMidiHintAll, nullptr);
    }
}

void CMidiControllersView::OnPrevTrack()
{
    if (CMidiTrack* pTrack = StepTrackOf(m_pTrack, false)) {
        SetTrack(pTrack);
        OnUpdate(nullptr, kMidiHintAll, nullptr);
    }
}

void CMidiControllersView::OnUpdateNextTrack(CCmdUI* pCmdUI)
{
    // Uses the same search as the command, so it is enabled exactly when there is a track to go
    // to.
    pCmdUI->Enable(StepTrackOf(m_pTrack, true) != nullptr);
}

void CMidiControllersView::OnUpdatePrevTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(StepTrackOf(m_pTrack, false) != nullptr);
}

void CMidiControllersView::OnSnap(UINT nId)
{
    // Inside a MIDI frame the snap choice is handed to the other pane, and nothing happens if
    // there is none. The base handles it only outside such a frame.
    if (auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame())) {
        if (CMidiViewBase* pOther = pFrame->GetOtherPane(this))
            pOther->OnSnap(nId);
        return;
    }
    CMidiViewBase::OnSnap(nId);
}

void CMidiControllersView::RegisterCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelView;
    using V = CMidiControllersView;
    RegisterCommand<V>(manager, L, kLaneNextTrackId, &V::OnNextTrack, &V::OnUpdateNextTrack);
    RegisterCommand<V>(manager, L, kLanePrevTrackId, &V::OnPrevTrack, &V::OnUpdatePrevTrack);
    // One registration per snap command; the id is captured by value, so each handler keeps its
    // own after the loop moves on.
    for (UINT nId = kMidiSnapFirstId; nId <= kMidiSnapLastId; ++nId)
        RegisterCommand<V>(
            manager, L, int(nId), [nId](V* pView) { pView->OnSnap(nId); }, &V::OnUpdateSnap);
}

} // namespace qm
