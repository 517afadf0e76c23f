// The score painter: fonts and colours, the layout cache, glyph and text primitives, the curved
// band, the symbol operations of notes and rests, page furniture and the note-entry cursor. Exact
// geometry through the recording device; pictures against committed reference images.
#include "layout/noteentrycursor.h"
#include "layout/scorepainter.h"

#include "framework/gdi/bitmap.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "layout/chunkanchor.h"
#include "layout/guitarchordchunkdrawer.h"
#include "layout/textdatadrawer.h"
#include "resources/musicfont.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/textstylemgr.h"
#include "score/symbols/guitarchordchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/textdata.h"
#include "settings/propertiesowner.h"

#include "imagecomparison.h"
#include "recordingdc.h"
#include "recordingpaintdevice.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace qm {
namespace {

using test::CRecordingDC;
using test::CRecordingPaintDevice;
using test::TRecordedItem;
using test::TRecordedText;

// Distinct keys for the layout cache: the painter only maps them.
CZAVPage* PageKey(int n)
{
    // The keys are addresses of single bytes that serve as map keys and nothing more, so a page
    // key must not be dereferenced. Static storage gives the same n the same pointer on each call,
    // which is how a test later finds the page it entered with PageKey(0). n has to stay within 0
    // to 7, the size of the array.
    static char keys[8];
    return reinterpret_cast<CZAVPage*>(&keys[n]);
}
CZAVStaff* StaffKey(int n)
{
    // Same scheme as the page keys, with room for sixteen staves. AddPage hands page p the keys
    // from p * 4 on, so a page given more than four spacings would share keys with the next one:
    // staff 4 of page 0 and staff 0 of page 1 are both StaffKey(4).
    static char keys[16];
    return reinterpret_cast<CZAVStaff*>(&keys[n]);
}

// Page width in page units. Many expected values rest on it: in arrangement mode 0 the first page
// starts at 3600 and the next follows after a gap of 1371, so the second page begins at 3600 +
// 77724 + 1371 = 82695.
constexpr int kLetterWidth = 77724;
// Page height in page units. It decides where a page in the next row goes: 3600 + 1371 + 100584
// below the sheet's top when pages are stacked.
constexpr int kLetterHeight = 100584;

// One page at the origin (mode 4) with staves of the given page-unit spacings, each with space
// above and below, at the painter's scale.
void AddPage(CScorePainter& painter, const std::vector<int>& spacings, int nSpaceAbove = 100,
    int nSpaceBelow = 60, int nPage = 0)
{
    painter.AddPageToLayoutCache(PageKey(nPage), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
    // The first staff is marked as first of its line and the last one as last, which is what stops
    // a point or a position from passing on to a neighbour that is not there. The two flags before
    // them, which join barlines to the staff above and below, stay false. 0x8008 and 0x8000 are
    // the positions of the top and bottom line, eight half spaces apart.
    for (std::size_t i = 0; i < spacings.size(); ++i)
        painter.AddStaffToLayoutCache(int(i), StaffKey(int(i) + nPage * 4), 0, nSpaceAbove, spacings[i],
            nSpaceBelow, int(spacings.size()), false, false, i == 0, i + 1 == spacings.size(), false, {},
            0x8008, 0x8000);
}

// Turns a music font code into the one-byte string that the recording context stores as the drawn
// bytes. The cast keeps the bit pattern, so codes above 0x7F still compare equal although char may
// be signed.
std::string Glyph(unsigned char code)
{
    return std::string(1, char(code));
}

// A painter drawing onto the recording device through a recording context.
class PainterRecordingTest : public ::testing::Test
{
protected:
    // Builds the chain from the bottom up: the QPainter paints on the recording device, and the
    // context wraps the QPainter. The music font is loaded first because glyph widths and faces
    // depend on it.
    void SetUp() override
    {
        ASSERT_TRUE(LoadMusicFont());
        m_pPainter = std::make_unique<QPainter>(&m_device);
        m_pDC = std::make_unique<CRecordingDC>(m_pPainter.get());
    }
    void TearDown() override
    {
        // Takes the chain down in the reverse order. The painter under test lets go of its context
        // first, then the context goes before the QPainter it wraps, and end() detaches the
        // QPainter from the device. Tests may have ended the pass themselves, so EndPaint runs a
        // second time for them.
        painter.EndPaint();
        m_pDC.reset();
        m_pPainter->end();
    }
    // A five-line staff with its top line at y 100 and spacing 20 (scale 100), current.
    void OneStaff(double scale = 100)
    {
        // The spacing and the space above are divided by the scale so that they come out the same
        // on the device: at scale 50 the page gets spacing 40 and 200 above, which are 20 and 100
        // device units again. The scale has to be set before the staff is entered, because the
        // cache keeps device units. The space below is not adjusted: its 60 page units are 30 at
        // scale 50.
        painter.SetScale(scale);
        painter.ResetLayout(4);
        AddPage(painter, { int(20 * 100 / scale) }, int(100 * 100 / scale));
        // The typical spacing is worked out from the staves in the cache, so this comes after
        // AddPage and before the first drawing that sizes a font by it. SetStaff then makes the
        // staff current, and positions are converted against the current staff.
        painter.ComputeTypicalSpacing();
        painter.SetStaff(StaffKey(0));
        painter.BeginPaint(m_pDC.get(), false, false);
    }
    // Texts as the painter handed them to the context: raw bytes, alignment, face and colour. What
    // the QPainter then made of them is in m_device, so a test can look at either level.
    std::vector<TRecordedText>& Texts() { return m_pDC->texts; }
    void Clear()
    {
        // Both records have to be emptied together, or counts from the previous drawing would leak
        // into the next check through the other one. The painter's own state, such as its fonts,
        // colour stacks and current staff, is left as it is.
        m_pDC->texts.clear();
        m_device.Clear();
    }

    // Members are destroyed from the last to the first, so the device, declared first, outlives
    // the QPainter and the context that refer to it. Keep this order when adding members.
    CRecordingPaintDevice m_device;
    std::unique_ptr<QPainter> m_pPainter;
    std::unique_ptr<CRecordingDC> m_pDC;
    CScorePainter painter;
};

// --- Fonts and colours ----------------------------------------------------------------------------

TEST_F(PainterRecordingTest, FontsAreKeptPerKeyAndSizedByTheFontTable)
{
    // The three numbers given to BeginDraw are the spacing, the typical spacing and the scale, and
    // together they are the key under which fonts are kept. At spacing 75 kind 0 comes out 440
    // high, so at spacing 20 it is 20 * 440 / 75 = 117.
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.BeginDraw(m_pDC.get(), 75, 60, 100);
    ASSERT_TRUE(painter.SelectFont(0));
    ASSERT_TRUE(painter.SelectFont(13));
    EXPECT_EQ(painter.GetFontHeight(0), 440);
    EXPECT_EQ(painter.GetFontHeight(13), 100);
    // The count is taken after both kinds exist. A second BeginDraw with the same key must find
    // kind 0 already made, and selecting it again must leave the count unchanged.
    const long nCreated = painter.GetFontCreationCount();
    painter.BeginDraw(m_pDC.get(), 75, 60, 100);
    EXPECT_TRUE(painter.IsFontCreated(0));
    painter.SelectFont(0);
    EXPECT_EQ(painter.GetFontCreationCount(), nCreated);

    // Changing the typical spacing by a single unit is already another key, so no kind may count
    // as created under it, although the spacing and the scale are the same.
    painter.BeginDraw(m_pDC.get(), 75, 61, 100);
    for (int k = 0; k < CScorePainter::kFontKinds; ++k)
        EXPECT_FALSE(painter.IsFontCreated(k)) << k;
    // Going back to the first key finds its fonts again: no font is made per symbol.
    painter.BeginDraw(m_pDC.get(), 75, 60, 100);
    EXPECT_TRUE(painter.IsFontCreated(13));

    // With a document the chord scale follows the third argument: 150 gives 800 here and 75 gives
    // 400 in the font table test. Kind 18 is twice the chord scale high in both places, 1600 and
    // 800, while the staff spacing differs (20 and 75), so chord names do not shrink with a small
    // staff.
    CStandaloneScoreDocument document;
    document.SetPropertyInt(8201, 100);
    painter.SetDocument(&document);
    painter.BeginDraw(m_pDC.get(), 20, 20, 150);
    EXPECT_EQ(painter.GetChordScale(), 800);
    ASSERT_TRUE(painter.SelectFont(18));
    EXPECT_EQ(painter.GetFontHeight(18), 1600);
}

// Kind 9, the font of dynamics, takes its face from the document. Without one the painter has to
// fall back to the fixed kind 2, and the test sees it in three ways: the face, the height of 75 *
// 160 / 75 = 160, and kind 2 being the one recorded as created while kind 9 is not.
TEST_F(PainterRecordingTest, DocumentKindsWithoutADocumentUseTheirFallbacks)
{
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.BeginDraw(m_pDC.get(), 75, 75, 100);
    painter.DrawDynamic(10, 10, 8);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].face, "Times New Roman");
    EXPECT_EQ(Texts()[0].height, 75 * 160 / 75);
    EXPECT_TRUE(painter.IsFontCreated(2));
    EXPECT_FALSE(painter.IsFontCreated(9));
}

TEST_F(PainterRecordingTest, WithoutStavesTheTypicalSpacingDrawsNoTextAndDoesNotOverflow)
{
    // With no staff in the cache the typical spacing is INT_MAX. It is passed on to BeginDraw
    // unchanged, and a font height multiplied out from it would not fit an int. SelectFont
    // therefore has to answer false for the document kinds, and the text primitives have to take
    // that as a reason to draw nothing.
    painter.ResetLayout(0);
    painter.ComputeTypicalSpacing();
    EXPECT_EQ(painter.GetTypicalSpacing(), INT_MAX);
    CStandaloneScoreDocument document;
    painter.SetDocument(&document);
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.BeginDraw(m_pDC.get(), 20, painter.GetTypicalSpacing(), 100);
    for (const int nKind : { 4, 6, 9, 11 })
        EXPECT_FALSE(painter.SelectFont(nKind)) << nKind;
    painter.DrawTempoWord(0, 0, 4);
    painter.DrawTextLeft(0, 0, 4, CString("12"));
    EXPECT_TRUE(Texts().empty());
}

TEST(ScorePainterColours, ColourRuleTable)
{
    // This painter has no pass and no settings behind it, so the colours are its built-in ones.
    // That is why expected values are read back from the colour table where the rule, and not the
    // colour itself, is under test.
    CScorePainter painter;
    // Fading mixes one third of the colour with two thirds of white: black gives (0 + 2 * 255) / 3
    // = 170 in each channel, which is 0xAAAAAA. Flag 8 switches fading off. With 0x18, the hidden
    // flag plus 8, voice 2 takes entry 7 while colouring by voice is on and entry 4 while it is
    // off; 0x48 takes the object's own colour.
    const struct
    {
        int voice;
        int flags;
        bool byVoice;
        COLORREF expected;
    } cases[] = {
        { -1, 0, true, 0xAAAAAA }, // default colour faded to one third against white paper
        { -1, 8, true, 0x000000 }, // active staff: unfaded
        { -1, 0x81, true, 0x000000 }, // black wins over selected
        { -1, 1, true, painter.GetColourTableEntry(9) },
        { 2, 0x18, true, painter.GetColourTableEntry(7) },
        { 2, 0x18, false, painter.GetColourTableEntry(4) },
        { -1, 0x48, true, 0x123456 },
        { 1, 8, true, painter.GetColourTableEntry(1) },
    };
    // Colouring by voice is a setting of the painter that stays until it is changed, so it is set
    // again for each row and not left over from the one before.
    for (const auto& c : cases) {
        painter.SetColourByVoice(c.byVoice);
        EXPECT_EQ(painter.GetDrawColor(c.voice, c.flags, 0x123456), c.expected) << c.voice << " " << c.flags;
    }
}

// A document whose font faces are named after their property ids.
class CFontPropertyDocument : public CStandaloneScoreDocument
{
public:
    // Answers with the property id inside the face name, so the face of a created font shows which
    // property the painter asked for. A row that expects "Face8293" fails if the painter reads a
    // neighbouring id. Whole-number properties still go through the base class.
    CString GetPropertyString(UINT nId) const override
    {
        return CString(("Face" + std::to_string(nId)).c_str());
    }
};

TEST_F(PainterRecordingTest, EveryFontKindTakesItsRowOfTheFontTable)
{
    // The percentages and switches are set to unlike values so that a mixed-up property shows. For
    // kind 4, for example, 8294 to 8296 are set to 1, 0 and 1, and its row expects weight 700, no
    // italic and an underline.
    CFontPropertyDocument document;
    for (const auto& [nId, nValue] : std::vector<std::pair<UINT, int>> { { 8278, 50 }, { 8297, 200 },
             { 8284, 100 }, { 8260, 100 }, { 8266, 150 }, { 8272, 150 }, { 8290, 150 }, { 8214, 100 },
             { 8201, 100 }, { 8294, 1 }, { 8295, 0 }, { 8296, 1 }, { 8200, 1 }, { 8198, 0 } })
        document.SetPropertyInt(nId, nValue);
    painter.SetDocument(&document);
    painter.BeginPaint(m_pDC.get(), false, false);
    // The spacing is 75 and the typical spacing 150, so a kind that used the wrong one of the two
    // would come out half or twice as high as its row says.
    painter.BeginDraw(m_pDC.get(), 75, 150, 75); // chord scale 400
    ASSERT_EQ(painter.GetChordScale(), 400);
    // The index into this table is the font kind, so the order of the rows matters and there must
    // be one for each of the kFontKinds kinds. Charset 2 is the symbol charset and goes with the
    // music font; the text faces use 1, the default charset.
    const struct
    {
        int height;
        const char* face;
        int charset;
        int weight;
        int italic;
        int underline;
    } rows[CScorePainter::kFontKinds] = {
        { 440, "Tavenu12", 2, 0, 0, 0 },
        { 288, "Tavenu12", 2, 0, 0, 0 },
        { 160, "Times New Roman", 1, 700, 1, 0 },
        { 240, "Times New Roman", 1, 700, 1, 0 },
        { 480, "Face8293", 1, 700, 0, 1 },
        { 168, "Arial", 1, 700, 0, 0 },
        { 432, "Face8280", 1, 0, 0, 0 },
        { 308, "Face8256", 1, 0, 0, 0 },
        { 240, "Face8262", 1, 0, 0, 0 },
        { 600, "Face8268", 1, 0, 0, 0 },
        { 104, "Face8274", 1, 0, 0, 0 },
        { 576, "Face8286", 1, 0, 0, 0 },
        { 160, "Arial", 1, 0, 0, 0 },
        { 100, "Arial", 1, 700, 0, 0 },
        { 100, "Arial", 1, 0, 0, 0 },
        { 144, "Face8213", 1, 700, 1, 0 },
        { 1066, "Face8197", 1, 700, 0, 0 },
        { 2176, "Tavenu12", 2, 700, 0, 0 },
        { 800, "Face8197", 1, 700, 0, 0 },
        { 1632, "Tavenu12", 2, 700, 0, 0 },
        { 160, "Arial", 1, 700, 1, 0 },
    };
    for (int k = 0; k < CScorePainter::kFontKinds; ++k) {
        ASSERT_TRUE(painter.SelectFont(k)) << k;
        // The font is read back from the context after SelectFont, so the test sees what was
        // really selected there. The height is checked twice because the painter also keeps it on
        // its own, and later placement, such as that of fret numbers, relies on that record.
        const CFont* pFont = m_pDC->GetCurrentFont();
        ASSERT_NE(pFont, nullptr) << k;
        const LOGFONT& lf = pFont->GetLogFontRecord();
        EXPECT_EQ(lf.lfHeight, rows[k].height) << k;
        EXPECT_EQ(painter.GetFontHeight(k), rows[k].height) << k;
        EXPECT_STREQ(lf.lfFaceName, rows[k].face) << k;
        EXPECT_EQ(lf.lfCharSet, rows[k].charset) << k;
        EXPECT_EQ(lf.lfWeight, rows[k].weight) << k;
        EXPECT_EQ(lf.lfItalic, rows[k].italic) << k;
        EXPECT_EQ(lf.lfUnderline, rows[k].underline) << k;
    }
    // A new pass forgets them all.
    painter.BeginPaint(m_pDC.get(), false, false);
    EXPECT_FALSE(painter.IsFontCreated(0));
}

TEST_F(PainterRecordingTest, DrawingStateIsSetAndRestoredOnTheContext)
{
    // The context starts with an opaque background and alignment 0, the opposite of what drawing
    // needs, so that the change made by BeginDraw can be seen. Baseline alignment is the state in
    // which later primitives find the context when they set none of their own.
    m_pDC->SetBkMode(OPAQUE);
    m_pDC->SetTextAlign(0);
    painter.BeginDraw(m_pDC.get(), 20, 20, 100);
    EXPECT_EQ(m_pDC->GetBkMode(), TRANSPARENT);
    EXPECT_EQ(m_pDC->GetTextAlign(), UINT(TA_BASELINE));

    // Outside a pass nothing is pushed.
    painter.PushColor(0x123456);
    painter.PushRasterMode(R2_XORPEN);
    EXPECT_EQ(painter.GetPenDepth() + painter.GetBrushDepth() + painter.GetTextColorDepth()
            + painter.GetRasterModeDepth(),
        0);

    painter.BeginPaint(m_pDC.get(), false, false);
    // The pen and the brush are remembered as pointers. After the pops the context must hold these
    // very objects again, not equal ones, or it would be left with a pen or brush that the painter
    // owns.
    CPen* pPen = m_pDC->GetCurrentPen();
    CBrush* pBrush = m_pDC->GetCurrentBrush();
    const COLORREF text = m_pDC->GetTextColor();
    const int nMode = m_pDC->GetROP2();
    // One PushColor sets the pen, the brush and the text colour together, and one PopColors(1)
    // takes all three back. The raster mode has a stack of its own and needs its own pop.
    painter.PushColor(0x123456);
    painter.PushRasterMode(R2_XORPEN);
    EXPECT_EQ(m_pDC->GetTextColor(), COLORREF(0x123456));
    EXPECT_NE(m_pDC->GetCurrentPen(), pPen);
    EXPECT_EQ(m_pDC->GetROP2(), R2_XORPEN);
    painter.PopRasterMode(1);
    painter.PopColors(1);
    EXPECT_EQ(m_pDC->GetCurrentPen(), pPen);
    EXPECT_EQ(m_pDC->GetCurrentBrush(), pBrush);
    EXPECT_EQ(m_pDC->GetTextColor(), text);
    EXPECT_EQ(m_pDC->GetROP2(), nMode);
}

// Colour settings holding their own ids (the paper white), installed meanwhile.
class CColourSettings : public IPropertiesOwner
{
public:
    // Installs itself as the application's settings while it lives and puts the previous owner
    // back in the destructor, so other tests are not affected. It has to exist before BeginPaint,
    // because that is when the painter reads its colours.
    CColourSettings()
        : m_pPrevious(GetSettingsApp())
    {
        CreateDialogProperties(false);
        // Settings 1552 to 1570 each hold their own id as the colour, so a colour that turns up in
        // the table names the setting it came from. The exception is 1566, which holds white:
        // fading mixes with the paper, and the expected values below count on 0xFF in each
        // channel.
        for (DWORD nId = 1552; nId <= 1570; ++nId)
            AddDword(nId, false, nId == 1566 ? 0xFFFFFF : nId);
        SetSettingsApp(this);
    }
    ~CColourSettings() override { SetSettingsApp(m_pPrevious); }

private:
    IPropertiesOwner* m_pPrevious;
};

