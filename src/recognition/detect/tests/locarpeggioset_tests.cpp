// The page's arpeggio set: joining line pieces into candidates, the staves they touch, and
// attaching them to the chords right of them through a recording score builder.
#include "recognition/detect/locarpeggioset.h"

#include "loctestutil.h"
#include "pagetestutil.h"

#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {
namespace {

// Two staves, tops at rows 100 and 300, spacing 20, on a blank page.
struct ArpeggioPage
{
    ArpeggioPage()
        : page(1000, 800)
        , encoded(page)
        , located(encoded.rle.get(), nullptr, nullptr)
    {
        // Each trace is filled before Setup is handed its address. The stave numbers expected by
        // the tests rest on these tops at rows 100 and 300.
        traces[0] = test::MakeStaffTrace(100, 20);
        traces[1] = test::MakeStaffTrace(300, 20);
        for (int n = 0; n < 2; ++n)
            located.GetOrCreateStave(n)->Params().Setup(&traces[n], nullptr, 12, 13, 3);
    }
    // Members are initialised in the order declared here, and encoded and located are each built
    // from the member before, so these three must keep their order.
    test::TestPage page;
    test::EncodedPage encoded;
    CLocPage located;
    TStaffTrace traces[2];
};

// A score builder of systems of staves whose chords are given; it records the arpeggios it makes.
class RecordingTarget : public IArpeggioTarget
{
public:
    struct TMade
    {
        int staff; // page-wide
        CVerticalEventChunk* pEvent;
        CRect rect;
        CArpeggioChunk* pPrevious;
        CArpeggioChunk* pMade;
    };

    // Staff events per system.
    std::vector<std::vector<std::vector<TArpeggioEvent>>> systems;
    std::vector<TMade> made;
    int failSystemMove = -1;

