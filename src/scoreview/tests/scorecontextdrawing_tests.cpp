// The score context's drawing and view services on the offscreen platform: pages rendered with
// active and faded staves, the clipboard picture of a rectangle, the note-entry cursor, the
// source-image point under the pointer, picking up a tool, the selection services and scrolling.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/gdi/dc.h"
#include "framework/windows/windowfunctions.h"
#include "layout/drawnobject.h"
#include "layout/noteentrycursor.h"
#include "layout/palettemode.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/chunk.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "scoreview/palettemanager.h"
#include "settings/propertiesowner.h"

#include "nullscorecontextview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace qm {
namespace {

// Drives one CScoreContext over a small fixture score and checks what it leaves behind: pixels,
// clipboard contents, palette state, selection or recorded view calls. MakePiano builds the part,
// lays it out, creates the context and syncs it, so it runs before the other helpers. Render
// paints a page into an image and stores that page's corner in m_origin, which the darkness
// helpers subtract to turn device positions into pixels. The palette, its key-state function and
// the program settings are process-wide, so the fixture and CDrawingSettings put them back
// afterwards.
constexpr int kTopLine = 0x88008;
constexpr int kBottomLine = 0x88000;

// Keeps the target points and command ids in call order and drops the other scroll arguments, so a
// test can compare both the number of calls and their values.
class CRecordingContextView : public test::CNullScoreContextView
{
public:
    void ScrollTo(const CPoint& point, int, bool) override { scrolls.push_back(point); }
    void PostViewCommand(UINT nId) override { commands.push_back(nId); }
    std::vector<CPoint> scrolls;
    std::vector<UINT> commands;
};

// The program settings the drawing reads, installed for the lifetime of the object.
class CDrawingSettings : public IPropertiesOwner
{
public:
    // Reads the current settings owner in the initialiser list, before SetSettingsApp replaces it.
    // The properties are added before the object is installed, so a reader finds them in place.
    // Property 65 carries the active-staff choice; the other two stay true in both cases.
    explicit CDrawingSettings(bool bShowActiveStaff)
        : m_pPrevious(GetSettingsApp())
    {
        CreateDialogProperties(false);
        AddBool(65, false, bShowActiveStaff);
        AddBool(66, false, true);
        AddBool(8377, false, true);
        SetSettingsApp(this);
    }
    // Puts the previous owner back, so these objects must end in the reverse order of their
    // creation. The tests ensure this by giving each one its own block or a whole test.
    ~CDrawingSettings() override { SetSettingsApp(m_pPrevious); }

private:
    // Borrowed for later restoring and not deleted here.
    IPropertiesOwner* m_pPrevious;
};

// Answers the tools it is given and counts nothing else.
class CToolProbeChunk : public CChunk
{
public:
    CToolProbeChunk(int nTool, int nModifier)
        : CChunk(MakeZAVTag("tlpr"), 0x777)
        , m_nTool(nTool)
        , m_nModifier(nModifier)
    {
    }
    // Leaves no ink. The tests need just the rectangle of the drawn object that refers to this
    // chunk.
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    // Answers only for the part of the symbol its articulations-above area stands for.
    int GetToolId(int nArea) const override { return nArea & 0x200 ? m_nTool : 0; }
    // Kept apart from the main tool because the two travel differently: for a probe made with
    // 16404 and 16431, picking up selects 16404 and posts 16431 to the view.
    int GetToolId3(int nArea) const override { return nArea & 0x200 ? m_nModifier : 0; }
    // Accepts whatever is asked, so the choice of tool cannot be the reason a test finds no
    // highlighted object.
    bool AcceptsTool(DWORD, int, int) const override { return true; }

private:
    int m_nTool;
    int m_nModifier;
};

class ScoreContextDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        // Must be read before SetMode below changes the bits, or TearDown would restore the test's
        // own mode.
        m_nSavedMode = GetPaletteModeBits();
        CPaletteManager::GetInstance().ClearToolSelection(true);
        CPaletteManager::GetInstance().SetMode(PALETTE_MODE_INSERT);
        // Reports each key as up, so a key held on the machine running the tests cannot change the
        // result.
        CPaletteManager::SetKeyStateFunction([](int) -> short { return 0; });
        score.SetOwner(&document);
        score.SetTitle("Etude");
        document.SetPropertyInt(8244, 0);
    }
    void TearDown() override
    {
        // The context goes first, while the palette and key-state function it worked with are
        // still those of the test.
        pContext.reset();
        CPaletteManager::GetInstance().ClearToolSelection(true);
        CPaletteManager::SetKeyStateFunction({});
        SetPaletteModeBits(m_nSavedMode);
        QLoggingCategory::setFilterRules(QString());
    }
    // A piano part (two staves braced) long enough for two pages, shown at the zoom.
    void MakePiano(int nBars = 80, double fZoom = 5)
    {
        pPart = test::AddFixturePart(score, 2, nBars);
        pPart->SetName("Piano");
        pPart->GetSystemManager()->SetGrandStaffGrouping(nullptr);
        // Gives the bars one known width. This has to come before Reformat, which lays out lines
        // and pages from it.
        for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
            pBar->SetWidth(10668);
        score.Reformat(nullptr);
        pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
        pContext->SetZoom(fZoom);
        ASSERT_TRUE(pContext->ForceSync());
    }
    CScoreContext& Context() { return *pContext; }
    // Looks the staff up in the context's current line on each call, so the answer changes with
    // the page and line index. Staves of other pages have to be reached through the part's page
    // list.
    CZAVStaff& Staff(int n) { return *Context().GetCurrentLine()->GetStaff(n); }
    // Device y of a staff position of the staff.
    int DeviceY(CZAVStaff& staff, int nPosition)
    {
        // The painter converts positions for the staff it was last given, so it is set before the
        // conversion. It stays set to this staff after the call.
        Context().GetPainter().SetStaff(&staff);
        return Context().GetPainter().StaffPositionToY(nPosition);
    }
    // The zoom is a percentage and the cast drops the fraction: page x 10668 gives 533 at zoom 5
    // and 10668 at zoom 100.
    int DeviceX(int nPageX) { return int(nPageX * Context().GetZoom() / 100); }
    // The page drawn as the view draws it.
    QImage Render(int nPage)
    {
        const CRect frame = Context().GetPainter().GetPageFrameRect(nPage);
        QImage image(frame.Width(), frame.Height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // Handed to the CDC below and not deleted here. The inner block ends the CDC before the
        // image is returned.
        auto* pPainter = new QPainter(&image);
        // Moves the page frame's top-left corner to pixel (0, 0), since DrawPages works in the
        // device coordinates of all the pages together.
        pPainter->translate(-frame.left, -frame.top);
        {
            CDC dc(nullptr, pPainter);
            Context().DrawPages(&dc, frame);
        }
        // The darkness helpers rely on this corner, so they must be given the image of the latest
        // Render call.
        m_origin = frame.TopLeft();
        return image;
    }
    // The darkest grey of the staff's top line over its first measure, clear of its barlines.
    int StaffLineDarkness(const QImage& image, CZAVStaff& staff)
    {
        // The row where the line should be. The loop also reads one row above and below it, which
        // absorbs rounding at small zooms.
        const int y = DeviceY(staff, kTopLine) - m_origin.y;
        const int x0 = DeviceX(staff.GetLeft()) - m_origin.x;
        // The search stops ten pixels short of both ends. A bar 533 pixels wide has 513 columns
        // read, so a dark barline cannot pass for a dark staff line.
        const int x1 = DeviceX(staff.GetLeft() + staff.GetMeasure(0)->GetWidth()) - m_origin.x;
        // Starts at white, so a line that is missing or lies outside the image gives 255.
        int nDarkest = 255;
        for (int yy = std::max(0, y - 1); yy <= std::min(image.height() - 1, y + 1); ++yy)
            for (int x = std::max(0, x0 + 10); x < std::min(image.width(), x1 - 10); ++x)
                nDarkest = std::min(nDarkest, qGray(image.pixel(x, yy)));
        return nDarkest;
    }

    // The darkest grey over the rows of the staff's four spaces (clear of its lines) between two
    // page x, widened by two pixels on each side.
    int SpaceRowsDarkness(const QImage& image, CZAVStaff& staff, int x0, int x1)
    {
        // x0 and x1 are page positions, converted first and then widened in pixels, so even a
        // symbol narrower than a pixel gets some columns.
        const int nLeft = DeviceX(x0) - m_origin.x - 2;
        const int nRight = DeviceX(x1) - m_origin.x + 2;
        int nDarkest = 255;
        // Lines have even positions from 0x88000 to 0x88008, so the odd ones between them are the
        // spaces, where ink must come from a symbol and not from the staff.
        for (int nSpace : { 0x88001, 0x88003, 0x88005, 0x88007 }) {
            const int y = DeviceY(staff, nSpace) - m_origin.y;
            if (y < 0 || y >= image.height())
                continue;
            for (int x = std::max(0, nLeft); x <= std::min(image.width() - 1, nRight); ++x)
                nDarkest = std::min(nDarkest, qGray(image.pixel(x, y)));
        }
        return nDarkest;
    }

    // Declared before the score, stack and transaction that are given its address, so it is
    // destroyed after them.
    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, nullptr };
    CRecordingContextView view;
    std::unique_ptr<CScoreContext> pContext;
    // Borrowed from the score, which MakePiano adds the part to.
    CPart* pPart = nullptr;
    // Device position of the top-left corner of the page rendered last.
    CPoint m_origin;
    unsigned m_nSavedMode = 0;
};

