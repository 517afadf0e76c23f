/*
 * Keeps one notehead of a chord: its place on the staff, accidental, velocity and head shape, and
 * its links to the stem, ties, glissandi and MIDI note. Reading stores link ids only, and
 * AttachChild later turns them into pointers through the stem or spanner concerned. Edits go
 * through RecordNoteParam, which either records an undoable operation or calls SetParam, and
 * SetParam then brings heads, beam, accidentals in force, MIDI pitch and ties up to date in that
 * order. Pitch is derived from the position, the clef, the accidental state at the vertical event
 * and the octave shift, and a tied note takes the pitch of the first note in its chain. Most
 * queries reach the measure and staff through the stem, so a note without one falls back on
 * neutral answers.
 */
#include "score/symbols/notechunk.h"

#include "editing/edittransaction.h"
#include "editing/noteoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/drumset.h"
#include "layout/scorepainter.h"
#include "layout/symbolcolourflags.h"
#include "layout/zavstaff.h"
#include "midi/model/midinote.h"
#include "midi/model/spellpitch.h"
#include "score/model/measure.h"
#include "score/model/scoredocument.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/glisschunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tiechunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace qm {

const DWORD CNoteChunk::TAG = MakeZAVTag("note");

// The factory makes a note that knows its id and nothing else; Read and AttachChild supply the
// content and the links afterwards.
QM_REGISTER_SCORE_CLASSES(CNoteChunk)
{
    registry.Register(
        CNoteChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CNoteChunk>(args.id);
        },
        SCORE_ROLE_RECORD);
}

