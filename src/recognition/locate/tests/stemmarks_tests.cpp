// The stem mark checks: marks explained by rests and dynamics, marks two stems share, dots under
// rests, dots of another size than the page's, dots joined to other ink, beams at a stem's free
// end, an end repeat's dots, accidentals and flag tips read as hollow stems and dot marks lying on
// another note's dot; the nearer-mark query and the mark count; marks below a stem moving to the
// next stave.
#include "recognition/locate/locpage.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/pagescorebuilder.h"
#include "score/symbols/barlinechunk.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace qm {
namespace {

// One stave of spacing 12 (staff height 48) at row 100.
struct StemMarkFixture
{
    // draw inks the page before it is encoded.
    explicit StemMarkFixture(const std::function<void(test::TestPage&)>& draw = {})
        : page(Drawn(draw))
        , encoded(page)
        , located(encoded.rle.get(), nullptr, nullptr)
        , trace(test::MakeStaffTrace(100, 12, 50, 550))
    {
        located.GetOrCreateStave(0)->Params().Setup(&trace, &encoded.info, 12, 13, 3);
    }
    // A stem at column x with its outer box; returns its index after sorting (right to left).
    CLocStem& AddStem(int x, const CRect& outer)
    {
        CLocStem stem(&located, true);
        test::SetStemRect(stem, x, outer.top, x + 2, outer.bottom);
        stem.m_overall = outer;
        located.GetStave(0)->AddStemSorted(stem);
        return StemAt(x);
    }
    CLocStem& StemAt(int x)
    {
        CLocStave& stave = *located.GetStave(0);
        for (int k = 0; k < stave.GetStemCount(); ++k)
            if (stave.GetStem(k).m_stem.left == x)
                return stave.GetStem(k);
        throw std::runtime_error("no stem");
    }
    static void SetMark(CLocStem& stem, int slot, const CRect& rect)
    {
        stem.m_nArticulationFlags |= 1 << slot;
        stem.m_aArticulations[slot] = rect;
    }
    static bool HasMark(const CLocStem& stem, int slot) { return (stem.m_nArticulationFlags >> slot) & 1; }
    static test::TestPage Drawn(const std::function<void(test::TestPage&)>& draw)
    {
        test::TestPage drawn(600, 400);
        if (draw)
            draw(drawn);
        return drawn;
    }

