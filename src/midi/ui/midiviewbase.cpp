/*
 * Shows one MIDI part as rows of measures over a common time axis, with a ruler on top and row
 * headers at the left. RebuildLayout turns the part's systems into m_rows, one rectangle per bar
 * and row, measured in ticks and row units; painting, hit testing and rectangle selection read
 * that layout and scale it to pixels. Update hints arrive in OnUpdate, which repaints, moves the
 * play cursor, follows another view's scrolling, or recalculates and rebuilds through ApplyHint0.
 * SetPart, SetTimeBase and SetYScale do not rebuild the layout or repaint by themselves, so their
 * callers must. Event edits go through ChangeEventTime, which needs the MIDI document's edit
 * context.
 */
#include "midi/ui/midiviewbase.h"

#include "editing/edittransaction.h"
#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/document.h"
#include "framework/docview/framewnd.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/winapi/memoryfunctions.h"
#include "framework/windows/actionmanager.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/model/miditrackevent.h"
#include "midi/playback/jukebox/jukebox.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midimeasurerect.h"
#include "midi/ui/midirect.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"
#include "shell/quavermont4doc.h"

#include <algorithm>
#include <cmath>

namespace qm {

IMPLEMENT_DYNCREATE(CMidiViewBase, CMidiScrView)

namespace {

// One flag for all views of the program, not one per view: switching it in one window changes the
// check mark in the others too.
bool s_bShuttleOn = false;

constexpr UINT kGlobalSettingsId = 22418;
constexpr UINT kShuttleId = 32924;
constexpr UINT kUndoId = 57643;
constexpr UINT kUndoListId = 34110;
constexpr UINT kRedoId = 57644;
constexpr UINT kRedoListId = 34111;
constexpr UINT kZoomToolId = 375;
// Operations of ChangeEventTime. The value passed with the first and the third is a new start
// time; with the second it is a new end time, not a length.
constexpr UINT kOpChangeStart = 44152;
constexpr UINT kOpChangeDuration = 44153;
constexpr UINT kOpMoveNote = 44154;
constexpr COLORREF kRangeShade = RGB(180, 180, 180);

// The outline of the rectangle in the selected pen.
void FrameRect(CDC* pDC, const CRect& rect)
{
    pDC->MoveTo(rect.left, rect.top);
    pDC->LineTo(rect.right, rect.top);
    pDC->LineTo(rect.right, rect.bottom);
    pDC->LineTo(rect.left, rect.bottom);
    pDC->LineTo(rect.left, rect.top);
}

} // namespace

CMidiViewBase::CMidiViewBase()
{
    m_nVHeaderOffset = 20;
    m_nHHeaderOffset = 50;
    EnsureMidiViewCommands();
}

// The rectangles were given this view as their owner, so they are destroyed in the body, while the
// view's other members still exist.
CMidiViewBase::~CMidiViewBase()
{
    m_rows.clear();
}

bool CMidiViewBase::IsShuttleOn()
{
    return s_bShuttleOn;
}

void CMidiViewBase::SetShuttleOn(bool bOn)
{
    s_bShuttleOn = bOn;
}

// --- Coordinates -----------------------------------------------------------------------------------

CSize CMidiViewBase::GetClientSize() const
{
    CRect client;
    GetClientRect(&client);
    return CSize(client.Width(), client.Height());
}

// Three systems meet here: units (ticks across, row units down), content pixels (units times
// scale) and client pixels (content plus header offset minus scroll). With scale 0.25, header 50
// and scroll 20, tick 1000 becomes 250 + 50 - 20 = 280. The product is cut to whole pixels, so
// tick 1003 also lands on 280 and ClientToUnits gives 1000 back for both.
CPoint CMidiViewBase::UnitsToClient(CPoint units) const
{
    const CPoint scroll = GetScrollPosition();
    return CPoint(int(units.x * m_dXScale) + m_nHHeaderOffset - scroll.x,
        int(units.y * m_dYScale) + m_nVHeaderOffset - scroll.y);
}

CPoint CMidiViewBase::ClientToUnits(CPoint client) const
{
    const CPoint scroll = GetScrollPosition();
    return CPoint(int((client.x + scroll.x - m_nHHeaderOffset) / m_dXScale),
        int((client.y + scroll.y - m_nVHeaderOffset) / m_dYScale));
}

CRect CMidiViewBase::UnitsRectToClient(const CRect& units) const
{
    const CPoint a = UnitsToClient(units.TopLeft());
    const CPoint b = UnitsToClient(units.BottomRight());
    return CRect(a.x, a.y, b.x, b.y);
}

CRect CMidiViewBase::ClientRectToUnits(const CRect& client) const
{
    const CPoint a = ClientToUnits(client.TopLeft());
    const CPoint b = ClientToUnits(client.BottomRight());
    return CRect(a.x, a.y, b.x, b.y);
}

// Returns the row index for a client y, or -1 when no row is hit. Only the first rectangle of each
// row is asked, since all bars of a row share top and bottom. Both edges count, so a unit on the
// border of two rows belongs to the upper one.
int CMidiViewBase::RowAtY(int y) const
{
    const int units = ClientToUnits(CPoint(0, y)).y;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        if (m_rows[size_t(r)].empty())
            continue;
        const CMidiMeasureRect& band = *m_rows[size_t(r)].front();
        if (units >= band.top && units <= band.bottom)
            return r;
    }
    return -1;
}

// Negative positions are cut to 0 here, so callers may pass the plain result of a subtraction, as
// ZoomAt and ScrollToPlayCursor do.
void CMidiViewBase::SetScroll(CPoint scroll)
{
    ScrollToDevicePoint(CPoint(std::max(0, scroll.x), std::max(0, scroll.y)));
}

// Depends on m_nEndTick, which RecalcScrollSizes sets. After a change of part the width is stale
// until that has run.
int CMidiViewBase::GetContentWidth() const
{
    return int(m_nEndTick * m_dXScale);
}

int CMidiViewBase::GetContentHeight() const
{
    // The row methods are not const, hence the cast; they are only asked for values here. Heights
    // are summed in units and scaled once, so rounding does not add up over the rows.
    auto* pThis = const_cast<CMidiViewBase*>(this);
    long long units = 0;
    for (int r = pThis->GetFirstRow(); r < pThis->GetRowEnd(); ++r)
        units += pThis->GetRowHeight(r);
    return int(units * m_dYScale);
}

// --- Layout ----------------------------------------------------------------------------------------

