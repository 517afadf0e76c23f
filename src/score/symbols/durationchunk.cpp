/*
 * Implements the part of a score chunk that carries a written length: duration code, dots, voice,
 * fermata, and its links to a vertical event, a beam and tuplets. Edits go through an undoable
 * operation while a transaction is recording and otherwise change the chunk directly; SetParam
 * then brings linked chunks, measure times, voice layout and MIDI up to date. The vertical event
 * holds the chunk in a voice slot and supplies its measure and time. The chunk owns its MIDI
 * groups (articulations, fermata, velocity as modulation) and invalidates the measures they played
 * in when it drops them. Links to event, beam and tuplets are two-sided, so the order in which the
 * two ends are cleared or set matters throughout.
 */
#include "score/symbols/durationchunk.h"

#include "editing/durationchunkoperations.h"
#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midiscoresync.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace qm {

namespace {

// Undo group "Change number of dots".
constexpr UINT kDurationIdsChangeDots = 44085;
constexpr UINT kDurationIdsChangeVisibility = 44115;
// A chain of linked chunks is followed at most this far (two chords of a tremolo in practice).
constexpr int kDurationMaxLinkSteps = 16;
// Program setting: send the chord's average velocity as a modulation controller.
constexpr DWORD kDurationVelocityAsModSetting = 1825;
// BeamPlaceToolId picks among these three by the stem's place in its beam.
constexpr int kDurationToolRightBeam = 16410;
constexpr int kDurationToolMiddleBeam = 16411;
constexpr int kDurationToolLeftBeam = 16412;

} // namespace

// Code 1 is the full DOUBLE_WHOLE_TICKS and each further code halves it: code 4 shifts by 3 and
// gives an eighth of it. The clamp keeps the shift count from going negative or too large.
int CDurationChunk::CodeToTicks(int nCode)
{
    const int nValid = std::clamp(nCode, MIN_CODE, MAX_CODE);
    return DOUBLE_WHOLE_TICKS >> (nValid - 1);
}

int CDurationChunk::GetRestWidth(int nCode)
{
    switch (nCode) {
    case 2:
    case 3:
        return 8;
    case 4:
    case 5:
    case 6:
        return 4;
    case 1:
    case 7:
    case 8:
    case 9:
        return 6;
    default:
        return 2;
    }
}

CDurationChunk::CDurationChunk(DWORD tag, DWORD id, int nCode, int nDots)
    : CChunk(tag, id)
    , m_nCode(std::clamp(nCode, MIN_CODE, MAX_CODE))
    , m_nDots(std::clamp(nDots, 0, MAX_DOTS))
    , m_nFermataLength(NewChunkAmount(SETTING_FERMATA_LENGTH, DEFAULT_FERMATA_LENGTH))
{
}

// A negative stored value, or no settings object, means nothing was set and the factory amount
// applies. Otherwise the low byte is taken, because the fermata length is saved in one byte; a
// stored 300 becomes 44.
int CDurationChunk::NewChunkAmount(DWORD nSetting, int nFactory)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const int nStored = pSettings ? pSettings->GetHiddenInt(nSetting) : -1;
    return nStored < 0 ? nFactory : nStored & 0xFF;
}

CDurationChunk::~CDurationChunk()
{
    // The beam and its anchor forget the chunk without rebuilding: the measures may be going too.
    if (CBeamChunkData* pBeam = GetBeamData())
        pBeam->ForgetStem(this);
    // Cleared before the anchor and the groups are told, so nothing they reach through this chunk
    // finds the beam again.
    m_pBeam = nullptr;
    if (m_pBeamAnchor)
        m_pBeamAnchor->RemoveStem(this);
    ClearArticulationGroups();
    DeleteGroup(m_pFermataGroup);
    DeleteGroup(m_pVelocityModGroup);
    // The list is emptied first, so a tuplet that looks back at this chunk during ForgetMember no
    // longer finds itself listed.
    TTupletList tuplets;
    tuplets.swap(m_tuplets);
    for (CTupletChunkData* pTuplet : tuplets)
        pTuplet->ForgetMember(this);
    if (m_pVerticalEvent) {
        CVerticalEventChunk* pEvent = m_pVerticalEvent;
        // With the pointer already null, a call back into ForgetVerticalEvent has nothing left to
        // do.
        m_pVerticalEvent = nullptr;
        pEvent->DetachVoiceChunk(this);
    }
}

bool CDurationChunk::IsRest() const
{
    static const DWORD kRestTag = MakeZAVTag("rest");
    return GetTag() == kRestTag;
}

