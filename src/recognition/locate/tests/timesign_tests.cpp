// Time signatures of a page: traced parts, merging across a system, conflicting items, the
// courtesy and misread-sign rules of the transfer, the block gates of the stave scan, and signatures read by
// the trained nets on drawn staves and on an engraved page.
#include "recognition/locate/locmgrtimesign.h"

#include "detectionharness.h"
#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/netimage.h"
#include "recognition/classify/prodigy.h"
#include "recognition/classify/tests/nettestutil.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/run/recogpage.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

constexpr int kTsSpacing = 21;
constexpr int kTsThickness = 3;
constexpr int kTsTop = 210;
constexpr int kTsFirstX = 60;
constexpr int kTsLastX = 1540;

// A builder whose systems hold the given numbers of staves and which records the time
// signatures it is asked to insert as "staff left numerator/denominator".
class TimeSignRecorder : public CPageScoreBuilder
{
public:
    explicit TimeSignRecorder(std::vector<int> systems)
        : m_systems(std::move(systems))
    {
    }
    int GetSystemCount() const override { return int(m_systems.size()); }
    int GetSystemStaffCount(int nSystem) const override { return m_systems[std::size_t(nSystem)]; }
    bool SetCursorToStaff(int /*c*/, int n) override
    {
        m_staff = n;
        return true;
    }
    CTimeSignatureChunk* AddTimeSignature(int /*c*/, const CRect& rect, int a, int b) override
    {
        inserted.push_back(std::to_string(m_staff) + " " + std::to_string(rect.left) + " " + std::to_string(a)
            + "/" + std::to_string(b));
        return nullptr;
    }
    std::vector<std::string> inserted;

private:
    std::vector<int> m_systems;
    int m_staff = -1;
};

// A location set without a page image over level staves (spacing 12, columns 0 .. 1000).
struct TimeSignSet
{
    TimeSignSet(const std::vector<int>& staffTops, std::vector<int> systems)
        : located(nullptr, nullptr, nullptr)
        , builder(std::move(systems))
    {
        traces.reserve(staffTops.size());
        for (int top : staffTops)
            traces.push_back(test::MakeStaffTrace(top, 12));
        for (std::size_t i = 0; i < traces.size(); ++i)
            located.GetOrCreateStave(int(i))->Params().trace = &traces[i];
        located.SetScoreBuilder(&builder);
    }
    std::vector<TStaffTrace> traces;
    CLocPage located;
    TimeSignRecorder builder;
};

std::string Parts(const TLocTimeSign& item)
{
    std::string text = std::to_string(item.nValue) + "/" + std::to_string(item.nDenominator) + ":";
    for (const TTimeSignPart& part : item.parts)
        text += " " + std::to_string(part.rect.left) + (part.bClassified ? "r" : "t");
    return text;
}

TEST(TimeSignatureManager, TracedPartsJoinTheLastItemOfTheirValue)
{
    TimeSignSet f({ 100, 200 }, { 2 });
    CLocMgrTimeSign& mgr = f.located.m_mgrTimeSign;
    mgr.AddTracedPart(false, 0, CRect(300, 100, 320, 150), 3, 4); // an empty list starts an item
    mgr.AddTracedPart(false, 1, CRect(302, 200, 322, 250), 3, 4);
    mgr.AddTracedPart(false, 1, CRect(302, 200, 322, 250), 4, 4); // another value: dropped
    mgr.AddTracedPart(true, 0, CRect(600, 100, 620, 150), 4, 4);
    ASSERT_EQ(mgr.GetCount(), 2);
    EXPECT_EQ(Parts(mgr.GetItem(0)), "3/4: 300t 302t");
    EXPECT_EQ(mgr.GetItem(0).rect, CRect(300, 100, 322, 250));
    EXPECT_EQ(Parts(mgr.GetItem(1)), "4/4: 600t");
}

