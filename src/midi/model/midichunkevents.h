// The MIDI events that mirror the chunks of a measure, chosen by the chunk's tag: MIDI-event chunks
// give one event each, control-change chunks (controllers, pedals) one control event per value,
// tempo marks a tempo event, duration chunks renew their note groups (articulations, fermata,
// velocity as modulation). Note heads are converted by SyncNoteToMidi (midiscoresync.h).
#pragma once

namespace qm {

class CChunk;
class CEditTransaction;
class CMidiMeasure;
class CMidiTrackEvent;
struct TMidiChunkData;

// Creates the event of a chunk newly in the measure, or updates the given one; returns it, null
// for tags that make no event (duration chunks only renew their groups). A note head makes or
// updates its note.
CMidiTrackEvent* SyncChunkToMidi(CChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiTrackEvent* pEvent);

// For control-change chunks ("ctrl", "pedl", "ped^", "pdv~", "lpv~"): takes each of their control
// events out of its MIDI measure, deleting it with bDestroy, else keeping it for the chunk's next
// measure. False for any other chunk.
bool RemoveControlEvents(CChunk* pChunk, bool bDestroy);
// For control-change chunks: renders their control events into the measure, placing the kept ones
// there again. False for any other chunk.
bool RenderControlEventsInto(CChunk* pChunk, CMidiMeasure* pMidiMeasure);

// An event inserted into a MIDI measure that mirrors a score measure is made as a score chunk,
// which a save keeps: whether the measure does (and there is a transaction to record it in).
bool InsertsScoreChunks(CEditTransaction* pTransaction, const CMidiMeasure* pMeasure);
// Inserts the score chunk of the data (its time is set from nTick) and returns the event the chunk
// renders; null where InsertsScoreChunks is false.
CMidiTrackEvent* InsertEventChunkIntoScore(
    CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick, TMidiChunkData data);

} // namespace qm
