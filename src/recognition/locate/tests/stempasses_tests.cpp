// The stem consistency passes: which stems are shared between neighbouring staves (the middle of
// the gap upwards, 30 % of it downwards with its rounding), which copy of a shared stem goes, and
// stems without heads becoming barline candidates or going.
#include "recognition/locate/locpage.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

// Two staves of spacing 12 (height 48) at rows 100 and 203: the gap runs from row 148 to 203,
// its middle at 175, 30 % of it (rounded up from 16.5) 17 rows below 148.
struct StemPassFixture
{
    StemPassFixture()
        : page(600, 400)
        , encoded(page)
        , located(encoded.rle.get(), nullptr, nullptr)
    {
        traces.push_back(test::MakeStaffTrace(100, 12, 50, 550));
        traces.push_back(test::MakeStaffTrace(203, 12, 50, 550));
        for (std::size_t i = 0; i < traces.size(); ++i)
            located.GetOrCreateStave(int(i))->Params().Setup(&traces[i], &encoded.info, 12, 13, 3);
    }
    // A stem of stave n over rows top .. bottom at column x, with heads centred on the given rows.
    void AddStem(int n, int x, int top, int bottom, const std::vector<int>& headRows = {})
    {
        CLocStem stem(&located, true);
        test::SetStemRect(stem, x, top, x + 2, bottom);
        for (int row : headRows) {
            TLocNote& note = stem.GetNote(stem.m_nNotes++);
            note.Set(130, CRect(x - 12, row - 4, x, row + 4));
        }
        located.GetStave(n)->AddStemSorted(stem);
    }
    int Stems(int n) const { return located.GetStave(n)->GetStemCount(); }
    test::TestPage page;
    test::EncodedPage encoded;
    CLocPage located;
    std::vector<TStaffTrace> traces;
};

TEST(StemPasses, StemsReachingIntoTheGapAreShared)
{
    struct Case
    {
        int stave;
        int top, bottom;
        bool shared;
    } cases[] = {
        { 1, 175, 220, true }, // top above the gap's middle (175.5 rounded to 176)
        { 1, 176, 220, false },
        { 1, 170, 260, true }, // long, but its top within half a staff of the stave above
        { 1, 173, 260, false }, { 0, 130, 166, true }, // bottom past 148 + (55 × 3 + 5) / 10 = 165
        { 0, 130, 165, false }, { 0, 120, 170, false }, // reaching above the stave too: a stem of this stave
    };
    for (const Case& c : cases) {
        StemPassFixture f;
        f.AddStem(c.stave, 300, c.top, c.bottom, { c.stave == 0 ? c.top + 5 : c.bottom - 5 });
        f.located.ShareCrossStaffStems();
        const int other = 1 - c.stave;
        EXPECT_EQ(f.Stems(other), c.shared ? 1 : 0) << c.top << " " << c.bottom;
        EXPECT_EQ(f.located.GetStave(c.stave)->GetStem(0).m_nShared, c.shared ? 1 : 0) << c.top;
        if (c.shared) {
            EXPECT_EQ(f.located.GetStave(other)->GetStem(0).m_stem, CRect(300, c.top, 302, c.bottom));
        }
    }
}

TEST(StemPasses, TheCopyFartherFromTheHeadsGoes)
{
    struct Case
    {
        int stave; // the stave the stem was found on
        int top, bottom;
        std::vector<int> heads;
        int keeps; // the stave left with the stem
    } cases[] = {
        { 0, 130, 170, { 152, 160 }, 0 }, // heads in the upper quarter of the gap
        { 1, 170, 250, { 185, 193 }, 1 }, // heads below the gap's middle
    };
    for (const Case& c : cases) {
        StemPassFixture f;
        f.AddStem(c.stave, 300, c.top, c.bottom, c.heads);
        f.AddStem(0, 400, 100, 150, { 140 }); // not shared: stays
        f.located.ShareCrossStaffStems();
        ASSERT_EQ(f.Stems(1 - c.stave), c.stave == 0 ? 1 : 2) << c.top;
        const int i = 1;
        const int k = 0;
        EXPECT_EQ(f.located.ChooseStaveForSharedStem(0, i, 1, k), 1 - c.keeps) << c.top;
        EXPECT_EQ(f.located.ChooseStaveForSharedStem(0, 0, 1, k), -1) << c.top; // not shared
        f.located.ChooseSharedStems();
        EXPECT_EQ(f.Stems(c.keeps), c.keeps == 0 ? 2 : 1) << c.top;
        EXPECT_EQ(f.Stems(1 - c.keeps), c.keeps == 0 ? 0 : 1) << c.top;
    }
    StemPassFixture f;
    EXPECT_THROW(f.located.ChooseStaveForSharedStem(0, 0, 64, 0), CLocExc_BadNumStave);
}

TEST(StemPasses, HeadlessStemsGoAndThoseTouchingNoHeadBecomeBarlineCandidates)
{
    StemPassFixture f;
    f.AddStem(0, 200, 100, 150, { 140 });
    f.AddStem(0, 190, 120, 150); // touches the head left of the stem at 200
    f.AddStem(0, 400, 100, 148); // touches nothing
    f.AddStem(1, 300, 203, 251); // touches nothing
    f.located.RemoveEmptyStems();
    EXPECT_EQ(f.Stems(0), 1);
    EXPECT_EQ(f.Stems(1), 0);
    const std::vector<TRectXYWH>& segments = f.located.m_mgrBarline.GetSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].x, 400);
    EXPECT_EQ(segments[0].height, 48);
    EXPECT_EQ(segments[1].x, 300);

    const int limits[] = { 250, 0 };
    f.AddStem(0, 240, 100, 150, { 140 });
    f.AddStem(1, 300, 203, 251, { 240 });
    f.located.RemoveStemsBeforeStart(limits, 2);
    EXPECT_EQ(f.Stems(0), 0);
    EXPECT_EQ(f.Stems(1), 1);
}

} // namespace
} // namespace qm
