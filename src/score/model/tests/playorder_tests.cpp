/*
 * Checks the order in which a part's bars are played once repeats, endings and jumps are unfolded,
 * and what can be asked of that order. Barlines are described as TBarlineMark values, MakePart
 * writes them onto a fixture part, UnfoldRepeats fills a CPlayOrder, and Describe turns its
 * entries into a string to compare. Later tests attach MIDI bars to give entries times, look up
 * systems the order skips, and let a CMidiPart choose between a selection and the unfolded part.
 * Parts live in the fixture's score, so MIDI objects local to a test are detached at its end.
 */
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "score/model/playorder.h"
#include "score/model/repeatwalker.h"
#include "score/model/tests/scorefixtures.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

// A mark on the barline before bar nBoundary (nBoundary = bar count: after the last bar).
struct TBarlineMark
{
    int nBoundary;
    int nKind = CBarlineChunk::KIND_SINGLE;
    // Bit mask of the passes an ending is played on: 1 is the first, 2 the second, 3 the first and
    // second, 4 the third.
    DWORD endings = 0;
    // Total number of plays, not of extra ones. The start-repeat mark decides: a START with 3
    // gives three plays although its END keeps the default 2.
    int nRepeatCount = 2;
    // Set on the barline where the last ending closes, so that the bars after it belong to no
    // ending.
    bool bEndingEnd = false;
    std::vector<int> jumps = {};
};

// START and END go into nKind; the constants after them go into jumps.
constexpr int START = CBarlineChunk::KIND_START_REPEAT;
constexpr int END = CBarlineChunk::KIND_END_REPEAT;
constexpr int DC_AL_CODA = CRepeatWalker::JUMP_DC_AL_CODA;
constexpr int DC_AL_FINE = CRepeatWalker::JUMP_DC_AL_FINE;
constexpr int FINE = CRepeatWalker::JUMP_FINE;
constexpr int SEGNO = CRepeatWalker::JUMP_SEGNO;
constexpr int DS_AL_FINE = CRepeatWalker::JUMP_DS_AL_FINE;
constexpr int CODA = CRepeatWalker::JUMP_CODA;
constexpr int TO_CODA = CRepeatWalker::JUMP_TO_CODA;
constexpr int DA_CAPO = CRepeatWalker::JUMP_DC;
constexpr int DS = CRepeatWalker::JUMP_DS;

class PlayOrderTest : public ::testing::Test
{
protected:
    // Qt's filter rules hold for the whole process, so the silence set here lasts until TearDown
    // sets the rules again.
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        score.SetOwner(&document);
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // Adds one more part to the shared score at each call and writes the marks onto its barlines.
    // It needs at least one bar, because a mark at or past nBars goes to the last system.
    CPart& MakePart(int nBars, const std::vector<TBarlineMark>& marks)
    {
        CPart& part = *test::AddFixturePart(score, 1, nBars);
        CSystemManager& manager = *part.GetSystemManager();
        for (const TBarlineMark& mark : marks) {
            // A boundary inside the part is the start barline of the bar after it: with three
            // bars, an END at 2 sits on bar 2 and closes the repeat behind bar 1. Boundary 3 has
            // no such bar and uses the end barline.
            CBarlineChunk* pBarline = mark.nBoundary < nBars
                ? manager.GetSystem(mark.nBoundary)->GetStartBarline()
                : manager.GetLastSystem()->GetEndBarline();
            // These setters overwrite, so a second mark on the same boundary replaces the first
            // one's kind, endings and count, while its jumps are added to those already there.
            pBarline->SetKind(mark.nKind);
            pBarline->SetEndingNumbers(mark.endings);
            pBarline->SetRepeatCount(mark.nRepeatCount);
            pBarline->SetEndingEnd(mark.bEndingEnd);
            for (int nJump : mark.jumps)
                pBarline->AddJump(new CJumpChunk(test::FixtureNewId(score), nJump));
        }
        return part;
    }

    // Bar indexes with a prime per earlier pass: "0 1 0' 1' 2".
    static std::string Describe(const CPlayOrder& order)
    {
        std::string text;
        for (const CPlayOrderEntry& entry : order.GetEntries()) {
            if (!text.empty())
                text += ' ';
            // nPass counts from 0 and belongs to the bar, not to the repeat: a bar in a second
            // ending is first heard on the second pass and still prints without a prime, as bar 3
            // does in "0 1 2 0' 1' 3 4".
            text += std::to_string(entry.nBarIndex) + std::string(std::size_t(entry.nPass), '\'');
        }
        return text;
    }