void CMidiViewBase::RecalcScrollSizes()
{
    CMidi* pMidi = GetMidi();
    // The part's own end replaces that of the whole MIDI document when a part is set, so a short
    // part does not scroll out to the end of a longer one.
    m_nEndTick = pMidi ? pMidi->GetEndTime() : 0;
    if (m_pPart)
        m_nEndTick = m_pPart->GetEndTime();
    // The second size is one tick across, rounded up so that it does not fall to 0 pixels at small
    // scales, and half the first row down: a row of 100 units at scale 0.2 gives 10 pixels. A view
    // without rows gets 0 for the vertical part.
    const int nFirst = GetFirstRow();
    const double firstHeight = nFirst < GetRowEnd() ? GetRowHeight(nFirst) : 0;
    SetScrollSizes(CSize(GetContentWidth(), GetContentHeight()),
        CSize(int(std::ceil(m_dXScale)), int(std::ceil(firstHeight * m_dYScale * 0.5))));
}

void CMidiViewBase::RebuildLayout()
{
    // The hot items point into the layout that is dropped next, so they are cleared first.
    // m_pHotEvent is left alone on purpose: ApplyHint0 uses it to find the item again in the new
    // layout.
    m_pHotItem = nullptr;
    m_pPrevHotItem = nullptr;
    m_rows.clear();
    if (!m_pPart)
        return;
    const int nFirst = GetFirstRow();
    const int nEnd = GetRowEnd();
    // Rows are indexed by their row number, so entries below GetFirstRow stay empty. That is why
    // loops over m_rows test for an empty row before they call front().
    m_rows.resize(size_t(std::max(0, nEnd)));
    long long start = 0;
    for (CMidiSystem* pSystem = m_pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        // A system may stand for several bars, and each gets its own column. Two bars of length
        // 400 starting at 0 give the rectangles 0-400 and 400-800, which both refer to the same
        // system and, within a row, to what GetRowMeasure returned for it.
        for (int bar = 0; bar < pSystem->GetBarCount(); ++bar) {
            const long long end = start + pSystem->GetMeasureLength();
            int top = 0;
            for (int r = nFirst; r < nEnd; ++r) {
                const int h = GetRowHeight(r);
                CMidiMeasure* pMeasure = GetRowMeasure(pSystem, r);
                // A rectangle is made even when the row has no measure in this system, so that
                // each row has the same columns and the ruler, grid and headers can rely on any
                // filled row.
                auto pRect = std::make_unique<CMidiMeasureRect>(pMeasure, this);
                pRect->SetRect(int(start), top, int(end), top + h);
                pRect->SetSystem(pSystem);
                // Taken before the move, which leaves pRect empty; the object itself stays where
                // it is when the vector grows.
                CMidiMeasureRect* pRaw = pRect.get();
                m_rows[size_t(r)].push_back(std::move(pRect));
                if (pMeasure)
                    FillMeasureRect(pRaw, pMeasure, r);
                top += h;
            }
            start = end;
        }
    }
}

// Answers a drag of the lower border of nRow, with nUnits as the height wanted for that row. All
// rows share one scale, so the change is split over the rows down to nRow. With first row 0, nRow
// 3, height 10 and nUnits 18, each of the four rows takes 8 / 4 = 2, so the scale grows by 12 /
// 10; with equal rows the border moves by the full 8. SetYScale still limits the result.
void CMidiViewBase::SetRowHeight(int nRow, int nUnits)
{
    const int h = GetRowHeight(nRow);
    // A row without height has no scale to share out (and would divide by zero).
    if (h <= 0)
        return;
    const int f = GetFirstRow();
    SetYScale((double(nUnits - h) / double(nRow - f + 1) + h) * m_dYScale / h);
}

CString CMidiViewBase::GetItemText(CMidiRect* /*pItem*/)
{
    return CString();
}

// --- The event-to-item map --------------------------------------------------------------------------

CMidiRect* CMidiViewBase::FindViewRect(const CMidiObject* pEvent) const
{
    return pEvent ? pEvent->FindViewRect(this) : nullptr;
}

// Expects content pixels: scroll added and header offset taken off, unlike RowAtY, which takes
// client pixels. Borders count for both neighbours, and the search goes on when a rectangle
// contains the point but has no item there, so an item beside a shared edge is still found.
CMidiRect* CMidiViewBase::FindItemAt(CPoint content) const
{
    for (const TRow& row : m_rows) {
        for (const auto& pRect : row) {
            const CPoint origin = pRect->GetPixelOrigin(m_dXScale, m_dYScale);
            if (content.x < origin.x || content.x > int(pRect->right * m_dXScale) || content.y < origin.y
                || content.y > int(pRect->bottom * m_dYScale))
                continue;
            if (CMidiRect* pItem = pRect->FindItem(content, m_dXScale, m_dYScale))
                return pItem;
        }
    }
    return nullptr;
}

// The old item loses its highlight before the new one gets it. The event is stored beside the item
// because the item does not outlive a rebuild of the layout. Null clears the hot item.
void CMidiViewBase::SetHotItem(CMidiRect* pItem)
{
    if (pItem == m_pHotItem)
        return;
    if (m_pHotItem)
        CMidiRect::Highlight(m_pHotItem, false);
    m_pPrevHotItem = m_pHotItem;
    m_pHotItem = pItem;
    m_pHotEvent = pItem ? pItem->GetEvent() : nullptr;
    if (pItem)
        CMidiRect::Highlight(pItem, true);
    Invalidate(FALSE);
}

// --- Painting --------------------------------------------------------------------------------------

template <class F> void CMidiViewBase::ForEachColumn(F visit) const
{
    if (m_rows.empty())
        return;
    const TRow* pFirst = nullptr;
    for (const TRow& row : m_rows) {
        if (!row.empty()) {
            pFirst = &row;
            break;
        }
    }
    if (!pFirst)
        return;
    const int visibleLeft = GetScrollPosition().x;
    const int visibleRight = visibleLeft + GetClientSize().cx;
    int number = 1;
    for (const auto& pRect : *pFirst) {
        const int x0 = int(pRect->left * m_dXScale);
        const int x1 = int(pRect->right * m_dXScale);
        // Columns run from left to right, so the first one beyond the window ends the whole walk,
        // including the continuation below.
        if (x0 > visibleRight)
            return;
        if (x1 >= visibleLeft)
            visit(*pRect, x0, x1, number);
        ++number;
    }
    // Past the part's end the columns go on with the last measure's width.
    const CMidiMeasureRect& last = *pFirst->back();
    const int width = int(last.right * m_dXScale) - int(last.left * m_dXScale);
    // A width of 0 would keep x0 in place and the loop below would not end.
    if (width < 1)
        return;
    // The last rectangle is passed again for each extra column, so a visitor must draw from x0 and
    // x1, not from the rectangle's own edges. With a last measure at 300-400 and a window reaching
    // 650, the extra columns start at 400, 500 and 600.
    for (int x0 = int(last.right * m_dXScale); x0 <= visibleRight; x0 += width, ++number) {
        if (x0 + width >= visibleLeft)
            visit(last, x0, x0 + width, number);
    }
}

