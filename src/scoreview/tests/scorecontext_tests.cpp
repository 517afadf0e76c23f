// The score context through a fake view: synchronisation with the score's layout, navigation
// through pages, lines and parts, the queries, hit testing with its highlight, the rubber band,
// the graphical-controller modes and the paging and zoom services.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/gdi/bitmap.h"
#include "framework/gdi/dc.h"
#include "framework/widgets/scrview.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"
#include "layout/drawnobject.h"
#include "layout/noteentrycursor.h"
#include "layout/palettemode.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/chunk.h"
#include "score/model/measure.h"
#include "score/model/pageimagelist.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/tests/spannertestdoubles.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/jumpchunk.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontextview.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <thread>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

namespace qm {
namespace {

// Stands in for the window: it records what the context asks for and hands out no device context.
// The two flags let a test make the context believe that it is printing or showing page images.
class CFakeScoreView : public IScoreContextView
{
public:
    CDC* GetClippedDC() override { return nullptr; }
    void ReleaseClippedDC(CDC*) override { }
    void InvalidateView() override { ++nInvalidations; }
    // The expectations sit here so that every scroll in this file is checked for mode 2 and both
    // panes. The tests then look only at the number and the targets.
    void ScrollTo(const CPoint& point, int nMode, bool bBothPanes) override
    {
        scrolls.push_back(point);
        EXPECT_EQ(nMode, 2);
        EXPECT_TRUE(bBothPanes);
    }
    void RefreshToolState(bool) override { ++nToolRefreshes; }
    void RefreshOverlay() override { ++nOverlayRefreshes; }
    bool IsPrinting() const override { return bPrinting; }
    bool ShowsPageImages() const override { return bPageImages; }

    std::vector<CPoint> scrolls;
    int nInvalidations = 0;
    int nToolRefreshes = 0;
    int nOverlayRefreshes = 0;
    bool bPrinting = false;
    bool bPageImages = false;
};

// Counts how often its highlight mark is set and cleared.
class CHighlightProbeChunk : public CChunk
{
public:
    explicit CHighlightProbeChunk(DWORD id)
        : CChunk(MakeZAVTag("hlpr"), id)
    {
    }
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    bool AcceptsTool(DWORD, int, int) const override { return true; }
    // Passes the call on after counting, so IsHighlighted still tells the truth for a test that
    // reads the mark instead of the counters.
    void Highlight() override
    {
        ++nHighlights;
        CChunk::Highlight();
    }
    void Unhighlight() override
    {
        ++nUnhighlights;
        CChunk::Unhighlight();
    }
    int nHighlights = 0;
    int nUnhighlights = 0;
};

// Joins a score, its undo stack and the fake view into a context. Tests that need a layout build
// it through MakeParts, and the empty-score test makes its context directly.
class ScoreContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Silences the log categories under qm. The empty rules in TearDown lift the filter again.
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        m_nSavedMode = GetPaletteModeBits();
        SetPaletteModeBits(PALETTE_MODE_INSERT);
        // The palette is shared by the whole process, so a tool left pressed by an earlier test
        // would change what hit testing and controller editing do here.
        CPaletteManager::GetInstance().ClearToolSelection(true);
        // No key ever counts as pressed, so the real keyboard cannot influence a run.
        CPaletteManager::SetKeyStateFunction([](int) -> short { return 0; });
        score.SetOwner(&document);
    }
    void TearDown() override
    {
        // The context goes while the mode bits and the key function that it worked with are still
        // in place.
        pContext.reset();
        CPaletteManager::SetKeyStateFunction({});
        SetPaletteModeBits(m_nSavedMode);
        QLoggingCategory::setFilterRules(QString());
    }
    // Parts of two staves, each long enough for several pages.
    void MakeParts(int nParts, int nBars = 80)
    {
        for (int p = 0; p < nParts; ++p) {
            CPart* pPart = test::AddFixturePart(score, 2, nBars);
            // One fixed width for every bar makes the breaks depend on the number of bars. The
            // tests that need several pages or lines assert that they got them.
            for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
                pBar->SetWidth(10668);
        }
        // The score is laid out before the context exists. The context is not synchronised here: a
        // test does that itself or through GoTo.
        score.Reformat(nullptr);
        pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
    }
    CScoreContext& Context() { return *pContext; }
    // The result counts pages through the whole score, not within the part, so it can be compared
    // with GetPageIndex directly.
    int LastPageOf(int nPart) { return score.GetPart(nPart)->GetPages().back()->GetScorePageIndex(); }
    int FirstPageOf(int nPart) { return score.GetPart(nPart)->GetPages().front()->GetScorePageIndex(); }
    // Moves to the page and line and synchronises.
    void GoTo(int nPage, int nLine)
    {
        // The setters only store the numbers, and the synchronisation turns them into a page and a
        // line. A failed ASSERT leaves only this helper, not the test that called it.
        Context().SetPageIndex(nPage);
        Context().SetLineIndex(nLine);
        ASSERT_TRUE(Context().ForceSync());
    }

    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, nullptr };
    CFakeScoreView view;
    // Declared after the score, the transaction and the view whose addresses it is given, so it is
    // destroyed before them.
    std::unique_ptr<CScoreContext> pContext;
    unsigned m_nSavedMode = 0;
};

