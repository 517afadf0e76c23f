/*
 * Draws a list box whose rows are split at tabs into columns and whose items carry a record with
 * colour, enabled state and a user pointer. The message handlers keep rows and records in step:
 * insertion stores a record's address as the item data, deletion and reset drop it. DrawItem finds
 * the record, and the colours follow from it, the column, the style flags and the selection.
 * Scrolling, keys and clicks go to the base class first and are then posted to the parent. The
 * checkable list at the end builds on the same insertion handler.
 */
#include "framework/controls/scrolllistbox.h"

#include "framework/controls/scrollbar.h"
#include "framework/core/globals.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "framework/winapi/keycodes.h"
#include "framework/winapi/sysinfo.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/wndmessagemap.h"
#include "resources/theme.h"

#include <QFontMetrics>
#include <QListWidget>

#include <algorithm>
#include <stdexcept>

namespace qm {

namespace {

constexpr char kScrollListEllipsis[] = "...";
// DT_VCENTER | DT_SINGLELINE | DT_EXTERNALLEADING.
constexpr UINT kScrollListTextFormat = 0x224;
constexpr int kScrollListTextInset = 5;
constexpr int kScrollListMarkerInset = 2;
constexpr char kScrollListTab = '\t';

COLORREF ScrollListThemeColor(ThemeColorRole role)
{
    // A role without a colour yields 0, which is black, so no exception escapes into a paint call.
    try {
        return GetThemeColorRef(role);
    } catch (const std::out_of_range&) {
        return 0;
    }
}

} // namespace

UINT ScrollListKeyCode(UINT nChar)
{
    switch (nChar) {
    case VK_PRIOR:
        return SB_PAGEUP;
    case VK_NEXT:
        return SB_PAGEDOWN;
    case VK_END:
        return SB_BOTTOM;
    case VK_HOME:
        return SB_TOP;
    case VK_DOWN:
        return SB_LINEDOWN;
    // VK_UP ends here, and so does every key not listed above.
    default:
        return SB_LINEUP;
    }
}

BEGIN_MESSAGE_MAP(CScrollListBox, CListBox)
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
ON_WM_CREATE()
ON_MESSAGE(LB_SETTABSTOPS, OnSetTabStops)
ON_MESSAGE(LB_ADDSTRING, OnAddString)
ON_MESSAGE(LB_INSERTSTRING, OnItemInserted)
ON_MESSAGE(LB_DELETESTRING, OnItemDeleted)
ON_MESSAGE(LB_RESETCONTENT, OnContentReset)
ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelChange)
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CScrollListBox::CScrollListBox()
{
    m_columns.front().color = ScrollListThemeColor(TextColor);
}

CScrollListBox::~CScrollListBox()
{
    // The connected lambda captures this, so it is cut before the window and the records go.
    QObject::disconnect(m_selectionConnection);
    DestroyOnDelete();
    FreeAllRecords();
}

BOOL CScrollListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Both styles are added whatever the caller passes: owner drawing calls for DrawItem and
    // MeasureItem, and stored strings give DrawItemColumns a text to split.
    return CListBox::Create(dwStyle | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, rect, pParentWnd, nID);
}

void CScrollListBox::InitOnce()
{
    CListBox::InitOnce();
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    // Keys reach the list widget itself, but mouse presses go to its viewport, so the two are
    // hooked on different widgets.
    HookWidgetEvents({ QEvent::KeyPress });
    HookWidgetEvents({ QEvent::MouseButtonPress }, pList->viewport());
    // Cutting the former connection keeps a repeated call from reporting each selection change
    // twice.
    QObject::disconnect(m_selectionConnection);
    m_selectionConnection = QObject::connect(pList, &QListWidget::itemSelectionChanged, pList,
        GuardedSlot("OnSelChange", [this] { OnSelChange(); }));
}

void CScrollListBox::Repaint()
{
    if (QListWidget* pList = GetListWidget())
        pList->viewport()->update();
}