void CDurationChunk::DescribeLinkRows(TLinkRowShape& shape) const
{
    // One link in row 0: the id of the vertical event, which Read stores and AttachChild compares.
    CChunk::DescribeLinkRows(shape);
    shape.SizeRow(0, 1);
}

// The fields must be read in the order and sizes WriteBody uses. Only the id of the vertical event
// is known here; the pointer is set later, when AttachChild is given the object with that id.
void CDurationChunk::Read(CZAVReader& reader)
{
    CChunk::Read(reader);
    SetLinkId(0, 0, reader.ReadU32());
    // Signed bytes, so that a stored 0xFF comes back as -1, meaning no voice.
    std::int8_t nVoice = -1;
    std::int8_t nPermanentVoice = -1;
    reader.Read(nVoice, 1);
    reader.Read(nPermanentVoice, 1);
    const int nCode = reader.ReadU16();
    const int nDots = reader.ReadU8();
    m_nLayoutOrder = reader.ReadU8();
    std::int8_t nFermata = 0;
    reader.Read(nFermata, 1);
    m_nFermata = nFermata;
    m_nFermataLength = reader.ReadU8();
    SetHidden(reader.ReadBool());
    m_recogRect.Read(reader);

    // Values that index voice slots or shift durations are kept in their domain.
    auto validVoice
        = [](int nValue) { return nValue >= 0 && nValue < CVerticalEventChunk::VOICE_COUNT ? nValue : -1; };
    // An out-of-range voice becomes -1 rather than the nearest slot, while code and dots are moved
    // to the nearest limit. The raw values are kept in locals so that the warning can show them.
    m_nVoice = validVoice(nVoice);
    m_nPermanentVoice = validVoice(nPermanentVoice);
    m_nCode = std::clamp(nCode, MIN_CODE, MAX_CODE);
    m_nDots = std::min(nDots, MAX_DOTS);
    if (m_nVoice != nVoice || m_nPermanentVoice != nPermanentVoice || m_nCode != nCode || m_nDots != nDots)
        qCWarning(lcScoreModel) << ScoreTagText(GetTag()) << GetObjectId() << ": voice" << nVoice
                                << "permanent voice" << nPermanentVoice << "code" << nCode << "dots" << nDots
                                << "out of range";
}

void CDurationChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CChunk::WriteBody(writer, bMarkedOnly);
    // The 13 bytes are 4 for the object id, 1 each for the two voices, 2 for the code, and 1 each
    // for dots, layout order, fermata, fermata length and the hidden flag. A new field must change
    // this sum and Read together.
    CZAVFieldRun run(writer, 13 + TRecogRect::STORED_BYTES);
    run.WriteObjectId(m_pVerticalEvent ? m_pVerticalEvent->GetObjectId() : 0);
    run.Write(DWORD(m_nVoice), 1);
    run.Write(DWORD(m_nPermanentVoice), 1);
    run.Write(DWORD(m_nCode), 2);
    run.Write(DWORD(m_nDots), 1);
    run.Write(DWORD(m_nLayoutOrder), 1);
    run.Write(DWORD(m_nFermata), 1);
    run.Write(DWORD(m_nFermataLength), 1);
    run.Write(IsHidden() ? 1 : 0, 1);
    m_recogRect.Write(run);
}

void CDurationChunk::AttachChild(CScoreObject* pObject)
{
    // Objects other than the vertical event named by the stored link are ignored without a
    // warning.
    if (!pObject || pObject->GetTag() != CVerticalEventChunk::TAG
        || pObject->GetObjectId() != GetLinkId(0, 0))
        return;
    auto* pEvent = LinkCast<CVerticalEventChunk>(pObject);
    if (!pEvent) {
        qCWarning(lcScoreModel) << ScoreTagText(GetTag()) << GetObjectId() << ": object"
                                << pObject->GetObjectId() << "is no vertical event";
        return;
    }
    if (!AttachToVerticalEvent(pEvent))
        qCWarning(lcScoreModel) << ScoreTagText(GetTag()) << GetObjectId() << ": vertical event"
                                << pEvent->GetObjectId() << "has no slot for it";
}

bool CDurationChunk::IsOwned() const
{
    // The pointer alone is not enough: during attaching it is set before the event has given the
    // chunk a slot.
    return m_pVerticalEvent && m_pVerticalEvent->HoldsVoiceChunk(this);
}

bool CDurationChunk::IsHighlighted() const
{
    return CChunk::IsHighlighted() || (m_pVerticalEvent && m_pVerticalEvent->IsHighlighted());
}

