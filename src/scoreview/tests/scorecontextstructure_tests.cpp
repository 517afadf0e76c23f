// The score context's ruler markers and their drops, the indent tasks with and without kept line
// breaks, and the staff and line commands of the current line.
#include "scoreview/scorecontext.h"

#include "dialogs/drumsetdlg.h"
#include "dialogs/staffpropdlg.h"
#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "framework/controls/viewruler.h"
#include "framework/progress/progressinterface.h"
#include "layout/drumset.h"
#include "layout/pagetemplatelist.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/ossiachunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "scoreview/scorecontextview.h"

#include "modalcloser.h"
#include "scoreview/tests/nullscorecontextview.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLoggingCategory>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qm {
namespace {

// These tests run score context commands on a small fixture score, then read the results back from
// the model, the layout and the undo stack. The view class stands in for the real view: it passes
// layout tasks to the null view, counts them and keeps their last progress text, and records
// posted commands without running them. The fixture owns the document, score, undo stack and
// transaction, and MakePart adds a part, formats the score and builds the context, so it must run
// before Context() is used. Undo brings back the model, so tests that go on to use the layout
// rebuild it first.
class CStructureTestView : public test::CNullScoreContextView
{
public:
    // The task is wrapped in a lambda so that the message can be read from the progress object
    // right after the work ends, while the base class still holds that object. The task's own
    // result is passed back unchanged.
    bool RunLayoutTask(const std::function<bool(CProgressInterface&)>& task) override
    {
        // Counted before the task runs, so a task that returns false counts too.
        ++nTasks;
        return test::CNullScoreContextView::RunLayoutTask([&](CProgressInterface& progress) {
            const bool bResult = task(progress);
            texts.emplace_back(progress.GetMessageText().GetString());
            return bResult;
        });
    }
    // Only the id is stored, so a test can check which command was requested without that command
    // changing the score.
    void PostViewCommand(UINT nId) override { posted.push_back(nId); }
    int nTasks = 0;
    std::vector<std::string> texts;
    std::vector<UINT> posted;
};

// Each test gets a fresh set of these objects. Within one test they live on, so loops that build
// several parts must empty the undo stack themselves and compare task counts by difference.
class ScoreContextStructureTest : public ::testing::Test
{
protected:
    // Document and score are linked both ways here, before any part is added. Progress is made
    // synchronous because the tests read results as soon as a command returns.
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        SetSynchronousProgress(true);
        score.SetOwner(&document);
        document.SetScore(&score);
    }
    // The context goes first because it was built on pointers to the score, transaction and view.
    // The document's score pointer is cleared by hand because the score is declared after the
    // document and so is destroyed before it.
    void TearDown() override
    {
        pContext.reset();
        stack.DeleteOperationList();
        document.SetScore(nullptr);
        SetSynchronousProgress(false);
        QLoggingCategory::setFilterRules(QString());
    }
    // The part is appended to those already in the score, and a new context replaces the old one.
    // A test that calls this again must either move to the new part with GoTo or remove the old
    // part, or it would work on the first one.
    CPart& MakePart(int nStaves, int nBars)
    {
        CPart* pPart = test::AddFixturePart(score, nStaves, nBars);
        score.Reformat(nullptr);
        pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
        // An ASSERT macro needs a function returning void, so a failed sync is only recorded here
        // and the test goes on.
        EXPECT_TRUE(pContext->ForceSync());
        return *pPart;
    }
    // Dereferences the pointer unchecked, so it is valid only between MakePart and the next reset
    // of pContext.
    CScoreContext& Context() { return *pContext; }
    // Lists the bar count of each line through all pages in order, with no mark where a page ends.
    // Twelve bars broken evenly over two lines give { 6, 6 }.
    static std::vector<int> Shape(const CPart& part)
    {
        std::vector<int> shape;
        for (const auto& pPage : part.GetPages())
            for (int i = 0; i < pPage->GetLineCount(); ++i)
                shape.push_back(pPage->GetLine(i)->GetBarCount());
        return shape;
    }
    // Keeps the ruler's own order, so comparing with a list checks the order of the markers as
    // well as their presence.
    static std::vector<int> Codes(const CViewRuler& ruler)
    {
        std::vector<int> codes;
        for (const TRulerMarker& marker : ruler.GetMarkers())
            codes.push_back(marker.nId);
        return codes;
    }
    // Returns the first marker with the code. ADD_FAILURE does not stop the test, so -1 is
    // returned to let the caller's comparison finish.
    static int Position(const CViewRuler& ruler, int nCode)
    {
        for (const TRulerMarker& marker : ruler.GetMarkers())
            if (marker.nId == nCode)
                return marker.nPosition;
        ADD_FAILURE() << "no marker " << nCode;
        return -1;
    }

    // The order of these members matters: the stack is built from the document, and the
    // transaction from the document, the stack and the document's id counter, so each must exist
    // before the next.
    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    CStructureTestView view;
    std::unique_ptr<CScoreContext> pContext;
};

// Fills the rulers three times: for a plain first line, for the same line with headings and
// labels, and for the second line.
TEST_F(ScoreContextStructureTest, RulersShowTheCurrentLinesLayout)
{
    CPart& part = MakePart(1, 12);
    // The same two rulers are reused for every fill. The exact lists expected later hold no
    // repeats, so each fill has to replace the earlier markers rather than add to them.
    CViewRuler vertical(true);
    CViewRuler horizontal(false);
    Context().FillRulerMarkers(vertical, horizontal);
    EXPECT_EQ(Codes(horizontal), (std::vector<int> { 0x100, 0x200, 0x300 }));
    EXPECT_EQ(Codes(vertical), (std::vector<int> { 0x400, 0x500, 0x600, 0x700 }));
    const CPageTemplate& page = Context().GetCurrentPage()->GetTemplate();
    EXPECT_EQ(Position(horizontal, 0x100), page.m_nLeftMargin);
    // Positions count from the page's left edge, so the right margin's marker stands at the page
    // width less that margin.
    EXPECT_EQ(Position(horizontal, 0x200), page.m_nWidth - page.m_nRightMargin);
    CZAVSystem* pLine = Context().GetCurrentLine();
    // Markers 0x500 and 0x600 stand at the top and bottom of the staff, which puts them exactly
    // one staff height apart.
    EXPECT_EQ(Position(vertical, 0x600) - Position(vertical, 0x500), pLine->GetStaff(0)->GetStaffHeight());

    // Headings on the part's first page add their markers; labels shown only on the first line
    // (8240 = 1) leave the second line without a label marker.
    part.SetParam(0, 1);
    part.SetParam(1, 1);
    document.SetPropertyInt(8240, 1);
    // The parameters were set directly on the model, so the part has to be laid out and the
    // context synced before the rulers can show them.
    Context().RelayoutPart();
    Context().ForceSync();
    Context().FillRulerMarkers(vertical, horizontal);
    // The two heading markers come before the line's own four, in the order of their places down
    // the page.
    EXPECT_EQ(Codes(vertical), (std::vector<int> { 0xA00, 0xB00, 0x400, 0x500, 0x600, 0x700 }));
    EXPECT_EQ(Codes(horizontal), (std::vector<int> { 0x100, 0x200, 0x300 }));
    // The new index is followed by a sync so that the context's current line is the second one
    // before the rulers are filled.
    Context().SetLineIndex(1);
    Context().ForceSync();
    Context().FillRulerMarkers(vertical, horizontal);
    EXPECT_EQ(Codes(horizontal), (std::vector<int> { 0x100, 0x200 }));
}

