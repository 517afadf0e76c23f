/*
 * Draws and measures a list whose rows show a colour square followed by a text. AddColor stores a
 * record per row, owned by the control, and ties its address to the row as item data; GetColorItem
 * leads measuring and drawing back from a row index to that record. Resetting the content frees
 * the records. The measuring function stands apart from the class so that other colour controls
 * can share it.
 */
#include "midi/ui/colorlistbox.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "resources/theme.h"

#include <cstdlib>
#include <memory>

namespace qm {

IMPLEMENT_DYNAMIC(CColorListBox, CListBox)

namespace {

constexpr DWORD kListOwnerDrawFixed = 0x10;
constexpr DWORD kListOwnerDrawVariable = 0x20;
constexpr DWORD kListHasStrings = 0x40;
constexpr UINT kExternalLeading = 0x200;

} // namespace

bool MeasureColorItem(CWnd& control, const CString& text, UINT& nWidth, UINT& nHeight)
{
    CFont* pFont = control.GetFont();
    if (!pFont)
        return false;
    // The record's height may be negative, which asks for a character height, so its size is what
    // counts.
    const int nFontHeight = std::abs(int(pFont->GetLogFontRecord().lfHeight));
    int nTextWidth = 0;
    if (CDC* pDC = control.GetDC()) {
        CFont* pOld = pDC->SelectObject(pFont);
        nTextWidth = int(pDC->GetTextExtent(text).cx);
        pDC->SelectObject(pOld);
        control.ReleaseDC(pDC);
    }
    nHeight = UINT(nFontHeight);
    // The font height stands for the square swatch. A height of 13 and a text 40 wide give a width
    // of 13 + 40 + 3 = 56. Without a device context the text counts as 0 wide.
    nWidth = UINT(nFontHeight + nTextWidth + 3);
    return true;
}

CColorListBox::CColorListBox() = default;

CColorListBox::~CColorListBox()
{
    DestroyOnDelete();
}

int CColorListBox::AddColor(COLORREF color, const CString& text)
{
    auto pItem = std::make_unique<Item>();
    pItem->color = color;
    pItem->text = text;
    const int nIndex = AddString(text);
    if (nIndex < 0)
        return nIndex;
    // The list holds a plain address. Growing m_items moves only the owning pointers, not the
    // records, so the address stays good until the content is reset.
    SetItemDataPtr(nIndex, pItem.get());
    m_items.push_back(std::move(pItem));
    return nIndex;
}

// Null for an index outside the list. The record stays valid until the content is reset or the
// control goes away.
const CColorListBox::Item* CColorListBox::GetColorItem(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    return static_cast<const Item*>(GetItemDataPtr(nIndex));
}

BOOL CColorListBox::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style = (cs.style & ~(kListOwnerDrawVariable | kListHasStrings)) | kListOwnerDrawFixed;
    return CListBox::PreCreateWindow(cs);
}

void CColorListBox::InitOnce()
{
    CListBox::InitOnce();
    InstallItemDelegate();
}

LRESULT CColorListBox::OnContentReset(WPARAM wParam, LPARAM lParam)
{
    m_items.clear();
    return CListBox::OnContentReset(wParam, lParam);
}

void CColorListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct)
        return;
    const Item* pItem = GetColorItem(int(lpMeasureItemStruct->itemID));
    if (!MeasureColorItem(*this, pItem ? pItem->text : CString(), lpMeasureItemStruct->itemWidth,
            lpMeasureItemStruct->itemHeight))
        CListBox::MeasureItem(lpMeasureItemStruct);
}

void CColorListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    // An item number of -1, as sent for an empty list, becomes negative in the cast and draws
    // nothing.
    if (!lpDrawItemStruct || !lpDrawItemStruct->hDC || int(lpDrawItemStruct->itemID) < 0)
        return;
    const Item* pItem = GetColorItem(int(lpDrawItemStruct->itemID));
    if (!pItem)
        return;
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    // Declared at function level so that a borrowed context lives until the last drawing call
    // below.
    std::unique_ptr<CLentPainterDC> pLent;
    if (!pDC) {
        pLent = std::make_unique<CLentPainterDC>(this, lpDrawItemStruct->hDC);
        pDC = pLent.get();
    }
    const bool bHighlighted = (lpDrawItemStruct->itemState & (ODS_SELECTED | ODS_FOCUS)) != 0;
    const COLORREF background = GetThemeColorRef(bHighlighted ? HighlightColor : BaseColor);
    const COLORREF textColor = GetThemeColorRef(bHighlighted ? HighlightedTextColor : TextColor);

    CRect rect(lpDrawItemStruct->rcItem);
    // The pen has the background's colour, so the filled row shows no border.
    CPen backgroundPen(PS_SOLID, 1, background);
    CBrush backgroundBrush(background);
    CPen* pOldPen = pDC->SelectObject(&backgroundPen);
    CBrush* pOldBrush = pDC->SelectObject(&backgroundBrush);
    pDC->Rectangle(rect);

    // The swatch is drawn with the pen the context had before.
    CRect swatch = rect;
    swatch.DeflateRect(2, 2);
    // The width is taken from the reduced height, which makes the swatch square. A row 13 high
    // starting at 0 gives a swatch from 2 to 11, and the text starts at 12.
    swatch.right = swatch.left + swatch.Height();
    CBrush swatchBrush(pItem->color);
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(&swatchBrush);
    pDC->Rectangle(swatch);

    CRect textRect = rect;
    textRect.left = swatch.right + 1;
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldText = pDC->SetTextColor(textColor);
    pDC->DrawText(pItem->text, textRect, DT_SINGLELINE | DT_VCENTER | kExternalLeading);

    pDC->SetTextColor(oldText);
    pDC->SetBkMode(nOldMode);
    // The old brush goes back before the local brushes are destroyed, so the context is not left
    // holding one of them.
    pDC->SelectObject(pOldBrush);
}

} // namespace qm