    // Also checks that every entry's system is the one at its bar index, which the returned text
    // cannot show. The check is an EXPECT because ASSERT macros need a function returning void.
    std::string Unfold(int nBars, const std::vector<TBarlineMark>& marks)
    {
        CPart& part = MakePart(nBars, marks);
        CPlayOrder order;
        part.UnfoldRepeats(order);
        for (const CPlayOrderEntry& entry : order.GetEntries())
            EXPECT_EQ(entry.pSystem, part.GetSystemManager()->GetSystem(entry.nBarIndex));
        return Describe(order);
    }

    // Declared before the score, which is given its address in SetUp, so that it is destroyed
    // after the score.
    CStandaloneScoreDocument document;
    CScore score;
};

struct TUnfoldCase
{
    const char* pszName;
    int nBars;
    std::vector<TBarlineMark> marks;
    const char* pszExpected;
};

TEST_F(PlayOrderTest, UnfoldsRepeatsEndingsAndJumps)
{
    // Marks are filled by position, so a row that only needs a jump still spells out the kind,
    // endings, count and ending flag before it. In the triple repeat, mask 3 plays bar 2 on the
    // first two passes and mask 4 plays bar 3 on the third, giving 0 1 2 0' 1' 2' 0'' 1'' 3.
    const std::vector<TUnfoldCase> cases = {
        { "plain bars", 4, {}, "0 1 2 3" },
        { "repeat", 3, { { 0, START }, { 2, END } }, "0 1 0' 1' 2" },
        { "end repeat without start repeats from bar 0", 3, { { 2, END } }, "0 1 0' 1' 2" },
        { "first and second ending", 5, { { 0, START }, { 2, 1, 1 }, { 3, END, 2 }, { 4, 1, 0, 2, true } },
            "0 1 2 0' 1' 3 4" },
        { "one bar played three times", 1, { { 0, START, 0, 3 }, { 1, END } }, "0 0' 0''" },
        { "endings 1-2 and 3 of a triple repeat", 4,
            { { 0, START, 0, 3 }, { 2, 1, 3 }, { 3, END, 4 }, { 4, 1, 0, 2, true } },
            "0 1 2 0' 1' 2' 0'' 1'' 3" },
        { "d.c. al fine", 5, { { 3, 1, 0, 2, false, { FINE } }, { 5, 1, 0, 2, false, { DC_AL_FINE } } },
            "0 1 2 3 4 0' 1' 2'" },
        { "d.s. al fine", 5,
            { { 1, 1, 0, 2, false, { SEGNO } }, { 3, 1, 0, 2, false, { FINE } },
                { 5, 1, 0, 2, false, { DS_AL_FINE } } },
            "0 1 2 3 4 1' 2'" },
        { "d.c. al coda", 5, { { 2, 1, 0, 2, false, { CODA } }, { 3, 1, 0, 2, false, { DC_AL_CODA } } },
            "0 1 2 0' 1' 3 4" },
        { "to coda is passed before the al-coda jump and taken during it", 5,
            { { 2, 1, 0, 2, false, { TO_CODA } }, { 3, 1, 0, 2, false, { CODA, DC_AL_CODA } } },
            "0 1 2 0' 1' 3 4" },
        { "D.C. replays up to its bar and ends there", 4, { { 3, 1, 0, 2, false, { DA_CAPO } } },
            "0 1 2 0' 1' 2'" },
        { "D.S.", 4, { { 1, 1, 0, 2, false, { SEGNO } }, { 3, 1, 0, 2, false, { DS } } }, "0 1 2 1' 2' 3" },
        { "to coda without al-coda jump skips to the coda", 6,
            { { 2, 1, 0, 2, false, { TO_CODA } }, { 4, 1, 0, 2, false, { CODA } } }, "0 1 4 5" },
        // Edge cases.
        { "no bar columns beyond one plain bar", 1, {}, "0" },
        { "a start repeat without end repeat runs to the last bar", 4, { { 1, END }, { 2, START, 0, 3 } },
            "0 0' 1 2 3 2' 3' 2'' 3''" },
        { "repeat count 1 plays once", 3, { { 1, START, 0, 1 }, { 2, END } }, "0 1 2" },
        { "repeat count 0 plays nothing of the section", 3, { { 1, START, 0, 0 }, { 2, END } }, "0 2" },
        { "d.c. al fine without a Fine ends after its bar", 4, { { 2, 1, 0, 2, false, { DC_AL_FINE } } },
            "0 1" },
        { "a D.C. inside a repeat is taken on the last pass and stops at itself", 4,
            { { 0, START }, { 2, END, 0, 2, false, { DA_CAPO } } }, "0 1 0' 1' 0'' 1'' 2 3" },
        // An al-coda jump inside the repeat (with no coda to go to) makes later plain bars take
        // their jumps only when they play again: the D.S. after the first pass of bar 4 is passed.
        { "a D.S. after the first play of a bar is passed when a repeat holds an al-coda jump", 5,
            { { 0, START }, { 2, END, 0, 2, false, { CRepeatWalker::JUMP_DS_AL_CODA } },
                { 3, 1, 0, 2, false, { SEGNO } }, { 5, 1, 0, 2, false, { DS } } },
            "0 1 0' 1' 2 3 4" },
        { "the same D.S. without the al-coda jump is taken", 5,
            { { 0, START }, { 2, END }, { 3, 1, 0, 2, false, { SEGNO } }, { 5, 1, 0, 2, false, { DS } } },
            "0 1 0' 1' 2 3 4 3' 4'" },
    };
    for (const TUnfoldCase& unfoldCase : cases) {
        // Names the row in a failure message, since all rows share the same assertion.
        SCOPED_TRACE(unfoldCase.pszName);
        EXPECT_EQ(Unfold(unfoldCase.nBars, unfoldCase.marks), unfoldCase.pszExpected);
    }
}

