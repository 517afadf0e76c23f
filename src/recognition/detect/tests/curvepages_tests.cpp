// Slurs and ties on engraved pages after the stem stage and the stemless notes, with oracle nets (the
// short-tie net among them) and a text engine that reads the truth's numbers, clean and degraded, matched
// against the ground truth. Until the detector's page run exists, a scan of each stave's band hands the long
// runs to the arc recognisers, and the ties between heads follow.
#include "detectionharness.h"
#include "engravedtruth.h"
#include "pagetestutil.h"
#include "seededstems.h"
#include "testdata.h"

#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/stemlessnotes.h"
#include "recognition/detect/stemstage.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogpage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qm {
namespace {

std::string CurvePagePath(const std::string& name, const char* extension)
{
    return test::testDataPath(QString("analysis/tests/data/engraved/%1.%2").arg(name.c_str(), extension))
        .toUtf8()
        .toStdString();
}

struct TCurveFigures
{
    int truthSlurs = 0;
    int slurs = 0;
    int truthTies = 0;
    int ties = 0;
    int arcs = 0;
    int falseArcs = 0;
    int truthHairpins = 0;
    int hairpins = 0;
    int falseHairpins = 0;
    int truthVoltas = 0;
    int voltas = 0;
    int falseVoltas = 0;
    int truthTuplets = 0;
    int tuplets = 0;
    int falseTuplets = 0;
    int mergeCalls = 0;
    int engines = 0;
    double milliseconds = 0.0;