    test::TestPage page;
    test::EncodedPage encoded;
    CLocPage located;
    TStaffTrace trace;
};

TEST(StemMarks, MarksOnRestsAndDynamicsAreDropped)
{
    const struct
    {
        const char* what;
        int slot;
        CRect mark;
        bool kept;
    } cases[] = {
        { "arc touching the rest at a corner", 0, CRect(290, 60, 300, 70), false },
        { "arc a pixel off", 0, CRect(289, 59, 299, 69), true },
        { "mark below on the rest", 7, CRect(302, 75, 308, 80), false },
        { "mark below on a p", 7, CRect(400, 200, 410, 210), false },
        { "mark below on an fp", 7, CRect(450, 200, 460, 210), true },
        { "mark above on the p", 4, CRect(400, 200, 410, 210), true },
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        f.located.m_mgrRest.AddRest(0, CRect(300, 70, 312, 100), 5, 115); // an eighth rest
        f.located.Dynamic(LOCMGR_DYN_P).Add(0, CRect(405, 205, 420, 220), 0);
        f.located.Dynamic(LOCMGR_DYN_FP).Add(0, CRect(455, 205, 470, 220), 0);
        CLocStem& stem = f.AddStem(200, CRect(190, 110, 202, 150));
        StemMarkFixture::SetMark(stem, c.slot, c.mark);
        f.located.ValidateStemMarks();
        EXPECT_EQ(StemMarkFixture::HasMark(stem, c.slot), c.kept) << c.what;
    }
}

// A mark above a stem that meets the box a beam spans is the beam (the box's edges included);
// the beam's ends may lie either way round.
TEST(StemMarks, AMarkAboveOnABeamGoes)
{
    const struct
    {
        CRect mark;
        CPoint start, end;
        bool kept;
    } cases[] = {
        { CRect(240, 70, 250, 76), CPoint(200, 60), CPoint(300, 70), false },
        { CRect(240, 71, 250, 76), CPoint(200, 60), CPoint(300, 70), true },
        { CRect(300, 64, 306, 68), CPoint(300, 70), CPoint(200, 60), false },
        { CRect(301, 64, 306, 68), CPoint(300, 70), CPoint(200, 60), true },
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        TLocBeam beam(&f.located);
        beam.m_nValid = 1;
        beam.m_start = c.start;
        beam.m_end = c.end;
        f.located.m_mgrBeam.Add(beam);
        CLocStem& stem = f.AddStem(250, CRect(240, 80, 252, 150));
        StemMarkFixture::SetMark(stem, 1, c.mark);
        f.located.ValidateStemMarks();
        EXPECT_EQ(StemMarkFixture::HasMark(f.StemAt(250), 1), c.kept) << c.mark.left << "," << c.mark.top;
    }
}

// Two neighbouring stems with one mark: a mark above stays with the stem whose outer top lies
// nearer above it, a mark below (odd slots) with the nearer outer bottom.
TEST(StemMarks, ASharedMarkStaysWithTheNearerStem)
{
    const struct
    {
        int slot;
        CRect mark;
        int rightTop, rightBottom, leftTop, leftBottom;
        bool rightKeeps;
    } cases[] = {
        { 4, CRect(285, 70, 300, 80), 100, 160, 90, 160, false },
        { 4, CRect(285, 70, 300, 80), 90, 160, 100, 160, true },
        { 5, CRect(285, 175, 300, 185), 100, 160, 100, 170, false },
        { 5, CRect(285, 175, 300, 185), 100, 170, 100, 160, true },
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        CLocStem& right = f.AddStem(300, CRect(288, c.rightTop, 304, c.rightBottom));
        CLocStem& left = f.AddStem(290, CRect(280, c.leftTop, 296, c.leftBottom));
        StemMarkFixture::SetMark(f.StemAt(300), c.slot, c.mark);
        StemMarkFixture::SetMark(f.StemAt(290), c.slot, c.mark);
        f.located.ValidateStemMarks();
        EXPECT_EQ(StemMarkFixture::HasMark(f.StemAt(300), c.slot), c.rightKeeps) << c.slot;
        EXPECT_EQ(StemMarkFixture::HasMark(f.StemAt(290), c.slot), !c.rightKeeps) << c.slot;
        (void)right;
        (void)left;
    }
}

// A dotted note just left of an eighth rest: the dot under the rest goes when the head ends less
// than half a staff height (24) before the rest.
TEST(StemMarks, DotsUnderAnEighthRestGo)
{
    const struct
    {
        int restLeft;
        int kind;
        bool kept;
    } cases[] = { { 305, 5, false }, { 305, 6, false }, { 305, 4, true }, { 330, 5, true } };
    for (const auto& c : cases) {
        StemMarkFixture f;
        CLocStem& stem = f.AddStem(298, CRect(288, 60, 300, 124));
        stem.m_headUnion = CRect(288, 116, 300, 124);
        TLocNote& note = stem.GetNote(stem.m_nNotes++);
        note.Set(130, CRect(288, 116, 300, 124));
        note.nDots = 1;
        note.dots = CRect(c.restLeft - 2, 118, c.restLeft + 2, 122);
        f.located.m_mgrRest.AddRest(0, CRect(c.restLeft, 110, c.restLeft + 10, 140), c.kind, 110 + c.kind);
        f.located.ClearDotsUnderRests();
        EXPECT_EQ(f.StemAt(298).GetNote(0).nDots, c.kept ? 1 : 0) << c.restLeft << " kind " << c.kind;
    }
}

// Dotted notes whose dots are 5 by 5 on a staff space of 12: a dot of another size is no
// augmentation dot and goes, unless the page has too few dots to show their size.
TEST(StemMarks, DotsOfAnotherSizeThanThePagesGo)
{
    const struct
    {
        const char* what;
        int nUsualDots;
        int width, height;
        bool kept;
    } cases[] = {
        { "a dot of the page's size", 5, 5, 5, true },
        { "a pixel wider", 5, 6, 5, true },
        { "a flag's tip", 5, 3, 3, false },
        { "an accidental's bowl", 5, 8, 7, false },
        { "a small dot on a page of too few dots", 3, 3, 3, true },
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        for (int k = 0; k < c.nUsualDots + 1; ++k) {
            const int x = 100 + 60 * k;
            CLocStem& stem = f.AddStem(x, CRect(x - 10, 60, x + 2, 124));
            stem.m_headUnion = CRect(x - 10, 116, x + 2, 124);
            TLocNote& note = stem.GetNote(stem.m_nNotes++);
            note.Set(130, CRect(x - 10, 116, x + 2, 124));
            note.nDots = 1;
            const int w = k == 0 ? c.width : 5;
            const int h = k == 0 ? c.height : 5;
            note.dots = CRect(x + 6, 118, x + 6 + w, 118 + h);
        }
        f.located.ClearOddSizedDots();
        EXPECT_EQ(f.StemAt(100).GetNote(0).nDots, c.kept ? 1 : 0) << c.what;
        for (int k = 1; k < c.nUsualDots + 1; ++k)
            EXPECT_EQ(f.StemAt(100 + 60 * k).GetNote(0).nDots, 1) << c.what;
    }
}

// A dotted note whose dot, inked at columns 306-312 and rows 114-120, is found with the box
// 306-312 x 114-119 (a row short, as the dot search may give it): the dot stays when it stands
// free and goes when other ink runs on from it.
TEST(StemMarks, DotsJoinedToOtherInkAreNoAugmentationDots)
{
    const struct
    {
        const char* what;
        CRect more; // further ink; empty for none
        bool kept;
    } cases[] = {
        { "a free dot", CRect(), true },
        { "a speck two pixels off", CRect(314, 110, 315, 111), true },
        { "a hook's blob on its stroke", CRect(311, 90, 313, 116), false },
        { "a slur's tip", CRect(280, 118, 307, 120), false },
        { "a bracket's end below", CRect(308, 120, 310, 140), false },
    };
    for (const auto& c : cases) {
        StemMarkFixture f([&c](test::TestPage& page) {
            page.FillRect(306, 114, 313, 121);
            if (!c.more.IsRectEmpty())
                page.FillRect(c.more.left, c.more.top, c.more.right, c.more.bottom);
        });
        CLocStem& stem = f.AddStem(298, CRect(288, 60, 300, 124));
        TLocNote& note = stem.GetNote(stem.m_nNotes++);
        note.Set(133, CRect(288, 112, 300, 124));
        note.nDots = 1;
        note.dots = CRect(306, 114, 313, 120);
        f.located.ClearAttachedDots();
        EXPECT_EQ(f.StemAt(298).GetNote(0).nDots, c.kept ? 1 : 0) << c.what;
    }
}

// A stem up at columns 200-201, rows 60-123, on a stave of spacing 12: the bands at its top end
// that keep a beam's thickness for a staff space beside it are its beams; a staff line, a head
// and a flag's short tip are not. Stem down, the bands at its bottom count.
TEST(StemMarks, LooseBeamsAtAStemsFreeEndAreCounted)
{
    const struct
    {
        const char* what;
        int direction;
        std::vector<CRect> ink;
        int beams;
    } cases[] = {
        { "no ink", 0, {}, 0 },
        { "a beam to the right", 0, { CRect(202, 60, 240, 66) }, 1 },
        { "a slanted beam to the left", 0, { CRect(190, 61, 202, 67), CRect(170, 62, 190, 68) }, 1 },
        { "two beams", 0, { CRect(202, 60, 240, 66), CRect(202, 70, 240, 76) }, 2 },
        { "three beams", 0, { CRect(202, 60, 240, 66), CRect(202, 70, 240, 76), CRect(202, 80, 240, 86) },
            3 },
        { "two bands too far apart", 0, { CRect(202, 60, 240, 66), CRect(202, 76, 240, 82) }, 1 },
        { "a staff line", 0, { CRect(150, 60, 250, 62) }, 0 },
        { "a head beside the end", 0, { CRect(202, 60, 216, 72) }, 0 },
        { "a flag's tip", 0, { CRect(202, 60, 208, 66) }, 0 },
        { "stem down, a beam at the bottom", 1, { CRect(202, 118, 240, 124) }, 1 },
        { "stem down, a beam at the top", 1, { CRect(202, 60, 240, 66) }, 0 },
    };
    for (const auto& c : cases) {
        StemMarkFixture f([&c](test::TestPage& page) {
            page.FillRect(200, 60, 202, 124);
            for (const CRect& r : c.ink)
                page.FillRect(r.left, r.top, r.right, r.bottom);
        });
        CLocStem& stem = f.AddStem(200, CRect(190, 60, 202, 124));
        stem.m_nDirection = c.direction;
        EXPECT_EQ(f.located.CountLooseBeams(stem, f.located.GetStave(0)->Params()), c.beams) << c.what;
    }
}

// A dotted note before a bar line (lines at rows 100-148, the middle one at 124): its dot in the
// space above the middle line is the end repeat's when the bar line is an end repeat's a little
// beyond it.
TEST(StemMarks, AnEndRepeatsDotsAreNoNotesDots)
{
    const struct
    {
        const char* what;
        int dotRow;
        int barGap;
        int barKind;
        bool kept;
    } cases[] = {
        { "the repeat's upper dot", 118, 6, CBarlineChunk::KIND_END_REPEAT, false },
        { "the upper dot before an end-and-start repeat", 118, 6, CBarlineChunk::KIND_END_START_REPEAT,
            false },
        { "a dot before a plain bar line", 118, 6, CBarlineChunk::KIND_SINGLE, true },
        { "a dot two spaces before an end repeat", 118, 24, CBarlineChunk::KIND_END_REPEAT, true },
        { "a dot in the top space", 106, 6, CBarlineChunk::KIND_END_REPEAT, true },
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        CLocStem& stem = f.AddStem(298, CRect(288, 60, 300, 124));
        TLocNote& note = stem.GetNote(stem.m_nNotes++);
        note.Set(133, CRect(288, c.dotRow - 4, 300, c.dotRow + 4));
        note.nDots = 1;
        note.dots = CRect(306, c.dotRow - 2, 310, c.dotRow + 2);
        f.located.m_mgrBarline.AddSorted(0, CRect(310 + c.barGap, 100, 318 + c.barGap, 149), 0, c.barKind);
        f.located.ClearRepeatDots();
        EXPECT_EQ(f.StemAt(298).GetNote(0).nDots, c.kept ? 1 : 0) << c.what;
    }
}

// A lone stem with a hollow head 10 wide at rows 118-128 left of it, and a filled note at column x.
// The hollow stem is an accidental (a flat's stroke and bowl) when it carries neither flag nor
// filled head and the note's head lies on about its row within a head's width to its right, or
// when its head is narrower (by more than a pixel) or far wider than the stave's filled heads
// (0: not measured), or its
// upright far heavier than the stave's stems (0: not measured). A filled one is a sharp's or
// natural's upright and crossing bars when its stem is two and a half to three and a third spaces
// tall, its head narrower than the filled heads and the note's head just right of it.
TEST(StemMarks, AHollowStemJustLeftOfAHeadOnItsRowOrOfAnotherSizeIsAnAccidental)
{
    const struct
    {
        const char* what;
        int noteLeft, noteTop;
        int flags, filled;
        int filledWidth;
        int stemWidth = 0;
        int upright = 2;
        bool accidental;
        int stemTop = 80; // the stem ends at row 128, four spaces below
    } cases[] = {
        { "a flat before its note", 208, 118, 0, 0, 0, 0, 2, true },
        { "a natural's box half a space off its note", 208, 124, 0, 0, 0, 0, 2, true },
        { "a half note before a note of another row", 208, 136, 0, 0, 0, 0, 2, false },
        { "a half note well before the next note", 240, 118, 0, 0, 0, 0, 2, false },
        { "a half note as wide as the filled heads", 240, 118, 0, 0, 10, 0, 2, false },
        { "a half note read a pixel narrower than the filled heads", 240, 118, 0, 0, 11, 0, 2, false },
        { "a bowl two pixels narrower than the filled heads", 240, 118, 0, 0, 12, 0, 2, true },
        { "a flat's bowl narrower than the filled heads", 240, 118, 0, 0, 14, 0, 2, true },
        { "a sharp wider than the filled heads", 240, 118, 0, 0, 6, 0, 2, true },
        { "a flagged stem", 208, 118, 1, 0, 0, 0, 2, false },
        { "a filled head", 208, 118, 0, 1, 14, 0, 2, false },
        { "a sharp's heavy upright well before the next note", 240, 118, 0, 0, 10, 2, 5, true },
        { "a half note's stem a pixel heavier than the others", 240, 118, 0, 0, 10, 2, 3, false },
        { "a heavy upright on a filled head", 240, 118, 0, 1, 10, 2, 5, false },
        { "a sharp's upright and bars read as a filled head", 208, 118, 0, 1, 14, 0, 2, true, 94 },
        { "a sharp's upright before a note of another row", 208, 136, 0, 1, 14, 0, 2, false, 94 },
        { "a sharp's upright well before the next note", 240, 118, 0, 1, 14, 0, 2, false, 94 },
        { "a short-stemmed filled head as wide as the others", 208, 118, 0, 1, 10, 0, 2, false, 94 },
        { "a filled head on a stem two spaces tall", 208, 118, 0, 1, 14, 0, 2, false, 104 },
        { "a sharp's upright with a flag", 208, 118, 1, 1, 14, 0, 2, false, 94 },
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        CLocStem& lone = f.AddStem(200, CRect(190, 80, 202, 128));
        lone.m_headUnion = CRect(190, 118, 200, 128);
        lone.GetNote(lone.m_nNotes++).Set(130, CRect(190, 118, 200, 128));
        lone.m_nFilled = c.filled;
        lone.m_nFlags = c.flags;
        test::SetStemRect(lone, 200, c.stemTop, 200 + c.upright, 128);
        const int right = c.noteLeft + 12;
        CLocStem& note = f.AddStem(right, CRect(c.noteLeft, 60, right + 2, c.noteTop + 10));
        note.m_headUnion = CRect(c.noteLeft, c.noteTop, right, c.noteTop + 10);
        note.GetNote(note.m_nNotes++).Set(130, note.m_headUnion);
        note.m_nFilled = 1;
        CLocStave& stave = *f.located.GetStave(0);
        int k = 0;
        while (stave.GetStem(k).m_stem.left != 200)
            ++k;
        EXPECT_EQ(f.located.IsAccidentalStem(0, k, c.filledWidth, c.stemWidth), c.accidental) << c.what;
        EXPECT_FALSE(f.located.IsAccidentalStem(0, 1 - k, c.filledWidth, c.stemWidth)) << c.what;
    }
}

// Records the columns of the stems the page sends to the score.
struct StemColumns : CPageScoreBuilder
{
    std::vector<int> columns;

