// Editing laid-out lines and staves: line parameters and their copying, widths, splitting at a
// barline, inserting and deleting staves in a line, and merging lines.
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/core/globals.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/lyric.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "testappservices.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <string>
#include <vector>

namespace qm {
namespace {

// Stands in for the application so that a message box raised by an edit is recorded and answered
// at once instead of waiting for a user. It has to exist before the call that may raise the box;
// the merge test creates it first for that reason.
class LineEditTestApp : public test::CTestAppServices
{
public:
    LineEditTestApp()
        : test::CTestAppServices("LineEditTests")
    {
    }
    // A null prompt is stored as an empty string, so the number of entries still equals the number
    // of boxes raised. The answer is OK whatever buttons were asked for.
    int DoMessageBox(const char* lpszPrompt, UINT /*nType*/, UINT /*nIDPrompt*/) override
    {
        messages.emplace_back(lpszPrompt ? lpszPrompt : "");
        return IDOK;
    }
    std::vector<std::string> messages;
};

// Gives each test a fresh document, score, undo stack and transaction. Setup that should not be
// undone is written directly into the model, while the edit under test goes through the
// transaction so that its undo can be checked as well.
class ZAVLineEditingTest : public ::testing::Test
{
protected:
    ZAVLineEditingTest()
    {
        // Document and score are linked both ways, and this must be done before a part is added or
        // an edit is made.
        score.SetOwner(&document);
        document.SetScore(&score);
    }
    ~ZAVLineEditingTest() override
    {
        // The recorded operations go while the score and document they were made on still exist.
        // The document then drops its pointer to the score, because members are destroyed in
        // reverse order and the score goes before the document.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    // Filter rules apply to the whole process, not to one test, so TearDown sets them back to the
    // empty rule set.
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // Adds another part to the shared score on each call and breaks it into lines, so its laid-out
    // lines can be used straight away. A test that must change the model before the first break
    // calls the fixture function itself.
    CPart& Part(int nStaves, int nBars)
    {
        CPart* pPart = test::AddFixturePart(score, nStaves, nBars);
        pPart->BreakIntoLines();
        return *pPart;
    }
    // The index counts lines on the part's first page only. Tests ask for the line again after
    // BreakIntoLines rather than keep the earlier pointer.
    static CZAVSystem* Line(CPart& part, int nIndex) { return part.GetFirstPage()->GetLine(nIndex); }
    static CSystem* Bar(CPart& part, int nIndex) { return part.GetSystemManager()->GetSystem(nIndex); }
    // Lists the number of bars in each line of the first page, top to bottom; twelve fixture bars
    // in two equal lines give { 6, 6 }.
    static std::vector<int> LineShape(CPart& part)
    {
        std::vector<int> shape;
        for (int i = 0; i < part.GetFirstPage()->GetLineCount(); ++i)
            shape.push_back(Line(part, i)->GetBarCount());
        return shape;
    }
    // Runs an edit inside one group that closes when this function returns, so a single Undo takes
    // back everything the lambda did. A lambda that records nothing leaves no undo entry, which
    // the barline split test relies on.
    template <typename Edit> void Step(Edit edit)
    {
        CEditGroup group(&transaction, 44134);
        edit();
    }

    // The declaration order matters: the stack is built from the document's address, and the
    // transaction from the addresses of both and of the document's id counter. Reverse destruction
    // then removes the users before what they point to.
    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
};

// Setting an indent does more than write one value: the first bar takes the indent, and the line's
// other bars take the whole layout of a model bar. With lines of bars 0-5 and 6-11, the model for
// the first line is bar 6.
TEST_F(ZAVLineEditingTest, IndentsFirstGiveTheLinesOtherBarsTheLayoutOfTheBarAfterTheLine)
{
    CPart& part = Part(1, 12);
    ASSERT_EQ(LineShape(part), (std::vector<int> { 6, 6 }));
    CSystem* pNext = Bar(part, 6);
    // Each parameter gets its own value, 100 to 104, so a copy that mixed up two indices would
    // show. These are direct writes, so the later Undo leaves them in bar 6.
    for (int i = 0; i < 5; ++i)
        pNext->SetParam(i, 100 + i);
    pNext->GetMeasure(0)->SetParam(CMeasure::PARAM_SPACE_ABOVE, 777);
    pNext->GetMeasure(0)->SetParam(CMeasure::PARAM_LINE_DISTANCE, 321);

    // Parameter 1 holds the left indent. Only bar 0 receives 3000; bars 1 to 5 end with 101 there,
    // copied from bar 6.
    Step([&] { Line(part, 0)->SetLeftIndent(&transaction, 3000); });
    EXPECT_EQ(Bar(part, 0)->GetParam(1), 3000);
    EXPECT_EQ(Bar(part, 0)->GetParam(0), 0) << "the first bar keeps its other parameters";
    // Bar 7 was never touched, so it supplies the default space above. Equality shows that bar 0
    // did not pick up the 777 from the model bar's measure.
    EXPECT_EQ(Bar(part, 0)->GetMeasure(0)->GetSpaceAbove(), Bar(part, 7)->GetMeasure(0)->GetSpaceAbove());
    for (int b = 1; b < 6; ++b) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Bar(part, b)->GetParam(i), 100 + i) << "bar " << b << " parameter " << i;
        EXPECT_EQ(Bar(part, b)->GetMeasure(0)->GetSpaceAbove(), 777);
        EXPECT_EQ(Bar(part, b)->GetMeasure(0)->GetLineDistance(), 321);
    }
    // One Undo must take back both the indent and the copied parameters and measure values, since
    // they were made in one group.
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(Bar(part, 0)->GetParam(1), 0);
    EXPECT_EQ(Bar(part, 3)->GetParam(4), 0);
    EXPECT_NE(Bar(part, 3)->GetMeasure(0)->GetSpaceAbove(), 777);

