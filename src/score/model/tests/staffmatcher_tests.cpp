// Staff content matching: events pair by pitch class, measures match by their paired events, and
// a staff that matches in more than half of its measures takes the durations of the other.
#include "score/model/staffmatcher.h"

#include "score/model/tests/measureeditfixtures.h"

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

} // namespace
} // namespace qm