TEST_F(ScoreContextDrawingTest, PagesDrawTheActiveStaffDarkAndTheOthersFaded)
{
    MakePiano();
    // The second page is indexed below, so the test stops here if the layout produced just one.
    ASSERT_GE(pPart->GetPages().size(), 2u);
    {
        // Has to live while Render runs. The block ends it before the second case installs its own
        // settings.
        CDrawingSettings settings(true);
        const QImage first = Render(0);
        // Greys run from 0 for black to 255 for white. Below 60 counts as active and above 120 as
        // faded, and the gap keeps a borderline shade from passing as either.
        EXPECT_LT(StaffLineDarkness(first, Staff(0)), 60) << "the current staff is active";
        EXPECT_GT(StaffLineDarkness(first, Staff(1)), 120) << "the other staff is faded";
        // The second page is drawn with its lines as well (faded: not the current page's staff).
        const QImage second = Render(1);
        // Taken from the part's pages because Staff() would return a staff of the current line,
        // which is on the first page.
        CZAVStaff& later = *pPart->GetPages()[1]->GetLine(0)->GetStaff(0);
        const int nLater = StaffLineDarkness(second, later);
        // Blank paper reads 255, so this bound shows that the line was drawn at all, and the next
        // one that it is faded.
        EXPECT_LT(nLater, 250);
        EXPECT_GT(nLater, 120);
    }
    {
        CDrawingSettings settings(false);
        const QImage first = Render(0);
        EXPECT_LT(StaffLineDarkness(first, Staff(0)), 60);
        EXPECT_LT(StaffLineDarkness(first, Staff(1)), 60) << "without Show active staff all are active";
    }
}

