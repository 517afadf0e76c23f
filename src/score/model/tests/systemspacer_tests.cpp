// Bar column spacing: the fit of the fixed room against the bar, widening, events of one time
// lining up across staves, shares by time over a full-length bar, clefs, other chunks, and the
// lone whole rest.
#include "score/model/systemspacer.h"

#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/clefchunk.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

constexpr int kSpacerQuarter = 43008;

struct CSpacerFixture : test::CMeasureEditFixture
{
    explicit CSpacerFixture(int nStaves = 1)
        : CMeasureEditFixture(nStaves, 2)
    {
    }
    CSystem* Column() { return Manager().GetSystem(0); }
    // A quarter-note event per position, each one quarter after the previous.
    std::vector<CVerticalEventChunk*> Quarters(CMeasure* pMeasure, std::initializer_list<int> positions)
    {
        std::vector<CVerticalEventChunk*> events;
        for (int nPosition : positions) {
            events.push_back(AddEvent(pMeasure, nPosition));
            AddStem(events.back(), 0, 4, { 0x88004 });
        }
        pMeasure->RecalcTimes();
        return events;
    }
    static std::vector<int> Positions(const std::vector<CVerticalEventChunk*>& events)
    {
        std::vector<int> positions;
        for (const CVerticalEventChunk* pEvent : events)
            positions.push_back(pEvent->GetPosition());
        return positions;
    }
};

TEST(SystemSpacerTest, FixedRoomFitsUpToThreeQuartersOfTheBarUnlessWideningFailedBefore)
{
    CSpacerFixture f;
    struct
    {
        const char* what;
        std::vector<std::pair<int, int>> rooms; // key, left room (right room 0)
        bool bFirst;
        bool bSecond; // the same entries again after the first result
        int nNeeded;
    } const cases[] = {
        { "exactly a quarter of the bar free", { { 0, 24576 } }, true, true, 0 },
        { "one unit less than a quarter free", { { 0, 24577 } }, false, true, 24577 },
        { "more than the bar", { { 0, 20000 }, { 2 * kSpacerQuarter, 12769 } }, false, false, 32769 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSystemSpacer spacer(f.Column(), nullptr, true);
        for (const auto& [nKey, nLeft] : c.rooms)
            spacer.AddEvent(nKey, nLeft, 0, 0, 100);
        EXPECT_EQ(spacer.ComputePositions(), c.bFirst);
        EXPECT_EQ(spacer.ComputePositions(), c.bSecond);
        EXPECT_EQ(spacer.GetNeededRoom(), c.nNeeded);
    }

    // The free room is shared by time over the 4/4 bar: a half note's share is half of it.
    CSystemSpacer spacer(f.Column(), nullptr, true);
    spacer.AddEvent(2 * kSpacerQuarter, 1000, 1000, 0, 200);
    spacer.AddEvent(0, 1000, 1000, 0, 100);
    ASSERT_TRUE(spacer.ComputePositions());
    ASSERT_EQ(spacer.GetEntries().size(), 2u);
    EXPECT_EQ(spacer.GetEntries()[0].nPosition, 1000);
    EXPECT_EQ(spacer.GetEntries()[1].nPosition, 2000 + (32768 - 4000) / 2 + 1000);
}

TEST(SystemSpacerTest, ABarWithoutContentLengthIsNotSpaced)
{
    CSpacerFixture f;
    f.Column()->SetFullLength(false);
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(0), 5000);
    f.Measure(0)->RecalcTimes();
    const int nWidth = f.Column()->GetWidth();
    CSystemSpacer spacer(f.Column(), nullptr, true);
    EXPECT_FALSE(spacer.Fit());
    EXPECT_EQ(spacer.GetNeededRoom(), 0);
    EXPECT_EQ(pEvent->GetPosition(), 5000);
    EXPECT_EQ(f.Column()->GetWidth(), nWidth);
}

TEST(SystemSpacerTest, EventsOfOneTimeLineUpAcrossStavesAndEqualTimesGetEqualGaps)
{
    CSpacerFixture f(2);
    f.Column()->SetWidth(60000);
    const auto upper = f.Quarters(f.Measure(0, 0), { 900, 1000, 1100, 1200 });
    const auto lower = f.Quarters(f.Measure(0, 1), { 20000, 21000, 22000, 23000 });

    f.Column()->RetimeAndRespace(nullptr);
    const std::vector<int> p = CSpacerFixture::Positions(upper);
    EXPECT_EQ(CSpacerFixture::Positions(lower), p);
    EXPECT_LT(p[0], p[1]);
    EXPECT_NEAR(p[2] - p[1], p[1] - p[0], 1);
    EXPECT_NEAR(p[3] - p[2], p[2] - p[1], 1);
    EXPECT_EQ(f.Column()->GetWidth(), 60000);
}

TEST(SystemSpacerTest, AFullLengthBarSharesItsRoomOverTheWholeMeasure)
{
    // Two quarters in a 4/4 bar: spread over the bar's duration, they stay in its first half.
    const auto secondPosition = [](bool bFullLength) {
        CSpacerFixture f;
        f.Column()->SetWidth(60000);
        f.Column()->SetFullLength(bFullLength);
        const auto events = f.Quarters(f.Measure(0), { 3000, 4000 });
        f.Column()->RetimeAndRespace(nullptr);
        return events[1]->GetPosition();
    };
    const int nFull = secondPosition(true);
    EXPECT_LT(nFull, 16384);
    EXPECT_GT(secondPosition(false), nFull);
}

