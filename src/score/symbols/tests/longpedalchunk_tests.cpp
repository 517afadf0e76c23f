/*
 * Checks pedal lines spanning measures from creation through playback events, segment geometry,
 * drawing, dragging, saving, pasting and palette clicks. The fixture creates lines and steps
 * inside undo groups and rebuilds their segments afterwards, so a test can read the segments
 * straight away. Drawing and handle tests pass each segment through BuildDrawnObject and hand the
 * pooled result to Draw or Layout. A recording painter turns drawing calls into text that is
 * compared whole. Edits are checked by their effect on the undo count, and the drag and save tests
 * also compare saved bytes after undoing.
 */
#include "score/symbols/longpedalchunk.h"

#include "editing/tests/editingfixtures.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/pedalchunk.h"
#include "score/symbols/tests/spannertestsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// The fixture score's piano (a grand staff) with pedal lines on its upper staff.
struct CPedalLineFixture
{
    CDrawnObjectPool pool; // outlives the chunks that fill it
    CChunkAnchorPool anchors;
    // Members are destroyed in reverse order, so the context must stay below both pools to be
    // destroyed before them.
    CEditContext context;

    CStaff* Staff(int nRow) { return context.Manager(0).GetStaff(nRow); }
    CMeasure* Measure(int nBar) { return Staff(0)->GetMeasure(nBar); }
    // Runs the edit inside one transaction group and returns true only if the undo count grew by
    // exactly one. An edit that leaves the count unchanged, or adds two entries, gives false.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = context.stack.GetUndoCount();
        context.transaction.BeginGroup(44132);
        edit();
        context.transaction.EndGroup();
        return context.stack.GetUndoCount() == nBefore + 1;
    }
    // Creates a line from one bar and position to another. The result is null when Create yields
    // null, so callers assert on it before use.
    CLongPedalChunkData* Line(int nStyle, int nFirstBar, int nFirstPosition, int nLastBar, int nLastPosition)
    {
        CLongPedalChunkData* pLine = nullptr;
        // EXPECT is needed in these helpers because the ASSERT macros return without a value and
        // so do not compile in a function that returns one.
        EXPECT_TRUE(Edit([&] {
            pLine = CLongPedalChunkData::Create(&context.transaction, nStyle, Measure(nFirstBar),
                nFirstPosition, Measure(nLastBar), nLastPosition);
        }));
        // The rebuild runs after the group has closed, so it lies outside the undo step that Edit
        // counted.
        if (pLine)
            pLine->RebuildSegments();
        return pLine;
    }
    // Inserts a step into an existing line, which must not be null. Because the segments are
    // rebuilt here, fetch segment pointers after this call, not before it.
    CLongPedalStepChunk* AddStep(CLongPedalChunkData* pLine, int nBar, int nPosition)
    {
        CLongPedalStepChunk* pStep = nullptr;
        EXPECT_TRUE(Edit([&] {
            pStep = CLongPedalStepChunk::Insert(&context.transaction, Measure(nBar), nPosition, pLine);
        }));
        pLine->RebuildSegments();
        return pStep;
    }
};

