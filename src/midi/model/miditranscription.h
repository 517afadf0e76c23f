// Writing MIDI note lengths as notation: time in units of 1/512 of a whole note (a quarter is 128).
// A unit length whose set bits form one run (128, 192, 224) is one note value, its highest bit the
// value and the run's further bits the dots. Other lengths are split at beat boundaries into tied
// pieces (SplitNote), rests likewise without ties (SplitRest), and groups of notes that fit a
// tuplet ratio are found by FindTuplet. The notation itself is made by a writer, so that these steps
// stay independent of the score measure they fill.
#pragma once

#include <vector>

namespace qm {

// Makes the note heads and rests of a transcription. Positions and lengths in units; every length
// given is one note value.
class IMidiNotationWriter
{
public:
    virtual ~IMidiNotationWriter() = default;
    // A note head at the position; its handle, or -1 when the voice's slot refused it.
    virtual int WriteNoteHead(int nPosition, int nLength) = 0;
    virtual void WriteRest(int nPosition, int nLength) = 0;
    // Ties one note head (handle) to the next.
    virtual void TieHeads(int nFrom, int nTo) = 0;
};

// The first and last note heads a piece of music produced (-1 for none).
struct TMidiHeadRange
{
    int nFirst = -1;
    int nLast = -1;
};

// Tuplet kinds in the order they are tried: n notes in the time of m.
struct TMidiTupletKind
{
    int nNotes;
    int nInTimeOf;
};
const std::vector<TMidiTupletKind>& MidiTupletKinds();

// One run of set bits with its highest bit from 4 to 1024.
bool IsSingleNoteValue(long long nUnits);
// The duration code (1 breve, 2 whole, 3 half, 4 quarter ... 9) and dots of a length from its
// highest set bit (1024 down to 4) and the run of set bits below it; a quarter without dots when
// no bit from 1024 down to 4 is set.
void NoteValueOfUnits(long long nUnits, int& nCode, int& nDots);
// The position when it is a multiple of the beat (a power of two), else the next multiple.
long long NextBeatBoundary(long long nPosition, long long nBeat);
// Signed key-signature count of a file (sf) as accidentals: beyond seven, reduced modulo 8 keeping
// the sign. Kind 0 (none), 32 (flats) or 128 (sharps) and the count.
void KeyFromSharpsFlats(int nSf, int& nKind, int& nCount);

// The tuplet a notated duration of d ticks fits, with its scaled unit length; false for a plain
// note value or none found. dScale is the units per tick (512 / (beat ticks × denominator)).
bool FindTuplet(double dScale, long long d, int& nKind, long long& nScaledLength);

// Splits a note at beat boundaries (beat d in units) into tied note values, from p for c units.
// Split points (unit positions) cut the pieces written at this level only. A piece of whole
// beats that is no note value is written as the largest value that fits, then the rest.
TMidiHeadRange SplitNote(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints = nullptr);
// Writes a note from p for c units, cut at the split points; pieces that are no note value are
// split at beats.
TMidiHeadRange WriteNotes(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints = nullptr);
// The same for rests: no ties, split points handed on at every level.
void SplitRest(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints = nullptr);
void WriteRests(IMidiNotationWriter& writer, long long p, long long c, long long d,
    const std::vector<long long>* pSplitPoints = nullptr);

} // namespace qm
