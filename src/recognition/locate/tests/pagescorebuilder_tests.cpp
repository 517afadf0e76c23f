// The page score builder on small located pages: staff tables become bar columns and measures
// with their spaces and margins, the cursors walk the page systems, and each maker's chunks are
// checked in the built score (and in the score read back from its ZAV bytes).
#include "recognition/locate/pagescorebuilder.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/archeinfo.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/dynamicsymbols.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogitem.h"

#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/octavelinechunk.h"
#include "score/symbols/pedalchunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tiechunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <tuple>

namespace qm {

namespace {

// Page sizes are in score units, 9144 to the inch: 77724 is 8.5 inches and 100584 is 11. At the
// default 300 dpi a pixel is 30.48 units, which turns the pixel positions in the tests into the
// unit values they expect.
constexpr int kPageWidth = 77724;
constexpr int kPageHeight = 100584;
// The height of a staff's middle line. A staff space counts 512, so the top line of five lies at
// kMiddle + 1024 and a row one space under the bottom line at kMiddle - 1536. Heights stored in
// chunks have the bit 0x8000000 added to this word.
constexpr int kMiddle = 0x800400;

// A staff table of systems of five-line staves, 20 px apart, from x 100 to 2300; each system's
// staves are 200 px apart and the systems 600 px apart, the first top line at y 300.
TStaffParamTable BuilderStaffTable(const std::vector<int>& systems, int nSpacing = 20, int nFirstTop = 300)
{
    // Value-initialised, so the grouping flags, the late-found mark and the unused staff slots are
    // zero unless a test sets them.
    TStaffParamTable table {};
    int t = 0;
    int y = nFirstTop;
    for (int staves : systems) {
        for (int k = 0; k < staves; ++k, ++t) {
            // The index t runs on over all systems, which makes it the page-wide staff number that
            // the cursors take later.
            TStaffTrace& trace = table.aStaff[t];
            trace.nSpacing = nSpacing;
            trace.nSamples = 2;
            // The joined flag is what makes staves one system: each staff but a system's last is
            // joined to the next. For { 2, 2 } staves 0 and 2 carry it, and the gap between 1 and
            // 2 starts a new system.
            trace.nLeftFlags = k + 1 < staves ? STAFF_JOINED_NEXT : 0;
            // Two samples with the same rows, one at each end of the lines, describe level staves
            // 2200 px long.
            for (int s = 0; s < 2; ++s) {
                trace.aSample[s].nX = s == 0 ? 100 : 2300;
                trace.aSample[s].nLines = 5;
                for (int l = 0; l < 5; ++l)
                    trace.aSample[s].anY[l] = y + nSpacing * l;
            }
            y += 200;
        }
        // Comes on top of the 200 already added after the system's last staff, so tops 600 px
        // apart separate that staff from the next system. For { 2, 2 } the tops are 300, 500, 1100
        // and 1300.
        y += 400;
    }
    table.nStaves = t;
    return table;
}

// The template handed to each page only gives the size. The margins are worked out when the page
// is finished.
CPageTemplate LetterPage()
{
    CPageTemplate page;
    page.m_nWidth = kPageWidth;
    page.m_nHeight = kPageHeight;
    return page;
}

// A page job on a document of its own (or a shared one) with one page begun and built.
struct BuiltPage
{
    // The member order matters for destruction: the builder goes first, then the score it writes
    // to, then the document that owns the score.
    CStandaloneScoreDocument ownDocument;
    CScore score;
    std::unique_ptr<CPageScoreBuilder> pBuilder;

    explicit BuiltPage(const TStaffParamTable& table, int nDpi = 300, bool bStavesAtBottom = true,
        CStandaloneScoreDocument* pDocument = nullptr)
    {
        // With a shared document the score is given its owner, but the document is not told of the
        // score. Several pages can then hang on one document, as the threaded test needs, without
        // each overwriting its score.
        CStandaloneScoreDocument& document = pDocument ? *pDocument : ownDocument;
        score.SetOwner(&document);
        if (!pDocument)
            document.SetScore(&score);
        pBuilder = std::make_unique<CPageScoreBuilder>(&score);
        // The setting has to be made before the first page is built, because it decides which
        // staves of the part a short system uses.
        pBuilder->SetStavesAtBottom(bStavesAtBottom);
        // The part must exist before a page begins: the page's systems, templates and images are
        // all kept in it.
        pBuilder->NewPart();
        NextPage(table, nDpi);
    }

    // Adds another page to the same part. It does not finish the page before, so a test that goes
    // on to a second page calls FinishPage first. Passing null as the item gives a page without an
    // image.
    void NextPage(const TStaffParamTable& table, int nDpi = 300)
    {
        pBuilder->BeginPage(nullptr, 1, LetterPage(), nDpi);
        pBuilder->BuildSystems(table);
    }

