// The symbol pipeline of a page: the order of its calls, the measure grid of a page without
// barlines, the page text setting, cancellation, late-found staves and closing barlines.
#include "recognition/run/recogpage.h"

#include "detectionharness.h"
#include "engravedtruth.h"
#include "pagetestutil.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locmgrkeysign.h"
#include "recognition/locate/locmgrtimesign.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/ocr/qmpix.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogmanager.h"
#include "score/symbols/stemchunk.h"
#include "testdata.h"

#include "framework/progress/progressinterface.h"
#include "imaging/imagelib.h"
#include "settings/propertiesowner.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

constexpr int kPipelineSpace = 20;

// A 300-dpi page with staves of spacing 20 at the given tops, from column 100 to 1500, with
// barlines through each staff at the given columns.
test::TestBitmap PipelinePage(const std::vector<int>& tops, const std::vector<int>& barlines)
{
    test::TestPage page(1600, 1200);
    for (int top : tops) {
        page.DrawStaff(100, 1500, top, kPipelineSpace, 3);
        for (int x : barlines)
            page.FillRect(x, top, x + 3, top + 4 * kPipelineSpace + 3);
    }
    test::TestBitmap bitmap;
    bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.header.biWidth = page.Width();
    bitmap.header.biHeight = page.Height();
    bitmap.header.biPlanes = 1;
    bitmap.header.biBitCount = 1;
    bitmap.header.biXPelsPerMeter = 11811; // 300 dpi
    bitmap.header.biYPelsPerMeter = 11811;
    bitmap.bits = page.Pack(true);
    bitmap.zeroIsInk = true;
    return bitmap;
}

struct PipelineRun
{
    std::unique_ptr<test::BarPassRun> run;
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, int>> values;
    int result = -1;

    explicit PipelineRun(const test::TestBitmap& bitmap)
        : run(test::RunBarPass(bitmap))
    {
    }
    CRecogPage& Page() { return run->Page(); }
    void Run(CProgressInterface* pLine = nullptr, const std::function<void(const std::string&)>& onCall = {})
    {
        Page().SetPipelineObserver([&](const char* name, int value) {
            if (calls.empty() || calls.back() != name)
                calls.push_back(name);
            values.emplace_back(name, value);
            if (onCall)
                onCall(name);
        });
        result = Page().RecognizeSymbols(Page().m_pStaffParams, Page().m_pBarTable, nullptr, pLine);
    }
    // Runs the pipeline and returns, staff by staff, the left edges of the stems its finder kept.
    std::vector<std::vector<int>> RunCollectingStemsPerStaff()
    {
        std::vector<std::vector<int>> stems;
        Run(nullptr, [&](const std::string& name) {
            if (name != "SetupStave")
                return;
            std::vector<int> xs;
            for (const TVerticalBar& bar : Page().m_locPage.m_stemFinder.Bars())
                xs.push_back(bar.x0);
            stems.push_back(xs);
        });
        return stems;
    }
    int Value(const std::string& name) const
    {
        for (const auto& v : values)
            if (v.first == name)
                return v.second;
        return -1;
    }
    std::vector<int> Values(const std::string& name) const
    {
        std::vector<int> out;
        for (const auto& v : values)
            if (v.first == name)
                out.push_back(v.second);
        return out;
    }
};

TEST(SymbolPipeline, StagesInTheirOrder)
{
    PipelineRun p(PipelinePage({ 200, 500 }, { 600, 1100 }));
    ASSERT_EQ(p.run->barPass, 1);
    p.Run();
    EXPECT_EQ(p.result, 1);
    // The first call of every stage, consecutive repeats folded.
    const std::vector<std::string> stages = { "MeasureGrid", "FindStaffClef", "FindKeySignature",
        "FindTimeSignatures", "FirstMeasureStart", "SetupMeasureWindow", "ProfileMeasure",
        "SampleSystemLines", "TraceSystemStrokes", "RunComponentPass", "StaffBlock", "SetupMeasureWindow",
        "RunStaffDetectors", "FinishStaves", "CheckStems", "KeySignatureManager", "TimeSignatureManager",
        "DropStartAreaStems", "KeySignatureStems", "RunStavePassA", "RunStavePassB", "RunStavePassC",
        "BeamManager", "RunStaveFinishers", "DecideStemMode", "RunStavePassD", "ResolveStems",
        "KeySignatureStems", "BarlineManager", "DropOverlaps", "DropHeadsReadTwice", "LocateText",
        "RunSymbolPassA", "LocateDynamics", "LocateStemMarks", "RunSymbolPassB", "RemoveArpeggioGroups",
        "BarlineStemPass", "RunArcDetector", "PlaceFingerings", "RunSegmentPass", "PlaceText",
        "NetSymbolSorter", "ResultCollector", "TransferToScore", "InterpretTexts" };
    std::vector<std::string> firsts;
    for (const std::string& c : p.calls)
        if (std::find(stages.begin(), stages.end(), c) != stages.end())
            firsts.push_back(c);
    // Each stage name in the list must appear, in this order, as a subsequence of the calls.
    std::size_t at = 0;
    for (const std::string& c : firsts)
        if (at < stages.size() && c == stages[at])
            ++at;
    EXPECT_EQ(at, stages.size()) << "stopped before " << (at < stages.size() ? stages[at] : "");
    // The location set is cleared when the pipeline ends.
    EXPECT_EQ(p.Page().m_locPage.m_mgrClef.GetCount(), 0);
    EXPECT_EQ(p.Page().m_pOcr, nullptr);
}

TEST(SymbolPipeline, PageWithoutBarlinesAndLateStaves)
{
    // No barlines: B = 1, a grid of four rows; every staff gets a closing barline at its end as
    // entry 2, with header word 4 = 2, and keeps it.
    PipelineRun p(PipelinePage({ 200, 500, 800 }, {}));
    ASSERT_EQ(p.run->barPass, 1);
    ASSERT_EQ(p.Page().m_pStaffParams->StaffCount(), 3);
    p.Page().m_pStaffParams->aStaff[1].bFoundLate = 1;
    p.Run();
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.Value("MeasureGrid"), 31200);
    for (int i = 0; i < 3; ++i) {
        const TBarEntry* block = p.Page().BarBlockA(i == 2 ? 1 : i);
        const TStaffTrace& staff = p.Page().m_pStaffParams->aStaff[i];
        EXPECT_EQ(block[0].nKind, 2) << i;
        EXPECT_EQ(block[2].nRight, staff.nLastX) << i;
        EXPECT_EQ(block[2].nLeft, staff.nLastX - 2 * p.Page().m_nUnit) << i;
    }
    // The late-found staff 1 and staff 2 after it both use block 1.
    EXPECT_EQ(p.Values("StaffBlock"), (std::vector<int> { 0, 1, 1 }));
}

// Without a clef the key search starts at the staff's start, and so does the first measure of a
// system without headers. An opening barline in the start area is widened to where the system's
// first measure starts and makes measure 2 the first; a first barline further right closes
// measure 1 and keeps its extent.
TEST(SymbolPipeline, OpeningBarlineSpansTheStartAreaFirstBarlineKeepsItsPlace)
{
    for (const bool opening : { true, false }) {
        SCOPED_TRACE(opening ? "an opening barline" : "no opening barline");
        PipelineRun p(PipelinePage({ 200, 500 }, { 600, 1100 }));
        ASSERT_EQ(p.run->barPass, 1);
        const int staves = p.Page().m_pStaffParams->StaffCount();
        ASSERT_EQ(staves, 2);
        std::vector<TBarEntry> first;
        for (int i = 0; i < staves; ++i) {
            TBarEntry* block = p.Page().BarBlockA(i);
            const TStaffTrace& staff = p.Page().m_pStaffParams->aStaff[i];
            ASSERT_GE(block[0].nLeft, 2);
            if (opening) {
                // A stroke just left of the staff's start, as a system's opening line stands.
                const int n = block[0].nLeft;
                std::copy_backward(block + 1, block + n, block + n + 1);
                block[1] = block[2];
                block[1].nLeft = std::int16_t(staff.nFirstX - 6);
                block[1].nRight = std::int16_t(staff.nFirstX - 3);
                block[0].nLeft = std::int16_t(n + 1);
            }
            first.push_back(block[1]);
        }
        p.Run();
        EXPECT_EQ(p.result, 1);
        for (int i = 0; i < staves; ++i) {
            const TStaffTrace& staff = p.Page().m_pStaffParams->aStaff[i];
            EXPECT_EQ(p.Values("FindKeySignature")[std::size_t(i)], staff.nFirstX) << i;
            const TBarEntry* block = p.Page().BarBlockA(i);
            EXPECT_EQ(block[1].nLeft, first[std::size_t(i)].nLeft) << i;
            EXPECT_EQ(block[1].nRight, opening ? staff.nFirstX : first[std::size_t(i)].nRight) << i;
            EXPECT_EQ(block[0].nBottom, opening ? 2 : 1) << i;
        }
        EXPECT_EQ(p.Value("FirstMeasureStart"), p.Page().m_pStaffParams->aStaff[0].nFirstX);
    }
}