TEST(TimeSignatureManager, ItemsOfOneSystemMergeAndConflictsResolve)
{
    // Staves 0 and 1 form a system, stave 2 a second one.
    TimeSignSet f({ 100, 200, 400 }, { 2, 1 });
    CLocMgrTimeSign& mgr = f.located.m_mgrTimeSign;
    std::vector<TLocTimeSign> found;
    // Two equal signatures on the two staves of a system are one item with two parts; the same
    // value on the next system is an item of its own.
    mgr.AddOrMerge(found, 3, 4, CRect(300, 100, 320, 150), 0);
    mgr.AddOrMerge(found, 3, 4, CRect(301, 200, 321, 250), 1);
    mgr.AddOrMerge(found, 3, 4, CRect(300, 400, 320, 450), 2);
    // Another value at the same place, and the same value elsewhere in the bar line.
    mgr.AddOrMerge(found, 6, 8, CRect(305, 200, 325, 250), 1);
    mgr.AddOrMerge(found, 3, 4, CRect(700, 100, 720, 150), 0);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(Parts(found[0]), "3/4: 300r 301r");
    EXPECT_EQ(found[0].rect, CRect(300, 100, 321, 250));
    EXPECT_EQ(Parts(found[1]), "3/4: 300r");

    struct Case
    {
        const char* name;
        int tracedNum, tracedDen; // a traced item at 300 on stave 0
        int readNum, readDen; // then a read one at 302 with the parts given
        int readParts;
        const char* expected;
    };
    const Case cases[] = {
        // A traced 3/4 against a read 4/4 at the same place: the traced item goes.
        { "traced against read", 3, 4, 4, 4, 1, "4/4: 302r" },
        // The same value: the read item's parts that meet none of the traced item's join it.
        { "equal values", 3, 4, 3, 4, 2, "3/4: 300t 302r" },
    };
    for (const Case& c : cases) {
        mgr.RemoveAll();
        mgr.AddTracedPart(true, 0, CRect(300, 100, 320, 150), c.tracedNum, c.tracedDen);
        std::vector<TLocTimeSign> read;
        mgr.AddOrMerge(read, c.readNum, c.readDen, CRect(302, 100, 322, 150), 0);
        if (c.readParts > 1)
            mgr.AddOrMerge(read, c.readNum, c.readDen, CRect(302, 200, 322, 250), 1);
        mgr.AppendFound(read);
        mgr.RemoveDuplicates();
        ASSERT_EQ(mgr.GetCount(), 1) << c.name;
        const std::string parts = Parts(mgr.GetItem(0));
        EXPECT_EQ(parts.substr(0, std::strlen(c.expected)), c.expected) << c.name;
    }
    // Different values, neither traced: the item with fewer parts goes; items of other systems
    // or apart in the line stay.
    mgr.RemoveAll();
    mgr.AppendFound(found);
    mgr.RemoveDuplicates();
    ASSERT_EQ(mgr.GetCount(), 3);
    EXPECT_EQ(Parts(mgr.GetItem(0)), "3/4: 300r 301r");
    EXPECT_EQ(Parts(mgr.GetItem(1)), "3/4: 300r");
    EXPECT_EQ(Parts(mgr.GetItem(2)), "3/4: 700r");
}

// One sign read at three nearby columns adds a part for each read, as any overlapping read of the
// item's value does; folded, the overlapping own reads are one part over all of them, while a
// traced part and the other stave's part stay.
TEST(TimeSignatureManager, RereadsOfOneSignFoldIntoOnePart)
{
    TimeSignSet f({ 100, 200 }, { 2 });
    CLocMgrTimeSign& mgr = f.located.m_mgrTimeSign;
    std::vector<TLocTimeSign> found;
    for (int left : { 300, 303, 306 })
        mgr.AddOrMerge(found, 3, 4, CRect(left, 100, left + 20, 150), 0);
    mgr.AddOrMerge(found, 3, 4, CRect(301, 200, 321, 250), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Parts(found[0]), "3/4: 300r 303r 306r 301r");
    found[0].parts.insert(found[0].parts.begin(), TTimeSignPart { CRect(302, 100, 322, 150), false });
    const CRect whole = found[0].rect;
    CLocMgrTimeSign::FoldRereadParts(found[0]);
    EXPECT_EQ(Parts(found[0]), "3/4: 302t 300r 301r");
    EXPECT_EQ(found[0].parts[1].rect, CRect(300, 100, 326, 150));
    EXPECT_EQ(found[0].rect, whole);
}

// Before the page's systems are built, staves joined at their left ends still make one system:
// a signature of one system neither merges with nor displaces another system's.
TEST(TimeSignatureManager, WithoutPageSystemsJoinedStavesMakeTheSystems)
{
    TimeSignSet f({ 100, 200, 400 }, {});
    f.traces[0].nLeftFlags |= STAFF_JOINED_NEXT;
    CLocMgrTimeSign& mgr = f.located.m_mgrTimeSign;
    std::vector<TLocTimeSign> found;
    mgr.AddOrMerge(found, 3, 4, CRect(300, 100, 320, 150), 0);
    mgr.AddOrMerge(found, 3, 4, CRect(301, 200, 321, 250), 1);
    mgr.AddOrMerge(found, 0, 4, CRect(302, 400, 322, 450), 2);
    mgr.AddOrMerge(found, 3, 4, CRect(700, 100, 720, 150), 0);
    mgr.AddOrMerge(found, 3, 4, CRect(702, 400, 722, 450), 2);
    mgr.AppendFound(found);
    mgr.RemoveDuplicates();
    ASSERT_EQ(mgr.GetCount(), 4);
    EXPECT_EQ(Parts(mgr.GetItem(0)), "3/4: 300r 301r");
    EXPECT_EQ(Parts(mgr.GetItem(1)), "0/4: 302r");
    EXPECT_EQ(Parts(mgr.GetItem(2)), "3/4: 700r");
    EXPECT_EQ(Parts(mgr.GetItem(3)), "3/4: 702r");
}