TEST(ScorePainterColours, EachPassReadsTheColourSettingsAndTheLineWidth)
{
    CColourSettings settings;
    CScorePainter painter;
    painter.SetScale(150);
    // The pass runs without a context, since just the settings, the two output flags and the line
    // width are looked at. At scale 150 on a device the thin line comes out 90 wide; the last
    // lines of the test show that on the screen at scale 1 it is kept at 1 and not rounded away.
    painter.BeginPaint(nullptr, true, true);
    EXPECT_TRUE(painter.IsMonochrome());
    EXPECT_TRUE(painter.IsDeviceOutput());
    EXPECT_EQ(painter.GetThinLineWidth(), 90);
    EXPECT_EQ(painter.GetDefaultColour(), COLORREF(1552));
    // The index is the colour table entry, the value the setting it must be loaded from. The order
    // is not that of the ids: entry 7 comes from 1562 and entry 13 from 1561, so a plain count
    // upwards would not do. Entry 12 is the white that stands in for 1566.
    const DWORD settingOfEntry[CScorePainter::kColourEntries] = { 1554, 1555, 1556, 1557, 1558, 1559, 1560,
        1562, 1563, 1564, 1565, 1567, 0xFFFFFF, 1561, 1553, 1568, 1569, 1570 };
    for (int i = 0; i < CScorePainter::kColourEntries; ++i)
        EXPECT_EQ(painter.GetColourTableEntry(i), COLORREF(settingOfEntry[i])) << i;

    // The first matching flag decides; flags 1, 2, 8 and 0x20 keep the colour at full strength.
    const auto faded = [](COLORREF c) {
        COLORREF r = 0;
        for (int shift = 0; shift < 24; shift += 8)
            r |= COLORREF((((c >> shift) & 0xFF) + 2 * 0xFF) / 3) << shift;
        return r;
    };
    // The rows walk down the order of the flags. 0x27 has 0x20, 4, 2 and 1 set and goes by 0x20;
    // 0x07 goes by 4, 0x03 by 2, 0x111 by 1, and 0x110 by 0x100 before the hidden flag 0x10. For
    // hidden symbols voice v takes table entry 5 + v: voice 2 gives entry 7, which is 1562, and
    // voice 3 gives entry 8, which is 1563.
    const struct
    {
        int voice;
        int flags;
        COLORREF expected;
    } cases[] = {
        { 0, 0x27, 0xFFFFFF },
        { 0, 0x07, 1567 },
        { 0, 0x03, 1565 },
        { 0, 0x111, 1564 },
        { 0, 0x110, faded(1570) },
        { 2, 0x10, faded(1562) },
        { 3, 0x18, 1563 },
        { 3, 8, 1557 },
        { -1, 0x1008, 1552 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(painter.GetDrawColor(c.voice, c.flags, 0x123456), c.expected) << c.voice << " " << c.flags;

    painter.SetScale(1);
    painter.BeginPaint(nullptr, false, false);
    EXPECT_EQ(painter.GetThinLineWidth(), 1);
}

// --- Layout cache ----------------------------------------------------------------------------------

TEST(ScorePainterLayout, PagePlacementByArrangement)
{
    CScorePainter painter;
    // Mode 0 sets the pages side by side in one row. The step is the page width plus the gap,
    // 77724 + 1371 = 79095, so the third page starts at 3600 + 2 * 79095 = 161790.
    painter.ResetLayout(0);
    for (int i = 0; i < 3; ++i)
        painter.AddPageToLayoutCache(PageKey(i), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(painter.GetPageOrigin(0), CPoint(3600, 3600));
    EXPECT_EQ(painter.GetPageOrigin(1), CPoint(82695, 3600));
    EXPECT_EQ(painter.GetPageOrigin(2), CPoint(161790, 3600));

    // Mode 2 puts two pages in a row. The second page is made 1000 higher on purpose: the third
    // must start below the taller of the two, not below the first. When the first page asks for
    // the row to end after it, the second page already goes below it.
    for (const bool bNewRowFirst : { false, true }) {
        painter.ResetLayout(2);
        painter.AddPageToLayoutCache(PageKey(0), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, bNewRowFirst);
        painter.AddPageToLayoutCache(PageKey(1), kLetterWidth, kLetterHeight + 1000, 0, 0, 0, 0, 0, 0, false);
        painter.AddPageToLayoutCache(PageKey(2), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
        if (!bNewRowFirst) {
            EXPECT_EQ(painter.GetPageOrigin(1), CPoint(82695, 3600));
            EXPECT_EQ(painter.GetPageOrigin(2), CPoint(3600, 3600 + 1371 + kLetterHeight + 1000));
        } else {
            EXPECT_EQ(painter.GetPageOrigin(1), CPoint(3600, 3600 + 1371 + kLetterHeight));
        }
    }

    // Mode 4 places each page at the origin without a border. An index outside the cache must give
    // an empty rectangle, and a point right of the page width must give -1, not the nearest page.
    painter.ResetLayout(4);
    for (int i = 0; i < 3; ++i) {
        painter.AddPageToLayoutCache(PageKey(i), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
        EXPECT_EQ(painter.GetPageOrigin(i), CPoint(0, 0));
    }
    EXPECT_EQ(painter.GetPageRect(-1), CRect(0, 0, 0, 0));
    EXPECT_EQ(painter.GetPageRect(3), CRect(0, 0, 0, 0));
    EXPECT_EQ(painter.PageAtPoint(CPoint(kLetterWidth + 5, 10)), -1);
}

// A position code has a staff selector in its upper part and a half-space step in its low 16 bits.
// The selector 0x08 means the current staff, 0x20 the one above and 0x01 the one below; step
// 0x8000 is the bottom line and 0x8008 the top line. A fine position is the same code shifted left
// by eight bits, with 1/256 of a step in the low byte.
TEST(ScorePainterLayout, StaffPositionsAndDeviceY)
{
    CScorePainter painter;
    painter.ResetLayout(4);
    // Two staves with top lines at 100 and 340. A step is half the spacing, 10 units, and steps
    // count upwards while y grows downwards, so 0x88000 lies at 100 + 8 * 10 = 180. The code
    // 0x18004 is the middle line of the second staff, 340 + 40 = 380.
    AddPage(painter, { 20, 20 }, 100, 60);
    painter.SetStaff(StaffKey(0));
    const struct
    {
        int code;
        int y;
    } toY[] = { { 0x88008, 100 }, { 0x88000, 180 }, { 0x88004, 140 }, { 0x208004, 40 },
        { 0x18004, 140 + 80 + 60 + 100 } };
    for (const auto& c : toY)
        EXPECT_EQ(painter.StaffPositionToY(c.code), c.y) << std::hex << c.code;
    // The fine form of the staff above the first lies space-above higher once more.
    EXPECT_EQ(painter.FinePositionToY(0x20800400), 140 - 200);
    // Fraction 255 lies half a spacing above its position, fraction 0 on it.
    EXPECT_EQ(painter.FinePositionToY(0x88004FF), 130);
    EXPECT_EQ(painter.FinePositionToY(0x8800400), 140);
    // Lyric lines step down by the height of one line of text style 1; eight eighths are one line.
    const int nLineHeight = painter.GetLyricLineY(0x8800400, 1, 0) - painter.GetLyricLineY(0x8800400, 0, 0);
    EXPECT_GT(nLineHeight, 0);
    EXPECT_EQ(painter.GetLyricLineY(0x8800400, 0, 0), 140);
    EXPECT_EQ(painter.GetLyricLineY(0x8800400, 2, 0), 140 + 2 * nLineHeight);
    EXPECT_EQ(painter.GetLyricLineY(0x8800400, 1, 8), 140);
    EXPECT_EQ(painter.GetLyricLineY(0x8800400, 0, 4), 140 - nLineHeight * 4 / 8);

    // The way back from y to a step. A single unit above the top line, 99, already counts as the
    // next step up, and 105, halfway to the space below, as that space. YToStaffLine differs in
    // that it gives just line positions, the nearer of two lines: 109 stays on the top line and
    // 111 goes to the one below.
    const struct
    {
        int y;
        int code;
    } toCode[] = { { 100, 0x88008 }, { 99, 0x88009 }, { 105, 0x88007 }, { 110, 0x88007 }, { 180, 0x88000 } };
    for (const auto& c : toCode)
        EXPECT_EQ(painter.YToStaffPosition(c.y, false, 0x80000), c.code) << c.y;
    EXPECT_EQ(painter.YToStaffLine(109), 0x88008);
    EXPECT_EQ(painter.YToStaffLine(111), 0x88006);
    // Below the staff, the next staff of the line takes the point.
    EXPECT_EQ(painter.YToStaffPosition(350, true, 0x80000) & 0xFF0000, 0x10000);
    EXPECT_EQ(painter.YToStaffPosition(330, true, 0x80000) & 0xFF0000, 0x80000);

    // The last staff's selector below stays on it, shifted by its space below.
    painter.SetStaff(StaffKey(1));
    EXPECT_EQ(painter.StaffPositionToY(0x18004), painter.StaffPositionToY(0x88004) + 60);
}

TEST(ScorePainterLayout, StaffEntriesTakeDeviceGeometryFlagsAndTheRunningY)
{
    CScorePainter painter;
    painter.SetScale(50);
    // Mode 1 is the single column. The staff's page-unit y adds up the page origin 3600, the top
    // margin 2000, the two offsets 300 and 200 and the space above 100, which makes 6200, or 3100
    // at scale 50. The left side is 3600 + 1000 = 4600.
    painter.ResetLayout(1);
    painter.AddPageToLayoutCache(
        PageKey(0), kLetterWidth, kLetterHeight, 1000, 2000, 900, 1100, 300, 200, false);
    EXPECT_EQ(painter.GetOriginX(), 4600);
    // A spacing of 2.5 device units is kept as 2 for the conversions, exactly for the curves.
    painter.AddStaffToLayoutCache(3, StaffKey(0), 400, 100, 5, 60, 2, true, false, true, false, true,
        { { 10, 20, 1 } }, 0x8008, 0x8000);
    painter.AddStaffToLayoutCache(
        4, StaffKey(1), 0, 0, 40, 0, 2, false, true, false, true, false, {}, 0x8004, 0x8000);
    // The cache holds two kinds of units, and the checks spell them out. Page edges, margins and
    // the staff's x stay in page units, while y, spacing and the spaces above and below are
    // already scaled. Code that reads an entry has to know which it has in hand.
    const CPageLayout& page = painter.GetPages().at(0);
    EXPECT_EQ(CRect(page.left, page.top, page.right, page.bottom),
        CRect(3600, 3600, 3600 + kLetterWidth, 3600 + kLetterHeight));
    EXPECT_EQ(CRect(page.leftMargin, page.topMargin, page.rightMargin, page.bottomMargin),
        CRect(1000, 2000, 900, 1100));
    ASSERT_EQ(page.staves.size(), 2u);
    const CStaffLayout& first = page.staves[0];
    EXPECT_EQ(first.y, (2000 + 3600 + 300 + 200 + 100) / 2);
    EXPECT_EQ(first.spacing, 2);
    EXPECT_DOUBLE_EQ(first.spacingReal, 2.5);
    EXPECT_EQ(first.x, 5000);
    EXPECT_EQ(first.spaceAbove, 50);
    EXPECT_EQ(first.spaceBelow, 30);
    EXPECT_EQ(first.kind, 1);
    // The flags are bits set by the four booleans of the call in their order: 1 joined to the
    // staff above, 2 joined to the one below, 4 first of its line, 8 last of its line. The first
    // staff passes true, false, true, false, which is 1 | 4; the fifth boolean goes to kind.
    EXPECT_EQ(first.flags, 1u | 4u);
    EXPECT_EQ(first.staffIndex, 3);
    ASSERT_EQ(first.ranges.size(), 1u);
    // The next staff starts below the first's space below and its height in page units.
    const CStaffLayout& second = page.staves[1];
    EXPECT_EQ(second.y, (6200 + 60 + 5 * 8 / 2) / 2);
    EXPECT_EQ(second.spacing, 20);
    EXPECT_EQ(second.flags, 2u | 8u);
    EXPECT_EQ(second.kind, 0);
    // The running y stays in page units and has no rounding from the scale in it. The second staff
    // spans just four steps, 0x8000 to 0x8004, so it adds 40 * 4 / 2 = 80 to 6280.
    EXPECT_EQ(painter.GetRunningY(), 6280 + 40 * 4 / 2);
    EXPECT_EQ(painter.GetExtentRight(), 3600 + kLetterWidth);
    EXPECT_EQ(painter.GetExtentBottom(), 3600 + kLetterHeight);

    EXPECT_EQ(painter.GetStaffHeight(StaffKey(0)), 8);
    EXPECT_EQ(painter.GetStaffHeight(StaffKey(1)), 40);
    EXPECT_EQ(painter.GetStaffTopLeft(StaffKey(0)), CPoint(1800 + 10, 3100 - 50));
    // Until this call x values are measured from the page's left margin, 4600. Afterwards they are
    // measured from the staff's own x, 5000. Drawing code has to call it after SetStaff when its x
    // values are relative to the staff.
    painter.SyncStaffOrigin();
    EXPECT_EQ(painter.GetOriginX(), 5000);
    painter.SetOssiaRanges({ { 1, 2, 0 }, { 3, 4, 0 } });
    EXPECT_EQ(painter.GetCurrentStaffLayout()->ranges.size(), 2u);
    // A staff never registered is entered as the first staff of the first page.
    painter.SetStaff(StaffKey(5));
    EXPECT_EQ(painter.GetCurrentPage(), 0);
    EXPECT_EQ(painter.GetCurrentStaff(), 0);

    // One column: the next page below; an unknown mode leaves every page where the first went.
    painter.AddPageToLayoutCache(PageKey(1), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(painter.GetPageOrigin(1), CPoint(3600, 3600 + 1371 + kLetterHeight));
    painter.ResetLayout(7);
    for (int i = 0; i < 2; ++i)
        painter.AddPageToLayoutCache(PageKey(i), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(painter.GetPageOrigin(1), CPoint(3600, 3600));
}

TEST(ScorePainterLayout, PointsNearANeighbourStaffGoToItWhereTheLineAllows)
{
    // Three staves of spacing 20: top lines at 100, 340 and 580; the middle one is current.
    const auto build = [](CScorePainter& painter, int nAboveIndex, bool bMiddleFirst, bool bMiddleLast) {
        // Enters the staves afresh and varies what decides whether a neighbour may be reached: the
        // staff index of the upper one, and whether the middle one is first or last of its line.
        // The middle staff is made current at the end, because the conversions start from the
        // current staff.
        painter.ResetLayout(4);
        painter.AddPageToLayoutCache(PageKey(0), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
        painter.AddStaffToLayoutCache(nAboveIndex, StaffKey(0), 0, 100, 20, 60, 3, false, false, true, false,
            false, {}, 0x8008, 0x8000);
        painter.AddStaffToLayoutCache(1, StaffKey(1), 0, 100, 20, 60, 3, false, false, bMiddleFirst,
            bMiddleLast, false, {}, 0x8008, 0x8000);
        painter.AddStaffToLayoutCache(
            2, StaffKey(2), 0, 100, 20, 60, 3, false, false, false, true, false, {}, 0x8008, 0x8000);
        painter.SetStaff(StaffKey(1));
    };
    // Worked through: 170 is one step above the upper staff's bottom line at 180, hence 0x208001.
    // 300 is twelve steps below that line, hence 0x7FF4 when the upper staff is preferred, or four
    // steps above the middle staff's top line at 340, hence 0x800C. 450 is thirteen steps above
    // the lower staff's top line at 580, hence 0x8015. Where a neighbour is out of reach the code
    // simply goes on counting steps from the current staff.
    const struct
    {
        int y;
        int preferred;
        int aboveIndex;
        bool middleFirst;
        bool middleLast;
        int expected;
    } cases[] = {
        { 170, 0x80000, 0, false, false, 0x208001 }, // above the upper staff's bottom line
        { 300, 0x200000, 0, false, false, 0x207FF4 }, // between the staves, the upper one preferred
        { 300, 0x80000, 0, false, false, 0x8800C },
        { 450, 0x10000, 0, false, false, 0x18015 }, // below the staff, the lower one preferred
        { 450, 0x80000, 0, false, false, 0x87FFD },
        { 590, 0x80000, 0, false, false, 0x18007 }, // below the lower staff's top line
        { 170, 0x80000, 0, true, false, 0x88019 }, // first of its line: no staff above
        { 170, 0x80000, 5, false, false, 0x88019 }, // the staff above shows another part's staff
        { 590, 0x80000, 0, false, true, 0x87FEF }, // last of its line: no staff below
    };
    for (const auto& c : cases) {
        CScorePainter painter;
        build(painter, c.aboveIndex, c.middleFirst, c.middleLast);
        EXPECT_EQ(painter.YToStaffPosition(c.y, true, c.preferred), c.expected)
            << c.y << " " << std::hex << c.preferred;
    }
    // With the second argument false the neighbours are not looked at, even though the upper staff
    // is passed as the preferred one: 170 is 17 steps above the top line at 340, and 0x8008 + 17 =
    // 0x8019.
    CScorePainter painter;
    build(painter, 0, false, false);
    EXPECT_EQ(painter.YToStaffPosition(170, false, 0x200000), 0x88019);
    // Fine positions: a fraction of 1/256 step above the position, negative below it.
    EXPECT_EQ(painter.YToFinePosition(380, false, 0x8000000), 0x8800400);
    EXPECT_EQ(painter.YToFinePosition(375, false, 0x8000000), 0x8800400 + 128);
    EXPECT_EQ(painter.YToFinePosition(384, false, 0x8000000), 0x8800400 - 102);
    EXPECT_EQ(painter.YToFinePosition(165, true, 0x8000000), 0x20800100 + 128);
}

TEST_F(PainterRecordingTest, PageBackgroundShadowAndOssiaClip)
{
    // At scale 50 the page's left and top edges, 3600 page units, are at 1800 on the device. The
    // frame rectangle is larger than the page rectangle by the shadow, 228, and one unit more.
    // PageAtPoint takes page units, so its border is checked at 3600 and 3599 and not at 1800.
    painter.SetScale(50);
    painter.ResetLayout(0);
    AddPage(painter, { 40 });
    painter.ComputeTypicalSpacing();
    painter.SetStaff(StaffKey(0));
    painter.BeginPaint(m_pDC.get(), false, false);
    EXPECT_EQ(painter.GetPageRect(0), CRect(1800, 1800, 1800 + kLetterWidth / 2, 1800 + kLetterHeight / 2));
    EXPECT_EQ(painter.GetPageFrameRect(0),
        CRect(1800, 1800, 228 + 1800 + kLetterWidth / 2 + 1, 228 + 1800 + kLetterHeight / 2 + 1));
    EXPECT_EQ(painter.GetPageFrameRect(1), CRect(0, 0, 0, 0));
    EXPECT_EQ(painter.GetPageDeviceOrigin(0), CPoint(1800, 1800));
    EXPECT_EQ(painter.GetPageDeviceOrigin(1), CPoint(0, 0));
    EXPECT_EQ(painter.PageAtPoint(CPoint(3600, 3600)), 0);
    EXPECT_EQ(painter.PageAtPoint(CPoint(3599, 3600)), -1);

    // Collects the filled rectangles in drawing order. Outlines are told from fills by their
    // position, and the alpha byte is masked off so that colours compare as plain RGB values.
    const auto fills = [&] {
        std::vector<std::pair<QRect, QRgb>> result;
        for (const TRecordedItem& item : m_device.ItemsOf(TRecordedItem::Rect))
            if (item.rect.x() == std::floor(item.rect.x())) // outlines lie on half pixels
                result.emplace_back(item.rect.toRect(), item.brush.rgb() & 0xFFFFFF);
        return result;
    };
    // The shadow strips start v = 229 in from the corner. Three fills are expected: the paper,
    // then the strip below and the strip to the right, both in grey 0x888888, so neither strip
    // lies on the paper.
    const int l = 1800, t = 1800, r = l + kLetterWidth / 2, b = t + kLetterHeight / 2, v = 1 + 228;
    for (const bool bImage : { false, true }) {
        m_device.Clear();
        painter.BeginPage(PageKey(0), bImage);
        // A COLORREF has red in its lowest byte while a QRgb has blue there, so the channels are
        // taken apart and put together again. The second argument of BeginPage decides between
        // entry 12 and entry 13 as the paper colour.
        const COLORREF paper = bImage ? painter.GetColourTableEntry(13) : painter.GetColourTableEntry(12);
        const QRgb paperRgb = qRgb(int(paper & 0xFF), int((paper >> 8) & 0xFF), int((paper >> 16) & 0xFF));
        const auto drawn = fills();
        ASSERT_EQ(drawn.size(), 3u) << bImage;
        EXPECT_EQ(drawn[0], std::make_pair(QRect(l, t, r - l - 1, b - t - 1), paperRgb & 0xFFFFFF));
        EXPECT_EQ(drawn[1], std::make_pair(QRect(l + v, b, r - l - 1, v - 1), QRgb(0x888888)));
        EXPECT_EQ(drawn[2], std::make_pair(QRect(r, t + v, v - 1, b - t - 1), QRgb(0x888888)));
        EXPECT_EQ(painter.GetPenDepth() + painter.GetBrushDepth() + painter.GetTextColorDepth(), 0);
    }

    // Two visible ranges of a partial staff become one clip of both, down past the bottom line.
    painter.SetScale(100);
    painter.ResetLayout(4);
    AddPage(painter, { 20 });
    painter.SetStaff(StaffKey(0));
    painter.SyncStaffOrigin();
    m_device.Clear();
    painter.ClipToOssiaRanges({ { 10, 20, 0 }, { 40, 60, 0 } });
    // QPainter passes changed state on to the paint engine with the next drawing, so a short line
    // is drawn before the recorded clip is looked at. The same goes for the line after ClearClip.
    m_pDC->MoveTo(0, 0);
    m_pDC->LineTo(1, 1);
    std::vector<TRecordedItem> clips = m_device.ItemsOf(TRecordedItem::Clip);
    ASSERT_FALSE(clips.empty());
    // The clip has two separate pieces, so x 30, between the ranges 10 to 20 and 40 to 60, must
    // lie outside. Downwards it reaches 90 below the bottom line at 180: y 270 is inside and 271
    // is not.
    const QRegion clip = clips.back().clip;
    EXPECT_TRUE(clips.back().clipOn);
    EXPECT_TRUE(clip.contains(QPoint(15, 180 + 90)));
    EXPECT_TRUE(clip.contains(QPoint(45, 0)));
    EXPECT_FALSE(clip.contains(QPoint(30, 100)));
    EXPECT_FALSE(clip.contains(QPoint(15, 180 + 91)));
    m_device.Clear();
    painter.ClearClip();
    m_pDC->LineTo(2, 2);
    clips = m_device.ItemsOf(TRecordedItem::Clip);
    ASSERT_FALSE(clips.empty());
    EXPECT_FALSE(clips.back().clipOn);

    // A span is drawn while it or its own width around it meets the clip rectangle.
    const CRect clipRect(100, 0, 200, 100);
    EXPECT_TRUE(painter.IsSpanVisible(0, 10, nullptr));
    EXPECT_TRUE(painter.IsSpanVisible(180, 190, &clipRect));
    EXPECT_TRUE(painter.IsSpanVisible(210, 240, &clipRect));
    EXPECT_FALSE(painter.IsSpanVisible(230, 240, &clipRect));
    EXPECT_FALSE(painter.IsSpanVisible(50, 70, &clipRect));
    EXPECT_TRUE(painter.IsSpanVisible(60, 80, &clipRect));
}

TEST(ScorePainterLayout, TypicalSpacingLeavesOutTheExtremes)
{
    // The last row is the edge case: with just two staves of 10 and 30 the answer is 10, not their
    // average of 20. Equal spacings must give that spacing even though a smallest and a largest
    // one are left out.
    const struct
    {
        std::vector<int> spacings;
        int typical;
    } cases[] = { { { 10, 20, 20, 30 }, 20 }, { { 16, 16, 16 }, 16 }, { { 10, 30 }, 10 } };
    for (const auto& c : cases) {
        CScorePainter painter;
        painter.ResetLayout(0);
        AddPage(painter, c.spacings);
        painter.ComputeTypicalSpacing();
        EXPECT_EQ(painter.GetTypicalSpacing(), c.typical);
    }
}

TEST(ScorePainterLayout, DeviceCoordinatesFollowTheScale)
{
    // A new painter has scale 100, so page units pass through unchanged. The scale is a percentage
    // and may be a fraction: 9144 * 1.05 / 100 = 96.01, which becomes 96.
    CScorePainter painter;
    EXPECT_EQ(painter.DeviceX(9144), 9144);
    painter.SetScale(50);
    EXPECT_EQ(painter.DeviceX(9144), 4572);
    painter.SetScale(1.05);
    EXPECT_EQ(painter.ToDevice(9144), 96);
}

// --- Glyph and text primitives -------------------------------------------------------------------

TEST_F(PainterRecordingTest, GlyphPrimitivesPlaceTheirGlyphs)
{
    // From here on the primitives take device coordinates, and s, the spacing handed to BeginDraw,
    // is the one measure their offsets are made from. Neither a page nor a staff is needed.
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.BeginDraw(m_pDC.get(), 20, 20, 100); // s = 20
    const std::vector<BYTE> list { 0x11, 0x22 };
    // The alignments are GDI flags: 24 is the baseline, 30 adds centring, 26 right alignment and 6
    // is centred at the top. Offsets follow from s = 20: the dot sits s / 3 = 6 lower, flags s / 2
    // or 3 * s. Upward tremolo slashes rise by 60 and a further 10 for each slash missing from
    // five, so three slashes go to 100 - 60 - 20 = 20.
    const struct
    {
        std::function<void()> draw;
        std::string bytes;
        int x;
        int y;
        unsigned align;
    } cases[] = {
        { [&] { painter.DrawAccidental(50, 100, 0x24, false); }, Glyph(0xA2), 50, 100, 30 },
        { [&] { painter.DrawAccidental(50, 100, 0x80, true); }, Glyph(0x72), 50, 100, 26 },
        { [&] { painter.DrawSmallAccidental(50, 100, 0x0C, false); }, Glyph(0xAE), 50, 100, 30 },
        { [&] { painter.DrawSmallAccidental(50, 100, 0x30, true); }, Glyph(0xA8), 50, 100, 26 },
        { [&] { painter.DrawArticulation(50, 100, 3, true); }, Glyph(0x51), 50, 100, 30 },
        { [&] { painter.DrawArticulation(50, 100, 3, false); }, Glyph(0x52), 50, 100, 30 },
        { [&] { painter.DrawArticulation(50, 100, 9, true); }, Glyph(0x7C), 50, 100, 30 },
        { [&] { painter.DrawArticulation(50, 100, 9, false); }, Glyph(0x7A), 50, 100, 30 },
        { [&] { painter.DrawArticulation(50, 100, 12, true); }, Glyph(0x30), 50, 100, 30 },
        { [&] { painter.DrawBracketHook(true, 50, 100); }, Glyph(0x24), 50, 100, 24 },
        { [&] { painter.DrawBracketHook(false, 50, 100); }, Glyph(0x25), 50, 100, 24 },
        { [&] { painter.DrawBreathMark(50, 100); }, Glyph(0x21), 50, 100, 24 },
        { [&] { painter.DrawClef(1, true, 50, 100); }, Glyph(0x6C), 50, 100, 24 },
        { [&] { painter.DrawClef(2, false, 50, 100); }, Glyph(0x70), 50, 100, 24 },
        { [&] { painter.DrawClef(4, true, 50, 100); }, Glyph(0x6E), 50, 100, 24 },
        { [&] { painter.DrawClef(10, false, 50, 100); }, Glyph(0xB3), 70, 100, 24 },
        { [&] { painter.DrawClef(10, true, 50, 100); }, Glyph(0xB2), 70, 100, 24 },
        { [&] { painter.DrawCoda(50, 100); }, Glyph(0x7D), 50, 100, 30 },
        { [&] { painter.DrawSegno(50, 100); }, Glyph(0x7E), 50, 100, 30 },
        { [&] { painter.DrawDot(50, 100); }, Glyph(0x42), 50, 106, 30 },
        { [&] { painter.DrawSmallHead(50, 100, true, 7); }, Glyph(0x5B), 57, 105, 26 },
        { [&] { painter.DrawSmallHead(50, 100, false, 7); }, Glyph(0x5B), 50, 105, 24 },
        { [&] { painter.DrawMultiRestBar(50, 100); }, Glyph(0x7B), 50, 115, 30 },
        { [&] { painter.DrawFlags(50, 100, 3, true); }, Glyph(0x56), 50, 110, 24 },
        { [&] { painter.DrawFlags(50, 100, 3, false); }, Glyph(0x48), 50, 160, 24 },
        { [&] { painter.DrawFlags(50, 100, 5, true); }, Glyph(0x58), 50, 110, 24 },
        { [&] { painter.DrawFlags(50, 100, 1, false); }, Glyph(0x46), 50, 160, 24 },
        { [&] { painter.DrawFlagsStyle1(50, 100, 0, false); }, Glyph(0x3A), 50, 100, 24 },
        { [&] { painter.DrawFlagsStyle1(50, 100, 2, false); }, Glyph(0xB4), 50, 100, 24 },
        { [&] { painter.DrawFlagsStyle1(50, 100, 7, true); }, Glyph(0xB7), 50, 100, 24 },
        { [&] { painter.DrawFlagsStyle2(50, 100, 1, false); }, Glyph(0xC9), 50, 100, 24 },
        { [&] { painter.DrawFlagsStyle2(50, 100, 3, true); }, Glyph(0xCE), 50, 100, 24 },
        { [&] { painter.DrawFlagsStyle2(50, 100, 9, false); }, Glyph(0xCD), 50, 100, 24 },
        { [&] { painter.DrawGlyphFromList(50, 100, 5, list); }, Glyph(0x22), 50, 100, 24 },
        { [&] { painter.DrawGlyphFromList(50, 100, -1, list); }, Glyph(0x11), 50, 100, 24 },
        { [&] { painter.DrawNoteHead(50, 100, 0, false, true, 2); }, Glyph(0x4F), 50, 111, 24 },
        { [&] { painter.DrawNoteHead(50, 100, 0, false, false, 2); }, Glyph(0x4D), 50, 111, 24 },
        { [&] { painter.DrawNoteHead(50, 100, 3, true, false, 2); }, Glyph(0xC6), 52, 111, 26 },
        { [&] { painter.DrawNoteHead(50, 100, 5, false, true, 2); }, Glyph(0xC8), 50, 111, 24 },
        { [&] { painter.DrawStemlessHead(50, 100, 1, false); }, Glyph(0x45), 45, 116, 24 },
        { [&] { painter.DrawStemlessHead(50, 100, 0, true); }, Glyph(0x39), 55, 111, 26 },
        { [&] { painter.DrawStemlessHead(50, 100, 2, false); }, Glyph(0x44), 45, 111, 24 },
        { [&] { painter.DrawPedalMark(50, 100, 0); }, Glyph(0x59), 50, 120, 24 },
        { [&] { painter.DrawPedalMark(50, 100, 1); }, Glyph(0x4B), 50, 120, 24 },
        { [&] { painter.DrawPedalMark(50, 100, 2); }, Glyph(0x8A), 50, 120, 24 },
        { [&] { painter.DrawProgramChangeMark(50, 100, true); }, Glyph(0xD0), 50, 100, 30 },
        { [&] { painter.DrawProgramChangeMark(50, 100, false); }, Glyph(0xCF), 50, 170, 30 },
        { [&] { painter.DrawStaffMark(50, 100); }, Glyph(0x8B), 50, 100, 30 },
        { [&] { painter.DrawRest(50, 100, 0); }, Glyph(0x6B), 50, 100, 24 },
        { [&] { painter.DrawRest(50, 100, 1); }, Glyph(0x62), 50, 100, 24 },
        { [&] { painter.DrawRest(50, 100, 2); }, Glyph(0x61), 50, 80, 24 },
        { [&] { painter.DrawRest(50, 100, 3); }, Glyph(0x63), 50, 100, 24 },
        { [&] { painter.DrawRest(50, 100, 4); }, Glyph(0x64), 50, 130, 24 },
        { [&] { painter.DrawRest(50, 100, 5); }, Glyph(0x65), 50, 120, 24 },
        { [&] { painter.DrawRest(50, 100, 6); }, Glyph(0x66), 50, 130, 24 },
        { [&] { painter.DrawRest(50, 100, 7); }, Glyph(0x67), 50, 130, 24 },
        { [&] { painter.DrawRest(50, 100, 8); }, Glyph(0x68), 50, 130, 24 },
        { [&] { painter.DrawRest(50, 100, 9); }, Glyph(0x69), 50, 140, 24 },
        { [&] { painter.DrawTremoloSlashes(50, 100, 2, true); }, Glyph(0x90), 50, 130, 14 },
        { [&] { painter.DrawTremoloSlashes(50, 100, 3, false); }, Glyph(0x91), 50, 100 - 60 - 10 * 2, 6 },
        { [&] { painter.DrawTremoloSlashes(50, 100, 1, false); }, Glyph(0x8F), 50, 100 - 60 - 10 * 4, 6 },
        { [&] { painter.DrawTrillSign(50, 100, 0x20); }, Glyph(0x9D), 50, 110, 24 },
        { [&] { painter.DrawTrillSign(50, 100, 0x08); }, Glyph(0x9E), 50, 110, 24 },
        { [&] { painter.DrawTrillSign(50, 100, 0x80); }, Glyph(0x9C), 50, 110, 24 },
        { [&] { painter.DrawTrillSign(50, 100, 0); }, Glyph(0x9B), 50, 110, 24 },
        { [&] { painter.DrawTimeSignatureGlyphs(50, 100, 2, 0); }, Glyph(0x6B), 50, 120, 30 },
        { [&] { painter.DrawTimeSignatureGlyphs(50, 100, 4, 0); }, Glyph(0x6A), 50, 120, 30 },
    };
    // Each row must produce exactly one text. ASSERT is used for the count because the lines after
    // it index the first text and would read past the end of an empty list.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Clear();
        cases[i].draw();
        ASSERT_EQ(Texts().size(), 1u) << i;
        EXPECT_EQ(Texts()[0].bytes, cases[i].bytes) << i;
        EXPECT_EQ(Texts()[0].x, cases[i].x) << i;
        EXPECT_EQ(Texts()[0].y, cases[i].y) << i;
        EXPECT_EQ(Texts()[0].align, cases[i].align) << i;
        EXPECT_EQ(Texts()[0].face, "Tavenu12") << i;
    }
    // Without a font context none of them draws.
    painter.BeginDraw(nullptr, 20, 20, 100);
    Clear();
    for (const auto& c : cases)
        c.draw();
    EXPECT_TRUE(Texts().empty());
    painter.BeginDraw(m_pDC.get(), 20, 20, 100);

    // The tablature clef spells its letters down the staff.
    Clear();
    painter.DrawClef(11, false, 50, 100);
    ASSERT_EQ(Texts().size(), 3u);
    // The letters are not evenly spaced. With s = 20 they stand at 100, at 100 + 40 - 7 = 133 and
    // at 100 + 40 + 25 = 165, and x is moved right by one spacing to 70, as for the other centred
    // clef glyphs.
    const int letterY[] = { 100, 100 + 40 - 60 / 8, 100 + 40 + 100 / 4 };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Texts()[i].bytes, std::string(1, "TAB"[i]));
        EXPECT_EQ(Texts()[i].x, 70);
        EXPECT_EQ(Texts()[i].y, letterY[i]);
        EXPECT_EQ(Texts()[i].align, 30u);
        EXPECT_EQ(Texts()[i].face, "Arial");
    }

    // What reaches the device: the private-use character of the glyph in the music font.
    Clear();
    // The context records the byte 0xA2, but the device must receive the character U+F0A2, as the
    // music font has its glyphs in the private-use area at 0xF000 plus the code. If that step went
    // missing the bytes in the table above would still match, so it is checked on the device.
    painter.DrawAccidental(50, 100, 0x24, false);
    const auto texts = m_device.ItemsOf(TRecordedItem::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QString(QChar(0xF0A2)));
    EXPECT_EQ(texts[0].family, QStringLiteral("Tavenu12"));
    EXPECT_EQ(texts[0].pixelSize, 20 * 440 / 75);
    EXPECT_EQ(MusicFontChar(0xA2), 0xF0A2);

    // Kinds outside the tables draw nothing.
    Clear();
    // Unknown kinds are skipped without falling back to another glyph. The values lie next to
    // valid ones: rest kinds run from 0 to 9, and clefs 2 and 4 exist while 3 does not.
    painter.DrawAccidental(50, 100, 0x10, false);
    painter.DrawClef(3, false, 50, 100);
    painter.DrawRest(50, 100, 10);
    EXPECT_TRUE(Texts().empty());

    Clear();
    // With a real denominator both numbers are written in digits, the lower one two spacings down
    // at 140. The shorter form, one sign and no digits, belongs to a denominator of 0 and is in
    // the table above.
    painter.DrawTimeSignatureGlyphs(50, 100, 12, 8);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, "12");
    EXPECT_EQ(Texts()[1].bytes, "8");
    EXPECT_EQ(Texts()[1].y, 140);
}

// The wave is built from the bottom up out of glyphs 47 high. For a line from 100 to 200 the
// height 100 leaves 100 % 47 = 6, and (47 - 6) / 2 = 20 is added to the lower end, so the
// baselines are 220, 173 and 126. The arrow head is a filled triangle below, with its tip at 243.
TEST_F(PainterRecordingTest, ArpeggioWavesEndFlushWithAnArrowBelow)
{
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.PushColor(0);
    painter.BeginDraw(m_pDC.get(), 20, 20, 100);
    painter.DrawArpeggioLine(300, 100, 200, true);
    ASSERT_EQ(Texts().size(), 3u);
    const int baselines[] = { 220, 173, 126 };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Texts()[std::size_t(i)].bytes, Glyph(0x60));
        EXPECT_EQ(Texts()[std::size_t(i)].y, baselines[i]);
        EXPECT_EQ(Texts()[std::size_t(i)].align, 26u);
    }
    const auto polygons = m_device.ItemsOf(TRecordedItem::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].polygon, QPolygonF({ QPointF(300, 218), QPointF(286, 218), QPointF(293, 243) }));
    painter.PopColors(1);
}

TEST_F(PainterRecordingTest, AnArpeggioChainRunsFromTheTopmostStaffDownToItsOwn)
{
    // Three staves of spacing 20: a chain from the top line of the first staff to the bottom line
    // of the third covers the staff between; without staves the line stays on the current one.
    painter.SetScale(100);
    painter.ResetLayout(4);
    AddPage(painter, { 20, 20, 20 });
    painter.ComputeTypicalSpacing();
    painter.BeginPaint(m_pDC.get(), false, false);
    // The staves stand at 100, 340 and 580. The two words name the top and the bottom line on the
    // current staff's selector; which staff the upper one is read against is decided by the staff
    // passed with it.
    const auto& staves = painter.GetPages()[0].staves;
    const int nTopWord = 0x8800800;
    const int nBottomWord = 0x8800000;
    struct Case
    {
        CZAVStaff* pEnd;
        int nHighestAtMost;
    };
    // The highest wave must come within one glyph height, 47, of the top line it aims at, and not
    // go above it by more than that. With the chain this is the first staff's line at 100; with a
    // null staff it is the third staff's own line at 580.
    for (const Case& c : { Case { StaffKey(0), staves[0].y + 47 }, Case { nullptr, staves[2].y + 47 } }) {
        Clear();
        painter.SetStaff(StaffKey(2));
        painter.DrawArpeggio(300, c.pEnd, nTopWord, StaffKey(2), nBottomWord, false);
        ASSERT_FALSE(Texts().empty());
        int nHighest = Texts().front().y;
        for (const TRecordedText& text : Texts())
            nHighest = std::min(nHighest, text.y);
        EXPECT_LE(nHighest, c.nHighestAtMost);
        EXPECT_GT(nHighest, c.nHighestAtMost - 2 * 47);
        // The chain is 660 - 100 = 560 high, 560 % 47 = 43, so the lowest baseline is 660 + (47 -
        // 43) / 2 = 662. On the third staff alone the height is 80, the rest 33, and the baseline
        // 660 + 7 = 667.
        EXPECT_EQ(Texts().front().y,
            staves[2].y + 80 + (47 - (staves[2].y + 80 - (c.pEnd ? staves[0].y : staves[2].y)) % 47) / 2)
            << "the lowest wave ends flush with the own staff's bottom line";
        EXPECT_EQ(painter.GetStaff(), StaffKey(2)) << "the current staff is kept";
    }
}

TEST_F(PainterRecordingTest, TrillWaveRepeatsByTheGlyphWidth)
{
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.BeginDraw(m_pDC.get(), 20, 20, 100);
    // The glyph is measured in kind 0, the font the wave is drawn in, so that font has to be
    // selected first. A width of 1 or less would make the two test widths meaningless, hence the
    // ASSERT.
    painter.SelectFont(0);
    const char wave = char(0x5E);
    const int w = m_pDC->GetTextExtent(&wave, 1).cx;
    ASSERT_GT(w, 1);
    // The two widths lie just below and exactly on half a glyph more than two. The count is
    // rounded to the nearest: with a glyph 10 wide, 24 gives (24 + 5) / 10 = 2 and 25 gives 3. The
    // repeats are sent as one string, so there is a single text.
    for (const int nWidth : { 2 * w + w / 2 - 1, 2 * w + (w + 1) / 2 }) {
        Clear();
        painter.DrawTrillWave(0, 0, nWidth);
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].bytes.size(), std::size_t((nWidth + w / 2) / w));
    }
}

