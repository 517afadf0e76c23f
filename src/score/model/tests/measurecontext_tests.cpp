// The measure's context: clefs and dynamics handed along the staff and to the events, key changes
// bar by bar, redundant clefs, the widths of clef and key, and tablature string pitches.
#include "score/model/tests/measureeditfixtures.h"
#include "score/symbols/dynasymbolchunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace qm::test {
namespace {

// A key of two sharps written in bar 1 and used by every bar of the staff.
CKeySignatureChunk* AddSharedKey(CMeasureEditFixture& f)
{
    // Only bar 1 is linked by hand. RelinkAllStaves carries the key to the bars after it, so
    // without that call the key would have a single user.
    auto* pKey = new CKeySignatureChunk(f.NewId());
    pKey->Set(2, CKeySignatureChunk::KIND_SHARPS, true);
    pKey->AddMeasure(f.Measure(0));
    f.Manager().RelinkAllStaves();
    return pKey;
}

TEST(MeasureContextTest, ClefsAndDynamicsReachTheEventsAfterThemOnly)
{
    // In bar 2 the order by position is event 4000, forte 8000, bass clef 16384, event 20000, so
    // one event lies before both marks and one after both. Bar 3 has an event at its very start.
    CMeasureEditFixture f;
    CClefChunk* pTreble = f.Measure(0)->GetStartClef();
    CVerticalEventChunk* pBefore = f.AddEvent(f.Measure(1), 4000);
    CVerticalEventChunk* pAfter = f.AddEvent(f.Measure(1), 20000);
    CClefChunk* pBass = f.AddClef(f.Measure(1), 16384, CClefChunk::KIND_BASS);
    auto* pForte = new CDynaSymbolChunk(f.NewId(), 5);
    pForte->SetPositionDirect(8000);
    f.Measure(1)->AddChunk(pForte);
    CVerticalEventChunk* pLater = f.AddEvent(f.Measure(2), 0);
    // The marks were placed without handing anything on, so both passes must run before the
    // checks. The dynamics have their own call on the staff.
    f.Manager().RelinkAllStaves();
    f.Staff()->RelinkDynamics();

    EXPECT_EQ(f.Measure(1)->GetStartClef(), pTreble);
    EXPECT_EQ(f.Measure(1)->GetEndClef(), pBass);
    EXPECT_EQ(f.Measure(2)->GetStartClef(), pBass);
    // The bar starts in treble, yet the event has no clef of its own to point at: the clef carried
    // in from bar 1 is found through the measure's start clef.
    EXPECT_EQ(pBefore->GetClefContext(), nullptr);
    EXPECT_EQ(pAfter->GetClefContext(), pBass);

    EXPECT_EQ(pBefore->GetDynamicContext(), nullptr);
    EXPECT_EQ(pAfter->GetDynamicContext(), pForte);
    EXPECT_EQ(pLater->GetDynamicContext(), pForte);
    EXPECT_EQ(f.Measure(1)->GetStartDynamic(), nullptr);
    EXPECT_EQ(f.Measure(1)->GetEndDynamic(), pForte);
    EXPECT_EQ(f.Measure(9)->GetStartDynamic(), pForte);
    // The forte stands inside bar 2, so it is in force at the start of bars 3 to 10, which is 8,
    // and at the end of bars 2 to 10, which is 9.
    EXPECT_EQ(pForte->GetUsers(false).size(), 8u);
    EXPECT_EQ(pForte->GetUsers(true).size(), 9u);
    EXPECT_EQ(pForte->GetEvents().size(), 2u);
    // Users arriving out of bar order are still kept in it (list 0: the start users).
    pForte->RemoveMeasure(f.Measure(3), 0);
    pForte->RemoveMeasure(f.Measure(2), 0);
    pForte->AddMeasure(f.Measure(3), 0);
    pForte->AddMeasure(f.Measure(2), 0);
    EXPECT_TRUE(std::is_sorted(pForte->GetUsers(false).begin(), pForte->GetUsers(false).end(),
        [](const CMeasure* a, const CMeasure* b) { return MeasureBarIndex(a) < MeasureBarIndex(b); }));
    // List 1 is the end users; the start users stay as they are.
    const std::vector<CMeasure*> bassStarts(pBass->GetUsers(false).begin(), pBass->GetUsers(false).end());
    ASSERT_FALSE(pBass->GetUsers(true).empty());
    EXPECT_EQ(pBass->GetUsers(true).front(), f.Measure(1));
    pBass->RemoveMeasure(f.Measure(1), 1);
    EXPECT_NE(pBass->GetUsers(true).empty() ? nullptr : pBass->GetUsers(true).front(), f.Measure(1));
    // Bar 2 has to return to the front of the end users, ahead of the bars that stayed in the
    // list.
    pBass->AddMeasure(f.Measure(1), 1);
    EXPECT_EQ(pBass->GetUsers(true).front(), f.Measure(1));
    EXPECT_EQ(
        std::vector<CMeasure*>(pBass->GetUsers(false).begin(), pBass->GetUsers(false).end()), bassStarts);

    // A mark destroyed leaves no measure or event pointing at it.
    f.Measure(1)->RemoveChunk(pForte, true, nullptr);
    EXPECT_EQ(f.Measure(9)->GetStartDynamic(), nullptr);
    EXPECT_EQ(f.Measure(1)->GetEndDynamic(), nullptr);
    EXPECT_EQ(pLater->GetDynamicContext(), nullptr);
}

TEST(MeasureContextTest, ClefAndKeyEdits)
{
    // Each case is a lambda without captures, so it fits a plain function pointer. A failed ASSERT
    // in one returns from that lambda only, and the remaining cases still run.
    struct Case
    {
        const char* what;
        void (*run)(CMeasureEditFixture& f);
    };
    const Case cases[] = {
        { "SetKey with the values in force records nothing",
            [](CMeasureEditFixture& f) {
                CKeySignatureChunk* pKey = AddSharedKey(f);
                // Record returns false when the transaction holds no change, so an edit that
                // alters nothing leaves no undo step. SetKey still returns the key in force.
                EXPECT_FALSE(f.Record([&](CEditTransaction& t) {
                    EXPECT_EQ(f.Measure(0)->SetKey(&t, 2, CKeySignatureChunk::KIND_SHARPS, true), pKey);
                }));
            } },
        { "SetKey with keepFollowing leaves bars 2 to 10 on the old key",
            [](CMeasureEditFixture& f) {
                AddSharedKey(f);
                const std::vector<BYTE> before = f.Save();
                ASSERT_TRUE(f.Record([&](CEditTransaction& t) {
                    f.Measure(0)->SetKey(&t, 3, CKeySignatureChunk::KIND_FLATS, true);
                }));
                EXPECT_EQ(f.Measure(0)->GetKeySignature()->GetCount(), 3);
                EXPECT_EQ(
                    f.Measure(0)->GetKeySignature()->GetAccidentalKind(), CKeySignatureChunk::KIND_FLATS);
                // Keeping the old key for the later bars makes bar 2 its first user. All nine bars
                // must go on sharing one object; equal copies for each bar would fail the pointer
                // check below.
                EXPECT_TRUE(f.Measure(1)->IsFirstUserOfKeySignature());
                for (int b = 1; b < 10; ++b) {
                    EXPECT_EQ(f.Measure(b)->GetKeySignature()->GetCount(), 2) << b;
                    EXPECT_EQ(f.Measure(b)->GetKeySignature(), f.Measure(1)->GetKeySignature()) << b;
                }
                const std::vector<BYTE> edited = f.Save();
                ASSERT_TRUE(f.stack.Undo());
                // Whole saved documents are compared, so undo and redo must also restore ids,
                // order and links, not just the key values.
                EXPECT_TRUE(f.Save() == before);
                ASSERT_TRUE(f.stack.Redo());
                EXPECT_TRUE(f.Save() == edited);
            } },
        { "SetKey without keepFollowing changes the shared key",
            [](CMeasureEditFixture& f) {
                AddSharedKey(f);
                ASSERT_TRUE(f.Record([&](CEditTransaction& t) {
                    f.Measure(0)->SetKey(&t, 1, CKeySignatureChunk::KIND_SHARPS, false);
                }));
                // Bar 10 was never touched, but it uses the same key object as bar 1 and so shows
                // one sharp.
                EXPECT_EQ(f.Measure(9)->GetKeySignature()->GetCount(), 1);
            } },
        { "SetKey in a later bar writes a key there",
            [](CMeasureEditFixture& f) {
                AddSharedKey(f);
                f.direct.BeginGroup(44040);
                // Only bar 5 changes, to no accidentals; the bars on either side stay at two
                // sharps. Because bar 5 is not the first user of the shared key, it needs a key of
                // its own.
                f.Measure(4)->SetKey(&f.direct, 0, CKeySignatureChunk::KIND_SHARPS, true);
                f.direct.EndGroup();
                EXPECT_TRUE(f.Measure(4)->IsFirstUserOfKeySignature());
                EXPECT_EQ(f.Measure(4)->GetKeySignature()->GetCount(), 0);
                EXPECT_EQ(f.Measure(5)->GetKeySignature()->GetCount(), 2);
                EXPECT_EQ(f.Measure(3)->GetKeySignature()->GetCount(), 2);
            } },
        { "a repeated treble clef at a bar start goes",
            [](CMeasureEditFixture& f) {
                CClefChunk* pRepeat = f.AddClef(f.Measure(1), 0, CClefChunk::KIND_TREBLE);
                f.Manager().RelinkAllStaves();
                // This makes sure the repeated clef really was in force before its removal, since
                // otherwise the checks after it would prove little.
                ASSERT_EQ(f.Measure(1)->GetStartClef(), pRepeat);
                f.Measure(1)->RemoveRedundantClefs(&f.direct);
                EXPECT_FALSE(f.Measure(1)->HasChunkWithTag(CClefChunk::TAG));
                EXPECT_EQ(f.Measure(1)->GetEndClef(), f.Measure(0)->GetEndClef());
            } },
        { "a treble clef after a bar ending in bass stays",
            [](CMeasureEditFixture& f) {
                // Bar 1 now ends in bass, so the treble at the start of bar 2 is a real change.
                // The comparison has to be with the clef at the end of the bar before, not with
                // the one at its start.
                f.AddClef(f.Measure(0), 20000, CClefChunk::KIND_BASS);
                CClefChunk* pTreble = f.AddClef(f.Measure(1), 0, CClefChunk::KIND_TREBLE);
                f.Manager().RelinkAllStaves();
                f.Measure(1)->RemoveRedundantClefs(&f.direct);
                EXPECT_TRUE(f.Measure(1)->HoldsChunk(pTreble));
                EXPECT_EQ(f.Measure(1)->GetEndClef(), pTreble);
            } },
        { "a repeated clef inside a bar stays",
            [](CMeasureEditFixture& f) {
                // The kind is the same as the one in force, but at 9000 the clef is not at the bar
                // start, and only clefs there are taken out.
                CClefChunk* pInside = f.AddClef(f.Measure(1), 9000, CClefChunk::KIND_TREBLE);
                f.Manager().RelinkAllStaves();
                f.Measure(1)->RemoveRedundantClefs(&f.direct);
                EXPECT_TRUE(f.Measure(1)->HoldsChunk(pInside));
            } },
        { "InsertStartClef makes a new start clef that governs the bar",
            [](CMeasureEditFixture& f) {
                // The model lives on the stack with id 0 and serves only as a source for the kind.
                // The measure gets a separate clef under the new id.
                const CClefChunk model(0, CClefChunk::KIND_BASS);
                CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(2), 1000);
                CClefChunk* pNew = f.Measure(2)->InsertStartClef(&model, f.NewId());
                ASSERT_NE(pNew, nullptr);
                EXPECT_EQ(pNew->GetKind(), CClefChunk::KIND_BASS);
                EXPECT_EQ(pNew->GetPosition(), 0);
                // There is no relink in this case, so InsertStartClef itself has to bring the
                // bar's clef pointers and the event's context up to date.
                EXPECT_EQ(f.Measure(2)->GetStartClef(), pNew);
                EXPECT_EQ(f.Measure(2)->GetEndClef(), pNew);
                EXPECT_EQ(pEvent->GetClefContext(), pNew);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture for each case keeps the edits of one from reaching the next.
        CMeasureEditFixture f;
        c.run(f);
    }
}

TEST(MeasureContextTest, WidthsAndStringPitches)
{
    CMeasureEditFixture f;
    AddSharedKey(f);
    f.direct.BeginGroup(44040);
    // With keepFollowing false the bars after bar 5 go along to one sharp, which is why bar 6
    // shows no key change and has width 0 below.
    f.Measure(4)->SetKey(&f.direct, 1, CKeySignatureChunk::KIND_SHARPS, false);
    f.direct.EndGroup();
    // One natural cancels the second sharp: 100 × (1 + 1) + 50.
    EXPECT_EQ(f.Measure(4)->GetKeySignatureWidth(100, false), 250);
    // Passing true leaves out the natural: 100 × 1 + 50. Bar 1 has two sharps and nothing to
    // cancel, so it comes to 100 × 2 + 50 = 250.
    EXPECT_EQ(f.Measure(4)->GetKeySignatureWidth(100, true), 150);
    EXPECT_EQ(f.Measure(5)->GetKeySignatureWidth(100, false), 0);
    EXPECT_EQ(f.Measure(0)->GetKeySignatureWidth(100, false), 250);

    EXPECT_EQ(f.Measure(0)->GetStartClefWidth(100), 350);
    EXPECT_EQ(f.Measure(3)->GetStartClefWidth(100), 350);
    // With this property set to 1, bar 4, which merely continues the clef of bar 1, takes no room
    // for it, while bar 1 keeps its full width.
    f.document.SetPropertyInt(8254, 1);
    EXPECT_EQ(f.Measure(0)->GetStartClefWidth(100), 350);
    EXPECT_EQ(f.Measure(3)->GetStartClefWidth(100), 0);

    CMeasure* pMeasure = f.Measure(1);
    EXPECT_EQ(pMeasure->GetStringPitch(0, 0), 40);
    // The second argument is added to the open string in semitones: 64 + 2 = 66. String 6 lies
    // past the last one and gives 0.
    EXPECT_EQ(pMeasure->GetStringPitch(5, 2), 66);
    EXPECT_EQ(pMeasure->GetStringPitch(6, 0), 0);
    pMeasure->SetParam(CMeasure::PARAM_LINE_COUNT, 6);
    // With six lines the lowest string is an octave higher than before: 40 + 12 = 52.
    EXPECT_EQ(pMeasure->GetStringPitch(0, 0), 52);
    CClefChunk* pTab = f.AddClef(pMeasure, 0, CClefChunk::KIND_TABLATURE);
    // The clef's own pitches come first: string 0 gives 38 + 1 = 39. The list has only two
    // entries, so string 2 takes its pitch from elsewhere and still gives 62.
    pTab->SetStringPitches({ 38, 45 });
    f.Manager().RelinkAllStaves();
    EXPECT_EQ(pMeasure->GetStringPitch(0, 1), 39);
    EXPECT_EQ(pMeasure->GetStringPitch(2, 0), 62);
}

} // namespace
} // namespace qm::test