TEST(TimeSignatureManager, CourtesySignatureAtTheLineEndIsNotTransferred)
{
    // One system of two staves running to column 1000 (staff height 48), and a second system.
    TimeSignSet f({ 100, 200, 400 }, { 2, 1 });
    CLocMgrTimeSign& mgr = f.located.m_mgrTimeSign;
    mgr.AddTracedPart(true, 0, CRect(100, 100, 120, 150), 3, 4);
    mgr.AddTracedPart(true, 0, CRect(965, 100, 985, 150), 6, 8); // in the last staff height
    mgr.AddTracedPart(true, 2, CRect(500, 400, 520, 450), 2, 4); // the rightmost of its system
    mgr.AddTracedPart(true, 2, CRect(100, 400, 120, 450), 2, 2);
    mgr.TransferToScore(f.builder, 0);
    EXPECT_EQ(f.builder.inserted, (std::vector<std::string> { "0 100 3/4", "2 500 2/4", "2 100 2/2" }));
    // Semicircle forms go over with numerator 0 and their denominator.
    f.builder.inserted.clear();
    mgr.RemoveAll();
    mgr.AddTracedPart(true, 1, CRect(300, 200, 320, 250), 0, 4);
    mgr.TransferToScore(f.builder, 0);
    EXPECT_EQ(f.builder.inserted, (std::vector<std::string> { "1 300 0/4" }));
}

// A sign the nets read on one staff of a two-staff system, beside a signature standing on both
// staves, is a misread note or rest: it stays out of the score and out of the mask, which would hide
// the rest from the symbol searches. Alone in its system, or in a system of one staff, it goes over.
TEST(TimeSignatureManager, LoneReadSignBesideASystemSignatureIsNotTransferredNorMasked)
{
    struct Case
    {
        const char* name;
        bool traced; // a traced 6/8 on both staves of the first system at 300
        std::vector<std::string> inserted;
        std::vector<CRect> masked;
    };
    const CRect traced0(300, 100, 320, 150);
    const CRect traced1(300, 200, 320, 250);
    const CRect read1(500, 200, 520, 250);
    const CRect read2(500, 400, 520, 450);
    const Case cases[] = {
        { "beside a traced signature", true, { "0 300 6/8", "2 500 0/4" }, { traced0, traced1, read2 } },
        { "alone in its system", false, { "1 500 0/4", "2 500 0/4" }, { read1, read2 } },
    };
    for (const Case& c : cases) {
        TimeSignSet f({ 100, 200, 400 }, { 2, 1 });
        CLocMgrTimeSign& mgr = f.located.m_mgrTimeSign;
        if (c.traced) {
            mgr.AddTracedPart(true, 0, traced0, 6, 8);
            mgr.AddTracedPart(false, 1, traced1, 6, 8);
        }
        std::vector<TLocTimeSign> read;
        mgr.AddOrMerge(read, 0, 4, read1, 1);
        mgr.AddOrMerge(read, 0, 4, read2, 2);
        mgr.AppendFound(read);
        mgr.TransferToScore(f.builder, 0);
        EXPECT_EQ(f.builder.inserted, c.inserted) << c.name;
        std::vector<CRect> mask;
        mgr.AddRectsTo(mask);
        EXPECT_EQ(mask, c.masked) << c.name;
    }
}

