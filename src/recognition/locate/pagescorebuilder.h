// The page score builder turns what recognition located on a page into chunks of the page's
// score, through cursors over the page's systems and staves. One builder is the page job of one
// page of a recognition run: it owns the page's score (with its one part), an edit transaction on
// it that records nothing, the page's system list and the page's statistics. Geometry comes in
// page pixels and is converted here: lengths into page units (9144 per inch), rows into staff
// positions (0x800400 the middle line, 512 a line space) and columns into positions inside
// measures (0 .. 32768 of the content after the measure's header). The makers live in one file
// per kind: systems and bars, measure symbols, spanners, and stems with notes, rests and curves.
// Some operations are virtual so that tests can record them.
#pragma once

#include "framework/core/rect.h"
#include "layout/pagetemplate.h"
#include "recognition/locate/pagesystems.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qm {

class CAccelerandoChunkData;
class CAll8ChunkData;
class CArpeggioChunk;
class CBarlineChunk;
class CBeamChunkData;
class CCrescendoChunkData;
class CDynaSymbolChunk;
class CEditTransaction;
class CHairpinChunkData;
class CJumpChunk;
class CLongChunkData;
class CLongChunkEnd;
class CLongPedalChunkData;
class CMeasure;
class CMeasureChunk;
class CNoteChunk;
class CPart;
class CPedalChunk;
class CRecogItem;
class CRestChunk;
class CScore;
class CStemChunk;
class CSystem;
class CTempoSymbolChunk;
class CTimeSignatureChunk;
class CTrillChunkData;
class CTupletChunkData;
class CVerticalEventChunk;
class CArcheInfo;
struct TStaffParamTable;
struct TStaffTrace;

// The part-linking setting (hidden int 524): true when new staves go to the bottom of a part.
bool ReadPartLinkingSetting();
// The tuplet setting (hidden bool 533): only tuplets of 3 are made.
bool ReadTripletsOnlySetting();

// Page units of a pixel length at the resolution, truncated toward zero.
int PixelsToUnits(int nPixels, int nDpi);

class CPageScoreBuilder
{
public:
    // A builder over the page score (null: none, for tests of single operations) with the run's
    // data word; the edit transaction's one group stays open for the builder's life.
    explicit CPageScoreBuilder(CScore* pScore = nullptr, std::intptr_t nData = 0);
    virtual ~CPageScoreBuilder();
    CPageScoreBuilder(const CPageScoreBuilder&) = delete;
    CPageScoreBuilder& operator=(const CPageScoreBuilder&) = delete;

    // ---- Stems, note heads, rests, ties and slurs ----
    // A vertical event with a stem at x (pixels) of the cursor's staff, one unit left of x when
    // bUp is set and one right otherwise; it becomes the current stem and joins the beam. Null
    // when no measure lies there.
    virtual CStemChunk* AddStem(
        int nCursor, int x, int nDurationCode, int nDots, bool bUp, CBeamChunkData* pBeam);
    // A note head on the current stem with the pitch word nStep + 32640; the kind's sign chooses
    // the staff it is written on (< 0 above, 0 own, > 0 below). Null without a current stem.
    virtual CNoteChunk* AddNoteHead(int nStep, BYTE nAccidental, int nKind, const CRect& rect);
    // The stem's length from the rectangle's height on the cursor's staff, then its heads'
    // arrangement.
    virtual void SetStemLength(int nCursor, CStemChunk* pStem, bool bUp, const CRect& rect);
    // A located stem's hand-over in the stem's own terms: each head, then the stem closed.
    CNoteChunk* AddNote(int nStep, BYTE nAccidental, int nKind, const CRect& rect)
    {
        return AddNoteHead(nStep, nAccidental, nKind, rect);
    }
    void FinishStem(int nCursor, CStemChunk* pStem, bool bUp, const CRect& rect)
    {
        SetStemLength(nCursor, pStem, bUp, rect);
    }
    virtual CStemChunk* AddGraceNote(int nCursor, int x, int nStep);
    virtual CRestChunk* AddRest(int nCursor, int x, int nDurationCode, int nDots, const CRect& rect);
    // A tie (tool id 16414) when the arc joins two equal notes or runs into or out of its line,
    // else a slur (16436) when allowed; false when neither was made.
    virtual bool AddTieOrSlur(int nCursor, const CArcheInfo& arc, bool bSlurAllowed, int& nToolId,
        const std::vector<const CArcheInfo*>& others);
    // An arc's transfer: a tie where the builder can make one, else a slur where allowed.
    bool AddArc(int nCursor, const CArcheInfo& arc, bool bSlurAllowed, int& nToolId,
        const std::vector<const CArcheInfo*>& others)
    {
        return AddTieOrSlur(nCursor, arc, bSlurAllowed, nToolId, others);
    }
    bool AddTie(int nCursor, const CArcheInfo& arc, const std::vector<const CArcheInfo*>& others);
    void AddSlur(int nCursor, const CArcheInfo& arc);
    CStemChunk* GetCurrentStem() const { return m_pCurrentStem; }