TEST_F(PlayOrderTest, StoredRepeatCountsUpTo255EndWithinTheMaskWidth)
{
    // A section played 255 times is capped at the 64 passes a mask holds.
    CPart& single = MakePart(1, { { 0, START, 0, 255 }, { 1, END } });
    CPlayOrder order;
    single.UnfoldRepeats(order);
    ASSERT_EQ(order.GetCount(), CRepeatWalker::MAX_PASSES);
    // Passes count from 0, so the last of 64 plays has nPass 63.
    EXPECT_EQ(order.GetEntries().back().nPass, CRepeatWalker::MAX_PASSES - 1);

    // A repeat nested in an ending widens the masks by its count; counts of 0 to 255 all end.
    for (int nCount : { 0, 1, 2, 63, 64, 65, 255 }) {
        SCOPED_TRACE(nCount);
        // Bar 0 opens the outer repeat and bar 1 opens another inside the first ending. Bar 3 lies
        // behind the closed ending.
        CPart& nested = MakePart(4,
            { { 0, START, 0, nCount }, { 1, START, 1, nCount }, { 2, END, 2, nCount },
                { 3, 1, 0, 2, true } });
        nested.UnfoldRepeats(order);
        // Bounds the total for four bars, 4 * 64 = 256 entries, rather than the exact order. Bar 3
        // must still come last, even when a count of 0 drops the repeated section.
        EXPECT_LE(order.GetCount(), 4 * CRepeatWalker::MAX_PASSES);
        EXPECT_EQ(order.GetEntries().back().nBarIndex, 3);
    }
}

TEST_F(PlayOrderTest, AnEmptyPartGivesAnEmptyOrder)
{
    CPart& part = MakePart(2, {});
    // Receives the objects that RemoveSystem takes out of the part; the test deletes them once the
    // part is no longer used.
    CScoreObjectList removed;
    CSystemManager& manager = *part.GetSystemManager();
    while (manager.GetSystemCount() > 0)
        manager.RemoveSystem(manager.GetLastSystem(), true, removed);
    CPlayOrder order;
    // A leftover entry, to show that UnfoldRepeats clears the order even when it has no bar to
    // add. Other tests rely on this when they unfold several parts into one order.
    order.Append({ 0, nullptr, 0 });
    part.UnfoldRepeats(order);
    EXPECT_TRUE(order.IsEmpty());
    EXPECT_EQ(order.IndexAtTime(0), -1);
    EXPECT_EQ(order.GetTotalTime(), 0);
    EXPECT_EQ(order.GetMidiSystem(0), nullptr);
    for (CScoreObject* pObject : removed)
        delete pObject;
}