void CScrollListBox::SetStyleFlags(UINT nFlags)
{
    m_nStyleFlags = nFlags & 0xFFFF;
    // The request is read from nFlags itself, since the stored copy keeps only the low 16 bits.
    if (nFlags & SLB_NO_REPAINT)
        return;
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    // The current row is enough for flags that concern the selection; the flags tested below also
    // alter unselected rows, so they repaint the whole list.
    if (QListWidgetItem* pCurrent = pList->currentItem())
        pList->viewport()->update(pList->visualItemRect(pCurrent));
    if (m_nStyleFlags & (SLB_ITEM_COLORS_WIN | SLB_TEXT_IF_ITEM_OR_COLUMN_ENABLED | SLB_ELIDE_TEXT))
        Repaint();
}

void CScrollListBox::SetBackgroundColorIndex(int nIndex)
{
    m_nBackgroundColorIndex = nIndex;
    Repaint();
}

int CScrollListBox::SetColumnGap(int nPixels)
{
    // A negative gap is refused with -1 and the old one stays in force.
    if (nPixels < 0)
        return -1;
    const int nOld = m_nColumnGap;
    m_nColumnGap = nPixels;
    Repaint();
    return nOld;
}

// The item accessors rest on this lookup. Null covers a missing list, a row out of range and item
// data that is not one of m_records; the pointer is only compared, so foreign data is never
// dereferenced. A record stays valid until its row is deleted or the list is reset. The search
// walks all records, so its cost grows with the list.
ScrollListItemRecord* CScrollListBox::GetItemRecord(int nIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return nullptr;
    auto* pRecord = reinterpret_cast<ScrollListItemRecord*>(GetItemData(nIndex));
    // Only records this list made count: the item data may have been set to anything.
    const auto it = std::find_if(m_records.begin(), m_records.end(),
        [pRecord](const std::unique_ptr<ScrollListItemRecord>& p) { return p.get() == pRecord; });
    return it != m_records.end() ? pRecord : nullptr;
}

int CScrollListBox::SetItemEnabled(int nIndex, int nEnabled)
{
    ScrollListItemRecord* pRecord = GetItemRecord(nIndex);
    if (!pRecord)
        return -1;
    pRecord->nEnabled = nEnabled;
    // A record was found, so the list exists and needs no second check.
    QListWidget* pList = GetListWidget();
    pList->viewport()->update(pList->visualItemRect(pList->item(nIndex)));
    return nIndex;
}

int CScrollListBox::GetItemEnabled(int nIndex) const
{
    const ScrollListItemRecord* pRecord = GetItemRecord(nIndex);
    return pRecord ? pRecord->nEnabled : -1;
}

int CScrollListBox::SetItemColor(int nIndex, COLORREF color)
{
    ScrollListItemRecord* pRecord = GetItemRecord(nIndex);
    if (!pRecord)
        return -1;
    pRecord->color = color;
    Repaint();
    return nIndex;
}

int CScrollListBox::SetColumnEnabled(int nColumn, int nEnabled)
{
    // Success answers 0 here, while SetItemEnabled and SetItemColor answer the row; -1 means
    // failure in all of them.
    if (nColumn < 0 || nColumn >= int(m_columns.size()))
        return -1;
    m_columns[std::size_t(nColumn)].nEnabled = nEnabled;
    Repaint();
    return 0;
}

int CScrollListBox::SetColumnColor(int nColumn, COLORREF color)
{
    if (nColumn < 0 || nColumn >= int(m_columns.size()))
        return -1;
    m_columns[std::size_t(nColumn)].color = color;
    Repaint();
    return 0;
}

int CScrollListBox::SetItemUserData(int nIndex, void* pData)
{
    ScrollListItemRecord* pRecord = GetItemRecord(nIndex);
    if (!pRecord)
        return -1;
    pRecord->pUserData = pData;
    return 0;
}

