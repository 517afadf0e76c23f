/*
 * Runs the program's main window around a central MDI area. The constructor builds the widgets and
 * binds them to the framework and the action manager; OnCreate later adds the tabbed tool bar, the
 * mini console's page widgets, the palettes and, last, the command server. From then on
 * SetPageState decides which tool pages are enabled and which one is in front, driven by the kind
 * of the active view or by the absence of a document. Switches, visibility and geometry are kept
 * in the hidden settings, whose owner may be null. RegisterCommands ties command numbers to the
 * handlers, which mostly pass the work on to the console, the playback code or the application
 * object.
 */
#include "shell/mainframe.h"

#include "dialogs/dialogundoredo.h"
#include "editing/undostack.h"
#include "framework/controls/qmtoolbtn.h"
#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/mdiarea.h"
#include "framework/docview/statusbarmac.h"
#include "framework/docview/view.h"
#include "framework/widgets/bluetabbar.h"
#include "framework/widgets/zoomwnd.h"
#include "framework/winapi/sysinfo.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/checkedmessagebox.h"
#include "framework/windows/menu.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/taskevent.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/vst/vstplaybacksetupdialog.h"
#include "midi/ui/jukeboxdialog.h"
#include "midi/ui/jukeboxfloating.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/mididevicedialog.h"
#include "midi/ui/qmminiconsolewidget.h"
#include "resources/resourcestrings.h"
#include "resources/theme.h"
#include "score/model/score.h"
#include "scoreview/palettemanager.h"
#include "scoreview/paletteselectordlg.h"
#include "scoreview/toolsearchmodel.h"
#include "settings/propertiesowner.h"
#include "shell/dynamicdataexchange.h"
#include "shell/qmminiconsole.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"
#include "shell/shellversion.h"
#include "shell/taskdlg.h"
#include "shell/undosteps.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include <mutex>

namespace qm {

IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWnd)

namespace {

// The action that OnToggleMiniConsole switches off when it brings up the mini console.
constexpr int kMainFramePlaybackConsoleCommand = 32872;
// The view kinds that SetViewKind turns into a page state. Another kind leaves the pages as they
// are and only disables the mini console.
constexpr int kMainFrameViewKindScore = 1;
constexpr int kMainFrameViewKindMidi = 30;
constexpr int kMainFrameViewKindImage = 32;

// Each page value is used as a bit: SetPageState ORs them into one mask, and UpdateVoiceButtons
// walks the same list. A new page has to be added here, or SetPageState will neither disable nor
// enable it and its voice buttons keep stale icons.
const std::vector<int>& MainFrameAllPages()
{
    static const std::vector<int> s_pages { kBlueTabInputOutput, kBlueTabNoteEditor, kBlueTabTools,
        kBlueTabPlayback, kBlueTabImageEditor, kBlueTabPrintPreview };
    return s_pages;
}

// The page-enabling mask of a page state, and the page it selects (0 for none).
std::pair<int, int> MainFramePagesOfState(int nState)
{
    switch (nState) {
    case kPageStateNoDocument:
        // In 0xFFE1 bits 1 to 4 are clear, so pages with those bits stay disabled. 0xFFE9 sets bit
        // 3 again, 0xFFF1 sets bit 4 instead, and 0xFFEF clears bit 4 alone. The high bits do no
        // harm, since SetPageState masks them with the real pages.
        return { 0xFFE1, kBlueTabInputOutput };
    case kPageStateMidi:
        return { 0xFFE9, kBlueTabPlayback };
    case kPageStateImage:
        return { 0xFFF1, kBlueTabImageEditor };
    case kPageStateScore:
    case kPageStateScoreFlagged:
        return { 0xFFEF, kBlueTabNoteEditor };
    case kPageStatePrintPreview:
        return { 0xFFE1, kBlueTabPrintPreview };
    default:
        // An unlisted state allows all pages and selects none, so the page in front stays there.
        return { 0xFFFF, 0 };
    }
}

IPropertiesOwner* MainFrameSettings()
{
    return GetSettingsApp();
}

} // namespace

// Undoes or redoes up to nGroups steps and stops at the first one the stack refuses. Asked for 5
// steps when the fourth is refused, it keeps the three already done.
void RunUndoSteps(CQuavermont4Doc& document, bool bUndo, int nGroups)
{
    CUndoStack& stack = document.GetUndoStack();
    for (int i = 0; i < nGroups; ++i)
        if (!(bUndo ? stack.Undo() : stack.Redo()))
            break;
    // Refreshed once after the loop, not per step, because a full layout and redraw is costly. It
    // also runs when no step succeeded.
    RefreshAfterUndoSteps(document);
}

// Brings everything derived from the document up to date after its content jumped: measure times,
// then layout, then views, then command states. The views come after the layout because they would
// otherwise draw the old one. A document without a score only gets the last two.
void RefreshAfterUndoSteps(CQuavermont4Doc& document)
{
    if (CScore* pScore = document.GetScore()) {
        pScore->RecalcMeasureTimes();
        // Breaking twice lets the second pass see the widths the first one settled.
        pScore->Reformat(nullptr);
        pScore->Reformat(nullptr);
    }
    document.UpdateAllViews(nullptr, 0, nullptr);
    QMQtActionManager::Instance()->UpdateActions();
}

