/*
 * Shows one track's events as list lines and lets a single selected line be edited in place.
 * RefillList walks the track's measures, stores each accepted event's pointer as a line and
 * records its row in m_rows, through which FindRow leads back from event to line. The selection
 * runs both ways: OnSelChange and the commands push it into the model, and a refill reads it back
 * from there. BeginEdit creates one parameter and editor per column for m_pEditedEvent; EndEdit
 * must read them before they are destroyed, and then has the document update its views. Since that
 * update can change the lines, callers check their index again afterwards.
 */
#include "midi/ui/midieventlistbox.h"

#include "editing/edittransaction.h"
#include "framework/docview/document.h"
#include "framework/gdi/dc.h"
#include "framework/windows/eventguard.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midiparams.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/midiservices.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midieventlist.h"
#include "midi/ui/midieventparams.h"
#include "midi/ui/midiparameditors.h"
#include "midi/ui/neweventdialog.h"
#include "score/model/staff.h"

#include <QEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

namespace qm {

namespace {

constexpr UINT kInsertMidiEventGroupId = 44181;
// MIDI status bytes. Those below kSysEx are written for channel 0; in a real event their low four
// bits hold the channel and must be masked off before comparing.
constexpr DWORD kNoteOn = 144;
constexpr DWORD kNoteOff = 128;
constexpr DWORD kKeyPressure = 160;
constexpr DWORD kControlChange = 176;
constexpr DWORD kProgramChange = 192;
constexpr DWORD kChannelPressure = 208;
constexpr DWORD kPitchBend = 224;
constexpr DWORD kSysEx = 240;
constexpr DWORD kSysExContinued = 247;
constexpr DWORD kMeta = 255;
constexpr UINT kDrawTextFlags = 0x324; // single line, centred vertically, no clipping, leading
constexpr UINT kDrawTextRight = 0x2;
constexpr int kLyricMetaType = 5;

// A line holds nothing but the event's pointer, so nLine must be a valid index, and the result is
// good only as long as the model keeps that event.
CMidiTrackEvent* EventOfLine(const CListBox& list, int nLine)
{
    return static_cast<CMidiTrackEvent*>(list.GetItemDataPtr(nLine));
}

// A new event of the dialog's kind at the tick of the measure; null for the kinds that insert
// nothing.
CMidiTrackEvent* InsertNewEvent(CEditTransaction* pTransaction, CMidi& midi, CMidiMeasure* pMeasure,
    int nTick, DWORD dwStatus, DWORD dwSubtype, CMidiInstrument* pInstrument, bool bScore)
{
    CMidiSystem* pSystem = pMeasure->GetSystem();
    switch (dwStatus) {
    case kNoteOff:
    case kNoteOn: {
        // Note on and note off both insert one CMidiNote, because a note brings its own end event.
        // The beat length comes from the measure's system, or is 120 when the measure has none.
        const int nBeat = pSystem ? pSystem->GetBeatLength() : 120;
        return CMidiNote::Insert(pTransaction, pMeasure, pInstrument, nTick, nBeat, 60, 85);
    }
    case kKeyPressure:
        return CMidiKeyPressure::Insert(pTransaction, pMeasure, pInstrument, nTick, 0, 60);
    case kControlChange:
        return CMidiControlEvent::Insert(pTransaction, pMeasure, pInstrument, nTick, int(dwSubtype), 0);
    case kProgramChange:
        // A score program change carries its program; a MIDI one follows its instrument.
        return CMidiProgramChange::Insert(
            pTransaction, pMeasure, pInstrument, nTick, !bScore, pInstrument ? pInstrument->GetProgram() : 0);
    case kChannelPressure:
        return CMidiChannelPressure::Insert(pTransaction, pMeasure, pInstrument, nTick, 0);
    case kPitchBend:
        return CMidiPitchBend::Insert(pTransaction, pMeasure, pInstrument, nTick, 0);
    case kMeta:
        // Only meta events leave this switch and go on to the choice by subtype. Every other
        // status has returned by now, system exclusive with null through the default case.
        break;
    default:
        return nullptr;
    }
    switch (dwSubtype) {
    case 0:
    case 32:
    case 33:
        return CMidiMetaNumber::Insert(pTransaction, dwSubtype, pMeasure, nTick, 0);
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
        return CMidiMetaText::Insert(pTransaction, dwSubtype, pMeasure, nTick, CString());
    case 4:
        return CMidiInstrumentNameText::Insert(pTransaction, pMeasure, nTick, nullptr);
    case 5:
        return CMidiLyricText::Insert(pTransaction, pMeasure, nTick, CString());
    case META_TEMPO: {
        // A new tempo repeats the document's initial one. The cast also gives null when there is
        // no such event, and then 500000 microseconds per quarter note apply, which is 120 beats
        // per minute.
        const auto* pInitial = dynamic_cast<const CMidiTempo*>(midi.GetTempoEvent());
        return CMidiTempo::Insert(
            pTransaction, pMeasure, nTick, pInitial ? pInitial->GetMicroseconds() : 500000);
    }
    case META_SMPTE_OFFSET: {
        // The prototype lives on the stack and only serves as a pattern; the event handed back is
        // the one InsertCopy returns.
        CMidiMetaSMPTE prototype(-1);
        return prototype.InsertCopy(pTransaction, pMeasure, nTick);
    }
    case META_TIME_SIGNATURE: {
        // One time signature per system, at its start.
        if (!pSystem || pSystem->GetTimeSignatureEvent())
            return nullptr;
        // The new event takes its bar's meter.
        CMidiTimeSignature prototype(-1);
        return prototype.InsertCopy(pTransaction, pMeasure, 0);
    }
    case META_KEY_SIGNATURE:
        return CMidiMetaKeySignature::Insert(pTransaction, pMeasure, nTick, 0, false);
    case META_END_OF_TRACK:
        return nullptr;
    default: {
        // A subtype without a case of its own still gets an event, a general data event that
        // carries the subtype number.
        CMidiMetaData prototype(-1, dwSubtype);
        return prototype.InsertCopy(pTransaction, pMeasure, nTick);
    }
    }
}

} // namespace

IMPLEMENT_DYNAMIC(CMidiEventListBox, CListBox)

BEGIN_MESSAGE_MAP(CMidiEventListBox, CListBox)
ON_WM_MESSAGE(WM_REFLECT_BASE + WM_CTLCOLOR, 9, OnCtlColorReflect)
END_MESSAGE_MAP()

CMidiEventListBox::CMidiEventListBox()
    : m_self(this, [](CMidiEventListBox*) {})
{
    // RefillList passes event pointers through the text argument of InsertString, so the list must
    // keep them as plain values and not read them as strings.
    SetHasStrings(false);
}

CMidiEventListBox::~CMidiEventListBox()
{
    DestroyEditors();
    // m_self has a deleter that does nothing, so this frees no memory. It makes the weak pointers
    // held by delayed calls from OnVScroll expire, and a call that comes late then does nothing.
    m_self.reset();
}

CMidi* CMidiEventListBox::GetMidi() const
{
    CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
    return pPart ? pPart->GetMidi() : nullptr;
}

bool CMidiEventListBox::CanEdit() const
{
    // Editing needs time base 1. In any other base the list only displays, and BeginEdit,
    // OnNewEvent and OnDblClk return without effect.
    return m_nTimeBase == 1 && m_pTrack && m_pTrack->IsEditable() && GetMidi();
}

bool CMidiEventListBox::EventPassesFilter(const CMidiTrackEvent* pEvent, WORD wFilter)
{
    if (!pEvent)
        return false;
    const DWORD dwStatus = pEvent->GetStatusByte() & 0xFF;
    // Channel messages lose their channel here, while statuses from 0xF0 up are kept whole because
    // their low bits tell the kinds apart. For example 0x93 becomes 0x90, a note on, but 0xFF
    // stays 0xFF, a meta event. A status without a case below falls under kEventFilterOther.
    const DWORD dwKind = dwStatus >= 0xF0 ? dwStatus : (dwStatus & 0xF0);
    WORD wBit = kEventFilterOther;
    switch (dwKind) {
    case kNoteOn:
        wBit = kEventFilterNoteOn;
        break;
    case kNoteOff:
        wBit = kEventFilterNoteOff;
        break;
    case kControlChange:
        wBit = kEventFilterControl;
        break;
    case kMeta:
        wBit = kEventFilterMeta;
        break;
    case kSysEx:
    case kSysExContinued:
        wBit = kEventFilterSysEx;
        break;
    case kProgramChange:
        wBit = kEventFilterProgram;
        break;
    case kKeyPressure:
        wBit = kEventFilterKeyPressure;
        break;
    case kChannelPressure:
        wBit = kEventFilterChannelPressure;
        break;
    case kPitchBend:
        wBit = kEventFilterPitchBend;
        break;
    default:
        break;
    }
    return (wFilter & wBit) != 0;
}

// --- Appearance -------------------------------------------------------------------------------------

void CMidiEventListBox::InitAppearance()
{
    // The method may run again: each GDI object is deleted before it is created anew, and
    // m_bHooked keeps the event hooks and the scroll connection from being installed twice.
    m_font.DeleteObject();
    m_font.CreateFont(12, 0, 0, 0, 300, FALSE, FALSE, FALSE, 1, 2, 1, 2, 0, "Arial");
    SetFont(&m_font, TRUE);
    {
        CClientDC dc(this);
        CFont* pOld = dc.SelectObject(&m_font);
        TEXTMETRIC metrics {};
        dc.GetTextMetrics(&metrics);
        // The height is the sum of the font's measures plus two pixels. A font with height 15,
        // internal leading 3 and external leading 0 gives 20. MeasureItem hands out the same
        // value, so the two agree.
        m_nLineHeight = int(metrics.tmHeight + metrics.tmInternalLeading + metrics.tmExternalLeading + 2);
        m_nLeftMargin = m_nRightMargin = int(metrics.tmAveCharWidth);
        dc.SelectObject(pOld);
        SetItemHeight(0, UINT(m_nLineHeight));
        m_separatorPen.DeleteObject();
        m_rowPen.DeleteObject();
        m_lineBrush.DeleteObject();
        m_selectionBrush.DeleteObject();
        m_separatorPen.CreatePen(PS_SOLID, 1, 0x102010);
        m_rowPen.CreatePen(PS_SOLID, 1, 0x201010);
        m_lineBrush.CreateSolidBrush(dc.GetNearestColor(0xFFFFDC));
        m_selectionBrush.CreateSolidBrush(dc.GetNearestColor(0x9B9B78));
    }
    // DrawItem paints nothing until this is set, since the font, pens and brushes do not exist
    // earlier.
    m_bReady = true;
    QListWidget* pList = GetListWidget();
    if (!pList || m_bHooked)
        return;
    m_bHooked = true;
    pList->setUniformItemSizes(true);
    HookWidgetEvents({ QEvent::Wheel, QEvent::MouseButtonDblClick, QEvent::Resize }, pList->viewport());
    QObject::connect(pList->verticalScrollBar(), &QScrollBar::actionTriggered, pList,
        GuardedSlot("OnVScroll", [this](int nAction) {
            // Qt emits actionTriggered after the slider position has moved but before the bar's
            // value follows, so the new position has to be read from sliderPosition.
            QScrollBar* pBar = GetListWidget() ? GetListWidget()->verticalScrollBar() : nullptr;
            OnVScroll(UINT(nAction), pBar ? UINT(pBar->sliderPosition()) : 0, nullptr);
        }));
}

// --- Filling ----------------------------------------------------------------------------------------

void CMidiEventListBox::RefillList()
{
    ++m_nRefills;
    // ResetContent loses the scroll position, so the top line is remembered here and restored at
    // the end if the new list is still long enough.
    const int nTop = GetTopIndex();
    ResetContent();
    // The row map must be emptied together with the list, or FindRow would return rows of the
    // earlier filling.
    m_rows.clear();
    bool bEditedListed = false;
    if (m_pTrack) {
        for (CMidiMeasure* pMeasure = m_pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                if (!pEvent->IsValid(m_nTimeBase) || !EventPassesFilter(pEvent, m_wFilter))
                    continue;
                // The first note of a tie chain stands for the whole chain.
                if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent); pNote && pNote->GetTiePrevious())
                    continue;
                const int nLine = InsertString(-1, reinterpret_cast<LPCTSTR>(pEvent));
                m_rows.emplace(pEvent, nLine);
                bEditedListed = bEditedListed || pEvent == m_pEditedEvent;
            }
        }
    }
    if (m_pEditedEvent) {
        // The edited event may have dropped out of the list, for example through a filter change.
        // Its editors would then belong to no line, so the edit is closed without applying it.
        if (!bEditedListed) {
            EndEdit(false);
        } else {
            // The parameters keep the time base they were created with. When the list has changed
            // its base, the edit is dropped and begun again; BeginEdit refuses any base but 1, so
            // after a switch away from it the editors stay closed. The pointer is copied first
            // because EndEdit clears the member.
            bool bOtherBase = false;
            for (CMidiParam* pParam : m_params)
                bOtherBase = bOtherBase || (pParam && pParam->GetTimeBase() != m_nTimeBase);
            if (bOtherBase) {
                CMidiTrackEvent* pEdited = m_pEditedEvent;
                EndEdit(false);
                BeginEdit(FindRow(pEdited));
            }
        }
    }
    SyncSelectionFromModel();
    if (nTop >= 0 && nTop < GetCount())
        SetTopIndex(nTop);
}

