/*
 * Shows one MIDI track as a piano roll: notes over time and pitch, a keyboard at the left and
 * program changes in a lane inside the header. SetPart and SetTrack choose the track.
 * RebuildLayout turns its events into one rect per bar, held in ticks and key units, and the
 * drawing methods scale these to pixels, so zooming needs no new layout. OnUpdate reacts to hints
 * from the model, above all the removal of the shown track. Clipboard commands pass through to
 * CMidiPerTrackView, and the functions at the end find or insert a program change and edit it
 * inside one transaction group.
 */
#include "midi/ui/midipianoroll.h"

#include "editing/edittransaction.h"
#include "framework/core/cmdui.h"
#include "framework/docview/document.h"
#include "framework/docview/framewnd.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "framework/windows/actionmanager.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiservices.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midieventdialog.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midimeasurerect.h"
#include "midi/ui/midirect.h"
#include "midi/ui/midiview.h"
#include "score/model/staff.h"
#include "shell/quavermont4doc.h"

#include <QAction>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace qm {

IMPLEMENT_DYNCREATE(CMidiPianoRoll, CMidiViewBase)

namespace {

constexpr UINT kRollNextTrackId = 32808;
constexpr UINT kRollPrevTrackId = 32807;
constexpr UINT kRollSelectAllId = 57642;
constexpr UINT kRollDeleteTrackId = 22460;
constexpr UINT kRollProgramChangeId = 22464;
constexpr UINT kRollRecordTrackId = 22442;
constexpr COLORREF kRollRangeShade = RGB(180, 180, 180);
// The first track announces removal with hint 4 and a CMidiTrackRemoveHint.
constexpr int kRollHintTrackRemoving = 4;

// The document that holds the view's recording target; null outside a score document.
CQuavermont4Doc* RecordDocumentOf(const CView& view)
{
    return dynamic_cast<CQuavermont4Doc*>(view.GetDocument());
}

} // namespace

CMidiPianoRoll::CMidiPianoRoll()
{
    m_nHHeaderOffset = 100;
    // Pixels per tick: at 0.25 a bar of 1920 ticks is 480 pixels wide. The vertical scale below is
    // pixels per key unit and is replaced by SetTrackAndZoom once the view has a height.
    m_dXScale = 0.25;
    m_dYScale = 0.1;
    m_dYMin = 0.02;
}

CMidiPianoRoll::~CMidiPianoRoll()
{
    // The document keeps plain pointers to its recording views, so a dying view has to take itself
    // out of both slots. Each slot is tested on its own because the view may hold either one.
    if (CQuavermont4Doc* pDocument = RecordDocumentOf(*this)) {
        if (pDocument->GetMidiRecordView() == this)
            pDocument->SetMidiRecordView(nullptr);
        if (pDocument->GetMidiRecordView2() == this)
            pDocument->SetMidiRecordView2(nullptr);
    }
    StopPreview();
    ClearLayout();
}

