// Reading time signatures: digits of the music font drawn on a staff, the reader's edge cases, and
// the signatures of an engraved page.
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"

#include "framework/gdi/symbolchars.h"
#include "resources/musicfont.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>

#include "testdata.h"

namespace qm {
namespace {

// A staff with time-signature glyphs of the music font drawn on it.
class SignatureStaff
{
public:
    SignatureStaff(int spacing, int thickness)
        : m_page(1800, 30 * spacing)
        , m_spacing(spacing)
        , m_top(10 * spacing)
    {
        m_page.DrawStaff(40, 1760, m_top, spacing, thickness);
        m_page.VLine(40, m_top, m_top + 4 * spacing + thickness, std::max(thickness, 2));
        m_page.VLine(1757, m_top, m_top + 4 * spacing + thickness, std::max(thickness, 2));
    }

    // Draws the glyph of the digit centred between lines 0 and 2 (upper) or 2 and 4 (lower) at
    // column x; answers its ink box.
    TShortRect DrawDigit(int digit, int x, bool upper)
    {
        LoadMusicFont();
        QFont font(MusicFontFamily());
        font.setPixelSize(int(std::lround(m_spacing * 440.0 / 75.0)));
        const int size = 12 * m_spacing;
        QImage image(size, size, QImage::Format_Grayscale8);
        image.fill(255);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(size / 4, size * 3 / 4), QString(SymbolByteToChar(0x30 + digit)));
        }
        int x0 = size, y0 = size, x1 = -1, y1 = -1;
        for (int y = 0; y < size; ++y)
            for (int xx = 0; xx < size; ++xx)
                if (qGray(image.pixel(xx, y)) < 128) {
                    x0 = std::min(x0, xx);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, xx);
                    y1 = std::max(y1, y);
                }
        const int centre = m_top + (upper ? 1 : 3) * m_spacing + 1;
        const int dy = centre - (y0 + y1) / 2;
        const int dx = x - x0;
        for (int y = y0; y <= y1; ++y)
            for (int xx = x0; xx <= x1; ++xx)
                if (qGray(image.pixel(xx, y)) < 128)
                    m_page.Set(xx + dx, y + dy);
        TShortRect box;
        box.Set(x0 + dx, y0 + dy, x1 + dx + 1, y1 + dy + 1);
        return box;
    }
    void Fill(int left, int top, int right, int bottom, bool ink)
    {
        m_page.FillRect(left, top, right, bottom, ink);
    }
    // Row of line k's middle.
    int Line(int k, int thickness) const { return m_top + k * m_spacing + (thickness - 1) / 2; }
    const test::TestPage& Page() const { return m_page; }
    int Spacing() const { return m_spacing; }

private:
    test::TestPage m_page;
    int m_spacing;
    int m_top;
};

// Each box's digit as the time-signature classifier reads it (trimmed first), after the first pass
// over the staff; empty when the pass finds no single staff.
std::vector<int> ClassifiedDigits(
    SignatureStaff& staff, std::vector<TShortRect> boxes, int dpi, int thickness)
{
    const auto run = test::RunFirstPass(staff.Page(), dpi);
    std::vector<int> digits;
    if (run->Table().StaffCount() != 1)
        return digits;
    std::vector<std::int16_t> buffer(2000);
    for (TShortRect& box : boxes) {
        run->Page().TrimDigitColumns(box);
        run->Page().TrimDigitRows(box);
        digits.push_back(run->Page().ClassifyTimeSigDigit(box, buffer.data(), int(buffer.size()),
            staff.Line(0, thickness), staff.Line(1, thickness), staff.Line(2, thickness)));
    }
    return digits;
}

TEST(TimeSignatureDigits, MusicFontDigitsClassifyAsThemselves)
{
    struct Resolution
    {
        int dpi;
        int spacing;
        int thickness;
    };
    for (const Resolution res : { Resolution { 300, 21, 3 }, Resolution { 150, 11, 2 } }) {
        SignatureStaff staff(res.spacing, res.thickness);
        std::vector<TShortRect> boxes;
        for (int d = 1; d <= 9; ++d)
            boxes.push_back(staff.DrawDigit(d, 100 + 150 * d, true));
        const std::vector<int> digits = ClassifiedDigits(staff, boxes, res.dpi, res.thickness);
        ASSERT_EQ(digits.size(), boxes.size()) << res.dpi;
        for (int d = 1; d <= 9; ++d)
            EXPECT_EQ(digits[std::size_t(d - 1)], d == 7 ? 0 : d)
                << "digit " << d << " at " << res.dpi << " dpi";
    }
}

