// Mouse gestures through the score context on a small laid-out piano score: rubber-band selection
// (a click, Control adding, the autoscroll past the window's edge), paste at a click, and the
// release that always closes what the press opened.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/scoreclipboard.h"
#include "editing/undostack.h"
#include "framework/core/globals.h"
#include "framework/widgets/scrview.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/playback/sequencer/scoreplaystate.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/temporubatochunk.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/tests/nullscorecontextview.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <functional>
#include <map>
#include <tuple>

namespace qm {
namespace {

constexpr UINT kGestureControl = 0x8;

// A window 400 pixels wide, taller than the page, that scrolls up to 5000 pixels each way.
class CGestureView : public test::CNullScoreContextView
{
public:
    void SetViewTimer(UINT_PTR nId, UINT nMs) override { timers[nId] = nMs; }
    void KillViewTimer(UINT_PTR nId) override { timers.erase(nId); }
    CRect GetViewClientRect() const override { return CRect(0, 0, 400, 100000); }
    CPoint GetViewScrollPosition() const override { return scroll; }
    CPoint ScrollViewsBy(const CPoint& wish) override
    {
        const CPoint before = scroll;
        scroll.x = std::min(std::max(0, scroll.x + wish.x), 5000);
        scroll.y = std::min(std::max(0, scroll.y + wish.y), 5000);
        return CPoint(scroll.x - before.x, scroll.y - before.y);
    }
    void EndPasteMode() override { ++nPasteEnds; }

    std::map<UINT_PTR, UINT> timers;
    CPoint scroll;
    int nPasteEnds = 0;
};

struct CGestureFixture
{
    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    CEditTransaction direct { &document, &document.GetObjectIdCounter() };
    CGestureView view;
    std::unique_ptr<CScoreContext> pContext;
    CPart* pPart = nullptr;
    CStemChunk* pFirst = nullptr;
    CStemChunk* pSecond = nullptr;

    CGestureFixture()
    {
        score.SetOwner(&document);
        document.SetScore(&score);
        pPart = test::AddFixturePart(score, 2, 4);
        CSystemManager& manager = *pPart->GetSystemManager();
        manager.SetGrandStaffGrouping(nullptr);
        manager.GetStaff(0)->GetMeasure(0)->AddChunk(
            new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_TREBLE));
        manager.GetStaff(1)->GetMeasure(0)->AddChunk(
            new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_BASS));
        for (CSystem* pBar : manager.GetSystems())
            pBar->SetWidth(12000);
        pFirst = AddChord(0, 8000);
        pSecond = AddChord(1, 8000);
        manager.RelinkAllStaves();
        score.RecalcMeasureTimes();
        score.Reformat(nullptr);
        pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
        pContext->SetPageIndex(0);
        pContext->SetLineIndex(0);
        pContext->ForceSync();
    }
    ~CGestureFixture()
    {
        pContext.reset();
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    CStemChunk* AddChord(int nBar, int nPosition)
    {
        CMeasure* pMeasure = pPart->GetSystemManager()->GetStaff(0)->GetMeasure(nBar);
        CVerticalEventChunk* pEvent = CVerticalEventChunk::Insert(&direct, pMeasure, nPosition);
        CStemChunk* pStem = pEvent ? CStemChunk::GetOrInsert(&direct, pEvent, -1, 4) : nullptr;
        if (pStem)
            CNoteChunk::Insert(&direct, pStem, 0x88002);
        return pStem;
    }
    // The view point over the middle of the chunk's drawn object on the first staff.
    CPoint PointOn(CChunk* pChunk)
    {
        CZAVStaff* pStaff = pContext->GetCurrentLine()->GetStaff(0);
        CDrawnObject* pObject = pChunk->FindDrawObject(pStaff);
        if (!pObject) {
            ADD_FAILURE() << "the chunk is not laid out";
            return {};
        }
        const int x = pStaff->GetLeft() + (pObject->GetLeft() + pObject->GetRight()) / 2;
        const int nCode = int(unsigned((pObject->GetTop() + pObject->GetBottom()) / 2) >> 8);
        pContext->GetPainter().SetStaff(pStaff);
        return CPoint(
            pContext->LogicalToView(CPoint(x, 0)).x, pContext->GetPainter().StaffPositionToY(nCode));
    }
    // A point of the first staff's middle line in a bar, at a fraction of its content.
    CPoint PointInBar(int nBar, double dFraction)
    {
        CZAVStaff* pStaff = pContext->GetCurrentLine()->GetStaff(0);
        int x = pStaff->GetLeft();
        for (int b = 0; b < nBar; ++b)
            x += pStaff->GetMeasure(b)->GetWidth();
        CMeasure* pMeasure = pStaff->GetMeasure(nBar);
        x += pMeasure->GetContentStart() + int(pMeasure->GetContentWidth() * dFraction);
        pContext->GetPainter().SetStaff(pStaff);
        return CPoint(
            pContext->LogicalToView(CPoint(x, 0)).x, pContext->GetPainter().StaffPositionToY(0x88004));
    }
    bool Selected(CChunk* pChunk) const
    {
        const CScoreSelection* pSelection = pContext->GetSelection();
        if (!pSelection)
            return false;
        const auto& chunks = pSelection->GetChunks();
        return std::find(chunks.begin(), chunks.end(), pChunk) != chunks.end();
    }
};

class MouseGestureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        m_nSavedMode = GetPaletteModeBits();
        CPaletteManager::SetKeyStateFunction([](int) -> short { return 0; });
        Palette().ClearToolSelection(true);
        Palette().SetMode(PALETTE_MODE_SELECT);
        f = std::make_unique<CGestureFixture>();
    }
    void TearDown() override
    {
        f.reset();
        SetScorePlayingQuery({});
        Palette().ClearToolSelection(true);
        CPaletteManager::SetKeyStateFunction({});
        SetPaletteModeBits(m_nSavedMode);
        QLoggingCategory::setFilterRules(QString());
    }
    static CPaletteManager& Palette() { return CPaletteManager::GetInstance(); }
    CScoreContext& Context() { return *f->pContext; }
    // Lays the first staff out again with its spanners, draws it in Nudge mode and drags the
    // handle of the chunk (picked after the layout) by the distance: one undo step. False when the
    // chunk offers no such handle or the press starts no handle drag.
    bool DragSpannerHandle(const std::function<CChunk*()>& pick, int nHandle, const CPoint& distance)
    {
        f->pPart->GetSystemManager()->GetStaff(0)->UpdateLongChunks();
        f->score.Reformat(nullptr);
        Context().ForceSync();
        Palette().SetMode(PALETTE_MODE_NUDGE);
        Context().CopySelectionImage(CRect(0, 0, 4000, 4000));
        CZAVStaff* pLaidOut = Context().GetCurrentLine()->GetStaff(0);
        CChunk* pChunk = pick();
        CChunkAnchor* pHandle = nullptr;
        for (int nIndex : pLaidOut->GetAnchors())
            if (CChunkAnchor* pCandidate = pLaidOut->GetAnchorPool()->Get(nIndex);
                pCandidate && pCandidate->GetChunk() == pChunk && pCandidate->GetHandleId() == nHandle)
                pHandle = pCandidate;
        if (!pHandle)
            return false;
        const CPoint handle(pHandle->GetDeviceX(), pHandle->GetDeviceY());
        const int nSteps = f->stack.GetUndoCount();
        Context().OnLButtonDown(handle, MK_LBUTTON);
        if (Context().GetDragState() != CScoreContext::DRAG_ANCHOR)
            return false;
        Context().OnMouseMove(handle + distance, MK_LBUTTON);
        Context().OnLButtonUp(handle + distance);
        return f->stack.GetUndoCount() == nSteps + 1;
    }

    std::unique_ptr<CGestureFixture> f;
    unsigned m_nSavedMode = 0;
};

