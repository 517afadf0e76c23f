// The test whether a horizontal line below a staff is a pedal line: a thin stroke ending in short
// hooks, perhaps in pieces joined by pedal-change notches. It recognises no new line yet, so only
// lines the long-pedal manager already holds take a shape.
#pragma once

#include "framework/core/rect.h"

#include <vector>

namespace qm {

class CLocStave;
class CRleImage;

class CPedalLineTest
{
public:
    CPedalLineTest(const CRleImage* pImage, const CLocStave* pStave)
        : m_pImage(pImage)
        , m_pStave(pStave)
    {
    }

    // True when the box holds a pedal line; the line's box and notches are then set.
    bool Test(const CRect& box);
    const CRect& GetLine() const { return m_line; }
    const std::vector<int>& GetNotches() const { return m_notches; }

private:
    const CRleImage* m_pImage;
    const CLocStave* m_pStave;
    CRect m_line;
    std::vector<int> m_notches;
};

} // namespace qm