// Edits of the music font's digits at 300 dpi that move them across a shape test's bound: a 9
// whose right quarter is broken below the line is a 3; a 4's crossbar must reach (5w + 4) / 9 of
// the width (18 of 33 columns).
TEST(TimeSignatureDigits, BrokenNinesAndShortFourCrossbars)
{
    SignatureStaff staff(21, 3);
    struct Case
    {
        int digit;
        int brokenFrom; // columns of the right quarter erased below the line from here, or -1
        int crossbar; // the crossbar cut to this many columns at the right, or 0
        int expected;
        const char* what;
    };
    const Case cases[] = {
        { 9, -1, 0, 9, "a whole 9" },
        { 9, 22, 0, 3, "a 9 broken on the right" },
        { 9, 21, 0, 3, "a 9 broken through its right quarter" },
        { 4, -1, 0, 4, "a whole 4" },
        { 4, -1, 18, 4, "a 4 whose crossbar just reaches" },
        { 4, -1, 17, 0, "a 4 whose crossbar falls a column short" },
    };
    std::vector<TShortRect> boxes;
    for (const Case& c : cases) {
        const TShortRect box = staff.DrawDigit(c.digit, 200 + 150 * int(boxes.size()), true);
        // Rows 23 .. 30 of the drawn box lie below line 1; rows 29 .. 31 hold the 4's crossbar.
        if (c.brokenFrom >= 0)
            staff.Fill(box.left + c.brokenFrom, box.top + 23, box.right, box.top + 31, false);
        if (c.crossbar > 0)
            staff.Fill(box.left, box.top + 29, box.right - c.crossbar, box.top + 32, false);
        boxes.push_back(box);
    }
    const std::vector<int> digits = ClassifiedDigits(staff, boxes, 300, 3);
    ASSERT_EQ(digits.size(), boxes.size());
    for (std::size_t k = 0; k < boxes.size(); ++k)
        EXPECT_EQ(digits[k], cases[k].expected) << cases[k].what;
}

// A plain vertical stroke between lines 0 and 2 with a foot is no digit; with its part above
// line 1 heavier by more than half a unit (2 pixels at 300 dpi) it is a 1, unless the heavier part
// reaches into the left quarter of the box, where a 4's diagonal would be.
TEST(TimeSignatureDigits, AStrokeWithAHeavierTopIsAOne)
{
    SignatureStaff staff(21, 3);
    const struct
    {
        int heavier; // columns added on the left of the stroke above line 1
        int expected;
    } cases[] = { { 0, 0 }, { 2, 0 }, { 3, 1 }, { 5, 1 }, { 6, 0 } };
    std::vector<TShortRect> boxes;
    for (const auto& c : cases) {
        // A stroke of 10 columns at 8 .. 17 of a box 24 wide, whose foot fills the box's width.
        const int x = 200 + 100 * int(boxes.size());
        staff.Fill(x + 8, 213, x + 18, 253, true);
        staff.Fill(x + 8 - c.heavier, 213, x + 18, 231, true);
        staff.Fill(x, 249, x + 24, 253, true);
        TShortRect box;
        box.Set(x, 213, x + 24, 253);
        boxes.push_back(box);
    }
    const std::vector<int> digits = ClassifiedDigits(staff, boxes, 300, 3);
    ASSERT_EQ(digits.size(), boxes.size());
    for (std::size_t k = 0; k < boxes.size(); ++k)
        EXPECT_EQ(digits[k], cases[k].expected) << "heavier by " << cases[k].heavier;
}

// Boxes too small for the profiles' sub-ranges, without ink or without room in the buffer are
// no digit.
TEST(TimeSignatureDigits, DegenerateBoxesAreNoDigit)
{
    SignatureStaff staff(21, 3);
    const TShortRect three = staff.DrawDigit(3, 400, true);
    const auto run = test::RunFirstPass(staff.Page(), 300);
    ASSERT_EQ(run->Table().StaffCount(), 1);
    const int a = staff.Line(0, 3), b = staff.Line(1, 3), c = staff.Line(2, 3);
    const auto classify = [&](int left, int top, int right, int bottom, int nCapacity = 2000) {
        TShortRect box;
        box.Set(left, top, right, bottom);
        std::vector<std::int16_t> buffer(std::size_t(std::max(nCapacity, 1)));
        return run->Page().ClassifyTimeSigDigit(box, buffer.data(), nCapacity, a, b, c);
    };
    const int mid = (three.top + three.bottom) / 2;
    EXPECT_EQ(classify(three.left, mid - 3, three.right, mid + 3), 0) << "six rows of a 3";
    EXPECT_EQ(classify(three.left, mid, three.left + 4, mid + 5), 0) << "a corner of ink";
    EXPECT_EQ(classify(three.left, mid, three.left, mid), 0) << "an empty box";
    EXPECT_EQ(classify(1000, three.top, 1000 + three.right - three.left, three.bottom), 0) << "no ink";
    EXPECT_EQ(classify(three.left, three.top, three.right, three.bottom, 4), 0) << "a buffer too small";
}

