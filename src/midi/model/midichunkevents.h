// What the score model asks of the MIDI model when a chunk enters or leaves a measure that has a
// MIDI measure. The conversion of chunks into events by tag belongs to the MIDI model; until it
// lands these create nothing.
#pragma once

namespace qm {

class CChunk;
class CMidiMeasure;
class CMidiTrackEvent;

// Creates and attaches the MIDI event that mirrors a newly attached chunk, chosen by its tag;
// null when the chunk's kind does not sound.
CMidiTrackEvent* MidiCreateEventForChunk(CMidiMeasure* pMidiMeasure, CChunk* pChunk);

// For control-type chunks ("ctrl", "dyns", "lpv~", "pdv~", "ped^", "pedl"): detaches each of
// their control events from its MIDI measure. False when the chunk is not of such a kind.
bool MidiDetachControlEvents(CChunk* pChunk, bool bDestroy);

} // namespace qm