// A time signature after a barline in mid-line, on every staff of its system: the barline's entry
// spans the signature, so the next measure starts after it. The next line's signature after a
// line's last barline leaves that barline as it is: no measure follows it.
TEST(SymbolPipeline, BarlineBeforeATimeChangeSpansTheSignature)
{
    const struct
    {
        const char* page;
        bool spanned; // a signature in mid-line
        bool courtesy; // the next line's signature at a line's end
    } cases[] = {
        { "analysis/tests/data/corpuslike/bravura-common-time-after-a-barline.tif", true, false },
        { "analysis/tests/data/engraved/signatures.tif", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        test::WholePageRun run(test::LoadTestBitmap(test::testDataPath(c.page).toStdString()));
        CRecogPage& page = run.Page();
        int spanned = 0;
        int courtesy = 0;
        page.SetPipelineObserver([&](const char* call, int) {
            if (std::strcmp(call, "SampleSystemLines") != 0)
                return;
            const CLocMgrTimeSign& times = page.m_locPage.m_mgrTimeSign;
            for (int k = 0; k < times.GetCount(); ++k) {
                const TLocMgrData& sign = times.GetAt(k);
                const TBarEntry* block = page.BarBlockA(sign.nStaff);
                int before = 0;
                for (int e = 1; e < block[0].nLeft; ++e)
                    if (block[e].nLeft < sign.rect.left)
                        before = e;
                if (before == 0)
                    continue; // the staff's opening signature
                const TStaffTrace& staff = page.m_pStaffParams->aStaff[sign.nStaff];
                if (before + 1 == block[0].nLeft && staff.nLastX - sign.rect.right < 2 * staff.nSpacing) {
                    EXPECT_LT(block[before].nRight, sign.rect.left) << "staff " << sign.nStaff;
                    ++courtesy;
                } else {
                    EXPECT_GE(block[before].nRight, sign.rect.right)
                        << "staff " << sign.nStaff << " at " << sign.rect.left;
                    ++spanned;
                }
            }
        });
        EXPECT_EQ(run.Run(), 1);
        EXPECT_EQ(spanned > 0, c.spanned);
        EXPECT_EQ(courtesy > 0, c.courtesy);
    }
}

// Two staves at 200 and 500, each of three measures (barlines at 600 and 1100).
test::TestPage TwoStavesOfThreeMeasures()
{
    test::TestPage page(1600, 1200);
    for (int top : { 200, 500 }) {
        page.DrawStaff(100, 1500, top, kPipelineSpace, 3);
        for (int x : { 600, 1100 })
            page.FillRect(x, top, x + 3, top + 4 * kPipelineSpace + 3);
    }
    return page;
}

TEST(SymbolPipeline, StaffDetectorsSeeEveryMeasureOfTheirStaffButNoBarline)
{
    // Stems 3.5 spaces long in the three measures of the upper staff and the last of the lower.
    test::TestPage page = TwoStavesOfThreeMeasures();
    for (int x : { 300, 800, 1300 })
        page.FillRect(x, 170, x + 3, 240);
    page.FillRect(1250, 470, 1253, 540);
    test::TestBitmap bitmap = PipelinePage({}, {});
    bitmap.bits = page.Pack(true);
    PipelineRun p(bitmap);
    ASSERT_EQ(p.run->barPass, 1);
    const std::vector<std::vector<int>> stems = p.RunCollectingStemsPerStaff();
    EXPECT_EQ(p.result, 1);
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0], (std::vector<int> { 1300, 800, 300 }));
    EXPECT_EQ(stems[1], (std::vector<int> { 1250 }));
}

// The stem of a head beyond the first ledger line may lie wholly more than two spaces off its
// staff: the finders reach four spaces out, never past the middle of the gap between staves.
TEST(SymbolPipeline, StaffDetectorsReachTheStemsOfHeadsBeyondTheLedgerLines)
{
    test::TestPage page = TwoStavesOfThreeMeasures();
    page.FillRect(400, 110, 403, 172); // rising from a head 1.5 spaces above the upper staff
    page.FillRect(300, 30, 303, 100); // more than four spaces above
    page.FillRect(800, 320, 803, 380); // hanging from a head 2 spaces below the upper staff
    page.FillRect(700, 630, 703, 700); // falling from a head 2.5 spaces below the lower staff
    test::TestBitmap bitmap = PipelinePage({}, {});
    bitmap.bits = page.Pack(true);
    PipelineRun p(bitmap);
    ASSERT_EQ(p.run->barPass, 1);
    const std::vector<std::vector<int>> stems = p.RunCollectingStemsPerStaff();
    EXPECT_EQ(p.result, 1);
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0], (std::vector<int> { 800, 400 }));
    EXPECT_EQ(stems[1], (std::vector<int> { 700 }));
}

// The opening line of the piano page's systems, with the brace's curls beside it, is no stem: no
// stem within half a space of a staff's start reaches the transfer.
TEST(SymbolPipeline, OpeningLineOfASystemIsNoStem)
{
    const QString folder = test::testDataPath("analysis/tests/data/engraved");
    test::TEngravedTruth truth;
    ASSERT_TRUE(truth.Load((folder + "/piano.truth").toStdString()));
    test::WholePageRun run(test::LoadTestBitmap((folder + "/piano.tif").toStdString()));
    CRecogPage& page = run.Page();
    std::vector<std::pair<int, int>> early; // stave, stem left
    int stems = 0;
    page.SetPipelineObserver([&](const char* call, int) {
        if (std::strcmp(call, "TransferToScore") != 0)
            return;
        for (const test::TTruthItem* staff : truth.OfKind("staff")) {
            const int n = staff->Int("staff", -1);
            ASSERT_LT(n, page.m_locPage.GetStaveCount());
            CLocStave& stave = *page.m_locPage.GetStave(n);
            stems += stave.GetStemCount();
            for (int k = 0; k < stave.GetStemCount(); ++k)
                if (stave.GetStem(k).m_stem.left < staff->box.left + kPipelineSpace / 2)
                    early.emplace_back(n, stave.GetStem(k).m_stem.left);
        }
    });
    EXPECT_EQ(run.Run(), 1);
    EXPECT_GT(stems, int(truth.OfKind("stem").size()) / 2);
    EXPECT_TRUE(early.empty()) << testing::PrintToString(early);
}

// A system cut from a page of another engraver, in five sharps on every staff: notes with flats
// stand right after barlines several measures after the header, where the column before holds no
// key change of its own. The key of the header stays in force, so no flat is read as a new key.
// The key signatures a corpus-like page's run hands to the score, each as its stave and its count
// with the flats negative, and the page's stave count; only those that begin left of beforeX.
std::vector<std::pair<int, int>> KeysOfCorpusPage(
    const char* name, int& staves, int beforeX = std::numeric_limits<int>::max())
{
    test::WholePageRun run(test::LoadTestBitmap(
        test::testDataPath(QString("analysis/tests/data/corpuslike/") + name).toStdString()));
    CRecogPage& page = run.Page();
    std::vector<std::pair<int, int>> keys;
    staves = 0;
    page.SetPipelineObserver([&](const char* call, int) {
        if (std::strcmp(call, "TransferToScore") != 0)
            return;
        staves = page.m_locPage.GetStaveCount();
        const CLocMgrKeySign& signs = page.m_locPage.m_mgrKeySign;
        for (int i = 0; i < signs.GetCount(); ++i) {
            const TLocKeySignItem& sign = signs.GetItem(i);
            if (sign.rect.left >= beforeX)
                continue;
            keys.emplace_back(sign.nStaff, sign.nFlat ? -sign.nCount : sign.nCount);
        }
    });
    EXPECT_EQ(run.Run(), 1) << name;
    return keys;
}

TEST(SymbolPipeline, NoteFlatsAfterBarlinesInAKeyOfSharps)
{
    int staves = 0;
    const std::vector<std::pair<int, int>> keys
        = KeysOfCorpusPage("bravura-five-sharps-note-flats.tif", staves);
    ASSERT_EQ(staves, 4);
    int opening = 0;
    for (const auto& key : keys) {
        EXPECT_EQ(key.second, 5) << "stave " << key.first << ": " << testing::PrintToString(keys);
        opening += key.second == 5 ? 1 : 0;
    }
    EXPECT_EQ(opening, 4);
}

// Six sharps after alto clefs, traced whole: the flat recogniser reading the last sharps' bars as
// two flats, and the sharp recogniser finding the first two, leave the traced key as it is.
TEST(SymbolPipeline, TracedKeyHoldsAgainstAShorterGroupOfTheOtherKindWithinIt)
{
    int staves = 0;
    std::vector<std::pair<int, int>> keys
        = KeysOfCorpusPage("petaluma-alto-six-sharps-grand-staff.tif", staves);
    ASSERT_EQ(staves, 2);
    std::sort(keys.begin(), keys.end());
    const std::vector<std::pair<int, int>> expected { { 0, 6 }, { 1, 6 } };
    EXPECT_EQ(keys, expected) << testing::PrintToString(keys);
}

// A grand staff's seven flats become one sharp in mid-line. Each staff alone would take its lone
// sharp after the barline for a note's accidental; the same new key on both staves at that
// barline makes it the key.
TEST(SymbolPipeline, LoneNewKeyConfirmedByTheSystemsOtherStaff)
{
    int staves = 0;
    std::vector<std::pair<int, int>> keys = KeysOfCorpusPage("lilypond-seven-flats-to-one-sharp.tif", staves);
    ASSERT_EQ(staves, 2);
    std::sort(keys.begin(), keys.end());
    const std::vector<std::pair<int, int>> expected { { 0, -7 }, { 0, 1 }, { 1, -7 }, { 1, 1 } };
    EXPECT_EQ(keys, expected) << testing::PrintToString(keys);
}