int CMidiEventListBox::FindRow(const CMidiTrackEvent* pEvent, int /*nStart*/) const
{
    // An event that is not listed gives -1, and so does null, as RefillList enters only real
    // events. OnSelChange relies on this for notes without a partner.
    const auto it = m_rows.find(pEvent);
    return it == m_rows.end() ? -1 : it->second;
}

CMidiTrackEvent* CMidiEventListBox::GetCurrentEvent() const
{
    // While an edit is open its event counts as the current one, even if the caret stands on
    // another line.
    if (m_pEditedEvent)
        return m_pEditedEvent;
    const int nCaret = GetCaretIndex();
    return nCaret >= 0 && nCaret < GetCount() ? EventOfLine(*this, nCaret) : nullptr;
}

// --- Drawing ----------------------------------------------------------------------------------------

CRect CMidiEventListBox::ColumnRect(int nColumn, const CRect& line, int nCount) const
{
    CRect cell(line.left, line.top, line.right, line.bottom);
    // The header label gives the left and right edges, converted from screen to list coordinates,
    // and the line gives top and bottom. Without a label the cell spans the whole line.
    if (CWnd* pHeader = m_pView ? m_pView->GetColumnHeader(nColumn) : nullptr) {
        pHeader->GetWindowRect(&cell);
        ScreenToClient(&cell);
    }
    cell.top = line.top;
    cell.bottom = line.bottom;
    // An event's last column runs to the end of the line. With five parameters, column 4 also
    // covers the space of columns 5 to 9, so no part of the line stays unpainted.
    if (nColumn == nCount - 1 || nColumn == kColumns - 1)
        cell.right = line.right;
    return cell;
}

void CMidiEventListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    // m_bBusy is set while editors are being created or destroyed, and nothing is drawn in that
    // time.
    if (!m_bReady || m_bBusy || !lpDrawItemStruct || !lpDrawItemStruct->hDC)
        return;
    auto* pEvent = reinterpret_cast<CMidiTrackEvent*>(lpDrawItemStruct->itemData);
    if (!pEvent)
        return;
    CLentPainterDC dc(this, lpDrawItemStruct->hDC);
    const CRect line(lpDrawItemStruct->rcItem);
    const bool bSelected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    const int nSaved = dc.SaveDC();
    dc.SelectStockObject(NULL_PEN);
    dc.SelectObject(&m_font);
    dc.SelectObject(bSelected ? &m_selectionBrush : &m_lineBrush);
    dc.SetBkMode(TRANSPARENT);
    const int nCount = std::min(pEvent->GetParamCount(), kColumns);
    const bool bLyric = (pEvent->GetStatusByte() & 0xFF) == kMeta && pEvent->GetSubtype() == kLyricMetaType;
    for (int i = 0; i < nCount; ++i) {
        const CRect cell = ColumnRect(i, line, nCount);
        // The previous column left the row pen selected, so the null pen has to be chosen again or
        // the fill would get an outline.
        dc.SelectStockObject(NULL_PEN);
        // With a null pen GDI fills one pixel less to the right and below, which the larger
        // rectangle makes up for.
        dc.Rectangle(cell.left, cell.top, cell.right + 1, cell.bottom + 2);
        const CString text = pEvent->FormatParam(i, m_nTimeBase);
        CRect textRect = cell;
        textRect.left += m_nLeftMargin + 1;
        textRect.right -= m_nRightMargin + 1;
        UINT nFormat = kDrawTextFlags;
        // Only the middle columns are aligned right, and only if the text is narrower than the
        // room. With a cell of 60 and margins of 5 the room is 50: a text of 49 goes right, one of
        // 50 stays left so that its beginning remains visible. Lyrics stay left from column 5 on.
        const int nRoom = cell.Width() - m_nLeftMargin - m_nRightMargin;
        if (i > 0 && i < nCount - 1 && dc.GetTextExtent(text).cx < nRoom && !(bLyric && i >= 5))
            nFormat |= kDrawTextRight;
        dc.DrawText(text, textRect, nFormat);
        const int y2 = cell.bottom + 1;
        if (i > 0) {
            dc.SelectObject(&m_separatorPen);
            dc.MoveTo(cell.left, cell.top);
            dc.LineTo(cell.left, y2);
        }
        dc.SelectObject(&m_rowPen);
        dc.MoveTo(cell.left, cell.top);
        dc.LineTo(cell.right, cell.top);
        dc.MoveTo(cell.left, y2);
        dc.LineTo(cell.right, y2);
    }
    dc.RestoreDC(nSaved);
}

void CMidiEventListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct)
        return;
    lpMeasureItemStruct->itemWidth = 100;
    lpMeasureItemStruct->itemHeight = UINT(m_nLineHeight);
}

void CMidiEventListBox::RepaintLine(int nLine, int nGrow)
{
    CRect rect;
    // A negative line is accepted and ignored, so callers can pass the result of FindRow
    // unchecked. nGrow widens the area above and below the line.
    if (nLine < 0 || GetItemRect(nLine, &rect) == LB_ERR)
        return;
    rect.InflateRect(0, nGrow);
    InvalidateRect(&rect, TRUE);
}

// --- Selection --------------------------------------------------------------------------------------

CBrush* CMidiEventListBox::OnCtlColorReflect(CDC* /*pDC*/, UINT /*nCtlColor*/)
{
    // The area not covered by lines gets the colour of an unselected line.
    return &m_lineBrush;
}

void CMidiEventListBox::OnSelChange()
{
    const int nSelected = GetSelCount();
    const int nCaret = GetCaretIndex();
    const bool bCaretSelected = nCaret >= 0 && GetSel(nCaret) > 0;
    CMidiTrackEvent* pCaretEvent = nCaret >= 0 && nCaret < GetCount() ? EventOfLine(*this, nCaret) : nullptr;
    // A note and its end are selected together. This works only when the filter shows both kinds,
    // since otherwise one half of the pair has no line.
    if (nSelected > 0 && (m_wFilter & kEventFilterNoteOn) && (m_wFilter & kEventFilterNoteOff)) {
        std::vector<int> lines(size_t(nSelected), 0);
        GetSelItems(nSelected, lines.data());
        for (int nLine : lines) {
            CMidiTrackEvent* pEvent = EventOfLine(*this, nLine);
            CMidiTrackEvent* pPartner = nullptr;
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent)) {
                // A tie chain is listed by its first note but ends with the end event of its last.
                // For tied notes A, B and C, selecting A leads to the end of C, and selecting that
                // end leads back to A through GetFirstTied.
                CMidiNote* pLast = pNote;
                while (pLast->GetTieNext())
                    pLast = pLast->GetTieNext();
                pPartner = pLast->GetEndEvent();
            } else if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pEvent)) {
                if (auto* pStart = dynamic_cast<CMidiNote*>(pEnd->GetStartEvent()))
                    pPartner = pStart->GetFirstTied();
            }
            const int nPartner = FindRow(pPartner);
            if (nPartner < 0)
                continue;
            SetSel(nPartner, TRUE);
            // The pair that holds the caret follows the caret's line. If the user deselects a note
            // while its end is still selected, the end would select the note again; here both are
            // deselected instead.
            if (pEvent == pCaretEvent || pPartner == pCaretEvent) {
                SetSel(nPartner, bCaretSelected);
                SetSel(nLine, bCaretSelected);
            }
        }
        // The caret goes back to where the selection extends from, or to the last selected line.
        const int nAnchor = GetAnchorIndex();
        if (nAnchor >= 0) {
            SetCaretIndex(nAnchor, FALSE);
        } else if (const int nNow = GetSelCount(); nNow > 0) {
            std::vector<int> now(size_t(nNow), 0);
            GetSelItems(nNow, now.data());
            SetCaretIndex(now.back(), FALSE);
        }
    }
    // The model gets the selection before EndEdit, because a refill caused by the applied edit
    // reads the selection back from the model and would otherwise restore the old one.
    PushSelectionToModel();
    CMidiTrackEvent* pEvent = pCaretEvent;
    if (m_pEditedEvent) {
        // A click on the line already being edited keeps its editors and their contents.
        if (m_pEditedEvent == pEvent && bCaretSelected && GetSelCount() == 1) {
            RepaintLine(FindRow(m_pEditedEvent));
            return;
        }
        EndEdit(true);
        // Applying the edit may have refilled the list, so the caret's index is checked again and
        // its event is read anew.
        if (nCaret < 0 || nCaret >= GetCount())
            return;
        pEvent = EventOfLine(*this, nCaret);
    }
    if (pEvent && !m_pEditedEvent && bCaretSelected && GetSelCount() == 1)
        BeginEdit(nCaret);
}

