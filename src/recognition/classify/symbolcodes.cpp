/*
 * Converts between symbol codes and what they stand for: a time signature, a numeral or a class of
 * character. The time-signature functions search one constant table, forwards by code and
 * backwards by pair, while the others are range and list checks on the code itself. None of them
 * keeps state, so they can be called in any order.
 */
#include "recognition/classify/symbolcodes.h"

namespace qm {
namespace prodigy {

namespace {

struct TTimeSignatureCode
{
    int nCode;
    TTimeSignature signature;
};

// Each code and each pair occurs once, so the two lookups invert each other; with a duplicate, the
// first entry would win.
constexpr TTimeSignatureCode kTimeSignatureCodes[] = {
    { 127, { 2, 2 } },
    { 128, { 2, 4 } },
    { 129, { 3, 4 } },
    { 130, { 4, 4 } },
    { 131, { 3, 8 } },
    { 132, { 6, 8 } },
    { 152, { 1, 2 } },
    { 153, { 5, 8 } },
    { 154, { 7, 8 } },
    { 155, { 9, 8 } },
    { 156, { 12, 8 } },
    { 160, { 5, 4 } },
    { 161, { 6, 4 } },
    { 162, { 7, 4 } },
    { 163, { 2, 1 } },
    { 164, { 4, 1 } },
    { 165, { 3, 2 } },
    { 166, { 4, 2 } },
};

} // namespace

TTimeSignature TimeSignatureFromCode(int nCode)
{
    for (const TTimeSignatureCode& entry : kTimeSignatureCodes) {
        if (entry.nCode == nCode)
            return entry.signature;
    }
    return { -1, -1 };
}

int CodeFromTimeSignature(int nNumerator, int nDenominator)
{
    for (const TTimeSignatureCode& entry : kTimeSignatureCodes) {
        // Pairs are compared unreduced: 2/4 gives 128 and 1/2 gives 152.
        if (entry.signature.nNumerator == nNumerator && entry.signature.nDenominator == nDenominator)
            return entry.nCode;
    }
    return 0;
}

int NumeralFromCode(int nCode)
{
    return nCode >= kCodeFirstNumeral && nCode <= kCodeLastNumeral ? nCode - 171 : -1;
}

bool IsDigitCode(int nCode)
{
    // '0' is character 48, and 48 − 31 = 17.
    return nCode >= 17 && nCode <= 26;
}

bool IsLetterCode(int nCode)
{
    // Capitals start at 65 − 31 = 34, small letters at 97 − 31 = 66.
    return (nCode >= 34 && nCode <= 59) || (nCode >= 66 && nCode <= 91);
}

bool IsAlphanumericCode(int nCode)
{
    return IsDigitCode(nCode) || IsLetterCode(nCode);
}

bool IsTallCharacterCode(int nCode)
{
    if (IsDigitCode(nCode) || (nCode >= 34 && nCode <= 59))
        return true;
    switch (nCode) {
    case 67: // b
    case 69: // d
    case 71: // f
    case 73: // h
    case 74: // i
    case 75: // j
    case 76: // k
    case 77: // l
    case 85: // t
        return true;
    default:
        return false;
    }
}

bool HasDescenderCode(int nCode)
{
    return nCode == 72 || nCode == 75 || nCode == 81 || nCode == 82 || nCode == 90;
}

} // namespace prodigy
} // namespace qm
