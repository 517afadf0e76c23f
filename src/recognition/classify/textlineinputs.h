// The character net's extra inputs: a character's size and place in its text line. Scaled onto
// 29 × 29, "c" and "C", "o" and "O", "," and "'" are one picture; their height against the line's
// characters and how far their foot sits from the line's baseline tell them apart.
//
// The line is measured from the boxes of the dark objects in the text rectangle before any of them
// is classified: the tallest box gives the line's height, the boxes at least a third that tall
// (letters, digits, not dots and specks) their median height and the median of their bottoms the
// baseline. The trainer (tools/nettrain) measures its drawn lines with this same code.
#pragma once

#include "recognition/classify/symbolcodes.h"

#include <array>
#include <vector>

namespace qm {
namespace prodigy {

constexpr int kTextLineInputCount = 3;
using TTextLineInputs = std::array<float, kTextLineInputCount>;

class TextLineGeometry
{
public:
    // The line of these object boxes; no boxes measure each character as a line of its own.
    explicit TextLineGeometry(const std::vector<TRect>& boxes);

    // The character's height over the line's tallest box and over its median box, and the height
    // of its foot above the baseline over the tallest box, each kept within ±4.
    TTextLineInputs InputsFor(const TRect& character) const;

private:
    int m_nTallest = 0;
    int m_nMedianHeight = 0;
    int m_nBaseline = 0;
};

} // namespace prodigy
} // namespace qm
