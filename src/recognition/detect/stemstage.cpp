#include "recognition/detect/stemstage.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/verticalbarfinder.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qm {

namespace {

// Three regions around the staff: above it, the staff band and below it.
void StaffRegions(const TStaffTrace& trace, const TStaffTrace* pAbove, const TStaffTrace* pBelow, int width,
    int height, CRect (&regions)[CVerticalBarFinder::kRegions])
{
    const TStemSearchRows rows = StemSearchRows(trace, pAbove, pBelow, height);
    const int left = std::max(0, int(trace.nFirstX));
    const int right = std::min(width, int(trace.nLastX) + 1);
    regions[0] = CRect(left, rows.upper, right, std::max(0, rows.top));
    regions[1] = CRect(left, std::max(0, rows.top), right, std::min(height, rows.bottom + 1));
    regions[2] = CRect(left, std::min(height, rows.bottom + 1), right, rows.lower);
}

// Each stem's own end segments stand in for the beams it belongs to.
void AttachOwnEndSegments(CLocStave& stave)
{
    for (int k = 0; k < stave.GetStemCount(); ++k) {
        CLocStem& stem = stave.GetStem(k);
        for (int e = 0; e < 2; ++e) {
            const TLocBeamLine& segment = stem.EndSegmentAt(e);
            if (!segment.m_nValid)
                continue;
            const int t = std::abs(segment.m_nThickness);
            int y = segment.YAt((stem.m_stem.left + stem.m_stem.right) / 2);
            if (segment.m_nThickness < 0)
                y -= t;
            stem.AttachBeam(y, segment.m_start.x, segment.m_end.x, std::max(t, 1), segment.m_dSlope, e);
        }
    }
}

void FinishStems(CLocStave& stave)
{
    for (int k = stave.GetStemCount() - 1; k >= 0; --k) {
        int remove = 1;
        try {
            remove = stave.GetStem(k).FinishStem(stave.Params());
        } catch (const CLocExc&) {
            remove = 1;
        }
        if (remove)
            stave.RemoveStem(k);
    }
}

// The dots of the stem's heads that the other stem's dotted heads hold too are dropped.
void ClearDotsTheOtherHolds(CLocStem& stem, const CLocStem& other)
{
    for (int k = 0; k < std::min(stem.GetNoteCount(), CLocStem::kMaxNotes); ++k) {
        TLocNote& note = stem.GetNote(k);
        for (int j = 0; j < std::min(other.GetNoteCount(), CLocStem::kMaxNotes) && note.nDots > 0; ++j) {
            CRect meet;
            const TLocNote& held = other.GetNote(j);
            if (held.nDots > 0 && meet.IntersectRect(&held.dots, &note.dots))
                note.SetDot(0, CRect());
        }
    }
}

// A line of two voices looked for its dots right of all its heads, beyond the lower voice's head set
// right of the stem; the upper voice's dots stand closer, right of its own heads left of the stem,
// where the search never looked (a loose dot found there went to the nearer lower head). Once the
// voices stand apart, an undotted upper part looks again right of its own heads, and a dot it then
// finds is no longer the lower part's.
void FindDotsOfUpperVoice(CLocStem& upper, CLocStem& lower, const TLocStaveParams& params)
{
    if (upper.m_nLightAnalysis || upper.m_nDots != 0 || upper.GetNoteCount() == 0)
        return;
    const auto anyHead = [](const CLocStem& stem, bool bLeft) {
        for (int k = 0; k < std::min(stem.GetNoteCount(), CLocStem::kMaxNotes); ++k) {
            if ((stem.GetNote(k).nLeftOfStem != 0) == bLeft)
                return true;
        }
        return false;
    };
    if (anyHead(upper, false) || !anyHead(lower, false))
        return;
    upper.FindDots(params);
    upper.UpdateDots();
    if (upper.m_nDots == 0)
        return;
    ClearDotsTheOtherHolds(lower, upper);
    lower.UpdateDots();
}

} // namespace

TStemSearchRows StemSearchRows(
    const TStaffTrace& trace, const TStaffTrace* pAbove, const TStaffTrace* pBelow, int height)
{
    const int S = std::int16_t(trace.nSpacing);
    TStemSearchRows rows;
    rows.top = height;
    rows.bottom = 0;
    for (int s = 0; s < trace.SampleCount(); ++s) {
        rows.top = std::min(rows.top, TStaffTrace::TopLineY(trace.aSample[s]));
        rows.bottom = std::max(rows.bottom, TStaffTrace::BottomLineY(trace.aSample[s]));
    }
    int upper = rows.top - 4 * S;
    if (pAbove)
        upper = std::max(upper, (TStaffTrace::BottomLineY(pAbove->aSample[0]) + rows.top) / 2);
    int lower = rows.bottom + 4 * S;
    if (pBelow)
        lower = std::min(lower, (TStaffTrace::TopLineY(pBelow->aSample[0]) + rows.bottom) / 2);
    rows.upper = std::max(0, upper);
    rows.lower = std::min(height, lower);
    return rows;
}