    // The last line has no bar after it: its own first bar is the model.
    Bar(part, 6)->SetParam(4, 55);
    // The right indent is parameter 2 and goes to bar 6, the line's first bar. The 55 just put in
    // that bar's parameter 4 must reach bar 11, the last one.
    Step([&] { Line(part, 1)->SetRightIndent(&transaction, 900); });
    EXPECT_EQ(Bar(part, 6)->GetParam(2), 900);
    EXPECT_EQ(Bar(part, 11)->GetParam(4), 55);
}

// Checks how far each line setter reaches: the whole line, the line and everything after it, or
// the first bar alone.
TEST_F(ZAVLineEditingTest, LineWideParametersReachTheirBarsAndToEndTheRestOfThePart)
{
    CPart& part = Part(1, 12);
    struct
    {
        const char* what;
        int nLine;
        bool bToEnd;
        // Both bounds are inclusive bar indexes in the part, so { 6, 11 } means the six bars of
        // the second line.
        int nFirst; // the changed bars
        int nLast;
    } const cases[] = {
        { "second line", 1, false, 6, 11 },
        { "first line", 0, false, 0, 5 },
        { "first line to the end", 0, true, 0, 11 },
    };
    for (const auto& c : cases) {
        // Clears the margin left by the previous case; otherwise a bar the current edit failed to
        // reach, or should not reach, could still hold 444.
        for (CSystem* pBar : part.GetSystemManager()->GetSystems())
            pBar->SetParam(0, 0);
        Step([&] { Line(part, c.nLine)->SetLineMargin(&transaction, 444, c.bToEnd); });
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(Bar(part, b)->GetParam(0), b >= c.nFirst && b <= c.nLast ? 444 : 0)
                << c.what << " bar " << b;
    }
    // The "All" setter carries 91 to the line's last bar, 11. The plain setter puts 92 in bar 0
    // and leaves bar 1 at 0. The label offset, parameter 3, reaches bar 5 but stops before bar 6.
    Step([&] { Line(part, 1)->SetExtraSpaceAboveAll(&transaction, 91); });
    Step([&] { Line(part, 0)->SetExtraSpaceAbove(&transaction, 92); });
    Step([&] { Line(part, 0)->SetLabelOffset(&transaction, -93); });
    EXPECT_EQ(Bar(part, 0)->GetParam(4), 92);
    EXPECT_EQ(Bar(part, 1)->GetParam(4), 0);
    EXPECT_EQ(Bar(part, 11)->GetParam(4), 91);
    EXPECT_EQ(Bar(part, 5)->GetParam(3), -93);
    EXPECT_EQ(Bar(part, 6)->GetParam(3), 0);
}

// A split turns one line into two halves by indents alone: a right indent on the first bar of the
// left half and a left indent on the first bar of the right half.
TEST_F(ZAVLineEditingTest, SplittingAtABarlineIndentsBothHalvesAndKeepsTheHeight)
{
    CPart& part = Part(1, 4);
    // The line is built by hand from the part's four bars, apart from the page's own lines, so its
    // width and contents are exactly what the expected numbers assume.
    CZAVSystem line(nullptr);
    for (int b = 0; b < 4; ++b)
        line.AddBar(Bar(part, b));
    line.SetWidth(100000);
    ASSERT_EQ(line.GetBarAreaWidth(), 100000);
    // Taken before the split, which narrows the bars. It serves for bar 1 as well, because the
    // fixture's bars start out equally wide.
    const int nWidth = Bar(part, 2)->GetWidth();
    Bar(part, 0)->GetMeasure(0)->SetParam(CMeasure::PARAM_SPACE_BELOW, 1234);

    Step([&] { line.SplitAtBarline(&transaction, Bar(part, 1)->GetEndBarline(), 20000); });
    EXPECT_EQ(Bar(part, 2)->GetParam(1), 21800);
    EXPECT_EQ(Bar(part, 0)->GetParam(2), 81800);
    EXPECT_EQ(Bar(part, 1)->GetWidth(), nWidth - 1800);
    EXPECT_EQ(Bar(part, 2)->GetWidth(), nWidth - 1800);
    // The right half would otherwise be placed below the left one. Taking the line's height off
    // its extra space above lifts it back level with the left half.
    EXPECT_EQ(Bar(part, 2)->GetParam(4), line.GetExtraSpaceAbove() - line.GetHeight());
    // Only bar 0 was given 1234, so finding it in bar 2 shows that the new half takes its staff
    // spacing from the start of the line that was split.
    EXPECT_EQ(Bar(part, 2)->GetMeasure(0)->GetSpaceBelow(), 1234);

    // The part's first barline has no bar before it.
    const int nUndo = stack.GetUndoCount();
    Step([&] { line.SplitAtBarline(&transaction, Bar(part, 0)->GetStartBarline(), 20000); });
    EXPECT_EQ(stack.GetUndoCount(), nUndo);
}

// Layout widths and the widths stored in the bars are separate things; both edits write the
// laid-out result back into the bars.
TEST_F(ZAVLineEditingTest, StretchAndFreezeSetNaturalWidthsFromTheLaidOutOnes)
{
    CPart& part = Part(1, 4);
    CZAVSystem line(nullptr);
    for (int b = 0; b < 4; ++b)
        line.AddBar(Bar(part, b));
    line.SetWidth(100000);
    // Four equal bars share 100000, so each stores 25000.
    Step([&] { line.FreezeWidths(&transaction); });
    EXPECT_EQ(Bar(part, 0)->GetWidth(), 25000);
    // The extra 20000 is spread over the line: 120000 over four bars gives 30000 each, or 5000
    // more than the frozen width.
    Step([&] { line.Stretch(&transaction, 20000); });
    EXPECT_EQ(Bar(part, 3)->GetWidth(), 30000);
}

// Inserting beside a staff first looks for a hidden staff at that place and shows it; a new staff
// is made only when there is none.
TEST_F(ZAVLineEditingTest, InsertingAnOrdinaryStaffShowsAHiddenNeighbourOrAddsAStaff)
{
    CPart& part = *test::AddFixturePart(score, 3, 12);
    CSystemManager& manager = *part.GetSystemManager();
    // Staff 0 is hidden in bars 0 to 5 before the lines are broken, so the first line lays out two
    // of the three staves and its staff 0 is the part's staff 1.
    for (int b = 0; b < 6; ++b)
        manager.GetSystem(b)->GetMeasure(0)->SetVisible(false);
    part.BreakIntoLines();
    CZAVSystem* pLine = Line(part, 0);
    ASSERT_EQ(pLine->GetStaffCount(), 2);

    CStaff* pShown = nullptr;
    // With false the place is above the given staff. The hidden staff 0 is there, so it is
    // returned and shown through bars 0 to 5, and the part keeps its three staves.
    Step([&] { pShown = pLine->InsertStaff(&transaction, pLine->GetStaff(0), false, 0, 0x7FFFFFFF); });
    EXPECT_EQ(pShown, manager.GetStaff(0));
    EXPECT_EQ(manager.GetStaffCount(), 3);
    for (int b = 0; b < 6; ++b)
        EXPECT_TRUE(manager.GetSystem(b)->GetMeasure(0)->IsVisible()) << b;

    // The staff just shown is not among the staves laid out earlier, so the lines are broken again
    // and the line is fetched anew.
    part.BreakIntoLines();
    pLine = Line(part, 0);
    // A new staff takes the start clef of the staff it is inserted beside.
    CStaff* pBeside = pLine->GetLastStaff()->GetStaff();
    CClefChunk* pBass = CClefChunk::Insert(nullptr, pBeside->GetMeasure(0), 0, 900001);
    ASSERT_NE(pBass, nullptr);
    pBass->SetKindDirect(CClefChunk::KIND_BASS);
    CStaff* pNew = nullptr;
    // With true the place is below. Nothing follows the last staff, so a fourth one is created at
    // index 3, with the bass clef given above to its neighbour.
    Step([&] { pNew = pLine->InsertStaff(&transaction, pLine->GetLastStaff(), true, 0, 0x7FFFFFFF); });
    ASSERT_EQ(manager.GetStaffCount(), 4);
    EXPECT_EQ(manager.GetStaff(3), pNew);
    const CClefChunk* pClef = pNew->GetMeasure(0)->GetStartClef();
    // A missing clef becomes -1, so the comparison fails with a readable result instead of a null
    // pointer being followed.
    EXPECT_EQ(pClef ? pClef->GetKind() : -1, int(CClefChunk::KIND_BASS));
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(manager.GetStaffCount(), 3);

    // A laid-out staff of another line is refused.
    EXPECT_EQ(pLine->InsertStaff(&transaction, Line(part, 1)->GetStaff(0), false, 0, 0), nullptr);
}

// The last argument of InsertStaff is a horizontal position. When an ossia is already there, that
// position decides whether a second one is made or the existing one is returned.
TEST_F(ZAVLineEditingTest, ASecondOssiaAboveComesOnlyOverAnOssiaSpanner)
{
    CPart& part = Part(1, 6);
    CSystemManager& manager = *part.GetSystemManager();
    CStaff* pMain = manager.GetStaff(0);
    CStaff* pOssia = nullptr;
    Step([&] {
        pOssia = Line(part, 0)->InsertStaff(
            &transaction, Line(part, 0)->GetFirstStaff(), false, CStaff::KIND_OSSIA_ABOVE, 0);
    });
    ASSERT_EQ(manager.GetStaffCount(), 2);
    EXPECT_EQ(manager.GetStaff(0), pOssia);
    EXPECT_EQ(pOssia->GetKind(), CStaff::KIND_OSSIA_ABOVE);

    // An ossia staff shows only where its measures are shown.
    for (int b = 0; b < pOssia->GetMeasureCount(); ++b)
        pOssia->GetMeasure(b)->SetVisible(true);
    part.BreakIntoLines();
    CZAVSystem* pLine = Line(part, 0);
    CZAVStaff* pLaidOutOssia = pLine->FindStaffOf(pOssia);
    ASSERT_NE(pLaidOutOssia, nullptr);
    // The spanner covers 0 to 5000 and belongs to the laid-out staff, so it can be added only
    // after the lines have been broken.
    pLaidOutOssia->AddOssiaRange(0, 5000, 77);
    CZAVStaff* pLaidOutMain = pLine->FindStaffOf(pMain);

    CStaff* pResult = nullptr;
    Step([&] {
        // Position 9000 lies past the spanner's end at 5000, so the existing ossia comes back and
        // no staff is added.
        pResult = pLine->InsertStaff(&transaction, pLaidOutMain, false, CStaff::KIND_OSSIA_ABOVE, 9000);
    });
    EXPECT_EQ(pResult, pOssia) << "no spanner under the pointer";
    EXPECT_EQ(manager.GetStaffCount(), 2);
    Step([&] {
        // Position 1000 lies within 0 to 5000, so a second ossia is made. It goes directly above
        // the main staff: the order becomes first ossia, new ossia, main staff.
        pResult = pLine->InsertStaff(&transaction, pLaidOutMain, false, CStaff::KIND_OSSIA_ABOVE, 1000);
    });
    EXPECT_NE(pResult, pOssia);
    ASSERT_EQ(manager.GetStaffCount(), 3);
    EXPECT_EQ(manager.GetStaff(1), pResult);
    EXPECT_EQ(manager.GetStaff(2), pMain);
}

// Deleting a staff from a line hides its measures there and keeps the staff in the part, so marks
// attached to those measures need a new home on a staff that still shows.
TEST_F(ZAVLineEditingTest, DeletingTheLastStaffOfALineMovesItsTextsUpAndHidesItThere)
{
    CPart& part = Part(2, 12);
    CSystemManager& manager = *part.GetSystemManager();
    auto* pMark = new CTempoMarkChunk(transaction.NewObjectId());
    // Bar 2 is in the first line, the one that loses the staff; the mark should end up in the same
    // bar of staff 0.
    manager.GetStaff(1)->GetMeasure(2)->AddChunk(pMark);
    CZAVSystem* pLine = Line(part, 0);
    ASSERT_EQ(pLine->GetStaffCount(), 2);

    // Called without Step, yet the single Undo below must bring back both the mark's place and the
    // visibility of the measures.
    pLine->GetLastStaff()->DeleteFromLine(&transaction);
    EXPECT_EQ(pMark->GetMeasure(), manager.GetStaff(0)->GetMeasure(2));
    // Only bars 0 to 5 are hidden; the second line, from bar 6 on, still shows both staves.
    for (int b = 0; b < 12; ++b)
        EXPECT_EQ(manager.GetStaff(1)->GetMeasure(b)->IsVisible(), b >= 6) << b;
    part.BreakIntoLines();
    EXPECT_EQ(Line(part, 0)->GetStaffCount(), 1);
    EXPECT_EQ(Line(part, 1)->GetStaffCount(), 2);

    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pMark->GetMeasure(), manager.GetStaff(1)->GetMeasure(2));
    EXPECT_TRUE(manager.GetStaff(1)->GetMeasure(0)->IsVisible());
}

