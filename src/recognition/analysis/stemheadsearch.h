// The note heads a stem's own analysis missed: its run list's candidates that did not become
// notes, every staff position along the stem that no candidate covers, and the positions on and
// between the ledger lines beside it. Each try measures a head beside the stem and asks the
// stem-note nets to confirm it; a head the measurement refuses because its ink runs on into its
// neighbours' (a chord stacked in thirds) is asked about once a head a third from it is confirmed.
// Up to 16 confirmed heads are returned for the caller to add.
#pragma once

#include "recognition/detect/ledgerlines.h"

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <vector>

namespace qm {

class CLocPage;
class CLocStem;
struct THeadSlot;
struct TLocNote;
struct TLocStaveParams;
struct TStaffLineSample;

// Position codes: staff position p (half spaces from the top line) is coded 136 - p.
constexpr int kPositionCodeBase = 136;

struct TFoundHead
{
    CRect rect;
    int nSide = 0; // 1 when the head's centre lies at or right of the stem's left edge
    int nCode = 0;
    double dScore = 0.0; // the head measurement's score, for choosing among neighbouring positions
};

struct TFoundHeads
{
    static constexpr int kMax = 16;
    TFoundHead aHeads[kMax];
    int nCount = 0;
};

struct TStemExtents
{
    CSize head; // median width and height of the candidates
    TRectXYWH aEndZones[2] {};
    TRectXYWH span {};
};

class CStemHeadSearch;
// The stem analysis's name for it.
using TStemHeadTracer = CStemHeadSearch;

class CStemHeadSearch
{
public:
    static constexpr int kMaxCandidates = 56;

    CStemHeadSearch(
        CLocStem& stem, const THeadSlot* pFirst, const THeadSlot* pEnd, const TLocStaveParams& params);
    virtual ~CStemHeadSearch() = default;

    void Run(TFoundHeads& found);
    void MeasureExtents(TStemExtents& ext) const;
    bool TryCandidate(const THeadSlot& candidate, TLocNote& work, TFoundHeads& found);
    void TryPosition(int p, int y, const TStemExtents& ext, TFoundHeads& found);
    void SearchStaffPositions(const TStemExtents& ext, TFoundHeads& found);
    void SearchLedgerLines(const TStemExtents& ext, TFoundHeads& found);
    void SearchLedgerGroup(const TLedgerGroup& lines, const TStaffLineSample& sample, const TStemExtents& ext,
        TFoundHeads& found);
    // The tries the measurement refused for ink running on past the head, asked again beside a
    // confirmed head a third away: the heads of a chord stacked in thirds.
    void SearchStackedHeads(TFoundHeads& found);

    // Within a quarter of the staff's head widths.
    bool HasHeadWidth(const CRect& head) const;
    // Ink in the middle rows of the head's third away from the stem.
    bool HasFarSideInk(const CRect& head, bool bLeftOfStem) const;

protected:
    // A head beside the stem (the head search of the note record).
    virtual int MeasureHead(TLocNote& note, int nSide, int nCode, const CRect& rect);
    virtual void CollectLedgerGroups(int x0, int x1, bool bAbove, std::vector<TLedgerGroup>& groups);

    struct TStackedTry
    {
        CRect rect; // the candidate's
        int nSide = 0;
        int nPosition = 0;
        CRect head; // as measured
    };

    CLocStem& m_stem;
    CLocPage* m_pPage;
    const THeadSlot* m_pFirst;
    int m_nCandidates;
    const TLocStaveParams& m_params;
    int m_nSpacing;
    std::vector<TStackedTry> m_stacked;
    bool m_bStackedPass = false;
};

} // namespace qm