// Key changes in mid-line and at a line's end, in systems cut from pages of other engravers, each
// key as its stave and its count with the flats negative (a stave's naturals alone count 0).
// Petaluma: a grand staff's four flats become three sharps with no naturals between, a beamed
// group under a tuplet bracket close after the sharps on the upper staff; the same new key on
// both staves at that barline makes it the key. Leland: a grand staff in five flats closes its
// line with five naturals after the closing barline, the next line's change to no key shown
// ahead; on the lower staff they trace as five flats, the key in force, and are the naturals all
// the same. abcm2ps: five sharps become one, the kept sharp set before the four naturals that
// cancel the rest, each natural so close to the next that their strokes join. The cuts are
// stored as the Recognize command works on them: at the resolution their staff space gives, the
// Petaluma one's fine strokes thickened by a pixel.
TEST(SymbolPipeline, KeyChangesInMidLineAndAtALinesEnd)
{
    const struct
    {
        const char* file;
        int staves;
        std::vector<std::pair<int, int>> keys;
    } cases[] = {
        { "petaluma-flats-to-sharps-without-naturals.tif", 2, { { 0, -4 }, { 0, 3 }, { 1, -4 }, { 1, 3 } } },
        { "leland-naturals-closing-a-line.tif", 2, { { 0, -5 }, { 0, 0 }, { 1, -5 }, { 1, 0 } } },
        { "abcm2ps-kept-sharp-before-close-naturals.tif", 1, { { 0, 1 }, { 0, 5 } } },
    };
    for (const auto& c : cases) {
        int staves = 0;
        std::vector<std::pair<int, int>> keys = KeysOfCorpusPage(c.file, staves);
        EXPECT_EQ(staves, c.staves) << c.file;
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys) << c.file << ": " << testing::PrintToString(keys);
    }
}

// A grand staff in six flats keeps two of them in mid-line, set before the naturals that cancel
// the other four, which read as flats of the key as well. The keys up to the line's closing
// barline, before the next line's key; the cut is stored at the resolution the page's staff space
// gives, as the Recognize command works on it.
TEST(SymbolPipeline, NaturalsAfterTheKeptFlatsCutTheNewKey)
{
    int staves = 0;
    std::vector<std::pair<int, int>> keys
        = KeysOfCorpusPage("abcm2ps-naturals-after-the-kept-flats.tif", staves, 2250);
    ASSERT_EQ(staves, 2);
    std::sort(keys.begin(), keys.end());
    const std::vector<std::pair<int, int>> expected { { 0, -6 }, { 0, -2 }, { 1, -6 }, { 1, -2 } };
    EXPECT_EQ(keys, expected) << testing::PrintToString(keys);
}

// The stems of the top staff of a page cut from another engraver's, recognised whole: for each stem
// the pick puts in a group (0 or more; -1 leaves it out), the group and the stem's dots, sorted.
std::vector<std::pair<int, int>> DotsOfTopStaffStems(
    const char* file, const std::function<int(const CLocStem&)>& pick)
{
    test::WholePageRun run(test::LoadTestBitmap(
        test::testDataPath(QString("analysis/tests/data/corpuslike/") + file).toStdString()));
    CRecogPage& page = run.Page();
    std::vector<std::pair<int, int>> dots;
    page.SetPipelineObserver([&](const char* call, int) {
        if (std::strcmp(call, "TransferToScore") != 0 || page.m_locPage.GetStaveCount() < 1)
            return;
        CLocStave& stave = *page.m_locPage.GetStave(0);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const CLocStem& stem = stave.GetStem(k);
            const int group = stem.GetNoteCount() > 0 ? pick(stem) : -1;
            if (group >= 0)
                dots.emplace_back(group, stem.m_nDots);
        }
    });
    EXPECT_EQ(run.Run(), 1) << file;
    std::sort(dots.begin(), dots.end());
    return dots;
}