// The page version of the deletion works line by line, starting with the line that holds the given
// bar and going on to the page's last line.
TEST_F(ZAVLineEditingTest, AStaffLeavesThePagesLinesFromTheGivenBarOn)
{
    CPart& part = Part(2, 30);
    CZAVPage& page = *part.GetFirstPage();
    ASSERT_GE(page.GetLineCount(), 3);
    CSystemManager& manager = *part.GetSystemManager();
    // The bar index is read from the layout instead of being fixed, so the test depends only on
    // there being three lines or more.
    const int nSecond = Line(part, 1)->GetFirstBar()->GetIndex();
    const auto visible = [&](int nBar) { return manager.GetStaff(1)->GetMeasure(nBar)->IsVisible(); };
    Step([&] { page.DeleteStaffFromLines(&transaction, manager.GetStaff(1), nSecond); });
    EXPECT_TRUE(visible(nSecond - 1)) << "the first line keeps it";
    EXPECT_FALSE(visible(nSecond));
    const CZAVSystem* pLast = Line(part, page.GetLineCount() - 1);
    EXPECT_FALSE(visible(pLast->GetFirstBar()->GetIndex()));
    ASSERT_TRUE(stack.Undo());
    EXPECT_TRUE(visible(nSecond));
    // From bar 0 every line of the page loses it.
    Step([&] { page.DeleteStaffFromLines(&transaction, manager.GetStaff(1), 0); });
    EXPECT_FALSE(visible(0));
    EXPECT_FALSE(visible(nSecond));
}