// Changes this chunk first, then its beam, then the tuplets whose first member it is, then the
// stems tied to it in both directions. Tied stems go through ChangeOwnVoice instead of this
// method, so the walk along the ties is made here and not restarted at each stem.
void CDurationChunk::SetVoice(CEditTransaction* pTransaction, int nVoice)
{
    if (nVoice == m_nVoice && nVoice == m_nPermanentVoice)
        return;
    ChangeOwnVoice(pTransaction, nVoice);
    // A change that did not take must not spread: the beam would hand it back to this chunk.
    if (m_nVoice != nVoice)
        return;
    // A beam stays within one voice, and so does a tuplet that starts here.
    if (CBeamChunkData* pBeam = GetBeamData())
        pBeam->SetStemsVoice(pTransaction, nVoice);
    // A copy, so that the walk holds even if a voice change alters the chunk's own list.
    const TTupletList tuplets = m_tuplets;
    for (CTupletChunkData* pTuplet : tuplets)
        if (!pTuplet->GetMembers().empty() && pTuplet->GetMembers().front() == this
            && pTuplet->GetVoice() != nVoice)
            pTuplet->ChangeVoice(pTransaction, nVoice);
    // Each stem along the ties once, so a loop of ties in a damaged file ends.
    std::vector<CDurationChunk*> seen { this };
    for (int nDirection = 0; nDirection < 2; ++nDirection) {
        for (CDurationChunk* pTied = GetTiedStem(nDirection);
             pTied && std::find(seen.begin(), seen.end(), pTied) == seen.end();
             pTied = pTied->GetTiedStem(nDirection)) {
            seen.push_back(pTied);
            pTied->ChangeOwnVoice(pTransaction, nVoice);
            // The tied stem's beam follows only if the stem really took the voice; otherwise the
            // beam would be split from it.
            if (CBeamChunkData* pBeam = pTied->GetVoice() == nVoice ? pTied->GetBeamData() : nullptr)
                pBeam->SetStemsVoice(pTransaction, nVoice);
        }
    }
}

void CDurationChunk::ChangeOwnVoice(CEditTransaction* pTransaction, int nVoice)
{
    // Both numbers have to match: a chunk already in the voice but with another permanent voice
    // still goes on to the change.
    if (nVoice == m_nVoice && nVoice == m_nPermanentVoice)
        return;
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Execute(std::make_unique<COpDurationChunkVoice>(this, nVoice));
        return;
    }
    ChangeVoiceDirect(nVoice);
}

// A chunk held by an event has to be moved between slots by that event, which may refuse, and then
// false is returned. A chunk without a slot just stores the number.
bool CDurationChunk::ChangeVoiceDirect(int nVoice)
{
    if (m_pVerticalEvent && m_pVerticalEvent->HoldsVoiceChunk(this))
        return m_pVerticalEvent->PutIntoSlot(this, nVoice, m_nVoice);
    SetVoiceDirect(nVoice);
    return true;
}

void CDurationChunk::ChangePermanentVoice(CEditTransaction* pTransaction, int nVoice)
{
    // Stopping on an equal value also ends the round trip if the beam calls back for this stem.
    if (nVoice == m_nPermanentVoice)
        return;
    RecordPermanentVoice(pTransaction, nVoice);
    if (CBeamChunkData* pBeam = GetBeamData())
        pBeam->ChangeStemsPermanentVoice(pTransaction, nVoice);
}

// Unlike ChangePermanentVoice this leaves the other stems of the beam as they are.
void CDurationChunk::ResetPermanentVoice(CEditTransaction* pTransaction)
{
    if (m_nPermanentVoice != -1)
        RecordPermanentVoice(pTransaction, -1);
}

bool CDurationChunk::ChangeVisibility(CEditTransaction* pTransaction, bool bHidden)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetHidden(bHidden);
        return true;
    }
    CEditGroup group(pTransaction, kDurationIdsChangeVisibility);
    return pTransaction->Execute(std::make_unique<COpHideDurationChunk>(this, bHidden));
}

void CDurationChunk::RecordPermanentVoice(CEditTransaction* pTransaction, int nVoice)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpDurationChunkPermanentVoice>(this, nVoice));
    else
        SetPermanentVoice(nVoice);
}

void CDurationChunk::SetVoiceDirect(int nVoice)
{
    m_nVoice = nVoice;
    // Order 0 counts as not yet set and is derived from the voice: voice 2 gives 3, and voice -1
    // gives 0, which leaves it unset. An order that is already set survives voice changes.
    if (m_nLayoutOrder == 0)
        m_nLayoutOrder = (nVoice + 1) & 0xFF;
}

