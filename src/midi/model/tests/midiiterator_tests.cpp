// The MIDI iterators over hand-made play orders: order at equal times, boundary markers at jumps,
// repeated measures, seeking, walking backward and turning around.
#include "midi/model/midichannelevents.h"
#include "midi/model/midiiterator.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/playorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace qm {
namespace {

using test::TMidiBench;

// "time:value" per position, "time:|" for a boundary marker; a control change's value names it.
template <class TIterator> std::vector<std::string> Walk(TIterator& iterator, int nSteps = 100)
{
    std::vector<std::string> steps;
    while (nSteps-- > 0 && iterator.MoveNext()) {
        const auto* pControl = dynamic_cast<const CMidiControlEvent*>(iterator.GetPosition().GetEvent());
        const std::string what = !iterator.GetPosition().GetEvent() ? "|"
            : pControl ? std::to_string(pControl->GetFirstValue())
                       : "note";
        steps.push_back(std::to_string(iterator.GetTime(0)) + ":" + what);
    }
    return steps;
}

CMidiControlEvent* AddControl(TMidiBench& bench, CMidiTrack* pTrack, long long tick, int nValue)
{
    auto* pControl = new CMidiControlEvent(bench.midi->NextObjectId(), 64, nValue);
    pTrack->MoveEventTo(pControl, tick, false);
    return pControl;
}

CPlayOrder* MakePlayOrder(std::initializer_list<int> columns)
{
    auto* pPlayOrder = new CPlayOrder;
    for (int nColumn : columns)
        pPlayOrder->Append({ nColumn, nullptr, 0 });
    return pPlayOrder;
}

// A track added to a running iterator walks its part's play order only when the iterator was
// built with play orders; otherwise every track stays in document time.
TEST(MidiIteratorTest, ATrackAddedLaterWalksAPlayOrderOnlyWhenTheIteratorHasThem)
{
    for (const bool bWithPlayOrders : { false, true }) {
        test::CScoreMidiFixture f;
        f.Bind();
        CMidiPart* pPart = f.midi.GetPart(0);
        ASSERT_NE(pPart->BuildPlayOrder(), nullptr);
        std::vector<CMidiTrack*> none;
        CMidiFlatIterator flat(true, none, bWithPlayOrders);
        EXPECT_EQ(flat.GetPlayOrder(pPart->GetIndex()), nullptr);
        flat.AddTrack(f.Track());
        EXPECT_EQ(flat.GetPlayOrder(pPart->GetIndex()) != nullptr, bWithPlayOrders) << bWithPlayOrders;
        ASSERT_NE(flat.GetHead(), nullptr);
        EXPECT_EQ(flat.GetHead()->GetPlayOrder(), flat.GetPlayOrder(pPart->GetIndex()));
    }
}

TEST(MidiIteratorTest, DocumentOrderAcrossTracksSeekingAndTurning)
{
    TMidiBench bench(4);
    CMidiTrack* pFirst = bench.pPart->GetFirstTrack();
    AddControl(bench, bench.pTrack, 0, 2);
    AddControl(bench, pFirst, 0, 1);
    AddControl(bench, bench.pTrack, 500, 3);
    AddControl(bench, pFirst, 1000, 4);
    AddControl(bench, bench.pTrack, 1500, 5);

    CMidiFlatIterator flat(true, *bench.midi, false);
    flat.Seek(0, -1);
    EXPECT_EQ(Walk(flat), (std::vector<std::string> { "0:1", "0:2", "500:3", "1000:4", "1500:5" }))
        << "equal times in ascending track number; the empty bar is skipped";

    // Seeking to a system's start yields its first event; inside a bar whose events lie later,
    // that bar's first event.
    flat.Seek(0, 960);
    EXPECT_EQ(Walk(flat, 1), (std::vector<std::string> { "1000:4" }));
    flat.Seek(0, 490);
    EXPECT_EQ(Walk(flat, 1), (std::vector<std::string> { "500:3" }));

    CMidiTrackIterator backward(false, bench.pTrack, nullptr, false);
    backward.Seek(0, -1);
    ASSERT_TRUE(backward.MoveNext());
    EXPECT_EQ(backward.GetTime(0), 1500) << "backward from the last system";
    ASSERT_TRUE(backward.MoveNext());
    EXPECT_EQ(backward.GetTime(0), 500) << "the previous measure's last event";
    EXPECT_EQ(backward.GetPosition().GetStep(), -1);

    // Turning around yields the event before the current one without repeating it.
    CMidiTrackIterator turning(true, bench.pTrack, nullptr, false);
    turning.Seek(0, -1);
    EXPECT_EQ(Walk(turning, 3), (std::vector<std::string> { "0:2", "500:3", "1500:5" }));
    turning.SetDirection(false);
    EXPECT_EQ(Walk(turning, 2), (std::vector<std::string> { "500:3", "0:2" }));
    EXPECT_FALSE(turning.MoveNext());
    EXPECT_TRUE(turning.IsAtEnd());
}

TEST(MidiIteratorTest, PlayOrdersAndRepeatedMeasures)
{
    TMidiBench bench(4);
    CMidiTrack* pFirst = bench.pPart->GetFirstTrack();
    AddControl(bench, pFirst, 0, 1);
    AddControl(bench, bench.pTrack, 10, 2);
    // A note in bar 1 whose note-off lies on the bar line at 960.
    auto* pNote = new CMidiNote(bench.midi->NextObjectId(), 60, 90, 0, 0);
    bench.pTrack->MoveNoteTo(pNote, 480, 480);
    // Bar 3 repeats bar 2, which repeats bar 1.
    bench.Bar(2)->SetRepeatLast(true);
    bench.Bar(3)->SetRepeatLast(true);

    // Bars 0, 1, then 0, 1 again: the jump back enters bar 0 with one boundary marker for the part,
    // after the note-off at the end of the first pass.
    CMidiFlatIterator flat(true, *bench.pPart, MakePlayOrder({ 0, 1, 0, 1 }), true);
    flat.Seek(0, -1);
    EXPECT_EQ(Walk(flat),
        (std::vector<std::string> {
            "0:1", "10:2", "480:note", "960:note", "960:|", "960:1", "970:2", "1440:note", "1920:note" }));

    // A seek into the second entry of bar 0, before its events.
    CMidiTrackIterator track(true, bench.pTrack, MakePlayOrder({ 0, 1, 0, 1 }), true);
    track.Seek(0, 965);
    ASSERT_TRUE(track.MoveNext());
    EXPECT_EQ(track.GetTime(0), 970);
    EXPECT_EQ(track.GetPlayOrderIndex(), 2);

    // Repeated measures yield the events of the nearest unmarked one, timed from their own bar.
    CMidiTrackIterator repeated(true, bench.pTrack, nullptr, false);
    repeated.Seek(0, -1);
    EXPECT_EQ(Walk(repeated),
        (std::vector<std::string> {
            "10:2", "480:note", "960:note", "960:note", "1440:note", "1440:note", "1920:note" }));
    repeated.Seek(0, 1000);
    ASSERT_TRUE(repeated.MoveNext());
    EXPECT_EQ(repeated.GetPosition().GetMeasure(), bench.Bar(2)) << "the position keeps the repeating bar";
    EXPECT_EQ(repeated.GetPreviousVisitedSystem(), bench.pPart->GetSystem(1));

    // A jump into an empty bar still gives its boundary marker.
    TMidiBench sparse(3);
    AddControl(sparse, sparse.pTrack, 0, 7);
    CMidiTrackIterator jump(true, sparse.pTrack, MakePlayOrder({ 0, 2, 1 }), true);
    jump.Seek(0, -1);
    EXPECT_EQ(Walk(jump), (std::vector<std::string> { "0:7", "480:|", "960:|" }));
}

// Controls on the first track at 0 and 1000, on the second at 500 and 1500.
TEST(MidiIteratorTest, TheFlatIteratorTurnsAndFollowsRemovedEventsAndTracks)
{
    TMidiBench bench(4);
    CMidiTrack* pFirst = bench.pPart->GetFirstTrack();
    AddControl(bench, pFirst, 0, 1);
    AddControl(bench, bench.pTrack, 500, 2);
    AddControl(bench, pFirst, 1000, 3);
    CMidiControlEvent* pLast = AddControl(bench, bench.pTrack, 1500, 4);

    CMidiTrackIterator fresh(true, bench.pTrack, nullptr, false);
    EXPECT_EQ(fresh.GetTime(0), INT_MIN) << "before the start, forward";
    CMidiTrackIterator freshBack(false, bench.pTrack, nullptr, false);
    EXPECT_EQ(freshBack.GetTime(0), INT_MAX);

    {
        // Turning in the middle: next comes the event before the current one.
        CMidiFlatIterator flat(true, *bench.midi, false);
        flat.Seek(0, -1);
        EXPECT_EQ(Walk(flat, 3), (std::vector<std::string> { "0:1", "500:2", "1000:3" }));
        flat.SetDirection(false);
        EXPECT_FALSE(flat.IsForward());
        EXPECT_EQ(Walk(flat), (std::vector<std::string> { "500:2", "0:1" }));
        EXPECT_TRUE(flat.IsAtEnd());
    }
    {
        // An event removed while it is the next one is passed over.
        CMidiFlatIterator flat(true, *bench.midi, false);
        flat.Seek(0, -1);
        EXPECT_EQ(Walk(flat, 3), (std::vector<std::string> { "0:1", "500:2", "1000:3" }));
        flat.OnEventRemoved(flat.GetPosition().GetEvent());
        EXPECT_EQ(flat.GetPosition().GetEvent(), pLast);
        EXPECT_FALSE(flat.MoveNext());
    }
    {
        // A track taken away leaves the stream; one added joins at the current time.
        CMidiFlatIterator flat(true, *bench.midi, false);
        flat.Seek(0, -1);
        EXPECT_EQ(Walk(flat, 1), (std::vector<std::string> { "0:1" }));
        flat.RemoveTrack(bench.pTrack);
        EXPECT_EQ(Walk(flat), (std::vector<std::string> { "1000:3" }));
        flat.Seek(0, 600);
        flat.AddTrack(bench.pTrack);
        EXPECT_EQ(Walk(flat), (std::vector<std::string> { "1000:3", "1500:4" }));
    }
    {
        // Events leaving or joining the measure before the position move nothing out of the walk.
        TMidiBench dense(1);
        std::vector<CMidiControlEvent*> controls;
        for (int i = 0; i < 4; ++i)
            controls.push_back(AddControl(dense, dense.pTrack, 10 * i, 10 + i));
        CMidiTrackIterator walk(true, dense.pTrack, nullptr, false);
        walk.Seek(0, -1);
        EXPECT_EQ(Walk(walk, 2), (std::vector<std::string> { "0:10", "10:11" }));
        controls[0]->DetachFromMeasure(controls[0]->GetMeasure(), true);
        EXPECT_EQ(Walk(walk, 1), (std::vector<std::string> { "20:12" }));
        AddControl(dense, dense.pTrack, 5, 99);
        EXPECT_EQ(Walk(walk), (std::vector<std::string> { "30:13" }));
    }
    {
        // Document time: the same as play time without a play order.
        CMidiFlatIterator flat(true, *bench.midi, false);
        flat.SeekDocumentTime(0, 501);
        EXPECT_EQ(Walk(flat, 1), (std::vector<std::string> { "1000:3" }));
    }
}

} // namespace
} // namespace qm
