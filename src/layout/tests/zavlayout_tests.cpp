// Laid-out pages, lines and staves: breaking a part into lines and pages in the order the part's
// line breaking calls the geometry steps, line heights and squeezing, shown staves, staff slots,
// courtesy areas, the page and line queries, and the layout after loading.
#include "framework/progress/progressinterface.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/layoutpools.h"
#include "layout/linelayoutsnapshot.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include <QLoggingCategory>

namespace qm {
namespace {

// The tests fill a score with parts of known bar widths, break them into lines and pages and
// compare the result as numbers of bars per line, page by page. Most numbers follow from the
// default page, whose bar area of 77724 - 2 x 4572 = 68580 holds six bars of the default test
// width 10668. On that base they check heights, staff slots, spaces, neighbours, recorded line
// layouts and page templates. A change to a part's bars or templates shows only after the next
// breaking, which some of the tested calls perform themselves.
void BreakPartIntoPages(CPart& part, bool bSingleLine = false)
{
    part.BreakIntoLines(bSingleLine);
}

// Bars per line, page by page.
std::vector<std::vector<int>> BarsPerLine(const CPart& part)
{
    std::vector<std::vector<int>> shape;
    for (const auto& pPage : part.GetPages()) {
        // Added before the lines are counted, so that a page without lines still appears as an
        // empty entry.
        shape.emplace_back();
        for (int i = 0; i < pPage->GetLineCount(); ++i)
            shape.back().push_back(pPage->GetLine(i)->GetBarCount());
    }
    return shape;
}

class ZAVLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // Each call adds another part to the same score, so loops that call it build up parts; a test
    // looks only at the part it got. The widths are set without breaking, which is left to the
    // test.
    CPart& Part(int nStaves, int nBars, int nWidth = 10668)
    {
        CPart* pPart = test::AddFixturePart(score, nStaves, nBars);
        for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
            pBar->SetWidth(nWidth);
        return *pPart;
    }
    static CMeasure* Measure(CPart& part, int nStaff, int nBar)
    {
        return part.GetSystemManager()->GetSystem(nBar)->GetMeasure(nStaff);
    }
    static std::vector<std::vector<int>> Shape(const CPart& part) { return BarsPerLine(part); }