    bool SetCursorToStaff(int, int) override { return true; }
    CStemChunk* AddStem(int, int x, int, int, bool, CBeamChunkData*) override
    {
        columns.push_back(x);
        return nullptr;
    }
};

// A down stem at columns 200-201 with its head at rows 60-70 right of it and two flags, their box
// right of the stem below the head, and a lone stroke at columns 214-215 from row 84 down to a
// hollow head left of it, under the flags: the stroke is the flags' tip, the head the white their
// curl closes off, and only the flagged stem goes to the score, also with a third of the head
// below the box. A box over the flagged stem's own head is hollow heads' outline read as flags; a
// head nearly all below the box, a stroke running on far above it or a stem without flags beside
// it make a half note: both go.
TEST(StemMarks, AStrokeAtTheTipOfAnotherStemsFlagsIsNoHalfNote)
{
    const struct
    {
        const char* what;
        CRect flagBox;
        int flags;
        CRect head; // the stroke's
        std::size_t sent;
        int strokeTop = 84;
    } cases[] = {
        { "a stroke at the flags' tip", CRect(202, 74, 218, 130), 2, CRect(202, 108, 214, 120), 1 },
        { "a third of the head below the flags", CRect(202, 74, 218, 130), 2, CRect(202, 122, 214, 134), 1 },
        { "a flag box over its stem's head", CRect(202, 60, 218, 130), 2, CRect(202, 108, 214, 120), 2 },
        { "a head nearly all below the flags", CRect(202, 74, 218, 130), 2, CRect(202, 128, 214, 140), 2 },
        { "a stroke running on far above the flags", CRect(202, 74, 218, 130), 2, CRect(202, 108, 214, 120),
            2, 30 },
        { "a stem without flags beside it", CRect(), 0, CRect(202, 108, 214, 120), 2 },
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        CLocStem& flagged = f.AddStem(200, CRect(200, 60, 218, 130));
        flagged.m_nDirection = 1;
        flagged.GetNote(flagged.m_nNotes++).Set(134, CRect(202, 60, 214, 70));
        flagged.m_headUnion = CRect(200, 60, 214, 130);
        flagged.m_nFilled = 1;
        flagged.m_nFlags = c.flags;
        flagged.m_flag = c.flagBox;
        CLocStem& stroke = f.AddStem(214, CRect(202, c.strokeTop, 216, c.head.bottom));
        test::SetStemRect(stroke, 214, c.strokeTop, 216, c.head.bottom);
        stroke.GetNote(stroke.m_nNotes++).Set(128, c.head);
        stroke.m_nFilled = 0;
        StemColumns builder;
        f.located.TransferStems(builder, 0);
        EXPECT_EQ(builder.columns.size(), c.sent) << c.what;
    }
}

// A filled stem at columns 200-201 whose ink has a second upright beside it (lines at rows 100-148,
// twelve apart; no note beside it, so only the strokes tell): a sharp's or natural's two uprights
// joined by their bars are an accidental; two strokes without bars or joined by a staff line only, a
// longer stroke beside it, a stroke a space away or a stem that runs on past the other are not.
TEST(StemMarks, AnAccidentalsTwoUprightsReadAsAStemAreAnAccidental)
{
    const struct
    {
        const char* what;
        CRect twin; // the second upright
        bool bars;
        int stemTop, stemBottom;
        bool accidental;
        bool line = false; // a staff line through both at row 112
    } cases[] = {
        { "a sharp", CRect(206, 84, 208, 122), true, 86, 124, true },
        { "a natural, its right upright lower", CRect(206, 96, 208, 134), true, 82, 120, true },
        { "a sharp's right upright read as the stem", CRect(194, 84, 196, 122), true, 86, 124, true },
        { "two strokes without bars", CRect(206, 84, 208, 122), false, 86, 124, false },
        { "two strokes joined by a staff line only", CRect(206, 84, 208, 122), false, 86, 124, false, true },
        { "a bar line beside the stroke", CRect(206, 60, 208, 160), true, 86, 124, false },
        { "a bar line of the stave beside the stroke", CRect(206, 80, 208, 130), true, 86, 124, false },
        { "a stroke a space away", CRect(213, 84, 215, 122), true, 86, 124, false },
        { "a stem running on past the other stroke", CRect(206, 84, 208, 122), true, 60, 124, false },
    };
    for (const auto& c : cases) {
        StemMarkFixture f([&c](test::TestPage& page) {
            page.FillRect(200, c.stemTop, 202, c.stemBottom);
            page.FillRect(c.twin.left, c.twin.top, c.twin.right, c.twin.bottom);
            if (c.line)
                page.FillRect(50, 112, 550, 114);
            if (c.bars) {
                const int left = std::min(200, int(c.twin.left));
                const int right = std::max(202, int(c.twin.right));
                page.FillRect(left - 2, 98, right + 2, 102);
                page.FillRect(left - 2, 110, right + 2, 114);
            }
        });
        CLocStem& lone = f.AddStem(200, CRect(190, c.stemTop, 202, c.stemBottom));
        lone.m_headUnion = CRect(190, 110, 200, 118);
        lone.GetNote(lone.m_nNotes++).Set(130, lone.m_headUnion);
        lone.m_nFilled = 1;
        test::SetStemRect(lone, 200, c.stemTop, 202, c.stemBottom);
        EXPECT_EQ(f.located.IsAccidentalStem(0, 0, 14, 2), c.accidental) << c.what;
    }
}

// The width of a stave's filled heads is their median, not swayed by a few odd ones; with too few
// of them it is the stave's running mean.
TEST(StemMarks, FilledHeadWidthIsTheMedianOfTheStavesFilledHeads)
{
    const struct
    {
        std::vector<int> widths;
        int expected;
    } cases[] = { { { 12, 12, 13, 12, 30, 4, 12 }, 12 }, { { 30, 30 }, -1 } };
    for (const auto& c : cases) {
        StemMarkFixture f;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            const int x = 100 + 40 * int(i);
            CLocStem& stem = f.AddStem(x, CRect(x - c.widths[i], 60, x + 2, 124));
            stem.GetNote(stem.m_nNotes++).Set(130, CRect(x - c.widths[i], 116, x, 124));
            stem.GetNote(0).nFilled = 1;
        }
        const int expected
            = c.expected >= 0 ? c.expected : int(f.located.GetStave(0)->Params().nSolidHeadWidth.nMean);
        EXPECT_EQ(f.located.FilledHeadWidth(0), expected);
    }
}

