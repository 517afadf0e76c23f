// The beam manager: beam pieces at the stems' ends joined into beams, one-stem pieces dropped,
// beams of headless stems dropped at transfer, a beam on a staff the builder lacks skipped alone,
// and the stem entries kept in step when stems go.
#include "recognition/locate/locmgrbeam.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"

#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <memory>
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
    test::EncodedPage encoded;
    CLocPage located;
    std::vector<TStaffTrace> traces;
};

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

} // namespace
} // namespace qm