int CDurationChunk::GetParam(int nIndex) const
{
    switch (nIndex) {
    case PARAM_DOTS:
        return m_nDots;
    case PARAM_LAYOUT_ORDER:
        return m_nLayoutOrder;
    case PARAM_CODE:
        return m_nCode;
    case PARAM_FERMATA:
        return m_nFermata;
    case PARAM_FERMATA_LENGTH:
        return m_nFermataLength;
    default:
        return 0;
    }
}

// Stores the value in its valid range and nothing more. SetParam relies on this to pass a value to
// linked chunks without setting off their own updates.
void CDurationChunk::SetOwnParam(int nIndex, int nValue)
{
    switch (nIndex) {
    case PARAM_DOTS:
        m_nDots = std::clamp(nValue, 0, MAX_DOTS);
        break;
    case PARAM_LAYOUT_ORDER:
        m_nLayoutOrder = nValue & 0xFF;
        break;
    case PARAM_CODE:
        m_nCode = std::clamp(nValue, MIN_CODE, MAX_CODE);
        break;
    case PARAM_FERMATA:
        // The low byte is taken as signed, so 255 is stored as -1, just as Read would deliver it.
        m_nFermata = std::int8_t(nValue & 0xFF);
        break;
    case PARAM_FERMATA_LENGTH:
        m_nFermataLength = nValue & 0xFF;
        break;
    default:
        break;
    }
}

// Stores the value and then brings up to date whatever depends on it. Linked chunks must have the
// value before the times are recalculated, since their lengths count too.
void CDurationChunk::SetParam(int nIndex, int nValue)
{
    SetOwnParam(nIndex, nValue);
    if (nIndex == PARAM_DOTS || nIndex == PARAM_CODE) {
        // The linked chunks take the value until one already has it.
        const int nStored = GetParam(nIndex);
        CDurationChunk* pLinked = LinkedChunk();
        // The walk ends at a missing link, on coming back to this chunk, at a chunk that already
        // agrees, or at the step limit, so a ring that does not include this chunk ends as well.
        for (int nStep = 0; pLinked && pLinked != this && nStep < kDurationMaxLinkSteps; ++nStep) {
            if (pLinked->GetParam(nIndex) == nStored)
                break;
            pLinked->SetOwnParam(nIndex, nStored);
            pLinked = pLinked->LinkedChunk();
        }
    }
    if (nIndex == PARAM_DOTS || nIndex == PARAM_CODE) {
        if (CMeasure* pMeasure = GetMeasure())
            pMeasure->RecalcTimes();
    }
    // The order and the value (its flag, a rest's glyph) decide where the event's voices stand.
    if ((nIndex == PARAM_LAYOUT_ORDER || nIndex == PARAM_CODE) && IsOwned())
        m_pVerticalEvent->RearrangeVoices();
    if (nIndex == PARAM_FERMATA)
        RefreshFermataGroup();
    if (nIndex == PARAM_FERMATA_LENGTH) {
        // The slowed tempo is heard at once, not only after the bar is next rendered.
        UpdateFermata();
        InvalidateMidi(true);
    }
}

// Each dot adds half of the term before it. A base of 43008 with two dots gives 43008 + 21504 +
// 10752 = 75264. Tuplets, tremolo and grace notes are left to GetDuration.
std::int64_t CDurationChunk::GetWrittenTicks() const
{
    const std::uint32_t nBase = std::uint32_t(CodeToTicks(m_nCode));
    std::int64_t nValue = nBase;
    std::uint32_t nTerm = nBase;
    for (int i = 0; i < m_nDots; ++i) {
        nTerm >>= 1;
        nValue += nTerm;
    }
    return nValue;
}

int CDurationChunk::GetDuration(bool bNominal) const
{
    std::int64_t nValue = GetWrittenTicks();
    // In 64 bits: a stored count may be large enough to overflow 32-bit products.
    for (const CTupletChunkData* pTuplet : m_tuplets) {
        // Nested tuplets apply one after the other, each rounding down. With normal count 2 and
        // actual count 3, 43008 becomes 28672. An actual count of 0 is skipped to avoid dividing
        // by zero.
        if (pTuplet->GetActualCount() != 0)
            nValue = nValue * pTuplet->GetNormalCount() / pTuplet->GetActualCount();
    }
    if (IsInLongTremolo())
        nValue /= 2;
    // A chunk of grace kind 1 lasts 6/15 of its value, whatever bNominal says: 43008 becomes
    // 17203. Other chunks lose the time taken by grace notes, unless the nominal length is asked
    // for.
    if (GraceKind() == 1)
        nValue = nValue * 6 / 15;
    else if (!bNominal)
        nValue -= std::int64_t(m_pVerticalEvent ? m_pVerticalEvent->GetGraceShift() : 0) + m_nGraceShare;
    // The time taken by grace notes can exceed the value; the length then ends at 0 instead of
    // going negative.
    return int(std::clamp<std::int64_t>(nValue, 0, INT_MAX));
}