    void Add(const TCurveFigures& o)
    {
        truthSlurs += o.truthSlurs;
        slurs += o.slurs;
        truthTies += o.truthTies;
        ties += o.ties;
        arcs += o.arcs;
        falseArcs += o.falseArcs;
        truthHairpins += o.truthHairpins;
        hairpins += o.hairpins;
        falseHairpins += o.falseHairpins;
        truthVoltas += o.truthVoltas;
        voltas += o.voltas;
        falseVoltas += o.falseVoltas;
        truthTuplets += o.truthTuplets;
        tuplets += o.tuplets;
        falseTuplets += o.falseTuplets;
        mergeCalls += o.mergeCalls;
        milliseconds += o.milliseconds;
    }
    static double Share(int a, int b) { return b ? double(a) / b : 1.0; }
    std::string Row(const std::string& name) const
    {
        char text[300];
        std::snprintf(text, sizeof text,
            "%-22s slurs %2d/%2d (%5.1f%%)  ties %2d/%2d (%5.1f%%)  arcs %3d false %3d  hairpins %d/%d "
            "false %d  voltas %d/%d false %d  tuplets %d/%d false %d  merges %4d  engines %d  %.1f ms",
            name.c_str(), slurs, truthSlurs, 100 * Share(slurs, truthSlurs), ties, truthTies,
            100 * Share(ties, truthTies), arcs, falseArcs, hairpins, truthHairpins, falseHairpins, voltas,
            truthVoltas, falseVoltas, tuplets, truthTuplets, falseTuplets, mergeCalls, engines, milliseconds);
        return text;
    }
};

// The found arc bows to the truth's side and both its tips lie within a spacing of the truth
// box's ends (the far tip's row is the box's edge away from the bow).
bool ArcMatches(const CArcheInfo& arc, const test::TTruthItem& t, int spacing)
{
    const bool bAbove = t.Int("dir", 1) > 0;
    if (arc.bDown == bAbove)
        return false;
    const int edge = bAbove ? t.box.bottom : t.box.top;
    const int far = bAbove ? std::max(arc.start.y, arc.end.y) : std::min(arc.start.y, arc.end.y);
    return std::abs(arc.start.x - t.box.left) <= spacing && std::abs(arc.end.x - t.box.right) <= spacing
        && std::abs(far - edge) <= spacing;
}

bool IsHairpin(const CArcheInfo& arc)
{
    return arc.nToolId == 16504 || arc.nToolId == 16505;
}

// The found hairpin opens the truth's way and both its ends lie within a spacing of the truth's.
bool HairpinMatches(const CArcheInfo& arc, const test::TTruthItem& t, int spacing)
{
    return arc.nToolId == (t.Int("grow", 1) > 0 ? 16504 : 16505)
        && std::abs(arc.rect.left - t.box.left) <= spacing
        && std::abs(arc.rect.right - t.box.right) <= spacing;
}

TCurveFigures RunCurvePage(const std::string& name, test::PageDegradation degradation)
{
    test::TEngravedTruth truth;
    std::string error;
    EXPECT_TRUE(truth.Load(CurvePagePath(name, "truth"), &error)) << error;
    const test::TestBitmap clean = test::LoadTestBitmap(CurvePagePath(name, "tif"));
    const test::TestBitmap bitmap = test::DegradePage(clean, degradation);
    if (degradation == test::PageDegradation::Rotate05)
        truth = truth.Rotated(0.5, clean.header.biWidth, std::abs(clean.header.biHeight));
    test::StemOracle nets(truth);
    test::NumberTruthOcr ocr(truth);
    TCurveFigures figures;
    std::vector<CArcheInfo> found;
    std::vector<CEnding> endings;
    std::vector<std::pair<CRect, int>> tuplets; // accepted tuplets: number rectangle and number
    int spacing = 20;
    test::CDetectionHarness harness;
    harness.AddPass("curves", [&](CRecogPage& page, CLocPage& located, prodigy::Prodigy&) {
        located.SetNets(&nets);
        RunStemStage(located, *page.m_pStaffParams);
        test::AddTruthBeams(located, truth);
        test::AddTruthClefs(located, truth);
        // The notes without stems (whole notes among them) are located before the curves are read, as
        // in a page run: the leftover pass traces the truth's boxes.
        test::RunTruthLeftovers(page, located, truth, LEFTOVER_NOTES);
        CCurveDetector& d = located.GetCurveDetector();
        d.SetTextOcr(&ocr);
        const auto start = std::chrono::steady_clock::now();
        d.Run(*page.m_pStaffParams, true);
        figures.milliseconds
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (located.GetStaveCount() > 0)
            spacing = located.GetStave(0)->Params().LineSpacing();
        for (int i = 0; i < d.GetArcCount(); ++i)
            found.push_back(d.GetArc(i));
        for (int i = 0; i < d.GetTupletCount(); ++i)
            if (d.IsTupletAccepted(i))
                tuplets.push_back({ d.GetTuplet(i)->GetNumberRect(), d.GetTuplet(i)->GetNumber() });
        for (int i = 0; i < d.GetEndingCount(); ++i)
            endings.push_back(*d.GetEnding(i));
        figures.mergeCalls = d.GetMergeCalls();
        figures.engines = page.m_pOcr ? 1 : 0;
        d.SetTextOcr(nullptr);
        located.SetNets(nullptr);
    });
    const test::TPageRun run = harness.RunPage(name, bitmap, truth);
    EXPECT_TRUE(run.ok) << name << ": " << run.failure;
    figures.arcs = int(found.size());
    std::vector<bool> used(found.size(), false);
    // An ending's line and both its ends lie within a spacing of the truth's, on the truth's stave.
    std::vector<bool> usedEndings(endings.size(), false);
    for (const test::TTruthItem* t : truth.OfKind("volta")) {
        ++figures.truthVoltas;
        for (std::size_t i = 0; i < endings.size(); ++i) {
            const CRect& r = endings[i].rect;
            if (!usedEndings[i] && endings[i].nStave == t->Int("staff", -1)
                && std::abs(r.left - t->box.left) <= spacing && std::abs(r.right - t->box.right) <= spacing
                && std::abs(r.top - t->box.top) <= spacing) {
                usedEndings[i] = true;
                ++figures.voltas;
                break;
            }
        }
    }
    for (bool b : usedEndings)
        figures.falseVoltas += b ? 0 : 1;
    // A tuplet's number and its rectangle match a printed tuplet number within a spacing.
    std::vector<bool> usedTuplets(tuplets.size(), false);
    for (const test::TTruthItem* t : truth.OfKind("tupletnumber")) {
        ++figures.truthTuplets;
        for (std::size_t i = 0; i < tuplets.size(); ++i) {
            const CRect& r = tuplets[i].first;
            if (!usedTuplets[i] && tuplets[i].second == t->Int("text", 0)
                && std::abs(r.left - t->box.left) <= spacing && std::abs(r.top - t->box.top) <= spacing) {
                usedTuplets[i] = true;
                ++figures.tuplets;
                break;
            }
        }
    }
    for (bool b : usedTuplets)
        figures.falseTuplets += b ? 0 : 1;
    for (const test::TTruthItem* t : truth.OfKind("hairpin")) {
        ++figures.truthHairpins;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (!used[i] && IsHairpin(found[i]) && HairpinMatches(found[i], *t, spacing)) {
                used[i] = true;
                ++figures.hairpins;
                break;
            }
        }
    }
    for (const char* kind : { "slur", "tie" }) {
        for (const test::TTruthItem* t : truth.OfKind(kind)) {
            (std::string(kind) == "slur" ? figures.truthSlurs : figures.truthTies) += 1;
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (!used[i] && !IsHairpin(found[i]) && ArcMatches(found[i], *t, spacing)) {
                    used[i] = true;
                    (std::string(kind) == "slur" ? figures.slurs : figures.ties) += 1;
                    break;
                }
            }
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!used[i])
            (IsHairpin(found[i]) ? figures.falseHairpins : figures.falseArcs) += 1;
    return figures;
}

