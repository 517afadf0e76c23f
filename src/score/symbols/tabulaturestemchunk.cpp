/*
 * Implements chords on a tablature staff: a stem owns a list of notes, each a string index and a
 * fret, and pitch is worked out from the measure's string tuning instead of being stored as the
 * master value. Edits take one of two paths: operations executed on a recording transaction, or
 * direct changes to the objects. The stem's list and each note's back pointer describe the same
 * link, so TakeNote, CreateNote and the two destructors keep them in step. On loading, ids are
 * read first and objects are joined later through AttachChild. String or fret changes go through
 * SetParam, which also brings layout and MIDI up to date.
 */
#include "score/symbols/tabulaturestemchunk.h"

#include "editing/durationchunkoperations.h"
#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/noteoperations.h"
#include "editing/pasteassociationsmap.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/symbolcolourflags.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/headmidinotes.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace qm {

const DWORD CTabulatureNoteChunk::TAG = MakeZAVTag("tnot");
const DWORD CTabulatureStemChunk::TAG = MakeZAVTag("tstm");

QM_REGISTER_SCORE_CLASSES(CTabulatureStemChunk)
{
    registry.Register(
        CTabulatureStemChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // A value of 0 means no duration was given, so the stem gets code 4.
            return std::make_unique<CTabulatureStemChunk>(args.id, args.nValue != 0 ? args.nValue : 4, 0);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_VOICE_CHUNK);
    registry.Register(
        CTabulatureNoteChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CTabulatureNoteChunk>(args.id);
        },
        SCORE_ROLE_RECORD);
}

namespace {

constexpr UINT kTabIdsChangeVoice = 44095;
constexpr UINT kTabIdsDeleteNote = 44048;
constexpr UINT kTabIdsDeleteNotehead = 44045;
// The bottom line's code on the own staff when there is no measure to ask.
constexpr int kTabDefaultBottomLine = 0x88000;

constexpr int kTabToolDot = 16432;
constexpr int kTabToolDoubleDot = 16433;

bool TabToolInRange(int nToolId, int nFirst, int nLast)
{
    return nToolId >= nFirst && nToolId <= nLast;
}

int TabSpacing(const CMeasure* pMeasure)
{
    return pMeasure ? pMeasure->GetLineDistanceInForce() : CMeasure::DEFAULT_LINE_DISTANCE;
}

// Chooses between the two edit paths: a null transaction, or one that is not recording, means the
// change is made directly on the objects.
bool TabRecords(const CEditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// The staff position code (own staff) of the measure's bottom line, where the lowest string lies:
// a six-line staff's lies a step below a five-line staff's.
int TabBottomLine(const CMeasure* pMeasure)
{
    // The fine value counts 256 units per position code, the same scale the drawing code uses when
    // it multiplies a code by 256.
    return pMeasure ? pMeasure->GetBottomLineFine() / 256 : kTabDefaultBottomLine;
}

} // namespace

CTabulatureNoteChunk::CTabulatureNoteChunk(DWORD id)
    : CNoteBaseChunk(TAG, id)
{
}

// Takes the note out of its stem's list so that no dangling pointer stays there. When the stem
// itself is being destroyed it has already cleared m_pStem, and this step is skipped.
CTabulatureNoteChunk::~CTabulatureNoteChunk()
{
    if (m_pStem) {
        std::vector<CTabulatureNoteChunk*>& notes = m_pStem->m_notes;
        notes.erase(std::remove(notes.begin(), notes.end(), this), notes.end());
    }
    ReleaseMidiNote();
}

CDurationChunk* CTabulatureNoteChunk::GetHolder() const
{
    return m_pStem;
}

// Succeeds also when the note is already on the destination. Fails when the destination is not a
// tablature stem or already holds a note with the same id.
bool CTabulatureNoteChunk::ChangeStemDirect(CDurationChunk* pDestination, int nIndex)
{
    auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pDestination);
    return pStem && pStem->TakeNote(this, nIndex) == this;
}

int CTabulatureNoteChunk::GetParam(int nIndex) const
{
    switch (nIndex) {
    case PARAM_VELOCITY:
        return GetVelocity();
    case PARAM_FRET:
        return m_nFret;
    case PARAM_STRING:
        return m_nString;
    default:
        return 0;
    }
}

void CTabulatureNoteChunk::SetParam(int nIndex, int nValue)
{
    switch (nIndex) {
    case PARAM_VELOCITY:
        SetVelocityDirect(nValue);
        break;
    case PARAM_FRET:
        m_nFret = nValue;
        break;
    case PARAM_STRING:
        m_nString = nValue;
        // The string decides the vertical position, so the drawn boxes move with it; a fret change
        // leaves them where they are.
        if (m_pStem)
            m_pStem->RefreshTablatureLayout();
        break;
    default:
        return;
    }
    // Reached only for the three known parameters, since pitch depends on string and fret and the
    // MIDI note also carries the velocity. An unknown index returns earlier and changes nothing.
    RefreshMidiNote();
}