// Dots found for the wrong heads. Two voices on one stem line, the upper voice's dotted quarters
// left of it with their dots right beside them and the lower voice's undotted quarter a step below,
// set right of the line: once the line is split, the dots are the upper voice's. A chord of
// sixteenths close before a dotted chord of eighths, whose dots the sixteenths' search reaches past
// its heads: the dots are the dotted chord's alone. A dotted chord a second above a dotted note of
// the other voice, whose head stands right of the chord's stem: the dots of both stand in one
// column beyond that head, and both voices are dotted. A double-dotted eighth whose stem's beam band
// was first taken for a head right of the stem: once the band is dropped, its two dots are found. A
// double-dotted chord of three heads, two of them a second apart, whose middle head finds no dots
// of its own: the heads that find them give the chord its two. A dotted eighth whose stem first took
// the head of the note before it as its own, and that head the dot: once that head is dropped, the
// dot is its own head's again. A sixteenth of a sextuplet that first took its neighbour's head and
// that head's dot: searched again, the staccato under the neighbour's head is too small for a dot.
TEST(SymbolPipeline, DotsStayWithTheHeadsThatCarryThem)
{
    const struct
    {
        const char* file;
        std::function<int(const CLocStem&)> pick;
        std::vector<std::pair<int, int>> dots;
    } cases[] = {
        { "leipzig-two-voices-dotted-above.tif",
            [](const CLocStem& stem) {
                // The line's two parts: 1 for the heads left of it.
                return stem.m_stem.left < 500 || stem.m_stem.left > 510 ? -1
                                                                        : stem.GetNote(0).nLeftOfStem != 0;
            },
            { { 0, 0 }, { 1, 1 } } },
        { "leland-dotted-chord-beside-a-sixteenth-chord.tif",
            [](const CLocStem& stem) {
                // The sixteenths' chord 0, the dotted chord 1.
                const int left = stem.GetNote(0).head.left;
                return stem.GetNoteCount() < 3 || left <= 1460 || left >= 1530 ? -1 : left < 1505 ? 0 : 1;
            },
            { { 0, 0 }, { 1, 1 } } },
        { "leland-dots-beyond-the-lower-voice-head.tif",
            [](const CLocStem& stem) {
                // The chord's stem up 0, the lower voice's stem down beside it 1.
                return stem.m_stem.left < 595 || stem.m_stem.left > 615 ? -1 : stem.m_nDirection;
            },
            { { 0, 1 }, { 1, 1 } } },
        { "leland-double-dots-beside-a-beam-band.tif",
            [](const CLocStem& stem) { return stem.m_stem.left < 1510 || stem.m_stem.left > 1520 ? -1 : 0; },
            { { 0, 2 } } },
        { "bravura-double-dotted-chord-heads-sharing-spaces.tif",
            [](const CLocStem& stem) {
                return stem.GetNoteCount() < 3 || stem.m_stem.left < 1110 || stem.m_stem.left > 1126 ? -1 : 0;
            },
            { { 0, 2 } } },
        { "leland-dotted-head-after-a-shared-head.tif",
            [](const CLocStem& stem) { return stem.m_stem.left < 1304 || stem.m_stem.left > 1314 ? -1 : 0; },
            { { 0, 1 } } },
        { "bravura-staccato-below-a-sextuplet-head.tif",
            [](const CLocStem& stem) { return stem.m_stem.left < 1341 || stem.m_stem.left > 1349 ? -1 : 0; },
            { { 0, 0 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DotsOfTopStaffStems(c.file, c.pick), c.dots) << c.file;
}

// A figure read on the stems of a page cut from another engraver's, recognised whole: for each
// place asked for (a stem's column and a row it crosses), the figure of the stem there (-1 for none),
// read as the transfer begins; with bCountBeams after the transfer's count of the beams the page
// shows.
std::vector<int> FiguresOfStemsAt(const char* file, const std::vector<std::pair<int, int>>& places,
    const std::function<int(const CLocStem&)>& figure, bool bCountBeams = false)
{
    test::WholePageRun run(test::LoadTestBitmap(
        test::testDataPath(QString("analysis/tests/data/corpuslike/") + file).toStdString()));
    CRecogPage& page = run.Page();
    std::vector<int> figures(places.size(), -1);
    page.SetPipelineObserver([&](const char* call, int) {
        if (std::strcmp(call, "TransferToScore") != 0)
            return;
        if (bCountBeams)
            page.m_locPage.m_mgrBeam.CountBeamsFromPage();
        for (int n = 0; n < page.m_locPage.GetStaveCount(); ++n) {
            CLocStave& stave = *page.m_locPage.GetStave(n);
            for (int k = 0; k < stave.GetStemCount(); ++k) {
                const CLocStem& stem = stave.GetStem(k);
                for (std::size_t i = 0; i < places.size(); ++i) {
                    const auto [x, y] = places[i];
                    if (stem.GetNoteCount() > 0 && std::abs(int(stem.m_stem.left) - x) <= 4
                        && stem.m_stem.top <= y && stem.m_stem.bottom >= y)
                        figures[i] = figure(stem);
                }
            }
        }
    });
    EXPECT_EQ(run.Run(), 1) << file;
    return figures;
}

std::vector<int> FlagsOfStemsAt(const char* file, const std::vector<std::pair<int, int>>& places)
{
    return FiguresOfStemsAt(file, places, [](const CLocStem& stem) { return stem.m_nFlags; });
}

// A page cut-out with the flags wanted of the stems at the places asked for.
struct TFlagsAt
{
    const char* file;
    std::vector<std::pair<int, int>> places;
    std::vector<int> flags;
};

void ExpectFlagsOfStemsAt(const std::vector<TFlagsAt>& cases)
{
    for (const TFlagsAt& c : cases)
        EXPECT_EQ(FlagsOfStemsAt(c.file, c.places), c.flags) << c.file;
}

// The stems the page hands to the score builder, by their columns.
struct StemColumnsBuilder : CPageScoreBuilder
{
    std::vector<int> columns;
    std::vector<std::unique_ptr<CStemChunk>> chunks;

    bool SetCursorToStaff(int, int) override { return true; }
    CBeamChunkData* AddBeam(int, int, int) override { return nullptr; }
    CStemChunk* AddStem(int, int x, int nCode, int nDots, bool, CBeamChunkData*) override
    {
        columns.push_back(x);
        chunks.push_back(std::make_unique<CStemChunk>(DWORD(chunks.size() + 1), nCode, nDots));
        return chunks.back().get();
    }
    CNoteChunk* AddNoteHead(int, BYTE, int, const CRect&) override { return nullptr; }
    void SetStemLength(int, CStemChunk*, bool, const CRect&) override { }
};

// Stems handed to the score over a chord's columns. A chord of four heads under a beam whose
// heads' right edges, inked from the first head to the last, read as a second stem beside the
// real one (Leipzig): the chord goes to the score once. Two voices' heads half a head apart, both
// stems down beside each other, one beamed (Bravura): both go, the unbeamed one's stem running on
// past its head.
TEST(SymbolPipeline, AChordReadOnTwoStemsGoesToTheScoreOnce)
{
    const struct
    {
        const char* file;
        int left; // the columns the stems' transfer places them at
        int right;
        int count;
    } cases[] = {
        { "leipzig-chord-under-a-beam-read-twice.tif", 1570, 1600, 1 },
        { "bravura-two-voices-on-one-head-stems-down.tif", 660, 690, 2 },
    };
    for (const auto& c : cases) {
        test::WholePageRun run(test::LoadTestBitmap(
            test::testDataPath(QString("analysis/tests/data/corpuslike/") + c.file).toStdString()));
        CRecogPage& page = run.Page();
        StemColumnsBuilder builder;
        page.SetPipelineObserver([&](const char* call, int) {
            if (std::strcmp(call, "TransferToScore") != 0)
                return;
            page.m_locPage.m_mgrBeam.TransferToScore(builder, 0);
            page.m_locPage.TransferStems(builder, 0);
        });
        ASSERT_EQ(run.Run(), 1) << c.file;
        EXPECT_EQ(std::count_if(builder.columns.begin(), builder.columns.end(),
                      [&c](int x) { return x >= c.left && x <= c.right; }),
            c.count)
            << c.file;
        EXPECT_GE(builder.columns.size(), 6u) << c.file;
    }
}

// Thirty-seconds hanging below their heads, the net reading the last flag's hook as a fourth flag
// (Petaluma) or seeing no flags in the stack at all (Gootville): each has its three flags, and the
// eighths and sixteenths beside them keep theirs.
TEST(SymbolPipeline, ThirtySecondsKeepThreeFlags)
{
    ExpectFlagsOfStemsAt({
        { "petaluma-thirty-seconds.tif",
            { { 1451, 369 }, { 1610, 343 }, { 892, 673 }, { 777, 346 }, { 798, 504 }, { 605, 480 } },
            { 3, 3, 3, 2, 2, 1 } },
        { "gootville-thirty-second.tif", { { 293, 169 }, { 743, 135 }, { 1560, 75 } }, { 3, 1, 2 } },
    });
}

// Flags the net miscounts beside the curves traced one by one. A sixteenth whose one traced curve
// the net reads as three flags, and a thirty-second whose two as four: two and three. A
// thirty-second with one traced curve whose flags reach three spaces from the stem's end keeps
// the net's three, a sixteenth beside it reaching less falls to two. An eighth whose curve reaches
// a space right of the stem, the net seeing no flag: one.
TEST(SymbolPipeline, FlagCountsHeldToTheTracedCurves)
{
    ExpectFlagsOfStemsAt({
        { "petaluma-sixteenth-and-thirty-second-over-read.tif", { { 1003, 120 }, { 451, 160 } }, { 2, 3 } },
        { "petaluma-thirty-second-reaching-three-spaces.tif", { { 577, 120 }, { 2159, 110 } }, { 3, 2 } },
        { "petaluma-eighth-flag-the-net-misses.tif", { { 907, 125 } }, { 1 } },
    });
}

// A group of five sixteenths beamed below the staff over a tuplet bracket whose hook meets the first
// stem: traced past the beams to the hook's end, that stem and the next, on the beam line drawn
// through it, find the beams' edge further in and count both beams, as the group's other stems do.
TEST(SymbolPipeline, BeamsCountedWhereAStemRunsOnPastThem)
{
    const auto beams = [](const CLocStem& stem) {
        int most = 0;
        for (int end = 0; end < 2; ++end) {
            const TStemEndBeams& e = stem.m_aEndBeams[end];
            most = std::max({ most, e.nLeft, e.nRight });
        }
        return most;
    };
    EXPECT_EQ(FiguresOfStemsAt("petaluma-beams-over-a-tuplet-bracket-hook.tif",
                  { { 1414, 130 }, { 1444, 130 }, { 1499, 130 }, { 1539, 130 }, { 1599, 130 } }, beams, true),
        (std::vector<int> { 2, 2, 2, 2, 2 }));
}

// A clef change before the barline of a measure many staff heights wide, as most measures are: the
// change search gets room to project the whole measure.
TEST(SymbolPipeline, ClefChangeAtTheEndOfAWideMeasure)
{
    for (const int barline : { 600, 1400 }) {
        test::TestPage page(1600, 1200);
        const int top = 200;
        page.DrawStaff(100, 1500, top, kPipelineSpace, 3);
        page.FillRect(barline, top, barline + 3, top + 4 * kPipelineSpace + 3);
        test::DrawMusicGlyph(page, 0x70, 100 + kPipelineSpace, top + kPipelineSpace, kPipelineSpace);
        // The small treble clef of a change, after a bass clef.
        test::DrawMusicGlyph(
            page, 0x6C, barline - 3 * kPipelineSpace, top + 3 * kPipelineSpace, kPipelineSpace);
        test::TestBitmap bitmap = PipelinePage({}, {});
        bitmap.bits = page.Pack(true);
        PipelineRun p(bitmap);
        ASSERT_EQ(p.run->barPass, 1);
        std::vector<int> changes;
        p.Run(nullptr, [&](const std::string& name) {
            if (name != "SampleSystemLines" || !changes.empty())
                return;
            const CLocMgr& clefs = p.Page().m_locPage.m_mgrClef;
            for (int i = 0; i < clefs.GetCount(); ++i)
                if (clefs.GetAt(i).nValue & 0x80)
                    changes.push_back(clefs.GetAt(i).nValue);
        });
        EXPECT_EQ(changes, (std::vector<int> { 0x81 })) << "barline at " << barline;
    }
}

TEST(SymbolPipeline, PageTextSettingAndCancellation)
{
    const test::TestBitmap bitmap = PipelinePage({ 200 }, { 600, 1100 });
    for (const bool readText : { false, true }) {
        IPropertiesOwner owner;
        owner.CreateHiddenProperties(false);
        owner.AddBool(515, false, readText); // read the page text
        ASSERT_EQ(owner.GetHiddenBool(515), readText);
        SetSettingsApp(&owner);
        PipelineRun p(bitmap);
        bool engineMade = false;
        p.Run(nullptr, [&](const std::string& name) {
            if (name == "FindStaffClef")
                engineMade = p.Page().m_pOcr != nullptr;
        });
        SetSettingsApp(nullptr);
        EXPECT_EQ(p.result, 1) << readText;
        EXPECT_TRUE(engineMade) << readText;
        EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "ReadPageText"), readText ? 1 : 0) << readText;
    }
    // Cancelled during stage 5: the run ends at its check, with nothing of stage 6 on.
    CProgressInterface line;
    PipelineRun p(bitmap);
    p.Run(&line, [&](const std::string& name) {
        if (name == "ProfileMeasure")
            line.Cancel();
    });
    EXPECT_EQ(p.result, 0);
    const std::vector<std::string> stage5
        = { "SetupMeasureWindow", "ProfileMeasure", "FindClefChange", "FindKeyChange" };
    EXPECT_NE(std::find(stage5.begin(), stage5.end(), p.calls.back()), stage5.end()) << p.calls.back();
    EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "SampleSystemLines"), 0);
    EXPECT_EQ(p.Page().m_locPage.m_mgrClef.GetCount(), 0);
    EXPECT_EQ(p.Page().m_pOcr, nullptr);
}

// The two head-size values each staff's stave parameters receive: from the height of its first
// line sample, or from its spacing when that sample has fewer than three lines.
TEST(SymbolPipeline, HeadSizesComeFromTheFirstSampleOrTheSpacing)
{
    PipelineRun p(PipelinePage({ 200, 500 }, { 600, 1100 }));
    TStaffTrace& sampled = p.Page().m_pStaffParams->aStaff[0];
    TStaffTrace& thin = p.Page().m_pStaffParams->aStaff[1];
    ASSERT_GE(sampled.aSample[0].nLines, 3);
    const int h = TStaffTrace::BottomLineY(sampled.aSample[0]) - TStaffTrace::TopLineY(sampled.aSample[0]);
    thin.aSample[0].nLines = 2;
    const int sp = thin.nSpacing;
    p.Run();
    EXPECT_EQ(p.result, 1);
    const std::vector<int> sizes = p.Values("SetStaveParams");
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0] & 0xFF, ((h + 2) >> 2) + ((h + 16) >> 5));
    EXPECT_EQ(sizes[0] >> 8, ((h + 2) >> 2) + ((h + 8) >> 4));
    EXPECT_EQ(sizes[1] & 0xFF, sp + (sp + 1) / 2);
    EXPECT_EQ(sizes[1] >> 8, sp + (sp + 2) / 4);
}

// Work memory the page cannot have ends the run with its message: the measure grid with the signs'
// message, a work block with the chords' one; nothing of stage 1 runs, and the text engine is gone.
TEST(SymbolPipeline, WorkMemoryThatCannotBeHadIsSaidAndEndsThePage)
{
    const test::TestBitmap bitmap = PipelinePage({ 200 }, { 600, 1100 });
    PipelineRun measured(bitmap);
    measured.Run();
    ASSERT_EQ(measured.result, 1);
    const int gridBytes = measured.Value("MeasureGrid");
    ASSERT_GT(gridBytes, 0);
    const struct
    {
        SIZE_T nBytes;
        const char* text;
    } cases[] = {
        { SIZE_T(gridBytes), "RecognizeSigns: Not enough memory." },
        { 204800, "RecognizeChords: Not enough memory." }, // the ninth work block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PipelineRun p(bitmap);
        const std::size_t before = p.run->context.messages->size();
        {
            test::RefusedBlocks full(c.nBytes);
            p.Run();
            EXPECT_TRUE(full.WasRefused());
        }
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "FindStaffClef"), 0);
        EXPECT_EQ(p.Page().m_pOcr, nullptr);
        ASSERT_EQ(p.run->context.messages->size(), before + 1);
        const test::RecordingPage::Message& message = p.run->context.messages->back();
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.caption, "ERROR");
        EXPECT_EQ(message.style, 16u);
    }
}

