/*
 * Shows a score document in one pane, drawn as score pages or as page images, through a score
 * context that each view holds for itself. OnUpdate makes that context, replaces it when the
 * document's score changes, and brings scroll sizes and status up to date; much of the rest does
 * nothing until it exists. Painting goes through a back buffer, which PaintWidget renders anew by
 * way of OnDraw when it is stale, resized or scrolled. Zooming and scrolling can be passed on to
 * the sibling pane. Two timers poll for the document becoming ready and for it ceasing to be busy.
 */
#include "scoreview/quavermont4view.h"

#include "dialogs/textstylesdlg.h"
#include "dialogs/unifyscoredlg.h"
#include "editing/undostack.h"
#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/statusbarmac.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/windowfunctions.h"
#include "midi/model/midinote.h"
#include "midi/model/miditrackevent.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "midi/ui/midiconsole.h"
#include "resources/resourcestrings.h"
#include "score/model/chunk.h"
#include "score/model/pageimagelist.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoresyncobject.h"
#include "scoreview/drumpatternbanner.h"
#include "scoreview/emfsplitter.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scoreprint.h"
#include "scoreview/toolsearchmodel.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"
#include "shell/summaryafterrecogdlg.h"
#include "shell/taskdlg.h"
#include "shell/undosteps.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qm {

IMPLEMENT_DYNCREATE(CQuavermont4View, CScrollZoomView)

namespace {

// Offset in pixels of the page drawing from the view's top left corner, where the rulers are
// drawn. The header offsets, viewport origins and clip rectangle all use it and have to agree.
constexpr int kScoreViewMargin = 20;
constexpr COLORREF kScoreViewBackground = 0xCCCCCC;
constexpr UINT kScoreViewZoom100Command = 40279;
constexpr UINT kScoreViewSaveAsCommand = kCmdSaveAs;
constexpr DWORD kScoreViewUnitsSetting = 48;
constexpr DWORD kScoreViewSaveAfterRecognitionSetting = 8250;
constexpr DWORD kScoreViewSummaryAfterRecognitionSetting = 8249;

// Each distinct image file the score's parts were recognised from, once, in the image editor.
void OpenPageImagesInImageEditor(const CQuavermont4Doc& doc)
{
    const CScore* pScore = doc.GetScore();
    CQuavermont4App* pApp = GetQuavermont4App();
    CDocTemplate* pTemplate = pApp ? pApp->GetTemplateByMask(kTemplateMaskImage) : nullptr;
    if (!pScore || !pTemplate)
        return;
    // Several slots or parts may name the same file, so opened paths are remembered. The
    // comparison is on the path text: two spellings of one file count as two files.
    std::vector<CString> opened;
    for (int nPart = 0; nPart < pScore->GetPartCount(); ++nPart) {
        const CPageImageList& images = pScore->GetPart(nPart)->GetPageImages();
        for (int nSlot = 0; nSlot < images.GetCount(); ++nSlot) {
            CString strPath;
            int nPage = 0;
            if (!images.GetImage(nSlot, strPath, nPage)
                || std::find(opened.begin(), opened.end(), strPath) != opened.end())
                continue;
            opened.push_back(strPath);
            pApp->OpenWithTemplate(pTemplate, strPath.GetString());
        }
    }
}
constexpr UINT kScoreViewPageFormat = 24695;
constexpr UINT kScoreViewWaitText = 63056;
constexpr UINT kScoreViewRetrievedQuestion = 50036;
// Logical units per centimetre and per inch.
constexpr double kScoreViewUnitsPerCm = 3600.0;
// Agrees with the centimetre scale: 2.54 * 3600 = 9144. Changing one without the other would make
// the two unit settings measure differently.
constexpr double kScoreViewUnitsPerInch = 9144.0;

// Values travel as the lHint of UpdateAllViews and are told apart in OnUpdate. Refresh has to stay
// 0, because OnTextStyles passes a literal 0 for it.
enum : LPARAM { kHintRefresh = 0, kHintPlayHighlight = 1, kHintPageImages = 3, kHintPageLines = 14 };

// 0 stands for inches and 1 for centimetres; without a settings object the answer is inches.
// Callers treat other values as no unit.
int ScoreViewUnits()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetDialogInt(kScoreViewUnitsSetting) : 0;
}

CMainFrame* ScoreViewMainFrame()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    return pApp ? pApp->GetMainFrame() : nullptr;
}

// Asks for the bar without creating it, so the result is null until OnCreate has set one up, and
// callers test for that.
CStatusBarMac* ScoreViewStatusBar(const CWnd& view)
{
    CFrameWnd* pFrame = view.GetParentFrame();
    return pFrame ? pFrame->GetStatusBarIfCreated() : nullptr;
}

} // namespace

CQuavermont4View::CQuavermont4View()
{
    // Zero means that no zoom has been set yet; OnInitialUpdate checks a sibling for it before
    // copying its zoom.
    m_fZoom = 0.0;
    m_nHHeaderOffset = kScoreViewMargin;
    m_nVHeaderOffset = kScoreViewMargin;
    m_horizontalRuler.SetView(this);
    m_verticalRuler.SetView(this);
    // The empty deleter means this pointer does not own the view. It exists so that weak pointers
    // can be made from it, which expire when the destructor resets it.
    m_pSelf = std::shared_ptr<CQuavermont4View>(this, [](CQuavermont4View*) {});
    m_pWeakSelf = m_pSelf;
}