TEST_F(PainterRecordingTest, TextPrimitivesDrawTheirWords)
{
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.BeginDraw(m_pDC.get(), 20, 20, 100);
    const char* const tempoWords[] = { "Lento", "Largo", "Adagio", "Andante", "Allegro", "Allegretto",
        "Presto", "Prestissimo", "a tempo" };
    // Kinds 1 to 9 have a word and index the list by kind - 1. 0 and 10 are the nearest values
    // outside and must draw nothing rather than read beyond the list. The words sit half a
    // spacing, 10, below the given y.
    for (int nKind = 0; nKind <= 10; ++nKind) {
        Clear();
        painter.DrawTempoWord(10, 100, nKind);
        if (nKind < 1 || nKind > 9) {
            EXPECT_TRUE(Texts().empty()) << nKind;
            continue;
        }
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].bytes, tempoWords[nKind - 1]);
        EXPECT_EQ(Texts()[0].y, 110);
    }
    Clear();
    painter.DrawDynamic(40, 100, 12);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, "sfz");
    EXPECT_EQ(Texts()[0].align, 30u);
    EXPECT_EQ(Texts()[0].y, 110);
    const char* const dynamics[]
        = { "ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "sf", "sfz", "pppp", "ffff", "fp" };
    // Kinds 3 to 15 have a mark. 11 and 12 are centred on x, the others start there. BeginDraw is
    // repeated in each round because it sets the alignment back to the baseline, so a centred mark
    // cannot pass its alignment on to the next.
    for (int nKind = 3; nKind <= 15; ++nKind) {
        Clear();
        painter.BeginDraw(m_pDC.get(), 20, 20, 100);
        painter.DrawDynamic(40, 100, nKind);
        ASSERT_EQ(Texts().size(), 1u) << nKind;
        EXPECT_EQ(Texts()[0].bytes, dynamics[nKind - 3]);
        EXPECT_EQ(Texts()[0].align, nKind == 11 || nKind == 12 ? 30u : 24u) << nKind;
    }
    Clear();
    painter.DrawDynamic(40, 100, 2);
    painter.DrawDynamic(40, 100, 16);
    painter.DrawChordName(40, 100, CString(), 0);
    EXPECT_TRUE(Texts().empty());

    // Fret numbers: the halo of "00" for two digits four times around, then the number itself.
    // Both hang from two thirds of their font's height above y, centred on x.
    painter.DrawFretNumber(100, 100, 12, 3);
    ASSERT_EQ(Texts().size(), 4u);
    const int xs[] = { 101, 99, 103, 97 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Texts()[std::size_t(i)].bytes, "00");
        EXPECT_EQ(Texts()[std::size_t(i)].x, xs[i]);
        EXPECT_EQ(Texts()[std::size_t(i)].y, 100 + painter.GetFontHeight(13) * -2 / 3);
        EXPECT_EQ(Texts()[std::size_t(i)].align, 6u);
    }
    Clear();
    painter.DrawFretNumber(100, 100, 7, 3);
    ASSERT_EQ(Texts().size(), 4u);
    EXPECT_EQ(Texts()[0].bytes, "0");
    Clear();
    painter.DrawFretNumber(100, 100, 12, 0);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, "12");
    EXPECT_EQ(Texts()[0].x, 100);
    EXPECT_EQ(Texts()[0].y, 100 + painter.GetFontHeight(14) * -2 / 3);
    EXPECT_EQ(Texts()[0].align, 6u);

    Clear();
    // The name is cut wherever an accidental occurs, because those signs come from the music font:
    // "B", flat, "7", sharp, "9". A "b" or "#" becomes a glyph, and the other characters stay in
    // the text font. "Cm7" further down has neither and remains one text.
    painter.DrawChordName(200, 100, CString("Bb7#9"), 0);
    ASSERT_EQ(Texts().size(), 5u);
    EXPECT_EQ(Texts()[1].bytes, Glyph(0x74));
    EXPECT_EQ(Texts()[3].bytes, Glyph(0x72));
    EXPECT_LT(Texts()[1].y, 100);
    EXPECT_EQ(Texts()[2].bytes, "7");
    EXPECT_EQ(Texts()[2].y, 100);
    // Texts in kind 16, the signs in kind 17 raised by a tenth (flat) and a sixth (sharp) of their
    // height, the whole centred on x.
    const std::vector<TRecordedText> chord = Texts();
    // Measures a piece in the font kind it is drawn with. It changes the font selected in the
    // context, which is harmless here because each measurement selects its own, and the drawn
    // chord has already been copied.
    const auto extent = [&](int nKind, const std::string& text) {
        EXPECT_TRUE(painter.SelectFont(nKind));
        return m_pDC->GetTextExtent(text.c_str(), int(text.size()));
    };
    const CSize flat = extent(17, Glyph(0x74));
    const CSize sharp = extent(17, Glyph(0x72));
    // The pieces are set one after another, so the whole is as wide as the sum of their widths,
    // and the first starts half of that left of x = 200. The measured kinds alternate between 16
    // for text and 17 for signs.
    const int nTotal = extent(16, "B").cx + flat.cx + extent(16, "7").cx + sharp.cx + extent(16, "9").cx;
    EXPECT_EQ(chord[0].x, 200 - nTotal / 2);
    EXPECT_EQ(chord[1].y, 100 - flat.cy / 10);
    EXPECT_EQ(chord[3].y, 100 - sharp.cy / 6);
    EXPECT_EQ(chord[0].face, chord[2].face);
    EXPECT_EQ(chord[1].face, chord[3].face);
    EXPECT_NE(
        chord[0].face + std::to_string(chord[0].height), chord[1].face + std::to_string(chord[1].height));
    Clear();
    painter.DrawChordName(200, 100, CString("Cm7"), 0);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].x, 200 - extent(16, "Cm7").cx / 2);

    // Style 1 draws in kinds 18 and 19 (without a document kind 18 falls back to kind 2).
    Clear();
    // Style 1 uses the other pair of kinds. Since the fixture has no document the text kind falls
    // back to kind 2, and the expected width has to be measured in kind 2 as well; the sign kind
    // 19 does not fall back.
    painter.DrawChordName(200, 100, CString("F#"), 1);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].face, "Times New Roman");
    EXPECT_EQ(Texts()[0].height, 20 * 160 / 75);
    EXPECT_EQ(Texts()[1].face, "Tavenu12");
    EXPECT_EQ(Texts()[1].height, painter.GetFontHeight(19));
    EXPECT_EQ(Texts()[0].x, 200 - (extent(2, "F").cx + extent(19, Glyph(0x72)).cx) / 2);
}

// Each fixed word and free text is drawn half a spacing below its y in its font kind; texts of a
// given kind take the alignment of their operation.
TEST_F(PainterRecordingTest, WordsAndTextsUseTheirFontKindsAndAlignments)
{
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.BeginDraw(m_pDC.get(), 20, 20, 100);
    // The face and height a font kind draws with.
    const auto fontOf = [&](int nKind) {
        // Draws a probe and returns its face and height as one string for comparison. It empties
        // the records before drawing and leaves the probe in them, so callers take the result
        // first and call Clear again before the drawing under test.
        Clear();
        painter.DrawTextLeft(0, 0, nKind, CString("probe"));
        return Texts().empty() ? std::string() : Texts()[0].face + "/" + std::to_string(Texts()[0].height);
    };
    const struct
    {
        std::function<void()> draw;
        const char* word; // null: nothing is drawn
        int nFontKind;
    } words[] = {
        { [&] { painter.DrawTempoChangeWord(10, 100, 3); }, "accel.", 6 },
        { [&] { painter.DrawTempoChangeWord(10, 100, 4); }, "decel.", 6 },
        { [&] { painter.DrawTempoChangeWord(10, 100, 9); }, "rit.", 6 },
        { [&] { painter.DrawTempoChangeWord(10, 100, 5); }, nullptr, 6 },
        { [&] { painter.DrawTempoText(10, 100, CString("Grave")); }, "Grave", 6 },
        { [&] { painter.DrawOctavaWord(10, 100, true); }, "8va", 15 },
        { [&] { painter.DrawOctavaWord(10, 100, false); }, "8vb", 15 },
        { [&] { painter.DrawCrescendoWord(10, 100, true); }, "crescendo", 9 },
        { [&] { painter.DrawCrescendoWord(10, 100, false); }, "decrescendo", 9 },
        { [&] { painter.DrawDynamicText(10, 100, CString("dolce")); }, "dolce", 9 },
        { [&] { painter.DrawExpressionText(10, 100, CString("espr.")); }, "espr.", 11 },
    };
    // A null word stands for a kind that has none: tempo change kind 5 draws nothing, while 3, 4
    // and 9 do. For the others the font is found by way of the probe, so the row states just the
    // kind and not a face that would change with the fallback rules.
    for (const auto& w : words) {
        SCOPED_TRACE(w.word ? w.word : "nothing");
        const std::string font = fontOf(w.nFontKind);
        Clear();
        w.draw();
        if (!w.word) {
            EXPECT_TRUE(Texts().empty());
            continue;
        }
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].bytes, w.word);
        EXPECT_EQ(Texts()[0].x, 10);
        EXPECT_EQ(Texts()[0].y, 110);
        EXPECT_EQ(Texts()[0].align, 24u) << "the current alignment";
        EXPECT_EQ(Texts()[0].face + "/" + std::to_string(Texts()[0].height), font);
    }

    // The four free-text calls have the same signature, so they are held as member pointers.
    // Unlike the fixed words they keep y as given, 40 stays 40, and differ from one another in the
    // alignment alone.
    const struct
    {
        void (CScorePainter::*draw)(int, int, int, const CString&);
        unsigned nAlign;
    } aligned[] = {
        { &CScorePainter::DrawTextLeft, 24 },
        { &CScorePainter::DrawTextCentered, 30 },
        { &CScorePainter::DrawTextRight, 26 },
        { &CScorePainter::DrawTextCenteredTop, 6 },
    };
    for (const auto& a : aligned) {
        Clear();
        (painter.*a.draw)(30, 40, 11, CString("text"));
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].align, a.nAlign);
        EXPECT_EQ(Texts()[0].x, 30);
        EXPECT_EQ(Texts()[0].y, 40);
    }

    // "To Coda" ends at x; the coda sign follows a spacing to the right in the music font.
    const std::string codaFont = fontOf(10);
    Clear();
    // The words end at x, so they are right-aligned, and the sign starts one spacing to the right
    // at 100 + 20 = 120. The sign goes back to plain baseline alignment, 24, although the words
    // before it needed 26.
    painter.DrawToCoda(100, 50);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, "To Coda");
    EXPECT_EQ(Texts()[0].align, 26u);
    EXPECT_EQ(Texts()[0].face + "/" + std::to_string(Texts()[0].height), codaFont);
    EXPECT_EQ(Texts()[1].bytes, Glyph(0x7D));
    EXPECT_EQ(Texts()[1].x, 120);
    EXPECT_EQ(Texts()[1].y, 50);
    EXPECT_EQ(Texts()[1].align, 24u);
}

// Before a paint begins the painter has no font device context: every text primitive returns
// at once.
TEST_F(PainterRecordingTest, TextPrimitivesDrawNothingWithoutAFontContext)
{
    // A painter of its own, for which BeginPaint has not been called; the fixture's painter
    // already has a context after other calls. The point is that the calls come back at all
    // without a context to draw on, and that nothing appears in the records.
    CScorePainter idle;
    const std::function<void()> calls[] = {
        [&] { idle.DrawTempoChangeWord(0, 0, 3); },
        [&] { idle.DrawTempoWord(0, 0, 1); },
        [&] { idle.DrawTempoText(0, 0, CString("x")); },
        [&] { idle.DrawOctavaWord(0, 0, true); },
        [&] { idle.DrawCrescendoWord(0, 0, true); },
        [&] { idle.DrawDynamicText(0, 0, CString("x")); },
        [&] { idle.DrawExpressionText(0, 0, CString("x")); },
        [&] { idle.DrawDynamic(0, 0, 5); },
        [&] { idle.DrawTextLeft(0, 0, 11, CString("x")); },
        [&] { idle.DrawTextCentered(0, 0, 11, CString("x")); },
        [&] { idle.DrawTextRight(0, 0, 11, CString("x")); },
        [&] { idle.DrawTextCenteredTop(0, 0, 11, CString("x")); },
        [&] { idle.DrawToCoda(0, 0); },
        [&] { idle.DrawFretNumber(0, 0, 12, 3); },
        [&] { idle.DrawHaloText(0, 0, CString("x"), 3); },
        [&] { idle.DrawTempoMark(0, 0, 7, 2, 96); },
        [&] { idle.DrawChordName(0, 0, CString("Bb7"), 0); },
    };
    for (const auto& call : calls)
        call();
    EXPECT_TRUE(Texts().empty());
}

// A halo text is drawn twelve times around its place (four sideways offsets on three heights);
// without halo once, in the other font kind.
TEST_F(PainterRecordingTest, HaloTextsCircleTheirPlace)
{
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.BeginDraw(m_pDC.get(), 20, 20, 100);
    // Heights are recorded when a font kind is first made.
    ASSERT_TRUE(painter.SelectFont(13));
    ASSERT_TRUE(painter.SelectFont(14));
    ASSERT_GT(painter.GetFontHeight(13), 0);
    // The offset is two thirds of the font height upwards. The product is formed first and then
    // divided, and integer division drops the fraction towards zero, so the test writes it in the
    // same order as it expects the painter to.
    const int yHalo = 100 + painter.GetFontHeight(13) * -2 / 3;
    const int yPlain = 100 + painter.GetFontHeight(14) * -2 / 3;
    painter.DrawHaloText(50, 100, CString("harm."), 3);
    ASSERT_EQ(Texts().size(), 12u);
    std::vector<std::pair<int, int>> places;
    for (const TRecordedText& text : Texts()) {
        EXPECT_EQ(text.bytes, "harm.");
        EXPECT_EQ(text.align, 0u);
        places.emplace_back(text.x, text.y);
    }
    // The order is checked as well as the places: heights on the outside, the four sideways
    // offsets 1, -1, 3 and -3 inside. Three heights times four offsets give the twelve copies.
    std::vector<std::pair<int, int>> expected;
    for (const int e : { yHalo - 1, yHalo, yHalo + 1 })
        for (const int x : { 51, 49, 53, 47 })
            expected.emplace_back(x, e);
    EXPECT_EQ(places, expected);
    Clear();
    painter.DrawHaloText(50, 100, CString("harm."), 0);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].x, 50);
    EXPECT_EQ(Texts()[0].y, yPlain);
}

TEST_F(PainterRecordingTest, TempoMarkNoteDotsAndNumber)
{
    painter.BeginPaint(m_pDC.get(), false, false);
    painter.BeginDraw(m_pDC.get(), 20, 20, 100);
    // The number of dots is limited: 12 from a damaged value becomes 9, and negative counts become
    // none. Without dots the text is left out altogether instead of being drawn empty, so there
    // are two texts and not three.
    const struct
    {
        int dots;
        std::size_t dotGlyphs; // 0: no dot text
    } cases[] = { { 1, 1 }, { 12, 9 }, { 0, 0 }, { -3, 0 } };
    for (const auto& c : cases) {
        Clear();
        painter.DrawTempoMark(10, 100, 4, c.dots, 96);
        ASSERT_EQ(Texts().size(), c.dotGlyphs ? 3u : 2u) << c.dots;
        EXPECT_EQ(Texts()[0].bytes, Glyph(0x3E));
        if (c.dotGlyphs) {
            EXPECT_EQ(Texts()[1].bytes, std::string(c.dotGlyphs, char(0x42)));
            EXPECT_EQ(Texts()[1].y, 90);
        }
        // The number comes with its equals sign and spaces as one text, including two spaces after
        // it. Its font is kind 3, 20 * 240 / 75 = 64 high, and not the music font used for the
        // note and the dots.
        EXPECT_EQ(Texts().back().bytes, " = 96  ");
        EXPECT_EQ(Texts().back().face, "Times New Roman");
        EXPECT_EQ(Texts().back().height, 20 * 240 / 75);
    }
    // A half note has its own glyph; an eighth and shorter notes add their flag a spacing higher.
    Clear();
    painter.DrawTempoMark(10, 100, 3, 0, 60);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x40));
    // The flag follows the note; the dots follow one dot's width later; the number after them.
    painter.SelectFont(0);
    const int nNoteWidth = m_pDC->GetTextExtent(Glyph(0x3E).c_str(), 1).cx;
    const int nDotWidth = m_pDC->GetTextExtent(Glyph(0x42).c_str(), 1).cx;
    const int nTwoDotsWidth = m_pDC->GetTextExtent(std::string(2, char(0x42)).c_str(), 2).cx;
    // Kinds 5 to 9 use the same filled note as kind 4 and add a flag glyph, which counts up from
    // 0x46 with the kind. The flag stands right after the note and one spacing higher, at 80. One
    // dot's width is left free before the dots, and the number follows directly behind them.
    for (const int nKind : { 5, 6, 7, 8, 9 }) {
        Clear();
        painter.DrawTempoMark(10, 100, nKind, 2, 60);
        ASSERT_EQ(Texts().size(), 4u) << nKind;
        EXPECT_EQ(Texts()[1].bytes, Glyph(BYTE(0x46 + nKind - 5)));
        EXPECT_EQ(Texts()[1].x, 10 + nNoteWidth);
        EXPECT_EQ(Texts()[1].y, 80);
        EXPECT_EQ(Texts()[2].x, 10 + nNoteWidth + nDotWidth);
        EXPECT_EQ(Texts()[3].x, 10 + nNoteWidth + nDotWidth + nTwoDotsWidth);
        EXPECT_EQ(Texts()[3].y, 100);
    }
}

// --- Curved band ----------------------------------------------------------------------------------

TEST_F(PainterRecordingTest, CurvedBandSamplingAndDevicePaths)
{
    // Thicker bands are sampled more finely, 160 samples for thickness 8, but there are at least
    // the 100 needed by thin ones. The sample count matters for the straight band below, whose
    // samples lie 3 units apart.
    EXPECT_EQ(CScorePainter::CurveSampleCount(3), 100);
    EXPECT_EQ(CScorePainter::CurveSampleCount(8), 160);
    const CPoint p0(10, 100), p1(40, 60), p2(160, 60), p3(190, 100);
    // When the end point equals the start the call must not draw, whether the context is printing
    // or not, since the two cases take different ways through the code.
    for (const int nPrinting : { 0, 1 }) {
        Clear();
        m_pDC->SetPrinting(nPrinting);
        CScorePainter::DrawCurve(m_pDC.get(), p0, p1, p2, p0, 5, true);
        EXPECT_TRUE(m_device.Items().empty()) << nPrinting;
    }
    m_pDC->SetPrinting(0);
    // A pen of the test's own is selected so that the printing case can prove that the former pen
    // comes back. With thickness 1 on the screen the curve is left to the device as one path.
    CPen thin(PS_SOLID, 0, 0);
    m_pDC->SelectObject(&thin);
    Clear();
    CScorePainter::DrawCurve(m_pDC.get(), p0, p1, p2, p3, 1, true);
    ASSERT_EQ(m_device.ItemsOf(TRecordedItem::Path).size(), 1u);
    EXPECT_EQ(m_device.Items().size(), 1u);

    // When printing the band becomes a single path with a pen as wide as the band. The wide pen is
    // a temporary one, so the test looks at the context afterwards and expects the thin pen again.
    m_pDC->SetPrinting(1);
    Clear();
    CScorePainter::DrawCurve(m_pDC.get(), p0, p1, p2, p3, 7, true);
    const auto paths = m_device.ItemsOf(TRecordedItem::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].penWidth, 7);
    EXPECT_EQ(m_pDC->GetCurrentPen(), &thin);
    m_pDC->SetPrinting(0);

    // On the screen the band is lines only, none of them outside the curve's hull.
    Clear();
    // The hull spans x 10 to 190 and y 60 to 100. The limits leave a unit or two of room for the
    // edges being moved out and for pixel centres.
    CScorePainter::DrawCurve(m_pDC.get(), p0, p1, p2, p3, 6, true);
    const auto lines = m_device.ItemsOf(TRecordedItem::Line);
    EXPECT_GT(lines.size(), 10u);
    EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Path).size(), 0u);
    for (const auto& line : lines)
        for (const QPointF& p : { line.line.p1(), line.line.p2() }) {
            EXPECT_GE(p.x(), 9);
            EXPECT_LE(p.x(), 192);
            EXPECT_GE(p.y(), 60);
            EXPECT_LE(p.y(), 102);
        }

    // A straight band is emitted where its thickness has grown or shrunk by a unit since the last
    // emitted sample (thickness 3: from 0.9375 at the ends to 3 at 40 % in) and at its last two
    // samples; its outline closes the end.
    Clear();
    CScorePainter::DrawCurve(
        m_pDC.get(), CPoint(0, 100), CPoint(100, 100), CPoint(200, 100), CPoint(300, 100), 3, false);
    // The control points are evenly spaced, so x is 300 * t and with 100 samples each step is 3
    // units. Each emission draws two edge lines, so six emissions and the closing line make 13.
    // The emitted samples are 26, 40, 74, 88, 99 and 100.
    const auto outline = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_EQ(outline.size(), 13u);
    std::vector<int> emittedX;
    // Lines come in pairs, one for each edge, so every second one gives the x of an emission. Half
    // a unit is taken off because lines are recorded through pixel centres.
    for (std::size_t i = 0; i < 12; i += 2)
        emittedX.push_back(int(outline[i].line.p2().x() - 0.5)); // lines run through pixel centres
    EXPECT_EQ(emittedX, (std::vector<int> { 78, 120, 222, 264, 297, 300 }));
    // At the full thickness the edges lie three units apart, the one nearer the centre moved out.
    EXPECT_EQ(outline[2].line.p2(), QPointF(120.5, 98.5));
    EXPECT_EQ(outline[3].line.p2(), QPointF(120.5, 101.5));
    EXPECT_EQ(outline[12].line, QLineF(QPointF(300.5, 100.5), QPointF(300.5, 100.5)));
    // The thin pen is a local object while the context lives on in the fixture. It is taken out of
    // the context here, so that the context is not left pointing at a pen that no longer exists.
    m_pDC->SelectObject(static_cast<CPen*>(nullptr));
}

// --- Symbol operations ----------------------------------------------------------------------------

TEST_F(PainterRecordingTest, EverySymbolOperationLeavesTheStacksAsItFoundThem)
{
    OneStaff();
    // The record mixes signs on purpose: negative values ask for the side above and positive ones
    // for the side below, so both branches of the stacking run in one call. The value 0x80 - 256
    // is the bit pattern 0x80 written as a signed byte.
    TArticulations articulations;
    articulations.Set(TArticulations::STACCATO, -1);
    articulations.Set(TArticulations::MORDENT, 1);
    articulations.Set(TArticulations::UPPER_ALTERATION, 0x80 - 256);
    articulations.Set(TArticulations::SFORZATO, 2);
    const int positions[] = { 0x88003, 0x88005 };
    CChunkAnchorPool anchors;
    CChunkAnchor& anchor = *anchors.Get(anchors.Allocate());
    anchor.Set(100, 0x8800400, 0, nullptr, 0);
    // Each operation is a name and a closure with plain arguments. The closures hold references,
    // so the arrays, the anchor and the articulation record declared above have to live as long as
    // the list. New symbol operations belong in this list too.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        { "heads", [&] { painter.DrawNoteHeads(100, 4, 0x88004, 0, 0); } },
        { "small note", [&] { painter.DrawSmallNote(100, 0x88004, 1); } },
        { "accidental", [&] { painter.DrawNoteAccidental(80, 0x88004, 0x20); } },
        { "small accidental", [&] { painter.DrawSmallNoteAccidental(80, 0x88004, 0x20); } },
        { "stem", [&] { painter.DrawStemAndFlags(100, 6, 0x88002, 0x88004, 7 * 256, 0, 2); } },
        { "articulations", [&] { painter.DrawArticulations(100, 0x8800B, 0x87FFD, &articulations, 0x80); } },
        { "dots", [&] { painter.DrawAugmentationDots(120, 2, 2, positions); } },
        { "ledger lines",
            [&] { painter.DrawLedgerLines(100, 0x7FFA, 0x8010, 0x7FFE, 0x800C, 0, 0x8000, 0x8008); } },
        { "entry head", [&] { painter.DrawEntryHead(100, 0x88004); } },
        { "rest", [&] { painter.DrawRestSign(100, 4, 0x88004); } },
        { "tab rest", [&] { painter.DrawTabRest(100, 5, 1, true); } },
        { "tab stem", [&] { painter.DrawTabStem(100, 6, 1, false); } },
        { "tab fret", [&] { painter.DrawTabFret(100, 0x88004, 12); } },
        { "tab box", [&] { painter.DrawTabNoteBox(90, 0x8800300, 110, 0x8800500); } },
        { "frame", [&] { painter.DrawPageFrame(PageKey(0), 4572, 4572, 4572, 4572); } },
        { "page number", [&] { painter.DrawPageNumber(PageKey(0), false, 2000, 4572, 4572, 0, 3); } },
        { "title", [&] { painter.DrawPageTitle(0, CString("Title")); } },
        { "credit", [&] { painter.DrawPageCredit(1000, CString("Composer")); } },
        { "bracket", [&] { painter.DrawStaffBracket(StaffKey(0), StaffKey(0)); } },
        { "brace", [&] { painter.DrawStaffBrace(StaffKey(0), StaffKey(0), true); } },
        { "label", [&] { painter.DrawStaffLabel(StaffKey(0), CString("Piano"), 1000, false); } },
        { "selection bars", [&] { painter.DrawLineSelectionBars(StaffKey(0), StaffKey(0)); } },
        { "selection fill", [&] { painter.DrawLineSelectionFill(StaffKey(0), StaffKey(0)); } },
        { "marker", [&] { painter.DrawMarkerTriangle(100, 40); } },
        { "anchor", [&] { painter.DrawAnchorHandle(anchor); } },
        { "anchor link", [&] { painter.DrawAnchorLink(anchor); } },
        { "time base", [&] { painter.DrawTimeBaseLine(0, 500, 0x7FF900); } },
        { "stroke", [&] { painter.DrawOverlayStroke(100, 0x7FF900, 0x800F00, 0x008092); } },
        { "label overlay", [&] { painter.DrawOverlayLabel(100, 0x800F00, CString("BPM=96")); } },
        { "dynamics marker", [&] { painter.DrawDynamicsMarker(100, 0x8000000); } },
        { "selection",
            [&] {
                // The corners are given in the wrong order, right before left and bottom before
                // top, as they arrive when a selection is dragged up and to the left.
                const CRect r(30, 40, 10, 20);
                painter.DrawSelectionRect(&r);
            } },
        { "begin page", [&] { painter.BeginPage(PageKey(0), false); } },
        { "beam", [&] { painter.DrawBeam(3, 2000, 256, 100, 100, 2100, 0x8800C00, false, false); } },
        { "beam bar", [&] { painter.DrawBeamBar(2000, 0, 100, 100, 2100, 0x8800C00, true, true); } },
        { "tremolo", [&] { painter.DrawLongTremolo(3, 2000, -256, 100, 100, 2100, 0x8800400, true); } },
        { "arc",
            [&] {
                const int points[] = { 100, 0x8800A00, 300, 0x8800E00, 900, 0x8800E00, 1100, 0x8800A00 };
                painter.DrawArc(points, 100, 600);
            } },
        { "tuplet bracket",
            [&] { painter.DrawTuplet(100, 0x8800C00, 100, 900, 900, 0x8800C00, "3", 0, false, false); } },
        { "tuplet curve",
            [&] { painter.DrawTuplet(100, 0x87FFC00, 100, 900, 900, 0x87FFC00, "5:4", 2, true, true); } },
        { "accelerando", [&] { painter.DrawAccelerando(100, 0x8801000, 3, 0, true, 100, 100, 2000, 2000); } },
        { "accelerando text",
            [&] { painter.DrawAccelerandoText(100, 0x8801000, "rall.", 0, true, 100, 100, 2000, 2000); } },
        { "crescendo", [&] { painter.DrawCrescendo(100, 0x87FF000, true, 1, true, 100, 100, 2000, 2000); } },
        { "crescendo text",
            [&] { painter.DrawCrescendoText(100, 0x87FF000, "dim.", 0, false, 100, 100, 2000, 2000); } },
        { "octava", [&] { painter.DrawOctavaLine(true, 100, 100, 2000, 2000, true, 0x8801000); } },
        { "dashes", [&] { painter.DrawDashedExtension(100, 100, 2000, 2000, 0x8801000, 0x8801100, 30); } },
        { "hairpin", [&] { painter.DrawHairpin(100, 100, 2000, 2000, true, 0x87FF000, 0x87FE000); } },
        { "gliss", [&] { painter.DrawGliss(100, 0x8800200, 900, 0x8800800, 100, 900); } },
        { "note line", [&] { painter.DrawNoteLine(100, 0x8800200, 900, 0x8800800, true, 1, 0); } },
        { "trill", [&] { painter.DrawTrill(true, 100, 100, 2000, 2000, 0x8801000, 32); } },
        { "pedal bracket",
            [&] {
                const int notches[] = { 500, 900 };
                painter.DrawPedalBracket(100, 100, 2000, 2000, 0x87FF000, 0x87FF400, notches, 2);
            } },
        { "pedal slope", [&] { painter.DrawPedalSlope(100, 100, 2000, 2000, 0x87FF000, 0x87FF400); } },
        { "barline", [&] { painter.DrawBarline(500, 6, false, false); } },
        { "bar number", [&] { painter.DrawBarNumber(500, 12); } },
        { "barline extras", [&] { painter.DrawBarlineExtras(500, false, false, 5, true); } },
        { "clef", [&] { painter.DrawClefSign(7, 100, 0x8002, false); } },
        { "clef tuning", [&] { painter.DrawClefTuning(100, 0x8002, "G#"); } },
        { "key signature",
            [&] {
                const int naturals[] = { 0x8008 };
                const int sharps[] = { 0x8008, 0x8005 };
                painter.DrawKeySignature(100, 0x20, 1, naturals, 2, sharps);
            } },
        { "time signature", [&] { painter.DrawTimeSignature(100, 3, 4, true); } },
        { "jump", [&] { painter.DrawJump(100, 0x8801000, 9); } },
        { "breath", [&] { painter.DrawBreath(100, 0x8801000); } },
        { "arpeggio", [&] { painter.DrawArpeggio(100, nullptr, 0x8800800, nullptr, 0x8800000, true); } },
        { "pedal", [&] { painter.DrawPedal(100, 0x87FF000, 1); } },
        { "program change", [&] { painter.DrawProgramChange(100, 0x8800C00); } },
        { "staff lines", [&] { painter.DrawStaffLines(5, 0x8000, 2, 3000, true, false, true, true); } },
        { "multi rest", [&] { painter.DrawMultiRest(1500, 12); } },
        { "dynamic", [&] { painter.DrawDynamicSymbol(100, 0x87FF000, 12, nullptr); } },
        { "dynamic text", [&] { painter.DrawDynamicSymbolText(100, 0x87FF000, "sempre p"); } },
        { "expression", [&] { painter.DrawExpression(100, 0x8801000, "dolce"); } },
        { "tempo mark", [&] { painter.DrawTempoMarkChunk(100, 0x8801400, 4, 1, 96); } },
        { "tempo rubato", [&] { painter.DrawTempoRubato(100, 0x8801400, 50); } },
        { "tempo word", [&] { painter.DrawTempoSymbol(100, 0x8801400, 5, nullptr); } },
        { "tempo text", [&] { painter.DrawTempoSymbolText(100, 0x8801400, "Vivace"); } },
        { "text",
            [&] {
                CTextData text(U"two", 0);
                text.AppendLine(U"lines");
                painter.DrawTextChunk(100, 0x8801400, text, 0);
            } },
        { "chord",
            [&] {
                TGuitarChordLook look;
                look.name = "Am";
                look.fontName = "Arial";
                look.nNameHeight = -8;
                TGuitarChordData chord;
                chord.strings[2] = 0x12;
                chord.strings[0] = 0x80 | 0x100 | 0x5000;
                chord.firstFret = 3;
                painter.DrawGuitarChord(100, 0x8801400, chord, look);
            } },
        { "barline stroke", [&] { painter.DrawBarlineStroke(100, 3, false); } },
        { "repeat dots", [&] { painter.DrawRepeatDots(100); } },
        { "ending numbers", [&] { painter.DrawEndingNumbers(100, 5, 2); } },
        { "dashed line", [&] { painter.DrawDashedLine(10, 10, 300, 40, 4); } },
        { "bracket shape", [&] { painter.DrawBracketShape(100, 100, 300); } },
        { "page image",
            [&] {
                CBitmap bitmap;
                bitmap.CreateCompatibleBitmap(m_pDC.get(), 40, 30);
                painter.DrawPageImage(PageKey(0), &bitmap, CRect(0, 0, 400, 400));
            } },
        { "page text",
            [&] { painter.DrawPageText(PageKey(0), CString("words on a page"), CRect(0, 0, 400, 400)); } },
        { "lyric", [&] { painter.DrawLyric(100, 0x87FF000, 1, 0, CString("la")); } },
        { "lyric extension",
            [&] { painter.DrawLyricExtension(100, 900, 0x87FF000, 1, 0, CString("_"), true); } },
    };
    // A colour is pushed first, as the callers of these operations do, so an operation that pops
    // one level too many shows up as well as one that forgets a pop. The depths are compared
    // before that outer level is taken away, and the name in the message tells which operation is
    // at fault.
    for (const auto& [pszName, draw] : operations) {
        painter.PushObjectColor(0, 1, 0);
        const int pens = painter.GetPenDepth();
        const int brushes = painter.GetBrushDepth();
        const int textColours = painter.GetTextColorDepth();
        draw();
        EXPECT_EQ(painter.GetPenDepth(), pens) << pszName;
        EXPECT_EQ(painter.GetBrushDepth(), brushes) << pszName;
        EXPECT_EQ(painter.GetTextColorDepth(), textColours) << pszName;
        EXPECT_EQ(painter.GetRasterModeDepth(), 0) << pszName;
        painter.PopColors(1);
        // Some operations are given a staff and make it current. Setting the fixture's staff again
        // gives each operation the same starting point, whatever the one before it did.
        painter.SetStaff(StaffKey(0));
    }
    EXPECT_EQ(painter.GetPenDepth(), 0);
}