// Later bars without a clef of their own are read by the last clef before them. When the measures
// holding that clef lose it, the first bar after the line must receive one of the same kind, or
// its notes would be read differently.
TEST_F(ZAVLineEditingTest, DeletingAStaffFromALineCarriesItsStartClefOnPastTheLine)
{
    CPart& part = Part(2, 12);
    CStaff* pStaff = part.GetSystemManager()->GetStaff(1);
    pStaff->GetMeasure(2)->AddChunk(new CClefChunk(transaction.NewObjectId(), CClefChunk::KIND_BASS));
    // The clef was added directly to the measure, so the links between clefs are rebuilt before
    // the layout and the edit use them.
    pStaff->RelinkClefs();
    part.BreakIntoLines();
    ASSERT_NE(pStaff->GetMeasure(2)->GetLeadingClef(), nullptr);
    ASSERT_EQ(pStaff->GetMeasure(6)->GetLeadingClef(), nullptr);

    Line(part, 0)->GetLastStaff()->DeleteFromLine(&transaction);
    EXPECT_EQ(pStaff->GetMeasure(2)->GetLeadingClef(), nullptr);
    CClefChunk* pCarried = pStaff->GetMeasure(6)->GetLeadingClef();
    ASSERT_NE(pCarried, nullptr) << "the next line starts with the clef the deleted measures held";
    EXPECT_EQ(pCarried->GetKind(), CClefChunk::KIND_BASS);
}