// A dot mark of one stem lying on another note's single dot: nearer to that note than to any
// head of its own stem it is the note's dot, otherwise the note loses its dot.
TEST(StemMarks, ADotMarkOnAnotherNotesDotGoesToTheNearerHead)
{
    const struct
    {
        CRect otherHead;
        bool markKept;
    } cases[] = { { CRect(398, 110, 406, 118), false }, { CRect(370, 90, 378, 98), true } };
    for (const auto& c : cases) {
        StemMarkFixture f;
        CLocStem& own = f.AddStem(400, CRect(388, 60, 402, 124));
        own.GetNote(own.m_nNotes++).Set(130, CRect(388, 116, 400, 124));
        StemMarkFixture::SetMark(own, 10, CRect(405, 117, 409, 121));
        CLocStem& other = f.AddStem(376, CRect(366, 60, 380, 118));
        TLocNote& note = other.GetNote(other.m_nNotes++);
        note.Set(132, c.otherHead);
        note.nDots = 1;
        note.dots = CRect(404, 116, 410, 122);
        f.located.ResolveDotMarks();
        EXPECT_EQ(StemMarkFixture::HasMark(f.StemAt(400), 10), c.markKept);
        EXPECT_EQ(f.StemAt(376).GetNote(0).nDots, c.markKept ? 0 : 1);
    }
}