TEST_F(PainterRecordingTest, NotesStemsAndMarks)
{
    OneStaff();
    // At scale 100 the thin line is 91 wide, so W - W / 2 is 91 - 45 = 46. The head moves by that
    // and then left by a quarter spacing, so it ends up at 100 + 46 - 5 = 141.
    const int W = painter.GetThinLineWidth();
    // A code 2 note: no stem, a stemless head moved right by W - W / 2.
    painter.DrawNoteHeads(100, 2, 0x88004, 0, 0);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x44));
    EXPECT_EQ(Texts()[0].x, 100 + (W - W / 2) - 20 / 4);

    // A beamed stem is drawn as code 4: a stem and no flag; code 6 has two flags.
    for (const int nCode : { 4, 6 }) {
        Clear();
        painter.DrawStemAndFlags(100, nCode, 0x88002, 0x88002, 7 * 256, 0, 0);
        EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Rect).size(), 1u) << nCode;
        EXPECT_EQ(Texts().size(), nCode == 4 ? 0u : 1u);
        if (nCode == 6) {
            EXPECT_EQ(Texts()[0].bytes, Glyph(0x47));
        }
    }

    // Stacking: kind 0 below at D, kind 2 below at D - 3.
    Clear();
    // The lower side starts at 0x87FFC, four steps below the bottom line, y 220. The dot takes
    // that place and moves the side out by three steps, so the accent is at 0x7FF9, y 250. The
    // order of the marks is the painter's, not that of the two Set calls.
    TArticulations below;
    below.Set(TArticulations::STACCATO, 1);
    below.Set(TArticulations::ACCENT, 1);
    painter.DrawArticulations(100, 0x8800B, 0x87FFC, &below, 0);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x42));
    EXPECT_EQ(Texts()[0].y, painter.StaffPositionToY(0x87FFC));
    EXPECT_EQ(Texts()[1].bytes, Glyph(0x53));
    EXPECT_EQ(Texts()[1].y, painter.StaffPositionToY(0x87FFC - 3));

    // An ornament above a low chord rises to 1.5 spaces above the top line.
    Clear();
    // The top note is at 0x88003, inside the staff, and the ornament would touch it there. It is
    // lifted to 0x8800B, three steps above the top line, which is y 70.
    TArticulations mordent;
    mordent.Set(TArticulations::MORDENT, -1);
    painter.DrawArticulations(100, 0x88003, 0x87FFC, &mordent, 0);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].y, painter.StaffPositionToY(0x8800B));

    // Dots: a negative count from a file draws none.
    Clear();
    const int position = 0x88005;
    painter.DrawAugmentationDots(100, -2, 1, &position);
    EXPECT_TRUE(Texts().empty());
    painter.DrawAugmentationDots(100, 2, 1, &position);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[1].x - Texts()[0].x, 20 * 3 / 4);

    // Fret numbers of 10 and above clear a two-digit place.
    Clear();
    // The fret number on a staff first clears its place with the halo in the paper colour, entry
    // 12, and then writes the digits. That makes four texts of zeros and one with the number, and
    // the number has to come last to be seen.
    painter.DrawTabFret(100, 0x88004, 10);
    ASSERT_EQ(Texts().size(), 5u);
    EXPECT_EQ(Texts()[0].bytes, "00");
    EXPECT_EQ(Texts()[0].colour, painter.GetColourTableEntry(12));
    EXPECT_EQ(Texts()[4].bytes, "10");
}

// Every mark moves its side outward in the fixed order: ornaments with their small accidentals,
// bowings, the fermata, then "sf"/"sfz" under everything.
TEST_F(PainterRecordingTest, MarksStackOutwardInTheirFixedOrder)
{
    OneStaff(); // Y(p) = 100 + (0x8008 - p) * 10
    // Turns a recorded y back into a step, the reverse of the formula beside OneStaff above. It
    // works for y values that are a whole number of half spaces from the top line; 70 gives 0x8008
    // + 3 = 0x800B.
    const auto positionOf = [](int y) { return 0x8008 - (y - 100) / 10; };
    const auto drawn = [&] {
        std::vector<std::pair<std::string, int>> result;
        for (const TRecordedText& text : Texts())
            result.emplace_back(text.bytes, positionOf(text.y));
        return result;
    };
    // The record is filled by index so that several ornaments, bowings and accidentals are present
    // at once, which no real note would carry. Negative values choose the upper side. Byte 13 asks
    // for the accidental over an ornament and byte 14 for the one under it.
    TArticulations above;
    above.bytes[5] = -1;
    above.bytes[6] = -1;
    above.bytes[3] = -1;
    above.bytes[8] = -2;
    above.bytes[9] = 2;
    above.bytes[13] = std::int8_t(0x80); // sharp above
    above.bytes[14] = 0x20; // flat below
    painter.DrawArticulations(100, 0x88005, 0x87FF0, &above, 0x80);
    // The list reads outwards from the staff, and each position shows how far the mark before it
    // pushed the side: the first sign at 0x800B takes three steps, the next two, and so on up to
    // the fermata at 0x801D. The "sfz" is the exception. It goes to the lower side, two steps
    // under the given 0x87FF0, whatever was stacked above.
    const std::vector<std::pair<std::string, int>> expectedAbove = {
        { Glyph(0x77), 0x800B }, // raised to 1.5 spaces above the top line
        { Glyph(0xA5), 0x800E }, { Glyph(0xA7), 0x8010 }, { Glyph(0x78), 0x8012 }, { Glyph(0xA7), 0x8014 },
        { Glyph(0x79), 0x8016 }, { Glyph(0xA5), 0x8019 }, { Glyph(0xB2), 0x801B }, { Glyph(0x7C), 0x801D },
        { "sfz", 0x7FEE - 1 }, // dynamics sit half a spacing below their place
    };
    EXPECT_EQ(drawn(), expectedAbove);
    EXPECT_EQ(Texts()[1].align, 30u) << "small accidentals are centred";

    Clear();
    TArticulations below;
    below.bytes[5] = 1;
    below.bytes[6] = 1;
    below.bytes[3] = 1;
    below.bytes[8] = 1;
    below.bytes[9] = 1;
    below.bytes[13] = std::int8_t(0x80);
    below.bytes[14] = 0x20;
    painter.DrawArticulations(100, 0x8800F, 0x88002, &below, 1);
    // Below the staff the marks go outwards downwards, so the order of an ornament and its
    // accidentals is turned round: the sharp still stands over its sign and is therefore met
    // first, and the flat stands under it and comes after. Compare the sign 0x79 with the sharp
    // 0xA5 and the flat 0xA7 beside it in both lists.
    const std::vector<std::pair<std::string, int>> expectedBelow = {
        { Glyph(0xA5), 0x7FFD }, // lowered to 1.5 spaces below the bottom line
        { Glyph(0x77), 0x7FFA },
        { Glyph(0x78), 0x7FF7 },
        { Glyph(0xA7), 0x7FF5 },
        { Glyph(0xA5), 0x7FF3 },
        { Glyph(0x79), 0x7FF0 },
        { Glyph(0xA7), 0x7FEE },
        { Glyph(0xB1), 0x7FEC },
        { Glyph(0x7A), 0x7FE8 },
        { "sf", 0x7FE4 - 1 },
    };
    EXPECT_EQ(drawn(), expectedBelow);

    // A rest passes no record: only its fermata is drawn.
    Clear();
    // The null record must not be read. The fermata comes in as a separate argument, and its value
    // 1 puts it below, two steps outside the given lower position.
    painter.DrawArticulations(100, 0x8800B, 0x87FFC, nullptr, 1);
    EXPECT_EQ(drawn(), (std::vector<std::pair<std::string, int>> { { Glyph(0x7A), 0x7FFA } }));
}

// Stems carry their flags in the glyph set of their small-note kind; tremolo slashes start a
// spacing from the tip towards the head; accidentals of notes are right-aligned.
TEST_F(PainterRecordingTest, StemsFlagsTremolosAndHeadsOfEveryKind)
{
    OneStaff();
    const int W = painter.GetThinLineWidth();
    // The stem's left edge: it is centred on x = 100 with a width of 91, so it starts at 100 - 45
    // = 55. Flags and slashes are drawn from the same edge, which is why the loop expects L for
    // each text.
    const int L = 100 - W / 2;
    // A stem height is in 1/256 of a step, so 7 * 256 is seven steps: from 0x8002 up to 0x8009, y
    // 90, or down to 0x7FFB, y 230. The numbers added to the tip are the offsets of the flag and
    // slash primitives. In the first row the slashes are at 90 + 20 - 60 - 30 = 20.
    const struct
    {
        int height;
        int graceKind;
        int strokes;
        std::vector<std::string> glyphs;
        std::vector<int> ys;
    } cases[] = {
        // Up stem of length 7 spaces from 0x8002: tip at 0x8009 (y 90), slashes at 110.
        { 7 * 256, 0, 2, { Glyph(0x48), Glyph(0x90) }, { 90 + 60, 90 + 20 - 60 - 10 * 3 } },
        // Down stem: tip at 0x7FFB (y 230), slashes one spacing higher, the variant flag.
        { -7 * 256, 0, 1, { Glyph(0x56), Glyph(0x8F) }, { 230 + 10, 230 - 20 + 30 } },
        { 7 * 256, 1, 3, { Glyph(0xB6) }, { 90 } }, // small notes get no slashes
        { -7 * 256, 2, 0, { Glyph(0xCE) }, { 230 } },
    };
    for (const auto& c : cases) {
        Clear();
        painter.DrawStemAndFlags(100, 7, 0x88002, 0x88002, c.height, c.graceKind, c.strokes);
        std::vector<std::string> glyphs;
        std::vector<int> ys;
        for (const TRecordedText& text : Texts()) {
            glyphs.push_back(text.bytes);
            ys.push_back(text.y);
            EXPECT_EQ(text.x, L);
        }
        EXPECT_EQ(glyphs, c.glyphs) << c.height << " " << c.graceKind;
        EXPECT_EQ(ys, c.ys) << c.height << " " << c.graceKind;
        ASSERT_EQ(m_device.ItemsOf(TRecordedItem::Rect).size(), 1u);
    }

    Clear();
    painter.DrawNoteAccidental(100, 0x88004, 0x20);
    painter.DrawSmallNoteAccidental(100, 0x88004, 0x20);
    painter.DrawSmallNote(100, 0x88004, 1);
    painter.DrawRestSign(100, 5, 0x88004);
    ASSERT_EQ(Texts().size(), 4u);
    // The note accidental is a full-size glyph, the small-note one has a code of its own, and both
    // end at x. The small head sits on the other side of the stem, at L + W = 146.
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x74));
    EXPECT_EQ(Texts()[0].align, 26u);
    EXPECT_EQ(Texts()[1].bytes, Glyph(0xA7));
    EXPECT_EQ(Texts()[1].align, 26u);
    EXPECT_EQ(Texts()[2].bytes, Glyph(0x5B));
    EXPECT_EQ(Texts()[2].x, L + W);
    EXPECT_EQ(Texts()[3].bytes, Glyph(0x65));
    EXPECT_EQ(Texts()[3].y, 140 + 20);

    // The preview head: an ellipse around the position, one unit wider for an even height.
    Clear();
    painter.DrawEntryHead(100, 0x88004);
    const auto ellipses = m_device.ItemsOf(TRecordedItem::Ellipse);
    ASSERT_EQ(ellipses.size(), 1u);
    // The radius is the spacing divided by 2.5, 8 units. The centre lies half a spacing left of x,
    // at 90, and on the middle line at 140. Ellipses are compared with a tolerance of one unit
    // because of the outline.
    const int r = int(20 / 2.5);
    EXPECT_NEAR(ellipses[0].rect.left(), 90 - r, 1);
    EXPECT_NEAR(ellipses[0].rect.width(), 2 * r + 1, 1);
    EXPECT_NEAR(ellipses[0].rect.center().y(), 140 + 0.5, 1);
}

// Ledger lines by kind: small notes and long notes have their own lengths; positions beyond 50
// half spaces from the staff are drawn as if they were there.
TEST_F(PainterRecordingTest, LedgerLineLengthsAndTheirLimit)
{
    OneStaff();
    const int S = 20;
    // Half lengths with S = 20 are 15 for kind 1, 35 for kind 2 and 30 for kind 0. Position 0x7FFE
    // is the first ledger line below the staff, so exactly one line is drawn and its left end
    // tells the length.
    for (const auto& [nKind, nHalf] :
        { std::pair<int, int> { 1, S * 3 / 4 }, { 2, S * 7 / 4 }, { 0, S * 6 / 4 } }) {
        Clear();
        painter.DrawLedgerLines(100, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, nKind, 0x8000, 0x8008);
        const auto rects = m_device.ItemsOf(TRecordedItem::Rect);
        ASSERT_EQ(rects.size(), 1u) << nKind;
        EXPECT_EQ(int(std::floor(rects[0].rect.left())), 100 - nHalf) << nKind;
    }
    Clear();
    // A low bound of 0x7FFFFFFF together with a high bound of 0 describes a column without notes.
    // 0x7000 is thousands of steps below the staff; the limit of 50 steps leaves 50 / 2 = 25
    // ledger lines, as they lie two steps apart. The second call does the same above the staff.
    painter.DrawLedgerLines(100, 0x7000, 0x7000, 0x7FFFFFFF, 0, 0, 0x8000, 0x8008);
    EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Rect).size(), 25u);
    Clear();
    painter.DrawLedgerLines(100, 0x7FFFFFFF, 0x9000, 0x7FFFFFFF, 0, 0, 0x8000, 0x8008);
    EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Rect).size(), 25u);
}

// The tablature forms outside the staff: rests and stems at half the staff size above or below,
// with their dots, and the red frame of a marked tablature note.
TEST_F(PainterRecordingTest, TablatureRestsStemsAndTheNoteFrame)
{
    OneStaff(); // top line 100, bottom line 180, S 20
    const int S = 20;
    const int W = painter.GetThinLineWidth();
    // Above the staff the rest is drawn at half size, spacing 10, with x moved right by S / 2. Its
    // height is 10 * 440 / 75 = 58 and its y is 100 - 30 + 15 = 85. The two dots follow at 110 +
    // 15 = 125 and 110 + 22 = 132.
    painter.DrawTabRest(100, 4, 2, true);
    ASSERT_EQ(Texts().size(), 3u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x64));
    EXPECT_EQ(Texts()[0].x, 110);
    EXPECT_EQ(Texts()[0].y, 100 - 30 + (S / 2 + S / 4));
    EXPECT_EQ(Texts()[0].height, 10 * 440 / 75);
    EXPECT_EQ(Texts()[1].x, 110 + 6 * S / 8);
    EXPECT_EQ(Texts()[2].x, 110 + 9 * S / 8);
    EXPECT_EQ(Texts()[1].y, 70 + 10 / 3);
    Clear();
    painter.DrawTabRest(100, 3, 0, false);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].y, 180 + 30);

    // An eighth above: stem from one spacing above the top line 1.5 spacings up, its flag, a
    // filled head and a dot.
    Clear();
    painter.DrawTabStem(100, 5, 1, true);
    // The stem is centred on 110, so its left edge is 110 - 45 = 65. The dot's x is then 65 + 91 +
    // 7 - 3 = 160 and its y 80 + 25 / 6 = 84, with each division cut to a whole number on its own.
    // Joining the fractions would shift the dot by a unit.
    const int nLeft = 100 + S / 2 - W / 2;
    const auto stems = m_device.ItemsOf(TRecordedItem::Rect);
    ASSERT_EQ(stems.size(), 1u);
    EXPECT_EQ(int(stems[0].rect.left()), nLeft);
    EXPECT_EQ(int(stems[0].rect.top()), 80 - 30);
    ASSERT_EQ(Texts().size(), 3u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x46));
    EXPECT_EQ(Texts()[1].bytes, Glyph(0x4D));
    EXPECT_EQ(Texts()[2].bytes, Glyph(0x42));
    EXPECT_EQ(Texts()[2].x, nLeft + W + 3 * S / 8 - 3 * S / 16);
    EXPECT_EQ(Texts()[2].y, 80 + (S + 5) / 6);
    // Below: the head line a spacing under the bottom line, the variant flag, a hollow half.
    Clear();
    // For the staff's lower side the horizontal place starts from x itself and not from x + S / 2,
    // and the head line is at 200. The dot comes to 100 - 45 + 91 + 7 + 8 = 161 and 200 - 3 = 197.
    painter.DrawTabStem(100, 3, 1, false);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x4F));
    EXPECT_EQ(Texts()[1].x, 100 - W / 2 + W + 3 * S / 8 + 5 * S / 12);
    EXPECT_EQ(Texts()[1].y, 200 - S / 6);
    Clear();
    painter.DrawTabStem(100, 1, 0, false);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x45));
    EXPECT_TRUE(m_device.ItemsOf(TRecordedItem::Rect).empty()) << "no stem below code 3";

    Clear();
    // The frame is four lines that close on themselves, so the last one must end where the first
    // began. Its pen is 182 wide, twice the thin line at this scale, and its colour is fixed and
    // does not come from the table. The pen must be off the stack again afterwards.
    painter.DrawTabNoteBox(100, 0x8800800, 140, 0x8800000);
    const auto frame = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_EQ(frame[0].pen, QColor(0xAA, 0, 0));
    EXPECT_EQ(frame[0].penWidth, 182);
    EXPECT_EQ(frame.back().line.p2(), frame[0].line.p1());
    EXPECT_EQ(painter.GetPenDepth(), 0);
}

TEST_F(PainterRecordingTest, LedgerLinesShortenBesideTheOtherColumn)
{
    OneStaff();
    // Right column down to the second ledger line below, left column to the first.
    painter.DrawLedgerLines(100, 0x7FFE, 0x7FFE, 0x7FFC, 0x7FFC, 0, 0x8000, 0x8008);
    auto rects = m_device.ItemsOf(TRecordedItem::Rect);
    const auto lines = m_device.ItemsOf(TRecordedItem::Line);
    // Scale 100: lines are 91 units thick rectangles.
    ASSERT_EQ(rects.size(), 2u);
    ASSERT_TRUE(lines.empty());
    const int S = 20;
    EXPECT_EQ(int(std::floor(rects[0].rect.left())), 100 - S * 6 / 4);
    EXPECT_EQ(int(std::floor(rects[1].rect.left())), 100 - S * 6 / 4 + S * 9 / 8);
    EXPECT_EQ(std::lround(rects[0].rect.right()), 100 + S * 6 / 4);
    EXPECT_EQ(std::lround(rects[1].rect.right()), 100 + S * 6 / 4);
}

// --- Furniture ------------------------------------------------------------------------------------

TEST_F(PainterRecordingTest, FurnitureEdgeCases)
{
    OneStaff(50);
    // The page number has a staff size of its own, apart from the staff it happens to be drawn
    // after, and GetStaffSpacingKey shows the value the painter switched to. Its text is in a
    // fixed face.
    painter.DrawPageNumber(PageKey(0), false, 2000, 4572, 4572, 0, 7);
    EXPECT_EQ(painter.GetStaffSpacingKey(), 500);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, "7");
    EXPECT_EQ(Texts()[0].face, "Arial");

    // Two line feeds in a row leave no empty band.
    Clear();
    // The text has a blank line and one carriage return with line feed, so there are three texts
    // from five separators. The second must follow the first at the same distance as the third
    // follows the second, 20 units.
    painter.DrawPageText(PageKey(0), CString("one\n\ntwo\r\nthree"), CRect(0, 0, 5000, 5000));
    const auto texts = m_device.ItemsOf(TRecordedItem::Text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NEAR(texts[1].position.y() - texts[0].position.y(), 20, 1);
    EXPECT_NEAR(texts[2].position.y() - texts[1].position.y(), 20, 1);

    // A brace around a bracketed group stands 4 thick widths further left.
    int xs[2];
    for (const bool bInside : { false, true }) {
        Clear();
        painter.DrawStaffBrace(StaffKey(0), StaffKey(0), bInside);
        ASSERT_EQ(Texts().size(), 1u);
        xs[bInside ? 1 : 0] = Texts()[0].x;
    }
    EXPECT_EQ(xs[0] - xs[1], 4 * std::max(1, painter.ToDevice(274)));

    // An unlinked anchor draws no link; the handle writes its device point back.
    CChunkAnchorPool anchors;
    CChunkAnchor& anchor = *anchors.Get(anchors.Allocate());
    // The anchor has no partner, so DrawAnchorLink has nothing to join. DrawAnchorHandle stores
    // the point it drew at in the anchor, where other code can read it without converting the
    // position again.
    anchor.Set(200, 0x8800400, 0, nullptr, 0);
    painter.SetStaff(StaffKey(0));
    Clear();
    painter.DrawAnchorLink(anchor);
    EXPECT_TRUE(m_device.Items().empty());
    painter.DrawAnchorHandle(anchor);
    EXPECT_EQ(anchor.GetDeviceX(), painter.DeviceX(200));
    EXPECT_EQ(anchor.GetDeviceY(), painter.FinePositionToY(0x8800400));

    // The rectangle returned encloses the triangle, so a caller can tell later what was covered.
    // It stands 3 units left of x and reaches 7 up and down from the line. Once the pass is over
    // the same call must give an empty rectangle.
    const CRect triangle = painter.DrawMarkerTriangle(200, 0);
    EXPECT_EQ(triangle, CRect(painter.DeviceX(200) - 10, 100 - 7, painter.DeviceX(200) - 3, 100 + 7));
    painter.EndPaint();
    EXPECT_EQ(painter.DrawMarkerTriangle(200, 0), CRect(0, 0, 0, 0));
}

