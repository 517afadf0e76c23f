// Staff content matching: events pair by pitch class, measures match by their paired events, and
// a staff that matches in more than half of its measures takes the durations of the other.
#include "score/model/staffmatcher.h"

#include "score/model/tests/measureeditfixtures.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

CStaffMatcher::TEvent MatcherTestEvent(std::vector<int> pitches)
{
    CStaffMatcher::TEvent event;
    event.pitches = std::move(pitches);
    event.notes.resize(event.pitches.size());
    return event;
}

TEST(StaffMatcherTest, EventsPairByPitchClass)
{
    struct
    {
        const char* what;
        std::vector<int> a;
        std::vector<int> b;
        bool bMatch;
    } const cases[] = {
        { "an octave apart", { 60 }, { 48 }, true },
        { "a fifth apart", { 60 }, { 67 }, false },
        { "a dyad sharing its top with a note", { 55, 64 }, { 76 }, true },
        { "four notes, one class differing", { 48, 52, 55, 60 }, { 48, 52, 55, 62 }, true },
        { "four notes, two classes differing", { 48, 52, 55, 60 }, { 48, 53, 55, 62 }, false },
        { "three against four notes", { 48, 52, 55 }, { 48, 52, 55, 60 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CStaffMatcher::TEvent a = MatcherTestEvent(c.a);
        CStaffMatcher::TEvent b = MatcherTestEvent(c.b);
        EXPECT_EQ(CStaffMatcher::MatchEvents(a, b), c.bMatch);
        EXPECT_EQ(a.pPartner == &b, c.bMatch);
        // A partnered event matches nothing else.
        CStaffMatcher::TEvent again = MatcherTestEvent(c.b);
        if (c.bMatch) {
            EXPECT_FALSE(CStaffMatcher::MatchEvents(a, again));
        }
    }
}

CStaffMatcher::TMeasure MatcherTestMeasure(const std::vector<int>& pitches)
{
    CStaffMatcher::TMeasure measure;
    for (int nPitch : pitches)
        measure.push_back(MatcherTestEvent({ nPitch }));
    return measure;
}

TEST(StaffMatcherTest, AMeasureMatchesWhenNearlyAllAndAtLeastHalfItsEventsPair)
{
    struct
    {
        const char* what;
        std::vector<int> a;
        std::vector<int> b;
        bool bMatch;
    } const cases[] = {
        { "all pair", { 60, 62, 64 }, { 48, 50, 52 }, true },
        { "one of three pairs", { 60, 62, 64 }, { 60, 70, 71 }, true },
        { "one of four pairs", { 60, 62, 64, 65 }, { 60, 70, 71, 66 }, false },
        { "the ends pair, the middle not", { 60, 62, 63, 65 }, { 60, 70, 71, 65 }, true },
        { "an extra event in the longer list is skipped", { 60, 61, 62, 64 }, { 60, 62, 64 }, true },
        { "nothing pairs", { 60, 62 }, { 61, 63 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CStaffMatcher::TMeasure a = MatcherTestMeasure(c.a);
        CStaffMatcher::TMeasure b = MatcherTestMeasure(c.b);
        EXPECT_EQ(CStaffMatcher::MeasureMatches(a, b), c.bMatch);
    }
}

TEST(StaffMatcherTest, AStaffMatchingInMoreThanHalfItsMeasuresTakesTheOthersDurations)
{
    // The lower staff's quarters copy the upper staff's eighths; the pitches of the second bar agree
    // only when bSecondAgrees (by octave), so one bar of two matches exactly half.
    for (bool bSecondAgrees : { true, false }) {
        SCOPED_TRACE(bSecondAgrees);
        test::CMeasureEditFixture f(2, 2);
        std::vector<CNoteChunk*> lower;
        for (int b = 0; b < 2; ++b) {
            for (int e = 0; e < 4; ++e) {
                const int nPitch = 60 + 2 * e;
                ASSERT_NE(f.Measure(b, 0)->InsertNote(&f.direct, nPitch, e / 4.0, 64, 0), nullptr);
                const int nLower = b == 1 && !bSecondAgrees ? nPitch + 5 : nPitch - 12;
                lower.push_back(f.Measure(b, 1)->InsertNote(&f.direct, nLower, e / 4.0, 128, 0));
                ASSERT_NE(lower.back(), nullptr);
            }
        }
        CStaffMatcher matcher(&f.direct);
        EXPECT_EQ(matcher.Run(f.Staff(1), f.Staff(0)), bSecondAgrees);
        for (CNoteChunk* pNote : lower)
            EXPECT_EQ(pNote->GetStem()->GetDurationCode(), bSecondAgrees ? 5 : 4);
    }
}

TEST(StaffMatcherTest, TablatureTakesTheVoicesBeamsAndTupletsOfTheStaffAbove)
{
    // Standard staff: four beamed eighths in voice 0 (the middle two a 5:4 tuplet) and a half note
    // in voice 1 under the first. Tablature: sixteenths, the first chord holding both pitches in
    // voice 0, the last one in voice 1.
    test::CMeasureEditFixture f(2, 1);
    f.Staff(1)->ConvertToTablature(nullptr, 6, nullptr, false);
    ASSERT_TRUE(f.Staff(1)->IsTablature());
    CMeasure* pStandard = f.Measure(0, 0);
    CMeasure* pTab = f.Measure(0, 1);
    CBeamChunkData* pBeam = CBeamChunkData::Create(&f.direct, f.Staff(0));
    std::vector<CTabulatureNoteChunk*> tabNotes(4);
    for (int e = 0; e < 4; ++e) {
        CNoteChunk* pNote = pStandard->InsertNote(&f.direct, 64 + e, e / 8.0, 64, 0);
        ASSERT_NE(pNote, nullptr);
        pBeam->Associate(&f.direct, pNote->GetStem());
    }
    // Sixteenths at the places of eighths: made from the last so that the bar's times, which
    // follow the durations, leave each its own event.
    for (int e = 3; e >= 0; --e) {
        tabNotes[std::size_t(e)] = pTab->InsertTablatureNote(&f.direct, 64 + e, e / 8.0, 32, e == 3 ? 1 : 0);
        ASSERT_NE(tabNotes[std::size_t(e)], nullptr);
    }
    CNoteChunk* pLower = pStandard->InsertNote(&f.direct, 45, 0.0, 256, 1);
    CTabulatureNoteChunk* pTabLower = pTab->InsertTablatureNote(&f.direct, 45, 0.0, 32, 0);
    ASSERT_TRUE(pLower && pTabLower);
    ASSERT_EQ(pTabLower->GetStem(), tabNotes[0]->GetStem());
    CTupletChunkData* pTuplet = CTupletChunkData::Create(&f.direct, pStandard, 4095, pStandard, 8193);
    ASSERT_NE(pTuplet, nullptr);
    pTuplet->ChangeData(&f.direct, 5, 4, "5");

    CStaffMatcher matcher(&f.direct);
    ASSERT_TRUE(matcher.Run(f.Staff(1), f.Staff(0)));

    std::vector<CDurationChunk*> tabStems;
    for (CTabulatureNoteChunk* pNote : tabNotes) {
        ASSERT_NE(pNote->GetStem(), nullptr);
        tabStems.push_back(pNote->GetStem());
        EXPECT_EQ(pNote->GetStem()->GetVoice(), 0);
        EXPECT_EQ(pNote->GetStem()->GetDurationCode(), 5);
    }
    // The lower pitch left the chord for a voice-1 chord with the half note's value.
    CTabulatureStemChunk* pLowerStem = pTabLower->GetStem();
    ASSERT_NE(pLowerStem, nullptr);
    EXPECT_NE(pLowerStem, tabNotes[0]->GetStem());
    EXPECT_EQ(pLowerStem->GetVoice(), 1);
    EXPECT_EQ(pLowerStem->GetDurationCode(), 3);
    EXPECT_EQ(pLowerStem->GetVerticalEvent(), tabNotes[0]->GetStem()->GetVerticalEvent());
    EXPECT_FALSE(pLowerStem->IsBeamed());

    const CBeamChunkData* pTabBeam = tabStems[0]->GetBeamData();
    ASSERT_NE(pTabBeam, nullptr);
    EXPECT_EQ(pTabBeam->GetStems(), tabStems);
    EXPECT_EQ(pTabBeam->GetStaff(), f.Staff(1));

    ASSERT_EQ(tabStems[1]->GetTuplets().size(), 1u);
    const CTupletChunkData* pTabTuplet = tabStems[1]->GetTuplets().front();
    EXPECT_NE(pTabTuplet, pTuplet);
    EXPECT_EQ(pTabTuplet->GetActualCount(), 5);
    EXPECT_EQ(pTabTuplet->GetNormalCount(), 4);
    EXPECT_EQ(pTabTuplet->GetText(), CString("5"));
    ASSERT_TRUE(pTabTuplet->GetStart() && pTabTuplet->GetEnd());
    EXPECT_EQ(pTabTuplet->GetStart()->GetPosition(), 4095);
    EXPECT_EQ(pTabTuplet->GetEnd()->GetPosition(), 8193);
    EXPECT_EQ(pTabTuplet->GetMembers(), std::vector<CDurationChunk*>({ tabStems[1], tabStems[2] }));
    EXPECT_TRUE(tabStems[0]->GetTuplets().empty());
    EXPECT_TRUE(tabStems[3]->GetTuplets().empty());
}

TEST(StaffMatcherTest, TablatureChordsTakeTheSlotsOfVoicesTwoAndThree)
{
    // Four eighths in both staves, the standard staff's in voice 2 or 3, the tablature's in voice
    // 0: the tablature chords move into the same slot.
    for (const int nVoice : { 2, 3 }) {
        SCOPED_TRACE(nVoice);
        test::CMeasureEditFixture f(2, 1);
        f.Staff(1)->ConvertToTablature(nullptr, 6, nullptr, false);
        CMeasure* pStandard = f.Measure(0, 0);
        CMeasure* pTab = f.Measure(0, 1);
        std::vector<CTabulatureNoteChunk*> tabNotes(4);
        for (int e = 0; e < 4; ++e)
            ASSERT_NE(pStandard->InsertNote(&f.direct, 64 + e, e / 8.0, 64, nVoice), nullptr);
        for (int e = 3; e >= 0; --e) {
            tabNotes[std::size_t(e)] = pTab->InsertTablatureNote(&f.direct, 64 + e, e / 8.0, 64, 0);
            ASSERT_NE(tabNotes[std::size_t(e)], nullptr);
        }
        CStaffMatcher matcher(&f.direct);
        ASSERT_TRUE(matcher.Run(f.Staff(1), f.Staff(0)));
        for (int e = 0; e < 4; ++e) {
            const CTabulatureStemChunk* pStem = tabNotes[std::size_t(e)]->GetStem();
            ASSERT_NE(pStem, nullptr);
            EXPECT_EQ(pStem->GetVoice(), nVoice) << e;
            EXPECT_EQ(pStem->GetVerticalEvent()->GetVoice(nVoice), pStem) << e;
        }
    }
}

} // namespace
} // namespace qm
