/*
 * Manages the wavy roll line beside a chord: its pitch range, its links to the arpeggios above and
 * below, its drawing and the list of MIDI notes it rolls. Loading stores object ids first, and
 * AttachChild later turns them into pointers. Edits come in through methods that run an operation
 * on a recording transaction or else call the direct form. The direct forms that change a link or
 * the range rebuild the MIDI list, because the notes covered depend on both. Chain walks are
 * bounded so that links closing on themselves cannot loop forever.
 */
#include "score/symbols/arpeggiochunk.h"

#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "midi/model/midinotegroup.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/stemchunk.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

constexpr UINT kStrDeleteArpeggio = 44119;
// Program setting: the roll value of a new arpeggio.
constexpr DWORD kArpeggioRollSetting = 1062;
// A chain longer than this is a damaged file closing on itself.
constexpr int kArpeggioMaxChain = 64;
const DWORD kArpeggioVertTag = MakeZAVTag("vert");

// The neighbour row has two places: index 0 holds the id of the arpeggio above, index 1 the one
// below.
enum { LINK_ROW_EVENT = 0, LINK_ROW_NEIGHBOURS = 1 };

} // namespace

const DWORD CArpeggioChunk::TAG = MakeZAVTag("arpg");

QM_REGISTER_SCORE_CLASSES(CArpeggioChunk)
{
    registry.Register(
        CArpeggioChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CArpeggioChunk>(args.id, args.nValue);
        },
        SCORE_ROLE_RECORD);
}

CArpeggioChunk::CArpeggioChunk(DWORD id, int nKind)
    : CChunk(TAG, id)
    , m_nKind(nKind)
    , m_pMidi(std::make_unique<CMidiArpeggio>(-1))
{
    m_pMidi->SetChunk(this);
    if (IPropertiesOwner* pSettings = GetSettingsApp()) {
        const int nValue = pSettings->GetHiddenInt(kArpeggioRollSetting);
        // Only 1 to 128 is accepted from the settings; with another value, or without a settings
        // owner, the roll value stays at DEFAULT_ROLL_VALUE.
        if (nValue > 0 && nValue <= 128)
            m_nRollValue = nValue;
    }
}

// Each neighbour is released only if it still points back here. Its pointer is cleared before its
// UpdateMidi runs, because Covers treats a connected side as open and would otherwise still count
// notes beyond the neighbour's own range.
CArpeggioChunk::~CArpeggioChunk()
{
    if (m_pEvent)
        m_pEvent->DropArpeggio(this);
    m_pEvent = nullptr;
    if (m_pAbove && m_pAbove->m_pBelow == this) {
        m_pAbove->m_pBelow = nullptr;
        m_pAbove->UpdateMidi();
    }
    if (m_pBelow && m_pBelow->m_pAbove == this) {
        m_pBelow->m_pAbove = nullptr;
        m_pBelow->UpdateMidi();
    }
}

// The selection spreads in both directions, so a neighbour calls back into this member. The early
// return ends that exchange, which is why the own flag must be set before the neighbours are
// called. Deselect works the same way.
void CArpeggioChunk::Select()
{
    if (IsSelected())
        return;
    CChunk::Select();
    if (m_pAbove)
        m_pAbove->Select();
    if (m_pBelow)
        m_pBelow->Select();
}

void CArpeggioChunk::Deselect()
{
    if (!IsSelected())
        return;
    CChunk::Deselect();
    if (m_pAbove)
        m_pAbove->Deselect();
    if (m_pBelow)
        m_pBelow->Deselect();
}