TEST_F(MouseGestureTest, ABandSelectsWhatItCoversAndControlAddsToTheSelection)
{
    // A click without moving: the one-point band selects the chord under it, marked.
    const CPoint onFirst = f->PointOn(f->pFirst);
    EXPECT_TRUE(Context().OnLButtonDown(onFirst, MK_LBUTTON));
    EXPECT_EQ(Context().GetDragState(), CScoreContext::DRAG_SELECT);
    Context().OnLButtonUp(onFirst);
    EXPECT_EQ(Context().GetDragState(), CScoreContext::DRAG_NONE);
    EXPECT_EQ(Context().GetRubberBand(), nullptr);
    EXPECT_TRUE(f->Selected(f->pFirst));
    EXPECT_TRUE(f->pFirst->IsSelected());
    EXPECT_FALSE(f->Selected(f->pSecond));

    // A plain band elsewhere replaces it; with Control the earlier selection stays while the band
    // is drawn over empty space.
    const CPoint empty = f->PointInBar(2, 0.5);
    Context().OnLButtonDown(f->PointOn(f->pSecond), MK_LBUTTON);
    Context().OnLButtonUp(f->PointOn(f->pSecond));
    EXPECT_FALSE(f->Selected(f->pFirst));
    EXPECT_TRUE(f->Selected(f->pSecond));
    // Nothing of the first chord keeps its selection mark, its note included: a later keyboard
    // move acts on the marks.
    EXPECT_FALSE(f->pFirst->IsSelected());
    EXPECT_FALSE(f->pFirst->GetNotes().front()->IsSelected());
    EXPECT_TRUE(f->pSecond->GetNotes().front()->IsSelected());
    Context().OnLButtonDown(empty, MK_LBUTTON | kGestureControl);
    Context().OnMouseMove(empty + CPoint(10, 10), MK_LBUTTON | kGestureControl);
    EXPECT_TRUE(f->Selected(f->pSecond));

    Context().OnLButtonUp(empty + CPoint(10, 10));
    EXPECT_TRUE(f->Selected(f->pSecond));

    // A band dragged over both chords takes both.
    const CPoint from = f->PointInBar(0, 0.0) + CPoint(0, -40);
    Context().OnLButtonDown(from, MK_LBUTTON);
    Context().OnMouseMove(f->PointInBar(1, 0.95) + CPoint(0, 40), MK_LBUTTON);
    Context().OnLButtonUp(f->PointInBar(1, 0.95) + CPoint(0, 40));
    EXPECT_TRUE(f->Selected(f->pFirst));
    EXPECT_TRUE(f->Selected(f->pSecond));
}