void* CScrollListBox::GetItemUserData(int nIndex) const
{
    const ScrollListItemRecord* pRecord = GetItemRecord(nIndex);
    // Failure is the pointer value -1, not null, because null may well be the stored user data.
    return pRecord ? pRecord->pUserData : reinterpret_cast<void*>(INT_PTR(-1));
}

int CScrollListBox::SetItemText(int nIndex, LPCTSTR lpszText)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return -1;
    {
        // Blocked signals keep listeners from taking the new text, or the restored current row,
        // for a change by the user.
        CSignalBlocker blocker(pList);
        const int nCurrent = pList->currentRow();
        pList->item(nIndex)->setText(QString::fromUtf8(lpszText ? lpszText : ""));
        if (pList->currentRow() != nCurrent)
            pList->setCurrentRow(nCurrent);
    }
    Repaint();
    return nIndex;
}

CRect CScrollListBox::GetColumnRect(const CRect& rcItem, int nColumn) const
{
    // With n edges there are n + 1 columns: the first begins at the row's left, the last ends at
    // its right. Edges 50 and 120 in a row from 0 to 200 give 0 to 50, 50 to 120 and 120 to 200.
    // The edges are used as x positions as they are, without adding the row's left.
    const int nLast = int(m_columnEdges.size());
    if (nColumn < 0 || nColumn > nLast)
        return CRect();
    const int nLeft = nColumn == 0 ? rcItem.left : m_columnEdges[std::size_t(nColumn - 1)];
    const int nRight = nColumn == nLast ? rcItem.right : m_columnEdges[std::size_t(nColumn)];
    return CRect(nLeft, rcItem.top, nRight, rcItem.bottom);
}

bool CScrollListBox::IsDrawnSelected(int nIndex, UINT nItemState) const
{
    // A disabled list shows no selection, whatever state the row reports.
    if (!IsWindowEnabled() || (nItemState & ODS_SELECTED) == 0)
        return false;
    const ScrollListItemRecord* pRecord = GetItemRecord(nIndex);
    return !(pRecord && pRecord->nEnabled == 0 && (m_nStyleFlags & SLB_DISABLED_ITEMS_NOT_SELECTED));
}

COLORREF CScrollListBox::GetItemBackground(bool bSelected) const
{
    return ScrollListThemeColor(bSelected ? HighlightColor : BaseColor);
}

COLORREF CScrollListBox::GetColumnTextColor(int nIndex, int nColumn, bool bSelected) const
{
    if (!IsWindowEnabled())
        return ScrollListThemeColor(DisabledTextColor);
    const ScrollListItemRecord* pRecord = GetItemRecord(nIndex);
    // A column outside the list falls back to a default one instead of failing.
    const ScrollListColumn column = nColumn >= 0 && nColumn < int(m_columns.size())
        ? m_columns[std::size_t(nColumn)]
        : ScrollListColumn {};
    const COLORREF itemColor = pRecord ? pRecord->color : column.color;
    const int nItemEnabled = pRecord ? pRecord->nEnabled : 1;
    const bool bItemColorsWin = (m_nStyleFlags & SLB_ITEM_COLORS_WIN) != 0;

    COLORREF color = bItemColorsWin ? itemColor : column.color;
    if (bSelected && (m_nStyleFlags & SLB_SELECTED_KEEP_TEXT_COLOR) == 0)
        color = ScrollListThemeColor(HighlightedTextColor);
    // An item colour of its own beats even the highlight: with SLB_ITEM_COLORS_WIN, a red item
    // over a black column stays red when selected. An item coloured like its column takes the
    // highlighted text colour, unless SLB_SELECTED_KEEP_TEXT_COLOR is set.
    if (bItemColorsWin && itemColor != column.color)
        color = itemColor;
    // With the flag, one enabled side is enough; without it, both are needed. A disabled item in
    // an enabled column is thus drawn normally in the first case and in the disabled colour in the
    // second.
    const bool bShown = (m_nStyleFlags & SLB_TEXT_IF_ITEM_OR_COLUMN_ENABLED)
        ? (nItemEnabled != 0 || column.nEnabled != 0)
        : (nItemEnabled != 0 && column.nEnabled != 0);
    return bShown ? color : ScrollListThemeColor(DisabledTextColor);
}

