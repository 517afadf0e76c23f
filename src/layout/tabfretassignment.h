// CTabFretAssignment: chooses a string and a fret for every tablature note of a chord on a
// tablature staff. Every way of putting the notes, lowest pitch first, on strictly rising strings
// is scored by playability (notes below their open string, frets too high for the string, the
// distance from the hand position, the fret itself and the stretch of the hand), and the cheapest
// is recorded as note parameter changes. Notes beyond the string count are deleted first.
#pragma once

#include <vector>

namespace qm {

class CEditTransaction;
class CMeasure;
class CTabulatureNoteChunk;
class CVerticalEventChunk;

class CTabFretAssignment
{
public:
    // One way of placing the notes: per string (0 the lowest open pitch) the note or null and its
    // fret or -1, and the cost.
    struct TCombination
    {
        std::vector<CTabulatureNoteChunk*> notes;
        std::vector<int> frets;
        int nScore = 0;
    };

    // The whole assignment for the event's tablature notes; a hand position below 0 is taken from
    // the previous event (its smallest fret above 0, 0 when there is none or it is above 24).
    void Assign(CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nHandPosition);

    // The steps, over the candidates and the measure set by Assign.
    void BuildCombinations();
    void PlaceNote(int nCandidate, int nString, int nNotesLeft, TCombination& work);
    void AddCombination(const TCombination& work) { m_combinations.push_back(work); }
    void ScoreCombinations(int nHandPosition);
    // Lower pitch first (a pitch outside min..max counts as the largest int), on equal keys the
    // higher voice first.
    static bool ComparePitch(
        int nMin, int nMax, const CTabulatureNoteChunk* pA, const CTabulatureNoteChunk* pB);

    const std::vector<CTabulatureNoteChunk*>& GetCandidates() const { return m_candidates; }
    const std::vector<TCombination>& GetCombinations() const { return m_combinations; }

private:
    int StringCount() const;
    int OpenPitch(int nString) const;

    std::vector<CTabulatureNoteChunk*> m_candidates;
    CMeasure* m_pMeasure = nullptr;
    std::vector<TCombination> m_combinations;
};

// The string and fret of every tablature note of the event, from the hand position after the
// previous event (CTabFretAssignment::Assign).
void AssignTablatureStrings(CVerticalEventChunk& event, CEditTransaction* pTransaction);

} // namespace qm