namespace {

// Where a code's staff reference lies: -1 the staff above, 1 the staff below, 0 its own.
int NoteStaffRank(int nCode)
{
    // The upper staff is tested first, so a code with both bits set counts as above. GetStaffKind
    // uses the same order.
    if (nCode & CVeBaseChunk::STAFF_ABOVE)
        return -1;
    if (nCode & CVeBaseChunk::STAFF_BELOW)
        return 1;
    return 0;
}

// Undo group "Insert accidental".
constexpr UINT kNoteIdsInsertAccidental = 44046;
// Undo group "Delete notehead".
constexpr UINT kNoteIdsDeleteNotehead = 44045;
// Semitones above C for the seven diatonic steps: step 2 (E) gives 4, step 6 (B) gives 11. Whole
// octaves are added separately as 12 times step / 7.
constexpr int kNoteScale[7] = { 0, 2, 4, 5, 7, 9, 11 };
// The bits of a code that name the staff it refers to. They must be masked off before two codes
// are subtracted, otherwise a change of staff would look like a huge jump in position.
constexpr int kNoteStaffBits = 0x2F0000;
// Tool of head shape 0; SingleNoteToolId adds the shape, so shape 2 gives 16570.
constexpr int kNoteToolFirstShape = 16568;
constexpr int kNoteToolParenthesis = 16421;
constexpr int kNoteToolArpeggio = 16556;
constexpr int kNoteToolCluster = 16409;
constexpr int kNoteToolTie = 16414;
constexpr int kNoteToolGlissando = 16557;
// Undo groups "Insert tie" and "Insert glissando".
constexpr UINT kNoteIdsInsertTie = 44050;
constexpr UINT kNoteIdsInsertGlissando = 44079;
// The middle line of a five-line staff; a tie at or below it curves below.
constexpr int kNoteMiddleLine = 0x8004;

// Orders notes along a staff: bar column index in the upper half, position in the lower.
std::int64_t NoteStaffKey(const CNoteChunk* pNote)
{
    // Each missing link on the way to the staff contributes 0, so a loose note sorts to the very
    // start. A note in column 3 at position 5 has the key (3 << 32) + 5, which puts any later
    // column behind it whatever the positions are.
    const CVerticalEventChunk* pEvent = pNote ? pNote->GetVerticalEvent() : nullptr;
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    const std::int64_t nColumn = pStaff ? pStaff->IndexOfMeasure(pMeasure) : 0;
    return (nColumn << 32) + (pEvent ? pEvent->GetPosition() : 0);
}

// A linear search, which is enough for the few notes of a tie chain.
template <class T> bool NoteSeen(const std::vector<T>& seen, T p)
{
    return std::find(seen.begin(), seen.end(), p) != seen.end();
}

// The notes after the note along its chain of outgoing ties (a damaged loop ends where it closes).
std::vector<CNoteChunk*> NoteTieSuccessors(const CNoteChunk* pNote)
{
    std::vector<CNoteChunk*> chain;
    // The starting note is not in the list, so it needs its own test besides NoteSeen; without
    // both a loop of ties would never end.
    for (CNoteChunk* pNext = pNote->GetTieEndNote(); pNext && pNext != pNote && !NoteSeen(chain, pNext);
         pNext = pNext->GetTieEndNote())
        chain.push_back(pNext);
    return chain;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CNoteBaseChunk

CNoteBaseChunk::CNoteBaseChunk(DWORD tag, DWORD id)
    : CChunk(tag, id)
{
}

// A note also lights up when the stem or other holder it belongs to is highlighted.
bool CNoteBaseChunk::IsHighlighted() const
{
    const CDurationChunk* pHolder = GetHolder();
    return CChunk::IsHighlighted() || (pHolder && pHolder->IsHighlighted());
}

CMidiNote* CNoteBaseChunk::GetMidiNote() const
{
    // Null both when no MIDI object is linked and when the linked one is not a MIDI note.
    return dynamic_cast<CMidiNote*>(GetMidiObject());
}

void CNoteBaseChunk::ReleaseMidiNote()
{
    // The MIDI note is cut from its links first. One that sits in a measure then leaves through
    // that measure, and only one without a measure is deleted here directly.
    if (CMidiNote* pMidiNote = GetMidiNote()) {
        pMidiNote->Detach();
        if (CMidiMeasure* pMeasure = pMidiNote->GetMeasure())
            pMidiNote->DetachFromMeasure(pMeasure, true);
        else
            delete pMidiNote;
    }
}

// ---------------------------------------------------------------------------------------------
// CNoteChunk: record and links

CNoteChunk::CNoteChunk(DWORD id)
    : CNoteBaseChunk(TAG, id)
{
}

// Links are cut from the outside in: spanners, MIDI tie chain, stem, and the MIDI note last,
// because the chain can only be split while GetMidiNote still finds it.
CNoteChunk::~CNoteChunk()
{
    // The spanners forget the note; their segments follow when the staff rebuilds its spanners.
    for (std::size_t i = 0; i < 2; ++i) {
        // The slot is emptied before the tie is told. Should the tie call back into SetTieLink
        // with null, that method finds nothing to change and returns at once.
        if (CTieChunkData* pTie = m_ties[i]) {
            m_ties[i] = nullptr;
            pTie->ForgetNote(this);
        }
        if (CGlissChunkData* pGlissando = m_glissandi[i]) {
            m_glissandi[i] = nullptr;
            pGlissando->ForgetNote(this);
        }
    }
    if (CMidiNote* pMidiNote = GetMidiNote()) {
        // The chain splits here: what came before and what follows sound apart.
        if (CMidiNote* pNext = pMidiNote->GetTieNext())
            pNext->SetTiePrevious(nullptr);
        pMidiNote->SetTiePrevious(nullptr);
    }
    if (m_pStem) {
        // The pointer is cleared before RemoveNote for the same reason as the spanner slots: the
        // note already counts as stemless while the stem takes it off its list.
        CStemChunk* pStem = m_pStem;
        m_pStem = nullptr;
        pStem->RemoveNote(this);
    }
    ReleaseMidiNote();
}

// Row 0 holds the stem's id. Row 1 holds the spanners: ties at the index of their side, glissandi
// at 2 plus the side. Read, AttachChild and WriteBody rely on this layout.
void CNoteChunk::DescribeLinkRows(TLinkRowShape& shape) const
{
    CNoteBaseChunk::DescribeLinkRows(shape);
    shape.SizeRow(0, 1);
    shape.SizeRow(1, LINK_COUNT);
}

// The order and widths of the fields must match WriteBody. Nothing is resolved here: stem and
// spanners are kept as ids until AttachChild is given the objects.
void CNoteChunk::Read(CZAVReader& reader)
{
    CChunk::Read(reader);
    SetLinkId(0, 0, reader.ReadU32());
    std::int32_t nCode = 0;
    reader.Read(nCode, 4);
    m_nCode = nCode;
    m_nAccidental = reader.ReadU8();
    std::int8_t nStep = 0;
    std::int8_t nAlteration = 0;
    reader.Read(nStep, 1);
    reader.Read(nAlteration, 1);
    m_nDiatonicStep = nStep;
    // Limits a stored value to the range from double flat (-2) to double sharp (2).
    m_nAlteration = std::clamp<int>(nAlteration, -2, 2);
    // Older records have no pitch byte. Reading one regardless would shift every field after it by
    // a byte.
    if (reader.GetVersion() >= PITCH_VERSION) {
        std::int8_t nPitch = 0;
        reader.Read(nPitch, 1);
        SetCachedMidiPitch(nPitch);
    }
    // The association ids (16-bit count, 32-bit ids) straight into row 1; ids past its size are
    // read and dropped.
    const int nAssociations = reader.ReadU16();
    // When the reader refuses the count, the ids are left unread and row 1 keeps what it had.
    if (reader.RequireCount(nAssociations, 4)) {
        for (int i = 0; i < nAssociations; ++i) {
            // The id is read before the index is tested, so that surplus ids still move the reader
            // on to the velocity byte.
            const DWORD id = reader.ReadU32();
            if (i < LINK_COUNT)
                SetLinkId(1, i, id);
        }
    }
    SetVelocityDirect(reader.ReadU8());
    m_nHeadShape = reader.ReadU8();
    m_recogRect.Read(reader);
}

// Matches an object against the ids that Read stored. The pointers are not set here: the spanner's
// LinkNote or the stem's AddNote makes the connection, so that both sides know of it.
void CNoteChunk::AttachChild(CScoreObject* pObject)
{
    // Id 0 stands for no link in a written record, so an object with that id must not match an
    // empty slot.
    if (!pObject || pObject->GetObjectId() == 0)
        return;
    const DWORD id = pObject->GetObjectId();
    if (pObject->GetTag() == CTieChunkData::TAG || pObject->GetTag() == CGlissChunkData::TAG) {
        auto* pTie = LinkCast<CTieChunkData>(pObject);
        auto* pGlissando = LinkCast<CGlissChunkData>(pObject);
        for (int nSide = LINK_INCOMING; nSide <= LINK_OUTGOING; ++nSide) {
            // The end a spanner binds: this note ends the incoming one and starts the outgoing one.
            const int nIndex = nSide == LINK_INCOMING ? CSpannerNotes::END : CSpannerNotes::START;
            // A slot that is already filled keeps its tie. Both sides are tested on their own,
            // since the same spanner object is offered once and may fit either.
            if (pTie && GetLinkId(1, nSide) == id && !m_ties[std::size_t(nSide)])
                pTie->LinkNote(nIndex, this);
            if (pGlissando && GetLinkId(1, 2 + nSide) == id && !m_glissandi[std::size_t(nSide)])
                pGlissando->LinkNote(nIndex, this);
        }
        return;
    }
    if (pObject->GetTag() != CStemChunk::TAG || id != GetLinkId(0, 0))
        return;
    auto* pStem = LinkCast<CStemChunk>(pObject);
    // A note that already hangs on another stem stays there, even if the stored id names this one.
    if (!pStem || (m_pStem && m_pStem != pStem))
        return;
    if (!m_pStem)
        pStem->AddNote(this);
}

// The pointer alone is not enough: the stem must also list the note, which fails while one side of
// the link is set and the other is not.
bool CNoteChunk::IsOwned() const
{
    return m_pStem && m_pStem->IndexOfNote(this) >= 0;
}

CDurationChunk* CNoteChunk::GetHolder() const
{
    return m_pStem;
}

bool CNoteChunk::ChangeStemDirect(CDurationChunk* pDestination, int /*nIndex*/)
{
    // A stem keeps its heads sorted by pitch, so the index does not apply.
    auto* pStem = dynamic_cast<CStemChunk*>(pDestination);
    // Fails for a holder that is not a stem and for a stem that already has a child with this id.
    // Moving to the stem the note is on counts as success and changes nothing.
    if (!pStem)
        return false;
    if (pStem == m_pStem)
        return true;
    return !pStem->FindChild(GetObjectId()) && pStem->AddNote(this);
}

// The key of the MIDI note wins over the computed pitch, so a pitch set directly on the MIDI note
// is the one that gets cached and written.
void CNoteChunk::CacheMidiPitch()
{
    const CMidiNote* pMidiNote = GetMidiNote();
    SetCachedMidiPitch(pMidiNote ? pMidiNote->GetKey() : GetMidiPitch());
}

// Writes the fields in the order Read expects. Step and alteration are worked out afresh for a
// full write only; a write of marked objects stores them as they stand.
void CNoteChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    if (!bMarkedOnly)
        RecomputeStepAndAlteration();
    CacheMidiPitch();
    CChunk::WriteBody(writer, bMarkedOnly);
    // The 32 bytes are stem id 4, code 4, accidental, step, alteration and pitch 1 each, the link
    // count 2, four link ids 16, velocity 1 and head shape 1. A new field has to be added to this
    // sum as well as to Read.
    CZAVFieldRun run(writer, 32 + TRecogRect::STORED_BYTES);
    run.WriteObjectId(m_pStem ? m_pStem->GetObjectId() : 0);
    run.Write(DWORD(m_nCode), 4);
    run.Write(DWORD(m_nAccidental), 1);
    // Read takes this back as a signed byte, so the value is held within -128 to 127 instead of
    // wrapping round. The pitch below is treated the same way.
    run.Write(DWORD(std::clamp(m_nDiatonicStep, -128, 127)), 1);
    run.Write(DWORD(m_nAlteration), 1);
    run.Write(DWORD(std::clamp(GetCachedMidiPitch(), -128, 127)), 1);
    const auto idOf
        = [](const CScoreObject* pObject) -> DWORD { return pObject ? pObject->GetObjectId() : 0; };
    // The order is the slot order of row 1, which AttachChild uses to tell ties from glissandi and
    // incoming from outgoing. An empty side is written as 0.
    const DWORD links[] = { idOf(m_ties[LINK_INCOMING]), idOf(m_ties[LINK_OUTGOING]),
        idOf(m_glissandi[LINK_INCOMING]), idOf(m_glissandi[LINK_OUTGOING]) };
    run.WriteObjectIdVector(links, 4);
    run.Write(DWORD(GetVelocity()), 1);
    run.Write(DWORD(m_nHeadShape), 1);
    m_recogRect.Write(run);
}

// On a stem only the stem's state counts; the note's own is asked only when it has none.
bool CNoteChunk::IsHidden() const
{
    return m_pStem ? m_pStem->IsHidden() : CChunk::IsHidden();
}

// Without a stem the voice is -1, which FindTieTarget tests for before it searches.
int CNoteChunk::GetVoice() const
{
    return m_pStem ? m_pStem->GetVoice() : -1;
}

// Returns false when nothing changes, also for the stem the note is already on, whereas
// ChangeStemDirect reports that case as true.
bool CNoteChunk::SetStem(CStemChunk* pStem)
{
    if (!pStem || pStem == m_pStem)
        return false;
    return pStem->AddNote(this);
}

CVerticalEventChunk* CNoteChunk::GetVerticalEvent() const
{
    return m_pStem ? m_pStem->GetVerticalEvent() : nullptr;
}

// Reduces the code to exactly one of three kinds; a code without either neighbour bit counts as
// the note's own staff.
int CNoteChunk::GetStaffKind() const
{
    if (m_nCode & CVeBaseChunk::STAFF_ABOVE)
        return CVeBaseChunk::STAFF_ABOVE;
    if (m_nCode & CVeBaseChunk::STAFF_BELOW)
        return CVeBaseChunk::STAFF_BELOW;
    return CVeBaseChunk::STAFF_OWN;
}

bool CNoteChunk::IsDisplaced() const
{
    if (!m_pStem)
        return false;
    // Normal side: left of an upward stem, right of a downward one.
    const int nNormalSide = m_pStem->IsStemDown() ? 0 : 1;
    // Side 1 is left of the stem and side 0 right of it, as BuildHeadDrawnObject places them. With
    // an upward stem the normal side is 1, so a head on side 0 is displaced.
    return m_nSide != nNormalSide;
}

// Looks up the room an accidental takes for an exact combination of flags. Any other combination
// gives the empty value, whose zero width GetAccidentalToolId reads as no such accidental.
CNoteChunk::TAccidentalExtents CNoteChunk::GetAccidentalExtents(int nFlags)
{
    switch (nFlags) {
    case ACC_NATURAL:
        return { 3, 3, 3 };
    case ACC_FLAT:
        return { 4, 2, 3 };
    case ACC_DOUBLE_FLAT:
        return { 4, 2, 6 };
    case ACC_SHARP:
        return { 3, 3, 4 };
    case ACC_DOUBLE_SHARP:
        return { 1, 1, 4 };
    case ACC_NATURAL | ACC_PARENTHESES:
        return { 3, 3, 6 };
    case ACC_FLAT | ACC_PARENTHESES:
        return { 4, 3, 6 };
    case ACC_DOUBLE_FLAT | ACC_PARENTHESES:
        return { 4, 3, 8 };
    case ACC_SHARP | ACC_PARENTHESES:
        return { 3, 3, 6 };
    case ACC_DOUBLE_SHARP | ACC_PARENTHESES:
        return { 1, 1, 6 };
    default:
        return {};
    }
}

int CNoteChunk::GetAccidentalToolId(int nFlags)
{
    // Parentheses decide before the sign inside them. A sharp in parentheses has width 6 and gives
    // the parenthesis tool; parentheses around nothing have no extent and give 0.
    if (nFlags & ACC_PARENTHESES)
        return GetAccidentalExtents(nFlags).nWidth != 0 ? kNoteToolParenthesis : 0;
    switch (nFlags) {
    case ACC_NATURAL:
        return 16420;
    case ACC_FLAT:
        return 16418;
    case ACC_DOUBLE_FLAT:
        return 16419;
    case ACC_SHARP:
        return 16416;
    case ACC_DOUBLE_SHARP:
        return 16417;
    default:
        return 0;
    }
}

int CNoteChunk::SingleNoteToolId(int nAreaFlags) const
{
    // The accidental's area has no head tool, and shapes outside 0 to 5 have none either.
    if ((nAreaFlags & 0x100) || m_nHeadShape < 0 || m_nHeadShape > 5)
        return 0;
    return kNoteToolFirstShape + m_nHeadShape;
}

int CNoteChunk::GetHeadColumn() const
{
    if (!m_pStem)
        return 0;
    const int nColumn = m_pStem->GetHorizontalShift();
    // When the stem reports displaced heads, those that stay on the normal side are moved on by 4
    // columns, while the displaced ones keep the stem's own shift.
    return m_pStem->IsDisplaced() && !IsDisplaced() ? nColumn + 4 : nColumn;
}

// ---------------------------------------------------------------------------------------------
// Parameters, pitch and velocity

int CNoteChunk::GetParam(int nIndex) const
{
    // Both code indices read the same value; they differ only in SetParam, where one of them
    // carries the change along the ties. An unknown index gives 0.
    switch (nIndex) {
    case PARAM_ACCIDENTAL:
        return m_nAccidental;
    case PARAM_CODE:
    case PARAM_CODE_ONLY:
        return m_nCode;
    case PARAM_VELOCITY:
        return GetPlayingVelocity();
    case PARAM_STORED_VELOCITY:
        return GetVelocity();
    case PARAM_HEAD_SHAPE:
        return m_nHeadShape;
    default:
        return 0;
    }
}

// Sets a value and updates what depends on it, without recording anything; RecordNoteParam is the
// way in for undoable edits. Changes of accidental or code touch the whole bar, changes of
// velocity only the MIDI note, and a head shape is merely stored.
void CNoteChunk::SetParam(int nIndex, int nValue)
{
    switch (nIndex) {
    case PARAM_ACCIDENTAL:
    case PARAM_CODE:
    case PARAM_CODE_ONLY:
        // The accidental is kept to one byte, the width it has in the written record.
        if (nIndex == PARAM_ACCIDENTAL)
            m_nAccidental = nValue & 0xFF;
        else
            m_nCode = nValue;
        if (m_pStem) {
            // The heads are sorted before the beam is refreshed, since the beam reads the stem's
            // end from the sorted order. A changed accidental moves no head and needs no new beam.
            m_pStem->SortNoteHeads();
            // The stems of a beam reach its line again from the head that moved.
            if (nIndex != PARAM_ACCIDENTAL)
                m_pStem->RefreshBeam();
        }
        // The accidentals in force after this note change for the rest of the bar.
        if (CVerticalEventChunk* pEvent = GetVerticalEvent(); pEvent && pEvent->GetMeasure())
            pEvent->GetMeasure()->ApplyContext();
        // This has to follow ApplyContext: GetMidiPitch reads the accidental state that the call
        // above has just worked out.
        RefreshMidiPitch();
        // The ties' ends follow the head.
        for (CTieChunkData* pTie : m_ties) {
            if (pTie && nIndex != PARAM_ACCIDENTAL)
                pTie->LayoutSegments();
        }
        if (nIndex == PARAM_CODE) {
            // The notes tied from this one move with it.
            for (CNoteChunk* pTied : NoteTieSuccessors(this)) {
                // The list already holds the whole chain, so each note is set with
                // PARAM_CODE_ONLY. With PARAM_CODE every one of them would walk the rest of the
                // chain again. Notes that have the code already are skipped.
                if (pTied->m_nCode != nValue)
                    pTied->SetParam(PARAM_CODE_ONLY, nValue);
            }
        }
        break;
    case PARAM_VELOCITY:
        // Converts the wanted loudness to the stored byte and comes back here as
        // PARAM_STORED_VELOCITY, so the MIDI note is updated in one place.
        SetPlayingVelocity(nValue);
        break;
    case PARAM_STORED_VELOCITY:
        SetVelocityDirect(nValue);
        // The played velocity is the rendered one: it is set, and the measure rendered again, only
        // when the written velocity changes.
        if (CMidiNote* pMidiNote = GetMidiNote();
            pMidiNote && pMidiNote->GetWrittenVelocity() != GetPlayingVelocity()) {
            const int nPlaying = GetPlayingVelocity();
            pMidiNote->SetVelocities(nPlaying, nPlaying);
            pMidiNote->FlushRendering();
        }
        break;
    case PARAM_HEAD_SHAPE:
        m_nHeadShape = nValue;
        break;
    default:
        break;
    }
}

const CClefChunk* CNoteChunk::FindClef() const
{
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    if (!pEvent)
        return nullptr;
    // The clef is that of the staff the head is written on, which may be the one above or below
    // the stem's own.
    return pEvent->GetClefForStaff(GetStaffKind());
}

// Expects a plain sign. Natural gives 0, and so does every combination with parentheses, because
// it matches no case.
int CNoteChunk::AlterationOf(int nFlags)
{
    switch (nFlags) {
    case ACC_FLAT:
        return -1;
    case ACC_DOUBLE_FLAT:
        return -2;
    case ACC_SHARP:
        return 1;
    case ACC_DOUBLE_SHARP:
        return 2;
    default:
        return 0;
    }
}

// Works out the sounding pitch. Unless its own pitch is asked for, a tied note answers with that
// of the first note in its chain. Otherwise the position becomes a diatonic step through the clef,
// and octave, scale degree, alteration and octave shift are added up. Step 37 is degree 2 in
// octave 5, so 4 + 60 = 64, and a flat makes it 63.
int CNoteChunk::GetMidiPitch(bool bOwnPitch) const
{
    if (!bOwnPitch) {
        const CNoteChunk* pFirst = GetTieChainStart();
        if (pFirst != this)
            return pFirst->GetMidiPitch(true);
    }
    // An accidental in parentheses is only a reminder and counts as none, which sends the note to
    // the state in force. The two lowest bits are dropped from the flags before they are compared
    // with the signs.
    const int nType = (m_nAccidental & ACC_PARENTHESES) ? 0 : (m_nAccidental & ~3);
    const CClefChunk* pClef = FindClef();
    // Without a clef there is no way to name a pitch, so the bare position is returned.
    if (!pClef)
        return GetStep();
    // A percussion staff looks the key up in the drum set by line count and position. The staff
    // bits are replaced by those of the own staff, so a head written on a neighbour staff finds
    // the same entry.
    if (pClef->GetKind() == CClefChunk::KIND_PERCUSSION) {
        const CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
        const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (!pStaff)
            return 0;
        const int nLines = pMeasure->GetVisibleLineCount();
        return pStaff->GetDrumSet().GetDrumKey(nLines, (m_nCode & ~kNoteStaffBits) | CVeBaseChunk::STAFF_OWN);
    }
    if (pClef->GetKind() == CClefChunk::KIND_TABLATURE)
        return 0;
    const int nStep = pClef->PositionToStep(GetStep());
    // Besides refusing positions below the lowest step, this keeps the remainder below from
    // becoming a negative index into kNoteScale.
    if (nStep < 0)
        return 0;
    int nAlteration = 0;
    if (nType == 0) {
        if (CVerticalEventChunk* pEvent = GetVerticalEvent())
            nAlteration
                = pEvent->GetAccidentalState(GetStaffKind())[std::size_t(AccidentalStateIndex(nStep))];
    } else {
        nAlteration = AlterationOf(nType);
    }
    const std::int64_t nOctaveShift = m_pStem ? m_pStem->GetOctaveShift() : 0;
    // Summed in 64 bits so that an extreme position cannot overflow. The result is not limited to
    // 0 to 127; RefreshMidiPitch and SetMidiPitchWithTies clamp where they need a MIDI key.
    const std::int64_t nPitch = std::int64_t(nAlteration) + kNoteScale[nStep % 7]
        + 12 * std::int64_t(nStep / 7) + 12 * nOctaveShift;
    return int(std::clamp<std::int64_t>(nPitch, INT_MIN, INT_MAX));
}

// The pitch the head would have if it stood nStepOffset steps away with the given accidental,
// leaving the note as it is. An accidental of 0 means whatever is in force at that step. The
// result is held within 0 to 127.
int CNoteChunk::PitchOfPosition(int nStepOffset, int nAccidental) const
{
    const CClefChunk* pClef = FindClef();
    // Where the clef gives no steps, one step is taken as two semitones from the note's own pitch,
    // so an offset of 3 adds 6.
    if (!pClef || pClef->GetKind() == CClefChunk::KIND_PERCUSSION
        || pClef->GetKind() == CClefChunk::KIND_TABLATURE)
        return GetMidiPitch(true) + 2 * nStepOffset;
    const int nStep = pClef->PositionToStep(GetStep() + nStepOffset);
    if (nStep < 0)
        return 0;
    int nAlteration = 0;
    if (nAccidental == 0) {
        if (CVerticalEventChunk* pEvent = GetVerticalEvent())
            nAlteration
                = pEvent->GetAccidentalState(GetStaffKind())[std::size_t(AccidentalStateIndex(nStep))];
    } else {
        nAlteration = AlterationOf(nAccidental);
    }
    const std::int64_t nOctaveShift = m_pStem ? m_pStem->GetOctaveShift() : 0;
    const std::int64_t nPitch = std::int64_t(nAlteration) + kNoteScale[nStep % 7]
        + 12 * std::int64_t(nStep / 7) + 12 * nOctaveShift;
    return int(std::clamp<std::int64_t>(nPitch, 0, 127));
}

// The dynamic level scales the stored velocity relative to NEUTRAL_LEVEL, and a level of 0 or less
// leaves it alone. Grace kind 1 adds a quarter: 80 becomes 100, while 110 becomes 137 and is cut
// to 127.
int CNoteChunk::PlayingVelocityOf(int nStored) const
{
    const CVerticalEventChunk* pEvent = GetVerticalEvent();
    const int nLevel = pEvent ? pEvent->GetDynamicLevel() : 0;
    int nVelocity = nLevel > 0 ? nStored * nLevel / NEUTRAL_LEVEL : nStored;
    if (m_pStem && m_pStem->GraceKind() == 1)
        nVelocity = nVelocity * 5 / 4;
    return std::clamp(nVelocity, 0, 127);
}

int CNoteChunk::GetPlayingVelocity() const
{
    return PlayingVelocityOf(GetVelocity());
}

// Rounding and clamping in PlayingVelocityOf cannot be undone by a formula, so the stored values
// are tried one by one. For a grace note of kind 1 without a dynamic level, a wanted 100 is met
// first by 80, since 79 gives only 98.
int CNoteChunk::StoredVelocityFor(int nPlayingVelocity) const
{
    // The stored byte whose playing velocity comes closest; the smallest on a tie.
    const int nWanted = std::clamp(nPlayingVelocity, 0, 127);
    int nBest = 0;
    int nBestDistance = INT_MAX;
    for (int nStored = 0; nStored <= 255; ++nStored) {
        const int nDistance = std::abs(PlayingVelocityOf(nStored) - nWanted);
        // The strict comparison is what keeps the smallest candidate when several come equally
        // close.
        if (nDistance < nBestDistance) {
            nBest = nStored;
            nBestDistance = nDistance;
            if (nDistance == 0)
                break;
        }
    }
    return nBest;
}

void CNoteChunk::SetPlayingVelocity(int nVelocity)
{
    SetParam(PARAM_STORED_VELOCITY, StoredVelocityFor(nVelocity));
}

// Enters this note's accidental into the state that later notes read. A natural writes 0 and so
// cancels an earlier sign on that step; a note without a sign, or with one in parentheses, leaves
// the state untouched.
void CNoteChunk::ApplyAccidental(CAccidentalState& state) const
{
    if (m_nAccidental == 0 || (m_nAccidental & ACC_PARENTHESES))
        return;
    const CClefChunk* pClef = nullptr;
    if (CVerticalEventChunk* pEvent = GetVerticalEvent()) {
        // For a head on a neighbour staff the clef comes from the event's visitor there. Without
        // such a visitor no clef is found and the state stays as it is.
        const int nKind = GetStaffKind();
        if (nKind == CVeBaseChunk::STAFF_OWN)
            pClef = pEvent->GetClef();
        else if (const CVisitingVe* pVisitor = pEvent->GetVisitor(nKind))
            pClef = pVisitor->GetClef();
    }
    if (!pClef || !pClef->MapsPitches())
        return;
    const int nStep = pClef->PositionToStep(GetStep());
    if (nStep < 0)
        return;
    state[std::size_t(AccidentalStateIndex(nStep))] = std::int8_t(AlterationOf(m_nAccidental));
}

void CNoteChunk::RecomputeStepAndAlteration()
{
    // Without a clef the alteration is reset, but the last known diatonic step is kept.
    const CClefChunk* pClef = FindClef();
    if (!pClef) {
        m_nAlteration = 0;
        return;
    }
    m_nDiatonicStep = pClef->PositionToStep(GetStep());
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    const int nStep = m_nDiatonicStep;
    // The alteration is read from the state at the event and not from the note's own flags, so it
    // is right only once the measure's context has been applied.
    m_nAlteration = pEvent && nStep >= 0
        ? pEvent->GetAccidentalState(GetStaffKind())[std::size_t(AccidentalStateIndex(nStep))]
        : 0;
    // A tied note without a natural keeps sounding its predecessor's alteration over the barline.
    if (m_nAlteration == 0 && !(m_nAccidental & ACC_NATURAL)) {
        // This takes the predecessor's stored alteration, which is as recent as that note's own
        // last recomputation.
        if (const CNoteChunk* pPredecessor = GetTieStartNote())
            m_nAlteration = pPredecessor->m_nAlteration;
    }
}

void CNoteChunk::RefreshMidiPitch()
{
    // Every note of a measure comes here whenever its accidentals are worked out: a pitch that
    // stays only queues the measure, a changed one renders it at once.
    CMidiNote* pMidiNote = GetMidiNote();
    if (!pMidiNote)
        return;
    // The comparison uses the clamped pitch, so a computed 130 counts as unchanged when the key is
    // already 127 and does not force a rendering each time.
    if (pMidiNote->GetKey() == std::clamp(GetMidiPitch(), 0, 127)) {
        pMidiNote->QueueRendering();
        return;
    }
    pMidiNote->SetKey(GetMidiPitch());
    pMidiNote->FlushRendering();
}

// ---------------------------------------------------------------------------------------------
// Editing hooks

bool CNoteChunk::RecordNoteParam(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    // Without a recording transaction the value is set at once and the call always reports
    // success; otherwise the result is that of the operation.
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetParam(nIndex, nValue);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpNoteParam>(this, nIndex, nValue));
}