QString CScrollListBox::ElideColumnText(
    const QString& text, int nWidth, const std::function<int(const QString&)>& textWidth) const
{
    // Cuts the text to the longest prefix that fits together with the ellipsis. If each character
    // is 10 wide, a width of 65 and a gap of 5 leave 60: the 80 of ABCDEFGH do not fit, ABC...
    // takes exactly 60 and ABCD... 70, so the answer is ABC... When not even one character fits,
    // the bare ellipsis comes back, though it may be wider than the room.
    const int nRoom = nWidth - m_nColumnGap;
    if (nRoom <= 0)
        return QString();
    if (!textWidth || textWidth(text) <= nRoom)
        return text;
    const QString ellipsis = QString::fromLatin1(kScrollListEllipsis);
    // Going by code points keeps a character made of two UTF-16 units from being cut in half.
    const QVector<uint> codePoints = text.toUcs4();
    QString prefix;
    QString previous;
    for (uint codePoint : codePoints) {
        previous = prefix;
        prefix += QString::fromUcs4(&codePoint, 1);
        if (textWidth(prefix + ellipsis) > nRoom)
            return previous + ellipsis;
    }
    return prefix + ellipsis;
}

QString CScrollListBox::ElideColumnText(const QString& text, int nWidth, const QFontMetrics& metrics) const
{
    return ElideColumnText(
        text, nWidth, [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
}

// --- Drawing -------------------------------------------------------------------------------------------

CRgn CScrollListBox::ClipOutsideExcludedRect(CDC* pDC) const
{
    // Clip regions are in device coordinates, so the rectangle is first moved by the viewport
    // origin, as DrawColumnText does with its own.
    CRect excluded = m_rectExcluded;
    const CPoint origin = pDC->GetViewportOrg();
    excluded.OffsetRect(origin.x, origin.y);
    CRect box;
    pDC->GetClipBox(&box);
    // The bands lie left, right, below and above. For a box of 0, 0, 100, 50 and an excluded 20,
    // 10, 60, 30 they cover x 0 to 20, x 60 to 100, y 30 to 50 and y 0 to 10. They overlap at the
    // corners, which a union does not mind.
    const CRect bands[] = {
        CRect(box.left, box.top, std::min(box.right, excluded.left), box.bottom),
        CRect(std::max(box.left, excluded.right), box.top, box.right, box.bottom),
        CRect(box.left, std::max(box.top, excluded.bottom), box.right, box.bottom),
        CRect(box.left, box.top, box.right, std::min(box.bottom, excluded.top)),
    };
    CRgn clip;
    bool bAny = false;
    for (const CRect& band : bands) {
        if (band.IsRectEmpty())
            continue;
        CRgn part;
        part.CreateRectRgn(band.left, band.top, band.right, band.bottom);
        if (bAny) {
            CRgn combined;
            combined.CombineRgn(&clip, &part, RGN_OR);
            clip = combined;
        } else {
            clip = part;
            bAny = true;
        }
    }
    // Nothing left outside the rectangle clips everything away.
    if (!bAny)
        clip.CreateRectRgn(0, 0, 0, 0);
    clip.SetNullRegion(false);
    // The region is selected here and also returned, because DrawColumnText narrows it for each
    // text and needs it to restore the clip.
    pDC->SelectClipRgn(&clip);
    return clip;
}

void CScrollListBox::DrawColumnText(
    CDC* pDC, const CString& text, const CRect& rcText, const CRgn* pClip) const
{
    CRect rc = rcText;
    if (!pClip) {
        pDC->DrawText(text, &rc, kScrollListTextFormat);
        return;
    }
    CRect rcDevice = rcText;
    const CPoint origin = pDC->GetViewportOrg();
    rcDevice.OffsetRect(origin.x, origin.y);
    // The text is limited to the part of its column that lies outside the excluded rectangle. The
    // region does the clipping, so DT_NOCLIP can switch off that of DrawText. The full clip
    // returns afterwards, or the next column's fill would be cut to this one.
    CRgn textClip(*pClip);
    textClip.IntersectRect(rcDevice);
    pDC->SelectClipRgn(&textClip);
    pDC->DrawText(text, &rc, kScrollListTextFormat | DT_NOCLIP);
    CRgn restored(*pClip);
    pDC->SelectClipRgn(&restored);
}

void CScrollListBox::DrawItemColumns(
    CDC* pDC, const CRect& rcItem, int nIndex, bool bSelected, const CRgn* pClip)
{
    const COLORREF background = GetItemBackground(bSelected);
    pDC->SetBkColor(background);
    CString text;
    GetText(nIndex, text);

    // Without tab stops the row is one piece: the text is not split, and marker, inset, ellipsis
    // and gap do not apply.
    if (m_columnEdges.empty()) {
        pDC->FillSolidRect(&rcItem, background);
        pDC->SetTextColor(GetColumnTextColor(nIndex, 0, bSelected));
        DrawColumnText(pDC, text, rcItem, pClip);
        return;
    }

    const int nColumns = GetColumnCount();
    for (int j = 0; j < nColumns; ++j) {
        CRect rcColumn = GetColumnRect(rcItem, j);
        // Kept before the indent moves the left edge, since the gap strip below is measured from
        // the real column edge. The fill also comes before the indent, so the indented part gets
        // its background.
        const int nColumnLeft = rcColumn.left;
        pDC->FillSolidRect(&rcColumn, background);
        pDC->SetTextColor(GetColumnTextColor(nIndex, j, bSelected));
        if (j == 0)
            rcColumn.left += GetFirstColumnIndent();
        if (j == m_nMarkerColumn) {
            CRect rcMarker = rcColumn;
            rcMarker.DeflateRect(kScrollListMarkerInset, kScrollListMarkerInset);
            // Makes the area square for a round marker. 36 by 12 shrinks to the leftmost 12 by 12;
            // 12 by 20 keeps its width and moves down by (20 - 12) / 2 = 4 to stay centred.
            if (rcMarker.Width() > rcMarker.Height()) {
                rcMarker.right = rcMarker.left + rcMarker.Height();
            } else if (rcMarker.Height() > rcMarker.Width()) {
                const int nTop = rcMarker.top + (rcMarker.Height() - rcMarker.Width()) / 2;
                rcMarker = CRect(rcMarker.left, nTop, rcMarker.right, nTop + rcMarker.Width());
            }
            if (!rcMarker.IsRectEmpty()) {
                const COLORREF marker = ScrollListThemeColor(TextColor);
                CPen pen(PS_SOLID, 1, marker);
                CBrush brush(marker);
                CPen* pOldPen = pDC->SelectObject(&pen);
                CBrush* pOldBrush = pDC->SelectObject(&brush);
                pDC->Ellipse(&rcMarker);
                // The old pen and brush go back before the local ones are destroyed, as a GDI
                // object must not be destroyed while selected.
                pDC->SelectObject(pOldPen);
                pDC->SelectObject(pOldBrush);
            }
            continue;
        }
        CString columnText;
        // A row with fewer tabs than columns gives an empty text for the columns left over.
        AfxExtractSubString(columnText, text, j, kScrollListTab);
        if (m_nStyleFlags & SLB_ELIDE_TEXT) {
            const QString elided = ElideColumnText(columnText.ToQString(), rcColumn.Width(),
                [pDC](const QString& s) { return int(pDC->GetTextExtent(CString(s)).cx); });
            columnText = CString(elided);
        }
        CRect rcText = rcColumn;
        rcText.left += kScrollListTextInset;
        DrawColumnText(pDC, columnText, rcText, pClip);
        if (m_nColumnGap > 0) {
            // Clears the strip before this column after the previous column's text is drawn, so
            // nothing stays in the gap. A column at 50 with a gap of 4 clears 46 to 50; at 0 the
            // strip is empty and is skipped.
            const CRect rcGap(
                std::max(0, nColumnLeft - m_nColumnGap), rcItem.top, nColumnLeft, rcItem.bottom);
            if (!rcGap.IsRectEmpty())
                pDC->FillSolidRect(&rcGap, background);
        }
    }
}

void CScrollListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct || !lpDrawItemStruct->hDC)
        return;
    // The list's delegate hands over a context for the painter; a bare painter gets one lent for
    // the call.
    // The lent context gives the painter back unended, however the drawing ends.
    const auto detachLent = [](CDC* pLentDC) {
        pLentDC->Detach();
        delete pLentDC;
    };
    std::unique_ptr<CDC, decltype(detachLent)> pLent(nullptr, detachLent);
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    if (!pDC) {
        pLent.reset(new CDC(this, lpDrawItemStruct->hDC));
        pDC = pLent.get();
    }
    std::unique_ptr<CRgn> pClip;
    if (!m_rectExcluded.IsRectEmpty())
        pClip = std::make_unique<CRgn>(ClipOutsideExcludedRect(pDC));

    const int nIndex = int(lpDrawItemStruct->itemID);
    // A pure change of focus draws nothing, nor does a row without a record from this list.
    if ((lpDrawItemStruct->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0 && GetItemRecord(nIndex)) {
        const COLORREF oldText = pDC->GetTextColor();
        const COLORREF oldBk = pDC->GetBkColor();
        const int nOldMode = pDC->SetBkMode(OPAQUE);
        const bool bSelected = IsDrawnSelected(nIndex, lpDrawItemStruct->itemState);
        DrawItemColumns(pDC, CRect(lpDrawItemStruct->rcItem), nIndex, bSelected, pClip.get());
        // The context belongs to the caller, so its colours and background mode are put back for
        // whatever it draws next.
        pDC->SetTextColor(oldText);
        pDC->SetBkColor(oldBk);
        pDC->SetBkMode(nOldMode);
    }
}

void CScrollListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct)
        return;
    int nHeight = 0;
    if (CDC* pDC = GetDC()) {
        // Without a font of its own the list is measured in the font the context already has. A
        // replaced font is selected back before the context is released.
        CFont* pOldFont = GetFont() ? pDC->SelectObject(GetFont()) : nullptr;
        nHeight = int(pDC->GetTextExtent("Xy", 2).cy);
        if (pOldFont)
            pDC->SelectObject(pOldFont);
        ReleaseDC(pDC);
    }
    // A font without stored height measures by the list's own font: rows never collapse.
    if (nHeight <= 0) {
        if (QListWidget* pList = GetListWidget())
            nHeight = QFontMetrics(pList->font()).height();
    }
    lpMeasureItemStruct->itemHeight = UINT(std::max(nHeight, 1));
    lpMeasureItemStruct->itemWidth = UINT(-1);
}