void CDurationChunk::AddTuplet(CTupletChunkData* pTuplet)
{
    if (!pTuplet || std::find(m_tuplets.begin(), m_tuplets.end(), pTuplet) != m_tuplets.end())
        return;
    // Listed before the tuplet is told, so that a call back from AddMember finds it and returns at
    // once. RemoveTuplet erases first for the same reason.
    m_tuplets.push_back(pTuplet);
    pTuplet->AddMember(this);
}

void CDurationChunk::RemoveTuplet(CTupletChunkData* pTuplet)
{
    const auto it = std::find(m_tuplets.begin(), m_tuplets.end(), pTuplet);
    if (it == m_tuplets.end())
        return;
    m_tuplets.erase(it);
    pTuplet->ForgetMember(this);
}

// Attaching to the current event again succeeds without change. A chunk that belongs to another
// event is refused and has to be detached first.
bool CDurationChunk::AttachToVerticalEvent(CVerticalEventChunk* pEvent)
{
    if (!pEvent)
        return false;
    if (m_pVerticalEvent == pEvent && pEvent->HoldsVoiceChunk(this))
        return true;
    if (m_pVerticalEvent && m_pVerticalEvent != pEvent)
        return false;
    // Set before the event is asked, so that the chunk already knows its event while it is being
    // placed; a refusal takes it back.
    m_pVerticalEvent = pEvent;
    int nIndex = m_nVoice;
    if (!pEvent->AttachVoiceChunk(this, nIndex)) {
        m_pVerticalEvent = nullptr;
        return false;
    }
    // The event may have chosen another slot than the one asked for, and the chunk's voice has to
    // name the slot it really has.
    if (nIndex != m_nVoice)
        SetVoiceDirect(nIndex);
    if (HasNoteHeads())
        RefreshVelocityModGroup();
    return true;
}

// Clears its own pointer first, then has the event drop it, and resets the voice last. The layout
// order is kept. With bDelete the object is gone on return and the caller must not touch it.
void CDurationChunk::DetachFromVerticalEvent(bool bDelete)
{
    CVerticalEventChunk* pEvent = m_pVerticalEvent;
    m_pVerticalEvent = nullptr;
    if (pEvent)
        pEvent->DetachVoiceChunk(this);
    m_nVoice = -1;
    if (bDelete)
        delete this;
}

void CDurationChunk::ForgetVerticalEvent(const CVerticalEventChunk* pEvent)
{
    // Called with an event the chunk has already left, this does nothing, so a newer link is not
    // lost.
    if (m_pVerticalEvent == pEvent)
        m_pVerticalEvent = nullptr;
}

CBeamChunkData* CDurationChunk::GetBeamData() const
{
    // m_pBeam can point to an object that is not beam data; callers then get null, as they do
    // without a beam.
    return m_pBeam && m_pBeam->GetTag() == CBeamChunkData::TAG ? dynamic_cast<CBeamChunkData*>(m_pBeam)
                                                               : nullptr;
}

// Returns false when nothing changes. The new pointer is stored before either beam is told, so a
// beam that calls back with the same value ends here, and the old beam no longer finds this stem
// pointing to it.
bool CDurationChunk::SetBeam(CBeamChunkData* pBeam)
{
    if (m_pBeam == pBeam)
        return false;
    CBeamChunkData* pOld = GetBeamData();
    m_pBeam = pBeam;
    if (pOld)
        pOld->RemoveStem(this);
    if (pBeam)
        pBeam->AddStem(this);
    return true;
}

bool CDurationChunk::IsFirstOfBeam() const
{
    const CBeamChunkData* pBeam = GetBeamData();
    return pBeam && pBeam->GetFirstStem() == this;
}

int CDurationChunk::BeamPlaceToolId() const
{
    const CBeamChunkData* pBeam = GetBeamData();
    if (!pBeam)
        return 0;
    // The first stem is tested first, so the sole stem of a beam gets the right-hand tool.
    if (pBeam->GetFirstStem() == this)
        return kDurationToolRightBeam;
    return pBeam->GetLastStem() == this ? kDurationToolLeftBeam : kDurationToolMiddleBeam;
}

// Measure, position and start time come from the vertical event. A chunk without one reports null,
// 0 and 0, so a time of 0 does not prove that it is placed.
CMeasure* CDurationChunk::GetMeasure() const
{
    return m_pVerticalEvent ? m_pVerticalEvent->GetMeasure() : nullptr;
}