TEST_F(MouseGestureTest, APressClearsEarlierHighlightsAndLeavesTheSelectionShown)
{
    CSystemManager& manager = *f->pPart->GetSystemManager();
    const auto measure = [&](int nStaff, int nBar) { return manager.GetStaff(nStaff)->GetMeasure(nBar); };
    CMeasureChunk* pBassClef = measure(1, 0)->GetChunks().front();
    const struct
    {
        unsigned mode;
        bool bCleared;
    } cases[] = { { PALETTE_MODE_SELECT, true }, { PALETTE_MODE_NUDGE, true }, { PALETTE_MODE_ZOOM, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The first two bars of the first staff selected by a right-button band and drawn: the
        // drawing shows them selected.
        Palette().SetMode(PALETTE_MODE_SELECT);
        const CPoint from = f->PointInBar(0, 0.1);
        const CPoint to = f->PointInBar(1, 0.9);
        Context().OnRButtonDown(from, MK_RBUTTON);
        Context().OnMouseMove(to, MK_RBUTTON);
        Context().OnRButtonUp(to);
        Context().RefreshSelectionAfterDrawing();
        ASSERT_TRUE(measure(0, 0)->IsSelectionShown());
        ASSERT_TRUE(measure(0, 1)->IsSelectionShown());
        // Marks an earlier edit left behind: a bar outside the selection and a clef.
        measure(0, 3)->ShowSelection();
        pBassClef->Highlight();

        // With Control even a Select press keeps the selection.
        Palette().SetMode(c.mode);
        const CPoint empty = f->PointInBar(2, 0.5);
        Context().OnLButtonDown(empty, MK_LBUTTON | kGestureControl);
        EXPECT_EQ(measure(0, 3)->IsSelectionShown(), !c.bCleared);
        EXPECT_EQ(pBassClef->IsHighlighted(), !c.bCleared);
        EXPECT_TRUE(measure(0, 0)->IsSelectionShown());
        EXPECT_TRUE(measure(0, 1)->IsSelectionShown());
        Context().OnLButtonUp(empty);
        Context().ClearSelection(true);
        measure(0, 3)->HideSelection();
        pBassClef->Unhighlight();
    }
}

// A right-button band in Select mode takes the symbols under it as well as the bars it covers:
// the chords of the two bars are in the selection with their measures, and deleting it removes
// them as one step that undo brings back.
TEST_F(MouseGestureTest, ASelectBandTakesTheSymbolsUnderItWithTheBars)
{
    CSystemManager& manager = *f->pPart->GetSystemManager();
    const auto holds = [&](const CChunk* pChunk) {
        const CScoreSelection* pSelection = Context().GetSelection();
        if (!pSelection)
            return false;
        for (const CDrawnObject* pObject : pSelection->GetObjects())
            if (pObject->GetChunk() == pChunk)
                return true;
        return false;
    };
    Palette().SetMode(PALETTE_MODE_SELECT);
    CPoint from = f->PointInBar(0, 0.05);
    CPoint to = f->PointInBar(1, 0.95);
    from.y -= 40;
    to.y += 40;
    Context().OnRButtonDown(from, MK_RBUTTON);
    Context().OnMouseMove(to, MK_RBUTTON);
    Context().OnRButtonUp(to);
    ASSERT_NE(Context().GetSelection(), nullptr);
    const std::vector<CMeasure*>& measures = Context().GetSelection()->GetMeasures();
    for (int nBar = 0; nBar < 2; ++nBar)
        EXPECT_NE(std::find(measures.begin(), measures.end(), manager.GetStaff(0)->GetMeasure(nBar)),
            measures.end())
            << nBar;
    EXPECT_TRUE(holds(f->pFirst));
    EXPECT_TRUE(holds(f->pSecond));

    CMeasure* pFirstBar = manager.GetStaff(0)->GetMeasure(0);
    Context().DeleteSelection();
    EXPECT_EQ(pFirstBar->CountVerticalEvents(), 0);
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(pFirstBar->CountVerticalEvents(), 1);
}

TEST_F(MouseGestureTest, ABandPastTheRightEdgeScrollsByHalfTheOvershootEachTick)
{
    const CPoint start = f->PointInBar(0, 0.2);
    Context().OnLButtonDown(start, MK_LBUTTON);
    // 100 pixels past the right edge of the 400-pixel window.
    Context().OnMouseMove(CPoint(500, start.y), MK_LBUTTON);
    ASSERT_EQ(f->view.timers.count(CScoreContext::AUTOSCROLL_TIMER), 1u);
    EXPECT_EQ(f->view.timers[CScoreContext::AUTOSCROLL_TIMER], 0u);
    Context().OnTimer(CScoreContext::AUTOSCROLL_TIMER);
    EXPECT_EQ(f->view.scroll, CPoint(50, 0));
    EXPECT_EQ(Context().GetPressPoint().view, CPoint(550, start.y));
    Context().OnTimer(CScoreContext::AUTOSCROLL_TIMER);
    EXPECT_EQ(f->view.scroll, CPoint(100, 0));

    // Back inside the window the timer stops; the release always kills it.
    Context().OnMouseMove(CPoint(300, start.y), MK_LBUTTON);
    EXPECT_EQ(f->view.timers.count(CScoreContext::AUTOSCROLL_TIMER), 0u);
    Context().OnMouseMove(CPoint(700, start.y), MK_LBUTTON);
    Context().OnLButtonUp(CPoint(700, start.y));
    EXPECT_EQ(f->view.timers.count(CScoreContext::AUTOSCROLL_TIMER), 0u);
    // Left of a window that is not scrolled nothing moves.
    f->view.scroll = CPoint();
    Context().OnLButtonDown(start, MK_LBUTTON);
    Context().OnMouseMove(CPoint(-60, start.y), MK_LBUTTON);
    Context().OnTimer(CScoreContext::AUTOSCROLL_TIMER);
    EXPECT_EQ(f->view.scroll, CPoint());
    Context().OnLButtonUp(CPoint(-60, start.y));
}

TEST_F(MouseGestureTest, PasteDropsTheClipboardAtTheClickAsOneStep)
{
    CScoreClipboard clipboard;
    Context().SetScoreClipboard(&clipboard);
    // Copy the first bar's chord through a band.
    Context().OnLButtonDown(f->PointOn(f->pFirst), MK_LBUTTON);
    Context().OnLButtonUp(f->PointOn(f->pFirst));
    ASSERT_TRUE(f->Selected(f->pFirst));
    Context().Copy();
    const int nSteps = f->stack.GetUndoCount();

    Palette().SetMode(PALETTE_MODE_PASTE);
    const CPoint target = f->PointInBar(3, 0.5);
    Context().OnLButtonDown(target, MK_LBUTTON);
    Context().OnLButtonUp(target);
    EXPECT_EQ(f->view.nPasteEnds, 1);
    ASSERT_EQ(f->stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f->stack.GetGroup(f->stack.GetUndoCount() - 1)->GetNameId(), 44093u);
    CMeasure* pTarget = f->pPart->GetSystemManager()->GetStaff(0)->GetMeasure(3);
    bool bChord = false;
    for (CMeasureChunk* pChunk : pTarget->GetChunks())
        bChord = bChord || dynamic_cast<CVerticalEventChunk*>(pChunk) != nullptr;
    EXPECT_TRUE(bChord);

    // While the score plays a paste is refused.
    SetScorePlayingQuery([](const CScore*) { return true; });
    Context().OnLButtonDown(f->PointInBar(2, 0.5), MK_LBUTTON);
    Context().OnLButtonUp(f->PointInBar(2, 0.5));
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps + 1);
}