void CMidiEventListBox::PushSelectionToModel()
{
    const int nSelected = GetSelCount();
    CMidi* pMidi = GetMidi();
    // With no selected line the method returns before the deselection, so the model's range
    // selection stays as it was.
    if (nSelected <= 0 || !pMidi)
        return;
    // The former value is put back instead of false, so that a nested call does not end the outer
    // one's mark too early.
    const bool bWasPushing = m_bPushing;
    m_bPushing = true;
    pMidi->RangeDeselectAll(true);
    m_bPushing = bWasPushing;
    std::vector<int> lines(size_t(nSelected), 0);
    GetSelItems(nSelected, lines.data());
    for (int nLine : lines) {
        CMidiTrackEvent* pEvent = EventOfLine(*this, nLine);
        if (!pEvent)
            continue;
        pEvent->SetRangeSelected();
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent->GetSourceEvent());
        // The whole tie chain, and the notes the model renders from it.
        for (int nGuard = 0; pNote && nGuard < 100000; ++nGuard) {
            pNote->SetRangeSelected();
            // Ties are followed first, then rendered ornament notes. The counter in the loop head
            // ends the walk even if the links form a ring.
            pNote = pNote->GetTieNext() ? pNote->GetTieNext() : pNote->GetOrnamentNext();
        }
    }
}