TEST(StemMarks, NearerStemRectAndMarkCount)
{
    // A stem right of the compared one, walked first, outside a head's width of the rectangle.
    enum Before { kNone, kMarkedFarLeft, kUnmarked };
    const struct
    {
        CRect rect;
        int referenceTop;
        bool nearer;
        bool bitKept;
        Before before = kNone;
    } cases[] = {
        { CRect(296, 72, 306, 82), 120, true, true }, // the stem's mark is nearer to its stem
        { CRect(296, 72, 306, 82), 85, false, false }, // the rectangle is nearer: the stem loses it
        { CRect(325, 72, 335, 82), 85, false, true }, // a head's width away: not compared
        { CRect(296, 20, 306, 30), 85, false, true }, // not meeting the mark: it is kept
        { CRect(296, 20, 306, 30), 35, false, true }, // not meeting, though nearer: kept
        // A mark more than two head widths left of the rectangle ends the walk before the stem.
        { CRect(296, 72, 306, 82), 120, false, true, kMarkedFarLeft },
        // A stem without the bits has no mark to measure and does not end it.
        { CRect(296, 72, 306, 82), 120, true, true, kUnmarked },
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        f.located.GetStave(0)->Params().nHollowHeadWidth.Seed(14);
        CLocStem& stem = f.AddStem(300, CRect(290, 90, 304, 150));
        StemMarkFixture::SetMark(stem, 4, CRect(295, 70, 305, 80));
        if (c.before != kNone) {
            CLocStem& before = f.AddStem(320, CRect(310, 90, 324, 150));
            if (c.before == kMarkedFarLeft)
                StemMarkFixture::SetMark(before, 4, CRect(250, 70, 260, 80));
            else
                StemMarkFixture::SetMark(before, 5, CRect());
        }
        CLocStem reference;
        reference.m_overall = CRect(280, c.referenceTop, 290, 200);
        EXPECT_EQ(f.located.HasNearerStemRect(c.rect, 16, 4, 0, reference), c.nearer)
            << c.rect.left << " " << c.rect.top << " " << c.referenceTop << " " << c.before;
        EXPECT_EQ(StemMarkFixture::HasMark(f.StemAt(300), 4), c.bitKept)
            << c.rect.left << " " << c.rect.top << " " << c.referenceTop << " " << c.before;
    }
    StemMarkFixture f;
    EXPECT_EQ(f.located.CountStemMarks(), 0);
    StemMarkFixture::SetMark(f.AddStem(300, CRect(290, 90, 304, 150)), 4, CRect());
    StemMarkFixture::SetMark(f.StemAt(300), 10, CRect());
    StemMarkFixture::SetMark(f.AddStem(200, CRect(190, 90, 204, 150)), 0, CRect());
    f.AddStem(100, CRect(90, 90, 104, 150)).m_nArticulationFlags = -1;
    EXPECT_EQ(f.located.CountStemMarks(), 3);
}