CMainFrame::CMainFrame()
    : QMainWindow(nullptr)
{
    m_pUndoRedo = std::make_unique<CDialogUndoRedo>();
    m_pMiniConsole = std::make_unique<CQMMiniConsole>();
    m_pZoomWnd = std::make_unique<CZoomWnd>(nullptr);

    setObjectName(QStringLiteral("CMainFrame"));
    resize(840, 583);
    setWindowTitle(QString());
    m_pCentralWidget = new QWidget(this);
    m_pCentralWidget->setObjectName(QStringLiteral("centralwidget"));
    auto* pLayout = new QHBoxLayout(m_pCentralWidget);
    pLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pMdiArea = new QMQtMdiArea(m_pCentralWidget);
    m_pMdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_pMdiArea->setFrameShape(QFrame::StyledPanel);
    m_pMdiArea->setFrameShadow(QFrame::Raised);
    m_pMdiArea->setActivationOrder(QMdiArea::StackingOrder);
    pLayout->addWidget(m_pMdiArea);
    setCentralWidget(m_pCentralWidget);
    m_pStatusBar = new QStatusBar(this);
    m_pStatusBar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(m_pStatusBar);

    SetMDIArea(m_pMdiArea);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    // Without this, a right click on the frame would open Qt's own popup for hiding tool bars and
    // docks.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Needed for dragEnterEvent and dropEvent to be called at all.
    setAcceptDrops(true);
    if (CTheme* pTheme = GetCurrentTheme())
        m_pStatusBar->setStyleSheet(pTheme->GetStatusBarStyleSheet());

    AfxGetModuleState()->m_pMainWnd = this;
    // Bound before the action manager looks for the main window's widget: the actions and the
    // application-wide shortcuts live under it.
    Attach(this);
    // The registration belongs to the process, not to one frame, so a second frame must not add it
    // again.
    static std::once_flag s_registerOnce;
    std::call_once(s_registerOnce,
        [] { QMQtActionManager::AddRegistration(kRegisterMainFrame, &CMainFrame::RegisterCommands); });
    // Looked up before Instance() below, which creates the manager if there is none; afterwards an
    // old manager could not be told from a new one.
    QMQtActionManager* pExisting = QMQtActionManager::InstanceIfCreated();
    // A manager without a window reports itself as its parent window, hence the comparison with
    // itself.
    const bool bHadWindow = pExisting && pExisting->GetParentWindow() != pExisting;
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    pManager->SetParentWindow(this);
    // A manager made before there was a window could not bind the application-wide keys.
    if (pExisting && !bHadWindow)
        pManager->AssignShortcuts();
    // The handler captures this frame, so the destructor has to take it away again.
    pManager->SetCommandPromptHandler([this](int nCommandId) { ShowCommandPrompt(nCommandId); });
}

CMainFrame::~CMainFrame()
{
    // Asks for an existing manager only, so that tearing down the window does not create one.
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated()) {
        // The handler holds a pointer to this frame and must not be called once the frame is gone.
        pManager->SetCommandPromptHandler({});
        if (pManager->GetParentWindow() == this)
            pManager->SetParentWindow(nullptr);
        // The actions outlive the window that parented them.
        for (QMQtAction* pAction : pManager->GetActions())
            if (pAction && pAction->parent() == this)
                pAction->setParent(pManager);
    }
    CloseHintBoxes();
    // The bar lets go of the menus before they are deleted below.
    if (QMenuBar* pBar = menuBar())
        pBar->clear();
    // The cache owns the menus that GetMenus collected, whether or not they were ever shown in the
    // bar.
    for (auto& entry : m_menuCache)
        for (QMenu* pMenu : entry.second)
            delete pMenu;
    m_menuCache.clear();
    m_pPaletteSelector.reset();
    m_pUndoRedo.reset();
    m_pZoomWnd.reset();
    m_pCommandServer.reset();
    m_pMiniConsole.reset();
    SetMDIArea(nullptr);
}

BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    // The constructor has normally bound the widget already; this covers a frame that has lost its
    // binding or never had one.
    if (!GetSafeHwnd())
        Attach(this);
    return CMDIFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // A class name set by the caller is kept; only a null or empty one is filled in.
    if (!cs.lpszClass || !*cs.lpszClass)
        cs.lpszClass = "AfxMDIFrame70s";
    return TRUE;
}

// Reports the available screen area, not the size of this widget. Code that needs the place of the
// documents inside the frame uses GetMdiAreaRect.
void CMainFrame::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    CRect rect;
    GetAvailableScreenRect(rect);
    *lpRect = rect;
}

