/*
 * Finds the cheapest fingering of a chord by trying every placement. The steps share the measure,
 * the candidates and the combinations as members, so they depend on Assign having set these and
 * run in its order: sort and trim the notes, build the placements, score them, write back the
 * best. PlaceNote recurses through the strings and stores each finished placement by way of
 * AddCombination. The score changes only the stored combinations; the notes themselves are touched
 * through the transaction alone.
 */
#include "layout/tabfretassignment.h"

#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/tabulaturestemchunk.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qm {

namespace {

constexpr int kTabHighestFret = 24;

int TabFretHandPositionFrom(const CVerticalEventChunk* pPrevious)
{
    if (!pPrevious)
        return 0;
    // A value above the highest fret is no usable position, so the hand starts from 0.
    const int nSmallest = pPrevious->GetLowestTablatureValue();
    return nSmallest > kTabHighestFret ? 0 : nSmallest;
}

} // namespace

int CTabFretAssignment::StringCount() const
{
    // Without a measure the count is 0, which makes Assign leave before it touches a note.
    return m_pMeasure ? m_pMeasure->GetLineCount() : 0;
}

int CTabFretAssignment::OpenPitch(int nString) const
{
    return m_pMeasure ? m_pMeasure->GetStringPitch(nString, 0) : 0;
}

bool CTabFretAssignment::ComparePitch(
    int nMin, int nMax, const CTabulatureNoteChunk* pA, const CTabulatureNoteChunk* pB)
{
    // Pitches no string can reach all get the same largest key. They sort to the end, where Assign
    // removes surplus notes first.
    const auto key = [nMin, nMax](const CTabulatureNoteChunk* pNote) {
        const int nPitch = pNote->GetMidiPitch();
        return nPitch > nMax || nPitch < nMin ? INT_MAX : nPitch;
    };
    const int a = key(pA);
    const int b = key(pB);
    if (a != b)
        return a < b;
    return pA->GetVoice() > pB->GetVoice();
}

void CTabFretAssignment::Assign(
    CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nHandPosition)
{
    m_candidates.clear();
    m_combinations.clear();
    m_pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    const int n = StringCount();
    // Without strings there is nowhere to put a note; nothing is deleted.
    if (!pEvent || n < 1)
        return;
    if (nHandPosition < 0)
        nHandPosition = TabFretHandPositionFrom(pEvent->GetPrevious(false, false));
    for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
        if (const auto* pStem = dynamic_cast<const CTabulatureStemChunk*>(pEvent->GetVoice(v)))
            m_candidates.insert(m_candidates.end(), pStem->GetNotes().begin(), pStem->GetNotes().end());
    }
    // The playable range runs from the open lowest string to fret 24 on the last: open pitches of
    // 40 and 64 give 40 to 88.
    const int nMax = OpenPitch(n - 1) + kTabHighestFret;
    const int nMin = OpenPitch(0);
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
        [nMin, nMax](const CTabulatureNoteChunk* pA, const CTabulatureNoteChunk* pB) {
            return ComparePitch(nMin, nMax, pA, pB);
        });
    // Each string holds one note, so the excess is cut from the back: unreachable pitches first,
    // then the highest. The note leaves the list before it is deleted, so no later step meets it.
    while (int(m_candidates.size()) > n) {
        CTabulatureNoteChunk* pSurplus = m_candidates.back();
        m_candidates.pop_back();
        pSurplus->Delete(pTransaction);
    }
    BuildCombinations();
    ScoreCombinations(nHandPosition);
    if (m_combinations.empty())
        return;
    // Of equal scores min_element takes the first. Placements are built with the lowest strings
    // first, so a tie goes to the lower strings.
    const auto best = std::min_element(m_combinations.begin(), m_combinations.end(),
        [](const TCombination& a, const TCombination& b) { return a.nScore < b.nScore; });
    for (int i = 0; i < n; ++i) {
        CTabulatureNoteChunk* pNote = best->notes[std::size_t(i)];
        if (!pNote)
            continue;
        pNote->ChangeParam(pTransaction, CTabulatureNoteChunk::PARAM_FRET, best->frets[std::size_t(i)]);
        pNote->ChangeParam(pTransaction, CTabulatureNoteChunk::PARAM_STRING, i);
    }
}

