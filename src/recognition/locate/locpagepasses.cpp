// Page-wide passes of the location set: staves the first pass missed and the location passes
// that prune and cross-check the managers.
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/pageeraser.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/detect/tuplet.h"
#include "recognition/locate/freesymbollocator.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"

#include "imaging/imagelib.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace qm {

int CLocPage::FindLateStaff(TShortRect rect, int nSpacing, std::int16_t* pProfile, int nInsertAt,
    int& nRightX, TStaffParamTable& table, bool bInsert)
{
    const int n = nSpacing;
    if (!m_pRle || !pProfile || n <= 0)
        return 0;
    rect.bottom = std::int16_t(rect.bottom - n);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    m_pRle->RowProfile(rect, nMin, nMax, nMean, pProfile, m_pRle->m_pRows);
    const int b = int(0.7 * (rect.right - rect.left));
    if (b < 5 * n || nMax < b)
        return 0;

    int rows[5] = {};
    int taken = 0;
    for (int r = 0; r < rect.bottom - rect.top && taken < 5; ++r) {
        if (pProfile[r] < b)
            continue;
        if (taken == 0 || r - rows[taken - 1] > n / 4)
            rows[taken++] = r;
    }
    if (taken < 5)
        return 0;
    int gaps[4];
    for (int i = 0; i < 4; ++i)
        gaps[i] = rows[i + 1] - rows[i];
    for (int i = 1; i < 4; ++i) {
        if (5 * std::abs(gaps[i] - gaps[i - 1]) > gaps[i - 1])
            return 0;
    }

    TShortRect staff = rect;
    staff.top = std::int16_t(rect.top + rows[0]);
    staff.bottom = std::int16_t(rect.top + rows[4]);
    m_pRle->GrowToBlankColumns(staff);
    if (staff.right - staff.left < 5 * n)
        return 0;
    nRightX = staff.right;

    // The staff table holds a fixed number of traces.
    const int count = table.StaffCount();
    if (count >= ::qm::kMaxStaves)
        return 0;
    int slot = count;
    if (bInsert) {
        if (nInsertAt < 0 || nInsertAt > count)
            return 0;
        slot = nInsertAt;
        std::memmove(
            &table.aStaff[slot + 1], &table.aStaff[slot], sizeof(TStaffTrace) * std::size_t(count - slot));
    }
    table.nStaves = count + 1;

    TStaffTrace& trace = table.aStaff[slot];
    trace.nFirstX = staff.left;
    trace.nLastX = staff.right;
    trace.nSamples = 2;
    for (int s = 0; s < 2; ++s) {
        TStaffLineSample& sample = trace.aSample[s];
        sample.nX = s == 0 ? staff.left : staff.right;
        sample.nLines = 5;
        for (int k = 0; k < 5; ++k)
            sample.anY[k] = rect.top + rows[k];
    }
    trace.nSpacing = gaps[3];
    trace.nLineThickness = 2;
    trace.bFoundLate = 1;
    if (!bInsert) {
        trace.nLeftFlags |= STAFF_JOINED_PREVIOUS;
    } else {
        trace.nLeftFlags |= STAFF_JOINED_NEXT;
        if (slot < count) {
            TStaffTrace& next = table.aStaff[slot + 1];
            if (next.nLeftFlags & STAFF_JOINED_PREVIOUS)
                trace.nLeftFlags |= STAFF_JOINED_PREVIOUS;
            else
                next.nLeftFlags |= STAFF_JOINED_PREVIOUS;
        }
    }
    return 1;
}

namespace {

// Hidden setting: fingerings are not looked for.
constexpr int kSuppressFingeringsSetting = 8391;

} // namespace

void CLocPage::RemoveStem(int n, int k)
{
    CLocStave* pStave = GetStave(n);
    if (!pStave)
        throw CLocExc_BadNumStave(n);
    m_mgrBeam.OnStemRemoved(n, k);
    pStave->RemoveStem(k);
}

