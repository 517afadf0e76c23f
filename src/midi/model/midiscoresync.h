// Building a MIDI document from its score and the process-wide switch that lets score notes reach
// their MIDI partners. This build makes the document's parts, each bound to its score part with
// its first track; the score's bar columns, staves, measures and chunks are converted by the
// score-to-MIDI synchronisation as it grows.
#pragma once

namespace qm {

class CMidi;
class CMidiPart;
class CPart;
class CScore;

// Switches the note synchronisation on; off at program start.
void EnableScoreSync();
void DisableScoreSync();
bool IsScoreSyncEnabled();

// Clears the document and builds it from the score: the base tempo from the score's default
// tempo, one part per score part (with the score part's id, at its index), the automatic drum
// track on the score's drum part. False, the document cleared, for a score without parts.
bool BuildMidiFromScore(CScore& score, CMidi& midi);
bool BuildMidiPart(CPart& scorePart, CMidiPart& midiPart);

} // namespace qm