bool CMidiPianoRoll::IsBlackKey(int nKey)
{
    // The second modulo brings negative keys into 0 to 11: for -1 the remainder is -1, then 11, a
    // white key.
    switch (((nKey % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

int CMidiPianoRoll::NoteHalfHeight(int nVelocity)
{
    // Velocity scales the height of a note: 127 fills a whole key row, of which half is returned.
    // The floor of 6 units keeps the softest notes visible, with a half height of 3.
    return std::max(int(nVelocity * double(kKeyUnits) / 127), 6) / 2;
}

// The inverse of the row layout: the window position is moved by the scroll offset and the header,
// then divided by the scale. Row 0 is key 127, so a point in row 2 gives key 125. The result is
// not clamped, and a point below the last row gives a negative key.
int CMidiPianoRoll::KeyAtY(int y) const
{
    const int units = int((y + GetScrollPosition().y - m_nVHeaderOffset) / m_dYScale);
    return 127 - units / kKeyUnits;
}

// The roll has a single row, that of the shown track, so the row number does not matter. Null
// without a system or a track.
CMidiMeasure* CMidiPianoRoll::GetRowMeasure(CMidiSystem* pSystem, int /*nRow*/)
{
    return pSystem && m_pTrack ? pSystem->GetTrackMeasure(m_pTrack) : nullptr;
}

// An empty string answers for no item and for an item whose event is not a CMidiTrackEvent.
CString CMidiPianoRoll::GetItemText(CMidiRect* pItem)
{
    auto* pEvent = pItem ? dynamic_cast<CMidiTrackEvent*>(pItem->GetEvent()) : nullptr;
    return pEvent ? pEvent->GetInfoText() : CString();
}

// --- Layout ----------------------------------------------------------------------------------------

void CMidiPianoRoll::ClearLayout()
{
    // These point at items owned by the rects below, so they are reset before the rects are
    // destroyed; otherwise they would dangle.
    m_pHotItem = nullptr;
    m_pPrevHotItem = nullptr;
    m_rows.clear();
    m_programLane.clear();
}

// Builds two parallel lists with one entry per bar: the note rects in m_rows and the program
// change rects in m_programLane. Both are filled from left to right, and the drawing methods rely
// on that order to stop at the first bar beyond the window. Without a part or a track the layout
// stays empty.
void CMidiPianoRoll::RebuildLayout()
{
    ClearLayout();
    if (!m_pPart || !m_pTrack)
        return;
    m_rows.resize(1);
    TRow& row = m_rows.front();
    // The running position in ticks across all systems. It is raised once per bar, so a system
    // without bars takes no room.
    double x = 0;
    for (CMidiSystem* pSystem = m_pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        const int n = pSystem->GetBarCount();
        if (n < 1)
            continue;
        const long long L = pSystem->GetMeasureLength();
        // One measure holds the track's events for the whole system, so all bars of the system
        // share this pointer. When it is null the bars are still laid out, only without items.
        CMidiMeasure* pMeasure = pSystem->GetTrackMeasure(m_pTrack);
        const long long systemStart = pSystem->GetStartTime();
        for (int bar = 0; bar < n; ++bar, x += double(L)) {
            auto pRect = std::make_unique<CMidiMeasureRect>(pMeasure, this);
            pRect->SetRect(int(x), 0, int(x + double(L)), kKeyboardUnits);
            pRect->SetSystem(pSystem);
            pRect->m_bOutline = 1;
            auto pLane = std::make_unique<CMidiMeasureRect>(pMeasure, this);
            pLane->SetRect(int(x), 0, int(x + double(L)), kKeyUnits);
            pLane->SetSystem(pSystem);
            pLane->m_bOutline = 1;
            // The offset handed over is the bar's start within its system. With bars of 1920 ticks
            // the third bar gets 3840, and an event at tick 4000 of the system lands at 160 in
            // that bar.
            if (pMeasure)
                FillMeasure(pRect.get(), pLane.get(), pMeasure, int(pRect->left - systemStart), int(L));
            row.push_back(std::move(pRect));
            m_programLane.push_back(std::move(pLane));
        }
    }
}

// Puts the events that start within one bar into its two rects, at positions relative to the bar's
// left edge. A note belongs only to the bar it starts in, and its rect may run past the right edge
// of that bar.
void CMidiPianoRoll::FillMeasure(
    CMidiMeasureRect* pRect, CMidiMeasureRect* pLane, CMidiMeasure* pMeasure, int nOffset, int nLength)
{
    const int nTimeBase = GetTimeBase();
    for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
        const DWORD status = pEvent->GetStatusByte();
        if (status != MIDI_PROGRAM_CHANGE && status != MIDI_NOTE_ON)
            continue;
        // Validity is asked for notes alone; program changes are placed without this test.
        if (status == MIDI_NOTE_ON && !pEvent->IsValid(nTimeBase))
            continue;
        const int p = pEvent->GetTimeOf(nTimeBase) - nOffset;
        // The measure covers every bar of the system, so events of earlier bars come first and are
        // passed over. The loop ends at the first event beyond this bar, which requires the events
        // to be in time order.
        if (p < 0)
            continue;
        if (p >= nLength)
            break;
        auto* pChannelEvent = dynamic_cast<CMidiEvent*>(pEvent);
        CMidiInstrument* pInstrument = pChannelEvent ? pChannelEvent->GetInstrument() : nullptr;
        if (status == MIDI_PROGRAM_CHANGE) {
            // A program change has no length, so its rect has no width. GetMarkerClientRect works
            // out a box for it from the height of the lane.
            auto* pItem = new CMidiPChRect(CRect(p, 0, p, kKeyUnits), pEvent);
            if (pInstrument)
                pItem->m_crFill = pInstrument->GetColor();
            pLane->AddItem(pItem);
            continue;
        }
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        if (!pNote)
            continue;
        const int d = pNote->GetDurationOf(nTimeBase);
        // A note without length shows nothing; the notes after it still do, rather than the
        // whole rest of the measure vanishing behind it.
        if (d <= 0)
            continue;
        // The time base selects the velocity just as it selects the time and the duration above,
        // so position, length and height describe the same reading of the note.
        const int v = nTimeBase == 1 ? pNote->GetWrittenVelocity() : pNote->GetVelocity();
        const int h = NoteHalfHeight(v);
        // Higher keys lie further up: key 0 is centred half a row above the bottom, and each key
        // moves one row up from there. KeyAtY has to agree with this formula.
        const int centre = kKeyboardUnits - kKeyUnits / 2 - kKeyUnits * pNote->GetKey();
        auto* pItem = new CMidiRect(CRect(p, centre - h, p + d, centre + h), pNote);
        if (pInstrument)
            pItem->m_crFill = pInstrument->GetColor();
        LinkTieNeighbours(pNote, pItem);
        pRect->AddItem(pItem);
    }
}

// Gives a program change, whose stored rect has no width, a box in window pixels reaching half its
// height to either side of its position. A marker 20 pixels high at x 300 spans 290 to 310. The
// left side is cut at the keyboard's edge.
CRect CMidiPianoRoll::GetMarkerClientRect(const CMidiRect* pItem) const
{
    const CMidiMeasureRect* pOwner = pItem->GetOwner();
    const double lane = GetLaneScale();
    const int ox = pOwner ? pOwner->left : 0;
    const CPoint scroll = GetScrollPosition();
    const int half = int((pItem->bottom - pItem->top) * lane) / 2;
    const int x = int((pItem->left + ox) * m_dXScale) + m_nHHeaderOffset - scroll.x;
    // The lane starts halfway down the header and does not scroll vertically, so only x takes the
    // scroll position into account. DrawContents sets the same origin, and the two must stay in
    // step.
    const int y0 = int(pItem->top * lane) + int(m_nVHeaderOffset * 0.5);
    const int y1 = int(pItem->bottom * lane) + int(m_nVHeaderOffset * 0.5);
    return CRect(std::max(x - half, m_nHHeaderOffset), y0, x + half, y1);
}

// --- Painting --------------------------------------------------------------------------------------

void CMidiPianoRoll::DrawContents(CDC* pDC)
{
    CMidiViewBase::DrawContents(pDC);
    // The lane lies in the header, outside the scrolled content, so it needs an origin and a clip
    // of its own. The origin goes to 0, 0 first because the clip rect is given in logical
    // coordinates. Afterwards the origin is restored, while the clip region is left removed.
    const CPoint saved = pDC->GetViewportOrg();
    pDC->SetViewportOrg(0, 0);
    pDC->SelectClipRgn(nullptr);
    pDC->IntersectClipRect(m_nHHeaderOffset, 0, m_nHHeaderOffset + GetContentWidth() + 1,
        m_nVHeaderOffset + GetContentHeight() + 1);
    pDC->SetViewportOrg(m_nHHeaderOffset - GetScrollPosition().x, int(m_nVHeaderOffset * 0.5));
    DrawProgramLane(pDC);
    pDC->SelectClipRgn(nullptr);
    pDC->SetViewportOrg(saved.x, saved.y);
}

void CMidiPianoRoll::DrawRowHeaders(CDC* pDC)
{
    if (!m_pTrack)
        return;
    long long sum = 0;
    const int visibleTop = GetScrollPosition().y;
    const int visibleBottom = visibleTop + GetClientSize().cy;
    // The names go over the keys once every key is drawn: in rows lower than the text, a name
    // reaches into the rows beside its own.
    std::vector<std::tuple<int, int, int>> named;
    // Both edges of a row come from the running sum in key units, so the bottom of one row is
    // exactly the top of the next and rounding leaves no gaps.
    for (int r = GetFirstRow(); r < GetRowEnd(); ++r, sum += kKeyUnits) {
        const int top = int(sum * m_dYScale);
        const int bottom = int((sum + kKeyUnits) * m_dYScale);
        if (top > visibleBottom + kKeyNameReach)
            break;
        // Rows just outside the window are still visited, within kKeyNameReach, because their
        // names may reach into view. The keys themselves are drawn only when they are visible.
        if (bottom >= visibleTop - kKeyNameReach) {
            if (top <= visibleBottom && bottom >= visibleTop)
                DrawRowHeader(pDC, top, bottom, r);
            // Only C and C sharp are collected for naming, such as keys 60 and 61.
            const int nKey = 127 - r;
            if (nKey % 12 == 0 || nKey % 12 == 1)
                named.emplace_back(top, bottom, nKey);
        }
    }
    for (const auto& [top, bottom, nKey] : named)
        DrawKeyName(pDC, top, bottom, nKey);
}

// Returns the box for a key's name, or an empty rect when the key gets none. The limit of the text
// height plus 8 equals the margins of 3 above and 3 + 2 below, so this test and the height test
// further down switch at the same row height.
CRect CMidiPianoRoll::GetKeyNameRect(CDC* pDC, int nTop, int nBottom, int nKey) const
{
    const CSize extent = pDC->GetTextExtent(CMidiNote::GetNoteName(nKey));
    // A row lower than the text names only its C, over the rows beside it; C sharp would cover it.
    if (nBottom - nTop < extent.cy + 8 && nKey % 12 == 1)
        return CRect();
    CRect box(3, nTop + 3, m_nHHeaderOffset - 3 - 5, nBottom - 3 - 2);
    // The text does not fit, so the box is centred on the row and spills over. With a text height
    // of 14 and a row from 40 to 46 the middle is 43, and the box runs from 36 to 51.
    if (box.Height() < extent.cy) {
        const int middle = (nTop + nBottom) / 2;
        box.top = middle - (extent.cy + 1) / 2;
        box.bottom = box.top + extent.cy + 1;
    }
    return box;
}

void CMidiPianoRoll::DrawKeyName(CDC* pDC, int nTop, int nBottom, int nKey)
{
    CRect box = GetKeyNameRect(pDC, nTop, nBottom, nKey);
    if (box.IsRectEmpty())
        return;
    const COLORREF oldColor = pDC->SetTextColor(IsBlackKey(nKey) ? RGB(255, 255, 255) : RGB(0, 0, 0));
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(CMidiNote::GetNoteName(nKey), &box, 0x8026);
    pDC->SetBkMode(nOldMode);
    pDC->SetTextColor(oldColor);
}

// Draws one key as on a real keyboard, where a black key covers part of the border between two
// white ones. Borders are therefore drawn either through the middle of a black key or directly
// between two white keys.
void CMidiPianoRoll::DrawRowHeader(CDC* pDC, int nTop, int nBottom, int nRow)
{
    const int nKey = 127 - nRow;
    const int w = m_nHHeaderOffset;
    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
    CPen* pOld = pDC->SelectObject(&pen);
    if (IsBlackKey(nKey)) {
        // The black key takes three quarters of the width. The line through its middle shows in
        // the remaining quarter, as the border between the white keys on either side.
        pDC->FillSolidRect(0, nTop, w * 3 / 4, nBottom - nTop, RGB(0, 0, 0));
        const int middle = (nTop + nBottom) / 2;
        pDC->MoveTo(0, middle);
        pDC->LineTo(w - 1, middle);
    } else {
        // A white key gets an edge only next to another white key or at the end of the keyboard.
        // Key 60 has white 59 below it and gets a bottom line, but no top line, since black 61
        // supplies that border.
        if (nKey == 0 || !IsBlackKey(nKey - 1)) {
            pDC->MoveTo(0, nBottom);
            pDC->LineTo(w - 1, nBottom);
        }
        if (nKey == 127 || !IsBlackKey(nKey + 1)) {
            pDC->MoveTo(0, nTop);
            pDC->LineTo(w - 1, nTop);
        }
    }
    // The local pen must leave the device context before it is destroyed at the end of the method.
    // The right edge is then drawn with the previous pen.
    pDC->SelectObject(pOld);
    pDC->MoveTo(w - 1, nTop);
    pDC->LineTo(w - 1, nBottom);
}

// Shades the selected time range bar by bar over the full height of the window.
void CMidiPianoRoll::DrawRangeSelection(CDC* pDC)
{
    if (m_rows.empty())
        return;
    const CPoint scroll = GetScrollPosition();
    const CSize client = GetClientSize();
    const int visibleLeft = scroll.x;
    const int visibleRight = scroll.x + client.cx;
    const int y0 = scroll.y;
    const int y1 = scroll.y + client.cy;
    for (const auto& pRect : m_rows.front()) {
        const int x0 = int(pRect->left * m_dXScale);
        if (x0 > visibleRight)
            break;
        if (int(pRect->right * m_dXScale) < visibleLeft)
            continue;
        CMidiMeasure* pMeasure = pRect->GetMeasure();
        if (!pMeasure || !pMeasure->IsRangeSelected())
            continue;
        CMidiSystem* pSystem = pRect->GetSystem();
        // Range ticks count from the start of the system, while the rect covers one bar. In the
        // second bar of 1920 ticks a range from 2400 to 3000 becomes 480 to 1080 after the bar's
        // left edge. A negative start or end stands for the bar's own edge.
        const int offset = pSystem ? int(pRect->left - pSystem->GetStartTime()) : 0;
        const int from
            = pMeasure->GetRangeStart() < 0 ? pRect->left : pRect->left + pMeasure->GetRangeStart() - offset;
        const int to
            = pMeasure->GetRangeEnd() < 0 ? pRect->right : pRect->left + pMeasure->GetRangeEnd() - offset;
        // The range is cut to the bar. In a bar it does not touch, right ends up no greater than
        // left and nothing is filled.
        const int left = std::max(int(from * m_dXScale), x0);
        const int right = std::min(int(to * m_dXScale), int(pRect->right * m_dXScale));
        if (right > left)
            pDC->FillSolidRect(left, y0, right - left, y1 - y0, kRollRangeShade);
    }
}

void CMidiPianoRoll::DrawItems(CDC* pDC)
{
    if (m_rows.empty())
        return;
    const CPoint scroll = GetScrollPosition();
    const int visibleRight = scroll.x + GetClientSize().cx;
    for (const auto& pRect : m_rows.front()) {
        if (int(pRect->left * m_dXScale) > visibleRight)
            break;
        if (int(pRect->right * m_dXScale) >= scroll.x)
            pRect->Draw(pDC, m_dXScale, m_dYScale);
    }
}

// Draws the program changes with the lane's own vertical scale, and expects DrawContents to have
// set the origin and the clip.
void CMidiPianoRoll::DrawProgramLane(CDC* pDC)
{
    if (m_programLane.empty())
        return;
    const CPoint scroll = GetScrollPosition();
    const int visibleRight = scroll.x + GetClientSize().cx;
    const double lane = GetLaneScale();
    for (const auto& pRect : m_programLane) {
        if (int(pRect->left * m_dXScale) > visibleRight)
            break;
        if (int(pRect->right * m_dXScale) >= scroll.x) {
            for (CMidiRect* pItem : pRect->GetItems()) {
                const CPoint saved = pDC->GetViewportOrg();
                // Items are placed relative to their bar, so the origin moves to the bar's left
                // edge for the drawing and back again afterwards; otherwise the shifts would add
                // up from item to item.
                pDC->SetViewportOrg(saved.x + int(pRect->left * m_dXScale), saved.y);
                pItem->Draw(pDC, m_dXScale, lane, 0);
                pDC->SetViewportOrg(saved.x, saved.y);
            }
        }
    }
}

void CMidiPianoRoll::UpdateTitle()
{
    ShowTrackTitle(m_pTrack);
}

// --- Part and track --------------------------------------------------------------------------------

void CMidiPianoRoll::SetPart(CMidiPart* pPart)
{
    // The old track is dropped first, so the base class does not change parts while m_pTrack still
    // belongs to the previous one. It also gets a new track past the equality test in SetTrack.
    m_pTrack = nullptr;
    CMidiViewBase::SetPart(pPart);
    SetTrack(DefaultTrackOf(pPart));
}

void CMidiPianoRoll::SetTrack(CMidiTrack* pTrack)
{
    // Choosing the shown track again changes nothing, which keeps the user's zoom and scroll
    // position.
    if (pTrack == m_pTrack)
        return;
    m_pTrack = nullptr;
    // A track of another part brings its part along. The base version is called on purpose: this
    // class's SetPart would pick a default track and come back into SetTrack.
    if (pTrack && pTrack->GetPart() != m_pPart)
        CMidiViewBase::SetPart(pTrack->GetPart());
    m_pTrack = pTrack;
    UpdateTitle();
    SyncPanePartner(this, &CMidiFrame::SyncPart);
    if (pTrack)
        SetTrackAndZoom(pTrack);
}

// Zooms and scrolls vertically so that the track's key range fills the window with half a row to
// spare above and below.
void CMidiPianoRoll::SetTrackAndZoom(CMidiTrack* pTrack)
{
    pTrack->UpdateKeyRange();
    int lo = pTrack->GetLowestKey();
    int hi = pTrack->GetHighestKey();
    int n = 0;
    // A track without a key range shows 26 rows from key 72 downwards, which is keys 48 to 72 plus
    // the margins.
    if (lo < 0 || hi < 0) {
        n = 26;
        hi = 72;
    } else {
        // The span counts both end keys and adds one row for the two margins: keys 60 to 72 need
        // 14 rows, so 700 pixels give 50 per row. The total is held to the 128 keys there are.
        n = std::min(hi - lo + 2, 128);
    }
    const CSize client = GetClientSize();
    const int H = client.cy - m_nVHeaderOffset;
    // A window not yet sized, or no taller than its header, gives no usable scale, so the current
    // one is kept.
    if (H > 0) {
        const CPoint centre(m_nHHeaderOffset + (client.cx - m_nHHeaderOffset) / 2, m_nVHeaderOffset + H / 2);
        ZoomAt(m_dXScale, double(H) / (n * kKeyUnits), centre);
    }
    RecalcScrollSizes();
    // This has to follow the zoom, because it uses the new scale. For a highest key of 72 the top
    // of the window lies at row 54.5, half a row above that key's row, 55.
    SetScroll(CPoint(GetScrollPosition().x, int((127 - hi - 0.5) * kKeyUnits * m_dYScale)));
    Invalidate(FALSE);
}

// Read from the staff's voice or the track's own instrument: the instrument list's lookup for a
// track would create an instrument, as an undo step, just to answer.
CMidiInstrument* CMidiPianoRoll::GetCurrentInstrument()
{
    if (!m_pTrack)
        return nullptr;
    if (CStaff* pStaff = m_pTrack->GetStaff())
        return pStaff->GetMidiInstrument(GetVoice() % 4);
    return m_pTrack->GetMainInstrument();
}

// --- Framework -------------------------------------------------------------------------------------

int CMidiPianoRoll::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMidiViewBase::OnCreate(lpCreateStruct) == -1)
        return -1;
    SetRulerHeight(GetRulerHeight());
    return 0;
}

void CMidiPianoRoll::OnInitialUpdate()
{
    CMidiViewBase::OnInitialUpdate();
    if (auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame())) {
        CRect area;
        pFrame->GetSplitter().GetClientRect(&area);
        // The roll takes six tenths of the height, for example 300 of 500 pixels; the rest is left
        // for a pane below.
        pFrame->GetSplitter().SetRowInfo(0, area.Height() * 6 / 10, 0);
        // Split, the pane below scrolls the time axis for both. Unsplit, the roll keeps its own
        // bar: with no pane below, nothing else would scroll it along time.
        ShowScrollBar(SB_HORZ, pFrame->GetSplitter().GetRowCount() < 2);
    }
}

