// The beam manager: beam pieces at the stems' ends joined into beams, one-stem pieces dropped,
// the stems' beam line counts refitted, the beam bands masked from stem to stem, beams of
// headless stems dropped at transfer, a beam on a staff the builder lacks skipped alone, and the
// stem entries kept in step when stems go.
#include "recognition/locate/locmgrbeam.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"

#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

// A builder that records beams and the beam each stem joins; staves at or above nStaves are
// refused.
class BeamRecorder : public CPageScoreBuilder
{
public:
    bool SetCursorToStaff(int /*c*/, int n) override
    {
        staff = n;
        return n < nStaves;
    }
    CBeamChunkData* AddBeam(int /*nCursor*/, int yStart, int yEnd) override
    {
        beams.emplace_back(staff, std::make_pair(yStart, yEnd));
        return reinterpret_cast<CBeamChunkData*>(std::intptr_t(beams.size()));
    }
    CStemChunk* AddStem(
        int /*nCursor*/, int x, int nCode, int nDots, bool /*bUp*/, CBeamChunkData* pBeam) override
    {
        stems.emplace_back(x, std::intptr_t(pBeam));
        chunks.push_back(std::make_unique<CStemChunk>(DWORD(chunks.size() + 1), nCode, nDots));
        return chunks.back().get();
    }
    CNoteChunk* AddNoteHead(int, BYTE, int, const CRect&) override { return nullptr; }
    void SetStemLength(int, CStemChunk*, bool, const CRect&) override { }

    int nStaves = 64;
    int staff = -1;
    std::vector<std::pair<int, std::pair<int, int>>> beams; // staff, (y1, y2)
    std::vector<std::pair<int, std::intptr_t>> stems; // x, beam number (0 none)
    std::vector<std::unique_ptr<CStemChunk>> chunks;
};

// A page of 600 × 400 with staves whose top lines lie at the given rows (spacing 12, staff height
// 48: pieces join within 8 pixels, stems are reached within 12).
struct BeamFixture
{
    BeamFixture(const test::TestPage& page, const std::vector<int>& tops)
        : encoded(page)
        , located(encoded.rle.get(), nullptr, nullptr)
    {
        traces.reserve(tops.size());
        for (int top : tops)
            traces.push_back(test::MakeStaffTrace(top, 12, 50, 550));
        for (std::size_t i = 0; i < traces.size(); ++i) {
            TLocStaveParams& params = located.GetOrCreateStave(int(i))->Params();
            params.Setup(&traces[i], &encoded.info, 12, 13, 3);
            params.SetBeamThickness(6);
        }
    }
    // A stem at columns x .. x + 2, rows 60 .. 130 on stave n, with a head at its foot unless
    // bHeadless, and a beam piece at its top from column x0 to x1 (none when x0 == x1).
    void AddStem(int n, int x, int x0, int x1, bool bHeadless = false)
    {
        CLocStem stem(&located, true);
        test::SetStemRect(stem, x, 60, x + 3, 130);
        if (!bHeadless) {
            TLocNote& note = stem.GetNote(stem.m_nNotes++);
            note.Set(130, CRect(x - 10, 124, x, 132));
            note.nLeftOfStem = 1;
            note.nFilled = 1;
        }
        if (x0 != x1) {
            TLocBeamLine& piece = stem.EndSegment(0);
            piece.m_nValid = 1;
            piece.m_start = CPoint(x0, 60);
            piece.m_end = CPoint(x1, 60);
            piece.m_nThickness = 6;
            piece.m_nLineCount = 1;
            piece.m_pPage = &located;
        }
        located.GetStave(n)->AddStemSorted(stem);
    }
    // A stem at columns x .. x + 2, rows top .. bottom, its head at the end away from nEnd, and a
    // beam piece at end nEnd along the line from p0 to p1, its band below the line when the
    // thickness is positive, above it when negative.
    void AddBeamedStem(
        int n, int x, int top, int bottom, int nEnd, CPoint p0, CPoint p1, int lines = 1, int thickness = 6)
    {
        CLocStem stem(&located, true);
        test::SetStemRect(stem, x, top, x + 3, bottom);
        TLocNote& note = stem.GetNote(stem.m_nNotes++);
        const int headRow = nEnd == 0 ? bottom - 6 : top - 2;
        note.Set(headRow, CRect(x - 10, headRow, x, headRow + 8));
        note.nLeftOfStem = 1;
        note.nFilled = 1;
        TLocBeamLine& piece = stem.EndSegment(nEnd);
        piece.m_nValid = 1;
        piece.m_start = p0;
        piece.m_end = p1;
        piece.m_nThickness = thickness;
        piece.m_nLineCount = lines;
        piece.m_dSlope = double(p1.y - p0.y) / double(p1.x - p0.x);
        piece.m_pPage = &located;
        located.GetStave(n)->AddStemSorted(stem);
    }
    // The stems DrawStemsHeadedAtTheFoot draws, on stave 0 under a two-line beam traced along row
    // 150 from column 200 to nBeamEnd, joined by the beam manager.
    template <std::size_t N> void JoinStemsHeadedAtTheFoot(const int (&xs)[N], int nBeamEnd)
    {
        for (const int x : xs)
            AddBeamedStem(0, x, 150, 230, 0, CPoint(200, 150), CPoint(nBeamEnd, 150), 2, 6);
        located.m_mgrBeam.Process();
    }
    test::EncodedPage encoded;
    CLocPage located;
    std::vector<TStaffTrace> traces;
};

