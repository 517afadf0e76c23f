// CChunk: the root of every notation symbol (a chunk), a score object that lives in a measure or
// inside another chunk. It adds a hidden flag, the indices of its layout records (drawn objects and
// staff placements, owned by the page layout's pools), the chunk record frame of a ZAV file and the
// virtual operations for layout, drawing, editing, palette tools and writing.
#pragma once

#include "score/model/inlinevector.h"
#include "score/model/scoreobject.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qm {

// The indexes of a chunk's layout records, in the order added. Nearly every chunk has one or two
// of each kind: two are kept in place, and only a longer list takes memory of its own.
class CLayoutIndexList : public CInlineVector<int, 2>
{
public:
    // Removes every occurrence, keeping the order of the rest; false when there was none.
    bool RemoveAll(int nIndex);
};

class CDrawnObject;
class CDrawnObjectPool;
class CEditTransaction;
class CChunkAnchorPool;
class CScorePainter;
class CZAVStaff;
class CZAVSystem;
class CZAVWriter;
struct TDragHandle;
struct TDragInfo;

class CChunk : public CScoreObject
{
public:
    CChunk(DWORD tag, DWORD id);
    // Gives every drawn object and placement back to its pool.
    ~CChunk() override;

    // Shapes the pending link ids.
    void Read(CZAVReader& reader) override;

    virtual bool IsHidden() const { return m_bHidden; }
    virtual void SetHidden(bool bHidden) { m_bHidden = bHidden; }
    // The object id (spanner segments answer their data's id).
    virtual DWORD GetId() const { return GetObjectId(); }

    virtual void AddPlacement(CChunkAnchorPool* pPool, int nIndex);
    // Removes every occurrence of the index; with bRelease also releases the entry and frees it.
    virtual void RemovePlacement(int nIndex, bool bRelease);
    virtual void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction);
    // Asked when one of the chunk's handles is dragged on a laid-out staff: true makes the drag
    // act on every chunk of that staff that answers true. The selection flag by default.
    virtual bool MovesAnchorGroup(int /*x*/, int /*y*/, CEditTransaction* /*pTransaction*/) const
    {
        return IsSelected();
    }
    // Appends the places where a drag of the chunk can start (none by default).
    virtual void GetHandles(std::vector<TDragHandle>& /*handles*/) const { }
    // Registers the chunk's placements on the laid-out staff of its drawn object.
    virtual void Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject);
    virtual void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) = 0;
    // False: a chunk that is not a measure chunk is deleted only by its container.
    virtual bool Delete(CEditTransaction* pTransaction);
    // When listed: removes all occurrences, clears the record's chunk and with bRelease frees it.
    virtual void RemoveDrawnObject(int nIndex, bool bRelease);
    // Empties the list without touching the pool.
    virtual void ClearDrawnObjects();
    virtual void AddDrawnObject(CDrawnObjectPool* pPool, int nIndex);
    // The laid-out pages reach the chunk's anchors and drawn objects by these names: the anchors
    // made for a drawn object, one recorded or removed, the drawn objects recorded, removed and
    // drawn; and whether a drag of the chunk measures x inside its own measure.
    void CreateAnchors(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject)
    {
        Layout(pool, indices, pDrawnObject);
    }
    void AddAnchor(CChunkAnchorPool* pPool, int nIndex) { AddPlacement(pPool, nIndex); }
    void RemoveAnchor(int nIndex, bool bRelease) { RemovePlacement(nIndex, bRelease); }
    void AddDrawObject(CDrawnObjectPool* pPool, int nIndex) { AddDrawnObject(pPool, nIndex); }
    void RemoveDrawObject(int nIndex, bool bRelease) { RemoveDrawnObject(nIndex, bRelease); }
    void DrawAllObjects(CScorePainter& painter, CZAVStaff* pActiveStaff, int nFlags, int nExtra)
    {
        DrawAll(painter, pActiveStaff, nFlags, nExtra);
    }
    bool IsMeasureAnchored() const { return DragsInOwnMeasure(); }
    virtual void SetVoice(CEditTransaction* pTransaction, int nVoice);
    virtual bool HasContent() const { return true; }
    virtual int GetVoice() const { return -1; }
    virtual CChunk* FindChild(DWORD id);
    // The edit operations' path lookup below a chunk.
    CChunk* FindSubChunk(DWORD id) { return FindChild(id); }
    virtual bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const;
    // The palette tool that makes the chunk, then four modifier tools, for the area flags of the
    // drawn object that was hit (a note's accidental, a stem's articulations above or below).
    virtual int GetToolId(int nAreaFlags) const = 0;
    virtual int GetToolId2(int /*nPaletteState*/) const { return 0; }
    virtual int GetToolId3(int /*nPaletteState*/) const { return 0; }
    virtual int GetToolId4(int /*nPaletteState*/) const { return 0; }
    virtual int GetToolId5(int /*nPaletteState*/) const { return 0; }
    virtual bool IsSimpleSymbol() const { return false; }
    virtual bool DragsInOwnMeasure() const { return false; }
    // The chunk record (frame, WriteBody, closed), then WriteTail.
    virtual void Write(CZAVWriter& writer, bool bMarkedOnly);
    // Complete records written after the chunk's own.
    virtual void WriteTail(CZAVWriter& writer, bool bMarkedOnly);
    // The rows of pending link ids every class level asks for (DescribeLinkRows), shaped in one
    // step.
    virtual void PrepareLinks();
    virtual bool IsAnySelected() const { return IsSelected(); }
    virtual bool IsLongChunkEnd() const { return false; }
    virtual void WriteBody(CZAVWriter& writer, bool bMarkedOnly);

    // The drawn object of the first index, null without one.
    CDrawnObject* GetDrawObject() const;
    // The first drawn object on the laid-out staff (any for a null staff), or null.
    CDrawnObject* FindDrawObject(CZAVStaff* pStaff) const;
    // The first drawn object on a laid-out staff of the line, or null.
    CDrawnObject* FindDrawObjectOnLine(const CZAVSystem* pLine) const;
    // Draws every drawn object with its staff current on the painter; flag 8 marks the highlighted
    // staff (every staff when null). The painter's staff is restored afterwards.
    void DrawAll(CScorePainter& painter, CZAVStaff* pHighlightStaff, int nFlags, int nExtra);
    void DrawOnStaff(
        CZAVStaff* pStaff, CScorePainter& painter, CZAVStaff* pHighlightStaff, int nFlags, int nExtra);

    // The owner id in row 0 of the pending link ids.
    void SetMeasureId(DWORD id);
    DWORD GetMeasureId() const { return GetLinkId(0, 0); }

    const CLayoutIndexList& GetDrawnObjectIndices() const { return m_drawnObjects; }
    const CLayoutIndexList& GetPlacementIndices() const { return m_placements; }

protected:
    // Exactly three rows; a class sizes the rows its record fills.
    virtual void DescribeLinkRows(TLinkRowShape& shape) const;

private:
    void DrawObjects(
        CZAVStaff* pOnlyStaff, CScorePainter& painter, CZAVStaff* pHighlightStaff, int nFlags, int nExtra);

    CLayoutIndexList m_drawnObjects;
    CLayoutIndexList m_placements;
    CDrawnObjectPool* m_pDrawnPool = nullptr;
    CChunkAnchorPool* m_pPlacementPool = nullptr;
    bool m_bHidden = false;
};

} // namespace qm
