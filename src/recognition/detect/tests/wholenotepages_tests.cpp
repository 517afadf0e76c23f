// Whole notes on the engraved pages, clean and degraded: the candidate boxes are the truth boxes of
// every symbol grown by 2 pixels and the whole-note nets answer from the truth; found heads are
// scored by staff and position, chords by their sets of positions.
#include "detectionharness.h"
#include "engravedtruth.h"
#include "oracleprodigy.h"
#include "pagetestutil.h"
#include "testdata.h"

#include "recognition/detect/locstave.h"
#include "recognition/detect/pageeraser.h"
#include "recognition/detect/stemlessnotes.h"
#include "recognition/detect/wholenotefinder.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"

#include "imaging/imagelib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

// Base names of the pages; each needs a .tif image and a .truth file, both opened through
// WholeNotePagePath. The leftover test walks the whole list, while the scored test drops the names
// that pageRuns turns down.
const char* const kWholeNotePages[]
    = { "choir", "clefs", "curves", "keyflats", "keysharps", "piano", "quartet", "signatures", "voices" };

// The extension comes without its dot: "choir" and "truth" give
// analysis/tests/data/engraved/choir.truth, which testDataPath then resolves.
std::string WholeNotePagePath(const std::string& name, const char* extension)
{
    return test::testDataPath(QString("analysis/tests/data/engraved/%1.%2").arg(name.c_str(), extension))
        .toUtf8()
        .toStdString();
}

// The whole-note nets as the truth answers them for a square centred on a whole note: within a
// quarter of the head's width and height of its centre (a trained net sees an off-centre head as
// something else).
class CentredWholeNoteOracle : public test::OracleProdigy
{
public:
    // The truth is kept by reference, so it must outlive this object.
    explicit CentredWholeNoteOracle(const test::TEngravedTruth& truth)
        : OracleProdigy(truth)
        , m_truth(truth)
    {
    }
    // Scans the truth heads and accepts the square when its centre is close enough to one with dur
    // 0; a head without a dur reads as -1 and never matches. The limits are integer quarters of
    // that head's own box: a head 36 by 20 allows 9 pixels sideways and 5 up or down. The size of
    // the square plays no part.
    prodigy::SymbolData ClassifyWholeNote(const prodigy::TRect& rect) override
    {
        const CPoint c(rect.x + rect.width / 2, rect.y + rect.height / 2);
        for (const test::TTruthItem* pHead : m_truth.OfKind("head")) {
            const CPoint h = pHead->Centre();
            if (pHead->Int("dur", -1) == 0 && std::abs(c.x - h.x) <= pHead->box.Width() / 4
                && std::abs(c.y - h.y) <= pHead->box.Height() / 4)
                return Result(rect, 97);
        }
        return Result(rect, kReject);
    }
    // The line and space variants give the same answer as the general net, so the oracle never
    // tells a head on a line from one in a space.
    prodigy::SymbolData ClassifyWholeNoteOnLine(const prodigy::TRect& rect) override
    {
        return ClassifyWholeNote(rect);
    }
    prodigy::SymbolData ClassifyWholeNoteInSpace(const prodigy::TRect& rect) override
    {
        return ClassifyWholeNote(rect);
    }

private:
    const test::TEngravedTruth& m_truth;
};

// The figures of one page, or the sum over pages built with Add. On a single page exact plus
// falseFound equals found.
struct TWholeFigures
{
    int truth = 0;
    // Found notes that agree with a truth head in staff and position and lie within half a head of
    // its centre.
    int exact = 0;
    int found = 0;
    int falseFound = 0;
    int truthChords = 0;
    int chordsRight = 0;
    int pages = 0;
    // Stays 0 in the figures of a single page; only Add fills it.
    int worstFalsePerPage = 0;
    int records = 0; // stemless records committed to the staves
    // Time of the finder or of the leftover pass alone; grouping into chords and committing the
    // records are outside it.
    double milliseconds = 0.0;
    double eraseMilliseconds = 0.0; // one erase cycle with the run-length image rebuilt
    // Part of eraseMilliseconds, not an addition to it.
    double rebuildMilliseconds = 0.0;

