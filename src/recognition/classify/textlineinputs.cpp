/*
 * Measures a text line from its object boxes, then expresses one character's height and foot
 * position relative to it, as ratios that do not depend on the image's scale.
 */
#include "recognition/classify/textlineinputs.h"

#include <algorithm>

namespace qm {
namespace prodigy {

TextLineGeometry::TextLineGeometry(const std::vector<TRect>& boxes)
{
    for (const TRect& box : boxes)
        m_nTallest = std::max(m_nTallest, box.height);
    std::vector<int> heights;
    std::vector<int> bottoms;
    for (const TRect& box : boxes) {
        // Multiplying avoids a rounded third: with a tallest box of 20, height 7 counts (21) and 6
        // does not (18).
        if (3 * box.height >= m_nTallest) {
            heights.push_back(box.height);
            bottoms.push_back(box.y + box.height);
        }
    }
    if (heights.empty())
        return;
    // The lower median of each.
    const auto median = [](std::vector<int>& values) {
        const auto middle = values.begin() + std::ptrdiff_t((values.size() - 1) / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    };
    m_nMedianHeight = median(heights);
    m_nBaseline = median(bottoms);
}

TTextLineInputs TextLineGeometry::InputsFor(const TRect& character) const
{
    const int height = std::max(character.height, 1);
    // Without a usable line the character is measured against itself, which gives 1, 1, 0.
    const bool bAlone = m_nTallest <= 0 || m_nMedianHeight <= 0;
    const float tallest = float(bAlone ? height : m_nTallest);
    const float median = float(bAlone ? height : m_nMedianHeight);
    const int baseline = bAlone ? character.y + height : m_nBaseline;
    const auto within = [](float value) { return std::min(4.f, std::max(-4.f, value)); };
    // y grows downwards, so a foot above the baseline gives a positive third value.
    return { within(float(height) / tallest), within(float(height) / median),
        within(float(baseline - (character.y + height)) / tallest) };
}

} // namespace prodigy
} // namespace qm
