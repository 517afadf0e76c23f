// Scaling the velocities and durations of range-selected notes by factors: one measure, one track
// or a whole part. A tie chain counts once, through its first note, and is selected when any of
// its notes is.
#pragma once

namespace qm {

class CEditTransaction;
class CMidiMeasure;
class CMidiPart;
class CMidiTrack;

// Velocity: trunc(v × factor + 0.5) within 0..127. Duration: the chain's total × factor + 0.5,
// truncated, at least one tick. A factor of exactly 1 leaves its value alone; both 1 change
// nothing.
bool ScaleNotesInMeasure(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, double dVelocityFactor, double dDurationFactor);
// Every measure of the track; nothing for a track that cannot be edited (the automatic drums). On
// a staff-linked track the measures the notes touch are written back into the score.
bool ScaleNotesInTrack(
    CEditTransaction* pTransaction, CMidiTrack* pTrack, double dVelocityFactor, double dDurationFactor);
// Every editable track of the part, the first (conductor) track included.
bool ScaleNotesInPart(
    CEditTransaction* pTransaction, CMidiPart* pPart, double dVelocityFactor, double dDurationFactor);

} // namespace qm