// Moves the head and, at the end of a beamed stem, the beam with it. A change that also switches
// staff leaves the beam alone, since the two positions are then counted on different staves.
bool CNoteChunk::SetPitch(CEditTransaction* pTransaction, int nCode, bool bWithoutPropagation)
{
    // The head at a beamed stem's end carries the beam's end with it: the stem keeps its length.
    CStemChunk* pStem = m_pStem;
    CBeamChunkData* pBeam = pStem ? pStem->GetBeamData() : nullptr;
    // Decided before the change: setting the code sorts the heads again, and afterwards another
    // head may be first or last. The old code is saved for the same reason.
    const bool bStemEnd
        = pBeam && this == (pStem->IsStemDown() ? pStem->GetFirstNote() : pStem->GetLastNote());
    const int nOld = m_nCode;
    const bool bResult
        = RecordNoteParam(pTransaction, bWithoutPropagation ? PARAM_CODE_ONLY : PARAM_CODE, nCode);
    if (!bStemEnd || nOld == nCode || (nOld & kNoteStaffBits) != (nCode & kNoteStaffBits))
        return bResult;
    // Beam heights count 256 to one staff position, so a head moved up by two positions shifts the
    // beam's end by 512.
    const std::int64_t nShift = (std::int64_t(nCode & ~kNoteStaffBits) - (nOld & ~kNoteStaffBits)) * 256;
    // Shifts the height and keeps it within 24 bits, while the reference bits stored in the same
    // number are put back unchanged.
    const auto moved = [nShift](int nHeight) {
        const std::int64_t nLevel = std::clamp<std::int64_t>(
            std::int64_t(nHeight & ~CBeamChunkData::REFERENCE_MASK) + nShift, 0, 0xFFFFFF);
        return int(nLevel) | (nHeight & CBeamChunkData::REFERENCE_MASK);
    };
    // Only the beam's outer stems carry an end of it; the head of an inner stem moves without
    // changing the beam. Both tests are made, as each end has its own height.
    if (pBeam->GetFirstStem() == pStem)
        pBeam->ChangeStartPitch(pTransaction, moved(pBeam->GetStartPitch()));
    if (pBeam->GetLastStem() == pStem)
        pBeam->ChangeEndPitch(pTransaction, moved(pBeam->GetEndPitch()));
    return bResult;
}

