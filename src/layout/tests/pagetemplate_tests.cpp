// Page templates and a part's page-template list: presets, the template each page gets under
// every layout, the texts lists show, and the record bodies of every stored form.
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/pagetemplatelist.h"
#include "score/model/tests/scoretestdoubles.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

namespace qm {
namespace {

using test::CByteBuilder;

// The three program settings the templates read, installed as the program's settings for the
// lifetime of the object.
class PageSettings : public IPropertiesOwner
{
public:
    // The previous settings are taken before SetSettingsApp replaces them. Setting 48 picks the
    // unit of the descriptions: 0 gives inches and 1 millimetres.
    PageSettings(int nPaper, int nOrientation, int nUnits = 0)
        : m_pPrevious(GetSettingsApp())
    {
        CreateDialogProperties(false);
        AddInt(48, false, nUnits);
        AddInt(CPageTemplateList::DEFAULT_PAPER_SETTING, false, nPaper);
        AddInt(CPageTemplateList::DEFAULT_ORIENTATION_SETTING, false, nOrientation);
        SetSettingsApp(this);
    }
    // Objects that overlap must go in reverse order of creation, as locals do; otherwise a
    // destroyed object could be installed again.
    ~PageSettings() override { SetSettingsApp(m_pPrevious); }

private:
    // Not owned; it has to outlive this object, because the destructor installs it again.
    IPropertiesOwner* m_pPrevious;
};

// Paper kind, orientation, page side and offsets keep their defaults, so a test sees these change
// only through the call it checks.
CPageTemplate MakeTemplate(int nWidth, int nHeight, int nMargin, const char* pszName = "")
{
    CPageTemplate page;
    page.m_nWidth = nWidth;
    page.m_nHeight = nHeight;
    page.m_nTopMargin = page.m_nBottomMargin = page.m_nLeftMargin = page.m_nRightMargin = nMargin;
    page.m_strName = pszName;
    return page;
}

std::vector<BYTE> Bytes(const CZAVWriter& writer)
{
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

// The record bodies hold no version of their own. It is set by hand, and Read chooses field widths
// and optional fields by it.
void LoadReader(CZAVReader& reader, const std::vector<BYTE>& bytes, int nVersion)
{
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(WORD(nVersion));
}

TEST(PageTemplateTest, DefaultsEqualityAndSimpleChanges)
{
    CPageTemplate page;
    // Lengths count 9144 to the inch, which is 360 to the millimetre. The default page is 8.5 x 11
    // inches with half-inch margins (4572), yet its paper kind stays unset.
    EXPECT_EQ(page.m_nWidth, 77724);
    EXPECT_EQ(page.m_nHeight, 100584);
    EXPECT_EQ(page.m_nLeftMargin, 4572);
    EXPECT_EQ(page.m_nPaperKind, PAPER_UNSET);
    EXPECT_EQ(page.m_nOrientation, ORIENTATION_UNSET);
    EXPECT_EQ(page.m_nPageSide, PAGE_SIDE_UNSET);

    CPageTemplate other = page;
    // The page side is no part of equality, so tests that care about it compare it separately.
    other.m_nPageSide = 2;
    EXPECT_EQ(page, other);
    // Names are compared exactly: a single space differs from an empty name.
    other.m_strName = " ";
    EXPECT_NE(page, other);
    other = page;
    other.m_nLeftOffset = 1;
    EXPECT_NE(page, other);

    // Scaling: every length halves, the paper becomes Custom.
    CPageTemplate letter;
    letter.SetPaper(PAPER_LETTER, ORIENTATION_PORTRAIT);
    // An odd value shows the rounding: 101 at 50 percent is 50.5 and becomes 50.
    letter.m_nTopOffset = 101;
    letter.Scale(50);
    EXPECT_EQ(letter.m_nWidth, 77724 / 2);
    EXPECT_EQ(letter.m_nHeight, 100584 / 2);
    EXPECT_EQ(letter.m_nBottomMargin, 4572 / 2);
    EXPECT_EQ(letter.m_nTopOffset, 50);
    EXPECT_EQ(letter.m_nPaperKind, PAPER_CUSTOM);

    // Keeping the content centres it, truncating toward zero.
    CPageTemplate keep = MakeTemplate(1000, 2000, 100);
    // The content is 1000 - 2 x 100 = 800 wide. The new margins are (1001 - 800) / 2 = 100.5, cut
    // to 100 on both sides, so the odd unit is lost.
    keep.SetWidthKeepContent(1001);
    EXPECT_EQ(keep.m_nLeftMargin, 100);
    EXPECT_EQ(keep.m_nRightMargin, 100);
    // A page smaller than its content gets negative margins: the content is 1800 high, and (1700 -
    // 1800) / 2 = -50.
    keep.SetHeightKeepContent(1700);
    EXPECT_EQ(keep.m_nTopMargin, -50);
    EXPECT_EQ(keep.m_nBottomMargin, -50);

    CPageTemplate landscape;
    // Landscape swaps the sides: 14 x 9144 = 128016 becomes the width and 8.5 x 9144 = 77724 the
    // height.
    landscape.SetPaper(PAPER_LEGAL, ORIENTATION_LANDSCAPE);
    EXPECT_EQ(landscape.m_nWidth, 128016);
    EXPECT_EQ(landscape.m_nHeight, 77724);
    // Without an orientation only the paper kind changes; the size stays that of the Legal page
    // set before.
    landscape.SetPaper(PAPER_A4, ORIENTATION_UNSET);
    EXPECT_EQ(landscape.m_nWidth, 128016);
    EXPECT_EQ(landscape.m_nPaperKind, PAPER_A4);

    CPageTemplate scanned;
    // Pixels divided by the resolution give inches: 2550 / 300 = 8.5 and 3300 / 300 = 11.
    scanned.SetSizeFromPixels(2550, 3300, 300);
    EXPECT_EQ(scanned.m_nWidth, 77724);
    EXPECT_EQ(scanned.m_nHeight, 100584);
}

TEST(PageTemplateTest, AResetGivesBackTheDefaultPageButKeepsTheNameAndTheOffsets)
{
    CPageTemplate page = MakeTemplate(80000, 110000, 5000);
    page.m_strName = "Recognized page 2";
    // This also replaces the 80000 x 110000 size, so the reset has a Legal landscape size to undo
    // as well as the 5000 margins.
    page.SetPaper(PAPER_LEGAL, ORIENTATION_LANDSCAPE);
    page.m_nPageSide = 2;
    page.m_nTopOffset = 10;
    page.m_nRightOffset = -20;
    page.ResetToDefault();
    CPageTemplate expected;
    expected.m_strName = "Recognized page 2";
    expected.m_nTopOffset = 10;
    expected.m_nRightOffset = -20;
    EXPECT_EQ(page, expected);
    EXPECT_EQ(page.m_nPaperKind, PAPER_UNSET);
    EXPECT_EQ(page.m_nOrientation, ORIENTATION_UNSET);
    EXPECT_EQ(page.m_nPageSide, PAGE_SIDE_UNSET);

    // The offsets move the margins they belong to.
    page.m_nBottomOffset = 3;
    page.m_nLeftOffset = 4;
    page.ApplyMarginOffsets();
    EXPECT_EQ(page.m_nTopMargin, 4572 + 10);
    EXPECT_EQ(page.m_nBottomMargin, 4572 + 3);
    EXPECT_EQ(page.m_nLeftMargin, 4572 + 4);
    EXPECT_EQ(page.m_nRightMargin, 4572 - 20);
}

// The named paper sizes are the ones the system's paper database knows.
TEST(PageTemplateTest, PaperSizesAgreeWithPaperconf)
{
    const QString paperconf = QStandardPaths::findExecutable("paperconf");
    if (paperconf.isEmpty())
        GTEST_SKIP() << "paperconf (libpaper-utils) is not installed";
    // "8.5\" 11\"" or "210 mm 297 mm": the two numbers.
    const auto size = [&paperconf](const char* pszPaper, const char* pszUnit) {
        QProcess process;
        process.start(paperconf, { "-p", pszPaper, "-s", pszUnit });
        process.waitForFinished();
        QString text = QString::fromUtf8(process.readAllStandardOutput());
        // With the quotes and units removed, simplified() joins runs of blanks into one, so the
        // split gives exactly two parts.
        text.remove('"').remove("mm");
        const QStringList parts = text.simplified().split(QLatin1Char(' '));
        return parts.size() == 2 ? std::make_pair(parts[0].toDouble(), parts[1].toDouble())
                                 : std::make_pair(0.0, 0.0);
    };
    struct
    {
        int nKind;
        const char* pszPaper;
        const char* pszUnit;
        // Must match the unit asked for in pszUnit: 9144 per inch or 360 per millimetre.
        double fUnitsPer;
    } const cases[] = {
        { PAPER_LETTER, "letter", "-i", 9144 },
        { PAPER_A4, "a4", "-m", 360 },
        { PAPER_LEGAL, "legal", "-i", 9144 },
    };
    for (const auto& c : cases) {
        CPageTemplate page;
        page.SetPaper(c.nKind, ORIENTATION_PORTRAIT);
        const auto [fWidth, fHeight] = size(c.pszPaper, c.pszUnit);
        // Adding 0.5 rounds to the nearest unit before int cuts the fraction. A4 gives 210 x 360 =
        // 75600 and Letter 8.5 x 9144 = 77724.
        EXPECT_EQ(page.m_nWidth, int(fWidth * c.fUnitsPer + 0.5)) << c.pszPaper;
        EXPECT_EQ(page.m_nHeight, int(fHeight * c.fUnitsPer + 0.5)) << c.pszPaper;
    }
}

TEST(PageTemplateTest, DescriptionsNamePaperAndOrientation)
{
    PageSettings inches(0, 0, 0);
    CPageTemplate centred;
    centred.SetFromPreset(5);
    EXPECT_EQ(centred.Describe(), CString("Default Centered (Letter, Portrait)"));
    EXPECT_EQ(centred.DescribeSize(), CString("8.5 x 11.0 in. (Letter, Portrait)"));

    // The size equals Letter, but no paper is named: the text goes by the stored paper kind, not
    // by matching the measurements.
    CPageTemplate recognised = MakeTemplate(77724, 100584, 0, "Recognized page 1");
    EXPECT_EQ(recognised.DescribeSize(), CString("8.5 x 11.0 in."));
    EXPECT_EQ(recognised.Describe(), CString("Recognized page 1"));

    // For custom paper the size stands where the paper name would be: 72000 / 9144 = 7.87 shows as
    // 7.9, and 36576 / 9144 as 4.0.
    CPageTemplate custom = MakeTemplate(72000, 36576, 0, "Wide");
    custom.m_nPaperKind = PAPER_CUSTOM;
    custom.m_nOrientation = ORIENTATION_LANDSCAPE;
    EXPECT_EQ(custom.Describe(), CString("Wide (7.9 x 4.0 in., Landscape)"));
    EXPECT_EQ(custom.DescribeSize(), CString("7.9 x 4.0 in. (Landscape)"));

    // Installed over the inch settings while the template stays the same, so the unit must be read
    // at the time of the call. 36576 / 360 is 101.6: Describe cuts it to 101, DescribeSize keeps
    // the decimal.
    PageSettings millimetres(0, 0, 1);
    EXPECT_EQ(custom.Describe(), CString("Wide (200 x 101 mm, Landscape)"));
    EXPECT_EQ(custom.DescribeSize(), CString("200.0 x 101.6 mm (Landscape)"));
}

TEST(PageTemplateListTest, PresetsFollowTheDefaultPageSettings)
{
    {
        // Must exist before the list, which builds its presets from the settings when constructed.
        // The block ends the object before the next settings are installed.
        PageSettings a4(PAPER_A4, ORIENTATION_PORTRAIT);
        const CPageTemplateList list;
        EXPECT_EQ(list.GetLayout(), PAGE_LAYOUT_LOOSE_LEAF);
        EXPECT_EQ(list.GetPaperKind(), PAPER_A4);
        const char* const names[]
            = { "Default Centered", "Default Header Page", "Default Left", "Default Right" };
        // The slot number is also the page side: centred, header, left, right. The names therefore
        // stand in another order than in the default rows of the layout file.
        for (int nSlot = 0; nSlot < CPageTemplateList::SLOT_COUNT; ++nSlot) {
            const CPageTemplate& preset = list.GetPreset(nSlot);
            EXPECT_EQ(preset.m_strName, CString(names[nSlot])) << nSlot;
            EXPECT_EQ(preset.m_nWidth, 75600) << nSlot;
            EXPECT_EQ(preset.m_nHeight, 106920) << nSlot;
            EXPECT_EQ(preset.m_nOrientation, ORIENTATION_PORTRAIT) << nSlot;
            EXPECT_EQ(preset.m_nPageSide, PAGE_SIDE_UNSET) << nSlot;
        }
        // The header page leaves 2.5 inches at the top (22860). Facing pages have 1.5 inches
        // (13716) on the inner side, which is the right of a left page and the left of a right
        // page.
        EXPECT_EQ(list.GetPreset(PAGE_SIDE_FRONT).m_nTopMargin, 22860);
        EXPECT_EQ(list.GetPreset(PAGE_SIDE_LEFT).m_nRightMargin, 13716);
        EXPECT_EQ(list.GetPreset(PAGE_SIDE_RIGHT).m_nLeftMargin, 13716);
    }
    {
        // Legal keeps the binding margin on the other side.
        PageSettings legal(PAPER_LEGAL, ORIENTATION_LANDSCAPE);
        const CPageTemplateList list;
        EXPECT_EQ(list.GetPreset(PAGE_SIDE_LEFT).m_nLeftMargin, 13716);
        EXPECT_EQ(list.GetPreset(PAGE_SIDE_CENTERED).m_nWidth, 128016);
    }
    {
        // 5 is not a known orientation. The valid paper is then not applied either, and each slot
        // stays a plain default page.
        PageSettings unknown(PAPER_A4, 5);
        const CPageTemplateList list;
        for (int nSlot = 0; nSlot < CPageTemplateList::SLOT_COUNT; ++nSlot)
            EXPECT_EQ(list.GetPreset(nSlot), CPageTemplate()) << nSlot;
    }
}

TEST(PageTemplateListTest, EachLayoutGivesItsTemplatePerPage)
{
    // Each template gets a width that tells where it came from: 1000 to 1003 for the preset slots,
    // 500 to 502 for the recognized pages.
    CPageTemplateList list;
    for (int nSlot = 0; nSlot < CPageTemplateList::SLOT_COUNT; ++nSlot)
        list.SetPreset(nSlot, MakeTemplate(1000 + nSlot, 2000, 10));
    for (int nPage = 0; nPage < 3; ++nPage)
        list.AddRecognizedPage(MakeTemplate(500 + nPage, 600, 10));
    // Which template each of pages 0..4 gets: a preset slot, or 10 + n for per-page template n.
    struct
    {
        int nLayout;
        // Recognized pages run out after 12, and the last one is repeated. The header layouts use
        // slot 1 for page 0 only; the facing pages then start with the left slot on page 1.
        std::array<int, 5> expected;
    } const cases[] = {
        { PAGE_LAYOUT_FROM_RECOGNITION, { 10, 11, 12, 12, 12 } },
        { PAGE_LAYOUT_LOOSE_LEAF, { 0, 0, 0, 0, 0 } },
        { PAGE_LAYOUT_LOOSE_LEAF_HEADER, { 1, 0, 0, 0, 0 } },
        { PAGE_LAYOUT_FACING, { 2, 3, 2, 3, 2 } },
        { PAGE_LAYOUT_FACING_HEADER, { 1, 2, 3, 2, 3 } },
    };
    for (const auto& c : cases) {
        list.SetLayout(c.nLayout);
        // GetNextPageTemplate moves a counter that the list keeps, so without the reset the second
        // layout would start at page 5.
        list.ResetPageCounter();
        for (int nPage = 0; nPage < 5; ++nPage) {
            const CPageTemplate page = list.GetNextPageTemplate();
            const int nWant = c.expected[std::size_t(nPage)];
            // An expected 11 means width 501, the second recognized page; an expected 3 means
            // width 1003, the right preset.
            EXPECT_EQ(page.m_nWidth, nWant >= 10 ? 500 + nWant - 10 : 1000 + nWant)
                << "layout " << c.nLayout << " page " << nPage;
        }
    }
    // A layout number outside the known ones gives the default page, although the list has presets
    // and pages.
    list.SetLayout(9);
    EXPECT_EQ(list.GetPageTemplate(0), CPageTemplate());

    // The template was passed in with no page side, so SetPreset itself marks it with its slot.
    EXPECT_EQ(list.GetPreset(2).m_nPageSide, 2);
    // AddRecognizedPage gives the name, counting from 1 while the pages are indexed from 0.
    EXPECT_EQ(list.GetPage(0).m_strName, CString("Recognized page 1"));
    EXPECT_EQ(list.GetPage(2).m_strName, CString("Recognized page 3"));
}

// Joining parts appends copies of the other list's pages; scaling scales pages and presets; a copy
// carries on counting pages where the original was.
TEST(PageTemplateListTest, AppendingScalingAndCopyingKeepEveryTemplate)
{
    CPageTemplateList list;
    list.AddRecognizedPage(MakeTemplate(1000, 2000, 100));
    CPageTemplateList other;
    other.AddRecognizedPage(MakeTemplate(3000, 4000, 200));
    other.AddRecognizedPage(MakeTemplate(5000, 6000, 300));
    list.AppendPages(other);
    ASSERT_EQ(list.GetPageCount(), 3);
    EXPECT_EQ(list.GetPage(1).m_nWidth, 3000);
    EXPECT_EQ(list.GetPage(2).m_nWidth, 5000);
    EXPECT_EQ(list.GetPage(2).m_strName, CString("Recognized page 2")) << "copied, not renamed";
    // Appending a list to itself changes nothing; the pages are not doubled.
    list.AppendPages(list);
    EXPECT_EQ(list.GetPageCount(), 3);

    // The right and bottom offsets of a page beyond the last repeat the last template first.
    list.AddRightOffset(4, 7);
    list.AddBottomOffset(4, -3);
    ASSERT_EQ(list.GetPageCount(), 5);
    EXPECT_EQ(list.GetPage(3).m_nWidth, 5000);
    EXPECT_EQ(list.GetPage(4).m_nRightOffset, 7);
    EXPECT_EQ(list.GetPage(4).m_nBottomOffset, -3);
    EXPECT_EQ(list.GetPage(3).m_nRightOffset, 0);

    list.SetPreset(1, MakeTemplate(800, 900, 40));
    // Lengths halve in pages and presets alike, with the fraction cut: the offset 7 becomes 3. The
    // halved sizes are no named paper, so the kind turns to Custom.
    list.Scale(50);
    EXPECT_EQ(list.GetPage(0).m_nWidth, 500);
    EXPECT_EQ(list.GetPage(0).m_nTopMargin, 50);
    EXPECT_EQ(list.GetPage(4).m_nRightOffset, 3);
    EXPECT_EQ(list.GetPage(0).m_nPaperKind, PAPER_CUSTOM);
    EXPECT_EQ(list.GetPreset(1).m_nHeight, 450);
    EXPECT_EQ(list.GetPreset(1).m_nPaperKind, PAPER_CUSTOM);

    list.SetLayout(PAGE_LAYOUT_FROM_RECOGNITION);
    list.ResetPageCounter();
    // Uses up page 0 before the copy is made. A copy with a fresh counter would return width 500
    // instead of the 1500 of page 1.
    list.GetNextPageTemplate();
    CPageTemplateList copy(list);
    EXPECT_EQ(copy.GetNextPageTemplate().m_nWidth, 1500) << "the copy goes on with page 1";
}

TEST(PageTemplateListTest, CenterOnPageKeepsTheContentCentredAndAddsTheOffsets)
{
    CPageTemplateList list;
    list.SetLayout(PAGE_LAYOUT_CENTER_ON_PAGE);
    list.SetPaperKind(PAPER_A4);
    list.SetOrientation(ORIENTATION_PORTRAIT);
    // The content is 80000 - 10000 = 70000 wide and 110000 - 10000 = 100000 high. On A4 the
    // margins become (75600 - 70000) / 2 = 2800 and (106920 - 100000) / 2 = 3460.
    list.AddRecognizedPage(MakeTemplate(80000, 110000, 5000));
    CPageTemplate page = list.GetPageTemplate(0);
    EXPECT_EQ(page.m_nWidth, 75600);
    EXPECT_EQ(page.m_nHeight, 106920);
    EXPECT_EQ(page.m_nLeftMargin, 2800);
    EXPECT_EQ(page.m_nRightMargin, 2800);
    EXPECT_EQ(page.m_nTopMargin, 3460);
    EXPECT_EQ(page.m_nBottomMargin, 3460);
    EXPECT_EQ(page.m_nPaperKind, PAPER_A4);
    EXPECT_EQ(page.m_nOrientation, ORIENTATION_PORTRAIT);

    // Margin drags on page 2 repeat the last template first; the offsets only count here.
    list.AddTopOffset(2, 100);
    list.AddLeftOffset(2, -40);
    ASSERT_EQ(list.GetPageCount(), 3);
    page = list.GetPageTemplate(2);
    EXPECT_EQ(page.m_nTopMargin, 3560);
    EXPECT_EQ(page.m_nLeftMargin, 2760);
    EXPECT_EQ(page.m_nRightMargin, 2800);
    // The same page under another layout keeps its own margin of 5000; the stored offset is left
    // out.
    list.SetLayout(PAGE_LAYOUT_FROM_RECOGNITION);
    EXPECT_EQ(list.GetPageTemplate(2).m_nTopMargin, 5000);

    list.SetLayout(PAGE_LAYOUT_CENTER_ON_PAGE);
    // Both setters act on the result when the template is next asked for; the stored pages keep
    // their size, so the content is still 70000 wide.
    list.SetOrientation(ORIENTATION_LANDSCAPE);
    list.SetPaperKind(PAPER_LEGAL);
    page = list.GetPageTemplate(0);
    EXPECT_EQ(page.m_nWidth, 128016);
    EXPECT_EQ(page.m_nHeight, 77724);
    EXPECT_EQ(page.m_nLeftMargin, (128016 - 70000) / 2);

    CPageTemplateList empty;
    // There is no last template to repeat, so the offset is dropped and the list stays empty.
    empty.AddBottomOffset(0, 5);
    EXPECT_EQ(empty.GetPageCount(), 0);
}

TEST(PageTemplateListTest, BodiesRoundTripAndOlderFormsReadIntoTheCurrentOne)
{
    CPageTemplate page = MakeTemplate(75600, 106920, 6858, "A4 page");
    page.m_nPaperKind = PAPER_A4;
    page.m_nOrientation = ORIENTATION_PORTRAIT;
    page.m_nPageSide = 3;
    page.m_nTopOffset = -7;
    // Too large for 16 bits, and the top offset is negative, so a narrower or unsigned field would
    // not give the values back.
    page.m_nRightOffset = 70000;
    CZAVWriter writer;
    page.Write(writer);
    // The fixed part is 24 bytes of size and margins, 2 for paper and orientation, 1 for the
    // string encoding, 2 for the name length, 1 for the page side and 16 for the offsets: 46, plus
    // 7 for the name.
    EXPECT_EQ(writer.GetLength(), 46 + 7);
    CZAVReader reader("", nullptr);
    LoadReader(reader, Bytes(writer), ZAV_CURRENT_VERSION);
    CPageTemplate back;
    back.Read(reader, true);
    EXPECT_EQ(back, page);
    EXPECT_EQ(back.m_nPageSide, 3);
    EXPECT_EQ(reader.GetRemaining(), 0);

    // A list as each version stores it: layout 2, paper A4, portrait, four presets and one page.
    const auto stored = [](int nVersion) {
        CByteBuilder b;
        b.U16(2).U16(1).U16(0);
        for (int i = 0; i < 5; ++i) {
            // The page count stands between the four presets and the first page, so it goes in
            // just before the fifth body.
            if (i == 4)
                b.U32(1);
            b.U32(75600).U32(106920);
            // Margins are two bytes wide below version 518 and four from there on. Each differs by
            // one, so a swapped order shows: the right margin is 6858 + 3 = 6861.
            for (int m = 0; m < 4; ++m)
                nVersion < 518 ? b.U16(6858 + m) : b.U32(6858 + m);
            b.U8(1).U8(0);
            if (nVersion >= ZAV_ENCODED_STRINGS_VERSION)
                b.U8(ZAV_ENCODING_NATIVE);
            b.U16(2).U8('A').U8('4');
            // Presets carry their slot as the page side, and the page carries 4, the value
            // expected below.
            b.U8(DWORD(i));
            // Versions from 518 to 577 hold only the top and bottom offsets; from 578 on all four
            // are stored, and before 518 none.
            if (nVersion >= 578)
                b.U32(10).U32(20).U32(30).U32(40);
            else if (nVersion >= 518)
                b.U32(10).U32(20);
        }
        return b.bytes;
    };
    // The versions lie on both sides of each change of form: 517 and 518, 577 and 578.
    for (int nVersion : { 512, 517, 518, 577, 578, int(ZAV_CURRENT_VERSION) }) {
        CZAVReader in("", nullptr);
        LoadReader(in, stored(nVersion), nVersion);
        CPageTemplateList list;
        ASSERT_TRUE(list.Read(in)) << nVersion;
        // Nothing may be left over. A field read at the wrong width would leave bytes behind or
        // run past the end.
        EXPECT_EQ(in.GetRemaining(), 0) << nVersion;
        EXPECT_EQ(list.GetLayout(), 2);
        ASSERT_EQ(list.GetPageCount(), 1);
        const CPageTemplate& first = list.GetPage(0);
        EXPECT_EQ(first.m_nRightMargin, 6861) << nVersion;
        EXPECT_EQ(first.m_nPageSide, 4) << nVersion;
        EXPECT_EQ(first.m_nTopOffset, nVersion >= 518 ? 10 : 0) << nVersion;
        EXPECT_EQ(first.m_nBottomOffset, nVersion >= 518 ? 20 : 0) << nVersion;
        EXPECT_EQ(first.m_nLeftOffset, nVersion >= 578 ? 30 : 0) << nVersion;
        EXPECT_EQ(first.m_nRightOffset, nVersion >= 578 ? 40 : 0) << nVersion;
        // Write produces only the current form, so older bytes cannot be compared with its output.
        if (nVersion == ZAV_CURRENT_VERSION) {
            CZAVWriter out;
            list.Write(out);
            EXPECT_EQ(Bytes(out), stored(nVersion));
        }
    }

    // Below 578 only the top and bottom offsets are stored, also without the version check.
    CByteBuilder unchecked;
    // The reader says 517, yet the margins are four bytes wide and two offsets follow. With false,
    // Read takes this form regardless of the 518 limit.
    unchecked.U32(1).U32(2).U32(3).U32(4).U32(5).U32(6).U8(0).U8(0).U16(0).U8(0).U32(7).U32(8);
    CZAVReader in("", nullptr);
    LoadReader(in, unchecked.bytes, 517);
    CPageTemplate old;
    // Marks a field that the record does not hold; Read must leave it alone rather than set it to
    // zero.
    old.m_nLeftOffset = 99;
    old.Read(in, false);
    EXPECT_EQ(old.m_nRightMargin, 6);
    EXPECT_EQ(old.m_nBottomOffset, 8);
    EXPECT_EQ(old.m_nLeftOffset, 99);
    EXPECT_EQ(in.GetRemaining(), 0);
}

TEST(PageTemplateListTest, APageCountBeyondTheDataIsRefusedBeforeAnythingIsMade)
{
    CPageTemplateList original;
    original.AddRecognizedPage(CPageTemplate());
    CZAVWriter writer;
    original.Write(writer);
    std::vector<BYTE> bytes = Bytes(writer);
    // The count sits before the last page body.
    const std::size_t nCountAt
        = bytes.size() - std::size_t(46 + CString("Recognized page 1").GetLength()) - 4;
    // The largest signed value, a value that is -1 when taken as signed, and a count just one
    // above the single page present.
    for (DWORD nCount : { 0x7FFFFFFFu, 0xFFFFFFFFu, 2u }) {
        // The count is stored with its highest byte first.
        for (int i = 0; i < 4; ++i)
            bytes[nCountAt + std::size_t(i)] = BYTE(nCount >> (24 - 8 * i));
        CZAVReader reader("", nullptr);
        LoadReader(reader, bytes, ZAV_CURRENT_VERSION);
        CPageTemplateList list = original;
        // Set after the copy, together with the one page it already has. Both must still stand
        // after the failed Read, which may not leave a half-replaced list.
        list.SetLayout(4);
        EXPECT_FALSE(list.Read(reader)) << nCount;
        EXPECT_TRUE(reader.IsCorrupt()) << nCount;
        EXPECT_EQ(list.GetLayout(), 4) << nCount;
        EXPECT_EQ(list.GetPageCount(), 1) << nCount;
    }
}

TEST(PageTemplateTest, LegacyPageRecordsConvertFromTheirResolution)
{
    CByteBuilder b;
    // The words with 9 appear in none of the results below. The others are the orientation, the
    // resolution, the size and the margins in the order top, bottom, left, right.
    b.U16(9).U16(1).U16(9).U16(300).U16(9).U16(2550).U16(3300).U16(150).U16(300).U16(75).U16(0);
    CZAVReader reader("", nullptr);
    LoadReader(reader, b.bytes, 400);
    CPageTemplate page;
    int nResolution = 0;
    // Pixels become units through the resolution in the record, which is also handed back: the top
    // margin is 150 / 300 x 9144 = 4572 and the left one 75 / 300 x 9144 = 2286.
    page.ReadLegacy(reader, nResolution);
    EXPECT_EQ(nResolution, 300);
    EXPECT_EQ(page.m_nOrientation, 1);
    EXPECT_EQ(page.m_nWidth, 77724);
    EXPECT_EQ(page.m_nHeight, 100584);
    EXPECT_EQ(page.m_nTopMargin, 4572);
    EXPECT_EQ(page.m_nBottomMargin, 9144);
    EXPECT_EQ(page.m_nLeftMargin, 2286);
    EXPECT_EQ(page.m_nRightMargin, 0);
}

} // namespace
} // namespace qm