void CTabulatureNoteChunk::RefreshMidiNote()
{
    const int nPitch = GetMidiPitch();
    SetCachedMidiPitch(nPitch);
    // Only a changed pitch or velocity renders the measure again: the played values are the
    // rendered ones.
    CMidiNote* pMidiNote = GetMidiNote();
    // The key is compared after clamping to 0 to 127 because that is how it is stored. Comparing
    // the raw pitch would make a note outside that range look changed on each call and render the
    // measure again.
    if (pMidiNote
        && (pMidiNote->GetKey() != std::clamp(nPitch, 0, 127)
            || pMidiNote->GetWrittenVelocity() != GetVelocity())) {
        pMidiNote->SetKey(std::clamp(nPitch, 0, 127));
        pMidiNote->SetVelocities(GetVelocity(), GetVelocity());
        pMidiNote->FlushRendering();
    }
}

bool CTabulatureNoteChunk::ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetParam(nIndex, nValue);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpNoteParam>(this, nIndex, nValue));
}

int CTabulatureNoteChunk::GetMidiPitch() const
{
    const CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    // Without a measure there is no tuning, so the fret itself is the pitch. This agrees with
    // GetOpenPitch, which then returns 0 for each string.
    return pMeasure ? pMeasure->GetStringPitch(m_nString, m_nFret) : m_nFret;
}

int CTabulatureNoteChunk::GetVoice() const
{
    return m_pStem ? m_pStem->GetVoice() : -1;
}

// On the direct path the note is destroyed at once, so the caller must not touch it after the
// call.
bool CTabulatureNoteChunk::Delete(CEditTransaction* pTransaction)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        delete this;
        return true;
    }
    // String and fret are set to 0 by operations of their own. They must run before the deleting
    // operation, while the note is still there to be changed.
    ChangeParam(pTransaction, PARAM_STRING, 0);
    ChangeParam(pTransaction, PARAM_FRET, 0);
    return pTransaction->Execute(std::make_unique<COpNoteDel>(this));
}

// Removes the smallest thing that leaves no empty holder behind: the note alone when the chord has
// others, the whole event when this is the last note of its only voice, otherwise the stem. The
// choice and its edits share one edit group.
bool CTabulatureNoteChunk::DeleteHit(CEditTransaction* pTransaction)
{
    CEditGroup group(pTransaction, kTabIdsDeleteNotehead);
    CTabulatureStemChunk* pStem = m_pStem;
    if (!pStem || pStem->CountNotes() != 1)
        return Delete(pTransaction);
    CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
    if (pEvent && pEvent->CountVoices(false) == 1)
        return pEvent->Delete(pTransaction);
    return pStem->Delete(pTransaction);
}

void CTabulatureNoteChunk::PrepareLinks()
{
    CNoteBaseChunk::PrepareLinks();
    // Row 0 has a single slot for the id of the holding stem. Read fills it and AttachChild
    // compares against it.
    SizeLinkRow(0, 1);
}

// The record holds the stem id, then one byte each for string and fret. From VELOCITY_VERSION on,
// a velocity byte and a signed pitch byte follow. WriteBody must keep the same order and widths.
void CTabulatureNoteChunk::Read(CZAVReader& reader)
{
    SetLinkId(0, 0, reader.ReadU32());
    m_nString = reader.ReadU8();
    m_nFret = reader.ReadU8();
    if (reader.GetVersion() >= VELOCITY_VERSION) {
        SetVelocityDirect(reader.ReadU8());
        std::int8_t nPitch = 0;
        reader.Read(nPitch, 1);
        SetCachedMidiPitch(nPitch);
    }
}

void CTabulatureNoteChunk::AttachChild(CScoreObject* pObject)
{
    // A link is made only when both records agree: the note names this stem and the stem lists
    // this note. The stem's AttachChild applies the same test from its side, and whichever runs
    // second finds m_pStem set and does nothing.
    if (!pObject || pObject->GetTag() != CTabulatureStemChunk::TAG || m_pStem
        || pObject->GetObjectId() != GetLinkId(0, 0))
        return;
    auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pObject);
    if (pStem && pStem->HasLinkId(CTabulatureStemChunk::LINK_ROW_NOTES, GetObjectId()))
        pStem->TakeNote(this);
}

bool CTabulatureNoteChunk::IsOwned() const
{
    return m_pStem && m_pStem->IndexOfNote(this) >= 0;
}

// Each staff line is one string. Without a measure the count is 0, which makes MoveTo refuse every
// string.
int CTabulatureNoteChunk::GetStringCount() const
{
    const CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetLineCount() : 0;
}

int CTabulatureNoteChunk::GetOpenPitch(int nString) const
{
    const CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetStringPitch(nString, 0) : 0;
}

// Checks both values before changing either, so a refused move leaves the note as it was. Only a
// value that differs is changed, and a move to the present place still returns true.
bool CTabulatureNoteChunk::MoveTo(CEditTransaction* pTransaction, int nString, int nFret)
{
    if (nString < 0 || nString >= GetStringCount() || nFret < 0 || nFret > MAX_FRET)
        return false;
    if (nString != m_nString)
        ChangeParam(pTransaction, PARAM_STRING, nString);
    if (nFret != m_nFret)
        ChangeParam(pTransaction, PARAM_FRET, nFret);
    return true;
}

