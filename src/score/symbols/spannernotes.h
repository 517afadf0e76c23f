// CSpannerNotes: the start and end notes of a spanner bound to two notes (tie, glissando). The notes
// are held directly and each note holds the spanner back (as its outgoing link at the start, its
// incoming link at the end); a note being destroyed tells its spanners, so nothing dangles. While a
// file is read the ids wait in the data's row 2. Also the segment rebuilding such spanners share.
#pragma once

#include "framework/core/wintypes.h"
#include "score/model/measure.h"
#include "score/model/staff.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qm {

class CEditTransaction;
class CLongChunk;
class CLongChunkData;
class CNoteChunk;
class CPasteAssociationsMap;
class CScoreObject;
class CZAVReader;
class CZAVWriter;

class CSpannerNotes
{
public:
    enum Index { START = 0, END = 1 };

    // The owner: the notes record it as their tie or glissando.
    explicit CSpannerNotes(CLongChunkData* pOwner)
        : m_pOwner(pOwner)
    {
    }
    CSpannerNotes(const CSpannerNotes&) = delete;
    CSpannerNotes& operator=(const CSpannerNotes&) = delete;
    // Both notes forget the owner.
    ~CSpannerNotes();

    // The two ids into the data's row 2 (shaped by the caller).
    void Read(CZAVReader& reader, CLongChunkData& data);
    // The ids of the notes held (0 for a missing one).
    void Write(CZAVWriter& writer) const;
    // A note row 2 names becomes that end (links only); false for any other object.
    bool Attach(CScoreObject* pObject, const CLongChunkData& data);

    // The note's id, else the id still waiting in row 2.
    DWORD GetId(int nIndex) const;
    CNoteChunk* Get(int nIndex) const;
    // The end when a start exists, else the start; false for a note bound already.
    bool Add(CNoteChunk* pNote);
    // Clears whichever end the note is; false when it is neither.
    bool Remove(const CNoteChunk* pNote);
    // Sets one end directly: the note it held forgets the owner, the new note takes it (leaving a
    // spanner of the same kind it had on that side). A note at the other end is refused.
    bool Set(int nIndex, CNoteChunk* pNote);
    // The owner's side of a link the note is dropping (the note cleans its own side).
    void Forget(const CNoteChunk* pNote);

    // The measure of the note's stem.
    static CMeasure* MeasureOf(const CNoteChunk* pNote);
    // The x of the note's stem (its vertical event's) in its measure.
    static int XOf(const CNoteChunk* pNote);

private:
    // Tells the note it is (or no longer is) an end of the owner.
    void LinkNote(CNoteChunk* pNote, int nIndex, bool bLinked);

    CLongChunkData* m_pOwner;
    std::array<CNoteChunk*, 2> m_notes {};
};

// The segment forgets its data before it goes (segments of the ended kinds are held as CLongChunk).
template <class TSegment> void ForgetSpannerSegmentData(TSegment* pSegment)
{
    pSegment->ForgetData();
}
void ForgetSpannerSegmentData(CLongChunk* pSegment);

// One segment per measure from the first measure to the last along their staff, reusing the
// segments of the list and making the missing ones with make(measure) (attached to it); leftovers
// are taken out of their measures and destroyed. Nothing when the measures are missing or on
// different staves. TSegment has ForgetData().
template <class TSegment, class FMake>
void RebuildSpannerSegments(std::vector<TSegment*>& segments, CMeasure* pFirst, CMeasure* pLast, FMake make)
{
    CStaff* pStaff = pFirst ? pFirst->GetStaff() : nullptr;
    const bool bWalk = pStaff && pLast && pLast->GetStaff() == pStaff
        && pStaff->IndexOfMeasure(pFirst) <= pStaff->IndexOfMeasure(pLast);
    // Segments that are already those of the walk, in its order, are what the rebuild would keep.
    std::size_t nKept = 0;
    bool bKept = true;
    for (CMeasure* pMeasure = bWalk ? pFirst : nullptr; pMeasure;
         pMeasure = pStaff->GetNextMeasure(pMeasure)) {
        if (nKept == segments.size() || segments[nKept]->GetMeasure() != pMeasure) {
            bKept = false;
            break;
        }
        ++nKept;
        if (pMeasure == pLast)
            break;
    }
    if (bKept && nKept == segments.size())
        return;
    std::vector<TSegment*> kept;
    for (CMeasure* pMeasure = bWalk ? pFirst : nullptr; pMeasure;
         pMeasure = pStaff->GetNextMeasure(pMeasure)) {
        const auto it = std::find_if(segments.begin(), segments.end(),
            [&](const TSegment* pSegment) { return pSegment->GetMeasure() == pMeasure; });
        TSegment* pSegment = it != segments.end() ? *it : nullptr;
        if (!pSegment) {
            pSegment = make(pMeasure);
            pSegment->Attach(pMeasure);
        }
        kept.push_back(pSegment);
        if (pMeasure == pLast)
            break;
    }
    std::vector<TSegment*> old;
    old.swap(segments);
    segments.swap(kept);
    for (TSegment* pSegment : old) {
        if (std::find(segments.begin(), segments.end(), pSegment) != segments.end())
            continue;
        ForgetSpannerSegmentData(pSegment);
        if (CMeasure* pMeasure = pSegment->GetMeasure())
            pSegment->Detach(pMeasure, true, nullptr);
        else
            delete pSegment;
    }
}