// A time signature opens a staff or follows a barline: a semicircle the nets read after a note of
// its staff with no barline between is a misread quarter rest, kept out of the score and the mask,
// also on a system of one staff. A flat's stroke with its bowl right of its lower end is no note;
// traced signs and figures are not judged by their place.
TEST(TimeSignatureManager, SemicircleReadAmongNotesIsARest)
{
    struct Case
    {
        const char* name;
        bool traced;
        int numerator;
        int denominator;
        std::vector<int> stems; // stems up with a head at the left; negative: a flat's bowl right
        std::vector<int> barlines;
        bool kept;
    };
    const CRect sign(500, 100, 520, 150);
    const Case cases[] = {
        { "opening the staff", false, 0, 4, {}, {}, true },
        { "notes only after it", false, 0, 4, { 600 }, {}, true },
        { "after a note", false, 0, 4, { 200, 400 }, {}, false },
        { "cut form after a note", false, 0, 2, { 400 }, {}, false },
        { "after a barline after a note", false, 0, 4, { 400 }, { 450 }, true },
        { "barline before the last note", false, 0, 4, { 400 }, { 300 }, false },
        { "barline and flats before it", false, 0, 4, { 200, -420, -440 }, { 300 }, true },
        { "traced after a note", true, 0, 4, { 400 }, {}, true },
        { "figures after a note", false, 3, 4, { 400 }, {}, true },
    };
    for (const Case& c : cases) {
        TimeSignSet f({ 100 }, { 1 });
        CLocMgrTimeSign& mgr = f.located.m_mgrTimeSign;
        CLocStave& stave = *f.located.GetStave(0);
        for (int left : c.stems) {
            CLocStem stem;
            stem.AddNote(4, CRect(0, 130, 14, 142));
            stem.GetNote(0).nLeftOfStem = left > 0 ? 1 : 0;
            test::SetStemRect(stem, std::abs(left), 90, std::abs(left) + 2, 140);
            stave.InsertStemAt(stave.GetStemCount(), stem);
        }
        for (int left : c.barlines)
            f.located.m_mgrBarline.AddSorted(0, CRect(left, 100, left + 2, 149), 0, 1);
        if (c.traced) {
            mgr.AddTracedPart(true, 0, sign, c.numerator, c.denominator);
        } else {
            std::vector<TLocTimeSign> read;
            mgr.AddOrMerge(read, c.numerator, c.denominator, sign, 0);
            mgr.AppendFound(read);
        }
        mgr.TransferToScore(f.builder, 0);
        const std::string value = std::to_string(c.numerator) + "/" + std::to_string(c.denominator);
        EXPECT_EQ(f.builder.inserted,
            c.kept ? std::vector<std::string> { "0 500 " + value } : std::vector<std::string> {})
            << c.name;
        std::vector<CRect> mask;
        mgr.AddRectsTo(mask);
        EXPECT_EQ(mask, c.kept ? std::vector<CRect> { sign } : std::vector<CRect> {}) << c.name;
    }
}

TEST(TimeSignatureManager, StemsThroughPartsAreRemovedAndPartsAreMasked)
{
    TimeSignSet f({ 100 }, { 1 });
    CLocMgrTimeSign& mgr = f.located.m_mgrTimeSign;
    mgr.AddTracedPart(true, 0, CRect(300, 100, 320, 150), 3, 4);
    CLocStave& stave = *f.located.GetStave(0);
    for (int left : { 500, 310, 200 }) {
        CLocStem stem;
        test::SetStemRect(stem, left, 90, left + 2, 140);
        stave.InsertStemAt(stave.GetStemCount(), stem);
    }
    mgr.RemoveStemsInParts();
    ASSERT_EQ(stave.GetStemCount(), 2);
    EXPECT_EQ(stave.GetStem(0).m_stem.left, 500);
    EXPECT_EQ(stave.GetStem(1).m_stem.left, 200);
    std::vector<CRect> mask;
    mgr.AddRectsTo(mask);
    EXPECT_EQ(mask, (std::vector<CRect> { CRect(300, 100, 320, 150) }));
}

// ---- The stave scan over drawn pages ----

