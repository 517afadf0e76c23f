// A measure's voice marks and highlights, the merging and splitting of selected voices, spanner
// ends moved next to their chords, and the pass masks of nested repeat endings.
#include "editing/tests/editingfixtures.h"
#include "score/model/endingpassrecord.h"
#include "score/model/longchunkend.h"
#include "score/model/tests/spannertestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::test {
namespace {

// The editing context with the test spanner kind; events are added to the piano's lower staff.
struct CMeasureVoicesFixture
{
    CTestSpannerKind kind;
    CEditContext context;

    CMeasure* Measure(int nBar) { return context.Measure(0, 1, nBar); }
    CStaff* Staff() { return context.Manager(0).GetStaff(1); }
    CVerticalEventChunk* AddEvent(int nBar, int nPosition, int nVoices)
    {
        auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        Measure(nBar)->AddChunk(pEvent);
        for (int v = 0; v < nVoices; ++v) {
            auto* pStem = new CStemChunk(context.transaction.NewObjectId(), 4, 0);
            pStem->SetVoiceDirect(v);
            EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
            pStem->CreateNote(context.transaction.NewObjectId())
                ->SetParam(CNoteChunk::PARAM_CODE, 0x88002 + 2 * v);
        }
        return pEvent;
    }
};

TEST(MeasureVoicesTest, MarkingVoicesReachesTheKindsAsked)
{
    struct
    {
        DWORD kinds;
        std::vector<int> voices;
        bool bClearOthers;
        bool bVoice0, bVoice1, bEvent, bSlurEnd, bPlain;
    } const cases[] = {
        { 1, { 1 }, false, true, true, true, false, true },
        { 1, { 1 }, true, false, true, true, false, true },
        { 1, { 3 }, true, false, false, false, false, true },
        { 2, { 1 }, true, true, false, false, true, true },
        { 4, { 0 }, true, true, false, false, false, true },
        { 3, { 0, 1 }, true, true, true, true, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kinds " << c.kinds << " voice " << c.voices.front());
        CMeasureVoicesFixture f;
        CVerticalEventChunk* pEvent = f.AddEvent(4, 3000, 2);
        CTestSpannerData* pSlur
            = AddTestSpanner(f.Staff(), f.context.transaction, f.Measure(4), 1000, f.Measure(4), 9000);
        pSlur->m_nVoice = 1;
        CPlainMeasureChunk* pPlain = f.context.AddChunk(f.Measure(4), 5000);
        // Voice 0 starts marked: clearing others takes it off.
        pEvent->GetVoice(0)->SetMarked(true);
        f.Measure(4)->MarkVoices(c.voices.data(), int(c.voices.size()), c.bClearOthers, c.kinds);
        EXPECT_EQ(pEvent->GetVoice(0)->IsMarked(), c.bVoice0);
        EXPECT_EQ(pEvent->GetVoice(1)->IsMarked(), c.bVoice1);
        EXPECT_EQ(pEvent->CScoreObject::IsMarked(), c.bEvent);
        EXPECT_EQ(pSlur->GetStartEnd()->CScoreObject::IsMarked(), c.bSlurEnd);
        EXPECT_EQ(pPlain->IsMarked(), c.bPlain);
    }
    // The key signature is marked too, and ClearHighlights takes every highlight off.
    CMeasureVoicesFixture f;
    CMeasure* pMeasure = f.context.Measure(0, 0, 0);
    CPlainMeasureChunk* pPlain = f.context.AddChunk(pMeasure, 5000);
    const int none = 0;
    pMeasure->MarkVoices(&none, 0, false, 0);
    EXPECT_TRUE(pMeasure->GetKeySignature()->IsMarked());
    pPlain->Highlight();
    pMeasure->GetKeySignature()->Highlight();
    pMeasure->ShowSelection();
    pMeasure->ClearHighlights();
    EXPECT_FALSE(pPlain->IsHighlighted());
    EXPECT_FALSE(pMeasure->GetKeySignature()->IsHighlighted());
    EXPECT_FALSE(pMeasure->IsSelectionShown());
}

TEST(MeasureVoicesTest, SelectedVoicesMergeIntoTheEventBeforeAndSplitIntoEventsOfTheirOwn)
{
    // Merging: each event with a selected voice takes in the selected voices after it while it
    // has room; an event left empty goes.
    struct
    {
        const char* what;
        std::vector<int> voices; // voices per event
        std::vector<bool> selected; // the first voice of each event
        std::vector<int> after; // voices per event afterwards
    } const merges[] = {
        { "two into one", { 1, 1, 1 }, { true, true, true }, { 3 } },
        { "an unselected event between", { 1, 1, 1 }, { true, false, true }, { 1, 1, 1 } },
        { "a full event", { 4, 1 }, { true, true }, { 4, 1 } },
        { "room for one", { 3, 2 }, { true, true }, { 4, 1 } },
        // The voices that found no room are unselected too, so their event takes in nothing.
        { "room for one, the rest left unselected", { 3, 2, 1 }, { true, true, true }, { 4, 1, 1 } },
    };
    for (const auto& c : merges) {
        SCOPED_TRACE(c.what);
        CMeasureVoicesFixture f;
        for (std::size_t i = 0; i < c.voices.size(); ++i) {
            CVerticalEventChunk* pEvent = f.AddEvent(4, 2000 + 8000 * int(i), c.voices[i]);
            for (int v = 0; v < c.voices[i]; ++v) {
                if (c.selected[i])
                    pEvent->GetVoice(v)->Select();
            }
        }
        f.context.transaction.BeginGroup(44040);
        f.Measure(4)->MergeMarkedVoices(&f.context.transaction);
        f.context.transaction.EndGroup();
        std::vector<CVerticalEventChunk*> events;
        f.Measure(4)->CollectVerticalEvents(events);
        std::vector<int> after;
        for (const CVerticalEventChunk* pEvent : events)
            after.push_back(pEvent->CountVoices(false));
        EXPECT_EQ(after, c.after);
    }

    // Splitting: a chord with a selected voice and another voice gives the selected one an event.
    CMeasureVoicesFixture f;
    CVerticalEventChunk* pChord = f.AddEvent(4, 8000, 2);
    CVerticalEventChunk* pSingle = f.AddEvent(4, 20000, 1);
    pChord->GetVoice(1)->Select();
    pSingle->GetVoice(0)->Select();
    CDurationChunk* pMoved = pChord->GetVoice(1);
    f.context.transaction.BeginGroup(44040);
    f.Measure(4)->SplitMarkedChords(&f.context.transaction);
    f.context.transaction.EndGroup();
    EXPECT_EQ(f.Measure(4)->CountVerticalEvents(), 3);
    EXPECT_EQ(pChord->CountVoices(false), 1);
    EXPECT_EQ(pSingle->CountVoices(false), 1);
    ASSERT_NE(pMoved->GetVerticalEvent(), pChord);
    EXPECT_GT(pMoved->GetVerticalEvent()->GetPosition(), pChord->GetPosition());
    EXPECT_LT(pMoved->GetVerticalEvent()->GetPosition(), pSingle->GetPosition());
}

TEST(MeasureVoicesTest, ASpannerEndMovesNextToTheChordsOrTheSpannerGoes)
{
    struct
    {
        const char* what;
        int nStartBar, nStart, nEndBar, nEnd;
        bool bStartEnd; // which end is re-anchored
        std::vector<int> chordsInBar4; // positions
        std::vector<int> plainInNeighbour; // positions of plain chunks in the bar it moves into
        bool bDeleted;
        int nBar, nPosition; // where the end is afterwards
    } const cases[] = {
        { "start and end before the first chord", 4, 100, 4, 200, true, { 3000 }, {}, true, 0, 0 },
        { "start before, end after the first chord", 4, 100, 5, 200, true, { 3000 }, {}, false, 4, 2999 },
        { "end after the last chord", 3, 100, 4, 30000, false, { 3000, 9000 }, {}, false, 4, 9001 },
        { "start and end in a bar without chords", 4, 100, 4, 200, true, {}, {}, true, 0, 0 },
        { "start into the next bar", 4, 100, 6, 200, true, {}, { 7000, 2000 }, false, 5, 1999 },
        { "start into an empty next bar", 4, 100, 6, 200, true, {}, {}, false, 5, 0 },
        { "end into the previous bar", 2, 100, 4, 30000, false, {}, { 7000, 2000 }, false, 3, 7001 },
        { "end into an empty previous bar", 2, 100, 4, 30000, false, {}, {}, false, 3, 0x8000 },
    };
    for (bool bRecording : { true, false }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (bRecording ? ", recorded" : ", direct"));
            CMeasureVoicesFixture f;
            for (int nPosition : c.chordsInBar4)
                f.AddEvent(4, nPosition, 1);
            CMeasure* pNeighbour = f.Measure(c.bStartEnd ? 5 : 3);
            for (int nPosition : c.plainInNeighbour)
                f.context.AddChunk(pNeighbour, nPosition);
            CTestSpannerData* pSlur = AddTestSpanner(f.Staff(), f.context.transaction, f.Measure(c.nStartBar),
                c.nStart, f.Measure(c.nEndBar), c.nEnd);
            ASSERT_NE(pSlur, nullptr);
            CLongChunkEnd* pEnd = c.bStartEnd ? pSlur->GetStartEnd() : pSlur->GetEndEnd();
            CEditTransaction direct(&f.context.document, &f.context.document.GetObjectIdCounter());
            CEditTransaction& transaction = bRecording ? f.context.transaction : direct;
            CScoreObjectList removed;
            transaction.BeginGroup(44040);
            f.Measure(4)->ReanchorSpannerEnd(&transaction, pEnd, &removed);
            transaction.EndGroup();
            EXPECT_EQ(f.Staff()->GetSpanners().empty(), c.bDeleted);
            EXPECT_EQ(removed.size(), c.bDeleted ? 3u : 0u);
            if (c.bDeleted)
                continue;
            EXPECT_EQ(pEnd->GetMeasure(), f.Measure(c.nBar));
            EXPECT_EQ(pEnd->GetPosition(), c.nPosition);
        }
    }
}