    // ---- Measure symbols (rectangles in page pixels) ----
    // nClef: the clef type, bit 0x80 a change inside the measure.
    virtual void AddClef(int nCursor, const CRect& rect, int nClef);
    virtual void AddKeySignature(int nCursor, const CRect& rect, int nKind, int nCount);
    virtual CTimeSignatureChunk* AddTimeSignature(int nCursor, const CRect& rect, int a, int b);
    CDynaSymbolChunk* AddDynamic(int nCursor, const CRect& rect, int nKind);
    CPedalChunk* AddPedal(int nCursor, const CRect& rect, int nKind);
    CTempoSymbolChunk* AddTempo(int nCursor, const CRect& rect, int nKind);
    virtual CJumpChunk* AddJump(int nCursor, const CRect& rect, int nKind);
    CArpeggioChunk* AddArpeggio(
        int nCursor, CVerticalEventChunk* pEvent, const CRect& rect, CArpeggioChunk* pPartner);

    // ---- Spanners (rectangles in page pixels) ----
    CAccelerandoChunkData* AddAccelerando(int nCursor, const CRect& rect, int nKind);
    virtual CAll8ChunkData* AddOctaveLine(int nCursor, const CRect& rect);
    CCrescendoChunkData* AddCrescendo(int nCursor, const CRect& rect, int nKind);
    // The rectangle's left edge moves left by a sixteenth of the staff's height first.
    virtual CHairpinChunkData* AddHairpin(int nCursor, CRect& rect, bool bOpening);
    virtual CTrillChunkData* AddTrill(int nCursor, const CRect& rect);
    virtual CLongPedalChunkData* AddLongPedal(
        int nCursor, const CRect& rect, const std::vector<int>& changes);
    virtual CTupletChunkData* AddTuplet(int nCursor, const CRect& rect, int nNumber);
    virtual CBeamChunkData* AddBeam(int nCursor, int yStart, int yEnd);

    // ---- Cursors ----
    void ResetCursor(int c);
    void ResetStaffCursor(int c);
    // n = 0 the first system, 32767 the next one, else system n; false (cursor cleared) outside.
    bool SetSystemCursor(int c, int n);
    // n = 0 the first staff, 32767 the next, -1 the previous, else staff n of the cursor's system.
    bool SetStaffCursor(int c, int n);
    // Puts cursor c on the staff with the page-wide number n: false, cursor kept, beyond the last.
    virtual bool SetCursorToStaff(int c, int n);
    bool SetCursorToStaffNearestY(int c, int y);
    bool SetCursorToStaffBelowY(int c, int y);
    void CopyCursor(int nSource, int nTarget);
    void PushCursors();
    void PopCursors();
    TPageSystem* GetCursorSystem(int c) const;
    TPageStaff* GetCursorStaff(int c) const;
    virtual int GetCursorStaffCount(int c) const;

    // ---- Look-ups (offsets in page units) ----
    // The bar column of the cursor's line holding x (units, from the line's left edge) and the
    // offset of x in it: negative before the first column, beyond the width after the last.
    CSystem* FindBarColumnAt(int c, int x, int& nOffset) const;
    // The measure of the cursor's staff at x (units, from the page's left edge).
    CMeasure* FindMeasureAt(int c, int x, int& nOffset) const;
    // The cursor's staff's measure in the column: the visible measure counted by the staff index.
    CMeasure* GetCursorMeasure(int c, const CSystem* pColumn) const;
    std::vector<CVerticalEventChunk*> CollectVerticalEvents(int c) const;
    // The offset (units from the column's left edge) as a position in the measure's content.
    int MeasurePosition(const CMeasure* pMeasure, int nOffset) const;
    int ToUnits(int nPixels) const { return PixelsToUnits(nPixels, m_nDpi); }
    // x (pixels) as units from the left edge of the cursor's line.
    int XInLine(int c, int x) const;
    // The header inset of a measure (units): where its content starts.
    int GetHeaderInset(const CMeasure* pMeasure) const;
    int GetSavedHeaderInset(const CMeasure* pMeasure) const;