QColor FromColorRef(COLORREF colour)
{
    // COLORREF keeps red in the low byte and blue in the third, while QColor takes red, green and
    // blue in this order. 0x0080FF therefore becomes red 255, green 128, blue 0.
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Where the page, line and staff furniture goes, in which colours and pens.
TEST_F(PainterRecordingTest, FurnitureGeometryAndColours)
{
    OneStaff(); // the page at (0, 0); the staff's top line at 100, spacing 20, 100 above, 60 below
    // The four distances are given as top, bottom, left and right, and each is different so that a
    // mix-up shows. The frame runs to 77724 - 500 = 77224 on the right and 100584 - 2000 = 98584
    // at the bottom. Lines are recorded half a unit in, through pixel centres.
    painter.DrawPageFrame(PageKey(0), 3000, 2000, 1000, 500);
    auto lines = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_EQ(lines.size(), 4u);
    const int b = 3000 + (kLetterHeight - 5000);
    const int r = 1000 + (kLetterWidth - 1500);
    EXPECT_EQ(lines[0].line, QLineF(1000.5, 3000.5, 1000.5, b + 0.5));
    EXPECT_EQ(lines[1].line.p2(), QPointF(r + 0.5, b + 0.5));
    EXPECT_EQ(lines[3].line.p2(), QPointF(1000.5, 3000.5));
    EXPECT_EQ(lines[0].pen, FromColorRef(painter.GetColourTableEntry(16)));

    // The alignment argument chooses a place between the margins: -1 the left margin, 1 the right
    // one, 0 the middle, (1000 + 77224) / 2 = 39112. The GDI alignment has to change with it, or a
    // number of several digits would run across the right margin.
    const struct
    {
        bool top;
        int alignment;
        int x;
        int y;
        unsigned align;
    } numbers[] = {
        { true, -1, 1000, 2000, 24 },
        { true, 1, 1000 + (kLetterWidth - 1500), 2000, 26 },
        { false, 0, (1000 + 1000 + kLetterWidth - 1500) / 2, kLetterHeight - 2000, 30 },
    };
    for (const auto& n : numbers) {
        Clear();
        painter.DrawPageNumber(PageKey(0), n.top, 2000, 1000, 500, n.alignment, 3);
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].x, n.x) << n.alignment;
        EXPECT_EQ(Texts()[0].y, n.y) << n.alignment;
        EXPECT_EQ(Texts()[0].align, n.align) << n.alignment;
    }

    // Headings: the title centred on the page, the second heading ending at the right margin.
    const CETextStyleMgr defaults;
    for (const bool bTitle : { true, false }) {
        Clear();
        const CString text(bTitle ? "Sonatina" : "Clementi");
        if (bTitle)
            painter.DrawPageTitle(1000, text);
        else
            painter.DrawPageCredit(1000, text);
        const CTextData heading(StdStringToU32String(text.GetString()),
            bTitle ? CETextStyleMgr::STYLE_TITLE : CETextStyleMgr::STYLE_COMPOSER);
        const int w = CTextDataDrawer(m_pDC.get(), &heading, &defaults, 100, 0).GetLineWidth(0);
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].x, bTitle ? kLetterWidth / 2 - w / 2 : kLetterWidth - w) << bTitle;
        EXPECT_EQ(Texts()[0].face, std::string(defaults.GetAt(bTitle ? 2 : 3).lf.lfFaceName));
    }

    // The bracket: a bar three and two thick widths left of the staff start, hooks at both ends.
    Clear();
    // At scale 100 a thick line is 274 wide, so the bar covers -822 to -548 and spans the staff
    // from 100 to 180. The hooks are glyphs at its two ends. Their size comes from a fixed spacing
    // of 914, not from the staff's 20, so the height is 914 * 440 / 75.
    painter.DrawStaffBracket(StaffKey(0), StaffKey(0));
    const auto bar = m_device.ItemsOf(TRecordedItem::Rect);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].rect, QRectF(-3 * 274, 100, 274, 80));
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x24));
    EXPECT_EQ(Texts()[0].x, -3 * 274);
    EXPECT_EQ(Texts()[0].y, 100);
    EXPECT_EQ(Texts()[1].bytes, Glyph(0x25));
    EXPECT_EQ(Texts()[1].y, 180);
    EXPECT_EQ(Texts()[0].height, 914 * 440 / 75);

    // A staff label starts at the page left plus its x.
    Clear();
    painter.DrawStaffLabel(StaffKey(0), CString("Violin"), 3200, false);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].x, 3200);
    EXPECT_EQ(Texts()[0].face, std::string(defaults.GetAt(4).lf.lfFaceName));

    // The selected line: bars 2 high at the space above and below, and the tinted fill between.
    Clear();
    // The line reaches from 100 - 100 = 0 down to 180 + 60 = 240. Each bar is 2 high and sits
    // across its edge, so it starts one unit above it. The sides stay 10 inside the page.
    painter.DrawLineSelectionBars(StaffKey(0), StaffKey(0));
    auto fills = m_device.ItemsOf(TRecordedItem::Rect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].rect, QRectF(10, -1, kLetterWidth - 20, 2));
    EXPECT_EQ(fills[1].rect, QRectF(10, 240 - 1, kLetterWidth - 20, 2));
    EXPECT_EQ(fills[0].brush, FromColorRef(painter.GetColourTableEntry(10)));
    Clear();
    painter.DrawLineSelectionFill(StaffKey(0), StaffKey(0));
    fills = m_device.ItemsOf(TRecordedItem::Rect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, QRectF(10, 0, kLetterWidth - 20, 240));
    // The tint is mixed from the white paper and the default colour: 255 * 7 / 8 is 223, which is
    // 0xDF in each channel.
    EXPECT_EQ(fills[0].brush, QColor(0xDF, 0xDF, 0xDF)) << "seven eighths paper, one eighth black";

    // Overlay strokes 3 wide in their colours; the velocity marker runs down to 0x7FF900.
    Clear();
    // Positions are on the staff from 100 to 180: 0x8800400 is the middle line at 140 and
    // 0x8800800 the top line at 100. The marker's lower end, seven steps under the bottom line, is
    // 180 + 70 = 250. The three colours are fixed, and the second comes from the caller.
    painter.DrawTimeBaseLine(0, 1000, 0x8800400);
    painter.DrawOverlayStroke(500, 0x8800000, 0x8800800, 0x008092);
    painter.DrawDynamicsMarker(300, 0x8800800);
    lines = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].line, QLineF(0.5, 140.5, 1000.5, 140.5));
    EXPECT_EQ(lines[0].pen, FromColorRef(0x0080FF));
    EXPECT_EQ(lines[1].pen, FromColorRef(0x008092));
    EXPECT_EQ(lines[2].pen, FromColorRef(0x00AA00));
    EXPECT_EQ(lines[2].line, QLineF(300.5, 100.5, 300.5, 250.5));
    for (const auto& line : lines)
        EXPECT_EQ(line.penWidth, 3);

    // A linked anchor draws a line to its partner's handle in the selection colour.
    CChunkAnchorPool anchors;
    const int a = anchors.Allocate();
    const int c = anchors.Allocate();
    anchors.Get(a)->Set(200, 0x8800400, 0, nullptr, 0);
    anchors.Get(c)->Set(600, 0x8800800, 0, nullptr, 1);
    anchors.Get(a)->LinkChain(c);
    painter.DrawAnchorHandle(*anchors.Get(a));
    painter.DrawAnchorHandle(*anchors.Get(c));
    Clear();
    painter.DrawAnchorLink(*anchors.Get(a));
    lines = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, QLineF(200.5, 140.5, 600.5, 100.5));
    EXPECT_EQ(lines[0].pen, FromColorRef(painter.GetColourTableEntry(10)));
}

// --- Note-entry cursor ----------------------------------------------------------------------------

TEST_F(PainterRecordingTest, EntryCursorBandSkipAndTablature)
{
    OneStaff();
    // The cursor runs a pass of its own on the painter it is given, so the one opened by OneStaff
    // is ended first. The layout and the current staff stay, and the cursor's positions are worked
    // out from them.
    painter.EndPaint();
    CNoteEntryCursor cursor(&painter);
    cursor.SetShown(true);
    cursor.SetPreviousSkip(0);
    const int nStep = 10; // half a spacing
    // The cursor is shown up to eleven half spaces outside the staff and not from the twelfth on.
    // For 11 steps above y is 100 - 110 = -10, and for 11 below it is 180 + 110 = 290. 0 means the
    // top line, which is inside.
    const struct
    {
        int steps; // above the top line (negative: below the bottom line)
        bool drawn;
    } cases[] = { { 11, true }, { 12, false }, { -11, true }, { -12, false }, { 0, true } };
    for (const auto& c : cases) {
        Clear();
        const int y = c.steps >= 0 ? 100 - c.steps * nStep : 180 - c.steps * nStep;
        cursor.SetCurrent(CPoint(100, y), CPoint(100, 0));
        cursor.Show(m_pDC.get(), 0, nullptr, false);
        EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Ellipse).size(), c.drawn ? 1u : 0u) << c.steps;
    }
    // Tablature: lines only, between the outer lines, no ledger lines.
    Clear();
    // 113 lies between the lines at 100 and 120 and nearer to the lower one, so the position is
    // 0x88006, a line and not the space that an ordinary staff would offer. 75 is above the outer
    // line, where tablature has no place for a note, so nothing is drawn.
    cursor.SetCurrent(CPoint(100, 113), CPoint(100, 0));
    cursor.Show(m_pDC.get(), 0, nullptr, true);
    EXPECT_EQ(cursor.GetPosition(), 0x88006);
    EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Ellipse).size(), 1u);
    EXPECT_TRUE(m_device.ItemsOf(TRecordedItem::Rect).empty());
    Clear();
    cursor.SetCurrent(CPoint(100, 75), CPoint(100, 0));
    cursor.Show(m_pDC.get(), 0, nullptr, true);
    EXPECT_TRUE(m_device.ItemsOf(TRecordedItem::Ellipse).empty());

    // Hidden, nothing is drawn and nothing is counted down; a draw to skip is skipped once; only
    // drawing at the current point records its position; the pass leaves the context as it was.
    Clear();
    // The order here matters. While hidden, Show must leave the skip count at 1; the first Show
    // after that uses it up without drawing but still records the position; the next one draws.
    // Show and Hide have separate counts, one for the current and one for the previous point.
    cursor.SetCurrent(CPoint(100, 140), CPoint(100, 0));
    cursor.SetShown(false);
    cursor.SetCurrentSkip(1);
    cursor.Show(m_pDC.get(), 0, nullptr, false);
    EXPECT_TRUE(m_device.Items().empty());
    EXPECT_EQ(cursor.GetCurrentSkip(), 1);
    cursor.SetShown(true);
    cursor.Show(m_pDC.get(), 0, nullptr, false);
    EXPECT_TRUE(m_device.ItemsOf(TRecordedItem::Ellipse).empty());
    EXPECT_EQ(cursor.GetCurrentSkip(), 0);
    EXPECT_EQ(cursor.GetPosition(), 0x88004);
    const int nMode = m_pDC->GetROP2();
    cursor.Show(m_pDC.get(), 0, nullptr, false);
    EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Ellipse).size(), 1u);
    EXPECT_EQ(m_pDC->GetROP2(), nMode);
    EXPECT_EQ(painter.GetPenDepth() + painter.GetBrushDepth() + painter.GetRasterModeDepth(), 0);
    // CommitCurrent makes the current point the previous one. The pointer then moves to y 100, and
    // Hide draws at the former point. The recorded position must stay 0x88004, since erasing says
    // nothing about where the cursor is now.
    cursor.CommitCurrent();
    cursor.SetCurrent(CPoint(100, 100), CPoint(100, 0));
    cursor.Hide(m_pDC.get(), 0, nullptr, false);
    EXPECT_EQ(cursor.GetPosition(), 0x88004);

    // After construction the first erase is skipped.
    CNoteEntryCursor fresh(&painter);
    fresh.SetShown(true);
    fresh.SetCurrent(CPoint(100, 140), CPoint(100, 0));
    fresh.CommitCurrent();
    Clear();
    fresh.Hide(m_pDC.get(), 0, nullptr, false);
    EXPECT_TRUE(m_device.Items().empty());
    EXPECT_EQ(fresh.GetPreviousSkip(), 0);
    fresh.Hide(m_pDC.get(), 0, nullptr, false);
    EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Ellipse).size(), 1u);
}

// --- Beams, tremolo bars, arcs and tuplets -------------------------------------------------------

// The last clip region a drawing selected and whether it switched clipping off afterwards.
struct TClipTrace
{
    QRect region;
    bool bClearedAfter = false;
};

TClipTrace LastClip(const CRecordingPaintDevice& device)
{
    // Walks through the records in order and keeps the last region that was switched on. Each new
    // region resets the flag, so the result says whether clipping was turned off after that last
    // region, not merely at some earlier time. A default-made trace means that no clip was seen.
    TClipTrace trace;
    for (const TRecordedItem& item : const_cast<CRecordingPaintDevice&>(device).Items()) {
        if (item.kind != TRecordedItem::Clip)
            continue;
        if (item.clipOn) {
            trace.region = item.clip.boundingRect();
            trace.bClearedAfter = false;
        } else {
            trace.bClearedAfter = true;
        }
    }
    return trace;
}

TEST_F(PainterRecordingTest, BeamAndTremoloBars)
{
    OneStaff();
    const int nTop = 0x8800C00;
    auto y = [&](int nFine) { return painter.FinePositionToY(nFine); };
    // A clip start equal to the clip end, a zero length, a zero count: nothing at all.
    painter.DrawBeam(2, 2000, 0, 100, 600, 600, nTop, false, false);
    painter.DrawBeam(2, 0, 0, 100, 100, 600, nTop, false, false);
    painter.DrawBeam(0, 2000, 0, 100, 100, 600, nTop, false, false);
    EXPECT_TRUE(m_device.Items().empty());

    // Rise 0: each bar a rectangle, 187 fine units thick, the next 375 lower (stems up), or
    // stacked upward from the given bottom edge (stems down); small bars 93 thick, 187 apart.
    struct TCase
    {
        bool bUpward;
        bool bSmall;
        int nThickness;
        int nDistance;
    };
    // Fine units are 1/256 of a half space, so 187 is about three quarters of one and 375 about
    // one and a half. With stems down the given y is the bottom edge of the first bar, so the
    // upper edge is nTop + 187 and the second bar goes 375 higher; with stems up the given y is
    // the top edge and the bars go down.
    for (const TCase& c : { TCase { false, false, 187, 375 }, TCase { true, false, 187, 375 },
             TCase { false, true, 93, 187 }, TCase { true, true, 93, 187 } }) {
        Clear();
        painter.DrawBeam(2, 2000, 0, 100, 100, 2100, nTop, c.bUpward, c.bSmall);
        const auto bars = m_device.ItemsOf(TRecordedItem::Polygon);
        ASSERT_EQ(bars.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            const int nEdge = c.bUpward ? nTop + c.nThickness + k * c.nDistance : nTop - k * c.nDistance;
            const QPolygonF expected({ QPointF(100, y(nEdge)), QPointF(2100, y(nEdge)),
                QPointF(2100, y(nEdge - c.nThickness)), QPointF(100, y(nEdge - c.nThickness)) });
            EXPECT_EQ(bars[std::size_t(k)].polygon, expected) << c.bUpward << c.bSmall << k;
        }
        EXPECT_TRUE(LastClip(m_device).bClearedAfter);
    }

    // A rising beam whose ends round to different thicknesses: the thinner end gains a unit.
    Clear();
    // The corners are listed as upper left, upper right, lower right, lower left. Each is rounded
    // to whole units on its own, which can make one end a unit thinner. The ASSERT_NE makes sure
    // that the chosen rise really gives that case, and the checks then expect both ends equally
    // thick.
    painter.DrawBeam(1, 2000, 100, 100, 100, 2100, nTop, false, false);
    const auto sloped = m_device.ItemsOf(TRecordedItem::Polygon);
    ASSERT_EQ(sloped.size(), 1u);
    const int dL = y(nTop - 187) - y(nTop);
    const int dR = y(nTop + 100 - 187) - y(nTop + 100);
    ASSERT_NE(dL, dR);
    EXPECT_EQ(sloped[0].polygon[2].y() - sloped[0].polygon[1].y(), dR + (dL > dR ? 1 : 0));
    EXPECT_EQ(sloped[0].polygon[3].y() - sloped[0].polygon[0].y(), dL + (dR > dL ? 1 : 0));

    // A three-bar tremolo: bars 0, 375 and 750 below the first, 187 thick then 93, the later two
    // clipped half a space (10) shorter at both ends.
    Clear();
    painter.DrawLongTremolo(3, 2000, 0, 100, 100, 2100, nTop, false);
    const auto bars = m_device.ItemsOf(TRecordedItem::Polygon);
    ASSERT_EQ(bars.size(), 3u);
    // The clips are collected in the order of the bars, just the ones switching clipping on. The
    // right edge is read as right() + 1 because QRect::right() gives the last column inside. The
    // first bar keeps 100 to 2100, the later ones 110 to 2090.
    std::vector<QRect> clips;
    for (const TRecordedItem& item : m_device.Items())
        if (item.kind == TRecordedItem::Clip && item.clipOn)
            clips.push_back(item.clip.boundingRect());
    ASSERT_EQ(clips.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const int nEdge = nTop - 375 * i;
        const int nThickness = i == 0 ? 187 : 93;
        EXPECT_EQ(bars[std::size_t(i)].polygon[0].y(), y(nEdge)) << i;
        EXPECT_EQ(bars[std::size_t(i)].polygon[3].y(), y(nEdge - nThickness)) << i;
        EXPECT_EQ(clips[std::size_t(i)].left(), i == 0 ? 100 : 110) << i;
        EXPECT_EQ(clips[std::size_t(i)].right() + 1, i == 0 ? 2100 : 2090) << i;
    }
    EXPECT_TRUE(LastClip(m_device).bClearedAfter);
    // Each bar's clip covers its parallelogram with one unit to spare above and below.
    EXPECT_EQ(clips[0].top(), y(nTop) - 1);
    EXPECT_EQ(clips[0].bottom() + 1, y(nTop - 187) + 1);

    // Stacked upward from the given bottom edge: the first bar 187 thick, the later ones 93.
    Clear();
    // Upwards the given y is the bottom edge of the first bar. The following bars keep the same
    // distance of 375 between their upper edges, although they are only 93 thick, so the thinner
    // bars leave wider gaps.
    painter.DrawLongTremolo(3, 2000, 0, 100, 100, 2100, nTop, true);
    const auto upward = m_device.ItemsOf(TRecordedItem::Polygon);
    ASSERT_EQ(upward.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const int nEdge = nTop + 187 + 375 * i;
        EXPECT_EQ(upward[std::size_t(i)].polygon[0].y(), y(nEdge)) << i;
        EXPECT_EQ(upward[std::size_t(i)].polygon[3].y(), y(nEdge - (i == 0 ? 187 : 93))) << i;
    }
    // A thin follower bar is 46 thick.
    Clear();
    painter.DrawBeamBar(2000, 0, 100, 100, 2100, nTop, true, true);
    const auto thin = m_device.ItemsOf(TRecordedItem::Polygon);
    ASSERT_EQ(thin.size(), 1u);
    EXPECT_EQ(thin[0].polygon[3].y(), y(nTop - 46));
}

TEST_F(PainterRecordingTest, ArcsKeepTheirCurveWhenCut)
{
    OneStaff();
    // Four pairs of x and fine y: start, two control points and end. The two numbers after them
    // are the range of x that may be drawn, here first the whole curve.
    const int points[] = { 100, 0x8800A00, 400, 0x8800F00, 1200, 0x8800F00, 1500, 0x8800A00 };
    painter.DrawArc(points, 100, 1500);
    const auto whole = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_GT(whole.size(), 5u);
    // The piece at the line end draws the same lines, only the clip differs.
    Clear();
    // The curve must be worked out from the full set of points and then cut by the clip. Working
    // it out for the shorter range would change its shape, and the two halves of a slur across a
    // line break would no longer fit together.
    painter.DrawArc(points, 100, 700);
    const auto cut = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_EQ(cut.size(), whole.size());
    for (std::size_t i = 0; i < cut.size(); ++i)
        EXPECT_EQ(cut[i].line, whole[i].line);
    // The clip takes the highest and lowest points of the curve with 5 units to spare. The control
    // points are at y 30 and the ends at y 80, so it runs from 25 to 85, which leaves room for the
    // thickness of the band.
    const TClipTrace clip = LastClip(m_device);
    EXPECT_TRUE(clip.bClearedAfter);
    EXPECT_EQ(clip.region.left(), 100);
    EXPECT_EQ(clip.region.right() + 1, 700);
    EXPECT_EQ(clip.region.top(), painter.FinePositionToY(0x8800F00) - 5);
    EXPECT_EQ(clip.region.bottom() + 1, painter.FinePositionToY(0x8800A00) + 5);
    // An empty clip range draws nothing.
    Clear();
    painter.DrawArc(points, 700, 700);
    EXPECT_TRUE(m_device.Items().empty());
    // Below a spacing of 12 the arc is one unit thick: the plain curve.
    painter.ResetLayout(4);
    AddPage(painter, { 10 });
    painter.SetStaff(StaffKey(0));
    Clear();
    painter.DrawArc(points, 100, 1500);
    EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Path).size(), 1u);
    EXPECT_TRUE(m_device.ItemsOf(TRecordedItem::Line).empty());
}

TEST_F(PainterRecordingTest, TupletShapesAndNumbers)
{
    OneStaff();
    const int S = 20;
    auto y = [&](int nFine) { return painter.FinePositionToY(nFine); };
    const int nAbove = 0x8800C00; // above the middle line
    const int nBelow = 0x87FFC00;
    // The columns tell the shapes apart by what reaches the device: a bracket is one polygon, a
    // curve shows as lines, and the kinds without a shape leave just the number. nNumberY is
    // counted from the middle between the ends, which here are on the same height.
    struct TCase
    {
        int nStartY;
        int nShape;
        bool bFlip;
        std::size_t nPolygons;
        bool bCurve;
        bool bNumberBelow;
        int nNumberY; // relative to the middle of the two ends
    };
    const TCase cases[] = {
        { nAbove, 0, false, 1, false, false, -S / 2 },
        { nBelow, 1, false, 1, false, true, S / 2 },
        { nAbove, 2, false, 0, true, false, -S }, // a curve above: the number S above its middle
        { nBelow, 2, false, 0, true, true, S },
        { nAbove, 2, true, 0, true, true, S },
        { nBelow, 2, true, 0, true, false, -S / 2 },
        { nAbove, 3, false, 0, false, false, -S / 2 }, // kind 3: only the number
        { nAbove, 9, true, 0, false, true, S / 2 },
    };
    for (const TCase& c : cases) {
        Clear();
        // The ends are at 100 and 900, so the number is centred on 500. A number above has its
        // baseline aligned and one below hangs from its top. The flip turns the side round, as
        // rows five and six show against rows three and four.
        painter.DrawTuplet(100, c.nStartY, 100, 900, 900, c.nStartY, "3", c.nShape, false, c.bFlip);
        const auto polygons = m_device.ItemsOf(TRecordedItem::Polygon);
        EXPECT_EQ(polygons.size(), c.nPolygons) << c.nShape;
        EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Line).empty(), !c.bCurve) << c.nShape;
        ASSERT_EQ(Texts().size(), 1u) << c.nShape;
        EXPECT_EQ(Texts()[0].bytes, "3");
        EXPECT_EQ(Texts()[0].x, 500);
        EXPECT_EQ(Texts()[0].y, y(c.nStartY) + c.nNumberY) << c.nShape << c.bFlip;
        EXPECT_EQ(
            Texts()[0].align, c.bNumberBelow ? CScorePainter::kAlignTopCentre : CScorePainter::kAlignCentre);
        EXPECT_TRUE(LastClip(m_device).bClearedAfter);
    }

    // The bracket: eight points, its hooks one space long pointing to the notes (half for small).
    for (const bool bSmall : { false, true }) {
        Clear();
        painter.DrawTuplet(100, nAbove, 100, 900, 900, nAbove + 256, "", 0, bSmall, false);
        const auto polygons = m_device.ItemsOf(TRecordedItem::Polygon);
        ASSERT_EQ(polygons.size(), 1u);
        const int t = y(nAbove);
        const int u = y(nAbove + 256);
        const int H = bSmall ? S / 2 : S;
        const int D = 45;
        const QPolygonF expected({ QPointF(100, t + H), QPointF(100, t), QPointF(900, u), QPointF(900, u + H),
            QPointF(900 - D, u + H), QPointF(900 - D, u + D), QPointF(100 + D, t + D),
            QPointF(100 + D, t + H) });
        EXPECT_EQ(polygons[0].polygon, expected);
        EXPECT_TRUE(Texts().empty());
        const TClipTrace clip = LastClip(m_device);
        EXPECT_EQ(clip.region.left(), 100);
        EXPECT_EQ(clip.region.right() + 1, 901);
    }
    // Below the middle line the hooks point up; a small tuplet's number is half the size.
    Clear();
    painter.DrawTuplet(100, nBelow, 100, 900, 900, nBelow, "3", 0, true, false);
    const auto below = m_device.ItemsOf(TRecordedItem::Polygon);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].polygon[0], QPointF(100, y(nBelow) - S / 2));
    EXPECT_EQ(below[0].polygon[3], QPointF(900, y(nBelow) - S / 2));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].y, y(nBelow) + S / 2); // the staff's spacing places it, only the font is smaller
    const std::string smallFont = Texts()[0].face + std::to_string(Texts()[0].height);
    // To know what half size means the painter is set to spacing 10 by hand and asked for kind 8,
    // the number's font. This replaces the drawing state of the staff, which does no harm at the
    // end of the test.
    painter.BeginDraw(m_pDC.get(), S / 2, painter.GetTypicalSpacing(), 100);
    Clear();
    painter.DrawTextLeft(0, 0, 8, CString("3"));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].face + std::to_string(Texts()[0].height), smallFont);
}

// --- Line spanners --------------------------------------------------------------------------------

std::vector<QLineF> RecordedLines(const CRecordingPaintDevice& device)
{
    // Collects the lines in the order they were drawn, so front() is the first dash and back() the
    // closing hook. The const_cast is needed because Items() is not const; nothing is changed
    // through it.
    std::vector<QLineF> lines;
    for (const TRecordedItem& item : const_cast<CRecordingPaintDevice&>(device).Items())
        if (item.kind == TRecordedItem::Line)
            lines.push_back(item.line);
    return lines;
}

TEST_F(PainterRecordingTest, TextSpannersWordsDashesAndHooks)
{
    // The height 0x8801000 is eight steps above the top line, so l is 100 - 80 = 20. The middle
    // line is the border: above it hooks point down, below it they point up, in both cases towards
    // the staff.
    OneStaff();
    const int S = 20;
    const int nHigh = 0x8801000; // above the middle line: the hook points down
    const int l = painter.FinePositionToY(nHigh);
    struct TCase
    {
        const char* pszName;
        std::function<void()> draw;
        const char* pszWord; // nullptr: no word
        int nDashStart; // device x of the first dash; 0: no line
    };
    // The line starts after the word by a fixed number of spacings: 5 for a tempo change, 10 for
    // crescendo, 7 / 2 for the octava, and one per character for free text, so "rallen" gives 100
    // + 6 * 20 = 220. In a continuation the spanner begins at 40, left of the drawn range, so the
    // word is left out but the dashes keep their rhythm from 40 on. For "rit." the line would
    // start at 200, past the end at 150, and is left out.
    const std::vector<TCase> cases = {
        { "accelerando", [&] { painter.DrawAccelerando(100, nHigh, 3, 0, true, 100, 100, 1500, 1500); },
            "accel.", 100 + 5 * S },
        { "continuation", [&] { painter.DrawAccelerando(100, nHigh, 3, 0, true, 40, 100, 1500, 1500); },
            nullptr, 40 + 5 * S },
        { "free text of six",
            [&] { painter.DrawAccelerandoText(100, nHigh, "rallen", 0, true, 100, 100, 1500, 1500); },
            "rallen", 100 + 6 * S },
        { "crescendo", [&] { painter.DrawCrescendo(100, nHigh, true, 0, true, 100, 100, 1500, 1500); },
            "crescendo", 100 + 10 * S },
        { "word without line",
            [&] { painter.DrawCrescendo(100, nHigh, false, 0, false, 100, 100, 1500, 1500); }, "decrescendo",
            0 },
        { "free crescendo text",
            [&] { painter.DrawCrescendoText(100, nHigh, "dim.", 0, true, 100, 100, 1500, 1500); }, "dim.",
            100 + 4 * S },
        { "8va", [&] { painter.DrawOctavaLine(true, 100, 100, 1500, 1500, true, nHigh); }, "8va",
            100 + 7 * S / 2 },
        { "8vb", [&] { painter.DrawOctavaLine(true, 100, 100, 1500, 1500, false, nHigh); }, "8vb",
            100 + 7 * S / 2 },
        { "octava continuation", [&] { painter.DrawOctavaLine(false, 40, 100, 1500, 1500, true, nHigh); },
            nullptr, 40 + 7 * S / 2 },
        { "offset past the end", [&] { painter.DrawAccelerando(100, nHigh, 9, 0, true, 100, 100, 150, 150); },
            "rit.", 0 },
    };
    for (const TCase& c : cases) {
        Clear();
        c.draw();
        if (c.pszWord) {
            ASSERT_EQ(Texts().size(), 1u) << c.pszName;
            EXPECT_EQ(Texts()[0].bytes, c.pszWord) << c.pszName;
            EXPECT_EQ(Texts()[0].x, 100) << c.pszName;
        } else {
            EXPECT_TRUE(Texts().empty()) << c.pszName;
        }
        const auto lines = RecordedLines(m_device);
        if (!c.nDashStart) {
            EXPECT_TRUE(lines.empty()) << c.pszName;
            continue;
        }
        ASSERT_GE(lines.size(), 3u) << c.pszName;
        // Dashes of half a space with gaps of the same along the line, then the hook at the end
        // reaching half a space towards the middle line.
        EXPECT_NEAR(lines.front().x1(), c.nDashStart + 0.5, 0.01) << c.pszName;
        EXPECT_NEAR(lines.front().y1(), l + 0.5, 0.01) << c.pszName;
        EXPECT_NEAR(lines.front().dx(), S / 2, 0.01) << c.pszName;
        const QLineF hook = lines.back();
        EXPECT_NEAR(hook.x1(), 1500.5, 0.01) << c.pszName;
        EXPECT_NEAR(hook.y2() - hook.y1(), painter.FinePositionToY(nHigh - 256) - l, 0.01) << c.pszName;
        EXPECT_TRUE(LastClip(m_device).bClearedAfter) << c.pszName;
    }
    // The line of a text spanner is drawn in the hidden-symbol colour, its word in the caller's.
    Clear();
    // The caller's red is pushed first, so the two colours can be told apart. The dashes switch to
    // the hidden colour for themselves, and the word must be drawn outside that change. The
    // expected value is asked from the painter, so it includes the fading.
    painter.PushColor(0x0000FF);
    painter.DrawAccelerando(100, nHigh, 3, 0, true, 100, 100, 1500, 1500);
    painter.PopColors(1);
    const COLORREF hidden = painter.GetDrawColor(-1, 0x10);
    const auto dashes = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_FALSE(dashes.empty());
    EXPECT_EQ(dashes.front().pen,
        QColor(int(hidden & 0xFF), int((hidden >> 8) & 0xFF), int((hidden >> 16) & 0xFF)));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].colour, COLORREF(0x0000FF));

    // Below the middle line the hook points up.
    Clear();
    painter.DrawDashedExtension(100, 100, 1500, 1500, 0x87FF000, 0x87FF100, 0);
    const auto lines = RecordedLines(m_device);
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.back().y2(), lines.back().y1());
}