TEST(PedalLineTest, StepsSoundByTheirPlaceInTheLine)
{
    CPedalLineFixture f;
    CLongPedalChunkData* pLine = f.Line(8, 1, 4000, 3, 20000);
    ASSERT_NE(pLine, nullptr);
    // This step is inserted last but lies in bar 2, between the ends in bars 1 and 3, so it must
    // appear at index 1: steps are ordered by place in the score, not by insertion.
    CLongPedalStepChunk* pMiddle = f.AddStep(pLine, 2, 100);
    ASSERT_EQ(pLine->GetSteps().size(), 3u);
    EXPECT_EQ(pLine->GetSteps()[1], pMiddle);
    // Expected event counts for the first, middle and last step. The middle count equals the other
    // two added together, 8 + 4 = 12.
    const int counts[] = { 8, 12, 4 };
    for (std::size_t i = 0; i < 3; ++i) {
        const CLongPedalStepChunk* pStep = pLine->GetSteps()[i];
        // The count is asserted before the inner loop because that loop takes its bound from it;
        // the streamed index tells which step failed.
        ASSERT_EQ(pStep->GetEventCount(), counts[i]) << i;
        for (int e = 0; e < pStep->GetEventCount(); ++e) {
            EXPECT_EQ(pStep->GetEventVoice(e), TPedalEvents::Voice(pStep->GetEventKind(), e));
            EXPECT_EQ(pStep->GetEventValue(e), TPedalEvents::Value(pStep->GetEventKind(), e));
            EXPECT_EQ(pStep->GetController(e), 64);
            // All events of a step share the step's own time, so their order within the step rests
            // on the event index alone.
            EXPECT_EQ(pStep->GetEventTime(e), pStep->GetTime());
        }
    }
    // The lower staff of the piano hears every step through a visitor.
    for (const CLongPedalStepChunk* pStep : pLine->GetSteps()) {
        // A grand staff has one other staff, hence exactly one visitor. The size is asserted
        // because the lines below index element 0.
        ASSERT_EQ(pStep->GetVisitors().size(), 1u);
        EXPECT_EQ(pStep->GetVisitors()[0]->GetMeasure()->GetStaff(), f.Staff(1));
        EXPECT_EQ(pStep->GetVisitors()[0]->GetEventCount(), pStep->GetEventCount());
    }

    // A line with one step treats it as its first: presses included, no release at the end.
    CLongPedalStepChunk* pLast = pLine->GetSteps().back();
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pLast->DeleteStep(&f.context.transaction)); }));
    // The last step is fetched again because the previous one was just deleted. Three steps shrink
    // to two, then to one, and the survivor is the original first step.
    CLongPedalStepChunk* pSecond = pLine->GetSteps().back();
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pSecond->DeleteStep(&f.context.transaction)); }));
    ASSERT_EQ(pLine->GetSteps().size(), 1u);
    EXPECT_EQ(pLine->GetSteps()[0]->GetEventCount(), 8);
    // Index 7 is the last of the 8 events, so the remaining step ends on the value 127.
    EXPECT_EQ(pLine->GetSteps()[0]->GetEventValue(7), 127);
    // A step outside a line sounds nothing.
    CLongPedalStepChunk loose(1);
    EXPECT_EQ(loose.GetEventCount(), 0);
}

TEST(PedalLineTest, SegmentsSpanTheMeasuresFromTheFirstStepToTheLast)
{
    CPedalLineFixture f;
    // Both ends lie in bar 2, so one segment carries the whole line and has no length before or
    // after it.
    CLongPedalChunkData* pOne = f.Line(8, 2, 3000, 2, 30000);
    ASSERT_NE(pOne, nullptr);
    ASSERT_EQ(pOne->GetSegments().size(), 1u);
    const CLongPedalChunk* pSegment = pOne->GetSegments()[0];
    EXPECT_EQ(pSegment->GetFromX(), pOne->GetSteps().front()->GetX());
    EXPECT_EQ(pSegment->GetToX(), pOne->GetSteps().back()->GetX());
    EXPECT_EQ(pSegment->GetRawLengthBefore(), 0);
    EXPECT_EQ(pSegment->GetRawLengthAfter(), 0);

    CLongPedalChunkData* pThree = f.Line(8, 4, 16384, 6, 8192);
    ASSERT_NE(pThree, nullptr);
    ASSERT_EQ(pThree->GetSegments().size(), 3u);
    const auto& segments = pThree->GetSegments();
    // A segment between the end bars holds neither end of the line, so it runs from 0 to the full
    // measure width.
    EXPECT_EQ(segments[1]->GetFromX(), 0);
    EXPECT_EQ(segments[1]->GetToX(), f.Measure(5)->GetWidth());
    const int w0 = segments[0]->GetToX() - segments[0]->GetFromX();
    const int w1 = segments[1]->GetToX() - segments[1]->GetFromX();
    const int w2 = segments[2]->GetToX() - segments[2]->GetFromX();
    // The raw lengths count what the other segments cover. With widths 50, 200 and 70, the middle
    // segment has 50 before it and 70 after it.
    EXPECT_EQ(segments[1]->GetRawLengthBefore(), w0);
    EXPECT_EQ(segments[1]->GetRawLengthAfter(), w2);
    // The total is the sum of the segment widths with a floor of 1, so a sum of 0 would be
    // expected as 1.
    EXPECT_EQ(pThree->GetLength(), std::max(w0 + w1 + w2, 1));

    // A line without steps has no segments.
    CLongPedalChunkData empty(99, 8);
    // Rebuilding must cope with an empty step list, where there is no first or last step to
    // measure from.
    empty.RebuildSegments();
    EXPECT_TRUE(empty.GetSegments().empty());
}