TEST(CurvePages, SlursTiesHairpinsAndEndingsOfCleanAndDegradedPagesAgainstTheTruth)
{
    // Every engraved page: those without slurs and ties count their false arcs. The floors are
    // today's figures: the curl of a title letter is still taken for an arc (choir, graces), and
    // the turned curves page keeps two long lines.
    const QStringList files = QDir(test::testDataPath("analysis/tests/data/engraved"))
                                  .entryList({ "*.tif" }, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    std::vector<std::string> pages;
    for (const QString& file : files)
        pages.push_back(QFileInfo(file).completeBaseName().toStdString());
    struct Case
    {
        test::PageDegradation degradation;
        double slurs;
        double ties;
        int falseArcs; // per page
        double hairpins;
        double voltas;
        double tuplets; // the bracket and the numbers over beams
    };
    // The floors keep what is reached: the 10 ties, those of the held-out sonatina page among them,
    // are found on each copy, and 53 to 58 of the 58 slurs, 47 of them short slurs over grace notes.
    for (const Case& c : { Case { test::PageDegradation::None, 1.0, 1.0, 2, 0.95, 0.95, 0.95 },
             Case { test::PageDegradation::SaltAndPepper, 0.98, 1.0, 2, 0.92, 0.92, 0.92 },
             Case { test::PageDegradation::BlurThreshold, 1.0, 1.0, 2, 0.92, 0.92, 0.92 },
             Case { test::PageDegradation::Rotate05, 0.91, 1.0, 2, 0.92, 0.92, 0.92 } }) {
        TCurveFigures all;
        for (const std::string& name : pages) {
            const TCurveFigures f = RunCurvePage(name, c.degradation);
            std::printf("%s\n", f.Row(name + "/" + test::DegradationName(c.degradation)).c_str());
            EXPECT_LE(f.falseArcs, c.falseArcs) << name;
            EXPECT_LE(f.falseHairpins, 1) << name;
            EXPECT_LE(f.falseVoltas, 1) << name;
            EXPECT_LE(f.falseTuplets, 1) << name;
            all.Add(f);
        }
        std::printf("%s\n", all.Row(std::string("all/") + test::DegradationName(c.degradation)).c_str());
        EXPECT_GE(TCurveFigures::Share(all.slurs, all.truthSlurs), c.slurs);
        EXPECT_GE(TCurveFigures::Share(all.ties, all.truthTies), c.ties);
        EXPECT_GE(TCurveFigures::Share(all.hairpins, all.truthHairpins), c.hairpins);
        EXPECT_GE(TCurveFigures::Share(all.voltas, all.truthVoltas), c.voltas);
        EXPECT_GE(TCurveFigures::Share(all.tuplets, all.truthTuplets), c.tuplets);
    }
}

} // namespace
} // namespace qm
