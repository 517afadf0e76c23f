// The MIDI events that mirror the chunks of a measure, chosen by the chunk's tag: MIDI-event chunks
// give one event each, control-change chunks (controllers, pedals) one control event per value,
// tempo marks a tempo event, duration chunks renew their note groups (articulations, fermata,
// velocity as modulation). Note heads are converted by SyncNoteToMidi (midiscoresync.h).
#pragma once

namespace qm {

class CChunk;
class CMidiMeasure;
class CMidiTrackEvent;

// Creates the event of a chunk newly in the measure, or updates the given one; returns it, null
// for tags that make no event (duration chunks only renew their groups).
CMidiTrackEvent* SyncChunkToMidi(CChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiTrackEvent* pEvent);

// For control-change chunks ("ctrl", "pedl", "ped^", "pdv~", "lpv~"): takes each of their control
// events out of its MIDI measure, deleting it with bDestroy. False for any other chunk.
bool RemoveControlEvents(CChunk* pChunk, bool bDestroy);

} // namespace qm