int CLocPage::MeasureLineProfile(int /*n*/, const TStaffTrace& trace, std::int16_t* pProfile) const
{
    if (!m_pRle)
        return 0;
    const int a = trace.nSpacing & 0xFFFF;
    if (a <= 0)
        return 0;
    const int h = (2 * a + 3) / 6;
    std::vector<std::int16_t> rows(std::size_t(std::max(h, 1)));
    std::vector<int> values;
    for (int x0 = trace.nFirstX; x0 < trace.nLastX - a; x0 += a) {
        TStaffLineSample sample {};
        sample.nX = x0 + a / 2;
        InterpolateStaffLines(sample, trace);
        for (int k = 0; k < sample.nLines; ++k) {
            const TRectXYWH box { x0, sample.GetLineY(k) - (h - 1) / 2, a, h };
            if (!IsRectInPage(box))
                continue;
            m_pRle->CrossProfile(box, rows.data());
            const auto range = std::minmax_element(rows.begin(), rows.begin() + h);
            values.push_back(*range.second - *range.first);
            if (pProfile)
                std::copy(rows.begin(), rows.begin() + h, pProfile);
        }
    }
    // A stave at the page's edge may have no box inside the page.
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void CLocPage::SetupStaveTrace(int n, const TStaffTrace& trace, const TBilevelBitmapInfo* pPage,
    int nFilledSeed, int nHollowSeed, int nLineProfile)
{
    GetOrCreateStave(n)->Params().Setup(&trace, pPage, nFilledSeed, nHollowSeed, nLineProfile);
}

void CLocPage::TakeStemCandidates(int n, std::int16_t** ppBuffers)
{
    m_stemFinder.RemoveContained();
    m_slotFinder.RemoveContained();
    try {
        CLocStave* pStave = GetStave(n);
        if (pStave)
            pStave->SetupFromFirstPass(ppBuffers, m_stemFinder.Bars(), m_slotFinder.Bars());
    } catch (const CLocExc&) {
        // The stave keeps what it took before the failure.
    }
}

void CLocPage::MeasureStemWidths()
{
    for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n)
        m_apStaves[n]->MedianStemWidth();
}

void CLocPage::AnalyseStemNotes()
{
    try {
        for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n)
            m_apStaves[n]->AnalyseStems();
    } catch (const CLocExc&) {
    }
}

void CLocPage::CheckStaffLines()
{
    try {
        for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n)
            m_apStaves[n]->CheckStaffLines();
    } catch (const CLocExc&) {
    }
}

void CLocPage::CleanStaveRects()
{
    for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n)
        m_apStaves[n]->CleanSlotRects();
}

void CLocPage::ReanalyseStemNotes()
{
    try {
        for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n)
            m_apStaves[n]->ReanalyseStems();
    } catch (const CLocExc&) {
    }
}

void CLocPage::UpdateThinStemFlag()
{
    int thin = 0;
    int thick = 0;
    int staves = 0;
    for (; staves < kMaxStaves && m_apStaves[staves]; ++staves) {
        CLocStave& stave = *m_apStaves[staves];
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            if (stave.GetStem(k).m_stem.Width() < 3)
                ++thin;
            else
                ++thick;
        }
    }
    if (staves > 0 && thick > 0 && (long long)thin * 1000 / thick < 500)
        return;
    m_bThinStems = true;
}

void CLocPage::FindGraceNotes()
{
    try {
        // The test may change the stem it is given, so each stem is tested through a copy.
        auto pCopy = std::make_unique<CLocStem>(this, true);
        for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n) {
            CLocStave& stave = *m_apStaves[n];
            for (int k = 0; k < stave.GetStemCount(); ++k) {
                pCopy->CopyFrom(stave.GetStem(k));
                pCopy->FindGraceNote(m_mgrGraceNotes, stave.Params());
            }
        }
        RemoveGraceNoteHeads();
    } catch (const CLocExc&) {
    }
}

void CLocPage::RemoveGraceNoteHeads()
{
    for (int i = 0; i < m_mgrGraceNotes.GetCount(); ++i) {
        const TLocMgrData& item = m_mgrGraceNotes.GetAt(i);
        CLocStave* pStave = GetStave(item.nStaff);
        if (!pStave)
            continue;
        const TRectXYWH grace = CRectToXYWH(item.rect);
        const long long graceArea = (long long)grace.width * grace.height;
        for (int k = 0; k < pStave->GetStemCount();) {
            CLocStem& stem = pStave->GetStem(k);
            bool taken = false;
            for (int h = 0; h < stem.GetNoteCount();) {
                const TRectXYWH head = CRectToXYWH(stem.GetNote(h).head);
                const long long smaller = std::min(graceArea, (long long)head.width * head.height);
                if (smaller > 0 && (long long)RectOverlapArea(head, grace) * 1000 / smaller > 499) {
                    stem.RemoveNote(h, true);
                    taken = true;
                } else {
                    ++h;
                }
            }
            if (taken && stem.GetNoteCount() == 0)
                RemoveStem(item.nStaff, k);
            else
                ++k;
        }
    }
}