// Stems at columns x .. x + 2, rows 150 .. 229, each with a 10 × 8 head left of its foot.
template <std::size_t N> void DrawStemsHeadedAtTheFoot(test::TestPage& page, const int (&xs)[N])
{
    for (const int x : xs) {
        page.FillRect(x, 150, x + 3, 230);
        page.FillRect(x - 10, 224, x, 232);
    }
}

TEST(BeamManager, PiecesWithinAToleranceJoinAndOneStemPiecesGo)
{
    struct Case
    {
        int gap; // columns between the two pieces
        bool inkInGap;
        int beams; // after Process
        int stems; // stems of the first beam
    } cases[] = {
        { 8, true, 1, 2 }, // staffHeight / 6 apart, the gap inked: one beam of both stems
        { 4, true, 1, 2 },
        { 30, false, 0, 0 }, // far apart and no ink between: two one-stem pieces, both dropped
    };
    for (const Case& c : cases) {
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 100, 12, 2);
        const int firstEnd = 224;
        const int secondStart = firstEnd + c.gap;
        const int secondStem = secondStart + 20;
        page.FillRect(200, 60, firstEnd + 1, 66);
        page.FillRect(secondStart, 60, secondStem + 3, 66);
        if (c.inkInGap)
            page.FillRect(firstEnd, 60, secondStart + 1, 66);
        page.FillRect(200, 60, 203, 130);
        page.FillRect(secondStem, 60, secondStem + 3, 130);
        BeamFixture f(page, { 100 });
        f.AddStem(0, 200, 200, firstEnd);
        f.AddStem(0, secondStem, secondStart, secondStem + 2);
        f.located.m_mgrBeam.Process();
        ASSERT_EQ(f.located.m_mgrBeam.GetBeamCount(), c.beams) << c.gap;
        if (c.beams == 0)
            continue;
        const TLocBeam& beam = f.located.m_mgrBeam.GetAt(0);
        EXPECT_EQ(beam.m_nStems, c.stems) << c.gap;
        EXPECT_EQ(beam.m_start.x, 200) << c.gap;
        EXPECT_EQ(beam.m_end.x, secondStem + 2) << c.gap;

        // Both stems reach the score with the one beam.
        BeamRecorder builder;
        f.located.TransferToScore(builder, 0);
        ASSERT_EQ(builder.beams.size(), 1u) << c.gap;
        ASSERT_EQ(builder.stems.size(), 2u) << c.gap;
        EXPECT_EQ(builder.stems[0].second, 1);
        EXPECT_EQ(builder.stems[1].second, 1);
    }
}

TEST(BeamManager, BeamedStemsRefitTheirLineCountsToTheEqualizedBeamThickness)
{
    // Stave 0 has measured its beams at 6 pixels; stave 1 guessed 9 from one sample and takes the
    // page's 6 before the stems of its beam are refitted.
    struct Case
    {
        int lines; // line count and per-line thickness of both stems' pieces
        int thickness;
        int wantLines;
        int wantThickness;
    } cases[] = {
        { 2, 9, 3, 6 }, // three 6-pixel beams read as two lines (two against stave 1's own 9)
        { 3, 4, 2, 6 }, // two beams read as three lines
        { 2, 6, 2, 6 }, // fits already
        { 1, 18, 1, 18 }, // one line is left as traced
    };
    for (const Case& c : cases) {
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 100, 12, 2);
        page.DrawStaff(50, 550, 250, 12, 2);
        const int band = c.lines * c.thickness;
        page.FillRect(200, 200, 283, 200 + band);
        page.FillRect(200, 200, 203, 280);
        page.FillRect(280, 200, 283, 280);
        BeamFixture f(page, { 100, 250 });
        f.located.GetStave(0)->Params().beamThickness.Add(6, 2);
        f.located.GetStave(1)->Params().SetBeamThickness(9);
        for (int x : { 200, 280 })
            f.AddBeamedStem(1, x, 200, 280, 0, CPoint(200, 200), CPoint(282, 200), c.lines, c.thickness);
        f.located.m_mgrBeam.Process();
        ASSERT_EQ(f.located.m_mgrBeam.GetBeamCount(), 1) << c.lines << " x " << c.thickness;
        ASSERT_EQ(f.located.m_mgrBeam.GetAt(0).m_nStems, 2) << c.lines << " x " << c.thickness;
        for (int k = 0; k < 2; ++k) {
            const TLocBeamLine& piece = f.located.GetStave(1)->GetStem(k).EndSegmentAt(0);
            EXPECT_EQ(piece.m_nLineCount, c.wantLines) << c.lines << " x " << c.thickness << ", stem " << k;
            EXPECT_EQ(piece.m_nThickness, c.wantThickness)
                << c.lines << " x " << c.thickness << ", stem " << k;
        }
    }
}