int CDurationChunk::GetPosition() const
{
    return m_pVerticalEvent ? m_pVerticalEvent->GetPosition() : 0;
}

int CDurationChunk::GetStartTime() const
{
    return m_pVerticalEvent ? m_pVerticalEvent->GetStartTime() : 0;
}

// The transaction hands out the id if there is one, recording or not; otherwise the score's
// counter does. A result of 0 means that neither could be reached, and InsertIntoEvent then
// inserts nothing.
DWORD CDurationChunk::NewObjectIdFor(CEditTransaction* pTransaction, const CVerticalEventChunk* pEvent)
{
    if (pTransaction)
        return pTransaction->NewObjectId();
    const CStaff* pStaff = pEvent ? pEvent->GetStaff() : nullptr;
    CScore* pScore = pStaff ? pStaff->GetScore() : nullptr;
    DWORD* pCounter = pScore ? pScore->GetIdCounter() : nullptr;
    return pCounter ? NextObjectId(*pCounter) : 0;
}

CChunk* CDurationChunk::InsertIntoEvent(
    CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, DWORD tag, int nCode)
{
    const DWORD id = NewObjectIdFor(pTransaction, pEvent);
    if (id == 0)
        return nullptr;
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Execute(std::make_unique<COpStemIns>(pEvent, nVoice, tag, nCode, id));
    } else {
        int nSlot = nVoice;
        pEvent->InsertDurationChunkDirect(nSlot, tag, nCode, id);
    }
    // Neither way of inserting hands back the chunk here, so it is looked up by the id chosen
    // above.
    return pEvent->FindChild(id);
}

bool CDurationChunk::ChangeDots(CEditTransaction* pTransaction, int nDots, bool bRelative)
{
    // Relative changes stop at the limits: one dot with a change of -2 gives 0, not -1.
    const int nValue = std::clamp(bRelative ? m_nDots + nDots : nDots, 0, MAX_DOTS);
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetParam(PARAM_DOTS, nValue);
        return true;
    }
    CEditGroup group(pTransaction, kDurationIdsChangeDots);
    return RecordParamChange(pTransaction, PARAM_DOTS, nValue);
}

bool CDurationChunk::ChangeLayoutValue(CEditTransaction* pTransaction, int nOrder)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetParam(PARAM_LAYOUT_ORDER, nOrder);
        return true;
    }
    return RecordParamChange(pTransaction, PARAM_LAYOUT_ORDER, nOrder);
}

bool CDurationChunk::ChangeDurationCode(CEditTransaction* pTransaction, int nCode)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetParam(PARAM_CODE, nCode);
        return true;
    }
    return RecordParamChange(pTransaction, PARAM_CODE, nCode);
}

// Needs a transaction, as there is no direct way here. The free voice of the target is looked up
// now, when the operation is built, not when it is carried out.
bool CDurationChunk::MoveToVerticalEvent(CEditTransaction* pTransaction, CVerticalEventChunk* pTarget)
{
    if (!pTransaction || !pTarget)
        return false;
    return pTransaction->Execute(
        std::make_unique<COpDurationChunkChangeVe>(this, pTarget, pTarget->FindFreeVoice()));
}

bool CDurationChunk::ChangeFermata(CEditTransaction* pTransaction, int nValue)
{
    return RecordParamChange(pTransaction, PARAM_FERMATA, nValue);
}

// Without a transaction the operation is carried out once and discarded, so the change cannot be
// undone.
bool CDurationChunk::RecordParamChange(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    auto pOperation = std::make_unique<COpStemParamChg>(this, nIndex, nValue);
    if (!pTransaction)
        return pOperation->Do();
    return pTransaction->Execute(std::move(pOperation));
}

// ---------------------------------------------------------------------------------------------
// MIDI articulation groups

void CDurationChunk::AddArticulationGroup(std::unique_ptr<CMidiArticulationGroup> pGroup)
{
    if (!pGroup)
        return;
    // Room is made while the unique_ptr still owns the group. If the allocation throws, the group
    // is freed, and the push_back after release cannot fail.
    m_articulationGroups.reserve(m_articulationGroups.size() + 1);
    // The list owns the group from here: nothing below throws.
    CMidiArticulationGroup* pListed = pGroup.release();
    m_articulationGroups.push_back(pListed);
    // Groups that compare equal stay in the order in which they were added, and UpdateMidiGroups
    // applies them in list order.
    std::stable_sort(m_articulationGroups.begin(), m_articulationGroups.end(), &CMidiArticulationGroup::Less);
    pListed->Bind(this);
}