std::vector<CRect> CLocPage::CollectMaskRects() const
{
    std::vector<CRect> rects;
    for (const CLocMgr* pMgr :
        std::initializer_list<const CLocMgr*> { &m_mgrTrash, &m_mgrGuitar, &m_mgrText })
        pMgr->AddRectsTo(rects);
    m_mgrBeam.AddRectsTo(rects);
    for (const CLocMgr* pMgr :
        std::initializer_list<const CLocMgr*> { &m_mgrClef, &m_mgrKeySign, &m_mgrTimeSign })
        pMgr->AddRectsTo(rects);
    m_mgrBarline.AddRectsTo(rects);
    for (const CLocMgr* pMgr :
        std::initializer_list<const CLocMgr*> { &m_mgrRest, &m_mgrTrill, &m_mgrPedalPed, &m_mgrPedalStar })
        pMgr->AddRectsTo(rects);
    for (int k : { LOCMGR_DYN_PP, LOCMGR_DYN_P, LOCMGR_DYN_MP, LOCMGR_DYN_FP, LOCMGR_DYN_MF, LOCMGR_DYN_F,
             LOCMGR_DYN_FF, LOCMGR_DYN_SF, LOCMGR_DYN_SFZ })
        Dynamic(k).AddRectsTo(rects);
    return rects;
}

int CLocPage::CountStemConflicts() const
{
    int conflicts = 0;
    for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n) {
        CLocStave& stave = *m_apStaves[n];
        for (int q = 0; q < stave.GetStemCount(); ++q) {
            const CRect& a = stave.GetStem(q).m_overall;
            for (int r = q + 1; r < stave.GetStemCount(); ++r) {
                const CRect& b = stave.GetStem(r).m_overall;
                if (b.right < a.left - stave.Params().staffHeight)
                    break;
                CRect both;
                if (both.IntersectRect(&a, &b))
                    ++conflicts;
            }
        }
    }
    return conflicts;
}

namespace {

// Whether the ink in `box` holds a head of the stave's notes whole and is four fifths or more that
// note's: inside its stem's overall box or its heads' accidentals.
bool IsNoteInk(const CRleImage& rle, CLocStave& stave, const CRect& box)
{
    const std::vector<std::uint8_t> ink = rle.InkCells(box.left, box.top, box.right, box.bottom);
    const int total = int(std::count(ink.begin(), ink.end(), std::uint8_t(1)));
    std::vector<std::uint8_t> noted(ink.size(), 0);
    bool holdsHead = false;
    for (int k = 0; k < stave.GetStemCount(); ++k) {
        const CLocStem& stem = stave.GetStem(k);
        bool held = false;
        for (int j = 0; j < stem.m_nNotes; ++j) {
            CRect both;
            const CRect& head = stem.m_aNotes[j].head;
            held = held
                || (both.IntersectRect(&head, &box)
                    && 5 * both.Width() * both.Height() >= 4 * head.Width() * head.Height());
        }
        if (!held)
            continue;
        holdsHead = true;
        std::vector<CRect> parts { stem.m_overall };
        for (int j = 0; j < stem.m_nNotes; ++j)
            if (stem.m_aNotes[j].nAccidental != -1)
                parts.push_back(stem.m_aNotes[j].accidental);
        for (const CRect& part : parts) {
            CRect both;
            if (!both.IntersectRect(&part, &box))
                continue;
            for (int y = both.top; y < both.bottom; ++y)
                std::fill_n(
                    noted.begin() + std::ptrdiff_t(y - box.top) * box.Width() + (both.left - box.left),
                    both.Width(), std::uint8_t(1));
        }
    }
    int explained = 0;
    for (std::size_t i = 0; i < ink.size(); ++i)
        explained += ink[i] & noted[i];
    return holdsHead && total > 0 && 5 * explained >= 4 * total;
}

// The clef code of the treble clef an octave lower.
constexpr int kTrebleOctaveDownClef = 7;

// Whether a stem with heads runs through `box` clear of its edges, over half its height or more,
// ends inside it and has a head in it: a note with its accidentals, or a stem tremolo's slashes,
// whose outline a treble or C clef's can take. A clef drawn tight against a note leaves the
// note's stem at its edge; one drawn over a chord leaves the chord's stem running past both ends.
bool CrossedByNoteStem(CLocStave& stave, const CRect& box)
{
    for (int k = 0; k < stave.GetStemCount(); ++k) {
        const CLocStem& stem = stave.GetStem(k);
        if (stem.m_nNotes <= 0)
            continue;
        const CRect& line = stem.m_stem;
        const int margin = std::max(2, int(line.Width()));
        const int middle = (line.left + line.right) / 2;
        if (middle < box.left + margin || middle >= box.right - margin)
            continue;
        const int rows = std::min(line.bottom, box.bottom) - std::max(line.top, box.top);
        if (2 * rows < box.Height())
            continue;
        if (line.top < box.top && line.bottom > box.bottom)
            continue;
        for (int j = 0; j < stem.m_nNotes; ++j) {
            CRect both;
            if (both.IntersectRect(&stem.m_aNotes[j].head, &box))
                return true;
        }
    }
    return false;
}

} // namespace

