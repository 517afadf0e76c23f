// A device context that logs every text it is asked to draw (bytes, the logical point, the text
// alignment, the selected font's face and height) before drawing it, over a painter on any
// device. Together with CRecordingPaintDevice it shows both what the drawing code asked for and
// what reached the device. Header-only: for test executables that link the framework.
#pragma once

#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"

#include <string>
#include <vector>

namespace qm::test {

struct TRecordedText
{
    std::string bytes;
    int x;
    int y;
    unsigned align;
    std::string face;
    int height; // the font record's height, as selected
    COLORREF colour;
};

class CRecordingDC : public CLentPainterDC
{
public:
    using CDC::TextOut;
    using CLentPainterDC::CLentPainterDC;

    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount) override
    {
        if (lpszString && nCount >= 0) {
            TRecordedText text;
            text.bytes.assign(lpszString, std::size_t(nCount));
            text.x = x;
            text.y = y;
            text.align = GetTextAlign();
            const CFont* pFont = GetCurrentFont();
            text.face = pFont ? pFont->GetLogFontRecord().lfFaceName : "";
            text.height = pFont ? pFont->GetLogFontRecord().lfHeight : 0;
            text.colour = GetTextColor();
            texts.push_back(text);
        }
        return CLentPainterDC::TextOut(x, y, lpszString, nCount);
    }

    std::vector<TRecordedText> texts;
};

} // namespace qm::test