void CMidiViewBase::OnDraw(CDC* pDC)
{
    pDC->SetViewportOrg(m_nHHeaderOffset, m_nVHeaderOffset);
    const int dpi = std::max(1, pDC->GetDeviceCaps(LOGPIXELSY));
    // The label height is the smaller of the row's pixels less 2 and the point limit turned into
    // pixels: a limit of 9 points at 96 dpi is 12 pixels, so a row of 14 pixels or more gives 12.
    // A new font is made only when the height differs from the last one.
    if (m_bYScaleChanged || !m_pLabelFont) {
        const int nHeight
            = std::min(int(GetLabelRowHeight() * m_dYScale) - 2, MulDiv(m_nMaxLabelPoints, dpi, 72));
        if (!m_pLabelFont || nHeight != m_nLabelFontHeight) {
            // Arial is the face of the stock GUI font the fonts start from.
            m_pLabelFont = std::make_unique<CFont>();
            // A negative height asks for the character height without internal leading. It is kept
            // at 1 or more because 0 would mean a default size instead of a tiny font.
            m_pLabelFont->CreateFont(-std::max(1, nHeight), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
            m_nLabelFontHeight = nHeight;
        }
    }
    if (m_bRulerChanged || !m_pRulerFont) {
        // The ruler font takes two thirds of the ruler at most; the initial height of 20 gives 13
        // pixels unless the point limit is lower.
        const int nHeight = std::min(m_nVHeaderOffset * 2 / 3, MulDiv(m_nMaxRulerPoints, dpi, 72));
        if (!m_pRulerFont || nHeight != m_nRulerFontHeight) {
            m_pRulerFont = std::make_unique<CFont>();
            m_pRulerFont->CreateFont(-std::max(1, nHeight), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
            m_nRulerFontHeight = nHeight;
        }
    }
    DrawContents(pDC);

    // Feedback and play cursor are in client pixels, so the origin goes back to the corner. They
    // are drawn after the contents, which fill the whole client area.
    pDC->SetViewportOrg(0, 0);
    DrawDragFeedback(pDC);
    if (m_bDragFeedback) {
        // Scrolled here without an immediate repaint: a widget cannot paint itself again from
        // inside its paint, and the next paint shows the scrolled contents.
        if (m_dragScroll.cx || m_dragScroll.cy) {
            const CPoint scroll = GetScrollPosition();
            SetScroll(CPoint(scroll.x + m_dragScroll.cx, scroll.y + m_dragScroll.cy));
            // The rectangles move against the scroll, so that they stay over the same content once
            // it is shown at the new position.
            m_dragFeedback.OffsetRect(-m_dragScroll.cx, -m_dragScroll.cy);
            m_dragFeedbackSecond.OffsetRect(-m_dragScroll.cx, -m_dragScroll.cy);
        }
        pDC->IntersectClipRect(&m_dragClip);
        pDC->DrawSelectionRect(&m_dragFeedback);
        if (!m_dragFeedbackSecond.IsRectEmpty())
            pDC->DrawSelectionRect(&m_dragFeedbackSecond);
        pDC->SelectClipRgn(nullptr);
        // The feedback is good for one paint; it has to be set again to appear in the next.
        m_bDragFeedback = false;
    }

    if (m_nPlayCursor >= 0) {
        const CSize client = GetClientSize();
        const int x = UnitsToClient(CPoint(m_nPlayCursor, 0)).x;
        // The cursor shows only to the right of the row headers and up to the end of the content,
        // so one that is scrolled out at the left does not cross the headers.
        if (x >= 0 && x < client.cx && x > m_nHHeaderOffset && x <= m_nHHeaderOffset + GetContentWidth()) {
            CPen* pOld = pDC->SelectObject(&m_playCursorPen);
            pDC->MoveTo(x, 0);
            pDC->LineTo(x, m_nVHeaderOffset + std::min(GetContentHeight(), client.cy) - 1);
            pDC->SelectObject(pOld);
        }
    }
    // Cleared at the very end, because the font choice above reads these flags to learn what has
    // changed since the last paint.
    m_bHeaderChanged = m_bRulerChanged = m_bXScaleChanged = m_bYScaleChanged = false;
}

// Paints from back to front and shifts the origin for each area: the ruler follows only the
// horizontal scroll, the row headers only the vertical one, and the data area both. The fonts must
// exist already, which OnDraw sees to.
void CMidiViewBase::DrawContents(CDC* pDC)
{
    const CSize client = GetClientSize();
    const CPoint scroll = GetScrollPosition();
    const int hw = m_nHHeaderOffset;
    const int rh = m_nVHeaderOffset;
    const int contentHeight = GetContentHeight();
    pDC->SetViewportOrg(0, 0);
    pDC->FillSolidRect(0, 0, client.cx, client.cy, RGB(255, 255, 255));
    const int dataBottom = std::min(rh + contentHeight, client.cy);
    pDC->FillSolidRect(hw, rh, client.cx - hw, dataBottom - rh, m_crBackground);
    pDC->FillSolidRect(0, 0, hw, client.cy, RGB(255, 255, 255));
    pDC->FillSolidRect(0, 0, client.cx, rh, RGB(255, 255, 255));

    // The frame's right edge lies at least one pixel outside the window, so no closing line shows
    // at the right when the content is narrower than the window.
    const int R = std::max(GetContentWidth() + hw, client.cx) + 1;
    CPen* pOldPen = pDC->SelectObject(&m_framePen);
    FrameRect(pDC, CRect(0, 0, R, rh));
    FrameRect(pDC, CRect(0, 0, hw, rh + contentHeight + 1));

    pDC->SetViewportOrg(hw - scroll.x, 0);
    CFont* pOldFont = pDC->SelectObject(m_pRulerFont.get());
    DrawRuler(pDC);
    pDC->SetViewportOrg(0, rh - scroll.y);
    pDC->SelectObject(m_pLabelFont.get());
    DrawRowHeaders(pDC);
    pDC->SelectObject(pOldFont);

    pDC->SetViewportOrg(0, 0);
    pDC->SelectObject(&m_framePen);
    FrameRect(pDC, CRect(0, 0, hw, rh));
    pDC->SelectObject(pOldPen);

    // The clip is given in client pixels and so must be set while the origin is 0, 0. It keeps
    // scrolled bars and items from being painted over the ruler and the headers.
    pDC->IntersectClipRect(hw, rh, R, rh + contentHeight + 1);
    pDC->SetViewportOrg(hw - scroll.x, rh - scroll.y);
    // The shading comes first, so that grid lines stay visible on it, and the items last, so that
    // they cover both.
    DrawRangeSelection(pDC);
    DrawGrid(pDC);
    DrawItems(pDC);
    pDC->SetViewportOrg(0, 0);
    pDC->SelectClipRgn(nullptr);
}

void CMidiViewBase::DrawRuler(CDC* pDC)
{
    ForEachColumn([&](const CMidiMeasureRect& rect, int x0, int x1, int number) {
        DrawMeasureNumber(pDC, rect.GetSystem(), x0, x1, number);
    });
}

void CMidiViewBase::DrawMeasureNumber(CDC* pDC, CMidiSystem* /*pSystem*/, int nLeft, int nRight, int nNumber)
{
    CPen* pOldPen = pDC->SelectObject(&m_framePen);
    pDC->MoveTo(nRight, 0);
    pDC->LineTo(nRight, m_nVHeaderOffset - 1);
    pDC->SelectObject(pOldPen);
    CRect box(nLeft + 1, 1, nRight - 1, m_nVHeaderOffset - 1);
    // A column too narrow for text keeps only its line. Edges 100 and 103 give a box 1 wide and no
    // number; 100 and 104 give 2, and the number is drawn with the ruler font that DrawContents
    // selected.
    if (box.Width() > 1) {
        CString text;
        text.Format("%d", nNumber);
        pDC->SetBkMode(TRANSPARENT);
        pDC->DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

// Draws in content pixels, with the vertical scroll already in the origin. Rows lie from top to
// bottom, so the first one below the window ends the loop.
void CMidiViewBase::DrawRowHeaders(CDC* pDC)
{
    const int visibleBottom = GetScrollPosition().y + GetClientSize().cy;
    const int visibleTop = GetScrollPosition().y;
    for (int r = GetFirstRow(); r < int(m_rows.size()); ++r) {
        if (m_rows[size_t(r)].empty())
            continue;
        const CMidiMeasureRect& band = *m_rows[size_t(r)].front();
        const int top = int(band.top * m_dYScale);
        const int bottom = int(band.bottom * m_dYScale);
        if (top > visibleBottom)
            break;
        if (bottom >= visibleTop)
            DrawRowHeader(pDC, top, bottom, r);
    }
}

void CMidiViewBase::DrawGrid(CDC* pDC)
{
    const CPoint scroll = GetScrollPosition();
    const CSize client = GetClientSize();
    const int visibleRight = scroll.x + client.cx;
    const int visibleBottom = scroll.y + client.cy;
    const int contentHeight = GetContentHeight();
    CPen* pOldPen = pDC->SelectObject(&m_framePen);
    // The sum is kept as a fraction and cut only for drawing, so errors do not pile up: rows of 10
    // units at 0.25 are 2.5 pixels high and give lines at 2, 5, 7 and 10.
    double y = 0;
    for (int r = GetFirstRow(); r < GetRowEnd(); ++r) {
        y += GetRowHeight(r) * m_dYScale;
        if (int(y) > visibleBottom)
            break;
        if (int(y) >= scroll.y) {
            pDC->MoveTo(-1, int(y));
            pDC->LineTo(std::max(GetContentWidth(), visibleRight), int(y));
        }
    }
    CMidiSystem* pFallbackSystem = m_pPart ? m_pPart->GetFirstSystem() : nullptr;
    ForEachColumn([&](const CMidiMeasureRect& rect, int x0, int x1, int /*number*/) {
        CMidiSystem* pSystem = rect.GetSystem() ? rect.GetSystem() : pFallbackSystem;
        const int beat = pSystem ? pSystem->GetBeatLength() : 0;
        pDC->SelectObject(&m_beatPen);
        // A beat line at or past the measure's end is not drawn: the measure line drawn next
        // covers the end, and one past it would stray into the next measure by rounding.
        if (beat > 0) {
            // Each line is computed from the measure's start, not from the line before, which
            // keeps rounding from growing. With x0 100, x1 140, beat 40 and scale 0.25, lines fall
            // at 110, 120 and 130, and k = 4 reaches 140 and stops. A beat of 0 would never reach
            // x1, hence the test above.
            for (int k = 1;; ++k) {
                const int x = x0 + int(k * beat * m_dXScale);
                if (x >= x1)
                    break;
                pDC->MoveTo(x, 0);
                pDC->LineTo(x, contentHeight);
            }
        }
        pDC->SelectObject(&m_measurePen);
        pDC->MoveTo(x1, 0);
        pDC->LineTo(x1, contentHeight);
    });
    CMidi* pMidi = GetMidi();
    // A negative resume time means that there is no marker.
    if (pMidi && pMidi->GetResumeTime() >= 0) {
        const int x = int(pMidi->GetResumeTime() * m_dXScale);
        pDC->SelectObject(&m_resumePen);
        pDC->MoveTo(x, 0);
        pDC->LineTo(x, contentHeight);
    }
    pDC->SelectObject(pOldPen);
}

void CMidiViewBase::DrawRangeSelection(CDC* pDC)
{
    const CPoint scroll = GetScrollPosition();
    const CSize client = GetClientSize();
    for (const TRow& row : m_rows) {
        for (const auto& pRect : row) {
            CMidiMeasure* pMeasure = pRect->GetMeasure();
            if (!pMeasure || !pMeasure->IsRangeSelected())
                continue;
            const int x0 = int(pRect->left * m_dXScale);
            const int x1 = int(pRect->right * m_dXScale);
            const int y0 = int(pRect->top * m_dYScale);
            const int y1 = int(pRect->bottom * m_dYScale);
            if (x1 < scroll.x || x0 > scroll.x + client.cx || y1 < scroll.y || y0 > scroll.y + client.cy)
                continue;
            // The measure's range counts from its system's start; the rectangle is one bar of it.
            const long long barStart
                = pRect->left - (pMeasure->GetSystem() ? pMeasure->GetSystem()->GetStartTime() : 0);
            const long long barEnd = barStart + (pRect->right - pRect->left);
            // A negative range start or end leaves that side open, so the bar's own edge is used.
            // In a system of two bars of 400, a range of 300-700 shades 300-400 in the first bar
            // and 400-700 in the second.
            const long long from = pMeasure->GetRangeStart() < 0
                ? barStart
                : std::max<long long>(barStart, pMeasure->GetRangeStart());
            const long long to
                = pMeasure->GetRangeEnd() < 0 ? barEnd : std::min<long long>(barEnd, pMeasure->GetRangeEnd());
            // The range does not reach this bar, though it selects another bar of the same
            // measure.
            if (to <= from)
                continue;
            const int left = int((pRect->left + (from - barStart)) * m_dXScale);
            const int right = int((pRect->left + (to - barStart)) * m_dXScale);
            pDC->FillSolidRect(left, y0, right - left, y1 - y0, kRangeShade);
        }
    }
}

void CMidiViewBase::DrawItems(CDC* pDC)
{
    const CPoint scroll = GetScrollPosition();
    const CSize client = GetClientSize();
    for (const TRow& row : m_rows) {
        if (row.empty())
            continue;
        const int y0 = int(row.front()->top * m_dYScale);
        const int y1 = int(row.front()->bottom * m_dYScale);
        if (y1 < scroll.y || y0 > scroll.y + client.cy)
            continue;
        for (const auto& pRect : row) {
            const int x0 = int(pRect->left * m_dXScale);
            // Rectangles in a row are sorted by time, so the rest of the row lies further right
            // still.
            if (x0 > scroll.x + client.cx)
                break;
            if (int(pRect->right * m_dXScale) >= scroll.x)
                pRect->Draw(pDC, m_dXScale, m_dYScale);
        }
    }
}

void CMidiViewBase::UpdateTitle()
{
    auto* pDocument = dynamic_cast<CQuavermont4Doc*>(GetDocument());
    if (!pDocument)
        return;
    // Without a part an empty suffix is set, which replaces the one of the part shown before.
    const CString title = m_pPart ? m_pPart->GetTitle(false) : CString();
    pDocument->SetViewTitleSuffix(this, title);
}

// --- Zoom ------------------------------------------------------------------------------------------

void CMidiViewBase::SetXScale(double dScale)
{
    dScale = std::clamp(dScale, m_dXMin, m_dXMax);
    if (dScale != m_dXScale)
        m_bXScaleChanged = true;
    m_dXScale = dScale;
    RecalcScrollSizes();
    SyncPanePartner(this, &CMidiFrame::SyncScroll);
}

// Returns the scale that was in force before. Unlike SetXScale it leaves the scroll sizes alone,
// so callers need RecalcScrollSizes and a repaint afterwards.
double CMidiViewBase::SetYScale(double dScale)
{
    const double old = m_dYScale;
    dScale = std::clamp(dScale, m_dYMin, m_dYMax);
    if (dScale != m_dYScale)
        m_bYScaleChanged = true;
    m_dYScale = dScale;
    return old;
}

void CMidiViewBase::SetScales(double dXScale, double dYScale)
{
    SetXScale(dXScale);
    SetYScale(dYScale);
    // SetXScale has recalculated already, but still with the old vertical scale, so it has to be
    // done once more.
    RecalcScrollSizes();
    Invalidate(FALSE);
}

// Brings what lies under the client point to the middle of the data area. Its position is taken in
// units before the scales change. With header 50, width 650, scroll 0 and scale 0.5, point 250 is
// tick 400; at scale 1 that is content pixel 400, and less the centre of 300 the scroll becomes
// 100, so the tick shows at 350, halfway between 50 and 650.
void CMidiViewBase::ZoomAt(double dXScale, double dYScale, CPoint point)
{
    const CSize client = GetClientSize();
    const CPoint centre((client.cx - m_nHHeaderOffset) / 2, (client.cy - m_nVHeaderOffset) / 2);
    const CPoint scroll = GetScrollPosition();
    const double tick = (point.x + scroll.x - m_nHHeaderOffset) / m_dXScale;
    const double units = (point.y + scroll.y - m_nVHeaderOffset) / m_dYScale;
    SetXScale(dXScale);
    SetYScale(dYScale);
    RecalcScrollSizes();
    // Uses the member scales and not the arguments, since the setters may have limited them.
    SetScroll(CPoint(int(tick * m_dXScale) - centre.x, int(units * m_dYScale) - centre.y));
    Invalidate(FALSE);
}

void CMidiViewBase::ZoomIn()
{
    const CSize client = GetClientSize();
    ZoomAt(m_dXScale * 2, m_dYScale * 2, CPoint(client.cx / 2, client.cy / 2));
}

void CMidiViewBase::ZoomOut()
{
    const CSize client = GetClientSize();
    ZoomAt(m_dXScale / 2, m_dYScale / 2, CPoint(client.cx / 2, client.cy / 2));
}

void CMidiViewBase::SetRulerHeight(int nPixels)
{
    m_nVHeaderOffset = std::max(nPixels, 5);
    // Makes the next paint choose the ruler font again for the new height.
    m_bRulerChanged = true;
}

void CMidiViewBase::SetHeaderWidth(int nPixels)
{
    m_nHHeaderOffset = std::max(nPixels, 5);
    m_bHeaderChanged = true;
    RecalcScrollSizes();
    SyncPanePartner(this, &CMidiFrame::SyncScroll);
}

// --- Play cursor and resume marker -------------------------------------------------------------------

void CMidiViewBase::SetPlayCursor(int nTick, bool bForward, int nMode)
{
    if (nTick >= 0 && nMode != 0) {
        const int x = UnitsToClient(CPoint(nTick, 0)).x;
        const int width = GetClientSize().cx;
        if (x >= width || x < m_nHHeaderOffset)
            ScrollToPlayCursor(nTick, bForward, nMode, width / 10);
    }
    m_nPlayCursor = nTick < 0 ? -1 : nTick;
}

void CMidiViewBase::ScrollToPlayCursor(int nTick, bool bForward, int nMode, int nMargin)
{
    const double x = nTick * m_dXScale;
    const int W = GetClientSize().cx;
    double scroll;
    // Mode 2 keeps the cursor a margin away from the edge it moves towards; other modes turn the
    // page, so that it starts again at the opposite edge. With width 1050, header 50, margin 105
    // and x 2000 going forward, mode 2 scrolls to 1105 and shows the cursor at 945, while mode 1
    // scrolls to 2000 and shows it at 50, right beside the headers.
    if (nMode == 2)
        scroll = bForward ? x - W + m_nHHeaderOffset + nMargin : x - nMargin;
    else
        scroll = bForward ? x : x - W + m_nHHeaderOffset;
    SetScroll(CPoint(int(scroll), GetScrollPosition().y));
    Invalidate(FALSE);
    UpdateWindow();
    SyncPanePartner(this, &CMidiFrame::SyncScroll);
}

void CMidiViewBase::SetResumeTick(int nTick)
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    // The tick is snapped before it is stored, so the marker may end up beside the tick passed in.
    // This view repaints itself below, since UpdateOtherMidiViews leaves out the sender.
    pMidi->SetResumeTime(SnapTime(nTick, 0));
    UpdateOtherMidiViews(kMidiHintResumeMarker, nullptr);
    Invalidate(FALSE);
}

void CMidiViewBase::UpdateOtherMidiViews(int nHint, CObject* pHint)
{
    CDocument* pDocument = GetDocument();
    if (!pDocument)
        return;
    POSITION pos = pDocument->GetFirstViewPosition();
    while (pos) {
        CView* pView = pDocument->GetNextView(pos);
        if (pView == this)
            continue;
        // Views of the document that are not MIDI views are passed over; they do not get the hint.
        if (auto* pMidiView = dynamic_cast<CMidiView*>(pView))
            pMidiView->OnMidiUpdate(this, nHint, pHint);
    }
}

// Takes a rectangle in client pixels, drawn in any direction, and selects each track event whose
// chain bounds touch it, edges included. The resume marker then goes to the earliest start among
// them, or to the rectangle's left edge when nothing was hit.
void CMidiViewBase::SelectInRect(const CRect& rect)
{
    const CPoint scroll = GetScrollPosition();
    CRect content(rect);
    content.NormalizeRect();
    content.OffsetRect(scroll.x - m_nHHeaderOffset, scroll.y - m_nVHeaderOffset);
    const auto meets = [&content](const CRect& r) {
        return r.left <= content.right && r.right >= content.left && r.top <= content.bottom
            && r.bottom >= content.top;
    };
    int nFirstTick = -1;
    for (const TRow& row : m_rows) {
        if (row.empty())
            continue;
        // The band borrows the rectangle's own left and right, so only the vertical position
        // decides whether the row is searched.
        const CRect band(content.left, int(row.front()->top * m_dYScale), content.right,
            int(row.front()->bottom * m_dYScale));
        if (!meets(band))
            continue;
        for (const auto& pRect : row) {
            for (CMidiRect* pItem : pRect->GetItems()) {
                auto* pEvent = dynamic_cast<CMidiTrackEvent*>(pItem->GetEvent());
                if (!pEvent)
                    continue;
                const CRect units = pItem->GetChainBounds();
                const CRect pixels(int(units.left * m_dXScale), int(units.top * m_dYScale),
                    int(units.right * m_dXScale), int(units.bottom * m_dYScale));
                if (!meets(pixels))
                    continue;
                pEvent->SetRangeSelected();
                const int start = GetTimeBase() ? pEvent->GetAbsTime2() : pEvent->GetAbsTime();
                if (nFirstTick < 0 || start < nFirstTick)
                    nFirstTick = start;
            }
        }
    }
    if (nFirstTick < 0)
        nFirstTick = std::max(0, int(content.left / m_dXScale));
    SetResumeTick(nFirstTick);
}

// --- Editing ---------------------------------------------------------------------------------------

bool CMidiViewBase::ChangeEventTime(CMidiTrackEvent* pEvent, UINT nOperation, int nValue)
{
    if (!pEvent)
        return false;
    auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
    if (pNote && pNote->GetFirstTied())
        pNote = pNote->GetFirstTied();
    if (pNote)
        pEvent = pNote;
    CMidi* pMidi = GetMidi();
    CEditTransaction* pTransaction = pMidi ? pMidi->GetEditContext() : nullptr;
    if (!pTransaction)
        return false;
    CMidiTrack* pTrack = pEvent->GetTrack();
    // A note of a staff-linked track is moved on the MIDI side only, then its measures before and
    // after the change are written back into the score inside the caller's group: the score's
    // change is the undo step, and the MIDI measures follow the score.
    const bool bScoreBound = pNote && pTrack && pTrack->GetStaff() && pNote->MirrorsScoreNote();
    CEditTransaction* pEdit = bScoreBound ? nullptr : pTransaction;
    std::vector<CMidiMeasure*> measures;
    if (bScoreBound)
        CollectTieMeasures(pNote, measures);
    const int nTimeBase = GetTimeBase();
    const int start = nTimeBase == 1 ? pEvent->GetAbsTime2() : pEvent->GetAbsTime();
    const long long duration = pNote ? pNote->GetTiedDuration(nTimeBase) : 0;
    bool bChanged = false;
    switch (nOperation) {
    case kOpChangeStart:
    case kOpMoveNote:
        if (nValue == start)
            break;
        // A note keeps at least one tick: a start moved onto or past its end would leave none.
        if (pNote) {
            // Changing the start keeps the end, moving keeps the length. A note at 100 with
            // duration 400, given 200, becomes 200-500 in the first case and 200-600 in the
            // second. Given 600 as its new start, the rest would be -100 and is raised to 1.
            const long long total = nOperation == kOpChangeStart ? start + duration - nValue : duration;
            bChanged = pNote->SetTimeAndTiedDuration(pEdit, nValue, std::max<long long>(1, total));
        } else {
            pEvent->ChangeTime(pEdit, nValue);
            bChanged = true;
        }
        break;
    case kOpChangeDuration:
        if (pNote && nValue != start + duration) {
            // The value is the new end: a start of 100 and a value of 700 give a duration of 600.
            // An end at or before the start gives 1.
            pNote->SetTiedDuration(pEdit, std::max(1, nValue - start));
            bChanged = true;
        }
        break;
    default:
        break;
    }
    // Nothing changed needs nothing re-rendered, re-broken or re-bound to its instrument.
    if (bChanged && bScoreBound) {
        // The note may now lie in other measures than before, so those are collected as well
        // before the score is written from them.
        CollectTieMeasures(pNote, measures);
        RetranscribeMeasures(measures, pTransaction);
        pMidi->ReformatScore();
    } else if (bChanged && pTrack && !pTrack->GetStaff()) {
        pEvent->UpdateInstrument(pTransaction);
    }
    return bChanged;
}

// --- Hints -----------------------------------------------------------------------------------------

void CMidiViewBase::ApplyHint0()
{
    RecalcScrollSizes();
    // Kept for comparison by address only, until an item of the new layout proves that the event
    // still exists.
    const CMidiObject* pHotEvent = m_pHotEvent;
    RebuildLayout();
    // The event under the mouse may be gone since: it is asked for its item only once an item of
    // the new layout still shows it (items forget the events that go).
    bool bShown = false;
    for (const TRow& row : m_rows) {
        for (const auto& pRect : row) {
            for (const CMidiRect* pItem : pRect->GetItems())
                bShown = bShown || (pHotEvent && pItem->GetEvent() == pHotEvent);
        }
    }
    if (CMidiRect* pItem = bShown ? FindViewRect(pHotEvent) : nullptr) {
        // Set directly instead of through SetHotItem: RebuildLayout has already cleared the old
        // item, so there is no highlight to take back.
        m_pHotItem = pItem;
        m_pHotEvent = pHotEvent;
        CMidiRect::Highlight(pItem, true);
    } else {
        m_pHotEvent = nullptr;
    }
    Invalidate(FALSE);
}

void CMidiViewBase::CloseFrame()
{
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->DestroyWindow();
}

void CMidiViewBase::OnUpdate(CView* /*pSender*/, LPARAM lHint, CObject* pHint)
{
    // A view without a part ignores every hint, including those that arrive while its frame is
    // closing after the last part went.
    if (!m_pPart)
        return;
    CMidi* pMidi = GetMidi();
    switch (int(lHint)) {
    case kMidiHintAll:
        ApplyHint0();
        break;
    case kMidiHintPlayHighlight: {
        auto* pHighlight = dynamic_cast<CPlayHighlight*>(pHint);
        CMidiTrackEvent* pEvent = pHighlight ? pHighlight->GetEvent() : nullptr;
        if (!pEvent || !pEvent->GetTrack() || pEvent->GetTrack()->GetPart() != m_pPart)
            break;
        // In time base 1 the item is looked up by the event's source event. If there is none,
        // FindViewRect answers null for it and nothing is highlighted.
        if (GetTimeBase() == 1)
            pEvent = pEvent->GetSourceEvent();
        if (CMidiRect* pItem = FindViewRect(pEvent)) {
            CMidiRect::Highlight(pItem, pHighlight->IsSounding());
            const CRect area = UnitsRectToClient(pItem->GetChainBounds());
            InvalidateRect(&area, FALSE);
        }
        break;
    }
    case kMidiHintPlayTime: {
        auto* pTime = dynamic_cast<CPlayTimeHint*>(pHint);
        if (!pTime || !pTime->IsRunning())
            break;
        // Scrubbing scrolls with a margin around the cursor, normal playback page by page.
        SetPlayCursor(pTime->GetPartTime(m_pPart), pTime->IsForward(), pTime->IsScrub() ? 2 : 1);
        Invalidate(FALSE);
        break;
    }
    case MIDI_HINT_TRACK_REMOVED: {
        // The layout still points at the removed track's measures, which may be deleted next.
        auto* pRemove = dynamic_cast<CMidiTrackRemoveHint*>(pHint);
        // The track is asked for its part, so the hint has to come while the track object still
        // exists. A hint that names no track is taken to concern this part too.
        if (!pRemove || !pRemove->pTrack || pRemove->pTrack->GetPart() == m_pPart)
            ApplyHint0();
        else
            Invalidate(FALSE);
        break;
    }
    case 4:
    case kMidiHintSelection:
    case kMidiHintResumeMarker:
        Invalidate(FALSE);
        break;
    case kMidiHintPartRemoving: {
        auto* pRemove = dynamic_cast<CMidiPartRemoveHint*>(pHint);
        if (!pRemove || pRemove->pPart != m_pPart)
            break;
        // The hint comes before the part leaves the list, so its neighbours can still be asked
        // for: the next part is shown, else the previous one, and if there is neither the window
        // closes.
        CMidiPart* pNext = pMidi ? pMidi->GetNextPart(m_pPart) : nullptr;
        if (!pNext && pMidi)
            pNext = pMidi->GetPrevPart(m_pPart);
        if (!pNext) {
            m_pPart = nullptr;
            m_rows.clear();
            CloseFrame();
            // Leaves at once, because after CloseFrame the view must not be relied on any more.
            return;
        }
        SetPart(pNext);
        // SetPart changes only the part, the title and the partner pane; the rectangles of the old
        // part are replaced here.
        ApplyHint0();
        break;
    }
    case kMidiHintPartRemoved:
    case kMidiHintPartInserted:
        UpdateTitle();
        break;
    case kMidiHintSynchronize: {
        auto* pSync = dynamic_cast<CSynchronizeHint*>(pHint);
        if (!pSync || pSync->m_nPosition < 0 || pSync->m_nPartIndex != m_pPart->GetIndex())
            break;
        // The tick lands at the left edge of the data area, the vertical position kept.
        SetScroll(CPoint(int(pSync->m_nPosition * m_dXScale), GetScroll().y));
        Invalidate(TRUE);
        UpdateWindow();
        SyncPanePartner(this, &CMidiFrame::AlignOtherPane);
        break;
    }
    case kMidiHintTransport:
        // A pause keeps the cursor where it is; only a full stop takes it away.
        if (pMidi && !pMidi->IsPaused() && !pMidi->IsPlaying() && !pMidi->IsRecording())
            m_nPlayCursor = -1;
        break;
    default:
        break;
    }
}

int CMidiViewBase::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMidiScrView::OnCreate(lpCreateStruct) == -1)
        return -1;
    constexpr UINT kMidiStatusBarId = 10;
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->CreateViewStatusBar(kMidiStatusBarId);
    return 0;
}

void CMidiViewBase::OnInitialUpdate()
{
    // The part is set before the base class runs, since OnUpdate does nothing while there is none.
    // The time base is written straight to the field, so the partner pane is not synchronized from
    // here.
    if (CMidi* pMidi = GetMidi()) {
        // Only the grid: a subclass's snap would also move the notes selected in this document.
        CMidiScrView::OnSnap(UINT(pMidi->GetSnapCommand()));
        if (!m_pPart)
            SetPart(pMidi->GetNextPart(nullptr));
        if (!pMidi->GetScore())
            m_nTimeBase = 1;
    }
    CMidiScrView::OnInitialUpdate();
}

void CMidiViewBase::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CMidiScrView::OnHScroll(nSBCode, nPos, pScrollBar);
    IPropertiesOwner* pOwner = GetSettingsApp();
    if (m_pPart && pOwner && pOwner->GetHiddenBool(kMidiSyncViewsProperty)) {
        // Read after the base class has scrolled. The position travels as a tick, not in pixels,
        // because each view has its own scale: 300 pixels at 0.5 are tick 600, which another view
        // at 0.25 shows at pixel 150.
        const int tick = int(GetScrollPosition().x / m_dXScale);
        if (tick >= 0) {
            CSynchronizeHint hint(m_pPart->GetIndex(), tick);
            if (CDocument* pDocument = GetDocument())
                pDocument->UpdateAllViews(this, kMidiHintSynchronize, &hint);
        }
    }
    Invalidate(FALSE);
    SyncPanePartner(this, &CMidiFrame::SyncScroll);
}