void CArpeggioChunk::Read(CZAVReader& reader)
{
    CChunk::Read(reader);
    // The rows must have their sizes before ids are put into them. Only ids are known at this
    // point; the pointers stay null until AttachChild meets the matching objects.
    PrepareLinks();
    SetLinkId(LINK_ROW_EVENT, 0, reader.ReadU32());
    SetLinkId(LINK_ROW_NEIGHBOURS, 0, reader.ReadU32());
    SetLinkId(LINK_ROW_NEIGHBOURS, 1, reader.ReadU32());
    m_nKind = reader.ReadU8();
    std::int32_t nValue = 0;
    reader.Read(nValue, 4);
    m_nTop = nValue;
    nValue = 0;
    reader.Read(nValue, 4);
    m_nBottom = nValue;
    m_nRollValue = reader.ReadU8();
}

void CArpeggioChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CChunk::WriteBody(writer, bMarkedOnly);
    writer.WriteObjectId(m_pEvent ? m_pEvent->GetObjectId() : 0);
    writer.WriteObjectId(m_pAbove ? m_pAbove->GetObjectId() : 0);
    writer.WriteObjectId(m_pBelow ? m_pBelow->GetObjectId() : 0);
    // The kind and the roll value take one byte each, so only values from 0 to 255 come back
    // unchanged. The field order here is the one Read expects.
    writer.Write(DWORD(m_nKind), 1);
    writer.Write(DWORD(m_nTop), 4);
    writer.Write(DWORD(m_nBottom), 4);
    writer.Write(DWORD(m_nRollValue), 1);
}

void CArpeggioChunk::PrepareLinks()
{
    ShapeLinkRows(2);
    SizeLinkRow(LINK_ROW_EVENT, 1);
    SizeLinkRow(LINK_ROW_NEIGHBOURS, 2);
}

// Resolves the ids stored by Read. An object is taken only when both its tag and its id match and
// the place is still empty, so a later object with the same id does not replace the first.
void CArpeggioChunk::AttachChild(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const DWORD id = pObject->GetObjectId();
    if (pObject->GetTag() == TAG) {
        auto* pOther = dynamic_cast<CArpeggioChunk*>(pObject);
        if (!pOther)
            return;
        if (id == GetLinkId(LINK_ROW_NEIGHBOURS, 0) && !m_pAbove)
            m_pAbove = pOther;
        else if (id == GetLinkId(LINK_ROW_NEIGHBOURS, 1) && !m_pBelow)
            m_pBelow = pOther;
    } else if (pObject->GetTag() == kArpeggioVertTag && id == GetLinkId(LINK_ROW_EVENT, 0) && !m_pEvent) {
        m_pEvent = dynamic_cast<CVerticalEventChunk*>(pObject);
    }
}

// The link must hold in both directions: an arpeggio that names an event which carries another
// arpeggio, or none, does not count as owned.
bool CArpeggioChunk::IsOwned() const
{
    return m_pEvent && m_pEvent->GetArpeggio() == this;
}

void CArpeggioChunk::OnDrag(const TDragInfo& drag, int /*x*/, int y, CEditTransaction* pTransaction)
{
    // Heights hold 256 units per step, so y = 767 falls in step 2. The opposite end is pushed
    // along when the dragged end passes it: with the bottom at 4, dragging the top to step 2 gives
    // the range 2 to 2, never an inverted one.
    const int nStep = y >> 8;
    if (drag.nKind == HANDLE_TOP)
        ChangePitches(pTransaction, nStep, std::min(m_nBottom, nStep));
    else if (drag.nKind == HANDLE_BOTTOM)
        ChangePitches(pTransaction, std::max(m_nTop, nStep), nStep);
}

void CArpeggioChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    const CDrawnObject* pObject = GetDrawObject();
    const int x = pObject ? pObject->GetLeft() + (pObject->GetRight() - pObject->GetLeft()) / 2 : 0;
    // A connected side gets no handle, since the line runs on into the neighbour there. The shift
    // is done on unsigned values because TOP_ALL would overflow a signed int.
    if (!m_pAbove)
        handles.push_back({ HANDLE_TOP, x, int(unsigned(m_nTop) << 8) });
    if (!m_pBelow)
        handles.push_back({ HANDLE_BOTTOM, x, int(unsigned(m_nBottom) << 8) });
}