TEST(BeamManager, StackedBeamsAreCountedPastAHeadFoundInTheStack)
{
    // Three sixteenths under two 6-pixel beams 9 pixels apart. The head search can take the
    // beams between two stems for a head: such a "head" must not end the count at the first beam.
    const int xs[] = { 200, 260, 320 };
    for (const bool bHeadInStack : { false, true }) {
        SCOPED_TRACE(bHeadInStack ? "a head found in the stack" : "heads at the foot only");
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 100, 12, 2);
        page.FillRect(200, 150, 323, 156);
        page.FillRect(200, 159, 323, 165);
        DrawStemsHeadedAtTheFoot(page, xs);
        BeamFixture f(page, { 100 });
        f.JoinStemsHeadedAtTheFoot(xs, 322);
        ASSERT_EQ(f.located.m_mgrBeam.GetBeamCount(), 1);
        CLocStave& stave = *f.located.GetStave(0);
        if (bHeadInStack) {
            for (int k = 0; k < stave.GetStemCount(); ++k) {
                CLocStem& stem = stave.GetStem(k);
                if (stem.m_stem.left == xs[0])
                    continue;
                TLocNote& note = stem.GetNote(stem.m_nNotes++);
                note.Set(161, CRect(stem.m_stem.left - 27, 153, stem.m_stem.left, 169));
                note.nLeftOfStem = 1;
                note.nFilled = 1;
            }
        }
        f.located.m_mgrBeam.CountBeamsFromPage();
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const CLocStem& stem = stave.GetStem(k);
            const int x = stem.m_stem.left;
            const TStemEndBeams& end = const_cast<CLocStem&>(stem).EndBeams(0);
            EXPECT_EQ(end.nLeft, x == xs[0] ? 0 : 2) << "stem at " << x;
            EXPECT_EQ(end.nRight, x == xs[2] ? 0 : 2) << "stem at " << x;
        }
    }
}

TEST(BeamManager, StubsAtAGroupsEndStemAreCountedPastAHeadFoundInThem)
{
    // An eighth beamed to a thirty-second: one 6-pixel beam over both stems, two stubs 9 pixels
    // apart reaching left from the second stem only. The head search can take the innermost stub
    // for a head a staff space above the real one: chained to it, that "head" must not end the
    // count at the first stub.
    for (const bool bHeadInStub : { false, true }) {
        SCOPED_TRACE(bHeadInStub ? "a head found in the stubs" : "the head at the foot only");
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 100, 12, 2);
        page.FillRect(200, 150, 263, 156);
        page.FillRect(246, 159, 263, 165);
        page.FillRect(246, 168, 263, 174);
        for (const int x : { 200, 260 }) {
            page.FillRect(x, 150, x + 3, 192);
            page.FillRect(x - 10, 186, x, 194);
        }
        BeamFixture f(page, { 100 });
        f.AddBeamedStem(0, 200, 150, 192, 0, CPoint(200, 150), CPoint(262, 150), 1, 6);
        f.AddBeamedStem(0, 260, 150, 192, 0, CPoint(200, 150), CPoint(262, 150), 3, 6);
        f.located.m_mgrBeam.Process();
        ASSERT_EQ(f.located.m_mgrBeam.GetBeamCount(), 1);
        CLocStave& stave = *f.located.GetStave(0);
        ASSERT_EQ(stave.GetStemCount(), 2);
        CLocStem& first = stave.GetStem(stave.GetStem(0).m_stem.left == 200 ? 0 : 1);
        CLocStem& last = stave.GetStem(stave.GetStem(0).m_stem.left == 200 ? 1 : 0);
        ASSERT_EQ(last.m_stem.left, 260);
        if (bHeadInStub) {
            TLocNote& note = last.GetNote(last.m_nNotes++);
            note.Set(172, CRect(247, 166, 260, 178));
            note.nLeftOfStem = 1;
            note.nFilled = 1;
        }
        f.located.m_mgrBeam.CountBeamsFromPage();
        EXPECT_EQ(last.EndBeams(0).nLeft, 3);
        EXPECT_EQ(first.EndBeams(0).nRight, 1);
    }
}