// Without a track every hint is ignored. Removal of another track does not concern the roll
// either, and hints 5 and 6 touch only the title. Other hints go on to the base class.
void CMidiPianoRoll::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (!m_pTrack)
        return;
    if (lHint == kRollHintTrackRemoving) {
        auto* pRemove = dynamic_cast<CMidiTrackRemoveHint*>(pHint);
        if (!pRemove || pRemove->pTrack != m_pTrack)
            return;
        // The hint arrives while the track can still be asked for its neighbour, so the roll moves
        // there before the base class handles the hint. When there is no neighbour, the track and
        // the layout are let go first and the frame is closed.
        CMidiTrack* pNext = NeighbourTrackOf(m_pTrack);
        if (!pNext) {
            m_pTrack = nullptr;
            ClearLayout();
            CloseFrame();
            return;
        }
        SetTrack(pNext);
    } else if (lHint == 5 || lHint == 6) {
        UpdateTitle();
        return;
    }
    CMidiViewBase::OnUpdate(pSender, lHint, pHint);
}

// --- Commands --------------------------------------------------------------------------------------

void CMidiPianoRoll::OnNextTrack()
{
    if (CMidiTrack* pTrack = StepTrackOf(m_pTrack, true)) {
        SetTrack(pTrack);
        // Called directly and not through the document, so the full update reaches this view
        // alone. When StepTrackOf finds no further track, the roll stays as it is.
        OnUpdate(nullptr, kMidiHintAll, nullptr);
    }
}