// A click on a barline in paste mode pastes bars there: the copied first bar goes in as a new bar
// at the column after the barline, in one "Paste" step.
TEST_F(MouseGestureTest, PasteOnABarlineInsertsTheCopiedBarAtTheColumnAfterIt)
{
    CScoreClipboard clipboard;
    Context().SetScoreClipboard(&clipboard);
    Context().OnLButtonDown(f->PointOn(f->pFirst), MK_LBUTTON);
    Context().OnLButtonUp(f->PointOn(f->pFirst));
    Context().Copy();
    ASSERT_FALSE(clipboard.IsEmpty());
    TPasteOptions options = clipboard.GetOptions();
    options.Set(TPasteOptions::INSERT_NEW_BARS, true);
    options.Set(TPasteOptions::BEFORE_BARLINE, true);
    clipboard.SetOptions(options);
    CSystemManager& manager = *f->pPart->GetSystemManager();
    const int nBars = manager.GetSystemCount();
    const int nSteps = f->stack.GetUndoCount();

    Palette().SetMode(PALETTE_MODE_PASTE);
    CBarlineChunk* pBarline = manager.GetSystem(2)->GetStartBarline();
    ASSERT_NE(pBarline, nullptr);
    const CPoint target = f->PointOn(pBarline);
    Context().OnMouseMove(target, 0);
    Context().OnLButtonDown(target, MK_LBUTTON);
    Context().OnLButtonUp(target);
    EXPECT_EQ(f->view.nPasteEnds, 1);
    ASSERT_EQ(f->stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f->stack.GetGroup(f->stack.GetUndoCount() - 1)->GetNameId(), 44093u);
    ASSERT_EQ(manager.GetSystemCount(), nBars + 1);
    bool bChord = false;
    for (CMeasureChunk* pChunk : manager.GetStaff(0)->GetMeasure(2)->GetChunks())
        bChord = bChord || dynamic_cast<CVerticalEventChunk*>(pChunk) != nullptr;
    EXPECT_TRUE(bChord) << "the new bar stands where the column after the barline stood";
}

