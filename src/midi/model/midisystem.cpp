/*
 * Models one column of a MIDI part: a measure slot per track, a start tick, a bar count and a
 * meter. The systems form a chain in which each start is the previous start plus the previous
 * length, so changes to meter, bar count or length source lead to RecalcStartTimesThrough, which
 * walks on from the changed system. Time signature edits, multi-rests and insertions are handed to
 * the score where it has a counterpart. Other edits run as recorded operations while a transaction
 * records, and directly otherwise.
 */
#include "midi/model/midisystem.h"

#include "editing/edittransaction.h"
#include "editing/midieventoperations.h"
#include "editing/midistructureoperations.h"
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midipart.h"
#include "midi/model/miditrack.h"
#include "score/model/part.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {

CMidiSystem::CMidiSystem(int nId, CMidiPart* pPart)
    : CMidiObject(nId)
    , m_pPart(pPart)
{
    // Every track gets a slot at once, but the slots stay null until SetSlot fills them, so loops
    // over m_measures must test each entry.
    if (pPart)
        m_measures.assign(size_t(pPart->GetTrackCount()), nullptr);
    m_meter = TTimeSignature();
}

CMidi* CMidiSystem::GetMidi() const
{
    return m_pPart ? m_pPart->GetMidi() : nullptr;
}

CSystem* CMidiSystem::GetScoreSystem() const
{
    return dynamic_cast<CSystem*>(GetScoreObject());
}

bool CMidiSystem::IsMultiRest() const
{
    // The multi-rest lives in the score column alone; a system without one never counts as a
    // multi-rest, and setting one there does nothing.
    const CSystem* pColumn = GetScoreSystem();
    return pColumn && pColumn->GetMultiRestCount() > 0;
}

void CMidiSystem::SetMultiRest(CEditTransaction* pTransaction, int nBars)
{
    if (CSystem* pColumn = GetScoreSystem())
        pColumn->SetMultiRest(pTransaction, nBars);
}

void CMidiSystem::ClearMultiRest(CEditTransaction* pTransaction)
{
    if (IsMultiRest())
        SetMultiRest(pTransaction, 0);
}

CMidiMeasure* CMidiSystem::GetTrackMeasure(const CMidiTrack* pTrack) const
{
    // The index is meaningful only within the track's own part; a track of another part would pick
    // an unrelated slot.
    if (!pTrack || pTrack->GetPart() != m_pPart)
        return nullptr;
    const int nIndex = pTrack->GetIndex();
    return nIndex >= 0 && nIndex < GetSlotCount() ? m_measures[size_t(nIndex)] : nullptr;
}

CMidiMeasure* CMidiSystem::FindMeasure(int nId) const
{
    for (CMidiMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->GetObjectId() == nId)
            return pMeasure;
    }
    return nullptr;
}

CMidiMeasure* CMidiSystem::GetNextSlotMeasure(const CMidiMeasure* pMeasure) const
{
    const auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    // A null argument would match the first empty slot, so it is refused even when the search
    // finds something. The neighbour returned may itself be an empty slot, which also gives null.
    return !pMeasure || it == m_measures.end() || it + 1 == m_measures.end() ? nullptr : *(it + 1);
}

CMidiMeasure* CMidiSystem::GetPrevSlotMeasure(const CMidiMeasure* pMeasure) const
{
    const auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    return !pMeasure || it == m_measures.end() || it == m_measures.begin() ? nullptr : *(it - 1);
}

void CMidiSystem::InsertSlot(int nIndex)
{
    // An index out of range is moved to the nearest end: with 4 slots, -1 inserts at the front and
    // 9 appends.
    nIndex = std::clamp(nIndex, 0, GetSlotCount());
    m_measures.insert(m_measures.begin() + nIndex, nullptr);
}

void CMidiSystem::RemoveSlot(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetSlotCount())
        m_measures.erase(m_measures.begin() + nIndex);
}

void CMidiSystem::SetSlot(int nIndex, CMidiMeasure* pMeasure)
{
    if (nIndex < 0)
        return;
    // Setting slot 5 of a system with 3 slots grows it to 6 and leaves slots 3 and 4 empty.
    if (nIndex >= GetSlotCount())
        m_measures.resize(size_t(nIndex) + 1, nullptr);
    m_measures[size_t(nIndex)] = pMeasure;
    if (pMeasure)
        pMeasure->m_pSystem = this;
}

