// Dynamics and pedal marks: the recognisers' gates, the letter tests, the mark recogniser's
// choice and bookkeeping, and the transfer into dynamics kinds.
#include "recognition/locate/markrecognizer.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm {
namespace {

constexpr int kMarkSpacing = 20;

// A page with one staff (top line at row 100, spacing 20) and the marks drawn below it.
struct MarkPage
{
    explicit MarkPage(const test::TestPage& page)
        : encoded(page)
        , located(encoded.rle.get(), nullptr, nullptr)
        , profile(std::size_t(page.Width()) + 16, 0)
    {
        table = std::make_unique<TStaffParamTable>();
        table->nStaves = 1;
        table->aStaff[0] = test::MakeStaffTrace(100, kMarkSpacing, 0, page.Width() - 1);
        marks = std::make_unique<CMarkRecognizer>(encoded.rle.get(), table.get(), profile.data(), &located);
    }
    test::EncodedPage encoded;
    CLocPage located;
    std::vector<std::int16_t> profile;
    std::unique_ptr<TStaffParamTable> table;
    std::unique_ptr<CMarkRecognizer> marks;
};

// The ink box of a page region.
CRect InkBox(const test::TestPage& page, const CRect& area)
{
    CRect box(area.right, area.bottom, area.left, area.top);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (page.Ink(x, y)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

// The kinds that hold an item.
std::vector<int> KindsFound(const CLocPage& located)
{
    std::vector<int> kinds;
    for (int k = LOCMGR_DYN_PPPP; k <= LOCMGR_DYN_SFZ; ++k)
        if (located.Dynamic(k).GetCount())
            kinds.push_back(k);
    return kinds;
}

TEST(MarkRecognizerTest, DrawnDynamicsAreFoundAsTheirKind)
{
    const struct
    {
        const char* word;
        int kind;
    } cases[] = { { "p", LOCMGR_DYN_P }, { "f", LOCMGR_DYN_F }, { "pp", LOCMGR_DYN_PP },
        { "mp", LOCMGR_DYN_MP }, { "fp", LOCMGR_DYN_FP }, { "sf", LOCMGR_DYN_SF } };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        test::DrawWord(page, c.word, 200, 250, 56);
        const CRect box = InkBox(page, CRect(0, 0, 600, 400));
        MarkPage f(page);
        // A loose candidate box is fitted to the glyph.
        const CRect loose(box.left - 3, box.top + 4, box.right - 5, box.bottom);
        EXPECT_TRUE(f.marks->RecognizeCandidate(loose, 0)) << c.word;
        EXPECT_EQ(KindsFound(f.located), std::vector<int> { c.kind }) << c.word;
        EXPECT_EQ(f.located.Dynamic(c.kind).GetAt(0).rect, box) << c.word;
        // The region is taken: another candidate over it finds nothing more.
        EXPECT_FALSE(f.marks->RecognizeCandidate(CRect(box.left + 2, box.top + 2, box.right, box.bottom), 0));
        EXPECT_EQ(f.located.Dynamic(c.kind).GetCount(), 1) << c.word;
        // The recognisers answer the same box the same way twice (the work array is scratch).
        f.marks->ComputeFeatures(box);
        const int first = f.located.Dynamic(c.kind).Recognize(box, 0, f.marks.get());
        EXPECT_GE(first, 0) << c.word;
        EXPECT_EQ(f.located.Dynamic(c.kind).Recognize(box, 0, f.marks.get()), first) << c.word;
    }
}

// A lone p whose left neighbour makes an mp with it is recorded as the mp over the widened box.
TEST(MarkRecognizerTest, ALonePWidensToTheMpItEnds)
{
    test::TestPage page(600, 400);
    test::DrawWord(page, "m", 200, 250, 56);
    const CRect m = InkBox(page, CRect(0, 0, 600, 400));
    test::DrawWord(page, "p", m.right + 2, 250, 56);
    const CRect word = InkBox(page, CRect(0, 0, 600, 400));
    const CRect p = InkBox(page, CRect(m.right + 1, 0, 600, 400));
    MarkPage f(page);
    EXPECT_TRUE(f.marks->RecognizeCandidate(CRect(p.left - 1, p.top - 1, p.right + 1, p.bottom + 1), 0));
    EXPECT_EQ(KindsFound(f.located), std::vector<int> { LOCMGR_DYN_MP });
    EXPECT_EQ(f.located.Dynamic(LOCMGR_DYN_MP).GetAt(0).rect, word);
}

// A candidate that only touches a mark already found, even along an edge, is not examined.
TEST(MarkRecognizerTest, ACandidateTouchingAFoundMarkIsSkipped)
{
    test::TestPage page(600, 400);
    test::DrawWord(page, "p", 200, 250, 56);
    const CRect first = InkBox(page, CRect(0, 0, 600, 400));
    test::DrawWord(page, "p", first.right + 60, 250, 56);
    const CRect second = InkBox(page, CRect(first.right + 1, 0, 600, 400));
    MarkPage f(page);
    ASSERT_TRUE(
        f.marks->RecognizeCandidate(CRect(first.left - 1, first.top - 1, first.right + 1, first.bottom), 0));
    const CRect touching(first.right, second.top, second.right + 1, second.bottom + 1);
    EXPECT_FALSE(f.marks->RecognizeCandidate(touching, 0));
    EXPECT_EQ(f.located.Dynamic(LOCMGR_DYN_P).GetCount(), 1);
    EXPECT_TRUE(f.marks->RecognizeCandidate(
        CRect(first.right + 1, second.top, second.right + 1, second.bottom + 1), 0));
    EXPECT_EQ(f.located.Dynamic(LOCMGR_DYN_P).GetCount(), 2);
}

// Two staves: a sign on a glyph too small for the wide staff's spacing fails there, and a
// candidate inside that tried box is examined again only for the other staff.
TEST(MarkRecognizerTest, TriedBoxesCountPerStaff)
{
    test::TestPage page(600, 600);
    test::DrawWord(page, "p", 200, 300, 56);
    const CRect box = InkBox(page, CRect(0, 0, 600, 600));
    test::EncodedPage encoded(page);
    CLocPage located(encoded.rle.get(), nullptr, nullptr);
    TStaffParamTable table {};
    table.nStaves = 2;
    table.aStaff[0] = test::MakeStaffTrace(20, 2 * kMarkSpacing, 0, 599);
    table.aStaff[1] = test::MakeStaffTrace(400, kMarkSpacing, 0, 599);
    std::vector<std::int16_t> profile(616, 0);
    CMarkRecognizer marks(encoded.rle.get(), &table, profile.data(), &located);
    const CRect loose(box.left - 2, box.top - 2, box.right + 2, box.bottom + 2);
    EXPECT_FALSE(marks.RecognizeCandidate(loose, 0));
    ASSERT_EQ(marks.GetTried().GetCount(), 1);
    EXPECT_EQ(marks.GetTried().GetAt(0).rect, box);
    EXPECT_FALSE(marks.RecognizeCandidate(box, 0));
    EXPECT_TRUE(marks.RecognizeCandidate(box, 1));
    EXPECT_EQ(KindsFound(located), std::vector<int> { LOCMGR_DYN_P });
}

TEST(MarkRecognizerTest, TriedBoxesAndOutOfRangeCandidates)
{
    test::TestPage page(600, 400);
    page.FillRect(200, 230, 204, 250); // a short stroke, no mark
    MarkPage f(page);
    const CRect box(199, 229, 206, 251);
    EXPECT_FALSE(f.marks->RecognizeCandidate(box, 0));
    EXPECT_EQ(f.marks->GetTried().GetCount(), 1);
    // Inside a tried box on the same staff: not examined again.
    EXPECT_FALSE(f.marks->RecognizeCandidate(CRect(200, 230, 204, 250), 0));
    EXPECT_EQ(f.marks->GetTried().GetCount(), 1);
    // Far below the last staff the fit fails at once.
    CRect far(200, 380, 210, 390);
    EXPECT_FALSE(f.marks->FitBox(far, 0));
    EXPECT_TRUE(KindsFound(f.located).empty());
}

TEST(MarkRecognizerTest, FittingABoxToTheInkOfAMark)
{
    // The staff's lines run from row 100 to row 180 (spacing 20): a box may not outgrow 80 pixels
    // either way and must be a space tall.
    const CRect none;
    const struct
    {
        const char* name;
        std::vector<CRect> ink;
        CRect start;
        CRect fitted; // empty when the fit fails
    } cases[] = {
        { "a blob below the staff", { CRect(200, 220, 230, 250) }, CRect(195, 225, 210, 240),
            CRect(200, 220, 230, 250) },
        { "a thin stroke on top is a passing stem", { CRect(200, 220, 230, 250), CRect(210, 195, 213, 220) },
            CRect(195, 225, 210, 240), CRect(200, 220, 230, 250) },
        { "a wider stroke on top is part of the mark",
            { CRect(200, 220, 230, 250), CRect(210, 195, 216, 220) }, CRect(195, 225, 210, 240),
            CRect(200, 195, 230, 250) },
        { "wider than four spaces", { CRect(100, 220, 190, 250) }, CRect(140, 225, 150, 240), none },
        { "less than a space tall", { CRect(200, 220, 230, 235) }, CRect(195, 222, 210, 232), none },
        { "across the staff's bottom line", { CRect(200, 170, 230, 200) }, CRect(195, 175, 210, 195), none },
        { "no ink at all", {}, CRect(300, 220, 320, 240), none },
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        for (const CRect& r : c.ink)
            page.FillRect(r.left, r.top, r.right, r.bottom);
        MarkPage f(page);
        CRect box = c.start;
        const bool fitted = f.marks->FitBox(box, 0);
        EXPECT_EQ(fitted, !c.fitted.IsRectEmpty()) << c.name;
        if (fitted) {
            EXPECT_EQ(box, c.fitted) << c.name;
        }
    }
}

// A slanted bar, a box that passes every image test of the f, w x h at (100, 220).
test::TestPage SlantedBar(int w, int h)
{
    test::TestPage page(600, 400);
    for (int y = 0; y < h; ++y) {
        const int x = (w - 12) * (h - 1 - y) / std::max(h - 1, 1);
        page.FillRect(100 + x, 220 + y, 100 + x + 12, 221 + y);
    }
    return page;
}

TEST(DynamicSymbolsTest, FGatesAtTheirLimits)
{
    const struct
    {
        int h;
        int dx;
        int dy;
        bool accepted;
    } cases[] = {
        { 2 * kMarkSpacing, 30, 40, true }, // distance exactly 50.0
        { 2 * kMarkSpacing, 0, 0, true },
        { 2 * kMarkSpacing, 31, 40, false },
        { 2 * kMarkSpacing - 1, 0, 0, false },
        { 4 * kMarkSpacing, 0, 0, true },
        { 4 * kMarkSpacing + 1, 0, 0, false },
    };
    for (const auto& c : cases) {
        const test::TestPage page = SlantedBar(30, c.h);
        MarkPage f(page);
        CSymbol& mark = f.located.Dynamic(LOCMGR_DYN_F);
        const int* ref = mark.GetReference();
        const int features[6] = { ref[0] + c.dx, ref[1] + c.dy, ref[2], ref[3], ref[4], ref[5] };
        f.marks->SetFeatures(features, 600);
        const int answer = mark.Recognize(CRect(100, 220, 130, 220 + c.h), 0, f.marks.get());
        EXPECT_EQ(answer >= 0, c.accepted) << c.h << " " << c.dx;
        if (c.accepted) {
            EXPECT_EQ(answer, c.dx ? 50 : 0);
        }
    }
}

// The ff answers the nearer of its two references within 25, on a box of at least 2 x 2.1
// spaces, no wider than 1.5 times its height, at least a fifth of it ink; the sfz, on a box of at
// least 2.8 spaces each way, its reference within 20.
TEST(DynamicSymbolsTest, FfAndSfzGatesAtTheirLimits)
{
    const int ffReference[6] = { 265, 156, 11, 12, 0, 4 };
    const int ffOther[6] = { 250, 164, 11, 10, 0, 0 };
    const struct
    {
        const char* name;
        int kind;
        int w;
        int h;
        const int* features;
        int dx;
        int dy;
        int black;
        int answer; // -1 rejected
    } cases[] = {
        { "ff at its reference", LOCMGR_DYN_FF, 40, 42, ffReference, 0, 0, 336, 0 },
        { "ff at the other reference, 25 away", LOCMGR_DYN_FF, 40, 42, ffOther, 15, 20, 336, 25 },
        { "ff beyond 25", LOCMGR_DYN_FF, 40, 42, ffOther, 16, 20, 336, -1 },
        { "ff under a fifth ink", LOCMGR_DYN_FF, 40, 42, ffReference, 0, 0, 335, -1 },
        { "ff too low", LOCMGR_DYN_FF, 40, 41, ffReference, 0, 0, 336, -1 },
        { "ff too narrow", LOCMGR_DYN_FF, 39, 42, ffReference, 0, 0, 336, -1 },
        { "ff 1.5 times as wide as high", LOCMGR_DYN_FF, 63, 42, ffReference, 0, 0, 600, 0 },
        { "ff wider", LOCMGR_DYN_FF, 64, 42, ffReference, 0, 0, 600, -1 },
        { "sfz 20 away", LOCMGR_DYN_SFZ, 56, 56, nullptr, 12, 16, 600, 20 },
        { "sfz beyond 20", LOCMGR_DYN_SFZ, 56, 56, nullptr, 12, 17, 600, -1 },
        { "sfz too small", LOCMGR_DYN_SFZ, 55, 55, nullptr, 0, 0, 600, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TestPage page = SlantedBar(c.w, c.h);
        MarkPage f(page);
        CSymbol& mark = f.located.Dynamic(c.kind);
        const int* ref = c.features ? c.features : mark.GetReference();
        const int features[6] = { ref[0] + c.dx, ref[1] + c.dy, ref[2], ref[3], ref[4], ref[5] };
        f.marks->SetFeatures(features, c.black);
        EXPECT_EQ(mark.Recognize(CRect(100, 220, 100 + c.w, 220 + c.h), 0, f.marks.get()), c.answer);
    }
}

// IsLetterP cuts its box at the first empty column, so ink beyond a gap does not count.
TEST(DynamicSymbolsTest, IsLetterPCutsAtAnEmptyColumn)
{
    const struct
    {
        const char* name;
        int gap; // columns between the p and a bar beside it; -1 for none
        int rows; // the bar's height in rows from the p's top
        bool passes;
    } cases[] = {
        { "p alone", -1, 0, true },
        // A bar shorter than the stem but a peak of its own: beyond an empty column it is cut off,
        // joined to the p it is a third peak.
        { "a bar apart", 4, 20, true },
        { "a bar one column apart", 1, 20, true },
        { "a bar touching", 0, 20, false },
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        test::DrawWord(page, "p", 200, 250, 56);
        const CRect p = InkBox(page, CRect(0, 0, 600, 400));
        if (c.gap >= 0)
            page.FillRect(
                p.right + c.gap, p.top, p.right + c.gap + 8, std::min<int>(p.top + c.rows, p.bottom));
        const CRect box = InkBox(page, CRect(0, 0, 600, 400));
        MarkPage f(page);
        EXPECT_EQ(f.located.Dynamic(LOCMGR_DYN_P).IsLetterP(box, kMarkSpacing), c.passes) << c.name;
    }
}

TEST(DynamicSymbolsTest, UnrecognisedKindsAndTransferKinds)
{
    const test::TestPage page = SlantedBar(30, 40);
    MarkPage f(page);
    for (int k : { LOCMGR_DYN_PPPP, LOCMGR_DYN_PPP, LOCMGR_DYN_FFF, LOCMGR_DYN_FFFF }) {
        const int zero[6] = {};
        f.marks->SetFeatures(zero, 600);
        EXPECT_EQ(f.located.Dynamic(k).Recognize(CRect(100, 220, 130, 260), 0, f.marks.get()), -1);
        EXPECT_EQ(f.located.Dynamic(k).GetCount(), 0);
    }
    const int table[][2] = { { 16508, 3 }, { 16509, 4 }, { 16510, 5 }, { 16511, 6 }, { 16512, 7 },
        { 16513, 8 }, { 16514, 9 }, { 16515, 10 }, { 16516, 11 }, { 16517, 12 }, { 16554, 13 }, { 16555, 14 },
        { 16558, 15 }, { 0, 5 } };
    for (const auto& row : table)
        EXPECT_EQ(CDynamicSymbol::DynamicKindOf(row[0]), row[1]) << row[0];
}

TEST(PedalSymbolsTest, PedalMarksNeedTheOptionAndTheStaff)
{
    // A bar the size of a Ped. sign (3 x 2 spaces) above the first staff, with perfect features.
    test::TestPage page(600, 400);
    page.FillRect(100, 40, 160, 80);
    MarkPage f(page);
    const CRect box(100, 40, 160, 80);
    f.marks->SetFeatures(f.located.m_mgrPedalPed.GetReference(), 2400);
    EXPECT_EQ(f.located.m_mgrPedalPed.Recognize(box, 0, f.marks.get()), -1);
    // With the option off no candidate becomes a pedal mark.
    EXPECT_FALSE(f.marks->RecognizeCandidate(box, 0));
    EXPECT_EQ(f.located.m_mgrPedalPed.GetCount() + f.located.m_mgrPedalStar.GetCount(), 0);
}

// Pedal nets that answer one code for every square and keep the squares asked.
class PedalAnswer : public prodigy::Prodigy
{
public:
    explicit PedalAnswer(int code)
        : m_code(code)
    {
    }
    prodigy::SymbolData ClassifyPedal(const prodigy::TRect& rect) override
    {
        squares.push_back(rect);
        prodigy::SymbolData answer;
        answer.code = m_code;
        return answer;
    }
    std::vector<prodigy::TRect> squares;

private:
    int m_code;
};

// A Ped. that wins the shape tests is kept only when the pedal net reads it as a Ped. too; the
// net is asked about the square around the fitted box with an eighth of its side on each side.
TEST(PedalSymbolsTest, APedNeedsThePedalNetsAgreement)
{
    IPropertiesOwner owner;
    owner.CreateHiddenProperties(false);
    owner.AddBool(CMarkRecognizer::kPedalMarksSetting, false, true);
    SetSettingsApp(&owner);
    test::TestPage page(600, 400);
    test::DrawMusicGlyph(page, 0x4B, 200, 280, kMarkSpacing);
    const CRect box = InkBox(page, CRect(0, 200, 600, 400));
    const int side = std::max(box.Width(), box.Height());
    const struct
    {
        int code;
        bool kept;
    } cases[] = { { prodigy::kCodePedal, true }, { prodigy::kCodePedalRelease, false }, { 171, false } };
    for (const auto& c : cases) {
        MarkPage f(page);
        PedalAnswer nets(c.code);
        f.located.SetNets(&nets);
        EXPECT_EQ(
            f.marks->RecognizeCandidate(CRect(box.left - 3, box.top - 2, box.right + 2, box.bottom + 3), 0),
            c.kept)
            << c.code;
        EXPECT_EQ(f.located.m_mgrPedalPed.GetCount(), c.kept ? 1 : 0) << c.code;
        EXPECT_EQ(f.located.m_mgrPedalStar.GetCount(), 0) << c.code;
        EXPECT_TRUE(KindsFound(f.located).empty()) << c.code;
        ASSERT_EQ(nets.squares.size(), 1u) << c.code;
        EXPECT_EQ(nets.squares[0].x, box.left + (box.Width() - side) / 2 - side / 8);
        EXPECT_EQ(nets.squares[0].y, box.top + (box.Height() - side) / 2 - side / 8);
        EXPECT_EQ(nets.squares[0].width, side + 2 * (side / 8));
        EXPECT_EQ(nets.squares[0].height, side + 2 * (side / 8));
        f.located.SetNets(nullptr);
    }
    SetSettingsApp(nullptr);
}

// With the pedal-mark option off, a Ped. the shape tests and the pedal net would both accept
// is never found, and the net is never asked.
TEST(PedalSymbolsTest, APedIsNeverFoundWithTheOptionOff)
{
    IPropertiesOwner owner;
    owner.CreateHiddenProperties(false);
    owner.AddBool(CMarkRecognizer::kPedalMarksSetting, false, false);
    SetSettingsApp(&owner);
    test::TestPage page(600, 400);
    test::DrawMusicGlyph(page, 0x4B, 200, 280, kMarkSpacing);
    const CRect box = InkBox(page, CRect(0, 200, 600, 400));
    MarkPage f(page);
    PedalAnswer nets(prodigy::kCodePedal);
    f.located.SetNets(&nets);
    EXPECT_FALSE(
        f.marks->RecognizeCandidate(CRect(box.left - 3, box.top - 2, box.right + 2, box.bottom + 3), 0));
    EXPECT_EQ(f.located.m_mgrPedalPed.GetCount() + f.located.m_mgrPedalStar.GetCount(), 0);
    EXPECT_TRUE(nets.squares.empty());
    f.located.SetNets(nullptr);
    SetSettingsApp(nullptr);
}

// A star whose widest row spans the box is one only when that bar lies at the box's middle.
TEST(PedalSymbolsTest, AStarsFullWidthBarLiesAtItsMiddle)
{
    const struct
    {
        int barRow; // the first of the bar's five rows in a 30 x 30 box
        bool accepted;
    } cases[] = { { 13, true }, { 11, true }, { 12, true }, { 16, false }, { 0, false }, { 25, false } };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        page.FillRect(112, 220, 118, 250); // the post
        page.FillRect(100, 220 + c.barRow, 130, 225 + c.barRow);
        MarkPage f(page);
        CSymbol& star = f.located.m_mgrPedalStar;
        f.marks->SetFeatures(star.GetReference(), 450);
        EXPECT_EQ(star.Recognize(CRect(100, 220, 130, 250), 0, f.marks.get()) >= 0, c.accepted) << c.barRow;
    }
}

TEST(LocMgrItemsTest, AddIfFreeAndTouching)
{
    test::TestPage page(100, 100);
    MarkPage f(page);
    CSymbol& mgr = f.located.Dynamic(LOCMGR_DYN_P);
    mgr.AddIfFree(0, CRect(0, 0, 100, 10));
    // Covered 70.0 %: not added; 69.9 % (1000 of 1430): added.
    mgr.AddIfFree(0, CRect(30, 0, 130, 10));
    EXPECT_EQ(mgr.GetCount(), 1);
    mgr.AddIfFree(0, CRect(-43, 0, 100, 10));
    EXPECT_EQ(mgr.GetCount(), 2);
    CRect touching(100, 10, 120, 30); // meets the first item's corner
    EXPECT_EQ(mgr.FindTouchingIndex(touching), 0);
    EXPECT_EQ(touching, CRect(0, 0, 100, 10));
    CRect apart(150, 40, 160, 50);
    EXPECT_FALSE(mgr.FindTouching(apart));
    EXPECT_EQ(apart, CRect(150, 40, 160, 50));
}

} // namespace
} // namespace qm