// Climbs until there is no member above. It also stops when the next step would return to the
// starting member or when the chain limit is reached, so the result is never null but may be an
// inner member of a closed chain.
const CArpeggioChunk* CArpeggioChunk::GetTopmost() const
{
    const CArpeggioChunk* pTop = this;
    for (int n = 0; pTop->m_pAbove && pTop->m_pAbove != this && n < kArpeggioMaxChain; ++n)
        pTop = pTop->m_pAbove;
    return pTop;
}

void CArpeggioChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra)
{
    if (m_pBelow) {
        // The lowest arpeggio draws the chain; with draw-all it is handed the drawing.
        if (nExtra) {
            const CArpeggioChunk* pLowest = this;
            for (int n = 0; pLowest->m_pBelow && pLowest->m_pBelow != this && n < kArpeggioMaxChain; ++n)
                pLowest = pLowest->m_pBelow;
            // The last argument of 0 ends the handing on: if the walk stopped in a closed chain,
            // the member reached still has one below and returns without drawing instead of
            // passing the call along again.
            if (pLowest != this)
                const_cast<CArpeggioChunk*>(pLowest)->Draw(painter, nullptr, nFlags, 0);
        }
        return;
    }
    const CArpeggioChunk* pTop = GetTopmost();
    // Handed the drawing by another member, the lowest draws at its own placement.
    const CDrawnObject* pOwn = pDrawnObject ? pDrawnObject : GetDrawObject();
    // Not laid out: there is no place to draw at.
    if (!pOwn)
        return;
    CZAVStaff* pOwnStaff = pOwn->GetStaff();
    // The topmost member's placement on the same line: its staff is where the line begins.
    const CDrawnObject* pTopObject
        = pOwnStaff && pTop != this ? pTop->FindDrawObjectOnLine(pOwnStaff->GetLine()) : nullptr;
    painter.PushObjectColor(m_pAbove ? nFlags | 8 : nFlags, -1, 0);
    const int x = pOwn->GetRefX();
    // The line reaches one step past both ends: a top of 5 is passed as 6 * 256 = 1536 and a
    // bottom of 0 as -256. Adding in unsigned arithmetic keeps TOP_ALL from overflowing. The top
    // staff is null when this member is itself the topmost or the topmost has no placement on this
    // line.
    painter.DrawArpeggio(x, pTopObject ? pTopObject->GetStaff() : nullptr,
        int((unsigned(pTop->m_nTop) + 1u) << 8), pOwnStaff, m_nBottom * 256 - 256, m_nKind == KIND_ARROW);
    painter.PopColors(1);
}

bool CArpeggioChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (nOptions & TOOL_FORCE)
        return true;
    if ((modeFlags & PALETTE_DELETE) && (nToolId == TOOL_ID || nToolId == 0))
        return true;
    if (modeFlags & (PALETTE_SELECT | PALETTE_PROPERTIES))
        return true;
    // Both bits are required here; the insert mode alone does not make the arpeggio a target, and
    // a chosen tool rules it out too.
    return (modeFlags & (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)) == (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)
        && nToolId == 0;
}

// With a range of 3 to 7 and no neighbours, step 7 is covered and step 8 is not. Once an arpeggio
// is connected above, step 8 and everything higher counts as well; a connection below opens the
// lower end likewise.
bool CArpeggioChunk::Covers(int nStep) const
{
    return (nStep >= m_nBottom || m_pBelow) && (nStep <= m_nTop || m_pAbove);
}

// Rebuilds the note list from nothing, so it can be called after any change to the event, the
// range or the links. The measures are invalidated even when no note is left, since removing the
// last one changes playback too.
void CArpeggioChunk::UpdateMidi()
{
    m_pMidi->RemoveAllNotes();
    if (m_pEvent) {
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            auto* pStem = dynamic_cast<CStemChunk*>(m_pEvent->GetVoice(v));
            // The tag test also drops an object that derives from CStemChunk but carries another
            // tag.
            if (!pStem || pStem->GetTag() != CStemChunk::TAG)
                continue;
            for (CNoteChunk* pNote : pStem->GetNotes()) {
                if (pNote && pNote->GetMidiNote() && Covers(pNote->GetStep()))
                    m_pMidi->AddNote(pNote->GetMidiNote());
            }
        }
    }
    m_pMidi->InvalidateMeasures();
}

