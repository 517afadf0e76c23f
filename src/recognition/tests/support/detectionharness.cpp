/*
 * Runs detection passes over a test page and measures the result against known truth. RunPage
 * drives it: bar pass, stave set-up, the added passes in order, then collection of what the
 * located page holds and its scoring. The passes work on the same page, located page and
 * classifiers, so each one sees what those before it have written there. The other functions
 * supply what a pass may depend on, by writing truth beams or clefs into the located page, laying
 * out measure windows or running the leftover pass over truth boxes.
 */
#include "detectionharness.h"

#include "oracleprodigy.h"

#include "recognition/analysis/barentry.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/fingeringfinder.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/resttracer.h"
#include "recognition/detect/stemlessnotes.h"
#include "recognition/locate/locmgrrest.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

namespace qm::test {

int MeasureLineProfile(const CRleImage& rle, const TStaffTrace& trace)
{
    const int S = trace.nSpacing & 0xFFFF;
    if (S < 1)
        return 0;
    // With S = 20 the box is (40 + 3) / 6 = 7 rows high and starts 7 / 2 = 3 rows above the line,
    // which centres it.
    const int height = (2 * S + 3) / 6;
    std::vector<std::int16_t> buffer(std::size_t(std::max(S, height) + 1));
    std::vector<int> values;
    for (int x = trace.aSample[0].nX; x + S <= trace.LastSample().nX; x += S) {
        TStaffLineSample lines {};
        lines.nX = x + S / 2;
        lines.nLines = 5;
        InterpolateStaffLines(lines, trace);
        for (int k = 0; k < std::clamp(int(lines.nLines), 0, kMaxStaffLines); ++k) {
            const TRectXYWH box { x, lines.anY[k] - height / 2, S, height };
            values.push_back(int(rle.CrossProfile(box, buffer.data())) / S);
        }
    }
    if (values.empty())
        return 0;
    // nth_element puts only the middle value in its place, without a full sort; with an even count
    // this is the upper of the two middle ones, index 2 of 4.
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void CDetectionHarness::AddPass(const std::string& name, Pass pass)
{
    m_passes.emplace_back(name, std::move(pass));
}

std::vector<TTruthItem> CollectLocated(CLocPage& located)
{
    std::vector<TTruthItem> found;
    for (int n = 0; n < located.GetStaveCount(); ++n) {
        CLocStave& stave = *located.GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            CLocStem& stem = stave.GetStem(k);
            // A stem added by position is not reported itself, but its heads below still are.
            if (!stem.m_nAddedByPosition)
                found.push_back({ "stem", stem.m_stem, { { "staff", std::to_string(n) } } });
            for (int i = 0; i < stem.GetNoteCount(); ++i) {
                const TLocNote& note = stem.GetNote(i);
                found.push_back({ "head", note.head, { { "code", std::to_string(note.nPosition) } } });
            }
        }
    }
    for (int i = 0; i < located.m_mgrClef.GetCount(); ++i)
        found.push_back({ "clef", located.m_mgrClef.GetAt(i).rect, {} });
    for (int i = 0; i < located.m_mgrRest.GetCount(); ++i) {
        const TLocRest& rest = located.m_mgrRest.GetRest(i);
        found.push_back({ "rest", rest.rect, { { "dur", std::to_string(rest.nValue - REST_WHOLE) } } });
    }
    for (const CFingeringFinder::THit& hit : located.m_fingeringFinder.GetHits())
        found.push_back({ "fingering", XYWHToCRect(hit.rect), { { "text", std::to_string(hit.nFinger) } } });
    const CCurveDetector& curves = located.GetCurveDetector();
    for (int i = 0; i < curves.GetArcCount(); ++i) {
        const CArcheInfo& arc = curves.GetArc(i);
        const char* kind = arc.nToolId == 16414            ? "tie"
            : arc.nToolId == 16436                         ? "slur"
            : arc.nToolId == 16504 || arc.nToolId == 16505 ? "hairpin"
                                                           : nullptr;
        if (kind)
            found.push_back({ kind, arc.rect, {} });
    }
    for (int i = 0; i < curves.GetEndingCount(); ++i)
        found.push_back({ "volta", curves.GetEnding(i)->rect, {} });
    for (int i = 0; i < curves.GetTupletCount(); ++i) {
        if (curves.IsTupletAccepted(i))
            found.push_back({ "tupletnumber", curves.GetTuplet(i)->GetNumberRect(),
                { { "text", std::to_string(curves.GetTuplet(i)->GetNumber()) } } });
    }
    return found;
}

void AddTruthBeams(CLocPage& located, const TEngravedTruth& truth)
{
    for (const TTruthItem* pBeam : truth.OfKind("beam")) {
        CLocStave* pStave = located.GetStave(pBeam->Int("staff", -1));
        if (!pStave)
            continue;
        const CRect& box = pBeam->box;
        std::vector<int> under; // left to right
        // Counting down yields left to right because the stave's stems are held from right to
        // left; front and back below rely on it to be the outermost stems.
        for (int k = pStave->GetStemCount() - 1; k >= 0; --k) {
            const CRect& stem = pStave->GetStem(k).m_stem;
            if (stem.right > box.left && stem.left < box.right && stem.top < box.bottom
                && stem.bottom > box.top)
                under.push_back(k);
        }
        if (under.size() < 2)
            continue;
        const CRect& first = pStave->GetStem(under.front()).m_stem;
        const CRect& last = pStave->GetStem(under.back()).m_stem;
        // Sums of top and bottom compare the middles without halving: a box at 100 to 110 gives
        // 210, a first stem at 40 to 108 gives 148, so the beam sits at the lower ends.
        const bool lower = box.top + box.bottom > first.top + first.bottom;
        TLocBeam beam(&located);
        beam.m_start = CPoint(first.left, lower ? first.bottom : first.top);
        beam.m_end = CPoint(last.right - 1, lower ? last.bottom : last.top);
        // The sign tells the side: negative for a beam at the lower stem ends, positive at the
        // upper ones. A line spacing of 20 gives 10, and tiny spacings still give 1.
        beam.m_nThickness = (lower ? -1 : 1) * std::max(1, pStave->Params().LineSpacing() / 2);
        beam.m_nValid = 1;
        beam.UpdateSlope();
        for (int k : under)
            beam.AddStem(pBeam->Int("staff", -1), k, lower ? 1 : 0);
        located.m_mgrBeam.Add(beam);
    }
}

void AddTruthClefs(CLocPage& located, const TEngravedTruth& truth)
{
    for (const TTruthItem* pClef : truth.OfKind("clef"))
        located.m_mgrClef.Add(pClef->Int("staff", 0), pClef->box, 0);
}

int SetUpLocatedStaves(CRecogPage& page)
{
    // A stave whose parameters cannot be set up is dropped.
    CLocPage& located = page.m_locPage;
    const TStaffParamTable* pTable = page.m_pStaffParams;
    int staves = 0;
    for (int i = 0; pTable && i < pTable->StaffCount(); ++i) {
        CLocStave* pStave = located.GetOrCreateStave(i);
        const TStaffTrace& trace = pTable->aStaff[i];
        int filled = 0;
        int hollow = 0;
        HeadWidthSeeds(trace, filled, hollow);
        // Only CLocExc is absorbed: that stave goes uncounted and the next is tried, while an
        // exception of another type ends the set-up.
        try {
            pStave->Params().Setup(
                &trace, &page.m_bitmapInfo, filled, hollow, MeasureLineProfile(page.m_rle, trace));
            ++staves;
        } catch (const CLocExc&) {
        }
    }
    return staves;
}

TPageRun CDetectionHarness::RunPage(
    const std::string& name, const TestBitmap& bitmap, const TEngravedTruth& truth) const
{
    TPageRun run;
    run.name = name;
    std::unique_ptr<BarPassRun> analysed = RunBarPass(bitmap);
    CRecogPage& page = analysed->Page();
    CLocPage& located = page.m_locPage;
    OracleProdigy nets(truth);
    // Each handler leaves ok false and keeps the message; a pass that throws also stops the passes
    // after it.
    try {
        run.staves = SetUpLocatedStaves(page);
        for (const auto& pass : m_passes)
            pass.second(page, located, nets);
        run.ok = true;
    } catch (const CLocExc& e) {
        run.failure = e.GetDescription().GetString();
    } catch (const CLocExc_BadNum& e) {
        run.failure = e.GetDescription().GetString();
    } catch (const std::exception& e) {
        run.failure = e.what();
    }
    if (run.ok)
        run.found = CollectLocated(located);
    // A failed page is scored too, with nothing found: each truth kind then has recall 0, while
    // its precision is 1.0, the value Precision gives for no finds.
    run.scores = ScoreDetections(truth, run.found);
    located.Reset();
    return run;
}

std::vector<TStaffMeasureWindows> StaffMeasureWindows(CRecogPage& page)
{
    std::vector<TStaffMeasureWindows> out;
    TStaffParamTable* pTable = page.m_pStaffParams;
    if (!pTable || !page.m_pBarTable)
        return out;
    page.FindSystemBars(pTable, page.m_pBarTable);
    const int staves = pTable->StaffCount();
    out.resize(std::size_t(std::max(staves, 0)));
    // A late-found staff shares the block of the staff after it.
    int notLate = 0;
    // notLate counts the staffs before d that were not found late: for normal, late, normal the
    // blocks read are 0, 1 and 1.
    for (int d = 0; d < staves; ++d) {
        const TStaffTrace& staff = pTable->aStaff[d];
        const TBarEntry* pSource = page.BarBlockA(std::min(notLate, staves - 1));
        if (!staff.bFoundLate)
            ++notLate;
        if (!pSource)
            continue;
        // A copy, because the entries are changed below and the page's own block must stay as it
        // is, the more so as two staffs may read the same one.
        std::vector<TBarEntry> block(pSource, pSource + kBarEntriesPerStaff);
        // Entry 0 is a header whose nLeft is the number of bars; the bars follow from entry 1.
        int n = block[0].nLeft;
        if (n <= 1) {
            block[2] = block[1];
            // The closing bar takes its other fields from entry 1 and lies at the staff's end:
            // with nLastX 1500 and m_nUnit 8 it spans 1484 to 1500.
            block[2].nLeft = std::int16_t(staff.nLastX - 2 * page.m_nUnit);
            block[2].nRight = std::int16_t(staff.nLastX);
            n = 2;
        }
        block[0].nKind = std::int16_t(n);
        // A first bar within one spacing of the staff's start closes no measure: with nFirstX 100
        // and nSpacing 20, a bar at 115 starts the windows at 2, one at 400 starts them at 1.
        const int k0 = std::abs(block[1].nLeft - staff.nFirstX) <= staff.nSpacing ? 2 : 1;
        TStaffMeasureWindows& windows = out[std::size_t(d)];
        int firstX = INT_MAX;
        for (int k = k0; k <= n; ++k) {
            TShortRect window;
            // The first window that cannot be set up ends the staff's list; those before it are
            // kept.
            if (!page.SetupMeasureWindow(k, block.data(), staff, window))
                break;
            windows.windows.push_back(window);
            firstX = std::min<int>(firstX, window.left);
        }
        if (firstX < INT_MAX)
            windows.firstMeasureX = firstX + staff.nSpacing / 2;
    }
    return out;
}

void RunTruthLeftovers(CRecogPage& page, CLocPage& located, const TEngravedTruth& truth, int nFlags)
{
    // One zeroed block, cut into kTraceBuffers slices of equal length, serves all the staves
    // during the run.
    std::vector<std::int16_t> storage(
        std::size_t(TLocStaveParams::kTraceBuffers) * TLocStaveParams::kTraceBufferLength, 0);
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k)
        buffers[k] = storage.data() + std::size_t(k) * TLocStaveParams::kTraceBufferLength;
    for (int n = 0; n < located.GetStaveCount(); ++n)
        located.GetStave(n)->Params().traceBuffers = buffers;
    std::vector<TLeftoverCandidate> candidates;
    for (const TTruthItem& item : truth.items) {
        const int staff = item.Int("staff", -1);
        if (item.kind == "staff" || item.kind == "#" || item.kind == "stem" || staff < 0
            || staff >= located.GetStaveCount())
            continue;
        CRect box = item.box;
        box.InflateRect(2, 2);
        // Clipping follows the widening, which can push a box at the page edge outside.
        located.ClipCRect(box);
        candidates.push_back(TLeftoverCandidate { box, staff });
    }
    TLocStemlessNotes collector(&page, &located);
    located.RunLeftoverCandidates(candidates, nFlags, buffers, nullptr, &collector);
    collector.Commit();
    // The buffers die here: no stave may keep pointing at them.
    for (int n = 0; n < located.GetStaveCount(); ++n)
        located.GetStave(n)->Params().traceBuffers = nullptr;
}

} // namespace qm::test
