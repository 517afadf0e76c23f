/*
 * Runs a floating tool window whose contents its owner draws: PaintWidget wraps the painter in a
 * device context and OnDraw passes it to the owner's DrawZoomWnd. One flag word holds the zoom in
 * its low byte and the one-shot skip flag above it; SetZoomMode and SetView change the state and
 * repaint at once unless that flag is set. LoadImage and GetScaledBitmap keep a single page and a
 * single scaled copy of it. Hiding the window stores its place and flags in the profile, and
 * showing it restores both.
 */
#include "framework/widgets/zoomwnd.h"

#include "framework/core/globals.h"
#include "framework/gdi/dc.h"
#include "framework/io/file.h"
#include "framework/winapi/memoryfunctions.h"
#include "framework/winapi/sysinfo.h"
#include "framework/windows/menu.h"
#include "framework/windows/profilebyid.h"
#include "framework/windows/wndmessagemap.h"
#include "imaging/imagebudget.h"

#include "ui_zoomwnd.h"

#include <QApplication>
#include <QScopeGuard>

#include <cstring>

namespace qm {

namespace {

// A mode is applied by clearing dwClearMask and then setting dwValue. The second entry turns
// 0x10104 into 0x10100 and then into 0x10102.
struct ZoomWndEntry
{
    DWORD dwClearMask;
    DWORD dwValue;
    UINT nCommandId;
};

// The position in the table is the entry number used by the methods below. The last row clears and
// sets nothing, and the menu code skips it for its zero value.
constexpr ZoomWndEntry kZoomWndEntries[4] = {
    { 0xFF, 1, CZoomWnd::kZoomNormalCommand },
    { 0xFF, 2, CZoomWnd::kZoom50Command },
    { 0xFF, 4, CZoomWnd::kZoom25Command },
    { 0, 0, 0 },
};

} // namespace

CZoomWnd::CZoomWnd(CWnd* pOwner, int nDrawArgument)
    : CDialog(UINT(IDD))
    , m_pOwner(pOwner)
    , m_nDrawArgument(nDrawArgument)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CZoomWnd>(this);
        if (auto* pUi = pWindow->GetFormUi<Ui::CZoomWnd>())
            pUi->frame->SetDrawTarget(this);
        return pWindow;
    });
}

CZoomWnd::~CZoomWnd()
{
    // Called while the object is still a CZoomWnd; from a base destructor, virtual calls would no
    // longer reach the overrides in this class.
    DestroyOnDelete();
}

void CZoomWnd::PreDetachWidget()
{
    // The widget can outlive this object until its deferred deletion, so the frame has to drop its
    // pointer to it before the base class detaches.
    if (QMQtDialog* pWindow = GetDialogWidget()) {
        if (auto* pUi = pWindow->GetFormUi<Ui::CZoomWnd>())
            pUi->frame->SetDrawTarget(nullptr);
    }
    CDialog::PreDetachWidget();
}

bool CZoomWnd::LoadImage(const char* lpszPath, int nPage)
{
    if (!lpszPath) {
        m_strImagePath.Empty();
        m_nPage = 0;
        m_page.FreeImages();
        return false;
    }
    // The test for a held page lets a load that failed before be tried again with the same path
    // and number.
    if (m_page.m_pPage && m_nPage == nPage && m_strImagePath == lpszPath)
        return false;
    m_strImagePath = lpszPath;
    m_nPage = nPage;
    m_page.FreeImages();
    CFileStatus status;
    if (m_strImagePath.IsEmpty() || !CFile::GetStatus(m_strImagePath, status))
        return false;
    if (m_page.LoadPage(m_strImagePath, nPage, 0, ImgMemoryBudgetBytes()) != 0 || !m_page.m_pPage)
        return false;
    // Makes the next GetScaledBitmap scale from the new page. After a failed load the old
    // percentage may remain, but GetScaledBitmap checks for a page first.
    m_nCachedPercent = 0;
    return true;
}