CQuavermont4View::~CQuavermont4View()
{
    // Deferred calls still queued find the view gone.
    m_pSelf.reset();
    m_pWeakSelf.reset();
    // The device context draws through the painter, so it goes first; the painter draws on the
    // back buffer, which as a member outlives both.
    m_pClippedDC.reset();
    m_pClippedPainter.reset();
    m_pContext.reset();
    // Another view may have become the current one meanwhile.
    if (CMainFrame* pMain = ScoreViewMainFrame(); pMain && pMain->GetCurrentScoreView() == this)
        pMain->SetCurrentScoreView(nullptr);
}

CQuavermont4Doc* CQuavermont4View::GetScoreDocument() const
{
    return dynamic_cast<CQuavermont4Doc*>(GetDocument());
}

CScore* CQuavermont4View::GetScore() const
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    return pDoc ? pDoc->GetScore() : nullptr;
}

// --- Panes ---------------------------------------------------------------------------------------

CQuavermont4View* CQuavermont4View::GetSiblingPane()
{
    // The result is this view itself when there is no splitter or no second pane, so callers
    // compare it with this before passing anything on. Otherwise the first pane is taken, or pane
    // 1 when this view is the first.
    auto* pSplitter = dynamic_cast<CEMFSplitter*>(GetParentSplitter(TRUE));
    if (!pSplitter)
        return this;
    auto* pFirst = dynamic_cast<CQuavermont4View*>(pSplitter->GetPane(0, 0));
    if (pFirst && pFirst != this)
        return pFirst;
    if (pSplitter->GetPaneCount() > 1)
        if (CQuavermont4View* pOther = pSplitter->GetPaneByIndex(1))
            return pOther;
    return this;
}

void CQuavermont4View::ShowScrollBars(bool bHorizontal, bool bVertical)
{
    ShowScrollBar(SB_HORZ, bHorizontal);
    ShowScrollBar(SB_VERT, bVertical);
}

// --- Framework -----------------------------------------------------------------------------------

int CQuavermont4View::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CScrollZoomView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Fires about once a second until OnStartTimer finds the view visible and the document ready,
    // and stops it.
    SetTimer(kScoreViewStartTimer, 1000);
    // A dragged scroll bar moves the view before any scroll step reaches it (and in a splitter the
    // step goes to the pane of the bar's row): the moved bar itself makes the page follow.
    for (int nBar : { int(SB_HORZ), int(SB_VERT) }) {
        if (QScrollBar* pBar = GetBarWidget(nBar))
            QObject::connect(pBar, &QScrollBar::valueChanged, pBar, [this] {
                // The flag lets a scroll move the bars without changing the current page. The
                // connection has the bar as its context object, so it ends with the bar.
                if (!m_bScrollKeepsPage)
                    FollowPageInView();
            });
    }
    // The first view in a frame sets up the status bar and later ones find it there. The tool list
    // model is handed over before GetStatusBar is asked for the bar.
    if (CFrameWnd* pFrame = GetParentFrame(); pFrame && !pFrame->GetStatusBarIfCreated()) {
        SetStatusBarToolListModel(GetToolSearchModel());
        CStatusBarMac* pBar = pFrame->GetStatusBar();
        pBar->SetPaneWidth(1, 70);
        pBar->SetPaneWidth(2, 100);
        pBar->SetPaneWidth(3, 200);
        for (int i = 4; i <= 8; ++i)
            pBar->SetPaneWidth(i, 30);
        pBar->SetPaneWidth(9, 35);
    }
    if (QWidget* pArea = GetScrollArea()) {
        m_pShortcutFilter = std::make_unique<LambdaEventFilter>();
        // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary key press
        // instead of triggering a shortcut. While a text is edited, letters that are also tool
        // shortcuts thus reach the text. Cut, copy and paste are left out, so that their actions
        // still run.
        m_pShortcutFilter->AddHandler(QEvent::ShortcutOverride, [this](QObject*, QEvent* pEvent) {
            const auto* pKey = static_cast<QKeyEvent*>(pEvent);
            const bool bClipboardKey = pKey->matches(QKeySequence::Cut) || pKey->matches(QKeySequence::Copy)
                || pKey->matches(QKeySequence::Paste);
            if (!bClipboardKey && m_pContext
                && (m_pContext->GetTextEditor() || m_pContext->GetParkedTextEditor()))
                pEvent->accept();
            // Fret entry takes its digits and the keys that end or correct it before the digit and
            // transport shortcuts do.
            const int nKey = pKey->key();
            const bool bFretKey = (nKey >= Qt::Key_0 && nKey <= Qt::Key_9) || nKey == Qt::Key_Space
                || nKey == Qt::Key_Backspace || nKey == Qt::Key_Delete || nKey == Qt::Key_Return
                || nKey == Qt::Key_Enter || nKey == Qt::Key_Escape;
            // Modified keys are left alone: with a fret being entered, 5 goes to the note while
            // Ctrl+5 can still be a shortcut.
            if (bFretKey && pKey->modifiers() == Qt::NoModifier && m_pContext
                && m_pContext->GetFretEntryNote())
                pEvent->accept();
            // The event is passed on in either case; what was decided is carried by its accepted
            // state.
            return false;
        });
        pArea->installEventFilter(m_pShortcutFilter.get());
    }
    return 0;
}