// Covers the voice table, which is read from the line, edited by the caller and handed back:
// voices whose cell is zero are deleted.
TEST_F(ZAVLineEditingTest, VoicesTheTableClearsGoFromTheLineOrOnToTheEndOfThePart)
{
    CPart& part = Part(1, 12);
    CStaff* pStaff = part.GetSystemManager()->GetStaff(0);
    // Voices 0 and 1 together in bars 1 and 7, voice 1 alone in bar 2.
    const auto addEvent = [&](int nBar, const std::vector<int>& voices) {
        CVerticalEventChunk* pEvent = nullptr;
        Step([&] { pEvent = CVerticalEventChunk::Insert(&transaction, pStaff->GetMeasure(nBar), 4000); });
        for (int nVoice : voices) {
            auto* pStem = new CStemChunk(transaction.NewObjectId(), 4, 0);
            pStem->SetVoiceDirect(nVoice);
            EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
            pStem->CreateNote(transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
        }
        return pEvent;
    };
    CVerticalEventChunk* pFirst = addEvent(1, { 0, 1 });
    CVerticalEventChunk* pAlone = addEvent(2, { 1 });
    CVerticalEventChunk* pLater = addEvent(7, { 0, 1 });
    part.BreakIntoLines();
    CZAVSystem* pLine = Line(part, 0);
    // One row per staff of the line and one column per voice. The array starts uninitialised, so
    // GetVoiceTable must also write zeros in the rows past the line's last staff, as the check of
    // row 1 shows.
    int table[100][4];
    pLine->GetVoiceTable(table);
    EXPECT_EQ(table[0][0], 1);
    EXPECT_EQ(table[0][1], 1);
    EXPECT_EQ(table[0][2], 0);
    EXPECT_EQ(table[1][0], 0);

    // Clears voice 1 of the line's only staff and leaves voice 0 set. The same table serves both
    // deletions below, which differ only in how far they reach.
    table[0][1] = 0;
    Step([&] { pLine->DeleteVoices(&transaction, table, false); });
    EXPECT_NE(pFirst->GetVoice(0), nullptr);
    EXPECT_EQ(pFirst->GetVoice(1), nullptr);
    EXPECT_FALSE(pStaff->GetMeasure(2)->HoldsChunk(pAlone)) << "an event left without voices goes";
    EXPECT_NE(pLater->GetVoice(1), nullptr) << "the next line keeps its voices";
    ASSERT_TRUE(stack.Undo());
    EXPECT_NE(pFirst->GetVoice(1), nullptr);

    // With true the deletion goes on past the line, so bar 7 loses voice 1 too but keeps voice 0.
    Step([&] { pLine->DeleteVoices(&transaction, table, true); });
    EXPECT_EQ(pFirst->GetVoice(1), nullptr);
    EXPECT_EQ(pLater->GetVoice(1), nullptr);
    EXPECT_NE(pLater->GetVoice(0), nullptr);

    // A first measure of another staff names no range of this one.
    CPart& other = Part(1, 2);
    CVerticalEventChunk* pKept = addEvent(8, { 2 });
    Step([&] {
        pStaff->DeleteVoiceRange(
            &transaction, other.GetSystemManager()->GetStaff(0)->GetMeasure(0), nullptr, 2);
    });
    EXPECT_NE(pKept->GetVoice(2), nullptr);
    // First and last measure are the same here and both ends count, so bar 8 alone is cleared. Its
    // event held only voice 2 and is removed with it.
    Step([&] { pStaff->DeleteVoiceRange(&transaction, pStaff->GetMeasure(8), pStaff->GetMeasure(8), 2); });
    EXPECT_FALSE(pStaff->GetMeasure(8)->HoldsChunk(pKept));
}

// Staves 0 and 2 become the ossias of staff 1, while staff 3 stands outside the group. Checks on
// both sides of each line boundary show exactly where an edit stops.
TEST_F(ZAVLineEditingTest, AStaffGroupIsClearedAndAStaffShownInTheLineOrToTheEnd)
{
    CPart& part = Part(4, 30);
    CSystemManager& manager = *part.GetSystemManager();
    manager.GetStaff(0)->SetKind(CStaff::KIND_OSSIA_ABOVE);
    manager.GetStaff(2)->SetKind(CStaff::KIND_OSSIA_BELOW);
    ASSERT_GE(part.GetFirstPage()->GetLineCount(), 3);
    CZAVSystem* pSecond = Line(part, 1);
    const int nFirstOfSecond = pSecond->GetFirstBar()->GetIndex();
    const int nFirstOfThird = Line(part, 2)->GetFirstBar()->GetIndex();
    const auto visible
        = [&](int nStaff, int nBar) { return manager.GetStaff(nStaff)->GetMeasure(nBar)->IsVisible(); };

    // The staff with its ossia above and its ossia below, in this line only.
    Step([&] { pSecond->ClearStaffGroup(&transaction, 1, false); });
    for (int nStaff : { 0, 1, 2 }) {
        SCOPED_TRACE(nStaff);
        EXPECT_TRUE(visible(nStaff, nFirstOfSecond - 1)) << "the line before";
        EXPECT_FALSE(visible(nStaff, nFirstOfSecond));
        EXPECT_FALSE(visible(nStaff, nFirstOfThird - 1));
        EXPECT_TRUE(visible(nStaff, nFirstOfThird)) << "the line after";
    }
    EXPECT_TRUE(visible(3, nFirstOfSecond)) << "not of the group";

    // Shown again in this line, then to the end of the part.
    Step([&] { pSecond->ShowStaff(&transaction, 1, false); });
    EXPECT_TRUE(visible(1, nFirstOfSecond));
    EXPECT_FALSE(visible(0, nFirstOfSecond)) << "only the staff asked for";
    // To the end means from this line's first bar to the part's last, bar 29; the line before is
    // left alone.
    Step([&] { pSecond->ClearStaffGroup(&transaction, 1, true); });
    EXPECT_FALSE(visible(1, 29));
    EXPECT_TRUE(visible(1, nFirstOfSecond - 1));
    Step([&] { pSecond->ShowStaff(&transaction, 1, true); });
    EXPECT_TRUE(visible(1, 29));
    EXPECT_FALSE(visible(2, 29));

    // Every step undoes.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(stack.Undo());
    for (int nStaff : { 0, 1, 2 })
        for (int nBar : { nFirstOfSecond, 29 })
            EXPECT_TRUE(visible(nStaff, nBar)) << nStaff << " " << nBar;
}

// Sets space above, space below and line distance together for one staff, first in a line and then
// on to the end of the part.
TEST_F(ZAVLineEditingTest, StaffMeasureValuesGoToTheLineOrToTheEnd)
{
    CPart& part = Part(2, 30);
    ASSERT_GE(part.GetFirstPage()->GetLineCount(), 3);
    CZAVSystem* pSecond = Line(part, 1);
    const int nFirst = pSecond->GetFirstBar()->GetIndex();
    const int nNextLine = Line(part, 2)->GetFirstBar()->GetIndex();
    CStaff* pStaff = pSecond->GetStaff(1)->GetStaff();
    const auto values = [&](int nBar) {
        const CMeasure* pMeasure = pStaff->GetMeasure(nBar);
        return std::vector<int> { pMeasure->GetSpaceAbove(), pMeasure->GetSpaceBelow(),
            pMeasure->GetLineDistance() };
    };
    const std::vector<int> before = values(nFirst - 1);
    Step([&] { pSecond->SetStaffMeasureParams(&transaction, 1, 300, 200, 150, false); });
    EXPECT_EQ(values(nFirst), (std::vector<int> { 300, 200, 150 }));
    EXPECT_EQ(values(nNextLine - 1), (std::vector<int> { 300, 200, 150 }));
    EXPECT_EQ(values(nNextLine), before);
    EXPECT_EQ(values(nFirst - 1), before);
    // Values different from the first step make it possible to tell which step a bar's values came
    // from.
    Step([&] { pSecond->SetStaffMeasureParams(&transaction, 1, 310, 210, 160, true); });
    EXPECT_EQ(values(29), (std::vector<int> { 310, 210, 160 }));
    EXPECT_EQ(values(nFirst - 1), before);
    // The baseline was read from the other staff; the comparison works because both fixture staves
    // start with the same space above.
    EXPECT_EQ(pSecond->GetStaff(0)->GetStaff()->GetMeasure(29)->GetSpaceAbove(), before[0])
        << "the other staff";
    // Takes back the second step only: bar 29 returns to its defaults, while the second line
    // returns to the first step's 300, 200 and 150.
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(values(29), before);
    EXPECT_EQ(values(nFirst), (std::vector<int> { 300, 200, 150 }));
}

// Merging puts the lower line's staves under the upper line's bars, pairing them one to one, so
// both lines need the same number of bars.
TEST_F(ZAVLineEditingTest, LinesOfDifferentBarCountsAreNotMerged)
{
    LineEditTestApp app;
    CPart& part = Part(1, 9);
    // Bars 0 to 3 are set four to a line, and the other five form the second line: { 4, 5 }.
    part.SetBarsPerLine(nullptr, 0, 3, 4);
    ASSERT_EQ(LineShape(part), (std::vector<int> { 4, 5 }));
    const int nUndo = stack.GetUndoCount();
    EXPECT_FALSE(Line(part, 0)->CanMergeWithNext());
    EXPECT_FALSE(Line(part, 1)->CanMergeWithPrev());
    // Each refused check raises one message. MergeWithPrev refuses without adding another, as the
    // count is still two further down.
    ASSERT_EQ(app.messages.size(), 2u);
    EXPECT_EQ(app.messages[0],
        "Numbers of barlines in systems aren't equal or there are no barlines. \n"
        "Please check barlines before merging.");
    EXPECT_FALSE(Line(part, 1)->MergeWithPrev(&transaction));
    EXPECT_EQ(part.GetSystemManager()->GetSystemCount(), 9);
    EXPECT_EQ(stack.GetUndoCount(), nUndo);

    CPart& even = Part(1, 8);
    even.SetBarsPerLine(nullptr, 0, 7, 4);
    ASSERT_EQ(LineShape(even), (std::vector<int> { 4, 4 }));
    EXPECT_TRUE(Line(even, 0)->CanMergeWithNext());
    EXPECT_EQ(app.messages.size(), 2u);
    bool bMerged = false;
    // Eight bars of one staff become four bars of two main staves, because the second line's bars
    // now lie below the first's.
    Step([&] { bMerged = Line(even, 0)->MergeWithNext(&transaction); });
    EXPECT_TRUE(bMerged);
    EXPECT_EQ(even.GetSystemManager()->GetSystemCount(), 4);
    EXPECT_EQ(even.GetSystemManager()->GetMainStaffCount(), 2);

    // From the lower line the merge goes into the line above in the same way.
    CPart& upward = Part(1, 8);
    upward.SetBarsPerLine(nullptr, 0, 7, 4);
    ASSERT_EQ(LineShape(upward), (std::vector<int> { 4, 4 }));
    bMerged = false;
    Step([&] { bMerged = Line(upward, 1)->MergeWithPrevious(&transaction); });
    EXPECT_TRUE(bMerged);
    EXPECT_EQ(upward.GetSystemManager()->GetSystemCount(), 4);
    EXPECT_EQ(upward.GetSystemManager()->GetMainStaffCount(), 2);
}

// The map keeps staff 0 and leaves out staff 1, so in the bars it reaches the first is shown and
// the second hidden.
TEST_F(ZAVLineEditingTest, AStaffMapReachesTheLinesBarsOrWithOption8TheRestOfThePart)
{
    for (const int nOption : { 0, 8 }) {
        SCOPED_TRACE(nOption);
        CPart& part = Part(2, 8);
        part.SetBarsPerLine(nullptr, 0, 7, 4);
        ASSERT_EQ(LineShape(part), (std::vector<int> { 4, 4 }));
        // Staff 0 starts hidden and staff 1 shown, the opposite of what the map asks for, so a bar
        // the map missed is recognised on both staves.
        for (int i = 0; i < 8; ++i)
            Bar(part, i)->GetMeasure(0)->ChangeVisibility(nullptr, false);
        Step([&] { Line(part, 0)->ApplyStaffMap({ 0 }, 1, &transaction, nOption); });
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const bool bMapped = i < 4 || nOption == 8;
            EXPECT_EQ(Bar(part, i)->GetMeasure(0)->IsVisible(), bMapped);
            EXPECT_EQ(Bar(part, i)->GetMeasure(1)->IsVisible(), !bMapped);
        }
    }
}