int CMainFrame::OnCreate(LPCREATESTRUCT)
{
    m_pTabBar = new CBlueTabBar(this);
    addToolBar(Qt::TopToolBarArea, m_pTabBar);
    // Has to come before FillTabPages, which asks the console for a widget for several pages.
    m_pMiniConsole->Create(CQMMiniConsole::IDD);
    // The zoom window's widget is made when a scan is first shown in it, with this frame as
    // parent, so that the window manager keeps it above the frame: most sessions never open it.
    FillTabPages();

    CPaletteManager& palettes = CPaletteManager::Instance();
    palettes.CreatePaletteBars(this);
    // -1 means that no state has been chosen yet; the next line stores the first one.
    m_nPageState = -1;
    SetPageState(kPageStateNoDocument, false);
    // The counterpart of PersistHistory(true) in OnClose. The history bar is rebuilt further down,
    // after this call.
    palettes.PersistHistory(false);
    m_pMiniConsole->SetEnabled(false);
    m_pPaletteSelector = std::make_unique<CPaletteSelectorDlg>(this);
    m_pPaletteSelector->CreateHidden();
    palettes.RebuildHistoryBar(true);
    QMQtActionManager::Instance()->UpdateActions();
    HookWidgetEvents({ QEvent::Close, QEvent::Show });
    // Files opened from elsewhere while the program runs come here. Started last, so that a
    // request from a second instance finds the pages, consoles and palettes already built.
    m_pCommandServer = std::make_unique<DynamicDataExchange>();
    // The result is not checked: if another instance answers under the name or the socket cannot
    // be made, the frame opens all the same and just gets no forwarded files.
    m_pCommandServer->DDEEnable(this);
    return 0;
}

// Buttons, separators and stretches appear in the order of the calls, so moving a call moves the
// button. Buttons are created per page: the same command number on two pages gives two separate
// buttons, which is why later code looks them up by page and number.
void CMainFrame::FillTabPages()
{
    CBlueTabBar& bar = *m_pTabBar;
    const QSize size(kBlueTabButtonSize, kBlueTabButtonSize);
    const auto buttons = [&bar, &size](int nPage, std::initializer_list<int> ids) {
        for (int nId : ids)
            bar.AddButton(nPage, nId, size);
    };
    // The console makes a new widget for each page, because a widget can sit under only one
    // parent. The closing stretch takes up the free space, so this is called last for a page.
    const auto console = [this, &bar](int nPage) {
        bar.AddSeparator(nPage);
        bar.InsertWidget(nPage, m_pMiniConsole->CreatePageWidget(bar.GetPage(nPage)), -1);
        bar.AddSeparator(nPage);
        bar.AddStretch(nPage);
    };
    // Undo and redo with their history lists.
    const auto undoRedo = [&buttons](int nPage) { buttons(nPage, { 57643, 34110, 57644, 34111 }); };

    int p = kBlueTabInputOutput;
    buttons(p, { 57601, 57603, 32867, 32863 });
    bar.AddSeparator(p);
    buttons(p, { 57600, 32807, 32808 });
    bar.AddSeparator(p);
    buttons(p, { 32925, 64719 });
    console(p);

    p = kBlueTabNoteEditor;
    buttons(p, { 57601, 57603 });
    bar.AddSeparator(p);
    buttons(p, { 33186, 32855, 32872, 32935, 32834, 32836, 33189, 32839 });
    bar.AddSeparator(p);
    undoRedo(p);
    buttons(p, { 375, 33207, 32807, 32808 });
    console(p);

    p = kBlueTabTools;
    buttons(p, { 57601, 57603 });
    bar.AddSeparator(p);
    buttons(p, { 33186, 32855, 32872, 32935, 33189, 32839, 32853, 63505, 63506 });
    undoRedo(p);
    buttons(p, { 375, 32807, 32808 });
    console(p);

    p = kBlueTabPlayback;
    buttons(p, { 57601, 57603 });
    bar.AddSeparator(p);
    buttons(p, { 33186, 32855, 32872, 32935, 22464, 33174 });
    bar.AddSeparator(p);
    // The karaoke view has no menu entry; its button here is the one way to open it.
    buttons(p, { 33131, 33133, 33132, 33134, 375 });
    undoRedo(p);
    buttons(p, { 32807, 32808, 32809 });
    console(p);

    // The image and print preview pages get no console widgets, so they add their closing stretch
    // themselves.
    p = kBlueTabImageEditor;
    buttons(p, { 57601, 57603, 32867, 32863 });
    bar.AddSeparator(p);
    buttons(p, { 375, 32807, 32808, 142, 143 });
    bar.AddSeparator(p);
    buttons(p, { 371, 32805, 374, 32771, 365, 373, 372, 33194, 33173, 34107 });
    undoRedo(p);
    bar.AddSeparator(p);
    bar.AddStretch(p);

    // SetPageState keeps this page hidden except in the print preview state.
    p = kBlueTabPrintPreview;
    buttons(p, { 375 });
    bar.AddStretch(p);
}

// Switches the tool pages to a state: disables all of them, selects the state's page, then enables
// those its mask allows. Does nothing before OnCreate has made the tab bar. bForced matters only
// for leaving the print preview towards a score state.
void CMainFrame::SetPageState(int nState, bool bForced)
{
    if (!m_pTabBar)
        return;
    // While the remembered state is the print preview, a score view that reports itself must not
    // pull the user out of it. Other states, such as the loss of the last document, still get
    // through.
    if (!bForced && m_nPageState == kPageStatePrintPreview
        && (nState == kPageStateScore || nState == kPageStateScoreFlagged))
        return;
    // The union of all page bits, used to disable every page now and to trim the mask at the end.
    int nAll = 0;
    for (int nPage : MainFrameAllPages())
        nAll |= nPage;
    m_pTabBar->EnablePages(nAll, false);
    const std::pair<int, int> pages = MainFramePagesOfState(nState);
    if (nState == kPageStatePrintPreview) {
        m_pTabBar->ShowPage(kBlueTabPrintPreview, true);
        m_pTabBar->SelectPage(kBlueTabPrintPreview);
    } else {
        m_pTabBar->ShowPage(kBlueTabPrintPreview, false);
        if (pages.second)
            m_pTabBar->SelectPage(pages.second);
    }
    // The AND drops mask bits that belong to no page; the default mask 0xFFFF, for example,
    // becomes exactly nAll.
    m_pTabBar->EnablePages(pages.first & nAll, true);
    // A state outside this range still changes the pages above but is not remembered, so the
    // previous value stays in m_nPageState.
    if (nState >= 0 && nState <= kPageStateScoreFlagged)
        m_nPageState = nState;
}