int CLocPage::DropOverlaps()
{
    // The clef items carry no shape flag or counts, so a close accidental always names the clef.
    int removed = 0;
    for (int c = 0; c < m_mgrClef.GetCount();) {
        const TLocMgrData& clef = m_mgrClef.GetAt(c);
        CLocStave* pStave
            = clef.nStaff >= 0 && clef.nStaff < kMaxStaves ? m_apStaves[clef.nStaff].get() : nullptr;
        bool drop = false;
        for (int k = 0; pStave && k < pStave->GetStemCount() && !drop; ++k) {
            int out = 0;
            if (CLocStem::ResolveClefConflict(pStave->GetStem(k), clef.rect, false, 0, 0, out) && out == 1)
                drop = true;
        }
        // A clef change whose box holds a note's head whole, and whose ink is nearly all that
        // note's, its head, stem and accidentals, is the note's chord, whose outline a treble
        // clef's can take. A clef drawn tight against a note keeps ink of its own beyond the note.
        if (!drop && pStave && (clef.nValue & CLocMgrClef::kChange) && m_pRle)
            drop = IsNoteInk(*m_pRle, *pStave, clef.rect);
        // The octave figure under a treble clef is ink no note has: a spine read as a stem leaves it.
        if (!drop && pStave && (clef.nValue & CLocMgrClef::kChange)
            && (clef.nValue & ~CLocMgrClef::kChange) != kTrebleOctaveDownClef)
            drop = CrossedByNoteStem(*pStave, clef.rect);
        if (drop) {
            m_mgrClef.RemoveAt(c);
            ++removed;
        } else {
            ++c;
        }
    }
    return removed;
}

void CLocPage::MaskStems(int nMode)
{
    for (int n = 0; n < kMaxStaves && m_apStaves[n]; ++n) {
        CLocStave& stave = *m_apStaves[n];
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            try {
                stave.GetStem(k).EraseParts(m_eraser, nMode == 1, stave.Params());
            } catch (const CLocExc&) {
                // This stem stays visible.
            }
        }
    }
}

bool CLocPage::BuildSymbolMask(TImage* pImage, const TStaffParamTable& table, BITMAPINFOHEADER** ppOut)
{
    if (m_bMaskShown)
        StoreMaskImage();
    if (!m_eraser.Prepare(pImage, table, 3))
        return false;
    BITMAPINFOHEADER* pUntouched = m_eraser.CopyImage();
    if (!pUntouched) {
        m_eraser.Clear();
        return false;
    }
    SetSnapshot(pUntouched);
    m_bMaskShown = true;
    m_eraser.SetEraseLines(true);
    MaskStems(0);
    for (const CRect& rect : CollectMaskRects())
        m_eraser.EraseRect(rect);
    if (ppOut) {
        std::free(*ppOut);
        *ppOut = m_eraser.CopyImage();
    }
    const auto commit = [this]() {
        m_eraser.DrawStaffLines();
        m_eraser.RebuildRuns();
    };
    commit();
    if (CountStemConflicts() > 0) {
        ResolveOverlappingStems();
        MaskStems(1);
        commit();
    }
    return true;
}