bool CNoteChunk::ChangeAccidental(CEditTransaction* pTransaction, int nFlags)
{
    // The group joins the operations on this note and on those tied after it into a single undo
    // step.
    CEditGroup group(pTransaction, kNoteIdsInsertAccidental);
    const bool bResult = RecordNoteParam(pTransaction, PARAM_ACCIDENTAL, nFlags);
    // The tied notes sound the new pitch too: each records its own flags again.
    for (CNoteChunk* pTied : NoteTieSuccessors(this))
        pTied->RecordNoteParam(pTransaction, PARAM_ACCIDENTAL, pTied->m_nAccidental);
    return bResult;
}

bool CNoteChunk::ChangeVelocity(CEditTransaction* pTransaction, int nPlayingVelocity)
{
    return RecordNoteParam(pTransaction, PARAM_VELOCITY, nPlayingVelocity);
}

bool CNoteChunk::ChangeParam4(CEditTransaction* pTransaction, int nShape)
{
    return RecordNoteParam(pTransaction, PARAM_HEAD_SHAPE, nShape);
}

// Finds the notation for a sounding pitch: it takes off the octave shift, spells the pitch in the
// bar's key, turns the spelling into a position through the clef, and picks the accidental that is
// still needed. Returns false, with nothing changed, if the staff cannot show the pitch. Under an
// octave shift of 1, a sounding 76 is written as 64.
bool CNoteChunk::SetMidiPitch(CEditTransaction* pTransaction, int nMidiPitch)
{
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    const CClefChunk* pClef = FindClef();
    CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    // An event is reached only through the stem, so m_pStem may be used from here on without
    // another test.
    if (!pEvent || !pClef)
        return false;
    // The written pitch sounds shifted by the octave lines over the stem.
    const std::int64_t nWritten = std::int64_t(nMidiPitch) - 12 * std::int64_t(m_pStem->GetOctaveShift());
    const int nPitch = int(std::clamp<std::int64_t>(nWritten, 0, 127));
    if (pClef->GetKind() == CClefChunk::KIND_PERCUSSION) {
        const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (!pStaff)
            return false;
        const int nPosition = pStaff->GetDrumSet().FindPosition(pMeasure->GetVisibleLineCount(), nPitch);
        // A negative position means the drum set has no place for this key, and the note stays
        // where it is.
        if (nPosition < 0)
            return false;
        return SetPitch(pTransaction, (nPosition & ~kNoteStaffBits) | (m_nCode & kNoteStaffBits), false);
    }
    if (!pClef->MapsPitches())
        return false;
    const CKeySignatureChunk* pKey = pMeasure ? pMeasure->GetKeySignature() : nullptr;
    // Without a measure or key signature the pitch is spelled with kind 0 and count 0.
    const TSpelledPitch spelled
        = SpellPitch(nPitch, pKey ? pKey->GetAccidentalKind() : 0, pKey ? pKey->GetCount() : 0);
    const int nStaffBits = (m_nCode & kNoteStaffBits) ? (m_nCode & kNoteStaffBits) : CVeBaseChunk::STAFF_OWN;
    const int nCode = pClef->StepToPosition(spelled.nStep, spelled.nOctave) | nStaffBits;
    // What the accidentals before this event already give the new step.
    const CVeBaseChunk* pState = pEvent;
    // A head on a neighbour staff is subject to that staff's accidentals, which the visitor holds.
    // If none can be had, the event's own state is used.
    if (GetStaffKind() != CVeBaseChunk::STAFF_OWN) {
        if (const CVisitingVe* pVisitor = pEvent->GetOrCreateVisitor(GetStaffKind()))
            pState = pVisitor;
    }
    const int nDiatonic = spelled.nStep + 7 * spelled.nOctave;
    // The state before the event is needed here. The state at the event could already contain this
    // note's present accidental, which is about to be replaced.
    const int h = pState->GetAccidentalsBefore()[std::size_t(AccidentalStateIndex(nDiatonic))];
    const int g = spelled.nAccidental;
    // Chooses the sign from what is in force (h) and what the spelling wants (g). With a sharp in
    // force, a spelled sharp needs no sign, an unaltered step needs a natural, and a flat is
    // written as it is. With nothing in force the spelled sign is used directly.
    int l = g;
    if (h == 1)
        l = g == ACC_SHARP ? ACC_NONE : (g == ACC_NONE ? ACC_NATURAL : g);
    else if (h == -1)
        l = g == ACC_FLAT ? ACC_NONE : (g == ACC_NONE ? ACC_NATURAL : g);
    else if (h != 0)
        l = g == ACC_NONE ? ACC_NATURAL : g;
    // The position comes first so that the new accidental acts on the new step. Both calls also
    // reach the notes tied after this one.
    SetPitch(pTransaction, nCode, false);
    ChangeAccidental(pTransaction, l);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Ties and glissandi

CTieChunkData* CNoteChunk::GetTie(int nSide) const
{
    // Any other side gives null, which spares the array an index out of range.
    return nSide == LINK_INCOMING || nSide == LINK_OUTGOING ? m_ties[std::size_t(nSide)] : nullptr;
}

CGlissChunkData* CNoteChunk::GetGlissando(int nSide) const
{
    return nSide == LINK_INCOMING || nSide == LINK_OUTGOING ? m_glissandi[std::size_t(nSide)] : nullptr;
}

// Replaces one side's tie and keeps the MIDI tie chain in step with it. The slot gets its new
// value before the old tie is told, so a call back from ForgetNote sees the final state.
void CNoteChunk::SetTieLink(CTieChunkData* pTie, bool bIncoming)
{
    const std::size_t nSide = bIncoming ? LINK_INCOMING : LINK_OUTGOING;
    CTieChunkData* pOld = m_ties[nSide];
    if (pOld == pTie)
        return;
    m_ties[nSide] = pTie;
    if (pOld)
        pOld->ForgetNote(this);
    // The MIDI tie chain follows: the end note's MIDI note comes after the start note's.
    const auto relink = [](CNoteChunk* pEnd) {
        CMidiNote* pMidiNote = pEnd ? pEnd->GetMidiNote() : nullptr;
        if (!pMidiNote)
            return;
        const CNoteChunk* pStart = pEnd->GetTieStartNote();
        CMidiNote* pPrevious = pStart ? pStart->GetMidiNote() : nullptr;
        // If the MIDI note refuses the predecessor, it is left with none, so that no outdated link
        // survives.
        if (!pMidiNote->SetTiePrevious(pPrevious))
            pMidiNote->SetTiePrevious(nullptr);
    };
    if (bIncoming) {
        relink(this);
        return;
    }
    // On the outgoing side two other notes are affected: the old tie's end loses its predecessor,
    // and the new tie's end gains this note.
    if (pOld)
        relink(pOld->GetEndNote());
    if (pTie)
        relink(pTie->GetEndNote());
}

// Works as SetTieLink does, but a glissando has no part in the MIDI tie chain, so nothing is
// linked again.
void CNoteChunk::SetGlissandoLink(CGlissChunkData* pGlissando, bool bIncoming)
{
    const std::size_t nSide = bIncoming ? LINK_INCOMING : LINK_OUTGOING;
    CGlissChunkData* pOld = m_glissandi[nSide];
    if (pOld == pGlissando)
        return;
    m_glissandi[nSide] = pGlissando;
    if (pOld)
        pOld->ForgetNote(this);
}

CNoteChunk* CNoteChunk::GetTieEndNote() const
{
    return m_ties[LINK_OUTGOING] ? m_ties[LINK_OUTGOING]->GetEndNote() : nullptr;
}

CNoteChunk* CNoteChunk::GetTieStartNote() const
{
    return m_ties[LINK_INCOMING] ? m_ties[LINK_INCOMING]->GetStartNote() : nullptr;
}

// Walks back over the incoming ties. In a damaged loop it stops at the last note before one
// repeats, so the result is never null and the walk ends.
const CNoteChunk* CNoteChunk::GetTieChainStart() const
{
    // Most notes are tied from nothing: they need no list of the notes seen.
    if (!GetTieStartNote())
        return this;
    std::vector<const CNoteChunk*> seen { this };
    const CNoteChunk* pFirst = this;
    for (const CNoteChunk* pPrevious = GetTieStartNote(); pPrevious && !NoteSeen(seen, pPrevious);
         pPrevious = pPrevious->GetTieStartNote()) {
        seen.push_back(pPrevious);
        pFirst = pPrevious;
    }
    return pFirst;
}

// Looks for the nearest later note with the same code, staff bits included, which a tie could
// reach. Each voice offers at most one candidate, from its next chunk along the staff, and the
// smallest staff key wins.
CNoteChunk* CNoteChunk::FindTieTarget() const
{
    const CVerticalEventChunk* pEvent = GetVerticalEvent();
    if (!pEvent || !pEvent->GetNext(false, false))
        return nullptr;
    CNoteChunk* pBest = nullptr;
    std::int64_t nBestKey = 0;
    const int nOwnVoice = GetVoice();
    // Index -1 stands for the note's own voice, which is therefore searched first. As a later
    // candidate must be strictly nearer to win, the own voice is preferred when two stand at the
    // same place.
    for (int i = -1; i < CVerticalEventChunk::VOICE_COUNT; ++i) {
        const int nVoice = i < 0 ? nOwnVoice : i;
        if (nVoice < 0 || (i >= 0 && nVoice == nOwnVoice))
            continue;
        // The next chunk of that voice along the staff; a rest there ends the voice's search.
        CStemChunk* pStem = nullptr;
        for (const CVerticalEventChunk* pNext = pEvent->GetNext(false, false); pNext && pNext != pEvent;
             pNext = pNext->GetNext(false, false)) {
            if (CDurationChunk* pChunk = pNext->GetVoice(nVoice)) {
                pStem = dynamic_cast<CStemChunk*>(pChunk);
                break;
            }
        }
        CNoteChunk* pCandidate = pStem ? pStem->FindNoteByCode(m_nCode) : nullptr;
        if (!pCandidate || pCandidate == this)
            continue;
        const std::int64_t nKey = NoteStaffKey(pCandidate);
        if (!pBest || nKey < nBestKey) {
            pBest = pCandidate;
            nBestKey = nKey;
        }
    }
    // If the nearest note is already the end of a tie there is no target; the search does not turn
    // to one further away.
    if (!pBest || pBest->m_ties[LINK_INCOMING])
        return nullptr;
    // The keys are compared as wholes. A target exactly TIE_BAR_COLUMN_LIMIT columns on is
    // accepted only if its position in the bar is not beyond this note's position in its own.
    if (nBestKey - NoteStaffKey(this) > (std::int64_t(TIE_BAR_COLUMN_LIMIT) << 32))
        return nullptr;
    return pBest;
}

// The counterpart of FindTieTarget, but it looks only at the event directly before. The first
// voice there with a head of the same code decides: if that head already starts a tie or is too
// far away, no other voice is tried.
CNoteChunk* CNoteChunk::FindTiePredecessor() const
{
    const CVerticalEventChunk* pEvent = GetVerticalEvent();
    const CVerticalEventChunk* pPrevious = pEvent ? pEvent->GetPrevious(false, false) : nullptr;
    if (!pPrevious)
        return nullptr;
    for (int nVoice = 0; nVoice < CVerticalEventChunk::VOICE_COUNT; ++nVoice) {
        auto* pStem = dynamic_cast<CStemChunk*>(pPrevious->GetVoice(nVoice));
        CNoteChunk* pCandidate = pStem ? pStem->FindNoteByCode(m_nCode) : nullptr;
        if (!pCandidate || pCandidate == this)
            continue;
        if (pCandidate->m_ties[LINK_OUTGOING])
            return nullptr;
        if (NoteStaffKey(this) - NoteStaffKey(pCandidate) > (std::int64_t(TIE_BAR_COLUMN_LIMIT) << 32))
            return nullptr;
        return pCandidate;
    }
    return nullptr;
}

// Pairs heads by their index: the second head of this chord leads to the second head of the next
// one in the voice. A rest, or a chord with too few heads, gives no target.
CNoteChunk* CNoteChunk::FindGlissandoTarget() const
{
    auto* pNext = m_pStem ? dynamic_cast<CStemChunk*>(m_pStem->GetNextInVoice()) : nullptr;
    const int nIndex = m_pStem ? m_pStem->IndexOfNote(this) : -1;
    if (!pNext || nIndex < 0 || nIndex >= int(pNext->GetNotes().size()))
        return nullptr;
    return pNext->GetNotes()[std::size_t(nIndex)];
}

bool CNoteChunk::CanStartTie() const
{
    return !m_ties[LINK_OUTGOING] && FindTieTarget() != nullptr;
}

// Creates a tie from this note to the target and returns it, or null if it cannot be made. With a
// recording transaction each step is an undoable operation; otherwise the same steps are applied
// directly to the staff. nFlip becomes the tie's below property.
CTieChunkData* CNoteChunk::InsertTie(CEditTransaction* pTransaction, CChunk* pTarget, bool bHidden, int nFlip)
{
    auto* pEnd = pTarget && pTarget->GetTag() == TAG ? dynamic_cast<CNoteChunk*>(pTarget) : nullptr;
    CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pEnd || pEnd == this || !pStaff)
        return nullptr;
    // A note can start one tie and end one tie, so an existing tie on either side is not replaced.
    if (GetTieEndNote() || pEnd->GetTieStartNote())
        return nullptr;
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    // The id is settled before anything is created, because the new tie is looked up by it below.
    // Id 0 means that none could be had.
    const DWORD id = CDurationChunk::NewObjectIdFor(pTransaction, GetVerticalEvent());
    if (id == 0)
        return nullptr;
    {
        CEditGroup group(bRecording ? pTransaction : nullptr, kNoteIdsInsertTie);
        if (bRecording) {
            pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, CTieChunkData::TAG, id, 0));
            CLongChunkData* pData = pStaff->FindLongChunkData(id);
            if (pData) {
                pData->Associate(pTransaction, this);
                pData->Associate(pTransaction, pEnd);
                pTransaction->Execute(std::make_unique<COpHideLongChunk>(pData, bHidden));
                pData->ChangeProperty(pTransaction, CTieChunkData::PROPERTY_BELOW, nFlip);
            }
        } else if (CreateLongChunkDataDirect(pStaff, CTieChunkData::TAG, id, 0)) {
            if (CLongChunkData* pData = pStaff->FindLongChunkData(id)) {
                pData->Associate(pTransaction, this);
                pData->Associate(pTransaction, pEnd);
                pData->SetHidden(bHidden);
                pData->SetPropertyDirect(CTieChunkData::PROPERTY_BELOW, nFlip);
            }
        }
    }
    // The update runs after the undo group has closed. The tie is then looked up again by id,
    // which gives null if its creation failed.
    pStaff->UpdateLongChunks();
    return dynamic_cast<CTieChunkData*>(pStaff->FindLongChunkData(id));
}