void CMidiPianoRoll::OnPrevTrack()
{
    if (CMidiTrack* pTrack = StepTrackOf(m_pTrack, false)) {
        SetTrack(pTrack);
        OnUpdate(nullptr, kMidiHintAll, nullptr);
    }
}

void CMidiPianoRoll::OnUpdateNextTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(StepTrackOf(m_pTrack, true) != nullptr);
}

void CMidiPianoRoll::OnUpdatePrevTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(StepTrackOf(m_pTrack, false) != nullptr);
}

// Works as a toggle: a view that holds either recording slot gives it up, and otherwise it takes
// the first one. The second slot is emptied in both cases.
void CMidiPianoRoll::OnRecordTrack()
{
    if (CQuavermont4Doc* pDocument = RecordDocumentOf(*this)) {
        const bool bTarget
            = pDocument->GetMidiRecordView() == this || pDocument->GetMidiRecordView2() == this;
        pDocument->SetMidiRecordView(bTarget ? nullptr : this);
        pDocument->SetMidiRecordView2(nullptr);
    }
}

void CMidiPianoRoll::OnUpdateRecordTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
    const CQuavermont4Doc* pDocument = RecordDocumentOf(*this);
    const bool bTarget
        = pDocument && (pDocument->GetMidiRecordView() == this || pDocument->GetMidiRecordView2() == this);
    pCmdUI->SetCheck(bTarget && m_pTrack ? 1 : 0);
}

