// CSpannerNotes: the start and end notes of a spanner bound to two notes (tie, glissando). The notes
// are kept by id and found on the staves of the spanner's part when needed, so a note deleted behind
// the spanner's back leaves nothing dangling; while a file is linked (before the load renumbers the
// ids) the linked notes themselves are held. Also the segment rebuilding such spanners share.
#pragma once

#include "framework/core/wintypes.h"
#include "score/model/measure.h"
#include "score/model/staff.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qm {

class CLongChunkData;
class CNoteChunk;
class CScoreObject;
class CZAVReader;
class CZAVWriter;

class CSpannerNotes
{
public:
    enum Index { START = 0, END = 1 };

    // The two ids into the data's row 2 (shaped by the caller) and here.
    void Read(CZAVReader& reader, CLongChunkData& data);
    void Write(CZAVWriter& writer) const;
    // A note row 2 names; false for any other object.
    bool Attach(CScoreObject* pObject, const CLongChunkData& data);
    // Takes the renumbered ids of the linked notes; an id that named no note is dropped.
    void AfterLoad();

    DWORD GetId(int nIndex) const;
    // The note on the staves of the staff's part, null when missing.
    CNoteChunk* Get(int nIndex, const CStaff* pStaff) const;
    // The end when a start exists, else the start; false for a note bound already.
    bool Add(const CNoteChunk* pNote);
    // Clears whichever end the note is; false when it is neither.
    bool Remove(const CNoteChunk* pNote);
    // Sets one end directly.
    void Set(int nIndex, const CNoteChunk* pNote);

    // The measure of the note's stem.
    static CMeasure* MeasureOf(const CNoteChunk* pNote);
    // The x of the note's stem (its vertical event's) in its measure.
    static int XOf(const CNoteChunk* pNote);

private:
    std::array<DWORD, 2> m_ids {};
    std::array<CNoteChunk*, 2> m_linked {};
};

// One segment per measure from the first measure to the last along their staff, reusing the
// segments of the list; leftovers are taken out of their measures and destroyed. Nothing when the
// measures are missing or on different staves. TSegment has ForgetData() and is made from (data,
// id).
template <class TSegment, class TData>
void RebuildNoteSpannerSegments(
    TData* pData, std::vector<TSegment*>& segments, CMeasure* pFirst, CMeasure* pLast)
{
    std::vector<TSegment*> kept;
    CStaff* pStaff = pFirst ? pFirst->GetStaff() : nullptr;
    if (pStaff && pLast && pLast->GetStaff() == pStaff
        && pStaff->IndexOfMeasure(pFirst) <= pStaff->IndexOfMeasure(pLast)) {
        for (CMeasure* pMeasure = pFirst; pMeasure; pMeasure = pStaff->GetNextMeasure(pMeasure)) {
            const auto it = std::find_if(segments.begin(), segments.end(),
                [&](const TSegment* pSegment) { return pSegment->GetMeasure() == pMeasure; });
            TSegment* pSegment = it != segments.end() ? *it : nullptr;
            if (!pSegment) {
                pSegment = new TSegment(pData, pData->GetObjectId());
                pSegment->Attach(pMeasure);
            }
            kept.push_back(pSegment);
            if (pMeasure == pLast)
                break;
        }
    }
    const std::vector<TSegment*> old = segments;
    segments = kept;
    for (TSegment* pSegment : old) {
        if (std::find(kept.begin(), kept.end(), pSegment) != kept.end())
            continue;
        pSegment->ForgetData();
        if (CMeasure* pMeasure = pSegment->GetMeasure())
            pSegment->Detach(pMeasure, true, nullptr);
        else
            delete pSegment;
    }
}

} // namespace qm