TEST_F(ScoreContextDrawingTest, NotesRestsAndBarlinesOfActiveStavesDrawInTheDefaultColour)
{
    MakePiano(8);
    CEditTransaction direct { &document, &document.GetObjectIdCounter() };
    CSystemManager& manager = *pPart->GetSystemManager();
    std::vector<CChunk*> symbols[2];
    for (int s = 0; s < 2; ++s) {
        CMeasure* pMeasure = manager.GetStaff(s)->GetMeasure(0);
        // The three notes go to 2000, 9000 and 16000 and the rest to 23000, far enough apart that
        // each symbol is sampled by itself.
        int nPosition = 2000;
        // These are positions of spaces, so the note heads lie on the rows that SpaceRowsDarkness
        // reads.
        for (int nCode : { 0x88001, 0x88003, 0x88005 }) {
            CVerticalEventChunk* pEvent = CVerticalEventChunk::Insert(&direct, pMeasure, nPosition);
            CStemChunk* pStem = CStemChunk::GetOrInsert(&direct, pEvent, -1, 4);
            ASSERT_NE(pStem, nullptr);
            symbols[s].push_back(CNoteChunk::Insert(&direct, pStem, nCode | 0x80000));
            nPosition += 7000;
        }
        CVerticalEventChunk* pEvent = CVerticalEventChunk::Insert(&direct, pMeasure, nPosition);
        symbols[s].push_back(CRestChunk::Insert(&direct, pEvent, 0, 4));
    }
    // The inserted chunks have drawn objects to look up only after the times and layout are redone
    // and the context has synced again.
    score.RecalcMeasureTimes();
    score.Reformat(nullptr);
    ASSERT_TRUE(Context().ForceSync());
    // Returns to the first line, since Staff() reads the current line and the symbols were put
    // into the first bar.
    Context().SetPageIndex(0);
    Context().SetLineIndex(0);
    ASSERT_TRUE(Context().ForceSync());
    // The darkest pixel of each symbol of the staff and of its first barline.
    const auto darkness = [&](const QImage& image, int s) {
        std::vector<int> values;
        CZAVStaff& staff = Staff(s);
        for (CChunk* pChunk : symbols[s]) {
            // A failed insertion leaves a null chunk, which is reported as a missing object
            // instead of being dereferenced.
            CDrawnObject* pObject = pChunk ? pChunk->FindDrawObject(&staff) : nullptr;
            EXPECT_NE(pObject, nullptr);
            if (pObject)
                values.push_back(SpaceRowsDarkness(image, staff, staff.GetLeft() + pObject->GetLeft(),
                    staff.GetLeft() + pObject->GetRight()));
        }
        CBarlineChunk* pBarline = manager.GetSystem(0)->GetEndBarline();
        CDrawnObject* pBarlineObject = nullptr;
        // The barline's drawn object may be held by either staff of the line, so both are asked
        // and the first answer is taken.
        for (int n = 0; n < 2 && pBarline && !pBarlineObject; ++n)
            pBarlineObject = pBarline->FindDrawObject(&Staff(n));
        EXPECT_NE(pBarlineObject, nullptr);
        if (pBarlineObject) {
            // The object's x positions count from the staff that holds it, while the rows sampled
            // are those of staff s.
            const int x = pBarlineObject->GetStaff()->GetLeft();
            values.push_back(SpaceRowsDarkness(
                image, staff, x + pBarlineObject->GetLeft(), x + pBarlineObject->GetRight()));
        }
        return values;
    };
    // Also true for an empty list, which is why the lambda above reports each object it cannot
    // find.
    const auto allBelow = [](const std::vector<int>& values, int nLimit) {
        return std::all_of(values.begin(), values.end(), [nLimit](int v) { return v < nLimit; });
    };
    {
        CDrawingSettings settings(false);
        const QImage page = Render(0);
        for (int s = 0; s < 2; ++s)
            EXPECT_TRUE(allBelow(darkness(page, s), 60))
                << "staff " << s << ": " << ::testing::PrintToString(darkness(page, s));
    }
    {
        CDrawingSettings settings(true);
        const QImage page = Render(0);
        EXPECT_TRUE(allBelow(darkness(page, 0), 60)) << ::testing::PrintToString(darkness(page, 0));
        std::vector<int> other = darkness(page, 1);
        other.pop_back(); // the line's barline is drawn once for all its staves, as active
        // Holds as soon as one of the four remaining values, three notes and the rest, is 120 or
        // lighter.
        EXPECT_FALSE(allBelow(other, 120))
            << "the staff that is not current is faded " << ::testing::PrintToString(other);
    }
}