// A mark below a stem of the upper stave that lies nearer above a stem of the next stave moves
// there, into the slot above.
TEST(StemMarks, MarksBelowMoveToTheNearerStemOfTheNextStave)
{
    const struct
    {
        int slot;
        int movedSlot;
        CRect mark;
        int lowerLeft; // the lower stem's outer box, rows 260 .. 320
        bool occupied; // the lower stem already holds that slot
        bool moves;
    } cases[] = {
        { 5, 4, CRect(292, 240, 302, 250), 290, false, true }, // 90 rows below, 10 above
        { 7, 0, CRect(292, 240, 302, 250), 290, false, true },
        { 13, 12, CRect(292, 240, 302, 250), 290, false, true },
        { 15, 14, CRect(292, 240, 302, 250), 290, false, true },
        { 5, 4, CRect(292, 160, 302, 170), 290, false, false }, // nearer its own stem
        { 5, 4, CRect(292, 240, 302, 250), 350, false, false }, // no column in common
        { 5, 4, CRect(292, 240, 302, 250), 290, true, false },
        { 3, 2, CRect(292, 240, 302, 250), 290, false, false }, // a slot that never moves
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        const TStaffTrace lowerTrace = test::MakeStaffTrace(280, 12, 50, 550);
        f.located.GetOrCreateStave(1)->Params().Setup(&lowerTrace, &f.encoded.info, 12, 13, 3);
        StemMarkFixture::SetMark(f.AddStem(300, CRect(290, 90, 304, 150)), c.slot, c.mark);
        CLocStem lower(&f.located, true);
        test::SetStemRect(lower, c.lowerLeft + 10, 260, c.lowerLeft + 12, 320);
        lower.m_overall = CRect(c.lowerLeft, 260, c.lowerLeft + 14, 320);
        if (c.occupied)
            StemMarkFixture::SetMark(lower, c.movedSlot, CRect(1, 1, 2, 2));
        f.located.GetStave(1)->AddStemSorted(lower);
        f.located.MoveMarksToNextStaves();
        const CLocStem& moved = f.located.GetStave(1)->GetStem(0);
        EXPECT_EQ(StemMarkFixture::HasMark(f.StemAt(300), c.slot), !c.moves) << c.slot << " " << c.mark.top;
        EXPECT_EQ(StemMarkFixture::HasMark(moved, c.movedSlot), c.moves || c.occupied) << c.slot;
        if (c.moves) {
            EXPECT_EQ(moved.m_aArticulations[c.movedSlot], c.mark);
        }
    }
    StemMarkFixture f;
    CLocStem& stem = f.AddStem(300, CRect(290, 90, 304, 150));
    EXPECT_THROW(
        f.located.MoveMarkToNextStave(CRect(292, 240, 302, 250), 16, 4, 1, stem), CLocExc_BadNumStave);
}