// One 300 dpi staff (spacing 21, lines 3 pixels thick) on which signatures are drawn; the
// location set reads the encoded page, the nets read the page image.
struct TimeSignPage
{
    TimeSignPage()
        : page(1600, 700)
    {
        page.DrawStaff(kTsFirstX, kTsLastX, kTsTop, kTsSpacing, kTsThickness);
    }
    // Line middles at rows kTsTop + 1 + k × spacing.
    static int Row(int k) { return kTsTop + 1 + k * kTsSpacing; }
    // Draws the glyph with its ink's vertical middle (or bottom, or top) on the row, its ink's left
    // edge at x; answers the ink box.
    CRect Glyph(int code, int x, int row, int anchor)
    {
        test::TestPage glyph(20 * kTsSpacing, 20 * kTsSpacing);
        test::DrawMusicGlyph(glyph, code, 5 * kTsSpacing, 10 * kTsSpacing, kTsSpacing);
        CRect ink(glyph.Width(), glyph.Height(), -1, -1);
        for (int y = 0; y < glyph.Height(); ++y)
            for (int xx = 0; xx < glyph.Width(); ++xx)
                if (glyph.Ink(xx, y))
                    ink = CRect(std::min<int>(ink.left, xx), std::min<int>(ink.top, y),
                        std::max<int>(ink.right, xx + 1), std::max<int>(ink.bottom, y + 1));
        const int dx = x - ink.left;
        const int dy
            = row - (anchor == 0 ? (ink.top + ink.bottom - 1) / 2 : (anchor > 0 ? ink.bottom - 1 : ink.top));
        for (int y = ink.top; y < ink.bottom; ++y)
            for (int xx = ink.left; xx < ink.right; ++xx)
                if (glyph.Ink(xx, y))
                    page.Set(xx + dx, y + dy);
        return CRect(ink.left + dx, ink.top + dy, ink.right + dx, ink.bottom + dy);
    }
    // Digits above and below the middle line; 0 for the lower draws the upper as one centred sign.
    CRect Signature(int x, int upper, int lower)
    {
        if (lower == 0)
            return Glyph(upper, x, Row(2), 0);
        // Each number centred on the wider one's middle, its digits a pixel apart.
        const auto width = [&](int value) {
            TimeSignPage scratch;
            return scratch.Number(value, 0, 1).Width();
        };
        const int middle = x + std::max(width(upper), width(lower)) / 2;
        const CRect a = Number(upper, middle - width(upper) / 2, 1);
        const CRect b = Number(lower, middle - width(lower) / 2, -1);
        return CRect(std::min(a.left, b.left), a.top, std::max(a.right, b.right), b.bottom);
    }
    // A number's digits from x, resting on the middle line (anchor 1) or hanging from it (-1).
    CRect Number(int value, int x, int anchor)
    {
        CRect box;
        int left = x;
        for (char c : std::to_string(value)) {
            const CRect r = Glyph(c, left, Row(2) + (anchor > 0 ? -1 : 1), anchor);
            box = box.IsRectEmpty() ? r
                                    : CRect(std::min(box.left, r.left), std::min(box.top, r.top),
                                        std::max(box.right, r.right), std::max(box.bottom, r.bottom));
            left = r.right + 1;
        }
        return box;
    }
    // Encodes the page and sets up the location set's stave and the nets (loaded when asked).
    void Finish(bool bLoadNets)
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        located = std::make_unique<CLocPage>(encoded->rle.get(), nullptr, nullptr);
        trace = test::MakeStaffTrace(kTsTop + 1, kTsSpacing, kTsFirstX, kTsLastX);
        trace.nLineThickness = 5 * kTsThickness;
        located->GetOrCreateStave(0)->Params().trace = &trace;
        located->SetScoreBuilder(&builder);
        nets.SetImage(test::MakeGreyPageImage(
            page.Width(), page.Height(), [this](int x, int y) { return page.Ink(x, y); }));
        if (bLoadNets)
            nets.LoadAll();
        located->SetNets(&nets);
    }

    test::TestPage page;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<CLocPage> located;
    TStaffTrace trace {};
    TimeSignRecorder builder { { 1 } };
    prodigy::Prodigy nets;
};

// A barline the barline search missed still tells a signature after notes from a rest: the page's
// column inked from the top line to the bottom one stands for it.
TEST(TimeSignatureScan, SemicircleAfterAnUnlistedBarlineIsKept)
{
    for (const bool drawn : { true, false }) {
        TimeSignPage f;
        if (drawn)
            for (int y = TimeSignPage::Row(0) - 1; y <= TimeSignPage::Row(4) + 1; ++y)
                for (int x = 800; x < 803; ++x)
                    f.page.Set(x, y);
        f.Finish(false);
        CLocStem stem;
        stem.AddNote(6, CRect(586, TimeSignPage::Row(3), 600, TimeSignPage::Row(4)));
        stem.GetNote(0).nLeftOfStem = 1;
        test::SetStemRect(stem, 600, TimeSignPage::Row(0) - 10, 602, TimeSignPage::Row(4));
        f.located->GetStave(0)->InsertStemAt(0, stem);
        CLocMgrTimeSign& mgr = f.located->m_mgrTimeSign;
        std::vector<TLocTimeSign> read;
        mgr.AddOrMerge(read, 0, 4, CRect(850, TimeSignPage::Row(0), 880, TimeSignPage::Row(4) + 1), 0);
        mgr.AppendFound(read);
        mgr.TransferToScore(f.builder, 0);
        EXPECT_EQ(f.builder.inserted,
            drawn ? std::vector<std::string> { "0 850 0/4" } : std::vector<std::string> {})
            << (drawn ? "barline drawn" : "no barline");
    }
}

