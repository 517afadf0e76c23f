/*
 * Holds the MIDI side of a piece: its parts, a base tempo event, a tick division, and the program
 * and volume tables. AttachScore empties it and builds the parts anew from a score, while
 * inserting or removing a part stops playback, renumbers the list and tells the views through the
 * document. The document also supplies object ids and the edit transaction. Bar and beat questions
 * are answered by part 0 for the whole piece. Playback is passed to IMidiServices, which may be
 * absent. The base tempo event outlives the parts, so it must be detached before the part holding
 * it is deleted.
 */
#include "midi/model/midi.h"

#include "editing/edittransaction.h"
#include "editing/midistructureoperations.h"
#include "framework/core/cachedcast.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/midiservices.h"
#include "midi/model/midistyle.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/symbols/notechunk.h"

#include <algorithm>

namespace qm {

// Ports start at the full 16-bit volume. Programs and banks start at kUnsetProgram, so a channel
// that was never set can be told from one set to program 0.
CMidi::CMidi()
{
    m_volumeLeft.fill(0xFFFF);
    m_volumeRight.fill(0xFFFF);
    m_programs.fill(kUnsetProgram);
    m_banks.fill(kUnsetProgram);
}

int CMidi::GetProgram(int nChannel) const
{
    return nChannel >= 0 && nChannel < kProgramChannels ? m_programs[size_t(nChannel)] : kUnsetProgram;
}

int CMidi::GetBank(int nChannel) const
{
    return nChannel >= 0 && nChannel < kProgramChannels ? m_banks[size_t(nChannel)] : 0;
}

void CMidi::SetProgram(int nChannel, int nProgram)
{
    if (nChannel >= 0 && nChannel < kProgramChannels)
        m_programs[size_t(nChannel)] = nProgram & 0xFFFF;
}

void CMidi::SetBank(int nChannel, int nBank)
{
    if (nChannel >= 0 && nChannel < kProgramChannels)
        m_banks[size_t(nChannel)] = nBank & 0xFFFF;
}

// The order matters: the sequencer and the note preview go while the parts still exist, then the
// document link is cut so that UpdateMidiViews does nothing, and the parts and the tempo event go
// last.
CMidi::~CMidi()
{
    IMidiServices* pServices = GetMidiServices();
    if (m_pSequencer && pServices)
        pServices->DestroySequencer(m_pSequencer);
    m_pSequencer = nullptr;
    if (pServices)
        pServices->StopNotePreviewOf(*this);
    // The views hear nothing of a document going away.
    m_pDocument = nullptr;
    DeleteParts();
    // DeleteParts has already taken the event out of its measure, so it is usually deleted
    // directly here. The member is cleared first so that it does not point to a dying event.
    if (CMidiMetaEvent* pTempo = m_pTempo) {
        m_pTempo = nullptr;
        static_cast<CMidiTempo*>(pTempo)->SetBaseOf(nullptr);
        if (pTempo->GetMeasure())
            pTempo->DetachFromMeasure(pTempo->GetMeasure(), true);
        else
            delete pTempo;
    }
}

bool CMidi::DeleteProgramChange(CMidiProgramChange* pEvent, CEditTransaction* pTransaction)
{
    if (!pEvent || !pTransaction)
        return false;
    CEditGroup group(pTransaction, kDeleteMidiEventGroup);
    return pEvent->Delete(pTransaction);
}

void CMidi::DeleteParts()
{
    // The base tempo event may sit in a measure of part 0: it must not be deleted twice.
    if (m_pTempo && m_pTempo->GetMeasure())
        m_pTempo->DetachFromMeasure(m_pTempo->GetMeasure(), false);
    // Each part leaves the list before it is deleted, so nothing run by its destructor can find it
    // through m_parts. No view hints are sent, unlike in RemovePart.
    while (!m_parts.empty()) {
        CMidiPart* pPart = m_parts.back();
        m_parts.pop_back();
        delete pPart;
    }
}

void CMidi::AttachDocument(IScoreDocument* pDocument)
{
    StopForEdit();
    // The new document must be set before UpdateTempoEvent, which may need an id from its counter
    // for a new event.
    m_pDocument = pDocument;
    DeleteParts();
    UpdateTempoEvent();
    m_nDivision = kDefaultDivision;
}

void CMidi::AttachScore(CScore* pScore)
{
    StopForEdit();
    // Attaching the same score again only stops playback; the MIDI data is not rebuilt.
    if (pScore && GetScoreObject() == pScore)
        return;
    SetScoreObject(pScore);
    // A null score just breaks the link and leaves the existing parts in place.
    if (!pScore)
        return;
    m_pDocument = pScore->GetOwner();
    StopForEdit();
    DeleteParts();
    UpdateTempoEvent();
    m_nDivision = kDefaultDivision;
    // Division, volumes and programs are set before BuildMidiFromScore, so the build runs with
    // this score's settings and not those of the previous one.
    for (int nPort = 0; nPort < kPortCount; ++nPort) {
        m_volumeLeft[size_t(nPort)] = pScore->GetPortVolumeLeft(nPort);
        m_volumeRight[size_t(nPort)] = pScore->GetPortVolumeRight(nPort);
    }
    pScore->ApplyMidiPrograms(*this);
    EnableScoreSync();
    BuildMidiFromScore(*pScore, *this);
    const IMidiServices* pServices = GetMidiServices();
    // This has to follow the build, because it looks for the instruments used by the tracks, and
    // there are no tracks before it.
    SetNativeSoundsMode(pServices && pServices->IsNativeDeviceOpen(4));
}

CScore* CMidi::GetScore() const
{
    return CachedCast<CScore>(GetScoreObject());
}

void CMidi::ReformatScore()
{
    if (CScore* pScore = GetScore())
        pScore->Reformat(nullptr);
}

CEditTransaction* CMidi::GetEditContext() const
{
    return m_pDocument ? m_pDocument->GetEditTransaction() : nullptr;
}

// Ids come from a counter kept in the document and raised before use, so a counter at 41 hands out
// 42. Without a document the result is 0, which is therefore not a unique id.
int CMidi::NextObjectId()
{
    if (!m_pDocument)
        return 0;
    DWORD& counter = m_pDocument->GetObjectIdCounter();
    return int(++counter);
}

void CMidi::Clear()
{
    DeleteParts();
    // The tempo event survives DeleteParts. With no parts left, this call only creates one if it
    // was missing.
    UpdateTempoEvent();
}

int CMidi::GetPartIndex(const CMidiPart* pPart) const
{
    const auto it = std::find(m_parts.begin(), m_parts.end(), pPart);
    return it == m_parts.end() ? -1 : int(it - m_parts.begin());
}

CMidiPart* CMidi::FindPart(int nId) const
{
    for (CMidiPart* pPart : m_parts) {
        if (pPart->GetObjectId() == nId)
            return pPart;
    }
    return nullptr;
}

// Passing null gives the first part, so a loop can start from null and feed each result back in.
// The last part and a part not in the list both give null.
CMidiPart* CMidi::GetNextPart(const CMidiPart* pPart) const
{
    if (!pPart)
        return m_parts.empty() ? nullptr : m_parts.front();
    const int nIndex = GetPartIndex(pPart);
    return nIndex < 0 || nIndex + 1 >= GetPartCount() ? nullptr : m_parts[size_t(nIndex) + 1];
}

CMidiPart* CMidi::GetPrevPart(const CMidiPart* pPart) const
{
    if (!pPart)
        return m_parts.empty() ? nullptr : m_parts.back();
    const int nIndex = GetPartIndex(pPart);
    // The test covers both the first part, index 0, and an unknown part, index -1.
    return nIndex <= 0 ? nullptr : m_parts[size_t(nIndex) - 1];
}

CMidiTrack* CMidi::GetFirstTrack() const
{
    return m_parts.empty() ? nullptr : m_parts.front()->GetFirstTrack();
}

// Walks the tracks of one part and then goes on to the next part. Null starts the walk at the
// first track, and a track that its part does not list ends it.
CMidiTrack* CMidi::GetNextTrack(const CMidiTrack* pTrack) const
{
    if (!pTrack)
        return GetFirstTrack();
    const CMidiPart* pPart = pTrack->GetPart();
    const int nIndex = pPart ? pPart->GetTrackIndex(pTrack) : -1;
    if (nIndex < 0)
        return nullptr;
    if (nIndex + 1 < pPart->GetTrackCount())
        return pPart->GetTrack(nIndex + 1);
    const CMidiPart* pNext = GetNextPart(pPart);
    return pNext ? pNext->GetFirstTrack() : nullptr;
}

CMidiTrack* CMidi::GetPrevTrack(const CMidiTrack* pTrack) const
{
    // Null starts the backward walk at the last track of the last part.
    if (!pTrack) {
        const CMidiPart* pLast = GetPrevPart(nullptr);
        return pLast && pLast->GetTrackCount() > 0 ? pLast->GetTrack(pLast->GetTrackCount() - 1) : nullptr;
    }
    const CMidiPart* pPart = pTrack->GetPart();
    const int nIndex = pPart ? pPart->GetTrackIndex(pTrack) : -1;
    if (nIndex < 0)
        return nullptr;
    if (nIndex > 0)
        return pPart->GetTrack(nIndex - 1);
    const CMidiPart* pPrev = GetPrevPart(pPart);
    return pPrev && pPrev->GetTrackCount() > 0 ? pPrev->GetTrack(pPrev->GetTrackCount() - 1) : nullptr;
}

// Track numbers run on through the parts: parts with 2, 1 and 3 tracks start at 0, 2 and 3. The
// numbers are stored in the parts, so a change in part order or track count calls for another run.
void CMidi::RenumberParts()
{
    int nNumber = 0;
    for (int i = 0; i < GetPartCount(); ++i) {
        m_parts[size_t(i)]->m_nIndex = i;
        m_parts[size_t(i)]->m_nFirstTrackNumber = nNumber;
        nNumber += m_parts[size_t(i)]->GetTrackCount();
    }
}

CMidiPart* CMidi::NewPart(int nIndex)
{
    auto* pPart = new CMidiPart(NextObjectId(), this);
    InsertPart(nIndex, pPart);
    pPart->Reset();
    // InsertPart numbered the parts before Reset ran, so the numbers are worked out again in case
    // Reset changed the track count.
    RenumberParts();
    return pPart;
}

// Takes over the part, which DeleteParts will later delete. The index is clamped, so -1 inserts at
// the front and a large value appends. The back pointer and the numbers are set before the views
// hear of the part.
bool CMidi::InsertPart(int nIndex, CMidiPart* pPart)
{
    StopForEdit();
    nIndex = std::clamp(nIndex, 0, GetPartCount());
    m_parts.insert(m_parts.begin() + nIndex, pPart);
    pPart->m_pMidi = this;
    RenumberParts();
    CMidiPartInsertHint hint(pPart);
    UpdateMidiViews(MIDI_HINT_PART_INSERTED, &hint);
    return true;
}

// Views are told twice: once while the part is still in the list, and once after the list is
// renumbered. The part is deleted only after the second hint, so the pointer in both hints is
// valid. With bDelete false the caller is left with the part.
void CMidi::RemovePart(CMidiPart* pPart, bool bDelete)
{
    const int nIndex = GetPartIndex(pPart);
    if (nIndex < 0)
        return;
    StopForEdit();
    CMidiPartRemoveHint before(MIDI_HINT_PART_REMOVING, pPart, pPart->GetObjectId());
    UpdateMidiViews(MIDI_HINT_PART_REMOVING, &before);
    // The base tempo event is taken out undeleted, or it would go with the part's measures while
    // m_pTempo still pointed to it.
    if (m_pTempo && m_pTempo->GetMeasure() && m_pTempo->GetMeasure()->GetPart() == pPart)
        m_pTempo->DetachFromMeasure(m_pTempo->GetMeasure(), false);
    m_parts.erase(m_parts.begin() + nIndex);
    RenumberParts();
    CMidiPartRemoveHint after(MIDI_HINT_PART_REMOVED, pPart, pPart->GetObjectId());
    UpdateMidiViews(MIDI_HINT_PART_REMOVED, &after);
    if (bDelete)
        delete pPart;
}

// Leaves at most one part with an automatic drum track by removing those of the others. Passing
// null removes them all and returns null.
CMidiTrack* CMidi::SetAutoDrumPart(CMidiPart* pPart)
{
    for (CMidiPart* pOther : m_parts) {
        if (pOther != pPart && pOther->GetAutoDrumTrack())
            pOther->RemoveTrack(pOther->GetAutoDrumTrack(), true);
    }
    return pPart ? pPart->GetDrumTrack() : nullptr;
}

long long CMidi::GetEndTime() const
{
    long long end = 0;
    for (const CMidiPart* pPart : m_parts)
        end = std::max(end, pPart->GetEndTime());
    return end;
}

int CMidi::GetMeasureCount() const
{
    if (m_parts.empty())
        return 0;
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    m_parts[0]->TimeToMeasureBeatTick(GetEndTime(), nMeasure, nBeat, nTick);
    // An end inside a measure counts that measure too: an end at measure 8, beat 0, tick 0 gives
    // 8, while measure 8, beat 2 gives 9.
    return nBeat > 0 || nTick > 0 ? nMeasure + 1 : nMeasure;
}

void CMidi::TimeToMeasureBeatTick(long long tick, int& nMeasure, int& nBeat, int& nTick) const
{
    // The outputs are zeroed first, so callers get defined values even when there are no parts.
    nMeasure = nBeat = nTick = 0;
    if (!m_parts.empty())
        m_parts[0]->TimeToMeasureBeatTick(tick, nMeasure, nBeat, nTick);
}

long long CMidi::MeasureBeatTickToTime(int nMeasure, int nBeat, int nTick) const
{
    return m_parts.empty() ? 0 : m_parts[0]->MeasureBeatTickToTime(nMeasure, nBeat, nTick);
}

CString CMidi::FormatTime(long long tick) const
{
    return m_parts.empty() ? CString() : m_parts[0]->FormatTime(tick);
}

long long CMidi::ParseTime(const CString& strText) const
{
    return m_parts.empty() ? 0 : m_parts[0]->ParseTime(strText);
}

// The value 1 is a double whole note, 2 a whole note, and each further step halves the length.
// With a division of 480, 1 gives 3840, 2 gives 1920, 4 gives 480 and 5 gives 240.
long long CMidi::GetNoteValueTicks(int nNoteValue) const
{
    if (nNoteValue == 1)
        return 8LL * m_nDivision;
    const int nShift = nNoteValue - 2;
    // Values outside the table give 0 ticks, and the bound also keeps the shift count valid.
    if (nShift < 0 || nShift > 30)
        return 0;
    return (4LL * m_nDivision) >> nShift;
}

long long CMidi::GetScaledNoteValueTicks(int nNumerator, int nDenominator, int nNoteValue, int nDots) const
{
    if (nDenominator == 0)
        return 0;
    long long part = GetNoteValueTicks(nNoteValue);
    long long ticks = part;
    // Each dot adds half of the previous addition: with a division of 480, a quarter with two dots
    // is 480 + 240 + 120 = 840. The loop stops early once the halves reach 0.
    for (int i = 0; i < nDots && part > 0; ++i) {
        part /= 2;
        ticks += part;
    }
    // Multiplying before dividing keeps the precision: a triplet eighth is 240 x 2 / 3 = 160,
    // while 2 / 3 on its own would be 0 in integers.
    return ticks * nNumerator / nDenominator;
}

long long MidiTicksToMs(int nDivision, long long ticks, long long microsecondsPerQuarter)
{
    if (nDivision <= 0)
        return 0;
    // With 480 ticks at a division of 480 and 500000 microseconds per quarter the result is 500
    // ms. Both divisions drop their remainders.
    return ticks * microsecondsPerQuarter / nDivision / 1000;
}

// Converts with the base tempo alone, so tempo changes inside the tracks have no effect on the
// result.
long long CMidi::TicksToMs(long long ticks)
{
    if (!m_pTempo)
        UpdateTempoEvent();
    return MidiTicksToMs(m_nDivision, ticks, static_cast<CMidiTempo*>(m_pTempo)->GetMicroseconds());
}

// Tempo events are looked up only in the first track of the first part; without a track there is
// none to find.
CMidiMetaEvent* CMidi::FindTempoAt(long long tick) const
{
    const CMidiTrack* pTrack = GetFirstTrack();
    if (!pTrack)
        return nullptr;
    return static_cast<CMidiMetaEvent*>(pTrack->FindEventBefore(tick, MIDI_META, META_TEMPO));
}

// Changes the ticks per quarter, as a recorded operation if the transaction is recording and
// directly otherwise. Setting the present value succeeds without doing anything, and a value
// outside 1 to kMaxDivision is refused.
bool CMidi::ChangeDivision(CEditTransaction* pTransaction, int nDivision)
{
    if (nDivision == m_nDivision)
        return true;
    if (nDivision < 1 || nDivision > kMaxDivision)
        return false;
    CEditGroup group(pTransaction, 0);
    if (!GetScore()) {
        for (CMidiPart* pPart : m_parts) {
            // Finds how much music would lie past the systems once their bars are measured with
            // the new division. Four 4/4 bars in one system end at 7680 ticks with 480; with 240
            // they cover 3840, so 3840 remain and four systems of 960 are appended.
            long long remaining = pPart->GetEndTime();
            long long last = 0;
            for (CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
                last = pSystem->GetLengthAt(nDivision);
                remaining -= last;
            }
            // The systems appended below hold one bar each, so each takes one bar of the last
            // system away; taking the last system's whole length would stop short of the music
            // when that system has several bars.
            if (pPart->GetLastSystem())
                last = pPart->GetLastSystem()->GetLengthAt(nDivision) / pPart->GetLastSystem()->GetBarCount();
            // The test on last matters as well: with a bar length of 0 the remainder would not
            // shrink and the loop would not end.
            while (last > 0 && remaining > 0) {
                pPart->InsertSystemAt(pTransaction, pPart->GetEndTime() + 1, false);
                remaining -= last;
            }
        }
    }
    if (pTransaction && pTransaction->IsRecording())
        return pTransaction->Execute(std::make_unique<COpMidiDivisionChg>(*this, nDivision));
    SetDivision(nDivision);
    return true;
}

void CMidi::SetDivision(int nDivision)
{
    if (nDivision < 1 || nDivision > kMaxDivision)
        return;
    const int nOld = m_nDivision;
    // The new division is stored before the parts are retimed, so the old one is kept aside and
    // both are passed on.
    m_nDivision = nDivision;
    for (CMidiPart* pPart : m_parts)
        pPart->RetimeForDivision(nOld, nDivision);
}

// Returns the tick at which playback ends, or -1 when a measure range is chosen but the piece has
// no measures. The end is the start of the measure after the range, so the last chosen measure is
// played in full.
long long CMidi::GetPlayEndTime() const
{
    if (m_bWholePiece)
        return GetEndTime() + 1;
    const int nCount = GetMeasureCount();
    if (nCount <= 0)
        return -1;
    const int nMeasure = std::clamp(std::max(m_nFirstPlayMeasure, m_nLastPlayMeasure), 0, nCount - 1);
    return MeasureBeatTickToTime(nMeasure + 1, 0, 0);
}

long long CMidi::GetPlayStartTime() const
{
    if (m_bWholePiece || m_parts.empty())
        return 0;
    const int nCount = GetMeasureCount();
    if (nCount <= 0)
        return -1;
    // The two bounds may be stored in either order: with 7 and 3 playback starts at measure 3 and
    // GetPlayEndTime uses 7. Clamping keeps a range left from a longer piece inside this one.
    const int nMeasure = std::clamp(std::min(m_nFirstPlayMeasure, m_nLastPlayMeasure), 0, nCount - 1);
    return MeasureBeatTickToTime(nMeasure, 0, 0);
}

static bool IsPortInRange(int nPort)
{
    return nPort >= 0 && nPort < CMidi::kPortCount;
}

int CMidi::GetPortVolumeLeft(int nPort) const
{
    return IsPortInRange(nPort) ? m_volumeLeft[size_t(nPort)] : 0;
}

int CMidi::GetPortVolumeRight(int nPort) const
{
    return IsPortInRange(nPort) ? m_volumeRight[size_t(nPort)] : 0;
}

// The value comes first and the port second, and since both are int the compiler will not notice a
// swap. A port out of range is ignored.
void CMidi::SetPortVolumeLeft(int nValue, int nPort)
{
    if (IsPortInRange(nPort))
        m_volumeLeft[size_t(nPort)] = nValue;
}

void CMidi::SetPortVolumeRight(int nValue, int nPort)
{
    if (IsPortInRange(nPort))
        m_volumeRight[size_t(nPort)] = nValue;
}

void CMidi::SetTranspose(int nSemitones)
{
    m_nTranspose = std::clamp(nSemitones, -24, 24);
}

// Stores the command and turns it into a tick grid using the division at the time of the call.
// With 480, command 22404 gives 240 and its triplet form 22405 gives 160. The ids do not follow
// note length: 22406 lies between 22403 and 22404.
void CMidi::SetSnap(int nCommandId)
{
    m_nSnapCommand = nCommandId;
    switch (nCommandId) {
    case 22401:
        m_nSnapUnit = 1;
        break;
    case 22402:
        m_nSnapUnit = int(GetNoteValueTicks(2));
        break;
    case 22403:
        m_nSnapUnit = int(GetNoteValueTicks(3));
        break;
    case 22406:
        m_nSnapUnit = int(GetNoteValueTicks(4));
        break;
    case 22404:
        m_nSnapUnit = int(GetNoteValueTicks(5));
        break;
    case 22405:
        m_nSnapUnit = int(GetScaledNoteValueTicks(2, 3, 5, 0));
        break;
    case 22407:
        m_nSnapUnit = int(GetNoteValueTicks(6));
        break;
    case 22408:
        m_nSnapUnit = int(GetScaledNoteValueTicks(2, 3, 6, 0));
        break;
    case 22409:
        m_nSnapUnit = int(GetNoteValueTicks(7));
        break;
    case 22410:
        m_nSnapUnit = int(GetScaledNoteValueTicks(2, 3, 7, 0));
        break;
    default:
        // Any other command falls back to the finest grid, 1920 >> 7 = 15 ticks at a division of
        // 480.
        m_nSnapUnit = int(GetNoteValueTicks(9));
        break;
    }
}

void CMidi::SetFixedChannelOfUsedInstruments(bool bFixed)
{
    const CMidiInstrumentList* pList = GetInstrumentList();
    if (!pList)
        return;
    for (CMidiInstrument* pInstrument : pList->GetInstruments()) {
        // One track with a note on the instrument is enough, so the search stops there.
        // Instruments without notes keep their present flag.
        for (const CMidiTrack* pTrack = GetFirstTrack(); pTrack; pTrack = GetNextTrack(pTrack)) {
            if (pTrack->GetNoteUseCount(pInstrument) > 0) {
                pInstrument->SetFixedChannel(bFixed);
                break;
            }
        }
    }
}

void CMidi::SetNativeSoundsMode(bool bNative)
{
    m_bNativeSounds = bNative;
    SetFixedChannelOfUsedInstruments(bNative);
}

// Prefers the document's list and otherwise creates a private one on first use, so callers such as
// AddInstrument can use the result without a null test. The const_cast is needed because this
// creation happens in a const method.
CMidiInstrumentList* CMidi::GetInstrumentList() const
{
    if (m_pDocument) {
        if (CMidiInstrumentList* pList = m_pDocument->GetInstrumentList())
            return pList;
    }
    if (!m_pOwnInstruments) {
        auto& own = const_cast<std::unique_ptr<CMidiInstrumentList>&>(m_pOwnInstruments);
        own = std::make_unique<CMidiInstrumentList>(nullptr);
        own->SetMidi(const_cast<CMidi*>(this));
    }
    return m_pOwnInstruments.get();
}

CMidiInstrument* CMidi::AddInstrument()
{
    return GetInstrumentList()->NewInstrument();
}

CMidiInstrument* CMidi::NewInstrument(int nChannel)
{
    CMidiInstrument* pInstrument = GetInstrumentList()->NewInstrument();
    IMidiServices* pServices = GetMidiServices();
    pInstrument->SetProgram(0);
    pInstrument->SetTranspose(0);
    // The port has to be chosen before the drum test, which asks about a port and channel
    // together. Without services the port is 0 and the instrument is not a drum.
    const int nPort = pServices ? pServices->GetFirstEnabledPort() : 0;
    pInstrument->SetPort(nPort);
    pInstrument->SetChannel(nChannel);
    // Only the low four bits pick the channel for the drum test, so 25 is looked up as 9, while
    // SetChannel receives the full number.
    pInstrument->SetDrum(pServices && pServices->IsDrumChannel(nPort, nChannel & 15));
    pInstrument->SetFixedChannel(true);
    if (pServices)
        pServices->NewInstrument(*pInstrument);
    return pInstrument;
}

bool CMidi::UpdateInstrumentAssignment()
{
    // Reading the lists directly avoids GetInstrumentList, which would create one; with no list
    // the answer is false.
    CMidiInstrumentList* pList = m_pDocument ? m_pDocument->GetInstrumentList() : m_pOwnInstruments.get();
    return pList ? pList->UpdateAssignment() : false;
}

// The sequencer is created on first request and then kept until the destructor hands it back to
// the services. Without services the result can be null.
CMidiSequencer* CMidi::GetSequencer(bool /*bRecorder*/)
{
    IMidiServices* pServices = GetMidiServices();
    if (!m_pSequencer && pServices)
        m_pSequencer = pServices->CreateSequencer(*this);
    return m_pSequencer;
}

bool CMidi::IsPlaying() const
{
    const IMidiServices* pServices = GetMidiServices();
    return m_pSequencer && pServices && pServices->IsPlaying(*m_pSequencer);
}

bool CMidi::IsPaused() const
{
    const IMidiServices* pServices = GetMidiServices();
    // Paused means that a sequencer exists which is neither playing nor stopped.
    return m_pSequencer && pServices && !pServices->IsPlaying(*m_pSequencer)
        && !pServices->IsStopped(*m_pSequencer);
}

bool CMidi::IsScrubPlaying() const
{
    const IMidiServices* pServices = GetMidiServices();
    // IsPlaying is true only with both a sequencer and services, so the pointers used after it
    // need no test of their own.
    return IsPlaying() && pServices->IsScrubbing(*m_pSequencer);
}

bool CMidi::HasTrackView() const
{
    return m_pDocument && m_pDocument->HasMidiTrackView();
}

bool CMidi::HasRecordView() const
{
    return m_pDocument && m_pDocument->HasMidiRecordView();
}

void CMidi::StartSequencer(bool bStart, int nMode)
{
    IMidiServices* pServices = GetMidiServices();
    // GetSequencer creates the sequencer if needed, so even PrepareSequencer, which passes false
    // for bStart, brings one into being.
    if (CMidiSequencer* pSequencer = GetSequencer(); pSequencer && pServices)
        pServices->Activate(*pSequencer, bStart, nMode);
}

void CMidi::StartPlayback()
{
    StartSequencer(true, 0);
}

void CMidi::StartScrubPlayback()
{
    StartSequencer(true, 1);
}

void CMidi::PrepareSequencer()
{
    StartSequencer(false, 0);
}

void CMidi::StopIfPlaying()
{
    IMidiServices* pServices = GetMidiServices();
    if (m_pSequencer && pServices)
        pServices->StopIfPlaying(*m_pSequencer, false);
}

// Called before the parts or the attached document change, so the sequencer is not left playing
// data that is about to go. It does not create a sequencer just to stop it.
void CMidi::StopForEdit()
{
    IMidiServices* pServices = GetMidiServices();
    if (m_pSequencer && pServices)
        pServices->StopIfPlaying(*m_pSequencer, true);
}

void CMidi::StopAndResetInstruments()
{
    StopForEdit();
    if (const CMidiInstrumentList* pList = GetInstrumentList())
        pList->SustainOffAll();
}

void CMidi::UpdateTempoEvent()
{
    // An existing event keeps its tempo; the score's default, or 100 quarters per minute without a
    // score, is read only when one is created.
    if (!m_pTempo) {
        int nNoteValue = 4;
        int nDots = 0;
        int nBpm = 100;
        if (const CScore* pScore = GetScore()) {
            nNoteValue = pScore->GetDefaultTempo().nNoteValue;
            nDots = pScore->GetDefaultTempo().nDots;
            nBpm = pScore->GetDefaultTempo().nBpm;
        }
        // Beats of the note value (with its dots) per minute, as quarters per minute.
        const long long beatTicks = GetNoteValueTicks(nNoteValue > 0 ? nNoteValue : 4);
        long long dotted = beatTicks;
        for (int i = 1, add = int(beatTicks / 2); i <= nDots && add > 0; ++i, add /= 2)
            dotted += add;
        // The lower limit of 1 prevents a division by zero when the score gives a tempo of 0.
        const long long quartersPerMinuteTimesDivision = std::max<long long>(1, nBpm * dotted);
        // The division cancels out: a plain quarter at 100 gives 600000. A dotted quarter at 80
        // with a division of 480 is 720 ticks, so 60000000 x 480 / 57600 = 500000, or 120 quarters
        // per minute.
        const long long microseconds = 60000000LL * m_nDivision / quartersPerMinuteTimesDivision;
        // The tempo event of a standard MIDI file holds three bytes, hence the upper limit of
        // 0xFFFFFF.
        auto* pTempo = new CMidiTempo(NextObjectId(), int(std::clamp<long long>(microseconds, 1, 0xFFFFFF)));
        pTempo->SetBaseOf(this);
        m_pTempo = pTempo;
    }
    // The event is placed in a measure only when there is a score and a part; otherwise it is left
    // where it is.
    if (!GetScore() || m_parts.empty())
        return;
    CMidiTrack* pTrack = m_parts[0]->GetFirstTrack();
    CMidiMeasure* pFirst = pTrack ? pTrack->GetFirstMeasure() : nullptr;
    if (!pFirst)
        return;
    // The event can be in another measure, for instance after a different part has become the
    // first, and is taken out without being deleted so it can be moved.
    if (m_pTempo->GetMeasure() && m_pTempo->GetMeasure() != pFirst)
        m_pTempo->DetachFromMeasure(m_pTempo->GetMeasure(), false);
    m_pTempo->SetTimes(0, 0);
    // An event already in this measure only needs sorting again after its time was set to 0; one
    // without a measure has to be added.
    if (m_pTempo->GetMeasure())
        pFirst->InsertSorted(m_pTempo);
    else
        pFirst->AddEvent(m_pTempo);
}

void CMidi::SortAllEvents(int nTimeBase)
{
    for (CMidiPart* pPart : m_parts)
        pPart->SortAllEvents(nTimeBase);
}

void CMidi::AddStyle(CMidiStyle* pStyle)
{
    if (!pStyle)
        return;
    m_styles.AddStyle(pStyle);
    for (CMidiPart* pPart : m_parts)
        pPart->AddStyle(pStyle);
}

void CMidi::RemoveStyle(int nKind)
{
    // The parts let go of the style before m_styles does, the reverse of AddStyle, so no part
    // refers to a style the main list has already dropped.
    for (CMidiPart* pPart : m_parts)
        pPart->RemoveStyle(nKind);
    m_styles.RemoveStyle(nKind);
}

// Compares the wanted switches with the styles present and changes only what differs. If both
// already match, including the randomizer's ranges, nothing is rendered again.
void CMidi::ApplyStyleSwitches(bool bSwing, bool bRandomizer, int nTimeRange, int nVelocityRange)
{
    bool bChanged = false;
    const bool bHasSwing = m_styles.FindStyle(CMidiNoteGroup::KIND_SWING) != nullptr;
    if (bSwing != bHasSwing) {
        if (bSwing)
            AddStyle(new CStyleSwing());
        else
            RemoveStyle(CMidiNoteGroup::KIND_SWING);
        bChanged = true;
    }
    auto* pRandom = CachedCast<CMidiRandomStyle>(m_styles.FindStyle(CMidiNoteGroup::KIND_RANDOM));
    if (!bRandomizer && pRandom) {
        RemoveStyle(CMidiNoteGroup::KIND_RANDOM);
        bChanged = true;
    } else if (bRandomizer && !pRandom) {
        AddStyle(new CMidiRandomStyle(nTimeRange, nVelocityRange));
        bChanged = true;
    } else if (pRandom
        && (pRandom->GetTimeRange() != nTimeRange || pRandom->GetVelocityRange() != nVelocityRange)) {
        // This point is reached only with the randomizer both wanted and present, so its ranges
        // are changed in place instead of replacing the style.
        pRandom->SetRanges(nTimeRange, nVelocityRange);
        bChanged = true;
    }
    if (bChanged) {
        RenderAll();
        FlushRendering(true);
    }
}

void CMidi::RenderAll()
{
    for (CMidiPart* pPart : m_parts)
        pPart->RenderAll();
}

void CMidi::FlushRendering(bool bWithNoteGroups)
{
    for (CMidiPart* pPart : m_parts)
        pPart->FlushRendering(bWithNoteGroups);
}

void CMidi::UpdateMidiViews(int nCode, CObject* pHint) const
{
    if (m_pDocument)
        m_pDocument->UpdateMidiViews(nCode, pHint);
}

void CMidi::SetRangeSelection(int nStart, int nEnd, unsigned nChannelMask)
{
    // A start at or past the end of the music clears the stored range with -1, which in an empty
    // piece includes a start of 0. The parts still receive the values as given.
    if (nStart >= GetEndTime())
        SetRange(-1, -1);
    else
        SetRange(nStart, nEnd);
    SetRangeSelected();
    for (CMidiPart* pPart : m_parts)
        pPart->SetRangeSelection(nStart, nEnd, nChannelMask);
}

void CMidi::ForEachChild(const std::function<void(CMidiObject&)>& visit) const
{
    for (CMidiPart* pPart : m_parts)
        visit(*pPart);
}

CMidiSyncObject* CMidi::FindPart(DWORD id) const
{
    // The cast to int selects the other FindPart overload; without it the method would call itself
    // forever.
    return FindPart(int(id));
}

CMidiSyncObject* CMidi::FindTrack(CMidiSyncObject* pPart, DWORD id) const
{
    // An object of another kind fails the cast and gives null, as in the finders below.
    auto* pMidiPart = CachedCast<CMidiPart>(pPart);
    return pMidiPart ? pMidiPart->FindTrack(int(id)) : nullptr;
}

CMidiSyncObject* CMidi::FindSystem(CMidiSyncObject* pPart, DWORD id) const
{
    auto* pMidiPart = CachedCast<CMidiPart>(pPart);
    return pMidiPart ? pMidiPart->FindSystem(int(id)) : nullptr;
}

CMidiSyncObject* CMidi::FindMeasureInSystem(CMidiSyncObject* pSystem, DWORD id) const
{
    auto* pMidiSystem = CachedCast<CMidiSystem>(pSystem);
    return pMidiSystem ? pMidiSystem->FindMeasure(int(id)) : nullptr;
}

CMidiSyncObject* CMidi::FindMeasureInTrack(CMidiSyncObject* pTrack, DWORD id) const
{
    auto* pMidiTrack = CachedCast<CMidiTrack>(pTrack);
    return pMidiTrack ? pMidiTrack->FindMeasure(int(id)) : nullptr;
}

CMidiSyncObject* CMidi::FindEvent(CMidiSyncObject* pMeasure, DWORD id) const
{
    auto* pMidiMeasure = CachedCast<CMidiMeasure>(pMeasure);
    return pMidiMeasure ? pMidiMeasure->FindEvent(int(id)) : nullptr;
}

// Fixes the channel of the first instrument used by the note's track that is not yet fixed, and
// returns its id for a later ReleaseFixedChannel. A result of 0 means nothing was claimed: native
// sounds are off, the note belongs to another CMidi, or the instruments in use are already fixed.
DWORD CMidi::ClaimFixedChannel(const CNoteChunk& note)
{
    const CMidiNote* pNote = note.GetMidiNote();
    const CMidiTrack* pTrack = pNote ? pNote->GetTrack() : nullptr;
    if (!pTrack || pTrack->GetMidi() != this || !m_bNativeSounds)
        return 0;
    const CMidiInstrumentList* pList = GetInstrumentList();
    for (CMidiInstrument* pInstrument : pList->GetInstruments()) {
        // Instruments already fixed are passed over, so a second claim cannot return the same id
        // and release it while the first still needs it.
        if (pTrack->GetEventUseCount(pInstrument) > 0 && !pInstrument->IsFixedChannel()) {
            pInstrument->SetFixedChannel(true);
            return DWORD(pInstrument->GetObjectId());
        }
    }
    return 0;
}

void CMidi::ReleaseFixedChannel(DWORD instrumentId)
{
    if (CMidiInstrument* pInstrument = GetInstrumentList()->FindById(int(instrumentId)))
        pInstrument->SetFixedChannel(false);
}

} // namespace qm