TEST(BeamManager, APartialBeamReachingTheNextStemIsNotCountedAsItsOwn)
{
    // Three stems under one 6-pixel beam, a second beam 9 pixels further down drawn as partial
    // beams. Stood a head apart, the first stem's partial beam runs into the middle stem; the
    // last stem's stops well short of it: sixteenth, eighth, sixteenth. Where the wider gap holds
    // the second beam from stem to stem, the middle stem is a sixteenth beamed to the first.
    const struct
    {
        const char* name;
        int middle; // the middle stem's column; the others stand at 200 and 240
        int firstTo; // the second beam from the first stem's right edge to this column
        int lastFrom; // and from this column to the last stem
        int middleLeft;
        int middleRight;
    } cases[] = {
        { "the first stem's partial beam reaches the middle stem", 214, 214, 231, 1, 1 },
        { "the last stem's partial beam reaches the middle stem", 226, 212, 229, 1, 1 },
        { "a second beam from stem to stem over the wider gap", 226, 226, 233, 2, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int xs[] = { 200, c.middle, 240 };
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 100, 12, 2);
        page.FillRect(200, 150, 243, 156);
        page.FillRect(203, 159, c.firstTo, 165);
        page.FillRect(c.lastFrom, 159, 240, 165);
        DrawStemsHeadedAtTheFoot(page, xs);
        BeamFixture f(page, { 100 });
        f.JoinStemsHeadedAtTheFoot(xs, 242);
        ASSERT_EQ(f.located.m_mgrBeam.GetBeamCount(), 1);
        f.located.m_mgrBeam.CountBeamsFromPage();
        CLocStave& stave = *f.located.GetStave(0);
        ASSERT_EQ(stave.GetStemCount(), 3);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            CLocStem& stem = stave.GetStem(k);
            const int x = stem.m_stem.left;
            const TStemEndBeams& end = stem.EndBeams(0);
            if (x == xs[0]) {
                EXPECT_EQ(end.nRight, 2);
            } else if (x == xs[2]) {
                EXPECT_EQ(end.nLeft, 2);
            } else {
                EXPECT_EQ(end.nLeft, c.middleLeft);
                EXPECT_EQ(end.nRight, c.middleRight);
            }
        }
    }
}

TEST(BeamManager, BeamsStackedBeyondTheTracedBeamLineAreCounted)
{
    // Two groups of three sixteenths under two 6-pixel beams 9 pixels apart, below the staff. The first
    // group's stems met the outer beam; the second's met only the inner one, their stems running on to the
    // outer beam: its stems count both beams too, and end at the outer one. A mark against the
    // outer beam at one stem of the group, the stem running into it, is no third beam.
    const struct
    {
        const char* name;
        int secondLine; // the row the second group's beam line was traced at
        bool mark;
    } cases[] = {
        { "the inner beam traced", 179, false },
        { "the outer beam traced, a mark above the last stem", 170, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 100, 12, 2);
        for (const int x0 : { 200, 400 }) {
            page.FillRect(x0, 170, x0 + 123, 176);
            page.FillRect(x0, 179, x0 + 123, 185);
            for (int x = x0; x <= x0 + 120; x += 60) {
                page.FillRect(x, 170, x + 3, 250);
                page.FillRect(x - 10, 244, x, 252);
            }
        }
        if (c.mark) {
            page.FillRect(505, 161, 540, 167);
            page.FillRect(520, 161, 523, 170);
        }
        BeamFixture f(page, { 100 });
        for (int x = 200; x <= 320; x += 60)
            f.AddBeamedStem(0, x, 170, 250, 0, CPoint(200, 170), CPoint(322, 170), 2, 6);
        const int top = c.secondLine + 2;
        for (int x = 400; x <= 520; x += 60)
            f.AddBeamedStem(0, x, top, 250, 0, CPoint(400, c.secondLine), CPoint(522, c.secondLine), 1, 6);
        f.located.m_mgrBeam.Process();
        f.located.m_mgrBeam.CountBeamsFromPage();
        CLocStave& stave = *f.located.GetStave(0);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            CLocStem& stem = stave.GetStem(k);
            const int x = stem.m_stem.left;
            const TStemEndBeams& end = stem.EndBeams(0);
            const bool first = x == 200 || x == 400;
            const bool last = x == 320 || x == 520;
            EXPECT_EQ(end.nLeft, first ? 0 : 2) << "stem at " << x;
            EXPECT_EQ(end.nRight, last ? 0 : 2) << "stem at " << x;
            EXPECT_NEAR(stem.m_stem.top, 170, 1) << "stem at " << x;
        }
    }
}