// Translates the kind of the active view into a page state and enables the mini console to match.
// bFlag makes a difference only for a score view.
void CMainFrame::SetViewKind(int nViewKind, bool bFlag)
{
    int nState;
    if (nViewKind == kMainFrameViewKindScore)
        nState = bFlag ? kPageStateScoreFlagged : kPageStateScore;
    else if (nViewKind == kMainFrameViewKindMidi)
        nState = kPageStateMidi;
    else if (nViewKind == kMainFrameViewKindImage)
        nState = kPageStateImage;
    else {
        m_pMiniConsole->SetEnabled(false);
        return;
    }
    SetPageState(nState, false);
    // Follows the requested state, even if SetPageState has just refused it because of the print
    // preview. An image view therefore turns the console off, while score and MIDI views turn it
    // on.
    m_pMiniConsole->SetEnabled(
        nState == kPageStateScore || nState == kPageStateMidi || nState == kPageStateScoreFlagged);
}

void CMainFrame::SetMiniConsoleMidi(CMidi* pMidi)
{
    if (m_pMiniConsole)
        m_pMiniConsole->SetPlaybackDocument(pMidi);
}

// Updates the two voice buttons on every page that has them, not just the page in front, so that
// switching pages shows the right icons. As FillTabPages stands, those are the note editor and
// tools pages; FindButton gives null for the others.
void CMainFrame::UpdateVoiceButtons(int nColorKind, bool bVisible)
{
    if (!m_pTabBar)
        return;
    for (int nPage : MainFrameAllPages()) {
        if (CQMToolBtn* pButton = m_pTabBar->FindButton(nPage, 33189))
            pButton->SetIconId(bVisible ? 33189 : 647958, true);
        if (CQMToolBtn* pButton = m_pTabBar->FindButton(nPage, 32839)) {
            // Kinds 1 to 4 have an icon each, so kind 3 sets 647907. Another value leaves the
            // present icon alone.
            switch (nColorKind) {
            case 1:
                pButton->SetIconId(32839, true);
                break;
            case 2:
                pButton->SetIconId(647906, true);
                break;
            case 3:
                pButton->SetIconId(647907, true);
                break;
            case 4:
                pButton->SetIconId(647908, true);
                break;
            default:
                break;
            }
        }
    }
}

// The button's rectangle in screen coordinates, or an empty one when the page in front has no such
// button.
CRect CMainFrame::GetVoiceColorButtonRect() const
{
    if (!m_pTabBar)
        return CRect();
    CQMToolBtn* pButton = m_pTabBar->FindButton(m_pTabBar->GetCurrentPage(), 32839);
    if (!pButton)
        return CRect();
    const QPoint topLeft = pButton->mapToGlobal(QPoint(0, 0));
    // Right and bottom lie one past the last pixel: a 24 by 24 button at (100, 50) gives (100, 50,
    // 124, 74).
    return CRect(topLeft.x(), topLeft.y(), topLeft.x() + pButton->width(), topLeft.y() + pButton->height());
}

QRect CMainFrame::GetMdiAreaRect() const
{
    if (!m_pMdiArea)
        return QRect();
    // In the frame's own coordinates, unlike GetVoiceColorButtonRect. The cast is needed because
    // mapTo takes a non-const parent although it changes nothing.
    return QRect(m_pMdiArea->mapTo(const_cast<CMainFrame*>(this), QPoint(0, 0)), m_pMdiArea->size());
}

void CMainFrame::ShowSymbolSelector(bool bShow)
{
    if (m_pPaletteSelector)
        m_pPaletteSelector->Show(bShow);
}

// Opens the list of undo or redo steps under the button that belongs to the command. It needs one
// of the two commands, a view with a document of this program and an existing tab bar; otherwise
// it returns without a popup.
void CMainFrame::ShowUndoRedoHistory(UINT nCommandId, CView* pView)
{
    if (nCommandId != CUndoStack::ID_EDIT_UNDO && nCommandId != CUndoStack::ID_EDIT_REDO)
        return;
    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(pView ? pView->GetDocument() : nullptr);
    if (!pDoc || !m_pTabBar)
        return;
    const CUndoStack& stack = pDoc->GetUndoStack();
    const int nCount = nCommandId == CUndoStack::ID_EDIT_UNDO ? stack.UndoCount() : stack.RedoCount();
    // The popup's window is built once, at its first opening, without a parent window; it undoes
    // in the active document of this frame. (Built with the frame, the hidden popup kept a second
    // start of the program from handing its file over.)
    if (!m_pUndoRedo->GetSafeHwnd()) {
        m_pUndoRedo->Create(CDialogUndoRedo::IDD, nullptr);
        m_pUndoRedo->SetOwner(this);
    }
    // The list is refilled at each opening, since the window is reused and the stack may have
    // changed meanwhile.
    stack.FillHistoryList(m_pUndoRedo->GetList(), nCommandId);
    m_pUndoRedo->SetCommand(nCommandId);
    m_nUndoRedoCommand = nCommandId;
    CQMToolBtn* pButton = m_pTabBar->FindButton(m_pTabBar->GetCurrentPage(), int(nCommandId));
    // Not every page has undo and redo buttons. Without one there is nothing to place the popup
    // under, so it is filled but not positioned.
    if (!pButton)
        return;
    const QPoint topLeft = pButton->mapToGlobal(QPoint(0, 0));
    m_pUndoRedo->PlaceUnder(
        CRect(topLeft.x(), topLeft.y(), topLeft.x() + pButton->width(), topLeft.y() + pButton->height()),
        nCount);
}