    // Outlives the score, which points to it as its owner.
    CStandaloneScoreDocument document;
    CScore score;
    // The owner is set here, before any test can add a part to the score.
    ZAVLayoutTest() { score.SetOwner(&document); }
};

// A break code acts at the start barline of its bar. A page break on the first bar of the part has
// nothing before it to end, so it makes no empty page. BREAK_NEVER ties a bar to the one before:
// with bar 6 tied to bar 5 the first line stops after five bars, and the rest follows as six and
// one.
TEST_F(ZAVLayoutTest, BarsBreakIntoLinesAndPagesByWidthAndBarlineCodes)
{
    using TShape = std::vector<std::vector<int>>;
    struct
    {
        const char* what;
        int nBars;
        int nCodeBar; // the first bar whose start barline gets the code, -1 none
        int nCodeTo; // the last
        int nCode;
        TShape expected;
    } const cases[] = {
        { "natural widths", 12, -1, -1, 0, { { 6, 6 } } },
        { "page break inside a page", 12, 3, 3, CBarlineChunk::BREAK_PAGE, { { 3 }, { 6, 3 } } },
        { "page break at a line start", 12, 6, 6, CBarlineChunk::BREAK_PAGE, { { 6 }, { 6 } } },
        { "page break on the first bar", 12, 0, 0, CBarlineChunk::BREAK_PAGE, { { 6, 6 } } },
        // Bars held together break before the group, if the group fits a line.
        { "never break after a full line", 12, 6, 6, CBarlineChunk::BREAK_NEVER, { { 5, 6, 1 } } },
        // A group longer than a line overflows it.
        { "never break over a line", 12, 1, 6, CBarlineChunk::BREAK_NEVER, { { 7, 5 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPart& part = Part(1, c.nBars);
        // A first bar of -1 ends the loop at once, leaving all barlines without a code.
        for (int b = c.nCodeBar; b >= 0 && b <= c.nCodeTo; ++b)
            part.GetSystemManager()->GetSystem(b)->GetStartBarline()->SetBreakCode(c.nCode);
        BreakPartIntoPages(part);
        EXPECT_EQ(Shape(part), c.expected);
        // Laid-out widths fill the bar area in proportion.
        const CZAVSystem* pLine = part.GetPages()[0]->GetLine(0);
        // The page width of 77724 less a margin of 4572 on both sides.
        EXPECT_EQ(pLine->GetBarAreaWidth(), 77724 - 2 * 4572);
        // Checked for full lines of six only: each bar grows from 10668 to 68580 / 6 = 11430.
        if (c.expected[0][0] == 6) {
            EXPECT_EQ(pLine->GetFirstBar()->GetCurrentWidth(), (77724 - 2 * 4572) / 6);
        }
    }
}

// Only the spaces above and below the staves give way, all by the same factor; the staff lines
// keep their distance. If the excess is larger than all the spaces together, the factor would turn
// negative, and the line is left as it is.
TEST_F(ZAVLayoutTest, ALineTallerThanThePageIsTakenFirstAndSqueezed)
{
    // Two staves whose outer spaces alone exceed the page: they shrink by the excess.
    CPart& tall = Part(2, 2);
    for (int s = 0; s < 2; ++s) {
        Measure(tall, s, 0)->SetParam(CMeasure::PARAM_SPACE_ABOVE, 60000);
        Measure(tall, s, 0)->SetParam(CMeasure::PARAM_SPACE_BELOW, 2000);
    }
    BreakPartIntoPages(tall);
    ASSERT_EQ(Shape(tall), (std::vector<std::vector<int>> { { 2 } }));
    CZAVSystem* pLine = tall.GetPages()[0]->GetLine(0);
    const int nStaffHeight = 4 * CMeasure::DEFAULT_LINE_DISTANCE;
    const int nNatural = 2 * (62000 + nStaffHeight);
    // The natural height plus the margin of 4572 above and below, less the page height of 100584.
    const int nExcess = 4572 + nNatural + 4572 - 100584;
    // 124000 is the sum of the outer spaces, 2 x (60000 + 2000), which have to absorb the whole
    // excess.
    const double dFactor = 1.0 - double(nExcess) / 124000.0;
    EXPECT_EQ(pLine->GetFirstStaff()->GetSpaceAbove(), int(60000 * dFactor));
    EXPECT_EQ(pLine->GetFirstStaff()->GetSpaceBelow(), int(2000 * dFactor));
    // Each space is cut to a whole number before adding, so the height is summed from the cut
    // values and not computed from the page.
    EXPECT_EQ(pLine->GetHeight(), 2 * (int(60000 * dFactor) + int(2000 * dFactor) + nStaffHeight));

    // Staves that are too tall themselves: the outer spaces sum below the excess, nothing shrinks.
    CPart& huge = Part(1, 1);
    // The staff alone is 4 x 30000 = 120000 high. With the margins the excess is 28560 more than
    // the two outer spaces can give.
    Measure(huge, 0, 0)->SetParam(CMeasure::PARAM_LINE_DISTANCE, 30000);
    BreakPartIntoPages(huge);
    pLine = huge.GetPages()[0]->GetLine(0);
    EXPECT_EQ(pLine->GetFirstStaff()->GetSpaceAbove(), CMeasure::DEFAULT_SPACE);
    EXPECT_EQ(pLine->GetHeight(), 2 * CMeasure::DEFAULT_SPACE + 4 * 30000);
}

TEST_F(ZAVLayoutTest, SingleLineModeMakesOnePageThatFitsItsLine)
{
    CPart& part = Part(2, 20);
    BreakPartIntoPages(part, true);
    ASSERT_EQ(Shape(part), (std::vector<std::vector<int>> { { 20 } }));
    const CZAVPage& page = *part.GetPages()[0];
    int nWidth = 0;
    int nHeight = 0;
    page.GetSize(nWidth, nHeight);
    // The page grows with the line, and the bars keep their own widths instead of being stretched:
    // 20 x 10668 + 9144 = 222504.
    EXPECT_EQ(nWidth, 20 * 10668 + 2 * 4572);
    EXPECT_EQ(nHeight, 2 * 4572 + page.GetLine(0)->GetHeight());
}

// A line never ends up without a staff: with all measures hidden, the first staff that is not an
// ossia is shown nevertheless. Its measures count as being on the line, those of the other staves
// do not.
TEST_F(ZAVLayoutTest, ShownStavesFollowTheVisibleMeasures)
{
    CPart& part = Part(3, 2);
    part.GetSystemManager()->GetStaff(0)->SetKind(CStaff::KIND_OSSIA_ABOVE);
    for (int s = 0; s < 3; ++s) {
        for (int b = 0; b < 2; ++b)
            Measure(part, s, b)->SetVisible(false);
    }
    BreakPartIntoPages(part);
    const CZAVSystem* pLine = part.GetPages()[0]->GetLine(0);
    ASSERT_EQ(pLine->GetStaffCount(), 1);
    EXPECT_EQ(pLine->GetFirstStaff()->GetStaff(), part.GetSystemManager()->GetStaff(1));
    EXPECT_TRUE(Measure(part, 1, 1)->IsOnLine());
    EXPECT_FALSE(Measure(part, 2, 1)->IsOnLine());
    EXPECT_EQ(pLine->CountMainStaves(), 1);
    // Main staves are counted from 0, so with a single one index 1 gives null.
    EXPECT_EQ(pLine->GetMainStaff(1), nullptr);
}

// When the staff that opens or closes a group is hidden, the nearest shown staff takes over its
// end flags. A hidden staff inside the group has none to pass on, so nothing changes while both
// outer staves are shown.
TEST_F(ZAVLayoutTest, ALaidOutStaffTakesTheGroupEndsOfTheStavesHiddenBesideIt)
{
    struct Case
    {
        const char* what;
        int nHidden;
        DWORD middleEnds; // the barline breaks and the bracket and brace ends of the second staff
    };
    // Four staves in one bracket and one brace; the barline breaks at the outer staves only.
    const DWORD kFlags[4] = { 0x2 | 0x10 | 0x20 | 0x100 | 0x200, 0x10 | 0x100, 0x10 | 0x100,
        0x4 | 0x10 | 0x40 | 0x100 | 0x400 };
    // Leaves out 0x10 and 0x100, which all four staves carry and which therefore say nothing about
    // ends.
    constexpr DWORD kEnds = 0x2 | 0x4 | 0x20 | 0x40 | 0x200 | 0x400;
    const Case cases[] = {
        { "nothing hidden", -1, 0 },
        { "the top staff hidden", 0, 0x2 | 0x20 | 0x200 },
        { "the staff below hidden, the last one shown", 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPart& part = Part(4, 2);
        for (int s = 0; s < 4; ++s)
            part.GetSystemManager()->GetStaff(s)->SetGroupFlags(kFlags[s]);
        // A staff is hidden only if its measures are hidden in all the bars of the line, so both
        // bars are switched off.
        if (c.nHidden >= 0)
            for (int b = 0; b < 2; ++b)
                Measure(part, c.nHidden, b)->SetVisible(false);
        BreakPartIntoPages(part);
        const CZAVSystem* pLine = part.GetPages()[0]->GetLine(0);
        const CZAVStaff* pMiddle = pLine->FindStaffOf(part.GetSystemManager()->GetStaff(1));
        ASSERT_NE(pMiddle, nullptr);
        EXPECT_EQ(pMiddle->GetGroupFlags() & kEnds, c.middleEnds);
    }
    // The last staff shown, with the real last one hidden, closes the bracket and the brace.
    CPart& part = Part(4, 2);
    for (int s = 0; s < 4; ++s)
        part.GetSystemManager()->GetStaff(s)->SetGroupFlags(kFlags[s]);
    for (int b = 0; b < 2; ++b)
        Measure(part, 3, b)->SetVisible(false);
    BreakPartIntoPages(part);
    const CZAVStaff* pThird
        = part.GetPages()[0]->GetLine(0)->FindStaffOf(part.GetSystemManager()->GetStaff(2));
    ASSERT_NE(pThird, nullptr);
    // These are the end flags of the last staff, now found on the third.
    EXPECT_EQ(pThird->GetGroupFlags() & kEnds, DWORD(0x4 | 0x40 | 0x400));
}

// A staff of one line keeps the extent of five lines: eight positions from 0x8000 to 0x8008, two
// to a line distance, which makes four line distances.
TEST_F(ZAVLayoutTest, AOneLineStaffIsAsHighAsAFiveLineStaff)
{
    CPart& part = Part(1, 2);
    for (int b = 0; b < 2; ++b)
        Measure(part, 0, b)->SetLineCount(1);
    BreakPartIntoPages(part);
    const CZAVStaff* pStaff = part.GetPages()[0]->GetLine(0)->GetFirstStaff();
    EXPECT_EQ(pStaff->GetTopPosition(), 0x8008);
    EXPECT_EQ(pStaff->GetBottomPosition(), 0x8000);
    EXPECT_EQ(pStaff->GetStaffHeight(), 4 * CMeasure::DEFAULT_LINE_DISTANCE);
}

// Slots exist for hidden staves too, but have no laid-out staff. Their y is the middle of the
// staff, and for a hidden one the mean of the slots around it.
TEST_F(ZAVLayoutTest, AHiddenStaffsSlotLiesHalfwayBetweenItsNeighbours)
{
    CPart& part = Part(3, 1);
    Measure(part, 1, 0)->SetVisible(false);
    BreakPartIntoPages(part);
    CZAVSystem* pLine = part.GetPages()[0]->GetLine(0);
    ASSERT_EQ(pLine->GetStaffCount(), 2);
    // The slots are built before they are looked up.
    pLine->BuildStaffSlots();
    const CSystemManager& manager = *part.GetSystemManager();
    const int y0 = pLine->FindStaffSlot(manager.GetStaff(0))->m_nY;
    const int y1 = pLine->FindStaffSlot(manager.GetStaff(1))->m_nY;
    const int y2 = pLine->FindStaffSlot(manager.GetStaff(2))->m_nY;
    const int nHeight = 4 * CMeasure::DEFAULT_LINE_DISTANCE;
    EXPECT_EQ(y0, nHeight / 2);
    // Between the two middles lie half of each staff, the space below the upper one and the space
    // above the lower one.
    EXPECT_EQ(y2, y0 + nHeight + 2 * CMeasure::DEFAULT_SPACE);
    EXPECT_EQ(y1, (y2 - y0) / 2 + y0);
    EXPECT_EQ(pLine->FindStaffSlot(manager.GetStaff(1))->m_pLaidOutStaff, nullptr);
    // Staff tops: extra space, line margin, then each staff's spaces and lines.
    EXPECT_EQ(pLine->GetStaffTop(pLine->GetStaff(1)),
        4572 + 2 * CMeasure::DEFAULT_SPACE + nHeight + CMeasure::DEFAULT_SPACE);

    // Released twice, no index goes back twice.
    CZAVStaffSlotPool& pool = score.GetLayoutPools().staffSlots;
    // Counted while the line holds its three slots, so releasing them must raise the number by
    // exactly three; a second release that returned them again would raise it by six.
    const int nFree = pool.GetFreeCount();
    pLine->ReleaseStaffSlots();
    pLine->ReleaseStaffSlots();
    EXPECT_EQ(pool.GetFreeCount(), nFree + 3);
}

// All widths come from the line spacing S. An ordinary later bar starts with half a gap, H; a
// repeat start adds another H + S, so its content begins later. On the first bar the extra room
// follows the time signature's end instead and is 2 x S.
TEST_F(ZAVLayoutTest, ARepeatStartTakesRoomAtTheStartOfItsBar)
{
    CPart& part = Part(1, 4);
    const CSystemManager& manager = *part.GetSystemManager();
    manager.GetSystem(0)->GetStartBarline()->SetKind(CBarlineChunk::KIND_START_REPEAT);
    manager.GetSystem(2)->GetStartBarline()->SetKind(CBarlineChunk::KIND_START_REPEAT);
    BreakPartIntoPages(part);
    const CZAVSystem* pLine = part.GetPages()[0]->GetLine(0);
    ASSERT_GE(pLine->GetBarSlots().size(), 4u);
    const int S = pLine->GetFirstStaff()->GetLineSpacing();
    const int H = S / 2;
    const std::vector<CZAVBarSlot>& bars = pLine->GetBarSlots();
    // The first bar: its time end grows by a spacing and its content starts two spacings later.
    EXPECT_EQ(bars[0].nContentStart, bars[0].nTimeEnd + 2 * S);
    // A later bar: the clef room of a repeat start, else half a gap.
    EXPECT_EQ(bars[1].nClefEnd, H);
    EXPECT_EQ(bars[2].nClefEnd, H + H + S);
    EXPECT_EQ(bars[2].nContentStart, bars[2].nTimeEnd);
    // The start computed in the slot is also stored on the bar column itself.
    EXPECT_EQ(manager.GetSystem(2)->GetLeadingSpace(), bars[2].nContentStart);
}

// The key changes at bar 6, which is the first bar of the second line. Room at the end of the
// first line is kept only if there is a change and its chunk asks to be announced; the second line
// shows the new key in either case.
TEST_F(ZAVLayoutTest, OnlyALineEndBeforeAChangeShownAtTheLineEndKeepsACourtesyArea)
{
    struct
    {
        const char* what;
        bool bChange;
        bool bShowCourtesy;
        bool bCourtesy;
    } const cases[] = {
        { "key change with courtesy", true, true, true },
        { "key change without courtesy", true, false, false },
        { "no change", false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPart& part = Part(1, 12);
        if (c.bChange) {
            auto* pKey = new CKeySignatureChunk(NextObjectId(*score.GetIdCounter()));
            pKey->Set(3, CKeySignatureChunk::KIND_SHARPS, c.bShowCourtesy);
            // The key covers bars 6 to 11, exactly the second line, so the change coincides with
            // the line break.
            for (int b = 6; b < 12; ++b)
                pKey->AddMeasure(Measure(part, 0, b));
        }
        BreakPartIntoPages(part);
        const CZAVPage& page = *part.GetPages()[0];
        ASSERT_EQ(page.GetLineCount(), 2);
        const int nSpacing = CMeasure::DEFAULT_LINE_DISTANCE;
        // Three spacings for the three sharps, and two halves. The halves are divided separately
        // so that an odd spacing is cut the same way as in the layout.
        const int nWant = c.bCourtesy ? 3 * nSpacing + nSpacing / 2 + nSpacing / 2 : 0;
        EXPECT_EQ(page.GetLine(0)->GetBarSlots().back().nEndTotal, nWant);
        EXPECT_EQ(page.GetLine(0)->GetLastBar()->GetTrailingSpace(), nWant);
        // Only the last bar of the line gives up room; the first bar keeps none.
        EXPECT_EQ(page.GetLine(0)->GetFirstBar()->GetTrailingSpace(), 0);
        // The last line of the part has none.
        EXPECT_EQ(page.GetLine(1)->GetBarSlots().back().nEndTotal, 0);
        // The second line opens with the new key.
        if (c.bChange) {
            const CZAVBarSlot& start = page.GetLine(1)->GetBarSlots().front();
            EXPECT_EQ(start.nKeyEnd - start.nClefEnd, 3 * nSpacing + nSpacing / 2);
        }
    }
}

// With a page break at bar 12 the first page has two lines and the second three. The flag of
// NextLine and PrevLine says whether they may cross to another page, and a null line asks for the
// first or the last line of the page.
TEST_F(ZAVLayoutTest, PagesAndLinesAnswerTheirNeighbours)
{
    CZAVSystem fresh(nullptr);
    // -100 is the value before any bar is on the line. Once laid out, the line takes the value
    // from parameter 3 of its first bar.
    EXPECT_EQ(fresh.GetLabelOffset(), -100);

    CPart& part = Part(1, 30);
    part.GetSystemManager()->GetSystem(0)->SetParam(3, 1234);
    part.GetSystemManager()->GetSystem(12)->GetStartBarline()->SetBreakCode(CBarlineChunk::BREAK_PAGE);
    BreakPartIntoPages(part);
    const auto& pages = part.GetPages();
    ASSERT_EQ(pages.size(), 2u);
    CZAVPage& first = *pages[0];
    CZAVPage& second = *pages[1];
    EXPECT_EQ(first.GetLine(0)->GetLabelOffset(), 1234);
    EXPECT_TRUE(first.IsFirstPage());
    EXPECT_FALSE(second.IsFirstPage());
    EXPECT_EQ(first.GetNextPage(), &second);
    EXPECT_EQ(second.GetNextPage(), nullptr);
    CZAVSystem* pLast = first.GetLine(first.GetLineCount() - 1);
    EXPECT_EQ(first.NextLine(pLast, true), second.GetLine(0));
    EXPECT_EQ(first.NextLine(pLast, false), nullptr);
    EXPECT_EQ(second.NextLine(second.GetLine(second.GetLineCount() - 1), true), nullptr);
    EXPECT_EQ(first.NextLine(nullptr, true), first.GetLine(0));
    EXPECT_EQ(second.PrevLine(second.GetLine(0), true), pLast);
    EXPECT_EQ(second.PrevLine(nullptr, false), second.GetLine(second.GetLineCount() - 1));
    EXPECT_TRUE(first.GetLine(0)->IsFirstOfPart());
    EXPECT_FALSE(second.GetLine(0)->IsFirstOfPart());
    EXPECT_TRUE(pLast->IsLastOnPage());
    CSystem* pBar13 = part.GetSystemManager()->GetSystem(13);
    EXPECT_EQ(second.FindLineOfBar(pBar13), second.GetLine(0));
    // A page finds only bars on its own lines; it does not search its neighbours.
    EXPECT_EQ(first.FindLineOfBar(pBar13), nullptr);
    EXPECT_EQ(second.FindLineOfBarIndex(13), second.GetLine(0));
    // The second line begins below the top margin and the full height of the first.
    EXPECT_EQ(second.GetLineTop(second.GetLine(1)), 4572 + second.GetLine(0)->GetHeight());
    EXPECT_EQ(first.DescribeTemplate(), CString("8.5 x 11.0 in."));
    // The page image of a page is the part's image slot of the page's number.
    part.GetPageImages().AddImage("scans/a.tif", 3);
    CString strPath;
    int nImagePage = -1;
    EXPECT_TRUE(first.GetPageImageInfo(strPath, nImagePage));
    EXPECT_EQ(strPath, CString("scans/a.tif"));
    EXPECT_EQ(nImagePage, 3);
    // Only one image was added, so the slot for the second page's number is missing.
    EXPECT_FALSE(second.GetPageImageInfo(strPath, nImagePage));
    const CZAVStaff* pStaff = first.GetLine(0)->GetFirstStaff();
    EXPECT_EQ(first.GetLine(0)->FindStaff(pStaff), 0);
    EXPECT_EQ(first.GetLine(0)->FindStaffOf(part.GetSystemManager()->GetStaff(0)), pStaff);
    // The only staff of a part is the top and the bottom one at once, so it carries both barline
    // ends.
    EXPECT_EQ(pStaff->GetGroupFlags() & 0x7, 0x7u);
}

// A snapshot records the bars and widths of each line. Restore prepares the bars from these
// records, and the next BreakIntoLines then arrives at the same lines, even if the page width has
// changed in between.
TEST_F(ZAVLayoutTest, ASnapshotPutsTheRecordedBarsOnTheSameLinesAgain)
{
    CPart& part = Part(1, 36);
    // Uneven widths, and a page break after three lines.
    for (int b = 0; b < 36; ++b)
        part.GetSystemManager()->GetSystem(b)->SetWidth(6000 + 1500 * (b % 5));
    part.GetSystemManager()->GetSystem(20)->GetStartBarline()->SetBreakCode(CBarlineChunk::BREAK_PAGE);
    // The snapshot below is taken with false, so the lines it records have to exist already.
    part.BreakIntoLines();
    const auto before = Shape(part);
    ASSERT_EQ(before.size(), 2u);

    CLineLayoutSnapshot snapshot(nullptr, &part);
    snapshot.Capture(false);
    std::size_t nLines = 0;
    for (const auto& page : before)
        nLines += page.size();
    EXPECT_EQ(snapshot.GetLines().size(), nLines);

    // Restore does not break the lines itself, which is why the breaking follows it.
    snapshot.Restore(nullptr);
    part.BreakIntoLines();
    EXPECT_EQ(Shape(part), before);

    // Half the printable width: the same bars on every line, each half as wide.
    const int nWideBar = part.GetSystemManager()->GetSystem(1)->GetWidth();
    CPageTemplate narrow = part.GetPageTemplates().GetPreset(0);
    // Adds half of the printable width to the right margin, so that the other half remains.
    narrow.m_nRightMargin += (narrow.m_nWidth - narrow.m_nLeftMargin - narrow.m_nRightMargin) / 2;
    part.GetPageTemplates().SetPreset(0, narrow);
    // The same snapshot serves a second time; restoring does not use it up.
    snapshot.Restore(nullptr);
    part.BreakIntoLines();
    // The pages are joined into one list, because the snapshot also holds its lines in one list
    // regardless of pages.
    std::vector<int> barsPerLine;
    for (const auto& page : Shape(part))
        barsPerLine.insert(barsPerLine.end(), page.begin(), page.end());
    std::vector<int> recorded;
    for (const auto& line : snapshot.GetLines())
        recorded.push_back(int(line.barWidths.size()));
    EXPECT_EQ(barsPerLine, recorded);
    EXPECT_NEAR(part.GetSystemManager()->GetSystem(1)->GetWidth(), nWideBar / 2, 2);
}

TEST_F(ZAVLayoutTest, TwoPagesOfThreeLinesGiveSixRecordsInPageOrder)
{
    CPart& part = Part(1, 36);
    part.GetSystemManager()->GetSystem(18)->GetStartBarline()->SetBreakCode(CBarlineChunk::BREAK_PAGE);
    CLineLayoutSnapshot snapshot(nullptr, &part);
    // Nothing has broken this part since the page break was set: with true, Capture breaks it
    // first and then records the lines.
    snapshot.Capture(true);
    ASSERT_EQ(Shape(part), (std::vector<std::vector<int>> { { 6, 6, 6 }, { 6, 6, 6 } }));
    ASSERT_EQ(snapshot.GetLines().size(), 6u);
    // Record 3 is the first line of the second page. Its six bars share 68580, which makes 11430
    // each.
    EXPECT_EQ(snapshot.GetLines()[3].nBarAreaWidth, 77724 - 2 * 4572);
    EXPECT_EQ(snapshot.GetLines()[3].barWidths, std::vector<int>(6, (77724 - 2 * 4572) / 6));
}

// Restore opens progress steps inside those of its caller and must close just as many. The caller
// has one level open, so the depth is 1 again afterwards; a level left open would distort the
// progress of all later steps.
TEST_F(ZAVLayoutTest, ARestoreWithProgressClosesTheStepsItOpensAndKeepsTheLines)
{
    CPart& part = Part(1, 36);
    CProgressInterface progress;
    CLineLayoutSnapshot snapshot(&progress, &part);
    snapshot.Capture(true);
    const auto before = Shape(part);
    // The caller's own level, which Restore must leave open.
    progress.BeginSteps(2);
    snapshot.Restore(nullptr);
    EXPECT_EQ(progress.GetLevelDepth(), 1u);
    part.BreakIntoLines();
    EXPECT_EQ(Shape(part), before);
}

TEST_F(ZAVLayoutTest, BreakingEdgeCases)
{
    using TShape = std::vector<std::vector<int>>;
    // The height of a one-staff line on the default page.
    CPart& probe = Part(1, 1);
    BreakPartIntoPages(probe);
    // The cases below build page heights from this value, so that a page holds an exact number of
    // lines whatever the default distances are.
    const int nLineHeight = probe.GetPages()[0]->GetLine(0)->GetHeight();
    ASSERT_GT(nLineHeight, 0);

    // Each case prepares a new part through its function before breaking it, so templates and
    // parameters are in place when the pages are made.
    struct
    {
        const char* what;
        int nBars;
        bool bSingleLine;
        std::function<void(CPart&)> prepare;
        TShape expected;
    } const cases[] = {
        { "no bar column gives one empty page", 2, false,
            [](CPart& part) {
                // RemoveSystem hands the removed objects over in this list, and they are deleted
                // only after the loop, when no bar column is left that could refer to them.
                CScoreObjectList removed;
                CSystemManager& manager = *part.GetSystemManager();
                while (manager.GetSystemCount() > 0)
                    manager.RemoveSystem(manager.GetLastSystem(), true, removed);
                for (CScoreObject* pObject : removed)
                    delete pObject;
            },
            { {} } },
        { "a page break is ignored on a single line", 12, true,
            [](CPart& part) {
                part.GetSystemManager()->GetSystem(3)->GetStartBarline()->SetBreakCode(
                    CBarlineChunk::BREAK_PAGE);
            },
            { { 12 } } },
        // Pages of two lines' height and the title's: the title alone still leaves two lines on the
        // first page, title and credit line one.
        { "the title keeps two lines on the first page", 24, false,
            [nLineHeight](CPart& part) {
                CPageTemplate& page = part.GetPageTemplates().GetPreset(PAGE_SIDE_CENTERED);
                // The page has room for the title and exactly two lines. Parameter 0 switches the
                // title on, which uses up the extra height on the first page.
                page.m_nHeight
                    = page.m_nTopMargin + page.m_nBottomMargin + 2 * nLineHeight + CZAVPage::TITLE_HEIGHT;
                part.SetParam(0, 1);
            },
            { { 6, 6 }, { 6, 6 } } },
        { "title and credit line leave one line", 24, false,
            [nLineHeight](CPart& part) {
                CPageTemplate& page = part.GetPageTemplates().GetPreset(PAGE_SIDE_CENTERED);
                page.m_nHeight
                    = page.m_nTopMargin + page.m_nBottomMargin + 2 * nLineHeight + CZAVPage::TITLE_HEIGHT;
                part.SetParam(0, 1);
                // The credit line takes height from the first page on top of the title, so only
                // one line still fits there. Four lines then spread as one, two and one.
                part.SetParam(1, 1);
            },
            { { 6 }, { 6, 6 }, { 6 } } },
        // A narrow first page of one line: the line refused there is measured again on the wider
        // next page and takes more bars.
        { "a wider template re-measures the open line", 12, false,
            [nLineHeight](CPart& part) {
                // The front page differs from the pages after it, so the width available to a line
                // changes when the line moves to the next page.
                CPageTemplateList& templates = part.GetPageTemplates();
                templates.SetLayout(PAGE_LAYOUT_LOOSE_LEAF_HEADER);
                CPageTemplate front = templates.GetPreset(PAGE_SIDE_CENTERED);
                // Room for one line and 10 to spare, so the second line is refused on this page.
                front.m_nHeight = front.m_nTopMargin + front.m_nBottomMargin + nLineHeight + 10;
                // Leaves a width of 37338, which is 3.5 bars of 10668, so three bars fit. The
                // refused line was measured at this width too and would keep three bars if it were
                // not measured again.
                front.m_nRightMargin = front.m_nWidth - front.m_nLeftMargin - 37338;
                templates.SetPreset(PAGE_SIDE_FRONT, front);
            },
            { { 3 }, { 6, 3 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPart& part = Part(1, c.nBars);
        c.prepare(part);
        BreakPartIntoPages(part, c.bSingleLine);
        EXPECT_EQ(Shape(part), c.expected);
        const CZAVPage& first = *part.GetPages().front();
        // The heights are 0 unless the part's parameter switches the title or the credit line on.
        EXPECT_EQ(first.GetTitleHeight(), part.GetParam(0) ? CZAVPage::TITLE_HEIGHT : 0);
        EXPECT_EQ(first.GetCreditHeight(), part.GetParam(1) ? CZAVPage::CREDIT_HEIGHT : 0);
    }
}

TEST_F(ZAVLayoutTest, BarsPerLineShareTheLineAndPagesAreFoundInOrder)
{
    CPart& part = Part(1, 12);
    BreakPartIntoPages(part);
    ASSERT_EQ(Shape(part), (std::vector<std::vector<int>> { { 6, 6 } }));
    // Bars 2 to 8: the lines holding them get 4 bars each, then the rest follow at their widths.
    part.SetBarsPerLine(nullptr, 2, 8, 4);
    EXPECT_EQ(Shape(part), (std::vector<std::vector<int>> { { 4, 4, 4 } }));
    // With four bars to a line, bar 5 is on the second line. Bar 12 would be the thirteenth and
    // does not exist.
    EXPECT_EQ(part.FindLineOfBar(5), part.GetFirstPage()->GetLine(1));
    EXPECT_EQ(part.FindLineOfBar(12), nullptr);

    // A second page is needed to test the steps from page to page, which give null beyond the last
    // one, as does an index out of range.
    part.GetSystemManager()->GetSystem(6)->GetStartBarline()->SetBreakCode(CBarlineChunk::BREAK_PAGE);
    BreakPartIntoPages(part);
    ASSERT_EQ(part.GetPageCount(), 2);
    EXPECT_EQ(part.GetNextPage(part.GetFirstPage()), part.GetLastPage());
    EXPECT_EQ(part.GetPrevPage(part.GetLastPage()), part.GetFirstPage());
    EXPECT_EQ(part.GetNextPage(part.GetLastPage()), nullptr);
    EXPECT_EQ(part.GetPage(2), nullptr);
    EXPECT_EQ(part.GetPage(-1), nullptr);
}

// The score keeps one list over all parts: two pages of the first part, then one of the second.
// Each breaking renews the list and the page numbers, and so does removing a part.
TEST_F(ZAVLayoutTest, TheScoreListsAndNumbersThePagesOfAllPartsAfterEachBreaking)
{
    CPart& first = Part(1, 12);
    CPart& second = Part(1, 6);
    first.GetSystemManager()->GetSystem(6)->GetStartBarline()->SetBreakCode(CBarlineChunk::BREAK_PAGE);
    first.BreakIntoLines();
    // Taken after the first part is broken, so that the difference covers the second breaking
    // alone.
    const DWORD before = score.GetChangeCounter();
    second.BreakIntoLines();
    // Breaking advances the counter, and listing the pages advances it again.
    EXPECT_EQ(score.GetChangeCounter(), before + 2);
    ASSERT_EQ(score.GetPageCount(), 3);
    EXPECT_EQ(score.GetPage(1), first.GetLastPage());
    EXPECT_EQ(score.GetPage(2), second.GetFirstPage());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(score.GetPage(i)->GetScorePageIndex(), i);
    EXPECT_EQ(score.IndexOfPage(second.GetFirstPage()), 2);
    EXPECT_EQ(score.GetPage(3), nullptr);

    // Lines are found by the bar column they begin with, on any page.
    EXPECT_EQ(first.FindLine(first.GetSystemManager()->GetSystem(6)), first.GetLastPage()->GetLine(0));
    EXPECT_EQ(first.FindLine(first.GetSystemManager()->GetSystem(7)), nullptr);

    // A part that goes takes its pages out of the list.
    score.RemovePartAt(0);
    ASSERT_EQ(score.GetPageCount(), 1);
    EXPECT_EQ(score.GetPage(0)->GetScorePageIndex(), 0);

    // Changing the mode lays out the score at once; the shape is checked without a separate
    // breaking.
    score.SetLayoutMode(CScore::SINGLE_LINE_LAYOUT);
    EXPECT_EQ(Shape(*score.GetPart(0)), (std::vector<std::vector<int>> { { 6 } }));
}

// The program's view-mode setting installed meanwhile; nothing registered with a negative value.
class CViewModeSetting : public IPropertiesOwner
{
public:
    // Remembers the settings object in force and takes its place for its own lifetime. A negative
    // mode installs an object in which the setting is missing, which is a different case from an
    // unusable stored value.
    explicit CViewModeSetting(int nMode)
        : m_pPrevious(GetSettingsApp())
    {
        CreateDialogProperties(false);
        if (nMode >= 0)
            AddInt(CScore::SETTING_LAYOUT_MODE, false, nMode);
        SetSettingsApp(this);
    }
    // Puts the earlier settings object back, so that later tests are not affected.
    ~CViewModeSetting() override { SetSettingsApp(m_pPrevious); }

private:
    IPropertiesOwner* m_pPrevious;
};

// Uses no fixture, because a fixture would construct its score before the setting is installed.
// The values 0, 1 and 3 are taken over; an unknown one such as 9, or a missing setting, gives mode
// 1.
TEST(ScoreLayoutModeTest, ANewScoreStartsInTheViewModeOfTheProgramSettings)
{
    struct
    {
        int nStored; // -1: not registered
        int nMode;
        std::vector<std::vector<int>> shape;
    } const cases[] = {
        { 3, CScore::SINGLE_LINE_LAYOUT, { { 12 } } },
        { 0, 0, { { 6, 6 } } },
        { 1, 1, { { 6, 6 } } },
        { 9, 1, { { 6, 6 } } },
        { -1, 1, { { 6, 6 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nStored);
        // Must come before the score, which reads the mode when it is constructed.
        CViewModeSetting setting(c.nStored);
        CStandaloneScoreDocument document;
        CScore score;
        score.SetOwner(&document);
        EXPECT_EQ(score.GetLayoutMode(), c.nMode);
        CPart* pPart = test::AddFixturePart(score, 1, 12);
        for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
            pBar->SetWidth(10668);
        score.Reformat(nullptr);
        EXPECT_EQ(BarsPerLine(*pPart), c.shape);
    }
    // The last setting has gone with the loop, so this score finds only what was installed before
    // the test.
    CScore withoutSettings;
    EXPECT_EQ(withoutSettings.GetLayoutMode(), 1);
}

// The applied list replaces the layout and the presets, but the page the part had of its own
// stays, as the page count of 1 shows. The flag decides what yields on the narrower page: the bar
// widths, if the lines are kept, or the number of bars per line.
TEST_F(ZAVLayoutTest, AppliedPageTemplatesKeepThePartsOwnPagesAndOptionallyItsLines)
{
    CPart& part = Part(1, 12);
    part.GetPageTemplates().AddRecognizedPage(CPageTemplate());
    part.BreakIntoLines();
    CPageTemplateList applied;
    applied.SetLayout(PAGE_LAYOUT_FACING);
    CPageTemplate narrow = applied.GetPreset(PAGE_SIDE_CENTERED);
    // Leaves half of 68580, that is 34290.
    narrow.m_nRightMargin += narrow.GetPrintableWidth() / 2;
    // All slots get the narrow page, so the width is the same on whichever side a page falls.
    for (int slot = 0; slot < CPageTemplateList::SLOT_COUNT; ++slot)
        applied.SetPreset(slot, narrow);

    CProgressInterface progress;
    score.ApplyPageTemplates(nullptr, applied, true, &progress);
    // The progress must end complete and with no level left open.
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0);
    EXPECT_EQ(progress.GetLevelDepth(), 0u);
    const CPageTemplateList& now = part.GetPageTemplates();
    EXPECT_EQ(now.GetLayout(), PAGE_LAYOUT_FACING);
    EXPECT_EQ(now.GetPageCount(), 1);
    EXPECT_EQ(now.GetPreset(PAGE_SIDE_LEFT).m_nRightMargin, narrow.m_nRightMargin);
    // Half the width: the six bars of each line are kept, each half as wide.
    EXPECT_EQ(Shape(part), (std::vector<std::vector<int>> { { 6, 6 } }));
    // Six bars share 34290, about 5715 each.
    EXPECT_NEAR(part.GetSystemManager()->GetSystem(0)->GetWidth(), narrow.GetPrintableWidth() / 6, 2);

    // Without keeping the lines the bars keep their widths and the narrow lines hold fewer.
    CPart& loose = Part(1, 12);
    score.ApplyPageTemplates(nullptr, applied, false, nullptr);
    // At their own width of 10668 three bars take 32004 of 34290, and a fourth does not fit.
    EXPECT_EQ(Shape(loose), (std::vector<std::vector<int>> { { 3, 3, 3, 3 } }));
}

// 150 is a percentage: a bar of 10000 becomes 15000 and the margin grows by half.
TEST_F(ZAVLayoutTest, ScaledTextsScaleBarsAndPageTemplates)
{
    CPart& part = Part(1, 2, 10000);
    const int nMargin = part.GetPageTemplates().GetPreset(0).m_nLeftMargin;
    part.ScaleTexts(nullptr, 150);
    EXPECT_EQ(part.GetSystemManager()->GetSystem(1)->GetWidth(), 15000);
    EXPECT_EQ(part.GetPageTemplates().GetPreset(0).m_nLeftMargin, nMargin * 3 / 2);
}

// The layout of every page, line and laid-out staff (records and anchors in list order, chunks by
// id) and then every measure's place on its line.
std::vector<std::int64_t> DescribeLayout(CScore& score)
{
    // The layout becomes one flat list of numbers, so that two scores can be compared with a
    // single check. Chunks appear by id, since pointers differ between two scores.
    std::vector<std::int64_t> out;
    TLayoutPools& pools = score.GetLayoutPools();
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CPart* pPart = score.GetPart(p);
        for (const auto& pPage : pPart->GetPages()) {
            for (int l = 0; l < pPage->GetLineCount(); ++l) {
                const CZAVSystem* pLine = pPage->GetLine(l);
                out.push_back(pLine->GetBarCount());
                for (int s = 0; s < pLine->GetStaffCount(); ++s) {
                    const CZAVStaff* pStaff = pLine->GetStaff(s);
                    for (const std::vector<int>* pList : { &pStaff->GetDrawnObjects(),
                             &pStaff->GetWideObjects(), &pStaff->GetStaffObjects() }) {
                        // The size goes in front of each list, so that a record moved from one
                        // list to the next changes the description even if all its values stay the
                        // same.
                        out.push_back(std::int64_t(pList->size()));
                        for (int nIndex : *pList) {
                            const CDrawnObject* pObject = pools.drawnObjects.Get(nIndex);
                            out.insert(out.end(),
                                { pObject->GetChunk() ? pObject->GetChunk()->GetObjectId() : -1,
                                    pObject->GetLeft(), pObject->GetTop(), pObject->GetRight(),
                                    pObject->GetBottom(), pObject->GetRefX(), pObject->GetFlags() });
                        }
                    }
                    // Anchors are kept in the order of the staff's list, so a different order
                    // counts as a different layout.
                    out.push_back(std::int64_t(pStaff->GetAnchors().size()));
                    for (int nIndex : pStaff->GetAnchors()) {
                        const CChunkAnchor* pAnchor = pools.anchors.Get(nIndex);
                        out.insert(out.end(),
                            { pAnchor->GetChunk() ? pAnchor->GetChunk()->GetObjectId() : -1, pAnchor->GetX(),
                                pAnchor->GetY(), pAnchor->GetKind(), pAnchor->GetHandleId() });
                    }
                }
            }
        }
        // After the pages: a page asked for its lines writes its measures' places.
        CSystemManager& manager = *pPart->GetSystemManager();
        for (int s = 0; s < manager.GetStaffCount(); ++s) {
            const CStaff* pStaff = manager.GetStaff(s);
            for (int b = 0; b < pStaff->GetMeasureCount(); ++b)
                out.insert(
                    out.end(), { pStaff->GetMeasure(b)->GetXOnLine(), pStaff->GetMeasure(b)->IsOnLine() });
        }
    }
    return out;
}

// Each maker is called twice and must build the same score with the same ids both times, because
// the ids are part of the comparison. One score takes the short way used after loading, the other
// two complete reformats.
TEST_F(ZAVLayoutTest, TheLayoutAfterLoadingIsTheLayoutOfTwoFullReformats)
{
    // The layout after loading breaks twice and lays out no page until it is asked for its lines.
    const std::function<std::unique_ptr<CScore>(IScoreDocument&)> makers[] = {
        [](IScoreDocument& document) { return test::MakeFixtureScore(document); },
        [](IScoreDocument& document) {
            std::unique_ptr<CScore> pScore = test::MakeLargeScore(document, 3, 40);
            CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
            test::AddFixtureBeamGroups(*pScore, manager.GetStaff(0), 2, true);
            test::AddFixtureBeamGroups(*pScore, manager.GetStaff(1), 1, false);
            // Staff 2 shows on some lines only.
            for (int b = 6; b < 30; ++b)
                manager.GetStaff(2)->GetMeasure(b)->SetVisible(false);
            return pScore;
        },
    };
    for (std::size_t i = 0; i < std::size(makers); ++i) {
        SCOPED_TRACE(i);
        CStandaloneScoreDocument loadedDocument;
        CStandaloneScoreDocument fullDocument;
        std::unique_ptr<CScore> pLoaded = makers[i](loadedDocument);
        std::unique_ptr<CScore> pFull = makers[i](fullDocument);
        pLoaded->LayOutAfterLoading();
        pFull->Reformat(nullptr);
        // The second pass starts from what the first one left behind, and the layout after loading
        // has to match that state, not the one after a single pass.
        pFull->Reformat(nullptr);
        const auto& pages = pLoaded->GetPart(0)->GetPages();
        ASSERT_EQ(pages.size(), pFull->GetPart(0)->GetPages().size());
        // Checked before DescribeLayout, which asks the pages for their lines and thereby ends the
        // pending state.
        EXPECT_TRUE(std::all_of(
            pages.begin(), pages.end(), [](const auto& pPage) { return pPage->IsLayoutPending(); }));
        // More records than free ones means that some are in use; otherwise the comparison could
        // succeed on two empty layouts.
        ASSERT_GT(pFull->GetLayoutPools().drawnObjects.GetSize(),
            pFull->GetLayoutPools().drawnObjects.GetFreeCount());
        EXPECT_EQ(DescribeLayout(*pLoaded), DescribeLayout(*pFull));
    }
}

// Each appended bar is as wide as a whole line and is cut into nSplit columns, where 0 counts as
// 1. Two bars split in three add six columns of a third of the line each.
TEST_F(ZAVLayoutTest, AppendedBarsTakeALinesWidthSplitIntoEqualColumns)
{
    for (int nSplit : { 0, 1, 3 }) {
        SCOPED_TRACE(nSplit);
        CPart& part = Part(1, 2);
        CSystem* pModel = part.GetSystemManager()->GetLastSystem();
        // A mark on the last bar, which serves as the model: the new columns must carry its
        // parameter too.
        pModel->SetParam(0, 77);
        part.AppendBars(nullptr, 2, nSplit);
        const int nParts = std::max(nSplit, 1);
        CSystemManager& manager = *part.GetSystemManager();
        ASSERT_EQ(manager.GetSystemCount(), 2 + 2 * nParts);
        const int nLine = part.GetFirstPage()->GetLine(0)->GetBarAreaWidth();
        for (int b = 2; b < manager.GetSystemCount(); ++b) {
            // The tolerance allows for rounding when the line's width is shared among the columns.
            EXPECT_NEAR(manager.GetSystem(b)->GetWidth(), nLine / nParts, 2);
            EXPECT_EQ(manager.GetSystem(b)->GetParam(0), 77);
        }
        EXPECT_TRUE(manager.GetSystem(2)->GetMeasure(0)->IsVisible());
    }
}

} // namespace
} // namespace qm