void CQuavermont4View::OnDestroy()
{
    KillTimer(kScoreViewStartTimer);
    KillTimer(kScoreViewBusyTimer);
    CScrollZoomView::OnDestroy();
    // The Scan View Window stays open, empty, when the view it followed goes.
    if (CZoomWnd* pScan = GetScanWindow(); pScan && pScan->GetOwnerWnd() == this) {
        pScan->SetOwner(nullptr);
        pScan->LoadImage(nullptr, 0);
        if (pScan->GetSafeHwnd())
            pScan->Invalidate();
    }
}

void CQuavermont4View::OnInitialUpdate()
{
    if (IsScorePane()) {
        if (m_pContext)
            m_pContext->EnsureSynced();
    } else {
        ShowScrollBar(SB_HORZ, false);
    }
    CScrollZoomView::OnInitialUpdate();
    CQuavermont4View* pSibling = GetSiblingPane();
    // A second pane takes over the zoom of the first so that both start alike. The last argument
    // is false because the sibling already has this zoom. A view with no zoomed sibling starts at
    // 100 percent.
    if (pSibling && pSibling != this && pSibling->GetZoom() > 0.0)
        SetZoom(pSibling->GetZoom(), GetVisibleCentre(true), kZoomCentre, false);
    else
        OnZoomCommand(kScoreViewZoom100Command);

    CScore* pScore = GetScore();
    auto* pSplitter = dynamic_cast<CEMFSplitter*>(GetParentSplitter(TRUE));
    // The pane setting is applied once all page images are loaded; a score without images keeps
    // the splitter as it is.
    if (pScore && pSplitter && pScore->HasPageImages() && pScore->AllPageImagesLoaded()) {
        const IPropertiesOwner* pSettings = GetSettingsApp();
        switch (pSettings ? pSettings->GetDialogInt(kScoreViewPanesSetting) : 0) {
        case 1:
            pSplitter->ShowImagePaneOnly();
            break;
        case 2:
            pSplitter->ShowScorePaneOnly();
            break;
        default:
            pSplitter->ShowBothPanes();
            break;
        }
        // Views may have been updated before the panes were arranged, so all of them rebuild their
        // page image caches now.
        if (CDocument* pDoc = GetDocument())
            pDoc->UpdateAllViews(nullptr, kHintPageImages, nullptr);
    }
    // If the document has a score, the context exists after this call at the latest, which is why
    // the drum pattern test comes below it.
    OnUpdate(nullptr, kHintRefresh, nullptr);
    if (IsScorePane() && m_pContext && IsDrumPatternPart(m_pContext->GetCurrentPart())) {
        if (CDrumPatternBanner* pBanner = ShowDrumPatternBanner())
            pBanner->show();
    }
}

void CQuavermont4View::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    // A document read again holds a new score: the context of the old one goes.
    if (m_pContext && (!pDoc || m_pContext->GetScore() != pDoc->GetScore()))
        m_pContext.reset();
    if (!m_pContext) {
        if (!pDoc || !pDoc->GetScore())
            return;
        m_pContext = std::make_unique<CScoreContext>(pDoc->GetScore(), pDoc->GetEditTransaction(), this);
        // A new context knows nothing of the view's zoom, and the extent asked for further down
        // depends on it.
        m_pContext->SetZoom(m_fZoom);
        // Copy, cut and paste go through the program's one clipboard, so a copy outlives its window.
        if (CQuavermont4App* pApp = GetQuavermont4App())
            m_pContext->SetScoreClipboard(pApp->GetScoreClipboard());
    }
    // The cases below read the layout, so nothing is drawn or measured while the context cannot be
    // brought in step with the score.
    if (!m_pContext->EnsureSynced())
        return;
    switch (lHint) {
    case kHintRefresh: {
        if (IsScorePane()) {
            ShowCurrentPage();
            if (CStatusBarMac* pBar = ScoreViewStatusBar(*this)) {
                CString text;
                // Rounds up, but takes off a tiny amount first so that floating-point noise does
                // not add a percent: 100.0000000001 shows as 100, while 66.7 shows as 67.
                text.Format("%3d%%", int(std::ceil(GetZoomPercent() - 1e-9)));
                pBar->SetPaneText(9, text);
            }
        }
        InvalidateView();
        CRect client;
        GetClientRect(&client);
        int nWidth = 0, nHeight = 0;
        m_pContext->GetViewExtent(nWidth, nHeight);
        // A scroll step grows with the zoom: 36 pixels at zoom 1.0 and 72 at 2.0, so a click on
        // the bar moves over the same stretch of music.
        const int nLine = int(36.0 * m_fZoom);
        // A quarter of the client area is added so that the last page can be scrolled clear of the
        // edge: a client of 800 by 600 adds 200 and 150.
        SetScrollSizes(
            CSize(nWidth + client.Width() / 4, nHeight + client.Height() / 4), CSize(nLine, nLine));
        if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
            pManager->UpdateActions();
        RefreshScanWindow();
        break;
    }
    case kHintPageImages:
        // The cache is freed in every pane, but built again just where page images are shown.
        m_pContext->FreePageImageCache();
        if (ShowsPageImages())
            m_pContext->ResetPageImageCache();
        InvalidateView();
        break;
    case kHintPageLines:
        m_pContext->InvalidatePageLines();
        break;
    case kHintPlayHighlight:
        if (auto* pHighlight = dynamic_cast<CPlayHighlight*>(pHint); pHighlight && IsScorePane()) {
            CMidiTrackEvent* pEvent = pHighlight->GetEvent();
            // A note, when the hint carries one, takes precedence over the event. An event without
            // a chunk behind it still reaches ShowPlayHighlight, with a null chunk.
            if (CMidiNote* pNote = pHighlight->GetNote())
                pEvent = pNote;
            auto* pChunk = dynamic_cast<CChunk*>(pEvent ? pEvent->GetScoreObject() : nullptr);
            m_pContext->ShowPlayHighlight(pChunk, pHighlight->IsSounding());
            InvalidateView();
        }
        break;
    default:
        break;
    }
}