// A time signature of the music font drawn on a staff at 300 dpi; its box spans the staff.
struct DrawnSignature
{
    std::unique_ptr<test::FirstPassRun> run;
    TShortRect box {};
};

DrawnSignature DrawSignature(
    SignatureStaff& staff, const std::vector<int>& upper, const std::vector<int>& lower)
{
    TShortRect box {};
    auto draw = [&](const std::vector<int>& digits, bool isUpper) {
        int x = 400;
        for (const int d : digits) {
            const TShortRect r = staff.DrawDigit(d, x, isUpper);
            box = box.IsEmpty() ? r
                                : TShortRect { std::min(box.left, r.left), std::min(box.top, r.top),
                                      std::max(box.right, r.right), std::max(box.bottom, r.bottom) };
            x = r.right + 2;
        }
    };
    draw(upper, true);
    draw(lower, false);
    DrawnSignature out;
    out.run = test::RunFirstPass(staff.Page(), 300);
    out.box = box;
    out.box.left = std::int16_t(out.box.left - 2);
    out.box.right = std::int16_t(out.box.right + 2);
    out.run->Page().m_pStaffParams->SetCurrent(0);
    return out;
}

struct SignatureCase
{
    std::vector<int> upper;
    std::vector<int> lower;
    int result;
    int numerator;
    int denominator;
};

TEST(TimeSignatureReading, NumbersAreCheckedAgainstTheAllowedOnes)
{
    const SignatureCase cases[] = {
        { { 1, 2 }, { 8 }, 1, 12, 8 }, // a two-digit numerator
        { { 3 }, { 6 }, 1, 3, 8 }, // a denominator read as 6 is an 8
        { { 3 }, { 7 }, 0, 3, 0 }, // a 7 reads as nothing
        { { 2 }, { 4 }, 1, 2, 4 },
        { { 3 }, { 4 }, 1, 3, 4 },
        { { 4 }, { 4 }, 1, 4, 4 },
        { { 5 }, { 4 }, 1, 5, 4 },
        { { 6 }, { 8 }, 1, 6, 8 },
        { { 9 }, { 8 }, 1, 9, 8 },
        { { 3 }, { 8 }, 1, 3, 8 },
        { { 2 }, { 2 }, 1, 2, 2 },
    };
    for (const SignatureCase& c : cases) {
        SignatureStaff staff(21, 3);
        DrawnSignature sig = DrawSignature(staff, c.upper, c.lower);
        ASSERT_EQ(sig.run->Table().StaffCount(), 1);
        std::vector<std::int16_t> buffer(2000);
        int n = -1, d = -1;
        const int r = sig.run->Page().ReadTimeSignature(sig.box, n, d, buffer.data(), int(buffer.size()));
        const std::string name = std::to_string(c.upper.back()) + "/" + std::to_string(c.lower.back());
        EXPECT_EQ(r, c.result) << name;
        EXPECT_EQ(n, c.numerator) << name;
        EXPECT_EQ(d, c.denominator) << name;
    }
}