TEST_F(MouseGestureTest, CutCopiesDeletesAndKeepsNoSelectionOfWhatIsGone)
{
    CScoreClipboard clipboard;
    Context().SetScoreClipboard(&clipboard);
    Context().OnLButtonDown(f->PointOn(f->pFirst), MK_LBUTTON);
    Context().OnLButtonUp(f->PointOn(f->pFirst));
    ASSERT_TRUE(f->Selected(f->pFirst));
    const int nSteps = f->stack.GetUndoCount();

    Context().Cut();
    EXPECT_FALSE(clipboard.IsEmpty());
    ASSERT_EQ(f->stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f->stack.GetGroup(f->stack.GetUndoCount() - 1)->GetNameId(), 44043u);
    // The selection is rebuilt from the band, which a click does not leave: nothing of the cut
    // chord stays selected for a later command to act on.
    EXPECT_FALSE(f->Selected(f->pFirst));
    EXPECT_EQ(Context().GetSelection(), nullptr);
}

TEST_F(MouseGestureTest, ATempoControllerPressSetsARubatoInsideTheBandOnly)
{
    Context().SetTempoControllers();
    Context().SetControllerView(CScoreContext::CONTROLLERS_FILLED);
    const auto rubatos = [&]() {
        std::vector<int> values;
        CSystemManager* pManager = f->pPart->GetSystemManager();
        for (int b = 0; b < pManager->GetStaff(0)->GetMeasureCount(); ++b)
            for (CMeasureChunk* pChunk : pManager->GetStaff(0)->GetMeasure(b)->GetChunks())
                if (auto* pRubato = dynamic_cast<CTempoRubatoChunk*>(pChunk))
                    values.push_back(pRubato->GetRubato());
        return values;
    };
    // Staff position codes: the top line is 0x88008; a press 8 steps above it is outside the band.
    const auto pressAt = [&](int nCode) {
        CPoint point = f->PointInBar(1, 0.5);
        Context().GetPainter().SetStaff(Context().GetCurrentLine()->GetStaff(0));
        point.y = Context().GetPainter().StaffPositionToY(nCode);
        EXPECT_TRUE(Context().OnLButtonDown(point, MK_LBUTTON));
        EXPECT_EQ(Context().GetDragState(), CScoreContext::DRAG_TEMPO);
        Context().OnLButtonUp(point);
        EXPECT_EQ(f->transaction.GetGroupDepth(), 0);
    };
    const int nSteps = f->stack.GetUndoCount();
    pressAt(0x88010);
    EXPECT_TRUE(rubatos().empty());
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps);
    pressAt(0x8800F);
    EXPECT_EQ(rubatos(), std::vector<int>({ 150 }));
    ASSERT_EQ(f->stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f->stack.GetGroup(f->stack.GetUndoCount() - 1)->GetNameId(), 63503u);
}

// The rubato marks of the first staff, by bar, with their values and whether they are hidden.
std::vector<std::tuple<int, int, bool>> RubatoMarks(CPart* pPart)
{
    std::vector<std::tuple<int, int, bool>> marks;
    CStaff* pStaff = pPart->GetSystemManager()->GetStaff(0);
    for (int b = 0; b < pStaff->GetMeasureCount(); ++b)
        for (CMeasureChunk* pChunk : pStaff->GetMeasure(b)->GetChunks())
            if (auto* pRubato = dynamic_cast<CTempoRubatoChunk*>(pChunk))
                marks.emplace_back(b, pRubato->GetRubato(), pRubato->IsHidden());
    return marks;
}