TEST_F(ScoreContextTest, AnEmptyScoreGivesEmptyAnswersAndAStaleStamp)
{
    pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
    EXPECT_FALSE(Context().SyncWithScore());
    // A stamp of 0 marks a context that is out of step with its score. With no page to stand on,
    // synchronising fails and leaves it there.
    EXPECT_EQ(Context().GetStamp(), 0u);
    EXPECT_EQ(Context().GetCurrentPage(), nullptr);
    EXPECT_EQ(Context().GetPageName(), CString("?"));
    EXPECT_EQ(Context().GetPageSize(), CPoint(0, 0));
    EXPECT_EQ(Context().GetPageCount(), 0);
    EXPECT_EQ(Context().GetPageOrigin(true), CPoint(0, 0));
    EXPECT_FALSE(Context().CanGoNextPage());
    EXPECT_FALSE(Context().CanGoPrevLine());
    EXPECT_FALSE(Context().CanRemoveStaff());
    CScoreContext::VoiceTable table;
    // The 7 proves that the table is cleared even though there is no line to read.
    table[0][0] = 7;
    Context().GetLineVoiceTable(table);
    EXPECT_EQ(table[0][0], 0);
    Context().GoToNextLine();
    Context().GoToNextPart();
    EXPECT_TRUE(view.scrolls.empty());
    EXPECT_EQ(Context().GetStamp(), 0u);
    EXPECT_EQ(Context().GetVoice(), 2);
    // At first there is a selection object with nothing in it, unlike after ClearSelection(true),
    // which leaves null.
    ASSERT_NE(Context().GetSelection(), nullptr);
    EXPECT_TRUE(Context().GetSelection()->IsEmpty());

    // The change counter never wraps to 0.
    score.SetChangeCounter(0xFFFFFFFF);
    score.BumpChangeCounter();
    // The counter steps from 0xFFFFFFFF to 1. A counter of 0 would equal the stamp of a stale
    // context and make it look up to date.
    EXPECT_EQ(score.GetChangeCounter(), 1u);
}

// One run takes the indexes through clamping, a deleted part and steps past the end. The steps
// depend on each other: the deletion starts from the last page, which belongs to the part that
// goes.
TEST_F(ScoreContextTest, SynchronisationClampsTheIndexesAndFollowsTheLayout)
{
    MakeParts(2);
    ASSERT_GE(score.GetPart(0)->GetPages().size(), 2u);
    // All three indexes are far too large and must land on the last page, its last line and the
    // second of the two staves, index 1.
    Context().SetPageIndex(1000);
    Context().SetLineIndex(1000);
    Context().SetStaffIndex(1000);
    ASSERT_TRUE(Context().SyncWithScore());
    EXPECT_EQ(Context().GetPageIndex(), score.GetPageCount() - 1);
    CZAVPage* pLast = score.GetPage(score.GetPageCount() - 1);
    EXPECT_EQ(Context().GetCurrentPage(), pLast);
    EXPECT_EQ(Context().GetCurrentPart(), score.GetPart(1));
    EXPECT_EQ(Context().GetLineIndex(), pLast->GetLineCount() - 1);
    EXPECT_EQ(Context().GetStaffIndex(), 1);
    EXPECT_EQ(Context().GetCurrentStaff(), Context().GetCurrentLine()->GetStaff(1));
    EXPECT_EQ(Context().GetStamp(), score.GetChangeCounter());
    EXPECT_TRUE(Context().IsLastPage());
    // The painter knows the staves' typical spacing, which sizes the fonts of bar numbers,
    // tempo words, dynamics and expressions.
    const int nSpacing = Context().GetPainter().GetTypicalSpacing();
    EXPECT_GT(nSpacing, 0);
    EXPECT_LT(nSpacing, 1000);

    // The last part goes: the index moves to the new last page of the score.
    ASSERT_TRUE(score.DeletePart(score.GetPart(1), transaction));
    // The deletion moves the score's counter on but leaves the context's stamp, so the context is
    // out of step at this point.
    EXPECT_NE(Context().GetStamp(), score.GetChangeCounter());
    // This query synchronises by itself, which is why the plain GetPageIndex after it already
    // gives the new last page.
    EXPECT_EQ(Context().GetPageNumber(), int(score.GetPart(0)->GetPages().size()) - 1);
    EXPECT_EQ(Context().GetPageIndex(), LastPageOf(0));
    EXPECT_EQ(Context().GetCurrentPart(), score.GetPart(0));

    // Past the end the index stays until the next synchronisation clamps it back.
    Context().NextPageIndex();
    EXPECT_EQ(Context().GetPageIndex(), LastPageOf(0) + 1);
    // Stepping the index makes the stamp 0, so EnsureSynced has work to do although the score
    // itself did not change.
    EXPECT_EQ(Context().GetStamp(), 0u);
    EXPECT_TRUE(Context().EnsureSynced());
    EXPECT_EQ(Context().GetPageIndex(), LastPageOf(0));
    Context().PrevPageIndex();
    EXPECT_EQ(Context().GetPageIndex(), LastPageOf(0) - 1);
}

TEST_F(ScoreContextTest, ALayoutTasksWorkerCannotSynchroniseTheContext)
{
    MakeParts(1);
    ASSERT_TRUE(Context().SyncWithScore());
    const CZAVPage* pPage = Context().GetCurrentPage();
    // Makes the context stale, so a successful synchronisation would have moved the stamp.
    // Otherwise a refusal could not be told from having nothing to do.
    score.BumpChangeCounter();
    Context().SetPageIndex(1000);
    // Starts as true so that the false below must come from the worker, and join() ensures that it
    // is written before it is read.
    bool bSynced = true;
    std::thread worker([&] { bSynced = Context().SyncWithScore(); });
    worker.join();
    EXPECT_FALSE(bSynced);
    // Refused without a change: the index stays unclamped and the stamp stale.
    EXPECT_EQ(Context().GetPageIndex(), 1000);
    EXPECT_NE(Context().GetStamp(), score.GetChangeCounter());
    EXPECT_EQ(Context().GetCurrentPage(), pPage);
}

