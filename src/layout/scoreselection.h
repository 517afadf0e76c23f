// CScoreSelection: what the user selected in the score view with a click or a rubber band: drawn
// objects, the chunks behind them that the current tool may act on, and whole measures (cells of
// staff x bar column, entries may be empty). The set only stores, compares, marks and redraws its
// members; finding what lies inside a rectangle is the laid-out pages' work. The set owns its lists,
// not the members.
//
// Beside it, four functions over a run of chunks in score order (selected notes or stems) tell
// whether the run shares one beam and whether it covers that beam exactly.
#pragma once

#include "framework/core/rect.h"

#include <memory>
#include <vector>

namespace qm {

class CBeamChunkData;
class CChunk;
class CDrawnObject;
class CMeasure;
class CSelectionRect;
class CSystemManager;

// What the selection needs of the view that shows it.
class IScoreSelectionView
{
public:
    virtual ~IScoreSelectionView() = default;
    virtual void DrawObjectSelection(CDrawnObject* pObject, bool bSelected) = 0;
    virtual void DrawMeasureSelection(CMeasure* pMeasure, bool bSelected) = 0;
};

class CScoreSelection
{
public:
    CScoreSelection() = default;
    // A copy shares its members with the original.
    CScoreSelection(const CScoreSelection&) = default;
    CScoreSelection& operator=(const CScoreSelection&) = default;
    // The kind, the three lists (sharing their members), the rubber band and its corners.
    void CopyFrom(const CScoreSelection& other) { *this = other; }

    int GetTag() const { return m_nTag; }
    void SetTag(int nTag) { m_nTag = nTag; }

    void AddObject(CDrawnObject* pObject) { m_objects.push_back(pObject); }
    void ClearObjects() { m_objects.clear(); }
    const std::vector<CDrawnObject*>& GetObjects() const { return m_objects; }
    void AddChunk(CChunk* pChunk) { m_chunks.push_back(pChunk); }
    void ClearChunks() { m_chunks.clear(); }
    const std::vector<CChunk*>& GetChunks() const { return m_chunks; }
    // Null entries stand for cells without a measure.
    void AddMeasure(CMeasure* pMeasure) { m_measures.push_back(pMeasure); }
    void ClearMeasures() { m_measures.clear(); }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }

    // Anew: the chunk of every object that accepts the palette's selected tool (mode masked with
    // the editing modes), in object order (the score view's FilterByTool). Takes the palette's
    // mode word and tool rather than the palette manager, which lives in the view layer above.
    void CollectChunks(unsigned nMode, int nSelectedTool);
    // The voice all chunks share; -2 without chunks, -1 as soon as two differ.
    int GetCommonVoice() const;
    bool IsEmpty() const { return m_objects.empty() && m_chunks.empty() && m_measures.empty(); }
    // Selects every chunk and marks every measure as selected as a whole.
    void MarkSelected();
    // Lets the view draw every object, then every measure, selected or normal.
    void Highlight(IScoreSelectionView& view, bool bOn) const;
    // The measures become the full block the earlier entries span: staves from the smallest to
    // the largest staff index, each with the bar columns from the smallest to the largest, row by
    // row; a cell outside a staff's measures is an empty entry.
    void FillMeasureRange(const CSystemManager& systems);

    // The rubber band (not owned), with its corners as they are now: each a page x and a device y.
    void AttachRectangle(const CSelectionRect* pRect);
    const CSelectionRect* GetRectangle() const { return m_pRect; }
    // Normalised corners of the attached rectangle.
    CRect GetRectangleCorners() const;

    // The objects and measures of this set that the other does not hold, in this set's order;
    // no chunks, no rectangle, tag 0.
    std::unique_ptr<CScoreSelection> Difference(const CScoreSelection& other) const;

private:
    int m_nTag = 0;
    std::vector<CDrawnObject*> m_objects;
    std::vector<CChunk*> m_chunks;
    std::vector<CMeasure*> m_measures;
    const CSelectionRect* m_pRect = nullptr;
    int m_nStartX = 0;
    int m_nStartY = 0;
    int m_nEndX = 0;
    int m_nEndY = 0;
};

// The voice all the chunks share; -2 without chunks, -1 as soon as two differ. The selection's
// common voice, also over a part of its chunks.
template <class TChunk> int CommonVoiceOfChunks(const std::vector<TChunk*>& chunks)
{
    if (chunks.empty())
        return -2;
    const int nVoice = chunks.front()->GetVoice();
    for (const TChunk* pChunk : chunks)
        if (pChunk->GetVoice() != nVoice)
            return -1;
    return nVoice;
}

// --- Runs of chunks ----------------------------------------------------------------------------
// The beam a chunk belongs to (a note's stem or a stem itself); null for anything else.
CBeamChunkData* SpannerOfChunk(const CChunk* pChunk);
// Some chunk of [nStart, nEnd) has a beam.
bool AnySpanner(const std::vector<CChunk*>& run, int nStart, int nEnd);
// The beam's stems in order.
std::vector<CChunk*> CollectSpannerAnchors(const CBeamChunkData* pSpanner);
// The beam the chunks from nFirst to nCount - 1 share; null when two neighbours differ or fewer
// than two chunks are given.
CBeamChunkData* GetCommonSpanner(const std::vector<CChunk*>& run, int nFirst, int nCount);
// The chunks from nIndex to nCount - 1 share a beam that begins at the first and ends at the last.
bool IsWholeSpanner(const std::vector<CChunk*>& run, int nIndex, int nCount);

} // namespace qm
