/*
 * Checks the conversions between symbol codes and time signatures, numerals and characters, and
 * the geometry of a line segment, against fixed expected values without any net or image.
 */
#include "recognition/classify/symbolcodes.h"

#include <gtest/gtest.h>

namespace qm {
namespace prodigy {
namespace {

TEST(SymbolCodes, TimeSignaturesBothWays)
{
    struct Case
    {
        int code;
        int numerator;
        int denominator;
    };
    for (const Case& c : { Case { 131, 3, 8 }, Case { 127, 2, 2 }, Case { 156, 12, 8 }, Case { 163, 2, 1 },
             Case { 166, 4, 2 } }) {
        const TTimeSignature sig = TimeSignatureFromCode(c.code);
        EXPECT_EQ(sig.nNumerator, c.numerator) << c.code;
        EXPECT_EQ(sig.nDenominator, c.denominator) << c.code;
        EXPECT_EQ(CodeFromTimeSignature(c.numerator, c.denominator), c.code);
    }
    // 0 stands for a time signature that has no code.
    EXPECT_EQ(CodeFromTimeSignature(3, 1), 0);
    // 125 is among the answers of the semicircle time sign entry, yet it converts to no numbers,
    // so both fields are -1.
    EXPECT_EQ(TimeSignatureFromCode(125).nNumerator, -1);
    EXPECT_EQ(TimeSignatureFromCode(125).nDenominator, -1);
    // Numerals occupy 172 to 190 and their value is the code less 171, so 183 gives 12. The codes
    // just outside, 171 and 191, give -1.
    EXPECT_EQ(NumeralFromCode(183), 12);
    EXPECT_EQ(NumeralFromCode(172), 1);
    EXPECT_EQ(NumeralFromCode(190), 19);
    EXPECT_EQ(NumeralFromCode(171), -1);
    EXPECT_EQ(NumeralFromCode(191), -1);
}

TEST(SymbolCodes, CharacterClasses)
{
    struct Case
    {
        char ch;
        bool digit;
        bool letter;
        bool tall;
        bool descender;
    };
    // The classes are independent of each other: "j" is both tall and descending, a digit is tall
    // without being a letter, and a full stop belongs to none.
    for (const Case& c : { Case { 'i', false, true, true, false }, Case { 'j', false, true, true, true },
             Case { 'A', false, true, true, false }, Case { '0', true, false, true, false },
             Case { 'a', false, true, false, false }, Case { 'g', false, true, false, true },
             Case { 't', false, true, true, false }, Case { '.', false, false, false, false },
             Case { 'Z', false, true, true, false }, Case { 'z', false, true, false, false } }) {
        const int code = CodeFromCharacter(c.ch);
        EXPECT_EQ(IsDigitCode(code), c.digit) << c.ch;
        EXPECT_EQ(IsLetterCode(code), c.letter) << c.ch;
        EXPECT_EQ(IsAlphanumericCode(code), c.digit || c.letter) << c.ch;
        EXPECT_EQ(IsTallCharacterCode(code), c.tall) << c.ch;
        EXPECT_EQ(HasDescenderCode(code), c.descender) << c.ch;
    }
    // Codes follow ASCII less 31: "!" is 33 and gives 2, "i" is 105 and gives 74, "~" is 126 and
    // gives 95.
    EXPECT_EQ(CodeFromCharacter('!'), 2);
    EXPECT_EQ(CodeFromCharacter('~'), 95);
    EXPECT_EQ(CodeFromCharacter('i'), 74);
}

TEST(SymbolCodes, SegmentBoundingRect)
{
    const TLocSegment segment(10, 20, 30, 14, 3);
    EXPECT_EQ(segment.GetTop(), 14);
    EXPECT_EQ(segment.GetBottom(), 20);
    // The width counts both end columns, 30 - 10 + 1 = 21. The height is the 6 between the ends
    // plus the thickness of 3, measured down from the upper end at 14, although GetBottom leaves
    // the thickness out.
    EXPECT_EQ(segment.GetBoundingRect(), (TRect { 10, 14, 21, 9 }));

    // Made from its two ends and a thickness: the same segment.
    const TLocSegment fromEnds(TLocSegmentEnds { 10, 20, 30, 14 }, 3);
    EXPECT_EQ(fromEnds.x0, 10);
    EXPECT_EQ(fromEnds.y0, 20);
    EXPECT_EQ(fromEnds.x1, 30);
    EXPECT_EQ(fromEnds.y1, 14);
    EXPECT_EQ(fromEnds.thickness, 3);
    EXPECT_EQ(fromEnds.GetBoundingRect(), segment.GetBoundingRect());
}

} // namespace
} // namespace prodigy
} // namespace qm