TEST_F(PainterRecordingTest, HairpinsGlissandiTrillsAndPedals)
{
    OneStaff();
    const int S = 20;
    auto y = [&](int nFine) { return painter.FinePositionToY(nFine); };
    // A crescendo hairpin: the point at the start, the open end at the end x.
    for (const bool bOpening : { true, false }) {
        Clear();
        painter.DrawHairpin(100, 100, 1500, 1500, bOpening, 0x87FF000, 0x87FE000);
        const auto lines = RecordedLines(m_device);
        ASSERT_EQ(lines.size(), 2u);
        const double nOpen = bOpening ? 1500.5 : 100.5;
        const double nPoint = bOpening ? 100.5 : 1500.5;
        const int c = (y(0x87FF000) + y(0x87FE000)) / 2;
        EXPECT_EQ(lines[0].p1(), QPointF(nOpen, 2 * c - y(0x87FF000) + 0.5));
        EXPECT_EQ(lines[0].p2(), QPointF(nPoint, c + 0.5));
        EXPECT_EQ(lines[1].p2(), QPointF(nOpen, y(0x87FF000) + 0.5));
        EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Line)[0].penWidth, 91);
    }

    // Dashed glissando between notes: dashes of S / 2 from half a space right of the first note.
    Clear();
    // The line between two notes keeps half a space away from each head, so it starts at 110.
    // Dashes are 10 long and start 20 apart.
    painter.DrawNoteLine(100, 0x8800200, 900, 0x8800200, true, 0, 0);
    auto lines = RecordedLines(m_device);
    ASSERT_GT(lines.size(), 5u);
    EXPECT_NEAR(lines.front().x1(), 100 + S / 2 + 0.5, 0.01);
    EXPECT_NEAR(lines.front().dx(), S / 2, 0.01);
    EXPECT_NEAR(lines[1].x1() - lines[0].x1(), S, 0.01);
    // A steep dashed line walks along y.
    Clear();
    // The line is 10 wide and 100 high, so dashes are counted along the longer direction: they
    // start at y 100, 120, up to 200, which makes six. x follows in proportion, 2 units for each
    // step of 20. Counting along x would have given a single dash.
    painter.DrawDashedLine(100, 100, 110, 200, 10);
    lines = RecordedLines(m_device);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NEAR(lines[1].y1(), 120.5, 0.01);
    EXPECT_NEAR(lines[1].x1(), 102.5, 0.01);
    // The straight glissando from one fine position to the other.
    Clear();
    painter.DrawGliss(100, 0x8800200, 900, 0x8800800, 100, 900);
    lines = RecordedLines(m_device);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].p1(), QPointF(100.5, y(0x8800200) + 0.5));
    EXPECT_EQ(lines[0].p2(), QPointF(900.5, y(0x8800800) + 0.5));
    EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Line)[0].penWidth, 2);
    // The solid line between notes in the voice's colour, the thin line width wide.
    Clear();
    painter.DrawNoteLine(100, 0x8800200, 900, 0x8800600, false, 1, 8);
    const auto noteLines = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_EQ(noteLines.size(), 1u);
    const COLORREF voice = painter.GetColourTableEntry(1);
    EXPECT_EQ(
        noteLines[0].pen, QColor(int(voice & 0xFF), int((voice >> 8) & 0xFF), int((voice >> 16) & 0xFF)));
    EXPECT_EQ(noteLines[0].penWidth, painter.GetThinLineWidth());
    EXPECT_EQ(noteLines[0].line.p2(), QPointF(900 - S / 2 + 0.5, y(0x8800600) + 0.5));

    // Trills: shorter than 2 S only the sign; longer, the wave from 2 S on.
    for (const int nEnd : { 100 + 2 * S, 600 }) {
        Clear();
        painter.DrawTrill(true, 100, 100, nEnd, nEnd, 0x8801000, 0);
        ASSERT_EQ(Texts().size(), nEnd == 600 ? 2u : 1u);
        EXPECT_EQ(Texts()[0].bytes, Glyph(0x9B));
        if (nEnd == 600) {
            EXPECT_EQ(Texts()[1].x, 100 + 2 * S);
            EXPECT_EQ(Texts()[1].bytes.find_first_not_of('\x5E'), std::string::npos);
        }
    }

    // A pedal bracket with two re-pedallings: two notches 2 S wide rising halfway to the hooks.
    Clear();
    // The notches are given relative to the start x, so 400 is drawn around 500. Each takes three
    // lines: along to 480, up to 500, down to 520. The line is at 340 and the hooks end at 300, so
    // the tip of a notch is at 320. With the first hook and the last two lines there are 1 + 3 * 2
    // + 2 = 9.
    const int notches[] = { 400, 800 };
    painter.DrawPedalBracket(100, 100, 1500, 1500, 0x87FF000, 0x87FF400, notches, 2);
    lines = RecordedLines(m_device);
    ASSERT_EQ(lines.size(), 1u + 3 * 2 + 2);
    const int h = y(0x87FF000);
    const int n = (h + y(0x87FF400)) / 2;
    for (int k = 0; k < 2; ++k) {
        const QLineF& rise = lines[std::size_t(1 + 3 * k)];
        const int t = 100 + notches[k];
        EXPECT_EQ(rise.p2(), QPointF(t - S + 0.5, h + 0.5)) << k;
        EXPECT_EQ(lines[std::size_t(2 + 3 * k)].p2(), QPointF(t + 0.5, n + 0.5)) << k;
        EXPECT_EQ(lines[std::size_t(3 + 3 * k)].p2(), QPointF(t + S + 0.5, h + 0.5)) << k;
    }
    EXPECT_TRUE(LastClip(m_device).bClearedAfter);
    // The sloped form: hook, the slope to the far end, and down to the line.
    Clear();
    // The slope has no level part: a short hook at the start, one line to the upper height at the
    // end x, and a vertical one back. The middle line is checked, since its end depends on both
    // the end x and the second height.
    painter.DrawPedalSlope(100, 100, 1500, 1500, 0x87FF000, 0x87FF400);
    lines = RecordedLines(m_device);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].p2(), QPointF(1500.5, y(0x87FF400) + 0.5));
}

// --- Measure symbols -----------------------------------------------------------------------------

std::vector<QRectF> RecordedRects(const CRecordingPaintDevice& device)
{
    // Collects the rectangles in drawing order. Straight strokes such as barlines and staff lines
    // reach the device as filled rectangles, so the count of rectangles is the count of strokes.
    std::vector<QRectF> rects;
    for (const TRecordedItem& item : const_cast<CRecordingPaintDevice&>(device).Items())
        if (item.kind == TRecordedItem::Rect)
            rects.push_back(item.rect);
    return rects;
}

TEST_F(PainterRecordingTest, BarlinesByKindAndPlaceInTheLine)
{
    OneStaff();
    const int nDot = 0x42; // the music font's dot
    struct TCase
    {
        int nKind;
        bool bLineStart;
        bool bLineEnd;
        std::size_t nStrokes;
        int nDotsLeft;
        int nDotsRight;
    };
    // What a barline shows depends on its kind and on where it stands. At the start of a line a
    // single thin stroke is left, as the line before has already shown the repeat. At the end kind
    // 6 keeps the half that closes and kind 4, which opens a repeat, becomes a plain stroke, since
    // its dots belong to the next line. Kind 7 likewise loses its two dots there.
    const TCase cases[] = {
        { 1, false, false, 1, 0, 0 },
        { 2, false, false, 2, 0, 0 },
        { 3, false, false, 2, 0, 0 },
        { 4, false, false, 2, 0, 2 },
        { 5, false, false, 2, 2, 0 },
        { 6, false, false, 3, 2, 2 },
        { 6, false, true, 2, 2, 0 }, // repeat-both at a line end: only its end half
        { 4, false, true, 1, 0, 0 },
        { 6, true, false, 1, 0, 0 }, // at a line start every kind is one thin stroke
        { 7, false, true, 2, 0, 0 },
        { 7, false, false, 2, 0, 2 },
        { 8, false, true, 2, 0, 0 },
    };
    for (const TCase& c : cases) {
        Clear();
        painter.DrawBarline(500, c.nKind, c.bLineStart, c.bLineEnd);
        EXPECT_EQ(RecordedRects(m_device).size(), c.nStrokes) << c.nKind << c.bLineStart << c.bLineEnd;
        int nLeft = 0;
        int nRight = 0;
        for (const TRecordedText& text : Texts())
            if (text.bytes == Glyph(nDot))
                ++(text.x < 500 ? nLeft : nRight);
        EXPECT_EQ(nLeft, c.nDotsLeft) << c.nKind << c.bLineEnd;
        EXPECT_EQ(nRight, c.nDotsRight) << c.nKind << c.bLineEnd;
    }
    // The thin stroke spans the staff with half its width beyond the outer lines.
    Clear();
    painter.DrawBarline(500, 1, false, false);
    const auto rects = RecordedRects(m_device);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], QRectF(500, 100 - 45, 91, 80 + 2 * 45)); // scale 100: 91 units thin
}

// Where each stroke and the repeat dots of a barline kind go (scale 100: thin 91, thick 274,
// half thick 137, gap 182), and the double line's offsets at a scale where they round to 2 and 1.
TEST_F(PainterRecordingTest, BarlineStrokesAndDotsByKind)
{
    OneStaff();
    // The first stroke starts half a thick line left of the bar, 500 - 137 = 363. In kind 2 the
    // second follows at 363 + 91 + 137 = 591. In kind 4 the thin one is at 363 + 274 + 182 = 819
    // and the dots are two gaps beyond it, 819 + 91 + 364 = 1274. Kind 5 is the mirror: 363 - 182
    // - 91 = 90 and 90 - 364 = -274.
    const struct
    {
        int kind;
        std::vector<std::pair<int, int>> strokes; // left, width
        std::vector<int> dotXs;
    } cases[] = {
        { 2, { { 363, 91 }, { 591, 91 } }, {} },
        { 3, { { 363, 274 }, { 90, 91 } }, {} },
        { 4, { { 363, 274 }, { 819, 91 } }, { 1274, 1274 } },
        { 5, { { 363, 274 }, { 90, 91 } }, { -274, -274 } },
    };
    for (const auto& c : cases) {
        Clear();
        painter.DrawBarline(500, c.kind, false, false);
        std::vector<std::pair<int, int>> strokes;
        for (const QRectF& rect : RecordedRects(m_device))
            strokes.emplace_back(int(rect.left()), int(rect.width()));
        EXPECT_EQ(strokes, c.strokes) << c.kind;
        std::vector<int> dotXs;
        std::vector<int> dotYs;
        for (const TRecordedText& text : Texts()) {
            dotXs.push_back(text.x);
            dotYs.push_back(text.y);
        }
        EXPECT_EQ(dotXs, c.dotXs) << c.kind;
        if (!c.dotXs.empty()) {
            // A space and a half and two and a half below the top line, lowered by the dot glyph.
            EXPECT_EQ(dotYs, (std::vector<int> { 100 + 30 + 20 / 3, 100 + 50 + 20 / 3 })) << c.kind;
        }
    }
    // OneStaff opens a pass itself, so the running one is ended first. At scale 2 the bar's x of
    // 500 becomes 10. The two strokes must stay apart there even though the distances have shrunk
    // to a few units.
    painter.EndPaint();
    OneStaff(2.0);
    Clear();
    painter.DrawBarline(500, 2, false, false);
    std::vector<int> lefts;
    for (const QRectF& rect : RecordedRects(m_device))
        lefts.push_back(int(rect.left()));
    EXPECT_EQ(lefts, (std::vector<int> { 10 - 1 - 2, 10 + 3 - 2 }));
}

// The ending bracket and the closing hook, the bar number, clefs with their octave marks,
// signatures, the multi-measure rest, program changes and the staff mark.
TEST_F(PainterRecordingTest, MeasureSymbolGeometry)
{
    OneStaff();
    const int S = 20;
    const int T = 100;
    // The mask opens ending 1 and the last argument closes the ending before it, so both brackets
    // meet at one barline. Their top is 17 * 20 / 4 = 85 above the staff, y 15, and the upright
    // ends S / 4 above the top line. The closing upright stands 182 left of x, and its horizontal
    // part ends at 318 + 91 = 409, flush with the upright.
    painter.DrawBarlineExtras(500, false, false, 0b1, true);
    auto rects = RecordedRects(m_device);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0], QRectF(500, T - 17 * S / 4, 91, 17 * S / 4 - S / 4));
    EXPECT_EQ(rects[1], QRectF(500, T - 17 * S / 4, 4 * S, 91));
    EXPECT_EQ(rects[2], QRectF(500 - 182, T - 17 * S / 4, 91, 17 * S / 4 - S / 4));
    EXPECT_EQ(rects[3], QRectF(500 - 182 + 91 - 2 * S, T - 17 * S / 4, 2 * S, 91));

    // The octave mark's place by clef kind, normal and small.
    const struct
    {
        int kind;
        bool small;
        int dx;
        int dy;
    } eights[] = {
        { 6, false, S / 2, -3 * S },
        { 6, true, S / 4, -3 * S / 2 },
        { 7, false, S / 2 + 2 * S, S / 2 + 2 * S },
        { 7, true, 15 / 2 + 30, 15 / 2 + 30 },
        { 8, false, S / 2, -S },
        { 9, false, 2 * S, 3 * S },
        { 9, true, 30, 45 },
    };
    for (const auto& e : eights) {
        Clear();
        painter.DrawClefSign(e.kind, 100, 0x8004, e.small);
        ASSERT_EQ(Texts().size(), 2u) << e.kind << e.small;
        EXPECT_EQ(Texts()[0].x, 100 + e.dx) << e.kind << e.small;
        EXPECT_EQ(Texts()[0].y, 140 + e.dy) << e.kind << e.small;
        EXPECT_EQ(Texts()[0].align, 30u);
        EXPECT_EQ(Texts()[0].face, "Times New Roman");
        EXPECT_EQ(Texts()[1].bytes, Glyph(e.small ? (e.kind < 8 ? 0x6C : 0x6D) : (e.kind < 8 ? 0x6F : 0x70)));
    }

    // A time signature above the staff: half size, a space and a half above the top line.
    Clear();
    // Above the staff the signature is drawn at half size, spacing 10, and starts at 100 - 10 - 20
    // = 70. In the staff the upper number is at 140 and the lower one two spacings further down at
    // 180.
    painter.DrawTimeSignature(100, 3, 4, true);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].y, T - S / 2 - S);
    EXPECT_EQ(Texts()[0].height, 10 * 440 / 75);
    Clear();
    painter.DrawTimeSignature(100, 3, 4, false);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].y, 140);
    EXPECT_EQ(Texts()[1].y, 140 + 2 * S);

    // The multi-measure rest: the bar on the middle line, the count half a space above the top line.
    Clear();
    painter.DrawMultiRest(300, 12);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x7B));
    EXPECT_EQ(Texts()[1].bytes, "12");
    EXPECT_EQ(Texts()[1].y, T - S / 2);
    EXPECT_EQ(Texts()[1].align, 30u);

    // Program changes: above from the middle line up, below it the other glyph; none on a device.
    Clear();
    // The first position is the middle line itself and counts as above; the second is four steps
    // below the bottom line. The mark is an aid for editing, so when the pass is begun as device
    // output it is left out.
    painter.DrawProgramChange(100, 0x8800400);
    painter.DrawProgramChange(100, 0x87FFC00);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0xD0));
    EXPECT_EQ(Texts()[1].bytes, Glyph(0xCF));
    painter.EndPaint();
    painter.BeginPaint(m_pDC.get(), false, true);
    Clear();
    painter.DrawProgramChange(100, 0x8800400);
    EXPECT_TRUE(Texts().empty());

    // The staff mark in the middle of the measure; the error fill only on the screen.
    Clear();
    // The pass is still one for a device here. The error flag is set, yet just the five lines may
    // appear. The staff mark is not held back, and it stands at half the measure's width, 1500, on
    // the middle line.
    painter.DrawStaffLines(5, 0x8000, 0, 3000, true, false, true, false);
    EXPECT_EQ(RecordedRects(m_device).size(), 5u) << "no error fill on a device";
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, Glyph(0x8B));
    EXPECT_EQ(Texts()[0].x, 1500);
    EXPECT_EQ(Texts()[0].y, 140);
    painter.EndPaint();
    painter.BeginPaint(m_pDC.get(), false, false);
    // The mask 0x1F hides the five lines, so the background is the one rectangle left to look at.
    // With the error flag set in both rounds the selection colour, entry 15, wins over the error
    // colour, entry 14.
    for (const auto& [bSelected, nEntry] : { std::pair<bool, int> { true, 15 }, { false, 14 } }) {
        Clear();
        painter.DrawStaffLines(5, 0x8000, 0x1F, 3000, false, bSelected, true, false);
        const auto fills = m_device.ItemsOf(TRecordedItem::Rect);
        ASSERT_EQ(fills.size(), 1u);
        const COLORREF colour = painter.GetColourTableEntry(nEntry);
        EXPECT_EQ(
            fills[0].brush, QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)))
            << nEntry;
    }

    // The string name of a tablature clef: twelve paper-coloured copies around it, then the name.
    Clear();
    // The name is made readable over the staff lines in the same way as a fret number, with a halo
    // in the paper colour drawn first. The last text is the name itself, and it must stay last.
    painter.DrawClefTuning(100, 0x8000, "E");
    ASSERT_EQ(Texts().size(), 13u);
    EXPECT_EQ(Texts()[0].colour, painter.GetColourTableEntry(12));
    EXPECT_EQ(Texts()[12].x, 100);
    EXPECT_EQ(Texts()[12].align, 0u);
}

// The middle staff is shown just from 2000 to 9000, so at the bar's x of 500 it is hidden. The
// barline has to skip it and decide whether the third staff's stroke begins at its own top line or
// up at the first staff.
TEST_F(PainterRecordingTest, BarlinesJoinPastAHiddenStaffOnlyWhenTheUpperOneJoinsDownward)
{
    painter.SetScale(100);
    // Each round lays the staves out anew, with top lines at 100, 340 and 580. The middle staff
    // joins both ways and the last one joins upwards in both rounds; only the first one's joining
    // downwards changes. With it the second stroke starts at 100 - 45 = 55, without it at 580 - 45
    // = 535.
    for (const bool bUpperJoinsBelow : { true, false }) {
        painter.ResetLayout(4);
        painter.AddPageToLayoutCache(PageKey(0), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
        const std::vector<TStaffRange> hiddenAtBar = { { 2000, 9000, 0 } };
        painter.AddStaffToLayoutCache(0, StaffKey(0), 0, 100, 20, 60, 3, false, bUpperJoinsBelow, true, false,
            false, {}, 0x8008, 0x8000);
        painter.AddStaffToLayoutCache(
            1, StaffKey(1), 0, 100, 20, 60, 3, true, true, false, false, false, hiddenAtBar, 0x8008, 0x8000);
        painter.AddStaffToLayoutCache(
            2, StaffKey(2), 0, 100, 20, 60, 3, true, false, false, true, false, {}, 0x8008, 0x8000);
        painter.ComputeTypicalSpacing();
        painter.SetStaff(StaffKey(0));
        painter.BeginPaint(m_pDC.get(), false, false);
        const auto& staves = painter.GetPages()[0].staves;
        Clear();
        painter.DrawBarline(500, 1, false, false);
        const auto rects = RecordedRects(m_device);
        ASSERT_EQ(rects.size(), 2u) << bUpperJoinsBelow; // the hidden staff has none
        const int h = 91 / 2;
        EXPECT_EQ(int(rects[0].top()), staves[0].y - h);
        EXPECT_EQ(int(rects[1].top()), (bUpperJoinsBelow ? staves[0].y : staves[2].y) - h)
            << bUpperJoinsBelow;
        painter.EndPaint();
    }
}

TEST_F(PainterRecordingTest, EndingsNumbersClefsSignaturesAndJumps)
{
    OneStaff();
    const int S = 20;
    const int T = 100;
    // Endings: " 1. 3." for the mask 0b101 two spaces above the staff; none at a line end.
    painter.DrawBarlineExtras(500, false, false, 0b101, false);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, " 1. 3.");
    EXPECT_EQ(Texts()[0].y, T - 2 * S);
    EXPECT_EQ(RecordedRects(m_device).size(), 2u);
    Clear();
    painter.DrawBarlineExtras(500, false, true, 0b101, false);
    EXPECT_TRUE(Texts().empty());
    // The closing hook: not at a line start.
    painter.DrawBarlineExtras(500, false, false, 0, true);
    EXPECT_EQ(RecordedRects(m_device).size(), 2u);
    Clear();
    painter.DrawBarlineExtras(500, true, false, 0, true);
    EXPECT_TRUE(m_device.Items().empty());

    // Bar numbers above 0 only, centred half a space above the staff.
    Clear();
    painter.DrawBarNumber(500, 0);
    EXPECT_TRUE(Texts().empty());
    painter.DrawBarNumber(500, 17);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, "17");
    EXPECT_EQ(Texts()[0].y, T - S / 2);

    // Jumps: kind 10 draws nothing; the word kinds end a space right of x; D.C. is centred.
    struct TJump
    {
        int nKind;
        const char* pszText;
        int x;
    };
    // Kinds 10 and 13 have no sign. The phrases are right-aligned and end one spacing to the right
    // of x, at 120, while the short "D.C." and "D.S." are centred on x itself. The row gives the x
    // the text is recorded with, not its left edge.
    for (const TJump& j :
        { TJump { 10, nullptr, 0 }, TJump { 13, nullptr, 0 }, TJump { 1, "d.c. al coda", 100 + S },
            TJump { 5, "Fine", 100 + S }, TJump { 11, "D.C.", 100 }, TJump { 12, "D.S.", 100 } }) {
        Clear();
        painter.DrawJump(100, 0x8801000, j.nKind);
        if (!j.pszText) {
            EXPECT_TRUE(m_device.Items().empty()) << j.nKind;
            EXPECT_TRUE(Texts().empty()) << j.nKind;
            continue;
        }
        ASSERT_EQ(Texts().size(), 1u) << j.nKind;
        EXPECT_EQ(Texts()[0].bytes, j.pszText);
        EXPECT_EQ(Texts()[0].x, j.x);
    }

    // Time signature 2 over 0: the alla breve sign; 4 over 0 the common-time sign.
    for (const auto& [nNumerator, code] :
        { std::pair<int, int> { 2, 0x6B }, std::pair<int, int> { 4, 0x6A } }) {
        Clear();
        painter.DrawTimeSignature(100, nNumerator, 0, false);
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].bytes, Glyph(code));
    }

    // Octave clefs: the "8" then the treble or bass glyph.
    for (const int nKind : { 6, 7, 8, 9 }) {
        Clear();
        painter.DrawClefSign(nKind, 100, nKind < 8 ? 0x8002 : 0x8006, false);
        ASSERT_EQ(Texts().size(), 2u) << nKind;
        EXPECT_EQ(Texts()[0].bytes, "8");
        EXPECT_EQ(Texts()[1].bytes, Glyph(nKind < 8 ? 0x6F : 0x70)) << nKind;
        EXPECT_EQ(Texts()[0].y < Texts()[1].y, nKind == 6 || nKind == 8) << nKind;
    }

    // Key signature: naturals first, a space apart from half a space right of x.
    Clear();
    // Cancelling naturals come before the new accidentals and take up places like them: with S =
    // 20 the three signs stand at 110, 130 and 150. The key's own sign is a different glyph from
    // the natural.
    const int naturals[] = { 0x8008 };
    const int sharps[] = { 0x8008, 0x8005 };
    painter.DrawKeySignature(100, 0x20, 1, naturals, 2, sharps);
    ASSERT_EQ(Texts().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Texts()[std::size_t(i)].x, 100 + S / 2 + i * S);
    EXPECT_NE(Texts()[0].bytes, Texts()[1].bytes);
}

TEST_F(PainterRecordingTest, StaffLinesLeaveOutTheMaskedLines)
{
    OneStaff();
    struct TCase
    {
        unsigned mask;
        bool bSelected;
        bool bError;
        bool bErase;
        std::size_t nLines;
        bool bBackground;
    };
    // Bit 0 of the mask is the bottom line. The background appears for a selected measure, for one
    // with an error and when erasing, and it comes before the lines, so the lines stay visible on
    // it.
    const TCase cases[] = {
        { 0b00000, false, false, false, 5, false },
        { 0b00001, false, false, false, 4, false }, // the bottom line left out
        { 0b11111, true, false, false, 0, true },
        { 0, false, true, false, 5, true },
        { 0, false, false, true, 5, true },
    };
    for (const TCase& c : cases) {
        Clear();
        painter.DrawStaffLines(5, 0x8000, c.mask, 3000, false, c.bSelected, c.bError, c.bErase);
        auto rects = RecordedRects(m_device);
        ASSERT_EQ(rects.size(), c.nLines + (c.bBackground ? 1 : 0)) << c.mask;
        // The background covers the staff from line to line, 100 to 180, and is taken off the list
        // so that the rest are lines. A line is 91 thick and one unit longer than the measure, so
        // neighbouring measures leave no gap. The missing bottom line would have started at 180 -
        // 45 = 135.
        if (c.bBackground) {
            EXPECT_EQ(rects[0], QRectF(0, 100, 3000, 80));
            rects.erase(rects.begin());
        }
        for (const QRectF& line : rects) {
            EXPECT_EQ(line.height(), 91);
            EXPECT_EQ(line.width(), 3001);
            if (c.mask & 1) {
                EXPECT_LT(line.top(), 180 - 45);
            }
        }
    }
}

// --- Words, texts, chord diagrams and lyrics ------------------------------------------------------

// A score whose lyric style (1) is green, for the painter's document.
struct TWordsDocument
{
    // The styles are copied, changed and set back as a whole, since the score gives them out by
    // value here. The green differs from the default colour and from the colours the tests push,
    // so it can have come from the lyric style alone.
    TWordsDocument()
    {
        CETextStyleMgr styles = score.GetTextStyles();
        tagETextStyle lyric = styles.GetAt(CETextStyleMgr::STYLE_LYRIC);
        lyric.crColor = 0x00AA00;
        styles.SetAt(CETextStyleMgr::STYLE_LYRIC, lyric);
        score.SetTextStyles(styles);
        document.SetScore(&score);
    }
    // The document refers to the score through SetScore, so the score is declared first and
    // destroyed last.
    CScore score;
    CStandaloneScoreDocument document;
};

TEST_F(PainterRecordingTest, WrittenSymbolsTheirWordsAndPlaces)
{
    OneStaff();
    // The expected point is computed once. At scale 100 x stays 300, and 0x8801400 is twelve steps
    // above the top line, so y is 100 - 120 = -20. A negative y is no problem for the recording
    // device, which has no edges.
    const int X = painter.DeviceX(300);
    const int Y = painter.FinePositionToY(0x8801400);
    const struct
    {
        const char* pszName;
        std::function<void()> draw;
        const char* pszBytes; // null: nothing drawn
        int dy;
        unsigned align;
    } cases[] = {
        { "dynamic 12", [&] { painter.DrawDynamicSymbol(300, 0x8801400, 12, "xyz"); }, "sfz", 10, 30 },
        { "dynamic 5", [&] { painter.DrawDynamicSymbol(300, 0x8801400, 5, nullptr); }, "p", 10, 24 },
        { "dynamic 2", [&] { painter.DrawDynamicSymbol(300, 0x8801400, 2, nullptr); }, nullptr, 0, 0 },
        { "dynamic 16", [&] { painter.DrawDynamicSymbol(300, 0x8801400, 16, nullptr); }, nullptr, 0, 0 },
        { "dynamic text", [&] { painter.DrawDynamicSymbolText(300, 0x8801400, "sempre p"); }, "sempre p", 10,
            24 },
        { "expression", [&] { painter.DrawExpression(300, 0x8801400, "dolce"); }, "dolce", 10, 24 },
        { "tempo word 5", [&] { painter.DrawTempoSymbol(300, 0x8801400, 5, nullptr); }, "Allegro", 10, 24 },
        { "tempo word 10", [&] { painter.DrawTempoSymbol(300, 0x8801400, 10, nullptr); }, nullptr, 0, 0 },
        { "tempo text", [&] { painter.DrawTempoSymbolText(300, 0x8801400, "Vivace"); }, "Vivace", 10, 24 },
        { "rubato 50", [&] { painter.DrawTempoRubato(300, 0x8801400, 50); }, "R=50\xE2\x80\xB0", 0, 30 },
        { "rubato -150", [&] { painter.DrawTempoRubato(300, 0x8801400, -150); }, "R=-150\xE2\x80\xB0", 0,
            30 },
    };
    for (const auto& c : cases) {
        Clear();
        c.draw();
        if (!c.pszBytes) {
            EXPECT_TRUE(Texts().empty()) << c.pszName;
            continue;
        }
        ASSERT_EQ(Texts().size(), 1u) << c.pszName;
        EXPECT_EQ(Texts()[0].bytes, c.pszBytes) << c.pszName;
        EXPECT_EQ(Texts()[0].x, X) << c.pszName;
        EXPECT_EQ(Texts()[0].y, Y + c.dy) << c.pszName;
        EXPECT_EQ(Texts()[0].align, c.align) << c.pszName;
    }

    // The metronome mark is three quarters of the staff size: the number's font at s = 15.
    Clear();
    painter.DrawTempoMarkChunk(300, 0x8801400, 4, 1, 96);
    ASSERT_EQ(Texts().size(), 3u);
    EXPECT_EQ(Texts()[0].x, X);
    EXPECT_EQ(Texts()[0].y, Y);
    EXPECT_EQ(Texts().back().bytes, " = 96  ");
    EXPECT_EQ(Texts().back().height, 15 * 240 / 75);

    // A text block hangs down from its point, line 0 on top, in the colour the chunk pushed.
    Clear();
    // The flags 8 and 0x40 push the object's own colour, unfaded, and the text must take it
    // although its style has a colour too. The face expected is that of style 0, the number handed
    // to DrawTextChunk, and not of the 9 in the text data.
    CTextData text(U"first", 9);
    text.AppendLine(U"second");
    painter.PushObjectColor(8 | 0x40, -1, 0x123456);
    painter.DrawTextChunk(300, 0x8801400, text, 0);
    painter.PopColors(1);
    const CETextStyleMgr defaults;
    // The line pitch is negative, so subtracting it moves down: the first baseline is one line
    // below the point and the second two lines. The ASSERT_LT guards this reading of the sign.
    const int L = CTextDataDrawer(m_pDC.get(), &text, &defaults, 100, 0).GetLinePitch();
    ASSERT_LT(L, 0);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, "first");
    EXPECT_EQ(Texts()[1].bytes, "second");
    EXPECT_EQ(Texts()[0].y, Y - L);
    EXPECT_EQ(Texts()[1].y, Y - 2 * L);
    EXPECT_EQ(Texts()[0].x, X);
    EXPECT_EQ(Texts()[0].colour, 0x123456u);
    EXPECT_EQ(Texts()[0].face, std::string(defaults.GetAt(0).lf.lfFaceName));
}