// The result points to a member: a later call with another percentage redraws the same bitmap, so
// callers must not keep it as a copy.
CBitmap* CZoomWnd::GetScaledBitmap(int nPercent)
{
    if (!m_page.m_pPage)
        return nullptr;
    if (nPercent == m_nCachedPercent)
        return &m_scaledBitmap;
    int width = 0;
    int height = 0;
    if (m_page.GetImageInfo(&width, &height) != 1 || width <= 0 || height <= 0)
        return nullptr;
    const int scaledWidth = MulDiv(width, nPercent, 100);
    const int scaledHeight = MulDiv(height, nPercent, 100);
    // A side of 1 pixel at 25 percent comes to 0. No bitmap is made then, and the cached one keeps
    // its percentage.
    if (scaledWidth <= 0 || scaledHeight <= 0)
        return nullptr;
    // The page keeps its paper in the set bits: inverted, set bits come out white.
    m_scaledBitmap.SetMonoBitsScaled(scaledWidth, scaledHeight, width, height, m_page.GetBits(), FALSE, TRUE);
    m_nCachedPercent = nPercent;
    return &m_scaledBitmap;
}

CGear* CZoomWnd::GetImage()
{
    return m_page.m_pPage ? &m_page : nullptr;
}

int CZoomWnd::GetZoomPercent() const
{
    switch (m_dwZoomFlags & 0xFF) {
    case 2:
        return 50;
    case 4:
        return 25;
    default:
        return 100;
    }
}

int CZoomWnd::GetZoomEntry(UINT nCommandId)
{
    for (int i = 0; i < 4; ++i) {
        if (kZoomWndEntries[i].nCommandId == nCommandId)
            return i;
    }
    return -1;
}

// Answers the overlapping bits rather than 0 or 1, so compare the result with zero only.
DWORD CZoomWnd::IsZoomEntrySet(int nEntry) const
{
    if (nEntry < 0 || nEntry > 3)
        return 0;
    return kZoomWndEntries[nEntry].dwValue & m_dwZoomFlags;
}

int CZoomWnd::SetZoomMode(int nEntry)
{
    if (nEntry < 0 || nEntry > 3)
        return -1;
    m_dwZoomFlags = (m_dwZoomFlags & ~kZoomWndEntries[nEntry].dwClearMask) | kZoomWndEntries[nEntry].dwValue;
    // The skip flag suppresses one immediate repaint and is cleared by doing so. The new mode is
    // already stored, and the update() below still schedules a later paint.
    if (m_dwZoomFlags & kSkipRefreshFlag) {
        m_dwZoomFlags &= ~DWORD(kSkipRefreshFlag);
    } else {
        ReturnFocus();
        m_nViewValue = 0;
        RepaintNow();
    }
    if (m_hWnd)
        m_hWnd->update();
    return nEntry;
}

bool CZoomWnd::SetView(const CPoint* pPoint, int nValue)
{
    if (m_dwZoomFlags & kSkipRefreshFlag) {
        m_dwZoomFlags &= ~DWORD(kSkipRefreshFlag);
        return false;
    }
    ReturnFocus();
    if (pPoint)
        m_viewPoint = *pPoint;
    m_nViewValue = nValue;
    RepaintNow();
    return true;
}

void CZoomWnd::SetFlagsMiddleByte(DWORD dwMask, DWORD dwValue)
{
    const DWORD mask = dwMask & 0xFF00;
    m_dwZoomFlags = (m_dwZoomFlags & ~mask) | (dwValue & mask);
}

void CZoomWnd::ReturnFocus()
{
    // Focus moves to the main window only if it lies in this window or one of its children; focus
    // held elsewhere is left alone.
    QWidget* pFocus = QApplication::focusWidget();
    if (!m_hWnd || !pFocus || (pFocus != m_hWnd && !m_hWnd->isAncestorOf(pFocus)))
        return;
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->SetFocus();
}

void CZoomWnd::RepaintNow()
{
    if (m_hWnd && m_hWnd->isVisible())
        m_hWnd->repaint();
}

BOOL CZoomWnd::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QMQtDialog* pWindow = GetDialogWidget())
        pWindow->setWindowFlag(Qt::Tool, true);
    HookWidgetEvents({ QEvent::Show, QEvent::Hide });
    return TRUE;
}