bool CQuavermont4View::IsDocumentBusy() const
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    return pDoc && pDoc->IsBusy();
}

void CQuavermont4View::OnDraw(CDC* pDC)
{
    // While this is set, GetClippedDC hands out the same device context, so that drawing started
    // from within goes to the same target. Each way out of this method has to clear it, as the
    // context does not outlive the call.
    m_pCurrentDC = pDC;
    CQuavermont4Doc* pDoc = GetScoreDocument();
    // A context of an earlier score may point at things that are gone, so nothing is drawn until
    // OnUpdate has replaced it.
    if (!m_pContext || !pDoc || m_pContext->GetScore() != pDoc->GetScore()) {
        m_pCurrentDC = nullptr;
        return;
    }
    CRect client;
    GetClientRect(&client);
    const CPoint scroll = GetScrollPosition();
    // The client rectangle moved by the scroll position, that is, the visible part in the
    // coordinates of the scrolled picture.
    const CRect r(
        client.left + scroll.x, client.top + scroll.y, client.right + scroll.x, client.bottom + scroll.y);
    const CPoint oldOrigin = pDC->SetViewportOrg(0, 0);
    pDC->FillSolidRect(0, 0, r.Width(), r.Height(), kScoreViewBackground);
    // Pages are not drawn while the document is busy. The wait text stands in for them, and the
    // timer looks every half second whether they can be drawn.
    if (IsDocumentBusy()) {
        pDC->TextOut(0, 0, CString(GetResourceString(kScoreViewWaitText)));
        SetTimer(kScoreViewBusyTimer, 500);
        pDC->SetViewportOrg(oldOrigin);
        m_pCurrentDC = nullptr;
        return;
    }
    const bool bPrinting = pDC->IsPrinting() || m_bPrinting;
    // Scrolled down by 300, the vertical origin is 20 - 300 = -280, so the point at y 300 appears
    // at 20, just below the margin. On paper there are no rulers and the margin is left out.
    pDC->SetViewportOrg(
        bPrinting ? CPoint(-r.left, -r.top) : CPoint(kScoreViewMargin - r.left, kScoreViewMargin - r.top));
    if (IsScorePane())
        m_pContext->DrawPages(pDC, r);
    else
        m_pContext->DrawPageImages(pDC, r);
    // The rulers use plain client coordinates, so the origin goes to 0 for them. The page origin
    // is kept and put back, because the cursor and highlight refreshed below are placed relative
    // to the page.
    const CPoint drawOrigin = pDC->SetViewportOrg(0, 0);
    // Rulers belong to the screen: paper and PDF pages are drawn without them.
    if (!bPrinting) {
        pDC->SetOpaqueBrush();
        m_horizontalRuler.Draw(pDC);
        m_verticalRuler.Draw(pDC);
        pDC->SetTransparentBrush();
    }
    pDC->SetViewportOrg(drawOrigin);
    // Holds for one drawing: an autoscroll step skips the refresh of cursor, highlight and
    // selection, and the next drawing does it again.
    if (m_bAutoscrollRedraw)
        m_bAutoscrollRedraw = false;
    else if (IsScorePane() && !bPrinting) {
        m_pContext->RefreshNoteCursor();
        m_pContext->RefreshHighlight();
        // Shown again; the widget's paint draws it over the picture right after.
        m_pContext->SetRubberBandVisible(true);
        m_pContext->RefreshSelectionAfterDrawing();
    }
    pDC->SetViewportOrg(oldOrigin);
    m_pCurrentDC = nullptr;
}

void CQuavermont4View::OnTimer(UINT_PTR nIDEvent)
{
    // Note entry gets the first look at a timer; the ones it takes are finished here.
    if (OnEntryTimer(nIDEvent))
        return;
    if (nIDEvent == kScoreViewBusyTimer) {
        if (!IsDocumentBusy()) {
            KillTimer(kScoreViewBusyTimer);
            InvalidateView();
            // Either pane may still show the wait text, so both are repainted, whichever of their
            // timers fires first.
            if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
                pSibling->InvalidateView();
        }
        return;
    }
    if (nIDEvent == kScoreViewStartTimer) {
        OnStartTimer();
        return;
    }
    CScrollZoomView::OnTimer(nIDEvent);
}

bool CQuavermont4View::AskSaveRetrievedFile()
{
    return AfxMessageBox(GetResourceString(kScoreViewRetrievedQuestion), MB_YESNO) == IDYES;
}