// Records each pedal drawing call as one line of text, so a test can compare kind, order and
// coordinates in a single equality. It also tracks the balance of colour pushes and pops.
class CPedalLinePainter : public CScorePainter
{
public:
    void DrawPedalBracket(int nStartX, int nClipStart, int nClipEnd, int nEndX, int nLineY, int nHookY,
        const int* pNotches, int nCount) override
    {
        std::ostringstream s;
        // Horizontal values are written in decimal and the two heights in hex. The switch back to
        // decimal matters because the notches follow in the same stream.
        s << "bracket " << nStartX << " " << nClipStart << " " << nClipEnd << " " << nEndX << " " << std::hex
          << nLineY << " " << nHookY << std::dec;
        for (int i = 0; i < nCount; ++i)
            s << " notch " << pNotches[i];
        calls.push_back(s.str());
    }
    void DrawPedalSlope(
        int nStartX, int nClipStart, int nClipEnd, int nEndX, int nLineY, int nUpperY) override
    {
        std::ostringstream s;
        s << "slope " << nStartX << " " << nClipStart << " " << nClipEnd << " " << nEndX << " " << std::hex
          << nLineY << " " << nUpperY;
        calls.push_back(s.str());
    }
    void PushObjectColor(int /*nFlags*/, int /*nVoice*/, unsigned /*colour*/) override { ++nPushes; }
    // One pop may close several pushes: two pushes followed by PopColors(2) bring the balance back
    // to 0.
    void PopColors(int nCount) override { nPushes -= nCount; }
    std::vector<std::string> calls;
    int nPushes = 0;
};

// Draws the segments in order and returns the recorded calls. The segments must already be built,
// since a line without any yields an empty list.
std::vector<std::string> DrawLine(CPedalLineFixture& f, CLongPedalChunkData* pLine)
{
    CPedalLinePainter painter;
    for (CLongPedalChunk* pSegment : pLine->GetSegments()) {
        // The index list is fresh for each segment, so element 0 is that segment's own drawn
        // object. If none was built, at() throws instead of reading out of bounds.
        std::vector<int> indices;
        pSegment->BuildDrawnObject(f.pool, 0, 20, indices, 0);
        pSegment->Draw(painter, f.pool.Get(indices.at(0)), 0, 0);
    }
    // Anything other than zero means that colour pushes and pops did not pair up over the line.
    EXPECT_EQ(painter.nPushes, 0);
    return painter.calls;
}