CTieChunkData* CNoteChunk::InsertTieAuto(CEditTransaction* pTransaction, CChunk* pTarget, bool bHidden)
{
    // A head at position 0x8004 gets 1 and curves below; one at 0x8005 gets 0.
    return InsertTie(pTransaction, pTarget, bHidden, GetStep() <= kNoteMiddleLine ? 1 : 0);
}

// Without a target FindTieTarget hands on null, which InsertTie turns down, so no test is needed
// here.
CTieChunkData* CNoteChunk::InsertTieToNext(CEditTransaction* pTransaction, bool bHidden)
{
    return InsertTieAuto(pTransaction, FindTieTarget(), bHidden);
}

CTieChunkData* CNoteChunk::InsertTieToNextEx(CEditTransaction* pTransaction, bool bHidden, int nFlip)
{
    return InsertTie(pTransaction, FindTieTarget(), bHidden, nFlip);
}

// Takes the same path as InsertTie, recorded or direct, but finds its end note itself and sets no
// properties on the new spanner.
CGlissChunkData* CNoteChunk::InsertGlissando(CEditTransaction* pTransaction)
{
    CNoteChunk* pEnd = FindGlissandoTarget();
    CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pEnd || !pStaff)
        return nullptr;
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    const DWORD id = CDurationChunk::NewObjectIdFor(pTransaction, GetVerticalEvent());
    if (id == 0)
        return nullptr;
    {
        CEditGroup group(bRecording ? pTransaction : nullptr, kNoteIdsInsertGlissando);
        if (bRecording) {
            pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, CGlissChunkData::TAG, id, 0));
            if (CLongChunkData* pData = pStaff->FindLongChunkData(id)) {
                pData->Associate(pTransaction, this);
                pData->Associate(pTransaction, pEnd);
            }
        } else if (CreateLongChunkDataDirect(pStaff, CGlissChunkData::TAG, id, 0)) {
            if (CLongChunkData* pData = pStaff->FindLongChunkData(id)) {
                pData->Associate(pTransaction, this);
                pData->Associate(pTransaction, pEnd);
            }
        }
    }
    pStaff->UpdateLongChunks();
    return dynamic_cast<CGlissChunkData*>(pStaff->FindLongChunkData(id));
}

