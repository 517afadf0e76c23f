// CZAVStaff: one staff of the part inside a laid-out line: that staff's measure in each bar of the
// line, its vertical metrics and bounds, its group flags completed for hidden neighbours, and the
// lists of pool indexes the layout pass fills: drawn objects (sorted by area), wide objects, staff
// objects, anchors, velocity handles and tempo objects. It drives the drags that act on a group of
// anchors and on the selected notes.
#pragma once

#include "framework/core/rect.h"

#include <map>
#include <vector>

namespace qm {

class CChunk;
class CChunkAnchorPool;
class CDrawnObjectPool;
class CEditTransaction;
class CKeySignatureChunk;
class CMeasure;
class CScorePainter;
class CScoreSelection;
class CChunkAnchor;
class CDrawnObject;
class CStaff;
class CVerticalEventChunk;
class CZAVSystem;
class IPageDrawContext;
struct CZAVBarSlot;
struct TChunkAnchorKey;

class CZAVStaff
{
public:
    // The staff position codes of a five-line staff's bottom and top lines.
    static constexpr int BOTTOM_LINE_POSITION = 0x8000;
    static constexpr int TOP_LINE_POSITION = 0x8008;
    // The handle id of the anchor at the lyric baseline.
    static constexpr int LYRIC_BASELINE_HANDLE = 8;

    // A staff with no measures; the pools are the score's, shared by every laid-out staff. The
    // group flags are the staff's with bit 0x1 set.
    CZAVStaff(CStaff* pStaff, CZAVSystem* pLine, CDrawnObjectPool* pDrawnPool, CChunkAnchorPool* pAnchorPool,
        CDrawnObjectPool* pVelocityPool = nullptr, CDrawnObjectPool* pTempoPool = nullptr);
    // Gives every record still filed on the staff back to its pool.
    ~CZAVStaff();
    CZAVStaff(const CZAVStaff&) = delete;
    CZAVStaff& operator=(const CZAVStaff&) = delete;

    CStaff* GetStaff() const { return m_pStaff; }
    CZAVSystem* GetLine() const { return m_pLine; }
    CDrawnObjectPool* GetDrawnObjectPool() const { return m_pDrawnPool; }
    CChunkAnchorPool* GetAnchorPool() const { return m_pAnchorPool; }
    CDrawnObjectPool* GetVelocityPool() const { return m_pVelocityPool; }
    CDrawnObjectPool* GetTempoPool() const { return m_pTempoPool; }

    // --- Measures ----------------------------------------------------------------------------
    // Measures, left to right. The first one sets the line spacing (at least 1), the spaces above
    // and below and the top and bottom positions; every measure takes the spacing as its line
    // distance in force and widens the top and bottom positions.
    void AddMeasure(CMeasure* pMeasure);
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    int GetMeasureCount() const { return int(m_measures.size()); }
    // Null outside the range.
    CMeasure* GetMeasure(int nIndex) const;
    CMeasure* GetFirstMeasure() const { return m_measures.empty() ? nullptr : m_measures.front(); }
    CMeasure* GetLastMeasure() const { return m_measures.empty() ? nullptr : m_measures.back(); }
    // -1 when the measure is not on the staff.
    int IndexOfMeasure(const CMeasure* pMeasure) const;
    // The measure under x (page units; a boundary belongs to the measure that begins there) and
    // the offset into it. Before the first or past the last measure only with bClamp, measured
    // from that measure's left edge. The offset is written only when asked for.
    bool MeasureAtX(int x, CMeasure** ppMeasure, int* pOffset, bool bClamp) const;
    // x less the staff's left edge and the widths of the measures before the given one; false (and
    // the result untouched) when the measure is not on the staff.
    bool XInMeasure(const CMeasure* pMeasure, int x, int* pResult) const;