TEST(PedalLineTest, StylesDrawTheBracketWithNotchesOrTheStraightForm)
{
    CPedalLineFixture f;
    CLongPedalChunkData* pNotched = f.Line(8, 1, 8192, 2, 16384);
    ASSERT_NE(pNotched, nullptr);
    // The step is added before the segment pointers below are taken, because AddStep rebuilds the
    // segments.
    const int nInner = f.AddStep(pNotched, 1, 24576)->GetX();
    const CLongPedalChunk* pFirst = pNotched->GetSegments()[0];
    const CLongPedalChunk* pSecond = pNotched->GetSegments()[1];
    const int w0 = pFirst->GetToX() - pFirst->GetFromX();
    const int w1 = pSecond->GetToX() - pSecond->GetFromX();
    // Formats the expected call exactly as the painter does, with the heights passed as ready-made
    // hex text.
    auto expect = [](const char* pszKind, int nStart, int nLeft, int nRight, int nEnd, const char* pszTail) {
        std::ostringstream s;
        s << pszKind << " " << nStart << " " << nLeft << " " << nRight << " " << nEnd << " " << pszTail;
        return s.str();
    };
    // Each segment describes the whole line in its own measure's coordinates and clips to its own
    // part. With a = 100, w0 = 50, w1 = 70 and c = 0, the first call starts at 100, clips 100 to
    // 150 and ends at 220; the second starts at -50, clips 0 to 70 and ends at 70.
    const int a = pFirst->GetFromX();
    const int b = a + w0;
    const int c = pSecond->GetFromX();
    // Notches are offsets from the start of the line, hence nInner - a. Only the first call has
    // one, because the added step lies in bar 1.
    const std::vector<std::string> notched
        = { expect("bracket", a, a, b, b + w1, "87ff000 87ff900") + " notch " + std::to_string(nInner - a),
              expect("bracket", c - w0, c, c + w1, c + w1, "87ff000 87ff900") };
    EXPECT_EQ(DrawLine(f, pNotched), notched);

    // The ends match those of the notched line, so a, b, c and the widths still apply. The extra
    // step must leave no trace in the slope calls.
    CLongPedalChunkData* pStraight = f.Line(7, 1, 8192, 2, 16384);
    ASSERT_NE(pStraight, nullptr);
    f.AddStep(pStraight, 1, 24576);
    const std::vector<std::string> straight = { expect("slope", a, a, b, b + w1, "87ff000 87ff900"),
        expect("slope", c - w0, c, c + w1, c + w1, "87ff000 87ff900") };
    EXPECT_EQ(DrawLine(f, pStraight), straight);
    EXPECT_EQ(pStraight->GetSegments()[0]->GetToolId(0), CLongPedalChunk::TOOL_STRAIGHT);
    EXPECT_EQ(pNotched->GetSegments()[0]->GetToolId(0), CLongPedalChunk::TOOL_NOTCHED);
}

TEST(PedalLineTest, AHiddenRepedallingLeavesNoNotch)
{
    CPedalLineFixture f;
    CLongPedalChunkData* pLine = f.Line(8, 1, 8192, 1, 32000);
    ASSERT_NE(pLine, nullptr);
    const int nShown = f.AddStep(pLine, 1, 16384)->GetX();
    // The step is hidden after AddStep has rebuilt the segments, and nothing rebuilds them again,
    // so the flag has to take effect while the line is being drawn.
    f.AddStep(pLine, 1, 24576)->SetHidden(true);
    const int a = pLine->GetSegments()[0]->GetFromX();
    const std::vector<std::string> calls = DrawLine(f, pLine);
    ASSERT_EQ(calls.size(), 1u);
    // Takes everything from the first notch to the end of the call, so a second notch would also
    // break the comparison. With no notch at all, substr throws.
    const std::string notches = calls[0].substr(calls[0].find(" notch"));
    EXPECT_EQ(notches, " notch " + std::to_string(nShown - a));
}