TEST(MeasureVoicesTest, EndingPassMasksExpandForNestedRepeats)
{
    struct
    {
        int nPass, nInner, nCount, nOuter, nPasses;
        int nExpected;
    } const cases[] = {
        // No outer repeat: the lowest n bits stay, the others go.
        { -1, 0, 0, 0, 3, 0x7 },
        { 0x2D, 0, 0, 0, 4, 0xD },
        { -1, 0, 0, 0x1, 0, 0 },
        { -1, 0, 0, 0x1, -2, 0 },
        // One outer pass repeated: at least two passes, the first played with the pass bit.
        { 0x1, 0, 0, 0x1, 1, 0x1 },
        { 0x1, 0x1, 0, 0x1, 1, 0x3 },
        { 0x3, 0x2, 3, 0x2, 2, 0xF },
        { 0x0, 0x1, 4, 0x1, 1, 0xE },
        // A huge repeat count pushes the bits out rather than shifting past the type.
        { 0x3, 0, 1000, 0x2, 2, 0x3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << std::hex << c.nPass << " outer " << c.nOuter << " n " << c.nPasses);
        CEndingPassRecord record;
        record.m_nPassMask = c.nPass;
        record.m_nInnerMask = c.nInner;
        record.m_nRepeatCount = c.nCount;
        record.Expand(c.nOuter, c.nPasses);
        EXPECT_EQ(record.m_nPassMask, c.nExpected);
        record.Reset();
        EXPECT_EQ(record.m_nPassMask, -1);
        EXPECT_EQ(record.m_nInnerMask, 0);
    }
}

} // namespace
} // namespace qm::test