TEST(TimeSignatureReading, TrimmingStepsOverALineAndKeepsBoxesThatWouldMoveTooFar)
{
    SignatureStaff staff(21, 3);
    const TShortRect digit = staff.DrawDigit(3, 400, true);
    const auto run = test::RunFirstPass(staff.Page(), 300);
    CRecogPage& page = run->Page();
    // A box whose top row lies on the top line: the line's rows are stepped over.
    TShortRect onLine = digit;
    onLine.top = std::int16_t(staff.Line(0, 3) - 1);
    page.TrimDigitRows(onLine);
    EXPECT_GT(onLine.top, staff.Line(0, 3) + 1);
    // Much wider than its ink: narrowing it would move the edges by more than a fifth of its
    // width, so it is kept.
    TShortRect wide = digit;
    wide.left = std::int16_t(digit.left - 60);
    wide.right = std::int16_t(digit.right + 60);
    const TShortRect before = wide;
    page.TrimDigitColumns(wide);
    EXPECT_EQ(wide, before);
    // Slightly wider: fitted to the ink.
    TShortRect near = digit;
    near.left = std::int16_t(digit.left - 3);
    near.right = std::int16_t(digit.right + 3);
    page.TrimDigitColumns(near);
    EXPECT_LE(std::abs(near.left - digit.left), 1);
    EXPECT_LE(std::abs(near.right - digit.right), 1);
    // A buffer too small reads nothing.
    std::int16_t small[4];
    int n = -1, d = -1;
    EXPECT_EQ(page.ReadTimeSignature(digit, n, d, small, 4), 0);
}

// A first system cut from a page in a font whose bold figures stand out of the staff and whose
// 6 and 8 the shape tests do not take: the loops decide.
TEST(TimeSignatureReading, LoopDigitsOfABoldFontAreReadByTheirHoles)
{
    const auto run = test::RunBarPass(test::LoadTestBitmap(
        test::testDataPath("analysis/tests/data/corpuslike/petaluma-sixeight.tif").toStdString()));
    ASSERT_EQ(run->firstPass, 1);
    CRecogPage& page = run->Page();
    ASSERT_EQ(page.m_pStaffParams->StaffCount(), 2);
    std::vector<std::int16_t> buffer(4000);
    for (int t = 0; t < 2; ++t) {
        page.m_pStaffParams->SetCurrent(t);
        const TStaffLineSample& sample = page.m_pStaffParams->aStaff[t].aSample[0];
        const int space = (TStaffTrace::BottomLineY(sample) - sample.anY[0]) / 4;
        TShortRect box;
        box.Set(555, sample.anY[0] - 2 * space, 605, TStaffTrace::BottomLineY(sample) + 2 * space);
        int n = -1, d = -1;
        EXPECT_EQ(page.ReadTimeSignature(box, n, d, buffer.data(), int(buffer.size())), 1) << "staff " << t;
        EXPECT_EQ(n, 6) << "staff " << t;
        EXPECT_EQ(d, 8) << "staff " << t;
    }
}

// Blurred figures of a hand-drawn font on a staff of their own. Its 3 has a flat top like a 5 and
// a bowl under it, no stem as a 4 has; blurred, its shape tests read it as a 4 (3/4). A 12 whose 1
// and 2 the blur joined reads as one digit of the numerator's size: the 1's tall stroke and the
// thin column after it make it 12 again (12/8).
TEST(TimeSignatureReading, BlurredFiguresOfAHandDrawnFont)
{
    const struct
    {
        const char* file;
        int left, top, right, bottom; // the signature's box
        int numerator;
        int denominator;
    } cases[] = {
        { "petaluma-flat-three-over-four-blurred.tif", 452, 193, 489, 326, 3, 4 },
        { "petaluma-twelve-eight-blurred.tif", 440, 57, 497, 209, 12, 8 },
    };
    for (const auto& c : cases) {
        const auto run = test::RunBarPass(test::LoadTestBitmap(
            test::testDataPath(QString("analysis/tests/data/corpuslike/") + c.file).toStdString()));
        ASSERT_EQ(run->firstPass, 1) << c.file;
        CRecogPage& page = run->Page();
        ASSERT_EQ(page.m_pStaffParams->StaffCount(), 1) << c.file;
        page.m_pStaffParams->SetCurrent(0);
        std::vector<std::int16_t> buffer(4000);
        TShortRect box;
        box.Set(c.left, c.top, c.right, c.bottom);
        int n = -1, d = -1;
        EXPECT_EQ(page.ReadTimeSignature(box, n, d, buffer.data(), int(buffer.size())), 1) << c.file;
        EXPECT_EQ(n, c.numerator) << c.file;
        EXPECT_EQ(d, c.denominator) << c.file;
    }
}

