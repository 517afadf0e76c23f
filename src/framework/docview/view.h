// CView: the base of every view, a window that shows one document inside a frame, draws through
// OnDraw, hears of document changes through OnUpdate, becomes the frame's active view when
// clicked, routes unhandled commands to its document and prints through a Qt printer.
// CPrintInfo: the record of one print job.
#pragma once

#include "framework/core/rect.h"
#include "framework/windows/wnd.h"

#include <memory>

class QPaintEvent;
class QPainter;
class QPrintDialog;
class QPrinter;

namespace qm {

class CDocument;
class CDC;
class CSplitterWnd;

// Framework window messages and ids.
enum : UINT {
    WM_INITIALUPDATE = 0x0364, // 868
    WM_KICKIDLE = 0x036A, // 874
    AFX_IDW_PANE_FIRST = 0xE900,
    AFX_IDW_PANE_LAST = 0xE9FF,
    AFX_IDW_HSCROLL_FIRST = 0xEA00,
    AFX_IDW_VSCROLL_FIRST = 0xEA10,
    ID_WINDOW_SPLIT = 57653,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
};

// The page range lives here, not in the printer: a printer takes no reversed range, and a view
// may print from 5 down to 2.
struct CPrintInfo
{
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT nMinPage) { m_nMinPage = nMinPage; }
    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    // 0: not chosen (the loop takes the minimum or maximum).
    void SetFromPage(UINT nFromPage) { m_nFromPage = nFromPage; }
    void SetToPage(UINT nToPage) { m_nToPage = nToPage; }
    UINT GetFromPage() const { return m_nFromPage; }
    UINT GetToPage() const { return m_nToPage; }
    // The print dialog on the printer, made when first asked for.
    QPrintDialog* GetPrintDialog();

    std::unique_ptr<QPrinter> m_pPrinter;
    std::unique_ptr<QPrintDialog> m_pPD;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    CRect m_rectDraw;
    CString m_strPageDesc;
    void* m_lpUserData = nullptr;

private:
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;
    UINT m_nFromPage = 0;
    UINT m_nToPage = 0;
};

class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
public:
    CView();
    // Leaves the document's view list.
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The frame among the parents; unlike the window's, found also before the view has its widget
    // (while it is being created) and after it gave it up (while it is being destroyed).
    CFrameWnd* GetParentFrame() const;

    // Records the parent (taking its MDI sub-window as container), registers under the id and
    // runs OnCreate with the context; answers 1. The widget is made by subclasses' OnCreate.
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    // Posts the refresh of the command states, then deletes the view.
    void PostNcDestroy() override;
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) override;
    void OnPaint() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    CScrollBar* GetScrollBarCtrl(int nBar) const override;
    CSplitterWnd* GetParentSplitter(BOOL bAnyState = FALSE) const;

    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnPreparePrinterPage(CPrintInfo*) { }
    // A view answering 1 prints without the dialog into GetPrintFileName.
    virtual BOOL IsPrintToFile() { return FALSE; }
    virtual CString GetPrintFileName() { return CString(); }
    virtual BOOL OnScroll(UINT, UINT, BOOL = TRUE) { return FALSE; }
    virtual BOOL OnScrollBy(CSize, BOOL = TRUE) { return FALSE; }
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    virtual void OnInitialUpdate();
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT, CFrameWnd*) { }
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual BOOL OnPreparePrinting(CPrintInfo*) { return TRUE; }
    virtual void OnBeginPrinting(CDC*, CPrintInfo*) { }
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC*, CPrintInfo*) { }
    virtual void OnUpdateSplitCmd(CCmdUI*) { }
    virtual BOOL OnSplitCmd(UINT) { return FALSE; }
    virtual void OnUpdateNextPaneMenu(CCmdUI*) { }
    virtual BOOL OnNextPaneCmd(UINT) { return FALSE; }
    // The print loop: pages from the dialog's range (reversed when from > to), one printer page each.
    virtual void OnFilePrint();
    virtual void OnFilePrintPreview();

    // For OnPreparePrinting: the output file when printing to a file (FALSE without a name), else
    // the print dialog (FALSE when cancelled).
    BOOL DoPreparePrinting(CPrintInfo* pInfo);

    DECLARE_MESSAGE_MAP()

protected:
    // A paint of a surface the view draws (its scroll area's viewport): OnPrepareDC and OnDraw on
    // a context over the lent painter, which the context gives back.
    void PaintThroughDC(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent);
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};

} // namespace qm