TEST(SystemSpacerTest, ACrowdedBarWidensToAQuarterMoreThanItsRoomUnlessWideningIsOff)
{
    for (bool bMayWiden : { true, false }) {
        SCOPED_TRACE(bMayWiden ? "may widen" : "fixed width");
        CSpacerFixture f;
        f.Column()->SetWidth(3000);
        const auto events = f.Quarters(f.Measure(0), { 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000 });
        {
            CSystemSpacer probe(f.Column(), nullptr, bMayWiden);
            probe.Collect();
            ASSERT_FALSE(probe.ComputePositions());
        }
        CSystemSpacer spacer(f.Column(), nullptr, bMayWiden);
        const bool bFitted = spacer.Fit();
        if (!bMayWiden) {
            EXPECT_FALSE(bFitted);
            EXPECT_EQ(f.Column()->GetWidth(), 3000);
            EXPECT_EQ(CSpacerFixture::Positions(events),
                (std::vector<int> { 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000 }));
            continue;
        }
        EXPECT_TRUE(bFitted);
        ASSERT_GE(spacer.GetNeededRoom(), 32768);
        EXPECT_EQ(f.Column()->GetWidth(), int(std::ceil(spacer.GetNeededRoom() / 32768.0 * 1.25 * 3000)));
        const std::vector<int> p = CSpacerFixture::Positions(events);
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
        EXPECT_GT(p.back(), 8000);
    }
}

// The document's keep-widths property stops the widening, not the spacing: a bar whose fixed room
// still fits is spaced at its width, one whose fixed room exceeds the bar is left alone.
TEST(SystemSpacerTest, KeptBarWidthsStillSpaceABarWhoseFixedRoomFits)
{
    const auto neededAt = [](int nWidth) {
        CSpacerFixture f;
        f.Column()->SetWidth(nWidth);
        f.Quarters(f.Measure(0), { 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000 });
        CSystemSpacer probe(f.Column(), nullptr, true);
        probe.Collect();
        probe.ComputePositions();
        return probe.GetNeededRoom();
    };
    const int nCrowdedNeed = neededAt(3000);
    ASSERT_GT(nCrowdedNeed, 32768);
    // The width at which the same events need about seven eighths of the bar.
    const int nTight = int(std::ceil(double(nCrowdedNeed) * 3000 / 28672));
    const int nTightNeed = neededAt(nTight);
    ASSERT_GT(nTightNeed, 24576);
    ASSERT_LE(nTightNeed, 32768);

    const std::vector<int> unspaced { 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000 };
    struct Case
    {
        const char* what;
        int nKeepWidths;
        int nWidth;
        bool bWidened;
        bool bSpaced;
    };
    for (const Case& c : { Case { "tight, widening allowed", 0, nTight, true, true },
             Case { "tight, widths kept", 1, nTight, false, true },
             Case { "crowded, widths kept", 1, 3000, false, false } }) {
        SCOPED_TRACE(c.what);
        CSpacerFixture f;
        f.document.SetPropertyInt(CSystem::PROP_KEEP_WIDTHS, c.nKeepWidths);
        f.Column()->SetWidth(c.nWidth);
        const auto events = f.Quarters(f.Measure(0), { 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000 });
        f.Column()->RetimeAndRespace(&f.direct);
        EXPECT_EQ(f.Column()->GetWidth() > c.nWidth, c.bWidened);
        EXPECT_EQ(CSpacerFixture::Positions(events) != unspaced, c.bSpaced);
        if (!c.bWidened) {
            EXPECT_EQ(f.Column()->GetWidth(), c.nWidth);
        }
    }
}

TEST(SystemSpacerTest, ClefsOtherChunksAndALoneWholeRestFollowTheEvents)
{
    CSpacerFixture f;
    f.Column()->SetWidth(60000);
    CMeasure* pMeasure = f.Measure(0);
    const auto events = f.Quarters(pMeasure, { 4000, 8000 });
    auto* pBetween = new test::CPlainMeasureChunk(MakeZAVTag("meta"), f.NewId(), 6000);
    pMeasure->AddChunk(pBetween);
    // Before the first event at the bar start: no scale to interpolate with, it stays.
    auto* pAtStart = new test::CPlainMeasureChunk(MakeZAVTag("meta"), f.NewId(), 0);
    pMeasure->AddChunk(pAtStart);
    CClefChunk* pClef = f.AddClef(pMeasure, 7000, CClefChunk::KIND_BASS);
    pMeasure->RecalcTimes();

    f.Column()->RetimeAndRespace(nullptr);
    const int p0 = events[0]->GetPosition();
    const int p1 = events[1]->GetPosition();
    ASSERT_LT(p0, p1);
    EXPECT_NEAR(pBetween->GetPosition(), p0 + (p1 - p0) / 2, 1);
    EXPECT_EQ(pAtStart->GetPosition(), 0);
    EXPECT_GT(pClef->GetPosition(), p0);
    EXPECT_LT(pClef->GetPosition(), p1);

    // A whole rest alone in its bar goes to the middle; a half rest alone does not.
    for (int nCode : { 2, 3 }) {
        SCOPED_TRACE(nCode);
        CSpacerFixture g;
        g.Column()->SetWidth(60000);
        CVerticalEventChunk* pRestEvent = g.AddEvent(g.Measure(0), 3000);
        g.AddRest(pRestEvent, 0, nCode);
        g.Column()->RetimeAndRespace(nullptr);
        EXPECT_EQ(pRestEvent->GetPosition() == 16384, nCode == 2);
    }
}

} // namespace
} // namespace qm