void CQuavermont4View::OnStartTimer()
{
    // A score on screen means the user has started working: the launcher goes.
    CloseTaskWindow();
    CQuavermont4Doc* pDoc = GetScoreDocument();
    // The timer keeps running on this way out, so the test is repeated a second later.
    if (!IsWindowVisible() || !pDoc || !pDoc->IsReady())
        return;
    // Stopped before anything below opens a dialog: a modal dialog runs its own event loop, in
    // which the timer would fire again and enter this method a second time.
    KillTimer(kScoreViewStartTimer);
    if (!IsScorePane())
        return;
    if (pDoc->m_bRetrieved) {
        // Cleared before the question, so it is put once per document, whatever the answer.
        pDoc->m_bRetrieved = false;
        if (AskSaveRetrievedFile())
            pDoc->DoSave(nullptr, TRUE);
        // Further recovery copies are looked for once this one is settled.
        CQuavermont4App::PostRecoverLatestJob();
    } else if (pDoc->m_bFromRecognition && !pDoc->m_bSummaryShown) {
        RunAfterRecognitionSteps(*pDoc);
    }
    const IPropertiesOwner* pSettings = GetSettingsApp();
    if (pSettings && pSettings->GetDialogBool(kScoreViewKeepConsoleSetting) && ScoreViewMainFrame()
        && pDoc->GetMidi()) {
        pDoc->ShowMidiConsole(true);
        MoveMidiConsoleToTopRight();
    }
}

void CQuavermont4View::RunAfterRecognitionSteps(CQuavermont4Doc& doc)
{
    // Set before the dialog opens, so the steps run once for the document even if several of its
    // views get here.
    doc.m_bSummaryShown = true;
    IPropertiesOwner* pSettings = GetSettingsApp();
    // Stays 0 when the summary is switched off, which the save step below treats like any answer
    // other than opening the image editor.
    INT_PTR nSummary = 0;
    if (pSettings && pSettings->GetDialogBool(kScoreViewSummaryAfterRecognitionSetting)) {
        CSummaryAfterRecogDlg dialog(this);
        dialog.m_summary = doc.GetRecogSummary();
        nSummary = dialog.DoModal();
        if (nSummary == CSummaryAfterRecogDlg::kOpenImageEditor)
            OpenPageImagesInImageEditor(doc);
        if (dialog.m_bDontShowAgain)
            pSettings->SetDialogBool(kScoreViewSummaryAfterRecognitionSetting, false);
    }
    if (pSettings && pSettings->GetDialogBool(CUnifyScoreDlg::kLaunchAfterRecognitionSetting) && m_pContext)
        m_pContext->UnifyScore();
    // Someone who has gone on to the image editor is not asked to save. Unifying the score does
    // not depend on that choice.
    if (nSummary != CSummaryAfterRecogDlg::kOpenImageEditor && pSettings
        && pSettings->GetDialogBool(kScoreViewSaveAfterRecognitionSetting))
        if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
            pManager->PostTrigger(kScoreViewSaveAsCommand);
}

void CQuavermont4View::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    // The main window marks a score whose panes lie over each other.
    const auto* pSplitter = dynamic_cast<const CEMFSplitter*>(GetParentSplitter(TRUE));
    // Leaving the view reports kind 0 in place of the score kind.
    if (CQuavermont4App* pApp = GetQuavermont4App())
        pApp->SwitchMainTab(
            bActivate ? kViewKindScore : 0, pSplitter && pSplitter->GetMode() == kEMFSplitOverlay);
    // Text typed into this view goes into the score before another window takes over.
    if (m_pContext)
        m_pContext->EndTextEdit(true);
    if (bActivate) {
        // Each window keeps its own voice: the buttons show the one of the window coming forward.
        ShowVoice();
        if (const CScore* pScore = GetScore())
            if (CStatusBarMac* pBar = ScoreViewStatusBar(*this))
                pBar->SetViewMode(pScore->GetLayoutMode());
        // Views refresh on coming forward, which also brings page number, zoom and ruler markers
        // up to date for this window.
        if (CDocument* pDoc = GetDocument())
            pDoc->UpdateAllViews(nullptr, kHintRefresh, nullptr);
        if (CMainFrame* pMain = ScoreViewMainFrame())
            pMain->SetCurrentScoreView(this);
    } else if (m_pContext) {
        // A fret half entered is ended when the view loses activation, not when it gains it; typed
        // text was ended above in both cases.
        m_pContext->EndFretEntry();
    }
    if (CStatusBarMac* pBar = ScoreViewStatusBar(*this))
        pBar->EnablePanes(bActivate, bActivate, bActivate, bActivate, bActivate);
    CScrollZoomView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CQuavermont4View::ShowVoice()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const DWORD nColouring = pSettings ? pSettings->GetHiddenDword(kScoreViewVoiceColouringSetting) : 0;
    // Either of the two lowest bits counts as colouring switched on: 6 has bit 1 set and passes
    // true, 4 has neither and passes false.
    if (CMainFrame* pMain = ScoreViewMainFrame(); pMain && m_pContext)
        pMain->UpdateVoiceButtons(m_pContext->GetVoice(), (nColouring & 3) != 0);
}

void CQuavermont4View::OnClose()
{
    // The text has to go into the score before DestroyWindow, since the editor belongs to the
    // context that ends with the view.
    if (m_pContext)
        m_pContext->EndTextEdit(true);
    DestroyWindow();
}