// Inserting a verse moves the later verses down by one and deleting it moves them back up, which
// makes the two edits opposites here.
TEST_F(ZAVLineEditingTest, LyricVersesMoveInEveryEventOfTheLine)
{
    CPart& part = Part(1, 12);
    CMeasure* pMeasure = part.GetSystemManager()->GetStaff(0)->GetMeasure(1);
    CVerticalEventChunk* pEvent = nullptr;
    Step([&] { pEvent = CVerticalEventChunk::Insert(&transaction, pMeasure, 8000); });
    ASSERT_NE(pEvent, nullptr);
    CLyric syllable;
    syllable.Set(0, ' ', "Glo");
    pEvent->SetLyric(syllable, 0);
    syllable.Set(1, ' ', "ri");
    pEvent->SetLyric(syllable, 1);
    part.BreakIntoLines();
    CZAVStaff* pStaff = Line(part, 0)->GetFirstStaff();
    EXPECT_FALSE(pStaff->IsLyricVerseEmpty(0));
    EXPECT_TRUE(pStaff->IsLyricVerseEmpty(2));

    // Verse 0 becomes empty, "Glo" goes from 0 to 1 and "ri" from 1 to 2. Verse 2 was empty
    // before, so nothing is overwritten.
    Step([&] { pStaff->InsertLyricVerse(&transaction, 0); });
    EXPECT_TRUE(pStaff->IsLyricVerseEmpty(0));
    EXPECT_EQ(pEvent->GetLyric(1).GetText(), CString("Glo"));
    EXPECT_EQ(pEvent->GetLyric(2).GetText(), CString("ri"));
    Step([&] { pStaff->DeleteLyricVerse(&transaction, 0); });
    EXPECT_EQ(pEvent->GetLyric(0).GetText(), CString("Glo"));
    EXPECT_EQ(pEvent->GetLyric(1).GetText(), CString("ri"));
    EXPECT_TRUE(pStaff->IsLyricVerseEmpty(2));
}

} // namespace
} // namespace qm