void CMidiPianoRoll::OnDeleteTrack()
{
    if (DeleteShownTrack(*this, GetMidi(), m_pTrack))
        CloseFrame();
}

void CMidiPianoRoll::OnUpdateDeleteTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanDeleteShownTrack(m_pTrack));
}

void CMidiPianoRoll::OnSelectAll()
{
    // The whole selection is cleared before the shown track is selected, so other tracks do not
    // stay selected. In the reverse order the new selection would be lost as well.
    if (CMidi* pMidi = GetMidi())
        pMidi->RangeDeselectAll(true);
    if (m_pTrack)
        m_pTrack->RangeSelectAll(true);
    UpdateAllMidiViews(kMidiHintSelection);
}

void CMidiPianoRoll::OnProgramChange()
{
    CMidi* pMidi = GetMidi();
    if (!m_pTrack || !pMidi || GetTimeBase() != 1)
        return;
    // A negative resume time counts as the start of the piece.
    const int nTick = std::max(0, pMidi->GetResumeTime());
    EditProgramChangeAt(
        pMidi, m_pTrack, GetVoice(), nTick, this, [this] { UpdateAllMidiViews(kMidiHintAll); });
    // The callback above refreshes the views before the dialog opens; this call shows the outcome,
    // including an insertion taken back after Cancel.
    UpdateAllMidiViews(kMidiHintAll);
}