    // --- Metrics -----------------------------------------------------------------------------
    // A staff of three lines or fewer takes the positions of a five-line staff.
    void NormalizePositions();
    int GetLineSpacing() const { return m_nLineSpacing; }
    int GetSpaceAbove() const { return m_nSpaceAbove; }
    int GetSpaceBelow() const { return m_nSpaceBelow; }
    void SetSpaceAbove(int nSpace) { m_nSpaceAbove = nSpace; }
    void SetSpaceBelow(int nSpace) { m_nSpaceBelow = nSpace; }
    int GetTopPosition() const { return m_nTopPosition; }
    int GetBottomPosition() const { return m_nBottomPosition; }
    // (top position - bottom position) x line spacing / 2.
    int GetStaffHeight() const;
    // Left, top-line y, right and bottom-line y in page units as last drawn.
    const CRect& GetBounds() const { return m_bounds; }
    void SetBounds(const CRect& bounds) { m_bounds = bounds; }
    int GetLeft() const { return m_bounds.left; }
    int GetWidth() const { return m_bounds.right - m_bounds.left; }
    void SetHorizontalBounds(int nLeft, int nWidth)
    {
        m_bounds.left = nLeft;
        m_bounds.right = nLeft + nWidth;
    }
    // Room for the clef that measure i shows at the line start (0 without one).
    int GetClefWidth(int nMeasure) const;
    // Room for the key signature of measure i: every accidental in the line's first measure, the
    // cancelling naturals and new accidentals where a measure starts a new key, else 0.
    int GetKeyWidth(int nMeasure) const;
    // Room a key signature takes after another (null: at a line start): line spacing per
    // cancelling natural and new accidental plus half a spacing; 0 when nothing changes.
    static int KeySignatureWidth(
        const CKeySignatureChunk* pKey, const CKeySignatureChunk* pPrevious, int nSpacing);
    // The distance of augmentation dots from their symbol: the line spacing unless set.
    int GetDotUnit() const { return m_nDotUnit > 0 ? m_nDotUnit : m_nLineSpacing; }
    void SetDotUnit(int nUnit) { m_nDotUnit = nUnit; }

    // --- Staff ------------------------------------------------------------------------------
    bool IsOssia() const;
    int GetStaffIndex() const;
    // Index among the part's staves without ossia staves; -1 for an ossia staff.
    int GetDisplayIndex() const;
    // The shown staff begins with a tablature clef.
    bool IsTablature() const;
    int GetTablatureValue() const { return m_nTablatureValue; }
    void SetTablatureValue(int nValue) { m_nTablatureValue = nValue; }
    DWORD GetGroupFlags() const { return m_groupFlags; }
    // Completes the barline-break, bracket and brace ends for the part's staves hidden between
    // this staff and its laid-out neighbours (null at the ends of the line).
    void CompleteGroupFlags(const CZAVStaff* pPrevious, const CZAVStaff* pNext);
    // The value of the first ossia range holding x, 0 when none.
    int GetOssiaValueAt(int x) const;
    struct TOssiaRange
    {
        int nLeft;
        int nRight;
        int nValue;
    };
    const std::vector<TOssiaRange>& GetOssiaRanges() const { return m_ossiaRanges; }
    void AddOssiaRange(int nLeft, int nRight, int nValue)
    {
        m_ossiaRanges.push_back({ nLeft, nRight, nValue });
    }
    // The first measure's lyric baseline (a fine position).
    int GetLyricBaseline() const;
    bool HasLyrics() const;
    int GetMaxLyricLines() const;
    // The first vertical event of the first measure that has one, or null.
    CChunk* FindFirstVerticalEvent() const;
    // The next chunk with the tag after the given one, continuing in the following measures.
    CChunk* FindNextChunk(const CChunk* pAfter, DWORD tag) const;
    // Whether a measure of the staff holds the voice (0 to 3).
    bool HasVoice(int nVoice) const;

    // --- Drawn objects -----------------------------------------------------------------------
    // Files the record by its flags (staff object 0x10, wide object 0x20, else drawn object); the
    // record learns its staff; an index outside the pool is ignored.
    void AddDrawnObject(int nIndex);
    const std::vector<int>& GetDrawnObjects() const { return m_drawnObjects; }
    const std::vector<int>& GetWideObjects() const { return m_wideObjects; }
    const std::vector<int>& GetStaffObjects() const { return m_staffObjects; }
    // Pool index of the staff's drawn object whose chunk is the given one, -1 when none.
    int FindDrawnObjectIndex(const CChunk* pChunk) const;
    // Pool index of the staff object whose chunk is the given one, -1 when none.
    int FindStaffObject(const CChunk* pChunk) const;
    // Takes the index out of the list the flags select (the record is released elsewhere).
    void RemoveDrawnObjectIndex(int nIndex, unsigned nFlags);
    // Takes an overlay record's index out of the velocity and tempo lists.
    void RemoveOverlayIndex(int nIndex);
    // Releases the staff objects and, unless bKeepMain, the drawn and wide objects.
    void ClearDrawnObjects(bool bKeepMain);
    // Stable sort of the drawn-object list by clipped area, smallest first.
    void SortDrawnObjectsByArea();
    bool IsLaidOut() const { return m_bLaidOut; }
    void SetLaidOut(bool bLaidOut) { m_bLaidOut = bLaidOut; }
    // The layout pass over the line's bar slots: the measures lay out their barlines and chunks
    // (with bKeepObjects the drawn and wide objects stay as they are), the drawn objects are
    // sorted by area and filed on the staff, and an ossia staff keeps only what lies over its
    // ossia spanners.
    void LayoutMeasures(const std::vector<CZAVBarSlot>& barSlots, bool bKeepObjects);
    // Gives the velocity handles and tempo objects back to their pools.
    void ReleaseOverlays();