TEST(PedalLineTest, EachDragFlagIsOneUndoableChange)
{
    CPedalLineFixture f;
    CLongPedalChunkData* pLine = f.Line(8, 1, 8192, 2, 16384);
    ASSERT_NE(pLine, nullptr);
    CLongPedalStepChunk* pStep = pLine->GetSteps().front();
    // Taken after the line exists, so undoing the three drags, and no more, must lead back to
    // these bytes.
    const std::vector<BYTE> before = f.context.Save();
    TDragInfo drag;
    drag.nKind = CLongPedalStepChunk::DRAG_LINE;
    ASSERT_TRUE(f.Edit([&] { pStep->OnDrag(drag, 0, 0x087FE000, &f.context.transaction); }));
    EXPECT_EQ(pLine->GetBasePitch(), 0x087FE000);
    drag.nKind = CLongPedalStepChunk::DRAG_HOOK;
    // The hook height is stored relative to the line, so this drag depends on the previous one:
    // 0x087FE400 - 0x087FE000 = 0x400. Measured from the initial line at 0x087FF000 it would be
    // -0xC00.
    ASSERT_TRUE(f.Edit([&] { pStep->OnDrag(drag, 0, 0x087FE000 + 0x400, &f.context.transaction); }));
    EXPECT_EQ(pLine->GetProperty0(), 0x400);
    drag.nKind = CLongPedalStepChunk::DRAG_STEP;
    const int nTargetX = f.Measure(1)->GetXOfPosition(4096);
    ASSERT_TRUE(f.Edit([&] { pStep->OnDrag(drag, nTargetX, 0, &f.context.transaction); }));
    // The target passes through an integer x, which can lose precision, so the position is
    // compared with a tolerance.
    EXPECT_NEAR(pStep->GetPosition(), 4096, 64);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pLine->GetBasePitch(), CLongPedalChunkData::DEFAULT_LINE_POSITION);
    EXPECT_EQ(pLine->GetProperty0(), CLongPedalChunkData::DEFAULT_HOOK_HEIGHT);
    EXPECT_EQ(pStep->GetPosition(), 8192);
    // The byte comparison also covers saved state that the three getters above do not show.
    EXPECT_EQ(f.context.Save(), before);
}