long long CMidiSystem::GetMeasureLength() const
{
    const CMidi* pMidi = GetMidi();
    const long long division = pMidi ? pMidi->GetDivision() : CMidi::kDefaultDivision;
    // A bar column that plays its actual duration (a pickup) gives its own length, converted in
    // 64 bits as every score duration is: a 32-bit product overflows at large divisions.
    if (!m_bLengthFromSignature) {
        if (const CSystem* pColumn = GetScoreSystem())
            return ScoreToTicks(pColumn->GetContentLength());
    }
    if (m_meter.nDenominator == 0)
        return 0;
    // With 480 ticks per quarter note, a 6/8 bar gives 480 * 6 * 4 / 8 = 1440 ticks.
    return division * m_meter.nNumerator * 4 / m_meter.nDenominator;
}

int CMidiSystem::GetBeatLength() const
{
    const CMidi* pMidi = GetMidi();
    if (!pMidi || m_meter.nDenominator == 0)
        return 0;
    // The beat is the note of the denominator: at 480 ticks per quarter note, 6/8 has beats of 240
    // ticks. Callers must expect 0 when there is no MIDI document or the denominator is 0.
    return pMidi->GetDivision() * 4 / m_meter.nDenominator;
}

long long CMidiSystem::GetEndTime() const
{
    // The next system's stored start serves as the end, so the answer is right only after the
    // start times have been recalculated.
    return m_pNext ? m_pNext->m_nStart : m_nStart + GetLength();
}

long long CMidiSystem::GetLengthAt(int nDivision) const
{
    if (m_meter.nDenominator == 0)
        return 0;
    // Works from the signature alone, even if the bar plays its actual duration, and covers all
    // bars of the system: 3/4 at division 480 with a bar count of 2 gives 1440 * 2 = 2880.
    return static_cast<long long>(m_meter.nNumerator) * 4 * nDivision / m_meter.nDenominator * m_nBarCount;
}

long long CMidiSystem::ScoreToTicks(long long units) const
{
    const CMidi* pMidi = GetMidi();
    const long long division = pMidi ? pMidi->GetDivision() : CMidi::kDefaultDivision;
    // The division counts ticks per quarter note, and a breve holds eight of them. Multiplying
    // before dividing keeps the fraction until the end, where it is cut off.
    return units * division * 8 / kScoreUnitsPerBreve;
}

long long CMidiSystem::TicksToScore(long long ticks) const
{
    const CMidi* pMidi = GetMidi();
    const long long division = pMidi ? pMidi->GetDivision() : CMidi::kDefaultDivision;
    // This division also cuts off, so a tick value that falls between two score units does not
    // convert back exactly.
    return ticks * kScoreUnitsPerBreve / (division * 8);
}

void CMidiSystem::TimeToBeatTick(int nOffset, int& nBeat, int& nTick) const
{
    const int nBeatLength = GetBeatLength();
    if (nBeatLength == 0) {
        nBeat = 0;
        nTick = nOffset;
        return;
    }
    // Beats count from 0: with a beat of 240 ticks, offset 500 gives beat 2 and tick 20.
    nBeat = nOffset / nBeatLength;
    nTick = nOffset % nBeatLength;
}

long long CMidiSystem::DurationToTicks(int nBars, int nBeats, int nTicks) const
{
    long long total = 0;
    const CMidiSystem* pRun = this;
    const CMidiSystem* pSystem = this;
    int nRemaining = nBars;
    // Takes up to nBars systems, each with its own length. If the chain ends first, the bars left
    // over add nothing: 3 bars asked for from the second-last system give the length of 2.
    while (nRemaining > 0 && pSystem) {
        if (pSystem->m_meter != pRun->m_meter)
            pRun = pSystem;
        total += pSystem->GetLength();
        --nRemaining;
        if (!pSystem->m_pNext)
            break;
        pSystem = pSystem->m_pNext;
    }
    // Bars that end at a meter change leave the beats to the bar they fall in, of the new meter,
    // as TicksToDuration counts them: a length converted there converts back to its own ticks.
    if (nRemaining == 0 && pSystem && pSystem->m_meter != pRun->m_meter)
        pRun = pSystem;
    // In 4/4 at division 480, one bar of 1920 ticks, one beat and 10 ticks give 1920 + 480 + 10 =
    // 2410.
    return total + static_cast<long long>(nBeats) * pRun->GetBeatLength() + nTicks;
}