TEST(TimeSignatureScan, BlocksNeedOneToThreeSpacesOfWidth)
{
    struct Case
    {
        int width;
        bool found;
    };
    // The block's columns are those whose 2-column window meets ink: one before the ink and the
    // first empty one after it, two more than the ink's width.
    const Case cases[] = { { kTsSpacing - 3, false }, { kTsSpacing - 2, true }, { 2 * kTsSpacing, true },
        { 3 * kTsSpacing - 2, true }, { 3 * kTsSpacing - 1, false } };
    for (const Case& c : cases) {
        TimeSignPage f;
        // A solid block over the whole staff height stands for the digits.
        f.page.FillRect(400, TimeSignPage::Row(0), 400 + c.width, TimeSignPage::Row(4) + 1);
        f.Finish(false);
        CLocMgrTimeSign& mgr = f.located->m_mgrTimeSign;
        CLocStave& stave = *f.located->GetStave(0);
        EXPECT_TRUE(mgr.IsInkColumn(stave, 402)) << c.width;
        EXPECT_FALSE(mgr.IsInkColumn(stave, 300)) << c.width;
        CRect block;
        EXPECT_EQ(mgr.FindDigitBlock(stave, 403, block), c.found) << c.width;
        if (c.found) {
            EXPECT_EQ(block.left, 399) << c.width;
            EXPECT_EQ(block.right, 400 + c.width + 1) << c.width;
            // Grown by the staff lines' outer rows the block's ink joins.
            EXPECT_EQ(block.top, kTsTop) << c.width;
            EXPECT_EQ(block.bottom, kTsTop + 4 * kTsSpacing + kTsThickness) << c.width;
        }
    }
}

TEST(TimeSignatureScan, DigitsReachingBeyondTheStaffGrowTheBlock)
{
    TimeSignPage f;
    f.page.FillRect(400, TimeSignPage::Row(0) - 6, 430, TimeSignPage::Row(4) + 1);
    // A stem and a head far above the staff, joined to the staff lines: not part of the block.
    f.page.FillRect(700, TimeSignPage::Row(0) - 80, 702, TimeSignPage::Row(2));
    f.Finish(false);
    CRect block;
    ASSERT_TRUE(f.located->m_mgrTimeSign.FindDigitBlock(*f.located->GetStave(0), 410, block));
    EXPECT_EQ(block.top, TimeSignPage::Row(0) - 6);
    EXPECT_EQ(block.bottom, kTsTop + 4 * kTsSpacing + kTsThickness);
}

TEST(TimeSignatureScan, DrawnSignaturesAreReadByTheTrainedNets)
{
    struct Case
    {
        int upper;
        int lower;
        int numerator;
        int denominator;
    };
    const Case cases[]
        = { { 3, 4, 3, 4 }, { 6, 8, 6, 8 }, { 12, 8, 12, 8 }, { 0x6A, 0, 0, 4 }, { 0x6B, 0, 0, 2 } };
    for (const Case& c : cases) {
        TimeSignPage f;
        const CRect drawn = c.lower ? f.Signature(400, c.upper, c.lower) : f.Signature(400, c.upper, 0);
        f.Finish(true);
        CLocMgrTimeSign& mgr = f.located->m_mgrTimeSign;
        mgr.Locate();
        ASSERT_EQ(mgr.GetCount(), 1) << c.upper << "/" << c.lower;
        const TLocTimeSign& item = mgr.GetItem(0);
        EXPECT_EQ(item.parts.size(), 1u) << c.upper << "/" << c.lower;
        EXPECT_EQ(item.nValue, c.numerator) << c.upper << "/" << c.lower;
        EXPECT_EQ(item.nDenominator, c.denominator) << c.upper << "/" << c.lower;
        EXPECT_LE(std::abs(item.rect.left - drawn.left), kTsSpacing / 2) << c.upper << "/" << c.lower;
        EXPECT_TRUE(item.rect.right > drawn.left && item.rect.left < drawn.right)
            << c.upper << "/" << c.lower;
    }
}

// A quarter rest stands across the middle line like a C, but it reaches into the first space and
// hardly into the last: its ink there is unbalanced, where a C leaves both spaces empty and a
// crossed C's stroke crosses both alike. So it stays when the staff's trace drifts a few pixels off
// the drawn lines towards the bottom line, as on a turned page.
TEST(TimeSignatureScan, OnlySignsBalanceTheOuterSpaces)
{
    struct Case
    {
        int code;
        bool dotted;
        int spacingError; // of the staff's trace, per space
        bool balanced;
    };
    const Case cases[] = { { 0x6A, false, 0, true }, { 0x6B, false, 0, true }, { 0x64, false, 0, false },
        { 0x64, true, 0, false }, { 0x6A, false, 1, true }, { 0x6B, false, -1, true },
        { 0x64, true, 1, false } };
    for (const Case& c : cases) {
        TimeSignPage f;
        // The rest hangs from the first space, as engraved.
        CRect box = c.code == 0x64 ? f.Glyph(c.code, 400, TimeSignPage::Row(0) + 9, -1)
                                   : f.Signature(400, c.code, 0);
        if (c.dotted) {
            f.page.FillRect(
                box.right + 9, TimeSignPage::Row(1) + 6, box.right + 18, TimeSignPage::Row(1) + 15);
            box.right += 18;
        }
        f.Finish(false);
        f.trace = test::MakeStaffTrace(kTsTop + 1, kTsSpacing + c.spacingError, kTsFirstX, kTsLastX);
        CLocStave& stave = *f.located->GetStave(0);
        EXPECT_EQ(
            f.located->m_mgrTimeSign.BalancesOuterSpaces(box, stave.LinesAt(box.CenterPoint().x), kTsSpacing),
            c.balanced)
            << std::hex << c.code << std::dec << " " << c.dotted << " " << c.spacingError;
    }
}

