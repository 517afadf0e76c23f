/*
 * Connects a view to its document and frame, routes commands, and turns painting and printing into
 * calls of OnDraw. OnCreate adds the view to the document named in the creation context, and the
 * destructor takes it out again. Screen painting runs OnPrepareDC and then OnDraw with no print
 * info. OnFilePrint works on a CPrintInfo that OnPreparePrinting has filled in, and for each page
 * calls OnPrepareDC, which can end the job, and then OnPrint.
 */
#include "framework/docview/view.h"

#include "framework/controls/scrollbar.h"
#include "framework/core/globals.h"
#include "framework/docview/document.h"
#include "framework/docview/framewnd.h"
#include "framework/gdi/dc.h"
#include "framework/widgets/splitterwnd.h"
#include "framework/winapi/notimplemented.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowfunctions.h"

#include <QMdiSubWindow>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

namespace qm {

IMPLEMENT_DYNAMIC(CView, CWnd)

namespace {

// As a maximum this means that the number of pages is not known: OnPrepareDC then allows page 1
// only, and OnFilePrint does not count past it.
constexpr UINT kViewMaxPage = 0xFFFF;

void ViewPostUpdateActions()
{
    // The update runs as a posted task, after the current call has returned. The task captures
    // nothing, so PostNcDestroy can post it and delete the view straight away. InstanceIfCreated
    // keeps the update from creating a manager that does not exist yet.
    PostTask([] {
        if (QMQtActionManager* manager = QMQtActionManager::InstanceIfCreated())
            manager->UpdateActions();
    });
}

} // namespace

// --- CPrintInfo ----------------------------------------------------------------------------------

CPrintInfo::CPrintInfo()
    : m_pPrinter(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
{
    // The application's printer name and page layout are copied into a printer of this job's own,
    // so changes made for one job do not reach the shared setup. An empty name leaves the default
    // printer in place.
    const CWinApp* pApp = AfxGetApp();
    if (const QPrinter* pSetup = pApp ? pApp->GetPrinterSetup() : nullptr) {
        if (!pSetup->printerName().isEmpty())
            m_pPrinter->setPrinterName(pSetup->printerName());
        m_pPrinter->setPageLayout(pSetup->pageLayout());
    }
}

CPrintInfo::~CPrintInfo()
{
    // The dialog refers to the printer: it goes first.
    m_pPD.reset();
}

// The dialog is made on first request, so printing to a file does not create one. CPrintInfo owns
// it, and the pointer is valid only as long as the CPrintInfo.
QPrintDialog* CPrintInfo::GetPrintDialog()
{
    if (!m_pPD)
        m_pPD = std::make_unique<QPrintDialog>(m_pPrinter.get());
    return m_pPD.get();
}

// --- CView -----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_WM_CREATE()
ON_WM_DESTROY()
ON_COMMAND_EX(ID_WINDOW_SPLIT, OnSplitCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_SPLIT, OnUpdateSplitCmd)
ON_COMMAND_EX(ID_NEXT_PANE, OnNextPaneCmd)
ON_UPDATE_COMMAND_UI(ID_NEXT_PANE, OnUpdateNextPaneMenu)
ON_COMMAND_EX(ID_PREV_PANE, OnNextPaneCmd)
ON_UPDATE_COMMAND_UI(ID_PREV_PANE, OnUpdateNextPaneMenu)
ON_WM_MESSAGE(WM_INITIALUPDATE, 16, OnInitialUpdate)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView()
{
    DestroyOnDelete();
    // The document keeps a pointer to each of its views and must drop this one before the object
    // is gone. A view that never joined a document has none to leave.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    int depth = 0;
    // The search starts at the parent and gives up after 64 steps, so a parent chain that loops
    // ends in null and not in an endless loop.
    for (CWnd* pParent = GetParent(); pParent && depth < 64; pParent = pParent->GetParent(), ++depth) {
        if (CFrameWnd* pFrame = pParent->AsFrameWnd())
            return pFrame;
    }
    return nullptr;
}

BOOL CView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
    CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    // The warning names this source and line and the view's native widget interface in Qt terms.
    QM_NOT_IMPLEMENTED_WARN_TAGS("view widget API");
    m_hWnd = nullptr;
    m_pChildWidget = nullptr;
    m_pContainerWidget = pParentWnd ? FindMdiSubWindow(pParentWnd->GetSafeHwnd()) : nullptr;
    // The parent knows the view by its id before OnCreate runs. GetScrollBarCtrl later asks a
    // splitter for this id to find out which pane the view is in.
    if (pParentWnd)
        pParentWnd->RegisterChild(nID, this);
    SetParentWnd(pParentWnd);

    CREATESTRUCT cs;
    // This is how the document reaches OnCreate, which casts the pointer back without a check: it
    // must be a CCreateContext or null.
    cs.lpCreateParams = pContext;
    cs.hMenu = nID;
    cs.hwndParent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = LONG(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    OnCreate(&cs);
    return TRUE;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    // A class name chosen by the caller is kept; only a null one is filled in.
    if (!cs.lpszClass)
        cs.lpszClass = "AfxFrameOrView70s";
    if (cs.style & LONG(WS_BORDER)) {
        cs.style &= ~LONG(WS_BORDER);
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
    }
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The base class goes first, so a view whose creation fails with -1 is never added to the
    // document.
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    auto* pContext = lpCreateStruct ? static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams) : nullptr;
    if (pContext && pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame has to let go of its active view while the parent chain can still be followed, or
    // it would keep a pointer to a destroyed view.
    if (CFrameWnd* pFrame = GetParentFrame()) {
        if (pFrame->GetActiveView() == this)
            pFrame->SetActiveView(nullptr, TRUE);
    }
    CWnd::OnDestroy();
}

void CView::PostNcDestroy()
{
    ViewPostUpdateActions();
    // The view deletes itself here, so one that is destroyed through its window must come from
    // new, and nothing may touch it after this call.
    delete this;
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    const int nResult = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    // For the results 3 and 4 the frame's active view stays as it is.
    if (nResult != 3 && nResult != 4) {
        if (CFrameWnd* pFrame = GetParentFrame())
            pFrame->SetActiveView(this, TRUE);
    }
    return nResult;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnPrepareDC(&dc, nullptr);
    OnDraw(&dc);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (!m_pDocument)
        return FALSE;
    // The view is on the thread's list only while its document handles the command. Push and pop
    // must stay paired, so that a command routed from within another one leaves the outer entry
    // last.
    auto& routing = AfxGetThreadState()->m_routingViews;
    routing.push_back(this);
    const BOOL bResult = m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    routing.pop_back();
    return bResult;
}

CScrollBar* CView::GetScrollBarCtrl(int nBar) const
{
    if (CSplitterWnd* pSplitter = GetParentSplitter(TRUE)) {
        const UINT nID = pSplitter->GetChildId(this);
        if (nID >= AFX_IDW_PANE_FIRST && nID <= AFX_IDW_PANE_LAST) {
            // The pane's offset holds the column in its low four bits and the row in the next
            // four. Offset 0x21 is row 2, column 1, so the view uses horizontal bar 1, shared by
            // its column, and vertical bar 2, shared by its row.
            const UINT nIndex = nID - AFX_IDW_PANE_FIRST;
            const UINT nBarID = nBar == SB_HORZ ? AFX_IDW_HSCROLL_FIRST + (nIndex & 0xF)
                                                : AFX_IDW_VSCROLL_FIRST + ((nIndex >> 4) & 0xF);
            return dynamic_cast<CScrollBar*>(pSplitter->FindChild(nBarID));
        }
    }
    CFrameWnd* pFrame = GetParentFrame();
    if (!pFrame)
        return nullptr;
    return nBar == SB_HORZ ? pFrame->GetHorzScrollBar()
        : nBar == SB_VERT  ? pFrame->GetVertScrollBar()
                           : nullptr;
}

CSplitterWnd* CView::GetParentSplitter(BOOL bAnyState) const
{
    // Only the direct parent counts as the splitter. Unless any state will do, the answer is null
    // when the splitter or a window above it is minimized.
    auto* pSplitter = dynamic_cast<CSplitterWnd*>(GetParent());
    if (!pSplitter || bAnyState)
        return pSplitter;
    int depth = 0;
    for (CWnd* pParent = pSplitter; pParent && depth < 64; pParent = pParent->GetParent(), ++depth) {
        if (pParent->IsIconic())
            return nullptr;
    }
    return pSplitter;
}

void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo)
{
    // A null info means screen painting and changes nothing. With the maximum still at 0xFFFF,
    // page 1 goes on and page 2 stops; with a maximum of 3 each page may go on. A view that does
    // not know its length beforehand can override this to print further pages.
    if (pInfo)
        pInfo->m_bContinuePrinting
            = (pInfo->GetMaxPage() != kViewMaxPage || pInfo->m_nCurPage == 1) ? TRUE : FALSE;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnActivateView(BOOL bActivate, CView*, CView*)
{
    // The focus is taken only inside the active top-level window, while the actions are updated on
    // deactivation as well.
    if (bActivate && m_hWnd && m_hWnd->window() && m_hWnd->window()->isActiveWindow())
        m_hWnd->setFocus();
    ViewPostUpdateActions();
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnPrint(CDC* pDC, CPrintInfo*)
{
    OnDraw(pDC);
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo)
        return FALSE;
    // Printing to a file skips the dialog and leaves the page range as the caller set it.
    if (IsPrintToFile()) {
        const CString name = GetPrintFileName();
        if (name.IsEmpty())
            return FALSE;
        pInfo->m_pPrinter->setOutputFormat(QPrinter::PdfFormat);
        pInfo->m_pPrinter->setOutputFileName(QString::fromUtf8(name.GetString()));
        return TRUE;
    }
    QPrintDialog* pDialog = pInfo->GetPrintDialog();
    pDialog->setMinMax(int(pInfo->GetMinPage()), int(pInfo->GetMaxPage()));
    pDialog->setFromTo(int(pInfo->GetMinPage()), int(pInfo->GetMaxPage()));
    if (pDialog->exec() != QDialog::Accepted)
        return FALSE;
    // A negative page would turn into a huge number as UINT, so it becomes 0, which OnFilePrint
    // reads as no limit given.
    pInfo->SetFromPage(UINT(std::max(0, pDialog->fromPage())));
    pInfo->SetToPage(UINT(std::max(0, pDialog->toPage())));
    return TRUE;
}

void CView::OnFilePrint()
{
    CPrintInfo printInfo;
    if (!OnPreparePrinting(&printInfo))
        return;

    const UINT nMin = printInfo.GetMinPage();
    // std::clamp needs its lower bound not to exceed the upper one, so a maximum below the minimum
    // is raised to it.
    const UINT nMax = std::max(printInfo.GetMaxPage(), nMin);
    const UINT nToPage = printInfo.GetToPage();
    UINT to = nToPage ? nToPage : nMax;
    UINT from = printInfo.GetFromPage() ? printInfo.GetFromPage() : nMin;
    to = std::clamp(to, nMin, nMax);
    from = std::clamp(from, nMin, nMax);
    const int nStep = to >= from ? 1 : -1;
    // The end is one step beyond the last page in the direction of counting: 2 to 3 ends at 4, and
    // 5 to 2 ends at 1. A last page of 0xFFFF is its own end, so the count never passes it.
    const UINT nEnd = to == kViewMaxPage ? to : UINT(int(to) + nStep);

    // Called before begin() so that it can set up the printer for the first page, and again in the
    // loop ahead of newPage(), where a changed layout takes effect.
    OnPreparePrinterPage(&printInfo);
    QPainter painter;
    if (painter.begin(printInfo.m_pPrinter.get())) {
        bool bFirst = true;
        for (UINT nPage = from; nPage != nEnd; nPage = UINT(int(nPage) + nStep)) {
            printInfo.m_nCurPage = nPage;
            OnPreparePrinterPage(&printInfo);
            if (bFirst) {
                const QRect page
                    = printInfo.m_pPrinter->pageLayout().paintRectPixels(printInfo.m_pPrinter->resolution());
                // Right and bottom are computed from the size because QRect::right() is left +
                // width - 1, while a CRect ends one past its last pixel.
                printInfo.m_rectDraw
                    = CRect(page.left(), page.top(), page.left() + page.width(), page.top() + page.height());
            }
            CLentPainterDC dc(&painter);
            dc.SetPrinting(1);
            if (bFirst)
                OnBeginPrinting(&dc, &printInfo);
            OnPrepareDC(&dc, &printInfo);
            // Checked before newPage(), so a job that ends here does not leave an empty page
            // behind.
            if (!printInfo.m_bContinuePrinting)
                break;
            // begin() has already opened the first page, so only later ones need a new page.
            if (!bFirst)
                printInfo.m_pPrinter->newPage();
            OnPrint(&dc, &printInfo);
            bFirst = false;
        }
        painter.end();
    }
    // Runs even if the painter could not start, but not when preparation was refused above. The
    // painter has ended by now, so there is no DC to pass.
    OnEndPrinting(nullptr, &printInfo);
}

void CView::OnFilePrintPreview()
{
    AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
}

void CView::PaintThroughDC(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent)
{
    // The scope is opened first and lasts until OnDraw has returned; the painter belongs to the
    // caller and is only borrowed by the DC.
    CPaintEventScope scope(pSurface, pEvent);
    CLentPainterDC dc(&painter);
    OnPrepareDC(&dc, nullptr);
    OnDraw(&dc);
}

} // namespace qm