// --- Menus and status bar --------------------------------------------------------------------------

const std::vector<QMenu*>& CMainFrame::GetMenus(UINT nMenuId)
{
    // The menus of an id are built at the first request and reused afterwards. The caller gets a
    // reference into the cache and must not delete the menus; the destructor does that.
    auto it = m_menuCache.find(nMenuId);
    if (it == m_menuCache.end()) {
        std::vector<QMenu*> menus;
        for (CMenu* pMenu : GetMenuBarTemplate(int(nMenuId))) {
            // Attached once, while the menu is being built, so that menus from the cache do not
            // get the window list twice.
            AttachMdiWindowList(pMenu, m_pMdiArea);
            menus.push_back(pMenu);
        }
        it = m_menuCache.emplace(nMenuId, std::move(menus)).first;
    }
    return it->second;
}

void CMainFrame::SetMenuBar(UINT nMenuId)
{
    m_nShownMenuBar = nMenuId;
    QMenuBar* pBar = menuBar();
    // Takes the old menus off the bar without destroying them; they stay in the cache for the next
    // switch.
    pBar->clear();
    for (QMenu* pMenu : GetMenus(nMenuId))
        pBar->addMenu(pMenu);
}

// Puts the status bar of the active view into the frame's bar, where one is shown at a time. Null
// or the bar already there changes nothing.
void CMainFrame::InstallStatusBar(CStatusBarMac* pStatusBar)
{
    if (!pStatusBar)
        return;
    CStatusBarMac* pOld = m_pStatusBar->findChild<CStatusBarMac*>(QStringLiteral("CStatusBarMac"));
    if (pOld == pStatusBar)
        return;
    if (pOld) {
        // Text the user has typed in the search field moves along to the new bar.
        pStatusBar->SetEditText(pOld->GetEditText());
        m_pStatusBar->removeWidget(pOld);
        // removeWidget hides the old bar but leaves it a child of m_pStatusBar, where findChild
        // above would still find it by name. Moving it under the frame prevents that and keeps it
        // alive for a later return.
        pOld->setParent(this);
        pOld->hide();
    }
    m_pStatusBar->addWidget(pStatusBar, 1);
    // A bar that was swapped out earlier is hidden, and addWidget does not show it again.
    pStatusBar->show();
    m_pShownStatusBar = pStatusBar;
}

void CMainFrame::ShowCommandPrompt(int nCommandId)
{
    CFrameWnd* pFrame = GetActiveFrame();
    // Takes only a status bar that already exists, so showing a prompt never creates one.
    CStatusBarMac* pBar = pFrame ? pFrame->GetStatusBarIfCreated() : nullptr;
    if (!pBar)
        return;
    pBar->SetPaneText(0, GetCommandPrompt(UINT(nCommandId)).first, TRUE);
}

void CMainFrame::OnFocusStatusSearch()
{
    if (CStatusBarMac* pBar = m_pStatusBar->findChild<CStatusBarMac*>(QStringLiteral("CStatusBarMac")))
        pBar->FocusEdit();
}

// --- Window life -----------------------------------------------------------------------------------

void CMainFrame::ShowMainWindow()
{
    IPropertiesOwner* pSettings = MainFrameSettings();
    // The first start has no stored geometry. That case and data which restoreGeometry rejects
    // both end in a maximized window.
    const QByteArray geometry
        = pSettings ? pSettings->GetHiddenBinary(kMainFrameGeometrySetting) : QByteArray();
    if (!geometry.isEmpty() && restoreGeometry(geometry))
        show();
    else
        showMaximized();
}

void CMainFrame::OnShowWindow(BOOL bShow, UINT)
{
    IPropertiesOwner* pSettings = MainFrameSettings();
    // The console restores its own geometry when it shows.
    if (bShow && pSettings && m_pMiniConsole)
        m_pMiniConsole->SetVisible(pSettings->GetHiddenBool(kMainFrameConsoleVisibleSetting));
    Default();
}