BOOL CScrollListBox::OnEraseBkgnd(CDC* pDC)
{
    if (!pDC)
        return 1;
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSysColor(m_nBackgroundColorIndex));
    // The non-zero answer says that the background is done and needs no further erasing.
    return 1;
}

LRESULT CScrollListBox::OnSetTabStops(WPARAM wParam, LPARAM lParam)
{
    // The count comes in wParam and the address of the positions in lParam. A count of 0 is valid
    // and leads back to a single column.
    const int nCount = int(wParam);
    const auto* pPositions = reinterpret_cast<const int*>(lParam);
    if (nCount < 0 || (nCount > 0 && !pPositions))
        return 0;
    // Dialog units are pixels here, so the positions are taken as they are.
    m_columnEdges.assign(pPositions, pPositions + nCount);
    // Two edges make three columns. All of them start afresh with the theme's text colour and
    // enabled, so SetColumnColor and SetColumnEnabled have to come after the tab stops.
    m_columns.assign(std::size_t(nCount) + 1, ScrollListColumn { ScrollListThemeColor(TextColor), 1 });
    Repaint();
    return 1;
}

LRESULT CScrollListBox::OnAddString(WPARAM, LPARAM lParam)
{
    // InsertString attaches the record through OnItemInserted.
    const int nIndex = AddString(reinterpret_cast<LPCTSTR>(lParam));
    // A row that was added but has no record also answers -1.
    return nIndex >= 0 && GetItemRecord(nIndex) ? nIndex : -1;
}