CRect CZoomWnd::DefaultRect(const CRect& available)
{
    return CRect(available.right - 256, available.top + 100, available.right, available.top + 356);
}

// The right and bottom edges are corrected before the left and top ones. The later steps win, so a
// rectangle larger than the area keeps its top left corner in view.
CRect CZoomWnd::KeepRectOnScreen(CRect rect, const CRect& available)
{
    if (rect.right > available.right)
        rect.OffsetRect(available.right - rect.right, 0);
    if (rect.bottom > available.bottom)
        rect.OffsetRect(0, available.bottom - rect.bottom);
    if (rect.left < available.left)
        rect.OffsetRect(available.left - rect.left, 0);
    if (rect.top < available.top)
        rect.OffsetRect(0, available.top - rect.top);
    return rect;
}

void CZoomWnd::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (!bShow) {
        CRect rect;
        GetWindowRect(&rect);
        WriteProfileRectById(kRectProfileId, rect);
        WriteProfileIntById(kFlagsProfileId, int(m_dwZoomFlags));
        return;
    }
    CRect available;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &available, 0);
    // The default goes in first and the profile call then works on the same rectangle. The result
    // is clamped because the work area may have shrunk since it was stored.
    CRect rect = DefaultRect(available);
    GetProfileRectById(kRectProfileId, rect);
    rect = KeepRectOnScreen(rect, available);
    // The stored flags replace the current ones, so a zoom chosen while the window was hidden does
    // not last.
    m_dwZoomFlags = DWORD(GetProfileIntById(kFlagsProfileId));
    MoveWindow(&rect, FALSE);
}

void CZoomWnd::OnClose()
{
    // The owner hides the window through its own show/hide command. Without one (the view it
    // followed has gone) nobody else can: the window hides itself.
    if (m_pOwner) {
        m_pOwner->PostMessage(WM_COMMAND, kShowHideCommand, 0);
        return;
    }
    SetShownFlag(0);
    ShowWindow(SW_HIDE);
}

void CZoomWnd::OnRButtonDown(UINT nFlags, CPoint point)
{
    CDialog::OnRButtonDown(nFlags, point);
    auto* pMenu = new CMenu();
    if (!pMenu->LoadMenu(kPopupMenuId)) {
        pMenu->deleteLater();
        return;
    }
    CPoint screen = point;
    // The click arrives in client coordinates, while the menu is placed in screen coordinates.
    ClientToScreen(&screen);
    // The owner's menu initialisation runs before the menu opens, as it would for a window menu.
    OnInitMenu(pMenu);
    pMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
    pMenu->DestroyMenu();
}

void CZoomWnd::OnInitMenu(CMenu* pMenu)
{
    CDialog::OnInitMenu(pMenu);
    if (!pMenu)
        return;
    for (int entry = 0; entry < 4; ++entry) {
        if (kZoomWndEntries[entry].dwValue == 0)
            continue;
        pMenu->CheckMenuItem(kZoomWndEntries[entry].nCommandId,
            MF_BYCOMMAND | (IsZoomEntrySet(entry) ? MF_CHECKED : MF_UNCHECKED));
    }
}

void CZoomWnd::OnDraw(CDC* pDC)
{
    // With no owner, or one that does not implement IZoomWndOwner, the cast gives null and nothing
    // is drawn.
    if (auto* pOwner = dynamic_cast<IZoomWndOwner*>(m_pOwner))
        pOwner->DrawZoomWnd(pDC, m_nDrawArgument, m_pPaintEvent);
}

void CZoomWnd::PaintWidget(QWidget*, QPainter& painter, QPaintEvent* pEvent)
{
    // The painter is lent: the context gives it back before it goes.
    CLentPainterDC dc(this, &painter, pEvent);
    m_pPaintEvent = pEvent;
    // The event is valid only during this call. The guard clears the pointer however OnDraw ends,
    // and runs before the context declared above it is destroyed.
    const auto forgetEvent = qScopeGuard([this] { m_pPaintEvent = nullptr; });
    OnDraw(&dc);
}

} // namespace qm