    // The page's systems and the number of staves of each (none until they are built).
    virtual int GetSystemCount() const;
    virtual int GetSystemStaffCount(int nSystem) const;

    // A location manager of the kind (ELocMgrKind) hands its items over for the part; the items'
    // chunks come with symbol location.
    virtual void TransferLocated(int /*nKind*/, int /*nPart*/) { }

    // ---- The page job's life ----
    // States of the builder.
    enum : int { STATE_NONE = 0, STATE_PART = 1, STATE_PAGE = 2, STATE_SYSTEMS = 3 };
    // Page statistics: systems, pages, the most staves in one system with its count and page, the
    // fewest with its count and page.
    enum : int {
        STAT_SYSTEMS = 0,
        STAT_PAGES,
        STAT_MOST,
        STAT_MOST_COUNT,
        STAT_MOST_PAGE,
        STAT_FEWEST,
        STAT_FEWEST_COUNT,
        STAT_FEWEST_PAGE,
        STAT_COUNT
    };
    static constexpr int kNoFewest = 2147483647;
    // The flag of a staff position stored in a chunk: on the chunk's own staff.
    static constexpr int kOwnStaff = 0x8000000;

    // A new part of the page score with the next id; its page index starts again.
    CPart* NewPart();
    // Begins a page of the current part: an empty system list; the item's file and page recorded
    // as the part's page image in the slot of the page's image index (nothing without an item).
    void BeginPage(const CRecogItem* pItem, int nPage, const CPageTemplate& pageTemplate, int nDpi);
    // The page's systems and staves from the staff table, into the page's system list and the part.
    void BuildSystems(const TStaffParamTable& table);
    // The vertical spaces of the page's staves from their boxes.
    void LayoutSystems();
    // Gives every page staff the number of the trace it was made from; an ossia trace becomes an
    // ossia staff over the staff under it first.
    void NumberStaves(const TStaffParamTable& table);
    // The recognition run's step that tells the job which of its staves are inserted staves.
    void MapInsertedStaves(const TStaffParamTable& table) { NumberStaves(table); }
    void AddOssia(const TStaffTrace& trace, int nNumber, int c);
    // The margins from the page's systems; frees the system list and records the page's template
    // with the part; one more page.
    void FinishPage();
    // The page is done: no current part, state none.
    void Clear();
    // The recognition run's end of a page's part.
    void EndPart() { Clear(); }

    // ---- Bars ----
    // The barline at x (pixels from the line's left edge): a column's own start or end barline
    // when x lies near it, else the one made by splitting the column there. nTolerance (pixels,
    // -1 none) widens the end of a line's last column.
    virtual CBarlineChunk* AddBarline(int c, int x, int nTolerance);
    bool IsLastColumnOfLine(const CSystem* pColumn) const;
    virtual void AddMultiMeasureRest(int c, CRect& rect, int nCount);
    virtual void AddMeasureRepeat(int c, const CRect& rect, bool bOnlyIfEmpty);
    void AddEnding(int c, CRect& rect, bool bMarkLeft, bool bMarkRight, int nMask);
    const std::vector<CSystem*>& GetSystemLines() const { return m_strips; }