void CLocPage::StoreMaskImage()
{
    if (!m_pSnapshot || !m_eraser.IsPrepared())
        return;
    m_pSnapshot = m_eraser.SwapImage(m_pSnapshot);
    m_eraser.RebuildRuns();
    m_bMaskShown = !m_bMaskShown;
}

void CLocPage::CollectFingerings()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    if (pSettings && pSettings->GetHiddenBool(kSuppressFingeringsSetting))
        return;
    const CCurveDetector& curves = GetCurveDetector();
    for (const TLocatedObject& object : m_locatedObjects) {
        const CRect rect = XYWHToCRect(object.box);
        // A digit under an accepted tuplet's number is that number; one over a beam may be a
        // fingering read as the number instead, which the beams settle afterwards.
        const CTuplet* pTuplet = curves.FindTupletCovering(rect);
        if (pTuplet && pTuplet->GetKind() != CTuplet::KIND_BEAM)
            continue;
        int stave = -1;
        if (!FindNearestStave(rect, &stave))
            continue;
        m_mgrFingering.Add(stave, rect, object.nValue);
    }
}

namespace {

// The centre of a rectangle as position and size, in whole pixels.
CPoint FingeringCentre(const CRect& r)
{
    return CPoint((2 * r.left + r.Width() - 1) / 2, (2 * r.top + r.Height() - 1) / 2);
}

} // namespace

bool CLocPage::FindNearestHeadStem(const CRect& rect, int& nStave, int& nStem)
{
    const CPoint c = FingeringCentre(rect);
    long long best = -1;
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const CLocStem& stem = stave.GetStem(k);
            for (int j = 0; j < stem.GetNoteCount(); ++j) {
                const CPoint h = FingeringCentre(stem.m_aNotes[j].head);
                const long long dx = h.x - c.x;
                const long long dy = h.y - c.y;
                if (best < 0 || dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    nStave = n;
                    nStem = k;
                }
            }
        }
    }
    return best >= 0;
}

void CLocPage::SeparateFingeringsFromTuplets()
{
    CCurveDetector& curves = GetCurveDetector();
    // 1. Two or more fingerings on the notes of one beam: the number read over the beam was one
    // of them, not a tuplet.
    std::vector<std::pair<int, int>> heads(std::size_t(m_mgrFingering.GetCount()), { -1, -1 });
    for (int i = 0; i < m_mgrFingering.GetCount(); ++i)
        FindNearestHeadStem(
            m_mgrFingering.GetAt(i).rect, heads[std::size_t(i)].first, heads[std::size_t(i)].second);
    for (int b = 0; b < m_mgrBeam.GetCount(); ++b) {
        const TLocBeam& beam = m_mgrBeam.GetAt(b);
        std::vector<int> fingered;
        for (int i = 0; i < m_mgrFingering.GetCount(); ++i) {
            const auto& head = heads[std::size_t(i)];
            if (head.first >= 0 && beam.HasStem(head.first, head.second))
                fingered.push_back(i);
        }
        if (fingered.size() >= 2)
            for (const int i : fingered)
                curves.RemoveBeamTupletAt(m_mgrFingering.GetAt(i).rect);
    }
    // 2. A digit an accepted tuplet still reads as its number is no fingering.
    for (int i = m_mgrFingering.GetCount(); i-- > 0;)
        if (curves.FindTupletCovering(m_mgrFingering.GetAt(i).rect))
            m_mgrFingering.RemoveAt(i);
    // 3.
    m_mgrFingering.Process();
}

void CLocPage::DropRestsUnderTupletNumbers()
{
    const CCurveDetector& curves = GetCurveDetector();
    for (int i = m_mgrRest.GetCount(); i-- > 0;)
        if (curves.FindTupletCovering(m_mgrRest.GetRest(i).rect))
            m_mgrRest.RemoveAt(i);
}

void CLocPage::SuppressDynamicsInWords(CTextOcr* pOcr)
{
    if (pOcr)
        SuppressDynamicsInWords(pOcr->GetWords());
}

