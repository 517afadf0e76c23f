// Whole notes, grace notes, rests, fingerings and arpeggios of the engraved pages as the whole
// page recogniser finds them, clean and degraded, scored against the pages' truth, page by page.
#include "recognition/run/recogpage.h"

#include "engravedtruth.h"
#include "pagetestutil.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/fingeringfinder.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/resttracer.h"
#include "recognition/locate/locmgrgracenotes.h"
#include "recognition/locate/locmgrrest.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogmanager.h"
#include "testdata.h"

#include "framework/core/shortrect.h"
#include "settings/propertiesowner.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

struct TSymbolFigures
{
    int wholeNotes = 0; // truth whole heads
    int wholeExact = 0; // found at their exact staff position
    int wholeFalse = 0; // stemless heads meeting no whole head of the truth
    int chords = 0;
    int chordsRight = 0;
    int graces = 0; // grace notes whose main note's stem was detected
    int gracesFound = 0;
    int graceFalse = 0;
    int rests = 0; // rests of the kinds the recogniser knows (whole to 32nd)
    int restsRight = 0;
    int others = 0; // truth symbols that are no rests
    int othersAsRests = 0;
    int fingerings = 0;
    int fingeringsRight = 0;
    int fingeringsFalse = 0; // located fingerings meeting no truth fingering
    int fingerHitsRight = 0; // the finder's hits, before the fingering manager's page rule
    int fingerHitsFalse = 0;
    int arpeggioStaves = 0;
    int arpeggioStavesFound = 0;
    int arpeggiosFalse = 0; // located arpeggios meeting no truth arpeggio
    int mostFalseWholeNotes = 0;

    void Add(const TSymbolFigures& o)
    {
        wholeNotes += o.wholeNotes;
        wholeExact += o.wholeExact;
        wholeFalse += o.wholeFalse;
        chords += o.chords;
        chordsRight += o.chordsRight;
        graces += o.graces;
        gracesFound += o.gracesFound;
        graceFalse += o.graceFalse;
        rests += o.rests;
        restsRight += o.restsRight;
        others += o.others;
        othersAsRests += o.othersAsRests;
        fingerings += o.fingerings;
        fingeringsRight += o.fingeringsRight;
        fingeringsFalse += o.fingeringsFalse;
        fingerHitsRight += o.fingerHitsRight;
        fingerHitsFalse += o.fingerHitsFalse;
        arpeggioStaves += o.arpeggioStaves;
        arpeggioStavesFound += o.arpeggioStavesFound;
        arpeggiosFalse += o.arpeggiosFalse;
        mostFalseWholeNotes = std::max(mostFalseWholeNotes, o.wholeFalse);
    }
};

double FigureShare(int a, int b)
{
    return b ? double(a) / b : 1.0;
}