TEST(BeamManager, TheMaskCoversEachBeamBandFromStemToStemAndNoMore)
{
    // Beams 6 pixels thick whose upper edge runs from row yLeft at column 200 to yRight at 280
    // (lower-end beams: their lower edge), over two or three stems; the stave's beams are 6 thick,
    // so the mask reaches 2 rows past the band.
    struct Case
    {
        const char* name;
        int yLeft;
        int yRight;
        int nEnd;
        bool middleStem;
    } cases[] = {
        { "flat", 60, 60, 0, false },
        { "falling", 60, 80, 0, false },
        { "rising", 80, 60, 0, false },
        { "three stems", 70, 70, 0, true },
        { "at the lower ends", 150, 170, 1, false },
    };
    for (const Case& c : cases) {
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 100, 12, 2);
        const double slope = (c.yRight - c.yLeft) / 80.0;
        const int bandTop = c.nEnd == 0 ? 0 : -6; // the band's top relative to the drawn edge
        const auto edgeAt = [&](int x) { return int(std::lround(c.yLeft + slope * (x - 200))); };
        page.HLine(200, 283, c.yLeft + bandTop, 6, slope);
        std::vector<int> stems { 200, 280 };
        if (c.middleStem)
            stems.push_back(240);
        for (int x : stems) {
            const int edge = edgeAt(x);
            if (c.nEnd == 0)
                page.FillRect(x, edge, x + 3, edge + 70);
            else
                page.FillRect(x, edge - 70, x + 3, edge);
        }
        BeamFixture f(page, { 100 });
        for (int x : stems) {
            const int edge = edgeAt(x);
            const int top = c.nEnd == 0 ? edge : edge - 70;
            const int bottom = c.nEnd == 0 ? edge + 70 : edge;
            f.AddBeamedStem(0, x, top, bottom, c.nEnd, CPoint(200, c.yLeft), CPoint(282, edgeAt(282)), 1,
                c.nEnd == 0 ? 6 : -6);
        }
        f.located.m_mgrBeam.Process();
        ASSERT_EQ(f.located.m_mgrBeam.GetBeamCount(), 1) << c.name;
        const std::vector<CRect> mask = f.located.CollectMaskRects();
        const auto covered = [&](int x, int y) {
            for (const CRect& r : mask)
                if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
                    return true;
            return false;
        };
        for (int x = 204; x < 280; ++x) {
            if (x >= 240 && x < 243 && c.middleStem)
                continue;
            const int top = edgeAt(x) + bandTop;
            for (int y = top; y < top + 6; ++y) {
                if (page.Ink(x, y)) {
                    ASSERT_TRUE(covered(x, y)) << c.name << ": beam ink at " << x << ", " << y;
                }
            }
            EXPECT_FALSE(covered(x, top - 5)) << c.name << ": above the band at " << x;
            EXPECT_FALSE(covered(x, top + 10)) << c.name << ": below the band at " << x;
        }
        // Left of the first stem and right of the last nothing is masked.
        EXPECT_FALSE(covered(199, edgeAt(199) + bandTop + 2)) << c.name;
        EXPECT_FALSE(covered(284, edgeAt(284) + bandTop + 2)) << c.name;
    }
}

TEST(BeamManager, BeamsOfHeadlessStemsAndBeamsOffTheScoreAreSkipped)
{
    test::TestPage page(600, 400);
    BeamFixture f(page, { 100, 250 });
    // Beam 0 on stave 1 (which the builder lacks), beam 1 on stave 0 with heads, beam 2 on
    // stave 0 whose stems lost their heads.
    f.AddStem(1, 100, 0, 0);
    f.AddStem(1, 140, 0, 0);
    f.AddStem(0, 200, 0, 0);
    f.AddStem(0, 240, 0, 0);
    f.AddStem(0, 300, 0, 0, true);
    f.AddStem(0, 340, 0, 0, true);
    f.located.GetStave(0)->GetStem(0).EndBeams(0).nRight = 1; // stem 340 has its beam end
    const auto beam = [&](int stave, int x0, int x1, int stemA, int stemB) {
        TLocBeam b(&f.located);
        b.m_nValid = 1;
        b.m_start = CPoint(x0, 60);
        b.m_end = CPoint(x1, 60);
        b.m_nThickness = 6;
        b.AddStem(stave, stemA, 0);
        b.AddStem(stave, stemB, 0);
        f.located.m_mgrBeam.Add(b);
    };
    // Stave 0 holds its stems right to left: 340 (0), 300 (1), 240 (2), 200 (3).
    beam(1, 100, 142, 1, 0);
    beam(0, 200, 242, 3, 2);
    beam(0, 300, 342, 1, 0);
    BeamRecorder builder;
    builder.nStaves = 1;
    f.located.m_mgrBeam.TransferToScore(builder, 0);
    ASSERT_EQ(builder.beams.size(), 1u);
    EXPECT_EQ(builder.beams[0].first, 0);
    EXPECT_EQ(builder.stems.size(), 2u);
    // The headless beam is gone and its stems lost their beam end; the skipped one stays.
    ASSERT_EQ(f.located.m_mgrBeam.GetBeamCount(), 2);
    EXPECT_EQ(f.located.GetStave(0)->GetStem(0).EndBeams(0).nRight, 0);

    CPoint p;
    EXPECT_EQ(f.located.m_mgrBeam.GetBeamStart(1, p), 0);
    EXPECT_EQ(p, CPoint(200, 60));
    EXPECT_EQ(f.located.m_mgrBeam.GetBeamEnd(1, p), 0);
    EXPECT_EQ(p, CPoint(242, 60));
    EXPECT_EQ(f.located.m_mgrBeam.GetBeamStart(2, p), -1);
    EXPECT_EQ(f.located.m_mgrBeam.GetBeamEnd(-1, p), -1);

    // A beam's stave parameters are those of its first entry's stave; stave 0's without entries.
    f.located.m_mgrBeam.Add(TLocBeam(&f.located));
    EXPECT_EQ(f.located.m_mgrBeam.GetBeamStaveParams(0), &f.located.GetStave(1)->Params());
    EXPECT_EQ(f.located.m_mgrBeam.GetBeamStaveParams(1), &f.located.GetStave(0)->Params());
    EXPECT_EQ(f.located.m_mgrBeam.GetBeamStaveParams(2), &f.located.GetStave(0)->Params());
    EXPECT_EQ(f.located.m_mgrBeam.GetBeamStaveParams(3), nullptr);
    EXPECT_EQ(f.located.m_mgrBeam.GetBeamStaveParams(-1), nullptr);
}