    CScore* GetScore() const { return m_pScore; }
    CPart* GetPart() const { return m_pPart; }
    CEditTransaction* GetEditTransaction() const { return m_pEdit.get(); }
    std::intptr_t GetData() const { return m_nData; }
    int GetState() const { return m_nState; }
    int GetPageCounter() const { return m_nPage; }
    int GetPartPage() const { return m_nPartPage; }
    int GetDpi() const { return m_nDpi; }
    const CPageTemplate& GetPageTemplate() const { return m_template; }
    const TPageSystemList* GetPageSystems() const { return m_pSystems.get(); }
    TPageSystemList* GetPageSystems() { return m_pSystems.get(); }
    int GetCursorSystemIndex(int c) const { return m_cursors[c & 3]; }
    int GetCursorStaffIndex(int c) const { return m_cursors[4 + (c & 3)]; }
    bool IsNewPart() const { return m_bNewPart; }
    void SetNewPart(bool bNewPart) { m_bNewPart = bNewPart; }
    int GetStat(int i) const { return m_stats[i]; }
    // The number (from 1) of the job's first page in the whole run; 0 when not set.
    int GetRunPage() const { return m_nRunPage; }
    void SetRunPage(int nRunPage) { m_nRunPage = nRunPage; }
    // Where a part's new staves go (the part-linking setting, read once per run by the job list):
    // at the bottom (the systems' staves are the part's top staves) or at the top.
    void SetStavesAtBottom(bool bAtBottom) { m_bStavesAtBottom = bAtBottom; }
    // The palette mode the makers follow while a page's curves are handed over: bit 0x10 set and
    // the bits of 0x30BF58 clear during the hand-over, 0 otherwise. Never the program's palette.
    void SetCurveTransferMode(DWORD nMode) { m_nCurveTransferMode = nMode; }
    DWORD GetCurveTransferMode() const { return m_nCurveTransferMode; }
    // The statistics of a system of nStaves staves built on the job's current page.
    void CountSystem(int nStaves);

    void UpdateMeasureVisibility(CSystem* pSystem, int nStaves);

private:
    struct TInset
    {
        int nInset = 0;
        int nSaved = -1;
    };
    struct TAnchoredPlace
    {
        CMeasure* pStart = nullptr;
        CMeasure* pEnd = nullptr;
        int nStart = 0;
        int nEnd = 0;
    };

    int BuildSystem(const TStaffParamTable& table, int nFirst);
    DWORD NextId();
    // The staff position of row y on the cursor's staff; the middle line without a staff.
    int StaffPosition(int c, int y) const;
    int StaffHeight(int c) const;
    // The first column of the line after the one starting with pFirst; null after the last line.
    CSystem* NextLineStart(const CSystem* pFirst) const;
    bool IsLineStart(const CSystem* pColumn) const;
    void RaiseHeaderInset(const CMeasure* pMeasure, int nInset);
    // Each measure of the column with a saved header inset takes it back.
    void RestoreHeaderInsets(const CSystem* pColumn);
    // The measures at the rectangle's two edges (converted to units) with their positions.
    bool FindSpannerPlace(int c, const CRect& rect, TAnchoredPlace& place) const;
    // Binds the data to the start measure's staff and anchors it at both places; false (data
    // deleted) when it cannot be anchored.
    // pszKind: the three letters of the anchors' tags.
    bool AnchorSpanner(
        CLongChunkData* pData, const char* pszKind, const TAnchoredPlace& place, DWORD startId, DWORD endId);
    // The measure of the cursor's staff at x (pixels, in the line) and the offset there.
    CMeasure* MeasureAtPixel(int c, int x, int& nOffset) const;
    // Positions the chunk at the offset and attaches it to the measure.
    void PlaceInMeasure(CMeasureChunk* pChunk, CMeasure* pMeasure, int nOffset);
    bool MakeTie(CNoteChunk* pStart, CNoteChunk* pEnd, CMeasure* pMeasure, bool bDown);

    CScore* m_pScore;
    CPart* m_pPart = nullptr;
    DWORD* m_pIdCounter = nullptr;
    std::unique_ptr<CEditTransaction> m_pEdit;
    std::intptr_t m_nData;
    DWORD m_nCurveTransferMode = 0;
    int m_nPage = -1;
    CPageTemplate m_template;
    int m_nDpi = 300;
    int m_nPartPage = -1;
    std::vector<CSystem*> m_strips; // the first bar column of each system of the page
    std::unique_ptr<TPageSystemList> m_pSystems;
    int m_cursors[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
    int m_nState = STATE_NONE;
    bool m_bNewPart = true;
    bool m_bStavesAtBottom = false;
    int m_nRunPage = 0;
    int m_stats[STAT_COUNT] = { 0, 0, 0, 0, 0, kNoFewest, 0, 0 };
    std::vector<std::array<int, 8>> m_cursorStack;
    CStemChunk* m_pCurrentStem = nullptr;
    // Header insets of the measures that took clefs and signatures (none: 0, saved -1).
    std::unordered_map<const CMeasure*, TInset> m_insets;
};

} // namespace qm