// Checks two kinds of drop: one on a staff's bottom marker, which sets the distance between its
// lines, and one on the lower staff's top marker, which moves that staff and divides the gap above
// it.
TEST_F(ScoreContextStructureTest, StaffMarkerDropsSetSpacingAndShareTheGap)
{
    MakePart(2, 6);
    CZAVSystem* pLine = Context().GetCurrentLine();
    ASSERT_EQ(pLine->GetStaffCount(), 2);
    const int nSpacing = pLine->GetStaff(0)->GetLineSpacing();
    const int nTop = pLine->GetStaffTop(pLine->GetStaff(0));
    // The new spacing is the distance from the staff's top to the drop, shared among the four
    // spaces of a five-line staff, and never less than 2. A drop 8 spacings below the top gives 8
    // / 4 = 2 times the old spacing; a drop at or above the top would give zero or less and ends
    // at 2.
    struct
    {
        const char* what;
        int nValue;
        int nExpected;
    } const cases[] = {
        { "one space above the top line", nTop - nSpacing, 2 },
        { "at the top line", nTop, 2 },
        { "twice the height", nTop + 8 * nSpacing, 2 * nSpacing },
    };
    for (const auto& c : cases) {
        // The low digit of a staff marker's code is the staff's index in the line: 0x600 is the
        // bottom of staff 0, and 0x501 further down is the top of staff 1.
        Context().ApplyRulerMarker(0x600, c.nValue);
        // The drop lays the part out again, so the line is fetched anew instead of using the
        // pointer from before.
        pLine = Context().GetCurrentLine();
        EXPECT_EQ(pLine->GetStaff(0)->GetLineSpacing(), c.nExpected) << c.what;
        // The spacing has to reach the model's bars as well as the laid-out staff, since the next
        // layout is made from the bars.
        for (CMeasure* pMeasure : pLine->GetStaff(0)->GetMeasures())
            EXPECT_EQ(pMeasure->GetLineDistance(), c.nExpected) << c.what;
        // The drop positions in the table were worked out from the original layout, so each case
        // must be undone and laid out again before the next one starts.
        ASSERT_TRUE(stack.Undo());
        Context().RelayoutPart();
    }

    pLine = Context().GetCurrentLine();
    CZAVStaff* pUpper = pLine->GetStaff(0);
    CZAVStaff* pLower = pLine->GetStaff(1);
    const int nUpperBottom = pLine->GetStaffTop(pUpper) + pUpper->GetStaffHeight();
    const int nLowerTop = pLine->GetStaffTop(pLower);
    // Halfway between the upper staff's bottom and the lower staff's top. Dropping the lower
    // staff's top marker here should cut the gap to half.
    const int nHalfway = (nUpperBottom + nLowerTop) / 2;
    Context().ApplyRulerMarker(0x501, nHalfway);
    pLine = Context().GetCurrentLine();
    // What is left of the gap is split evenly, half as space below the upper staff and half as
    // space above the lower one.
    EXPECT_EQ(pLine->GetStaff(0)->GetSpaceBelow(), pLine->GetStaff(1)->GetSpaceAbove());
    // Equal whole halves can miss an odd gap by one: a gap of 7 splits into 3 and 3, which makes
    // 6.
    EXPECT_NEAR(pLine->GetStaffTop(pLine->GetStaff(1)), nHalfway, 1);
    // The cases above were all undone, so only this drop is left on the stack.
    EXPECT_EQ(stack.GetUndoCount(), 1);
}

// Drops the left margin marker a third of the way into the line, once with the setting off and
// once with it on. The indent is stored in both passes; only the line breaks differ.
TEST_F(ScoreContextStructureTest, AnIndentDropKeepsTheLineBreaksOnlyWithMinimizeReformating)
{
    for (const bool bMinimize : { false, true }) {
        SCOPED_TRACE(bMinimize ? "minimize" : "re-break");
        // A new part each time, made current.
        CPart& part = MakePart(1, 12);
        // Part numbers count from one here, so the part count names the part just added. Without
        // this step the second pass would still act on the first pass's part.
        Context().GoTo(CScoreContext::GOTO_PART, score.GetPartCount());
        ASSERT_EQ(Context().GetCurrentPart(), &part);
        ASSERT_EQ(Shape(part), (std::vector<int> { 6, 6 }));
        document.SetPropertyInt(CScoreContext::PROP_MINIMIZE_REFORMATTING, bMinimize ? 1 : 0);
        // Taken as a copy, because the drop lays the part out again and the values are still
        // needed afterwards.
        const CPageTemplate page = Context().GetCurrentPage()->GetTemplate();
        const int nTasks = view.nTasks;
        // The indent is stored as the distance from the left margin. With a margin of 10000 and a
        // printable width of 60000, a drop at 30000 stores 20000.
        Context().ApplyRulerMarker(0x100, page.m_nLeftMargin + page.GetPrintableWidth() / 3);
        EXPECT_EQ(view.nTasks, nTasks + 1);
        EXPECT_EQ(part.GetSystemManager()->GetSystem(0)->GetParam(1), page.GetPrintableWidth() / 3);
        // One comparison serves both passes. The indented first line has less room, so a free
        // re-break moves bars off it and the shape changes, while the setting holds six bars in
        // each line.
        EXPECT_EQ(Shape(part) == (std::vector<int> { 6, 6 }), bMinimize);
        EXPECT_EQ(stack.GetUndoCount(), 1) << "one step \"Change position\"";
        // Leaves the drop in place but empties the stack, so the next pass can again expect
        // exactly one step.
        stack.DeleteOperationList();
    }
}