TEST_F(ScoreContextDrawingTest, TheClipboardPictureHasTheRectanglesSizeAndRefusesWhatIsTooLarge)
{
    MakePiano(8);
    QClipboard* pClipboard = QApplication::clipboard();
    CZAVStaff& staff = Staff(0);
    // Four pixels are added above the top line and below the bottom line, so the staff sits in the
    // vertical middle of the picture.
    const CRect band(DeviceX(staff.GetLeft()), DeviceY(staff, kTopLine) - 4, DeviceX(staff.GetBounds().right),
        DeviceY(staff, kBottomLine) + 4);
    // The corners in either order give the same picture.
    Context().CopySelectionImage(CRect(band.right, band.bottom, band.left, band.top));
    const QImage picture = pClipboard->image();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(band.Width(), band.Height()));
    int nDarkest = 255;
    // With equal margins, half the height falls at the staff's middle line, so this row crosses
    // staff ink.
    for (int x = 0; x < picture.width(); ++x)
        nDarkest = std::min(nDarkest, qGray(picture.pixel(x, picture.height() / 2)));
    EXPECT_LT(nDarkest, 60) << "the staff is drawn, black as printed";
    // Drawing for the clipboard must not leave the context in its offscreen state, or later
    // drawing would be affected.
    EXPECT_FALSE(Context().IsOffscreen());

    // Zero width, an entirely empty rectangle, a width of 16385, and edges whose distance of
    // 4,000,000,000 does not fit in a 32-bit int.
    for (const CRect& refused : { CRect(10, 10, 10, 300), CRect(0, 0, 0, 0), CRect(0, 0, 16385, 20),
             CRect(-2000000000, 0, 2000000000, 10) }) {
        // A picture placed on the clipboard would replace this text, so finding it unchanged shows
        // that the call was refused.
        pClipboard->setText(QStringLiteral("kept"));
        Context().CopySelectionImage(refused);
        EXPECT_EQ(pClipboard->text(), QStringLiteral("kept"));
    }
}