LRESULT CScrollListBox::OnItemInserted(WPARAM wParam, LPARAM)
{
    const int nIndex = int(wParam);
    if (nIndex < 0)
        return nIndex;
    auto pRecord = std::make_unique<ScrollListItemRecord>();
    pRecord->color = ScrollListThemeColor(TextColor);
    // The address is stored before m_records takes ownership; moving the unique_ptr does not
    // change it. If the list refuses it, the local pointer frees the record on return.
    if (SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pRecord.get())) == LB_ERR)
        return -1;
    m_records.push_back(std::move(pRecord));
    return nIndex;
}

LRESULT CScrollListBox::OnItemDeleted(WPARAM wParam, LPARAM)
{
    const int nIndex = int(wParam);
    // The record is found through the row, so this has to run while the row still stands at that
    // index.
    ScrollListItemRecord* pRecord = GetItemRecord(nIndex);
    if (!pRecord)
        return -1;
    // The row lets go of the address before the record is freed. The search below is sure to
    // succeed, since GetItemRecord has just found the same pointer in m_records.
    SetItemData(nIndex, 0);
    m_records.erase(std::find_if(m_records.begin(), m_records.end(),
        [pRecord](const std::unique_ptr<ScrollListItemRecord>& p) { return p.get() == pRecord; }));
    return 0;
}