TEST(BeamManager, RemovedStemsLeaveTheirBeamsAndLaterEntriesMoveDown)
{
    test::TestPage page(600, 400);
    BeamFixture f(page, { 100 });
    for (int x : { 100, 140, 180, 220 })
        f.AddStem(0, x, 0, 0);
    TLocBeam one(&f.located);
    one.AddStem(0, 3, 0);
    TLocBeam two(&f.located);
    two.AddStem(0, 0, 1);
    two.AddStem(0, 2, 1);
    f.located.m_mgrBeam.Add(one);
    f.located.m_mgrBeam.Add(two);
    f.located.RemoveStem(0, 3);
    ASSERT_EQ(f.located.m_mgrBeam.GetBeamCount(), 1);
    f.located.RemoveStem(0, 1);
    const TLocBeam& left = f.located.m_mgrBeam.GetAt(0);
    ASSERT_EQ(left.m_nStems, 2);
    EXPECT_EQ(left.m_aStems[0].nStem, 0);
    EXPECT_EQ(left.m_aStems[1].nStem, 1);
    // An inserted stem moves them up again; at the index itself only a lower-end entry moves.
    f.located.m_mgrBeam.OnStemInserted(0, 1, true);
    EXPECT_EQ(left.m_aStems[1].nStem, 2);
}

TEST(BeamManager, AStemInsertedAfterAnotherTakesItsLowerEndBeamsAndMovesTheLaterOnes)
{
    test::TestPage page(600, 400);
    BeamFixture f(page, { 100 });
    for (int x : { 100, 140, 180 })
        f.AddStem(0, x, 0, 0);
    // Beam one holds stem 1 at its upper end, beam two at its lower end, beam three holds stem 2.
    TLocBeam one(&f.located);
    one.AddStem(0, 1, 0);
    TLocBeam two(&f.located);
    two.AddStem(0, 1, 1);
    TLocBeam three(&f.located);
    three.AddStem(0, 2, 0);
    for (const TLocBeam& beam : { one, two, three })
        f.located.m_mgrBeam.Add(beam);
    const CRect kept = f.located.GetStave(0)->GetStem(2).m_stem;

    CLocStem lower(&f.located, true);
    test::SetStemRect(lower, 141, 100, 144, 130);
    f.located.InsertStem(0, 1, lower);
    ASSERT_EQ(f.located.GetStave(0)->GetStemCount(), 4);
    EXPECT_EQ(f.located.GetStave(0)->GetStem(2).m_stem, lower.m_stem);
    EXPECT_EQ(f.located.GetStave(0)->GetStem(3).m_stem, kept);
    EXPECT_EQ(f.located.m_mgrBeam.GetAt(0).m_aStems[0].nStem, 1);
    EXPECT_EQ(f.located.m_mgrBeam.GetAt(1).m_aStems[0].nStem, 2);
    EXPECT_EQ(f.located.m_mgrBeam.GetAt(2).m_aStems[0].nStem, 3);

    // A stave not made yet is made; a bad index or a full stave tells the beams nothing.
    f.located.InsertStem(1, -1, lower);
    ASSERT_NE(f.located.GetStave(1), nullptr);
    EXPECT_EQ(f.located.GetStave(1)->GetStemCount(), 1);
    EXPECT_THROW(f.located.InsertStem(0, 7, lower), CLocExc_BadNumStem);
    EXPECT_THROW(f.located.InsertStem(64, 0, lower), CLocExc_BadNumStave);
    EXPECT_EQ(f.located.m_mgrBeam.GetAt(2).m_aStems[0].nStem, 3);
}