    // --- Playback overlays (zavstaffoverlays.cpp) ----------------------------------------------
    // Overlay y values are fine positions relative to the staff: velocity v at VELOCITY_BASE +
    // 44 v, a tempo change from -150 to +150 per mille across the same band.
    static constexpr int VELOCITY_BASE = 0x7FF900;
    static constexpr int VELOCITY_TOP = 0x800F00;
    static constexpr int VELOCITY_STEP = 44;
    // One handle per chord with notes: from (left - 4, bottom of the band) to (left, top), both
    // with the current-staff selector, the extra value left - 4.
    void BuildVelocityHandles();
    void ReleaseVelocityHandles();
    const std::vector<int>& GetVelocityHandles() const { return m_velocityHandles; }
    bool AreVelocityHandlesBuilt() const { return m_bVelocityBuilt; }
    // One object per tempo mark, tempo word and rubato mark of every staff of the line, sorted by
    // x (equal x: the newest first); the y is the tempo change's position in the band.
    void BuildTempoObjects();
    void ReleaseTempoObjects();
    const std::vector<int>& GetTempoObjects() const { return m_tempoObjects; }
    bool AreTempoObjectsBuilt() const { return m_bTempoBuilt; }
    // A step curve of the tempo along the line with a "BPM=%i" label at every metronome mark; it
    // goes on from the previous line's level (pPrevious: that line's first main staff, or null).
    void DrawTempoOverlay(
        CScorePainter& painter, const std::vector<CZAVBarSlot>& barSlots, CZAVStaff* pPrevious);
    // A marker per chord at its average velocity; chords at the default velocity under a hairpin
    // or crescendo text show the velocity interpolated along it.
    void DrawVelocityOverlay(CScorePainter& painter);
    // Entries of the map (drawn-object index -> overlay y) for the covered events drawn on this
    // staff, interpolated from start to end by their distance from the first event.
    void InterpolateHairpinVelocities(
        const std::vector<CVerticalEventChunk*>& events, int nStart, int nEnd, std::map<int, int>& overlayY);
    // Sets the chords whose handle lies between the two points to the velocity of the line
    // joining them (127 at most), through the transaction; true when a velocity changed.
    bool DragVelocities(CEditTransaction* pTransaction, int x1, int y1, int x2, int y2);

    // --- Anchors -----------------------------------------------------------------------------
    const std::vector<int>& GetAnchors() const { return m_anchors; }
    // Files anchor indexes (their records learn this staff).
    void AddAnchors(const std::vector<int>& indices);
    // Anew: the chunks of the drawn and wide objects create their anchors (not barlines on an
    // ossia staff), and with lyrics the first staff object's chunk one at the lyric baseline.
    void BuildAnchors();
    void RemoveAnchorIndex(int nIndex);
    // Releases every anchor and empties the list.
    void ReleaseAnchors();
    bool AreAnchorsBuilt() const { return m_bAnchorsBuilt; }
    // The anchor with the key, -1 when none.
    int FindAnchor(DWORD chunkId, int nKind, int nHandleId) const;
    // Moves by (dx, dy) every anchor of the staff with the handle id and kind whose chunk moves
    // with the group.
    void MoveAnchorGroup(CEditTransaction* pTransaction, int dx, int dy, int nHandleId, int nKind);

    // --- Drawing (zavpagedrawing.cpp) ---------------------------------------------------------
    // The staff lines of every measure (laying the staff out first when it is not), in the colour
    // of an active or a faded staff; with the current staff in anchor mode, the anchor links.
    void Draw(CScorePainter& painter, IPageDrawContext* pContext, const std::vector<CZAVBarSlot>& barSlots);
    // The drawn objects in list order (smallest first).
    void DrawObjects(CScorePainter& painter, IPageDrawContext* pContext, const CRect* pClip);
    // The lyric links of every vertical event to its neighbours in the staff-object list.
    void DrawLyrics(CScorePainter& painter);
    // The line's barlines; in their colours with a clip, black without.
    void DrawWideObjects(CScorePainter& painter, const CRect* pClip);
    void DrawAnchors(CScorePainter& painter);