TEST_F(ScoreContextTest, SteppingThroughLinesPagesAndParts)
{
    MakeParts(3);
    for (int p = 0; p < 3; ++p)
        ASSERT_GE(score.GetPart(p)->GetPages().size(), 2u);
    const int nLastPage = score.GetPageCount() - 1;
    const CZAVPage* pLastPage = score.GetPage(nLastPage);
    // The very last line of the score, from which neither a line nor a page nor a part follows.
    GoTo(nLastPage, pLastPage->GetLineCount() - 1);
    EXPECT_FALSE(Context().CanGoNextLine());
    EXPECT_FALSE(Context().CanGoNextPage());
    EXPECT_FALSE(Context().CanGoNextPart());
    Context().GoToNextLine();
    Context().GoToNextPage();
    Context().GoToNextPart();
    EXPECT_TRUE(view.scrolls.empty()) << "nothing to step to, nothing scrolls";
    EXPECT_EQ(Context().GetPageIndex(), nLastPage);

    // Back over the first line of the last part's first page into the previous part's last line.
    GoTo(FirstPageOf(2), 0);
    ASSERT_TRUE(Context().CanGoPrevLine());
    Context().GoToPrevLine();
    EXPECT_EQ(Context().GetPageIndex(), LastPageOf(1));
    EXPECT_EQ(Context().GetCurrentPart(), score.GetPart(1));
    EXPECT_EQ(Context().GetLineIndex(), score.GetPage(LastPageOf(1))->GetLineCount() - 1);
    ASSERT_EQ(view.scrolls.size(), 1u);
    // The target is the top left corner of the first staff in the new line, taken from the painter
    // after the move.
    EXPECT_EQ(view.scrolls.back(),
        Context().GetPainter().GetStaffTopLeft(Context().GetCurrentLine()->GetFirstStaff()));

    // Parts: next lands on the first page, previous on the last page.
    GoTo(LastPageOf(0) - 1 > FirstPageOf(0) ? FirstPageOf(0) + 1 : FirstPageOf(0), 1);
    Context().GoToNextPart();
    EXPECT_EQ(Context().GetPageIndex(), FirstPageOf(1));
    EXPECT_EQ(Context().GetLineIndex(), 0);
    Context().GoToPrevPart();
    EXPECT_EQ(Context().GetPageIndex(), LastPageOf(0));

    // Lines within a page, pages within a part.
    GoTo(FirstPageOf(0), 0);
    EXPECT_FALSE(Context().CanGoPrevLine());
    // At the first line of the score the three backward steps do nothing, the counterpart of the
    // forward ones at its end.
    Context().GoToPrevLine();
    Context().GoToPrevPage();
    Context().GoToPrevPart();
    EXPECT_EQ(Context().GetPageIndex(), 0);
    Context().GoToNextLine();
    EXPECT_EQ(Context().GetLineIndex(), 1);
    Context().GoToNextPage();
    EXPECT_EQ(Context().GetPageIndex(), 1);
    EXPECT_EQ(Context().GetLineIndex(), 0);
    Context().GoToPrevPage();
    EXPECT_EQ(Context().GetPageIndex(), 0);

    // Go to a page, a part, a bar; an unknown bar changes nothing.
    Context().GoTo(CScoreContext::GOTO_PART, 3);
    // Parts and pages are given here as a user counts them, from 1: part 3 has index 2, and page 2
    // has page index 1.
    EXPECT_EQ(Context().GetPageIndex(), FirstPageOf(2));
    Context().GoTo(CScoreContext::GOTO_PAGE, 2);
    EXPECT_EQ(Context().GetPageIndex(), 1);
    const CZAVSystem* pLine = score.GetPage(1)->GetLine(1);
    const int nBar = pLine->GetFirstBar()->GetBarIndex();
    // Leaves the page that holds the wanted bar first, so the jump to the bar has to find both the
    // page and the line. The bar's index is passed on unchanged.
    Context().GoTo(CScoreContext::GOTO_PAGE, 1);
    Context().GoTo(CScoreContext::GOTO_BAR, nBar);
    EXPECT_EQ(Context().GetCurrentLine(), pLine);
    Context().GoTo(CScoreContext::GOTO_BAR, 100000);
    EXPECT_EQ(Context().GetCurrentLine(), pLine);
}

TEST_F(ScoreContextTest, DeletingTheFirstOfThreePartsMakesTheNewFirstPartCurrent)
{
    MakeParts(3);
    // Kept as a pointer to show that the same part object moves to index 0.
    CPart* pSecond = score.GetPart(1);
    GoTo(FirstPageOf(0), 1);
    Context().DeletePart();
    ASSERT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.GetPart(0), pSecond);
    EXPECT_EQ(Context().GetCurrentPart(), pSecond);
    EXPECT_EQ(Context().GetPageIndex(), 0);
    EXPECT_EQ(Context().GetLineIndex(), 0);
    // The deletion is a single step on the undo stack.
    EXPECT_EQ(stack.GetUndoCount(), 1);
    // Down to one part, deleting does nothing.
    Context().DeletePart();
    // The first of these calls takes the score from two parts to one. The second one finds a
    // single part and leaves it.
    Context().DeletePart();
    EXPECT_EQ(score.GetPartCount(), 1);
    EXPECT_FALSE(Context().HasSeveralParts());
}