void CQuavermont4View::RepaintStaffPositions()
{
    // Drawing from a layout the score has moved past would reach chunks an undo took away.
    if (m_pContext && IsScorePane() && !IsDocumentBusy() && m_pContext->EnsureSynced()) {
        // Draws straight into the back buffer. Null means there is no buffer matching the surface,
        // as before the first paint; the invalidation at the end then has to do the work.
        if (CDC* pDC = GetClippedDC()) {
            CRect client;
            GetClientRect(&client);
            const CPoint scroll = GetScrollPosition();
            const CRect area(client.left + scroll.x, client.top + scroll.y, client.right + scroll.x,
                client.bottom + scroll.y);
            // The origin is put back afterwards because GetClippedDC may have returned the context
            // OnDraw is using at that moment, which goes on drawing with it.
            const CPoint oldOrigin
                = pDC->SetViewportOrg(kScoreViewMargin - area.left, kScoreViewMargin - area.top);
            m_pContext->DrawPages(pDC, area);
            pDC->SetViewportOrg(oldOrigin);
            ReleaseClippedDC(pDC);
        }
    }
    InvalidateView();
}

void CQuavermont4View::OnSetFocus(CWnd* pOldWnd)
{
    CScrollZoomView::OnSetFocus(pOldWnd);
    if (CMainFrame* pMain = ScoreViewMainFrame())
        pMain->SetCurrentScoreView(this);
}

// --- Back buffer ---------------------------------------------------------------------------------

void CQuavermont4View::Update()
{
    // Marked before the base call, so that a paint which follows from it renders the picture anew.
    m_bBackBufferStale = true;
    CScrollZoomView::Update();
}

void CQuavermont4View::RenderBackBuffer(QWidget* pSurface)
{
    const QSize size = pSurface->size();
    if (m_backBuffer.size() != size)
        m_backBuffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // Qt allows one active painter on an image at a time, so the clipped painter has to end before
    // the one below begins.
    m_pClippedDC.reset();
    m_pClippedPainter.reset();
    QPainter painter(&m_backBuffer);
    CLentPainterDC dc(&painter);
    OnPrepareDC(&dc, nullptr);
    OnDraw(&dc);
    // The buffer holds just the visible part, so PaintWidget compares this with the current
    // position to see whether it still fits.
    m_backBufferScroll = GetScrollPosition();
    m_bBackBufferStale = false;
    ++m_nRenderCount;
}

void CQuavermont4View::PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent*)
{
    if (!pSurface)
        return;
    // A mere exposure of the window passes all three tests and costs one copy of the image; a
    // stale, resized or scrolled view is drawn again first.
    if (m_bBackBufferStale || m_backBuffer.size() != pSurface->size()
        || m_backBufferScroll != GetScrollPosition())
        RenderBackBuffer(pSurface);
    painter.drawImage(0, 0, m_backBuffer);
    // The rubber band goes over the picture, never into it, so that moving it costs no drawing
    // of the pages.
    if (m_pContext && m_pContext->IsRubberBandVisible()) {
        CLentPainterDC dc(&painter);
        dc.SetViewportOrg(kScoreViewMargin, kScoreViewMargin);
        m_pContext->DrawRubberBand(&dc, GetViewClientRect(), GetScrollPosition());
    }
}

void CQuavermont4View::RefreshOverlay()
{
    // The back buffer is not marked stale, so the paint that follows copies it and draws the
    // rubber band at its new place.
    if (GetScrollArea())
        GetScrollArea()->viewport()->update();
}

CDC* CQuavermont4View::GetClippedDC()
{
    // Inside OnDraw there is already a target; opening a second painter on the buffer would clash
    // with the one in use.
    if (m_pCurrentDC)
        return m_pCurrentDC;
    QWidget* pSurface = GetScrollArea() ? GetScrollArea()->viewport() : nullptr;
    // A buffer of another size is about to be replaced by the next paint, so drawing into it would
    // be lost.
    if (!pSurface || m_backBuffer.isNull() || m_backBuffer.size() != pSurface->size())
        return nullptr;
    if (!m_pClippedDC) {
        m_pClippedPainter = std::make_unique<QPainter>(&m_backBuffer);
        // Starts at the margin on both axes so that drawing pages cannot run over the rulers. The
        // rectangle reaches 20 pixels past the image at the right and bottom, where the image
        // itself sets the limit.
        m_pClippedPainter->setClipRect(
            QRect(kScoreViewMargin, kScoreViewMargin, m_backBuffer.width(), m_backBuffer.height()));
        m_pClippedDC = std::make_unique<CLentPainterDC>(m_pClippedPainter.get());
    }
    // Done on each request, also for a kept context, because scroll position and zoom may have
    // changed since the last one.
    OnPrepareDC(m_pClippedDC.get(), nullptr);
    return m_pClippedDC.get();
}

void CQuavermont4View::ReleaseClippedDC(CDC* pDC)
{
    // A context borrowed from OnDraw is not this method's to close: it is neither released nor
    // followed by a repaint here.
    if (!pDC || pDC != m_pClippedDC.get())
        return;
    m_pClippedDC.reset();
    m_pClippedPainter.reset();
    // The drawing is already in the back buffer: the widget only shows it again.
    if (GetScrollArea())
        GetScrollArea()->viewport()->update();
}

void CQuavermont4View::InvalidateView()
{
    Invalidate(FALSE);
}

void CQuavermont4View::ScrollTo(const CPoint& point, int nMode, bool bBothPanes)
{
    ScrollToPoint(point, nMode, bBothPanes);
}