void CMidiPianoRoll::OnUpdateProgramChange(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(0);
    // A plain command, never a toggle: clearing the check made the action checkable.
    if (pCmdUI->m_pAction)
        pCmdUI->m_pAction->setCheckable(false);
}

// The base class handles the snap command first, and events already selected are then snapped too.
// That second step needs time base 1 and a range selection in the shown track.
void CMidiPianoRoll::OnSnap(UINT nId)
{
    CMidiViewBase::OnSnap(nId);
    if (!m_pTrack || !GetMidi() || GetTimeBase() != 1 || !m_pTrack->HasRangeSelection())
        return;
    SnapSelectedEvents({ m_pTrack });
}

void CMidiPianoRoll::RegisterCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelView;
    using V = CMidiPianoRoll;
    RegisterCommand<V>(manager, L, kRollNextTrackId, &V::OnNextTrack, &V::OnUpdateNextTrack);
    RegisterCommand<V>(manager, L, kRollPrevTrackId, &V::OnPrevTrack, &V::OnUpdatePrevTrack);
    RegisterCommand<V>(manager, L, kRollSelectAllId, &V::OnSelectAll);
    RegisterCommand<V>(manager, L, kRollDeleteTrackId, &V::OnDeleteTrack, &V::OnUpdateDeleteTrack);
    RegisterCommand<V>(manager, L, kRollProgramChangeId, &V::OnProgramChange, &V::OnUpdateProgramChange);
    RegisterCommand<V>(manager, L, kRollRecordTrackId, &V::OnRecordTrack, &V::OnUpdateRecordTrack);
    // The snap commands share one handler. The lambda captures the id by value because it runs
    // long after this loop has ended.
    for (UINT nId = kMidiSnapFirstId; nId <= kMidiSnapLastId; ++nId)
        RegisterCommand<V>(
            manager, L, int(nId), [nId](V* pView) { pView->OnSnap(nId); }, &V::OnUpdateSnap);
    RegisterCommand<V>(manager, L, kMidiPasteSpecialId, &V::OnPasteSpecial, &V::OnUpdatePaste);
    RegisterCommand<V>(manager, L, kMidiCopyId, &V::OnCopy, &V::OnUpdateCopy);
    RegisterCommand<V>(manager, L, kMidiPasteId, &V::OnPaste, &V::OnUpdatePaste);
    RegisterCommand<V>(manager, L, kMidiCutId, &V::OnCut, &V::OnUpdateEditSelection);
    RegisterCommand<V>(manager, L, kMidiEraseId, &V::OnErase, &V::OnUpdateEditSelection);
    RegisterCommand<V>(
        manager, L, kMidiVelocityDurationId, &V::OnVelocityDuration, &V::OnUpdateEditSelection);
}