// An event holds at most one arpeggio, so an occupied event gives null. The transaction is
// required even when it does not record, because it supplies the new id. Both ways of inserting
// end in the same lookup by id, which yields null if the arpeggio did not reach the event.
CArpeggioChunk* CArpeggioChunk::Insert(CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nKind)
{
    if (!pTransaction || !pEvent || pEvent->GetArpeggio())
        return nullptr;
    const DWORD id = pTransaction->NewObjectId();
    if (pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpArpeggioIns>(pEvent, id, nKind));
    else
        (new CArpeggioChunk(id, nKind))->AttachToVerticalEvent(pEvent);
    return dynamic_cast<CArpeggioChunk*>(pEvent->FindChild(id));
}

void CArpeggioChunk::AttachToVerticalEvent(CVerticalEventChunk* pEvent)
{
    m_pEvent = pEvent;
    if (pEvent)
        pEvent->SetArpeggio(this);
}

// The event pointer is cleared first, so the destructor no longer asks the event to drop this
// arpeggio. Links to neighbours are untouched here unless bDelete is set, when the destructor
// breaks them; the object must not be used after that.
void CArpeggioChunk::DetachFromVerticalEvent(bool bDelete)
{
    CVerticalEventChunk* pEvent = m_pEvent;
    m_pEvent = nullptr;
    m_pMidi->RemoveAllNotes();
    if (pEvent && pEvent->GetArpeggio() == this)
        pEvent->SetArpeggio(nullptr);
    if (bDelete)
        delete this;
}

// With bBothWays both old partners are let go: given A above B and C above D, connecting A to D
// leaves B with nothing above and C with nothing below. Without it only this member's own pointer
// changes. A null pBelow simply ends the present link.
void CArpeggioChunk::Connect(CArpeggioChunk* pBelow, bool bBothWays)
{
    if (pBelow == m_pBelow || pBelow == this)
        return;
    if (m_pBelow && bBothWays && m_pBelow->m_pAbove == this) {
        m_pBelow->m_pAbove = nullptr;
        m_pBelow->UpdateMidi();
    }
    m_pBelow = pBelow;
    if (pBelow && bBothWays) {
        // The new neighbour's old arpeggio above no longer points at it.
        if (pBelow->m_pAbove && pBelow->m_pAbove != this && pBelow->m_pAbove->m_pBelow == pBelow) {
            pBelow->m_pAbove->m_pBelow = nullptr;
            pBelow->m_pAbove->UpdateMidi();
        }
        pBelow->m_pAbove = this;
        pBelow->UpdateMidi();
    }
    UpdateMidi();
}

void CArpeggioChunk::DisconnectBelow()
{
    if (!m_pBelow)
        return;
    CArpeggioChunk* pBelow = m_pBelow;
    m_pBelow = nullptr;
    if (pBelow->m_pAbove == this) {
        pBelow->m_pAbove = nullptr;
        pBelow->UpdateMidi();
    }
    UpdateMidi();
}

void CArpeggioChunk::SetPitchRange(int nTop, int nBottom)
{
    m_nTop = nTop;
    m_nBottom = nBottom;
    UpdateMidi();
}