// A line is inserted as one new bar as wide as the page's printable area, so the layout gives it a
// line to itself. Inserted above the first bar, it also takes over that bar's time signature.
TEST_F(ScoreContextStructureTest, InsertingALineAboveTakesTheTimeSignatureAndAWholeLine)
{
    CPart& part = MakePart(1, 12);
    CSystemManager& manager = *part.GetSystemManager();
    CSystem* pFirst = manager.GetSystem(0);
    ASSERT_TRUE(pFirst->HasOwnTimeSignature());
    Context().InsertLineAbove();
    ASSERT_EQ(manager.GetSystemCount(), 13);
    EXPECT_TRUE(manager.GetSystem(0)->HasOwnTimeSignature());
    // pFirst still points to the old first bar, now second in the part, which must have given its
    // time signature away rather than shared it.
    EXPECT_FALSE(pFirst->HasOwnTimeSignature());
    EXPECT_EQ(manager.GetSystem(0)->GetWidth(), Context().GetCurrentPage()->GetPrintableWidth());
    EXPECT_EQ(Shape(part).front(), 1);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(manager.GetSystemCount(), 12);
    EXPECT_TRUE(manager.GetSystem(0)->HasOwnTimeSignature());

    // The undo took the new bar out of the model, so the layout is rebuilt before the next command
    // looks for the current line.
    Context().RelayoutPart();
    Context().InsertLineBelow();
    EXPECT_EQ(manager.GetSystemCount(), 13);
    // The current line holds bars 0 to 5, so the bar inserted below it gets index 6.
    EXPECT_EQ(manager.GetSystem(6)->GetWidth(), Context().GetCurrentPage()->GetPrintableWidth());
}

// Twelve bars lose the six of the current line. A part with a single bar keeps that bar, and only
// its contents are deleted.
TEST_F(ScoreContextStructureTest, RemovingALineDeletesItsBarsButNeverThePartsLastBar)
{
    CPart& part = MakePart(1, 12);
    Context().RemoveLine();
    EXPECT_EQ(part.GetSystemManager()->GetSystemCount(), 6);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(part.GetSystemManager()->GetSystemCount(), 12);

    CPart& single = *test::AddFixturePart(score, 1, 1);
    CMeasure* pMeasure = single.GetSystemManager()->GetSystem(0)->GetMeasure(0);
    // Gives the bar something to lose; without the tempo mark the check at the end could not show
    // that the contents are removed.
    pMeasure->AddChunk(new CTempoMarkChunk(transaction.NewObjectId()));
    // The second part was added after the context was built, so the score is formatted again
    // before GoTo can reach a laid-out line in it.
    score.Reformat(nullptr);
    Context().GoTo(CScoreContext::GOTO_PART, 2);
    ASSERT_EQ(Context().GetCurrentPart(), &single);
    Context().RemoveLine();
    ASSERT_EQ(single.GetSystemManager()->GetSystemCount(), 1);
    // The bar is emptied down to its staff's track name.
    const CMeasure* pLast = single.GetSystemManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_EQ(pLast->GetChunks().size(), 1u);
    EXPECT_EQ(pLast->GetChunks().front(), pLast->GetStaff()->FindTrackNameChunk());
}

// Inserting a staff adds it to the whole part but shows it only in the current line, and removing
// it only hides it there. Inserting again below the same staff shows the hidden one instead of
// adding a third staff.
TEST_F(ScoreContextStructureTest, StaffCommandsInsertAndRemoveInTheCurrentLine)
{
    CPart& part = MakePart(1, 12);
    CSystemManager& manager = *part.GetSystemManager();
    Context().InsertStaffBelow();
    ASSERT_EQ(manager.GetStaffCount(), 2);
    EXPECT_EQ(Context().GetCurrentLine()->GetStaffCount(), 2);
    EXPECT_EQ(part.GetFirstPage()->GetLine(1)->GetStaffCount(), 1) << "shown in the current line only";

    // The index is set first and then synced, so that RemoveStaff acts on the inserted staff and
    // not on the one above it.
    Context().SetStaffIndex(1);
    Context().ForceSync();
    ASSERT_EQ(Context().GetCurrentStaff()->GetStaff(), manager.GetStaff(1));
    Context().RemoveStaff();
    EXPECT_EQ(Context().GetCurrentLine()->GetStaffCount(), 1);
    EXPECT_EQ(manager.GetStaffCount(), 2) << "the staff stays in the part";

    // The hidden staff above comes back instead of a new staff.
    Context().SetLineIndex(0);
    Context().SetStaffIndex(0);
    Context().ForceSync();
    Context().InsertStaffBelow();
    EXPECT_EQ(manager.GetStaffCount(), 2);
    EXPECT_EQ(Context().GetCurrentLine()->GetStaffCount(), 2);
    // Insert, remove and insert again are one step each, and bringing back a hidden staff counts
    // like adding a new one.
    EXPECT_EQ(stack.GetUndoCount(), 3);
}

// Tries the quick form on three states: no recognised pages, pages laid out from recognition, and
// loose leaves. Only the second changes the score.
TEST_F(ScoreContextStructureTest, TheQuickPageSetupCentresRecognisedPagesAsOneStep)
{
    CPart& part = MakePart(1, 12);
    // Without recognised pages the quick form leaves the score alone.
    EXPECT_TRUE(Context().EditPageSetup(true));
    EXPECT_EQ(stack.GetUndoCount(), 0);

    // A copy of the part's list is edited and handed back with ApplyPageTemplates. Passing no
    // transaction keeps this setup off the undo stack, so the single step counted later belongs to
    // the command.
    CPageTemplateList recognised = part.GetPageTemplates();
    CPageTemplate page;
    page.m_nWidth = 80000;
    page.m_nHeight = 110000;
    // Left unset so that the portrait orientation expected later must come from the command. The
    // page is 80000 wide and 110000 high, taller than it is wide.
    page.m_nOrientation = ORIENTATION_UNSET;
    recognised.AddRecognizedPage(page);
    recognised.SetLayout(PAGE_LAYOUT_FROM_RECOGNITION);
    part.ApplyPageTemplates(nullptr, recognised, false, nullptr);
    ASSERT_EQ(part.GetPageTemplates().GetLayout(), PAGE_LAYOUT_FROM_RECOGNITION);
    // Set to 1 so that its change to 0 can be seen. The undo has to bring it back together with
    // the page layout, which shows that both belong to one step.
    score.SetParam(0, 1);
    const int nTasks = view.nTasks;
    EXPECT_TRUE(Context().EditPageSetup(true));
    EXPECT_EQ(view.nTasks, nTasks + 1);
    EXPECT_EQ(part.GetPageTemplates().GetLayout(), PAGE_LAYOUT_CENTER_ON_PAGE);
    EXPECT_EQ(part.GetPageTemplates().GetOrientation(), ORIENTATION_PORTRAIT);
    EXPECT_EQ(score.GetParam(0), 0);
    EXPECT_EQ(stack.GetUndoCount(), 1);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(part.GetPageTemplates().GetLayout(), PAGE_LAYOUT_FROM_RECOGNITION);
    EXPECT_EQ(score.GetParam(0), 1);

    // Recognised pages the user put on loose leaves stay so.
    recognised.SetLayout(PAGE_LAYOUT_LOOSE_LEAF);
    part.ApplyPageTemplates(nullptr, recognised, false, nullptr);
    ASSERT_EQ(part.GetPageTemplates().GetLayout(), PAGE_LAYOUT_LOOSE_LEAF);
    // Remembered here so that the check below holds whatever the stack contains after the undo
    // above.
    const int nSteps = stack.GetUndoCount();
    EXPECT_TRUE(Context().EditPageSetup(true));
    EXPECT_EQ(part.GetPageTemplates().GetLayout(), PAGE_LAYOUT_LOOSE_LEAF);
    EXPECT_EQ(stack.GetUndoCount(), nSteps);
}