// A key signature over a note's accidental: a one- or two-box signature standing just before the
// head is the note's accidental and leaves the list; otherwise the note loses the accidental.
TEST(StemMarks, KeySignaturesOverAccidentalsOfNotes)
{
    const struct
    {
        const char* what;
        int boxes;
        int headLeft;
        CRect accidental;
        bool signatureKept;
        bool accidentalKept;
    } cases[] = {
        { "one sharp just before the head", 1, 282, CRect(262, 110, 274, 140), false, true },
        { "one sharp a head's width away", 1, 300, CRect(262, 110, 274, 140), true, false },
        { "three sharps", 3, 282, CRect(262, 110, 274, 140), true, false },
        { "the accidental beside the signature", 1, 282, CRect(240, 110, 252, 140), true, true },
    };
    for (const auto& c : cases) {
        StemMarkFixture f;
        CLocStem& stem = f.AddStem(c.headLeft + 14, CRect(230, 90, c.headLeft + 16, 150));
        TLocNote& note = stem.GetNote(stem.m_nNotes++);
        note.head = CRect(c.headLeft, 120, c.headLeft + 14, 130);
        note.nAccidental = 1;
        note.accidental = c.accidental;
        std::vector<TShortRect> boxes;
        for (int k = 0; k < c.boxes; ++k)
            boxes.push_back(TShortRect { std::int16_t(274 - 12 * (c.boxes - k)), 108,
                std::int16_t(274 - 12 * (c.boxes - k - 1)), 142 });
        f.located.m_mgrKeySign.AddFromTracing(0, 0, c.boxes, boxes.data());
        f.located.DropKeySignaturesOnNotes();
        EXPECT_EQ(f.located.m_mgrKeySign.GetCount(), c.signatureKept ? 1 : 0) << c.what;
        EXPECT_EQ(f.StemAt(c.headLeft + 14).GetNote(0).nAccidental >= 0, c.accidentalKept) << c.what;
    }
}

} // namespace
} // namespace qm