bool FigureBoxesMeet(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct TLocatedSymbols
{
    struct TStemless
    {
        int staff;
        std::vector<std::pair<CRect, int>> heads; // box, staff position code
    };
    std::vector<TStemless> stemless;
    std::vector<std::pair<int, CRect>> stems; // staff, stem box
    std::vector<std::pair<int, CRect>> graces;
    std::vector<std::pair<CRect, int>> rests; // box, kind
    std::vector<std::pair<CRect, int>> fingerings; // box, finger
    std::vector<std::pair<CRect, int>> fingerHits; // the finder's, box and finger
    std::vector<std::pair<CRect, std::pair<int, int>>> arpeggios; // box, top and bottom staves
    std::vector<TStaffTrace> traces; // per located stave; no samples when it has no trace
};

TLocatedSymbols CollectSymbols(CLocPage& located)
{
    TLocatedSymbols s;
    for (int n = 0; n < located.GetStaveCount(); ++n) {
        CLocStave& stave = *located.GetStave(n);
        TStaffTrace trace {};
        if (stave.Params().trace)
            trace = *stave.Params().trace;
        s.traces.push_back(trace);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const CLocStem& stem = stave.GetStem(k);
            if (!stem.m_nAddedByPosition) {
                s.stems.emplace_back(n, stem.m_stem);
                continue;
            }
            TLocatedSymbols::TStemless record { n, {} };
            for (int h = 0; h < stem.GetNoteCount(); ++h)
                record.heads.emplace_back(stem.GetNote(h).head, stem.GetNote(h).nPosition);
            s.stemless.push_back(record);
        }
    }
    for (int i = 0; i < located.m_mgrGraceNotes.GetCount(); ++i)
        s.graces.emplace_back(located.m_mgrGraceNotes.GetAt(i).nStaff, located.m_mgrGraceNotes.GetAt(i).rect);
    for (int i = 0; i < located.m_mgrRest.GetCount(); ++i)
        s.rests.emplace_back(located.m_mgrRest.GetRest(i).rect, located.m_mgrRest.GetRest(i).nValue);
    for (int i = 0; i < located.m_mgrFingering.GetCount(); ++i)
        s.fingerings.emplace_back(
            located.m_mgrFingering.GetAt(i).rect, located.m_mgrFingering.GetAt(i).nValue);
    for (const CFingeringFinder::THit& hit : located.m_fingeringFinder.GetHits())
        s.fingerHits.emplace_back(XYWHToCRect(hit.rect), hit.nFinger);
    for (int k = 0; k < located.m_arpeggios.GetCount(); ++k)
        s.arpeggios.emplace_back(located.m_arpeggios.GetRect(k),
            std::make_pair(int(located.m_arpeggios.topStaves[k]), int(located.m_arpeggios.bottomStaves[k])));
    return s;
}

// The located stave of each truth staff: the one whose top line lies within half a spacing of the
// staff's top line at its centre column; -1 for a staff not located (a short ossia staff), so the
// staves after it still meet their own.
std::vector<int> LocatedStaves(const test::TEngravedTruth& truth, const TLocatedSymbols& s)
{
    std::vector<int> map;
    for (const test::TTruthItem* pStaff : truth.OfKind("staff")) {
        const std::vector<double> rows = pStaff->Rows();
        int best = -1;
        double nearest = rows.size() > 1 ? (rows[1] - rows[0]) / 2 : 0.0;
        for (std::size_t n = 0; n < s.traces.size() && !rows.empty(); ++n) {
            if (s.traces[n].nSamples <= 0)
                continue;
            TStaffLineSample lines {};
            lines.nX = pStaff->Centre().x;
            lines.nLines = 5;
            InterpolateStaffLines(lines, s.traces[n]);
            const double d = std::fabs(lines.anY[0] - rows.front());
            if (d < nearest) {
                nearest = d;
                best = int(n);
            }
        }
        map.push_back(best);
    }
    return map;
}