TEST_F(ScoreContextDrawingTest, TheNoteCursorFollowsThePointerOverTheCurrentStaffOnly)
{
    MakePiano(8, 100);
    CNoteEntryCursor& cursor = Context().GetNoteCursor();
    CPaletteManager& palette = CPaletteManager::GetInstance();
    CZAVStaff& staff = Staff(0);
    const int y = DeviceY(staff, kTopLine);
    const CPoint inside(DeviceX(staff.GetLeft() + 1500), y);

    Context().UpdateNoteCursor(inside);
    EXPECT_FALSE(cursor.IsShown()) << "no note tool";
    // From here a note tool is selected, so the cases below differ in the pointer position alone.
    palette.SelectTool(16402);
    const struct
    {
        CPoint point;
        bool bShown;
    } cases[] = {
        { inside, true },
        { CPoint(DeviceX(staff.GetLeft()) - 20, y), false },
        { CPoint(DeviceX(staff.GetBounds().right) + 20, y), false },
        { CPoint(-5, y), false },
        { CPoint(inside.x, -1), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.x);
        Context().UpdateNoteCursor(c.point);
        EXPECT_EQ(cursor.IsShown(), c.bShown);
        if (c.bShown) {
            EXPECT_EQ(cursor.GetCurrentDevice(), c.point);
            // Exact because the zoom is 100, where device and page x are equal.
            EXPECT_EQ(cursor.GetCurrentPage().x, staff.GetLeft() + 1500);
        }
    }
    // The pointer moving over the staff moves the cursor.
    Context().UpdateNoteCursor(CPoint(-5, y));
    // The call before it hid the cursor, so it can be visible now only through the mouse move.
    Context().OnMouseMove(inside, 0);
    EXPECT_TRUE(cursor.IsShown());
    // A picture drawn anew gets the cursor back where the pointer last was.
    cursor.SetShown(false);
    // Takes no point: the position has to come from the one remembered at the last mouse move.
    Context().RefreshNoteCursor();
    EXPECT_TRUE(cursor.IsShown());
    EXPECT_EQ(cursor.GetCurrentDevice(), inside);
    // Snapped to the highlighted object's right edge.
    CToolProbeChunk probe(16402, 0);
    CDrawnObjectPool& pool = *staff.GetDrawnObjectPool();
    const int nIndex = pool.Allocate();
    // Spans x 3000 to 3400 from the staff's left edge. The vertical bounds are staff positions
    // shifted left by eight bits, 0x88003 and 0x88005, so the hit below at 3200 and 0x88004 is
    // inside.
    pool.Get(nIndex)->Set(&probe, 3000, 0x8800300, 3400, 0x8800500, 0);
    staff.AddDrawnObject(nIndex);
    // The first point supplies the device y and the second the page x; the zeros are unused
    // halves.
    Context().HitTest({ CPoint(0, DeviceY(staff, 0x88004)), CPoint(staff.GetLeft() + 3200, 0) }, false, 0);
    ASSERT_NE(Context().GetHighlightedObject(), nullptr);
    Context().UpdateNoteCursor(inside);
    EXPECT_TRUE(cursor.IsShown());
    // Four page units short of the object's right edge at 3400, although the pointer itself is at
    // 1500.
    EXPECT_EQ(cursor.GetCurrentPage().x, staff.GetLeft() + 3400 - 4);
    // The active cluster tool shows the cursor only at a highlighted object; elsewhere it is hidden
    // and its next erase skipped.
    palette.SelectTool(16409);
    ASSERT_TRUE(palette.IsToolActive(16409));
    Context().UpdateNoteCursor(inside);
    EXPECT_TRUE(cursor.IsShown()) << "snapped to the highlight";
    EXPECT_EQ(cursor.GetCurrentPage().x, staff.GetLeft() + 3400 - 4);
    Context().ForgetHighlight();
    // Cleared first, so that the 1 expected below must have been set by the next update.
    cursor.SetPreviousSkip(0);
    Context().UpdateNoteCursor(inside);
    EXPECT_FALSE(cursor.IsShown());
    EXPECT_EQ(cursor.GetPreviousSkip(), 1);
    // Back to the tool that showed the cursor at this very point, leaving the mode as the sole
    // reason for hiding it.
    palette.SelectTool(16402);
    // Outside insert mode there is no cursor.
    palette.SetMode(0);
    Context().UpdateNoteCursor(inside);
    EXPECT_FALSE(cursor.IsShown()) << "not in insert mode";
    // The probe is a local and is gone before TearDown resets the context, so the highlight on it
    // is dropped here.
    Context().ForgetHighlight();
}

