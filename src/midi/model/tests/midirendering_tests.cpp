// The render queue of a MIDI part and the performance styles shared by the document, its parts and
// their tracks.
#include "midi/model/midirenderqueue.h"
#include "midi/model/midistyle.h"
#include "midi/model/tests/midifixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qm {
namespace {

using test::TMidiBench;
using TRenderLog = std::vector<std::pair<int, int>>;

// (system index, track index) of a measure.
std::pair<int, int> Place(const CMidiMeasure* pMeasure)
{
    return { pMeasure->GetSystem()->GetIndex(), pMeasure->GetTrack()->GetIndex() };
}

// Logs the measures it renders; may queue the next measure of the track when told of a change.
class CLoggingGroup : public CMidiNoteGroup
{
public:
    explicit CLoggingGroup(TRenderLog& log)
        : CMidiNoteGroup(KIND_SLUR)
        , m_log(log)
    {
    }
    void OnMeasureChanged(CMidiMeasure* pMeasure) override
    {
        if (bQueueNext && pMeasure->GetNext())
            pMeasure->GetNext()->Invalidate(false);
    }
    void Render(CMidiMeasure* pMeasure) override { m_log.push_back(Place(pMeasure)); }
    bool bQueueNext = false;

private:
    TRenderLog& m_log;
};

class CCountedStyle : public CMidiStyle
{
public:
    CCountedStyle(int nKind, int& nDeleted, std::vector<int>* pApplied = nullptr)
        : CMidiStyle(nKind)
        , m_nDeleted(nDeleted)
        , m_pApplied(pApplied)
    {
    }
    ~CCountedStyle() override { ++m_nDeleted; }
    void ApplyStyle(CMidiMeasure*) override
    {
        if (m_pApplied)
            m_pApplied->push_back(GetKind());
    }

private:
    int& m_nDeleted;
    std::vector<int>* m_pApplied;
};

// Three tracks (the first and two more) over four systems, each measure with a logging group.
struct TRenderBench : TMidiBench
{
    TRenderBench()
        : TMidiBench(4)
    {
        pPart->AppendTrack(new CMidiTrack(midi->NextObjectId(), pPart, false));
        for (CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
            if (!pSystem->GetMeasure(2))
                pPart->GetTrack(2)->AppendMeasure(new CMidiMeasure(midi->NextObjectId()), pSystem);
            for (int t = 0; t < 3; ++t)
                pSystem->GetMeasure(t)->AddNoteGroup(&group);
        }
    }
    CMidiMeasure* At(int nSystem, int nTrack) const { return pPart->GetSystem(nSystem)->GetMeasure(nTrack); }