void CMidiSystem::TicksToDuration(long long length, int& nBars, int& nBeats, int& nTicks) const
{
    nBars = 0;
    const CMidiSystem* pRun = this;
    const CMidiSystem* pSystem = this;
    // A system without length ends the count. The last system is taken off once and the rest
    // becomes beats: 4800 ticks from a final 4/4 system of 1920 ticks leave 2880, which is 1 bar
    // and 6 beats of 480.
    while (pSystem && pSystem->GetLength() > 0 && length >= pSystem->GetLength()) {
        length -= pSystem->GetLength();
        ++nBars;
        if (!pSystem->m_pNext)
            break;
        pSystem = pSystem->m_pNext;
        if (pSystem->m_meter != pRun->m_meter)
            pRun = pSystem;
    }
    const int nBeatLength = pRun->GetBeatLength();
    nBeats = nBeatLength > 0 ? int(length / nBeatLength) : 0;
    nTicks = nBeatLength > 0 ? int(length % nBeatLength) : int(length);
}

bool CMidiSystem::SetTimeSignature(int nNumerator, int nDenominator, int nMidiClocks, int nNotated32nds)
{
    return SetTimeSignatureRecord({ nNumerator, nDenominator, nMidiClocks, nNotated32nds });
}

bool CMidiSystem::SetTimeSignatureRecord(const TTimeSignature& meter)
{
    // A bar of no ticks would make "append systems until one holds the tick" endless.
    if (!meter.IsUsable())
        return false;
    // A bulk build gives every system its own bar's meter in bar order, once per track: a meter
    // that stays needs no passing on, which would walk every later system each time.
    const bool bPassOn = !(m_meter == meter && m_pPart && m_pPart->IsBulkBuilding());
    const bool bOwnChanged = m_meter != meter;
    m_meter = meter;
    const CMidiSystem* pLastChanged = this;
    // The meter runs on up to the next system that has a time signature event of its own.
    // pLastChanged remembers the last system altered, because the start times must be worked out
    // at least that far.
    for (CMidiSystem* pSystem = bPassOn ? m_pNext : nullptr; pSystem && !pSystem->GetTimeSignatureEvent();
         pSystem = pSystem->m_pNext) {
        if (pSystem->m_meter != meter)
            pLastChanged = pSystem;
        pSystem->m_meter = meter;
    }
    RecalcStartTimesThrough(pLastChanged, bOwnChanged || pLastChanged != this);
    CMidiMeasure* pFirst = GetFirstMeasure();
    if (!pFirst)
        return true;
    // An event is added only where the meter differs from the previous system's, or at the start
    // of the chain. A system that merely continues a meter gets none.
    if (m_pPrev && m_pPrev->m_meter == m_meter)
        return true;
    if (GetTimeSignatureEvent())
        return true;
    CMidi* pMidi = GetMidi();
    auto* pEvent = new CMidiTimeSignature(pMidi ? pMidi->NextObjectId() : 0);
    pFirst->AddEvent(pEvent);
    return true;
}

CMidiMetaEvent* CMidiSystem::GetTimeSignatureEvent() const
{
    const CMidiMeasure* pFirst = GetFirstMeasure();
    if (!pFirst)
        return nullptr;
    return static_cast<CMidiMetaEvent*>(pFirst->FindNextEvent(nullptr, MIDI_META, META_TIME_SIGNATURE));
}

CMidiMetaEvent* CMidiSystem::ChangeTimeSignature(CEditTransaction* pTransaction, const TTimeSignature& meter)
{
    // An equal meter without an event still goes on, so that the event can be created.
    if (meter == m_meter && GetTimeSignatureEvent())
        return GetTimeSignatureEvent();
    // A system that mirrors a bar column follows the score's time signature, which passes the
    // change on to it; changed here alone, the next rendering of the column would take it back.
    if (CSystem* pColumn = pTransaction ? GetScoreSystem() : nullptr) {
        if (pColumn->ChangeTimeSignature(pTransaction, meter.nNumerator, meter.nDenominator))
            pColumn->RecalcMeasureTimes();
        return GetTimeSignatureEvent();
    }
    if (pTransaction && pTransaction->IsRecording()) {
        CEditGroup group(pTransaction, 0);
        pTransaction->Execute(std::make_unique<COpMidiTimeSignatureChg>(*this, meter));
    } else {
        SetTimeSignatureRecord(meter);
    }
    return GetTimeSignatureEvent();
}