    CPageScoreBuilder& B() { return *pBuilder; }
    CSystemManager& Manager() { return *pBuilder->GetPart()->GetSystemManager(); }
    // A "system" of the manager is one bar column here, not a line of the page. Columns are
    // counted on through lines and pages, so the second line's first bar is Column(1) until a
    // barline splits the first line.
    CSystem* Column(int i) { return Manager().GetSystem(i); }
    CMeasure* Measure(int column, int staff) { return Column(column)->GetMeasure(staff); }
    // Cursor 0 on the staff with the page-wide number.
    CPageScoreBuilder& On(int staff)
    {
        // The number counts staves down the whole page: with { 2, 2 } number 3 is the second staff
        // of the second system. The expectation does not stop the test, so a wrong number shows up
        // here and in what follows.
        EXPECT_TRUE(pBuilder->SetCursorToStaff(0, staff));
        return *pBuilder;
    }
    // The measure position of page x on the cursor's staff.
    int PositionAt(int x)
    {
        int offset = 0;
        // Takes the builder's own way from page pixels to a measure position, so an expected value
        // moves with the header in front of the notes just as the placed symbols do. Cursor 0 must
        // be on a staff, and the header should be the one the symbol was placed with.
        CMeasure* pMeasure = pBuilder->FindMeasureAt(0, pBuilder->ToUnits(x), offset);
        return pBuilder->MeasurePosition(pMeasure, offset);
    }
};

// Goes by way of the stem's measure, since the measure is what lists the notes. That list also
// holds the heads of other stems, so each note is matched by its stem. Returns null when the stem
// has no head.
CNoteChunk* FirstNote(CStemChunk* pStem)
{
    std::vector<std::pair<CNoteChunk*, int>> notes;
    pStem->GetVerticalEvent()->GetMeasure()->CollectNotes(notes);
    for (const auto& entry : notes) {
        if (entry.first->GetStem() == pStem)
            return entry.first;
    }
    return nullptr;
}

// A note on the middle line at page x (head 16 px wide), stem up.
CNoteChunk* MiddleNote(CPageScoreBuilder& builder, int x, int nStep = 132)
{
    // The stem has to come first: AddNoteHead takes no stem and puts the head on the builder's
    // current one. With no measure under the cursor no stem is made, and null is passed on to the
    // caller.
    CStemChunk* pStem = builder.AddStem(0, x - 10, 3, 0, true, nullptr);
    if (!pStem)
        return nullptr;
    // A step is half a space, 10 px. Step 132 is the middle line at row 340, 134 lies a space
    // above it at row 320, and 124 is eight steps down at row 420.
    const int y = 340 + (132 - nStep) * 10;
    CNoteChunk* pNote = builder.AddNoteHead(nStep, 0, 0, CRect(x - 8, y - 8, x + 8, y + 8));
    // The stem's rectangle ends at the head's centre and reaches 70 px above it, set only once the
    // head is there.
    builder.SetStemLength(0, pStem, true, CRect(x + 6, y - 70, x + 8, y));
    return pNote;
}

// A level arc that tests bend as needed. Both ends lie on the rectangle's top row, and the inner
// rectangle is 4 px tall, well within what a tie may have. A test that wants a slope or a tall arc
// changes end.y or inner afterwards.
CArcheInfo FlatArc(int x1, int x2, int y)
{
    CArcheInfo arc;
    arc.rect = CRect(x1, y, x2, y + 8);
    arc.start = CPoint(x1, y);
    arc.end = CPoint(x2, y);
    arc.inner = CRect(x1, y + 2, x2, y + 6);
    arc.bDown = true;
    return arc;
}

// The tags of every measure's chunks with each note's pitch word and tie links, staff by staff
// and bar by bar, and each staff's spanner tags.
std::vector<std::string> MeasureTags(const CScore& score)
{
    // Each staff gives one row for its spanners and then one per bar, so a difference between two
    // scores points at the staff and bar where it arises. Only the first part is read.
    std::vector<std::string> rows;
    const CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    for (CStaff* pStaff : manager.GetStaves()) {
        std::string spanners;
        // A plus marks a spanner that is complete and a minus one that is not, so a spanner that
        // lost an end in saving differs even though its tag is the same.
        for (const CLongChunkData* pData : pStaff->GetSpanners())
            spanners += std::to_string(pData->GetTag()) + (pData->IsComplete() ? "+ " : "- ");
        rows.push_back(spanners);
        for (int bar = 0; bar < pStaff->GetMeasureCount(); ++bar) {
            std::string row;
            for (const CMeasureChunk* pChunk : pStaff->GetMeasure(bar)->GetChunks())
                row += std::to_string(pChunk->GetTag()) + ":" + std::to_string(pChunk->GetPosition()) + " ";
            std::vector<std::pair<CNoteChunk*, int>> notes;
            pStaff->GetMeasure(bar)->CollectNotes(notes);
            for (const auto& entry : notes) {
                // The first mark after the pitch word stands for the outgoing tie, the second for
                // the incoming one. Both places are written for every note, so a tie that changed
                // sides cannot pass as equal.
                row += std::to_string(entry.first->GetCode())
                    + (entry.first->GetTie(CNoteChunk::LINK_OUTGOING) ? "~ " : " ")
                    + (entry.first->GetTie(CNoteChunk::LINK_INCOMING) ? "~ " : " ");
            }
            rows.push_back(row);
        }
    }
    return rows;
}

} // namespace

TEST(PageScoreBuilder, UnitsAndStaffPositions)
{
    // 300 px at 300 dpi is one inch. One pixel at 400 dpi would be 22.86 units, and the fraction
    // is cut off, not rounded.
    EXPECT_EQ(PixelsToUnits(300, 300), 9144);
    EXPECT_EQ(PixelsToUnits(1, 400), 22);

    TPageSystem system;
    TPageStaff* pFive = AddStaff(system, { 0, 100, 500, 132 }, 0, 0, 5, 8); // spacing 8, height 32
    // A staff of a single line has no height, so its one line is the middle and the spacing alone
    // gives the scale: 8 px above row 200 is one space, or 512.
    TPageStaff* pOne = AddStaff(system, { 0, 200, 500, 200 }, 1, 0, 1, 8);
    const struct
    {
        const TPageStaff* pStaff;
        int y;
        int position;
    } cases[] = {
        { pFive, 116, kMiddle }, // middle line
        { pFive, 100, kMiddle + 1024 }, // top line
        { pFive, 140, kMiddle - 1536 }, // one space below the bottom line
        { pOne, 192, kMiddle + 512 }, // one spacing above a single line
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pStaff->GetPosition(c.y), c.position) << c.y;
}

TEST(PageScoreBuilder, CursorsAndBarColumnLookUps)
{
    BuiltPage page(BuilderStaffTable({ 2, 2 }));
    CPageScoreBuilder& b = page.B();
    ASSERT_EQ(b.GetSystemCount(), 2);

    // Past the last system the cursor clears; the next step starts again at the first system.
    EXPECT_TRUE(b.SetSystemCursor(0, 1));
    // 32767 asks for a step to the next system, while a small number such as 1 names one. From
    // system 1 of two there is no next, so the call fails and both the system and staff index
    // become -1.
    EXPECT_FALSE(b.SetSystemCursor(0, 32767));
    EXPECT_EQ(b.GetCursorSystemIndex(0), -1);
    EXPECT_EQ(b.GetCursorStaffIndex(0), -1);
    EXPECT_TRUE(b.SetSystemCursor(0, 32767));
    EXPECT_EQ(b.GetCursorSystemIndex(0), 0);

    // A step back from the first staff fails with no staff.
    EXPECT_TRUE(b.SetStaffCursor(0, 0));
    // -1 asks for a step back. A failed step clears the staff, unlike the out-of-range staff
    // number further down, which leaves the cursor where it was.
    EXPECT_FALSE(b.SetStaffCursor(0, -1));
    EXPECT_EQ(b.GetCursorStaffIndex(0), -1);

    // The total staff count names no staff and keeps the cursor.
    EXPECT_TRUE(b.SetCursorToStaff(1, 3));
    EXPECT_FALSE(b.SetCursorToStaff(1, 4));
    // Staff 3 of the page is staff 1 of system 1, and both indices are still those after the
    // refused number 4.
    EXPECT_EQ(b.GetCursorSystemIndex(1), 1);
    EXPECT_EQ(b.GetCursorStaffIndex(1), 1);

    // Left of the first column: that column at a negative offset and position; past the last
    // column: the last one beyond its width.
    page.On(0);
    int offset = 0;
    // This look-up measures from the left edge of the line's first column, and the offset comes
    // back unclamped: -500 stays -500, and 80000 is kept although the column is only 67056 wide.
    EXPECT_EQ(b.FindBarColumnAt(0, -500, offset), page.Column(0));
    EXPECT_EQ(offset, -500);
    EXPECT_LT(b.MeasurePosition(page.Measure(0, 0), offset), 0);
    EXPECT_EQ(b.FindBarColumnAt(0, 80000, offset), page.Column(0));
    EXPECT_EQ(offset, 80000);

    // The vertical events of the cursor's staff along its line, column by column.
    b.AddBarline(0, 1200, -1);
    // The stem further right is made first, so the expected order can only come from the place
    // along the line, not from the order of making.
    CStemChunk* pLater = b.AddStem(0, 1500, 3, 0, true, nullptr);
    CStemChunk* pEarlier = b.AddStem(0, 500, 3, 0, true, nullptr);
    ASSERT_TRUE(pLater && pEarlier);
    EXPECT_EQ(b.CollectVerticalEvents(0),
        (std::vector<CVerticalEventChunk*> { pEarlier->GetVerticalEvent(), pLater->GetVerticalEvent() }));

    // Cursor 1 is on the second system's second staff here. Resetting it between push and pop
    // shows that the pop brings back the saved place.
    b.PushCursors();
    b.ResetCursor(1);
    b.PopCursors();
    EXPECT_EQ(b.GetCursorStaffIndex(1), 1);
}

TEST(PageScoreBuilder, TwoSystemsOfTwoStavesGiveColumnsSpacesAndMargins)
{
    // Two lines over the same two staves: the part gets two staves and two bar columns, one per
    // line, not four staves.
    BuiltPage page(BuilderStaffTable({ 2, 2 }));
    CSystemManager& manager = page.Manager();
    ASSERT_EQ(manager.GetSystemCount(), 2);
    ASSERT_EQ(manager.GetStaffCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(page.Column(i)->GetWidth(), 67056) << i; // 2200 px
        EXPECT_TRUE(page.Measure(i, 0)->IsVisible() && page.Measure(i, 1)->IsVisible()) << i;
        // 20 px are 609.6 units at 300 dpi, cut to 609.
        EXPECT_EQ(page.Measure(i, 0)->GetLineDistance(), 609) << i; // 20 px
    }
    // The margins come out of finishing the page: the space above the first staff and below the
    // last one is shared out between the margins and the measures, so the spaces are read after
    // this call.
    page.B().FinishPage();

    // Staff tops 300, 500, 1100, 1300 px, each 80 px high; gaps 300, 120, 520, 120 px.
    const struct
    {
        int column, staff, above, below;
    } spaces[] = {
        { 0, 0, 9144 - 6858, 1828 },
        { 0, 1, 1828, 7924 },
        { 1, 0, 7924, 1828 },
        { 1, 1, 1828, (kPageHeight - 42062) - 6858 },
    };
    for (const auto& s : spaces) {
        EXPECT_EQ(page.Measure(s.column, s.staff)->GetSpaceAbove(), s.above) << s.column << s.staff;
        EXPECT_EQ(page.Measure(s.column, s.staff)->GetSpaceBelow(), s.below) << s.column << s.staff;
    }
    const CPageTemplateList& templates = page.B().GetPart()->GetPageTemplates();
    ASSERT_EQ(templates.GetPageCount(), 1);
    const CPageTemplate& recognised = templates.GetPage(0);
    EXPECT_EQ(recognised.m_strName, CString("Recognized page 1"));
    EXPECT_EQ(recognised.m_nTopMargin, 6858);
    EXPECT_EQ(recognised.m_nBottomMargin, 6858);
    // The left margin is the staves' left edge: 100 px, or 3048 units. The right one is what the
    // margin and the 67056 units of the line leave of the page, less one unit, which is 7619.
    EXPECT_EQ(recognised.m_nLeftMargin, 3048);
    EXPECT_EQ(recognised.m_nRightMargin, kPageWidth - 3048 - 67056 - 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(page.Column(i)->GetParam(1), 0);
        EXPECT_EQ(page.Column(i)->GetParam(2), 0);
        EXPECT_EQ(page.Column(i)->GetParam(3), 2286 - 3048);
    }
    EXPECT_TRUE(manager.CheckGrid());
}

// Every begun page takes the image slot its measures' recognition rectangles name, also after a
// page that had no image item, so a viewer shows each page's own image behind it.
// The grouping codes (0, 4, 8, 12) of a staff's three connections become its grouping flags.
TEST(PageScoreBuilder, StaffGroupingFlagsFromTheConnectionCodes)
{
    // Two masks are used because other bits of the flag word may hold anything. Code 4 takes away
    // the higher bit of a pair, 8 the lower and 12 both. For the right connection and the brace a
    // code other than 0 also sets a leading bit, 0x10 or 0x100: right code 4 gives 0x10 and 0x20
    // without 0x40, and brace code 8 gives 0x100 and 0x400 without 0x200.
    const struct
    {
        int left, right, brace;
        DWORD set, cleared;
    } cases[] = {
        { 0, 0, 0, 0x6, 0x770 },
        { 4, 0, 0, 0, 0x4 },
        { 8, 0, 0, 0, 0x2 },
        { 12, 0, 0, 0, 0x6 },
        { 0, 4, 0, 0x36, 0x40 },
        { 0, 8, 0, 0x56, 0x20 },
        { 0, 12, 0, 0x16, 0x60 },
        { 0, 0, 4, 0x306, 0x400 },
        { 0, 0, 8, 0x506, 0x200 },
        { 0, 0, 12, 0x106, 0x600 },
    };
    for (const auto& c : cases) {
        TStaffParamTable table = BuilderStaffTable({ 1 });
        table.aStaff[0].nLeftFlags = c.left;
        table.aStaff[0].nRightFlags = c.right;
        table.aStaff[0].nBraceFlags = c.brace;
        BuiltPage page(table);
        // The flags are read straight after building, so the codes are turned into flags while the
        // systems are built and not when the page is finished.
        const DWORD flags = page.Manager().GetStaff(0)->GetGroupFlags();
        const std::string what
            = std::to_string(c.left) + " " + std::to_string(c.right) + " " + std::to_string(c.brace);
        EXPECT_EQ(flags & c.set, c.set) << what;
        EXPECT_EQ(flags & c.cleared, 0u) << what;
    }
}

TEST(PageScoreBuilder, PageImagesTakeTheSlotsOfTheirImageIndices)
{
    BuiltPage page(BuilderStaffTable({ 1 })); // the first page has no item
    page.B().FinishPage();
    const CRecogItem item(CString("/nowhere/scan.tif"), 3);
    // The page comes second in the part but is number 3 in its file, so a slot taken from the
    // file's page number would show up as wrong.
    page.B().BeginPage(&item, 3, LetterPage(), 300);
    page.B().BuildSystems(BuilderStaffTable({ 1 }));
    page.B().FinishPage();

    const CPageImageList& images = page.B().GetPart()->GetPageImages();
    ASSERT_EQ(images.GetCount(), 2);
    // A page without an item still takes up a slot, left empty. Without it the second page's image
    // would move to index 0 while its measures name image 1.
    EXPECT_EQ(images.GetEntry(0), nullptr);
    CString path;
    int nPage = -1;
    ASSERT_TRUE(images.GetImage(1, path, nPage));
    EXPECT_EQ(path, CString("/nowhere/scan.tif"));
    // The page within the image file is kept counted from 0, so number 3 comes back as 2.
    EXPECT_EQ(nPage, 2);
    ASSERT_EQ(page.Manager().GetSystemCount(), 2);
    EXPECT_EQ(page.Measure(0, 0)->GetRecogRect().m_nImage, 0);
    EXPECT_EQ(page.Measure(1, 0)->GetRecogRect().m_nImage, 1);
}

TEST(PageScoreBuilder, SystemEdgeCases)
{
    const struct
    {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        { "a fresh part takes the initial bar; the next page makes its own column",
            [] {
                BuiltPage page(BuilderStaffTable({ 5 }));
                // A new part already has one bar column, which the first page's line fills; hence
                // one column and not two. The second page finds no unused column and adds its own.
                EXPECT_EQ(page.Manager().GetStaffCount(), 5);
                EXPECT_EQ(page.Manager().GetSystemCount(), 1);
                page.B().FinishPage();
                page.NextPage(BuilderStaffTable({ 5 }));
                EXPECT_EQ(page.Manager().GetSystemCount(), 2);
                EXPECT_TRUE(page.Manager().CheckGrid());
            } },
        { "a short system uses the part's top or bottom staves by the linking setting",
            [] {
                // The first page gives the part four staves and the second shows only two of them.
                // With the setting on, rows 0 and 1 are visible and 2 and 3 hidden; with it off it
                // is the other way round. The hidden measures stay in the grid.
                for (const bool bAtBottom : { true, false }) {
                    BuiltPage page(BuilderStaffTable({ 4 }), 300, bAtBottom);
                    page.B().FinishPage();
                    page.NextPage(BuilderStaffTable({ 2 }));
                    for (int r = 0; r < 4; ++r) {
                        const bool bTop = r < 2;
                        EXPECT_EQ(page.Measure(1, r)->IsVisible(), bTop == bAtBottom) << bAtBottom << r;
                    }
                }
            } },
        { "a one-line trace makes a staff box five lines high and takes the trace's spacing",
            [] {
                TStaffParamTable table = BuilderStaffTable({ 1 });
                // One line gives no distance between lines to measure, so the spacing of 20 must
                // come from the trace. The box reaches two spaces to each side of the line at row
                // 300, from 260 to 340, as tall as a five-line staff.
                for (TStaffLineSample& sample : table.aStaff[0].aSample)
                    sample.nLines = 1;
                BuiltPage page(table);
                const TPageStaff* pStaff = page.On(0).GetCursorStaff(0);
                EXPECT_EQ(pStaff->nTop, 300 - 40);
                EXPECT_EQ(pStaff->nBottom, 300 + 40);
                EXPECT_EQ(page.Measure(0, 0)->GetLineCount(), 1);
                EXPECT_EQ(page.Measure(0, 0)->GetLineDistance(), 609);
            } },
        { "overlapping staves: no space above, the distance kept in the line's first column",
            [] {
                TStaffParamTable table = BuilderStaffTable({ 2 });
                for (TStaffLineSample& sample : table.aStaff[1].aSample) {
                    for (int l = 0; l < 5; ++l)
                        sample.anY[l] = 370 + 20 * l; // 10 px over the first staff's bottom
                }
                BuiltPage page(table);
                EXPECT_EQ(page.Measure(0, 1)->GetSpaceAbove(), 0);
                // The first staff ends at row 380 and the second begins at 370. The -10 px are
                // -304 units, which a space above cannot hold, so it stays 0 and the column
                // carries the negative distance.
                EXPECT_EQ(page.Column(0)->GetParam(4), -304);
            } },
        { "a barline close to a column's start is that column's start barline",
            [] {
                BuiltPage page(BuilderStaffTable({ 1 }));
                // 20 px from the line's start is near enough to be the barline the column already
                // has, and likewise 2190 of 2200 at its end. Both calls hand back the existing
                // barlines and no column is added.
                CBarlineChunk* pBarline = page.On(0).AddBarline(0, 20, -1);
                EXPECT_EQ(pBarline, page.Column(0)->GetStartBarline());
                EXPECT_EQ(page.Manager().GetSystemCount(), 1);
                EXPECT_EQ(page.B().AddBarline(0, 2190, -1), page.Column(0)->GetEndBarline());
            } },
        { "a barline inside a column splits it",
            [] {
                BuiltPage page(BuilderStaffTable({ 1 }));
                // The place 1200 counts from the staff's left edge, so the first column is 1200 px
                // or 36576 units wide and the split lies at page x 1300, where the recognition
                // rectangles meet.
                CBarlineChunk* pBarline = page.On(0).AddBarline(0, 1200, -1);
                ASSERT_EQ(page.Manager().GetSystemCount(), 2);
                // The barline made by a split belongs to the new right-hand column as its start,
                // which is the chunk returned to the caller.
                EXPECT_EQ(pBarline, page.Column(1)->GetStartBarline());
                EXPECT_EQ(page.Column(0)->GetWidth(), 36576);
                EXPECT_EQ(page.Column(1)->GetWidth(), 67056 - 36576);
                EXPECT_TRUE(page.Measure(1, 0)->IsVisible());
                EXPECT_EQ(page.Measure(0, 0)->GetRecogRect().m_rect.right, 1300);
                EXPECT_EQ(page.Measure(1, 0)->GetRecogRect().m_rect.left, 1300);
                // The split has to give every staff a measure in the new column, else the grid
                // would no longer be complete.
                EXPECT_TRUE(page.Manager().CheckGrid());
            } },
        { "bar-level marks: measure repeat, multi-measure rest and ending",
            [] {
                BuiltPage page(BuilderStaffTable({ 1 }));
                page.On(0).AddBarline(0, 1200, -1);
                // The barline at page x 1300 puts the rectangle at 1500 into the second column,
                // which is still empty and so can become a repeat of the measure before.
                page.B().AddMeasureRepeat(0, CRect(1500, 330, 1600, 350), true);
                EXPECT_TRUE(page.Measure(1, 0)->IsRepeatLast());
                // The dynamic goes into the first measure before the repeat sign does. A measure
                // that holds a symbol of its own is not turned into a repeat.
                page.B().AddDynamic(0, CRect(400, 400, 420, 420), 4);
                page.B().AddMeasureRepeat(0, CRect(500, 330, 600, 350), true);
                EXPECT_FALSE(page.Measure(0, 0)->IsRepeatLast());
                // The call writes to the rectangle, moving its left edge from 1600 to 1500, so it
                // needs a variable and the caller goes on with the changed one.
                CRect rest(1600, 250, 1800, 270);
                page.B().AddMultiMeasureRest(0, rest, 4);
                EXPECT_EQ(rest.left, 1500);
                EXPECT_EQ(page.Column(1)->GetMultiRestCount(), 4);
                // The bracket runs from 10 px behind the second column's start to 100 px before
                // its end. Its beginning is stored on that column's start barline and its close on
                // the end barline.
                CRect ending(1310, 200, 2200, 220);
                page.B().AddEnding(0, ending, true, true, 0);
                EXPECT_EQ(page.Column(1)->GetStartBarline()->GetEndingNumbers(), 255u);
                EXPECT_TRUE(page.Column(1)->GetEndBarline()->IsEndingEnd());
            } },
        { "a top space of 9000 units gives a top margin of 6858 and keeps 2142",
            [] {
                // At 254 dpi a pixel is exactly 36 units, so 250 px give 9000 without rounding.
                // Before the page is finished the whole distance is the measure's space;
                // afterwards 6858 of it is the margin and 2142 remain.
                BuiltPage page(BuilderStaffTable({ 1 }, 20, 250), 254); // 250 px at 254 dpi
                EXPECT_EQ(page.Measure(0, 0)->GetSpaceAbove(), 9000);
                page.B().FinishPage();
                EXPECT_EQ(page.Measure(0, 0)->GetSpaceAbove(), 2142);
                EXPECT_EQ(page.B().GetPart()->GetPageTemplates().GetPage(0).m_nTopMargin, 6858);
            } },
    };
    // Each check builds its own page, so no case sees what another has placed, and the trace names
    // the one that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(PageScoreBuilder, DynamicsGoToTheStaffTheyBelongTo)
{
    // Below a staff a mark stays with it unless the next system's staff is nearer; above a staff
    // it goes to the staff of its own system above, or to the nearer of two systems' staves.
    const struct
    {
        const char* name;
        std::vector<int> systems;
        int found; // the staff whose search found it
        int middle; // of the mark's rows
        int expected;
    } cases[] = {
        // Single staves: lines 300 .. 380 and 900 .. 980.
        { "below, nearer its own staff", { 1, 1 }, 0, 610, 0 },
        { "below, nearer the next system's staff", { 1, 1 }, 0, 810, 1 },
        { "above, nearer the previous system's staff", { 1, 1 }, 1, 450, 0 },
        { "above, nearer its own staff", { 1, 1 }, 1, 700, 1 },
        // One system of two staves: lines 300 .. 380 and 500 .. 580.
        { "in the system's gap, found above the lower staff", { 2 }, 1, 470, 0 },
        { "in the system's gap, found below the upper staff", { 2 }, 0, 470, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TStaffParamTable table = BuilderStaffTable(c.systems);
        BuiltPage page(table);
        // There is no page image here, so only the staff lines in the table can decide. The test
        // after this one adds the ink.
        CLocPage located(nullptr, nullptr, nullptr);
        CDynamicSymbol& forte = located.Dynamic(LOCMGR_DYN_F);
        forte.SetStaffTable(&table);
        // The search's staff is given on adding, and the transfer below is what may change it.
        forte.AddIfFree(c.found, CRect(1000, c.middle - 10, 1020, c.middle + 10));
        forte.TransferToScore(page.B(), 0);
        // Two lines of one staff, or one line of two.
        const bool lines = c.systems.size() == 2;
        // For { 1, 1 } the two page staves are one staff of the part in two columns; for { 2 }
        // they are two staves in one column. Checking both places also shows that the mark was not
        // placed twice.
        for (int staff = 0; staff < 2; ++staff) {
            const CMeasure* pMeasure = lines ? page.Measure(staff, 0) : page.Measure(0, staff);
            ASSERT_TRUE(pMeasure);
            EXPECT_EQ(pMeasure->GetFirstChunk(CDynaSymbolChunk::TAG) != nullptr, staff == c.expected)
                << "staff " << staff;
        }
    }
}

TEST(PageScoreBuilder, DynamicsBetweenSystemsGoToTheStaffOfTheirNotes)
{
    // Single staves of two systems, lines 300 .. 380 and 900 .. 980: a mark between them whose
    // lines' distance alone gives the upper staff goes to the lower one when the lower staff's
    // notes reach up to it and the upper staff leaves white above it; where the white and the
    // lines leave it midway, the staff with a note head at its column holds it. A mark under the
    // upper staff's lyrics goes to the lower staff, and so does one on a page whose marks stand
    // over the first staff and under no staff.
    const struct
    {
        const char* name;
        int middle; // of the mark's rows, at columns 1000 .. 1040
        std::vector<CRect> ink; // beside the staves' lines
        int headStaff; // the staff with a note head under or over the mark, -1 for none
        bool lyrics; // three syllables of two letters under the upper staff, above the mark
        std::vector<int> others; // the middles of the page's other marks, at columns 500 .. 520
        int expected;
    } cases[] = {
        { "nearer the upper lines, white around it", 600, {}, -1, false, {}, 0 },
        { "nearer the upper lines, the lower staff's beam just under it", 600, { CRect(980, 640, 1060, 650) },
            -1, false, {}, 1 },
        { "nearer the upper lines, the upper staff's beam just over it", 600, { CRect(980, 560, 1060, 570) },
            -1, false, {}, 0 },
        { "midway, a head of the lower staff at its column", 640, {}, 1, false, {}, 1 },
        { "midway, a head of the upper staff at its column", 640, {}, 0, false, {}, 0 },
        { "nearer the upper lines, under its lyrics", 600, {}, -1, true, {}, 1 },
        { "nearer the upper lines, marks over the first staff", 600, {}, -1, false, { 250 }, 1 },
        { "nearer the upper lines, marks over the first staff and under the last", 600, {}, -1, false,
            { 250, 1040 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TStaffParamTable table = BuilderStaffTable({ 1, 1 });
        test::TestPage image(2400, 1100);
        // The drawn lines have to lie where the table puts them, since the ink is searched in the
        // image and the staff rows come from the table.
        image.DrawStaff(100, 2300, 300, 20, 1);
        image.DrawStaff(100, 2300, 900, 20, 1);
        for (const CRect& r : c.ink)
            image.FillRect(r.left, r.top, r.right, r.bottom);
        // Each letter a ring 14 wide and 15 tall, its strokes 3 thick.
        for (const int left : { 900, 916, 960, 976, 1060, 1076 }) {
            if (!c.lyrics)
                break;
            image.FillRect(left, 520, left + 14, 535);
            image.FillRect(left + 3, 523, left + 11, 532, false);
        }
        // The mark's own ink is drawn as well, because on a real page the search for white starts
        // at a mark that is there.
        image.FillRect(1000, c.middle - 20, 1040, c.middle + 20);
        // The encoding is made from the finished drawing, so everything the located page is to see
        // has to be drawn above.
        test::EncodedPage encoded(image);
        BuiltPage page(table);
        // The located page takes the address of a table pointer, and the staves below keep
        // pointers to single traces. Both refer to this copy, which is declared before the located
        // page and so outlives it.
        TStaffParamTable copy = table;
        TStaffParamTable* pTable = &copy;
        CLocPage located(encoded.rle.get(), &pTable, nullptr);
        for (int n = 0; n < 2; ++n)
            located.GetOrCreateStave(n)->Params().trace = &copy.aStaff[n];
        if (c.headStaff >= 0) {
            // The upper staff's head fills rows 360 to 380 and the lower one's 910 to 930, inside
            // their staves. Its columns 1005 to 1027 lie within the mark's 1000 to 1040, so the
            // column is all that links the two.
            const int head = c.headStaff == 0 ? 360 : 910;
            CLocStem stem;
            test::SetStemRect(stem, 1025, head - 60, 1027, head + 10);
            stem.AddNote(0, CRect(1005, head, 1027, head + 20));
            located.GetOrCreateStave(c.headStaff)->InsertStemAt(0, stem);
        }
        CDynamicSymbol& forte = located.Dynamic(LOCMGR_DYN_F);
        forte.SetStaffTable(&copy);
        // The mark is always added as found by the upper staff, so the cases expecting staff 1
        // show a real change of staff.
        forte.AddIfFree(0, CRect(1000, c.middle - 20, 1040, c.middle + 20));
        // These marks only show where the page writes its dynamics. Their manager is not
        // transferred, so the one dynamic in the score is the forte, and looking for the tag is
        // enough to find it.
        for (const int middle : c.others)
            located.Dynamic(LOCMGR_DYN_P).AddIfFree(0, CRect(500, middle - 10, 520, middle + 10));
        forte.TransferToScore(page.B(), 0);
        for (int staff = 0; staff < 2; ++staff) {
            const CMeasure* pMeasure = page.Measure(staff, 0);
            ASSERT_TRUE(pMeasure);
            EXPECT_EQ(pMeasure->GetFirstChunk(CDynaSymbolChunk::TAG) != nullptr, staff == c.expected)
                << "staff " << staff;
        }
    }
}

// Every recognising manager hands its marks over as dynamics of its own kind, sf and sfz too:
// staff by staff and right to left within a staff, in whatever order they were found.
TEST(PageScoreBuilder, PedalMarksTransferAsPressAndRelease)
{
    const TStaffParamTable table = BuilderStaffTable({ 1 });
    BuiltPage page(table);
    CLocPage located(nullptr, nullptr, nullptr);
    located.m_mgrPedalPed.SetStaffTable(&table);
    located.m_mgrPedalStar.SetStaffTable(&table);
    // The press and the release come from two managers, each with its own staff table and
    // transfer; the manager alone decides the pedal type.
    located.m_mgrPedalPed.AddIfFree(0, CRect(400, 420, 460, 450));
    located.m_mgrPedalStar.AddIfFree(0, CRect(800, 420, 820, 440));
    located.m_mgrPedalPed.TransferToScore(page.B(), 0);
    located.m_mgrPedalStar.TransferToScore(page.B(), 0);
    // The transfer may have left the cursor elsewhere, and PositionAt reads cursor 0's staff, so
    // it is set again before the expected positions are worked out.
    page.On(0);
    std::map<int, int> types; // measure position -> pedal type
    for (const CMeasureChunk* pChunk : page.Measure(0, 0)->GetChunks())
        if (const auto* pPedal = dynamic_cast<const CPedalChunk*>(pChunk))
            types[pPedal->GetPosition()] = pPedal->GetType();
    // Comparing whole maps also catches a pedal too many or one at a wrong place, as long as the
    // two do not share a position.
    EXPECT_EQ(types,
        (std::map<int, int> { { page.PositionAt(400), CPedalChunk::TYPE_PRESS },
            { page.PositionAt(800), CPedalChunk::TYPE_RELEASE } }));
}

TEST(PageScoreBuilder, DynamicsTransferAsTheirKindsStaffByStaff)
{
    // One system of two staves: lines 300 .. 380 and 500 .. 580; the marks stand below them.
    const TStaffParamTable table = BuilderStaffTable({ 2 });
    BuiltPage page(table);
    CLocPage located(nullptr, nullptr, nullptr);
    // The kind in the score is a number of its own that does not follow the managers' order: fp is
    // 15 although it stands between mp and mf here.
    const struct
    {
        int manager;
        int kind;
    } kinds[] = { { LOCMGR_DYN_PP, 4 }, { LOCMGR_DYN_P, 5 }, { LOCMGR_DYN_MP, 6 }, { LOCMGR_DYN_FP, 15 },
        { LOCMGR_DYN_MF, 7 }, { LOCMGR_DYN_F, 8 }, { LOCMGR_DYN_FF, 9 }, { LOCMGR_DYN_SF, 11 },
        { LOCMGR_DYN_SFZ, 12 } };
    // Each manager's marks: (staff, x), found lower staff first and left to right.
    std::vector<std::tuple<int, int, int>> expected; // staff, kind, x in the order handed over
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        CDynamicSymbol& mgr = located.Dynamic(kinds[i].manager);
        mgr.SetStaffTable(&table);
        // Each manager has columns of its own from 200 to 1900, with its two marks on the upper
        // staff 100 px apart. No two marks on a staff share a position, which the look-up by
        // position further down relies on.
        const int x = 200 + 200 * int(i);
        mgr.AddIfFree(1, CRect(x, 600, x + 20, 620));
        // Rows 400 to 420 lie in the gap above the lower staff, but within one system the mark
        // stays with the upper staff that found it.
        mgr.AddIfFree(0, CRect(x, 400, x + 20, 420));
        mgr.AddIfFree(0, CRect(x + 100, 400, x + 120, 420));
        mgr.TransferToScore(page.B(), 0);
        // The order of handing over: upper staff first, and there the right mark at x + 100 before
        // the left one. The marks were added the other way round, so the order cannot come from
        // the adding.
        expected.emplace_back(0, kinds[i].kind, x + 100);
        expected.emplace_back(0, kinds[i].kind, x);
        expected.emplace_back(1, kinds[i].kind, x);
    }
    // The chunks by id, the order they were made in, with their staff, kind and x.
    std::map<DWORD, std::tuple<int, int, int>> made;
    for (int staff = 0; staff < 2; ++staff) {
        page.On(staff);
        std::map<int, int> xAt; // measure position -> page x of the marks placed
        for (const auto& e : expected)
            if (std::get<0>(e) == staff)
                xAt[page.PositionAt(std::get<2>(e))] = std::get<2>(e);
        for (const CMeasureChunk* pChunk : page.Measure(0, staff)->GetChunks()) {
            const auto* pDynamic = dynamic_cast<const CDynaSymbolChunk*>(pChunk);
            // Only dynamics were placed, so a chunk of another type in these measures is an error
            // in itself.
            ASSERT_TRUE(pDynamic);
            ASSERT_EQ(xAt.count(pDynamic->GetPosition()), 1u) << pDynamic->GetPosition();
            made[pDynamic->GetId()] = { staff, pDynamic->GetKind(), xAt[pDynamic->GetPosition()] };
        }
    }
    std::vector<std::tuple<int, int, int>> order;
    for (const auto& [id, chunk] : made)
        order.push_back(chunk);
    EXPECT_EQ(order, expected);
}

TEST(PageScoreBuilder, MeasureSymbolMakers)
{
    const struct
    {
        const char* name;
        std::function<void(BuiltPage&)> check;
    } cases[] = {
        { "a leading clef stands at 0 and widens the header; a dynamic left of it is negative",
            [](BuiltPage& page) {
                // The clef stands at the front whatever its x. The header reaches its right edge:
                // 50 px from the measure's start, or 1524 units, plus its width of 40 px, or 1219.
                page.B().AddClef(0, CRect(150, 290, 190, 390), CClefChunk::KIND_BASS);
                CMeasure* pMeasure = page.Measure(0, 0);
                const auto* pClef = dynamic_cast<CClefChunk*>(pMeasure->GetFirstChunk(CClefChunk::TAG));
                ASSERT_TRUE(pClef);
                EXPECT_EQ(pClef->GetPosition(), 0);
                EXPECT_EQ(pClef->GetKind(), CClefChunk::KIND_BASS);
                EXPECT_EQ(page.B().GetHeaderInset(pMeasure), 1524 + 1219);
                // Positions are counted from the end of the header. The dynamic at x 120 lies
                // before the clef's right edge at 190, so its position is negative and not clamped
                // to 0.
                CDynaSymbolChunk* pDynamic = page.B().AddDynamic(0, CRect(120, 400, 140, 420), 4);
                ASSERT_TRUE(pDynamic);
                EXPECT_LT(pDynamic->GetPosition(), 0);
                // The mark's middle row 410 is 70 px under the middle line. A staff height of 80
                // px counts 2048, so the height is 1792 below the middle.
                EXPECT_EQ(pDynamic->GetPitch(), (kMiddle - 70 * 2048 / 80) | 0x8000000);
            } },
        { "a second key signature raises the header only when it ends further right",
            [](BuiltPage& page) {
                CMeasure* pMeasure = page.Measure(0, 0);
                // Ends at x 260. The next one ends at 240 and leaves the header alone, and the one
                // ending at 300 widens it: the furthest right edge counts, not the latest symbol.
                page.B().AddKeySignature(0, CRect(200, 300, 260, 380), 128, 2);
                const int inset = page.B().GetHeaderInset(pMeasure);
                page.B().AddKeySignature(0, CRect(200, 300, 240, 380), 128, 2);
                EXPECT_EQ(page.B().GetHeaderInset(pMeasure), inset);
                page.B().AddKeySignature(0, CRect(220, 300, 300, 380), 32, 3);
                EXPECT_GT(page.B().GetHeaderInset(pMeasure), inset);
                const CKeySignatureChunk* pKey = pMeasure->GetKeySignature();
                ASSERT_TRUE(pKey);
                EXPECT_EQ(pKey->GetFirstUser(), pMeasure);
            } },
        { "a time signature of a = 0 stores b over 0; one at the line's end is refused",
            [](BuiltPage& page) {
                // A first number of 0 means there is a single number. It is stored as the
                // numerator with 0 below it.
                CTimeSignatureChunk* pTime = page.B().AddTimeSignature(0, CRect(280, 300, 300, 380), 0, 3);
                ASSERT_TRUE(pTime);
                EXPECT_EQ(pTime->GetNumerator(), 3);
                EXPECT_EQ(pTime->GetDenominator(), 0);
                EXPECT_EQ(page.Column(0)->GetTimeSignature(), pTime);
                // The inset from before the time signature is kept beside the current one, and
                // here it is 0 because nothing stood in front. The next case shows what it is for.
                EXPECT_EQ(page.B().GetSavedHeaderInset(page.Measure(0, 0)), 0);
                // The sign at x 2270 stands just before the line's end at 2300, where there is no
                // room for a bar that it could begin.
                EXPECT_EQ(page.B().AddTimeSignature(0, CRect(2270, 300, 2290, 380), 4, 4), nullptr);
            } },
        { "a second time signature on a column replaces the first one's header, not adds to it",
            [](BuiltPage& page) {
                CMeasure* pMeasure = page.Measure(0, 0);
                page.B().AddClef(0, CRect(150, 290, 190, 390), CClefChunk::KIND_TREBLE);
                const int clefInset = page.B().GetHeaderInset(pMeasure);
                // The right edge at 600 is 500 px from the measure's start, which makes the header
                // 15240 units wide. The clef's inset is saved first.
                ASSERT_TRUE(page.B().AddTimeSignature(0, CRect(580, 300, 600, 380), 4, 4));
                EXPECT_EQ(page.B().GetHeaderInset(pMeasure), 500 * 9144 / 300);
                CTimeSignatureChunk* pSecond = page.B().AddTimeSignature(0, CRect(280, 300, 300, 380), 3, 4);
                ASSERT_TRUE(pSecond);
                EXPECT_EQ(page.Column(0)->GetTimeSignature(), pSecond);
                // The second sign falls back on the saved clef inset and widens from there to 200
                // px, or 6096 units. Starting from the first sign's 15240 would leave the header
                // too wide for the narrower sign, and saving 15240 would lose the clef's inset.
                EXPECT_EQ(page.B().GetSavedHeaderInset(pMeasure), clefInset);
                EXPECT_EQ(page.B().GetHeaderInset(pMeasure), 200 * 9144 / 300);
            } },
        { "a jump of kind 9 turns the barline's kind 8 into 9; a kind 8 then is dropped",
            [](BuiltPage& page) {
                CJumpChunk* pEight = page.B().AddJump(0, CRect(150, 250, 170, 270), 8);
                ASSERT_TRUE(pEight);
                // The barline keeps one jump for these two kinds. Kind 9 takes over the chunk of
                // kind 8, so the pointer is the same and the caller's earlier one now reads 9.
                // After that both an 8 and a second 9 are refused.
                EXPECT_EQ(page.B().AddJump(0, CRect(150, 250, 170, 270), 9), pEight);
                EXPECT_EQ(pEight->GetKind(), 9);
                EXPECT_EQ(page.B().AddJump(0, CRect(150, 250, 170, 270), 8), nullptr);
                EXPECT_EQ(page.B().AddJump(0, CRect(150, 250, 170, 270), 9), nullptr);
                EXPECT_EQ(page.Column(0)->GetStartBarline()->GetJumps().size(), 1u);
            } },
        { "a header wider than its column: positions over the whole column",
            [](BuiltPage& page) {
                // The clef ends at x 2400, 2300 px from the start of a column only 2200 wide. No
                // room would be left behind the header to scale positions over.
                page.B().AddClef(0, CRect(150, 290, 2400, 390), CClefChunk::KIND_TREBLE);
                CDynaSymbolChunk* pDynamic = page.B().AddDynamic(0, CRect(1000, 400, 1020, 420), 4);
                ASSERT_TRUE(pDynamic);
                EXPECT_GT(page.B().GetHeaderInset(page.Measure(0, 0)), page.Column(0)->GetWidth());
                // With the header left out, the position is the plain share of the column: 900 px
                // are 27432 units of 67056, and on the scale of 32768 that gives 13405.
                EXPECT_EQ(pDynamic->GetPosition(), (1000 - 100) * 9144 / 300 * 32768 / 67056);
            } },
        { "an arpeggio takes its rectangle's steps and joins its partner; one per event",
            [](BuiltPage& page) {
                CStemChunk* pStem = page.B().AddStem(0, 600, 3, 0, true, nullptr);
                ASSERT_TRUE(pStem);
                CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
                CArpeggioChunk* pUpper = page.B().AddArpeggio(0, pEvent, CRect(580, 300, 590, 340), nullptr);
                ASSERT_TRUE(pUpper);
                // Rows become steps of 10 px: row 300 is step 136 and row 340 step 132. The stored
                // word is the step plus 32640 with the bit 0x80000, so 136 becomes 32776.
                EXPECT_EQ(pUpper->GetTop(), 32776 | 0x80000);
                EXPECT_EQ(pUpper->GetBottom(), 32772 | 0x80000);
                // The refused call must also leave the event's first arpeggio in place, which the
                // next check makes sure of.
                EXPECT_EQ(page.B().AddArpeggio(0, pEvent, CRect(580, 340, 590, 380), nullptr), nullptr);
                EXPECT_EQ(pEvent->GetArpeggio(), pUpper);
                CStemChunk* pOther = page.B().AddStem(0, 900, 3, 0, true, nullptr);
                CArpeggioChunk* pLower
                    = page.B().AddArpeggio(0, pOther->GetVerticalEvent(), CRect(880, 340, 890, 380), pUpper);
                ASSERT_TRUE(pLower);
                EXPECT_EQ(pUpper->GetBelow(), pLower);
                EXPECT_EQ(pLower->GetAbove(), pUpper);
            } },
        { "no measure under the symbol: nothing is made",
            [](BuiltPage& page) {
                // A reset cursor has no staff, so no measure is found. The makers return null
                // instead of falling back on some other measure.
                page.B().ResetCursor(0);
                EXPECT_EQ(page.B().AddPedal(0, CRect(500, 400, 520, 420), 1), nullptr);
                EXPECT_EQ(page.B().AddTempo(0, CRect(500, 200, 520, 220), 1), nullptr);
                EXPECT_TRUE(page.Measure(0, 0)->GetChunks().empty());
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltPage page(BuilderStaffTable({ 1 }));
        page.On(0);
        c.check(page);
        // Holds for the cases that refuse a symbol too: a maker that gives up must not leave a
        // half-made column behind.
        EXPECT_TRUE(page.Manager().CheckGrid());
    }
}

TEST(PageScoreBuilder, SpannerMakers)
{
    const struct
    {
        const char* name;
        std::function<void(BuiltPage&)> check;
    } cases[] = {
        { "an accelerando inside one measure runs to its end",
            [](BuiltPage& page) {
                CAccelerandoChunkData* pData = page.B().AddAccelerando(0, CRect(167, 250, 400, 270), 1);
                ASSERT_TRUE(pData);
                EXPECT_EQ(
                    static_cast<CLongChunkData*>(pData)->GetStart()->GetPosition(), page.PositionAt(167));
                // The rectangle ends at x 400, far from the bar's end, yet the end is put at the
                // last position of the measure.
                EXPECT_EQ(static_cast<CLongChunkData*>(pData)->GetEnd()->GetPosition(), 32767);
                EXPECT_EQ(pData->GetStaff(), page.Manager().GetStaff(0));
            } },
        { "a tuplet over a barline goes into the measure holding most of it",
            [](BuiltPage& page) {
                page.B().AddBarline(0, 1200, -1);
                // About 20000 in the first measure and 3000 in the second: the first measure.
                CTupletChunkData* pFirst = page.B().AddTuplet(0, CRect(832, 200, 1391, 220), 3);
                ASSERT_TRUE(pFirst);
                EXPECT_EQ(pFirst->GetStart()->GetMeasure(), page.Measure(0, 0));
                EXPECT_EQ(pFirst->GetEnd()->GetMeasure(), page.Measure(0, 0));
                EXPECT_EQ(pFirst->GetEnd()->GetPosition(), 32767);
                // About 10000 and 30000: the second measure from 1.
                CTupletChunkData* pSecond = page.B().AddTuplet(0, CRect(466, 200, 2215, 220), 5);
                ASSERT_TRUE(pSecond);
                EXPECT_EQ(pSecond->GetStart()->GetMeasure(), page.Measure(1, 0));
                EXPECT_EQ(pSecond->GetStart()->GetPosition(), 1);
                EXPECT_EQ(pSecond->GetActualCount(), 5);
            } },
        { "with the triplets-only setting a tuplet of 5 is not made",
            [](BuiltPage& page) {
                // The settings object is global, so it has to be taken back before the local owner
                // goes out of scope. The checks in between are expectations, which do not leave
                // the function, so the reset is reached even when one of them fails.
                IPropertiesOwner owner;
                owner.CreateHiddenProperties(false);
                owner.AddBool(533, false, true);
                SetSettingsApp(&owner);
                EXPECT_EQ(page.B().AddTuplet(0, CRect(300, 200, 500, 220), 5), nullptr);
                EXPECT_NE(page.B().AddTuplet(0, CRect(300, 200, 500, 220), 3), nullptr);
                SetSettingsApp(nullptr);
            } },
        { "a tuplet whose rectangle is upside down brackets five spaces below the middle line",
            [](BuiltPage& page) {
                // A top of 220 over a bottom of 200 is how the caller says that the bracket hangs
                // below the staff. The height is then fixed at five spaces of 512 under the middle
                // line, 0x87FFA00 with its flag, whatever the rows are.
                CTupletChunkData* pBelow = page.B().AddTuplet(0, CRect(300, 220, 500, 200), 3);
                CTupletChunkData* pAbove = page.B().AddTuplet(0, CRect(600, 200, 800, 220), 3);
                ASSERT_TRUE(pBelow && pAbove);
                EXPECT_EQ(
                    pBelow->GetParam(CTupletChunkData::PARAM_START_HEIGHT), 0x8000000 | (0x800400 - 2560));
                EXPECT_EQ(
                    pBelow->GetParam(CTupletChunkData::PARAM_END_HEIGHT), 0x8000000 | (0x800400 - 2560));
                EXPECT_NE(pAbove->GetParam(CTupletChunkData::PARAM_START_HEIGHT), 0x87FFA00);
            } },
        { "hairpins open as kind 1 and close as kind 2",
            [](BuiltPage& page) {
                // AddHairpin changes the rectangle it is given, so both are variables.
                CRect opening(400, 420, 700, 440);
                CRect closing(800, 420, 1100, 440);
                CHairpinChunkData* pOpening = page.B().AddHairpin(0, opening, true);
                CHairpinChunkData* pClosing = page.B().AddHairpin(0, closing, false);
                ASSERT_TRUE(pOpening && pClosing);
                EXPECT_EQ(pOpening->GetKind(), 1);
                EXPECT_EQ(pClosing->GetKind(), 2);
            } },
        { "a long pedal stands on its bottom edge and is as high as its rectangle",
            [](BuiltPage& page) {
                // With no changes in the list there are two steps, the press at the start and the
                // release at the end.
                CLongPedalChunkData* pData = page.B().AddLongPedal(0, CRect(300, 420, 1500, 440), {});
                ASSERT_TRUE(pData);
                // Middle line at row 340, a space of 20: rows 440 and 420 lie five and four
                // spaces below it.
                EXPECT_EQ(pData->GetBasePitch(), (0x800400 - 2560) | 0x8000000);
                EXPECT_EQ(pData->GetProperty0(), 512);
                EXPECT_EQ(pData->GetSteps().size(), 2u);
            } },
        { "without a staff under the cursor no spanner is made",
            [](BuiltPage& page) {
                // The checks cover the makers that need a staff to hold their spanner. Each must
                // return null before it makes any anchor chunk.
                page.B().ResetCursor(0);
                CRect hairpin(400, 420, 700, 440);
                EXPECT_EQ(page.B().AddAccelerando(0, CRect(167, 250, 400, 270), 1), nullptr);
                EXPECT_EQ(page.B().AddTrill(0, CRect(400, 250, 500, 270)), nullptr);
                EXPECT_EQ(page.B().AddTuplet(0, CRect(300, 200, 500, 220), 3), nullptr);
                EXPECT_EQ(page.B().AddHairpin(0, hairpin, true), nullptr);
                EXPECT_EQ(page.B().AddLongPedal(0, CRect(300, 420, 1500, 440), { 600 }), nullptr);
                EXPECT_EQ(page.B().AddOctaveLine(0, CRect(400, 250, 700, 270)), nullptr);
            } },
        { "a hairpin starts a sixteenth of the staff height left of its rectangle",
            [](BuiltPage& page) {
                CRect rect(400, 420, 700, 440);
                CHairpinChunkData* pData = page.B().AddHairpin(0, rect, true);
                ASSERT_TRUE(pData);
                // The staff is 80 px high, so the left edge moves by 5 px to 395. The caller sees
                // the moved edge, and the start chunk is placed from it and not from the 400
                // passed in.
                EXPECT_EQ(rect.left, 400 - 80 / 16);
                EXPECT_EQ(pData->GetStart()->GetPosition(), page.PositionAt(395));
            } },
        { "an octave line on the middle line is below (6), one above it above (5)",
            [](BuiltPage& page) {
                // The rectangle's centre decides, here row 340, exactly on the middle line. That
                // tie goes to the line below the staff.
                CAll8ChunkData* pOn = page.B().AddOctaveLine(0, CRect(400, 330, 700, 350));
                CAll8ChunkData* pAbove = page.B().AddOctaveLine(0, CRect(400, 250, 700, 270));
                ASSERT_TRUE(pOn && pAbove);
                EXPECT_EQ(pOn->GetKind(), 6);
                EXPECT_EQ(pAbove->GetKind(), 5);
            } },
        { "a long pedal with three changes has five steps",
            [](BuiltPage& page) {
                CLongPedalChunkData* pData
                    = page.B().AddLongPedal(0, CRect(300, 420, 1500, 440), { 600, 900, 1200 });
                ASSERT_TRUE(pData);
                ASSERT_EQ(pData->GetSteps().size(), 5u);
                EXPECT_EQ(pData->GetStyle(), 8);
                // Made start, end, then the changes in the list's order (so their ids rise that way),
                // each at its measure's place; the data keeps them in time order, the start first.
                std::vector<const CLongPedalStepChunk*> made(
                    pData->GetSteps().begin(), pData->GetSteps().end());
                // Sorting by id brings back the order of making, with the end second, before the
                // changes. In the data the end has to come last, so the two orders differ.
                std::sort(made.begin(), made.end(),
                    [](const auto* a, const auto* b) { return a->GetObjectId() < b->GetObjectId(); });
                const int xs[5] = { 300, 1500, 600, 900, 1200 };
                for (int k = 0; k < 5; ++k) {
                    int offset = 0;
                    // Each step is looked up on its own, because with more bars under the line the
                    // steps would fall into different measures.
                    const CMeasure* pMeasure = page.B().FindMeasureAt(0, page.B().ToUnits(xs[k]), offset);
                    EXPECT_EQ(made[std::size_t(k)]->GetMeasure(), pMeasure) << k;
                    EXPECT_EQ(made[std::size_t(k)]->GetPosition(), page.PositionAt(xs[k])) << k;
                }
                EXPECT_EQ(pData->GetSteps().front(), made[0]);
                EXPECT_EQ(pData->GetSteps().back(), made[1]);
            } },
        { "a beam on the cursor's staff holds the heights of its ends",
            [](BuiltPage& page) {
                CBeamChunkData* pBeam = page.B().AddBeam(0, 300, 340);
                ASSERT_TRUE(pBeam);
                EXPECT_EQ(pBeam->GetStaff(), page.Manager().GetStaff(0));
                page.B().ResetCursor(0);
                EXPECT_EQ(page.B().AddBeam(0, 300, 340), nullptr);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltPage page(BuilderStaffTable({ 1 }));
        page.On(0);
        c.check(page);
        EXPECT_TRUE(page.Manager().CheckGrid());
    }
}

TEST(PageScoreBuilder, StemsNotesRestsAndCurves)
{
    const struct
    {
        const char* name;
        std::function<void(BuiltPage&)> check;
    } cases[] = {
        { "rest steps: half a step above the middle snaps to it; a short rest sits on its bottom",
            [](BuiltPage& page) {
                // Code 5 is placed by its centre at row 335, half a step above the middle line,
                // and comes to rest on it. Code 2 is placed by its bottom edge at row 320, which
                // is step 134.
                CRestChunk* pLong = page.B().AddRest(0, 500, 5, 0, CRect(500, 325, 520, 345));
                CRestChunk* pShort = page.B().AddRest(0, 700, 2, 0, CRect(700, 300, 720, 320));
                ASSERT_TRUE(pLong && pShort);
                EXPECT_EQ(pLong->GetBasePitch(), 32772 | 0x80000);
                EXPECT_EQ(pShort->GetBasePitch(), 32774 | 0x80000);
                EXPECT_EQ(pShort->GetRecogRect().m_nImage, 0);
            } },
        { "a shorter rest off the middle moves a step further out beyond the inner lines",
            [](BuiltPage& page) {
                // Centres at rows 370, 360, 320 and 310: steps 32769, 32770, 32774 and 32775.
                const std::pair<int, int> cases[]
                    = { { 370, 32768 }, { 360, 32770 }, { 320, 32774 }, { 310, 32776 } };
                int x = 400;
                for (const auto& [centre, step] : cases) {
                    CRestChunk* pRest
                        = page.B().AddRest(0, x, 5, 0, CRect(x, centre - 10, x + 20, centre + 10));
                    ASSERT_TRUE(pRest) << centre;
                    EXPECT_EQ(pRest->GetBasePitch(), step | 0x80000) << centre;
                    // Moves on 200 px so that each rest has a place of its own and none is
                    // affected by the one before.
                    x += 200;
                }
            } },
        { "a rest 21 steps above the top line is not made, one 20 above is",
            [](BuiltPage& page) {
                // Rests of code 2 count by their bottom row. Row 90 is 210 px over the top line at
                // 300, or 21 steps, and is refused; row 100 is 20 steps and just passes.
                EXPECT_EQ(page.B().AddRest(0, 500, 2, 0, CRect(500, 70, 520, 90)), nullptr);
                EXPECT_NE(page.B().AddRest(0, 500, 2, 0, CRect(500, 80, 520, 100)), nullptr);
            } },
        { "a rest 21 steps below the bottom line is not made, one 20 below is",
            [](BuiltPage& page) {
                // The same limit downwards, from the bottom line at row 380: a bottom edge at 590
                // is 21 steps below it and one at 580 is 20.
                EXPECT_EQ(page.B().AddRest(0, 500, 2, 0, CRect(500, 570, 520, 590)), nullptr);
                EXPECT_NE(page.B().AddRest(0, 500, 2, 0, CRect(500, 560, 520, 580)), nullptr);
            } },
        { "a stem up stands one unit left of its x, a stem down one unit right",
            [](BuiltPage& page) {
                CStemChunk* pUp = page.B().AddStem(0, 1000, 3, 0, true, nullptr);
                CStemChunk* pDown = page.B().AddStem(0, 1000, 3, 0, false, nullptr);
                ASSERT_TRUE(pUp && pDown);
                const int offset = page.B().ToUnits(1000) - page.B().ToUnits(100);
                // The shift is one score unit and not a pixel, and it is applied before the offset
                // becomes a position, so the expected value is worked out in the same order.
                EXPECT_EQ(pUp->GetVerticalEvent()->GetPosition(),
                    page.B().MeasurePosition(page.Measure(0, 0), offset - 1));
                EXPECT_EQ(pDown->GetVerticalEvent()->GetPosition(),
                    page.B().MeasurePosition(page.Measure(0, 0), offset + 1));
                // The current stem is the one made last. Heads added from now on would go to the
                // stem down.
                EXPECT_EQ(page.B().GetCurrentStem(), pDown);
            } },
        { "note heads: unknown accidentals are dropped, the kind's sign picks the staff",
            [](BuiltPage& page) {
                ASSERT_TRUE(page.B().AddStem(0, 600, 3, 0, true, nullptr));
                // 16 is no accidental the builder knows and leaves the flags at 0, while the note
                // is still made. The 128 of the next head is kept.
                CNoteChunk* pPlain = page.B().AddNoteHead(132, 16, 0, CRect(600, 330, 616, 350));
                CNoteChunk* pSharp = page.B().AddNoteHead(134, 128, 0, CRect(600, 320, 616, 340));
                CNoteChunk* pAbove = page.B().AddNoteHead(136, 8, -1, CRect(600, 300, 616, 320));
                ASSERT_TRUE(pPlain && pSharp && pAbove);
                EXPECT_EQ(pPlain->GetAccidentalFlags(), 0);
                EXPECT_EQ(pSharp->GetAccidentalFlags(), 128);
                EXPECT_EQ(pPlain->GetCode(), 32772 | 0x80000);
                // The step is stored as step + 32640 in either case; the kind only changes the
                // flag bit, 0x80000 for kind 0 and 0x200000 for -1.
                EXPECT_EQ(pAbove->GetCode(), (136 + 32640) | 0x200000);
            } },
        { "a grace note keeps the current stem",
            [](BuiltPage& page) {
                CStemChunk* pStem = page.B().AddStem(0, 600, 3, 0, true, nullptr);
                // Returns the grace note's own stem, with its head already on it. The main stem
                // stays current, so heads found after the grace note still reach the chord they
                // belong to.
                CStemChunk* pGrace = page.B().AddGraceNote(0, 560, 132);
                ASSERT_TRUE(pGrace);
                EXPECT_TRUE(pGrace->GetVerticalEvent()->IsGrace());
                EXPECT_EQ(pGrace->GetDurationCode(), 5);
                EXPECT_EQ(page.B().GetCurrentStem(), pStem);
                ASSERT_TRUE(FirstNote(pGrace));
                EXPECT_EQ(FirstNote(pGrace)->GetCode(), 32772 | 0x80000);
            } },
        { "an arc whose ends differ by four spaces is no tie but a slur when allowed",
            [](BuiltPage& page) {
                MiddleNote(page.B(), 400);
                MiddleNote(page.B(), 700, 124);
                CArcheInfo arc = FlatArc(410, 690, 330);
                // The end drops by 80 px, four spaces of 20, matching the second note eight steps
                // lower.
                arc.end.y = 330 + 80;
                int tool = 0;
                // When slurs are not allowed the call must fail without leaving a spanner, as
                // exactly one is expected after the second call.
                EXPECT_FALSE(page.B().AddTieOrSlur(0, arc, false, tool, {}));
                EXPECT_TRUE(page.B().AddTieOrSlur(0, arc, true, tool, {}));
                // The builder reports through this variable what the arc became: 16436 for a slur
                // and 16414 for a tie.
                EXPECT_EQ(tool, 16436);
                const auto& spanners = page.Manager().GetStaff(0)->GetSpanners();
                ASSERT_EQ(spanners.size(), 1u);
                const auto* pSlur = dynamic_cast<CSlurChunkData*>(spanners[0]);
                ASSERT_TRUE(pSlur);
                // Ends at rows 330 and 410 (half a space above the middle line and three and a
                // half spaces below it); the control heights are measured from the inner
                // rectangle's bottom (a downward arc) and differ by the ends' difference.
                EXPECT_EQ(pSlur->GetPoint(0).y, 0x8000000 | (0x800400 + 256));
                EXPECT_EQ(pSlur->GetPoint(3).y, 0x8000000 | (0x800400 - 1792));
                EXPECT_EQ(pSlur->GetPoint(2).y - pSlur->GetPoint(1).y, 256 + 1792);
                EXPECT_NEAR(pSlur->GetPoint(1).y, -6 * 25.6, 1); // row 336 against row 330
                // The control points lie a third of the way from the middle of the arc to its
                // ends: the start moved left by a quarter of the staff height (20 px), the end
                // right by a sixteenth (5 px), 30.48 units a pixel.
                EXPECT_NEAR(pSlur->GetPoint(1).x, (695 - 550) * 30.48 / 3, 2);
                EXPECT_NEAR(pSlur->GetPoint(2).x, (550 - 390) * 30.48 / 3, 2);
            } },
        { "a flat arc between equal notes is a tie; between different ones nothing",
            [](BuiltPage& page) {
                CNoteChunk* pFirst = MiddleNote(page.B(), 400);
                CNoteChunk* pSecond = MiddleNote(page.B(), 700);
                MiddleNote(page.B(), 1000, 130);
                int tool = 0;
                // The arc lies at row 352, 12 px under the heads' centres, and its ends reach in
                // between the two notes. It ties them because they share a step.
                EXPECT_TRUE(page.B().AddTieOrSlur(0, FlatArc(410, 690, 352), false, tool, {}));
                EXPECT_EQ(tool, 16414);
                CTieChunkData* pTie = pFirst->GetTie(CNoteChunk::LINK_OUTGOING);
                ASSERT_TRUE(pTie);
                EXPECT_EQ(pTie->GetEndNote(), pSecond);
                // The notes at 700 and 1000 are steps 132 and 130. The arc is as flat as the first
                // one, so the refusal comes from the pitches alone.
                EXPECT_FALSE(page.B().AddTie(0, FlatArc(710, 990, 352), {}));
            } },
        { "an arc more than five spaces tall inside is no tie",
            [](BuiltPage& page) {
                MiddleNote(page.B(), 400);
                MiddleNote(page.B(), 700);
                // A space of 20 pixels: the inner rectangle may be 100 tall, not 101.
                CArcheInfo arc = FlatArc(410, 690, 352);
                arc.inner = CRect(410, 300, 690, 401);
                EXPECT_FALSE(page.B().AddTie(0, arc, {}));
                // The same arc with one row less, so nothing but the inner height can make the
                // difference.
                arc.inner.bottom = 400;
                EXPECT_TRUE(page.B().AddTie(0, arc, {}));
            } },
        { "an arc left of the line's first note is a tie from the line before",
            [](BuiltPage& page) {
                CNoteChunk* pNote = MiddleNote(page.B(), 200);
                // The arc ends at the line's first note and no note stands to the left of its
                // start. The tie is made with only its end note, and the start stays null.
                EXPECT_TRUE(page.B().AddTie(0, FlatArc(150, 200, 352), {}));
                CTieChunkData* pTie = pNote->GetTie(CNoteChunk::LINK_INCOMING);
                ASSERT_TRUE(pTie);
                EXPECT_EQ(pTie->GetStartNote(), nullptr);
            } },
        { "a stem without a measure is not made and takes no heads",
            [](BuiltPage& page) {
                page.B().ResetCursor(0);
                EXPECT_EQ(page.B().AddStem(0, 600, 3, 0, true, nullptr), nullptr);
                // As no stem could be made there is no current one, so the head is refused as
                // well. A caller has to expect null from both.
                EXPECT_EQ(page.B().AddNoteHead(132, 0, 0, CRect(600, 330, 616, 350)), nullptr);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltPage page(BuilderStaffTable({ 1 }));
        page.On(0);
        c.check(page);
        EXPECT_TRUE(page.Manager().CheckGrid());
    }
}

// Two chords of the middle line and the space above it, at x 400 and 700, and two flat arcs
// between them: the lower arc's ends lie nearer the upper heads than the lower ones, the upper
// arc's ends nearer still.
TEST(PageScoreBuilder, CompetingArcsShareAChordsHeads)
{
    const struct
    {
        const char* name;
        // When set, the upper arc is still passed along, but marked as transferred and with the
        // slur's tool, so only its state tells the builder to leave it out.
        bool bUpperIsSlur; // the upper arc was already made a slur
        int lowerStep; // the step the lower arc ties
    } cases[] = {
        { "the head an arc comes nearest is left to the arc that comes nearer still", false, 132 },
        { "an arc made a slur claims no head", true, 134 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltPage page(BuilderStaffTable({ 1 }));
        CPageScoreBuilder& b = page.On(0);
        std::map<int, std::vector<CNoteChunk*>> heads; // step -> left, right
        for (int x : { 400, 700 }) {
            CStemChunk* pStem = b.AddStem(0, x - 10, 3, 0, true, nullptr);
            ASSERT_TRUE(pStem);
            for (int step : { 132, 134 }) {
                const int y = 340 + (132 - step) * 10;
                heads[step].push_back(b.AddNoteHead(step, 0, 0, CRect(x - 8, y - 8, x + 8, y + 8)));
            }
            // A stem from row 250 to 340 takes in both heads, at rows 340 and 320, so the two
            // belong to one chord.
            b.SetStemLength(0, pStem, true, CRect(x + 6, 250, x + 8, 340));
        }
        // Row 329 is 11 px from the lower head at 340 and 9 from the upper at 320, so on its own
        // this arc would tie the upper heads.
        CArcheInfo lower = FlatArc(410, 690, 329);
        // Row 321 is one pixel from the upper head. It has the better claim there, and the lower
        // arc must be content with step 132.
        CArcheInfo upper = FlatArc(410, 690, 321);
        lower.nToolId = upper.nToolId = 16414;
        if (c.bUpperIsSlur) {
            upper.nToolId = 16436;
            upper.nTransferred = 1;
        }
        // The list names the other arcs that may want the same heads. The lower arc is made first,
        // so the choice has to look ahead at the upper arc and cannot rely on ties that already
        // exist.
        EXPECT_TRUE(b.AddTie(0, lower, { &upper }));
        // The upper arc is added only when it is still a candidate for a tie. It must then find
        // its heads free, which also shows that the lower arc did not take them.
        if (!c.bUpperIsSlur) {
            EXPECT_TRUE(b.AddTie(0, upper, { &lower }));
        }
        CTieChunkData* pLower = heads[c.lowerStep][0]->GetTie(CNoteChunk::LINK_OUTGOING);
        ASSERT_TRUE(pLower);
        EXPECT_EQ(pLower->GetEndNote(), heads[c.lowerStep][1]);
        if (!c.bUpperIsSlur) {
            CTieChunkData* pUpper = heads[134][0]->GetTie(CNoteChunk::LINK_OUTGOING);
            ASSERT_TRUE(pUpper);
            EXPECT_EQ(pUpper->GetEndNote(), heads[134][1]);
        }
        EXPECT_TRUE(page.Manager().CheckGrid());
    }
}

TEST(PageScoreBuilder, StavesAfterAnOssiaKeepTheirNumbers)
{
    TStaffParamTable table = BuilderStaffTable({ 4 });
    // The page is built while the table has only the four main staves. The late trace goes into
    // the table afterwards, so the builder's staff numbers are out of step until NumberStaves is
    // called.
    BuiltPage page(table);
    // The ossia search put an ossia trace over staff 2 into the table, in front of its trace.
    for (int t = 4; t > 2; --t)
        table.aStaff[t] = table.aStaff[t - 1];
    TStaffTrace& ossia = table.aStaff[2];
    // Starts as a copy of the trace it stands over, which now sits one place further on. The
    // columns 700 to 1500 and the rows 640 to 680 are then its own, just above that staff's top
    // line at row 700.
    ossia = table.aStaff[3];
    // The mark by which the numbering tells an ossia from the staves that the page was built with.
    ossia.bFoundLate = 1;
    ossia.aSample[0].nX = 700;
    ossia.aSample[1].nX = 1500;
    for (TStaffLineSample& sample : ossia.aSample) {
        for (int l = 0; l < 5; ++l)
            sample.anY[l] = 640 + 10 * l;
    }
    table.nStaves = 5;
    // Gives the page's staves the numbers of their traces again and makes a staff for the ossia.
    // Staves 2 and 3 move on to 3 and 4.
    page.B().NumberStaves(table);

    CSystemManager& manager = page.Manager();
    ASSERT_EQ(manager.GetStaffCount(), 5);
    const struct
    {
        int key;
        CStaff* pStaff;
    } cases[] = {
        { 1, manager.GetMainStaff(1) },
        { 2, manager.GetStaff(2) }, // the ossia staff
        { 3, manager.GetMainStaff(2) },
        { 4, manager.GetMainStaff(3) },
    };
    EXPECT_TRUE(manager.GetStaff(2)->IsOssia());
    for (const auto& c : cases) {
        page.On(c.key);
        EXPECT_EQ(page.B().GetCursorStaff(0)->nNumber, c.key);
        // The rectangle's rows 0 to 20 are above every staff on purpose. The staff must come from
        // the cursor, and x 1000 lies within the ossia's columns, so the same call works for all
        // keys.
        CDynaSymbolChunk* pDynamic = page.B().AddDynamic(0, CRect(1000, 0, 1020, 20), 2);
        ASSERT_TRUE(pDynamic) << c.key;
        EXPECT_EQ(pDynamic->GetMeasure()->GetStaff(), c.pStaff) << c.key;
    }
    const auto& spanners = manager.GetStaff(2)->GetSpanners();
    ASSERT_EQ(spanners.size(), 1u);
    EXPECT_TRUE(spanners[0]->IsComplete());
    // A clef past the middle of an ossia measure is a change at its place.
    page.On(2).AddClef(0, CRect(1400, 640, 1420, 680), CClefChunk::KIND_TREBLE);
    const auto* pClef = dynamic_cast<CClefChunk*>(page.Measure(0, 2)->GetFirstChunk(CClefChunk::TAG));
    ASSERT_TRUE(pClef);
    // x 1400 is 1300 px into a line of 2200, behind the middle at 16384. Were it treated as a
    // leading clef it would stand at 0.
    EXPECT_GT(pClef->GetPosition(), 16384);
    // A barline splitting the line keeps the ossia's measure showing on both sides.
    page.On(4).AddBarline(0, 1000, -1);
    ASSERT_EQ(manager.GetSystemCount(), 2);
    EXPECT_TRUE(page.Measure(1, 2)->IsVisible());
    page.On(4);
    CDynaSymbolChunk* pAfter = page.B().AddDynamic(0, CRect(1600, 0, 1620, 20), 2);
    ASSERT_TRUE(pAfter);
    // Row 4 is the lowest main staff now that the ossia takes row 2, and x 1600 lies behind the
    // split.
    EXPECT_EQ(pAfter->GetMeasure(), page.Measure(1, 4));
    EXPECT_TRUE(manager.CheckGrid());
}

TEST(PageScoreBuilder, BuiltPageRoundTripsThroughZav)
{
    BuiltPage page(BuilderStaffTable({ 2 }));
    CPageScoreBuilder& b = page.On(0);
    b.AddClef(0, CRect(110, 290, 130, 390), CClefChunk::KIND_TREBLE);
    b.AddTimeSignature(0, CRect(140, 300, 160, 380), 4, 4);
    // The bar ends at page x 1200, so the notes, the triplet and the curves fall into the first
    // measure and the rest at 1400 into the second.
    b.AddBarline(0, 1100, -1);
    CNoteChunk* pFirst = MiddleNote(b, 400);
    ASSERT_TRUE(pFirst);
    ASSERT_TRUE(MiddleNote(b, 600));
    // The beam is made before its stems, which take it as an argument on being made.
    CBeamChunkData* pBeam = b.AddBeam(0, 270, 270);
    ASSERT_TRUE(pBeam);
    for (int x : { 800, 900, 1000 }) {
        ASSERT_TRUE(b.AddStem(0, x, 4, 0, true, pBeam));
        b.AddNoteHead(134, 0, 0, CRect(x + 2, 322, x + 18, 338));
    }
    b.AddTuplet(0, CRect(790, 250, 1010, 260), 3);
    b.AddRest(0, 1400, 2, 0, CRect(1400, 330, 1420, 350));
    int tool = 0;
    // Slurs are allowed here, but the two notes share a step and the arc is flat, so the tie comes
    // first and the tool says 16414.
    EXPECT_TRUE(b.AddTieOrSlur(0, FlatArc(410, 590, 352), true, tool, {}));
    EXPECT_EQ(tool, 16414);
    CArcheInfo slur = FlatArc(600, 1000, 300);
    slur.end.y = 320;
    slur.inner = CRect(600, 270, 1000, 290);
    // An upward curve, its inner rectangle above its ends; the tie before it bends down, so both
    // directions go through the saving.
    slur.bDown = false;
    b.AddSlur(0, slur);
    page.On(1).AddRest(0, 500, 5, 0, CRect(500, 520, 520, 560));
    b.FinishPage();
    // Clearing the builder must not touch what it built: the notes belong to the score, so the
    // pointer and its tie are still good afterwards.
    b.Clear();
    ASSERT_TRUE(pFirst->GetTie(CNoteChunk::LINK_OUTGOING));
    // The staves' track names, which the run's staff finishing gives them as loading would.
    test::SyncFixtureTrackNames(*page.score.GetPart(0));

    std::string reason;
    EXPECT_TRUE(test::ScoreGridsHold(page.score, &reason)) << reason;
    // Laid out as at the end of recognition, saved, read back and laid out as a reading does: the
    // first save already holds what the reading gives, so saving again gives the same bytes.
    page.score.Reformat(nullptr);
    const std::vector<BYTE> saved = test::SaveScoreBytes(page.score);
    // Declared before the loaded score, so that the document outlives it.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = test::LoadScoreBytes(saved, document);
    ASSERT_TRUE(pLoaded);
    pLoaded->LayOutAfterLoading();
    EXPECT_TRUE(test::ScoreGridsHold(*pLoaded, &reason)) << reason;
    // Compared before the bytes, because a difference in these rows says which bar went wrong,
    // while unequal bytes only say that something did.
    EXPECT_EQ(MeasureTags(*pLoaded), MeasureTags(page.score));
    EXPECT_EQ(test::SaveScoreBytes(*pLoaded), saved);
}

TEST(PageScoreBuilder, ConcurrentBuildersDrawDistinctIds)
{
    constexpr int kPages = 8;
    // One document for all pages is the point of the test: the ids must be distinct across scores
    // that are filled at the same time. It is declared first and so outlives the pages.
    CStandaloneScoreDocument document;
    // Sized before the threads start. Each thread writes only its own slot and the vector never
    // grows, so the slots need no lock.
    std::vector<std::unique_ptr<BuiltPage>> pages(kPages);
    std::vector<std::thread> workers;
    for (int i = 0; i < kPages; ++i) {
        // The index is captured by value, as the loop changes it while the threads run.
        workers.emplace_back([&, i] {
            pages[std::size_t(i)]
                = std::make_unique<BuiltPage>(BuilderStaffTable({ 2, 2 }), 300, true, &document);
            CPageScoreBuilder& b = *pages[std::size_t(i)]->pBuilder;
            for (int staff = 0; staff < 4; ++staff) {
                b.SetCursorToStaff(0, staff);
                // 20 places on each of the four staves, with a stem and a head at each, give 160
                // objects a page. The bound at the end is built on this number.
                for (int x = 200; x < 2200; x += 100) {
                    b.AddStem(0, x, 3, 0, true, nullptr);
                    b.AddNoteHead(132, 0, 0, CRect(x, 0, x + 16, 16));
                }
            }
            // Beams and tuplets over barlines give their anchors ids while the other pages draw.
            for (int staff = 0; staff < 4; ++staff) {
                b.SetCursorToStaff(0, staff);
                // These places lie beyond the line's 2200 px, so the added bars do not cut through
                // the stems made above.
                for (int bar = 1; bar <= 20; ++bar)
                    b.AddBarline(0, 2200 + bar * 400, -1);
                for (int bar = 1; bar < 20; ++bar) {
                    // Barline places count from the staff's left edge at page x 100, so the
                    // barline of this bar is asked for at x + 250, inside the tuplet's span from x
                    // - 10 to x + 260.
                    const int x = 2200 + bar * 400 - 150;
                    CBeamChunkData* pBeam = b.AddBeam(0, 270, 270);
                    for (int stem = 0; stem < 3 && pBeam; ++stem) {
                        b.AddStem(0, x + stem * 120, 4, 0, true, pBeam);
                        b.AddNoteHead(134, 0, 0, CRect(x + stem * 120 + 2, 322, x + stem * 120 + 18, 338));
                    }
                    b.AddTuplet(0, CRect(x - 10, 250, x + 260, 260), 3);
                }
            }
            b.FinishPage();
        });
    }
    // The pages are read only after all threads have ended, so the collecting needs no lock.
    for (std::thread& worker : workers)
        worker.join();
    std::set<DWORD> ids;
    std::size_t objects = 0;
    for (const auto& pPage : pages) {
        CScoreObjectList list;
        pPage->score.CollectObjects(list);
        for (CScoreObject* pObject : list) {
            // An id of 0 means that none was drawn. Several objects may have it, and counting them
            // would look like a clash.
            if (pObject->GetObjectId() == 0)
                continue;
            ++objects;
            ids.insert(pObject->GetObjectId());
        }
    }
    // Guards the comparison below, which would also hold for pages that stayed empty. The count is
    // above 160 a page because more than the first stems and heads have ids.
    EXPECT_GT(objects, std::size_t(kPages * 160));
    // The set drops repeated ids, so equal sizes mean that no id was given twice, within a page or
    // between two of them.
    EXPECT_EQ(ids.size(), objects);
}

} // namespace qm