TEST(BeamManager, AStemMeetingItsBeamFromTheOtherSideHasTheStackTracedFurther)
{
    // Two beams 10 rows thick at rows 20 and 35 over columns 80 .. 300. The stem at 180 meets the
    // inner one from below; the others are entered at their lower ends.
    test::TestPage page(600, 400);
    page.FillRect(80, 20, 300, 30);
    page.FillRect(80, 35, 300, 45);
    page.FillRect(180, 35, 183, 130);
    std::vector<std::int16_t> storage[TLocStaveParams::kTraceBuffers];
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k) {
        storage[k].assign(TLocStaveParams::kTraceBufferLength, 0);
        buffers[k] = storage[k].data();
    }
    for (const int otherSide : { 1, 0 }) {
        BeamFixture f(page, { 100 });
        f.located.GetStave(0)->Params().traceBuffers = buffers;
        CLocStem stem(&f.located, true);
        test::SetStemRect(stem, 180, 35, 183, 130);
        ASSERT_EQ(stem.AttachBeam(35, 80, 300, 10, 0.0, 0), 1);
        f.located.GetStave(0)->AddStemSorted(stem);
        f.AddStem(0, 100, 0, 0);
        f.AddStem(0, 140, 0, 0);
        TLocBeam beam(&f.located);
        beam.AddStem(0, 0, 0); // the stem at 180 stands first: decreasing left edges
        beam.AddStem(0, 1, otherSide);
        beam.AddStem(0, 2, otherSide);
        f.located.m_mgrBeam.Add(beam);
        f.located.m_mgrBeam.ApplyMajoritySide();
        const TStemEndBeams& top = f.located.GetStave(0)->GetStem(0).EndBeams(0);
        EXPECT_EQ(top.nLeft, otherSide ? 2 : 1) << otherSide;
        EXPECT_EQ(top.nRight, otherSide ? 2 : 1) << otherSide;
    }
}

// A stem of the lower stave rises from the beam's minority side to its own beam (rows 165 .. 175).
// The upper stave's beam lies one gap beyond it (rows 150 .. 160), stacked like a second beam: past
// the middle of the gap between the staves (row 159) it is the other stave's. Mirrored, a falling
// stem of the upper stave meets its beam (rows 143 .. 153) from above with the lower stave's beam
// at rows 158 .. 168.
TEST(BeamManager, TheStackTracedPastAStemsEndStopsAtTheMiddleBetweenTheStaves)
{
    struct Case
    {
        int nEnd;
        std::vector<int> tops; // of the staves
        int stave; // the stem's
        int beams; // counted at the stem's end
    } cases[] = {
        { 0, { 20, 250 }, 1, 1 }, { 0, { 250 }, 0, 2 }, // no stave above: the band is the stem's second beam
        { 1, { 20, 250 }, 0, 1 }, { 1, { 20 }, 0, 2 }, // no stave below
    };
    std::vector<std::int16_t> storage[TLocStaveParams::kTraceBuffers];
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k) {
        storage[k].assign(TLocStaveParams::kTraceBufferLength, 0);
        buffers[k] = storage[k].data();
    }
    for (const Case& c : cases) {
        test::TestPage page(600, 400);
        const bool up = c.nEnd == 0;
        // The stem's own beam and the band one gap beyond its end.
        page.FillRect(80, up ? 165 : 143, 300, up ? 175 : 153);
        page.FillRect(80, up ? 150 : 158, 300, up ? 160 : 168);
        const CRect stemRect = up ? CRect(180, 165, 183, 290) : CRect(180, 40, 183, 153);
        page.FillRect(stemRect.left, stemRect.top, stemRect.right, stemRect.bottom);
        BeamFixture f(page, c.tops);
        f.located.GetStave(c.stave)->Params().traceBuffers = buffers;
        CLocStem stem(&f.located, true);
        test::SetStemRect(stem, stemRect.left, stemRect.top, stemRect.right, stemRect.bottom);
        ASSERT_EQ(stem.AttachBeam(up ? 165 : 143, 80, 300, 10, 0.0, c.nEnd), 1);
        f.located.GetStave(c.stave)->AddStemSorted(stem);
        f.AddStem(c.stave, 100, 0, 0);
        f.AddStem(c.stave, 140, 0, 0);
        TLocBeam beam(&f.located);
        beam.AddStem(c.stave, 0, c.nEnd);
        beam.AddStem(c.stave, 1, 1 - c.nEnd);
        beam.AddStem(c.stave, 2, 1 - c.nEnd);
        f.located.m_mgrBeam.Add(beam);
        f.located.m_mgrBeam.ApplyMajoritySide();
        const TStemEndBeams& e = f.located.GetStave(c.stave)->GetStem(0).EndBeams(c.nEnd);
        EXPECT_EQ(e.nLeft, c.beams) << c.nEnd << " " << c.tops.size();
        EXPECT_EQ(e.nRight, c.beams) << c.nEnd << " " << c.tops.size();
    }
}