void CMidiSystem::ChangeNumeratorDenominator(CEditTransaction* pTransaction, int nNumerator, int nDenominator)
{
    if (nNumerator == m_meter.nNumerator && nDenominator == m_meter.nDenominator && GetTimeSignatureEvent())
        return;
    // Starting from the present meter keeps its MIDI clocks and notated 32nds.
    TTimeSignature meter = m_meter;
    meter.nNumerator = nNumerator;
    meter.nDenominator = nDenominator;
    ChangeTimeSignature(pTransaction, meter);
}

CMidiMetaKeySignature* CMidiSystem::GetKeySignature(int nSlot) const
{
    if (!m_pPart || nSlot < 0 || nSlot >= m_pPart->GetTrackCount())
        return nullptr;
    const CMidiTrack* pTrack = m_pPart->GetTrack(nSlot);
    // The search goes back from the end of this system, so a key signature inside it is found as
    // well as one handed down from an earlier system. Callers compare the event's system with this
    // one to tell them apart.
    if (auto* pFound = static_cast<CMidiMetaKeySignature*>(
            pTrack->FindEventBefore(GetEndTime(), MIDI_META, META_KEY_SIGNATURE)))
        return pFound;
    const CMidiMeasure* pMeasure = nSlot < GetSlotCount() ? GetMeasure(nSlot) : nullptr;
    return pMeasure
        ? static_cast<CMidiMetaKeySignature*>(pMeasure->FindNextEvent(nullptr, MIDI_META, META_KEY_SIGNATURE))
        : nullptr;
}

CMidiMetaKeySignature* CMidiSystem::GetAnyKeySignature() const
{
    for (int nSlot = 0; nSlot < GetSlotCount(); ++nSlot) {
        if (CMidiMetaKeySignature* pFound = GetKeySignature(nSlot))
            return pFound;
    }
    return nullptr;
}

// Works by cases on the key signature in effect. An equal key changes nothing. If the previous
// system already has the wanted key, the differing event is removed: with key 1 before and key 2
// here, setting 1 deletes the event here. Otherwise an event of this system is changed in place,
// and a key handed down from earlier gets a new event at offset 0, so the earlier systems keep
// theirs.
void CMidiSystem::SetKeySignature(int nSlot, int nKey, bool bMinor, CEditTransaction* pTransaction)
{
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    const auto setValues = [&](CMidiMetaKeySignature& event) {
        RunMidiEventEdit(
            pTransaction,
            [&] {
                return std::make_unique<COpMidiKeySignatureChg>(event, TMidiValuePair(nKey, bMinor ? 1 : 0));
            },
            [&] { event.SetValues(nKey, bMinor); });
    };
    CMidiMetaKeySignature* pInEffect = GetKeySignature(nSlot);
    if (pInEffect && pInEffect->GetKey() == nKey && pInEffect->IsMinor() == bMinor)
        return;
    if (pInEffect) {
        const CMidiMetaKeySignature* pPrevious = m_pPrev ? m_pPrev->GetKeySignature(nSlot) : nullptr;
        if (pPrevious && pPrevious != pInEffect && pPrevious->GetKey() == nKey
            && pPrevious->IsMinor() == bMinor) {
            // The previous system already says so: this one is redundant.
            if (bRecording)
                pInEffect->Delete(pTransaction);
            else
                pInEffect->DetachFromMeasure(pInEffect->GetMeasure(), true);
            return;
        }
        if (pInEffect->GetSystem() == this) {
            setValues(*pInEffect);
            return;
        }
    }
    CMidiMeasure* pMeasure = nSlot >= 0 && nSlot < GetSlotCount() ? GetMeasure(nSlot) : nullptr;
    if (!pMeasure)
        return;
    CMidi* pMidi = GetMidi();
    // While recording, the id comes from the transaction; otherwise it comes from the document's
    // counter.
    const int nId = bRecording ? int(pTransaction->NewObjectId()) : pMidi ? pMidi->NextObjectId() : 0;
    // The new event and its values are one step.
    CEditGroup group(bRecording ? pTransaction : nullptr, kInsertMidiEventGroup);
    if (auto* pEvent = dynamic_cast<CMidiMetaKeySignature*>(
            pMeasure->InsertEvent(pTransaction, nId, 0, MIDI_META, META_KEY_SIGNATURE)))
        setValues(*pEvent);
}