void CMainFrame::OnClose()
{
    // The last-used tools come back on the next start.
    CPaletteManager::Instance().PersistHistory(true);
    // The console's visibility must be read before it is hidden below, or the setting would be
    // stored as false on every close.
    if (IPropertiesOwner* pSettings = MainFrameSettings()) {
        // Hiding the console below saves its geometry.
        pSettings->SetHiddenBool(
            kMainFrameConsoleVisibleSetting, m_pMiniConsole && m_pMiniConsole->IsVisible());
        pSettings->SetHiddenBinary(kMainFrameGeometrySetting, saveGeometry());
    }
    if (m_pMiniConsole)
        m_pMiniConsole->SetVisible(false);
    CMDIFrameWnd::OnClose();
    // The main window closed (not refused by a document) ends the event loop, whatever other
    // windows are still about.
    if (!isVisible() && AfxGetMainWnd() == this)
        QCoreApplication::quit();
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* pSub)
{
    // Null means that no document window is active any more: the pages and the menu bar then go
    // back to their form without a document. A real window is left to the base class.
    if (pSub) {
        CMDIFrameWnd::OnSubWindowActivated(pSub);
        return;
    }
    m_nPageState = -1;
    SetPageState(kPageStateNoDocument, false);
    SetMenuBar(kMenuBarNoDocument);
}

// --- Drops -------------------------------------------------------------------------------------------

void CMainFrame::dragEnterEvent(QDragEnterEvent* pEvent)
{
    // Only a copy of something with URLs is accepted; an event left unaccepted makes Qt refuse the
    // drag.
    if (pEvent->proposedAction() == Qt::CopyAction && pEvent->mimeData() && pEvent->mimeData()->hasUrls())
        pEvent->acceptProposedAction();
}

bool CMainFrame::nativeEvent(const QByteArray& eventType, void* pMessage, long* pResult)
{
    // False lets Qt go on handling the event. The server is null until the end of OnCreate.
    return m_pCommandServer && m_pCommandServer->HandleNativeEvent(eventType, pMessage, pResult);
}

void CMainFrame::dropEvent(QDropEvent* pEvent)
{
    if (pEvent->proposedAction() != Qt::CopyAction || !pEvent->mimeData() || !pEvent->mimeData()->hasUrls())
        return;
    pEvent->acceptProposedAction();
    for (const QUrl& url : pEvent->mimeData()->urls()) {
        const QByteArray path = url.toLocalFile().toUtf8();
        // Opening a file can take long or show dialogs, so it is posted and the drop event returns
        // first. The path is captured by value because the URL list is gone by then, and the
        // application is looked up only when the task runs.
        PostTask([path] {
            if (CQuavermont4App* pApp = GetQuavermont4App())
                pApp->OpenDocumentFile(path.constData());
        });
    }
}

// --- Hints -----------------------------------------------------------------------------------------

int CMainFrame::RunHintBox(
    DWORD nSetting, const QString& caption, const QString& text, const QString& checkText)
{
    IPropertiesOwner* pSettings = MainFrameSettings();
    // A hint that is switched off returns 0, which callers treat like any answer other than IDYES.
    if (!pSettings || !pSettings->GetHiddenBool(nSetting))
        return 0;
    CCheckedMessageBox box(this);
    // Registered while its modal loop runs, so that CloseHintBoxes can end it from elsewhere.
    m_hintBoxes.push_back(&box);
    const int nResult = box.DoMessageBox(caption.toUtf8().constData(), text.toUtf8().constData(),
        checkText.toUtf8().constData(), MB_YESNO | MB_ICONQUESTION, 0);
    // The box lives on this stack frame, so its pointer has to leave the list before the method
    // returns.
    m_hintBoxes.erase(std::remove(m_hintBoxes.begin(), m_hintBoxes.end(), &box), m_hintBoxes.end());
    // The check box counts whatever button was pressed: "No" with a tick also stops the hint for
    // good.
    if (box.m_nCheck)
        pSettings->SetHiddenBool(nSetting, false);
    return nResult;
}

void CMainFrame::OnUserGuideHint()
{
    if (RunHintBox(kMainFrameUserGuideHintSetting, QString::fromUtf8(GetResourceString(64217)),
            QString::fromUtf8(GetResourceString(64218)), QString::fromUtf8(GetResourceString(63051)))
        == IDYES)
        if (CQuavermont4App* pApp = GetQuavermont4App())
            pApp->OnHelpUsingQuavermontOffline();
}

void CMainFrame::ShowQuickKeysHint()
{
    if (RunHintBox(kMainFrameQuickKeysHintSetting, tr("Quavermont 64 Quick-keys Map"),
            tr("Do you want to open keyboard shortcuts for Quavermont 64 (Quick-keys Map)?"),
            tr("Don't show this window again"))
        == IDYES)
        if (CQuavermont4App* pApp = GetQuavermont4App())
            pApp->OnQuickKeysMap();
}

void CMainFrame::ShowSilentPlaybackNotice(bool bStarted)
{
    const QString text = bStarted
        ? tr("Nothing can be heard: no sound device could be opened for playback.\n\nChoose a working "
             "device in Playback > Playback Setup, or check the system's sound settings.")
        : tr("Playback could not start: no sound device could be opened.\n\nChoose a working device in "
             "Playback > Playback Setup, or check the system's sound settings.");
    // One notice serves repeated failures: while it is open, only its text is replaced. The box
    // deletes itself on closing, so m_pSilentNotice has to become null at that moment for this
    // test to hold.
    if (!m_pSilentNotice) {
        m_pSilentNotice = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(ShellProgramName()), text,
            QMessageBox::Ok, GetSafeHwnd());
        m_pSilentNotice->setAttribute(Qt::WA_DeleteOnClose);
        // Not modal, so the user can open the playback setup while the notice is still up.
        m_pSilentNotice->setWindowModality(Qt::NonModal);
    }
    m_pSilentNotice->setText(text);
    m_pSilentNotice->show();
    m_pSilentNotice->raise();
}