TEST_F(PlayOrderTest, TimesComeFromTheMidiBarsAndSkipBarsWithout)
{
    // Bars 0 1 0' 1' 2, where bar 1 has no MIDI counterpart.
    CPart& part = MakePart(3, { { 2, END } });
    CSystemManager& manager = *part.GetSystemManager();
    // Owns the MIDI bars, while the systems get plain pointers. The index here is not the bar
    // number: midiBars[1] belongs to bar 2.
    std::vector<std::unique_ptr<CMidiSystem>> midiBars;
    for (int nBar : { 0, 2 }) {
        midiBars.push_back(std::make_unique<CMidiSystem>(nBar, nullptr));
        midiBars.back()->SetTimeSignature(4, 4, 24, 8);
        manager.GetSystem(nBar)->SetMidiObject(midiBars.back().get());
    }
    // Makes the MIDI bar of bar 2 two bars long, so the total is bar + bar + 2 * bar = 4 * bar.
    midiBars.back()->SetBarCount(2);
    CPlayOrder order;
    part.UnfoldRepeats(order);
    ASSERT_EQ(order.GetCount(), 5);
    const long long bar = midiBars[0]->GetLength();
    ASSERT_GT(bar, 0);
    EXPECT_EQ(order.GetMidiSystem(1), nullptr);
    EXPECT_EQ(order.GetMidiSystem(4), midiBars[1].get());
    EXPECT_EQ(order.GetMidiSystem(5), nullptr);
    EXPECT_EQ(order.GetMidiSystem(-1), nullptr);

    // Entries 1 and 3 are bar 1 without MIDI and take no time, so each shares its start with the
    // entry after it.
    const std::vector<long long> starts = { 0, bar, bar, 2 * bar, 2 * bar };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(order.GetStartTime(i), starts[std::size_t(i)]) << i;
    EXPECT_EQ(order.GetStartTime(-3), 0);
    EXPECT_EQ(order.GetTotalTime(), 4 * bar);

    // A tick on an entry's start belongs to it; a bar without length is never found.
    const std::vector<std::pair<long long, int>> ticks
        = { { -5, 0 }, { 0, 0 }, { bar - 1, 0 }, { bar, 2 }, { 2 * bar, 4 }, { 10 * bar, 4 } };
    for (const auto& [tick, nIndex] : ticks)
        EXPECT_EQ(order.IndexAtTime(tick), nIndex) << tick;
    // The fixture's score outlives midiBars, so its systems must let go of them here.
    for (int nBar : { 0, 2 })
        manager.GetSystem(nBar)->SetMidiObject(nullptr);
}

TEST_F(PlayOrderTest, FindSystemStepsOutwardForwardFirst)
{
    // To Coda after bar 1 skips to the coda at bar 3: 0 1 3 4.
    CPart& part = MakePart(5, { { 2, 1, 0, 2, false, { TO_CODA } }, { 3, 1, 0, 2, false, { CODA } } });
    CSystemManager& manager = *part.GetSystemManager();
    CPlayOrder order;
    part.UnfoldRepeats(order);
    ASSERT_EQ(Describe(order), "0 1 3 4");
    CSystem* pSkipped = manager.GetSystem(2);
    // The result is an index into the order, not a bar number: bar 3 is entry 2. The first flag
    // allows a search forward, the second one backward.
    EXPECT_EQ(order.FindSystem(manager.GetSystem(3), false, false), 2);
    EXPECT_EQ(order.FindSystem(pSkipped, false, false), -1);
    // Bars 1 and 3 are equally near to the skipped bar 2, and forward wins.
    EXPECT_EQ(order.FindSystem(pSkipped, true, true), 2);
    EXPECT_EQ(order.FindSystem(pSkipped, false, true), 1);
    EXPECT_EQ(order.FindSystem(pSkipped, true, false), 2);

    // Off the end in both directions.
    CPart& lone = MakePart(2, { { 1, 1, 0, 2, false, { TO_CODA } } });
    lone.UnfoldRepeats(order);
    // With no coda to go to, To Coda ends play after bar 0, so bar 1 has a played neighbour only
    // behind it.
    ASSERT_EQ(Describe(order), "0");
    EXPECT_EQ(order.FindSystem(lone.GetSystemManager()->GetSystem(1), true, false), -1);
    EXPECT_EQ(order.FindSystem(lone.GetSystemManager()->GetSystem(1), true, true), 0);
}

TEST_F(PlayOrderTest, TheMidiPartPlaysTheFirstSelectedRunOrElseTheUnfoldedPart)
{
    CPart& part = MakePart(6, { { 2, END } });
    CSystemManager& manager = *part.GetSystemManager();
    CMidiPart midiPart(0, nullptr);
    // This one call also lets midiPart find the score part, which BuildPlayOrder needs.
    part.SetMidiObject(&midiPart);

    EXPECT_EQ(Describe(*midiPart.BuildPlayOrder()), "0 1 0' 1' 2 3 4 5");
    // Columns 2 and 3, then an unselected column ends the run: column 5 is not played.
    for (int nBar : { 2, 3, 5 })
        manager.GetSystem(nBar)->GetMeasure(0)->SetWholeSelected();
    EXPECT_EQ(Describe(*midiPart.BuildPlayOrder()), "2 3");
    // Undoes the link before midiPart goes out of scope; without it BuildPlayOrder gives null
    // rather than an empty order.
    part.SetMidiObject(nullptr);
    EXPECT_EQ(midiPart.BuildPlayOrder(), nullptr);
}

} // namespace
} // namespace qm
