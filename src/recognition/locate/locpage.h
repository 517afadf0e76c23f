// The location set of a page: it collects every symbol located on a page. Embedded in the page
// context, it reaches the run-length image and, through two indirections, the page's current
// staff-parameter table. It owns the page's located staves (up to 64, made on first use and all
// destroyed when it is cleared for the next page), the location managers and the octave-line
// finder, answers the short page queries the detectors ask hundreds of times per page and runs
// the page-wide passes.
#pragma once

#include "recognition/locate/locmgr.h"
#include "recognition/locate/locmgrbarline.h"
#include "recognition/locate/octavefinder.h"

#include "framework/core/shortrect.h"

#include <cstdint>
#include <memory>

namespace qm {

class CLocStave;
class CLocStem;
class CPageScoreBuilder;
class CProgressInterface;
class CRecogPage;
class CRleImage;
class CTextOcr;
struct TLocStaveParams;
struct TStaffParamTable;
struct TStaffTrace;
namespace prodigy {
class Prodigy;
}

class CLocPage
{
public:
    static constexpr int kMaxStaves = 64;
    static constexpr int kDynamics = 13;

    CLocPage(CRleImage* pRle, TStaffParamTable* const* ppStaffParams, CRecogPage* pOwner);
    ~CLocPage();
    CLocPage(const CLocPage&) = delete;
    CLocPage& operator=(const CLocPage&) = delete;

    CRecogPage* GetOwner() const { return m_pOwner; }
    CRleImage* GetRleImage() const { return m_pRle; }
    // The page's current staff-parameter table, whichever block holds it; null when none.
    TStaffParamTable* GetStaffParams() const { return m_ppStaffParams ? *m_ppStaffParams : nullptr; }
    // The page's nets while a page is recognised; null otherwise.
    prodigy::Prodigy* GetNets() const { return m_pNets; }
    void SetNets(prodigy::Prodigy* pNets) { m_pNets = pNets; }
    // The page's text engine, made on first use and released with the page context's ReleaseOcr;
    // null without an owner or when none can be made.
    CTextOcr* GetTextOcr();
    // Set when the page's stems are thin: a head slot that fails is tried again further out.
    bool IsThinStemPage() const { return m_bThinStems; }
    void SetThinStemPage(bool bThin) { m_bThinStems = bThin; }
    // The page score builder the located symbols are handed to; null when none.
    CPageScoreBuilder* GetScoreBuilder() const { return m_pBuilder; }
    void SetScoreBuilder(CPageScoreBuilder* pBuilder) { m_pBuilder = pBuilder; }

    // ---- Staves ----
    int GetPageWidth() const;
    int GetPageHeight() const;
    // The index of the first empty stave slot (0 to 64).
    int GetStaveCount() const;
    // Stave n (0 .. 63), made on first use: CLocExc_BadNumStave outside the range,
    // CLocExc_NoMemory when it cannot be made.
    CLocStave* GetOrCreateStave(int n);
    // Stave n or null when not made; CLocExc_BadNumStave outside 0 .. 63.
    CLocStave* GetStave(int n) const;
    // Stem k of stave n; both must exist (CLocExc_BadNumStave, CLocExc_BadNumStem otherwise).
    CLocStem* GetStaveStem(int n, int k) const;
    // The beam pair of stave index n: CLocExc_BadNumStave outside 0 .. 63.
    std::int32_t* GetStaveBeamPair(int n);
    // The created stave whose parameters these are; null when none.
    CLocStave* FindStaveByParams(const TLocStaveParams* pParams) const;
    // The stave whose middle at its first sample is nearest to the rectangle's vertical centre
    // (the lower one on a tie); null, leaving *pIndex alone, without staves.
    CLocStave* FindNearestStave(const CRect& rect, int* pIndex = nullptr);
    CLocStave* GetNearestStave(const CRect& rect, int* pIndex = nullptr) const;
    // The created staves whose band the rectangle crosses, in index order (at most 64).
    int FindStavesAtRect(const TRectXYWH& rect, int* pIndices) const;
    // The row halfway between stave n and stave n + 1 at column x; the last row of the page for
    // the last stave.
    int GetGapMiddleY(int n, int x) const;
    // Deletes the staves and sets every beam pair to (1, 1).
    void ClearStaves();

    // ---- Rectangles and the page ----
    void ClipRect(TRectXYWH& rect) const;
    void ClipCRect(CRect& rect) const;
    bool IsRectInPage(const TRectXYWH& rect) const;