bool CTabulatureNoteChunk::TypeFretDigit(CEditTransaction* pTransaction, int nDigit)
{
    if (nDigit < 0 || nDigit > 9)
        return false;
    CEditGroup group(pTransaction, 0);
    // The first digit replaces the fret and later ones are appended, keeping the last two digits.
    // Typing 1, 2, 5 gives 1, then 12, then 125 % 100 = 25.
    const int nFret = m_nEntryState == ENTRY_START ? nDigit : (m_nFret * 10 + nDigit) % 100;
    if (m_nEntryState == ENTRY_START)
        m_nEntryState = ENTRY_APPEND;
    return ChangeParam(pTransaction, PARAM_FRET, nFret);
}

bool CTabulatureNoteChunk::EraseFretDigit(CEditTransaction* pTransaction)
{
    CEditGroup group(pTransaction, 0);
    // Integer division drops the last digit: 12 becomes 1, and 1 becomes 0.
    return ChangeParam(pTransaction, PARAM_FRET, m_nFret / 10);
}

// Finds a place for the pitch, preferring the present string. If the fret there would be negative
// it searches towards string 0, if beyond STRING_REACH towards the higher indexes, and takes the
// first string that reaches. With an open pitch of 45, pitch 43 gives fret -2, so the next lower
// index is tried; if that string is tuned to 40 the fret is 3. When no string fits, the note stays
// put and the result is false.
bool CTabulatureNoteChunk::SetMidiPitchWithTies(int nMidiPitch, CEditTransaction* pTransaction)
{
    bool bMoved = false;
    const int nFret = nMidiPitch - GetOpenPitch(m_nString);
    if (nFret >= 0 && nFret <= STRING_REACH) {
        bMoved = MoveTo(pTransaction, m_nString, nFret);
    } else {
        const int nStep = nFret < 0 ? -1 : 1;
        const int nStrings = GetStringCount();
        for (int nString = m_nString + nStep; nString >= 0 && nString < nStrings; nString += nStep) {
            const int nOnString = nMidiPitch - GetOpenPitch(nString);
            if (nOnString >= 0 && nOnString <= STRING_REACH) {
                bMoved = MoveTo(pTransaction, nString, nOnString);
                break;
            }
        }
    }
    if (m_pStem)
        m_pStem->RefreshTablatureLayout();
    return bMoved;
}

void CTabulatureNoteChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    const CDrawnObject* pObject = GetDrawObject();
    if (!pObject)
        return;
    // The handle's y is the string's position code in fine units, 256 per code, which OnDrag
    // divides out again.
    handles.push_back({ HANDLE_STRING, 0, 256 * GetStringCode() });
}

// Moves the note one string per call towards the pointer and keeps its pitch by choosing a new
// fret. A note already on the target string changes places with this one, also at its own pitch.
void CTabulatureNoteChunk::OnDrag(const TDragInfo& drag, int /*x*/, int y, CEditTransaction* pTransaction)
{
    if (drag.nKind != HANDLE_STRING || !m_pStem)
        return;
    // Only the low 16 bits of the codes are compared, which leaves the staff part out. A note at
    // 0x88004 dragged to 0x88006 gives -2 and goes to the next higher string. A distance of 1
    // either way lies between two strings and does nothing.
    const auto nDistance = std::int16_t(std::int16_t(GetStringCode()) - std::int16_t(y / 256));
    int nTarget = 0;
    if (nDistance < -1)
        nTarget = m_nString + 1;
    else if (nDistance > 1)
        nTarget = m_nString - 1;
    else
        return;
    if (nTarget < 0 || nTarget >= GetStringCount())
        return;
    const int nPitch = GetMidiPitch();
    // The sounding pitch stays, so the fret is whatever the target string needs: pitch 50 on a
    // string tuned to 45 is fret 5.
    const int nFret = nPitch - GetOpenPitch(nTarget);
    if (nFret < 0 || nFret > MAX_FRET)
        return;
    CTabulatureNoteChunk* pOther = m_pStem->FindNoteOnString(nTarget);
    if (pOther) {
        // The other note's fret is checked before anything moves, so an impossible exchange
        // changes neither note. This must stay ahead of both MoveTo calls, as it uses the present
        // m_nString.
        const int nOtherFret = pOther->GetMidiPitch() - GetOpenPitch(m_nString);
        if (nOtherFret < 0 || nOtherFret > MAX_FRET)
            return;
        pOther->MoveTo(pTransaction, m_nString, nOtherFret);
    }
    MoveTo(pTransaction, nTarget, nFret);
}