void CArpeggioChunk::SetPropertyValue(int nValue)
{
    // Walks the chain from here, each member once.
    std::vector<CArpeggioChunk*> chain { this };
    // The vector grows while it is being walked, so members are reached by index; references or
    // iterators would be invalidated by push_back. The search before adding keeps a closed chain
    // from being entered twice.
    for (std::size_t n = 0; n < chain.size() && n < std::size_t(kArpeggioMaxChain); ++n) {
        chain[n]->m_nRollValue = nValue;
        for (CArpeggioChunk* pNext : { chain[n]->m_pAbove, chain[n]->m_pBelow }) {
            if (pNext && std::find(chain.begin(), chain.end(), pNext) == chain.end())
                chain.push_back(pNext);
        }
    }
    // Only the topmost member rebuilds its MIDI and refreshes its event, although the new value
    // was stored in each member visited.
    auto* pTop = const_cast<CArpeggioChunk*>(GetTopmost());
    pTop->UpdateMidi();
    if (pTop->m_pEvent)
        pTop->m_pEvent->RefreshArpeggio();
}

bool CArpeggioChunk::ConnectRecorded(CEditTransaction* pTransaction, CArpeggioChunk* pBelow)
{
    // A chain stands in one bar column.
    const CMeasure* pOwnMeasure = m_pEvent ? m_pEvent->GetMeasure() : nullptr;
    const CMeasure* pBelowMeasure = pBelow && pBelow->m_pEvent ? pBelow->m_pEvent->GetMeasure() : nullptr;
    // Both arpeggios need an event inside a measure, so a null pBelow also ends here with false
    // and nothing changed.
    if (!pOwnMeasure || !pBelowMeasure || pBelow == this
        || pOwnMeasure->GetSystem() != pBelowMeasure->GetSystem())
        return false;
    if (!pTransaction || !pTransaction->IsRecording()) {
        Connect(pBelow, true);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpArpeggioConnect>(this, pBelow, true));
}

// Works from either side of the link: the pair is sorted into upper and lower first, because both
// the direct call and the operation start from the upper member. A neighbour that is not linked to
// this one gives false.
bool CArpeggioChunk::Disconnect(CEditTransaction* pTransaction, CArpeggioChunk* pNeighbour)
{
    CArpeggioChunk* pUpper = nullptr;
    CArpeggioChunk* pLower = nullptr;
    if (pNeighbour && pNeighbour == m_pAbove) {
        pUpper = pNeighbour;
        pLower = this;
    } else if (pNeighbour && pNeighbour == m_pBelow) {
        pUpper = this;
        pLower = pNeighbour;
    } else {
        return false;
    }
    if (!pTransaction || !pTransaction->IsRecording()) {
        pUpper->DisconnectBelow();
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpArpeggioConnect>(pUpper, pLower, false));
}

bool CArpeggioChunk::ChangePitches(CEditTransaction* pTransaction, int nTop, int nBottom)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetPitchRange(nTop, nBottom);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpArpeggioChangePitches>(this, nTop, nBottom));
}

bool CArpeggioChunk::ChangePropertyValue(CEditTransaction* pTransaction, int nValue)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetPropertyValue(nValue);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpArpeggioProperty>(this, nValue));
}

bool CArpeggioChunk::Delete(CEditTransaction* pTransaction)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        // The neighbours go with it, each leaving the chain first.
        for (CArpeggioChunk* pNext : { m_pAbove, m_pBelow }) {
            if (pNext) {
                if (pNext == m_pAbove)
                    pNext->DisconnectBelow();
                else
                    DisconnectBelow();
                pNext->Delete(pTransaction);
            }
        }
        DetachFromVerticalEvent(true);
        return true;
    }
    CEditGroup group(pTransaction, kStrDeleteArpeggio);
    // The range is recorded with its present values and the roll value is reset while the arpeggio
    // is still attached and linked; the deletion itself comes last.
    pTransaction->Execute(std::make_unique<COpArpeggioChangePitches>(this, m_nTop, m_nBottom));
    pTransaction->Execute(std::make_unique<COpArpeggioProperty>(this, DEFAULT_ROLL_VALUE));
    // The neighbour is kept in a local variable because disconnecting clears the member it came
    // from.
    if (CArpeggioChunk* pAbove = m_pAbove) {
        Disconnect(pTransaction, pAbove);
        pAbove->Delete(pTransaction);
    }
    if (CArpeggioChunk* pBelow = m_pBelow) {
        Disconnect(pTransaction, pBelow);
        pBelow->Delete(pTransaction);
    }
    return pTransaction->Execute(std::make_unique<COpArpeggioDel>(this));
}

