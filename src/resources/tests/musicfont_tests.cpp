// The compiled-in music font: it loads from the resource, holds every glyph code the score painter
// draws, and its glyphs sit where the painter's baselines expect them.
#include "resources/musicfont.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QVector>

#include <algorithm>
#include <vector>

namespace qm {
namespace {

constexpr uint kMusicFontFirstChar = 0xF000;

// Every glyph code of the painter, grouped as it draws them.
// clang-format off
const std::vector<unsigned> kMusicFontCodes = {
    // note heads: filled, hollow, shapes 1 to 5, whole, breve, small
    0x4D, 0x4F, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0x44, 0x45, 0x5B,
    // accidentals: normal, in parentheses, small, small in parentheses
    0x72, 0x73, 0x74, 0x75, 0x76, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
    0xAA, 0xAB, 0xAC, 0xAD, 0xAE,
    // articulations and ornaments
    0x42, 0x50, 0x53, 0x51, 0x52, 0x77, 0x78, 0x79, 0xB1, 0xB2, 0x7C, 0x7A,
    // flags 1 to 5 up and down; grace flags of both styles
    0x46, 0x47, 0x48, 0x49, 0x4A, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x3A, 0xB4, 0xB6, 0x3B, 0xB5, 0xB7, 0xC9, 0xCB, 0xCD, 0xCA, 0xCC, 0xCE,
    // clefs, normal and small
    0x6F, 0x6C, 0x70, 0x6D, 0x71, 0x6E, 0xB3,
    // rests of kinds 1 to 9 (kind 0 shares the cut-time sign)
    0x62, 0x61, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    // time signature digits and symbols
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x6A, 0x6B,
    // coda, segno, multi-measure rest, tremolo strokes 1 to 4
    0x7D, 0x7E, 0x7B, 0x8F, 0x90, 0x91, 0x92,
    // trills, trill wave, arpeggio wave
    0x9B, 0x9C, 0x9D, 0x9E, 0x5E, 0x60,
    // pedal marks, program-change marks, staff mark, bracket hooks, breath mark, metronome notes
    0x59, 0x4B, 0x8A, 0xD0, 0xCF, 0x8B, 0x24, 0x25, 0x21, 0x40, 0x3E,
};
// clang-format on

// The painter's music font for a staff space of 20 pixels: height 20 * 440 / 75, truncated.
constexpr int kSpace = 20;
constexpr int kEm = kSpace * 440 / 75;

class MusicFontTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(LoadMusicFont());
        QFile file(MusicFontResourcePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        s_raw = QRawFont(file.readAll(), kEm, QFont::PreferNoHinting);
        ASSERT_TRUE(s_raw.isValid());
    }

    static void TearDownTestSuite() { s_raw = QRawFont(); }

    static quint32 Glyph(unsigned code)
    {
        const QVector<quint32> glyphs
            = s_raw.glyphIndexesForString(QString(QChar(kMusicFontFirstChar + code)));
        return glyphs.isEmpty() ? 0 : glyphs.first();
    }

    // Ink of a glyph in pixels, the origin on the baseline at the text point, y growing down.
    static QRectF Ink(unsigned code) { return s_raw.pathForGlyph(Glyph(code)).boundingRect(); }

    static qreal Advance(unsigned code)
    {
        const QVector<QPointF> advances = s_raw.advancesForGlyphIndexes(QVector<quint32> { Glyph(code) });
        return advances.isEmpty() ? 0.0 : advances.first().x();
    }