// Moves this one note to voice 0 or 1 of the same event. The target slot must be empty or hold a
// tablature stem; a rest or other chunk there stops the change.
void CTabulatureNoteChunk::SetVoice(CEditTransaction* pTransaction, int nVoice)
{
    if (!m_pStem)
        return;
    const int nTarget = nVoice % 2;
    if (nTarget == GetVoice() || nTarget < 0)
        return;
    CVerticalEventChunk* pEvent = m_pStem->GetVerticalEvent();
    if (!pEvent)
        return;
    CDurationChunk* pPresent = pEvent->GetVoice(nTarget);
    if (pPresent && !dynamic_cast<CTabulatureStemChunk*>(pPresent))
        return;
    CEditGroup group(pTransaction, kTabIdsChangeVoice);
    // Kept in a local because moving the note changes m_pStem, and the old stem is still needed
    // for its dots and for the final check for emptiness.
    CTabulatureStemChunk* pOldStem = m_pStem;
    // The only note of a chord going to a free slot takes its whole stem along, so no second stem
    // has to be made and no empty one removed.
    if (!pPresent && pOldStem->GetNotes().size() == 1) {
        pOldStem->SetVoice(pTransaction, nTarget);
        return;
    }
    CTabulatureStemChunk* pTarget
        = CTabulatureStemChunk::GetOrInsert(pTransaction, pEvent, nTarget, pOldStem->GetDurationCode());
    if (!pTarget)
        return;
    // A newly made stem gets the duration code but not the dots. A stem already in the slot keeps
    // its code but takes on the dots of the moved note's old stem.
    if (pTarget->GetDots() != pOldStem->GetDots())
        pTarget->ChangeDots(pTransaction, pOldStem->GetDots(), false);
    if (TabRecords(pTransaction))
        pTransaction->Execute(std::make_unique<COpNoteHeadChgStem>(this, pTarget));
    else
        ChangeStemDirect(pTarget);
    // The last note may have just left, for example when the target voice already had a stem, and
    // a stem without notes must not remain.
    if (pOldStem->GetNotes().empty())
        pOldStem->Delete(pTransaction);
}

int CTabulatureNoteChunk::GetStringCode() const
{
    // Neighbouring strings are two codes apart, with string 0 on the bottom line. With the bottom
    // line at 0x88000, string 3 lies at 0x88006.
    return TabBottomLine(m_pStem ? m_pStem->GetMeasure() : nullptr) + 2 * m_nString;
}

void CTabulatureNoteChunk::Draw(
    CScorePainter& painter, CDrawnObject* pDrawnObject, int /*nFlags*/, int /*nExtra*/)
{
    if (!pDrawnObject)
        return;
    // While frets are being typed the note has a frame, 170 fine units taller than its box at top
    // and bottom, or about two thirds of a position code.
    if (m_nEntryState != ENTRY_NONE) {
        painter.DrawTabNoteFrame(pDrawnObject->GetLeft(), pDrawnObject->GetTop() - 170,
            pDrawnObject->GetRight(), pDrawnObject->GetBottom() + 170);
    }
    painter.DrawTabFret(pDrawnObject->GetRefX(), GetStringCode(), m_nFret);
}

void CTabulatureNoteChunk::WriteBody(CZAVWriter& writer, bool /*bMarkedOnly*/)
{
    // Brings the cached pitch up to date first, since the tuning may give another value than the
    // one cached. The record stores it as a signed byte, hence the clamp to -128 to 127.
    SetCachedMidiPitch(GetMidiPitch());
    writer.WriteObjectId(m_pStem ? m_pStem->GetObjectId() : 0);
    writer.Write(DWORD(m_nString & 0xFF), 1);
    writer.Write(DWORD(m_nFret & 0xFF), 1);
    writer.Write(DWORD(GetVelocity() & 0xFF), 1);
    writer.Write(DWORD(std::clamp(GetCachedMidiPitch(), -128, 127)), 1);
}

CTabulatureStemChunk::CTabulatureStemChunk(DWORD id, int nCode, int nDots)
    : CDurationChunk(TAG, id, nCode, nDots)
{
}

CTabulatureStemChunk::~CTabulatureStemChunk()
{
    // The list is emptied and each back pointer cleared before the note is deleted. Otherwise the
    // note's destructor would search and change the stem's list during its destruction.
    const std::vector<CTabulatureNoteChunk*> notes = std::move(m_notes);
    m_notes.clear();
    for (CTabulatureNoteChunk* pNote : notes) {
        pNote->m_pStem = nullptr;
        delete pNote;
    }
}

void CTabulatureStemChunk::CollectTablatureNotes(std::vector<CNoteBaseChunk*>& notes) const
{
    notes.insert(notes.end(), m_notes.begin(), m_notes.end());
}

void CTabulatureStemChunk::CollectMidiNotes(std::vector<CMidiNote*>& notes) const
{
    CollectHeadMidiNotes(m_notes, notes);
}

void CTabulatureStemChunk::AttachMidiNotes(CMidiMeasure* pMidiMeasure)
{
    AttachHeadMidiNotes(m_notes, pMidiMeasure);
}

void CTabulatureStemChunk::DetachMidiNotes(CMidiMeasure* pMidiMeasure, bool bDestroy)
{
    DetachHeadMidiNotes(m_notes, pMidiMeasure, bDestroy);
}

// The smallest fret above the nut: frets 0, 3 and 5 give 3. Open strings do not count, and a chord
// with no fretted note gives INT_MAX, which callers must expect.
int CTabulatureStemChunk::GetTablatureValue() const
{
    int nSmallest = INT_MAX;
    for (const CTabulatureNoteChunk* pNote : m_notes) {
        if (pNote->GetFret() != 0)
            nSmallest = std::min(nSmallest, pNote->GetFret());
    }
    return nSmallest;
}