void CMidiEventListBox::SyncSelectionFromModel()
{
    if (!m_pTrack)
        return;
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    // One selection of ranges: setting 100,000 lines one by one costs seconds.
    QItemSelection selection;
    int nStart = -1;
    const int nCount = GetCount();
    for (int i = 0; i <= nCount; ++i) {
        const CMidiTrackEvent* pEvent = i < nCount ? EventOfLine(*this, i) : nullptr;
        const bool bSelected = pEvent && pEvent->IsRangeSelected();
        if (bSelected && nStart < 0)
            nStart = i;
        if (!bSelected && nStart >= 0) {
            selection.select(pList->model()->index(nStart, 0), pList->model()->index(i - 1, 0));
            nStart = -1;
        }
    }
    // The selection comes from the model here, so the selection model's signals are held back;
    // otherwise it would be reported like a choice by the user.
    const QSignalBlocker blocker(pList->selectionModel());
    pList->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CMidiEventListBox::SelectAllEvents()
{
    if (!GetMidi())
        return;
    EndEdit(true);
    // Index -1 addresses all lines at once. The edit is closed beforehand, as its editors belong
    // to a single selected line.
    SetSel(-1, TRUE);
    PushSelectionToModel();
}

// --- In-place editing -------------------------------------------------------------------------------

bool CMidiEventListBox::BeginEdit(int nLine)
{
    if (nLine < 0 || nLine >= GetCount() || !CanEdit())
        return false;
    m_bBusy = true;
    m_pEditedEvent = EventOfLine(*this, nLine);
    if (!m_pEditedEvent) {
        m_bBusy = false;
        return false;
    }
    CRect line;
    GetItemRect(nLine, &line);
    const int nCount = std::min(m_pEditedEvent->GetParamCount(), kColumns);
    QListWidget* pList = GetListWidget();
    for (int i = 0; i < nCount; ++i) {
        CMidiParam* pParam = m_pEditedEvent->CreateParam(i);
        m_params[size_t(i)] = pParam;
        // A column may have no parameter. Its entry stays null and it gets no editor, so later
        // loops have to test for null.
        if (!pParam)
            continue;
        pParam->SetTimeBase(m_nTimeBase);
        pParam->Reload();
        CWnd* pEditor = pParam->CreateEditor(ColumnRect(i, line, nCount), this, int(kFirstEditorId) + i);
        m_editors[size_t(i)] = pEditor;
        if (pEditor && pEditor->GetWidget() && pList && pList->parentWidget()) {
            // Over the list, not inside it, so the list's scrolling does not carry it away.
            pEditor->GetWidget()->setParent(pList->parentWidget());
            pEditor->ShowWindow(SW_SHOW);
        }
    }
    m_bBusy = false;
    // The editors were created at list coordinates and then moved to the list's parent, so they
    // only reach their proper place through this call.
    PositionEditors();
    return true;
}

bool CMidiEventListBox::PositionEditors()
{
    if (!m_pEditedEvent)
        return true;
    CRect line;
    // An edited event without a line rectangle leaves the editors where they are and gives false.
    if (GetItemRect(FindRow(m_pEditedEvent), &line) == LB_ERR)
        return false;
    QListWidget* pList = GetListWidget();
    // The list's viewport in its parent's coordinates.
    const QPoint offset = pList ? pList->viewport()->mapTo(pList->parentWidget(), QPoint(0, 0)) : QPoint();
    const int nCount = std::min(m_pEditedEvent->GetParamCount(), kColumns);
    for (int i = 0; i < nCount; ++i) {
        CWnd* pEditor = m_editors[size_t(i)];
        if (!pEditor)
            continue;
        CRect rect = ColumnRect(i, line, nCount);
        // The editors stand two pixels over the line above and below. A line from 40 to 58 in a
        // viewport that starts at 1 in the parent gives an editor from 39 to 61.
        rect.top = line.top - 2;
        rect.bottom = line.bottom + 2;
        rect.OffsetRect(offset.x(), offset.y());
        pEditor->MoveWindow(&rect, TRUE);
    }
    return true;
}

void CMidiEventListBox::EndEdit(bool bApply)
{
    if (!m_pEditedEvent)
        return;
    CMidi* pMidi = m_pEditedEvent->GetMidi();
    if (!pMidi)
        return;
    m_bBusy = true;
    // The values are read from the parameters and editors, so this must come before
    // DestroyEditors. Outside time base 1 the edit is closed without applying anything.
    const bool bChanged
        = bApply && m_nTimeBase == 1 && ApplyEventParams(m_pEditedEvent, m_params.data(), m_editors.data());
    DestroyEditors();
    // The edit is fully cleared before the views are updated, so that a refill during the update
    // finds no open edit.
    m_pEditedEvent = nullptr;
    m_bBusy = false;
    if (bChanged) {
        if (auto* pDocument = dynamic_cast<CDocument*>(pMidi->GetDocument()))
            pDocument->UpdateAllViews(nullptr, 0, nullptr);
    }
}

void CMidiEventListBox::FinishEdit(bool bApply)
{
    // Calls that arrive while editors are being created or destroyed are dropped, so closing
    // cannot start a second time from within itself.
    if (!m_pEditedEvent || m_bBusy)
        return;
    const CMidiTrackEvent* pEdited = m_pEditedEvent;
    EndEdit(bApply);
    // The event's address serves only as a key here. It is not dereferenced, because applying the
    // edit may have changed the list.
    RepaintLine(FindRow(pEdited));
}

void CMidiEventListBox::DestroyEditors()
{
    DestroyParamEditors(m_params.data(), m_editors.data());
}

LRESULT CMidiEventListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The editors are created with this window as their parent and parameters report changes by
    // this message, which is handled before the list box sees it.
    if (message == kMidiParamChangedMessage)
        return OnParamChanged(wParam, lParam);
    return CListBox::WindowProc(message, wParam, lParam);
}

LRESULT CMidiEventListBox::OnParamChanged(WPARAM /*wParam*/, LPARAM lParam)
{
    auto* pParam = reinterpret_cast<CMidiParam*>(lParam);
    if (!pParam || !m_pEditedEvent)
        return 0;
    // A change in column 2 or 3 applies the whole line and builds its editors again, at the
    // caret's line if that still exists. Changes in other columns apply just that parameter and
    // leave the editors open.
    if (pParam->GetIndex() == 2 || pParam->GetIndex() == 3) {
        const int nCaret = GetCaretIndex();
        EndEdit(true);
        if (nCaret >= 0 && nCaret < GetCount())
            BeginEdit(nCaret);
        return 1;
    }
    CMidi* pMidi = m_pEditedEvent->GetMidi();
    CEditTransaction* pContext = pMidi ? pMidi->GetEditContext() : nullptr;
    if (!pContext)
        return 1;
    pParam->Apply(pContext);
    if (auto* pDocument = dynamic_cast<CDocument*>(pMidi->GetDocument()))
        pDocument->UpdateAllViews(nullptr, 0, nullptr);
    return 1;
}