    // Expects the figures of one page in o, because the worst count is taken from o.falseFound and
    // not from o.worstFalsePerPage. Pages with 0, 1 and 0 false notes give a falseFound of 1 and a
    // worst of 1.
    void Add(const TWholeFigures& o)
    {
        truth += o.truth;
        exact += o.exact;
        found += o.found;
        falseFound += o.falseFound;
        truthChords += o.truthChords;
        chordsRight += o.chordsRight;
        pages += o.pages;
        worstFalsePerPage = std::max(worstFalsePerPage, o.falseFound);
        records += o.records;
        milliseconds += o.milliseconds;
        eraseMilliseconds += o.eraseMilliseconds;
        rebuildMilliseconds += o.rebuildMilliseconds;
    }
    // With nothing to find the share is 1.0, which avoids a division by zero and lets an empty set
    // meet any floor.
    static double Share(int a, int b) { return b ? double(a) / b : 1.0; }
};

// bLeftoverPass: the candidates of valid staves go through the location set's leftover-candidate
// pass (note tracer, then whole-note finder) instead of the finder alone; only chords are scored.
TWholeFigures RunWholeNotePage(
    const std::string& name, test::PageDegradation degradation, bool bLeftoverPass = false)
{
    // The pass below captures these locals by reference and fills found, chords and figures while
    // RunPage is running, so they are declared ahead of the harness.
    test::TEngravedTruth truth;
    std::string error;
    // EXPECT is used because the fatal ASSERT forms need a function returning void; after a failed
    // load the function therefore carries on.
    EXPECT_TRUE(truth.Load(WholeNotePagePath(name, "truth"), &error)) << error;
    // Only the image is degraded; the truth boxes stay those of the engraved page.
    const test::TestBitmap bitmap
        = test::DegradePage(test::LoadTestBitmap(WholeNotePagePath(name, "tif")), degradation);
    CentredWholeNoteOracle nets(truth);
    std::vector<TWholeNote> found;
    std::vector<std::pair<int, std::set<int>>> chords; // (stave, positions) of the records made
    std::vector<int> chordX;
    TWholeFigures figures;
    test::CDetectionHarness harness;
    harness.AddPass("whole notes", [&](CRecogPage& page, CLocPage& located, prodigy::Prodigy&) {
        located.SetNets(&nets);
        // One zeroed block is cut into kTraceBuffers rows of kTraceBufferLength values. All staves
        // are given the same rows, and the block lives only as long as this pass.
        std::vector<std::int16_t> storage(
            std::size_t(TLocStaveParams::kTraceBuffers) * TLocStaveParams::kTraceBufferLength);
        std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
        for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k)
            buffers[k] = storage.data() + std::size_t(k) * TLocStaveParams::kTraceBufferLength;
        for (int n = 0; n < located.GetStaveCount(); ++n) {
            if (CLocStave* pStave = located.GetStave(n))
                pStave->Params().traceBuffers = buffers;
        }
        // This path needs a staff for each candidate, so items without a staff, or with one beyond
        // the located staves, are left out. The finder path below passes boxes without a staff.
        if (bLeftoverPass) {
            std::vector<TLeftoverCandidate> candidates;
            for (const test::TTruthItem& item : truth.items) {
                const int staff = item.Int("staff", -1);
                if (item.kind == "staff" || staff < 0 || staff >= located.GetStaveCount())
                    continue;
                CRect box = item.box;
                // Grows the box on each side: 36 by 20 becomes 40 by 24.
                box.InflateRect(2, 2);
                candidates.push_back(TLeftoverCandidate { box, staff });
            }
            TLocStemlessNotes collector(&page, &located);
            const auto start = std::chrono::steady_clock::now();
            located.RunLeftoverCandidates(candidates, LEFTOVER_NOTES, buffers, nullptr, &collector);
            figures.milliseconds
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // Must come before the stave loop below, which reads the records back from the staves.
            collector.Commit();
        }
        const auto start = std::chrono::steady_clock::now();
        CWholeNoteFinder finder(&located);
        // On the leftover path the finder is built but not run, so found stays empty and the
        // figures for single notes stay 0.
        if (!bLeftoverPass) {
            for (const test::TTruthItem& item : truth.items) {
                if (item.kind == "staff")
                    continue;
                // The same growth by 2 pixels a side, written as left, top, width and height: left
                // 100 and width 36 become 98 and 40.
                finder.AddCandidate(
                    { item.box.left - 2, item.box.top - 2, item.box.Width() + 4, item.box.Height() + 4 });
            }
            finder.Run(found);
            figures.milliseconds
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // Grouping works on a copy, so found keeps what Run delivered for the scoring after
            // the page.
            std::vector<TWholeNote> grouped = found;
            TLocStemlessNotes collector(&page, &located);
            GroupWholeNoteChords(grouped, collector);
            collector.Commit();
        }
        for (int n = 0; n < located.GetStaveCount(); ++n) {
            CLocStave* pStave = located.GetStave(n);
            for (int k = 0; pStave && k < pStave->GetStemCount(); ++k) {
                const CLocStem& stem = pStave->GetStem(k);
                // A set drops repeated positions and ignores note order, so it compares directly
                // with the set built from the truth.
                std::set<int> positions;
                for (int j = 0; j < stem.GetNoteCount(); ++j)
                    positions.insert(stem.GetNote(j).nPosition);
                chords.push_back({ n, positions });
                chordX.push_back((stem.m_overall.left + stem.m_overall.right) / 2);
            }
        }
        // One erase cycle as the location set runs it: every symbol box erased with the lines
        // kept, the lines painted back and the runs rebuilt; then the page is put back.
        BITMAPINFOHEADER header = bitmap.header;
        // A negative biHeight marks a DIB stored top row first; the sign is dropped in this local
        // copy only.
        header.biHeight = std::abs(header.biHeight);
        RGBQUAD palette[2] = {};
        TImage* image = ImgFromDib(&header, palette, bitmap.bits.data());
        CPageEraser& eraser = located.GetEraser();
        const auto eraseStart = std::chrono::steady_clock::now();
        // If the image cannot be made or Prepare fails, the cycle is skipped and both times stay
        // 0.
        if (image && eraser.Prepare(image, *page.m_pStaffParams, 3)) {
            // Taken before the first erase, since it is what puts the page back afterwards.
            BITMAPINFOHEADER* snapshot = eraser.CopyImage();
            for (const test::TTruthItem& item : truth.items)
                if (item.kind != "staff")
                    eraser.EraseRect(item.box);
            eraser.DrawStaffLines();
            const auto rebuildStart = std::chrono::steady_clock::now();
            EXPECT_TRUE(eraser.RebuildRuns());
            const auto end = std::chrono::steady_clock::now();
            figures.eraseMilliseconds = std::chrono::duration<double, std::milli>(end - eraseStart).count();
            figures.rebuildMilliseconds
                = std::chrono::duration<double, std::milli>(end - rebuildStart).count();
            // The snapshot goes back into the eraser, and the erased image it hands out is freed
            // here.
            std::free(eraser.SwapImage(snapshot));
            // The runs still describe the erased image, so they are rebuilt from the restored one,
            // outside the timing.
            eraser.RebuildRuns();
            eraser.Clear();
        }
        ImgFree(image);
        // The nets are a local of this function, so the page must not keep the pointer after the
        // pass.
        located.SetNets(nullptr);
    });
    // Runs the pass above; the scoring below depends on what it filled in.
    const test::TPageRun run = harness.RunPage(name, bitmap, truth);
    EXPECT_TRUE(run.ok) << name << ": " << run.failure;
    figures.pages = 1;
    std::vector<const test::TTruthItem*> heads;
    for (const test::TTruthItem* pHead : truth.OfKind("head"))
        if (pHead->Int("dur", -1) == 0 && !pHead->Int("grace"))
            heads.push_back(pHead);
    figures.truth = int(heads.size());
    figures.found = int(found.size());
    // Each found note may answer for one head only, so a second note on the same head remains
    // unused and counts as false.
    std::vector<bool> used(found.size(), false);
    for (const test::TTruthItem* pHead : heads) {
        const CPoint c = pHead->Centre();
        for (std::size_t i = 0; i < found.size(); ++i) {
            const TWholeNote& f = found[i];
            const CPoint fc(f.rect.x + f.rect.width / 2, f.rect.y + f.rect.height / 2);
            if (used[i] || f.nStave != pHead->Int("staff", -1) || f.nPosition != pHead->Int("code")
                || std::abs(fc.x - c.x) > pHead->box.Width() / 2
                || std::abs(fc.y - c.y) > pHead->box.Height() / 2)
                continue;
            used[i] = true;
            ++figures.exact;
            break;
        }
    }
    figures.falseFound = int(std::count(used.begin(), used.end(), false));
    // Truth chords: whole heads of one staff within half a head of each other in x.
    std::vector<bool> taken(heads.size(), false);
    // Each head not yet taken starts a chord and collects later heads by their distance from
    // itself, not from the last one added. With a width of 36 and heads at x 100, 116 and 130, the
    // second joins (16 is within 18) and the third (30 away) starts its own chord. A lone head is
    // a chord of one.
    for (std::size_t i = 0; i < heads.size(); ++i) {
        if (taken[i])
            continue;
        std::set<int> positions { heads[i]->Int("code") };
        const int staff = heads[i]->Int("staff", -1);
        const int x = heads[i]->Centre().x;
        for (std::size_t j = i + 1; j < heads.size(); ++j) {
            if (!taken[j] && heads[j]->Int("staff", -1) == staff
                && std::abs(heads[j]->Centre().x - x) <= heads[i]->box.Width() / 2) {
                taken[j] = true;
                positions.insert(heads[j]->Int("code"));
            }
        }
        ++figures.truthChords;
        for (std::size_t k = 0; k < chords.size(); ++k) {
            // The sets must be equal: a record with position 4 alone does not match a truth chord
            // of 4 and 6. In x a full head width is allowed, twice the limit used for grouping.
            if (chords[k].first == staff && chords[k].second == positions
                && std::abs(chordX[k] - x) <= heads[i]->box.Width()) {
                ++figures.chordsRight;
                break;
            }
        }
    }
    // Counts every record, matched or not; the leftover test subtracts chordsRight to get the
    // false ones.
    figures.records = int(chords.size());
    return figures;
}

