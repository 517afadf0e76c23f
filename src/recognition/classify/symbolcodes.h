// Symbol codes: the small integers the symbol nets answer with, shared by the detectors, the
// location passes and the text recognisers. 2 … 95 are printable characters (character − 31),
// 96 … 166 musical symbols, 171 the reject code, 172 … 190 time-signature numerals, 0 nothing.
#pragma once

#include <cstdint>

namespace qm {
namespace prodigy {

enum : int {
    kCodeNone = 0,
    kCodeFirstCharacter = 2,
    kCodeLastCharacter = 95,
    kCodeWholeNote = 97,
    kCodePedal = 158,
    kCodePedalRelease = 159,
    kCodeNoteheadA = 169,
    kCodeNoteheadB = 170,
    kCodeReject = 171,
    kCodeFirstNumeral = 172,
    kCodeLastNumeral = 190,
    kCodeStemMiddle = 191,
    kCodeSimileMark = 193,
    kCodeTrill = 201,
};

// The symbol code of a printable character and back.
constexpr int CodeFromCharacter(char ch)
{
    return int(static_cast<unsigned char>(ch)) - 31;
}
constexpr char CharacterFromSymbolCode(int nCode)
{
    return char(nCode + 31);
}

struct TTimeSignature
{
    int nNumerator;
    int nDenominator;
};

// The numbered time signature of a code; {-1, -1} for any code that is none.
TTimeSignature TimeSignatureFromCode(int nCode);
// The code of a numbered time signature; 0 for a pair that has none.
int CodeFromTimeSignature(int nNumerator, int nDenominator);
// 1 … 19 for the numeral codes 172 … 190, otherwise -1.
int NumeralFromCode(int nCode);

bool IsDigitCode(int nCode);
bool IsLetterCode(int nCode);
bool IsAlphanumericCode(int nCode);
// A digit, a capital, or one of the small letters b, d, f, h, i, j, k, l, t.
bool IsTallCharacterCode(int nCode);
// One of the small letters g, j, p, q, y.
bool HasDescenderCode(int nCode);

// A rectangle {x, y, width, height} in image pixels.
struct TRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

inline bool operator==(const TRect& a, const TRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The two ends of a slanted segment: left (x0, y0) and right (x1, y1).
struct TLocSegmentEnds
{
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// A slanted segment between two ends, with its vertical thickness.
struct TLocSegment
{
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t thickness = 0;

    TLocSegment() = default;
    TLocSegment(int nX0, int nY0, int nX1, int nY1, int nThickness)
        : x0(nX0)
        , y0(nY0)
        , x1(nX1)
        , y1(nY1)
        , thickness(nThickness)
    {
    }
    TLocSegment(const TLocSegmentEnds& ends, int nThickness)
        : TLocSegment(ends.x0, ends.y0, ends.x1, ends.y1, nThickness)
    {
    }

    int GetTop() const { return y0 < y1 ? y0 : y1; }
    int GetBottom() const { return y0 < y1 ? y1 : y0; }
    TRect GetBoundingRect() const
    {
        return { x0, GetTop(), x1 - x0 + 1, thickness + GetBottom() - GetTop() };
    }
};

} // namespace prodigy
} // namespace qm