TEST_F(PainterRecordingTest, LyricsAndTheirExtensions)
{
    TWordsDocument words;
    painter.SetDocument(&words.document);
    OneStaff();
    const int nBase = 0x87FF000;
    const int y = painter.GetLyricLineY(nBase, 1, 4);
    const CTextData unit(U"_", CETextStyleMgr::STYLE_LYRIC);
    const CETextStyleMgr& styles = words.score.GetTextStyles();
    CTextDataDrawer measure(m_pDC.get(), &unit, &styles, 100, 0);
    const int w = measure.GetLineWidth(0);
    const int L = measure.GetLinePitch();
    ASSERT_GT(w, 0);

    // A syllable is centred on x in the lyric style's colour.
    painter.DrawLyric(300, nBase, 1, 4, CString("la"));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, "la");
    EXPECT_EQ(Texts()[0].x, painter.DeviceX(300));
    EXPECT_EQ(Texts()[0].y, y - L);
    EXPECT_EQ(Texts()[0].align, 14u);
    EXPECT_EQ(Texts()[0].colour, 0x00AA00u);

    const int s = painter.DeviceX(101);
    const int e = painter.DeviceX(700);
    // Snapping puts the repeats on a grid of multiples of w, so extensions drawn in pieces line
    // up. The start moves to the next multiple and the end back to the last one. With a unit 10
    // wide, 101 to 700 becomes 110 to 700 and takes 590 / 10 + 1 = 60 repeats.
    const int snappedS = s + w - s % w;
    const int snappedE = e - e % w;
    const struct
    {
        int x1;
        int x2;
        const char* pszText;
        bool bSnap;
        int count; // -1: nothing drawn at all
        int x;
    } cases[] = {
        { 101, 700, "_", false, (e - s) / w + 1, s },
        { 101, 700, "_", true, (snappedE - snappedS) / w + 1, snappedS },
        // An end left of its start: an empty string.
        { 700, 101, "_", false, 0, e },
        // A text that measures nothing wide is not repeated (and divides nothing).
        { 101, 700, "", false, -1, 0 },
    };
    for (const auto& c : cases) {
        Clear();
        // The repeats are sent as one string of the unit. When the end lies before the start the
        // count comes to 0, and an empty text is still recorded at the start x. A unit without
        // width draws no text at all, as the count is a division by its width.
        painter.DrawLyricExtension(c.x1, c.x2, nBase, 1, 4, CString(c.pszText), c.bSnap);
        if (c.count < 0) {
            EXPECT_TRUE(Texts().empty());
            continue;
        }
        ASSERT_EQ(Texts().size(), 1u) << c.x1 << " " << c.bSnap;
        EXPECT_EQ(Texts()[0].bytes, std::string(std::size_t(c.count), '_')) << c.x1 << " " << c.bSnap;
        EXPECT_EQ(Texts()[0].x, c.x);
        EXPECT_EQ(Texts()[0].y, y - L);
        EXPECT_EQ(Texts()[0].align, 8u);
        EXPECT_EQ(Texts()[0].colour, 0x00AA00u);
    }
    EXPECT_EQ(painter.GetTextColorDepth(), 0);

    // Monochrome output draws lyrics black whatever their style's colour.
    painter.BeginPaint(m_pDC.get(), true, false);
    Clear();
    painter.DrawLyric(300, nBase, 0, 0, CString("la"));
    painter.DrawLyricExtension(101, 700, nBase, 0, 0, CString("_"), false);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].colour, 0u);
    EXPECT_EQ(Texts()[1].colour, 0u);
    // The painter belongs to the fixture and outlives this test's document, so the document is
    // taken away from it before the local goes out of scope.
    painter.SetDocument(nullptr);
}

// A diagram record: strings and frets nibbles, the first fret, and string words from the left.
TGuitarChordData ChordDiagram(int nStrings, int nFrets, int nFirstFret, std::initializer_list<WORD> words)
{
    // The counts are packed into one byte, strings in the upper four bits and frets in the lower,
    // so 6 and 5 give 0x65 and neither may exceed 15. The words fill the string entries from the
    // left; there must not be more of them than the record has strings.
    TGuitarChordData chord;
    chord.stringsAndFrets = BYTE(nStrings << 4 | nFrets);
    chord.firstFret = BYTE(nFirstFret);
    std::size_t i = 0;
    for (const WORD w : words)
        chord.strings[i++] = w;
    return chord;
}

LOGFONT ChordNameFont()
{
    // The structure is cleared first, so the fields not named here are 0. A negative height asks
    // for the character height rather than the cell height, and the drawer scales it to the size
    // of the diagram later.
    LOGFONT font {};
    font.lfHeight = -8;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    return font;
}

TEST_F(PainterRecordingTest, ChordDiagramGridMarkersAndBarres)
{
    // Zoom 4.2 at 100 %: strings 17 apart, frets 19.
    const int x = 200;
    const int y = 300;
    {
        // Counts of 0 are drawn as 6 strings and 5 frets, and the record keeps them afterwards.
        TGuitarChordData record = ChordDiagram(0, 0, 0, {});
        CGuitarChordChunkDrawer drawer(record, CString("C"), ChordNameFont(), 0xFF);
        int stringX[16] = {};
        int fretY[16] = {};
        // Two passes with the same drawer: the first finds zeros and replaces them in the record,
        // the second starts from the 0x65 written there. The geometry has to be the same both
        // times. The arrays receive the device positions of strings and frets for the caller.
        for (int nPass = 0; nPass < 2; ++nPass) {
            Clear();
            drawer.Draw(m_pDC.get(), nullptr, x, y, 100, 4.2, stringX, fretY, 0, 0, 8, 1);
            EXPECT_EQ(drawer.GetStringCount(), 6);
            EXPECT_EQ(drawer.GetFretCount(), 5);
            EXPECT_EQ(drawer.GetStringSpacing(), 17);
            EXPECT_EQ(drawer.GetFretSpacing(), 19);
            EXPECT_EQ(stringX[0], x - 42);
            EXPECT_EQ(stringX[5], x - 42 + 5 * 17);
            EXPECT_EQ(fretY[0], y - 4 * 19);
            EXPECT_EQ(fretY[4], y);
            EXPECT_EQ(record.stringsAndFrets, 0x65);
        }
        // The nut is a band 3 high above its line; four fret lines; six strings as lines.
        const auto rects = m_device.ItemsOf(TRecordedItem::Rect);
        ASSERT_FALSE(rects.empty());
        for (const auto& rect : rects) {
            EXPECT_NEAR(rect.rect.left(), x - 42, 1);
            EXPECT_NEAR(rect.rect.top(), y - 4 * 19 - 3, 1);
            EXPECT_NEAR(rect.rect.bottom(), y - 4 * 19, 1);
        }
        EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Line).size(), (4u + 6u));
    }

    const int originX = x - 42;
    const int originY = y - 4 * 19;
    // A barre word has the bit 0x80, the fret from bit 8 and the last string from bit 12, so this
    // one lies at fret 2 and runs to string 5. It starts at the string whose entry holds it.
    const WORD barre05 = 0x80 | 2 << 8 | 5 << 12;
    // Five frets are a nut and four further lines, so there are four rows, and a finger or barre
    // at fret 5 falls outside and is left out. A last string beyond the grid is cut back to string
    // 5, at 5 * 17 = 85; string 3 gives 51. A barre whose last string lies left of its own is not
    // drawn. A muted string adds the two lines of a cross.
    const struct
    {
        const char* pszName;
        TGuitarChordData chord;
        std::size_t ellipses;
        std::size_t curves;
        int curveRight; // the barre's right end relative to the origin
        std::size_t extraLines; // besides the grid's
    } cases[] = {
        { "open, dot, muted", ChordDiagram(6, 5, 1, { 0x10, 0x12, 0x20 }), 2, 0, 0, 2 },
        { "fret beyond the rows", ChordDiagram(6, 5, 1, { 0x15, 0x17 }), 0, 0, 0, 0 },
        { "barre over the grid", ChordDiagram(6, 5, 1, { barre05 }), 0, 5, 85, 0 },
        { "barre past the last string", ChordDiagram(6, 5, 1, { 0x80 | 2 << 8 | 15 << 12 }), 0, 5, 85, 0 },
        { "barre to a middle string", ChordDiagram(6, 5, 1, { 0x80 | 2 << 8 | 3 << 12 }), 0, 5, 51, 0 },
        { "barre backwards", ChordDiagram(6, 5, 1, { 0, 0, 0, 0x80 | 2 << 8 | 1 << 12 }), 0, 0, 0, 0 },
        { "barre beyond the rows", ChordDiagram(6, 5, 1, { 0x80 | 5 << 8 | 5 << 12 }), 0, 0, 0, 0 },
    };
    // A copy of the record is drawn, because the drawer takes the record by reference and may
    // write to it. Mode 1 has no name, and first fret 1 has no label, so no text may appear.
    for (const auto& c : cases) {
        Clear();
        TGuitarChordData chord = c.chord;
        CGuitarChordChunkDrawer drawer(chord, CString("C"), ChordNameFont(), 0xFF);
        drawer.Draw(m_pDC.get(), nullptr, x, y, 100, 4.2, nullptr, nullptr, 0, 0, 8, 1);
        EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Ellipse).size(), c.ellipses) << c.pszName;
        const auto curves = m_device.ItemsOf(TRecordedItem::Path);
        EXPECT_EQ(curves.size(), c.curves) << c.pszName;
        for (const auto& curve : curves) {
            EXPECT_NEAR(curve.rect.left(), originX, 1) << c.pszName;
            EXPECT_NEAR(curve.rect.right(), originX + c.curveRight, 1) << c.pszName;
            EXPECT_LT(curve.rect.top(), originY + 2 * 19 - 19 / 2) << c.pszName;
        }
        EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Line).size(), (4u + 6u) + c.extraLines) << c.pszName;
        EXPECT_TRUE(Texts().empty()) << c.pszName;
    }

    // The finger dot sits in the middle of its fret's cell, the open circle above the nut.
    Clear();
    TGuitarChordData dotAndOpen = ChordDiagram(6, 5, 1, { 0x10, 0x12 });
    CGuitarChordChunkDrawer drawer(dotAndOpen, CString("C"), ChordNameFont(), 0xFF);
    drawer.Draw(m_pDC.get(), nullptr, x, y, 100, 4.2, nullptr, nullptr, 0, 0, 8, 1);
    const auto circles = m_device.ItemsOf(TRecordedItem::Ellipse);
    // The entries 0x10 and 0x12 belong to strings 0 and 1. The dot at fret 2 is in the middle of
    // the second row, 19 * 1.5 = 28 below the nut, and one string further right. The open circle
    // is filled white and stands 12 above the nut.
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_NEAR(circles[0].rect.center().x(), originX, 1);
    EXPECT_NEAR(circles[0].rect.center().y(), originY + 1 - 12, 1);
    EXPECT_EQ(circles[0].brush, QColor(Qt::white));
    EXPECT_NEAR(circles[1].rect.center().x(), originX + 17, 1);
    EXPECT_NEAR(circles[1].rect.center().y(), originY + 1 + 28, 1);
    EXPECT_NEAR(circles[1].rect.width(), 10, 1);

    // The muted cross on string 2, a marker height above the nut, one unit longer down-right with
    // a thin pen.
    Clear();
    TGuitarChordData muted = ChordDiagram(6, 5, 1, { 0, 0, 0x20 });
    CGuitarChordChunkDrawer mutedDrawer(muted, CString("C"), ChordNameFont(), 0xFF);
    mutedDrawer.Draw(m_pDC.get(), nullptr, x, y, 100, 4.2, nullptr, nullptr, 0, 0, 8, 1);
    // The grid's ten lines come first, so the cross is found at the end of the list. String 2 is
    // at 158 + 34 = 192, and the middle of the cross at 224 - 12 = 212. The strokes end one unit
    // further than they start, because a line leaves out its last point.
    const auto lines = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_EQ(lines.size(), 4u + 6u + 2u);
    const int c = originX + 2 * 17;
    const int y0 = originY - 12;
    const QLineF down = lines[lines.size() - 2].line;
    const QLineF up = lines.back().line;
    EXPECT_NEAR(down.p1().x(), c - 5, 1);
    EXPECT_NEAR(down.p1().y(), y0 - 5, 1);
    EXPECT_NEAR(down.p2().x(), c + 6, 1);
    EXPECT_NEAR(down.p2().y(), y0 + 6, 1);
    EXPECT_NEAR(up.p1().y(), y0 + 5, 1);
    EXPECT_NEAR(up.p2().y(), y0 - 6, 1);

    // The barre arc: half a fret high, raised to a quarter of its width off the open row; three
    // stacked curves when it is lower than 4 units, else five. A barre from the last string on
    // draws nothing.
    const struct
    {
        double zoom;
        int fret;
        int last;
        std::size_t curves;
        int height; // of the first curve's control points above its ends
    } barres[] = {
        { 4.2, 2, 5, 5, 85 / 4 },
        { 4.2, 0, 5, 5, 19 / 2 },
        { 1.05, 0, 5, 3, 4 / 2 },
        { 1.05, 2, 5, 5, 20 / 4 },
    };
    for (const auto& b : barres) {
        Clear();
        TGuitarChordData chord = ChordDiagram(6, 5, 1, { WORD(0x80 | b.fret << 8 | b.last << 12) });
        CGuitarChordChunkDrawer barreDrawer(chord, CString("C"), ChordNameFont(), 0xFF);
        barreDrawer.Draw(m_pDC.get(), nullptr, x, y, 100, b.zoom, nullptr, nullptr, 0, 0, 8, 1);
        const auto curves = m_device.ItemsOf(TRecordedItem::Path);
        ASSERT_EQ(curves.size(), b.curves) << b.zoom << " " << b.fret;
        // The ends of the arc lie half a fret above the line of its fret, so in the middle of the
        // row. The drawer is asked for its own spacing and origin, as these change with the zoom.
        const int F = barreDrawer.GetFretSpacing();
        const int nBase = barreDrawer.GetOriginY() + b.fret * F - F / 2;
        // A cubic with both controls h above its ends peaks three quarters of h above them.
        EXPECT_NEAR(curves[0].rect.top(), nBase - 0.75 * b.height, 1) << b.zoom << " " << b.fret;
        EXPECT_NEAR(curves[0].rect.bottom(), nBase, 1) << b.zoom << " " << b.fret;
    }
    Clear();
    TGuitarChordData fromLast = ChordDiagram(6, 5, 1, { 0, 0, 0, 0, 0, WORD(0x80 | 2 << 8 | 9 << 12) });
    CGuitarChordChunkDrawer fromLastDrawer(fromLast, CString("C"), ChordNameFont(), 0xFF);
    fromLastDrawer.Draw(m_pDC.get(), nullptr, x, y, 100, 4.2, nullptr, nullptr, 0, 0, 8, 1);
    EXPECT_TRUE(m_device.ItemsOf(TRecordedItem::Path).empty());

    // Lines thicker than a unit are filled bands: at zoom 42 the nut, the fret lines and the
    // strings are all rectangles.
    Clear();
    TGuitarChordData large = ChordDiagram(6, 5, 1, {});
    CGuitarChordChunkDrawer largeDrawer(large, CString("C"), ChordNameFont(), 0xFF);
    largeDrawer.Draw(m_pDC.get(), nullptr, x, y, 100, 42, nullptr, nullptr, 0, 0, 8, 1);
    EXPECT_TRUE(m_device.ItemsOf(TRecordedItem::Line).empty());
    // Counts the rectangles on whole coordinates, which are the fills; outlines would lie on half
    // ones. One nut, four fret lines and six strings make eleven.
    int nFilled = 0;
    for (const TRecordedItem& item : m_device.ItemsOf(TRecordedItem::Rect))
        nFilled += item.rect.x() == std::floor(item.rect.x()) ? 1 : 0;
    EXPECT_EQ(nFilled, 1 + 4 + 6);
}

TEST_F(PainterRecordingTest, ChordDiagramLabelNameModesAndColours)
{
    const int x = 200;
    const int y = 300;
    const int originX = x - 42;
    const int originY = y - 4 * 19;
    // The grid and the name get different colours, so each check can tell which one was used. The
    // context's pen, brush, alignment and text colour are saved before the first drawing for the
    // comparison after the loop.
    const COLORREF grid = 0x00FF00;
    const COLORREF name = 0x0000FF;
    CPen* pPen = m_pDC->GetCurrentPen();
    CBrush* pBrush = m_pDC->GetCurrentBrush();
    const UINT nAlign = m_pDC->GetTextAlign();
    const COLORREF textColour = m_pDC->GetTextColor();
    // Mode 0 is name and diagram, mode 1 the diagram, mode 2 the name alone, and mode 3 draws
    // nothing. The name keeps its own colour just with flag 8 by itself: 0x88 makes it black, and
    // both 9 and 0 give it the colour passed for drawing. The "5fr." label belongs to the grid, so
    // in mode 2 it is missing although the first fret is 5.
    const struct
    {
        const char* pszName;
        int nFirstFret;
        int nMode;
        int nFlags;
        std::vector<std::string> texts;
        int nameY;
        COLORREF colour;
        bool bGrid;
    } cases[] = {
        { "first fret 5", 5, 1, 8, { "5fr." }, 0, 0, true },
        { "first fret 1", 1, 1, 8, {}, 0, 0, true },
        { "name and diagram", 1, 0, 8, { "Am" }, originY - 28, name, true },
        { "name only", 5, 2, 8, { "Am" }, originY + 4 * 19, name, false },
        { "monochrome", 1, 2, 0x88, { "Am" }, originY + 4 * 19, 0, false },
        { "selected", 1, 2, 9, { "Am" }, originY + 4 * 19, grid, false },
        { "plain flags", 1, 2, 0, { "Am" }, originY + 4 * 19, grid, false },
        { "no such mode", 5, 3, 8, {}, 0, 0, false },
    };
    for (const auto& c : cases) {
        Clear();
        TGuitarChordData chord = ChordDiagram(6, 5, c.nFirstFret, {});
        CGuitarChordChunkDrawer drawer(chord, CString("Am"), ChordNameFont(), name);
        drawer.Draw(m_pDC.get(), nullptr, x, y, 100, 4.2, nullptr, nullptr, grid, grid, c.nFlags, c.nMode);
        ASSERT_EQ(Texts().size(), c.texts.size()) << c.pszName;
        EXPECT_EQ(m_device.ItemsOf(TRecordedItem::Line).empty(), !c.bGrid) << c.pszName;
        if (c.texts.empty())
            continue;
        // The label stands half a string spacing right of the last string, at 158 + 93 = 251, and
        // is 36 high. The name is centred on the middle of the grid plus one, 158 + 42 + 1 = 201.
        // Its height comes from the 8 of the font record scaled with the string spacing, which
        // makes 27.
        const TRecordedText& text = Texts()[0];
        EXPECT_EQ(text.bytes, c.texts[0]) << c.pszName;
        if (c.texts[0] == "5fr.") {
            EXPECT_EQ(text.x, originX + int(5.5 * 17));
            EXPECT_EQ(text.y, originY);
            EXPECT_EQ(text.align, 24u);
            EXPECT_EQ(text.height, int(17 * 212.8 / 100));
            continue;
        }
        EXPECT_EQ(text.x, originX + int(2.5 * 17) + 1) << c.pszName;
        EXPECT_EQ(text.y, c.nameY) << c.pszName;
        EXPECT_EQ(text.align, 30u) << c.pszName;
        EXPECT_EQ(text.colour, c.colour) << c.pszName;
        EXPECT_EQ(text.face, "Arial") << c.pszName;
        EXPECT_EQ(text.height, int(8 / 13.0 * 266 * 17 / 100)) << c.pszName;
    }
    // Every element put the context's pen, brush and text state back.
    EXPECT_EQ(m_pDC->GetCurrentPen(), pPen);
    EXPECT_EQ(m_pDC->GetCurrentBrush(), pBrush);
    EXPECT_EQ(m_pDC->GetTextAlign(), nAlign);
    EXPECT_EQ(m_pDC->GetTextColor(), textColour);

    // Through the painter the name takes the painter's chord font, centred on the diagram.
    OneStaff(4.2);
    Clear();
    TGuitarChordLook look;
    look.name = "Bb";
    look.fontName = "Arial";
    look.nNameHeight = -8;
    look.colour = name;
    look.nFlags = 8;
    painter.PushObjectColor(8, -1, 0);
    TGuitarChordData record = ChordDiagram(0, 0, 0, {});
    painter.DrawGuitarChord(1000, 0x8801400, record, look);
    painter.PopColors(1);
    EXPECT_EQ(record.stringsAndFrets, 0x65) << "the painter hands the drawer the record itself";
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, "B");
    EXPECT_EQ(Texts()[1].bytes, Glyph(0x74));
    EXPECT_EQ(Texts()[0].colour, name);
    const int Y = painter.FinePositionToY(0x8801400);
    EXPECT_EQ(Texts()[0].y, Y - 4 * 19 - 28);
}

// --- Pictures -------------------------------------------------------------------------------------

// A white image the painter draws on through a plain device context.
struct TCanvas
{
    // The context is built on the QPainter, and the QPainter on the image, so the members are
    // declared in this order and destroyed in the reverse one. Antialiasing is off, so edges do
    // not blend into grey and pictures can be compared pixel by pixel.
    explicit TCanvas(QSize size)
        : image(size, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        painter->setRenderHint(QPainter::Antialiasing, false);
        dc = std::make_unique<CLentPainterDC>(painter.get());
    }
    QImage Finish()
    {
        // Closes the context and the QPainter before the image is handed out, so pending drawing
        // is in it. The canvas cannot be drawn on afterwards, as its context is gone.
        dc.reset();
        painter->end();
        return image;
    }
    QImage image;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<CLentPainterDC> dc;
};

// The cursor is drawn by inverting, so a second drawing at the same place must bring back the
// former picture exactly. The staff lines give it dark pixels to cross as well as white ones, and
// at y 50, five half spaces above the staff, it has ledger lines too.
TEST(ScorePainterImages, DrawingTheCursorTwiceRestoresThePixels)
{
    ASSERT_TRUE(LoadMusicFont());
    TCanvas canvas(QSize(300, 300));
    CScorePainter painter;
    painter.ResetLayout(4);
    AddPage(painter, { 20 }, 100);
    painter.BeginPaint(canvas.dc.get(), false, false);
    painter.SetStaff(StaffKey(0));
    painter.PushColor(0);
    for (int p = 0; p < 5; ++p)
        canvas.dc->FillSolidRect(10, 100 + p * 20, 280, 1, 0);
    painter.PopColors(1);
    painter.EndPaint();
    // A deep copy, since the canvas goes on being drawn on. The first comparison makes sure that
    // the cursor was visible at all; without it the second would also hold for a cursor that draws
    // nothing.
    const QImage before = canvas.image.copy();
    CNoteEntryCursor cursor(&painter);
    cursor.SetShown(true);
    cursor.SetCurrent(CPoint(150, 50), CPoint(150, 0));
    cursor.Show(canvas.dc.get(), 0, nullptr, false);
    EXPECT_NE(canvas.image, before);
    cursor.Show(canvas.dc.get(), 0, nullptr, false);
    EXPECT_EQ(canvas.Finish(), before);
}

// A staff of four bars with chords, rests, accidentals, dots, ledger lines and articulations.
constexpr int kDemoSpacing = 640;
// Bar length in page units. Both demo pictures and the symbol families place their symbols by
// multiples of it, so changing it alters all reference images that show bars.
constexpr int kDemoBar = 5600;