    TRenderLog log;
    CLoggingGroup group { log };
};

TEST(MidiRenderQueueTest, MeasuresRenderBySystemThenHigherTrackWithTheFirstTracksMeasure)
{
    TRenderBench bench;
    bench.At(3, 2)->Invalidate(false);
    bench.At(3, 0)->Invalidate(false);
    bench.At(1, 1)->Invalidate(false);
    bench.At(1, 1)->Invalidate(false);
    EXPECT_TRUE(bench.At(1, 1)->IsQueued());
    EXPECT_EQ(bench.pPart->GetRenderQueue().GetQueued().size(), 3u) << "queued once";
    bench.pPart->FlushRendering(true);
    EXPECT_EQ(bench.log, (TRenderLog { { 1, 1 }, { 1, 0 }, { 3, 2 }, { 3, 0 } }));
    EXPECT_TRUE(bench.pPart->GetRenderQueue().IsEmpty());

    // A reaction that queues a further measure gets it rendered in the same processing.
    bench.log.clear();
    bench.group.bQueueNext = true;
    bench.At(0, 2)->Invalidate(false);
    bench.pPart->FlushRendering(true);
    EXPECT_EQ(bench.log,
        (TRenderLog { { 0, 2 }, { 0, 0 }, { 1, 2 }, { 1, 0 }, { 2, 2 }, { 2, 0 }, { 3, 2 }, { 3, 0 } }))
        << "track 2 and the first track, each queuing its next measure";
    bench.group.bQueueNext = false;

    // Without note groups nothing renders through the groups; the events are still sorted.
    bench.log.clear();
    bench.At(2, 1)->Invalidate(false);
    bench.pPart->FlushRendering(false);
    EXPECT_TRUE(bench.log.empty());
    EXPECT_FALSE(bench.At(2, 1)->IsQueued());
}

TEST(MidiRenderQueueTest, MeasuresLeavingTheirTrackLeaveTheQueue)
{
    TRenderBench bench;
    bench.At(2, 1)->Invalidate(false);
    bench.At(3, 1)->Invalidate(false);
    bench.pPart->GetTrack(1)->UnlinkMeasure(bench.At(3, 1), false, true);
    CMidiTrack* pTrack2 = bench.pPart->GetTrack(2);
    pTrack2->GetFirstMeasure()->Invalidate(false);
    bench.pPart->RemoveTrack(pTrack2, true);
    bench.pPart->FlushRendering(true);
    EXPECT_EQ(bench.log, (TRenderLog { { 2, 1 }, { 2, 0 } }));

    // A measure outside a part's track is counted but never queued.
    CMidiMeasure loose;
    loose.Invalidate(true);
    EXPECT_EQ(loose.GetInvalidateCount(), 1);
    EXPECT_FALSE(loose.IsQueued());
}

TEST(MidiStyleTest, GroupsShareStylesAndTheLastShareDeletesThem)
{
    int nDeleted = 0;
    CMidiStylesGroup first;
    {
        CMidiStylesGroup second;
        auto* pRandom = new CCountedStyle(CMidiStyle::KIND_RANDOM, nDeleted);
        auto* pSwing = new CCountedStyle(CMidiStyle::KIND_SWING, nDeleted);
        first.AddStyle(pRandom);
        first.AddStyle(pSwing);
        ASSERT_EQ(first.GetStyles().size(), 2u);
        EXPECT_EQ(first.GetStyles()[0], pSwing) << "swing plays before the randomizer";
        second.CopyStyles(first);
        EXPECT_EQ(pSwing->GetRefCount(), 2);
        EXPECT_TRUE(first.RemoveStyle(CMidiStyle::KIND_SWING));
        EXPECT_EQ(nDeleted, 0) << "still held by the second group";
        EXPECT_EQ(first.FindStyle(CMidiStyle::KIND_SWING), nullptr);
        EXPECT_FALSE(first.RemoveStyle(CMidiStyle::KIND_SWING));
    }
    EXPECT_EQ(nDeleted, 1);
    first.RemoveAllStyles();
    EXPECT_EQ(nDeleted, 2);
}

TEST(MidiStyleTest, DocumentStylesReachOrdinaryTracksAndRenderThem)
{
    TRenderBench bench;
    int nDeleted = 0;
    std::vector<int> applied;
    auto* pSwing = new CCountedStyle(CMidiStyle::KIND_SWING, nDeleted, &applied);
    bench.midi->AddStyle(pSwing);
    // The document, the part and the two ordinary tracks hold it; the first track takes no styles.
    EXPECT_EQ(pSwing->GetRefCount(), 4);
    EXPECT_TRUE(bench.pPart->GetTrack(0)->GetStyles().IsEmpty());
    EXPECT_EQ(bench.pPart->GetTrack(1)->GetStyles().FindStyle(CMidiStyle::KIND_SWING), pSwing);
    EXPECT_EQ(applied.size(), 8u) << "every measure of both ordinary tracks re-rendered";
    EXPECT_TRUE(bench.pPart->GetRenderQueue().IsEmpty());

    // A track inserted later shares the part's styles; the automatic drum track has none.
    auto* pLater = new CMidiTrack(bench.midi->NextObjectId(), bench.pPart, false);
    bench.pPart->AppendTrack(pLater);
    for (CMidiSystem* pSystem = bench.pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
        pLater->AppendMeasure(new CMidiMeasure(bench.midi->NextObjectId()), pSystem);
    EXPECT_EQ(pLater->GetStyles().FindStyle(CMidiStyle::KIND_SWING), pSwing);
    EXPECT_TRUE(bench.pPart->GetDrumTrack()->GetStyles().IsEmpty());
    EXPECT_EQ(pSwing->GetRefCount(), 5);

    applied.clear();
    bench.midi->RenderAll();
    EXPECT_EQ(applied.size(), 12u) << "three ordinary tracks of four measures; not the drum track";

    bench.midi->RemoveStyle(CMidiStyle::KIND_SWING);
    EXPECT_EQ(nDeleted, 1);
    EXPECT_TRUE(bench.midi->GetStyles().IsEmpty());

    // Styles still held go with the document.
    bench.midi->AddStyle(new CCountedStyle(CMidiStyle::KIND_RANDOM, nDeleted));
    bench.log.clear();
    bench.midi.reset();
    EXPECT_EQ(nDeleted, 2);
}

} // namespace
} // namespace qm