void AssignTablatureStrings(CVerticalEventChunk& event, CEditTransaction* pTransaction)
{
    CTabFretAssignment().Assign(pTransaction, &event, -1);
}

void CTabFretAssignment::BuildCombinations()
{
    const int n = StringCount();
    const int k = int(m_candidates.size());
    if (k == 0 || k > n)
        return;
    TCombination work;
    work.notes.assign(std::size_t(n), nullptr);
    work.frets.assign(std::size_t(n), -1);
    // The first note may start only where enough strings remain above it: three notes on six
    // strings start on 0 to 3, which makes 20 placements in all.
    for (int s = 0; s <= n - k; ++s) {
        PlaceNote(0, s, k, work);
        work.notes[std::size_t(s)] = nullptr;
        work.frets[std::size_t(s)] = -1;
    }
}

// Puts one candidate on nString and the rest on higher strings. nNotesLeft counts this note too;
// at 1 the placement is complete and a copy is stored, since work is reused for the next try.
void CTabFretAssignment::PlaceNote(int nCandidate, int nString, int nNotesLeft, TCombination& work)
{
    const int n = StringCount();
    CTabulatureNoteChunk* pNote = m_candidates[std::size_t(nCandidate)];
    work.notes[std::size_t(nString)] = pNote;
    work.frets[std::size_t(nString)] = pNote->GetMidiPitch() - OpenPitch(nString);
    if (nNotesLeft == 1) {
        for (int t = nString + 1; t < n; ++t) {
            work.notes[std::size_t(t)] = nullptr;
            work.frets[std::size_t(t)] = -1;
        }
        TCombination copy = work;
        copy.nScore = 0;
        AddCombination(copy);
        return;
    }
    // With six strings and three notes left, the next note goes no higher than string 4, leaving 5
    // for the last. Each string is emptied again before the next is tried.
    for (int t = nString + 1; t <= n - nNotesLeft + 1; ++t) {
        PlaceNote(nCandidate + 1, t, nNotesLeft - 1, work);
        work.notes[std::size_t(t)] = nullptr;
        work.frets[std::size_t(t)] = -1;
    }
}

void CTabFretAssignment::ScoreCombinations(int nHandPosition)
{
    for (TCombination& combination : m_combinations) {
        long long nScore = 0;
        int nMax = 0;
        int nMin = INT_MAX;
        for (std::size_t i = 0; i < combination.notes.size(); ++i) {
            if (!combination.notes[i])
                continue;
            const int f = combination.frets[i];
            // A note below its open string costs so much that it normally wins only when every
            // placement has one.
            if (f < 0)
                nScore += 10000;
            const int nLimit = i <= 1 ? 12 : i == 2 ? 14 : 24;
            if (f > nLimit)
                nScore += 1000;
            // Distance from the hand plus the fret itself: at hand position 5, fret 7 costs 2 + 7
            // = 9 and fret 3 costs 2 + 3 = 5.
            nScore += std::llabs(static_cast<long long>(nHandPosition) - f) + f;
            // Open strings need no finger and stay out of the stretch.
            if (f != 0) {
                nMin = std::min(nMin, f);
                nMax = std::max(nMax, f);
            }
        }
        // A span of three frets is free; frets 2 and 7 span five and add 500.
        if (nMin < nMax && nMax - nMin > 3)
            nScore += static_cast<long long>(nMax - nMin) * 100;
        // nMin is still INT_MAX when all notes are on open strings. Otherwise low positions are
        // favoured: at hand position 5, frets 5 and 7 total 5 + 9 + 5 = 19.
        if (nMin != INT_MAX)
            nScore += nMin;
        combination.nScore = int(std::clamp<long long>(nScore, INT_MIN, INT_MAX));
    }
}

} // namespace qm