// Inserts an ossia from the main staff, then another from the ossia itself, and finally deletes
// the first. The pointer is built anew for each command because every one of them changes the
// line's staves.
TEST_F(ScoreContextStructureTest, OssiaCommandsWorkAtThePointersStaffAndBar)
{
    CPart& part = MakePart(1, 12);
    CSystemManager& manager = *part.GetSystemManager();
    // The middle of a bar of the current line's staff, hit-tested as the view does.
    const auto pointerIn = [&](int nStaff, int nBar) {
        // The index is the staff's place in the current line, not in the part. Once an ossia
        // stands above, index 0 means the ossia.
        CZAVStaff* pStaff = Context().GetCurrentLine()->GetStaff(nStaff);
        // Starts at half the target bar's width, and the loop then adds the bars before it. For
        // bar 1 that makes the left edge, plus the width of bar 0, plus half the width of bar 1.
        int x = pStaff->GetLeft() + pStaff->GetMeasure(nBar)->GetWidth() / 2;
        for (int b = 0; b < nBar; ++b)
            x += pStaff->GetMeasure(b)->GetWidth();
        // StaffPositionToY works from the painter's current staff, so that staff must be set
        // before the point is built.
        Context().GetPainter().SetStaff(pStaff);
        return TScorePointer { CPoint(Context().LogicalToView(CPoint(x, 0)).x,
                                   Context().GetPainter().StaffPositionToY(0x8004)),
            CPoint(x, 0) };
    };
    // A staff's spanner list can hold other kinds as well, so only those with the ossia tag are
    // counted.
    const auto ossiaSpanners = [](const CStaff* pStaff) {
        const std::vector<CLongChunkData*>& spanners = pStaff->GetSpanners();
        return std::count_if(spanners.begin(), spanners.end(),
            [](const CLongChunkData* pData) { return pData->GetTag() == COssiaChunkData::TAG; });
    };

    Context().InsertOssia(pointerIn(0, 1), true);
    ASSERT_EQ(manager.GetStaffCount(), 2);
    // The ossia goes in above the main staff, which therefore moves from index 0 to index 1.
    CStaff* pOssia = manager.GetStaff(0);
    EXPECT_EQ(pOssia->GetKind(), CStaff::KIND_OSSIA_ABOVE);
    EXPECT_EQ(ossiaSpanners(pOssia), 1);
    ASSERT_EQ(Context().GetCurrentLine()->GetStaffCount(), 2);
    ASSERT_EQ(Context().GetCurrentLine()->GetStaff(0)->GetStaff(), pOssia);

    // From the ossia staff, "below" still makes an ossia of its kind.
    Context().InsertOssia(pointerIn(0, 1), false);
    ASSERT_EQ(manager.GetStaffCount(), 3);
    EXPECT_EQ(manager.GetStaff(0)->GetKind(), CStaff::KIND_OSSIA_ABOVE);
    EXPECT_EQ(manager.GetStaff(1)->GetKind(), CStaff::KIND_OSSIA_ABOVE);
    // Takes away the second ossia, and the layout is rebuilt because the next pointer is read from
    // the current line.
    ASSERT_TRUE(stack.Undo());
    Context().RelayoutPart();
    ASSERT_EQ(manager.GetStaffCount(), 2);

    // Removing its only spanner removes the ossia staff.
    Context().DeleteOssiaAt(pointerIn(0, 1));
    EXPECT_EQ(manager.GetStaffCount(), 1);
    EXPECT_EQ(manager.GetStaff(0)->GetKind(), CStaff::KIND_MAIN);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(manager.GetStaffCount(), 2);
}

// Applies visibility and staff type directly through ApplyStaffProperties, without the dialog, and
// checks which bars and staves each scope reaches.
TEST_F(ScoreContextStructureTest, StaffPropertiesApplyToTheirRange)
{
    CPart& part = MakePart(2, 12);
    CSystemManager& manager = *part.GetSystemManager();
    // Built fresh for every call, since applying properties lays the part out again and older line
    // and staff pointers can no longer be relied on.
    const auto slotOf = [&](int nStaff) {
        CZAVStaffSlot slot;
        slot.m_pLine = Context().GetCurrentLine();
        slot.m_pLaidOutStaff = slot.m_pLine->FindStaffOf(manager.GetStaff(nStaff));
        slot.m_pStaff = manager.GetStaff(nStaff);
        return slot;
    };
    TStaffPropertiesChoice hide;
    hide.nApplyTo = 3;
    hide.bVisibility = true;
    hide.bShow = false;
    Context().ApplyStaffProperties(slotOf(1), hide);
    EXPECT_EQ(part.GetFirstPage()->GetLine(0)->GetStaffCount(), 1);
    EXPECT_EQ(part.GetFirstPage()->GetLine(1)->GetStaffCount(), 2);
    EXPECT_EQ(stack.GetUndoCount(), 1);

    // Shown again in the current line only, after it was hidden everywhere.
    for (int b = 0; b < 12; ++b)
        manager.GetStaff(1)->GetMeasure(b)->SetVisible(false);
    Context().RelayoutPart();
    TStaffPropertiesChoice show = hide;
    show.bShow = true;
    Context().ApplyStaffProperties(slotOf(1), show);
    // The current line holds bars 0 to 5, so just those become visible again while bars 6 to 11
    // stay hidden.
    for (int b = 0; b < 12; ++b)
        EXPECT_EQ(manager.GetStaff(1)->GetMeasure(b)->IsVisible(), b < 6) << b;
    // The same choice with scope 0 reaches all twelve bars.
    show.nApplyTo = 0;
    Context().ApplyStaffProperties(slotOf(1), show);
    for (int b = 0; b < 12; ++b)
        EXPECT_TRUE(manager.GetStaff(1)->GetMeasure(b)->IsVisible()) << b;

    // Tablature takes 0.1 inch between lines, a melody staff made from it 0.05 inch, in every bar.
    TStaffPropertiesChoice type;
    // Scope 1 covers the edited staff in every bar but leaves the part's other staff alone, which
    // the check on staff 1 confirms.
    type.nApplyTo = 1;
    type.bApplyType = true;
    type.nType = 2;
    type.nLines = 6;
    Context().ApplyStaffProperties(slotOf(0), type);
    ASSERT_TRUE(manager.GetStaff(0)->IsTablature());
    // Both distances fit 9144 units to the inch: 0.1 inch is 914.4, kept as 914, and 0.05 inch is
    // 457.2, kept as 457.
    for (int b = 0; b < 12; ++b)
        EXPECT_EQ(manager.GetStaff(0)->GetMeasure(b)->GetLineDistance(), 914) << b;
    EXPECT_NE(manager.GetStaff(1)->GetMeasure(0)->GetLineDistance(), 914) << "the other staff stays";
    type.nType = 0;
    Context().ApplyStaffProperties(slotOf(0), type);
    EXPECT_FALSE(manager.GetStaff(0)->IsTablature());
    for (int b = 0; b < 12; ++b)
        EXPECT_EQ(manager.GetStaff(0)->GetMeasure(b)->GetLineDistance(), 457) << b;
}