TEST_F(ScoreContextDrawingTest, AScorePointMapsOntoTheMeasuresSourceImage)
{
    MakePiano(8, 100);
    CZAVStaff& staff = Staff(0);
    CMeasure* pMeasure = staff.GetMeasure(0);
    // The bar covers x 100 to 1100 and y 200 to 600 of image 2.
    pMeasure->SetRecogRect(TRecogRect(CRect(100, 200, 1100, 600), 2));
    const int yb = DeviceY(staff, kBottomLine);
    const int yt = DeviceY(staff, kTopLine);
    const int w = pMeasure->GetWidth();
    // Starts at a value that is neither 2 nor -1, so both expected results prove that the call
    // wrote it.
    int nImage = 9;
    // A quarter into the bar at the staff's middle line.
    const CPoint middle(staff.GetLeft() + w / 4, (yb + yt) / 2);
    const CPoint mapped = Context().MapPointToImage(middle, nImage);
    EXPECT_EQ(nImage, 2);
    // For a width of 10668 a quarter is 2667, which gives 100 + 250 = 350. Repeating the integer
    // division here keeps the rounding equal for other widths.
    EXPECT_EQ(mapped.x, 100 + 1000 * (w / 4) / w);
    // Measured upwards from the bottom line: the bottom line maps to 600, the top line to 200 and
    // the middle to about 400.
    EXPECT_EQ(mapped.y, 600 - 400 * (yb - middle.y) / (yb - yt));
    // Left of the staff the first measure answers; right of it nothing does.
    const CPoint left(staff.GetLeft() - w / 10, yt);
    // The first bar's scale is continued past its left edge: a tenth of a bar further left lands
    // about 100 image units before 100.
    EXPECT_LT(Context().MapPointToImage(left, nImage).x, 100);
    EXPECT_EQ(nImage, 2);
    const CPoint right(staff.GetBounds().right + 50, yt);
    // Without a bar to answer, the point comes back unchanged and the image number becomes -1.
    EXPECT_EQ(Context().MapPointToImage(right, nImage), right);
    EXPECT_EQ(nImage, -1);
    // A measure recognition did not make maps to itself.
    const CPoint second(staff.GetLeft() + w + 10, yt);
    EXPECT_EQ(Context().MapPointToImage(second, nImage), second);
    EXPECT_EQ(nImage, -1);
}