// --- Clipboard -------------------------------------------------------------------------------------

int CMidiPianoRoll::ResumeTickOrZero()
{
    // Pasting needs a tick that is not negative, so a missing MIDI or a negative resume time
    // yields 0.
    CMidi* pMidi = GetMidi();
    return pMidi ? std::max(0, pMidi->GetResumeTime()) : 0;
}

void CMidiPianoRoll::OnCopy()
{
    CMidiPerTrackView::Copy();
}

void CMidiPianoRoll::OnCut()
{
    if (GetTimeBase() == 1)
        CMidiPerTrackView::Cut();
}

void CMidiPianoRoll::OnErase()
{
    if (GetTimeBase() == 1)
        CMidiPerTrackView::Erase();
}

void CMidiPianoRoll::OnPaste()
{
    if (GetTimeBase() == 1)
        CMidiPerTrackView::Paste(ResumeTickOrZero());
}

void CMidiPianoRoll::OnPasteSpecial()
{
    if (GetTimeBase() == 1)
        CMidiPerTrackView::PasteSpecial(ResumeTickOrZero(), this);
}

void CMidiPianoRoll::OnVelocityDuration()
{
    CMidiPerTrackView::ScaleVelocityDuration(this);
}

// Copying needs only a selection. The commands that use OnUpdateEditSelection require time base 1
// as well.
void CMidiPianoRoll::OnUpdateCopy(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pTrack && m_pTrack->HasRangeSelection());
}