// The handles of a laid-out line belong to its steps: both ends offer the line and the hook end,
// a step between them a point halfway up the hook. Each handle drags what its flags name.
TEST(PedalLineTest, TheStepsOfferTheHandlesOfTheLine)
{
    CPedalLineFixture f;
    CLongPedalChunkData* pLine = f.Line(8, 1, 4000, 2, 20000);
    ASSERT_NE(pLine, nullptr);
    CLongPedalStepChunk* pMiddle = f.AddStep(pLine, 1, 24000);
    CLongPedalStepChunk* pFirst = pLine->GetSteps().front();
    CLongPedalStepChunk* pLast = pLine->GetSteps().back();
    ASSERT_EQ(pLine->GetSegments().size(), 2u);
    const int nLine = pLine->GetBasePitch();
    // The height of the hook's end, as opposed to GetProperty0, which holds its distance from the
    // line.
    const int nHook = pLine->GetHookEnd();
    // One layout anchor reduced to the chunk it belongs to, its place, its kind and its handle id,
    // so whole lists can be compared with ==.
    struct TSeen
    {
        CChunk* pChunk;
        int x, y, nKind, nHandle;
        bool operator==(const TSeen& o) const
        {
            return pChunk == o.pChunk && x == o.x && y == o.y && nKind == o.nKind && nHandle == o.nHandle;
        }
    };
    std::vector<TSeen> seen;
    int nMeasureX = 0;
    for (CLongPedalChunk* pSegment : pLine->GetSegments()) {
        std::vector<int> drawn;
        // Each segment is built at the running left edge of its measure, which puts all anchors
        // into one coordinate system. The second bar therefore starts at the width of the first.
        pSegment->BuildDrawnObject(f.pool, nMeasureX, 160, drawn, 0);
        ASSERT_EQ(drawn.size(), 1u);
        std::vector<int> indices;
        pSegment->Layout(f.anchors, indices, f.pool.Get(drawn[0]));
        for (int nIndex : indices) {
            const CChunkAnchor* p = f.anchors.Get(nIndex);
            seen.push_back({ p->GetChunk(), p->GetX(), p->GetY(), p->GetKind(), p->GetHandleId() });
        }
        nMeasureX += pSegment->GetMeasure()->GetWidth();
    }
    const int w1 = f.Measure(1)->GetWidth();
    // The middle handle sits halfway up the hook: with the line at 0x087FF000 and the hook end at
    // 0x087FF900, it is at 0x087FF480. Steps report x within their own measure, so the last one
    // needs w1 added.
    const std::vector<TSeen> expected = {
        { pFirst, pFirst->GetX(), nLine, 3, 3 },
        { pFirst, pFirst->GetX(), nHook, 3, 5 },
        { pMiddle, pMiddle->GetX(), nLine + (nHook - nLine) / 2, 2, 1 },
        { pLast, w1 + pLast->GetX(), nLine, 3, 3 },
        { pLast, w1 + pLast->GetX(), nHook, 3, 5 },
    };
    // The order counts too: steps from left to right, and at each end the line handle before the
    // hook handle.
    EXPECT_TRUE(seen == expected);

    // The hook-end handle of the last step, pulled down and to the left: a longer hook and an
    // earlier end. The line handle moved straight up only lifts the line.
    TDragInfo drag;
    // The handle id from the layout serves as the drag kind. Kind 5 changes the hook height and
    // the step position in one undoable edit.
    drag.nKind = 5;
    const int nEarlier = f.Measure(2)->GetXOfPosition(10000);
    ASSERT_TRUE(f.Edit([&] { pLast->OnDrag(drag, nEarlier, nLine - 0x1000, &f.context.transaction); }));
    // The height is signed: ending 0x1000 below the line gives -0x1000.
    EXPECT_EQ(pLine->GetProperty0(), -0x1000);
    EXPECT_NEAR(pLast->GetPosition(), 10000, 64);
    drag.nKind = 3;
    const int nFirstPosition = pFirst->GetPosition();
    ASSERT_TRUE(f.Edit([&] { pFirst->OnDrag(drag, pFirst->GetX(), nLine + 0x200, &f.context.transaction); }));
    EXPECT_EQ(pLine->GetBasePitch(), nLine + 0x200);
    // The drag passes the step's own x, and the position must then stay exactly the same, not
    // merely close after a round trip through x.
    EXPECT_EQ(pFirst->GetPosition(), nFirstPosition);
}