// Hands the group back to the caller, or null if it is not listed here. The measures are not
// invalidated, which ClearArticulationGroups does do.
std::unique_ptr<CMidiArticulationGroup> CDurationChunk::RemoveArticulationGroup(
    CMidiArticulationGroup* pGroup)
{
    const auto it = std::find(m_articulationGroups.begin(), m_articulationGroups.end(), pGroup);
    if (it == m_articulationGroups.end())
        return nullptr;
    m_articulationGroups.erase(it);
    pGroup->Unbind();
    return std::unique_ptr<CMidiArticulationGroup>(pGroup);
}

void CDurationChunk::ClearArticulationGroups()
{
    std::vector<CMidiArticulationGroup*> groups;
    groups.swap(m_articulationGroups);
    for (CMidiArticulationGroup* pGroup : groups) {
        // The measures are invalidated while the group is still bound to the chunk and its notes.
        pGroup->InvalidateMeasures();
        pGroup->Unbind();
        delete pGroup;
    }
}

void CDurationChunk::UpdateMidiGroups()
{
    if (!m_articulationGroups.empty()) {
        // The notes are collected once and shared by the groups; without groups the work is
        // skipped.
        std::vector<CMidiNote*> notes;
        CollectMidiNotes(notes);
        for (CMidiArticulationGroup* pGroup : m_articulationGroups)
            pGroup->Reapply(notes);
    }
    UpdateFermata();
}

// Groups are first created or dropped to match the current state, and then the ones that remain
// are applied.
void CDurationChunk::SyncMidiGroups()
{
    RefreshFermataGroup();
    if (HasNoteHeads())
        RefreshVelocityModGroup();
    UpdateMidiGroups();
}

void CDurationChunk::UpdateFermata()
{
    if (!m_pFermataGroup)
        return;
    // The links come first, so that the invalidation covers the measures the fermata reaches now.
    m_pFermataGroup->UpdateMeasureLinks();
    m_pFermataGroup->InvalidateMeasures();
    CMeasure* pMeasure = GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        m_pFermataGroup->Render(pMidiMeasure);
}

void CDurationChunk::RefreshFermataGroup()
{
    // A fermata value of 0 drops the group. Otherwise a missing group is created once the measure
    // has a MIDI measure; until then nothing happens, and a later SyncMidiGroups tries again. An
    // existing group is left to UpdateFermata.
    if (m_nFermata == 0) {
        DeleteGroup(m_pFermataGroup);
        return;
    }
    CMeasure* pMeasure = GetMeasure();
    if (m_pFermataGroup || !pMeasure || !pMeasure->GetMidiMeasure())
        return;
    m_pFermataGroup = std::make_unique<CMidiFermata>();
    m_pFermataGroup->SetChunk(this);
    UpdateFermata();
}

void CDurationChunk::RefreshVelocityModGroup()
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    // The setting is read at each call, so switching it off removes the group at the next refresh.
    if (!pSettings || !pSettings->GetHiddenBool(kDurationVelocityAsModSetting)) {
        DeleteGroup(m_pVelocityModGroup);
        return;
    }
    if (!m_pVelocityModGroup) {
        m_pVelocityModGroup = std::make_unique<CMidiVelocityAsMod>();
        m_pVelocityModGroup->SetChunk(this);
    } else {
        m_pVelocityModGroup->UpdateMeasureLinks();
    }
    m_pVelocityModGroup->InvalidateMeasures();
}

namespace {

// The measures the group played in render again without it; it leaves the chunk as it goes.
template <class TGroup> void DeleteChunkGroup(std::unique_ptr<TGroup>& pGroup)
{
    if (!pGroup)
        return;
    // The chunk's member is empty before the calls below, so a call back finds no group. The local
    // frees it at the end of the scope.
    std::unique_ptr<TGroup> pGone = std::move(pGroup);
    pGone->InvalidateMeasures();
    pGone->SetChunk(nullptr);
}

} // namespace

void CDurationChunk::DeleteGroup(std::unique_ptr<CMidiFermata>& pGroup)
{
    DeleteChunkGroup(pGroup);
}

void CDurationChunk::DeleteGroup(std::unique_ptr<CMidiVelocityAsMod>& pGroup)
{
    DeleteChunkGroup(pGroup);
}