TEST_F(MouseGestureTest, ATempoStrokeSetsHiddenRubatosAtTheEventsItCrossesAsOneStep)
{
    Context().SetTempoControllers();
    Context().SetControllerView(CScoreContext::CONTROLLERS_FILLED);
    CZAVStaff* pStaff = Context().GetCurrentLine()->GetStaff(0);
    Context().GetPainter().SetStaff(pStaff);
    const int yTop = Context().GetPainter().StaffPositionToY(0x8800F);
    const int yBottom = Context().GetPainter().StaffPositionToY(0x88000 - 7);
    const int nSteps = f->stack.GetUndoCount();

    // The press in bar 0, before its chord, sets the printed page nothing to show.
    CPoint point = f->PointInBar(0, 0.1);
    point.y = yTop;
    Context().OnLButtonDown(point, MK_LBUTTON);
    ASSERT_EQ(Context().GetDragState(), CScoreContext::DRAG_TEMPO);
    EXPECT_EQ(RubatoMarks(f->pPart), (std::vector<std::tuple<int, int, bool>> { { 0, 150, true } }));

    // Dragged at the top of the band over both chords: each gets a mark of +150 at its place.
    CPoint end = f->PointInBar(1, 0.95);
    end.y = yTop;
    EXPECT_TRUE(Context().OnMouseMove(end, MK_LBUTTON));
    EXPECT_EQ(RubatoMarks(f->pPart),
        (std::vector<std::tuple<int, int, bool>> { { 0, 150, true }, { 0, 150, true }, { 1, 150, true } }));
    // Back along the same stretch from the bottom of the band: the marks it crosses go and the
    // chords' marks are set again with the rubato where the stroke came from, -150. The press mark
    // lies left of where the stroke ends and stays.
    // The rubato of a move is the one of the point it starts from; a move within the column keeps
    // the press point where it was.
    CPoint back = point;
    back.x += 2;
    EXPECT_FALSE(Context().OnMouseMove(CPoint(end.x, yBottom), MK_LBUTTON));
    Context().OnMouseMove(CPoint(end.x + 1, yBottom), MK_LBUTTON);
    Context().OnMouseMove(CPoint(end.x, yBottom), MK_LBUTTON);
    EXPECT_TRUE(Context().OnMouseMove(CPoint(back.x, yBottom), MK_LBUTTON));
    EXPECT_EQ(RubatoMarks(f->pPart),
        (std::vector<std::tuple<int, int, bool>> { { 0, 150, true }, { 0, -150, true }, { 1, -150, true } }));

    Context().OnLButtonUp(back);
    EXPECT_EQ(f->transaction.GetGroupDepth(), 0);
    ASSERT_EQ(f->stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f->stack.GetGroup(f->stack.GetUndoCount() - 1)->GetNameId(), 63503u);
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_TRUE(RubatoMarks(f->pPart).empty());
}

TEST_F(MouseGestureTest, WithTempoControllersAPressOnALowerStaffStartsTheModesGesture)
{
    Context().SetTempoControllers();
    Context().SetControllerView(CScoreContext::CONTROLLERS_FILLED);
    Palette().SetMode(PALETTE_MODE_SELECT);
    CZAVStaff* pLower = Context().GetCurrentLine()->GetStaff(1);
    Context().GetPainter().SetStaff(pLower);
    const CPoint onLower(f->PointInBar(2, 0.5).x, Context().GetPainter().StaffPositionToY(0x88004));
    Context().OnLButtonDown(onLower, MK_LBUTTON);
    EXPECT_EQ(Context().GetCurrentStaff(), pLower);
    EXPECT_EQ(Context().GetDragState(), CScoreContext::DRAG_SELECT);
    Context().OnLButtonUp(onLower);
    EXPECT_TRUE(RubatoMarks(f->pPart).empty());
}

TEST_F(MouseGestureTest, HoveringAboveTheMiddleLineTurnsTheNoteCursorsStemDown)
{
    CZAVStaff* pStaff = Context().GetCurrentLine()->GetStaff(0);
    const CPoint middle = f->PointInBar(2, 0.5);
    Context().GetPainter().SetStaff(pStaff);
    const int yAbove = Context().GetPainter().StaffPositionToY(0x88006);
    const int yBelow = Context().GetPainter().StaffPositionToY(0x88002);
    struct
    {
        unsigned mode;
        int y;
        bool bFlipped;
    } cases[] = {
        { PALETTE_MODE_INSERT, yAbove, true },
        { PALETTE_MODE_INSERT, middle.y, true },
        { PALETTE_MODE_INSERT, yBelow, false },
        { PALETTE_MODE_INSERT | PALETTE_MODE_STEM_REVERSED, yAbove, false },
        { PALETTE_MODE_INSERT | PALETTE_MODE_STEM_REVERSED, yBelow, true },
        { PALETTE_MODE_SELECT, yAbove, true },
        // The hand and the zoom keep the bit as it is.
        { PALETTE_MODE_HAND | PALETTE_MODE_STEM_FLIPPED, yBelow, true },
        { PALETTE_MODE_ZOOM, yAbove, false },
    };
    for (const auto& c : cases) {
        Palette().SetMode(c.mode);
        Context().OnMouseMove(CPoint(middle.x, c.y), 0);
        EXPECT_EQ((Palette().GetMode() & PALETTE_MODE_STEM_FLIPPED) != 0, c.bFlipped)
            << "mode " << std::hex << c.mode << " at y " << std::dec << c.y;
        EXPECT_EQ(Palette().GetMode() & ~unsigned(PALETTE_MODE_STEM_FLIPPED),
            c.mode & ~unsigned(PALETTE_MODE_STEM_FLIPPED));
    }
}

