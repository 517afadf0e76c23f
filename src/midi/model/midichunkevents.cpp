/*
 * Turns the chunks of a score measure into events of a MIDI measure and refreshes those events
 * when they are synced again. SyncChunkToMidi picks the path; on the control, MIDI-event and tempo
 * paths the event gets its values, a link to its chunk and a place found by converting score time
 * to ticks. A given event is updated, while a null one lets the path reuse what the chunk already
 * holds or make a new event. The insert path runs the other way: it puts a chunk into the score,
 * lets the measure render and hands back the event that came out.
 */
#include "midi/model/midichunkevents.h"

#include "editing/edittransaction.h"
#include "framework/core/cachedcast.h"
#include "framework/io/zavformat.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midieventfactory.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/controlchange.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tempochange.h"

#include <algorithm>

namespace qm {

namespace {

// These tags gate the control paths: a chunk whose tag is not listed is never treated as a control
// source here, even if it implements IControlChange.
constexpr DWORD kControlChunkTags[]
    = { MakeZAVTag("ctrl"), MakeZAVTag("pedl"), MakeZAVTag("ped^"), MakeZAVTag("pdv~"), MakeZAVTag("lpv~") };

bool IsControlChunkTag(DWORD tag)
{
    return std::find(std::begin(kControlChunkTags), std::end(kControlChunkTags), tag)
        != std::end(kControlChunkTags);
}

// Without a measure or a document the id is 0.
int ChunkEventsNextId(const CMidiMeasure* pMeasure)
{
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    return pMidi ? pMidi->NextObjectId() : 0;
}

// Puts a new event into the measure, or re-sorts one that is already in a measure.
void ChunkEventsPlace(CMidiMeasure* pMeasure, CMidiTrackEvent* pEvent, long long tick)
{
    // Both times get the same tick, and they are set before the event is sorted in, since its
    // position depends on them.
    pEvent->SetTimes(int(tick), int(tick));
    // An event that already has a measure stays in that one, even when pMeasure is another.
    if (CMidiMeasure* pOwn = pEvent->GetMeasure())
        pOwn->InsertSorted(pEvent);
    else
        pMeasure->AddEvent(pEvent);
}

void SyncControlValue(
    IControlChange& source, CChunk* pChunk, int nIndex, CMidiControlEvent* pEvent, CMidiMeasure* pMeasure)
{
    const int nController = source.GetController(nIndex);
    // Controllers 0-31 keep 14 bits. Controller 7 with 12928 stays 12928, which is MSB 101 and LSB
    // 0; the 7-bit mask would leave 0. Controller 64 with 200 becomes 72.
    const int nMask = nController >= 0 && nController < 32 ? 0x3FFF : 0x7F;
    // The null transaction keeps the change out of undo: the event only follows its chunk.
    pEvent->SetControl(nullptr, nController, source.GetEventValue(nIndex) & nMask);
    source.AddControlEvent(pEvent);
    pEvent->SetScoreObject(pChunk);
    ChunkEventsPlace(pMeasure, pEvent, pMeasure->ScoreToTicks(source.GetEventTime(nIndex)));
    // Runs after placing, because a new event has no measure to pass until then.
    TakeStaffVoiceInstrument(pEvent, pEvent->GetMeasure(), source.GetEventVoice(nIndex));
}

CMidiTrackEvent* SyncControlChunk(
    IControlChange& source, CChunk* pChunk, CMidiMeasure* pMeasure, CMidiTrackEvent* pEvent)
{
    // A given control event stands for one value of the chunk, so only that value is synced. If
    // its index no longer fits the chunk's count, the event is returned unchanged.
    if (auto* pControl = CachedCast<CMidiControlEvent>(pEvent)) {
        const int nIndex = pControl->GetScoreControlIndex();
        if (nIndex >= 0 && nIndex < source.GetEventCount())
            SyncControlValue(source, pChunk, nIndex, pControl, pMeasure);
        return pControl;
    }
    // The owned events take the values in order; surplus ones go, missing ones are made.
    const std::vector<CMidiControlEvent*> owned = source.GetControlEvents();
    const int nCount = source.GetEventCount();
    // The count is limited to 0 before the unsigned conversion, as a negative one would turn huge
    // and skip the removal. With three owned events and two values, only index 2 goes.
    for (size_t i = size_t(std::max(nCount, 0)); i < owned.size(); ++i) {
        // The chunk lets go of the event first, so that its list never holds a deleted one.
        source.RemoveControlEvent(owned[i]);
        if (CMidiMeasure* pOwn = owned[i]->GetMeasure())
            pOwn->RemoveEvent(owned[i], true);
        else
            delete owned[i];
    }
    CMidiTrackEvent* pFirst = nullptr;
    for (int i = 0; i < nCount; ++i) {
        // A new event gets only its controller here; SyncControlValue fills in the value, link and
        // place.
        CMidiControlEvent* pControl = size_t(i) < owned.size()
            ? owned[size_t(i)]
            : new CMidiControlEvent(ChunkEventsNextId(pMeasure), source.GetController(i));
        SyncControlValue(source, pChunk, i, pControl, pMeasure);
        if (!pFirst)
            pFirst = pControl;
    }
    return pFirst;
}

// Makes an event by tag only when none is given; a given one is filled according to its own class.
CMidiTrackEvent* SyncMidiEventChunk(CMidiChunk& chunk, CMidiMeasure* pMeasure, CMidiTrackEvent* pEvent)
{
    const DWORD tag = chunk.GetTag();
    if (!pEvent) {
        DWORD status = 0;
        DWORD metaType = 0;
        if (tag == CChanPressureChunk::TAG)
            status = MIDI_CHANNEL_PRESSURE;
        else if (tag == CKeyPressureChunk::TAG)
            status = MIDI_KEY_PRESSURE;
        else if (tag == CPitchBendChunk::TAG)
            status = MIDI_PITCH_BEND;
        else if (tag == CProgramChangeChunk::TAG)
            status = MIDI_PROGRAM_CHANGE;
        else if (tag == CSysExEvChunk::TAG && chunk.GetSubtype() != 240)
            pEvent = new CMidiSysCommon(ChunkEventsNextId(pMeasure), chunk.GetSubtype());
        else if (tag == CSysExEvChunk::TAG)
            status = 240;
        else if (tag == CMetaEvChunk::TAG) {
            // 0xFF is the meta event status of a MIDI file; the chunk's subtype says which meta
            // event it is.
            status = 0xFF;
            metaType = chunk.GetSubtype();
        }
        if (!pEvent)
            pEvent = CreateMidiEvent(ChunkEventsNextId(pMeasure), status, metaType);
        if (!pEvent)
            return nullptr;
    }
    const TMidiChunkData data = chunk.GetEventData();
    // Key pressure must be tested before channel pressure: it derives from it, so the next branch
    // would take it too and drop the key.
    if (auto* pKey = CachedCast<CMidiKeyPressure>(pEvent)) {
        pKey->SetPressure(int(data.param2));
        pKey->SetKeyValue(std::clamp(int(data.param1), 0, 127));
    } else if (auto* pPressure = CachedCast<CMidiChannelPressure>(pEvent)) {
        pPressure->SetPressure(int(data.param2));
    } else if (auto* pBend = CachedCast<CMidiPitchBend>(pEvent)) {
        pBend->SetBend(int(data.param1));
    } else if (auto* pProgram = CachedCast<CMidiProgramChange>(pEvent)) {
        // For a program change that follows its instrument, this also sets the instrument's
        // program.
        pProgram->SetProgram(int(data.param1 & 0xFF));
    } else if (auto* pSysEx = CachedCast<CMidiSysExEvent>(pEvent)) {
        pSysEx->SetData(data.bytes);
    } else if (auto* pMeta = CachedCast<CMidiMetaEvent>(pEvent)) {
        pMeta->SetData(data.bytes);
    }
    pEvent->SetScoreObject(&chunk);
    ChunkEventsPlace(pMeasure, pEvent, pMeasure->ScoreToTicks(chunk.GetEventTime()));
    // System exclusive and meta events belong to no channel, so they take no instrument from a
    // staff voice.
    if (tag != CSysExEvChunk::TAG && tag != CMetaEvChunk::TAG)
        TakeStaffVoiceInstrument(pEvent, pEvent->GetMeasure(), data.nVoice);
    return pEvent;
}

CMidiTrackEvent* SyncTempoChunk(
    ITempoChange& tempo, CChunk* pChunk, CMidiMeasure* pMeasure, CMidiTrackEvent* pEvent)
{
    auto* pTempo = CachedCast<CMidiTempo>(pEvent);
    // Falling back to the chunk's own event keeps a repeated sync from adding a second tempo.
    if (!pTempo)
        pTempo = CachedCast<CMidiTempo>(pChunk->GetMidiObject());
    if (!pTempo)
        pTempo = new CMidiTempo(ChunkEventsNextId(pMeasure));
    pTempo->SetScoreObject(pChunk);
    pTempo->SetBpm(tempo.GetTempo());
    ChunkEventsPlace(pMeasure, pTempo, pMeasure->ScoreToTicks(tempo.GetTime()));
    return pTempo;
}

} // namespace

CMidiTrackEvent* SyncChunkToMidi(CChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiTrackEvent* pEvent)
{
    if (!pChunk || !pMidiMeasure)
        return nullptr;
    if (auto* pHead = CachedCast<CNoteBaseChunk>(pChunk))
        return SyncNoteToMidi(pHead, pMidiMeasure, CachedCast<CMidiNote>(pEvent));
    if (auto* pDuration = CachedCast<CDurationChunk>(pChunk)) {
        // A stem read from a file holds its marks but no groups that play them yet.
        if (auto* pStem = CachedCast<CStemChunk>(pDuration))
            pStem->RenewArticulationGroups();
        // The note groups hold what is played, so there is no single event to return.
        pDuration->SyncMidiGroups();
        return nullptr;
    }
    if (auto* pVertical = CachedCast<CVerticalEventChunk>(pChunk)) {
        // A vertical event plays its arpeggio and sings its first verse; a re-sync of its lyric
        // event (while its measure renders) leaves the arpeggio to its own updates.
        auto* pArpeggio = pEvent ? nullptr : CachedCast<CArpeggioChunk>(pVertical->GetArpeggio());
        if (pArpeggio)
            pArpeggio->UpdateMidi();
        auto* pLyric = CachedCast<CMidiLyricText>(pEvent);
        // Without a given lyric event the one already linked to the vertical event is reused.
        if (!pLyric)
            pLyric = CachedCast<CMidiLyricText>(pVertical->GetMidiObject());
        return SyncLyric(*pVertical, 0, *pMidiMeasure, pLyric);
    }
    if (IsControlChunkTag(pChunk->GetTag())) {
        auto* pSource = CachedCast<IControlChange>(pChunk);
        return pSource ? SyncControlChunk(*pSource, pChunk, pMidiMeasure, pEvent) : nullptr;
    }
    if (auto* pMidiChunk = CachedCast<CMidiChunk>(pChunk))
        return SyncMidiEventChunk(*pMidiChunk, pMidiMeasure, pEvent);
    if (auto* pTempo = CachedCast<ITempoChange>(pChunk))
        return SyncTempoChunk(*pTempo, pChunk, pMidiMeasure, pEvent);
    return nullptr;
}

// True means the chunk was a control source, even if it had no events to take out.
bool RemoveControlEvents(CChunk* pChunk, bool bDestroy)
{
    if (!pChunk || !IsControlChunkTag(pChunk->GetTag()))
        return false;
    auto* pSource = CachedCast<IControlChange>(pChunk);
    if (!pSource)
        return false;
    if (bDestroy)
        pSource->DetachControlEvents(true);
    else
        pSource->ParkControlEvents();
    return true;
}

bool RenderControlEventsInto(CChunk* pChunk, CMidiMeasure* pMidiMeasure)
{
    if (!pChunk || !pMidiMeasure || !IsControlChunkTag(pChunk->GetTag()))
        return false;
    // The null event selects the sync of all values. Parked events have no measure, so they are
    // added to this one; events not parked first would stay where they are.
    SyncChunkToMidi(pChunk, pMidiMeasure, nullptr);
    return true;
}

bool InsertsScoreChunks(CEditTransaction* pTransaction, const CMidiMeasure* pMeasure)
{
    const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    return pTransaction && pMeasure->GetScoreMeasure() && pSystem && pSystem->GetScoreSystem();
}

CMidiTrackEvent* InsertEventChunkIntoScore(
    CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick, TMidiChunkData data)
{
    if (!InsertsScoreChunks(pTransaction, &measure))
        return nullptr;
    CMeasure* pScoreMeasure = measure.GetScoreMeasure();
    CMidiSystem* pSystem = measure.GetSystem();
    // A time before the start becomes 0; converted to DWORD, -5 would wrap to 4294967291.
    data.time = DWORD(std::max<long long>(0, pSystem->TicksToScore(nTick)));
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    CMidiChunk* pChunk = CMidiChunk::Insert(pTransaction, pScoreMeasure, pTransaction->NewObjectId(), data);
    // The chunk's values reach its event when the measure renders.
    measure.FlushRendering(true);
    // The chunk has its event only after the flush above, so this lookup cannot come earlier. The
    // result is null if the insert failed or nothing was rendered.
    return pChunk ? dynamic_cast<CMidiTrackEvent*>(pChunk->GetMidiObject()) : nullptr;
}

} // namespace qm