// The same for a kind whose segments are made from (data, id).
template <class TSegment, class TData>
void RebuildNoteSpannerSegments(
    TData* pData, std::vector<TSegment*>& segments, CMeasure* pFirst, CMeasure* pLast)
{
    RebuildSpannerSegments(segments, pFirst, pLast,
        [pData](CMeasure* /*pMeasure*/) { return new TSegment(pData, pData->GetObjectId()); });
}

// Sets each segment's extent to the (from, to) pair extent(segment) gives and the lengths of the
// spanner before and after it; answers the total length.
template <class TSegment, class FExtent>
int LayoutSpannerSegmentExtents(const std::vector<TSegment*>& segments, FExtent extent)
{
    std::vector<int> lengths;
    for (TSegment* pSegment : segments) {
        const std::pair<int, int> fromTo = extent(pSegment);
        pSegment->SetExtent(fromTo.first, fromTo.second);
        lengths.push_back(fromTo.second - fromTo.first);
    }
    int nTotal = 0;
    for (int n : lengths)
        nTotal += n;
    int nBefore = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        segments[i]->SetLengths(nBefore, nTotal - nBefore - lengths[i]);
        nBefore += lengths[i];
    }
    return nTotal;
}

// Fills the extents of the segments from the start note's x in the first measure to the end
// note's x in the last (whole content widths between) and the lengths before and after each;
// answers the total length.
template <class TSegment>
int LayoutNoteSpannerExtents(
    const std::vector<TSegment*>& segments, const CNoteChunk* pStart, const CNoteChunk* pEnd)
{
    return LayoutSpannerSegmentExtents(segments, [&](TSegment* pSegment) {
        const CMeasure* pMeasure = pSegment->GetMeasure();
        const int nFrom
            = pSegment == segments.front() ? CSpannerNotes::XOf(pStart) : pMeasure->GetContentStart();
        const int nTo = pSegment == segments.back()
            ? CSpannerNotes::XOf(pEnd)
            : pMeasure->GetContentStart() + pMeasure->GetContentWidth();
        return std::make_pair(nFrom, nTo);
    });
}

// A copy of a spanner bound to two members (notes, or the stems of a tremolo), pasted onto the
// staff: a new data of its tag bound to the pasted counterparts of the members (one without a
// counterpart is skipped). The copy, or null.
CLongChunkData* PasteNoteSpannerCopy(const CLongChunkData& data, CStaff* pStaff,
    CEditTransaction* pTransaction, const CPasteAssociationsMap& pasteMap, DWORD startNoteId,
    DWORD endNoteId);

// After an edit moved the notes: a spanner whose notes now lie on different staves is deleted,
// one whose notes both moved to another staff follows them there.
void RecreateNoteSpanner(
    CLongChunkData& data, const CNoteChunk* pStart, const CNoteChunk* pEnd, CEditTransaction* pTransaction);
// The same for the measures of the first and last member.
void RecreateMemberSpanner(
    CLongChunkData& data, const CMeasure* pFirst, const CMeasure* pLast, CEditTransaction* pTransaction);

} // namespace qm