// Works from the middle of three lines, so that bars before, inside and after the current line can
// be told apart. Hiding, line spacing and bars per line are each tried with several scopes, and
// each change must undo to exactly the same saved bytes.
TEST_F(ScoreContextStructureTest, StaffPropertiesHideSpaceAndBreakFromTheLineTheScopeSays)
{
    // Three lines of six bars, two staves; the edited staff is the second, in the middle line.
    const auto slotIn = [&](CPart& part, int nStaff) {
        CZAVStaffSlot slot;
        slot.m_pLine = part.GetFirstPage()->GetLine(1);
        slot.m_pStaff = part.GetSystemManager()->GetStaff(nStaff);
        slot.m_pLaidOutStaff = slot.m_pLine->FindStaffOf(slot.m_pStaff);
        return slot;
    };
    // Lists the number of staves shown in each line, through all pages in order, so a staff hidden
    // in the middle line only gives { 2, 1, 2 }.
    const auto staffCounts = [](const CPart& part) {
        std::vector<int> counts;
        for (const auto& pPage : part.GetPages())
            for (int i = 0; i < pPage->GetLineCount(); ++i)
                counts.push_back(pPage->GetLine(i)->GetStaffCount());
        return counts;
    };
    // Saves the score first and returns those bytes, which the caller hands to undo. It expects an
    // empty undo stack on entry, because it checks for exactly one step afterwards.
    const auto apply = [&](CPart& part, const TStaffPropertiesChoice& choice) {
        const std::vector<BYTE> before = test::SaveScoreBytes(score);
        Context().ApplyStaffProperties(slotIn(part, 1), choice);
        EXPECT_EQ(stack.GetUndoCount(), 1);
        EXPECT_EQ(stack.GetGroup(0)->GetNameId(), 44151u);
        return before;
    };
    // Comparing the whole saved score catches leftovers that a check of single values would miss.
    // Emptying the stack and laying out again readies the part for further checks. A failed ASSERT
    // leaves only this lambda, not the test.
    const auto undo = [&](const std::vector<BYTE>& before) {
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(test::SaveScoreBytes(score), before);
        stack.DeleteOperationList();
        Context().RelayoutPart();
    };

    struct HideCase
    {
        int scope;
        std::vector<int> counts;
    };
    // The scopes widen as their numbers fall: 3 hides the staff in the middle line only, 2 from
    // that line to the end, and 1 in all lines, even those before the edited one.
    for (const HideCase& c :
        { HideCase { 3, { 2, 1, 2 } }, HideCase { 2, { 2, 1, 1 } }, HideCase { 1, { 1, 1, 1 } } }) {
        SCOPED_TRACE(testing::Message() << "hide, scope " << c.scope);
        CPart& part = MakePart(2, 18);
        ASSERT_EQ(Shape(part), (std::vector<int> { 6, 6, 6 }));
        TStaffPropertiesChoice hide;
        hide.nApplyTo = c.scope;
        hide.bVisibility = true;
        hide.bShow = false;
        // An inner bar whose layout differs from its line's first takes the first's again.
        CStaff& kept = *part.GetSystemManager()->GetStaff(0);
        // Bar 8 is the third bar of the middle line, whose first is bar 6. The difference is made
        // before apply saves the score, so the undo has to bring the extra 40 back too.
        kept.GetMeasure(8)->SetParam(
            CMeasure::PARAM_LINE_DISTANCE, kept.GetMeasure(6)->GetLineDistance() + 40);
        const std::vector<BYTE> before = apply(part, hide);
        EXPECT_EQ(view.texts.back(), "Processing.\nPlease wait...");
        EXPECT_EQ(staffCounts(part), c.counts);
        EXPECT_EQ(kept.GetMeasure(8)->GetLineDistance(), kept.GetMeasure(6)->GetLineDistance());
        undo(before);
        EXPECT_EQ(staffCounts(part), (std::vector<int> { 2, 2, 2 }));
        // The context is dropped before the part it works on is removed. With part 0 gone, the
        // next pass starts with its new part as the only one.
        pContext.reset();
        score.RemovePartAt(0);
    }

    // The laid-out staff's line spacing: "All" gives it to every staff in every bar, "System+"
    // only to the edited staff from its line on.
    struct SpacingCase
    {
        int scope;
        int firstBarOfStaff0, firstBarOfStaff1;
    };
    for (const SpacingCase& c : { SpacingCase { 0, 0, 0 }, SpacingCase { 2, 18, 6 } }) {
        SCOPED_TRACE(testing::Message() << "spacing, scope " << c.scope);
        CPart& part = MakePart(2, 18);
        CSystemManager& manager = *part.GetSystemManager();
        // Read before bars 6 to 11 are changed, so it holds the fixture's own spacing for
        // comparison.
        const int nOld = manager.GetStaff(1)->GetMeasure(0)->GetLineDistance();
        // Only the middle line of the edited staff gets 600. That is the line the slot points at,
        // so its laid-out spacing becomes the value to spread.
        for (int b = 6; b < 12; ++b)
            manager.GetStaff(1)->GetMeasure(b)->SetParam(CMeasure::PARAM_LINE_DISTANCE, 600);
        Context().RelayoutPart();
        ASSERT_EQ(slotIn(part, 1).m_pLaidOutStaff->GetLineSpacing(), 600);
        TStaffPropertiesChoice spacing;
        spacing.nApplyTo = c.scope;
        // The choice carries no number of its own; the 600 comes from the laid-out staff in the
        // slot. Scope 0 gives it to both staves throughout, and scope 2 to staff 1 from bar 6 on.
        spacing.bApplyLineSpacing = true;
        const std::vector<BYTE> before = apply(part, spacing);
        for (int b = 0; b < 18; ++b) {
            EXPECT_EQ(
                manager.GetStaff(0)->GetMeasure(b)->GetLineDistance(), b >= c.firstBarOfStaff0 ? 600 : nOld)
                << b;
            EXPECT_EQ(manager.GetStaff(1)->GetMeasure(b)->GetLineDistance(),
                b >= c.firstBarOfStaff1 || (b >= 6 && b < 12) ? 600 : nOld)
                << b;
        }
        undo(before);
        pContext.reset();
        score.RemovePartAt(0);
    }

    // Measures per line from the range's first bar; 1 gives one bar per line.
    struct BreakCase
    {
        int scope, count;
        std::vector<int> shape;
    };
    // Scope 2 keeps the first line's 6 bars and breaks the other 12 into fours. Scope 3 breaks
    // only the middle line's 6 into threes and leaves the last line whole. Scope 1 starts at bar
    // 0, so one bar per line gives 18 lines.
    for (const BreakCase& c : { BreakCase { 2, 4, { 6, 4, 4, 4 } }, BreakCase { 3, 3, { 6, 3, 3, 6 } },
             BreakCase { 1, 1, std::vector<int>(18, 1) } }) {
        SCOPED_TRACE(testing::Message() << "measures per line, scope " << c.scope << ", " << c.count);
        CPart& part = MakePart(2, 18);
        TStaffPropertiesChoice measures;
        measures.nApplyTo = c.scope;
        measures.nBarsPerLine = c.count;
        const std::vector<BYTE> before = apply(part, measures);
        EXPECT_EQ(Shape(part), c.shape);
        undo(before);
        EXPECT_EQ(Shape(part), (std::vector<int> { 6, 6, 6 }));
        pContext.reset();
        score.RemovePartAt(0);
    }
}