// Scores clean pages by chords only, because this pass leaves the list of single notes empty.
TEST(WholeNotePages, TheLeftoverPassMakesTheSameChords)
{
    TWholeFigures all;
    for (const char* name : kWholeNotePages)
        all.Add(RunWholeNotePage(name, test::PageDegradation::None, true));
    std::printf("leftover pass: chords %d/%d, %d records in all, %.1f ms per page\n", all.chordsRight,
        all.truthChords, all.records, all.milliseconds / std::max(all.pages, 1));
    EXPECT_GE(TWholeFigures::Share(all.chordsRight, all.truthChords), 0.95);
    EXPECT_LE(all.records - all.chordsRight, all.pages); // at most one false record a page
}

TEST(WholeNotePages, CleanAndDegradedPagesScoredAgainstTheTruth)
{
    const struct
    {
        test::PageDegradation degradation;
        double exact; // floors under the figures measured when this was written
        double chords;
    } conditions[] = {
        { test::PageDegradation::None, 0.97, 0.95 },
        { test::PageDegradation::SaltAndPepper, 0.95, 0.95 },
        { test::PageDegradation::BlurThreshold, 0.95, 0.95 },
    };
    for (const auto& c : conditions) {
        TWholeFigures all;
        for (const char* name : kWholeNotePages) {
            // Skipped pages add nothing to the sums, so the shares cover only the pages that ran.
            if (!test::pageRuns(name))
                continue;
            const TWholeFigures page = RunWholeNotePage(name, c.degradation);
            std::printf(
                "%-12s %-14s whole notes %3d/%3d found %3d false %2d  chords %3d/%3d  finder %.1f ms, "
                "erase cycle %.1f ms (rebuild %.1f ms)\n",
                name, test::DegradationName(c.degradation), page.exact, page.truth, page.found,
                page.falseFound, page.chordsRight, page.truthChords, page.milliseconds,
                page.eraseMilliseconds, page.rebuildMilliseconds);
            all.Add(page);
        }
        std::printf("all %-14s whole notes %.1f%% chords %.1f%% most false on a page %d, %.1f ms per page\n",
            test::DegradationName(c.degradation), 100 * TWholeFigures::Share(all.exact, all.truth),
            100 * TWholeFigures::Share(all.chordsRight, all.truthChords), all.worstFalsePerPage,
            all.milliseconds / std::max(all.pages, 1));
        // A limit on the worst single page, not on the average, and it is checked even when only a
        // few pages run.
        EXPECT_LE(all.worstFalsePerPage, 1);
        // The floors hold over every page; a few pages reach the same code.
        if (test::fewPages())
            continue;
        // With 200 whole notes in the truth, a floor of 0.97 asks for at least 194 exact ones.
        EXPECT_GE(TWholeFigures::Share(all.exact, all.truth), c.exact);
        EXPECT_GE(TWholeFigures::Share(all.chordsRight, all.truthChords), c.chords);
    }
}

} // namespace
} // namespace qm