TSymbolFigures ScoreSymbols(const test::TEngravedTruth& truth, const TLocatedSymbols& s)
{
    TSymbolFigures f;
    const std::vector<int> staves = LocatedStaves(truth, s);
    // The located stave of a truth item's staff, or -2 for none.
    const auto staveOf = [&](const test::TTruthItem& item) {
        const int staff = item.Int("staff", -1);
        return staff >= 0 && staff < int(staves.size()) && staves[std::size_t(staff)] >= 0
            ? staves[std::size_t(staff)]
            : -2;
    };
    // Whole notes: every stemless head meets one truth whole head at its position, or is false.
    std::vector<const test::TTruthItem*> wholes;
    for (const test::TTruthItem* pHead : truth.OfKind("head"))
        if (pHead->Int("dur", -1) == 0 && !pHead->Int("grace"))
            wholes.push_back(pHead);
    f.wholeNotes = int(wholes.size());
    std::vector<bool> matched(wholes.size(), false);
    for (const TLocatedSymbols::TStemless& record : s.stemless) {
        for (const auto& head : record.heads) {
            bool hit = false;
            for (std::size_t i = 0; i < wholes.size() && !hit; ++i) {
                const CPoint c = wholes[i]->Centre();
                const CPoint fc = head.first.CenterPoint();
                if (matched[i] || staveOf(*wholes[i]) != record.staff || head.second != wholes[i]->Int("code")
                    || std::abs(fc.x - c.x) > wholes[i]->box.Width() / 2
                    || std::abs(fc.y - c.y) > wholes[i]->box.Height() / 2)
                    continue;
                matched[i] = true;
                hit = true;
            }
            f.wholeExact += hit ? 1 : 0;
            f.wholeFalse += hit ? 0 : 1;
        }
    }
    // Chords: the whole heads of one staff standing one above the other make one record.
    std::vector<bool> grouped(wholes.size(), false);
    for (std::size_t i = 0; i < wholes.size(); ++i) {
        if (grouped[i])
            continue;
        std::set<int> positions { wholes[i]->Int("code") };
        const int staff = staveOf(*wholes[i]);
        const int x = wholes[i]->Centre().x;
        for (std::size_t j = i + 1; j < wholes.size(); ++j) {
            if (!grouped[j] && wholes[j]->Int("staff", -1) == wholes[i]->Int("staff", -1)
                && std::abs(wholes[j]->Centre().x - x) <= wholes[i]->box.Width() / 2) {
                grouped[j] = true;
                positions.insert(wholes[j]->Int("code"));
            }
        }
        ++f.chords;
        f.chordsRight += std::any_of(s.stemless.begin(), s.stemless.end(), [&](const auto& record) {
            std::set<int> found;
            int left = 1 << 30;
            for (const auto& head : record.heads) {
                found.insert(head.second);
                left = std::min(left, int(head.first.CenterPoint().x));
            }
            return record.staff == staff && found == positions
                && std::abs(left - x) <= wholes[i]->box.Width();
        });
    }
    // Grace notes beside a detected stem: the first stem of the truth right of the grace note on its
    // staff was located.
    std::vector<bool> graceUsed(s.graces.size(), false);
    for (const test::TTruthItem* pHead : truth.OfKind("head")) {
        if (!pHead->Int("grace"))
            continue;
        const int staff = staveOf(*pHead);
        const test::TTruthItem* pMain = nullptr;
        for (const test::TTruthItem* pStem : truth.OfKind("stem")) {
            if (pStem->Int("grace") || pStem->Int("staff", -1) != pHead->Int("staff", -1)
                || pStem->box.left <= pHead->box.right)
                continue;
            if (!pMain || pStem->box.left < pMain->box.left)
                pMain = pStem;
        }
        if (!pMain || std::none_of(s.stems.begin(), s.stems.end(), [&](const auto& stem) {
                return stem.first == staff && std::abs(stem.second.CenterPoint().x - pMain->Centre().x) <= 3;
            }))
            continue;
        ++f.graces;
        CRect grown = pHead->box;
        grown.InflateRect(2, 2);
        for (std::size_t i = 0; i < s.graces.size(); ++i) {
            if (s.graces[i].first == staff && FigureBoxesMeet(s.graces[i].second, grown)) {
                graceUsed[i] = true;
                ++f.gracesFound;
                break;
            }
        }
    }
    f.graceFalse = int(std::count(graceUsed.begin(), graceUsed.end(), false));
    // Rests: the kind of a rest meeting the truth rest; rests meeting no truth rest are other boxes
    // taken as rests.
    std::vector<bool> restUsed(s.rests.size(), false);
    for (const test::TTruthItem& item : truth.items) {
        if (item.kind == "staff" || item.kind == "#" || item.Int("staff", -1) < 0)
            continue;
        if (item.kind != "rest") {
            ++f.others;
            continue;
        }
        const int dur = item.Int("dur", -1);
        for (std::size_t i = 0; i < s.rests.size(); ++i)
            if (FigureBoxesMeet(s.rests[i].first, item.box))
                restUsed[i] = true;
        if (dur < 0 || dur > REST_THIRTY_SECOND - REST_WHOLE)
            continue; // no kind of the recogniser
        ++f.rests;
        f.restsRight += std::any_of(s.rests.begin(), s.rests.end(), [&](const auto& rest) {
            return rest.second == REST_WHOLE + dur && FigureBoxesMeet(rest.first, item.box);
        });
    }
    f.othersAsRests = int(std::count(restUsed.begin(), restUsed.end(), false));
    const std::vector<const test::TTruthItem*> truthFingerings = truth.OfKind("fingering");
    const auto scoreFingerings = [&](const std::vector<std::pair<CRect, int>>& found, int& right,
                                     int& wrong) {
        wrong = int(std::count_if(found.begin(), found.end(), [&](const auto& hit) {
            return std::none_of(truthFingerings.begin(), truthFingerings.end(),
                [&](const test::TTruthItem* pFinger) { return FigureBoxesMeet(hit.first, pFinger->box); });
        }));
        right = 0;
        for (const test::TTruthItem* pFinger : truthFingerings) {
            const int finger
                = std::atoi(pFinger->values.count("text") ? pFinger->values.at("text").c_str() : "0");
            right += std::any_of(found.begin(), found.end(), [&](const auto& hit) {
                return hit.second == finger && FigureBoxesMeet(hit.first, pFinger->box);
            });
        }
    };
    f.fingerings = int(truthFingerings.size());
    scoreFingerings(s.fingerings, f.fingeringsRight, f.fingeringsFalse);
    scoreFingerings(s.fingerHits, f.fingerHitsRight, f.fingerHitsFalse);
    // Arpeggios: every staff the truth arpeggio spans is spanned by a located arpeggio meeting it.
    const std::vector<const test::TTruthItem*> truthArpeggios = truth.OfKind("arpeggio");
    f.arpeggiosFalse = int(std::count_if(s.arpeggios.begin(), s.arpeggios.end(), [&](const auto& a) {
        return std::none_of(truthArpeggios.begin(), truthArpeggios.end(),
            [&](const test::TTruthItem* pArpeggio) { return FigureBoxesMeet(a.first, pArpeggio->box); });
    }));
    for (const test::TTruthItem* pArpeggio : truth.OfKind("arpeggio")) {
        const int top = pArpeggio->Int("staff", 0);
        const int bottom = pArpeggio->Int("bottomstaff", top);
        for (int staff = top; staff <= bottom; ++staff) {
            ++f.arpeggioStaves;
            const int stave = staff < int(staves.size()) ? staves[std::size_t(staff)] : -1;
            f.arpeggioStavesFound += std::any_of(s.arpeggios.begin(), s.arpeggios.end(), [&](const auto& a) {
                return stave >= 0 && FigureBoxesMeet(a.first, pArpeggio->box) && a.second.first <= stave
                    && a.second.second >= stave;
            });
        }
    }
    return f;
}