// Changes the pitch of a note and its direct tie neighbours while the other notes of the bars
// concerned keep sounding as before. The pitches are listed first, then every note that has come
// to differ from its listed pitch is spelled again.
bool CNoteChunk::SetMidiPitchWithTies(int nMidiPitch, CEditTransaction* pTransaction)
{
    CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pStaff)
        return false;
    // The run of bar columns the staff's ties join to the note's measure.
    int nFirst = pStaff->IndexOfMeasure(pMeasure);
    int nLast = nFirst;
    // Repeated until a pass adds nothing, since the spanners may come in any order. Starting at
    // column 4 with ties 5 to 6 and 4 to 5 in that order, the first pass reaches only column 5 and
    // the second reaches 6.
    for (bool bGrown = true; bGrown;) {
        bGrown = false;
        for (const CLongChunkData* pSpanner : pStaff->GetSpanners()) {
            const auto* pTie = dynamic_cast<const CTieChunkData*>(pSpanner);
            const CMeasure* pFrom = pTie ? CSpannerNotes::MeasureOf(pTie->GetStartNote()) : nullptr;
            const CMeasure* pTo = pTie ? CSpannerNotes::MeasureOf(pTie->GetEndNote()) : nullptr;
            // Column numbers are those of this staff, so a tie with an end missing or on another
            // staff cannot extend the run.
            if (!pFrom || !pTo || pFrom->GetStaff() != pStaff || pTo->GetStaff() != pStaff)
                continue;
            const int nFrom = pStaff->IndexOfMeasure(pFrom);
            const int nTo = pStaff->IndexOfMeasure(pTo);
            if (nTo < nFirst || nFrom > nLast)
                continue;
            if (nFrom < nFirst || nTo > nLast) {
                nFirst = std::min(nFirst, nFrom);
                nLast = std::max(nLast, nTo);
                bGrown = true;
            }
        }
    }
    // The sounding pitches are taken before anything is changed; afterwards they could no longer
    // be told from the notation.
    std::vector<std::pair<CNoteChunk*, int>> targets;
    for (int b = nFirst; b <= nLast; ++b) {
        const CMeasure* pRunMeasure = pStaff->GetMeasure(b);
        if (!pRunMeasure)
            continue;
        for (CMeasureChunk* pChunk : pRunMeasure->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            for (int v = 0; pEvent && v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(v))) {
                    for (CNoteChunk* pNote : pStem->GetNotes())
                        targets.emplace_back(pNote, pNote->GetMidiPitch());
                }
            }
        }
    }
    const CNoteChunk* pBefore = GetTieStartNote();
    const CNoteChunk* pAfter = GetTieEndNote();
    // Only this note and its immediate tie neighbours get the new pitch as their goal.
    for (auto& target : targets) {
        if (target.first == this || target.first == pBefore || target.first == pAfter)
            target.second = nMidiPitch;
    }
    // Each re-spelling changes the accidentals in force after it, so the later notes are compared
    // only when their turn comes.
    for (const auto& target : targets) {
        if (target.first->GetMidiPitch() != target.second)
            target.first->SetMidiPitch(pTransaction, target.second);
    }
    pStaff->UpdateLongChunks();
    // The MIDI key is set from the wanted pitch itself, whatever notation was found for it, and
    // rendered at once.
    if (CMidiNote* pMidiNote = GetMidiNote()) {
        pMidiNote->SetKey(std::clamp(nMidiPitch, 0, 127));
        pMidiNote->FlushRendering();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tools, layout, drawing, deletion

int CNoteChunk::GetToolId(int nAreaFlags) const
{
    // Area flag 0x100 marks the accidental, the same value BuildHeadDrawnObject gives its drawn
    // area. Elsewhere on the note the stem answers.
    if (nAreaFlags & 0x100)
        return GetAccidentalToolId(m_nAccidental);
    return m_pStem ? m_pStem->GetToolId(nAreaFlags) : 0;
}

int CNoteChunk::GetToolId2(int nAreaFlags) const
{
    // The first tool id already names the parenthesis for such an accidental; here it is reported
    // as the second one too, and a plain accidental has no second tool.
    if (nAreaFlags & 0x100)
        return (m_nAccidental & ACC_PARENTHESES) ? kNoteToolParenthesis : 0;
    return m_pStem ? m_pStem->GetToolId2(nAreaFlags) : 0;
}

int CNoteChunk::GetToolId3(int nAreaFlags) const
{
    return m_pStem ? m_pStem->GetToolId3(nAreaFlags) : 0;
}

int CNoteChunk::GetToolId4(int nAreaFlags) const
{
    return m_pStem ? m_pStem->GetToolId4(nAreaFlags) : 0;
}

// Tells whether a tool can act on this note in the given mode. Under flag 0x10 a tie or glissando
// is accepted if one can still start here, under 0x40 if one already does. The 0x10 answers come
// first when both flags are set.
bool CNoteChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    // This option asks about the accidental alone and overrides the mode and the tool.
    if (nOptions & 1)
        return HasAccidental();
    if (modeFlags & 0x10) {
        if (nToolId >= 16416 && nToolId <= 16420)
            return true;
        if (nToolId == kNoteToolArpeggio) {
            const CVerticalEventChunk* pEvent = GetVerticalEvent();
            return pEvent && !pEvent->GetArpeggio();
        }
        if (nToolId == kNoteToolTie)
            return CanStartTie();
        if (nToolId == kNoteToolGlissando)
            return !m_glissandi[LINK_OUTGOING] && FindGlissandoTarget();
    }
    if (modeFlags & 0x40) {
        if ((nToolId == 0 && HasAccidental()) || nToolId == kNoteToolCluster
            || (nToolId >= 16416 && nToolId <= kNoteToolParenthesis))
            return true;
        if (nToolId == kNoteToolTie)
            return m_ties[LINK_OUTGOING] != nullptr;
        if (nToolId == kNoteToolGlissando)
            return m_glissandi[LINK_OUTGOING] != nullptr;
    }
    // What is left is accepted under flag 0x100000 for any tool, or for tool 0 when both bits of
    // 0x10010 are set.
    return (modeFlags & 0x100000) != 0 || ((modeFlags & 0x10010) == 0x10010 && nToolId == 0);
}

