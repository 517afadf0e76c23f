/*
 * Fills a drop-down combo box with colour items and measures them. AddColor makes an item object,
 * hands its address to the list in place of a string and keeps the object in the control;
 * MeasureItem reads that address back as the item's data. This works only in an owner-drawn list
 * without strings, so both creation and AddColor enforce that style.
 */
#include "midi/ui/colorcombo.h"

#include "framework/gdi/colorref.h"
#include "midi/ui/colorlistbox.h"

#include <QComboBox>
#include <QIcon>
#include <QPixmap>

namespace qm {

IMPLEMENT_DYNAMIC(CColorCombo, CComboBox)

namespace {

constexpr DWORD kComboOwnerDrawVariable = CBS_OWNERDRAWVARIABLE;
constexpr DWORD kComboHasStrings = CBS_HASSTRINGS;
constexpr DWORD kComboOwnerDrawList = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;
constexpr int kSwatchSize = 50;

} // namespace

void CColorCombo::ColorComboItem::InsertInto(QComboBox* pComboBox, int nIndex)
{
    if (!pComboBox)
        return;
    QPixmap swatch(kSwatchSize, kSwatchSize);
    // The pixmap is filled with one plain colour, split into the red, green and blue that QColor
    // takes.
    swatch.fill(QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)));
    pComboBox->insertItem(nIndex, QIcon(swatch), QString::fromUtf8(m_text.GetString()), QVariant());
}

CColorCombo::CColorCombo() = default;

CColorCombo::~CColorCombo()
{
    // Runs while the item objects still exist, since members are destroyed only after this body.
    DestroyOnDelete();
}

BOOL CColorCombo::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style = (cs.style & ~(kComboOwnerDrawVariable | kComboHasStrings)) | kComboOwnerDrawList;
    return CComboBox::PreCreateWindow(cs);
}

int CColorCombo::AddColor(COLORREF color, const CString& text)
{
    // A combo box taken over from a form gets the owner-drawn style its items need here.
    if ((GetStyle() & CBS_OWNERDRAWFIXED) == 0 || (GetStyle() & kComboHasStrings) != 0)
        ModifyStyle(kComboOwnerDrawVariable | kComboHasStrings, kComboOwnerDrawList);
    auto pItem = std::make_unique<ColorComboItem>(color, text);
    // The address stands in for the text, so the object must outlive its entry; m_items keeps it.
    // When the insertion fails the object is freed on return.
    const int nIndex = AddString(reinterpret_cast<LPCTSTR>(pItem.get()));
    if (nIndex >= 0)
        m_items.push_back(std::move(pItem));
    return nIndex;
}

void CColorCombo::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct)
        return;
    const auto* pItem = static_cast<const ColorComboItem*>(GetItemDataPtr(int(lpMeasureItemStruct->itemID)));
    if (!MeasureColorItem(*this, pItem ? pItem->GetText() : CString(), lpMeasureItemStruct->itemWidth,
            lpMeasureItemStruct->itemHeight))
        CComboBox::MeasureItem(lpMeasureItemStruct);
}

} // namespace qm