// A spacing change leaves the breaks at six bars per line either way, so the shape cannot tell the
// two settings apart. The bars' stored widths can: with the setting on, they take over the widths
// of the layout.
TEST_F(ScoreContextStructureTest, StaffPropertiesRecordTheLaidOutLinesOnlyWithMinimizeReformating)
{
    for (const bool bMinimize : { false, true }) {
        SCOPED_TRACE(bMinimize ? "minimize" : "re-break");
        CPart& part = MakePart(2, 18);
        CSystemManager& manager = *part.GetSystemManager();
        // Bars a little narrower than their share: the full lines stretch them.
        const int nNatural = manager.GetSystem(0)->GetWidth() - 100;
        for (int b = 0; b < 18; ++b)
            manager.GetSystem(b)->SetWidth(nNatural);
        Context().RelayoutPart();
        ASSERT_EQ(Shape(part), (std::vector<int> { 6, 6, 6 }));
        std::vector<int> laidOut;
        // GetCurrentWidth is the stretched width from the layout, while GetWidth is the bar's own
        // stored width. They are recorded before the command, which lays the part out again.
        for (int b = 0; b < 18; ++b)
            laidOut.push_back(manager.GetSystem(b)->GetCurrentWidth());
        // Without any stretching both passes would expect the same widths, and the test could not
        // show a difference.
        ASSERT_GT(laidOut.front(), nNatural);
        document.SetPropertyInt(CScoreContext::PROP_MINIMIZE_REFORMATTING, bMinimize ? 1 : 0);
        CZAVStaffSlot slot;
        slot.m_pLine = Context().GetCurrentLine();
        slot.m_pStaff = manager.GetStaff(0);
        slot.m_pLaidOutStaff = slot.m_pLine->FindStaffOf(slot.m_pStaff);
        TStaffPropertiesChoice spacing;
        spacing.nApplyTo = 3;
        spacing.bApplyLineSpacing = true;
        Context().ApplyStaffProperties(slot, spacing);
        EXPECT_EQ(Shape(part), (std::vector<int> { 6, 6, 6 }));
        // Kept lines take their laid-out widths as their bars' own.
        for (int b = 0; b < 18; ++b)
            EXPECT_EQ(manager.GetSystem(b)->GetWidth(), bMinimize ? laidOut[std::size_t(b)] : nNatural) << b;
        EXPECT_EQ(stack.GetUndoCount(), 1);
        stack.DeleteOperationList();
        pContext.reset();
        score.RemovePartAt(0);
    }
}

// Opens the real dialog and operates its controls through ModalCloser, which must exist before the
// blocking call that shows the dialog. The saved bytes from the start serve as the reference after
// every undo.
TEST_F(ScoreContextStructureTest, TheStaffPropertiesDialogAppliesItsChoicesAsOneStep)
{
    CPart& part = MakePart(2, 12);
    CSystemManager& manager = *part.GetSystemManager();
    CStaff& staff = *manager.GetStaff(0);
    const auto slotOf = [&](int nStaff) {
        CZAVStaffSlot slot;
        slot.m_pLine = Context().GetCurrentLine();
        slot.m_pLaidOutStaff = slot.m_pLine->FindStaffOf(manager.GetStaff(nStaff));
        slot.m_pStaff = manager.GetStaff(nStaff);
        return slot;
    };
    // Setting the index in code does not make a combo box emit activated, which Qt sends only for
    // a user's choice. It is emitted by hand so that the dialog reacts as it would to a click.
    const auto chooseType = [](QWidget* modal, int nIndex) {
        auto* combo = modal->findChild<QComboBox*>("staffType");
        combo->setCurrentIndex(nIndex);
        emit combo->activated(nIndex);
    };
    const auto ok = [](QWidget* modal) {
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    };
    const std::vector<BYTE> before = test::SaveScoreBytes(score);

    // An ordinary staff confirmed as it opened changes nothing.
    {
        test::ModalCloser closer(ok);
        EXPECT_EQ(Context().EditStaffProperties(slotOf(0), false), IDOK);
    }
    EXPECT_EQ(test::SaveScoreBytes(score), before);

    // The guitar preset turns the staff into six-string tablature.
    {
        // Passing true opens the dialog with the guitar preset already chosen, so the closer only
        // checks the type's name and confirms.
        test::ModalCloser closer([&](QWidget* modal) {
            EXPECT_EQ(modal->findChild<QComboBox*>("staffType")->currentText(), "6-string Guitar TAB");
            ok(modal);
        });
        EXPECT_EQ(Context().EditStaffProperties(slotOf(0), true), IDOK);
    }
    EXPECT_TRUE(staff.IsTablature());
    EXPECT_EQ(staff.GetMeasure(0)->GetLineCount(), 6);
    EXPECT_FALSE(manager.GetStaff(1)->IsTablature());
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);
    stack.DeleteOperationList();

    // "2-line percussion" with its map: three lines, third value 2, in one "Staff properties" step.
    {
        test::ModalCloser closer([&](QWidget* modal) {
            chooseType(modal, 6);
            // The map button opens a second dialog inside the first and returns only once it is
            // closed, so the inner closer has to be in place before the click. The acted check
            // proves that the second dialog really appeared.
            test::ModalCloser map(ok);
            modal->findChild<QPushButton*>("percussionMap")->click();
            EXPECT_TRUE(map.acted());
            ok(modal);
        });
        EXPECT_EQ(Context().EditStaffProperties(slotOf(0), true), IDOK);
    }
    EXPECT_TRUE(staff.IsPercussion());
    for (int b = 0; b < staff.GetMeasureCount(); ++b) {
        const CMeasure* pMeasure = staff.GetMeasure(b);
        EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_LINE_COUNT), 3) << b;
        EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP), 32770) << b;
        EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_HIDDEN_LINES), 2) << b;
    }
    // The staff type and its map were chosen in two dialogs, yet a single undo has to take back
    // both.
    ASSERT_EQ(stack.GetUndoCount(), 1);
    EXPECT_EQ(stack.GetGroup(0)->GetNameId(), 44151u);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);

    // "Open Line/Staff Spacing" leaves the score and has the view run the spacing command.
    {
        test::ModalCloser closer(
            [](QWidget* modal) { modal->findChild<QPushButton*>("openSpacing")->click(); });
        // The dialog ends with its own code instead of IDOK, and the spacing command is posted to
        // the view, which here only records it.
        EXPECT_EQ(Context().EditStaffProperties(slotOf(1), false), INT_PTR(2014));
    }
    EXPECT_EQ(view.posted, std::vector<UINT> { 35025u });
    EXPECT_EQ(test::SaveScoreBytes(score), before);

    // A changed percussion map reaches every staff of the range, undone with it.
    TStaffPropertiesChoice map;
    map.nApplyTo = 0;
    map.bDrumSetChanged = true;
    map.drumSet.SetDrumKey(5, 0x88000, 38);
    // Makes sure the new map differs from the staff's present one, since otherwise the checks
    // below would pass without any change.
    ASSERT_NE(staff.GetDrumSet(), map.drumSet);
    Context().ApplyStaffProperties(slotOf(0), map);
    EXPECT_EQ(staff.GetDrumSet(), map.drumSet);
    // The slot names staff 0, and scope 0 carries the map to the other staff as well.
    EXPECT_EQ(manager.GetStaff(1)->GetDrumSet(), map.drumSet);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);
}