void CMidiSystem::RemoveKeySignature(int nSlot)
{
    CMidiMetaKeySignature* pInEffect = GetKeySignature(nSlot);
    // A key handed down from an earlier system is left alone, since removing it would change that
    // system too.
    if (pInEffect && pInEffect->GetSystem() == this)
        pInEffect->DetachFromMeasure(pInEffect->GetMeasure(), true);
}

void CMidiSystem::ChangeKeySignatureAll(CEditTransaction* pTransaction, int nKey, bool bMinor)
{
    for (CMidiMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->ChangeKeySignature(pTransaction, nKey, bMinor);
    }
}

void CMidiSystem::ChangeTempo(CEditTransaction* pTransaction, int nMicroseconds)
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    // A new event and its value are one step.
    CEditGroup group(bRecording ? pTransaction : nullptr, kChangeMidiEventGroup);
    auto* pTempo = dynamic_cast<CMidiTempo*>(pMidi->FindTempoAt(m_nStart + 1));
    // A new tempo event is inserted at offset 0 only when the lookup finds none; a found event has
    // its value changed instead.
    if (!pTempo) {
        CMidiMeasure* pFirst = GetFirstMeasure();
        if (!pFirst)
            return;
        const int nId = bRecording ? int(pTransaction->NewObjectId()) : pMidi->NextObjectId();
        pTempo = dynamic_cast<CMidiTempo*>(pFirst->InsertEvent(pTransaction, nId, 0, MIDI_META, META_TEMPO));
        if (!pTempo)
            return;
    }
    if (pTempo->GetMicroseconds() != nMicroseconds)
        RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiTempoChg>(*pTempo, nMicroseconds); },
            [&] { pTempo->SetMicroseconds(nMicroseconds); });
}

void CMidiSystem::SetBarCount(int nCount)
{
    const int nOld = m_nBarCount;
    // A system spans at least one bar, so a count of 0 or below becomes 1.
    m_nBarCount = nCount > 0 ? nCount : 1;
    RecalcStartTimesThrough(this, m_nBarCount != nOld);
}

void CMidiSystem::SetLengthFromSignature(bool bValue)
{
    if (bValue == m_bLengthFromSignature)
        return;
    m_bLengthFromSignature = bValue;
    // Null means that no last changed system is known, so the walk goes to the end of the chain.
    // It comes before the rendering, which then finds the new start times.
    RecalcStartTimesThrough(nullptr, true);
    RenderAll();
}

void CMidiSystem::RenderAll()
{
    // All measures are invalidated first, then the part is flushed once for all of them.
    for (CMidiMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->Invalidate(false);
    }
    if (CMidiPart* pPart = GetPart())
        pPart->FlushRendering(true);
}

void CMidiSystem::RecalcStartTimes()
{
    RecalcStartTimesThrough(nullptr, false);
}

// pLastChanged is the last system whose length may differ; the walk may stop only beyond it, and
// with null it never stops early. bBarsChanged tells of changes already made by the caller, which
// the starts alone may not show, such as a longer last bar.
void CMidiSystem::RecalcStartTimesThrough(const CMidiSystem* pLastChanged, bool bBarsChanged)
{
    if (CMidi* pMidi = GetMidi())
        pMidi->StopForEdit();
    bool bPastChanges = false;
    for (CMidiSystem* pSystem = this; pSystem; pSystem = pSystem->m_pNext) {
        const CMidiSystem* pPrev = pSystem->m_pPrev;
        // Reads the previous start after this walk has updated it, so a shift is carried along:
        // with starts 0, 1920 and 3840, a second system that grows to 2400 ticks moves the third
        // to 4320.
        const long long nStart = pPrev ? pPrev->m_nStart + pPrev->GetLength() : 0;
        // The systems after it keep their lengths, so they keep their starts too: building a
        // part sets every bar several times, and a walk to the end each time would grow with the
        // square of the bars.
        if (bPastChanges && nStart == pSystem->m_nStart)
            break;
        // The comparison must come before the new start is stored, or a moved bar would go
        // unnoticed and the drum track would not be regenerated.
        bBarsChanged = bBarsChanged || nStart != pSystem->m_nStart;
        pSystem->m_nStart = nStart;
        if (pSystem == pLastChanged)
            bPastChanges = true;
    }
    // The drum patterns are laid out in the bars as they now stand; bars that stay where and as
    // they were keep theirs (a meter handed on through every later bar would otherwise lay out
    // the rest of the piece once per bar).
    CMidiTrack* pDrums = bBarsChanged && m_nIndex >= 0 && m_pPart ? m_pPart->GetAutoDrumTrack() : nullptr;
    if (pDrums)
        pDrums->RegenerateDrumTrack(this);
}