// A score of four main staves has room for another one in a line only where one of the four is
// hidden. Each case hides at most one staff and asks from a neighbouring position.
TEST_F(ScoreContextTest, AFifthStaffGoesOnlyWhereAHiddenMainStaffIsMissingFromTheLine)
{
    struct Case
    {
        const char* what;
        int nHidden; // the staff whose measures are hidden, -1 none
        // Counts only the staves present in the line. With the first staff hidden, index 0 is the
        // second main staff and the gap lies above it. With the third one hidden, index 1 is still
        // the second staff and the gap lies below.
        int nCurrent; // the laid-out staff made current
        bool bAbove;
        bool bBelow;
    };
    const Case cases[] = {
        { "all four shown", -1, 1, false, false },
        { "the first one hidden, below it", 0, 0, true, false },
        { "the third one hidden, above it", 2, 1, false, true },
        { "the last one current", -1, 3, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a score of its own, so measures hidden in one do not carry over to the
        // next.
        CScore four;
        four.SetOwner(&document);
        CPart* pPart = test::AddFixturePart(four, 4, 4);
        for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
            pBar->SetWidth(10668);
        // The staff is hidden in every one of the four bars, so no bar keeps it in the line.
        if (c.nHidden >= 0)
            for (int b = 0; b < 4; ++b)
                pPart->GetSystemManager()->GetStaff(c.nHidden)->GetMeasure(b)->SetVisible(false);
        four.Reformat(nullptr);
        // Shares the view and the transaction with the fixture, but has its own score and its own
        // indexes.
        CScoreContext context(&four, &transaction, &view);
        context.SetPageIndex(0);
        context.SetLineIndex(0);
        context.SetStaffIndex(c.nCurrent);
        ASSERT_TRUE(context.ForceSync());
        EXPECT_EQ(context.CanInsertStaffAbove(), c.bAbove);
        EXPECT_EQ(context.CanInsertStaffBelow(), c.bBelow);
        EXPECT_FALSE(context.CanGoPrevPage()) << "the first page of the first part";
        EXPECT_FALSE(context.CanGoPrevPart());
    }
}

TEST_F(ScoreContextTest, QueriesAndVoiceTables)
{
    MakeParts(1);
    GoTo(0, 0);
    int nWidth = 0, nHeight = 0;
    score.GetPart(0)->GetPages().front()->GetSize(nWidth, nHeight);
    EXPECT_EQ(Context().GetPageSize(), CPoint(nWidth, nHeight));
    EXPECT_NE(Context().GetPageName(), CString("?"));
    EXPECT_TRUE(Context().CanRemoveStaff());
    EXPECT_FALSE(Context().IsOssiaStaff());
    EXPECT_TRUE(Context().CanInsertStaffAbove()) << "fewer than four main staves";
    EXPECT_TRUE(Context().HasStaffGroup(32951));
    EXPECT_FALSE(Context().HasStaffGroup(32999));
    Context().SetZoom(50);
    int nExtentWidth = 0, nExtentHeight = 0;
    Context().GetViewExtent(nExtentWidth, nExtentHeight);
    // The extent is scaled by the zoom, so 50 percent gives half of the painter's right edge.
    EXPECT_EQ(nExtentWidth, Context().GetPainter().GetExtentRight() / 2);
    // The argument decides whether the origin is scaled: at 50 percent the scaled x is half of the
    // unscaled one.
    EXPECT_EQ(Context().GetPageOrigin(true).x, Context().GetPageOrigin(false).x / 2);

    CScoreContext::VoiceTable table;
    // The rows start at 9, so a row that the query failed to clear would be seen.
    for (auto& row : table)
        row.fill(9);
    Context().GetPartVoiceTable(table);
    // The part has two staves, which fill rows 0 and 1, and the rows from 2 on must be 0.
    for (int s = 2; s < CScoreContext::VOICE_TABLE_ROWS; ++s)
        EXPECT_EQ(table[std::size_t(s)], (std::array<int, 4> { 0, 0, 0, 0 })) << s;
    CScoreContext::VoiceTable line;
    Context().GetLineVoiceTable(line);
    // The first line shows both staves of the part, so the two tables agree in their first two
    // rows.
    EXPECT_EQ(line[0], table[0]);
    EXPECT_EQ(line[1], table[1]);
}

// Follows one highlighted record through staff changes, a tool that holds the highlight, a plain
// synchronisation and a new layout. The probe's counters show whether the old mark was really
// taken off or merely forgotten.
TEST_F(ScoreContextTest, HitTestingHighlightsAndSynchronisationDropsTheHighlight)
{
    MakeParts(1);
    GoTo(0, 0);
    CZAVSystem* pLine = Context().GetCurrentLine();
    CZAVStaff* pLower = pLine->GetStaff(1);
    CHighlightProbeChunk probe(0x4242);
    CDrawnObjectPool& pool = *pLower->GetDrawnObjectPool();
    // A drawn object lives in the staff's pool and is known by its index. It is allocated, filled
    // and only then added to the staff, where the hit test can find it.
    const int nIndex = pool.Allocate();
    CDrawnObject* pObject = pool.Get(nIndex);
    // The object covers x from 100 to 400, counted from the staff's left edge: the pointer at 200
    // hits it and the one at 2000 misses it.
    pObject->Set(&probe, 100, 0x8800300, 400, 0x8800500, 0);
    pLower->AddDrawnObject(nIndex);

    CScorePainter& painter = Context().GetPainter();
    // StaffPositionToY works from the staff the painter holds, so that staff must be set before
    // each conversion.
    painter.SetStaff(pLower);
    const int yOn = painter.StaffPositionToY(0x88004);
    // The height comes from the view point and the horizontal place from the logical one. The
    // other two coordinates stay 0, and the hit still lands.
    const TScorePointer onObject { CPoint(0, yOn), CPoint(pLower->GetLeft() + 200, 0) };
    EXPECT_TRUE(Context().HitTest(onObject, false, 0)) << "the lower staff becomes current";
    EXPECT_EQ(Context().GetCurrentStaff(), pLower);
    EXPECT_EQ(Context().GetStaffIndex(), 1);
    EXPECT_EQ(Context().GetHighlightedObject(), pObject);
    EXPECT_EQ(probe.nHighlights, 1);

    // Moving to the other staff unhighlights first.
    painter.SetStaff(pLine->GetStaff(0));
    const TScorePointer onUpper { CPoint(0, painter.StaffPositionToY(0x88004)),
        CPoint(pLower->GetLeft() + 200, 0) };
    // The result reports the change of staff, not a hit: it is true here although nothing is
    // highlighted on the upper staff.
    EXPECT_TRUE(Context().HitTest(onUpper, false, 0));
    EXPECT_EQ(probe.nUnhighlights, 1);
    EXPECT_EQ(Context().GetHighlightedObject(), nullptr);

    // With the cluster tool active in insert mode the highlight stays when the pointer leaves.
    Context().HitTest(onObject, false, 0);
    CPaletteManager::GetInstance().SelectTool(16409);
    const TScorePointer beside { CPoint(0, yOn), CPoint(pLower->GetLeft() + 2000, 0) };
    // False, because the pointer leaves the object but stays on the same staff.
    EXPECT_FALSE(Context().HitTest(beside, false, 0));
    EXPECT_EQ(Context().GetHighlightedObject(), pObject);
    CPaletteManager::GetInstance().ClearToolSelection(true);
    // The same pointer position now drops the highlight, as no tool holds it any longer.
    Context().HitTest(beside, false, 0);
    EXPECT_EQ(Context().GetHighlightedObject(), nullptr);
    // The steps below are counted from here, since the earlier ones have raised the counter
    // already.
    const int nUnhighlights = probe.nUnhighlights;

    // A synchronisation always drops the highlight, redrawing a record that is still its own.
    Context().HitTest(onObject, false, 0);
    ASSERT_EQ(Context().GetHighlightedObject(), pObject);
    ASSERT_TRUE(Context().ForceSync());
    EXPECT_EQ(Context().GetHighlightedObject(), nullptr);
    // Exactly one more: the record is still valid after a plain synchronisation, so the chunk is
    // told that its highlight ends.
    EXPECT_EQ(probe.nUnhighlights, nUnhighlights + 1);

    // After a re-layout the record went back to the pool: dropped without drawing.
    Context().HitTest(onObject, false, 0);
    ASSERT_EQ(Context().GetHighlightedObject(), pObject);
    score.Reformat(nullptr);
    EXPECT_TRUE(Context().EnsureSynced());
    EXPECT_EQ(Context().GetHighlightedObject(), nullptr);
    // The count has not moved. The chunk behind the old record was not called, and the context
    // simply let go of its pointer.
    EXPECT_EQ(probe.nUnhighlights, nUnhighlights + 1);

    // The page-image pane never hit-tests.
    view.bPageImages = true;
    // The same pointer gave true earlier, when it moved from the lower staff to the upper one, so
    // false shows that the page-image pane stops the test before any staff is looked for.
    EXPECT_FALSE(Context().HitTest(onUpper, true, 0));
}

// The context has to find the place from the chunk alone: it starts on the first page and must
// arrive at the staff that draws the chunk.
TEST_F(ScoreContextTest, PlaybackHighlightsTheSoundingChunkAndScrollsToItsLine)
{
    MakeParts(1);
    GoTo(0, 0);
    // The chunk sounds on the third line of the second page.
    CZAVPage* pPage = score.GetPart(0)->GetPages().at(1).get();
    ASSERT_GE(pPage->GetLineCount(), 3);
    CZAVStaff* pStaff = pPage->GetLine(2)->GetStaff(1);
    CHighlightProbeChunk probe(0x4343);
    CDrawnObjectPool& pool = *pStaff->GetDrawnObjectPool();
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(&probe, 100, 0x8800300, 400, 0x8800500, 0);
    // Until the record is in the staff, no staff shows the chunk and playback has no line to go
    // to.
    pStaff->AddDrawnObject(nIndex);

    Context().ShowPlayHighlight(&probe, true);
    EXPECT_TRUE(probe.IsHighlighted());
    EXPECT_EQ(Context().GetPageIndex(), 1);
    EXPECT_EQ(Context().GetCurrentStaff(), pStaff);
    // One request to scroll is enough, although page, line and staff all change.
    EXPECT_EQ(view.scrolls.size(), 1u);
    Context().ShowPlayHighlight(&probe, false);
    EXPECT_FALSE(probe.IsHighlighted());
    EXPECT_EQ(view.scrolls.size(), 1u) << "switching off does not scroll";
    // A null chunk must be accepted, and getting through the call is the whole check.
    Context().ShowPlayHighlight(nullptr, true);
}

// Releasing the selection takes every highlight off the part with it, or the marks stay drawn.
// Showing a measure's selection hides the note-entry cursor and sets or clears the mark.
TEST_F(ScoreContextTest, AMeasuresSelectionMarkHidesTheEntryCursor)
{
    MakeParts(1, 4);
    GoTo(0, 0);
    CMeasure* pMeasure = score.GetPart(0)->GetSystemManager()->GetSystem(1)->GetMeasure(0);
    ASSERT_NE(pMeasure, nullptr);
    CNoteEntryCursor& cursor = Context().GetNoteCursor();
    for (const bool bSelected : { true, false }) {
        // Shown again in each pass, as the pass before has hidden it.
        cursor.SetShown(true);
        Context().DrawMeasureSelection(pMeasure, bSelected);
        EXPECT_EQ(pMeasure->IsSelectionShown(), bSelected);
        EXPECT_FALSE(cursor.IsShown());
    }
    cursor.SetShown(true);
    // Even without a measure to mark, the call hides the cursor.
    Context().DrawMeasureSelection(nullptr, true);
    EXPECT_FALSE(cursor.IsShown());
}

// Releasing the selection has to reach marks on four kinds of objects, among them a barline, a
// jump hung on it and a spanner, which are not measures.
TEST_F(ScoreContextTest, ClearingTheSelectionClearsThePartsHighlights)
{
    test::CTestSpannerKind spannerKind;
    MakeParts(1, 4);
    GoTo(0, 0);
    CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    CBarlineChunk* pEnd = manager.GetLastSystem()->GetEndBarline();
    ASSERT_NE(pEnd, nullptr);
    auto* pJump = new CJumpChunk(test::FixtureNewId(score), 3);
    pEnd->AddJump(pJump);
    // A transaction made with the document's id counter and without the undo stack, just for
    // setting up the spanner.
    CEditTransaction direct { &document, &document.GetObjectIdCounter() };
    CScoreObject* pSpanner = test::AddTestSpanner(manager.GetStaff(0), direct,
        manager.GetSystem(0)->GetMeasure(0), 0, manager.GetSystem(1)->GetMeasure(0), 0);
    ASSERT_NE(pSpanner, nullptr);
    CScoreObject* pTime = manager.GetFirstSystem()->GetTimeSignature();
    ASSERT_NE(pTime, nullptr);

    const std::pair<const char*, CScoreObject*> marks[] = { { "end barline", pEnd }, { "jump", pJump },
        { "time signature", pTime }, { "spanner", pSpanner } };
    // The marks are set on the objects directly and not through a selection, so clearing has to
    // search the part and cannot rely on a list of what was selected.
    for (const auto& mark : marks)
        mark.second->Highlight();
    // -1 sets no limit, here for both ends of the bar range and for the staff.
    Context().SelectAll(-1, -1, -1);
    Context().ClearSelection(true);
    EXPECT_EQ(Context().GetSelection(), nullptr);
    for (const auto& mark : marks)
        EXPECT_FALSE(mark.second->IsHighlighted()) << mark.first;
}

TEST_F(ScoreContextTest, SelectingThePartsBarsKeepsToTheCurrentStaffAndClearsEveryPartsHighlights)
{
    MakeParts(2, 4);
    GoTo(0, 0);
    // The second staff is chosen because a selection that ignored the current staff and took the
    // first one would then be noticed.
    Context().SetStaffIndex(1);
    ASSERT_TRUE(Context().ForceSync());
    const CStaff* pStaff = Context().GetCurrentStaff()->GetStaff();
    CSystemManager& other = *score.GetPart(1)->GetSystemManager();
    CScoreObject* pOtherTime = other.GetFirstSystem()->GetTimeSignature();
    ASSERT_NE(pOtherTime, nullptr);
    // The mark lies in the part that is not shown. Selecting in the current part must still remove
    // it.
    pOtherTime->Highlight();

    // Both ends are included: bars 1 and 2 on one staff give two measures.
    Context().SelectPart(1, 2);
    EXPECT_FALSE(pOtherTime->IsHighlighted()) << "another part's highlight";
    ASSERT_NE(Context().GetSelection(), nullptr);
    const std::vector<CMeasure*>& measures = Context().GetSelection()->GetMeasures();
    ASSERT_EQ(measures.size(), 2u);
    for (const CMeasure* pMeasure : measures) {
        EXPECT_EQ(pMeasure->GetStaff(), pStaff);
        EXPECT_GE(pMeasure->GetSystem()->GetIndex(), 1);
        EXPECT_LE(pMeasure->GetSystem()->GetIndex(), 2);
    }
    // Select All takes every staff.
    Context().SelectAll(1, 2, -1);
    ASSERT_NE(Context().GetSelection(), nullptr);
    // Two bars on two staves make four measures.
    EXPECT_EQ(Context().GetSelection()->GetMeasures().size(), 4u);
}

TEST_F(ScoreContextTest, TheMeasureDialogSplitsTheLineAtAnInnerBarline)
{
    MakeParts(1, 12);
    GoTo(0, 0);
    // The barline after the line's first bar, drawn where the staff is hit.
    CZAVSystem* pLine = Context().GetCurrentLine();
    // The line needs a second bar, or the barline after the first would be its end and there would
    // be nothing to split.
    ASSERT_GE(pLine->GetBarCount(), 2);
    CZAVStaff* pStaff = pLine->GetStaff(0);
    CBarlineChunk* pEnd = pLine->GetFirstBar()->GetEndBarline();
    ASSERT_NE(pEnd, nullptr);
    CDrawnObjectPool& pool = *pStaff->GetDrawnObjectPool();
    const int nIndex = pool.Allocate();
    CDrawnObject* pBarline = pool.Get(nIndex);
    // Covers x from 5000 to 5100, so the pointer below hits its middle at 5050.
    pBarline->Set(pEnd, 5000, 0x8800300, 5100, 0x8800500, 5000);
    pStaff->AddDrawnObject(nIndex);
    // Serialised as a whole so that the comparison after Undo notices any difference that is left
    // in the saved score, not only in the line breaks.
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    SetPaletteModeBits(PALETTE_MODE_PROPERTIES);
    CScorePainter& painter = Context().GetPainter();
    painter.SetStaff(pStaff);
    const TScorePointer onBarline { CPoint(0, painter.StaffPositionToY(0x88004)),
        CPoint(pStaff->GetLeft() + 5050, 0) };
    // Confirmed without and with "Split Systems": only the split changes the line layout.
    std::vector<std::vector<BYTE>> applied;
    for (const bool bSplit : { false, true }) {
        Context().HitTest(onBarline, false, 0);
        ASSERT_NE(Context().GetHighlightedObject(), nullptr);
        ASSERT_EQ(Context().GetHighlightedObject()->GetChunk()->GetTag(), MakeZAVTag("brln"));
        bool bOffered = false;
        // The closer must exist before the dialog opens, because EditBarlineProperties does not
        // return until the dialog has been closed.
        test::ModalCloser closer([&](QWidget* modal) {
            auto* pSplit = modal->findChild<QCheckBox*>("splitCheckBox");
            // Read before the box is changed: the option has to be offered at this inner barline
            // in both passes.
            bOffered = pSplit->isEnabled();
            pSplit->setChecked(bSplit);
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_TRUE(Context().EditBarlineProperties());
        EXPECT_TRUE(bOffered);
        // Saved before Undo takes the change back, so the two passes can be compared at the end.
        applied.push_back(test::SaveScoreBytes(score));
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(test::SaveScoreBytes(score), before);
        ASSERT_TRUE(Context().ForceSync());
        // After Undo and the synchronisation the staff is fetched again instead of using the old
        // pointer, and the test's barline record is put into its pool once more.
        pStaff = Context().GetCurrentLine()->GetStaff(0);
        CDrawnObjectPool& again = *pStaff->GetDrawnObjectPool();
        const int nAgain = again.Allocate();
        again.Get(nAgain)->Set(pEnd, 5000, 0x8800300, 5100, 0x8800500, 5000);
        pStaff->AddDrawnObject(nAgain);
        // The painter must not keep the earlier staff. The pointer position is used again as it
        // was, so the second pass relies on the staff lying in the same place.
        painter.SetStaff(pStaff);
    }
    // Were the box ignored, both passes would save the same bytes.
    EXPECT_NE(applied[0], applied[1]);
}

// One run over the state that controller editing shares with the palette. UpdateControllerEditing
// is what puts a change into force, so the checks follow that call and not the setters alone.
TEST_F(ScoreContextTest, ActiveStavesRubberBandAndControllerModes)
{
    MakeParts(1);
    GoTo(0, 0);
    CZAVStaff* pOther = Context().GetCurrentLine()->GetStaff(1);
    // Without "Show active staff" every staff is active, except while a controller is edited.
    EXPECT_TRUE(Context().IsStaffActive(pOther));
    Context().SetVelocityControllers();
    Context().UpdateControllerEditing();
    EXPECT_FALSE(Context().IsVelocityEditing()) << "invisible controllers edit nothing";
    EXPECT_TRUE(Context().IsStaffActive(pOther));
    CPaletteManager& palette = CPaletteManager::GetInstance();
    // A tool and the insert mode are set so that their loss when editing starts, and their return
    // when it ends, can be seen.
    palette.SelectTool(16404);
    palette.SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_INSERT);
    Context().SetControllerView(CScoreContext::CONTROLLERS_FILLED);
    Context().UpdateControllerEditing();
    EXPECT_TRUE(Context().IsVelocityEditing());
    EXPECT_FALSE(Context().IsStaffActive(pOther));
    EXPECT_EQ(palette.GetSelectedTool(), 0);
    EXPECT_EQ(palette.GetMode() & PALETTE_MODE_MASK, 0u);
    // The palette is emptied during editing, but the tool is first put at the front of the
    // history, which is where it comes back from.
    EXPECT_EQ(palette.GetHistory().Front().nTool, 16404);
    Context().SetControllerView(CScoreContext::CONTROLLERS_LINE);
    EXPECT_TRUE(Context().IsLineView());
    Context().SetControllerView(CScoreContext::CONTROLLERS_INVISIBLE);
    Context().UpdateControllerEditing();
    EXPECT_FALSE(Context().IsControllerEditing());
    EXPECT_EQ(palette.GetSelectedTool(), 16404) << "the history's front comes back";
    EXPECT_EQ(view.nToolRefreshes, 3);
    Context().SetTempoControllers();
    EXPECT_TRUE(Context().IsTempoControllers());
    // Choosing the tempo controllers leaves the view setting alone, so they remain invisible.
    EXPECT_EQ(Context().GetControllerView(), CScoreContext::CONTROLLERS_INVISIBLE);
    view.bPrinting = true;
    Context().SetControllerView(CScoreContext::CONTROLLERS_FILLED);
    Context().UpdateControllerEditing();
    EXPECT_TRUE(Context().IsStaffActive(pOther)) << "printing draws every staff active";

    // The rubber band's free corner stays 1 pixel inside the left and top edges, 2 inside the
    // right and bottom ones.
    Context().SetZoom(200);
    Context().BeginRubberBand({ CPoint(50, 50), CPoint(25, 25) });
    // With this window the limits are 10 + 1 = 11 and 20 + 1 = 21 at the left and top, and 310 - 2
    // = 308 and 220 - 2 = 218 at the right and bottom.
    const CRect window(10, 20, 310, 220);
    const struct
    {
        CPoint in;
        CPoint out;
    } cases[] = {
        { CPoint(-40, -40), CPoint(11, 21) },
        { CPoint(900, 900), CPoint(308, 218) },
        { CPoint(100, 120), CPoint(100, 120) },
    };
    for (const auto& c : cases) {
        TScorePointer pointer;
        Context().DragRubberBand(c.in, pointer, window);
        EXPECT_EQ(pointer.view, c.out);
        // The logical point is worked out from the limited corner, not from the raw one. At 200
        // percent it is half of it in whole numbers: (11, 21) gives (5, 10).
        EXPECT_EQ(pointer.logical, CPoint(c.out.x / 2, c.out.y / 2));
        EXPECT_EQ(Context().GetRubberBand()->GetEnd().m_device, c.out);
    }
    EXPECT_EQ(view.nOverlayRefreshes, 3) << "every move of the corner shows the band again";
    // Clearing the selection takes the rubber band away as well.
    Context().ClearSelection(true);
    EXPECT_EQ(Context().GetRubberBand(), nullptr);
    EXPECT_EQ(Context().GetSelection(), nullptr);

    // Palette modes as the layout drawing asks them.
    palette.SetModeFlags(0xFFFFFFFF, PALETTE_MODE_HIDDEN_SYMBOLS | PALETTE_MODE_NUDGE);
    EXPECT_TRUE(Context().IsHiddenSymbolsMode());
    EXPECT_TRUE(Context().IsNudgeMode());
    EXPECT_FALSE(Context().IsPropertiesMode());
}

// The band is drawn where it lies in the window, cut at the window's edges, and only while shown.
TEST_F(ScoreContextTest, TheRubberBandIsDrawnInsideTheWindowWhileShown)
{
    MakeParts(1);
    GoTo(0, 0);
    const CPoint scroll(100, 40);
    const CRect window(0, 0, 200, 150);
    // Every call paints on a new white image, so a coloured pixel comes from that one drawing.
    auto draw = [&]() {
        QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        CLentPainterDC dc(&painter);
        Context().DrawRubberBand(&dc, window, scroll);
        // The painter has to be finished before the image it paints on is returned.
        painter.end();
        return image;
    };
    auto marked = [](const QImage& image, int x, int y) { return image.pixel(x, y) != qRgb(255, 255, 255); };

    EXPECT_FALSE(marked(draw(), 50, 50)) << "no band, nothing drawn";
    // From (130, 60) to (450, 90) in view pixels: (30, 20) to (350, 50) in the window.
    Context().BeginRubberBand({ CPoint(130, 60), CPoint(130, 60) });
    TScorePointer corner;
    // The limits are far wider than the drawn window, so the corner is not held back. The band
    // then runs past the edge and the drawing itself has to cut it.
    Context().DragRubberBand(CPoint(450, 90), corner, CRect(-1000, -1000, 1000, 1000));
    EXPECT_TRUE(Context().IsRubberBandVisible());
    QImage image = draw();
    EXPECT_TRUE(marked(image, 30, 35)) << "the band's left edge";
    EXPECT_TRUE(marked(image, 100, 35)) << "its inside";
    // The band would reach x 350, but the image ends at 200, so 198 must still lie inside it.
    EXPECT_TRUE(marked(image, 198, 35)) << "cut at the window's right edge";
    EXPECT_FALSE(marked(image, 20, 35)) << "left of it";
    EXPECT_FALSE(marked(image, 100, 60)) << "below it";

    Context().SetRubberBandVisible(false);
    EXPECT_FALSE(marked(draw(), 100, 35)) << "hidden";
    // Beginning a band also resets the hidden state left by the call above.
    Context().BeginRubberBand({ CPoint(130, 60), CPoint(130, 60) });
    EXPECT_TRUE(Context().IsRubberBandVisible()) << "a new band is shown";
    Context().ClearSelection(true);
    Context().SetRubberBandVisible(true);
    EXPECT_FALSE(Context().IsRubberBandVisible()) << "without a band nothing is shown";
}

TEST_F(ScoreContextTest, AZoomChangeDropsEveryCachedPageImage)
{
    MakeParts(2);
    // One slot per image of each part's page-image list.
    score.GetPart(0)->GetPageImages().AddImage("first.tif", 0);
    score.GetPart(0)->GetPageImages().AddImage("first.tif", 1);
    score.GetPart(1)->GetPageImages().AddImage("second.tif", 0);
    view.bPageImages = true;
    // Builds one row for each part and one empty slot for each image: two for the first part and
    // one for the second.
    Context().ResetPageImageCache();
    ASSERT_EQ(Context().GetPageImageCache().size(), 2u);
    EXPECT_EQ(Context().GetPageImageCache()[0].size(), 2u);
    EXPECT_EQ(Context().GetPageImageCache()[1].size(), 1u);
    // The second part has only slot 0, so this bitmap is refused. Part index 2 is refused below
    // because there are two parts.
    EXPECT_FALSE(Context().CachePageImage(1, 1, std::make_unique<CBitmap>()));
    EXPECT_TRUE(Context().CachePageImage(0, 0, std::make_unique<CBitmap>()));
    EXPECT_TRUE(Context().CachePageImage(1, 0, std::make_unique<CBitmap>()));
    EXPECT_FALSE(Context().CachePageImage(2, 0, std::make_unique<CBitmap>()));
    // Synchronised first, so that the stamp of 0 afterwards can only come from the zoom change.
    ASSERT_TRUE(Context().EnsureSynced());
    Context().SetZoom(150);
    EXPECT_EQ(Context().GetStamp(), 0u);
    EXPECT_DOUBLE_EQ(Context().GetZoom(), 150);
    // The rows stay and only the bitmaps go, as their size depends on the zoom.
    ASSERT_EQ(Context().GetPageImageCache().size(), 2u);
    for (const auto& part : Context().GetPageImageCache())
        for (const CBitmap* pBitmap : part)
            EXPECT_EQ(pBitmap, nullptr);
    view.bPageImages = false;
    Context().SetZoom(100);
    // While no page images are shown the cache has no rows at all.
    EXPECT_TRUE(Context().GetPageImageCache().empty());
}

// Keeps the texts drawn into rectangles.
class CTextKeepingDC : public CLentPainterDC
{
public:
    using CDC::DrawText;
    using CLentPainterDC::CLentPainterDC;
    // Keeps a text only when its length is given, since a count of -1 leaves the end to the
    // terminating zero. The drawing then goes on as usual.
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) override
    {
        if (lpszString && nCount > 0)
            texts.emplace_back(lpszString, std::size_t(nCount));
        return CLentPainterDC::DrawText(lpszString, nCount, lpRect, nFormat);
    }
    std::vector<std::string> texts;
};

TEST_F(ScoreContextTest, PageImagesAreDrawnAtTheZoomAndAMissingOneSaysSo)
{
    // A 200 dpi page of 400 x 300 pixels, inked in its top left 40 x 40 pixels.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("scan.tif");
    // The height comes first: 300 rows of 400 pixels.
    TImage* pPage = ImgNewBlank(300, 400);
    ASSERT_NE(pPage, nullptr);
    ImgSetDpiX(pPage, 200);
    ImgSetDpiY(pPage, 200);
    // The page has one bit for each pixel, so 5 bytes of 0xFF ink 40 pixels. Row y from the top is
    // stored as row 299 - y.
    for (int y = 0; y < 40; ++y) // rows are stored bottom row first
        std::fill_n(
            ImgGetBits(pPage) + std::size_t(299 - y) * std::size_t(ImgGetStride(pPage)), 5, BYTE(0xFF));
    ASSERT_EQ(ImgSaveImage(path.toUtf8().constData(), pPage, IMG_KIND_TIFF_G4), IMG_OK);
    ImgFree(pPage);

    MakeParts(2, 2);
    // The page number is counted from 0. Set reports a file that it cannot find, yet the entry
    // remains, and its name and page appear in the drawn message.
    ASSERT_TRUE(score.GetPart(0)->GetPageImages().Set(0, CString(path.toUtf8().constData()), 0, "", ""));
    EXPECT_FALSE(score.GetPart(1)->GetPageImages().Set(0, "/nowhere/lost.tif", 2, "", ""));
    view.bPageImages = true;
    ASSERT_TRUE(Context().EnsureSynced());
    Context().SetZoom(2.0); // about 180 % on a screen of 96 dpi
    QImage screen(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    CTextKeepingDC dc(&painter);
    // The area is made huge so that the pages of both parts fall inside it.
    Context().DrawPageImages(&dc, CRect(0, 0, 1 << 20, 1 << 20));
    painter.end();

    const CBitmap* pDrawn = Context().GetPageImageCache()[0][0];
    ASSERT_NE(pDrawn, nullptr) << "the found image was not made into a bitmap";
    // One pixel spans 9144 / 200 page units, shown at the context's zoom.
    const double fPixel = 9144.0 / 200 * Context().GetZoom() / 100;
    const QImage bitmap = pDrawn->GetPixmap()->toImage();
    EXPECT_EQ(bitmap.width(), int(400 * fPixel));
    EXPECT_EQ(bitmap.height(), int(300 * fPixel));
    // Image pixel 10 lies inside the 40 inked ones and pixel 200 far outside. Wide limits leave
    // room for the smoothing that scaling brings.
    EXPECT_LT(qGray(bitmap.pixel(int(10 * fPixel), int(10 * fPixel))), 64) << "ink is dark";
    EXPECT_GT(qGray(bitmap.pixel(int(200 * fPixel), int(200 * fPixel))), 192) << "paper is light";

    // The slot of the missing image stays empty, and texts are drawn in its place.
    EXPECT_EQ(Context().GetPageImageCache()[1][0], nullptr);
    const auto said = std::find_if(dc.texts.begin(), dc.texts.end(),
        [](const std::string& text) { return text.find("Image not found.") != std::string::npos; });
    EXPECT_NE(said, dc.texts.end()) << "the missing image is not named";
    EXPECT_NE(std::find(dc.texts.begin(), dc.texts.end(), " File: /nowhere/lost.tif"), dc.texts.end());
    // Stored as page 2 counted from 0, and shown to the user as page 3.
    EXPECT_NE(std::find(dc.texts.begin(), dc.texts.end(), " page: 3"), dc.texts.end());
}

} // namespace
} // namespace qm