// The net tells a C from other shapes; its two forms differ by the stroke through the middle line.
// A C's back spans the two middle spaces; the cut stroke outreaches it, on some fonts (Leipzig) by
// only a quarter space at each end, on others (Petaluma) far beyond the staff. A heavy hand-drawn C
// whose back runs a little past the middle spaces stays common time.
TEST(TimeSignatureScan, TheStrokeThroughTheMiddleLineMakesTheCutForm)
{
    const int s = kTsSpacing;
    struct Case
    {
        const char* name;
        int code; // a font glyph, or 0 for a drawn C
        int backReach; // rows the drawn C's back reaches past the middle spaces
        int strokeAbove; // rows the drawn stroke reaches above the top (below the bottom) of the back
        int strokeBelow; // (0 0: no stroke)
        bool crossed;
    };
    const Case cases[] = {
        { "font C", 0x6A, 0, 0, 0, false },
        { "font cut C", 0x6B, 0, 0, 0, true },
        { "drawn C", 0, 0, 0, 0, false },
        { "heavy drawn C", 0, 3, 0, 0, false },
        { "short stroke", 0, 0, s / 4, s / 4, true },
        { "long stroke", 0, 0, 3 * s / 2, 2 * s, true },
    };
    for (const Case& c : cases) {
        TimeSignPage f;
        const int x = 400;
        CRect box;
        if (c.code != 0) {
            box = f.Signature(x, c.code, 0);
        } else {
            const int top = TimeSignPage::Row(1) - c.backReach;
            const int bottom = TimeSignPage::Row(3) + c.backReach + 1;
            f.page.FillRect(x, top, x + 7, bottom);
            f.page.FillRect(x, top, x + 24, top + 5);
            f.page.FillRect(x, bottom - 5, x + 24, bottom);
            if (c.strokeAbove > 0 || c.strokeBelow > 0)
                f.page.FillRect(x + 12, top - c.strokeAbove, x + 16, bottom + c.strokeBelow);
            box = CRect(x, top, x + 24, bottom);
        }
        f.Finish(false);
        CLocStave& stave = *f.located->GetStave(0);
        EXPECT_EQ(f.located->m_mgrTimeSign.IsCrossedSemicircle(box, stave.LinesAt(box.CenterPoint().x), s),
            c.crossed)
            << c.name;
    }
}

// ---- Engraved pages ----

struct TimeSignValueScore
{
    int truth = 0;
    int matched = 0;
    int found = 0; // parts of items of this value
    int right = 0;
};

struct TimeSignPageScore
{
    int truth = 0;
    int found = 0; // parts of items
    int matched = 0; // truth signatures with a part of their value over them
    int right = 0; // parts over a truth signature of their value
    int doubled = 0; // parts overlapping an earlier part of their item
    int onHeads = 0; // parts whose box holds the middle of a note head
    std::map<std::string, TimeSignValueScore> values; // by value, C as 4/4 and cut time as 2/2
};