TEST(PedalLineTest, SavedLinesReadBackWithTheirStepsAndDeleteUndoably)
{
    CPedalLineFixture f;
    const std::vector<BYTE> empty = f.context.Save();
    CLongPedalChunkData* pLine = f.Line(7, 1, 8192, 3, 16384);
    ASSERT_NE(pLine, nullptr);
    f.AddStep(pLine, 2, 500);
    // A negative, non-default height lets the record and reload checks below notice a lost sign or
    // a value reset to its default.
    ASSERT_TRUE(f.Edit([&] { pLine->ChangeProperty0(&f.context.transaction, -0x600); }));
    const std::vector<BYTE> saved = f.context.Save();

    // The line record: spanner body, style, line position, hook height, the step ids in order.
    CZAVWriter writer;
    pLine->Write(writer);
    const std::vector<BYTE> record = WrittenBytes(writer);
    // Guards the unsigned subtraction below, which would wrap around on a record that is too
    // short.
    ASSERT_GE(record.size(), 10u + 13u + 12u + 12u);
    // The line's own fields form the tail of the record: 2 bytes of style, 4 of line position, 4
    // of hook height, 2 of step count and three 4-byte ids, 24 bytes in all.
    const std::size_t nOwn = record.size() - (2 + 4 + 4 + 2 + 12);
    CByteBuilder own;
    // The negative height is written as its 32-bit two's complement, so -0x600 becomes 0xFFFFFA00.
    own.U16(7).U32(0x087FF000).U32(DWORD(-0x600)).U16(3);
    for (const CLongPedalStepChunk* pStep : pLine->GetSteps())
        own.U32(pStep->GetObjectId());
    EXPECT_EQ(std::vector<BYTE>(record.begin() + std::ptrdiff_t(nOwn), record.end()), own.bytes);
    ReadEveryTruncatedRecord(record);

    // Declared before the score loaded with it, so it is destroyed after that score.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(saved, document);
    ASSERT_NE(pLoaded, nullptr);
    CStaff* pStaff = pLoaded->GetPart(0)->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(pStaff->GetSpanners().size(), 1u);
    auto* pRead = dynamic_cast<CLongPedalChunkData*>(pStaff->GetSpanners()[0]);
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(pRead->GetStyle(), 7);
    EXPECT_EQ(pRead->GetProperty0(), -0x600);
    ASSERT_EQ(pRead->GetSteps().size(), 3u);
    // The steps are already linked after loading, as the check above shows; the segments are
    // rebuilt explicitly before they are counted.
    pRead->RebuildSegments();
    EXPECT_EQ(pRead->GetSegments().size(), 3u);
    // A count of 12 marks a middle step, so the step order survived the reload.
    EXPECT_EQ(pRead->GetSteps()[1]->GetEventCount(), 12);
    const std::vector<BYTE> once = SaveScoreBytes(*pLoaded);
    CStandaloneScoreDocument again;
    std::unique_ptr<CScore> pTwice = LoadScoreBytes(once, again);
    ASSERT_NE(pTwice, nullptr);
    // Saving must be stable: the bytes written by the loaded score, loaded and saved once more,
    // come out identical.
    EXPECT_EQ(SaveScoreBytes(*pTwice), once);

    // The id is read before the deletion, so the later lookups do not need the old pointer.
    const DWORD id = pLine->GetObjectId();
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pLine->Delete(&f.context.transaction, 0)); }));
    EXPECT_EQ(f.Staff(0)->FindLongChunkData(id), nullptr);
    ASSERT_TRUE(f.context.stack.Undo());
    // The restored line is looked up by id, and the checks use what the staff holds now instead of
    // pLine.
    auto* pBack = dynamic_cast<CLongPedalChunkData*>(f.Staff(0)->FindLongChunkData(id));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetSteps().size(), 3u);
    EXPECT_EQ(pBack->GetProperty0(), -0x600);
    EXPECT_EQ(f.context.Save(), saved);
    // Undo returns false once nothing is left, which ends the loop. The score must then equal the
    // one saved before the line was created.
    while (f.context.stack.Undo()) { }
    EXPECT_EQ(f.context.Save(), empty);
}

TEST(PedalLineTest, APastedLineKeepsItsStyleAndProperties)
{
    CPedalLineFixture f;
    CLongPedalChunkData* pLine = f.Line(7, 1, 8192, 2, 16384);
    ASSERT_NE(pLine, nullptr);
    // The line position is moved off its default first; otherwise a copy that fell back to the
    // default would pass unnoticed.
    ASSERT_TRUE(f.Edit([&] { pLine->ChangeBasePitch(&f.context.transaction, 0x087FE800); }));
    ASSERT_TRUE(f.Edit([&] { pLine->CopyTo(f.Staff(1), &f.context.transaction, nullptr, 0, 32768); }));
    std::vector<CLongChunkData*> spanners;
    CLongPedalChunkData* pCopy = nullptr;
    // The copy is found through its steps: the first eight bars of the target staff are scanned,
    // and the search stops after the bar where a step leads to a line.
    for (int b = 0; b < 8 && !pCopy; ++b)
        for (CMeasureChunk* pChunk : f.Staff(1)->GetMeasure(b)->GetChunks())
            if (auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pChunk))
                pCopy = pStep->GetLine();
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetStyle(), 7);
    EXPECT_EQ(pCopy->GetBasePitch(), 0x087FE800);
    ASSERT_EQ(pCopy->GetSteps().size(), 2u);
    // With these arguments the copy lands one bar later, so the steps from bars 1 and 2 appear in
    // bars 2 and 3 of the other staff.
    EXPECT_EQ(pCopy->GetSteps()[0]->GetMeasure(), f.Staff(1)->GetMeasure(2));
    EXPECT_EQ(pCopy->GetSteps()[1]->GetMeasure(), f.Staff(1)->GetMeasure(3));
}