// With score sync on, the note is made from the head itself, and nPitch and nVelocity are not
// used. With sync off, a plain note is built from these two values. In both cases the chunk's
// groups are applied again before the measure is invalidated.
void CDurationChunk::AddHeadToMidi(CNoteBaseChunk* pHead, int nPitch, int nVelocity)
{
    CMeasure* pMeasure = GetMeasure();
    CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
    if (!pHead || !pMidiMeasure)
        return;
    if (IsScoreSyncEnabled()) {
        SyncNoteToMidi(pHead, pMidiMeasure, nullptr);
        UpdateMidiGroups();
        // The staff's spanners between whose ends the chord stands collect their stems again, so
        // the new note joins their groups (a hairpin's velocity ramp among them).
        CStaff* pStaff = pMeasure->GetStaff();
        const int nBar = pStaff ? pStaff->IndexOfMeasure(pMeasure) : -1;
        // The walk runs over a copy, as OnVoiceChanged may change the staff's list.
        for (CLongChunkData* pSpanner :
            pStaff ? std::vector<CLongChunkData*>(pStaff->GetSpanners()) : std::vector<CLongChunkData*>()) {
            const CMeasure* pFrom = pSpanner->GetStart() ? pSpanner->GetStart()->GetMeasure() : nullptr;
            const CMeasure* pTo = pSpanner->GetEnd() ? pSpanner->GetEnd()->GetMeasure() : nullptr;
            // Both ends count: a spanner from bar 3 to bar 5 is told about a chord in bar 3, 4 or
            // 5. Spanners with an end outside any measure are passed over.
            if (pFrom && pTo && pStaff->IndexOfMeasure(pFrom) <= nBar && nBar <= pStaff->IndexOfMeasure(pTo))
                pSpanner->OnVoiceChanged();
        }
    } else {
        auto midiNote = std::make_unique<CMidiNote>();
        CMidiNote* pMidiNote = midiNote.get();
        pHead->SetMidiObject(midiNote.release()); // the head owns its MIDI note from here
        pMidiNote->SetKey(nPitch);
        pMidiNote->SetVelocities(nVelocity, nVelocity);
        pMidiNote->AttachToMeasure(pMidiMeasure);
        UpdateMidiGroups();
    }
    pMidiMeasure->Invalidate(true);
}

void CDurationChunk::InvalidateMidi(bool bFlushNow)
{
    if (CMeasure* pMeasure = GetMeasure()) {
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
            pMidiMeasure->Invalidate(bFlushNow);
    }
}

// ---------------------------------------------------------------------------------------------
// Spanner moves

void CDurationChunk::MoveSpannerSide(CEditTransaction* pTransaction, CMeasureChunk* pSide, int nPosition,
    bool bAnyMeasure, bool bStart, bool bMayStay)
{
    CMeasure* pMeasure = GetMeasure();
    // Unless bAnyMeasure is set, a side standing in another measure is left alone.
    if (!pMeasure || !pSide || (!bAnyMeasure && pSide->GetMeasure() != pMeasure))
        return;
    // A start is well placed at or before nPosition, an end at or after it. For nPosition 120, a
    // start at 100 may stay if bMayStay is set, but an end at 100 is moved to 120.
    const bool bRightSide = bStart ? pSide->GetPosition() <= nPosition : pSide->GetPosition() >= nPosition;
    if (pSide->GetMeasure() == pMeasure && bRightSide && bMayStay)
        return;
    // The measure is changed first, because the position set next is meant within the new measure.
    if (pSide->GetMeasure() != pMeasure)
        pSide->ChangeMeasure(pTransaction, pMeasure);
    pSide->SetPosition(pTransaction, nPosition);
}

void CDurationChunk::MoveSpannerStarts(
    CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep)
{
    // Moving a side re-collects no members, but the list must not change under the walk.
    const TTupletList tuplets = m_tuplets;
    for (CTupletChunkData* pTuplet : tuplets) {
        const std::vector<CDurationChunk*>& members = pTuplet->GetMembers();
        // Compares events, not chunks, so a tuplet of this chunk counts when its first member
        // stands in the same event. MoveSpannerEnds does the same with the last member.
        if (members.empty() || members.front()->GetVerticalEvent() != GetVerticalEvent())
            continue;
        // The start of a tuplet with a single member may stay where it is even without bKeep.
        MoveSpannerSide(
            pTransaction, pTuplet->GetStart(), nPosition, bAnyMeasure, true, bKeep || members.size() < 2);
    }
}

void CDurationChunk::MoveSpannerEnds(
    CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep)
{
    // Copied for the same reason as in MoveSpannerStarts.
    const TTupletList tuplets = m_tuplets;
    for (CTupletChunkData* pTuplet : tuplets) {
        const std::vector<CDurationChunk*>& members = pTuplet->GetMembers();
        if (members.empty() || members.back()->GetVerticalEvent() != GetVerticalEvent())
            continue;
        MoveSpannerSide(pTransaction, pTuplet->GetEnd(), nPosition, bAnyMeasure, false, bKeep);
    }
}

} // namespace qm
