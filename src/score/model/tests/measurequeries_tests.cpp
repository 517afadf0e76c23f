// What a measure answers about its neighbours, its chunks, its events and its voices.
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midichunk.h"

#include <gtest/gtest.h>

#include <climits>

namespace qm::test {
namespace {

// A stand-in for a spanner end ("slu]").
class CQueryEndDouble : public CPlainMeasureChunk
{
public:
    // The tag is fixed here, so a caller chooses only the id and the position.
    CQueryEndDouble(DWORD id, int nPosition)
        : CPlainMeasureChunk(MakeZAVTag("slu]"), id, nPosition)
    {
    }
    // In the IsEmpty case this chunk leaves the measure empty while a plain "text" chunk does not;
    // the two differ in their tag and in this answer.
    bool IsLongChunkEnd() const override { return true; }
};

// A MIDI-event chunk stand-in ("ctrl") with its first event value.
class CQueryMidiChunkDouble : public CPlainMeasureChunk, public IMidiChunk
{
public:
    // The tag is a parameter so that a "meta" chunk can carry an event value too, which is what a
    // search by value without a tag has to find.
    CQueryMidiChunkDouble(DWORD tag, DWORD id, int nPosition, DWORD value)
        : CPlainMeasureChunk(tag, id, nPosition)
        , m_value(value)
    {
    }
    // Searches by key compare against this value: key 64 finds a chunk built with 64 and passes
    // over one built with 7.
    DWORD GetFirstEventValue() const override { return m_value; }

private:
    DWORD m_value;
};

TEST(MeasureQueriesTest, EdgeCases)
{
    struct Case
    {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so a case can reach
        // nothing but the fixture it is handed.
        void (*run)(CMeasureEditFixture& f);
    };
    const Case cases[] = {
        { "GetNextChunk after the last chunk or a chunk not listed is null",
            [](CMeasureEditFixture& f) {
                CMeasure* pMeasure = f.Measure(1);
                CVerticalEventChunk* pFirst = f.AddEvent(pMeasure, 100);
                CVerticalEventChunk* pLast = f.AddEvent(pMeasure, 200);
                EXPECT_EQ(pMeasure->GetNextChunk(pFirst, CVerticalEventChunk::TAG), pLast);
                // Tag 0 accepts a chunk of any tag, so it finds the same neighbour as the event
                // tag does.
                EXPECT_EQ(pMeasure->GetNextChunk(pFirst, 0), pLast);
                EXPECT_EQ(pMeasure->GetNextChunk(pLast, CVerticalEventChunk::TAG), nullptr);
                // It lives on the stack and is never added to the measure. A chunk that isn't
                // listed gives null in both directions, unlike a null argument, which starts from
                // an end of the list.
                CPlainMeasureChunk stray(MakeZAVTag("meta"), 999);
                EXPECT_EQ(pMeasure->GetNextChunk(&stray, 0), nullptr);
                EXPECT_EQ(pMeasure->GetPrevChunk(&stray, 0), nullptr);
                EXPECT_EQ(pMeasure->GetPrevChunk(pLast, 0), pFirst);
                // Null stands for the start (next) or the end (previous) of the list.
                EXPECT_EQ(pMeasure->GetNextChunk(nullptr, CVerticalEventChunk::TAG), pFirst);
                EXPECT_EQ(pMeasure->GetPrevChunk(nullptr, CVerticalEventChunk::TAG), pLast);
                EXPECT_EQ(pMeasure->GetNextChunk(nullptr, MakeZAVTag("text")), nullptr);
                EXPECT_EQ(pMeasure->GetPrevChunk(nullptr, MakeZAVTag("text")), nullptr);
                EXPECT_EQ(pMeasure->GetNextVerticalEvent(nullptr), pFirst);
                EXPECT_EQ(pMeasure->CountVerticalEvents(), 2);
            } },
        { "FindNearestVerticalEvent halfway between two events takes the earlier",
            [](CMeasureEditFixture& f) {
                CMeasure* pMeasure = f.Measure(1);
                CVerticalEventChunk* pA = f.AddEvent(pMeasure, 8000);
                CVerticalEventChunk* pB = f.AddEvent(pMeasure, 16000);
                // 12000 is 4000 away from both events, and the tie goes to the earlier. One unit
                // further the distances are 4001 and 3999, so the later one wins.
                EXPECT_EQ(pMeasure->FindNearestVerticalEvent(12000, 0), pA);
                EXPECT_EQ(pMeasure->FindNearestVerticalEvent(12001, 0), pB);
                // A direction of -1 or 1 outweighs distance: 15000 is only 1000 from the later
                // event, yet -1 answers the earlier one, 7000 back. With nothing on the asked
                // side, as after 17000, the answer is null.
                EXPECT_EQ(pMeasure->FindNearestVerticalEvent(15000, -1), pA);
                EXPECT_EQ(pMeasure->FindNearestVerticalEvent(9000, 1), pB);
                EXPECT_EQ(pMeasure->FindNearestVerticalEvent(17000, 1), nullptr);
                EXPECT_EQ(pMeasure->FindVerticalEventAtPosition(16000, false, false), pB);
                // This lookup wants the position itself: with both flags false, one unit past the
                // event already gives null.
                EXPECT_EQ(pMeasure->FindVerticalEventAtPosition(16001, false, false), nullptr);
            } },
        { "GetClefAt takes a clef right after the position",
            [](CMeasureEditFixture& f) {
                CMeasure* pMeasure = f.Measure(1);
                f.AddEvent(pMeasure, 4000);
                CClefChunk* pBass = f.AddClef(pMeasure, 10001, CClefChunk::KIND_BASS);
                f.AddEvent(pMeasure, 20000);
                // The staves are relinked once all chunks are in and before the first query, since
                // the clef answers below depend on the neighbouring measure as well.
                f.Manager().RelinkAllStaves();
                // The clef stands at 10001, one unit past the asked position, and still counts.
                // From 3000 it is 7001 ahead, so the clef in force at the end of measure 0 answers
                // instead.
                EXPECT_EQ(pMeasure->GetClefAt(10000), pBass);
                EXPECT_EQ(pMeasure->GetClefAt(3000), f.Measure(0)->GetEndClef());
                // The bass clef follows the event at 4000, so it does not lead the measure.
                // Measure 0 has its start clef in the lead.
                EXPECT_EQ(pMeasure->GetLeadingClef(), nullptr);
                EXPECT_EQ(f.Measure(0)->GetLeadingClef(), f.Measure(0)->GetStartClef());
            } },
        { "navigation along the staff and the bar column",
            [](CMeasureEditFixture& f) {
                CMeasure* pMeasure = f.Measure(3);
                EXPECT_EQ(pMeasure->GetNext(), f.Measure(4));
                EXPECT_EQ(pMeasure->GetPrev(), f.Measure(2));
                // Measures are numbered from 0 to 9 in the fixture, and both ends of the staff
                // answer null instead of wrapping round.
                EXPECT_EQ(f.Measure(0)->GetPrev(), nullptr);
                EXPECT_EQ(f.Measure(9)->GetNext(), nullptr);
                EXPECT_EQ(pMeasure->GetSlotIndex(), 3);
                EXPECT_EQ(pMeasure->GetMeasureBelow(true), nullptr);
                EXPECT_EQ(pMeasure->GetMeasureAbove(false), nullptr);
                // The measure hands out the system's own end barline, the same object and not an
                // equal one.
                EXPECT_EQ(pMeasure->GetBarline(false), pMeasure->GetSystem()->GetEndBarline());
                EXPECT_EQ(pMeasure->GetScore(), f.pScore.get());
                EXPECT_EQ(pMeasure->CountOssiaBelow(), 0);
                EXPECT_FALSE(pMeasure->IsOnTablature());
            } },
        { "IsEmpty counts clefs, meta chunks and spanner ends as nothing",
            [](CMeasureEditFixture& f) {
                CMeasure* pMeasure = f.Measure(0);
                pMeasure->AddChunk(new CPlainMeasureChunk(MakeZAVTag("meta"), f.NewId()));
                pMeasure->AddChunk(new CQueryEndDouble(f.NewId(), 3000));
                // Measure 0 also has its leading clef, so this one answer covers clefs, meta
                // chunks and spanner ends together.
                EXPECT_TRUE(pMeasure->IsEmpty());
                EXPECT_TRUE(f.Measure(5)->IsEmpty());
                // A single chunk of another kind is enough to make the measure count as filled.
                pMeasure->AddChunk(new CPlainMeasureChunk(MakeZAVTag("text"), f.NewId(), 5000));
                EXPECT_FALSE(pMeasure->IsEmpty());
            } },
        { "a single whole rest in voice 1 is the whole-measure rest",
            [](CMeasureEditFixture& f) {
                CMeasure* pMeasure = f.Measure(2);
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 0);
                CRestChunk* pRest = f.AddRest(pEvent, 1, 2);
                EXPECT_EQ(pMeasure->GetWholeMeasureRest(), pRest);
                // The first rest is unchanged, but a second voice in the same event, even with
                // another whole rest, means that neither stands for the whole measure.
                f.AddRest(pEvent, 2, 2);
                EXPECT_EQ(pMeasure->GetWholeMeasureRest(), nullptr);
            } },
        { "voices in order across the events",
            [](CMeasureEditFixture& f) {
                CMeasure* pMeasure = f.Measure(2);
                CVerticalEventChunk* pA = f.AddEvent(pMeasure, 1000);
                CVerticalEventChunk* pB = f.AddEvent(pMeasure, 9000);
                CVerticalEventChunk* pC = f.AddEvent(pMeasure, 17000);
                // Voice 0 sounds in the first and third events, voice 1 in the first and second.
                // Each voice thus has an event it skips, which the walks below must step over.
                CStemChunk* pA0 = f.AddStem(pA, 0, 4, { 0x88004 });
                CRestChunk* pA1 = f.AddRest(pA, 1, 4);
                CStemChunk* pB1 = f.AddStem(pB, 1, 4, { 0x88002 });
                CStemChunk* pC0 = f.AddStem(pC, 0, 4, { 0x88006 });
                CDurationChunk* pBefore = nullptr;
                CDurationChunk* pAfter = nullptr;
                // The starting chunk is in voice 1 while its neighbours are asked for in voice 0.
                // The search goes by the place of its event, so it finds the stems on either side.
                pMeasure->GetVoiceNeighbours(pB1, 0, &pBefore, &pAfter);
                EXPECT_EQ(pBefore, pA0);
                EXPECT_EQ(pAfter, pC0);
                EXPECT_EQ(pMeasure->GetNextInVoice(nullptr, 1), pA1);
                EXPECT_EQ(pMeasure->GetNextInVoice(pA1, 1), pB1);
                EXPECT_EQ(pMeasure->GetPrevInVoice(pC0, 1), pB1);
                // Without a voice number the walk goes event by event and, inside an event, from
                // the lower voice to the higher: A0, A1, B1, C0, then null.
                EXPECT_EQ(pMeasure->GetNextVoiceChunk(nullptr), pA0);
                EXPECT_EQ(pMeasure->GetNextVoiceChunk(pA0), pA1);
                EXPECT_EQ(pMeasure->GetNextVoiceChunk(pA1), pB1);
                EXPECT_EQ(pMeasure->GetNextVoiceChunk(pC0), nullptr);
                // The first event becomes a grace event only now, after the voice queries. The
                // main-event walks then pass it over, so the second event is the first main one
                // and has none before it.
                pA->SetGraceKind(1);
                EXPECT_EQ(pMeasure->GetNextMainEvent(nullptr), pB);
                EXPECT_EQ(pMeasure->GetPrevMainEvent(pB), nullptr);
                EXPECT_EQ(pMeasure->GetPrevMainEvent(nullptr), pC);
            } },
        { "lowest pitch, lyrics and selection",
            [](CMeasureEditFixture& f) {
                CMeasure* pMeasure = f.Measure(2);
                // With no chunk of the tag there is no pitch to compare, and INT_MAX is the
                // answer. A caller must test for it before using the result as a pitch.
                EXPECT_EQ(pMeasure->GetLowestPitch(MakeZAVTag("text"), false), INT_MAX);
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 1000);
                CStemChunk* pStem = f.AddStem(pEvent, 0, 4, { 0x88004 });
                EXPECT_TRUE(pMeasure->HasNoLyrics(0));
                CLyric lyric;
                lyric.Set(1, ' ', "la");
                // The syllable goes into verse 1 only. Verses are judged separately, so verse 0
                // still has no lyrics afterwards.
                pEvent->SetLyric(lyric, 1);
                EXPECT_TRUE(pMeasure->HasNoLyrics(0));
                EXPECT_FALSE(pMeasure->HasNoLyrics(1));
                EXPECT_FALSE(pMeasure->HasSelection(0));
                // The stem is selected, not its event, so the measure has to look inside its
                // events to notice the selection.
                pStem->Select();
                EXPECT_TRUE(pMeasure->HasSelection(0));
            } },
        { "MIDI-event chunks by tag and key; plain chunks of the tag are passed over",
            [](CMeasureEditFixture& f) {
                const DWORD ctrl = MakeZAVTag("ctrl");
                CMeasure* pMeasure = f.Measure(2);
                // It has the right tag and comes first, but it is no IMidiChunk, so every MIDI
                // search below must step past it.
                auto* pPlain = new CPlainMeasureChunk(ctrl, f.NewId(), 100);
                auto* pVolume = new CQueryMidiChunkDouble(ctrl, f.NewId(), 200, 7);
                auto* pMeta = new CQueryMidiChunkDouble(MakeZAVTag("meta"), f.NewId(), 300, 64);
                auto* pPedal = new CQueryMidiChunkDouble(ctrl, f.NewId(), 400, 64);
                // A braced list in a range-for needs elements of one type, hence the casts of the
                // two different pointer types to their common base.
                for (CMeasureChunk* pChunk :
                    { static_cast<CMeasureChunk*>(pPlain), static_cast<CMeasureChunk*>(pVolume),
                        static_cast<CMeasureChunk*>(pMeta), static_cast<CMeasureChunk*>(pPedal) })
                    pMeasure->AddChunk(pChunk);
                // Key -1 accepts any event value. With key 64 the chunk holding 7 is passed over
                // and the one at 400 is found.
                EXPECT_EQ(pMeasure->GetFirstMidiChunk(ctrl, -1), pVolume);
                EXPECT_EQ(pMeasure->GetFirstMidiChunk(ctrl, 64), pPedal);
                // With tag 0 the "meta" chunk at 300 wins over the "ctrl" chunk at 400, as both
                // hold 64 and it comes earlier.
                EXPECT_EQ(pMeasure->GetFirstMidiChunk(0, 64), pMeta);
                EXPECT_EQ(pMeasure->GetFirstMidiChunk(ctrl, 10), nullptr);
                EXPECT_EQ(pMeasure->GetNextMidiChunk(pVolume, ctrl, -1), pPedal);
                // A plain chunk may serve as the starting point, though it can never be a result.
                EXPECT_EQ(pMeasure->GetNextMidiChunk(pPlain, 0, 64), pMeta);
                EXPECT_EQ(pMeasure->GetNextMidiChunk(pPedal, 0, -1), nullptr);
                EXPECT_EQ(pMeasure->GetNextMidiChunk(nullptr, ctrl, 64), pPedal) << "from the start";
                EXPECT_EQ(pMeasure->GetNextMidiChunk(nullptr, ctrl, -1), pVolume);
                CPlainMeasureChunk stray(ctrl, 999);
                EXPECT_EQ(pMeasure->GetNextMidiChunk(&stray, ctrl, -1), nullptr);
            } },
        { "FindChunk answers the key signature by its id, then the listed chunks",
            [](CMeasureEditFixture& f) {
                auto* pKey = new CKeySignatureChunk(f.NewId());
                // The key signature is shared by registering both measures with it; it is not
                // added to either one's chunk list, yet both find it by id.
                pKey->AddMeasure(f.Measure(0));
                pKey->AddMeasure(f.Measure(1));
                CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 100);
                EXPECT_EQ(f.Measure(0)->FindChunk(pKey->GetObjectId()), pKey);
                EXPECT_EQ(f.Measure(1)->FindChunk(pKey->GetObjectId()), pKey)
                    << "a user finds the shared key";
                EXPECT_EQ(f.Measure(1)->FindChunk(pEvent->GetObjectId()), pEvent);
                // Measure 2 was not registered with the key, so its id is unknown there. Id 0
                // matches nothing, even in a measure that has chunks.
                EXPECT_EQ(f.Measure(2)->FindChunk(pKey->GetObjectId()), nullptr);
                EXPECT_EQ(f.Measure(1)->FindChunk(0), nullptr);
            } },
        { "without ties a measure is its own tie chain",
            [](CMeasureEditFixture& f) {
                CMeasure* pFirst = nullptr;
                CMeasure* pLast = nullptr;
                // Both ends are filled in even when there are no ties, so a caller gets the
                // measure itself twice and never null. The previous tied measure, in contrast, is
                // null.
                f.Measure(4)->GetTieChainEnds(&pFirst, &pLast);
                EXPECT_EQ(pFirst, f.Measure(4));
                EXPECT_EQ(pLast, f.Measure(4));
                EXPECT_EQ(f.Measure(4)->GetPrevTiedMeasure(), nullptr);
            } },
    };
    for (const Case& c : cases) {
        // All cases run inside one test, so this text is what tells which of them a failure
        // belongs to.
        SCOPED_TRACE(c.what);
        // Each case gets a fresh fixture, as the cases add chunks to the same measures and would
        // otherwise see each other's.
        CMeasureEditFixture f;
        c.run(f);
    }
}

} // namespace
} // namespace qm::test
