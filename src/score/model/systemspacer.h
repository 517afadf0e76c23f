// CSystemSpacer: places the vertical events of every staff of one bar column so that events of
// the same time line up, each gets the room its accidentals, heads and grace notes need, and the
// rest of the bar is shared out by the time between them; clefs, grace events and the other chunks
// follow. A bar column whose events do not fit is widened when that is allowed. One spacer serves
// one run (positions are 1/32768 of the bar column's width).
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

namespace qm {

class CEditTransaction;
class CMeasure;
class CMeasureChunk;
class CSystem;

struct CSpacingEntry
{
    // Marks a row without an event of the key.
    static constexpr int NO_POSITION = INT_MIN;

    int nKey = 0;
    int nLeftRoom = 0;
    int nRightRoom = 0;
    int nPosition = 0;
    std::vector<int> oldPositions;
};

class CSystemSpacer
{
public:
    // Free room below which a bar that fits is still widened: a quarter of the bar.
    static constexpr int MIN_FREE_ROOM = 8192;
    static constexpr int FULL_BAR = 32768;
    static constexpr int WHOLE_REST_CODE = 2;

    // Rows nFirstRow to the smaller of the column's last row and nRowLimit.
    CSystemSpacer(CSystem* pColumn, CEditTransaction* pTransaction, bool bMayWiden, int nFirstRow = 0,
        int nRowLimit = INT_MAX);

    // Collects, computes and applies the positions, widening the column once when needed and
    // allowed. False when the events could not be fitted (nothing moved then).
    bool Fit();

    void Collect();
    void CollectMeasure(CMeasure* pMeasure, int nRow);
    void AddEvent(int nKey, int nLeftRoom, int nRightRoom, int nRow, int nOldPosition);
    bool ComputePositions();
    void Apply();
    bool PlaceGraceEventsAndClefs(CMeasure* pMeasure, int nRow);
    void PlaceOtherChunks(CMeasure* pMeasure, int nRow);

    const std::vector<CSpacingEntry>& GetEntries() const { return m_entries; }
    int GetNeededRoom() const { return m_nNeededRoom; }

private:
    const CSpacingEntry* FindEntry(int nKey) const;
    // Asks the chunk to go to the position and moves it there, or where it proposes instead; true
    // when it moved.
    bool MoveChunk(CMeasureChunk* pChunk, int nPosition);
    // The measure of a handled row that spacing concerns, null when there is none.
    CMeasure* HandledMeasure(int nRow) const;

    int m_nFirstRow;
    int m_nLastRow;
    bool m_bMayWiden;
    std::vector<CSpacingEntry> m_entries;
    int m_nNeededRoom = 0;
    CSystem* m_pColumn;
    CEditTransaction* m_pTransaction;
};

} // namespace qm
