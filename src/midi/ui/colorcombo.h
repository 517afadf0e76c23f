// CColorCombo: a drop-down list of colours, each item a square swatch and a text.
#pragma once

#include "framework/controls/combobox.h"
#include "framework/core/afxstr.h"

#include <memory>
#include <vector>

namespace qm {

class CColorCombo : public CComboBox
{
    DECLARE_DYNAMIC(CColorCombo)
public:
    // An item that inserts itself with a swatch of its colour as the icon.
    class ColorComboItem : public QMQtComboBoxItem
    {
    public:
        ColorComboItem(COLORREF color, const CString& text)
            : m_color(color)
            , m_text(text)
        {
        }
        void InsertInto(QComboBox* pComboBox, int nIndex) override;
        COLORREF GetColor() const { return m_color; }
        const CString& GetText() const { return m_text; }

    private:
        COLORREF m_color;
        CString m_text;
    };

    CColorCombo();
    ~CColorCombo() override;

    // Adds an item at the end; its index.
    int AddColor(COLORREF color, const CString& text);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

private:
    std::vector<std::unique_ptr<ColorComboItem>> m_items;
};

} // namespace qm