bool CNoteChunk::Delete(CEditTransaction* pTransaction)
{
    return DeleteAt(pTransaction, 0);
}

// Deletes the accidental or the whole note, depending on the area. Without a recording transaction
// the object is destroyed before the call returns, so the caller must not touch it again.
bool CNoteChunk::DeleteAt(CEditTransaction* pTransaction, int nAreaFlags)
{
    if (nAreaFlags & 0x100)
        return ChangeAccidental(pTransaction, ACC_NONE);
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    CEditGroup group(bRecording ? pTransaction : nullptr, kNoteIdsDeleteNotehead);
    // Glissandi are deleted explicitly only for a recorded edit, so that undo can bring them back.
    // In a direct deletion the destructor makes them forget the note.
    if (bRecording) {
        if (CGlissChunkData* pOutgoing = m_glissandi[LINK_OUTGOING])
            pOutgoing->Delete(pTransaction, 0);
        // The incoming one through its start note's link, which names the same glissando.
        if (CGlissChunkData* pIncoming = m_glissandi[LINK_INCOMING]) {
            const CNoteChunk* pStart = pIncoming->GetStartNote();
            CGlissChunkData* pThrough = pStart ? pStart->m_glissandi[LINK_OUTGOING] : nullptr;
            (pThrough ? pThrough : pIncoming)->Delete(pTransaction, 0);
        }
        // The values a new note does not have are recorded first, so that undoing restores them
        // after the note is made again under its id.
        ChangeAccidental(pTransaction, ACC_NONE);
        RecordNoteParam(pTransaction, PARAM_VELOCITY, 0);
        RecordNoteParam(pTransaction, PARAM_HEAD_SHAPE, 0);
        SetPitch(pTransaction, m_nCode, false);
    }
    // Ties go before the note in both modes, while they can still be reached through it.
    for (std::size_t i = 0; i < 2; ++i) {
        if (CTieChunkData* pTie = m_ties[i])
            pTie->Delete(pTransaction, 0);
    }
    if (!bRecording) {
        delete this;
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpNoteDel>(this));
}

// Follows the mouse with a head. A selected note passes the movement on to the staff for the whole
// selection; an unselected one moves alone and is then heard as a preview.
void CNoteChunk::OnDrag(const TDragInfo& drag, int /*x*/, int y, CEditTransaction* pTransaction)
{
    if (drag.nKind != HANDLE_HEAD || !m_pStem)
        return;
    const int nOld = m_nCode;
    // GetHandles gives the handle's height as code times 256, so the shift turns a height back
    // into a code: 0x800400 becomes 0x8004.
    const int nNew = y >> 8;
    if (IsSelected()) {
        if (!drag.pStaff)
            return;
        const int nSteps = (nNew & ~0x2F0000) - (nOld & ~0x2F0000);
        // Only the direction of a staff change is forwarded. A drag from the staff above to the
        // one below has a difference of 2 and is passed on as 1.
        const int nShift = NoteStaffRank(nNew) - NoteStaffRank(nOld);
        drag.pStaff->ForwardToSelectedVoices(pTransaction, nSteps, nShift > 0 ? 1 : nShift < 0 ? -1 : 0);
        return;
    }
    CStemChunk* pStem = m_pStem;
    // The pitch is set first, because the stem's middle line rule and the slurs work from the
    // head's new place.
    SetPitch(pTransaction, nNew, false);
    pStem->ApplyMiddleLineRule(pTransaction, nOld, nNew);
    pStem->RecalcSlurCurves(pTransaction);
    // A head on a neighbour staff needs a visitor there to supply its clef and accidentals, so the
    // visitor is made before the pitch is refreshed.
    if (CVerticalEventChunk* pEvent = GetVerticalEvent(); pEvent && GetStaffKind() != CVeBaseChunk::STAFF_OWN)
        pEvent->GetOrCreateVisitor(GetStaffKind());
    RefreshMidiPitch();
    // Mouse movement within one position stays silent.
    if (nNew == nOld)
        return;
    // The preview lasts half the note's duration on its own instrument. Without a MIDI note the
    // computed pitch is played with zeros for both.
    if (const CMidiNote* pMidiNote = GetMidiNote())
        PlayNotePreview(
            pMidiNote->GetKey(), pMidiNote->GetDuration() / 2, pMidiNote->GetInstrumentId(), false);
    else
        PlayNotePreview(GetMidiPitch(), 0, 0, false);
}

// Adds a note to the stem and then sets its code as a separate step, so a recorded insertion
// consists of two operations. A transaction is needed even when it is not recording, since it
// supplies the id.
CNoteChunk* CNoteChunk::Insert(CEditTransaction* pTransaction, CStemChunk* pStem, int nCode)
{
    if (!pTransaction || !pStem)
        return nullptr;
    const DWORD id = pTransaction->NewObjectId();
    if (pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpNoteIns>(pStem, id));
    else
        InsertNoteDirect(pStem, id, dynamic_cast<IMidiFixedChannels*>(pTransaction->GetDocument()), nullptr);
    // The note is fetched by its id because the recorded path returns no pointer. Null here means
    // that the insertion failed.
    CNoteChunk* pNote = pStem->FindNote(id);
    if (pNote)
        pNote->SetPitch(pTransaction, nCode, false);
    return pNote;
}