    int GetSystemCount() const override { return int(systems.size()); }
    bool SetSystemCursor(int, int n) override
    {
        // 0 goes to the first system, 0x7FFF steps one on from the current system, and another
        // value is taken as the index itself. The cursor starts at -1, so a step made first lands
        // on system 0.
        m_system = n == 0 ? 0 : (n == 0x7FFF ? m_system + 1 : n);
        // The cursor has already moved when this returns false. A move refused through
        // failSystemMove gives the same false as running past the last system, while
        // GetSystemCount still reports the full number.
        return m_system != failSystemMove && m_system < int(systems.size());
    }
    int GetCursorStaffCount(int) const override { return int(systems[std::size_t(m_system)].size()); }
    bool SetStaffCursor(int, int n) override
    {
        // The index is stored even when the move is refused, and GetStaffEvents indexes with it
        // unchecked, so events may be read only after a true result.
        m_staff = n;
        return n < GetCursorStaffCount(0);
    }
    std::vector<TArpeggioEvent> GetStaffEvents(int) override
    {
        return systems[std::size_t(m_system)][std::size_t(m_staff)];
    }
    CArpeggioChunk* AddArpeggio(
        int, CVerticalEventChunk* pEvent, const CRect& rect, CArpeggioChunk* pPrevious) override
    {
        // A made-up handle, not an object: 16 for the first arpeggio, 32 for the second, and so
        // on. It is non-null and distinct, which is enough to compare links, but it must not be
        // dereferenced.
        auto* pMade = reinterpret_cast<CArpeggioChunk*>(std::uintptr_t(16 * (made.size() + 1)));
        int staff = m_staff;
        // The staves of the earlier systems are added to the cursor's own index. With two staves
        // per system, staff 0 of system 1 is recorded as 2.
        for (int s = 0; s < m_system; ++s)
            staff += int(systems[std::size_t(s)].size());
        made.push_back(TMade { staff, pEvent, rect, pPrevious, pMade });
        return pMade;
    }

private:
    int m_system = -1;
    int m_staff = -1;
};

CVerticalEventChunk* EventId(int k)
{
    // An identity for comparison only, never to be dereferenced. Numbers start at 1 because 0
    // would give a null pointer.
    return reinterpret_cast<CVerticalEventChunk*>(std::uintptr_t(8 * k));
}

TEST(LocArpeggioSet, JoinsPiecesThatContinueEachOther)
{
    ArpeggioPage f;
    TLocArpeggioSet set(&f.located);
    ASSERT_EQ(set.AddSegment(CRect(200, 110, 206, 140), 0), 1);
    EXPECT_DOUBLE_EQ(set.joinDistance, 12.0);
    // Same width, taller than 2w, its top within d of the first one's bottom: one candidate.
    ASSERT_EQ(set.AddSegment(CRect(200, 150, 206, 180), 0), 1);
    EXPECT_EQ(set.GetCount(), 1);
    EXPECT_EQ(set.GetRect(0), CRect(200, 110, 206, 180));
    // Above it, joined upward; elsewhere, a new candidate.
    ASSERT_EQ(set.AddSegment(CRect(201, 90, 207, 105), 0), 1);
    // The upper piece ends at row 105, 5 rows above the candidate's top. Only the top moves, to
    // 90; the columns stay 200 to 206 although the piece spans 201 to 207.
    EXPECT_EQ(set.GetRect(0), CRect(200, 90, 206, 180));
    ASSERT_EQ(set.AddSegment(CRect(500, 110, 506, 140), 0), 1);
    EXPECT_EQ(set.GetCount(), 2);
}

TEST(LocArpeggioSet, StavesACandidateTouches)
{
    ArpeggioPage f;
    const struct
    {
        const char* name;
        CRect rect;
        int stave;
        int top;
        int bottom;
    } cases[] = {
        { "inside stave 0", CRect(200, 110, 206, 170), 0, 0, 0 },
        { "above stave 0: the stave itself", CRect(200, 40, 206, 170), 0, 0, 0 },
        { "reaching stave 1 from stave 0", CRect(200, 110, 206, 330), 0, 0, 1 },
        { "stave 1 reaching up into stave 0", CRect(200, 150, 206, 370), 1, 0, 1 },
        { "stave 1 alone", CRect(200, 310, 206, 370), 1, 1, 1 },
        { "last stave: no stave below", CRect(200, 310, 206, 700), 1, 1, 1 },
    };
    for (const auto& c : cases) {
        // A fresh set per case keeps the candidate at index 0 and stops the rectangles, which
        // share columns, from joining those of earlier cases.
        TLocArpeggioSet set(&f.located);
        set.AddSegment(c.rect, c.stave);
        EXPECT_EQ(set.topStaves[0], c.top) << c.name;
        EXPECT_EQ(set.bottomStaves[0], c.bottom) << c.name;
    }
}

TEST(LocArpeggioSet, AHundredCandidatesAtMost)
{
    ArpeggioPage f;
    TLocArpeggioSet set(&f.located);
    // Candidates are 4 wide with 5 free columns between them, so they must not join sideways.
    // AddSegment returns 1 for a join as well, so it is the count below that proves they stayed
    // separate.
    for (int k = 0; k < TLocArpeggioSet::kMaxCandidates; ++k)
        ASSERT_EQ(set.AddSegment(CRect(20 + 9 * k, 110, 24 + 9 * k, 140), 0), 1) << k;
    // This piece starts 260 rows below the candidate in the same columns, so it would need an
    // entry of its own. A full set answers 0 and stays unchanged.
    EXPECT_EQ(set.AddSegment(CRect(20, 400, 24, 430), 1), 0);
    EXPECT_EQ(set.GetCount(), TLocArpeggioSet::kMaxCandidates);
    // Joining needs no free entry: the piece starts one row below candidate 0, which ends at 140,
    // so even a full set accepts it and extends the candidate to 170.
    EXPECT_EQ(set.AddSegment(CRect(20, 141, 24, 170), 0), 1);
    EXPECT_EQ(set.GetRect(0).bottom, 170);
}

TEST(LocArpeggioSet, AttachesToTheChordRightOfItOnEveryStaff)
{
    ArpeggioPage f;
    TLocArpeggioSet set(&f.located);
    // One line over both staves, one on stave 0 only.
    set.AddSegment(CRect(200, 110, 206, 290), 0);
    // The gap from row 290 to 300 is within the join distance, so both pieces become one candidate
    // from 110 to 370, touching both staves.
    set.AddSegment(CRect(200, 300, 206, 370), 1);
    set.AddSegment(CRect(600, 110, 606, 170), 0);
    ASSERT_EQ(set.GetCount(), 2);
    // Read before the transfer, because a successful transfer empties the set.
    const double d = set.joinDistance;
    RecordingTarget target;
    target.systems = { {
        { { EventId(1), CRect(210, 120, 230, 160) }, { EventId(2), CRect(240, 120, 260, 160) },
            { EventId(3), CRect(610, 120, 630, 160) } },
        { { EventId(4), CRect(212, 320, 232, 360) } },
    } };
    ASSERT_EQ(set.TransferToScore(target, 1), 1);
    ASSERT_EQ(target.made.size(), 3u);
    EXPECT_EQ(target.made[0].pEvent, EventId(1)); // the first chord in list order only
    EXPECT_EQ(target.made[0].pPrevious, nullptr);
    EXPECT_EQ(target.made[1].pEvent, EventId(3));
    // Arpeggios are made staff by staff: both on staff 0 come first, then the one on staff 1. The
    // link must therefore follow the candidate, not simply the arpeggio made just before, which is
    // made[1].
    EXPECT_EQ(target.made[2].pEvent, EventId(4));
    EXPECT_EQ(target.made[2].staff, 1);
    EXPECT_EQ(target.made[2].pPrevious, target.made[0].pMade); // the lower linked to the upper
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_GT(d, 0.0);
}

TEST(LocArpeggioSet, ChordReach)
{
    ArpeggioPage f;
    for (const auto& c : { std::pair<int, bool> { 0, false }, std::pair<int, bool> { -1, true } }) {
        TLocArpeggioSet set(&f.located);
        set.AddSegment(CRect(200, 110, 206, 170), 0); // d = 12: the reach is 18
        RecordingTarget target;
        // The reach is exclusive: a left edge at 206 + 18 = 224 is too far, and 223 still
        // attaches.
        const int left = 206 + 18 + c.first;
        target.systems = { { { { EventId(1), CRect(left, 120, left + 20, 160) } } } };
        // The result is 1 in both cases, so it reports a completed walk, not that an arpeggio was
        // made.
        ASSERT_EQ(set.TransferToScore(target, 0), 1);
        EXPECT_EQ(target.made.size(), c.second ? 1u : 0u) << "left edge " << left;
    }
}

TEST(LocArpeggioSet, FailedWalksAndEmptyPages)
{
    ArpeggioPage f;
    TLocArpeggioSet set(&f.located);
    set.AddSegment(CRect(200, 110, 206, 170), 0);
    RecordingTarget none;
    EXPECT_EQ(set.TransferToScore(none, 0), 0);
    RecordingTarget failing;
    failing.systems = { { {} }, { {} } };
    // The first system is walked and the move to the second is refused. The candidate must survive
    // this, since the set is emptied only after a complete walk.
    failing.failSystemMove = 1;
    EXPECT_EQ(set.TransferToScore(failing, 0), 0);
    EXPECT_EQ(set.GetCount(), 1); // left as it was
}

TEST(LocArpeggioSet, APageGivesTheSameResultAfterAnotherPage)
{
    auto runPage = [](TLocArpeggioSet& set) {
        set.AddSegment(CRect(200, 110, 204, 140), 0);
        set.AddSegment(CRect(200, 147, 204, 170), 0);
        RecordingTarget target;
        target.systems = { { { { EventId(1), CRect(213, 120, 230, 160) } } } };
        set.TransferToScore(target, 0);
        // An empty rectangle is used when nothing was made, so that made[0] is not read from an
        // empty vector.
        return std::make_pair(target.made.size(), target.made.empty() ? CRect() : target.made[0].rect);
    };
    ArpeggioPage f;
    TLocArpeggioSet alone(&f.located);
    const auto expected = runPage(alone);
    TLocArpeggioSet worker(&f.located);
    for (int k = 0; k < 5; ++k)
        worker.AddSegment(CRect(400 + 40 * k, 100, 430 + 40 * k, 200), 0); // wide pieces of another page
    // Clear must also reset the join distance, or the distance found on one page would carry over
    // into the next.
    worker.Clear();
    EXPECT_EQ(worker.joinDistance, 0.0);
    EXPECT_EQ(runPage(worker), expected);
}

} // namespace
} // namespace qm