void SplitDoubleStems(CLocStave& stave, const std::function<void(int, const CLocStem&)>& insertAfter)
{
    auto pLower = std::make_unique<CLocStem>(stave.GetPage(), true);
    for (int k = 0; k < stave.GetStemCount(); ++k) {
        CLocStem& stem = stave.GetStem(k);
        if (!stem.NeedsSplit(stave.Params()) || stave.GetStemCount() >= CLocStave::kMaxStems)
            continue;
        try {
            stem.Split(*pLower);
            FindDotsOfUpperVoice(stem, *pLower, stave.Params());
            if (insertAfter)
                insertAfter(k, *pLower);
            else
                stave.InsertStemAt(k + 1, *pLower);
            ++k;
        } catch (const CLocExc&) {
            // The stem stays whole.
        }
    }
    // Two voices whose stems were found apart: the lower stem takes its heads from the upper.
    for (int k = 0; k < stave.GetStemCount(); ++k) {
        CLocStem& upper = stave.GetStem(k);
        for (int j = 0; j < stave.GetStemCount(); ++j) {
            CLocStem& lower = stave.GetStem(j);
            if (j == k || lower.m_stem.left > upper.m_stem.right || upper.m_stem.left > lower.m_stem.right)
                continue;
            try {
                if (upper.GiveHeadsToStemBelow(lower, stave.Params()))
                    break;
            } catch (const CLocExc&) {
                // The heads stay with the upper stem.
            }
        }
    }
}

void ResolveStemPairs(CLocStave& stave)
{
    const TLocStaveParams& params = stave.Params();
    const int H = params.staffHeight;
    for (int i = 0; i < stave.GetStemCount(); ++i) {
        bool removedFirst = false;
        for (int j = i + 1; j < stave.GetStemCount() && !removedFirst;) {
            CLocStem& a = stave.GetStem(i);
            CLocStem& b = stave.GetStem(j);
            if (b.m_overall.right < a.m_overall.left - H || !RectsMeet(a.m_overall, b.m_overall)) {
                ++j;
                continue;
            }
            a.DropLedgerArticulations(b.m_ledgerExtent, params);
            b.DropLedgerArticulations(a.m_ledgerExtent, params);
            int out = 0;
            const bool decided = a.ResolveAccidentalCut(b, out, params) == 1
                || CLocStem::ResolveFlagConflict(a, b, out, params) == 1
                || a.ResolveSharedHeads(b, out, params) == 1;
            if (!decided) {
                CLocStem::ClearCoveredAccidentals(a, b, params);
                ++j;
            } else if (out == 1) {
                stave.RemoveStem(i);
                removedFirst = true;
            } else {
                stave.RemoveStem(j);
            }
        }
        if (removedFirst)
            --i;
    }
}

// A second between two voices sets the lower voice's head right of the upper voice's stem, and the
// dots of both stand in one column beyond it, out of reach of the upper voice's search right of its
// own heads. An undotted upper stem beside a dotted lower one looks in that column on its own rows;
// a dot the lower voice holds already stays the lower voice's.
void FindDotsBesideLowerVoice(CLocStave& stave)
{
    const TLocStaveParams& params = stave.Params();
    const int headWidth = std::max(2, int(params.nSolidHeadWidth.nMean));
    const int spacing = params.LineSpacing();
    const auto allHeads = [](const CLocStem& stem, bool bLeft) {
        for (int k = 0; k < std::min(stem.GetNoteCount(), CLocStem::kMaxNotes); ++k) {
            if ((stem.GetNote(k).nLeftOfStem != 0) != bLeft)
                return false;
        }
        return stem.GetNoteCount() > 0;
    };
    for (int i = 0; i < stave.GetStemCount(); ++i) {
        CLocStem& upper = stave.GetStem(i);
        if (upper.m_nLightAnalysis || upper.m_nDots != 0 || upper.m_nDirection != 0 || !allHeads(upper, true))
            continue;
        for (int j = 0; j < stave.GetStemCount(); ++j) {
            const CLocStem& lower = stave.GetStem(j);
            if (j == i || lower.m_nDots == 0 || lower.m_nDirection != 1 || !allHeads(lower, false)
                || lower.m_stem.left < upper.m_stem.left
                || lower.m_stem.left - upper.m_stem.right > headWidth / 2
                || lower.m_headUnion.top - upper.m_headUnion.bottom > spacing
                || upper.m_headUnion.top - lower.m_headUnion.bottom > spacing)
                continue;
            int column = -1;
            for (int k = 0; k < std::min(lower.GetNoteCount(), CLocStem::kMaxNotes); ++k) {
                const TLocNote& note = lower.GetNote(k);
                if (note.nDots > 0 && (column < 0 || note.dots.left < column))
                    column = note.dots.left;
            }
            if (column <= lower.m_headUnion.left)
                continue;
            upper.FindDots(params, column);
            ClearDotsTheOtherHolds(upper, lower);
            upper.UpdateDots(true);
            break;
        }
    }
}