void CQuavermont4View::RefreshToolState(bool bMoved)
{
    // Typing a text or drawing the tempo wants the text cursor; the mouse handlers hold the hand.
    const bool bEditing = m_pContext && (IsEditingText() || m_pContext->IsTempoEditing());
    CPaletteManager::GetInstance().RefreshCursor(bEditing, bEditing, bMoved ? 1 : 0);
    // Sets the cursor at once; otherwise the change would wait for the next mouse movement.
    OnSetCursor(this, HTCLIENT, 0);
}

bool CQuavermont4View::IsEditingText() const
{
    if (!IsScorePane()) {
        // Texts are edited in the score pane; the page-image pane answers for it.
        const CQuavermont4View* pSibling = const_cast<CQuavermont4View*>(this)->GetSiblingPane();
        // Requiring the sibling to be a score pane ends the recursion after one step, as that pane
        // answers from its own context.
        return pSibling && pSibling != this && pSibling->IsScorePane() && pSibling->IsEditingText();
    }
    return m_pContext && m_pContext->GetTextEditor();
}

// --- Zoom ----------------------------------------------------------------------------------------

void CQuavermont4View::SetZoomFactor(double fZoom)
{
    CScrollZoomView::SetZoomFactor(fZoom);
    if (m_pContext)
        m_pContext->SetZoom(m_fZoom);
}

void CQuavermont4View::SetZoom(double fZoom)
{
    SetZoomFactor(fZoom);
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, kHintRefresh, nullptr);
    InvalidateView();
}

void CQuavermont4View::SetZoom(double fZoom, CPoint centre, int nMode, bool bBothPanes)
{
    // The scroll sizes depend on the zoom, so the refresh that follows recomputes them after the
    // base class has set it.
    CScrollZoomView::SetZoom(fZoom, centre, nMode, bBothPanes);
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, kHintRefresh, nullptr);
    InvalidateView();
    // The sibling is called with the flag off; with it on, the two panes would call each other
    // without end.
    if (bBothPanes)
        if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
            pSibling->SetZoom(fZoom, centre, nMode, false);
}

void CQuavermont4View::ScrollToPoint(CPoint point, int nMode, bool bBothPanes)
{
    CScrollZoomView::ScrollToPoint(point, nMode, bBothPanes);
    InvalidateView();
    // Passed on once, as in SetZoom, with the flag cleared for the sibling.
    if (bBothPanes)
        if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
            pSibling->ScrollToPoint(point, nMode, false);
}

CSize CQuavermont4View::GetPageSize()
{
    if (!m_pContext)
        return CSize(0, 0);
    const CPoint size = m_pContext->GetPageSize();
    return CSize(size.x, size.y);
}

CPoint CQuavermont4View::GetPageOrigin(bool bPageRelative)
{
    return m_pContext ? m_pContext->GetPageOrigin(bPageRelative) : CPoint(0, 0);
}

// --- Status and rulers ---------------------------------------------------------------------------

void CQuavermont4View::UpdateCursorPosition(CPoint pagePoint)
{
    const CPoint origin = GetPageOrigin(false);
    // Distances from the page origin are shown without a sign. A point 7200 units to the right
    // reads 2.0 in centimetres and 0.79 in inches.
    const double x = std::fabs(double(pagePoint.x) - origin.x);
    const double y = std::fabs(double(pagePoint.y) - origin.y);
    CString text;
    switch (ScoreViewUnits()) {
    case 1:
        text.Format(" %.1lf,%.1lf cm", x / kScoreViewUnitsPerCm, y / kScoreViewUnitsPerCm);
        break;
    case 0:
        text.Format(" %.2lf,%.2lf inches", x / kScoreViewUnitsPerInch, y / kScoreViewUnitsPerInch);
        break;
    // An unknown unit leaves the text empty, which clears the pane instead of keeping an old
    // position.
    default:
        break;
    }
    if (CStatusBarMac* pBar = ScoreViewStatusBar(*this))
        pBar->SetPaneText(2, text);
}

double CQuavermont4View::GetRulerUnit() const
{
    // Screen length of a centimetre or an inch, with 100 logical units to the pixel at zoom 1.0:
    // 36 for a centimetre and 91.44 for an inch.
    switch (ScoreViewUnits()) {
    case 1:
        return m_fZoom * kScoreViewUnitsPerCm / 100.0;
    case 0:
        return m_fZoom * kScoreViewUnitsPerInch / 100.0;
    default:
        return 1.0;
    }
}

void CQuavermont4View::RepaintViews()
{
    UpdateRulerMarkers();
    InvalidateView();
    if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this) {
        pSibling->UpdateRulerMarkers();
        pSibling->InvalidateView();
    }
}

void CQuavermont4View::UpdateAllViews()
{
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr);
}

void CQuavermont4View::ShowCurrentPage()
{
    if (!m_pContext || !IsScorePane())
        return;
    if (CStatusBarMac* pBar = ScoreViewStatusBar(*this)) {
        CString text;
        // Page numbers count from 0 in the context and from 1 for the reader.
        text.Format(kScoreViewPageFormat, m_pContext->GetPageNumber() + 1, m_pContext->GetPageCount());
        pBar->SetPaneText(1, text);
        text.Format(" %s", static_cast<const char*>(m_pContext->GetPageName()));
        pBar->SetPaneText(3, text);
    }
    UpdateRulerMarkers();
}

void CQuavermont4View::UpdateRulerMarkers()
{
    // Until the splitter has placed it the view is no pane yet.
    if (m_pContext && m_nPaneCount > 0 && IsScorePane())
        m_pContext->FillRulerMarkers(m_verticalRuler, m_horizontalRuler);
}

