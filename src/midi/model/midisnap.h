// Snapping the notes of a MIDI measure, track or part to a grid of ticks: starts to the nearest
// grid line (an exact half down), tied durations rounded to the duration grid; a note rounded to
// no length is deleted. The track's own ticks move with a transaction through its undoable edits,
// without one directly.
#pragma once

namespace qm {

class CEditTransaction;
class CMidiMeasure;
class CMidiPart;
class CMidiTrack;

struct TMidiSnapSettings
{
    enum Rounding { ROUND_DOWN = 0, ROUND_UP = 1, ROUND_NEAREST = 2 };
    // ROUND_NEAREST to the nearest multiple (an exact half down), ROUND_UP to the next, any other
    // value down.
    int nRounding = ROUND_NEAREST;
    // Kept for the callers (max(1, grid / 3)); the snapping does not use it.
    int nTolerance = 0;
    bool bProtectGroups = false;
    // Only range-selected events move.
    bool bSelectedOnly = false;
    // Notes move directly even with a transaction, the other events through it: the notes of a
    // staff-linked track follow the score, whose rewrite after the snap is the undo step.
    bool bNotesDirect = false;
    CEditTransaction* pTransaction = nullptr;
};

// a: the start grid, b: the duration grid, in ticks (grids below 1 count as 1).
void SnapMeasureNotes(const TMidiSnapSettings& settings, CMidiMeasure& measure, long long a, long long b);
void SnapTrackNotes(const TMidiSnapSettings& settings, CMidiTrack& track, long long a, long long b);
void SnapPartNotes(const TMidiSnapSettings& settings, CMidiPart& part, long long a, long long b);

} // namespace qm