void CMidiSystem::MoveFirstMeasureEvents(CMidiSystem* pOther)
{
    CMidiMeasure* pFrom = GetFirstMeasure();
    CMidiMeasure* pTo = pOther ? pOther->GetFirstMeasure() : nullptr;
    if (!pFrom || !pTo || pFrom == pTo)
        return;
    // The loop runs over a copy because detaching and adding events changes the measures' own
    // lists. The check on the measure skips an event that has left pFrom in the meantime.
    const std::vector<CMidiTrackEvent*> events = pFrom->GetEvents();
    for (CMidiTrackEvent* pEvent : events) {
        if (pEvent->GetMeasure() != pFrom)
            continue;
        pEvent->DetachFromMeasure(pFrom, false);
        pTo->AddEvent(pEvent);
    }
}

// Without both pointers the search ends at the first slot that has a saved event. With them, slot
// 0 counts as found but stays out of the range: saved events in slots 0, 2 and 4 give 2 to 4, and
// in slot 0 alone they give 0 to 0 with true.
bool CMidiSystem::FindSavedRange(int* pFirstSlot, int* pLastSlot) const
{
    bool bFound = false;
    int nFirst = 0;
    int nLast = 0;
    for (int nSlot = 0; nSlot < GetSlotCount(); ++nSlot) {
        const CMidiMeasure* pMeasure = m_measures[size_t(nSlot)];
        if (!pMeasure || !pMeasure->HasSavedEvent())
            continue;
        if (!pFirstSlot || !pLastSlot)
            return true;
        bFound = true;
        if (nSlot > 0) {
            // 0 can stand for "not set yet" because slot 0 never gets here.
            if (nFirst == 0)
                nFirst = nSlot;
            nLast = nSlot;
        }
    }
    if (pFirstSlot && pLastSlot) {
        *pFirstSlot = nFirst;
        *pLastSlot = nLast;
    }
    return bFound;
}

CMidiSystem* CMidiSystem::InsertUndoable(CEditTransaction* pTransaction, CMidiPart* pPart, int nIndex)
{
    if (!pPart)
        return nullptr;
    // A part that mirrors the score grows by a bar column there, whose MIDI system follows.
    if (CPart* pScorePart = pPart->GetScorePart()) {
        CSystemManager* pManager = pScorePart->GetSystemManager();
        CSystem* pColumn = pManager ? pManager->InsertSystemUndoable(pTransaction, nIndex, false) : nullptr;
        return pColumn ? pColumn->GetMidiSystem() : nullptr;
    }
    CMidi* pMidi = pPart->GetMidi();
    // The group holds the insertion, the meter and the measures of all tracks together as one
    // step.
    CEditGroup group(pTransaction, kAddSystemGroup);
    const int nId = pMidi ? pMidi->NextObjectId() : 0;
    CMidiSystem* pSystem = nullptr;
    if (pTransaction && pTransaction->IsRecording()) {
        if (!pTransaction->Execute(
                std::make_unique<COpMidiSystemIns>(pMidi, DWORD(pPart->GetObjectId()), DWORD(nId), nIndex)))
            return nullptr;
        // The recorded operation makes the system itself, so it is looked up by the id that was
        // given to the operation.
        pSystem = pPart->FindSystem(nId);
    } else {
        pSystem = pPart->InsertSystem(nId, nIndex, false);
    }
    // The new system takes over the meter of the one before it. This is done before the measures
    // are inserted, so they go into a system that already has its meter; a first system keeps the
    // default one.
    if (pSystem->GetPrev())
        pSystem->ChangeTimeSignature(pTransaction, pSystem->GetPrev()->GetTimeSignature());
    for (int nTrack = 0; nTrack < pPart->GetTrackCount(); ++nTrack)
        CMidiMeasure::InsertUndoable(pTransaction, pPart->GetTrack(nTrack), pSystem);
    return pSystem;
}

} // namespace qm