// The symbols located on the page; the page recogniser given may have read other pages before.
TLocatedSymbols LocateEngravedPage(
    CRecogPage& page, const std::string& folder, const std::string& name, test::PageDegradation d)
{
    const test::TestBitmap bitmap = test::DegradePage(test::LoadTestBitmap(folder + "/" + name + ".tif"), d);
    std::vector<BYTE> dib = test::RecognitionDib(bitmap);
    TRecogPageItem item {};
    item.pDib = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    TLocatedSymbols located;
    page.SetPipelineObserver([&](const char* call, int) {
        if (std::strcmp(call, "TransferToScore") == 0)
            located = CollectSymbols(page.m_locPage);
    });
    EXPECT_EQ(page.RecognizePage(&item, nullptr), 1) << name;
    page.SetPipelineObserver(nullptr);
    return located;
}

TSymbolFigures RecognizeEngravedPage(
    const std::string& folder, const std::string& name, test::PageDegradation d)
{
    test::TEngravedTruth truth;
    EXPECT_TRUE(truth.Load(folder + "/" + name + ".truth")) << name;
    if (d == test::PageDegradation::Rotate05) {
        const test::TestBitmap original = test::LoadTestBitmap(folder + "/" + name + ".tif");
        truth = truth.Rotated(0.5, original.header.biWidth, std::abs(original.header.biHeight));
    }
    test::RecordingPage context;
    return ScoreSymbols(truth, LocateEngravedPage(*context.page, folder, name, d));
}