void CMainFrame::CloseHintBoxes()
{
    // Closed without an answer: the check box is not read, so the settings stay as they are.
    const std::vector<CCheckedMessageBox*> boxes = m_hintBoxes;
    // Walks a copy, because RunHintBox removes each box from m_hintBoxes once its dialog has
    // ended.
    for (CCheckedMessageBox* pBox : boxes)
        pBox->EndDialog(IDCANCEL);
}

// --- Commands --------------------------------------------------------------------------------------

void CMainFrame::OnToggleTabbedDocuments()
{
    // Only flips the setting; OnUpdateToggleTabbedDocuments applies it to the MDI area.
    if (IPropertiesOwner* pSettings = MainFrameSettings())
        pSettings->SetHiddenBool(kMdiTabbedProperty, !pSettings->GetHiddenBool(kMdiTabbedProperty));
}

void CMainFrame::OnUpdateToggleTabbedDocuments(CCmdUI* pCmdUI)
{
    IPropertiesOwner* pSettings = MainFrameSettings();
    const bool bTabbed = pSettings && pSettings->GetHiddenBool(kMdiTabbedProperty);
    pCmdUI->SetCheck(bTabbed ? 1 : 0);
    // The MDI area is brought in line here, so the stored setting also takes effect at start-up or
    // when something else changes it. The comparison avoids switching the area at each update.
    if (m_pMdiArea && m_pMdiArea->IsTabbed() != bTabbed)
        m_pMdiArea->SetTabbed(bTabbed);
}

void CMainFrame::OnToggleMiniConsole()
{
    if (m_pMiniConsole->IsVisible()) {
        m_pMiniConsole->SetVisible(false);
        return;
    }
    m_pMiniConsole->SetVisible(true);
    // The two consoles are not left open together: showing the mini console triggers the other
    // one's action to close it. The test for checked matters, since triggering an unchecked action
    // would open it instead. Hiding the mini console does not bring the other one back.
    QMQtAction* pConsole = QMQtActionManager::Instance()->FindAction(kMainFramePlaybackConsoleCommand);
    if (pConsole && pConsole->isChecked())
        pConsole->trigger();
}

void CMainFrame::OnUpdateToggleMiniConsole(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pMiniConsole->IsVisible() ? 1 : 0);
}

void CMainFrame::OnEcho()
{
    IPropertiesOwner* pSettings = MainFrameSettings();
    if (!pSettings)
        return;
    // The new value is stored before playback is told, so the choice is kept even when there is no
    // playback object.
    const bool bEcho = !pSettings->GetHiddenBool(kMainFrameEchoSetting);
    pSettings->SetHiddenBool(kMainFrameEchoSetting, bEcho);
    if (CMidiPlayback* pPlayback = CMidiPlayback::CreateInstance()) {
        if (bEcho)
            pPlayback->StartEcho();
        else
            pPlayback->StopEcho();
    }
}

void CMainFrame::OnUpdateEcho(CCmdUI* pCmdUI)
{
    IPropertiesOwner* pSettings = MainFrameSettings();
    pCmdUI->SetCheck(pSettings && pSettings->GetHiddenBool(kMainFrameEchoSetting) ? 1 : 0);
}

void CMainFrame::OnMidiDevices()
{
    // Playback must not be running on a device that the dialog may replace.
    CMidiPlayback::CreateInstance()->StopPlaying();
    bool bDevicesChanged = false;
    {
        CMidiDeviceDialog dialog(this);
        dialog.DoModal();
        // Asks whether devices were applied rather than how the dialog was closed, so devices
        // applied before a cancel still count. The flag outlives the block, which destroys the
        // dialog before the scores are recalculated.
        bDevicesChanged = dialog.HasAppliedDevices();
    }
    if (CQuavermont4App* pApp = GetQuavermont4App(); pApp && bDevicesChanged) {
        pApp->RecalcAllScores();
        pApp->RefreshDocumentsMidiDevices();
    }
    // The command states follow the devices.
    QMQtActionManager::Instance()->UpdateActions();
    if (m_pTabBar)
        m_pTabBar->SelectPage(kBlueTabPlayback);
    // From here on the steps also run when no device was changed.
    UpdateMidiConsole(nullptr, kMidiConsoleDevicesHint, nullptr);
    if (CNativeSoundsDevice* pVst = NativeDeviceAt(kNativeVstDevice))
        pVst->ShowEditorWindow(0);
}

void CMainFrame::OnPlaybackSetupVst()
{
    CVstPlaybackSetupDialog dialog(this);
    CNativeSoundsDevice* pVst = nullptr;
    // The device loads its plug-in list when it opens: a changed list takes effect by reopening.
    if (dialog.DoModal() == IDOK && (pVst = NativeDeviceAt(kNativeVstDevice)) != nullptr) {
        pVst->Close();
        pVst->Open();
        return;
    }
    if (CQuavermont4App* pApp = GetQuavermont4App())
        pApp->RecalcAllScores();
}

void CMainFrame::OnTaskWindow()
{
    CTaskDlg dialog(this);
    dialog.DoModal();
}

