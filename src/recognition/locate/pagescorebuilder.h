// The page score builder turns what recognition located on a page into chunks of the page's
// score, through cursors over the page's systems and staves. One builder is the page job of one
// page of a recognition run: it owns the page's score (with its one part), an edit transaction on
// it that records nothing, the page's system list and the page's statistics. Until the page's
// measures take symbols no measure position exists, so no stem is made. The operations are
// virtual so that tests can record them.
#pragma once

#include "framework/core/rect.h"
#include "layout/pagetemplate.h"
#include "recognition/locate/pagesystems.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

class CBeamChunkData;
class CEditTransaction;
class CNoteChunk;
class CPart;
class CRecogItem;
class CScore;
class CStemChunk;
class CSystem;
struct TStaffParamTable;

// The part-linking setting (hidden int 524): true when new staves go to the bottom of a part.
bool ReadPartLinkingSetting();

class CPageScoreBuilder
{
public:
    // A builder over the page score (null: none, for tests of single operations) with the run's
    // data word; the edit transaction's one group stays open for the builder's life.
    explicit CPageScoreBuilder(CScore* pScore = nullptr, std::intptr_t nData = 0);
    virtual ~CPageScoreBuilder();
    CPageScoreBuilder(const CPageScoreBuilder&) = delete;
    CPageScoreBuilder& operator=(const CPageScoreBuilder&) = delete;

    // A stem chunk at column x of the cursor's staff; null when no measure position exists.
    virtual CStemChunk* AddStem(
        int nCursor, int x, int nDurationCode, int nDots, bool bUp, CBeamChunkData* pBeam);
    // A note head on the stem made last, at the staff position code.
    virtual CNoteChunk* AddNoteHead(int nPosition, BYTE nAccidental, int nKind, const CRect& rect);
    // The stem's length from its rectangle.
    virtual void SetStemLength(int nCursor, CStemChunk* pStem, bool bUp, const CRect& rect);

    // The page's systems and the number of staves of each (none until they are built).
    virtual int GetSystemCount() const;
    virtual int GetSystemStaffCount(int nSystem) const;

    // A location manager of the kind (ELocMgrKind) hands its items over for the part; the items'
    // chunks come with symbol location.
    virtual void TransferLocated(int /*nKind*/, int /*nPart*/) { }
    // Puts cursor c on the staff with the page-wide number n: false beyond the last staff.
    virtual bool SetCursorToStaff(int c, int n);
    // An octave line of the cursor's staff over the rectangle in page pixels; made with the
    // score's octave-line chunks, none until then.
    virtual void AddOctaveLine(int /*nCursor*/, const CRect& /*rect*/) { }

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

    // A new part of the page score with the next id; its page index starts again.
    CPart* NewPart();
    // Begins a page of the current part: an empty system list; the item's file and page recorded
    // as the part's page source (nothing without an item).
    void BeginPage(const CRecogItem* pItem, int nPage, const CPageTemplate& pageTemplate, int nDpi);
    // The page's systems and staves from the staff table, into the page's system list and the part.
    void BuildSystems(const TStaffParamTable& table);
    // Frees the page's system list and records the page's template with the part; one more page.
    void FinishPage();
    // The page is done: no current part, state none.
    void Clear();
    void ResetCursor(int c);
    void ResetStaffCursor(int c);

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
    // The statistics of a system of nStaves staves built on the job's current page.
    void CountSystem(int nStaves);

private:
    int BuildSystem(const TStaffParamTable& table, int nFirst);
    void UpdateMeasureVisibility(CSystem* pSystem, int nStaves);

    CScore* m_pScore;
    CPart* m_pPart = nullptr;
    DWORD* m_pIdCounter = nullptr;
    std::unique_ptr<CEditTransaction> m_pEdit;
    std::intptr_t m_nData;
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
};

} // namespace qm