// The settings of a page run that reads the page text (515 on, text engine 8359 set to 3), installed for
// the test's lifetime.
struct TPageTextSettings
{
    TPageTextSettings()
    {
        owner.CreateHiddenProperties(false);
        owner.AddBool(515, false, true);
        owner.AddInt(8359, false, 3);
        SetSettingsApp(&owner);
    }
    ~TPageTextSettings() { SetSettingsApp(nullptr); }
    TPageTextSettings(const TPageTextSettings&) = delete;
    TPageTextSettings& operator=(const TPageTextSettings&) = delete;
    IPropertiesOwner owner;
};

// The page text is read (fingerings and trills need it) by the engine that reads no words.
TEST(SymbolPipeline, StemlessNotesRestsAndFingeringsOfEngravedPages)
{
    const TPageTextSettings settings;
    const std::string folder = test::testDataPath("analysis/tests/data/engraved").toStdString();
    const QStringList pages
        = QDir(QString::fromStdString(folder)).entryList(QStringList { "*.tif" }, QDir::Files, QDir::Name);
    ASSERT_FALSE(pages.isEmpty());
    for (const test::PageDegradation d : { test::PageDegradation::None, test::PageDegradation::SaltAndPepper,
             test::PageDegradation::BlurThreshold, test::PageDegradation::Rotate05 }) {
        TSymbolFigures all;
        for (const QString& file : pages) {
            const std::string name = QString(file).replace(".tif", "").toStdString();
            const TSymbolFigures f = RecognizeEngravedPage(folder, name, d);
            std::printf(
                "[ figures ] %-10s %-12s whole %d/%d (%d false) chords %d/%d, grace %d/%d (%d false), "
                "rests %d/%d right kind, other boxes as rests %d/%d, fingerings %d/%d (%d false; finder "
                "%d right, %d false), arpeggio staves %d/%d (%d false)\n",
                name.c_str(), test::DegradationName(d), f.wholeExact, f.wholeNotes, f.wholeFalse,
                f.chordsRight, f.chords, f.gracesFound, f.graces, f.graceFalse, f.restsRight, f.rests,
                f.othersAsRests, f.others, f.fingeringsRight, f.fingerings, f.fingeringsFalse,
                f.fingerHitsRight, f.fingerHitsFalse, f.arpeggioStavesFound, f.arpeggioStaves,
                f.arpeggiosFalse);
            all.Add(f);
        }
        std::printf("[ figures ] all pages %-12s whole %.1f%% (most false on a page %d) chords %.1f%%, grace "
                    "%.1f%%, rests %.1f%%, other boxes as rests %.2f%%, fingerings %.1f%% (%d false; finder "
                    "%.1f%%, %d false), arpeggio staves %.1f%% (%d false)\n",
            test::DegradationName(d), 100 * FigureShare(all.wholeExact, all.wholeNotes),
            all.mostFalseWholeNotes, 100 * FigureShare(all.chordsRight, all.chords),
            100 * FigureShare(all.gracesFound, all.graces), 100 * FigureShare(all.restsRight, all.rests),
            100.0 * all.othersAsRests / std::max(all.others, 1),
            100 * FigureShare(all.fingeringsRight, all.fingerings), all.fingeringsFalse,
            100 * FigureShare(all.fingerHitsRight, all.fingerings), all.fingerHitsFalse,
            100 * FigureShare(all.arpeggioStavesFound, all.arpeggioStaves), all.arpeggiosFalse);
        // Whole notes at their exact positions, their chords grouped as engraved, and the grace notes
        // beside located stems.
        const bool clean = d == test::PageDegradation::None;
        EXPECT_GE(FigureShare(all.wholeExact, all.wholeNotes), clean ? 0.97 : 0.95)
            << test::DegradationName(d);
        EXPECT_GE(FigureShare(all.chordsRight, all.chords), 0.95) << test::DegradationName(d);
        EXPECT_LE(all.mostFalseWholeNotes, 1) << test::DegradationName(d);
        EXPECT_GE(FigureShare(all.gracesFound, all.graces), 0.90) << test::DegradationName(d);
        // Rests reach the rest manager with their kinds, and hardly another symbol is taken for one.
        EXPECT_GE(FigureShare(all.restsRight, all.rests), d == test::PageDegradation::None ? 0.97 : 0.95)
            << test::DegradationName(d);
        EXPECT_LE(all.othersAsRests * 100, all.others) << test::DegradationName(d);
        // The arpeggios beside their chords on every copy but the turned one, and hardly a clef or
        // time signature taken for one.
        if (d != test::PageDegradation::Rotate05) {
            EXPECT_GE(FigureShare(all.arpeggioStavesFound, all.arpeggioStaves), 0.95)
                << test::DegradationName(d);
        }
        EXPECT_LE(all.arpeggiosFalse, 1) << test::DegradationName(d);
    }
}