void CMidiEventListBox::OnDblClk()
{
    if (!CanEdit())
        return;
    // The open edit is applied first, so that EditEvent starts from the values the user has typed.
    // Afterwards the in-place editors return only if the caret's line still exists and is
    // selected.
    EndEdit(true);
    const int nCaret = GetCaretIndex();
    if (nCaret < 0 || nCaret >= GetCount())
        return;
    CMidiTrackEvent* pEvent = EventOfLine(*this, nCaret);
    if (!pEvent)
        return;
    if (m_pView)
        m_pView->EditEvent(pEvent, m_pView, nullptr, false);
    if (nCaret < GetCount() && GetSel(nCaret) > 0)
        BeginEdit(nCaret);
}

void CMidiEventListBox::OnLButtonDblClk(UINT /*nFlags*/, CPoint /*point*/)
{
    OnDblClk();
}

void CMidiEventListBox::PrepareCommand()
{
    CMidi* pMidi = GetMidi();
    if (m_nTimeBase != 1 || !m_pTrack || !m_pTrack->IsEditable() || !pMidi)
        return;
    EndEdit(true);
    PushSelectionToModel();
    // The document's initial tempo event is taken out of the selection, so a command that works on
    // the range selection leaves it alone.
    if (CMidiMetaEvent* pInitial = pMidi->GetTempoEvent(); pInitial && pInitial->IsRangeSelected())
        pInitial->ClearRangeSelected();
}

// --- New event --------------------------------------------------------------------------------------