// Only stores the value and tells the partner pane; positions in the layout stay as they are until
// it is rebuilt.
void CMidiViewBase::SetTimeBase(int nTimeBase)
{
    if (nTimeBase == m_nTimeBase)
        return;
    m_nTimeBase = nTimeBase;
    SyncPanePartner(this, &CMidiFrame::SyncTimeBase);
}

void CMidiViewBase::SetPart(CMidiPart* pPart)
{
    m_pPart = pPart;
    UpdateTitle();
    SyncPanePartner(this, &CMidiFrame::SyncPart);
}

// --- Commands --------------------------------------------------------------------------------------

void CMidiViewBase::OnGlobalSettings()
{
    CMidiPart* pPart = GetPart();
    if (!pPart)
        return;
    // The view's own track: that of its measure row in the first system (none in the overview).
    CMidiSystem* pSystem = pPart->GetFirstSystem();
    CMidiMeasure* pMeasure = pSystem ? GetRowMeasure(pSystem, -1) : nullptr;
    EditFileSettings(pPart, pMeasure ? pMeasure->GetTrack() : nullptr);
}

// Undo and redo work on the document's stack, so they also affect steps made in other views. If
// the stack reports that nothing was done, the score is not reformatted and no view is updated.
void UndoOrRedoMidiView(CView& view, bool bUndo)
{
    auto* pDocument = dynamic_cast<CQuavermont4Doc*>(view.GetDocument());
    if (!pDocument)
        return;
    CUndoStack& stack = pDocument->GetUndoStack();
    if (bUndo ? !stack.Undo() : !stack.Redo())
        return;
    // The score is laid out again before the views are told, so that they read the finished
    // layout. The null sender makes the update reach this view as well.
    if (CScore* pScore = pDocument->GetScore())
        pScore->Reformat(nullptr);
    pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

bool CanUndoOrRedoMidiView(CView& view, bool bUndo)
{
    auto* pDocument = dynamic_cast<CQuavermont4Doc*>(view.GetDocument());
    return pDocument && (bUndo ? pDocument->GetUndoStack().CanUndo() : pDocument->GetUndoStack().CanRedo());
}

// Returns false when there is no track or MIDI document. It does not ask CanDeleteShownTrack
// itself; that test is left to the caller. The document is fetched first, so the view is not used
// after the track is gone.
bool DeleteShownTrack(CView& view, CMidi* pMidi, CMidiTrack* pTrack)
{
    if (!pTrack || !pMidi)
        return false;
    CDocument* pDocument = view.GetDocument();
    pTrack->DeleteUndoable(pMidi->GetEditContext());
    if (pDocument)
        pDocument->UpdateAllViews(nullptr, kMidiHintAll, nullptr);
    return true;
}

bool CanDeleteShownTrack(const CMidiTrack* pTrack)
{
    return pTrack && pTrack->GetPart() && pTrack->GetPart()->CanDeleteTrack(pTrack);
}

void MidiPlayRangeChanged(CMidi* pMidi)
{
    // The jukebox owns the sequencer while it plays; its document is not ours to stop.
    if (!pMidi || CJukebox::IsPlaying())
        return;
    pMidi->StopAndResetInstruments();
    // -1 removes the resume marker, which DrawGrid draws only for times from 0 on.
    pMidi->SetResumeTime(-1);
    pMidi->UpdateMidiViews(12, nullptr);
}

void ShowMidiViewHistory(CView& view, UINT nId)
{
    if (auto* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        pFrame->ShowUndoRedoHistory(nId, &view);
}

void CMidiViewBase::OnUndo()
{
    UndoOrRedoMidiView(*this, true);
}

void CMidiViewBase::OnRedo()
{
    UndoOrRedoMidiView(*this, false);
}

void CMidiViewBase::OnUndoList()
{
    // The history is asked for by the id of the undo command, not by that of the list command that
    // leads here; redo does the same with its own id.
    ShowMidiViewHistory(*this, kUndoId);
}

void CMidiViewBase::OnRedoList()
{
    ShowMidiViewHistory(*this, kRedoId);
}

void CMidiViewBase::OnUpdateUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanUndoOrRedoMidiView(*this, true));
}