// Offers at most one handle, at the middle of the first drawn object without flags. That is the
// head; the accidental's area carries 0x100 and is passed over.
void CNoteChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    for (int nIndex : GetDrawnObjectIndices()) {
        const CDrawnObject* pHead = GetDrawObject() && GetDrawObject()->GetPool()
            ? GetDrawObject()->GetPool()->Get(nIndex)
            : nullptr;
        if (!pHead || pHead->GetFlags() != 0)
            continue;
        const int x = int((std::int64_t(pHead->GetLeft()) + pHead->GetRight()) / 2);
        handles.push_back(
            { HANDLE_HEAD, x, int(std::clamp<std::int64_t>(std::int64_t(m_nCode) * 256, INT_MIN, INT_MAX)) });
        return;
    }
}

bool CNoteChunk::MoveToStem(CEditTransaction* pTransaction, CStemChunk* pStem)
{
    if (!pStem || pStem == m_pStem)
        return false;
    if (pTransaction && pTransaction->IsRecording())
        return pTransaction->Execute(std::make_unique<COpNoteHeadChgStem>(this, pStem));
    return ChangeStemDirect(pStem);
}

// A position on staff lines means nothing on a tablature, so the copy is given the sounding pitch
// instead. Registering it in the map lets pasted spanners find the copy by the original's id.
CTabulatureNoteChunk* CNoteChunk::PasteOntoTabStem(
    CEditTransaction* pTransaction, CTabulatureStemChunk* pTarget, CPasteAssociationsMap& map) const
{
    CTabulatureNoteChunk* pCopy = pTarget ? pTarget->InsertTabNote(pTransaction, 0) : nullptr;
    if (!pCopy)
        return nullptr;
    map.AddPastedObject(GetObjectId(), pCopy);
    pCopy->ChangeParam(pTransaction, CTabulatureNoteChunk::PARAM_VELOCITY, GetVelocity());
    pCopy->SetMidiPitchWithTies(GetMidiPitch(), pTransaction);
    return pCopy;
}

// Copies the note onto another stem with velocity, head shape and accidental. The position is kept
// as written, so in general its pitch follows from the clef and accidentals at the new place.
CNoteChunk* CNoteChunk::PasteOntoStem(CEditTransaction* pTransaction, CStemChunk* pTarget,
    CPasteAssociationsMap& map, const TPasteOptions* pOptions) const
{
    CVerticalEventChunk* pEvent = pTarget ? pTarget->GetVerticalEvent() : nullptr;
    if (!pEvent)
        return nullptr;
    // The reference to a neighbour staff survives only if the target has a measure on that side;
    // otherwise the head lands on the target's own staff.
    int nReference = m_nCode & kNoteStaffBits;
    if ((nReference != CVeBaseChunk::STAFF_ABOVE && nReference != CVeBaseChunk::STAFF_BELOW)
        || !pEvent->GetNeighbourMeasure(nReference))
        nReference = CVeBaseChunk::STAFF_OWN;
    const int nCode = GetStep() | nReference;
    CNoteChunk* pCopy = nullptr;
    if (pTransaction) {
        pCopy = Insert(pTransaction, pTarget, nCode);
    } else if (const DWORD id = CDurationChunk::NewObjectIdFor(nullptr, pEvent)) {
        pCopy = pTarget->CreateNote(id);
        pCopy->SetPitch(nullptr, nCode, false);
    }
    if (!pCopy)
        return nullptr;
    map.AddPastedObject(GetObjectId(), pCopy);
    // The stored velocity is copied and not the playing one, which already contains the dynamic
    // level of the old place and would be scaled again at the new one.
    pCopy->RecordNoteParam(pTransaction, PARAM_STORED_VELOCITY, GetVelocity());
    pCopy->RecordNoteParam(pTransaction, PARAM_HEAD_SHAPE, m_nHeadShape);
    if (m_nAccidental != 0)
        pCopy->ChangeAccidental(pTransaction, m_nAccidental);
    // When whole bars are pasted, or no options are given, the surrounding accidentals decide the
    // pitch and the copy is finished.
    if (!pOptions || pOptions->IsSet(TPasteOptions::BAR_PASTE)
        || pOptions->IsSet(TPasteOptions::COPY_MEASURE_SETTINGS))
        return pCopy;
    // Pasted inside a bar the copy sounds as the original did, whatever the accidentals before it.
    pCopy->m_nDiatonicStep = m_nDiatonicStep;
    pCopy->m_nAlteration = m_nAlteration;
    int nPitch = pCopy->GetStep();
    // The pitch is built from the original's step and alteration with the target stem's octave
    // shift: step 37 with alteration 1 and no shift gives 4 + 1 + 60 = 65. Without a clef the bare
    // position is kept, as in GetMidiPitch.
    if (pCopy->FindClef()) {
        const std::int64_t nOctaveShift = pTarget->GetOctaveShift();
        const int nStep = std::max(m_nDiatonicStep, 0);
        nPitch = int(std::clamp<std::int64_t>(kNoteScale[nStep % 7] + std::int64_t(m_nAlteration)
                + 12 * nOctaveShift + 12 * std::int64_t(nStep / 7),
            INT_MIN, INT_MAX));
    }
    pCopy->SetCachedMidiPitch(nPitch);
    // Set directly, since RefreshMidiPitch would work the pitch out from the accidentals around
    // the copy.
    if (CMidiNote* pMidiNote = pCopy->GetMidiNote())
        pMidiNote->SetKey(nPitch);
    return pCopy;
}

// Makes the head's drawn object and, if there is an accidental, a second one for its area. Heights
// are the code times 256: the head reaches one position up and down, the accidental three.
void CNoteChunk::BuildHeadDrawnObject(CDrawnObjectPool& pool, int nStemX, int nHeadWidth, int nEventX)
{
    const std::int64_t y = std::int64_t(m_nCode) * 256;
    const auto clampY = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
    const int nIndex = pool.Allocate();
    CDrawnObject* pHead = pool.Get(nIndex);
    // Side 1 ends at the stem and side 0 begins there, so the stem's x is the inner edge in either
    // case.
    const int nLeft = m_nSide == 1 ? nStemX - nHeadWidth : nStemX;
    pHead->Set(this, nLeft, clampY(y - 256), nLeft + nHeadWidth, clampY(y + 256), nStemX);
    if (!HasAccidental())
        return;
    // Accidental columns count quarters of a head width from the event: with a width of 400,
    // column -3 puts the area's right edge 300 to the left of it.
    const int ax = nEventX + nHeadWidth * m_nAccidentalColumn / 4;
    const int nArea = pool.Allocate();
    CDrawnObject* pArea = pool.Get(nArea);
    pArea->Set(this, ax - nHeadWidth, clampY(y - 768), ax, clampY(y + 768), ax);
    // The flag tells this area from the head: Draw and GetHandles pass over it, and tools and
    // deletion use the same value to mean the accidental.
    pArea->SetFlags(0x100);
}

void CNoteChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    // The accidental is drawn together with the head below, so its own area must not draw
    // anything.
    if (!pDrawnObject || pDrawnObject->GetFlags() == 0x100)
        return;
    const int nColour = SymbolColourFlags(nFlags, false, IsHidden());
    painter.PushObjectColor(nColour, GetVoice(), 0);
    const int x = pDrawnObject->GetRefX();
    // The accidental stands at its column left of the vertical event.
    int ax = x;
    if (const CStemChunk* pStem = m_pStem) {
        const int w = pStem->GetHeadWidth();
        const int nStemOffset = pStem->GetX(0, w);
        // The reference x is that of the stem. Taking off the stem's offset leads back to the
        // event, from which the accidental columns are counted as in BuildHeadDrawnObject.
        ax = x - nStemOffset + w * m_nAccidentalColumn / 4;
    }
    if (m_pStem && m_pStem->GraceKind() != 0) {
        painter.DrawGraceNoteHead(x, m_nCode, m_nSide);
        if (HasAccidental())
            painter.DrawGraceAccidental(ax, m_nCode, m_nAccidental);
    } else {
        // A note without a stem is drawn with duration code 4.
        painter.DrawNoteHeads(x, m_pStem ? m_pStem->GetDurationCode() : 4, m_nCode, m_nSide, m_nHeadShape);
        if (HasAccidental())
            painter.DrawNoteAccidental(ax, m_nCode, m_nAccidental);
    }
    painter.PopColors(1);
}

// Compares the centre of a symbol with that of the recognised head. The distance is returned
// squared, which is enough for finding the nearest: offsets of 3 and -4 give 25.
bool CNoteChunk::MatchSymbol(const CRect& symbol, int nMode, std::int64_t* pnDistance) const
{
    if (!m_recogRect.IsSet())
        return false;
    const CRect& head = m_recogRect.m_rect;
    const std::int64_t dx
        = (std::int64_t(symbol.left) + symbol.right) / 2 - (std::int64_t(head.left) + head.right) / 2;
    const std::int64_t dy
        = (std::int64_t(symbol.top) + symbol.bottom) / 2 - (std::int64_t(head.top) + head.bottom) / 2;
    // Smaller y is higher up. A symbol level with the head is neither above nor below it and fails
    // both modes, and the caller's distance is then left untouched.
    if ((nMode == MATCH_ABOVE && dy >= 0) || (nMode == MATCH_BELOW && dy <= 0))
        return false;
    if (pnDistance)
        *pnDistance = dx * dx + dy * dy;
    return true;
}

} // namespace qm