    // --- Painter metrics and hit testing ------------------------------------------------------
    // Registers the staff in the painter's layout cache (nIndex: its index in the part).
    void PrepareMetrics(CScorePainter& painter, int nIndex);
    // Makes the staff current and sets the bounds from the cache: left at the cached x, right past
    // the measures, top and bottom at the top and bottom line in page units.
    void RefreshBounds(CScorePainter& painter);
    // The first drawn object, then wide object, whose rectangle holds (x, position) and that
    // accepts the tool; x in page units, the position a staff position code.
    bool FindObjectAt(
        int x, int nPosition, unsigned nMode, int nToolId, int nExtra, CDrawnObject** ppObject) const;
    // The first anchor drawn less than 4 device units away in x and in y.
    CChunkAnchor* FindAnchorAt(const CPoint& devicePoint) const;
    CChunkAnchor* FindAnchorByKey(const TChunkAnchorKey& key) const;
    // The first anchor with the kind and handle id, whatever its chunk. Not an overload of
    // FindAnchor: that name already answers an index for the full key, and a call with a chunk id
    // left out would silently pick the other meaning.
    CChunkAnchor* FindAnchorOfKind(int nKind, int nHandleId) const;
    // The selection's rectangle on this staff: x from the left bound, y as fine positions.
    bool SelectionRectOnStaff(const CScoreSelection& selection, CScorePainter& painter, CRect& rect) const;
    // Appends every measure whose five-line band overlaps the selection's rectangle.
    void SelectMeasuresInRect(CScoreSelection& selection, CScorePainter& painter) const;
    // Adds every drawn object that accepts the tool and overlaps the rectangle.
    void SelectObjectsInRect(
        CScoreSelection& selection, CScorePainter& painter, unsigned nMode, int nToolId, int nExtra) const;
    // Adds every drawn object that overlaps the rectangle, whatever tool it takes.
    void SelectAllObjectsInRect(CScoreSelection& selection, CScorePainter& painter) const;

    // --- Editing (zavlineediting.cpp) ----------------------------------------------------------
    // One group "Delete staff": the texts go to the next ordinary staff below in the line (the
    // nearest above for the last staff), its ossia staves and its measures are emptied and hidden,
    // clef and key going on in the measure after each; the first bar column reorders its voices.
    void DeleteFromLine(CEditTransaction* pTransaction);
    // Tempo marks, tempo words and texts of measure i go to the other staff's measure i (only when
    // both hold as many measures).
    void MoveTextsTo(CEditTransaction* pTransaction, CZAVStaff* pOther);
    // The value on every measure of the staff in the line, the other two distances kept.
    void SetSpaceAbove(CEditTransaction* pTransaction, int nValue);
    void SetSpaceBelow(CEditTransaction* pTransaction, int nValue);
    void SetLineSpacing(CEditTransaction* pTransaction, int nValue);
    // Lyric verses of every vertical event in the line: verse v and the ones after it move down
    // (v becomes empty), or the ones after v move up; empty when no event has a syllable in v.
    void InsertLyricVerse(CEditTransaction* pTransaction, int nVerse);
    void DeleteLyricVerse(CEditTransaction* pTransaction, int nVerse);
    bool IsLyricVerseEmpty(int nVerse) const;

    // Moves the selected notes of the staff's measures (every note of a selected stem, the
    // selected notes of the others) by the steps, and their staff reference one staff down for a
    // positive shift, up for a negative one.
    void ForwardToSelectedVoices(CEditTransaction* pTransaction, int nSteps, int nStaffShift);

private:
    void ReleaseDrawnList(std::vector<int>& list);
    static void ReleaseOverlayList(CDrawnObjectPool* pPool, std::vector<int>& list, const CZAVStaff* pOwner);
    void ReleaseDrawnObject(int nIndex);
    // Rebuilds the ossia ranges and releases the drawn objects outside them.
    void FilterOssiaObjects();
    bool WalkHidden(const CZAVStaff* pStop, bool bUp, DWORD flag) const;

    std::vector<CMeasure*> m_measures;
    std::vector<TOssiaRange> m_ossiaRanges;
    CDrawnObjectPool* m_pDrawnPool = nullptr;
    CChunkAnchorPool* m_pAnchorPool = nullptr;
    CDrawnObjectPool* m_pVelocityPool = nullptr;
    CDrawnObjectPool* m_pTempoPool = nullptr;
    CStaff* m_pStaff = nullptr;
    int m_nSpaceAbove = 0;
    int m_nSpaceBelow = 0;
    int m_nLineSpacing = 0;
    int m_nTopPosition = 0x8004;
    int m_nBottomPosition = 0x8004;
    CRect m_bounds { 0, 0, 1, 1 };
    CZAVSystem* m_pLine = nullptr;
    DWORD m_groupFlags = 1;
    std::vector<int> m_velocityHandles;
    std::vector<int> m_tempoObjects;
    bool m_bVelocityBuilt = false;
    bool m_bTempoBuilt = false;
    std::vector<int> m_drawnObjects;
    std::vector<int> m_wideObjects;
    std::vector<int> m_staffObjects;
    bool m_bLaidOut = false;
    bool m_bAnchorsBuilt = false;
    std::vector<int> m_anchors;
    int m_nDotUnit = 0;
    int m_nTablatureValue = 0;
};

} // namespace qm