void CQuavermont4View::MoveRulerMarker(int nMarker, int nValue)
{
    if (m_pContext && IsScorePane() && !IsDocumentBusy())
        m_pContext->ApplyRulerMarker(nMarker, nValue);
    // Runs even when the value was not applied: the refresh fills the markers from the score
    // again, so a marker dragged in vain returns to its place.
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, kHintRefresh, nullptr);
}

void CQuavermont4View::PostViewCommand(UINT nId)
{
    // Runs the command once the current event has been handled. The lambda holds the id alone and
    // is tied to the application object, so it does not matter if the view is gone by then; the
    // action is looked up at that time.
    QTimer::singleShot(0, QCoreApplication::instance(), [nId] {
        QMQtActionManager* pActions = QMQtActionManager::InstanceIfCreated();
        if (QMQtAction* pAction = pActions ? pActions->FindAction(int(nId)) : nullptr)
            pAction->trigger();
    });
}

bool CQuavermont4View::RunLayoutTask(const std::function<bool(CProgressInterface&)>& task)
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    // The earlier states of document and actions are kept and put back, so a task started inside
    // another one does not end the outer one's busy state. Meanwhile OnDraw shows the wait text,
    // and RepaintStaffPositions and MoveRulerMarker leave the score alone.
    const bool bWasBusy = pDoc && pDoc->IPropertiesOwner::IsBusy();
    if (pDoc)
        pDoc->SetBusy(true);
    QMQtActionManager* pActions = QMQtActionManager::InstanceIfCreated();
    const bool bWasEnabled = pActions && pActions->IsEnabled();
    if (pActions)
        pActions->SetEnabled(false);
    const bool bResult = IScoreContextView::RunLayoutTask(task);
    if (pActions)
        pActions->SetEnabled(bWasEnabled);
    if (pDoc)
        pDoc->SetBusy(bWasBusy);
    return bResult;
}

CRect CQuavermont4View::GetRulerClientRect() const
{
    CRect client;
    GetClientRect(&client);
    return client;
}

CPoint CQuavermont4View::GetRulerScrollPosition() const
{
    return GetScrollPosition();
}

CPoint CQuavermont4View::GetRulerPageOrigin() const
{
    return m_pContext ? m_pContext->GetCurrentPageViewOrigin() : CPoint(0, 0);
}

CSize CQuavermont4View::GetRulerPageSize() const
{
    if (!m_pContext || !m_pContext->GetCurrentPage())
        return CSize(0, 0);
    const CPoint size = m_pContext->GetPageSize();
    // Uses the same 100 units to the pixel as GetRulerUnit; the two must change together or the
    // ruler would no longer match the page.
    return CSize(size.x / 100, size.y / 100);
}

// --- Undo and redo -------------------------------------------------------------------------------

namespace {

// Undoes (redoes) one group of the view's document and brings the score and the views up to date.
void ScoreViewStep(CQuavermont4View& view, bool bUndo)
{
    CQuavermont4Doc* pDoc = view.GetScoreDocument();
    if (!pDoc)
        return;
    // Entry in progress ends first: the step may remove what it edits.
    if (CScoreContext* pContext = view.GetContext()) {
        pContext->EndFretEntry();
        // Passes false, where OnClose passes true to put the typed text into the score: a new edit
        // at this point would come in between the user and the step asked for.
        pContext->EndTextEdit(false);
    }
    RunUndoSteps(*pDoc, bUndo, 1);
    // Brings the context in step with the changed score before drawing, so this has to follow the
    // undo step.
    view.RepaintStaffPositions();
}

void ScoreViewShowHistory(CQuavermont4View& view, UINT nCommandId)
{
    if (CMainFrame* pFrame = ScoreViewMainFrame())
        pFrame->ShowUndoRedoHistory(nCommandId, &view);
}

} // namespace

void CQuavermont4View::OnUndo()
{
    ScoreViewStep(*this, true);
}

void CQuavermont4View::OnRedo()
{
    ScoreViewStep(*this, false);
}

void CQuavermont4View::OnTextStyles()
{
    CScoreContext* pContext = GetContext();
    CScore* pScore = GetScore();
    if (!pContext || !pScore || !pContext->GetTransaction())
        return;
    // A text being typed takes its style from the table this dialog replaces.
    pContext->EndTextEdit(true);
    // A negative result ends the command here, with no reformatting and no repaint.
    if (CTextStylesCommand(*pScore, *pContext->GetTransaction()).Run(0, false) < 0)
        return;
    // The layout is renewed before the views are told, because they measure and draw from it.
    pScore->Reformat(nullptr);
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
    InvalidateView();
}

void CQuavermont4View::OnUpdateUndo(CCmdUI* pCmdUI)
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    // Without a document the command is disabled, as it is with nothing to undo.
    pCmdUI->Enable(pDoc && pDoc->GetUndoStack().CanUndo());
}

void CQuavermont4View::OnUpdateRedo(CCmdUI* pCmdUI)
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    pCmdUI->Enable(pDoc && pDoc->GetUndoStack().CanRedo());
}

void CQuavermont4View::OnUndoList()
{
    // The command id tells the main window which of the two histories to list.
    ScoreViewShowHistory(*this, CUndoStack::ID_EDIT_UNDO);
}

void CQuavermont4View::OnRedoList()
{
    ScoreViewShowHistory(*this, CUndoStack::ID_EDIT_REDO);
}

} // namespace qm
