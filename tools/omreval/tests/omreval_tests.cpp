// The corpus page truth, the pairing of notes by measure and the comparison of a score with it.
#include "headboxes.h"
#include "notescorer.h"
#include "pagecomparison.h"
#include "pagetruth.h"
#include "score/symbols/timesignaturechunk.h"

#include "score/model/score.h"
#include "score/model/tests/scorefixtures.h"
#include "score/symbols/dynasymbolchunk.h"

#include "testdata.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace qm::omr {
namespace {

const char* const kSmallPage = R"({
 "format": 1, "name": "p", "look": "lilypond", "degradation": "clean", "dpi": 300,
 "staves_per_system": 2,
 "systems": [ { "measures": 2 }, { "measures": 1 } ],
 "measures": [ { "system": 0, "time": "3/4", "length": "1/4" }, { "system": 0, "time": "3/4", "length": "3/4" },
               { "system": 1, "time": "3/4", "length": "3/4" } ],
 "notes": [ { "system": 0, "staff": 1, "measure": 1, "onset": "1/4", "duration": "1/12", "written": "1/8",
              "pitch": 67, "grace": false },
            { "system": 1, "staff": 0, "measure": 2, "onset": "0", "duration": "1/20", "written": "1/16",
              "pitch": 72, "grace": true } ],
 "rests": [ { "system": 1, "staff": 1, "measure": 2, "onset": "0", "duration": "3/4", "written": "1" } ],
 "clefs": [ { "system": 0, "staff": 1, "measure": 0, "onset": "0", "sign": "F", "line": 4, "octave": 0 } ],
 "keys": [ { "system": 0, "staff": 0, "measure": 0, "fifths": -3 } ],
 "times": [ { "system": 0, "staff": 0, "measure": 0, "beats": 3, "beat_type": 4, "symbol": "normal" } ],
 "dynamics": [ { "system": 0, "staff": 1, "measure": 1, "onset": "0", "text": "sfz" },
               { "system": 0, "staff": 0, "measure": 0, "onset": "1/8", "text": "p" } ]
})";

std::string WritePage(const QTemporaryDir& dir, const std::string& text)
{
    const std::string path = dir.filePath("p.truth.json").toStdString();
    std::ofstream(path) << text;
    return path;
}

TEST(PageTruth, ReadsEveryListInTicks)
{
    QTemporaryDir dir;
    TPageTruth truth;
    std::string error;
    ASSERT_TRUE(truth.Load(WritePage(dir, kSmallPage), &error)) << error;
    EXPECT_EQ(truth.look, "lilypond");
    EXPECT_EQ(truth.stavesPerSystem, 2);
    EXPECT_EQ(truth.MeasuresBySystem(), (std::vector<std::vector<int>> { { 0, 1 }, { 2 } }));
    EXPECT_EQ(truth.measures[0].length, kWholeNoteTicks / 4);
    ASSERT_EQ(truth.notes.size(), 2u);
    EXPECT_EQ(truth.notes[0].onset, kWholeNoteTicks / 4);
    EXPECT_EQ(truth.notes[0].duration, kWholeNoteTicks / 12);
    EXPECT_EQ(truth.notes[1].duration, 8602); // a quintuplet's share, 8601.6 ticks, to the nearest

    EXPECT_EQ(truth.notes[0].written, kWholeNoteTicks / 8);
    EXPECT_TRUE(truth.notes[1].grace);
    EXPECT_EQ(truth.rests[0].written, kWholeNoteTicks);
    EXPECT_EQ(truth.clefs[0].sign, "F");
    EXPECT_EQ(truth.keys[0].fifths, -3);
    EXPECT_EQ(truth.times[0].beats, 3);
    ASSERT_EQ(truth.dynamics.size(), 2u);
    EXPECT_EQ(truth.dynamics[0].text, "sfz");
    EXPECT_EQ(truth.dynamics[1].onset, kWholeNoteTicks / 8);

    // The pages of the committed corpus sample read too.
    const QDir sample(test::testDataPath("../omrcorpus/sample"));
    const QStringList pages = sample.entryList(QStringList { "*.truth.json" }, QDir::Files);
    EXPECT_GE(pages.size(), 1);
    for (const QString& page : pages) {
        ASSERT_TRUE(truth.Load(sample.filePath(page).toStdString(), &error)) << error;
        EXPECT_FALSE(truth.notes.empty()) << page.toStdString();
        EXPECT_EQ(truth.name + ".truth.json", page.toStdString());
    }
}