void CMainFrame::OnPlayPause()
{
    m_pMiniConsole->OnPlayPause();
}

void CMainFrame::OnStop()
{
    m_pMiniConsole->OnStop();
}

void CMainFrame::OnToBeginning()
{
    m_pMiniConsole->OnToBeginning();
}

void CMainFrame::OnUpdatePlayback(CCmdUI* pCmdUI)
{
    // Serves the commands 1171, 1172 and 1173 alike; the console sets their state.
    m_pMiniConsole->OnUpdatePlayback(pCmdUI);
}

void CMainFrame::SetActiveMidi(CMidi* pMidi)
{
    FollowActiveMidiDocument(pMidi);
}

void CMainFrame::OnMidiPanic()
{
    // Playback stops first, so that it cannot start new notes after they have all been switched
    // off.
    CMidiPlayback::CreateInstance()->StopPlaying();
    // Notes hang also when nothing plays (echo, a device that missed its note-off).
    AllNotesOff16();
}

void CMainFrame::OnJukebox()
{
    // With false this only looks for a floating window that is already open. If there is one, it
    // is brought to the front and the dialog is skipped.
    if (CJukeboxFloating* pFloating = CJukeboxFloating::GetWindow(false, nullptr)) {
        if (QWidget* pWidget = pFloating->GetSafeHwnd()) {
            pWidget->show();
            pWidget->raise();
            pWidget->activateWindow();
        }
        return;
    }
    CJukeboxDialog dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    // Passing true makes the window, with this frame as its parent, after the dialog has been
    // confirmed.
    if (CJukeboxFloating* pFloating = CJukeboxFloating::GetWindow(true, this))
        pFloating->ShowWindow(SW_SHOW);
}

void CMainFrame::OnVstEditor()
{
    CNativeSoundsDevice* pVst = NativeDeviceAt(kNativeVstDevice);
    if (!pVst)
        return;
    if (pVst->IsEditorWindowVisible(0))
        pVst->HideEditorWindow(0);
    else
        pVst->ShowEditorWindow(0);
}

void CMainFrame::OnUpdateVstEditor(CCmdUI* pCmdUI)
{
    const CNativeSoundsDevice* pVst = NativeDeviceAt(kNativeVstDevice);
    // Without a VST device the command is greyed, matching OnVstEditor, which does nothing then.
    pCmdUI->Enable(pVst != nullptr);
    pCmdUI->SetCheck(pVst && pVst->IsEditorWindowVisible(0) ? 1 : 0);
}

CToolSearchModel* CMainFrame::GetToolSearchModel()
{
    // Made at the first request and kept, so all callers share one model.
    if (!m_pToolSearchModel)
        m_pToolSearchModel = new CToolSearchModel(this);
    return m_pToolSearchModel;
}

void CMainFrame::OnRecoverAutosaved()
{
    if (CQuavermont4App* pApp = GetQuavermont4App())
        pApp->RecoverAutosaved();
}

// Called through the registration made in the constructor, and static because it binds handlers to
// the class rather than to one frame. Numbers must agree with those FillTabPages gives its
// buttons, as 32935 and 32809 do.
void CMainFrame::RegisterCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelMainFrame;
    RegisterCommand<CMainFrame>(
        manager, L, 64309, &CMainFrame::OnToggleTabbedDocuments, &CMainFrame::OnUpdateToggleTabbedDocuments);
    RegisterCommand<CMainFrame>(
        manager, L, 32935, &CMainFrame::OnToggleMiniConsole, &CMainFrame::OnUpdateToggleMiniConsole);
    RegisterCommand<CMainFrame>(manager, L, 22452, &CMainFrame::OnEcho, &CMainFrame::OnUpdateEcho);
    RegisterCommand<CMainFrame>(manager, L, 22433, &CMainFrame::OnMidiDevices);
    // These four numbers get handlers that are empty by name and have no work of their own here.
    for (int nId : { 32799, 59392, 32838, 32929 })
        RegisterCommand<CMainFrame>(manager, L, nId, &CMainFrame::OnEmptyCommand, &CMainFrame::OnEmptyUpdate);
    RegisterCommand<CMainFrame>(manager, L, 32899, &CMainFrame::OnTaskWindow);
    RegisterCommand<CMainFrame>(manager, L, 32885, &CMainFrame::OnUserGuideHint);
    RegisterCommand<CMainFrame>(manager, L, 1173, &CMainFrame::OnPlayPause, &CMainFrame::OnUpdatePlayback);
    RegisterCommand<CMainFrame>(manager, L, 1172, &CMainFrame::OnStop, &CMainFrame::OnUpdatePlayback);
    RegisterCommand<CMainFrame>(manager, L, 1171, &CMainFrame::OnToBeginning, &CMainFrame::OnUpdatePlayback);
    RegisterCommand<CMainFrame>(manager, L, 32809, &CMainFrame::OnVstEditor, &CMainFrame::OnUpdateVstEditor);
    RegisterCommand<CMainFrame>(manager, L, 22444, &CMainFrame::OnMidiPanic);
    RegisterCommand<CMainFrame>(manager, L, 22445, &CMainFrame::OnJukebox);
    RegisterCommand<CMainFrame>(manager, L, 64780, &CMainFrame::OnFocusStatusSearch);
}

} // namespace qm