// A hand-drawn font's 5/4 after a key of four sharps on both staves of a grand staff: the 5's flag
// stands above the staff and right of its body, the 4's bar lies under the bottom line and its thin
// stem reaches two spaces below it.
TEST(TimeSignatureReading, HandDrawnFiguresStandingOutOfTheStaff)
{
    const auto run = test::RunBarPass(test::LoadTestBitmap(
        test::testDataPath("analysis/tests/data/corpuslike/petaluma-fivefour.tif").toStdString()));
    ASSERT_EQ(run->firstPass, 1);
    CRecogPage& page = run->Page();
    ASSERT_EQ(page.m_pStaffParams->StaffCount(), 2);
    for (int t = 0; t < 2; ++t) {
        page.m_pStaffParams->SetCurrent(t);
        const TStaffTrace& trace = page.m_pStaffParams->aStaff[t];
        const int top = trace.aSample[0].anY[0];
        // The key signature's columns, the header column the search starts from.
        TShortRect key;
        key.Set(410, top + 5, 440, top + 41);
        EXPECT_EQ(page.FindTimeSignature(key, trace), 5 * 256 + 4) << "staff " << t;
    }
}

// A 3 whose arms end in a flat stroke and a ball has no tall left column; a key of sharps just
// before a 2/4 holds a sharp whose halves open to the left like a 3's, and it is no numerator.
TEST(TimeSignatureReading, ThreesOpenToTheLeftAndSharpsBeforeTheFigures)
{
    const auto find = [](const char* file, int keyLeft, int keyRight) {
        const auto run = test::RunBarPass(test::LoadTestBitmap(
            test::testDataPath(QString("analysis/tests/data/corpuslike/") + file).toStdString()));
        CRecogPage& page = run->Page();
        if (run->firstPass != 1 || page.m_pStaffParams->StaffCount() < 1)
            return -1;
        page.m_pStaffParams->SetCurrent(0);
        const TStaffTrace& trace = page.m_pStaffParams->aStaff[0];
        const int top = trace.aSample[0].anY[0];
        TShortRect key;
        key.Set(keyLeft, top, keyRight, top + 30);
        return page.FindTimeSignature(key, trace);
    };
    EXPECT_EQ(find("abcm2ps-threefour.tif", 280, 305), 3 * 256 + 4);
    const int sharps = find("lilypond-foursharps-twofour.tif", 253, 271);
    EXPECT_GE(sharps, 0);
    EXPECT_NE(sharps >> 8, 3);
}

// The time signature of each staff of the engraved page and its noisy and blurred copies: the
// second ink stretch after the staff's start (the first is the clef), over the staff's rows.
class EngravedSignatures : public ::testing::TestWithParam<test::PageDegradation>
{
};

