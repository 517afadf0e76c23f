// The accidental state of a staff at one point of a measure: the alteration in force (-2 to 2) for
// every note letter of 11 octaves, octave-major. A byte each: every event keeps two of them.
#pragma once

#include <array>
#include <cstdint>

namespace qm {

using CAccidentalState = std::array<std::int8_t, 77>;

// The entry of a diatonic step (seven per octave, 35 is middle C): row (step / 7) mod 11, column
// step mod 7; negative steps count from the top row down.
inline int AccidentalStateIndex(int nStep)
{
    const int nLetter = ((nStep % 7) + 7) % 7;
    const int nOctave = (nStep - nLetter) / 7;
    return (((nOctave % 11) + 11) % 11) * 7 + nLetter;
}

} // namespace qm
