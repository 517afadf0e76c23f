/*
 * Keeps a strip of colour bands in step with a list box beside it. The two controls find each
 * other through their common parent by control ID, so both must be children of the same window
 * under the IDs from the header. The list asks the strip to repaint when it scrolls; the strip
 * then works out its bands afresh from the list's top index, item rectangles and item data, and
 * stores none of them.
 */
#include "framework/controls/voicecolorslistbox.h"

#include "framework/controls/scrollbar.h"
#include "framework/gdi/dc.h"
#include "framework/windows/wndmessagemap.h"

#include <QListWidget>

namespace qm {

namespace {

constexpr int kVoiceColorsInsetX = 4;
constexpr int kVoiceColorsInsetTop = 2;

} // namespace

BEGIN_MESSAGE_MAP(CVoiceColorsListBox, CListBox)
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CVoiceColorsListBox::CVoiceColorsListBox() = default;

CVoiceColorsListBox::~CVoiceColorsListBox() = default;

void CVoiceColorsListBox::InitOnce()
{
    CListBox::InitOnce();
    // Qt delivers clicks inside a list to its viewport, a child widget, so the hook has to go
    // there and not on the list widget.
    if (QListWidget* pList = GetListWidget())
        HookWidgetEvents({ QEvent::MouseButtonPress }, pList->viewport());
}

void CVoiceColorsListBox::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (nSBCode != SB_ENDSCROLL) {
        if (CWnd* pParent = GetParent()) {
            if (CWnd* pStrip = pParent->GetDlgItem(int(IDC_VOICE_COLORS_STRIP)))
                pStrip->Invalidate();
        }
    }
    CListBox::OnVScroll(nSBCode, nPos, pScrollBar);
}

void CVoiceColorsListBox::OnLButtonDown(UINT nFlags, CPoint point)
{
    CListBox::OnLButtonDown(nFlags, point);
    CWnd* pParent = GetParent();
    QListWidget* pList = GetListWidget();
    if (!pParent || !pParent->GetSafeHwnd() || !pList)
        return;
    // Qt's mapTo requires the parent's widget to be an ancestor of the viewport.
    const QPoint inParent = pList->viewport()->mapTo(pParent->GetSafeHwnd(), QPoint(point.x, point.y));
    // Packs x into the low and y into the high 16 bits, so (10, 20) becomes 0x0014000A. The masks
    // stop a negative x from spilling into y.
    pParent->PostMessage(
        WM_LBUTTONDOWN, nFlags, LPARAM((UINT(inParent.y()) & 0xFFFF) << 16 | (UINT(inParent.x()) & 0xFFFF)));
}

BEGIN_MESSAGE_MAP(CVoiceColorsStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CVoiceColorsStatic::CVoiceColorsStatic() = default;

CVoiceColorsStatic::~CVoiceColorsStatic() = default;

std::vector<std::pair<CRect, COLORREF>> CVoiceColorsStatic::GetColorBands() const
{
    std::vector<std::pair<CRect, COLORREF>> bands;
    CWnd* pParent = GetParent();
    auto* pList
        = pParent ? dynamic_cast<CListBox*>(pParent->GetDlgItem(int(IDC_VOICE_COLORS_LIST))) : nullptr;
    if (!pList)
        return bands;
    CRect client;
    GetClientRect(&client);
    const int nTop = pList->GetTopIndex();
    // A negative top index yields no bands.
    for (int i = qMax(nTop, 0); nTop >= 0 && i < pList->GetCount(); ++i) {
        CRect item;
        if (pList->GetItemRect(i, &item) == LB_ERR || item.bottom > client.bottom)
            break;
        // Item rectangles are used unconverted, so the strip's top edge must line up with the
        // list's. An item from 0 to 16 beside a strip 30 wide gives the band (4, 2, 26, 16).
        bands.emplace_back(CRect(kVoiceColorsInsetX, item.top + kVoiceColorsInsetTop,
                               client.right - kVoiceColorsInsetX, item.bottom),
            COLORREF(pList->GetItemData(i)));
    }
    return bands;
}

void CVoiceColorsStatic::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    for (const auto& band : GetColorBands())
        pDC->FillSolidRect(&band.first, band.second);
}

} // namespace qm