TEST_P(EngravedSignatures, ReadAsEngraved)
{
    const test::TestBitmap clean = test::LoadTestBitmap(
        test::testDataPath("analysis/tests/data/engraved/signatures.tif").toStdString());
    const auto run = test::RunBarPass(test::DegradePage(clean, GetParam()));
    ASSERT_EQ(run->firstPass, 1);
    CRecogPage& page = run->Page();
    ASSERT_EQ(page.m_pStaffParams->StaffCount(), 9);
    const int expected[9][2]
        = { { 2, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 }, { 6, 8 }, { 9, 8 }, { 12, 8 }, { 3, 8 }, { 2, 2 } };
    std::vector<std::int16_t> buffer(2000);
    for (int t = 0; t < 9; ++t) {
        const TStaffTrace& staff = page.m_pStaffParams->aStaff[t];
        page.m_pStaffParams->SetCurrent(t);
        const TStaffLineSample& sample = staff.aSample[0];
        const int top = sample.anY[0] - 3;
        const int bottom = TStaffTrace::BottomLineY(sample) + 4;
        const int s = staff.nSpacing & 0xFFFF;
        const TBarProfile p = page.BarColumnProfile(
            staff.nFirstX + s / 2, top, staff.nFirstX + 15 * s, bottom, page.BarScratch(0));
        const int lines = staff.nLineThickness + 2;
        int stretch = 0, start = -1, end = -1;
        for (int x = 0; x < p.n && end < 0; ++x) {
            const bool ink = p.At(x) > lines;
            if (ink && (x == 0 || p.At(x - 1) <= lines)) {
                ++stretch;
                if (stretch == 2)
                    start = x;
            }
            if (!ink && stretch == 2 && start >= 0)
                end = x;
        }
        ASSERT_GT(end, start) << "staff " << t;
        TShortRect box;
        box.Set(p.left + start - 2, top, p.left + end + 2, bottom);
        int n = -1, d = -1;
        page.ReadTimeSignature(box, n, d, buffer.data(), int(buffer.size()));
        // 2/4, 3/4, 4/4 and 6/8 read exactly on every copy; the others exactly or as nothing.
        const bool mustRead = t <= 2 || t == 4;
        // Known misread: on the copy turned by half a degree the top line lies a row lower at the
        // 9/8 than at the staff's start, three rows below this box's top, so no column counts as
        // blank above (its gap must start within the box's top eighth) and the column fitting is
        // refused; the 9 in the unfitted box has no solid right quarter and reads as 3.
        if (GetParam() == test::PageDegradation::Rotate05 && t == 5) {
            EXPECT_EQ(n, 3);
            EXPECT_EQ(d, 8);
        } else if (mustRead || GetParam() == test::PageDegradation::None) {
            EXPECT_EQ(n, expected[t][0]) << "staff " << t;
            EXPECT_EQ(d, expected[t][1]) << "staff " << t;
        } else {
            EXPECT_TRUE(n == expected[t][0] || n == 0) << "staff " << t << " numerator " << n;
            EXPECT_TRUE(d == expected[t][1] || d == 0) << "staff " << t << " denominator " << d;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LilyPond, EngravedSignatures,
    ::testing::Values(test::PageDegradation::None, test::PageDegradation::Rotate05,
        test::PageDegradation::Rotate1, test::PageDegradation::SaltAndPepper,
        test::PageDegradation::BlurThreshold),
    [](const ::testing::TestParamInfo<test::PageDegradation>& info) {
        return std::string(test::DegradationName(info.param));
    });

// The hole probe and the loop classifier over figures drawn well away from the staff: a closed
// ring (both halves closed, as an 8's are), rings broken through on one side (open left, as a
// 3), a solid blot, and two rings stacked, whose one probe over both meets no single hole.
TEST(TimeSignatureDigits, LoopProbeTellsClosedLeakingAndMissingHoles)
{
    constexpr int kX = 400, kY = 40, kW = 40, kH = 44, kRing = 6;
    enum class Figure { Ring, OpenRight, OpenLeft, Blot, StackedRings };
    struct Case
    {
        Figure figure;
        int probe; // the probe of the whole figure, or -1 for a usable hole that does not leak
        int loops; // ClassifyLoops of the figure
        bool strong;
    };
    const Case cases[] = {
        { Figure::Ring, -1, 8, true },
        { Figure::OpenRight, 3, 0, false },
        { Figure::OpenLeft, 0x300, 3, true },
        { Figure::Blot, 0xFFFF, 0, false },
        { Figure::StackedRings, 0xFFFF, 8, true },
    };
    for (const Case& c : cases) {
        test::TestPage page(1200, 400);
        page.DrawStaff(40, 1160, 200, 20, 3);
        const int h = c.figure == Figure::StackedRings ? 2 * kH : kH;
        switch (c.figure) {
        case Figure::StackedRings:
            page.FillEllipse(kX + kW / 2, kY + kH / 2, kW, kH, kRing);
            page.FillEllipse(kX + kW / 2, kY + kH + kH / 2 - kRing / 2, kW, kH, kRing);
            break;
        case Figure::Blot:
            page.FillEllipse(kX + kW / 2, kY + kH / 2, kW, kH);
            break;
        default:
            page.FillEllipse(kX + kW / 2, kY + kH / 2, kW, kH, kRing);
            if (c.figure == Figure::OpenRight)
                page.FillRect(kX + kW / 2, kY + kH / 3, kX + kW + 2, kY + 2 * kH / 3, false);
            if (c.figure == Figure::OpenLeft)
                page.FillRect(kX - 2, kY + kH / 3, kX + kW / 2, kY + 2 * kH / 3, false);
            break;
        }
        const auto run = test::RunFirstPass(page, 300);
        TShortRect box;
        box.Set(kX - 1, kY - 1, kX + kW + 1, kY + h + 1);
        const int probe = run->Page().ProbeLoop(box, box.bottom - 1, false);
        if (c.probe >= 0)
            EXPECT_EQ(probe, c.probe) << int(c.figure);
        else
            EXPECT_TRUE(probe != 0xFFFF && (probe & 0x101) == 0) << int(c.figure) << " probe " << probe;
        bool strong = !c.strong;
        EXPECT_EQ(run->Page().ClassifyLoops(TDigitBox::Measure(box, kY + h / 2, 4), strong), c.loops)
            << int(c.figure);
        EXPECT_EQ(strong, c.strong) << int(c.figure);
    }
}

} // namespace
} // namespace qm