void CMidiEventListBox::OnNewEvent()
{
    CMidi* pMidi = GetMidi();
    if (!CanEdit() || !pMidi)
        return;
    const bool bScore = pMidi->GetScore() != nullptr;
    CEditTransaction* pContext = pMidi->GetEditContext();
    CNewEventDialog dialog(GetParent());
    dialog.SetStatus(kNoteOn);
    WORD wAllowed = m_wFilter;
    dialog.SetScoreBound(bScore);
    if (bScore)
        wAllowed &= 0x1ED;
    // On a conductor track only meta events may be chosen, and only if the filter lets them
    // through; the filter has already limited the choice.
    if (m_pTrack->IsConductorTrack() && (bScore || pMidi->HasConductorTrack())) {
        dialog.SetConductorOnly(true);
        wAllowed &= kEventFilterMeta;
    }
    dialog.SetAllowedTypes(wAllowed);
    if (dialog.DoModal() != IDOK || dialog.GetStatus() == 0 || !pContext)
        return;
    // Pending field edits are applied before the group opens, so they do not become part of the
    // insertion. From here to EndGroup there must be no early return, or the group would stay
    // open.
    EndEdit(true);
    pContext->BeginGroup(kInsertMidiEventGroupId);
    CMidiTrackEvent* pCurrent = GetCurrentEvent();
    // The new event goes to the tick of the current one, or to tick 0 when there is none, as in an
    // empty list.
    long long tick = pCurrent ? pCurrent->GetAbsTime2() : 0;
    const DWORD dwStatus = dialog.GetStatus();
    const bool bChannelStatus = dwStatus != kSysEx && dwStatus != kSysExContinued && dwStatus != kMeta;
    auto* pCurrentChannel = dynamic_cast<CMidiEvent*>(pCurrent);
    CMidiInstrument* pInstrument = pCurrentChannel ? pCurrentChannel->GetInstrument() : nullptr;
    IMidiServices* pServices = GetMidiServices();
    const int nPort = pServices ? pServices->GetFirstEnabledPort() : 0;
    if (dwStatus == kProgramChange && !m_pTrack->GetStaff()) {
        // On the port and channel of what the track plays there, so that the notes after it take it
        // (a drum track has no program change of its own).
        const CMidiInstrument* pPlayed = pInstrument ? pInstrument : InstrumentForNewEvent(*m_pTrack, tick);
        pInstrument = CMidiInstrument::Insert(pContext, pMidi, 0, pPlayed ? pPlayed->GetPort() : nPort,
            pPlayed ? pPlayed->GetChannel() : 0, pPlayed && pPlayed->IsDrum(), false);
    } else if (!pInstrument && bChannelStatus) {
        // For other channel events the instrument is looked for in steps: the current event's own,
        // the one found for this tick, the staff's first, then the document's one on channel 0.
        // Only if all of these fail is a new one inserted on channel 0.
        pInstrument = InstrumentForNewEvent(*m_pTrack, tick);
        if (!pInstrument && m_pTrack->GetStaff())
            pInstrument = m_pTrack->GetStaff()->GetMidiInstrument(0);
        if (!pInstrument)
            pInstrument = pMidi->GetInstrumentList() ? pMidi->GetInstrumentList()->FindByChannel(0) : nullptr;
        if (!pInstrument) {
            pInstrument = CMidiInstrument::Insert(pContext, pMidi, 0, nPort, 0, false, false);
            if (pInstrument)
                pInstrument->SetTranspose(0);
        }
    }
    CMidiMeasure* pMeasure = m_pTrack->GetMeasureAt(tick, false);
    // Past the last measure the part gets a system at this tick and the search is repeated. If
    // there is still no measure, nothing is inserted, but the group is closed all the same.
    if (!pMeasure && m_pTrack->GetPart()) {
        m_pTrack->GetPart()->InsertSystemAt(pContext, tick, false);
        pMeasure = m_pTrack->GetMeasureAt(tick, false);
    }
    if (pMeasure && pMeasure->GetSystem()) {
        // Events are placed relative to their system. A tick of 1920 in a system that starts at
        // 1440 gives 480.
        const int nTick = int(tick - pMeasure->GetSystem()->GetStartTime());
        // A note on a staff-linked track is placed on the MIDI side only and then written into the
        // score inside the group.
        const bool bLinkedNote
            = bScore && m_pTrack->GetStaff() && (dwStatus == kNoteOn || dwStatus == kNoteOff);
        CMidiTrackEvent* pNew = InsertNewEvent(bLinkedNote ? nullptr : pContext, *pMidi, pMeasure, nTick,
            dwStatus, dialog.GetSubtype(), pInstrument, bScore);
        // Without a score the notes after a new program change play its instrument.
        if (pNew && dwStatus == kProgramChange && !bScore)
            m_pTrack->ApplyProgramChanges(pContext);
        if (auto* pNote = bLinkedNote ? dynamic_cast<CMidiNote*>(pNew) : nullptr) {
            // Every measure the note's tie chain touches is transcribed again, not just the first,
            // before the score is formatted.
            std::vector<CMidiMeasure*> measures;
            CollectTieMeasures(pNote, measures);
            RetranscribeMeasures(measures, pContext);
            pMidi->ReformatScore();
        }
    }
    // An instrument made for the new event gets its channel on the devices now, not at the next
    // playback.
    pMidi->UpdateInstrumentAssignment();
    pContext->EndGroup();
    if (auto* pDocument = dynamic_cast<CDocument*>(pMidi->GetDocument()))
        pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

// --- Scrolling --------------------------------------------------------------------------------------

void CMidiEventListBox::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // The lines have not moved yet when the bar reports its action, so the editors are placed on
    // the next turn of the event loop. This stands before the guard, so nested calls schedule it
    // too. The weak pointer covers a list destroyed in the meantime.
    std::weak_ptr<CMidiEventListBox> weak = m_self;
    QTimer::singleShot(0, [weak] {
        if (auto self = weak.lock())
            self->PositionEditors();
    });
    // The guard is shared with ScrollToTime. The hint sent below may make this list scroll in
    // answer, and without the guard the two could call each other endlessly.
    if (m_bScrollGuard)
        return;
    m_bScrollGuard = true;
    // Repainted after the scroll, where the line now stands.
    CListBox::OnVScroll(nSBCode, nPos, pScrollBar);
    RepaintLine(m_pEditedEvent ? FindRow(m_pEditedEvent) : GetTopIndex(), 1);
    const int nTop = GetTopIndex();
    if (m_pView && nTop >= 0 && nTop < GetCount()) {
        if (CMidiTrackEvent* pEvent = EventOfLine(*this, nTop))
            m_pView->SendSyncHint(int(m_nTimeBase == 1 ? pEvent->GetAbsTime2() : pEvent->GetAbsTime()));
    }
    m_bScrollGuard = false;
}

BOOL CMidiEventListBox::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // The base class scrolls first, so that the edited line is repainted at its new place.
    const BOOL bHandled = CListBox::OnMouseWheel(nFlags, zDelta, pt);
    if (m_pEditedEvent)
        RepaintLine(FindRow(m_pEditedEvent), 1);
    return bHandled;
}

void CMidiEventListBox::ScrollToTime(int nTick)
{
    if (m_bScrollGuard)
        return;
    m_bScrollGuard = true;
    const int nCount = GetCount();
    int nLine = nCount - 1;
    if (nTick >= -1) {
        for (int i = 0; i < nCount; ++i) {
            const CMidiTrackEvent* pEvent = EventOfLine(*this, i);
            const long long t = m_nTimeBase == 1 ? pEvent->GetAbsTime2() : pEvent->GetAbsTime();
            if (t >= nTick) {
                nLine = i;
                break;
            }
        }
    }
    if (nLine >= 0)
        SetTopIndex(nLine);
    m_bScrollGuard = false;
}

void CMidiEventListBox::OnSize(UINT nType, int cx, int cy)
{
    // The editors are children of the list's parent, so they do not follow a change of the list's
    // size by themselves.
    PositionEditors();
    CListBox::OnSize(nType, cx, cy);
}

} // namespace qm