TEST(BeamManager, StemPiecesInTheFreeEndBandJoinTheBeamedStem)
{
    // The beamed stem, columns 200 .. 202, ends at row 130; its band runs on to row 180. A
    // piece joins when it shares at least 40 % of the smaller of its area and the band's.
    struct Case
    {
        CRect piece;
        bool joins;
        int bottom; // of the beamed stem afterwards
    } cases[] = {
        { CRect(200, 140, 203, 180), true, 180 }, // inside the band
        { CRect(200, 170, 203, 195), true, 195 }, // 10 of its 25 rows in the band: it joins, the band grows
        { CRect(200, 170, 203, 196), false, 130 }, // 10 of 26 rows
        { CRect(201, 140, 204, 180), true, 180 }, // a column off, two of its three columns shared
        { CRect(202, 140, 205, 180), false, 130 }, // one column shared
        { CRect(204, 140, 207, 180), false, 130 }, // beside the band
    };
    for (const Case& c : cases) {
        test::TestPage page(600, 400);
        BeamFixture f(page, { 100 });
        f.AddStem(0, 200, 0, 0, true);
        f.AddStem(0, 400, 0, 0);
        CLocStem piece(&f.located, true);
        test::SetStemRect(piece, c.piece.left, c.piece.top, c.piece.right, c.piece.bottom);
        f.located.GetStave(0)->AddStemSorted(piece);
        CLocStave& stave = *f.located.GetStave(0);
        ASSERT_EQ(stave.GetStemCount(), 3);
        const auto indexAt = [&](int left, int top) {
            for (int k = 0; k < stave.GetStemCount(); ++k)
                if (stave.GetStem(k).m_stem.left == left && stave.GetStem(k).m_stem.top == top)
                    return k;
            return -1;
        };
        TLocBeam beam(&f.located);
        beam.m_nValid = 1;
        beam.m_start = CPoint(200, 60);
        beam.m_end = CPoint(402, 60);
        beam.m_nThickness = 6;
        beam.AddStem(0, indexAt(200, 60), 0);
        beam.AddStem(0, indexAt(400, 60), 0);
        f.located.m_mgrBeam.Add(beam);

        const bool joined
            = f.located.m_mgrBeam.MergeStemsInBand(0, indexAt(200, 60), CRect(200, 60, 203, 180));
        const std::string what = std::to_string(c.piece.left) + "," + std::to_string(c.piece.bottom);
        EXPECT_EQ(joined, c.joins) << what;
        EXPECT_EQ(stave.GetStemCount(), c.joins ? 2 : 3) << what;
        const int k = indexAt(200, 60);
        ASSERT_GE(k, 0) << what;
        EXPECT_EQ(stave.GetStem(k).m_stem.bottom, c.bottom) << what;
        EXPECT_EQ(stave.GetStem(k).m_stem.left, 200) << what;
        EXPECT_EQ(stave.GetStem(k).m_stem.right, 203) << what;
        // The beam's entries still name the stems they named, wherever the removal moved them.
        const TLocBeam& after = f.located.m_mgrBeam.GetAt(0);
        ASSERT_EQ(after.m_nStems, 2) << what;
        EXPECT_EQ(after.GetStemRecord(0)->m_stem.left, 200) << what;
        EXPECT_EQ(after.GetStemRecord(1)->m_stem.left, 400) << what;
    }
}

TEST(BeamManager, BeamBoxAndBeamBandQueries)
{
    test::TestPage page(600, 400);
    BeamFixture f(page, { 100 });
    f.AddStem(0, 200, 0, 0);
    f.AddStem(0, 300, 0, 0);
    TLocBeam beam(&f.located);
    beam.m_nValid = 1;
    beam.m_start = CPoint(200, 60); // box 200 .. 300, rows 60 .. 76
    beam.m_end = CPoint(300, 70);
    beam.m_dSlope = 0.1;
    beam.m_nThickness = 6;
    beam.AddStem(0, 0, 0);
    beam.AddStem(0, 1, 0);
    f.located.m_mgrBeam.Add(beam);
    struct Case
    {
        CRect rect;
        int minimum;
        bool inBox;
        bool onBeam;
    } cases[] = {
        { CRect(250, 64, 255, 70), 0, true, true }, // on the band at its middle (rows 65 .. 70)
        { CRect(250, 72, 255, 76), 0, true, false }, // in the box below the band
        { CRect(190, 50, 200, 60), 0, true, false }, // meets the box's corner only
        { CRect(190, 50, 199, 60), 0, false, false },
        { CRect(250, 64, 255, 70), 101, true, true }, // the beam is 101 long
        { CRect(250, 64, 255, 70), 102, false, false },
    };
    for (const Case& c : cases) {
        CRect box = c.rect;
        const std::string what = std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + " min "
            + std::to_string(c.minimum);
        EXPECT_EQ(f.located.IsInBeamBox(box, c.minimum), c.inBox) << what;
        if (c.inBox) {
            EXPECT_EQ(box, CRect(200, 60, 300, 76)) << what;
        }
        EXPECT_EQ(f.located.IsOnBeam(c.rect, c.minimum), c.onBeam) << what;
    }
}

} // namespace
} // namespace qm
