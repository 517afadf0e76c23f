// CColorListBox: an owner-drawn list of colours, each item a swatch and a text. Selected items
// draw on the theme's highlight colours; the swatch keeps its colour.
#pragma once

#include "framework/controls/listbox.h"
#include "framework/core/afxstr.h"

#include <memory>
#include <vector>

namespace qm {

class CColorListBox : public CListBox
{
    DECLARE_DYNAMIC(CColorListBox)
public:
    struct Item
    {
        COLORREF color = 0;
        CString text;
    };

    CColorListBox();
    ~CColorListBox() override;

    // Adds an item at the end; its index.
    int AddColor(COLORREF color, const CString& text);
    const Item* GetColorItem(int nIndex) const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void InitOnce() override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

protected:
    LRESULT OnContentReset(WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<std::unique_ptr<Item>> m_items;
};

// The height of a colour item in the control's own font and its width with the text, for the
// owner-drawn colour controls; false when the control has no font of its own.
bool MeasureColorItem(CWnd& control, const CString& text, UINT& nWidth, UINT& nHeight);

} // namespace qm