void CMidiViewBase::OnUpdateRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanUndoOrRedoMidiView(*this, false));
}

// Switching off also removes the play cursor, but only from this view, though the flag is shared
// by all of them.
void CMidiViewBase::OnShuttle()
{
    s_bShuttleOn = !s_bShuttleOn;
    if (!s_bShuttleOn) {
        m_nPlayCursor = -1;
        Invalidate(FALSE);
    }
}

void CMidiViewBase::OnUpdateShuttle(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(s_bShuttleOn ? 1 : 0);
}

void CMidiViewBase::RegisterCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelView;
    using V = CMidiViewBase;
    RegisterCommand<V>(manager, L, kGlobalSettingsId, &V::OnGlobalSettings);
    RegisterCommand<V>(manager, L, kShuttleId, &V::OnShuttle, &V::OnUpdateShuttle);
    RegisterCommand<V>(manager, L, kUndoId, &V::OnUndo, &V::OnUpdateUndo);
    // The two history commands are registered without an update handler, unlike undo and redo,
    // which are enabled according to the document's stack.
    RegisterCommand<V>(manager, L, kUndoListId, &V::OnUndoList);
    RegisterCommand<V>(manager, L, kRedoId, &V::OnRedo, &V::OnUpdateRedo);
    RegisterCommand<V>(manager, L, kRedoListId, &V::OnRedoList);
    RegisterCommand<V>(manager, L, kZoomToolId, &V::OnZoomTool, &V::OnUpdateZoomTool);
}

} // namespace qm