TEST(PageTruth, RefusesMalformedPagesNamingTheFault)
{
    const auto replaced = [](const std::string& from, const std::string& to) {
        std::string text = kSmallPage;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case
    {
        std::string text;
        std::string fault;
    };
    const Case cases[] = {
        { "{ \"format\": 1, ", "not JSON" },
        { "[]", "not a JSON object" },
        { replaced("\"format\": 1", "\"format\": 2"), "is not format 1" },
        { replaced("\"look\": \"lilypond\", ", ""), "no \"look\"" },
        { replaced("{ \"measures\": 1 }", "{ \"measures\": 2 }"),
            "system 1 has 2 measures but 1 are listed" },
        { replaced("\"measure\": 1, \"onset\": \"1/4\"", "\"measure\": 3, \"onset\": \"1/4\""),
            "notes[0]: \"measure\" is not a whole number from 0 to 2" },
        { replaced("\"measure\": 1, \"onset\": \"1/4\"", "\"measure\": 2, \"onset\": \"1/4\""),
            "notes[0]: measure 2 is not in system 0" },
        { replaced("\"staff\": 1, \"measure\": 1", "\"staff\": 2, \"measure\": 1"), "notes[0]: \"staff\"" },
        { replaced("\"onset\": \"1/4\"", "\"onset\": \"1/4x\""), "notes[0]: \"onset\" is not a fraction" },
        { replaced("\"onset\": \"1/4\"", "\"onset\": \"-1/4\""), "notes[0]: \"onset\" is not a fraction" },
        { replaced("\"pitch\": 67", "\"pitch\": 67.5"), "\"pitch\" is not a whole number" },
        { replaced("\"grace\": false", "\"grace\": 0"), "\"grace\" is not true or false" },
        { replaced("\"notes\": [", "\"notes\": 3, \"x\": ["), "\"notes\" is not a list" },
        { replaced("\"system\": 1, \"time\"", "\"system\": 0, \"time\""), "system 0 has 2 measures but 3" },
        { replaced("\"text\": \"sfz\"", "\"text\": 5"), "dynamics[0]: \"text\"" },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        TPageTruth truth;
        std::string error;
        EXPECT_FALSE(truth.Load(WritePage(dir, c.text), &error)) << c.fault;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        EXPECT_TRUE(truth.notes.empty());
    }
    TPageTruth truth;
    std::string error;
    EXPECT_FALSE(truth.Load(dir.filePath("none.truth.json").toStdString(), &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// Pitch in measure pairs by measure, staff and pitch alone, nearest onset first; the measure keeps
// notes of the same page onset apart.
TEST(NoteScorer, PitchesPairWithinTheirMeasure)
{
    const long long q = kWholeNoteTicks / 4;
    // staff, onset, duration, pitch, measure
    const std::vector<TScoredNote> expected = { { 0, 0, q, 60, 0 }, { 0, q, q, 60, 0 }, { 0, 0, q, 62, 1 } };
    struct Case
    {
        const char* what;
        std::vector<TScoredNote> recognised;
        int matched;
        int paired;
        int sameDuration;
        // The misread pairs' expected onset and read duration.
        std::vector<std::pair<long long, long long>> misread;
    };
    const Case cases[] = {
        { "all right", expected, 3, 3, 3, {} },
        { "onsets swapped with durations", { { 0, q, 2 * q, 60, 0 }, { 0, 0, q, 60, 0 }, { 0, 0, q, 62, 1 } },
            2, 3, 2, { { q, 2 * q } } },
        { "a note in the next measure", { { 0, 0, q, 60, 0 }, { 0, q, q, 60, 0 }, { 0, 0, q, 62, 2 } }, 2, 2,
            2, {} },
        { "a note on the other staff", { { 0, 0, q, 60, 0 }, { 1, q, q, 60, 0 } }, 1, 1, 1, {} },
        { "a flag too many and a dot too many",
            { { 0, 0, q / 2, 60, 0 }, { 0, q, q, 60, 0 }, { 0, 0, q * 3 / 2, 62, 1 } }, 1, 3, 1,
            { { 0, q / 2 }, { 0, q * 3 / 2 } } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScoreNotes(expected, c.recognised).matched, c.matched) << c.what;
        const TPitchScore pitches = ScorePitches(expected, c.recognised);
        EXPECT_EQ(pitches.paired, c.paired) << c.what;
        EXPECT_EQ(pitches.sameDuration, c.sameDuration) << c.what;
        std::vector<std::pair<long long, long long>> misread;
        for (const auto& [wanted, read] : pitches.durationMisses) {
            EXPECT_EQ(wanted.pitch, read.pitch) << c.what;
            EXPECT_NE(wanted.duration, read.duration) << c.what;
            misread.emplace_back(wanted.onset, read.duration);
        }
        std::sort(misread.begin(), misread.end());
        EXPECT_EQ(misread, c.misread) << c.what;
    }
}

// Durations and onsets print as the shortest fraction of a whole note.
TEST(NoteScorer, TicksPrintAsFractions)
{
    const std::pair<long long, const char*> cases[] = {
        { 0, "0" }, { kWholeNoteTicks, "1" }, { 2 * kWholeNoteTicks, "2" }, { kWholeNoteTicks / 4, "1/4" },
        { kWholeNoteTicks * 3 / 16, "3/16" }, { kWholeNoteTicks * 7 / 32, "7/32" },
        { kWholeNoteTicks / 12, "1/12" }, // a triplet eighth
    };
    for (const auto& [ticks, text] : cases)
        EXPECT_EQ(TicksText(ticks), text) << ticks;
}

// A score with nothing recognised: every truth note, rest, sign and bar is missing.
TEST(PageComparison, NothingRecognisedMissesEverything)
{
    QTemporaryDir dir;
    TPageTruth truth;
    ASSERT_TRUE(truth.Load(WritePage(dir, kSmallPage)));
    const TPageComparison c = ComparePage(CScore(), truth);
    EXPECT_EQ(c.notes.expected, 1); // the grace note is left out
    EXPECT_EQ(c.notes.missing, 1);
    EXPECT_EQ(c.NoteAccuracy().right, 0);
    EXPECT_EQ(c.PitchInMeasure().total, 1);
    EXPECT_EQ(c.rests.missing, 1);
    EXPECT_EQ(c.clefs.right, 0);
    EXPECT_EQ(c.clefs.total, 1);
    EXPECT_EQ(c.keys.total, 1);
    EXPECT_EQ(c.times.total, 1);
    EXPECT_EQ(c.barSystems.right, 0);
    EXPECT_EQ(c.barSystems.total, 2);
    EXPECT_EQ(c.missingBars, 3);
    EXPECT_EQ(c.systems.right, 0);
    EXPECT_EQ(c.staves.total, 2);
    EXPECT_EQ(c.DynamicsAccuracy().right, 0);
    EXPECT_EQ(c.DynamicsAccuracy().total, 2);
}

// A dynamics mark counts where its text, truth measure and staff agree, each recognised mark once;
// the hidden copy a finished score keeps on the other staff of a grand staff is no mark.
TEST(PageComparison, DynamicsPairByMeasureStaffAndText)
{
    QTemporaryDir dir;
    TPageTruth truth;
    ASSERT_TRUE(truth.Load(WritePage(dir, kSmallPage)));
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeLargeScore(document, 2, 2);
    CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
    const auto addDynamic = [&](int nStaff, int nBar, const char* pszText, bool bHidden = false) {
        int nKind = 0;
        while (
            nKind < CDynaSymbolChunk::MAX_KIND && std::string(CDynaSymbolChunk::GlyphText(nKind)) != pszText)
            ++nKind;
        auto* pMark = new CDynaSymbolChunk(test::FixtureNewId(*pScore), nKind);
        manager.GetStaff(nStaff)->GetMeasure(nBar)->AddChunk(pMark);
        if (bHidden)
            pMark->ChangeVisibility(nullptr, true);
    };
    addDynamic(1, 1, "sfz"); // right
    addDynamic(1, 1, "sfz"); // a second one is extra
    addDynamic(1, 0, "p"); // the other staff
    addDynamic(0, 0, "pp"); // another text
    addDynamic(0, 0, "p", true); // the hidden copy of the p on the other staff
    pScore->Reformat(nullptr);
    const TPageComparison c = ComparePage(*pScore, truth);
    EXPECT_EQ(c.dynamicsExpected, 2);
    EXPECT_EQ(c.dynamicsRecognised, 4);
    EXPECT_EQ(c.dynamicsMatched, 1);
    EXPECT_EQ(c.DynamicsAccuracy().total, 4);
    // Each mark the page misses names what was read at its place; the marks left over are extras.
    const auto dynamicMisses = [&] {
        std::vector<std::string> misses;
        for (const std::string& miss : c.misses)
            if (miss.find("dynamic ") != std::string::npos)
                misses.push_back(miss);
        return misses;
    }();
    const std::vector<std::string> expected
        = { "measure 0 staff 0: dynamic p: read pp", "measure 0 staff 0: dynamic pp: extra",
              "measure 0 staff 1: dynamic p: extra", "measure 1 staff 1: dynamic sfz: extra" };
    EXPECT_EQ(dynamicMisses, expected);
}

// A bar counts as overfull when its voices run past the time signature (4/4 without one); tuplets
// at their shortened lengths.
TEST(PageComparison, CountsTheBarsLongerThanTheirTime)
{
    QTemporaryDir dir;
    TPageTruth truth;
    ASSERT_TRUE(truth.Load(WritePage(dir, kSmallPage)));
    struct Case
    {
        int groups; // of three eighths, in both bars of the first staff
        bool triplets;
        int overfull;
    };
    const Case cases[] = { { 2, false, 0 }, { 3, false, 2 }, { 3, true, 0 } };
    for (const Case& c : cases) {
        CStandaloneScoreDocument document;
        std::unique_ptr<CScore> pScore = test::MakeLargeScore(document, 2, 2);
        CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
        test::AddFixtureBeamGroups(*pScore, manager.GetStaff(0), c.groups, c.triplets);
        test::AddFixtureBeamGroups(*pScore, manager.GetStaff(1), 1, false);
        pScore->Reformat(nullptr);
        EXPECT_EQ(ComparePage(*pScore, truth).overfullBars, c.overfull) << c.groups << " " << c.triplets;
    }
}

// A multi-measure rest's column stands for all its bars: the columns after it keep their measures.
TEST(PageComparison, MultiMeasureRestColumnsSpanTheirBars)
{
    const std::vector<int> truth = { 10, 11, 12, 13, 14, 15 };
    struct Case
    {
        std::vector<int> bars;
        std::vector<int> measures;
    };
    const Case cases[] = {
        { { 0, 0, 0 }, { 10, 11, 12 } },
        { { 1, 4, 1 }, { 10, 11, 15 } },
        { { 4, 0, 0, 0 }, { 10, 14, 15, -1 } },
        { {}, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasuresOfColumns(c.bars, truth), c.measures) << c.bars.size();
    EXPECT_EQ(MeasuresOfColumns({ 0, 0 }, {}), (std::vector<int> { -1, -1 }));
}

// The symbol forms count as the fractions they stand for; a part without a signature runs in 4/4.
TEST(PageComparison, TimeSignatureSymbolsReadAsTheirFractions)
{
    struct Case
    {
        int numerator, denominator, beats, beatType;
    };
    const Case cases[] = { { 4, 0, 4, 4 }, { 2, 0, 2, 2 }, { 6, 8, 6, 8 }, { 3, 2, 3, 2 } };
    for (const Case& c : cases) {
        CTimeSignatureChunk time(0);
        time.SetFraction(c.numerator, c.denominator);
        int beats = 0, beatType = 0;
        TimeInForce(&time, beats, beatType);
        EXPECT_EQ(beats, c.beats) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(beatType, c.beatType) << c.numerator << "/" << c.denominator;
    }
    int beats = 0, beatType = 0;
    TimeInForce(nullptr, beats, beatType);
    EXPECT_EQ(beats, 4);
    EXPECT_EQ(beatType, 4);
}

} // namespace
} // namespace qm::omr

namespace qm::omr {
namespace {

// A recognised head paired with the wrong engraved head of a chord would count one found and one
// shifted where both were found in place: pairs go nearest first, one to one.
TEST(HeadBoxes, PairsNearestFirstOneToOne)
{
    const std::vector<THeadBox> truth = {
        { 100, 100, 130, 124, 0, 0, 2, false }, // chord: a step apart
        { 100, 112, 130, 136, 0, -1, 2, false }, { 200, 100, 230, 124, 0, 0, 2, false }, // missed
        { 300, 100, 318, 114, 0, 0, 3, true }, // grace: neither counted nor left extra
    };
    const std::vector<TRecognisedHead> recognised = {
        { 100, 113, 130, 137, false }, // the lower head, first in the list
        { 100, 100, 130, 124, false }, { 160, 100, 190, 124, false }, // between heads: extra
        { 300, 100, 318, 114, true },
        { 100, 140, 130, 164, false }, // more than a head's height below the lower head: extra
    };
    const THeadBoxScore score = ScoreHeadBoxes(truth, recognised);
    EXPECT_EQ(score.truth, 3);
    EXPECT_EQ(score.found, 2);
    EXPECT_EQ(score.shifted, 0);
    ASSERT_EQ(score.missed.size(), 1u);
    EXPECT_EQ(score.missed[0].left, 200);
    EXPECT_EQ(score.extra, 2);

    const THeadBoxScore low = ScoreHeadBoxes({ truth[0] }, { { 100, 112, 130, 136, false } });
    EXPECT_EQ(low.found, 1);
    EXPECT_EQ(low.shifted, 1);
}

// An engraved stem is found by the recognised chord whose heads it leaves, pointing its way; a
// beamed neighbour a head width off and a chord a head height clear of its rows do not take it.
TEST(StemBoxes, PairsEachStemWithTheChordItLeaves)
{
    const std::vector<TStemBox> truth = {
        { 128, 40, 130, 110, 0, true, false }, // up from the head at 100..130 x 100..124
        { 200, 100, 202, 170, 0, false, false }, // down from the head at 200..230
        { 300, 40, 302, 110, 0, true, false }, // its chord was read stem down
        { 400, 40, 402, 110, 0, true, false }, // missed: the nearest chord is a head width right
        { 500, 40, 502, 110, 0, true, true }, // grace: not counted
    };
    const std::vector<TRecognisedStem> recognised = {
        { 200, 100, 230, 124, false, false },
        { 100, 100, 130, 124, true, false },
        { 272, 100, 302, 124, false, false },
        { 432, 100, 462, 124, true, false }, // extra
        { 100, 150, 130, 174, true, false }, // more than a head height below the first stem: extra
        { 480, 100, 502, 116, true, true },
    };
    const TStemBoxScore score = ScoreStemBoxes(truth, recognised);
    EXPECT_EQ(score.truth, 4);
    EXPECT_EQ(score.found, 2);
    EXPECT_EQ(score.reversed, 1);
    ASSERT_EQ(score.missed.size(), 1u);
    EXPECT_EQ(score.missed[0].left, 400);
    EXPECT_EQ(score.extra, 2);

    // A chord with a second spans both sides of its stem: the stem inside it is its own.
    const TStemBoxScore second
        = ScoreStemBoxes({ { 128, 40, 131, 118, 0, true, false } }, { { 100, 100, 158, 136, true, false } });
    EXPECT_EQ(second.found, 1);
}

TEST(HeadBoxes, ReadsHeadLinesAndMovesThemWithThePage)
{
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("p.boxes").toStdString();
    std::ofstream(path) << "# kind left top right bottom\n"
                           "staff 10 20 400 60 lines=5 rows=20,30,40,50,60 staff=0\n"
                           "head 110 20 120 30 dur=1 grace=0 pos=3 staff=2\n"
                           "head 50 40 60 48 dur=3 grace=1 pos=-4 staff=0\n";
    std::vector<THeadBox> heads;
    std::string error;
    ASSERT_TRUE(LoadHeadBoxes(path, heads, &error)) << error;
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].staff, 2);
    EXPECT_EQ(heads[0].position, 3);
    EXPECT_EQ(heads[0].durationLog, 1);
    EXPECT_TRUE(heads[1].grace);
    EXPECT_EQ(heads[1].position, -4);

    std::ofstream(path) << "head 110 20 120 30 dur=1 grace=0 pos=3 staff=2\n"
                           "stem 119 -40 121 25 dir=1 flags=1 grace=0 staff=2\n"
                           "stem 50 44 52 90 dir=-1 flags=0 grace=1 staff=0\n";
    std::vector<TStemBox> stems;
    ASSERT_TRUE(LoadStemBoxes(path, stems, &error)) << error;
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0].top, -40);
    EXPECT_TRUE(stems[0].up);
    EXPECT_EQ(stems[0].staff, 2);
    EXPECT_FALSE(stems[1].up);
    EXPECT_TRUE(stems[1].grace);

    std::ofstream(path) << "head 1 2 3\n";
    EXPECT_FALSE(LoadHeadBoxes(path, heads, &error));
    EXPECT_NE(error.find(":1:"), std::string::npos) << error;
    std::ofstream(path) << "stem 5 5 5 9\n";
    EXPECT_FALSE(LoadStemBoxes(path, stems, &error));
    EXPECT_NE(error.find("stem"), std::string::npos) << error;

    // A page levelled by turning it 90 degrees back about its centre (200, 100), then doubled.
    const std::vector<THeadBox> moved
        = MovedHeadBoxes({ { 295, 95, 305, 105, 0, 0, 2, false } }, { 90.0, 2.0, 400, 200 });
    EXPECT_EQ(moved[0].left, 2 * 200 - 10);
    EXPECT_EQ(moved[0].top, 2 * 0 - 10);
    EXPECT_EQ(moved[0].right, 2 * 200 + 10);
}

} // namespace
} // namespace qm::omr