// A page without staves ends before any work memory, message or progress sub-step, and the
// text engine is gone afterwards.
TEST(SymbolPipeline, APageWithoutStavesEndsAtOnceWithZero)
{
    PipelineRun p(PipelinePage({ 200 }, { 600, 1100 }));
    const int staves = p.Page().m_pStaffParams->nStaves;
    p.Page().m_pStaffParams->nStaves = 0;
    CProgressInterface line;
    line.BeginSteps(2);
    p.Run(&line);
    p.Page().m_pStaffParams->nStaves = staves;
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "MeasureGrid"), 0);
    EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "FindStaffClef"), 0);
    EXPECT_EQ(line.GetLevelDepth(), 1u);
    EXPECT_EQ(p.Page().m_pOcr, nullptr);
}

// The component pass fills the step it is given in two sub-steps of its own and leaves the
// line at the level it found; without a line it does nothing.
TEST(SymbolPipeline, ComponentPassTakesTwoSubStepsOfItsStep)
{
    CRecogPage page;
    page.RunComponentPass(nullptr, nullptr, nullptr);
    CProgressInterface line;
    line.BeginSteps(4);
    const double before = line.GetPosition();
    page.RunComponentPass(nullptr, nullptr, &line);
    EXPECT_EQ(line.GetLevelDepth(), 1u);
    EXPECT_DOUBLE_EQ(line.GetPosition(), before);
    // The bar shown reached the end of the step (a quarter of the line).
    EXPECT_DOUBLE_EQ(line.GetShownPosition(), 0.25);
}

// The code a staff-start clef of the truth reaches the clef manager with: G 1, F 2, C clefs by
// their line (the soprano clef on the bottom line has no code of its own).
int EngravedClefCode(const test::TTruthItem& clef, const test::TTruthItem& staff)
{
    const std::string glyph = clef.values.at("glyph");
    if (glyph == "clefs.G")
        return 1;
    if (glyph == "clefs.F")
        return 2;
    if (glyph == "clefs.percussion")
        return 10;
    const std::vector<double> rows = staff.Rows();
    const double centre = (clef.box.top + clef.box.bottom) / 2.0;
    int line = 0;
    for (int k = 1; k < int(rows.size()); ++k)
        if (std::abs(rows[std::size_t(k)] - centre) < std::abs(rows[std::size_t(line)] - centre))
            line = k;
    const int codes[5] = { 0, 5, 4, 3, 0 };
    return codes[std::clamp(line, 0, 4)];
}

// The grey copy of a 1-bit page, whole bytes and the bits of a last partial byte alike.
TEST(SymbolPipeline, GreyCopyOfEveryPageWidth)
{
    for (const int width : { 1, 7, 8, 13, 40, 45 }) {
        test::TestPage drawn(width, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < width; ++x)
                drawn.Set(x, y, (x * 7 + y * 3) % 5 < 2);
        test::TestBitmap bitmap;
        bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
        bitmap.header.biWidth = width;
        bitmap.header.biHeight = 5;
        bitmap.header.biPlanes = 1;
        bitmap.header.biBitCount = 1;
        bitmap.bits = drawn.Pack(true);
        const std::vector<BYTE> dib = test::RecognitionDib(bitmap);
        const std::vector<BYTE> grey = PageToGrey(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()));
        ASSERT_EQ(grey.size(), std::size_t(width) * 5u) << width;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(grey[std::size_t(y * width + x)], drawn.Ink(x, y) ? 0 : 255)
                    << "width " << width << " at " << x << ", " << y;
    }
}

// The nets get the worker's classifiers' image (the run keeps it with ink bright, so it is turned
// back) when it has the page's size, else the grey copy of the page; either way every net with
// weight data is loaded. Without a page there is nothing to read.
TEST(SymbolPipeline, NetsReadThePageImage)
{
    test::TestPage drawn(40, 30);
    drawn.FillRect(5, 6, 9, 8);
    test::TestBitmap bitmap;
    bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.header.biWidth = drawn.Width();
    bitmap.header.biHeight = drawn.Height();
    bitmap.header.biPlanes = 1;
    bitmap.header.biBitCount = 1;
    bitmap.bits = drawn.Pack(true);
    std::vector<BYTE> dib = test::RecognitionDib(bitmap);
    const auto* pDib = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());

    const std::vector<BYTE> grey = PageToGrey(pDib);
    ASSERT_EQ(grey.size(), 40u * 30u);
    EXPECT_EQ(grey[6 * 40 + 5], 0); // ink, top row first
    EXPECT_EQ(grey[7 * 40 + 8], 0);
    EXPECT_EQ(grey[8 * 40 + 5], 255);
    EXPECT_EQ(grey[6 * 40 + 9], 255);

    // The worker's image: ink bright, with a mark of its own at (20, 20).
    const auto workerImage = [](int width, int height) {
        TImage* pImage = ImgNew();
        ImgCreate(pImage, height, width, ImgTypeOfBitCount(8));
        for (int y = 0; y < height; ++y)
            std::memset(ImgGetRow(pImage, y), 0, std::size_t(width));
        ImgGetRow(pImage, 20)[20] = 255;
        return pImage;
    };
    struct Case
    {
        const char* what;
        int workerWidth; // 0: no worker image
        bool dib;
        bool ready;
        int inkX; // a pixel the nets see as ink
        int inkY;
    };
    const Case cases[] = {
        { "worker image of the page's size", 40, true, true, 20, 20 },
        { "worker image of another size", 41, true, true, 5, 6 },
        { "page only", 0, true, true, 5, 6 },
        { "nothing", 0, false, false, 0, 0 },
    };
    for (const Case& c : cases) {
        TImage* pWorker = c.workerWidth ? workerImage(c.workerWidth, 30) : nullptr;
        prodigy::Prodigy nets;
        EXPECT_EQ(PrepareNetsForPage(nets, pWorker, c.dib ? pDib : nullptr), c.ready) << c.what;
        if (pWorker)
            ImgFree(pWorker);
        if (!c.ready) {
            EXPECT_FALSE(nets.GetImage()) << c.what;
            continue;
        }
        ASSERT_TRUE(nets.GetImage()) << c.what;
        const prodigy::Image& image = *nets.GetImage();
        ASSERT_EQ(prodigy::ImageWidth(image), 40) << c.what;
        const unsigned char* pPixels = prodigy::ImagePixels(image);
        EXPECT_EQ(pPixels[c.inkY * 40 + c.inkX], 0) << c.what;
        EXPECT_EQ(pPixels[29 * 40 + 39], 255) << c.what;
        for (prodigy::LearnedNet* pNet : nets.GetNetsInLoadOrder())
            EXPECT_TRUE(pNet->IsLoaded()) << c.what;
    }
}

// The head finder beside a stem finds an eighth's flag where it crosses a staff line; recognised
// again with its candidates, the stem keeps its one head, none at the flag.
TEST(SymbolPipeline, FlagsAcrossAStaffLineAreNoStemHeads)
{
    struct Case
    {
        const char* page;
        int x; // a column of the stem
        int y; // a row of the flag's end of the stem
    };
    const Case cases[] = {
        { "piano.tif", 1352, 258 },
        { "rests.tif", 2117, 802 },
        { "rests.tif", 764, 802 },
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.page) + " at " + std::to_string(c.x);
        const test::TestBitmap bitmap = test::LoadTestBitmap(
            test::testDataPath(QString("analysis/tests/data/engraved/") + c.page).toStdString());
        std::vector<BYTE> dib = test::RecognitionDib(bitmap);
        TRecogPageItem item {};
        item.pDib = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        item.bAllowRotate = 0;
        test::RecordingPage context;
        CRecogPage& page = *context.page;
        int stems = 0;
        std::vector<CRect> heads;
        page.SetPipelineObserver([&](const char* call, int) {
            if (std::strcmp(call, "TransferToScore") != 0)
                return;
            for (int n = 0; n < page.m_locPage.GetStaveCount(); ++n) {
                CLocStave* pStave = page.m_locPage.GetStave(n);
                for (int k = 0; k < pStave->GetStemCount(); ++k) {
                    const CLocStem& stem = pStave->GetStem(k);
                    if (c.x < stem.m_stem.left || c.x >= stem.m_stem.right || c.y < stem.m_stem.top
                        || c.y >= stem.m_stem.bottom)
                        continue;
                    ++stems;
                    CLocStem copy(&page.m_locPage, true);
                    copy.CopyFrom(stem);
                    copy.CollectSearchCandidates(pStave->Params());
                    copy.RecognizeStem(pStave->Params());
                    for (int h = 0; h < copy.GetNoteCount(); ++h)
                        heads.push_back(copy.GetNote(h).head);
                }
            }
        });
        ASSERT_EQ(page.RecognizePage(&item, nullptr), 1) << what;
        ASSERT_EQ(stems, 1) << what;
        ASSERT_EQ(heads.size(), 1u) << what;
        EXPECT_LT(heads[0].bottom, c.y - 20) << what;
    }
}