// The manager's own pass over an engraved page, the nets reading the page: its items' parts
// against the page's time signatures (common and cut time count as 4/4 and 2/2).
TimeSignPageScore ScoreEngravedTimeSignatures(const std::string& name)
{
    const std::string base = test::testDataPath("analysis/tests/data/engraved/").toStdString() + name;
    const test::TestBitmap bitmap = test::LoadTestBitmap(base + ".tif");
    test::TEngravedTruth truth;
    EXPECT_TRUE(truth.Load(base + ".truth")) << name;
    std::unique_ptr<test::BarPassRun> run = test::RunBarPass(bitmap);
    CRecogPage& page = run->Page();
    CLocPage& located = page.m_locPage;
    const int width = int(bitmap.header.biWidth);
    const int height = int(std::abs(bitmap.header.biHeight));
    prodigy::Prodigy nets;
    nets.SetImage(
        test::MakeGreyPageImage(width, height, [&bitmap](int x, int y) { return bitmap.Ink(x, y); }));
    nets.LoadAll();
    located.SetNets(&nets);
    // The systems of the staff table: a staff joined to the next one shares its system.
    std::vector<int> systems;
    const TStaffParamTable& table = *page.m_pStaffParams;
    for (int i = 0; i < table.StaffCount(); ++i) {
        if (i == 0 || !(table.aStaff[i - 1].nLeftFlags & STAFF_JOINED_NEXT))
            systems.push_back(0);
        ++systems.back();
    }
    TimeSignRecorder builder(systems);
    located.SetScoreBuilder(&builder);
    test::SetUpLocatedStaves(page);
    // As in a page's run, the key signatures are located first.
    located.m_mgrKeySign.Locate();
    located.m_mgrTimeSign.Locate();

    const auto value = [](int n, int d) {
        return n == 0 ? (d == 4 ? std::string("4/4") : std::string("2/2"))
                      : std::to_string(n) + "/" + std::to_string(d);
    };
    const auto over = [](const CRect& a, const CRect& b) {
        const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
        const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        const int smaller = std::min(a.Width() * a.Height(), b.Width() * b.Height());
        return w > 0 && h > 0 && 2 * w * h >= smaller;
    };
    TimeSignPageScore score;
    const std::vector<const test::TTruthItem*> signs = truth.OfKind("time");
    score.truth = int(signs.size());
    std::vector<bool> taken(signs.size(), false);
    const std::vector<const test::TTruthItem*> heads = truth.OfKind("head");
    for (int i = 0; i < located.m_mgrTimeSign.GetCount(); ++i) {
        const TLocTimeSign& item = located.m_mgrTimeSign.GetItem(i);
        const std::string itemValue = value(item.nValue, item.nDenominator);
        for (const TTimeSignPart& part : item.parts) {
            ++score.found;
            ++score.values[itemValue].found;
            score.doubled += std::any_of(&item.parts.front(), &part,
                [&](const TTimeSignPart& earlier) { return over(earlier.rect, part.rect); });
            score.onHeads += std::any_of(heads.begin(), heads.end(),
                [&](const test::TTruthItem* pHead) { return part.rect.PtInRect(pHead->Centre()) != 0; });
            for (std::size_t k = 0; k < signs.size(); ++k) {
                if (!taken[k] && over(part.rect, signs[k]->box)
                    && signs[k]->values.at("fraction") == itemValue) {
                    taken[k] = true;
                    ++score.right;
                    ++score.values[itemValue].right;
                    break;
                }
            }
        }
    }
    score.matched = int(std::count(taken.begin(), taken.end(), true));
    for (std::size_t k = 0; k < signs.size(); ++k) {
        TimeSignValueScore& v = score.values[signs[k]->values.at("fraction")];
        ++v.truth;
        v.matched += taken[k] ? 1 : 0;
    }
    located.SetScoreBuilder(nullptr);
    located.SetNets(nullptr);
    located.Reset();
    return score;
}

// Prints per page: signatures read with their value / signatures, the parts found, and how many
// of them stand on a signature of their value.
TEST(TimeSignatureScan, EngravedPagesSignaturesAreReadByTheTrainedNets)
{
    TimeSignPageScore all;
    for (const char* name : { "signatures", "clefs", "choir", "quartet", "piano", "duet", "repeats", "melody",
             "voices", "curves", "keyflats", "keysharps" }) {
        const TimeSignPageScore page = ScoreEngravedTimeSignatures(name);
        std::printf("%-12s time signatures %2d/%2d found, %2d parts, %2d right\n", name, page.matched,
            page.truth, page.found, page.right);
        // Every signature of the pages is read with its value (the false parts are reported); no
        // sign is read twice into one item, and no note head is read as a sign.
        EXPECT_EQ(page.matched, page.truth) << name;
        EXPECT_EQ(page.doubled, 0) << name;
        EXPECT_EQ(page.onHeads, 0) << name;
        all.truth += page.truth;
        all.found += page.found;
        all.matched += page.matched;
        all.right += page.right;
        for (const auto& [v, c] : page.values) {
            all.values[v].truth += c.truth;
            all.values[v].matched += c.matched;
            all.values[v].found += c.found;
            all.values[v].right += c.right;
        }
    }
    std::printf("all          time signatures %2d/%2d found, %2d parts, %2d right\n", all.matched, all.truth,
        all.found, all.right);
    for (const auto& [v, c] : all.values)
        std::printf("value %-6s recall %2d/%2d, precision %2d/%2d parts\n", v.c_str(), c.matched, c.truth,
            c.right, c.found);
}

} // namespace
} // namespace qm