TEST_F(ScoreContextDrawingTest, PickingUpTakesTheToolOfTheObjectOrOfTheBar)
{
    // Declared first, so these settings are in force for the whole test.
    CDrawingSettings settings(false);
    MakePiano(8, 100);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    CZAVStaff& staff = Staff(0);
    CToolProbeChunk probe(16404, 16431);
    CDrawnObjectPool& pool = *staff.GetDrawnObjectPool();
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(&probe, 3000, 0x8800300, 3400, 0x8800500, 0);
    // The probe answers for bit 0x200 only, so its object needs this flag for the hit area to
    // yield a tool.
    pool.Get(nIndex)->AddFlags(CDrawnObject::FLAG_ARTICULATIONS_ABOVE);
    staff.AddDrawnObject(nIndex);
    const TScorePointer onObject { CPoint(0, DeviceY(staff, 0x88004)), CPoint(staff.GetLeft() + 3200, 0) };
    Context().HitTest(onObject, false, 0);
    ASSERT_NE(Context().GetHighlightedObject(), nullptr);
    // The chunk is asked about the hit area, not the palette's mode bits.
    palette.SetMode(PALETTE_MODE_SELECT);
    // Different from the probe's 16404, so the expected tool can come only from the object.
    palette.SelectTool(16402);
    Context().PickToolFromObject(onObject);
    EXPECT_EQ(palette.GetSelectedTool(), 16404);
    EXPECT_EQ(view.commands, std::vector<UINT>({ 16431 })) << "the modifier goes to the view";
    EXPECT_EQ(palette.GetMode() & 0x4000, 0u);
    Context().ForgetHighlight();

    // Without an object: the bar's repeat sign, its multi-measure rest, or nothing.
    view.commands.clear();
    const int w = staff.GetMeasure(0)->GetWidth();
    // One and a half bars from the staff's left edge, the middle of the second bar, as the bars
    // have equal widths.
    const TScorePointer inSecondBar { CPoint(), CPoint(staff.GetLeft() + w + w / 2, 0) };
    palette.SelectTool(16402);
    Context().PickToolFromObject(inSecondBar);
    EXPECT_EQ(palette.GetSelectedTool(), 16402) << "an ordinary bar changes nothing";
    // A repeat sign posts its command to the view and clears the selected tool, unlike the rest
    // below, which selects a tool.
    staff.GetMeasure(1)->SetRepeatLast(true);
    Context().PickToolFromObject(inSecondBar);
    EXPECT_EQ(view.commands, std::vector<UINT>({ 16473 }));
    EXPECT_EQ(palette.GetSelectedTool(), 0);
    // Removed before the rest count is set, so that the repeat sign cannot answer in its place.
    staff.GetMeasure(1)->SetRepeatLast(false);
    staff.GetMeasure(1)->GetSystem()->SetMultiRestCount(7);
    Context().PickToolFromObject(inSecondBar);
    // The bar's count goes to the palette along with the tool, so the next rest placed can have
    // the same length.
    EXPECT_EQ(palette.GetCustomRestCount(), 7);
    EXPECT_EQ(palette.GetSelectedTool(), 16431);
    staff.GetMeasure(1)->GetSystem()->SetMultiRestCount(0);
    EXPECT_EQ(palette.GetMode() & 0x4000, 0u);

    // The Control click over an object is the pick-up.
    palette.SetMode(PALETTE_MODE_INSERT);
    palette.SelectTool(16402);
    // The mouse handlers take device positions; at zoom 100 the page x can be used as it is.
    const CPoint onProbe(staff.GetLeft() + 3200, DeviceY(staff, 0x88004));
    // The highlight was dropped earlier, so the click itself has to find the probe under the
    // pointer.
    Context().OnLButtonDown(onProbe, MK_LBUTTON | MK_CONTROL);
    Context().OnLButtonUp(onProbe);
    EXPECT_EQ(palette.GetSelectedTool(), 16404);
    Context().ForgetHighlight();
}