TEST_F(MouseGestureTest, ANudgeDragIsOneUndoStepAndTheReleaseClosesIt)
{
    Palette().SetMode(PALETTE_MODE_NUDGE);
    CZAVStaff* pStaff = Context().GetCurrentLine()->GetStaff(0);
    ASSERT_FALSE(pStaff->GetAnchors().empty()) << "the chord's stem has no anchor";
    // Drawing the pages in Nudge mode places the handles.
    Context().CopySelectionImage(CRect(0, 0, 4000, 4000));
    CChunkAnchor* pAnchor = pStaff->GetAnchorPool()->Get(pStaff->GetAnchors().front());
    const CPoint handle(pAnchor->GetDeviceX(), pAnchor->GetDeviceY());
    const TChunkAnchorKey key = pAnchor->GetKey();
    const int nSteps = f->stack.GetUndoCount();
    const auto& bars = f->pPart->GetSystemManager()->GetSystems();
    ASSERT_TRUE(std::any_of(bars.begin(), bars.end(), [](const CSystem* pBar) {
        return pBar->GetWidth() != pBar->GetCurrentWidth();
    })) << "the line is laid out at the bars' natural widths already";

    Context().OnLButtonDown(handle, MK_LBUTTON);
    ASSERT_EQ(Context().GetDragState(), CScoreContext::DRAG_ANCHOR);
    EXPECT_EQ(Context().GetDragAnchorKey(), key);
    EXPECT_EQ(f->transaction.GetGroupNameId(), 44090u);
    Context().OnMouseMove(handle + CPoint(0, -12), MK_LBUTTON);
    if (Context().GetDragState() == CScoreContext::DRAG_ANCHOR)
        Context().OnMouseMove(handle + CPoint(0, -24), MK_LBUTTON);
    Context().OnLButtonUp(handle + CPoint(0, -24));
    EXPECT_EQ(Context().GetDragState(), CScoreContext::DRAG_NONE);
    EXPECT_EQ(f->transaction.GetGroupDepth(), 0);
    ASSERT_EQ(f->stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f->stack.GetGroup(f->stack.GetUndoCount() - 1)->GetNameId(), 44090u);
    // The line keeps the widths it was laid out with.
    for (CSystem* pBar : f->pPart->GetSystemManager()->GetSystems())
        EXPECT_EQ(pBar->GetWidth(), pBar->GetCurrentWidth()) << "bar " << pBar->GetIndex();

    // A press away from every handle starts nothing.
    Context().OnLButtonDown(f->PointInBar(3, 0.5), MK_LBUTTON);
    EXPECT_EQ(Context().GetDragState(), CScoreContext::DRAG_NONE);
    Context().OnLButtonUp(f->PointInBar(3, 0.5));
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps + 1);
}

TEST_F(MouseGestureTest, DraggingTheLowerCornerOfAHairpinsOpenEndWidensIt)
{
    CMeasure* pBar = f->pPart->GetSystemManager()->GetStaff(0)->GetMeasure(2);
    CHairpinChunkData* pHairpin = nullptr;
    {
        CEditGroup group(&f->transaction, 0);
        pHairpin = CHairpinChunkData::Create(
            &f->transaction, pBar, 4000, pBar, 28000, CDynamicCommonChunkData::KIND_CRESCENDO);
    }
    ASSERT_NE(pHairpin, nullptr);
    const int nEnd = pHairpin->GetEnd()->GetPosition();
    ASSERT_TRUE(DragSpannerHandle([&] { return pHairpin->GetLastSegment(); }, 42, CPoint(0, 30)))
        << "the hairpin's open end has no lower corner to drag";
    EXPECT_GT(pHairpin->GetOpening(), CHairpinChunkData::DEFAULT_OPENING);
    // Pulled straight down, the corner leaves the end where it was (but for a pixel's rounding),
    // although the handle sits the hairpin's overhang right of it.
    EXPECT_NEAR(pHairpin->GetEnd()->GetPosition(), nEnd, 200);
    EXPECT_EQ(pHairpin->GetBasePitch(), CHairpinChunkData::DEFAULT_BASE_PITCH);
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(pHairpin->GetOpening(), CHairpinChunkData::DEFAULT_OPENING);
}

TEST_F(MouseGestureTest, ASlursEndHandlesPulledUpOrDownMoveItsEndHeightsAndLeaveItsEndsWhereTheyAre)
{
    // The curve starts a little right of its start and ends right of its end, and so do its end
    // handles: each end must follow the pointer less that reach.
    CMeasure* pBar = f->pPart->GetSystemManager()->GetStaff(0)->GetMeasure(2);
    CSlurChunkData* pSlur = nullptr;
    {
        CEditGroup group(&f->transaction, 0);
        pSlur = CSlurChunkData::Create(&f->transaction, pBar, 4000, pBar, 28000);
    }
    ASSERT_NE(pSlur, nullptr);
    for (const bool bStart : { true, false }) {
        SCOPED_TRACE(bStart ? "start handle" : "end handle");
        CMeasureChunk* pEnd = bStart ? pSlur->GetStart() : pSlur->GetEnd();
        const int nPosition = pEnd->GetPosition();
        const auto height = [&] { return bStart ? pSlur->GetStartHeight() : pSlur->GetEndHeight(); };
        const int nHeight = height();
        ASSERT_TRUE(
            DragSpannerHandle([&] { return bStart ? pSlur->GetFirstSegment() : pSlur->GetLastSegment(); },
                CSlurChunkData::HANDLE_BASE + (bStart ? 0 : 3), CPoint(0, 30)))
            << "the slur offers no handle at its " << (bStart ? "start" : "end");
        EXPECT_LT(height(), nHeight) << "pulled down, the end lies lower";
        // But for a pixel's rounding.
        EXPECT_NEAR(pEnd->GetPosition(), nPosition, 200);
        ASSERT_TRUE(f->stack.Undo());
        EXPECT_EQ(pEnd->GetPosition(), nPosition);
        EXPECT_EQ(height(), nHeight);
    }
}