LRESULT CScrollListBox::OnContentReset(WPARAM, LPARAM)
{
    FreeAllRecords();
    return 0;
}

void CScrollListBox::FreeAllRecords()
{
    if (QListWidget* pList = GetListWidget()) {
        CSignalBlocker blocker(pList);
        for (int i = 0; i < pList->count(); ++i) {
            // Only data pointing to records of this list is cleared; other data stays. The records
            // are dropped after the loop, because GetItemRecord looks them up in m_records.
            if (GetItemRecord(i))
                pList->item(i)->setData(Qt::UserRole, QVariant());
        }
    }
    m_records.clear();
}

CScrollBar* CScrollListBox::GetScrollBarCtrl(int nBar) const
{
    CWnd* pParent = GetParent();
    // The bar is no part of the list but a control of the parent with a fixed id. A control of
    // another class under that id gives null through the cast.
    if (nBar != SB_VERT || !pParent)
        return nullptr;
    return dynamic_cast<CScrollBar*>(pParent->GetDlgItem(int(IDC_SCROLL_LIST_BAR)));
}

int CScrollListBox::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CListBox::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

void CScrollListBox::OnDestroy()
{
    // Emptying the list before the base handles the destruction leaves no row holding a record's
    // address.
    ResetContent();
    CListBox::OnDestroy();
}

void CScrollListBox::PostToParent(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Posting instead of sending means that the parent handles the message after the current
    // event, when the list already shows its new state.
    if (CWnd* pParent = GetParent())
        pParent->PostMessage(message, wParam, lParam);
}

void CScrollListBox::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CListBox::OnVScroll(nSBCode, nPos, pScrollBar);
    // The position goes into the high word and the code into the low one: position 5 with
    // SB_THUMBPOSITION, which is 4, gives 0x50004. Only the low 16 bits of a position survive. The
    // last parameter names the list widget, not a scroll bar.
    PostToParent(WM_VSCROLL, (WPARAM(nPos & 0xFFFF) << 16) | (nSBCode & 0xFFFF),
        reinterpret_cast<LPARAM>(m_hWnd.data()));
}