TEST_F(ScoreContextDrawingTest, SelectionFollowsThePartAndCanSpanThePage)
{
    MakePiano(8, 100);
    Context().SelectAll(-1, -1, -1);
    ASSERT_NE(Context().GetSelection(), nullptr);
    // Taken before the selection is rebuilt, for comparison with the new one.
    const std::size_t nMeasures = Context().GetSelection()->GetMeasures().size();
    Context().SetSelectionToPage();
    const CRect page = Context().GetPainter().GetPageRect(Context().GetPageIndex());
    const CRect corners = Context().GetSelection()->GetRectangleCorners();
    EXPECT_EQ(corners, CRect(page.left, page.top, page.right, page.bottom)) << "zoom 100: page x = device x";

    // Builds the selection again from the marks held in the part: the same bars come back and the
    // list of objects is empty.
    Context().RebuildSelectionFromPart();
    ASSERT_NE(Context().GetSelection(), nullptr);
    EXPECT_EQ(Context().GetSelection()->GetMeasures().size(), nMeasures);
    EXPECT_EQ(Context().GetSelection()->GetRectangleCorners(), corners) << "the rectangle is kept";
    EXPECT_TRUE(Context().GetSelection()->GetObjects().empty());

    // Nothing marked in the part: no selection.
    pPart->ClearSelection();
    // The marks are held in several places, so the part's selection, the whole-bar flags of both
    // staves and the time signatures are all cleared before rebuilding.
    for (CStaff* pStaff : pPart->GetSystemManager()->GetStaves())
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b)
            pStaff->GetMeasure(b)->ClearWholeSelected();
    // A bar need not have a time signature, hence the null test.
    for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
        if (pBar->GetTimeSignature())
            pBar->GetTimeSignature()->Deselect();
    Context().RebuildSelectionFromPart();
    EXPECT_EQ(Context().GetSelection(), nullptr);
}

TEST_F(ScoreContextDrawingTest, ScrollingToALineMovesOnlyWhenItIsOutOfSight)
{
    MakePiano(8, 100);
    CScorePainter& painter = Context().GetPainter();
    CZAVSystem& line = *Context().GetCurrentLine();
    const CPoint first = painter.GetStaffTopLeft(line.GetFirstStaff());
    // Bottom edge of the line: the top of its last staff plus that staff's height.
    const int nBottom
        = painter.GetStaffTopLeft(line.GetLastStaff()).y + painter.GetStaffHeight(line.GetLastStaff());
    const int nLeft = line.GetFirstStaff()->GetLeft();

    // In sight: nothing.
    const CRect shown(-50000, first.y - 100, 150000, nBottom + 100);
    Context().ScrollToLineTop(0, &shown);
    EXPECT_TRUE(view.scrolls.empty());
    // Below the window: the line comes up with a sixth of the spare height above it; x in sight
    // stays.
    const CRect above(0, nBottom + 5000, 2000, nBottom + 5000 + 40000);
    // This rectangle starts 5000 below the line's bottom edge, so no part of the line is inside
    // it.
    Context().ScrollToLineTop(0, &above);
    ASSERT_EQ(view.scrolls.size(), 1u);
    // Leaves a tenth of the window's width to the left of the staff, here 200 of 2000.
    const int nExpectedX = first.x + nLeft - above.Width() / 10;
    const bool bXInSight = above.left < nExpectedX && nExpectedX < above.right;
    // If the wanted x already lies strictly inside the window, the horizontal position stays as it
    // is.
    EXPECT_EQ(view.scrolls[0].x, bXInSight ? above.left : nExpectedX);
    EXPECT_EQ(view.scrolls[0].y, first.y - (above.Height() - (nBottom - first.y)) / 6);
    // Without a rectangle the line's top-left is the target.
    Context().ScrollToStaffLine(100, nullptr);
    ASSERT_EQ(view.scrolls.size(), 2u);
    // The first argument is added to the line's x, and no margin is applied because there is no
    // window size to take it from.
    EXPECT_EQ(view.scrolls[1], CPoint(first.x + 100, first.y));
}

} // namespace
} // namespace qm