TEST_F(MouseGestureTest, DraggingAPedalLinesHookEndLengthensItsHooks)
{
    CStaff* pStaff = f->pPart->GetSystemManager()->GetStaff(0);
    CLongPedalChunkData* pLine = nullptr;
    {
        CEditGroup group(&f->transaction, 0);
        pLine = CLongPedalChunkData::Create(&f->transaction, CLongPedalChunkData::STYLE_NOTCHED,
            pStaff->GetMeasure(1), 4000, pStaff->GetMeasure(2), 20000);
    }
    ASSERT_NE(pLine, nullptr);
    // Up is further from the line, which lies below the staff: the hooks grow.
    ASSERT_TRUE(DragSpannerHandle([&] { return pLine->GetSteps().back(); }, 5, CPoint(0, -30)))
        << "the last step offers no hook end to drag";
    EXPECT_GT(pLine->GetProperty0(), CLongPedalChunkData::DEFAULT_HOOK_HEIGHT);
    EXPECT_EQ(pLine->GetBasePitch(), CLongPedalChunkData::DEFAULT_LINE_POSITION);
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(pLine->GetProperty0(), CLongPedalChunkData::DEFAULT_HOOK_HEIGHT);
}

TEST_F(MouseGestureTest, AControlNudgeMovesTheLikeHandleOnEveryLineOfThePart)
{
    // Wide bars break the part into lines; the chord of the last bar is on a later line that has
    // not been drawn.
    CStemChunk* pLast = f->AddChord(3, 8000);
    ASSERT_NE(pLast, nullptr);
    for (CSystem* pBar : f->pPart->GetSystemManager()->GetSystems())
        pBar->SetWidth(60000);
    f->pPart->GetSystemManager()->RelinkAllStaves();
    f->score.RecalcMeasureTimes();
    f->score.Reformat(nullptr);
    Context().ForceSync();
    CZAVPage* pPage = f->pPart->GetPage(0);
    ASSERT_NE(pPage, nullptr);
    ASSERT_GE(pPage->GetLineCount(), 2) << "the part fits one line";
    CZAVSystem* pLastLine = pPage->GetLine(pPage->GetLineCount() - 1);
    ASSERT_NE(pLastLine, Context().GetCurrentLine());

    // The chords' events carry the handles that move them along their bars.
    Palette().SetMode(PALETTE_MODE_NUDGE);
    Context().CopySelectionImage(CRect(0, 0, 4000, 4000));
    pLastLine->Invalidate();
    CZAVStaff* pStaff = Context().GetCurrentLine()->GetStaff(0);
    CVerticalEventChunk* pFirstEvent = f->pFirst->GetVerticalEvent();
    CVerticalEventChunk* pLastEvent = pLast->GetVerticalEvent();
    CChunkAnchor* pAnchor = nullptr;
    for (int nIndex : pStaff->GetAnchors())
        if (CChunkAnchor* pCandidate = pStaff->GetAnchorPool()->Get(nIndex);
            !pAnchor && pCandidate && pCandidate->GetChunk() == pFirstEvent)
            pAnchor = pCandidate;
    ASSERT_NE(pAnchor, nullptr) << "the first chord's event has no handle";
    const CPoint handle(pAnchor->GetDeviceX(), pAnchor->GetDeviceY());
    const int nFirstPosition = pFirstEvent->GetPosition();
    const int nLastPosition = pLastEvent->GetPosition();

    Context().OnLButtonDown(handle, MK_LBUTTON | kGestureControl);
    ASSERT_EQ(Context().GetDragState(), CScoreContext::DRAG_ANCHOR_ALL);
    Context().OnMouseMove(handle + CPoint(40, 0), MK_LBUTTON | kGestureControl);
    Context().OnLButtonUp(handle + CPoint(40, 0));
    EXPECT_NE(pFirstEvent->GetPosition(), nFirstPosition);
    EXPECT_NE(pLastEvent->GetPosition(), nLastPosition) << "the chord on the line not drawn stayed";
    EXPECT_EQ(f->transaction.GetGroupDepth(), 0);
}

} // namespace
} // namespace qm
