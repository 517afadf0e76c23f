// Writing edited MIDI measures of staff-linked tracks back into their score measures: the notes of
// each MIDI measure become note heads and rests in the voices of the linked score measure (split
// into tied note values by miditranscription.h), ties between measures are restored, and the MIDI
// measures are then rendered again from the new notation. Every score change goes through the
// transaction, so with an undo stack the whole rewrite is part of the caller's undo step and undo
// brings back the old notation, from which the MIDI measures follow.
#pragma once

#include <vector>

namespace qm {

class CEditTransaction;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;

// Adds every measure that holds a piece of the note's tie chain, each once; the list is kept in
// order of system index, then track index.
void CollectTieMeasures(const CMidiNote* pNote, std::vector<CMidiMeasure*>& measures);
// Sorts by system index, then track index, and drops repeats.
void SortMidiMeasures(std::vector<CMidiMeasure*>& measures);

// Rewrites the score measures of the MIDI measures (one track's or several) from their notes, in
// one unnamed group of the transaction. Measures without a score partner are skipped; the list is
// widened to the measures of every tie chain it touches, so no tie is cut.
void RetranscribeMeasures(std::vector<CMidiMeasure*> measures, CEditTransaction* pTransaction);
// Breaks into lines again, each once, the score parts of the measures' tracks: rewritten measures
// change their bar widths.
void ReformatScorePartsOf(const std::vector<CMidiMeasure*>& measures);
// Every measure of a staff-linked track; nothing for a track without staff.
void SyncTrackToScore(CMidiTrack* pTrack, CEditTransaction* pTransaction);
// Every staff-linked track of a part linked to a score part.
void SyncPartToScore(CMidiPart* pPart, CEditTransaction* pTransaction);

} // namespace qm