    static QRawFont s_raw;
};

QRawFont MusicFontTest::s_raw;

TEST_F(MusicFontTest, LoadsOnceUnderItsFamilyName)
{
    EXPECT_EQ(MusicFontFamily(), QStringLiteral("Tavenu12"));
    EXPECT_EQ(MusicFontResourcePath(), QStringLiteral(":/fonts/Tavenu12.ttf"));
    EXPECT_TRUE(LoadMusicFont());
    const int before = QFontDatabase().families().count(MusicFontFamily());
    EXPECT_TRUE(LoadMusicFont());
    EXPECT_EQ(QFontDatabase().families().count(MusicFontFamily()), before);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(QFontInfo(QFont(MusicFontFamily())).family(), MusicFontFamily());
    EXPECT_EQ(s_raw.familyName(), MusicFontFamily());
}

TEST_F(MusicFontTest, HoldsEveryGlyphCodeAndNothingBeside)
{
    const QFontMetrics metrics(QFont(MusicFontFamily(), 24));
    for (unsigned code : kMusicFontCodes) {
        const uint ch = kMusicFontFirstChar + code;
        EXPECT_TRUE(metrics.inFontUcs4(ch)) << std::hex << code;
        EXPECT_TRUE(s_raw.supportsCharacter(ch)) << std::hex << code;
        EXPECT_FALSE(Ink(code).isEmpty()) << std::hex << code;
        EXPECT_GT(Advance(code), 0.0) << std::hex << code;
    }
    // Codes the painter never draws are not in the font, so the checks above cannot pass by a
    // fallback font.
    for (uint ch : { 0xF041u, 0xF020u, 0xF0D1u, 0x0041u })
        EXPECT_FALSE(s_raw.supportsCharacter(ch)) << std::hex << ch;
}

// Where the ink of a glyph lies, in staff spaces above the baseline (top and bottom) and right of
// the text point (left), as the painter's baselines and alignments need it.
struct MusicFontInk
{
    unsigned code;
    const char* what;
    double top;
    double bottom;
    double left;
};

TEST_F(MusicFontTest, InkSitsOnThePaintersBaselines)
{
    const double s = kEm * 75.0 / 440.0;
    const double tolerance = 0.1;
    const MusicFontInk cases[] = {
        // heads: centred half a space above the baseline, starting at the text point
        { 0x4D, "filled head", 1.04, -0.04, 0.0 },
        { 0x4F, "hollow head", 1.04, -0.04, 0.0 },
        // the breve a quarter space higher (the painter lowers its baseline), the small head a
        // quarter space above the baseline
        { 0x45, "breve", 1.47, 0.03, 0.0 },
        { 0x5B, "small head", 0.63, -0.13, 0.0 },
        // the dot centred a third of a space above the baseline
        { 0x42, "dot", 0.56, 0.11, 0.15 },
        // accidentals: the pitch on the baseline
        { 0x72, "sharp", 1.5, -1.5, 0.0 },
        { 0x74, "flat", 1.86, -0.65, 0.0 },
        { 0x76, "natural", 1.53, -1.53, 0.0 },
        // clefs on their line: the G clef's curl, the F clef's head, the C clef's middle
        { 0x6F, "G clef", 4.78, -2.54, 0.0 },
        { 0x70, "F clef", 1.05, -2.05, 0.0 },
        { 0x71, "C clef", 2.0, -2.0, 0.0 },
        // quarter rest across the middle three spaces, 1.5 spaces above the baseline
        { 0x64, "quarter rest", 3.08, 0.22, 0.0 },
        // flag of an up stem: its tip three spaces above the baseline, at the stem's left edge
        { 0x46, "flag 1 up", 3.0, 0.0, 0.0 },
        // flag of a down stem: its tip half a space above the baseline
        { 0x54, "flag 1 down", 3.3, 0.5, 0.0 },
        // the whole rest hangs from its baseline, the line above the middle line
        { 0x61, "whole rest", 0.0, -0.62, 0.0 },
        // time signature digit two spaces high on the baseline
        { 0x34, "digit 4", 2.0, 0.0, 0.0 },
    };
    for (const MusicFontInk& c : cases) {
        const QRectF ink = Ink(c.code);
        EXPECT_NEAR(-ink.top() / s, c.top, tolerance) << c.what;
        EXPECT_NEAR(-ink.bottom() / s, c.bottom, tolerance) << c.what;
        EXPECT_NEAR(ink.left() / s, c.left, tolerance) << c.what;
    }
    // The filled head's centre lies half a space above the baseline.
    EXPECT_NEAR(-Ink(0x4D).center().y(), s / 2, s * tolerance);
}

TEST_F(MusicFontTest, DrawsThroughQPainterByFamilyName)
{
    // The score draws glyphs as text in a font chosen by family name, not from the raw file.
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QFont font(MusicFontFamily());
    font.setPixelSize(kEm);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(50, 120), QString(QChar(kMusicFontFirstChar + 0x4D)));
    }
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0);
    const double s = kEm * 75.0 / 440.0;
    EXPECT_NEAR((top + bottom + 1) / 2.0, 120 - s / 2, 0.1 * s);
    EXPECT_NEAR(left, 50, 0.1 * s);
    EXPECT_NEAR(right + 1 - left, Ink(0x4D).width(), 0.1 * s);
}

TEST_F(MusicFontTest, RightAlignedGlyphsEndAtTheirAdvance)
{
    // Heads right-aligned at a stem's right edge and accidentals right-aligned before a note.
    for (unsigned code :
        { 0x4Du, 0x4Fu, 0x44u, 0x45u, 0x5Bu, 0xC4u, 0xC8u, 0x72u, 0x74u, 0x76u, 0xA0u, 0xA9u })
        EXPECT_NEAR(Ink(code).right(), Advance(code), 1.0) << std::hex << code;
}

TEST_F(MusicFontTest, RepeatedAndMeasuredWidths)
{
    const double s = kEm * 75.0 / 440.0;
    // The trill wave repeats by its advance, the arpeggio wave is 0.73 spaces wide, and dots in
    // a metronome mark stand as far apart as augmentation dots.
    EXPECT_NEAR(Advance(0x5E) / s, 1.0, 0.05);
    EXPECT_NEAR(Advance(0x60) / s, 0.73, 0.05);
    EXPECT_NEAR(Ink(0x60).width() / s, 0.73, 0.05);
    EXPECT_NEAR(Advance(0x42) / s, 0.75, 0.05);
    // The arpeggio wave fills its vertical repeat of 2.35 spaces.
    EXPECT_GE(-Ink(0x60).top() / s, 2.3);
    EXPECT_LE(-Ink(0x60).bottom() / s, 0.05);
}

TEST_F(MusicFontTest, TremoloStrokesStartOneSpaceFromTheStemTip)
{
    // The painter draws the strokes top-aligned below an up stem's tip and bottom-aligned above
    // a down stem's tip; the device context puts the baseline one em below a top point and a
    // quarter em above a bottom point.
    const int s = kSpace;
    for (unsigned strokes = 1; strokes <= 4; ++strokes) {
        const unsigned code = 0x8F + strokes - 1;
        const QRectF ink = Ink(code);
        const int tip = 0;
        const int upBaseline = (tip + s) - 3 * s - (s / 2) * (5 - static_cast<int>(strokes)) + kEm;
        EXPECT_NEAR(upBaseline + ink.top(), tip + s, 0.15 * s) << strokes;
        const int downBaseline = (tip - s) + s + s / 2 - kEm / 4;
        EXPECT_NEAR(downBaseline + ink.bottom(), tip - s, 0.15 * s) << strokes;
        // Each further stroke adds half a space towards the note head.
        EXPECT_NEAR(ink.height(), (0.83 + 0.5 * (strokes - 1)) * s, 0.1 * s) << strokes;
    }
}

} // namespace
} // namespace qm