// Every engraved page and its degraded copies through the page recogniser: no page is lost, every
// staff-start clef reaches the clef manager as engraved on the pages themselves, and what reaches
// the location set is reported per kind.
TEST(SymbolPipeline, EngravedPagesEndToEnd)
{
    const QString folder = test::testDataPath("analysis/tests/data/engraved");
    const QStringList pages = QDir(folder).entryList(QStringList { "*.tif" }, QDir::Files, QDir::Name);
    ASSERT_FALSE(pages.isEmpty());
    int totalTimes = 0;
    int totalTimesRead = 0;
    int totalTimeParts = 0;
    for (const QString& file : pages) {
        const std::string name = file.toStdString();
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load((folder + "/" + QString(file).replace(".tif", ".truth")).toStdString()))
            << name;
        const test::TestBitmap original = test::LoadTestBitmap((folder + "/" + file).toStdString());
        for (const test::PageDegradation d : { test::PageDegradation::None, test::PageDegradation::Rotate05,
                 test::PageDegradation::SaltAndPepper, test::PageDegradation::BlurThreshold }) {
            // With few pages, every clean page and the degraded copies of a few.
            if (d != test::PageDegradation::None && !test::pageRuns(QFileInfo(file).baseName()))
                continue;
            const test::TestBitmap bitmap = test::DegradePage(original, d);
            std::vector<BYTE> dib = test::RecognitionDib(bitmap);
            TRecogPageItem item {};
            item.pDib = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
            item.bAllowRotate = 0;
            test::RecordingPage context;
            CRecogPage& page = *context.page;
            std::multimap<int, int> clefs; // staff -> code, as the transfer sees them
            int barlines = 0;
            int multiRests = 0;
            int jumps = 0;
            std::vector<std::pair<CRect, int>> jumpSigns; // box and code ('S' segno, 'C' coda)
            std::vector<CRect> fermatas; // the stems' fermata boxes
            std::vector<CRect> staccatos; // the stems' dot marks
            int bars = 0; // the stem finders' bars over all staves
            int stems = 0;
            int heads = 0;
            std::vector<std::pair<CRect, std::string>> times; // parts and their values
            bool netsReady = false;
            int hairpins = 0;
            int tuplets = 0;
            int marks = 0; // dynamics and pedal marks: eight on the melody page, none elsewhere
            std::vector<CRect> dots; // the dot boxes of the heads
            std::vector<CRect> rests;
            int stemMarks = 0;
            std::vector<CRect> arpeggios;
            std::vector<CRect> keys; // the key-signature items
            std::vector<CRect> accidentals; // of the heads
            int trills = 0;
            std::map<std::string, test::TKindScore> scores; // stems and heads against the truth
            const test::TEngravedTruth pageTruth = d == test::PageDegradation::Rotate05
                ? truth.Rotated(0.5, original.header.biWidth, std::abs(original.header.biHeight))
                : truth;
            page.SetPipelineObserver([&](const char* call, int) {
                if (std::strcmp(call, "SetupStave") == 0)
                    bars += page.m_locPage.m_stemFinder.GetCount();
                if (std::strcmp(call, "TransferToScore") != 0)
                    return;
                jumps = page.m_locPage.m_mgrJumps.GetCount();
                for (int k = 0; k < jumps; ++k)
                    jumpSigns.emplace_back(
                        page.m_locPage.m_mgrJumps.GetAt(k).rect, page.m_locPage.m_mgrJumps.GetAt(k).nValue);
                for (int n = 0; n < page.m_locPage.GetStaveCount(); ++n) {
                    CLocStave* pStave = page.m_locPage.GetStave(n);
                    stems += pStave->GetStemCount();
                    for (int k = 0; k < pStave->GetStemCount(); ++k) {
                        const CLocStem& stem = pStave->GetStem(k);
                        heads += stem.GetNoteCount();
                        const int marks = stem.m_nArticulationFlags;
                        if (marks != -1) {
                            for (const int slot : { 2, 3 })
                                if (marks & (1 << slot))
                                    fermatas.push_back(stem.m_aArticulations[slot]);
                            for (const int slot : { 10, 11 })
                                if (marks & (1 << slot))
                                    staccatos.push_back(stem.m_aArticulations[slot]);
                        }
                        for (int h = 0; h < stem.GetNoteCount(); ++h) {
                            if (stem.GetNote(h).nDots > 0)
                                dots.push_back(stem.GetNote(h).dots);
                        }
                    }
                }
                stemMarks = page.m_locPage.CountStemMarks();
                for (int k = 0; k < page.m_locPage.m_arpeggios.GetCount(); ++k)
                    arpeggios.push_back(page.m_locPage.m_arpeggios.GetRect(k));
                trills = page.m_locPage.m_mgrTrill.GetCount();
                for (int k = 0; k < page.m_locPage.m_mgrKeySign.GetCount(); ++k)
                    keys.push_back(page.m_locPage.m_mgrKeySign.GetAt(k).rect);
                for (int n = 0; n < page.m_locPage.GetStaveCount(); ++n) {
                    CLocStave* pStave = page.m_locPage.GetStave(n);
                    for (int k = 0; k < pStave->GetStemCount(); ++k) {
                        const CLocStem& stem = pStave->GetStem(k);
                        for (int h = 0; h < stem.GetNoteCount(); ++h)
                            if (stem.GetNote(h).nAccidental >= 0)
                                accidentals.push_back(stem.GetNote(h).accidental);
                    }
                }
                std::vector<test::TTruthItem> located;
                for (const test::TTruthItem& item : test::CollectLocated(page.m_locPage))
                    if (item.kind == "stem" || item.kind == "head")
                        located.push_back(item);
                scores = test::ScoreDetections(pageTruth, located);
                for (int k = 0; k < page.m_locPage.m_mgrRest.GetCount(); ++k)
                    rests.push_back(page.m_locPage.m_mgrRest.GetAt(k).rect);
                // The run's nets read this page's image.
                prodigy::Prodigy* pNets = page.m_locPage.GetNets();
                netsReady = pNets && pNets->GetImage()
                    && prodigy::ImageWidth(*pNets->GetImage()) == int(bitmap.header.biWidth)
                    && pNets->GetAllNet().IsLoaded();
                for (int k = 0; k < page.m_locPage.m_mgrTimeSign.GetCount(); ++k) {
                    const TLocTimeSign& sign = page.m_locPage.m_mgrTimeSign.GetItem(k);
                    const std::string value = sign.nValue == 0
                        ? (sign.nDenominator == 4 ? "4/4" : "2/2")
                        : std::to_string(sign.nValue) + "/" + std::to_string(sign.nDenominator);
                    for (const TTimeSignPart& part : sign.parts)
                        times.emplace_back(part.rect, value);
                }
                for (int k = 0; k < page.m_locPage.m_mgrClef.GetCount(); ++k)
                    clefs.emplace(
                        page.m_locPage.m_mgrClef.GetAt(k).nStaff, page.m_locPage.m_mgrClef.GetAt(k).nValue);
                barlines = page.m_locPage.m_mgrBarline.GetCount();
                for (int k = LOCMGR_DYN_PPPP; k <= LOCMGR_DYN_SFZ; ++k)
                    marks += page.m_locPage.Dynamic(k).GetCount();
                marks += page.m_locPage.m_mgrPedalPed.GetCount() + page.m_locPage.m_mgrPedalStar.GetCount();
                multiRests = page.m_locPage.m_mgrMultiRest.GetCount();
                const CCurveDetector& curves = page.m_locPage.GetCurveDetector();
                for (int k = 0; k < curves.GetArcCount(); ++k)
                    hairpins
                        += curves.GetArc(k).nToolId == 16504 || curves.GetArc(k).nToolId == 16505 ? 1 : 0;
                for (int k = 0; k < curves.GetTupletCount(); ++k)
                    tuplets += curves.IsTupletAccepted(k) ? 1 : 0;
            });
            const int result = page.RecognizePage(&item, nullptr);
            const std::string what = name + " " + test::DegradationName(d);
            EXPECT_EQ(result, 1) << what;
            EXPECT_TRUE(netsReady) << what;
            int expected = 0;
            int reached = 0;
            // The recogniser numbers the full-width staves; an ossia, short and without a clef, is
            // no staff of the first pass.
            int recognisedIndex = -1;
            for (const test::TTruthItem* staff : truth.OfKind("staff")) {
                const int s = staff->Int("staff", -1);
                if (2 * staff->box.Width() < original.header.biWidth)
                    continue;
                ++recognisedIndex;
                for (const test::TTruthItem* clef : truth.OfKind("clef")) {
                    if (clef->Int("staff", -1) != s
                        || clef->values.at("glyph").find("change") != std::string::npos)
                        continue;
                    if (clef->box.left > staff->box.left + 120)
                        continue; // a clef inside the staff
                    int code = EngravedClefCode(*clef, *staff);
                    // The choir's tenors sing from the treble clef an octave lower: the truth
                    // lists its G glyph without the 8.
                    if (code == 1 && name == "choir.tif" && (s == 2 || s == 8))
                        code = 7;
                    if (code == 0)
                        continue;
                    ++expected;
                    bool found = false;
                    const auto range = clefs.equal_range(recognisedIndex);
                    for (auto it = range.first; it != range.second; ++it)
                        found = found || it->second == code;
                    reached += found ? 1 : 0;
                    if (d == test::PageDegradation::None) {
                        EXPECT_TRUE(found) << what << " staff " << s << " clef " << code;
                    }
                }
            }
            // Time signatures with a part of their value over them (without the page job's systems
            // the manager merges the signatures of all staves standing one above the other).
            int timesRead = 0;
            const std::vector<const test::TTruthItem*> signs = truth.OfKind("time");
            for (const test::TTruthItem* sign : signs) {
                const bool read = std::any_of(times.begin(), times.end(), [&](const auto& t) {
                    const CRect& r = t.first;
                    return t.second == sign->values.at("fraction") && r.left < sign->box.right
                        && r.right > sign->box.left && r.top < sign->box.bottom && r.bottom > sign->box.top;
                });
                timesRead += read ? 1 : 0;
            }
            totalTimes += int(signs.size());
            totalTimesRead += timesRead;
            totalTimeParts += int(times.size());
            // The curve detector's page run: every hairpin of the page reaches the transfer.
            const int truthHairpins = int(truth.OfKind("hairpin").size());
            if (d == test::PageDegradation::None) {
                EXPECT_EQ(hairpins, truthHairpins) << what;
            }
            // Augmentation dots: engraved dots a head's dot box meets, and dot boxes meeting none.
            int dotsFound = 0;
            std::vector<bool> dotTrue(dots.size(), false);
            const std::vector<const test::TTruthItem*> truthDots = truth.OfKind("dots");
            for (const test::TTruthItem* dot : truthDots) {
                bool met = false;
                for (std::size_t i = 0; i < dots.size(); ++i) {
                    const CRect& r = dots[i];
                    if (r.left <= dot->box.right && r.right >= dot->box.left && r.top <= dot->box.bottom
                        && r.bottom >= dot->box.top) {
                        dotTrue[i] = true;
                        met = true;
                    }
                }
                dotsFound += met ? 1 : 0;
            }
            const int falseDots = int(std::count(dotTrue.begin(), dotTrue.end(), false));
            // Segno and coda signs with their engraved code; fermatas and the dot marks of the
            // stems against the engraved fermatas (a fermata's dot is no staccato).
            const auto meets = [](const CRect& a, const CRect& b) {
                return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            };
            const auto countSigns = [&](const char* kind, int code, int& found) {
                found = 0;
                const std::vector<const test::TTruthItem*> signs = pageTruth.OfKind(kind);
                for (const test::TTruthItem* sign : signs)
                    found += std::any_of(jumpSigns.begin(), jumpSigns.end(),
                        [&](const auto& j) { return j.second == code && meets(j.first, sign->box); });
                return int(signs.size());
            };
            int segnos = 0;
            int codas = 0;
            const int truthSegnos = countSigns("segno", 'S', segnos);
            const int truthCodas = countSigns("coda", 'C', codas);
            int fermatasFound = 0;
            int truthFermatas = 0;
            int staccatosInFermatas = 0;
            for (const test::TTruthItem* mark : pageTruth.OfKind("articulation")) {
                const auto glyph = mark->values.find("glyph");
                if (glyph == mark->values.end() || glyph->second.find("fermata") == std::string::npos)
                    continue;
                ++truthFermatas;
                fermatasFound += std::any_of(
                    fermatas.begin(), fermatas.end(), [&](const CRect& r) { return meets(r, mark->box); });
                staccatosInFermatas += int(std::count_if(
                    staccatos.begin(), staccatos.end(), [&](const CRect& r) { return meets(r, mark->box); }));
            }
            if (d == test::PageDegradation::None) {
                EXPECT_EQ(staccatosInFermatas, 0) << what;
            }
            // Rests: engraved rests a located rest meets, and located rests meeting none.
            int restsFound = 0;
            std::vector<bool> restTrue(rests.size(), false);
            const std::vector<const test::TTruthItem*> truthRests = truth.OfKind("rest");
            for (const test::TTruthItem* rest : truthRests) {
                bool met = false;
                for (std::size_t i = 0; i < rests.size(); ++i) {
                    const CRect& r = rests[i];
                    if (r.left <= rest->box.right && r.right >= rest->box.left && r.top <= rest->box.bottom
                        && r.bottom >= rest->box.top) {
                        restTrue[i] = true;
                        met = true;
                    }
                }
                restsFound += met ? 1 : 0;
            }
            const int falseRests = int(std::count(restTrue.begin(), restTrue.end(), false));
            int arpeggiosFound = 0;
            std::vector<bool> arpeggioTrue(arpeggios.size(), false);
            const std::vector<const test::TTruthItem*> truthArpeggios = pageTruth.OfKind("arpeggio");
            for (const test::TTruthItem* arpeggio : truthArpeggios) {
                bool met = false;
                for (std::size_t i = 0; i < arpeggios.size(); ++i) {
                    CRect common;
                    if (common.IntersectRect(&arpeggios[i], &arpeggio->box)) {
                        arpeggioTrue[i] = true;
                        met = true;
                    }
                }
                arpeggiosFound += met ? 1 : 0;
            }
            const int falseArpeggios = int(std::count(arpeggioTrue.begin(), arpeggioTrue.end(), false));
            // Key signatures and the heads' accidentals meeting their engraved boxes.
            const auto matchBoxes = [&](const std::vector<CRect>& found, const char* kind, int& matched) {
                matched = 0;
                std::vector<bool> used(found.size(), false);
                const std::vector<const test::TTruthItem*> items = pageTruth.OfKind(kind);
                for (const test::TTruthItem* item : items) {
                    bool met = false;
                    for (std::size_t i = 0; i < found.size(); ++i) {
                        CRect common;
                        if (common.IntersectRect(&found[i], &item->box)) {
                            used[i] = true;
                            met = true;
                        }
                    }
                    matched += met ? 1 : 0;
                }
                return std::make_pair(int(items.size()), int(std::count(used.begin(), used.end(), false)));
            };
            int keysFound = 0;
            int accidentalsFound = 0;
            const auto keyCounts = matchBoxes(keys, "key", keysFound);
            const auto accidentalCounts = matchBoxes(accidentals, "accidental", accidentalsFound);
            // The free-symbol locator finds nine in ten engraved rests of a clean page.
            if (d == test::PageDegradation::None) {
                EXPECT_GE(restsFound * 10, int(truthRests.size()) * 9) << what;
            }
            std::printf(
                "[ pipeline ] %-10s %-12s clefs %d/%d at staff starts, %d clef entries, %d barlines, %d "
                "multi-measure rests, %d jump signs (segno %d/%d, coda %d/%d), fermatas %d/%d (%d dot marks "
                "in them), %d stem bars, %d stems with %d heads, time signatures "
                "%d/%d read (%d parts), hairpins %d/%d, tuplets %d, marks %d, dots %d/%d (%d false), stem "
                "marks %d, rests %d/%d (%d false), truth stems %d/%d (%d false), truth heads %d/%d (%d "
                "false), arpeggios %d/%d (%d false), trills %d, keys %d/%d (%d false), accidentals %d/%d (%d "
                "false)\n",
                name.c_str(), test::DegradationName(d), reached, expected, int(clefs.size()), barlines,
                multiRests, jumps, segnos, truthSegnos, codas, truthCodas, fermatasFound, truthFermatas,
                staccatosInFermatas, bars, stems, heads, timesRead, int(signs.size()), int(times.size()),
                hairpins, truthHairpins, tuplets, marks, dotsFound, int(truthDots.size()), falseDots,
                stemMarks, restsFound, int(truthRests.size()), falseRests, scores["stem"].matched,
                scores["stem"].truth, scores["stem"].found - scores["stem"].matched, scores["head"].matched,
                scores["head"].truth, scores["head"].found - scores["head"].matched, arpeggiosFound,
                int(truthArpeggios.size()), falseArpeggios, trills, keysFound, keyCounts.first,
                keyCounts.second, accidentalsFound, accidentalCounts.first, accidentalCounts.second);
        }
    }
    std::printf("[ pipeline ] all pages time signatures %d/%d read, %d parts\n", totalTimesRead, totalTimes,
        totalTimeParts);
}

