// Located stems: reset and copy, rectangles and direction, and the note list.
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/tests/loctestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qm {
namespace {

struct NoteSpec
{
    int position;
    int left; // head left; heads are 10 × 8
    int top;
    bool leftOfStem;
    bool filled;
    int dots = 0;
};

// A stem at columns 50..52, rows 40..120, with the given heads added in order.
std::unique_ptr<CLocStem> StemWithNotes(const std::vector<NoteSpec>& notes)
{
    auto stem = std::make_unique<CLocStem>(nullptr, true);
    test::SetStemRect(*stem, 50, 40, 52, 120);
    for (const NoteSpec& n : notes) {
        TLocNote& note = stem->GetNote(stem->m_nNotes++);
        note.Set(n.position, CRect(n.left, n.top, n.left + 10, n.top + 8));
        note.nLeftOfStem = n.leftOfStem ? 1 : 0;
        note.nFilled = n.filled ? 1 : 0;
        note.nDots = n.dots;
        note.dots = n.dots ? CRect(n.left + 14, n.top, n.left + 14 + 4 * n.dots, n.top + 4) : CRect();
    }
    stem->SortNotes();
    stem->UpdateRects(true);
    return stem;
}

std::vector<int> OrderedPositions(const CLocStem& stem)
{
    std::vector<int> positions;
    for (int k = 0; k < CLocStem::kMaxNotes && stem.GetOrderedNote(k); ++k)
        positions.push_back(
            stem.GetOrderedNote(k)->nPosition * (stem.GetOrderedNote(k)->nLeftOfStem ? -1 : 1));
    return positions;
}

TEST(LocStem, CopyRepointsTheOrderToItsOwnNotesAndKeepsItsCandidates)
{
    CLocStem source(nullptr, true);
    for (int k = 0; k < 3; ++k)
        source.GetNote(k).Set(130 + k, CRect(k, 0, k + 5, 5));
    source.m_nNotes = 3;
    source.m_apOrdered[0] = &source.m_aNotes[2];
    source.m_apOrdered[1] = &source.m_aNotes[0];
    source.m_apOrdered[2] = &source.m_aNotes[1];
    source.m_nCandidates = 4;
    source.Candidate(0).nPosition = 77;

    CLocStem copy(nullptr, true);
    copy.m_nCandidates = 2;
    copy.Candidate(0).nPosition = 55;
    for (int k = 3; k < CLocStem::kMaxNotes; ++k)
        copy.m_apOrdered[k] = &copy.m_aNotes[0];
    copy.CopyFrom(source);
    EXPECT_EQ(copy.m_apOrdered[0], &copy.m_aNotes[2]);
    EXPECT_EQ(copy.m_apOrdered[1], &copy.m_aNotes[0]);
    EXPECT_EQ(copy.m_apOrdered[2], &copy.m_aNotes[1]);
    for (int k = 3; k < CLocStem::kMaxNotes; ++k)
        EXPECT_EQ(copy.m_apOrdered[k], nullptr) << k;
    EXPECT_EQ(copy.m_aNotes[2].nPosition, 132);
    // The second candidate list belongs to the record slot.
    EXPECT_EQ(copy.m_nCandidates, 2);
    EXPECT_EQ(copy.Candidate(0).nPosition, 55);

    source.Reset();
    EXPECT_EQ(source.m_nNotes, 0);
    EXPECT_EQ(source.m_nFilled, 1);
    EXPECT_EQ(source.m_apOrdered[0], nullptr);
    EXPECT_EQ(source.m_aNotes[0].nAccidental, -1);
    EXPECT_EQ(source.m_nCandidates, 4);
    EXPECT_EQ(source.Candidate(0).nPosition, 77);
}

TEST(LocStem, RectanglesTakeHeadsAccidentalsDotsMarksAndFlag)
{
    auto stem = StemWithNotes({ { 130, 40, 100, true, true, 1 } });
    TLocNote& note = stem->GetNote(0);
    note.nAccidental = 8;
    note.accidental = CRect(20, 95, 28, 115);
    stem->m_aArticulations[0] = CRect(45, 20, 55, 25);
    stem->m_nArticulationFlags = 1;
    stem->m_nFlags = 1;
    stem->m_flag = CRect(52, 40, 60, 60);
    stem->UpdateDots();
    stem->UpdateRects(true);
    EXPECT_EQ(stem->m_headUnion, CRect(40, 40, 52, 120));
    EXPECT_EQ(stem->m_extrasUnion, CRect(20, 40, 52, 120));
    EXPECT_EQ(stem->m_nDotsRight, 58);
    EXPECT_EQ(stem->m_overall, CRect(20, 20, 60, 120));
    // -1 leaves articulation slot 0 out.
    stem->m_nArticulationFlags = -1;
    stem->UpdateRects(false);
    EXPECT_EQ(stem->m_overall, CRect(20, 40, 60, 120));
}

TEST(LocStem, DirectionFromEndBeamsAndHeadSides)
{
    struct Case
    {
        int topBeams, bottomBeams;
        int leftHeads, rightHeads;
        int headTop, headBottom;
        int direction;
    };
    const Case cases[] = {
        { 1, 0, 0, 1, 40, 48, 0 }, // beamed at the top
        { 0, 1, 1, 0, 110, 120, 1 }, // beamed at the bottom
        { 0, 0, 1, 0, 40, 48, 0 }, // left heads only
        { 0, 0, 1, 1, 100, 120, 0 }, // both sides, heads nearer the bottom
        { 0, 0, 1, 1, 40, 60, 1 }, // both sides, heads nearer the top
        { 0, 0, 1, 1, 90, 104, 0 }, // both sides, the stem past them at both ends, nearer the bottom
        { 0, 0, 1, 1, 112, 128, 0 }, // both sides, below the stem's foot
        { 0, 0, 1, 1, 32, 48, 1 }, // both sides, above the stem's top
        { 0, 0, 0, 1, 100, 120, 1 }, // right heads only
    };
    for (const Case& c : cases) {
        CLocStem stem(nullptr, true);
        test::SetStemRect(stem, 50, 40, 52, 120);
        stem.EndBeams(0).nRight = c.topBeams;
        stem.EndBeams(1).nLeft = c.bottomBeams;
        // The heads span rows headTop..headBottom; the union rectangle also holds the stem.
        for (int k = 0; k < c.leftHeads + c.rightHeads; ++k) {
            TLocNote& note = stem.GetNote(stem.m_nNotes++);
            const bool left = k < c.leftHeads;
            note.Set(130 + k,
                left ? CRect(40, c.headTop, 50, c.headBottom) : CRect(52, c.headTop, 62, c.headBottom));
            note.nLeftOfStem = left ? 1 : 0;
        }
        stem.m_nLeftHeads = c.leftHeads;
        stem.m_nRightHeads = c.rightHeads;
        stem.UpdateRects(true);
        stem.UpdateDirection();
        EXPECT_EQ(stem.m_nDirection, c.direction)
            << c.topBeams << c.bottomBeams << c.leftHeads << c.rightHeads;
    }
}

TEST(LocStem, NoteAccessAndAddByPosition)
{
    CLocStem stem(nullptr, true);
    EXPECT_THROW(stem.GetNote(16), CLocExc_BadNumNote);
    EXPECT_THROW(stem.GetNote(-1), CLocExc_BadNumNote);
    stem.AddNote(130, CRect(10, 20, 20, 28));
    stem.AddNote(132, CRect(12, 10, 22, 18));
    EXPECT_EQ(stem.GetNote(3).nTaken, 0); // a reset record past the count
    EXPECT_EQ(stem.m_nAddedByPosition, 1);
    EXPECT_EQ(stem.m_nValid, 1);
    EXPECT_EQ(stem.m_stem, CRect(10, 10, 22, 28));
    EXPECT_EQ(stem.m_headUnion, stem.m_stem);
    EXPECT_TRUE(stem.HasNoteAt(132));
    EXPECT_FALSE(stem.HasNoteAt(131));
    for (int k = 2; k < CLocStem::kMaxNotes; ++k)
        stem.AddNote(100 + k, CRect(0, 0, 4, 4));
    // A seventeenth note has no record.
    EXPECT_THROW(stem.AddNote(99, CRect(0, 0, 4, 4)), CLocExc_NoEmptyNote);
    EXPECT_EQ(stem.m_nNotes, 16);
}

TEST(LocStem, RemoveNotesKeepsThePackedOrderAndSideCounts)
{
    auto one = StemWithNotes({ { 130, 40, 100, true, true } });
    one->RemoveNote(0, true);
    EXPECT_EQ(one->m_nNotes, 0);
    EXPECT_EQ(one->m_nLeftHeads, 0);
    EXPECT_EQ(one->GetNote(0).nTaken, 0);
    EXPECT_EQ(one->GetOrderedNote(0), nullptr);
    EXPECT_THROW(one->RemoveNote(0, false), CLocExc_BadNumNote);

    auto three = StemWithNotes(
        { { 136, 40, 30, true, true }, { 130, 40, 60, true, false }, { 128, 52, 70, false, true } });
    three->RemoveNote(1, true);
    EXPECT_EQ(three->m_nNotes, 2);
    EXPECT_EQ(three->GetNote(1).nPosition, 128);
    EXPECT_EQ(three->m_nLeftHeads, 1);
    EXPECT_EQ(three->m_nRightHeads, 1);
    three->SortNotes();
    EXPECT_EQ(OrderedPositions(*three), (std::vector<int> { -136, 128 }));

    // Keeping the filled heads of a stem of hollow ones leaves the stem with its extras.
    auto hollow = StemWithNotes({ { 136, 40, 30, true, false }, { 130, 40, 60, true, false } });
    const CRect extras = hollow->m_extrasUnion;
    hollow->KeepNotesOfKind(1);
    EXPECT_EQ(hollow->m_nNotes, 0);
    CRect expected = hollow->m_stem;
    expected.UnionRect(&expected, &extras);
    EXPECT_EQ(hollow->m_overall, expected);

    auto mixed = StemWithNotes(
        { { 136, 40, 30, true, false }, { 130, 40, 60, true, true }, { 128, 52, 110, false, false } });
    mixed->KeepNotesOfKind(0);
    ASSERT_EQ(mixed->m_nNotes, 2);
    EXPECT_EQ(mixed->GetNote(0).nPosition, 136);
    EXPECT_EQ(mixed->GetNote(1).nPosition, 128);
    EXPECT_EQ(mixed->m_headUnion, CRect(40, 30, 62, 120));
}

TEST(LocStem, SortNotesMergesTheSidesTopToBottom)
{
    struct Case
    {
        std::vector<NoteSpec> notes;
        std::vector<int> order; // negative: left of the stem
    };
    const Case cases[] = {
        // Equal positions: the right head first.
        { { { 136, 40, 30, true, true }, { 130, 40, 60, true, true }, { 130, 52, 60, false, true } },
            { -136, 130, -130 } },
        { { { 128, 52, 70, false, true }, { 126, 52, 80, false, true } }, { 128, 126 } },
        { { { 140, 40, 10, true, true }, { 138, 52, 20, false, true }, { 134, 40, 40, true, true } },
            { -140, 138, -134 } },
    };
    for (const Case& c : cases) {
        auto stem = StemWithNotes(c.notes);
        EXPECT_EQ(OrderedPositions(*stem), c.order);
    }
}

TEST(LocStem, DominantDotCount)
{
    struct Case
    {
        std::vector<int> dots;
        int dominant;
        int right;
        int rightOfStem = -1; // the one head set right of the stem (a chord's second), -1 none
    };
    const Case cases[] = {
        // Two dots found at one head are the chord's count: the search misses dots, it does not
        // make up a pair alike and clear of ink.
        { { 1, 2, 2, 1 }, 2, 62 },
        { { 0, 2, 2 }, 2, 62 },
        { { 0, 2, 0 }, 2, 62 },
        { { 0, 3, 1 }, 3, 66 },
        { { 1, 1, 0 }, 1, 58 },
        { { 0, 0, 1 }, 0, 0 },
        // Two heads that find dots outvote those that find none (a chord's heads share spaces), and
        // the larger count wins their tie.
        { { 0, 1, 0, 2 }, 2, 62 },
        { { 0, 1, 0, 1, 0 }, 1, 58 },
        { { 3 }, 3, 66 },
        // The chord's dot column lies beyond the head right of the stem, out of the left heads' reach.
        { { 0, 0, 1 }, 1, 71, 2 },
        // A left head found its dot: the heads vote alike.
        { { 0, 1, 0 }, 0, 0, 2 },
    };
    for (const Case& c : cases) {
        std::vector<NoteSpec> notes;
        int position = 136;
        for (std::size_t k = 0; k < c.dots.size(); ++k) {
            const bool left = int(k) != c.rightOfStem;
            notes.push_back({ position--, left ? 40 : 53, 30, left, true, c.dots[k] });
        }
        auto stem = StemWithNotes(notes);
        stem->UpdateDots();
        EXPECT_EQ(stem->m_nDots, c.dominant);
        if (c.dominant > 0) {
            EXPECT_EQ(stem->m_nDotsRight, c.right);
            EXPECT_EQ(stem->m_overall.right, c.right);
        }
    }
}

// The head search runs before the beams are known and reads a beam's thick band beside the stem as
// a head: once the beams are attached, a head lying for half its height or more inside a beam at
// an end of the stem, on the beam's side, is dropped.
// A stroke beside a note's head (an accidental's, a frame's edge) taken for a stem with that head is
// a stray; a stem of its own length, a flag, beams, another position or a partner reaching less
// keep it a note of its own (the shorter partner is then the stray).
// Shortening a stem drops the heads that no longer reach into it (by a sixth of their height).
TEST(LocStem, TrimmingDropsTheHeadsLeftOutside)
{
    const struct
    {
        const char* name;
        int top;
        int bottom;
        int result;
        CRect stem;
        std::vector<int> left; // positions of the notes that remain
    } cases[] = {
        { "the top head is cut off", 60, 200, 1, CRect(50, 60, 52, 120), { 130 } },
        { "a head still reaching in stays", 48, 200, 0, CRect(50, 48, 52, 120), { 138, 130 } },
        { "nothing to trim", 30, 200, 0, CRect(50, 40, 52, 120), { 138, 130 } },
    };
    for (const auto& c : cases) {
        auto stem = StemWithNotes({ { 138, 40, 42, true, true }, { 130, 40, 100, true, true } });
        EXPECT_EQ(stem->TrimStem(c.top, c.bottom), c.result) << c.name;
        EXPECT_EQ(stem->m_stem, c.stem) << c.name;
        std::vector<int> left;
        for (int k = 0; k < stem->m_nNotes; ++k)
            left.push_back(stem->m_aNotes[k].nPosition);
        EXPECT_EQ(left, c.left) << c.name;
    }
    // Without heads the stem is shortened and nothing is reported.
    auto bare = StemWithNotes({});
    EXPECT_EQ(bare->TrimStem(60, 100), 0);
    EXPECT_EQ(bare->m_stem, CRect(50, 60, 52, 100));
}

// The marks of articulation slots 8 and 9 are cleared where another stem's ledger lines (grown by a
// tenth of the staff height) meet them.
TEST(LocStem, LedgerArticulationsMetByOtherLedgersAreDropped)
{
    TLocStaveParams params;
    params.staffHeight = 80; // grown by 8 rows
    auto stem = StemWithNotes({ { 130, 40, 100, true, true } });
    EXPECT_FALSE(stem->DropLedgerArticulations(CRect(40, 10, 60, 30), params));
    stem->m_nArticulationFlags = 256 | 512 | 16;
    stem->m_aArticulations[9] = CRect(40, 20, 60, 25);
    stem->m_aArticulations[8] = CRect(40, 130, 60, 135);
    EXPECT_FALSE(stem->DropLedgerArticulations(CRect(40, 33, 60, 40), params));
    EXPECT_TRUE(stem->DropLedgerArticulations(CRect(40, 32, 60, 40), params));
    EXPECT_EQ(stem->m_nArticulationFlags, 256 | 16);
    EXPECT_FALSE(stem->DropLedgerArticulations(CRect(40, 100, 60, 122), params));
    EXPECT_TRUE(stem->DropLedgerArticulations(CRect(40, 100, 60, 123), params));
    EXPECT_EQ(stem->m_nArticulationFlags, 16);
    // Through the page passes' name: another stem's hook box over the slot-9 mark.
    stem->m_nArticulationFlags = 512 | 16;
    stem->m_aArticulations[9] = CRect(40, 20, 60, 25);
    EXPECT_TRUE(stem->DropHookMarks(CRect(40, 32, 60, 40), params));
    EXPECT_EQ(stem->m_nArticulationFlags, 16);
}

// Only the end asked for is refitted, and only a valid segment of more than one line.
TEST(LocStem, RefittingAnEndsLineCountTouchesThatEndOnly)
{
    TLocStaveParams params;
    params.Clear();
    params.SetBeamThickness(5);
    CLocStem stem;
    for (int e = 0; e < 2; ++e) {
        TLocBeamLine& segment = stem.EndSegmentAt(e);
        segment.m_nValid = 1;
        segment.m_nLineCount = 2;
        segment.m_nThickness = 9; // 18 rows: three lines of the mean thickness
    }
    stem.RefitEndLineCount(params, 1);
    EXPECT_EQ(stem.EndSegmentAt(1).m_nLineCount, 3);
    EXPECT_EQ(stem.EndSegmentAt(1).m_nThickness, 6);
    EXPECT_EQ(stem.EndSegmentAt(0).m_nLineCount, 2);
    EXPECT_EQ(stem.EndSegmentAt(0).m_nThickness, 9);
    stem.EndSegmentAt(0).m_nValid = 0;
    stem.RefitEndLineCount(params, 0);
    EXPECT_EQ(stem.EndSegmentAt(0).m_nLineCount, 2);
}

TEST(LocStem, AnEndSegmentIsReadOnlyWhenTraced)
{
    CLocStem stem(nullptr, true);
    EXPECT_THROW(stem.GetEndSegment(0), CLocExc_NotRecognizedBeam);
    stem.EndSegmentAt(1).m_nValid = 1;
    EXPECT_EQ(&stem.GetEndSegment(1), &stem.EndSegmentAt(1));
    EXPECT_THROW(stem.GetEndSegment(0), CLocExc_NotRecognizedBeam);
}

TEST(LocStem, AShortStrokeOnAnotherStemsHeadIsAStray)
{
    const TStaffTrace trace = test::MakeStaffTrace(40, 20);
    TLocStaveParams params;
    params.trace = &trace;
    const auto stemWithHead = [](int left, int top, int bottom, const CRect& head, bool leftOfStem) {
        auto stem = std::make_unique<CLocStem>(nullptr, true);
        test::SetStemRect(*stem, left, top, left + 3, bottom);
        TLocNote& note = stem->GetNote(stem->m_nNotes++);
        note.Set(126, head);
        note.nLeftOfStem = leftOfStem ? 1 : 0;
        return stem;
    };
    const struct
    {
        const char* what;
        int strokeTop; // the stroke's head spans rows 110..122, the stroke rows strokeTop..130
        int partnerTop; // the partner stem's rows partnerTop..122
        int flags;
        int beams;
        int position;
        bool stray;
        bool partnerStray;
    } cases[] = {
        { "a stroke reaching less than a space", 95, 40, 0, 0, 126, true, false },
        { "a stem reaching two spaces and more", 70, 40, 0, 0, 126, false, false },
        { "a flagged stem", 95, 40, 1, 0, 126, false, false },
        { "a beamed stem", 95, 40, 0, 1, 126, false, false },
        { "a head at another position", 95, 40, 0, 0, 127, false, false },
        { "a partner reaching less, itself the stray", 95, 100, 0, 0, 126, false, true },
    };
    for (const auto& c : cases) {
        auto partner = stemWithHead(70, c.partnerTop, 122, CRect(52, 110, 70, 122), true);
        auto stroke = stemWithHead(48, c.strokeTop, 130, CRect(51, 110, 70, 122), false);
        stroke->GetNote(0).nPosition = c.position;
        stroke->m_nFlags = c.flags;
        stroke->EndBeams(0).nRight = c.beams;
        EXPECT_EQ(stroke->IsStrayOnHeadOf(*partner, params), c.stray) << c.what;
        EXPECT_EQ(partner->IsStrayOnHeadOf(*stroke, params), c.partnerStray) << c.what;
    }
}

TEST(LocStem, HeadsInsideABeamAreDropped)
{
    struct Case
    {
        const char* what;
        int end; // the beamed end: 0 the top (rows 38..44), 1 the bottom (rows 116..122)
        int left, right; // beams on each side
        double slope;
        NoteSpec suspect;
        bool dropped;
    };
    const Case cases[] = {
        { "left of the stem under a beam on both sides", 0, 1, 1, 0.0, { 140, 40, 37, true, true }, true },
        { "left of the stem, the beam going right only", 0, 0, 1, 0.0, { 140, 40, 37, true, true }, false },
        { "right of the stem, the beam going right", 0, 0, 1, 0.0, { 140, 53, 37, false, true }, true },
        { "a quarter of the head inside the beam", 0, 1, 1, 0.0, { 139, 40, 42, true, true }, false },
        { "a hollow head inside a beam at the bottom", 1, 1, 0, 0.0, { 120, 40, 114, true, false }, true },
        // The beam rises to the left: over the head's middle column (45) it lies 6 rows higher.
        { "above the beam's rows at the stem, inside them over the head", 0, 1, 1, 1.0,
            { 141, 40, 31, true, true }, true },
        { "inside the beam's rows at the stem, below them over the head", 0, 1, 1, 1.0,
            { 140, 40, 38, true, true }, false },
    };
    for (const Case& c : cases) {
        // A real head at the stem's other end stays in every case.
        const NoteSpec real
            = c.end == 0 ? NoteSpec { 126, 40, 110, true, true } : NoteSpec { 134, 40, 42, true, false };
        auto stem = StemWithNotes({ c.suspect, real });
        TStemEndBeams& beams = stem->EndBeams(c.end);
        beams.nLeft = c.left;
        beams.nRight = c.right;
        beams.nAttachRow = c.end == 0 ? 38 : 122;
        beams.nThickness = c.end == 0 ? 6 : -6;
        beams.nInnerRowLeft = beams.nInnerRowRight = beams.nAttachRow + beams.nThickness;
        beams.dSlope = c.slope;
        EXPECT_EQ(stem->DropHeadsInBeams(), c.dropped ? 1 : 0) << c.what;
        ASSERT_EQ(stem->GetNoteCount(), c.dropped ? 1 : 2) << c.what;
        EXPECT_EQ(stem->GetOrderedNote(c.dropped || c.end == 1 ? 0 : 1)->nPosition, real.position) << c.what;
        EXPECT_EQ(stem->m_headUnion.top, c.dropped ? std::min(real.top, 40) : std::min(c.suspect.top, 40))
            << c.what;
    }
}

} // namespace
} // namespace qm