    // ---- Located symbols ----
    bool OverlapsText(const CRect& rect) const { return m_octaveFinder.Overlaps(rect); }
    // The first beam (at least nMinWidth wide when positive) whose end points span a rectangle
    // meeting the rectangle: true, the rectangle becoming the beam's.
    bool FindBeamAtRect(CRect& rect, int nMinWidth) const;
    bool OverlapsOcrWord(const TRectXYWH& rect);
    // Snap a rectangle to a located clef, time signature or guitar item meeting it.
    bool SnapToClef(CRect& rect) const { return SnapTo(m_mgrClef, rect); }
    bool SnapToTimeSign(CRect& rect) const { return SnapTo(m_mgrTimeSign, rect); }
    bool SnapToGuitarItem(CRect& rect) const;
    bool OverlapsLongPedal(const CRect& rect) const;
    bool OverlapsPedalOrDynamic(const CRect& rect) const;
    // The box of the first pedal or dynamics mark meeting the rectangle: true when there is one.
    bool FindPedalOrDynamic(const CRect& rect, CRect& box) const;

    // ---- Page passes ----
    // A five-line staff the first pass missed inside the rectangle (16-bit edges): added to the
    // staff table after its last staff (bInsert false) or at nInsertAt. 1 when a staff was added,
    // with its right edge in nRightX.
    int FindLateStaff(TShortRect rect, int nSpacing, std::int16_t* pProfile, int nInsertAt, int& nRightX,
        TStaffParamTable& table, bool bInsert);
    // Hands every kind of located symbol to the builder in the fixed order.
    void TransferToScore(CPageScoreBuilder& builder, int nPart);
    void TransferStems(CPageScoreBuilder& builder, int nPart);
    // Finds the octave lines above and below the staves.
    void FindOctaveLines(int nStaves, CProgressInterface* pProgress = nullptr);

    // Forgets the located symbols of the page.
    void Clear();

    // The location managers.
    CLocMgrBarline m_mgrBarline;
    CLocMgr m_mgrKeySign { LOCMGR_KEYSIGN };
    CLocMgr m_mgrTimeSign { LOCMGR_TIMESIGN };
    CLocMgr m_mgrClef { LOCMGR_CLEF };
    CLocMgr m_mgrRest { LOCMGR_REST };
    CLocMgr m_mgrPedalPed { LOCMGR_PEDAL_PED };
    CLocMgr m_mgrPedalStar { LOCMGR_PEDAL_STAR };
    // pppp, ppp, pp, p, mp, fp, mf, f, ff, fff, ffff, sf, sfz.
    CLocMgr m_aDynamics[kDynamics] = { CLocMgr(LOCMGR_DYN_PPPP), CLocMgr(LOCMGR_DYN_PPP),
        CLocMgr(LOCMGR_DYN_PP), CLocMgr(LOCMGR_DYN_P), CLocMgr(LOCMGR_DYN_MP), CLocMgr(LOCMGR_DYN_FP),
        CLocMgr(LOCMGR_DYN_MF), CLocMgr(LOCMGR_DYN_F), CLocMgr(LOCMGR_DYN_FF), CLocMgr(LOCMGR_DYN_FFF),
        CLocMgr(LOCMGR_DYN_FFFF), CLocMgr(LOCMGR_DYN_SF), CLocMgr(LOCMGR_DYN_SFZ) };
    CLocMgr m_mgrJumps { LOCMGR_JUMPS };
    // Cancelling naturals found after barlines: the staff and the group's rectangle.
    struct TLocNaturalGroup
    {
        int nStaff = 0;
        CRect rect;
    };
    std::vector<TLocNaturalGroup> m_naturalGroups;
    CLocMgr m_mgrMultiRest { LOCMGR_MULTIREST };
    CLocMgr m_mgrGraceNotes { LOCMGR_GRACE_NOTES };
    CLocMgr m_mgrMeasureRepeat { LOCMGR_MEASURE_REPEAT };
    CLocMgr m_mgrLongPedal { LOCMGR_LONG_PEDAL };
    CLocMgr m_mgrTrill { LOCMGR_TRILL };
    CLocMgr m_mgrFingering { LOCMGR_FINGERING };
    CLocMgr m_mgrGuitar { LOCMGR_GUITAR };
    CLocMgrBeam m_mgrBeam;
    CLocOctaveFinder m_octaveFinder;

private:
    CLocStave* NearestStave(const CRect& rect, int* pIndex, bool bCreate);
    static bool SnapTo(const CLocMgr& mgr, CRect& rect);

    CRleImage* m_pRle;
    TStaffParamTable* const* m_ppStaffParams;
    CRecogPage* m_pOwner;
    prodigy::Prodigy* m_pNets = nullptr;
    CPageScoreBuilder* m_pBuilder = nullptr;
    bool m_bThinStems = false;
    std::unique_ptr<CLocStave> m_apStaves[kMaxStaves];
    std::int32_t m_aBeamPairs[kMaxStaves][2];
};

} // namespace qm