// Makes a note with the given id and owns it from then on. Id 0 and an id already in the chord are
// refused. An index that is negative or past the end appends.
CTabulatureNoteChunk* CTabulatureStemChunk::CreateNote(DWORD id, int nIndex)
{
    if (id == 0 || FindChild(id))
        return nullptr;
    auto pNote = std::make_unique<CTabulatureNoteChunk>(id);
    // The back pointer is set before the pitch is asked for, because GetMidiPitch reaches the
    // measure's tuning through the stem.
    pNote->m_pStem = this;
    const auto it = nIndex < 0 || nIndex > int(m_notes.size()) ? m_notes.end() : m_notes.begin() + nIndex;
    CTabulatureNoteChunk* pAdded = *m_notes.insert(it, pNote.release());
    pAdded->SetCachedMidiPitch(pAdded->GetMidiPitch());
    AddHeadToMidi(pAdded, std::clamp(pAdded->GetMidiPitch(), 0, 127), pAdded->GetVelocity());
    return pAdded;
}

// Adopts a note, taking it off its former stem's list first so that it is never owned twice.
// Returns the note also when it is already here, and null for a null note or a duplicate id. It
// leaves the former stem alive even when that was its last note.
CTabulatureNoteChunk* CTabulatureStemChunk::TakeNote(CTabulatureNoteChunk* pNote, int nIndex)
{
    if (!pNote || pNote->m_pStem == this)
        return pNote;
    if (FindChild(pNote->GetObjectId()))
        return nullptr;
    if (CTabulatureStemChunk* pOld = pNote->m_pStem)
        pOld->m_notes.erase(
            std::remove(pOld->m_notes.begin(), pOld->m_notes.end(), pNote), pOld->m_notes.end());
    pNote->m_pStem = this;
    const auto it = nIndex < 0 || nIndex > int(m_notes.size()) ? m_notes.end() : m_notes.begin() + nIndex;
    m_notes.insert(it, pNote);
    return pNote;
}

CTabulatureNoteChunk* CTabulatureStemChunk::FindNoteOnString(int nString) const
{
    for (CTabulatureNoteChunk* pNote : m_notes) {
        if (pNote->GetString() == nString)
            return pNote;
    }
    return nullptr;
}

CTabulatureStemChunk* CTabulatureStemChunk::GetOrInsert(
    CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nCode)
{
    // Voice -1 is allowed and skips the look at the slot, leaving the choice of slot to
    // InsertIntoEvent.
    if (!pEvent || nVoice < -1 || nVoice >= CVerticalEventChunk::VOICE_COUNT)
        return nullptr;
    if (CDurationChunk* pPresent = nVoice >= 0 ? pEvent->GetVoice(nVoice) : nullptr) {
        if (auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pPresent))
            return pStem;
        auto* pRest = dynamic_cast<CRestChunk*>(pPresent);
        if (!pRest)
            return nullptr;
        pRest->DeleteAt(pTransaction, 0);
        // The slot is looked at again because deleting the rest may not have freed it; a new stem
        // goes in only when it is empty.
        if (pEvent->GetVoice(nVoice))
            return nullptr;
    }
    return dynamic_cast<CTabulatureStemChunk*>(InsertIntoEvent(pTransaction, pEvent, nVoice, TAG, nCode));
}

// Adds a note to the given string. The note is created first and given its string by ChangeParam
// afterwards, so that on a recording transaction the string is an operation as well.
CTabulatureNoteChunk* CTabulatureStemChunk::InsertTabNote(CEditTransaction* pTransaction, int nString)
{
    const CMeasure* pMeasure = GetMeasure();
    if (!pMeasure || nString < 0 || nString >= pMeasure->GetLineCount())
        return nullptr;
    const DWORD id = NewObjectIdFor(pTransaction, GetVerticalEvent());
    if (id == 0)
        return nullptr;
    CTabulatureNoteChunk* pNote = nullptr;
    if (TabRecords(pTransaction)) {
        if (pTransaction->Execute(std::make_unique<COpNoteIns>(this, id)))
            pNote = dynamic_cast<CTabulatureNoteChunk*>(FindChild(id));
    } else {
        pNote = CreateNote(id);
    }
    if (pNote)
        pNote->ChangeParam(pTransaction, CTabulatureNoteChunk::PARAM_STRING, nString);
    return pNote;
}

CTabulatureNoteChunk* CTabulatureStemChunk::InsertTabNoteAtCode(CEditTransaction* pTransaction, int nCode)
{
    // Steps above the bottom line, counted in the low 16 bits so that the staff part of the code
    // has no influence. From a bottom line at 0x88000, code 0x88004 is 4 steps and gives string 2,
    // while 0x88003 gives none. A code above the top line is turned down by InsertTabNote.
    const int nSteps = (nCode & 0xFFFF) - (TabBottomLine(GetMeasure()) & 0xFFFF);
    // A code between two lines names no string.
    if (nSteps < 0 || nSteps % 2 != 0)
        return nullptr;
    return InsertTabNote(pTransaction, nSteps / 2);
}

int CTabulatureStemChunk::GetToolId(int /*nAreaFlags*/) const
{
    const int nCode = GetDurationCode();
    // Code 4 gives 16403, and a code out of range falls back to the same tool.
    return nCode >= MIN_CODE && nCode <= MAX_CODE ? 16399 + nCode : 16403;
}

int CTabulatureStemChunk::BeamToolId(int nAreaFlags) const
{
    return (nAreaFlags & 0x200) ? 0 : BeamPlaceToolId();
}

int CTabulatureStemChunk::GraceToolId() const
{
    // What this slot reports for a tablature stem is its dots: the double dot tool for two, the
    // dot tool for one, and 0 for any other count.
    return GetDots() == 2 ? kTabToolDoubleDot : GetDots() == 1 ? kTabToolDot : 0;
}

