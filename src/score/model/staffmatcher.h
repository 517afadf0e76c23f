// CStaffMatcher: compares a tablature staff with the standard staff above it, measure by measure
// and event by event by pitch class, and where they agree gives the tablature the rhythm of the
// standard staff. One matcher serves one pair of staves.
#pragma once

#include "framework/core/wintypes.h"

#include <map>
#include <vector>

namespace qm {

class CBeamChunkData;
class CDurationChunk;
class CEditTransaction;
class CMeasure;
class CNoteBaseChunk;
class CStaff;
class CTabulatureNoteChunk;
class CTupletChunkData;

class CStaffMatcher
{
public:
    struct TNote
    {
        CNoteBaseChunk* pNote = nullptr;
        CDurationChunk* pStem = nullptr;
    };
    // The notes of one vertical event grouped by pitch, the pitches ascending.
    struct TEvent
    {
        std::vector<int> pitches;
        std::vector<std::vector<TNote>> notes;
        TEvent* pPartner = nullptr;
    };
    using TMeasure = std::vector<TEvent>;

    explicit CStaffMatcher(CEditTransaction* pTransaction = nullptr);

    // Builds the event lists of both staves and pairs their events; true when more than half of
    // the tablature staff's measures match.
    bool Compare(CStaff* pTablature, CStaff* pStandard);
    // Compare (unless done), then every tablature measure whose events nearly all have a partner
    // takes the durations of its partners. False when the staves do not match.
    bool Run(CStaff* pTablature, CStaff* pStandard);
    // Pairs the events when neither has a partner and their pitch classes agree: for one or two
    // pitches, the first or last of each; otherwise all in order, at most a third differing.
    static bool MatchEvents(TEvent& a, TEvent& b);
    // Pairs the events of one measure of each staff, forwards and then from the ends, each pass
    // skipping one event of the longer list once; true when nearly all and at least half paired.
    static bool MeasureMatches(TMeasure& a, TMeasure& b);
    // Each partnered tablature note takes its partner's voice (voice 1 in a stem of its own), and
    // its stem the partner stem's duration where the voices agree, a beam mapped from the partner's
    // beam, and tuplets mapped from the partner's tuplets (made or stretched to cover the stem).
    void CopyNotation(CMeasure* pTablatureMeasure, int nIndex);

    const std::vector<TMeasure>& GetTablatureEvents() const { return m_tablature; }

private:
    static std::vector<TMeasure> BuildEvents(const CStaff* pStaff);
    void TakeVoice(CTabulatureNoteChunk& note, const CDurationChunk& standard);
    void TakeBeam(CDurationChunk& tab, const CDurationChunk& standard);
    void TakeTuplets(CDurationChunk& tab, const CDurationChunk& standard);

    CEditTransaction* m_pTransaction;
    // Spanners of the tablature staff by the id of the standard staff's spanner they copy.
    std::map<DWORD, CBeamChunkData*> m_beams;
    std::map<DWORD, CTupletChunkData*> m_tuplets;
    std::vector<TMeasure> m_tablature;
    std::vector<TMeasure> m_standard;
};

} // namespace qm
