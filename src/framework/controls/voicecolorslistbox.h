// CVoiceColorsListBox, a list of voices whose item data are their colours, and CVoiceColorsStatic,
// the strip beside it that shows each visible voice's colour.
#pragma once

#include "framework/controls/listbox.h"
#include "framework/controls/static.h"

#include <utility>
#include <vector>

namespace qm {

// The colour strip beside the list, and the list beside the strip.
enum : UINT { IDC_VOICE_COLORS_STRIP = 1088, IDC_VOICE_COLORS_LIST = 1120 };

class CVoiceColorsListBox : public CListBox
{
public:
    CVoiceColorsListBox();
    ~CVoiceColorsListBox() override;

    // Hooks the clicks of the list's viewport.
    void InitOnce() override;
    // Unless the scrolling ended, repaints the strip; then the window's own handling.
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    // Passes the click on, then posts it to the parent in the parent's coordinates.
    void OnLButtonDown(UINT nFlags, CPoint point) override;

    DECLARE_MESSAGE_MAP()
};

class CVoiceColorsStatic : public CStatic
{
public:
    CVoiceColorsStatic();
    ~CVoiceColorsStatic() override;

    // The bands the strip fills: for each item from the list's top index on, x from 4 to the
    // strip's width - 4, y from the item's top + 2 to its bottom, in the item's colour; it stops at
    // the first item whose rectangle cannot be had or reaches below the strip.
    std::vector<std::pair<CRect, COLORREF>> GetColorBands() const;
    // Fills the colour bands.
    void OnDraw(CDC* pDC) override;

    DECLARE_MESSAGE_MAP()

protected:
    bool PaintsThroughDC() const override { return true; }
};

} // namespace qm