// The text the page's engine reads in a whole run of an engraved page, per engine (0 the own
// engine, 2 Tesseract, 3 the dummy for the cost without text): the page words, the numbers of the
// endings and of the tuplets the detectors read, and the time of the page. No engine gives an
// ending or a tuplet a wrong number; the own engine reads the title, both endings' numbers and two
// of the three tuplet numbers of "curves", Tesseract the title, the second ending's number and
// the three tuplet numbers (the detectors read nothing while the engine had no page images).
TEST(SymbolPipeline, EngravedPagesTextByEngine)
{
    const QString folder = test::testDataPath("analysis/tests/data/engraved");
    struct Case
    {
        int nEngine;
        int nMinEndingNumbers;
        int nMinTupletNumbers;
        bool bTitle; // the page's title is among the page words
    };
    for (const Case& c : { Case { 3, 0, 0, false }, Case { 0, 2, 2, true }, Case { 2, 2, 3, true } }) {
        SCOPED_TRACE(c.nEngine);
        IPropertiesOwner owner;
        struct TSettingsReset
        {
            ~TSettingsReset() { SetSettingsApp(nullptr); }
        } settingsReset;
        owner.CreateHiddenProperties(false);
        owner.AddBool(515, false, true); // read the page text
        owner.AddInt(8359, false, c.nEngine);
        SetSettingsApp(&owner);
        for (const char* name : { "curves", "melody" }) {
            SCOPED_TRACE(name);
            const QString path = folder + "/" + name + ".tif";
            test::TEngravedTruth truth;
            ASSERT_TRUE(truth.Load((folder + "/" + name + ".truth").toStdString()));
            const test::TestBitmap bitmap = test::LoadTestBitmap(path.toStdString());
            std::vector<BYTE> dib = test::RecognitionDib(bitmap);
            QMPix pix;
            ASSERT_TRUE(pix.LoadFromFile(CString(path.toUtf8().constData()), 0));
            TRecogPageItem item {};
            item.pDib = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
            item.pPix = pix.Get();
            item.bTuplets = 1;
            test::RecordingPage context;
            CRecogPage& page = *context.page;
            std::vector<std::string> words;
            std::vector<std::pair<int, int>> endings; // top, numbers
            std::vector<std::pair<CRect, int>> tuplets;
            page.SetPipelineObserver([&](const char* call, int) {
                if (std::strcmp(call, "TransferToScore") != 0)
                    return;
                if (page.m_pOcr)
                    for (const TOcrSymbol& w : page.m_pOcr->GetWords())
                        words.emplace_back(
                            OcrTextToUtf8(w.Recognized, page.m_pOcr->TextsAreMacRoman()).GetString());
                const CCurveDetector& curves = page.m_locPage.GetCurveDetector();
                for (int k = 0; k < curves.GetEndingCount(); ++k)
                    endings.emplace_back(curves.GetEnding(k)->rect.top, curves.GetEnding(k)->nNumbers);
                for (int k = 0; k < curves.GetTupletCount(); ++k)
                    if (curves.IsTupletAccepted(k))
                        tuplets.emplace_back(
                            curves.GetTuplet(k)->GetNumberRect(), curves.GetTuplet(k)->GetNumber());
            });
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(page.RecognizePage(&item, nullptr), 1);
            const double ms
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // The endings from the top are the first and the second (bits 0 and 1).
            std::sort(endings.begin(), endings.end());
            ASSERT_EQ(endings.size(), truth.OfKind("volta").size());
            int endingNumbers = 0;
            std::string endingText;
            for (std::size_t k = 0; k < endings.size(); ++k) {
                const int numbers = endings[k].second;
                EXPECT_TRUE(numbers == 0 || numbers == 1 << k) << k << ": " << numbers;
                endingNumbers += numbers != 0 ? 1 : 0;
                endingText += " " + std::to_string(numbers);
            }
            // Each accepted tuplet's number is the printed one over it.
            int tupletNumbers = 0;
            for (const auto& [rect, number] : tuplets) {
                for (const test::TTruthItem* t : truth.OfKind("tupletnumber")) {
                    if (std::abs(rect.left - t->box.left) <= kPipelineSpace
                        && std::abs(rect.top - t->box.top) <= kPipelineSpace) {
                        EXPECT_EQ(number, t->Int("text", 0));
                        tupletNumbers += number == t->Int("text", 0) ? 1 : 0;
                    }
                }
            }
            std::string wordText;
            for (const std::string& w : words)
                wordText += " " + w;
            std::printf("[ text ] engine %d %-7s %6.0f ms, ending numbers%s, tuplet numbers %d of %d, %d "
                        "words:%s\n",
                c.nEngine, name, ms, endingText.c_str(), tupletNumbers,
                int(truth.OfKind("tupletnumber").size()), int(words.size()), wordText.c_str());
            if (std::strcmp(name, "curves") == 0) {
                EXPECT_GE(endingNumbers, c.nMinEndingNumbers);
                EXPECT_GE(tupletNumbers, c.nMinTupletNumbers);
            }
            // The title, in any case ("c" and "C" differ only in size).
            const bool bTitle = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
                return QString::fromStdString(w).compare(name, Qt::CaseInsensitive) == 0;
            });
            EXPECT_EQ(bTitle, c.bTitle) << wordText;
        }
    }
}