void CMidiPianoRoll::OnUpdateEditSelection(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pTrack && GetTimeBase() == 1 && m_pTrack->HasRangeSelection());
}

void CMidiPianoRoll::OnUpdatePaste(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetTimeBase() == 1 && MidiClipboardHasContent());
}

// --- Program changes -------------------------------------------------------------------------------

CMidiProgramChange* InsertProgramChangeAt(
    CMidi* pMidi, CMidiTrack* pTrack, int nVoice, CEditTransaction*& pGroup, int nTick, bool* pInserted)
{
    // Both outputs are reset before anything can fail, so the caller may read them even when null
    // is returned.
    pGroup = nullptr;
    if (pInserted)
        *pInserted = false;
    return pMidi && pTrack ? pTrack->FindOrInsertProgramChange(nTick, nVoice, &pGroup, pInserted) : nullptr;
}

// Edits the program change at the tick, inserting one first if there is none. The result tells
// whether there was an event to edit, not whether the user accepted: Cancel also returns true.
bool EditProgramChangeAt(CMidi* pMidi, CMidiTrack* pTrack, int nVoice, int nTick, CWnd* pParentWnd,
    const std::function<void()>& shown)
{
    CEditTransaction* pGroup = nullptr;
    bool bInserted = false;
    CMidiProgramChange* pEvent = InsertProgramChangeAt(pMidi, pTrack, nVoice, pGroup, nTick, &bInserted);
    if (!pEvent) {
        // A group may have been opened although no event came of it, and it must not stay open.
        if (pGroup)
            pGroup->AbortGroup();
        return false;
    }
    // Runs before the dialog opens, so the views can show a newly inserted event while the user
    // edits it. An empty function is allowed.
    if (shown)
        shown();
    // An event that was already there must survive Cancel, so it takes the ordinary edit path,
    // which receives the group. Only a new event is deleted again below.
    if (!bInserted) {
        EditMidiEvent(pMidi, pEvent, pParentWnd, pGroup, !pEvent->FollowsInstrument());
        return true;
    }
    CMidiEventDialog dialog(pEvent, pParentWnd, !pEvent->FollowsInstrument());
    if (dialog.DoModal() == IDOK) {
        // OK closes the group, which makes the insertion and what belongs to it one step. A new
        // event has to come with a group, since both outcomes use it.
        pGroup->EndGroup();
    } else {
        // The group does not record the insertion itself: the event goes by hand while the
        // instrument that aborting the group removes still exists.
        pEvent->Delete(nullptr);
        pGroup->AbortGroup();
    }
    return true;
}

} // namespace qm