// Option bit 1 accepts everything. After that the mode bits are tested in order, and the first one
// set decides: 0x10 before 0x40 before 0x100.
bool CTabulatureStemChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (nOptions & 1)
        return true;
    const bool bDotTool = nToolId == kTabToolDot || nToolId == kTabToolDoubleDot;
    if (modeFlags & 0x10) {
        if (TabToolInRange(nToolId, 16400, 16408))
            return true;
        // These tools need room for another dot, so a stem that already has MAX_DOTS refuses them.
        if (nToolId == 16409 || bDotTool || nToolId == 16436 || TabToolInRange(nToolId, 16498, 16507)
            || nToolId == 16561)
            return GetDots() < MAX_DOTS;
        return false;
    }
    if (modeFlags & 0x40) {
        if (nToolId == 0 || TabToolInRange(nToolId, 16400, 16408))
            return true;
        // In this mode a dot tool finds something to act on only when the stem has a dot.
        return bDotTool && GetDots() > 0;
    }
    return (modeFlags & 0x100) != 0;
}

bool CTabulatureNoteChunk::AcceptsTool(DWORD modeFlags, int nToolId, int /*nOptions*/) const
{
    // Tool 0 is accepted here only when both 0x10000 and 0x10 are set; with 0x10 alone the range
    // test below turns it down.
    if ((modeFlags & 0x400) || ((modeFlags & 0x10010) == 0x10010 && nToolId == 0))
        return true;
    if (modeFlags & 0x10)
        return TabToolInRange(nToolId, 16400, 16409);
    if (modeFlags & 0x40)
        return nToolId == 0 || TabToolInRange(nToolId, 16400, 16409);
    return false;
}

int CTabulatureStemChunk::GetTop(bool /*bStemLength*/) const
{
    const CMeasure* pMeasure = GetMeasure();
    const int nLines = pMeasure ? std::max(1, pMeasure->GetLineCount()) : 5;
    return 256 * (TabBottomLine(pMeasure) + 2 * (nLines - 1));
}

int CTabulatureStemChunk::GetBottom(bool /*bStemLength*/) const
{
    return 256 * TabBottomLine(GetMeasure());
}

// Makes one drawn object for the stem and one for each note. Larger y values lie higher, as they
// do for position codes.
void CTabulatureStemChunk::BuildVoiceDrawnObject(
    CDrawnObjectPool& pool, CDrawnObject* pEventObject, int /*nUnitWidth*/, int /*nExtra*/)
{
    if (!pEventObject)
        return;
    const int nSpacing = TabSpacing(GetMeasure());
    const int x = pEventObject->GetRefX() + (IsStemDown() ? 0 : nSpacing / 2);
    const int nHalf = nSpacing * 9 / 16;
    // The stem's box is 1024 units, or four codes, tall and begins one code outside the strings.
    // Pointing down it covers 5 to 1 codes below the bottom line; pointing up, 1 to 5 codes above
    // the top line (1280 - 1024 = 256).
    const int nStemTop = IsStemDown() ? GetBottom() - 256 : GetTop() + 1280;
    CDrawnObject* pStemObject = pool.Get(pool.Allocate());
    pStemObject->Set(this, x - nHalf, nStemTop - 1024, x + nHalf, nStemTop, x);
    pStemObject->SetStaff(pEventObject->GetStaff());
    // Fret numbers get a wider box than the stem: with a line spacing of 32 the half widths are 27
    // and 18.
    const int nNoteHalf = nSpacing * 27 / 32;
    for (CTabulatureNoteChunk* pNote : m_notes) {
        const int y = 256 * pNote->GetStringCode();
        CDrawnObject* pNoteObject = pool.Get(pool.Allocate());
        pNoteObject->Set(pNote, x - nNoteHalf, y - 256, x + nNoteHalf, y + 256, x);
        pNoteObject->SetStaff(pEventObject->GetStaff());
    }
}

// Moves the boxes of notes already laid out to the height of their present string and keeps their
// horizontal place. It creates no objects, so a note without one is left for the next layout.
void CTabulatureStemChunk::RefreshTablatureLayout()
{
    for (CTabulatureNoteChunk* pNote : m_notes) {
        CDrawnObject* pObject = pNote->GetDrawObject();
        // The object may by now stand for another chunk, and then it must not be moved.
        if (!pObject || pObject->GetChunk() != pNote)
            continue;
        const int y = 256 * pNote->GetStringCode();
        pObject->SetOverlay(
            pNote, pObject->GetLeft(), y - 256, pObject->GetRight(), y + 256, pObject->GetRefX());
    }
}

void CTabulatureStemChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra)
{
    if (!pDrawnObject)
        return;
    const int nColour = SymbolColourFlags(nFlags, false, IsHidden());
    painter.PushObjectColor(nColour, GetVoice(), 0);
    // With nExtra set the stem draws its notes as well, in its own voice colour. Each index is
    // checked to still stand for the note before it is used.
    if (nExtra != 0) {
        for (CTabulatureNoteChunk* pNote : m_notes) {
            for (int nIndex : pNote->GetDrawnObjectIndices()) {
                CDrawnObject* pHead
                    = pDrawnObject->GetPool() ? pDrawnObject->GetPool()->Get(nIndex) : nullptr;
                if (pHead && pHead->GetChunk() == pNote)
                    pNote->Draw(painter, pHead, nFlags, nExtra);
            }
        }
    }
    painter.PopColors(1);
    if ((nFlags & 8) == 0 || painter.IsSuppressingTablature())
        return;
    painter.PushObjectColor(nColour | 0x10, GetVoice(), 0);
    const CBeamChunkData* pBeam = GetBeamData();
    // In a beam of two or more stems the stem is drawn with code 4, which has no flag, since the
    // beam shows the value. A beam with a single stem leaves the real code.
    const int nCode = pBeam && pBeam->GetStems().size() >= 2 ? 4 : GetDurationCode();
    painter.DrawTabStem(pDrawnObject->GetRefX(), nCode, GetDots(), GetVoice() == 0);
    painter.PopColors(1);
}

// Takes over the notes of another stem. Notes whose string is already occupied here stay on the
// other stem, which is not deleted, so the caller has to deal with what remains.
bool CTabulatureStemChunk::MergeTabStem(CEditTransaction* pTransaction, CTabulatureStemChunk* pOther)
{
    if (!pOther || pOther == this)
        return false;
    // Loops over a copy of the list, because each move removes a note from the other stem's own
    // list.
    for (CTabulatureNoteChunk* pNote : std::vector<CTabulatureNoteChunk*>(pOther->m_notes)) {
        if (FindNoteOnString(pNote->GetString()))
            continue;
        if (TabRecords(pTransaction))
            pTransaction->Execute(std::make_unique<COpNoteHeadChgStem>(pNote, this));
        else
            TakeNote(pNote);
    }
    // The larger code of the two wins: codes 4 and 6 give 6. Dots are left as they are.
    if (pOther->GetDurationCode() > GetDurationCode())
        ChangeDurationCode(pTransaction, pOther->GetDurationCode());
    CBeamChunkData* pBeam = pOther->GetBeamData();
    if (!IsBeamed() && pBeam)
        pBeam->Associate(pTransaction, this);
    return true;
}

bool CTabulatureStemChunk::Delete(CEditTransaction* pTransaction)
{
    CEditGroup group(pTransaction, kTabIdsDeleteNote);
    // The beam is left first, while the stem still has its measure, through which the staff is
    // reached to remove spanners left dangling.
    if (CBeamChunkData* pBeam = GetBeamData()) {
        pBeam->Deassociate(pTransaction, this);
        if (CStaff* pStaff = GetMeasure() ? GetMeasure()->GetStaff() : nullptr)
            pStaff->DeleteDanglingSpanners(pTransaction);
    }
    if (!TabRecords(pTransaction)) {
        DetachFromVerticalEvent(true);
        return true;
    }
    // The recorded path takes the stem apart in steps: dots and layout value are reset, the chunk
    // is hidden, the notes go one by one, and the emptied stem is deleted last.
    ChangeDots(pTransaction, 0, false);
    ChangeLayoutValue(pTransaction, 0);
    pTransaction->Execute(std::make_unique<COpHideDurationChunk>(this, false));
    while (!m_notes.empty()) {
        const std::size_t nBefore = m_notes.size();
        m_notes.front()->Delete(pTransaction);
        // Ends the loop when a deletion did not shorten the list; without this a failing operation
        // would repeat forever.
        if (m_notes.size() >= nBefore)
            break;
    }
    return pTransaction->Execute(std::make_unique<COpStemDel>(this));
}

// True when this stem's single note is also the only note of the event, so that removing it would
// leave the event empty. DeleteHit relies on a true result also meaning that the event exists.
bool CTabulatureStemChunk::HitDeletesEvent() const
{
    const CVerticalEventChunk* pEvent = GetVerticalEvent();
    return pEvent && CountNotes() == 1 && pEvent->CountNotes() == 1;
}

bool CTabulatureStemChunk::DeleteHit(CEditTransaction* pTransaction)
{
    if (HitDeletesEvent())
        return GetVerticalEvent()->Delete(pTransaction);
    return Delete(pTransaction);
}