void RunStaveStemStage(CLocPage& page, const TStaffParamTable& table, int d, std::int16_t** ppBuffers,
    TStemStageStats& stats, const TStaffMeasureWindows* pWindows)
{
    CLocStave* pStave = page.GetStave(d);
    const CRleImage* pRle = page.GetRleImage();
    if (!pStave || !pStave->Params().valid || !pRle)
        return;
    const TStaffTrace& trace = table.aStaff[d];
    const TStaffTrace* pAbove = d > 0 ? &table.aStaff[d - 1] : nullptr;
    const TStaffTrace* pBelow = d + 1 < table.StaffCount() ? &table.aStaff[d + 1] : nullptr;
    CRect regions[CVerticalBarFinder::kRegions];
    StaffRegions(trace, pAbove, pBelow, pRle->GetWidth(), pRle->GetHeight(), regions);
    if (pWindows) {
        const CRect staffRegions[] = { regions[0], regions[1], regions[2] };
        for (const TShortRect& window : pWindows->windows) {
            for (int r = 0; r < CVerticalBarFinder::kRegions; ++r) {
                regions[r] = staffRegions[r];
                regions[r].left = std::max(int(regions[r].left), int(window.left));
                regions[r].right = std::min(int(regions[r].right), int(window.right));
            }
            page.RunStaffDetectors(d, pAbove, trace, pBelow, regions);
        }
    } else {
        page.RunStaffDetectors(d, pAbove, trace, pBelow, regions);
    }

    using Clock = std::chrono::steady_clock;
    // Debug builds check after every pass: stems by decreasing left edge, unused records reset.
    const auto checked = [pStave]() {
        assert(pStave->StemsInOrder());
        (void)pStave;
    };
    try {
        page.TakeStemCandidates(d, ppBuffers);
        if (pWindows)
            for (int k = pStave->GetStemCount() - 1; k >= 0; --k)
                if (pStave->GetStem(k).m_stem.left < pWindows->firstMeasureX)
                    page.RemoveStem(d, k);
        checked();
        // The image stays as it is through the stage: one column-ink memo serves all head searches.
        const CStaveInkMemo inkMemo(pStave->Params(), pRle);
        pStave->MedianStemWidth();
        pStave->AnalyseStemEnds(true);
        AttachOwnEndSegments(*pStave);
        const auto start = Clock::now();
        pStave->ScanHeadCandidates();
        stats.headScanMicroseconds += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        stats.headTests += pStave->m_nHeadScanTests;
        pStave->DropBeamedHeadCandidates();
        pStave->AnalyseStems();
        checked();
        SplitDoubleStems(*pStave);
        checked();
        ResolveStemPairs(*pStave);
        checked();
        FinishStems(*pStave);
        FindDotsBesideLowerVoice(*pStave);
        ++stats.staves;
    } catch (const CLocExc&) {
        // The stave keeps what it was given before the failure.
    }
    checked();
    stats.stems += pStave->GetStemCount();
}

TStemStageStats RunStemStage(
    CLocPage& page, const TStaffParamTable& table, const std::vector<TStaffMeasureWindows>* pWindows)
{
    TStemStageStats stats;
    std::vector<std::int16_t> storage(
        std::size_t(TLocStaveParams::kTraceBuffers) * TLocStaveParams::kTraceBufferLength, 0);
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k)
        buffers[k] = storage.data() + std::size_t(k) * TLocStaveParams::kTraceBufferLength;
    const int staves = std::min(table.StaffCount(), CLocPage::kMaxStaves);
    for (int d = 0; d < staves; ++d)
        RunStaveStemStage(page, table, d, buffers, stats,
            pWindows && d < int(pWindows->size()) ? &(*pWindows)[std::size_t(d)] : nullptr);
    // The buffers end with the stage.
    for (int d = 0; d < staves; ++d)
        if (CLocStave* pStave = page.GetStave(d))
            pStave->Params().traceBuffers = nullptr;
    return stats;
}

} // namespace qm