void CScrollListBox::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CListBox::OnKeyDown(nChar, nRepCnt, nFlags);
    // The base has moved the selection by now. The high word stays 0, so the message carries no
    // position.
    PostToParent(WM_VSCROLL, ScrollListKeyCode(nChar), reinterpret_cast<LPARAM>(m_hWnd.data()));
}

void CScrollListBox::OnSelChange()
{
    // The code is the same whichever way the selection moved, so the parent learns that it changed
    // but not the direction.
    PostToParent(WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(m_hWnd.data()));
}

void CScrollListBox::OnLButtonDown(UINT nFlags, CPoint point)
{
    CListBox::OnLButtonDown(nFlags, point);
    CWnd* pParent = GetParent();
    QListWidget* pList = GetListWidget();
    if (!pParent || !pParent->GetSafeHwnd() || !pList)
        return;
    // The point is in the viewport's coordinates.
    const QPoint inParent = pList->viewport()->mapTo(pParent->GetSafeHwnd(), QPoint(point.x, point.y));
    // y goes into the high word and x into the low one: x 10 and y 20 give 0x14000A. The masks
    // keep a negative coordinate from spilling into the other half; the parent has to read each
    // half as a signed 16-bit number.
    PostToParent(
        WM_LBUTTONDOWN, nFlags, LPARAM((UINT(inParent.y()) & 0xFFFF) << 16 | (UINT(inParent.x()) & 0xFFFF)));
}

// --- CCheckScrollListBox ---------------------------------------------------------------------------------

CCheckScrollListBox::CCheckScrollListBox() = default;

CCheckScrollListBox::~CCheckScrollListBox() = default;

bool CCheckScrollListBox::GetCheck(int nIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return false;
    return pList->item(nIndex)->checkState() == Qt::Checked;
}

void CCheckScrollListBox::SetCheck(int nIndex, bool bChecked)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return;
    {
        // The model is blocked, not the list, because the list's itemChanged follows from the
        // model's dataChanged. The view does not hear of the change either, so the viewport is
        // updated by hand.
        CSignalBlocker blocker(pList->model());
        pList->item(nIndex)->setCheckState(bChecked ? Qt::Checked : Qt::Unchecked);
    }
    pList->viewport()->update();
}

int CCheckScrollListBox::GetCheckedCount() const
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return 0;
    int nCount = 0;
    for (int i = 0; i < pList->count(); ++i)
        nCount += pList->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return nCount;
}

void CCheckScrollListBox::SetCheckable(int nIndex, bool bCheckable)
{
    // Taking the flag away stops the user from toggling the item; its check mark stays, and
    // SetCheck still works.
    SetItemFlags(Qt::ItemIsUserCheckable, nIndex, bCheckable);
}

void CCheckScrollListBox::SetItemFlags(Qt::ItemFlags flags, int nIndex, bool bOn)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return;
    QListWidgetItem* pItem = pList->item(nIndex);
    {
        CSignalBlocker blocker(pList->model());
        // Only the given bits change, and the item's other flags are kept.
        pItem->setFlags(bOn ? (pItem->flags() | flags) : (pItem->flags() & ~flags));
    }
    pList->viewport()->update();
}

LRESULT CCheckScrollListBox::OnItemInserted(WPARAM wParam, LPARAM lParam)
{
    // The base comes first, so that the row has its record, and its result is returned whatever
    // happens here.
    const LRESULT nResult = CScrollListBox::OnItemInserted(wParam, lParam);
    QListWidget* pList = GetListWidget();
    const int nIndex = int(wParam);
    if (pList && nIndex >= 0 && nIndex < pList->count()) {
        CSignalBlocker blocker(pList->model());
        // Qt shows a check box only for an item that has a check state, so storing Unchecked is
        // what makes it appear.
        pList->item(nIndex)->setCheckState(Qt::Unchecked);
    }
    return nResult;
}

} // namespace qm