// Copies the chord into an event on either kind of staff and enters each copy in the map under the
// id of its source. On a normal staff the notes carry their pitch over; on tablature they keep
// string and fret, so a different tuning there changes the sound.
bool CTabulatureStemChunk::PasteCopy(
    CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, CPasteAssociationsMap& map)
{
    if (!pEvent)
        return false;
    // A copy: pasting onto this very stem adds to the list.
    const std::vector<CTabulatureNoteChunk*> notes = m_notes;
    if (!pEvent->IsOnTablature()) {
        CStemChunk* pTarget = CStemChunk::GetOrInsert(pTransaction, pEvent, nVoice, GetDurationCode());
        if (!pTarget)
            return false;
        map.AddPastedObject(GetObjectId(), pTarget);
        pTarget->ChangeLayoutValue(pTransaction, GetLayoutOrder());
        pTarget->ChangeDots(pTransaction, GetDots(), false);
        for (const CTabulatureNoteChunk* pNote : notes) {
            // The code 0x88000 is just a starting place; the pitch set below gives the note its
            // real position.
            CNoteChunk* pCopy = CNoteChunk::Insert(pTransaction, pTarget, 0x88000);
            if (!pCopy)
                continue;
            map.AddPastedObject(pNote->GetObjectId(), pCopy);
            pCopy->SetMidiPitchWithTies(pNote->GetMidiPitch(), pTransaction);
        }
        return true;
    }
    // A tablature event takes stems in voices 0 and 1 only, the same two that a note's SetVoice
    // can reach.
    if (nVoice != 0 && nVoice != 1)
        return false;
    CTabulatureStemChunk* pTarget = GetOrInsert(pTransaction, pEvent, nVoice, GetDurationCode());
    if (!pTarget)
        return false;
    map.AddPastedObject(GetObjectId(), pTarget);
    pTarget->ChangeLayoutValue(pTransaction, GetLayoutOrder());
    pTarget->ChangeDots(pTransaction, GetDots(), false);
    for (const CTabulatureNoteChunk* pNote : notes) {
        CTabulatureNoteChunk* pCopy = pTarget->InsertTabNote(pTransaction, pNote->GetString());
        // A string that the target staff does not have gives no copy, and the rest of the chord is
        // still pasted.
        if (!pCopy)
            continue;
        map.AddPastedObject(pNote->GetObjectId(), pCopy);
        pCopy->ChangeParam(pTransaction, CTabulatureNoteChunk::PARAM_FRET, pNote->GetFret());
        pCopy->ChangeParam(pTransaction, CTabulatureNoteChunk::PARAM_VELOCITY, pNote->GetVelocity());
    }
    return true;
}

void CTabulatureStemChunk::PrepareLinks()
{
    CDurationChunk::PrepareLinks();
    // Read appends ids to these two rows, so they have to start out empty.
    ClearLinkRow(LINK_ROW_SPANNERS);
    ClearLinkRow(LINK_ROW_NOTES);
}

// After the duration body come two counted id lists, notes and then spanners, each with a 16-bit
// count and 4-byte ids. A count that RequireCount refuses ends the reading there. Records before
// VELOCITY_VERSION stop after the notes.
void CTabulatureStemChunk::Read(CZAVReader& reader)
{
    CDurationChunk::Read(reader);
    const int nNotes = reader.ReadU16();
    if (!reader.RequireCount(nNotes, 4))
        return;
    for (int i = 0; i < nNotes; ++i)
        AddLinkId(LINK_ROW_NOTES, reader.ReadU32());
    if (reader.GetVersion() < CTabulatureNoteChunk::VELOCITY_VERSION)
        return;
    const int nSpanners = reader.ReadU16();
    if (!reader.RequireCount(nSpanners, 4))
        return;
    for (int i = 0; i < nSpanners; ++i)
        AddLinkId(LINK_ROW_SPANNERS, reader.ReadU32());
}

void CTabulatureStemChunk::AttachChild(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const DWORD tag = pObject->GetTag();
    if (tag == CTabulatureNoteChunk::TAG) {
        auto* pNote = dynamic_cast<CTabulatureNoteChunk*>(pObject);
        // The same two-sided agreement as in the note's AttachChild. A note that already has a
        // stem is left with it.
        if (pNote && !pNote->GetStem() && pNote->GetLinkId(0, 0) == GetObjectId()
            && HasLinkId(LINK_ROW_NOTES, pNote->GetObjectId()))
            TakeNote(pNote);
        return;
    }
    // Beams link their stems themselves; a stem only takes the link its record and the beam agree on.
    if (tag == CBeamChunkData::TAG) {
        if (HasLinkId(LINK_ROW_SPANNERS, pObject->GetObjectId()) && !GetBeam()
            && !dynamic_cast<CBeamChunkData*>(pObject))
            SetBeamLink(pObject);
        return;
    }
    CDurationChunk::AttachChild(pObject);
}

void CTabulatureStemChunk::CollectObjects(CScoreObjectList& objects)
{
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->CollectObjects(objects);
    // The notes come before their stem in the collected order.
    objects.push_back(this);
}

int CTabulatureStemChunk::IndexOfNote(const CTabulatureNoteChunk* pNote) const
{
    const auto it = std::find(m_notes.begin(), m_notes.end(), pNote);
    return it == m_notes.end() ? -1 : int(it - m_notes.begin());
}

CChunk* CTabulatureStemChunk::FindChild(DWORD id)
{
    for (CTabulatureNoteChunk* pNote : m_notes) {
        if (pNote->GetObjectId() == id)
            return pNote;
    }
    return nullptr;
}

void CTabulatureStemChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CDurationChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_notes.size()), 2);
    for (const CTabulatureNoteChunk* pNote : m_notes)
        writer.WriteObjectId(pNote->GetObjectId());
    // The spanner list holds at most the beam, so its count is 1 or 0. The count is written even
    // when it is 0, because Read expects it.
    writer.Write(GetBeam() ? 1 : 0, 2);
    if (GetBeam())
        writer.WriteObjectId(GetBeam()->GetObjectId());
}

// The notes' own records follow the stem's, and bMarkedOnly is passed on to each. The id list in
// WriteBody names every note whatever that flag says.
void CTabulatureStemChunk::WriteTail(CZAVWriter& writer, bool bMarkedOnly)
{
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->Write(writer, bMarkedOnly);
}

} // namespace qm