TEST(OssiaSearch, BlocksWindowsAndInsertedStaves)
{
    {
        // A staff without barlines: the search walks to the closing barline it makes, and the block is
        // exactly as before afterwards.
        PipelineRun p(PipelinePage({ 500 }, {}));
        ASSERT_EQ(p.Page().m_pStaffParams->StaffCount(), 1);
        std::vector<TBarEntry> before(p.Page().BarBlockA(0), p.Page().BarBlockA(0) + kBarEntriesPerStaff);
        std::vector<int> windows;
        p.Page().SetPipelineObserver([&](const char* name, int left) {
            if (std::string(name) == "OssiaWindow")
                windows.push_back(left);
        });
        EXPECT_EQ(p.Page().FindOssias(p.Page().m_pStaffParams, p.Page().m_pBarTable, nullptr, nullptr), 0);
        EXPECT_EQ(std::memcmp(before.data(), p.Page().BarBlockA(0), before.size() * sizeof(TBarEntry)), 0);
        EXPECT_FALSE(windows.empty());
    }
    {
        // An opening bar at the staff's start: the search starts at the second entry.
        PipelineRun p(PipelinePage({ 500 }, { 100, 800 }));
        const TBarEntry* block = p.Page().BarBlockA(0);
        ASSERT_GE(block[0].nLeft, 3);
        ASSERT_LE(std::abs(block[1].nLeft - p.Page().m_pStaffParams->aStaff[0].nFirstX), kPipelineSpace);
        std::vector<int> windows;
        p.Page().SetPipelineObserver([&](const char* name, int left) {
            if (std::string(name) == "OssiaWindow")
                windows.push_back(left);
        });
        p.Page().FindOssias(p.Page().m_pStaffParams, p.Page().m_pBarTable, nullptr, nullptr);
        ASSERT_FALSE(windows.empty());
        EXPECT_GT(windows[0], block[1].nRight);
    }
    {
        // A small five-line staff over the second measure is inserted in front of its staff and
        // marked late-found.
        test::TestBitmap bitmap = PipelinePage({ 500 }, { 600, 1100 });
        test::TestPage ossia(1600, 1200);
        ossia.DrawStaff(640, 1060, 400, 14, 2);
        for (int y = 0; y < 1200; ++y)
            for (int x = 0; x < 1600; ++x)
                if (ossia.Ink(x, y))
                    bitmap.SetInk(x, y, true);
        PipelineRun p(bitmap);
        TStaffParamTable& table = *p.Page().m_pStaffParams;
        // The first pass takes the ossia for a staff of its own: leave it out, as a first pass that
        // missed it would.
        if (table.StaffCount() == 2) {
            table.aStaff[0] = table.aStaff[1];
            std::memcpy(p.Page().BarBlockA(0), p.Page().BarBlockA(1), kBarBlockBytes);
            table.nStaves = 1;
        }
        ASSERT_EQ(table.StaffCount(), 1);
        p.Page().FindOssias(&table, p.Page().m_pBarTable, nullptr, nullptr);
        ASSERT_EQ(table.StaffCount(), 2);
        EXPECT_EQ(table.aStaff[0].bFoundLate, 1);
        EXPECT_EQ(table.aStaff[1].bFoundLate, 0);
        EXPECT_NEAR(table.aStaff[0].aSample[0].anY[0], 400, 2);
        EXPECT_NEAR(table.aStaff[1].aSample[0].anY[0], 501, 2);
    }
}

TEST(OssiaSearch, RunsOnlyWithItsOption)
{
    const test::TestBitmap bitmap = PipelinePage({ 500 }, { 600, 1100 });
    for (const bool ossias : { false, true }) {
        IPropertiesOwner owner;
        owner.CreateHiddenProperties(false);
        owner.AddBool(529, false, ossias); // search for ossias
        SetSettingsApp(&owner);
        std::vector<BYTE> dib = test::RecognitionDib(bitmap);
        TRecogPageItem item {};
        item.pDib = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        test::RecordingPage context;
        int windows = 0;
        context.page->SetPipelineObserver(
            [&](const char* name, int) { windows += std::string(name) == "OssiaWindow"; });
        EXPECT_EQ(context.page->RecognizePage(&item, nullptr), 1) << ossias;
        SetSettingsApp(nullptr);
        EXPECT_EQ(windows > 0, ossias);
    }
}

TEST(OssiaSearch, EngravedOssiaBecomesOneLateFoundStaff)
{
    // The engraved page has one small staff over a measure of its second system. With the search
    // on it is inserted once, in front of the staff under it, and marked late-found, on the clean
    // page and its degraded copies; with the search off, no staff is late-found.
    const QString folder = test::testDataPath("analysis/tests/data/engraved");
    const test::TestBitmap original = test::LoadTestBitmap((folder + "/ossia.tif").toStdString());
    test::TEngravedTruth truth;
    ASSERT_TRUE(truth.Load((folder + "/ossia.truth").toStdString()));
    const test::TTruthItem* pOssia = nullptr;
    for (const test::TTruthItem* staff : truth.OfKind("staff"))
        if (staff->box.Width() < original.header.biWidth / 2)
            pOssia = staff;
    ASSERT_NE(pOssia, nullptr);
    const struct
    {
        test::PageDegradation degradation;
        bool ossias;
        bool reportOnly;
    } cases[] = {
        { test::PageDegradation::None, false, false },
        { test::PageDegradation::None, true, false },
        // Turned half a degree, the ossia's lines drift 6 rows across the measure: no row of the
        // window's profile holds seven tenths of a line.
        { test::PageDegradation::Rotate05, true, true },
        { test::PageDegradation::SaltAndPepper, true, false },
        { test::PageDegradation::BlurThreshold, true, false },
    };
    for (const auto& c : cases) {
        const std::string what
            = std::string(test::DegradationName(c.degradation)) + (c.ossias ? ", search on" : ", search off");
        IPropertiesOwner owner;
        owner.CreateHiddenProperties(false);
        owner.AddBool(529, false, c.ossias); // search for ossias
        SetSettingsApp(&owner);
        const test::TestBitmap bitmap = test::DegradePage(original, c.degradation);
        std::vector<BYTE> dib = test::RecognitionDib(bitmap);
        TRecogPageItem item {};
        item.pDib = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        item.bAllowRotate = 0;
        test::RecordingPage context;
        CRecogPage& page = *context.page;
        std::vector<int> lateRows; // the top line rows of the late-found staves
        int staves = 0;
        page.SetPipelineObserver([&](const char* call, int) {
            if (std::strcmp(call, "TransferToScore") != 0 || !page.m_pStaffParams)
                return;
            const TStaffParamTable& table = *page.m_pStaffParams;
            staves = table.StaffCount();
            for (int d = 0; d < table.StaffCount(); ++d)
                if (table.aStaff[d].bFoundLate)
                    lateRows.push_back(table.aStaff[d].aSample[0].anY[0]);
        });
        EXPECT_EQ(page.RecognizePage(&item, nullptr), 1) << what;
        SetSettingsApp(nullptr);
        std::printf("[ pipeline ] ossia.tif %s: %d staves, %d late-found\n", what.c_str(), staves,
            int(lateRows.size()));
        if (!c.ossias) {
            EXPECT_TRUE(lateRows.empty()) << what;
            continue;
        }
        if (c.reportOnly)
            continue;
        ASSERT_EQ(lateRows.size(), 1u) << what;
        EXPECT_NEAR(lateRows[0], pOssia->box.top, 8) << what;
    }
}

} // namespace
} // namespace qm