// Every head on a located stem of the piano page stands on an engraved head of its staff: no beam
// beside a stem's end and no pair of ledger lines is read as a head.
TEST(SymbolPipeline, StemHeadsOfThePianoPageAreEngravedHeads)
{
    const TPageTextSettings settings;
    const std::string folder = test::testDataPath("analysis/tests/data/engraved").toStdString();
    test::TEngravedTruth truth;
    ASSERT_TRUE(truth.Load(folder + "/piano.truth"));
    const std::vector<const test::TTruthItem*> heads = truth.OfKind("head");
    test::RecordingPage context;
    CRecogPage& page = *context.page;
    const test::TestBitmap bitmap = test::LoadTestBitmap(folder + "/piano.tif");
    std::vector<BYTE> dib = test::RecognitionDib(bitmap);
    TRecogPageItem item {};
    item.pDib = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    int located = 0;
    std::vector<std::string> strays;
    test::VisitStemsAtTransfer(page, [&](int n, const CLocStem& stem) {
        for (int h = 0; h < stem.GetNoteCount() && !stem.m_nAddedByPosition; ++h) {
            const CRect& head = stem.GetNote(h).head;
            ++located;
            if (std::none_of(heads.begin(), heads.end(), [&](const test::TTruthItem* pHead) {
                    return pHead->Int("staff", -1) == n && FigureBoxesMeet(pHead->box, head);
                }))
                strays.push_back(
                    std::to_string(n) + ": " + std::to_string(head.left) + "," + std::to_string(head.top));
        }
    });
    ASSERT_EQ(page.RecognizePage(&item, nullptr), 1);
    page.SetPipelineObserver(nullptr);
    EXPECT_GT(located, 200);
    EXPECT_TRUE(strays.empty()) << strays.size() << " stray heads, the first at staff "
                                << (strays.empty() ? std::string() : strays.front());
}

// One page recogniser reading page after page, as a worker does: a page gives the same rests,
// fingerings, grace notes, stemless notes and arpeggios after other pages as alone.
TEST(SymbolPipeline, APageReadsTheSameAfterOtherPages)
{
    const TPageTextSettings settings;
    const std::string folder = test::testDataPath("analysis/tests/data/engraved").toStdString();
    const auto same = [](const TLocatedSymbols& a, const TLocatedSymbols& b) {
        const auto heads = [](const TLocatedSymbols& s) {
            std::vector<std::pair<int, std::vector<std::pair<CRect, int>>>> all;
            for (const auto& record : s.stemless)
                all.emplace_back(record.staff, record.heads);
            return all;
        };
        return a.stems == b.stems && a.graces == b.graces && a.rests == b.rests
            && a.fingerings == b.fingerings && a.arpeggios == b.arpeggios && heads(a) == heads(b);
    };
    for (const char* name : { "curves", "graces" }) {
        if (!test::pageRuns(name))
            continue;
        test::RecordingPage alone;
        const TLocatedSymbols expected
            = LocateEngravedPage(*alone.page, folder, name, test::PageDegradation::None);
        test::RecordingPage worker;
        for (const char* before : { "piano", "rests" })
            LocateEngravedPage(*worker.page, folder, before, test::PageDegradation::None);
        EXPECT_TRUE(
            same(LocateEngravedPage(*worker.page, folder, name, test::PageDegradation::None), expected))
            << name;
    }
}

} // namespace
} // namespace qm