// Picks the custom tablature type, lowers its sixth string in the nested tuning dialog, and then
// checks both the staff's pitches and what a newly filled dialog shows.
TEST_F(ScoreContextStructureTest, ACustomTuningChosenInTheDialogTunesTheTablature)
{
    CPart& part = MakePart(2, 12);
    CStaff& staff = *part.GetSystemManager()->GetStaff(0);
    CZAVStaffSlot slot;
    slot.m_pLine = Context().GetCurrentLine();
    slot.m_pStaff = &staff;
    slot.m_pLaidOutStaff = slot.m_pLine->FindStaffOf(&staff);
    {
        test::ModalCloser closer([&](QWidget* modal) {
            auto* combo = modal->findChild<QComboBox*>("staffType");
            combo->setCurrentIndex(STAFF_TYPE_CUSTOM_TAB);
            emit combo->activated(STAFF_TYPE_CUSTOM_TAB);
            {
                // The sixth string of the standard tuning dropped to D.
                test::ModalCloser tuning([](QWidget* box) {
                    // The list runs downwards from pitch 127 at index 0, so pitch 50, a D, is at
                    // index 127 - 50 = 77.
                    box->findChild<QComboBox*>("cmbString6")->setCurrentIndex(127 - 50);
                    box->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
                });
                modal->findChild<QPushButton*>("customTab")->click();
                EXPECT_TRUE(tuning.acted());
            }
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(Context().EditStaffProperties(slot, true), IDOK);
    }
    ASSERT_TRUE(staff.IsTablature());
    const CMeasure* pFirst = staff.GetMeasure(0);
    EXPECT_EQ(pFirst->GetLineCount(), 6);
    // Line 0 is the lowest string.
    EXPECT_EQ(pFirst->GetStringPitch(0, 0), 50);
    EXPECT_EQ(pFirst->GetStringPitch(1, 0), 57);
    EXPECT_EQ(pFirst->GetStringPitch(5, 0), 76);
    CStaffPropDlg again;
    FillStaffPropDlg(again, staff, 0, true);
    EXPECT_EQ(again.m_nStaffType, STAFF_TYPE_CUSTOM_TAB);
    EXPECT_EQ(again.m_tuning.pitches[5], 50);
    EXPECT_EQ(again.m_tuning.pitches[0], 76);
}

// Cancelling the dialog must leave the score as it was, while OK adds the part and moves the
// context to its first page and line.
TEST_F(ScoreContextStructureTest, AnInsertedPartBecomesTheCurrentPart)
{
    MakePart(1, 12);
    // Returns a closer for the given button. The button is captured by value, since the inner
    // lambda runs after press has returned.
    const auto press = [](QDialogButtonBox::StandardButton button) {
        return [button](QWidget* modal) {
            if (auto* pBox = modal->findChild<QDialogButtonBox*>())
                pBox->button(button)->click();
        };
    };
    {
        test::ModalCloser cancel(press(QDialogButtonBox::Cancel));
        Context().InsertPartBelow();
    }
    EXPECT_EQ(score.GetPartCount(), 1);
    {
        test::ModalCloser ok(press(QDialogButtonBox::Ok));
        Context().InsertPartBelow();
        EXPECT_TRUE(ok.acted());
    }
    ASSERT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(Context().GetCurrentPart(), score.GetPart(1));
    EXPECT_EQ(Context().GetPageIndex(), score.GetPart(1)->GetFirstPage()->GetScorePageIndex());
    EXPECT_EQ(Context().GetLineIndex(), 0);
    // Only the confirmed insertion is on the stack; the cancelled one left no step behind.
    EXPECT_EQ(stack.GetUndoCount(), 1);
}

// Each drop is turned into a distance from a fixed edge: the line's top, the last staff's bottom,
// or the end of the title. The results are read from the model.
TEST_F(ScoreContextStructureTest, LineAndHeadingMarkerDropsSetTheirValues)
{
    CPart& part = MakePart(1, 12);
    // Turns on the first heading, which gives the page a title height above zero for the last case
    // to measure from.
    part.SetParam(0, 1);
    Context().RelayoutPart();
    Context().ForceSync();
    CSystemManager& manager = *part.GetSystemManager();
    const CZAVPage& page = *Context().GetCurrentPage();
    const int nTopMargin = page.GetTemplate().m_nTopMargin;
    const int nTitle = page.GetTitleHeight();
    ASSERT_GT(nTitle, 0);
    CZAVSystem* pLine = Context().GetCurrentLine();
    // Edges are kept as plain numbers, because each case lays the part out again and the page and
    // line they came from may be gone.
    const int nLineTop = pLine->GetTop();
    const int nBottom = pLine->GetStaffTop(pLine->GetStaff(0)) + pLine->GetStaff(0)->GetStaffHeight();
    struct
    {
        const char* what;
        int nCode;
        int nValue;
        // A function rather than a value, because the model must be read after the drop and not
        // when the table is built.
        std::function<int()> read;
        int nExpected;
    } const cases[] = {
        { "space above the line", 0x400, nLineTop + 300, [&] { return manager.GetSystem(3)->GetParam(4); },
            300 },
        { "space below the last staff", 0x700, nBottom + 500,
            [&] { return manager.GetStaff(0)->GetMeasure(2)->GetSpaceBelow(); }, 500 },
        { "no space below the last staff", 0x700, nBottom - 10,
            [&] { return manager.GetStaff(0)->GetMeasure(2)->GetSpaceBelow(); }, 0 },
        { "first heading", 0xA00, nTopMargin + nTitle + 200, [&] { return part.GetParam(2); }, 200 },
    };
    for (const auto& c : cases) {
        // A drop 500 below the staff's bottom stores 500, while one 10 above it stores 0 and not
        // -10. The heading is measured past the top margin and title together, so 200 beyond them
        // stores 200.
        Context().ApplyRulerMarker(c.nCode, c.nValue);
        EXPECT_EQ(c.read(), c.nExpected) << c.what;
        ASSERT_TRUE(stack.Undo());
        Context().RelayoutPart();
    }
}

// Two marks in one bar, at 60 and 180, must both move inwards, and one undo must restore both.
TEST_F(ScoreContextStructureTest, NormalizingTempoMovesTheMarksOfABarTogetherAsOneStep)
{
    CPart& part = MakePart(1, 4);
    CMeasure* pMeasure = part.GetSystemManager()->GetStaff(0)->GetMeasure(1);
    auto* pSlow = new CTempoMarkChunk(transaction.NewObjectId());
    auto* pFast = new CTempoMarkChunk(transaction.NewObjectId());
    pMeasure->AddChunk(pSlow);
    pMeasure->AddChunk(pFast);
    // Set without a transaction, so these starting values leave nothing on the undo stack.
    pSlow->SetTempo(nullptr, 60);
    pFast->SetTempo(nullptr, 180);
    // The fixture's bars hold no chords, so there is nothing to change: the call returns false and
    // adds no undo step.
    EXPECT_FALSE(Context().NormalizeVelocity(0.4)) << "no chords";
    EXPECT_EQ(stack.GetUndoCount(), 0);
    ASSERT_TRUE(Context().NormalizeTempo(0.4));
    // Only the direction is checked, so the test does not depend on the exact formula.
    EXPECT_GT(pSlow->GetTempo(), 60);
    EXPECT_LT(pFast->GetTempo(), 180);
    EXPECT_EQ(stack.GetUndoCount(), 1);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pSlow->GetTempo(), 60);
    EXPECT_EQ(pFast->GetTempo(), 180);
}

// Staves 0 and 2 are percussion and staff 1 is not. The map edited on staff 0 must reach staff 2
// along with staff 0's line count, and pass staff 1 by.
TEST_F(ScoreContextStructureTest, APercussionMapGoesToEveryPercussionStaffWithTheEditedLines)
{
    CPart& part = MakePart(3, 6);
    CSystemManager& manager = *part.GetSystemManager();
    manager.GetStaff(0)->ConvertToPercussion(nullptr);
    manager.GetStaff(2)->ConvertToPercussion(nullptr);
    // One line instead of the usual number, so that staff 2 can be seen to take its line count
    // from the edited staff.
    for (int b = 0; b < 6; ++b)
        manager.GetStaff(0)->GetMeasure(b)->SetParam(CMeasure::PARAM_LINE_COUNT, 1);
    // Works on a copy, so the staff's own map stays as it was until the task is applied.
    CDrumSet map = manager.GetStaff(0)->GetDrumSet();
    map.SetDrumKey(1, CDrumSet::FIRST_POSITION + 4, 38);
    ASSERT_NE(map, manager.GetStaff(2)->GetDrumSet());
    CProgressInterface progress;
    // The task is called directly with a progress object of its own, without going through the
    // view or a dialog.
    ASSERT_TRUE(Context().ApplyPercussionMapTask(progress, map, manager.GetStaff(0)));
    EXPECT_EQ(manager.GetStaff(0)->GetDrumSet(), map);
    EXPECT_EQ(manager.GetStaff(2)->GetDrumSet(), map);
    EXPECT_NE(manager.GetStaff(1)->GetDrumSet(), map) << "not a percussion staff";
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(manager.GetStaff(2)->GetMeasure(b)->GetLineCount(), 1) << b;
    EXPECT_EQ(manager.GetStaff(1)->GetMeasure(0)->GetLineCount(), 5);
    ASSERT_TRUE(stack.Undo());
    EXPECT_NE(manager.GetStaff(2)->GetDrumSet(), map);
}

// Answers in place of a user: DoModal opens no window, makes one change to the map and returns the
// chosen answer.
class CAnsweringDrumSetDlg : public CDrumSetDlg
{
public:
    INT_PTR DoModal() override
    {
        ++nShown;
        // The change is made whatever the answer is, so a cancelled dialog also holds an edited
        // map, which the caller must then throw away. It goes under m_nLines, so the caller has to
        // fill that in before DoModal.
        m_staffSet.SetDrumKey(m_nLines, CDrumSet::FIRST_POSITION + 4, 38);
        return nAnswer;
    }
    int nShown = 0;
    INT_PTR nAnswer = IDOK;
};

// Goes through three cases: with no percussion staff the dialog is not shown, with Cancel the
// edited map is dropped, and with OK the task runs once and reaches both percussion staves.
TEST_F(ScoreContextStructureTest, EditingThePercussionMapRunsTheTaskOnlyAfterOK)
{
    CPart& part = MakePart(3, 4);
    CSystemManager& manager = *part.GetSystemManager();
    CAnsweringDrumSetDlg dialog;
    EXPECT_FALSE(Context().HasPercussionStaff());
    EXPECT_FALSE(Context().EditPercussionMap(dialog));
    EXPECT_EQ(dialog.nShown, 0) << "no percussion staff: nothing shown";

    manager.GetStaff(1)->ConvertToPercussion(nullptr);
    manager.GetStaff(2)->ConvertToPercussion(nullptr);
    EXPECT_TRUE(Context().HasPercussionStaff());
    // Saved after the two staves were converted. The conversions used no transaction, so undoing
    // everything at the end leads back to this state and not to the plain staves.
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    dialog.nAnswer = IDCANCEL;
    EXPECT_FALSE(Context().EditPercussionMap(dialog));
    EXPECT_EQ(view.nTasks, 0);
    EXPECT_EQ(test::SaveScoreBytes(score), before);

    dialog.nAnswer = IDOK;
    EXPECT_TRUE(Context().EditPercussionMap(dialog));
    EXPECT_EQ(view.nTasks, 1);
    for (int nStaff : { 1, 2 }) {
        const CDrumSet& map = manager.GetStaff(nStaff)->GetDrumSet();
        EXPECT_EQ(map.GetDrumKey(dialog.m_nLines, CDrumSet::FIRST_POSITION + 4), 38) << nStaff;
    }
    // Undoes until the stack is empty, so the check does not depend on how many steps the edit
    // took.
    while (stack.GetUndoCount() > 0)
        ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);
}

} // namespace
} // namespace qm