// Which palette clicks a pedal line's segment and a pedal mark take: forced and select clicks
// always, the erasers of their own tools, the hidden-symbols view's click without a tool, and of the
// insert tools only the notched one, on a notched line.
TEST(PedalLineTest, SegmentsAndMarksAnswerThePalettesTools)
{
    CPedalLineFixture f;
    CLongPedalChunkData* pNotched = f.Line(CLongPedalChunkData::STYLE_NOTCHED, 1, 8192, 1, 16384);
    CLongPedalChunkData* pStraight = f.Line(CLongPedalChunkData::STYLE_STRAIGHT, 3, 8192, 3, 16384);
    ASSERT_TRUE(pNotched && pStraight);
    ASSERT_FALSE(pNotched->GetSegments().empty());
    ASSERT_FALSE(pStraight->GetSegments().empty());
    // The hidden view is combined with insert mode, so the two rows using it differ only in
    // whether a tool is chosen.
    const DWORD hiddenInsert = PALETTE_INSERT | PALETTE_HIDDEN_VIEW;
    // Erasing accepts the tools of both line styles on either line, while inserting depends on the
    // style: 16534 erases and inserts here, but 16535 only erases.
    ExpectToolAnswers(*pNotched->GetSegments()[0],
        { { "forced", 0, 16400, TOOL_FORCE, true },
            { "erasing a notched line", PALETTE_DELETE, 16534, 0, true },
            { "erasing a straight line", PALETTE_DELETE, 16535, 0, true },
            { "erasing with another tool", PALETTE_DELETE, 16532, 0, false },
            { "the notched tool on a notched line", PALETTE_INSERT, 16534, 0, true },
            { "the straight tool", PALETTE_INSERT, 16535, 0, false },
            { "selecting", PALETTE_SELECT, 16400, 0, true },
            { "the hidden view without a tool", hiddenInsert, 0, 0, true },
            { "the hidden view with a tool", hiddenInsert, 16400, 0, false } });
    ExpectToolAnswers(*pStraight->GetSegments()[0],
        { { "the notched tool on a straight line", PALETTE_INSERT, 16534, 0, false },
            { "erasing a straight line", PALETTE_DELETE, 16535, 0, true } });

    CPedalChunk* pMark = nullptr;
    // Bar 5 keeps the mark apart from the lines in bars 1 and 3.
    ASSERT_TRUE(f.Edit([&] { pMark = CPedalChunk::Insert(&f.context.transaction, f.Measure(5), 1, 4096); }));
    ASSERT_NE(pMark, nullptr);
    // The erasers mirror those of the lines: a mark accepts 16532 and 16533 and refuses 16534,
    // whereas a line segment refuses 16532.
    ExpectToolAnswers(*pMark,
        { { "forced", 0, 16400, TOOL_FORCE, true }, { "erasing a press", PALETTE_DELETE, 16532, 0, true },
            { "erasing a release", PALETTE_DELETE, 16533, 0, true },
            { "erasing a line", PALETTE_DELETE, 16534, 0, false },
            { "selecting", PALETTE_SELECT, 0, 0, true },
            { "the hidden view without a tool", hiddenInsert, 0, 0, true },
            { "inserting", PALETTE_INSERT, 16532, 0, false } });
}

} // namespace
} // namespace qm::test
