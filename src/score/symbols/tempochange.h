// ITempoChange: a symbol that sets the playback tempo from its place in the score (tempo marks,
// tempo words, rubato marks). The MIDI model reads and sets the tempo through it and moves the
// symbol when its tempo event moves. NoteValueLength gives the beat unit of a metronome mark.
#pragma once

namespace qm {

class CEditTransaction;
class CMidiMeasure;

class ITempoChange
{
public:
    virtual ~ITempoChange() = default;
    // Quarter notes per minute.
    virtual int GetTempo() const = 0;
    virtual bool SetTempo(CEditTransaction* pTransaction, int nTempo) = 0;
    // The symbol's time in its measure.
    virtual int GetTime() const = 0;
    // Moves the symbol after its tempo event moved to a time (score units) in a MIDI measure: into
    // the same staff's measure of that measure's bar column, then to the position of the time (or
    // the nearest one the measure accepts). Recorded when the transaction records. False when the
    // symbol is in no measure or the MIDI measure belongs to no bar column.
    virtual bool SyncFromMidi(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime);
};

// Value 4 is a quarter note (0x4000); each step above halves it, each step below doubles it, down
// to value 1 (0x20000); 0, negative and larger values give a quarter. Each dot adds the next half.
int NoteValueLength(int nValue, int nDots);

} // namespace qm
