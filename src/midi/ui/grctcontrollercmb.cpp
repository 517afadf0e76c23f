/*
 * Lists the lanes in a combo box and paints the rows itself. An item's data is the link between
 * the parts: FillLanes stores a lane number with each row, and DrawItem turns that number back
 * into text through LaneText, without reading the row's string. Create leads to OnCreate, which
 * fills the list; the item delegate and the widget event hooks follow once creation has succeeded.
 */
#include "midi/ui/grctcontrollercmb.h"

#include "framework/core/afxstr.h"
#include "framework/docview/view.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "framework/windows/cursor.h"
#include "framework/windows/taskevent.h"

#include <QEvent>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

constexpr UINT kVelocityTextId = 33128;
constexpr UINT kTempoTextId = 33129;
constexpr UINT kControllerTextBase = 33000;

} // namespace

CGrCtControllerCmb::CGrCtControllerCmb() = default;

BOOL CGrCtControllerCmb::Create(CView* pOwnerView, int nWidth, int nRulerHeight)
{
    // Set before the control is created, so a MeasureItem call made during creation already gets
    // the in-view size.
    m_pOwnerView = pOwnerView;
    if (!CComboBox::Create(0x50200013, CRect(0, 0, nWidth, 18 * nRulerHeight), pOwnerView, kControlId))
        return FALSE;
    InstallItemDelegate();
    HookWidgetEvents({ QEvent::MouseMove, kQMQtSetCursorEvent });
    return TRUE;
}

int CGrCtControllerCmb::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CComboBox::OnCreate(lpCreateStruct) == -1)
        return -1;
    FillLanes();
    return 0;
}

CString CGrCtControllerCmb::LaneText(DWORD data)
{
    CString text;
    // Controllers map straight onto string ids: 1 gives 33001 and 127 gives 33127, just below the
    // ids for velocity and tempo.
    text.LoadString(data == kVelocityData ? kVelocityTextId
            : data == kTempoData          ? kTempoTextId
                                          : kControllerTextBase + UINT(data));
    return text;
}

void CGrCtControllerCmb::FillLanes()
{
    ResetContent();
    // The data goes to the index AddString returns, so text and number stay on the same row
    // wherever it lands.
    const auto add = [this](DWORD data) { SetItemData(AddString(LaneText(data)), data); };
    add(kVelocityData);
    add(kTempoData);
    // Controller 0 is left out; DrawItem treats data 0 as nothing to draw.
    for (DWORD controller = 1; controller <= 127; ++controller)
        add(controller);
}

void CGrCtControllerCmb::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct || !lpDrawItemStruct->hDC)
        return;
    const DWORD_PTR data = lpDrawItemStruct->itemData;
    if (data == 0 || data == kItemDataError)
        return;
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    std::unique_ptr<CLentPainterDC> pLent;
    if (!pDC) {
        // The wrapper must live until the drawing ends, so it is held outside this block.
        pLent = std::make_unique<CLentPainterDC>(this, lpDrawItemStruct->hDC);
        pDC = pLent.get();
    }
    CBrush white(RGB(255, 255, 255));
    CBrush* pOldBrush = pDC->SelectObject(&white);
    // The closed field can be selected or focused too, so the dropped state is also required for
    // white text.
    const bool bHighlighted
        = (lpDrawItemStruct->itemState & (ODS_SELECTED | ODS_FOCUS)) != 0 && GetDroppedState();
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldText = pDC->SetTextColor(bHighlighted ? RGB(255, 255, 255) : RGB(0, 0, 0));
    CRect rect(lpDrawItemStruct->rcItem);
    CFont font;
    font.CreateFont(std::min(rect.Width(), rect.Height()), 0, 0, 0, 300, FALSE, FALSE, 0, DEFAULT_CHARSET, 0,
        0, 0, 0, "Arial");
    CFont* pOldFont = pDC->SelectObject(&font);
    CGdiObject* pOldPen = pDC->SelectStockObject(NULL_PEN);
    rect.left += 5;
    pDC->DrawText(LaneText(DWORD(data)), rect, DT_VCENTER | DT_NOCLIP);
    // The stock call returns a plain CGdiObject, so the old pen needs a cast; a null result is
    // skipped.
    if (auto* pPen = dynamic_cast<CPen*>(pOldPen))
        pDC->SelectObject(pPen);
    // The local font and brush must be deselected before they are destroyed at the end of the
    // function.
    pDC->SelectObject(pOldFont);
    pDC->SetTextColor(oldText);
    pDC->SetBkMode(nOldMode);
    pDC->SelectObject(pOldBrush);
}

void CGrCtControllerCmb::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct)
        return;
    lpMeasureItemStruct->itemWidth = m_pOwnerView ? 167 : 64;
    lpMeasureItemStruct->itemHeight = m_pOwnerView ? 15 : 12;
}

BOOL CGrCtControllerCmb::OnSetCursor(CWnd* /*pWnd*/, UINT /*nHitTest*/, UINT /*message*/)
{
    // The view's lane cursors stop at the chooser. The arrow comes from the cache each time: the
    // cache ends with the application, the chooser may outlive it.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

int CGrCtControllerCmb::ItemHeightForRuler(int nRulerHeight)
{
    return nRulerHeight < 17 ? 15 : nRulerHeight < 20 ? 17 : 20;
}

void CGrCtControllerCmb::Reposition(int nWidth, int nRulerHeight)
{
    const int h = ItemHeightForRuler(nRulerHeight);
    SetItemHeight(-1, UINT(h));
    // With a ruler of 25 the height is 20 and the top is 5, so the bottom edges meet.
    MoveWindow(0, nRulerHeight - h, nWidth, h);
}

BEGIN_MESSAGE_MAP(CGrCtControllerCmb, CComboBox)
ON_WM_CREATE()
END_MESSAGE_MAP()

} // namespace qm