void CLocPage::SuppressDynamicsInWords(const std::vector<TOcrSymbol>& words)
{
    // Word length above which each mark is tested, longest marks first.
    static const struct
    {
        int nLonger;
        int nKind;
    } kMarks[] = {
        { 4, LOCMGR_DYN_PPPP },
        { 4, LOCMGR_DYN_FFFF },
        { 3, LOCMGR_DYN_PPP },
        { 3, LOCMGR_DYN_FFF },
        { 3, LOCMGR_DYN_SFZ },
        { 2, LOCMGR_DYN_PP },
        { 2, LOCMGR_DYN_FF },
        { 2, LOCMGR_DYN_MF },
        { 2, LOCMGR_DYN_MP },
        { 2, LOCMGR_DYN_SF },
        { 1, LOCMGR_DYN_P },
        { 1, LOCMGR_DYN_F },
    };
    for (const TOcrSymbol& word : words) {
        const int length = word.Recognized.GetLength();
        CRect rect = word.Rect;
        for (const auto& mark : kMarks) {
            if (length <= mark.nLonger)
                continue;
            CDynamicSymbol& mgr = Dynamic(mark.nKind);
            for (int i = 0; i < mgr.GetCount(); ++i) {
                if (RectsMeet(mgr.GetAt(i).rect, rect)) {
                    rect = mgr.GetAt(i).rect;
                    mgr.RemoveAt(i);
                    break;
                }
            }
        }
    }
}

int CLocPage::SetupStave(int n, const TStaffTrace& trace) const
{
    return MeasureLineProfile(n, trace);
}

void CLocPage::SetStaveParams(int n, const TStaffTrace& trace, const TBilevelBitmapInfo* pPage,
    int nFilledSeed, int nHollowSeed, int nLineProfile)
{
    try {
        SetupStaveTrace(n, trace, pPage, nFilledSeed, nHollowSeed, nLineProfile);
    } catch (const CLocExc&) {
        // A stave the location set cannot take is left out of the location passes.
    }
}

void CLocPage::LocateStaveStems(int n, std::int16_t** ppBuffers)
{
    TakeStemCandidates(n, ppBuffers);
}

void CLocPage::FinishStaves()
{
    MeasureStemWidths();
}

void CLocPage::CheckStems()
{
    ShareCrossStaffStems();
}

void CLocPage::DropStartAreaStems(const int* pFirstMeasureX, int nCount)
{
    RemoveStemsBeforeStart(pFirstMeasureX, nCount);
}

void CLocPage::RunStavePassA()
{
    AnalyseStemNotes();
}

void CLocPage::RunStavePassB()
{
    CheckStaffLines();
}

void CLocPage::RunStavePassC()
{
    CleanStaveRects();
}

void CLocPage::DecideStemMode()
{
    UpdateThinStemFlag();
}

void CLocPage::RunStavePassD()
{
    ReanalyseStemNotes();
}

void CLocPage::RunSymbolPassA(const TBilevelBitmapInfo* pBitmap, TImage*& pMask,
    const TStaffParamTable& table, std::vector<TRectXYWH>* pLeftovers,
    const std::function<void(const char*)>& report)
{
    const auto step = [&](const char* name) {
        if (report)
            report(name);
    };
    step("LocateDynamics");
    LocateDynamics(*this, pBitmap, nullptr, CollectHiddenRects());
    // Marks are searched only in what the located symbols and stems leave unexplained; the passes
    // after them read the untouched page again.
    step("BuildSymbolMask");
    if (pMask && !BuildSymbolMask(pMask, table)) {
        ImgFree(pMask);
        pMask = nullptr;
    }
    step("LocateStemMarks");
    LocateStemMarks(pBitmap, pLeftovers);
    if (IsMaskShown())
        StoreMaskImage();
}

void CLocPage::RunSymbolPassB()
{
    std::vector<CRect> arpeggios;
    for (int k = 0; k < m_arpeggios.GetCount(); ++k)
        arpeggios.push_back(m_arpeggios.GetRect(k));
    m_mgrBarline.RemoveArpeggioGroups(arpeggios);
}

void CLocPage::RunArcDetector(const TStaffParamTable& table, bool bTuplets)
{
    // The detector was given the page's own run image when it was made; the pipeline keeps no
    // second bitmap of the page, so there is nothing to lend it and give back.
    GetCurveDetector().Run(table, bTuplets);
}

void CLocPage::PlaceFingerings()
{
    CollectFingerings();
    SeparateFingeringsFromTuplets();
    DropRestsUnderTupletNumbers();
}

void CLocPage::PlaceText(CTextOcr* pOcr)
{
    SuppressDynamicsInWords(pOcr);
}

void CLocPage::Clear()
{
    Reset();
    SetNets(nullptr);
    SetScoreBuilder(nullptr);
}

} // namespace qm