QImage DemoStaff(double scale)
{
    // The picture is sized from the music: four bars and some margin wide, 14 spacings high. The
    // staff needs 5 spacings above, 4 for itself and 4 below, which leaves one over. At scale 4.2
    // the width is 23600 * 4.2 / 100 = 991, plus 20.
    const int nWidth = int((4 * kDemoBar + 1200) * scale / 100) + 20;
    const int nHeight = int(kDemoSpacing * 14 * scale / 100);
    TCanvas canvas(QSize(nWidth, nHeight));
    CScorePainter painter;
    painter.SetScale(scale);
    painter.ResetLayout(4);
    painter.AddPageToLayoutCache(PageKey(0), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
    painter.AddStaffToLayoutCache(0, StaffKey(0), 300, kDemoSpacing * 5, kDemoSpacing, kDemoSpacing * 4, 1,
        false, false, true, true, false, {}, 0x8008, 0x8000);
    painter.ComputeTypicalSpacing();
    painter.BeginPaint(canvas.dc.get(), false, false);
    painter.SetStaff(StaffKey(0));
    // Makes x relative to the staff's start at 300, so DeviceX(0) is the left end of the staff
    // lines. The object colour is pushed after it and stays for the whole staff.
    painter.SyncStaffOrigin();
    painter.PushObjectColor(8, -1, 0);
    const int nRight = 4 * kDemoBar + 800;
    // The lines and bars are filled directly, one pixel high or at least one wide, so this picture
    // tests the note operations and does not change with the staff line and barline code.
    for (int line = 0; line < 5; ++line) {
        const int y = painter.StaffPositionToY(0x88000 + 2 * line);
        canvas.dc->FillSolidRect(painter.DeviceX(0), y, painter.DeviceX(nRight) - painter.DeviceX(0), 1, 0);
    }
    for (int bar = 0; bar <= 4; ++bar) {
        const int x = painter.DeviceX(400 + bar * kDemoBar);
        canvas.dc->FillSolidRect(x, painter.StaffPositionToY(0x88008), std::max(1, painter.ToDevice(60)),
            painter.StaffPositionToY(0x88000) - painter.StaffPositionToY(0x88008) + 1, 0);
    }
    const int S = kDemoSpacing;
    // Draws one chord in the order a note needs: ledger lines first, then heads, accidental, stem
    // with flags, dots and marks. Codes 1 and 2 have no stem and get the long ledger lines. A
    // column without notes is passed as 0x7FFFFFFF and 0, since there is no second column here.
    auto chord = [&](int x, int nCode, std::vector<int> heads, bool bUp, int nAccidental, int nDots,
                     const TArticulations* pArticulations, int nFermata) {
        const int nLow = *std::min_element(heads.begin(), heads.end());
        const int nHigh = *std::max_element(heads.begin(), heads.end());
        painter.DrawLedgerLines(
            x, nLow & 0xFFFF, nHigh & 0xFFFF, 0x7FFFFFFF, 0, nCode <= 2 ? 2 : 0, 0x8000, 0x8008);
        for (const int nHead : heads)
            painter.DrawNoteHeads(x, nCode, nHead, bUp ? 1 : 0, 0);
        if (nAccidental)
            painter.DrawNoteAccidental(x - S / 2, bUp ? nHigh : nLow, nAccidental);
        if (nCode > 2)
            painter.DrawStemAndFlags(x, nCode, nLow, nHigh, bUp ? 7 * 256 : -7 * 256, 0, 0);
        if (nDots) {
            // Dots belong in the spaces. Odd steps are spaces, so a head on a line, say 0x88004,
            // gets its dot one step higher at 0x88005, while a head at 0x88005 keeps its own.
            std::vector<int> rows;
            for (const int nHead : heads)
                rows.push_back(nHead % 2 ? nHead : nHead + 1);
            painter.DrawAugmentationDots(x + S * 7 / 4, nDots, int(rows.size()), rows.data());
        }
        // Marks start three steps away from the outer notes, but not closer than 1.5 spaces to the
        // staff. For a single head at 0x88004 the upper start would be 0x88007 and is moved to
        // 0x8800B, the lower one 0x88001 and is moved to 0x87FFD.
        if (pArticulations || nFermata)
            painter.DrawArticulations(x + S / 2, std::max(nHigh + 3, 0x8800B), std::min(nLow - 3, 0x87FFD),
                pArticulations, nFermata);
    };
    TArticulations staccato;
    staccato.Set(TArticulations::STACCATO, 1);
    TArticulations accent;
    accent.Set(TArticulations::ACCENT, -1);
    TArticulations tenuto;
    tenuto.Set(TArticulations::TENUTO, 1);
    TArticulations mordent;
    mordent.Set(TArticulations::MORDENT, -1);
    // The first note of each bar: 400 for the first barline, 900 behind it, and then a bar length
    // each time. The calls below add distances within the bar.
    const int b1 = 400 + 900, b2 = b1 + kDemoBar, b3 = b2 + kDemoBar, b4 = b3 + kDemoBar;
    chord(b1, 4, { 0x87FFE, 0x88000, 0x88002 }, true, 0x80, 0, &staccato, 0);
    painter.DrawRestSign(b1 + 1600, 5, 0x88004);
    chord(b1 + 2900, 3, { 0x88004 }, false, 0, 1, nullptr, 0);
    chord(b2, 5, { 0x88005 }, true, 0, 0, &accent, 0);
    chord(b2 + 1300, 5, { 0x88003, 0x88007 }, true, 0x20, 0, nullptr, 0);
    painter.DrawRestSign(b2 + 2500, 4, 0x88004);
    chord(b2 + 3800, 3, { 0x88001 }, true, 0x08, 0, &tenuto, 0);
    chord(b3, 2, { 0x8800A }, true, 0, 0, nullptr, 0);
    chord(b3 + 2000, 6, { 0x87FFC }, true, 0, 0, &mordent, 0);
    painter.DrawRestSign(b3 + 3500, 3, 0x88006);
    chord(b4, 4, { 0x88002, 0x88004 }, false, 0x08, 1, nullptr, 0x80);
    chord(b4 + 2200, 1, { 0x88003 }, true, 0, 0, nullptr, 0);
    painter.DrawRestSign(b4 + 4000, 2, 0x88006);
    painter.PopColors(1);
    painter.EndPaint();
    return canvas.Finish();
}

// A page with the furniture of a two-staff line.
QImage DemoPage(double scale)
{
    // The page is smaller than a real one to keep the picture small. The canvas adds the 3600 that
    // mode 0 leaves in front of the page and 1371 behind it, where the shadow falls. The
    // background is grey so that the white paper and the shadow stand out.
    const int nPageWidth = 40000;
    const int nPageHeight = 26000;
    TCanvas canvas(
        QSize(int((3600 + nPageWidth + 1371) * scale / 100), int((3600 + nPageHeight + 1371) * scale / 100)));
    canvas.image.fill(QColor(0xE0, 0xE0, 0xE0));
    CScorePainter painter;
    painter.SetScale(scale);
    painter.ResetLayout(0);
    painter.AddPageToLayoutCache(
        PageKey(0), nPageWidth, nPageHeight, 3000, 3000, 3000, 3000, 3000, 1500, false);
    // The two staves are joined to one another, the upper downwards and the lower upwards, and
    // together they are first and last of their line. That gives the bracket, the brace and the
    // selection a group to span.
    for (int i = 0; i < 2; ++i)
        painter.AddStaffToLayoutCache(i, StaffKey(i), 4000, 2500, kDemoSpacing, 2000, 2, i == 1, i == 0,
            i == 0, i == 1, false, {}, 0x8008, 0x8000);
    painter.ComputeTypicalSpacing();
    painter.BeginPaint(canvas.dc.get(), false, false);
    painter.BeginPage(PageKey(0), false);
    painter.DrawLineSelectionFill(StaffKey(0), StaffKey(1));
    painter.DrawLineSelectionBars(StaffKey(0), StaffKey(1));
    painter.DrawPageFrame(PageKey(0), 3000, 3000, 3000, 3000);
    painter.DrawPageNumber(PageKey(0), false, 1500, 3000, 3000, 0, 1);
    painter.BeginPage(PageKey(0), false);
    painter.DrawPageTitle(0, CString("Sonatina"));
    painter.DrawPageCredit(1500, CString("Quavermont"));
    // The staves are drawn with an object colour that is popped again before the bracket and the
    // labels, as those take their colours themselves. Each staff has to be made current and its
    // origin taken over before DeviceX and the line positions are right for it.
    painter.PushObjectColor(8, -1, 0);
    for (int i = 0; i < 2; ++i) {
        painter.SetStaff(StaffKey(i));
        painter.SyncStaffOrigin();
        for (int line = 0; line < 5; ++line)
            canvas.dc->FillSolidRect(painter.DeviceX(0), painter.StaffPositionToY(0x88000 + 2 * line),
                painter.DeviceX(29000) - painter.DeviceX(0), 1, 0);
    }
    painter.PopColors(1);
    painter.DrawStaffBracket(StaffKey(0), StaffKey(1));
    painter.DrawStaffBrace(StaffKey(0), StaffKey(1), true);
    painter.DrawStaffLabel(StaffKey(0), CString("Violin"), 3200, false);
    painter.DrawStaffLabel(StaffKey(1), CString("Vc."), 3200, true);
    painter.SetStaff(StaffKey(0));
    painter.SyncStaffOrigin();
    painter.DrawMarkerTriangle(-300, 0);
    painter.DrawMarkerTriangle(-300, 4 * kDemoSpacing);
    CChunkAnchorPool anchors;
    CChunkAnchor& first = *anchors.Get(anchors.Allocate());
    CChunkAnchor& second = *anchors.Get(anchors.Allocate());
    first.Set(5000, 0x880A000, 0, nullptr, 0);
    second.Set(15000, 0x880A000, 0, nullptr, 0);
    first.LinkChain(second.GetIndex());
    painter.DrawAnchorHandle(first);
    painter.DrawAnchorHandle(second);
    painter.DrawAnchorLink(first);
    const CRect band(painter.DeviceX(20000), painter.StaffPositionToY(0x8800A), painter.DeviceX(26000),
        painter.StaffPositionToY(0x87FFE));
    painter.DrawSelectionRect(&band);
    painter.EndPaint();
    return canvas.Finish();
}

QImage FilledBands()
{
    // Four thicknesses side by side, a hundred units for each band of ninety. The upper row is
    // filled and the lower one drawn as an outline. The lower curves end ten units lower than they
    // start, so an uneven band is covered as well.
    TCanvas canvas(QSize(420, 160));
    CScorePainter painter;
    painter.BeginPaint(canvas.dc.get(), false, false);
    painter.PushColor(0);
    int x = 10;
    for (const int nThickness : { 2, 3, 5, 8 }) {
        CScorePainter::DrawCurve(canvas.dc.get(), CPoint(x, 70), CPoint(x + 20, 20), CPoint(x + 70, 20),
            CPoint(x + 90, 70), nThickness, true);
        CScorePainter::DrawCurve(canvas.dc.get(), CPoint(x, 90), CPoint(x + 20, 140), CPoint(x + 70, 140),
            CPoint(x + 90, 100), nThickness, false);
        x += 100;
    }
    painter.PopColors(1);
    painter.EndPaint();
    return canvas.Finish();
}

// Every music glyph through the glyph-list primitive, sixteen to a row.
QImage GlyphTable()
{
    // The codes from 0x21 to 0xD0 are 176, which fill eleven rows of sixteen. The list doubles as
    // the lookup table of the primitive, so index i draws code 0x21 + i. The colour has to be
    // pushed before BeginDraw's glyphs and popped after.
    TCanvas canvas(QSize(16 * 44 + 20, 11 * 56 + 20));
    CScorePainter painter;
    painter.BeginPaint(canvas.dc.get(), false, false);
    painter.PushColor(0);
    std::vector<BYTE> codes;
    for (int c = 0x21; c <= 0xD0; ++c)
        codes.push_back(BYTE(c));
    painter.BeginDraw(canvas.dc.get(), 8, 8, 100);
    for (std::size_t i = 0; i < codes.size(); ++i)
        painter.DrawGlyphFromList(20 + int(i % 16) * 44, 40 + int(i / 16) * 56, int(i), codes);
    painter.PopColors(1);
    painter.EndPaint();
    return canvas.Finish();
}

// --- Symbol families ------------------------------------------------------------------------------

// A two-staff line of four bars at the scale on any device context: the painter set up, the
// staves current in turn through the scene.
constexpr int kFamilyWidth = 4 * kDemoBar + 1200;
constexpr int kFamilyStaffGap = kDemoSpacing * 12;

QSize FamilyPageSize(double scale)
{
    // Height for two staves with what is written around them. It comes to 30 spacings: the second
    // staff's top line is at 24 spacings and its bottom line at 28, so two are left below.
    return QSize(
        int(kFamilyWidth * scale / 100) + 20, int((kFamilyStaffGap * 2 + kDemoSpacing * 6) * scale / 100));
}

void BeginFamilyPage(CScorePainter& painter, CDC* pDC, double scale)
{
    painter.SetScale(scale);
    // The first staff has 8 spacings above it, its own 4 and 4 below. The second adds another 8
    // above itself, so its top line is 16 spacings below the first one's. This room is what the
    // scenes use for slurs, words and chord diagrams.
    painter.ResetLayout(4);
    painter.AddPageToLayoutCache(PageKey(0), kLetterWidth, kLetterHeight, 0, 0, 0, 0, 0, 0, false);
    for (int i = 0; i < 2; ++i)
        painter.AddStaffToLayoutCache(i, StaffKey(i), 300,
            i == 0 ? kDemoSpacing * 8 : kFamilyStaffGap - kDemoSpacing * 4, kDemoSpacing, kDemoSpacing * 4, 2,
            i == 1, i == 0, i == 0, i == 1, false, {}, 0x8008, 0x8000);
    painter.ComputeTypicalSpacing();
    painter.BeginPaint(pDC, false, false);
    // This colour stays pushed through the whole scene and is popped by EndFamilyPage, so the two
    // functions must be used as a pair and a scene has to leave the stack as it found it.
    painter.PushObjectColor(8, -1, 0);
    for (int i = 0; i < 2; ++i) {
        painter.SetStaff(StaffKey(i));
        painter.SyncStaffOrigin();
        painter.DrawStaffLines(5, 0x8000, 0, kFamilyWidth - 400, false, false, false, false);
    }
    // After the lines of both staves the first is made current again, because scenes begin on it
    // and switch to the second themselves. The staves are joined, so a barline drawn from the
    // first runs through both. The last bar gets kind 3, the others the thin kind 1.
    painter.SetStaff(StaffKey(0));
    painter.SyncStaffOrigin();
    for (int bar = 0; bar <= 4; ++bar)
        painter.DrawBarline(bar * kDemoBar, bar == 4 ? 3 : 1, bar == 0, bar == 4);
}

void EndFamilyPage(CScorePainter& painter)
{
    // Takes back the colour pushed at the beginning and then ends the pass. The other way round
    // the pop would come when the context is no longer there to restore it on.
    painter.PopColors(1);
    painter.EndPaint();
}

// Beams (rising, falling, small, secondary), a tremolo, slurs and ties (one cut at the line end)
// and tuplets of every shape.
void DrawBeamsArcsTuplets(CScorePainter& painter)
{
    const int S = kDemoSpacing;
    // The beams take their length, then the rise in fine units, so 512 is two steps up and -256
    // one step down over the whole length. The clip range equals the beam in these calls, so no
    // bar is cut.
    painter.DrawBeam(1, 3 * S, 512, 1000, 1000, 1000 + 3 * S, 0x8801000, false, false);
    painter.DrawBeam(2, 3 * S, -256, 1000 + 5 * S, 1000 + 5 * S, 1000 + 8 * S, 0x8801200, false, false);
    painter.DrawBeam(
        3, 3 * S, 0, kDemoBar + 800, kDemoBar + 800, kDemoBar + 800 + 3 * S, 0x87FF800, true, false);
    painter.DrawBeam(
        2, 2 * S, 256, kDemoBar + 4000, kDemoBar + 4000, kDemoBar + 4000 + 2 * S, 0x8801000, false, true);
    painter.DrawLongTremolo(
        3, 4 * S, 0, 2 * kDemoBar + 800, 2 * kDemoBar + 800, 2 * kDemoBar + 800 + 4 * S, 0x8800C00, false);
    const int slur[] = { 1000, 0x8800A00, 1800, 0x8801000, 3800, 0x8801000, 4600, 0x8800A00 };
    painter.DrawArc(slur, 1000, 4600);
    const int tie[] = { 2 * kDemoBar + 600, 0x87FFC00, 2 * kDemoBar + 1200, 0x87FF800, 2 * kDemoBar + 3400,
        0x87FF800, 2 * kDemoBar + 4000, 0x87FFC00 };
    painter.DrawArc(tie, 2 * kDemoBar + 600, 2 * kDemoBar + 4000);
    // This slur is laid out to 3 * 5600 + 10000 = 26800, beyond the line's end at 22400, and drawn
    // just up to there. It shows the left part of a slur that goes on in the next line, with its
    // full curvature.
    const int cut[] = { 3 * kDemoBar + 2000, 0x8800A00, 3 * kDemoBar + 4000, 0x8801200, 3 * kDemoBar + 8000,
        0x8801200, 3 * kDemoBar + 10000, 0x8800A00 };
    painter.DrawArc(cut, 3 * kDemoBar + 2000, 4 * kDemoBar);
    // The tuplets go on the second staff. Changing the staff without SyncStaffOrigin would leave x
    // relative to the former staff, so the two calls belong together.
    painter.SetStaff(StaffKey(1));
    painter.SyncStaffOrigin();
    painter.DrawTuplet(800, 0x8801400, 800, 4600, 4600, 0x8801600, "3", 0, false, false);
    painter.DrawTuplet(kDemoBar + 800, 0x87FF800, kDemoBar + 800, kDemoBar + 4600, kDemoBar + 4600, 0x87FF600,
        "5:4", 1, false, false);
    painter.DrawTuplet(2 * kDemoBar + 800, 0x8801400, 2 * kDemoBar + 800, 2 * kDemoBar + 4600,
        2 * kDemoBar + 4600, 0x8801400, "3", 2, false, false);
    painter.DrawTuplet(3 * kDemoBar + 800, 0x87FF800, 3 * kDemoBar + 800, 3 * kDemoBar + 4600,
        3 * kDemoBar + 4600, 0x87FF800, "6", 2, true, false);
}

// Text spanners, an octava, hairpins, glissandi, a trill and pedal lines.
void DrawLineSpanners(CScorePainter& painter)
{
    const int S = kDemoSpacing;
    // In these calls the start and end of the spanner are given twice, as its own range and as the
    // range drawn in this line. They are equal here, so the spanners begin with their word or
    // sign.
    painter.DrawAccelerando(600, 0x8801400, 3, 0, true, 600, 600, kDemoBar * 2 - 400, kDemoBar * 2 - 400);
    painter.DrawOctavaLine(true, kDemoBar * 2 + 600, kDemoBar * 2 + 600, kDemoBar * 4 - 400,
        kDemoBar * 4 - 400, true, 0x8801400);
    painter.DrawHairpin(600, 600, kDemoBar - 400, kDemoBar - 400, true, 0x87FF400, 0x87FF000 - 512);
    painter.DrawHairpin(kDemoBar + 600, kDemoBar + 600, 2 * kDemoBar - 400, 2 * kDemoBar - 400, false,
        0x87FF400, 0x87FF000 - 512);
    painter.DrawGliss(
        2 * kDemoBar + 600, 0x8800200, 3 * kDemoBar - 600, 0x8800A00, 2 * kDemoBar + 600, 3 * kDemoBar);
    painter.DrawNoteLine(3 * kDemoBar + 400, 0x8800A00, 4 * kDemoBar - 400, 0x8800200, true, 0, 8);
    painter.SetStaff(StaffKey(1));
    painter.SyncStaffOrigin();
    // The second staff takes the spanners that need room below: the crescendo word under the
    // staff, and two pedal forms at different depths so that they do not run into each other.
    painter.DrawCrescendo(600, 0x87FF000, true, 0, true, 600, 600, 2 * kDemoBar - 400, 2 * kDemoBar - 400);
    painter.DrawTrill(true, 600, 600, 2 * kDemoBar - 400, 2 * kDemoBar - 400, 0x8801400, 32);
    const int notches[] = { kDemoBar, 2 * kDemoBar };
    painter.DrawPedalBracket(2 * kDemoBar + 400, 2 * kDemoBar + 400, 4 * kDemoBar - 400, 4 * kDemoBar - 400,
        0x87FF000 - 2 * 256, 0x87FF000, notches, 2);
    painter.DrawPedalSlope(2 * kDemoBar + 400, 2 * kDemoBar + 400, 3 * kDemoBar - 400, 3 * kDemoBar - 400,
        0x87FF000 - 4 * 256, 0x87FF000 - 2 * 256);
    (void)S;
}

// Repeat barlines with endings and bar numbers, clefs, key and time signatures, jumps, breath,
// arpeggio, pedal and program-change marks and a multi-measure rest.
void DrawMeasureSymbols(CScorePainter& painter)
{
    // The page already has thin barlines at each bar, and the repeat barlines are drawn on the
    // same places over them. Accidentals are passed as positions, so the three sharps appear in
    // the order of the array.
    painter.DrawClefSign(1, 150, 0x8002, false);
    const int sharps[] = { 0x8008, 0x8005, 0x8009 };
    painter.DrawKeySignature(1000, 0x20, 0, nullptr, 3, sharps);
    painter.DrawTimeSignature(2800, 3, 4, false);
    painter.DrawBarline(kDemoBar, 4, false, false);
    painter.DrawBarlineExtras(kDemoBar, false, false, 0b101, false);
    painter.DrawBarNumber(2 * kDemoBar, 3);
    painter.DrawBarline(2 * kDemoBar, 6, false, false);
    // The mask 0b10 opens the second ending and the last argument closes the first one at the same
    // barline, so the picture has the gap between the two brackets in it.
    painter.DrawBarlineExtras(2 * kDemoBar, false, false, 0b10, true);
    painter.DrawBreath(kDemoBar + 3000, 0x8800C00);
    painter.DrawJump(3 * kDemoBar - 400, 0x8801400, 1);
    painter.DrawJump(3 * kDemoBar + 2000, 0x8801400, 6);
    painter.DrawBarline(3 * kDemoBar, 5, false, false);
    // The rest is centred in the fourth bar, at 3 * 5600 + 2800 = 19600.
    painter.DrawMultiRest(3 * kDemoBar + kDemoBar / 2, 12);
    painter.SetStaff(StaffKey(1));
    painter.SyncStaffOrigin();
    painter.DrawClefSign(7, 150, 0x8002, false);
    const int flats[] = { 0x8004, 0x8007 };
    const int naturals[] = { 0x8008 };
    painter.DrawKeySignature(1000, 0x08, 1, naturals, 2, flats);
    painter.DrawTimeSignature(3300, 2, 0, false);
    // Null staves keep the arpeggio on the current staff. It runs from a step above the top line
    // to one below the bottom line, with its arrow.
    painter.DrawArpeggio(kDemoBar + 1200, nullptr, 0x8800900, nullptr, 0x87FFF00, true);
    painter.DrawPedal(kDemoBar + 1200, 0x87FF000 - 3 * 256, 1);
    painter.DrawProgramChange(2 * kDemoBar + 1600, 0x8800C00);
    painter.DrawClefSign(4, 2 * kDemoBar + 3000, 0x8004, true);
    painter.DrawJump(3 * kDemoBar + 2500, 0x87FF000 - 3 * 256, 11);
}

// Tempo marks and words, rubato, dynamics, an expression, chord symbols in their three modes, a
// text of two lines and lyrics of two verses with hyphens and extenders.
void DrawWordsAndChords(CScorePainter& painter)
{
    // One look is reused, and the name and mode are changed before each drawing. Fields set once,
    // such as the font and the scale of 120, therefore hold for all four chords, and so does a
    // mode until it is set again.
    TGuitarChordLook look;
    look.fontName = "Arial";
    look.nNameHeight = -8;
    look.nFlags = 8;
    look.nScale = 120;
    look.name = "Am";
    TGuitarChordData am = ChordDiagram(6, 5, 1, { 0x20, 0x10, 0x12, 0x12, 0x11, 0x10 });
    painter.DrawGuitarChord(1200, 0x8800A00, am, look);
    // The first entry of this chord combines a finger and a barre: 0x11 is the finger at fret 1,
    // and the rest is the barre at fret 1 up to string 5. The diagram has four frets instead of
    // five, so its height differs from its neighbour's.
    look.name = "F";
    TGuitarChordData f
        = ChordDiagram(6, 4, 1, { 0x11 | 0x80 | 1 << 8 | 5 << 12, 0x13, 0x13, 0x12, 0x11, 0x11 });
    painter.DrawGuitarChord(kDemoBar + 1200, 0x8800A00, f, look);
    // With mode 1 just the diagram appears and the name in the look is not drawn. The first fret
    // is 5, so the label beside the grid is part of the picture. The last chord does the opposite:
    // mode 2 draws its name, and the borrowed record of the first chord is not seen.
    look.name = "D/F#";
    look.nMode = 1;
    TGuitarChordData d = ChordDiagram(6, 5, 5, { 0x12, 0x20, 0x10, 0x12, 0x13, 0x12 });
    painter.DrawGuitarChord(2 * kDemoBar + 1200, 0x8800A00, d, look);
    look.name = "Bbmaj7";
    look.nMode = 2;
    painter.DrawGuitarChord(3 * kDemoBar + 1800, 0x8800E00, am, look);
    painter.DrawDynamicSymbol(600, 0x87FFE00, 5, nullptr);
    painter.DrawDynamicSymbol(kDemoBar + 900, 0x87FFE00, 12, nullptr);
    painter.DrawExpression(kDemoBar + 2400, 0x87FFE00, "dolce");
    painter.DrawDynamicSymbolText(2 * kDemoBar + 600, 0x87FFE00, "sempre p");
    const int nBase = 0x87FF800;
    const char* const verse[] = { "Glo", "ri", "a", "in", "ex", "cel" };
    // Syllables stand half a bar apart, 2800. A hyphen goes halfway to the next syllable after the
    // first, second and fifth, where the word continues. The last syllable gets an extender up to
    // the end of the line.
    for (int i = 0; i < 6; ++i) {
        const int x = 800 + i * kDemoBar / 2;
        painter.DrawLyric(x, nBase, 0, 0, CString(verse[i]));
        if (i == 0 || i == 1 || i == 4)
            painter.DrawLyric(x + kDemoBar / 4, nBase, 0, 0, CString("-"));
    }
    painter.DrawLyricExtension(
        800 + 5 * kDemoBar / 2 + 500, 4 * kDemoBar - 400, nBase, 0, 0, CString("_"), false);
    painter.DrawLyric(800, nBase, 1, 0, CString("Sing"));
    painter.DrawLyricExtension(1400, kDemoBar - 400, nBase, 1, 0, CString("_"), true);
    painter.SetStaff(StaffKey(1));
    painter.SyncStaffOrigin();
    painter.DrawTempoMarkChunk(300, 0x8800C00, 4, 1, 96);
    painter.DrawTempoSymbol(4900, 0x8800C00, 5, nullptr);
    painter.DrawTempoRubato(10600, 0x8800C00, 50);
    painter.DrawTempoSymbolText(18300, 0x8800C00, "a piacere");
    CTextData text(U"Andante", 0);
    text.AppendLine(U"con moto");
    painter.DrawTextChunk(12400, 0x8801000, text, 0);
}

// Runs one scene on a fresh canvas and a fresh painter, so pictures do not depend on one another
// or on the order of the tests. The scene gets a painter with an open pass, staff 0 current and a
// colour pushed.
template <typename Scene> QImage FamilyPage(double scale, Scene scene)
{
    TCanvas canvas(FamilyPageSize(scale));
    CScorePainter painter;
    BeginFamilyPage(painter, canvas.dc.get(), scale);
    scene(painter);
    EndFamilyPage(painter);
    return canvas.Finish();
}

TEST(ScorePainterImages, SymbolFamilies)
{
    ASSERT_TRUE(LoadMusicFont());
    // The small scale shows how sizes of a few pixels round, the larger one the shapes themselves.
    // The number in the file name is the scale times a hundred. The scales are also the zooms of
    // the chord diagram tests.
    EXPECT_TRUE(test::MatchesReferenceImage(
        FamilyPage(1.05, DrawBeamsArcsTuplets), QStringLiteral("painter-beams-105.png")));
    EXPECT_TRUE(test::MatchesReferenceImage(
        FamilyPage(4.2, DrawBeamsArcsTuplets), QStringLiteral("painter-beams-420.png")));
    EXPECT_TRUE(test::MatchesReferenceImage(
        FamilyPage(1.05, DrawLineSpanners), QStringLiteral("painter-lines-105.png")));
    EXPECT_TRUE(test::MatchesReferenceImage(
        FamilyPage(1.05, DrawMeasureSymbols), QStringLiteral("painter-measure-105.png")));
    EXPECT_TRUE(test::MatchesReferenceImage(
        FamilyPage(1.05, DrawWordsAndChords), QStringLiteral("painter-words-105.png")));
    EXPECT_TRUE(test::MatchesReferenceImage(
        FamilyPage(4.2, DrawWordsAndChords), QStringLiteral("painter-words-420.png")));
}

// The printer path: the slur and tuplet page drawn into a PDF (the curve left to the device with a
// wide pen) and rasterised by pdftoppm matches the screen picture of the same page.
TEST(ScorePainterImages, PrintedPageMatchesTheScreen)
{
    ASSERT_TRUE(LoadMusicFont());
    // The test needs an outside program, so where it is missing the test is skipped and not
    // failed.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const double scale = 4.2;
    const QImage screen = FamilyPage(scale, DrawBeamsArcsTuplets);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdfPath = dir.filePath(QStringLiteral("page.pdf"));
    {
        QPdfWriter writer(pdfPath);
        writer.setResolution(96);
        // A page size in points is 1/72 inch while the screen picture counts 1/96 inch, hence the
        // factor. With a resolution of 96 one device unit of the PDF is then one pixel of the
        // picture, 1011 pixels being 758.25 points, and the same scale can be used for both.
        writer.setPageSize(QPageSize(QSizeF(screen.size()) * 72.0 / 96.0, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter qp(&writer);
        qp.setRenderHint(QPainter::Antialiasing, false);
        CLentPainterDC dc(&qp);
        // This switch is the point of the test: it sends the curves down the printing path, one
        // path with a wide pen, where the screen builds the band from lines. The rest of the page
        // is drawn by the same calls.
        dc.SetPrinting(1);
        CScorePainter painter;
        BeginFamilyPage(painter, &dc, scale);
        DrawBeamsArcsTuplets(painter);
        EndFamilyPage(painter);
    }
    // The block above has ended by now, so the context, the QPainter and the writer are gone in
    // this order and the PDF is complete on disk. Starting the program inside the block could have
    // it read an unfinished file.
    QProcess process;
    // The resolution matches the writer's, and smoothing is off for text and for shapes, as it was
    // on the screen. The option for a single file keeps the page number out of the name, so the
    // result is page.png.
    process.start(pdftoppm,
        { QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-aa"),
            QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"),
            QStringLiteral("-singlefile"), pdfPath, dir.filePath(QStringLiteral("page")) });
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QImage printed(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(printed.isNull());
    // Converts to the format of the screen picture and cuts to its size, because the page size in
    // points may be rounded and give a row or column more. Without this the comparison would start
    // from unequal images.
    printed = printed.convertToFormat(QImage::Format_RGB32).copy(QRect(QPoint(0, 0), screen.size()));
    QImage difference;
    const double share
        = test::ImageDifference(printed, screen.convertToFormat(QImage::Format_RGB32), 16, &difference, 1);
    // A share of 0.2 percent of the pixels may differ, since the two ways of drawing a band do not
    // agree on each edge pixel. The pictures are saved only when the limit is passed, so that a
    // failure can be looked at.
    EXPECT_LT(share, 0.002) << "share of differing pixels " << share;
    if (share >= 0.002) {
        printed.save(QStringLiteral("printed-beams-actual.png"));
        difference.save(QStringLiteral("printed-beams-difference.png"));
    }
}

// Chords, rests and marks at two scales against their references. The font has to be loaded first,
// as the fixture that otherwise does it is not used by these tests.
TEST(ScorePainterImages, StaffOfFourBars)
{
    ASSERT_TRUE(LoadMusicFont());
    EXPECT_TRUE(test::MatchesReferenceImage(DemoStaff(1.05), QStringLiteral("painter-staff-105.png")));
    EXPECT_TRUE(test::MatchesReferenceImage(DemoStaff(4.2), QStringLiteral("painter-staff-420.png")));
}

TEST(ScorePainterImages, PageFurniture)
{
    ASSERT_TRUE(LoadMusicFont());
    EXPECT_TRUE(test::MatchesReferenceImage(DemoPage(1.05), QStringLiteral("painter-page-105.png")));
}

TEST(ScorePainterImages, FilledAndOutlinedBands)
{
    // No music font is loaded here, because the bands are lines and fills and contain no glyph.
    EXPECT_TRUE(test::MatchesReferenceImage(FilledBands(), QStringLiteral("painter-bands.png")));
}

// The sample sheet in docs: glyphs, the staff at both scales, the page and the bands. Rewritten
// with the references (QM_UPDATE_REFERENCE_IMAGES=1); otherwise it must at least be drawn.
// Pictures stacked on a light grey sheet.
QImage ComposeSheet(const std::vector<QImage>& parts)
{
    // The sheet is as wide as the widest picture with 16 on each side. Each picture brings a gap
    // of 16 below it, and one more is added for the top: pictures 100 and 50 high give 116 + 66 +
    // 16 = 198, with the second one starting at 132.
    int nWidth = 0;
    int nHeight = 0;
    for (const QImage& part : parts) {
        nWidth = std::max(nWidth, part.width());
        nHeight += part.height() + 16;
    }
    QImage sheet(nWidth + 32, nHeight + 16, QImage::Format_RGB32);
    sheet.fill(QColor(0xF4, 0xF4, 0xF4));
    QPainter composer(&sheet);
    int y = 16;
    for (const QImage& part : parts) {
        composer.drawImage(16, y, part);
        y += part.height() + 16;
    }
    // The QPainter is ended before the image is returned, so it no longer holds the image it was
    // painting on.
    composer.end();
    return sheet;
}

// The sample sheets in docs: glyphs, the staff at both scales, the page and the bands; and the
// symbol families (each at 1.05, the beams also at 4.2). Rewritten with the references
// (QM_UPDATE_REFERENCE_IMAGES=1); otherwise they must at least be drawn.
TEST(ScorePainterImages, SampleSheet)
{
    ASSERT_TRUE(LoadMusicFont());
    // The sheets are composed on each run, whether or not they are saved, so drawing them is
    // covered too. The families sheet is as wide as its pictures at 4.2, 1011 plus 32, which is
    // why more than 1000 is expected.
    const QImage sheet
        = ComposeSheet({ GlyphTable(), DemoStaff(1.05), DemoStaff(4.2), DemoPage(1.05), FilledBands() });
    const QImage families
        = ComposeSheet({ FamilyPage(1.05, DrawBeamsArcsTuplets), FamilyPage(4.2, DrawBeamsArcsTuplets),
            FamilyPage(1.05, DrawLineSpanners), FamilyPage(1.05, DrawMeasureSymbols),
            FamilyPage(1.05, DrawWordsAndChords), FamilyPage(4.2, DrawWordsAndChords) });
    EXPECT_NE(sheet.pixel(16 + 5, 16 + 5), 0u);
    EXPECT_GT(families.width(), 1000);
    // Files in the docs folder are written just when the variable is exactly "1"; unset or with
    // another value the test leaves the working tree alone. The path is built from the test data
    // folder, so it does not depend on the directory the test is started in.
    const char* update = std::getenv("QM_UPDATE_REFERENCE_IMAGES");
    if (update && QByteArray(update) == "1") {
        EXPECT_TRUE(
            sheet.save(test::testDataPath(QStringLiteral("../../docs/score-painter-sample.png")), "PNG"));
        EXPECT_TRUE(
            families.save(test::testDataPath(QStringLiteral("../../docs/score-symbols-sample.png")), "PNG"));
    }
}

} // namespace
} // namespace qm