CArpeggioChunk* CArpeggioChunk::PasteCopy(
    CVerticalEventChunk* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap) const
{
    CArpeggioChunk* pCopy = Insert(pTransaction, pTarget, m_nKind);
    if (!pCopy)
        return nullptr;
    pCopy->ChangePitches(pTransaction, m_nTop, m_nBottom);
    pCopy->ChangePropertyValue(pTransaction, m_nRollValue);
    // The copy is registered before the links are looked up. Of two connected arpeggios the first
    // one pasted finds no partner yet, and the second makes the link, so the order of pasting does
    // not matter.
    pasteMap.AddPastedObject(GetObjectId(), pCopy);
    if (m_pAbove) {
        if (auto* pAboveCopy
            = dynamic_cast<CArpeggioChunk*>(pasteMap.FindPastedObject(m_pAbove->GetObjectId())))
            pAboveCopy->ConnectRecorded(pTransaction, pCopy);
    }
    if (m_pBelow) {
        if (auto* pBelowCopy
            = dynamic_cast<CArpeggioChunk*>(pasteMap.FindPastedObject(m_pBelow->GetObjectId())))
            pCopy->ConnectRecorded(pTransaction, pBelowCopy);
    }
    return pCopy;
}

void CArpeggioChunk::ForEachChainVerticalEvent(const std::function<void(CVerticalEventChunk*)>& apply) const
{
    if (m_pEvent)
        apply(m_pEvent);
    // The own event comes first, then those above and then those below, each direction from the
    // nearest outwards. Members without an event are passed over.
    for (bool bUp : { true, false }) {
        const CArpeggioChunk* p = bUp ? m_pAbove : m_pBelow;
        for (int n = 0; p && p != this && n < kArpeggioMaxChain; ++n, p = bUp ? p->m_pAbove : p->m_pBelow) {
            if (p->m_pEvent)
                apply(p->m_pEvent);
        }
    }
}

int CArpeggioChunk::GetOwnAccidentalRoom() const
{
    int nWidest = 0;
    if (m_pEvent) {
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            if (CDurationChunk* pVoice = m_pEvent->GetVoice(v))
                nWidest = std::max(nWidest, pVoice->GetAccidentalWidth());
        }
    }
    // The 2 is added even when there is no event or no accidental, so the result is never below 2.
    return nWidest + 2;
}

int CArpeggioChunk::GetChainOffset() const
{
    int nOffset = GetOwnAccidentalRoom();
    for (bool bUp : { true, false }) {
        const CArpeggioChunk* p = bUp ? m_pAbove : m_pBelow;
        for (int n = 0; p && p != this && n < kArpeggioMaxChain; ++n, p = bUp ? p->m_pAbove : p->m_pBelow)
            nOffset = std::max(nOffset, p->GetOwnAccidentalRoom());
    }
    return nOffset;
}

bool CArpeggioChunk::PlaceDrawnObject(
    int x, int nUnit, int& nLeft, int& nRight, int& nTopWord, int& nBottomWord) const
{
    // The offset counts quarters of the sign's width. With nUnit 64 the width is 72; a chain
    // offset of 8 gives e = 72 * 8 / 4 = 144, so the sign spans x - 216 to x - 144. Using the
    // offset of the whole chain keeps its members in one vertical line.
    const int e = nUnit * 9 / 8 * GetChainOffset() / 4;
    nLeft = x - nUnit * 9 / 8 - e;
    nRight = x - e;
    nTopWord = int((unsigned(m_nTop) + 1u) << 8);
    nBottomWord = m_nBottom * 256 - 256;
    return true;
}

} // namespace qm
