/*
 * Runs the application object's life over Qt: construction makes or adopts the QApplication and
 * publishes the object as the current application, and the start-up calls then load state, run the
 * event loop and save state on exit. CWinThread supplies the loop, idle refresh and thread-message
 * dispatch, while CWinApp adds documents, profile values, message boxes, the wait cursor and
 * commands. The recent-file list passes through the profile store and is shown through actions of
 * the shared action manager. Work that must not run in place goes to the GUI thread's queue, where
 * it looks the application up again because the object may have gone by then.
 */
#include "framework/windows/winapp.h"

#include "framework/controls/frameworkcontrols.h"
#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/core/guithreadquestion.h"
#include "framework/docview/docmanager.h"
#include "framework/docview/doctemplate.h"
#include "framework/winapi/notimplemented.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cursor.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/windowfunctions.h"
#include "framework/windows/wnd.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileOpenEvent>
#include <QFontDialog>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStyle>
#include <QThread>

#include <cstring>
#include <mutex>

namespace qm {

namespace {

// ExitInstance writes and LoadStdProfileSettings reads under these names, so changing one orphans
// the values that users have already stored.
constexpr const char* kWinAppSettingsSection = "Settings";
constexpr const char* kWinAppPreviewPagesEntry = "PreviewPages";
constexpr const char* kWinAppRecentSection = "Recent File List";
// The number is the one-based position: ReadList and WriteList pass index + 1, so entry 0 is
// stored as "File1".
constexpr const char* kWinAppRecentEntryFormat = "File%d";

// What the frame layer walks on idle: its frame windows other than the main window.
void (*g_winAppFrameIdleUpdate)() = nullptr;

// The command id a menu item stands for, or -1.
int WinAppMenuItemId(QAction* pAction)
{
    // Separators and plain Qt actions fail the cast and give -1, which lies outside the range of
    // recent-file ids, so UpdateMenu leaves them in the menu.
    if (auto* action = dynamic_cast<QMQtAction*>(pAction))
        return action->GetCommandId();
    return -1;
}

CString WinAppEntryName(const CString& format, int nIndex)
{
    CString name;
    name.Format(format, nIndex);
    return name;
}

} // namespace

// --- CWinThread ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread()
    : m_pMainWnd(AfxGetModuleState()->m_pMainWnd)
{
    _AFX_THREAD_STATE* state = AfxGetThreadState();
    // The cursor position can only be asked for once a Qt GUI application exists. This base
    // constructor runs before the body of CWinApp's, so when CWinApp has to create the
    // QApplication itself, no position is recorded here.
    if (QGuiApplication::instance()) {
        const QPoint pos = QCursor::pos();
        state->m_ptCursorLastX = pos.x();
        state->m_ptCursorLastY = pos.y();
    }
    QM_NOT_IMPLEMENTED_WARN();
}

CWinThread::~CWinThread()
{
    QM_NOT_IMPLEMENTED_WARN_TAGS("tags: event loop message timer");
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

int CWinThread::Run()
{
    QCoreApplication::exec();
    return 1;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // Only messages without a window go to the message maps. Everything else, a null message
    // included, goes straight to PreTranslateAppMessage, as does a thread message for which no map
    // has an entry.
    if (pMsg && !pMsg->hwnd && DispatchThreadMessageEx(pMsg))
        return TRUE;
    return PreTranslateAppMessage(pMsg);
}

BOOL CWinThread::PumpMessage()
{
    return FALSE;
}

void CWinThread::SetFrameIdleUpdate(void (*pfnUpdate)())
{
    // There is one slot: a later call replaces the earlier function, and null switches the step
    // off because OnIdle tests it.
    g_winAppFrameIdleUpdate = pfnUpdate;
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount > 0)
        return FALSE;
    CWnd* pMainWnd = m_pMainWnd;
    if (pMainWnd && pMainWnd->GetSafeHwnd()) {
        // The main window is called directly and its descendants in a second step, since the send
        // to descendants does not include the window itself.
        CallWndProc(pMainWnd, pMainWnd->GetSafeHwnd(), WM_IDLEUPDATECMDUI, 1, 0);
        pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1, 0, TRUE);
    }
    if (g_winAppFrameIdleUpdate)
        g_winAppFrameIdleUpdate();
    // Asks only for an existing manager, so that an idle pass does not create one merely to find
    // it has no actions to refresh.
    if (QMQtActionManager* manager = QMQtActionManager::InstanceIfCreated())
        manager->UpdateActions();
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG*)
{
    return FALSE;
}

int CWinThread::ExitInstance()
{
    return 0;
}

CWnd* CWinThread::GetMainWnd()
{
    if (m_pActiveWnd)
        return m_pActiveWnd;
    if (m_pMainWnd)
        return m_pMainWnd;
    return QGuiApplication::instance() ? CWnd::FromHandle(QApplication::activeWindow()) : nullptr;
}

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

BOOL CWinThread::DispatchThreadMessageEx(MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    // Walks from the object's own map towards the base maps and stops at the first match, so a
    // derived class's entry hides a base entry for the same message.
    for (const MessageMap* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        const MessageMapEntry* entry = nullptr;
        if (pMsg->message >= WM_REGISTERED_MESSAGE) {
            // Registered messages get their number at run time, so such an entry carries the
            // marker WM_REGISTERED_MESSAGE and a pointer to the variable holding the number. The
            // comparison has to go through that pointer; nMessage alone would not tell two
            // registered messages apart.
            for (const MessageMapEntry* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e) {
                if (e->nMessage == WM_REGISTERED_MESSAGE && e->pnRegisteredMessage
                    && *e->pnRegisteredMessage == pMsg->message) {
                    entry = e;
                    break;
                }
            }
        } else {
            entry = AfxFindMessageEntry(map->lpEntries, pMsg->message, 0, 0);
        }
        if (entry) {
            AFX_DISPATCH dispatch;
            dispatch.wParam = pMsg->wParam;
            dispatch.lParam = pMsg->lParam;
            // An entry without a function still counts as found, so the message goes no further.
            if (entry->pfn)
                entry->pfn(this, dispatch);
            return TRUE;
        }
    }
    return FALSE;
}

// --- CRecentFileList -------------------------------------------------------------------------------

CRecentFileList::CRecentFileList(
    UINT nStart, const char* lpszSection, const char* lpszEntryFormat, int nSize, int nMaxDispLen)
    : m_arrNames(std::size_t(nSize > 0 ? nSize : 0))
    , m_strSectionName(lpszSection)
    , m_strEntryFormat(lpszEntryFormat)
    , m_nStart(nStart)
    , m_nMaxDisplayLength(nMaxDispLen)
{
}

CRecentFileList::~CRecentFileList() = default;

CString CRecentFileList::GetEntry(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetSize() ? m_arrNames[std::size_t(nIndex)] : CString();
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetSize())
        return;
    // Erasing and then appending an empty entry keeps the size constant: removing index 1 from A,
    // B, C leaves A, C and a free entry. The size must not shrink, because it also bounds the
    // command ids that UpdateMenu and OnOpenRecentFile accept.
    m_arrNames.erase(m_arrNames.begin() + nIndex);
    m_arrNames.emplace_back();
}

void CRecentFileList::Add(const char* lpszPathName)
{
    if (!lpszPathName || !*lpszPathName)
        AfxThrowFileException(CFileException::badPath, -1);
    // Paths have no length limit: the buffer holds the path made absolute from the current folder.
    const UINT nMax = UINT(std::strlen(lpszPathName) + QDir::currentPath().toUtf8().size() + 2);
    // The 2 extra bytes are for a separator and the terminating null. With the current folder
    // "/home/u" (7 bytes) and the path "a/b.x" (5 bytes), the result "/home/u/a/b.x" needs 13
    // bytes plus the null, which is the 14 computed.
    CString full;
    if (!AfxFullPath(full.GetBuffer(int(nMax)), nMax, lpszPathName)) {
        full.ReleaseBuffer(0);
        AfxThrowFileException(CFileException::badPath, -1);
    }
    full.ReleaseBuffer();
    const int size = GetSize();
    // Tested after the path checks, so a bad path throws even when the list has no room for any
    // entry.
    if (size == 0)
        return;
    // The slot to be overwritten: the last one unless the path is found earlier. The search can
    // skip the last slot because a match there gives the same result as no match.
    int last = size - 1;
    // Compared with case: Linux file names that differ only by case name different files.
    for (int i = 0; i < size - 1; ++i) {
        if (m_arrNames[std::size_t(i)] == full) {
            last = i;
            break;
        }
    }
    // Shifts from the back so that no entry is overwritten before it has been copied. Adding C to
    // A, B, C, D finds last = 2, the shift gives A, A, B, D, and storing at the front gives C, A,
    // B, D; D has not moved.
    for (int i = last; i > 0; --i)
        m_arrNames[std::size_t(i)] = m_arrNames[std::size_t(i - 1)];
    m_arrNames[0] = full;
}

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, const char*, int, BOOL) const
{
    if (nIndex < 0 || nIndex >= GetSize() || m_arrNames[std::size_t(nIndex)].IsEmpty())
        return FALSE;
    strName = m_arrNames[std::size_t(nIndex)];
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    auto* menu = qobject_cast<QMenu*>(pCmdUI->m_pMenu);
    const int firstId = int(pCmdUI->m_nID);
    // The text is taken once, before the first file name replaces it. Once the list has shown
    // files the item no longer carries it, and the empty state below needs it back.
    if (m_strOriginal.IsEmpty() && menu) {
        for (QAction* item : menu->actions()) {
            if (WinAppMenuItemId(item) == firstId) {
                m_strOriginal = CString(item->text());
                break;
            }
        }
    }
    // Items of the list beyond the first: taken out of the menu before it is shown again.
    auto removeItems = [&](int fromId) {
        if (!menu)
            return;
        // actions() returns a copy of the list, so removing while looping is sound. removeAction
        // only takes the action out of the menu without deleting it, and the manager can hand the
        // same one out again.
        for (QAction* item : menu->actions()) {
            const int id = WinAppMenuItemId(item);
            if (id >= fromId && id < firstId + GetSize())
                menu->removeAction(item);
        }
    };
    // With no files the first item stays in the menu as a disabled placeholder with its original
    // text. It also keeps the position at which a later update inserts the files.
    if (GetSize() == 0 || m_arrNames[0].IsEmpty()) {
        removeItems(firstId + 1);
        if (!m_strOriginal.IsEmpty())
            pCmdUI->SetText(m_strOriginal);
        pCmdUI->Enable(FALSE);
        return;
    }
    if (!menu)
        return;
    // All the list's items come out, the first included, and are put back in list order from
    // m_nIndex on. This relies on m_nIndex being the position of the first item.
    removeItems(firstId);
    QMQtActionManager* manager = QMQtActionManager::Instance();
    // Stops at the first free entry, so an entry behind a gap is not shown.
    for (int i = 0; i < GetSize() && !m_arrNames[std::size_t(i)].IsEmpty(); ++i) {
        // The action for an id is shared through the manager, so the text and enabled state set
        // here belong to the command itself and not just to this menu.
        QMQtAction* action = manager->GetOrCreateAction(firstId + i);
        const QString path = m_arrNames[std::size_t(i)].ToQString();
        // A "&" in a path is text, not a mnemonic.
        action->setText(QString::number(int((m_nStart + UINT(i) + 1) & 0xF)) + QLatin1Char(' ')
            + QString(path).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(true);
        const QList<QAction*> items = menu->actions();
        // A position at or past the end cannot name an item to insert before, so the action is
        // appended. The item list is read afresh on each pass because the previous insertion
        // lengthened it.
        if (int(pCmdUI->m_nIndex) < items.size())
            menu->insertAction(items.at(int(pCmdUI->m_nIndex)), action);
        else
            menu->addAction(action);
        ++pCmdUI->m_nID;
        ++pCmdUI->m_nIndex;
    }
    // The loop leaves the index one past the last file; this steps back onto it. Three files
    // inserted from position 5 occupy 5, 6 and 7, the index reaches 8 and ends at 7. The item
    // count is then refreshed, as the menu may have grown or shrunk.
    --pCmdUI->m_nIndex;
    pCmdUI->m_nIndexMax = UINT(menu->actions().size());
    // The actions were enabled directly and not through Enable, so the flag that marks the state
    // as decided has to be set by hand.
    pCmdUI->m_bEnableChanged = TRUE;
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // A missing key reads as the empty default, which is how a free entry is represented.
    for (int i = 0; i < GetSize(); ++i)
        m_arrNames[std::size_t(i)]
            = app->GetProfileString(m_strSectionName, WinAppEntryName(m_strEntryFormat, i + 1), "");
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // The section goes first because free entries are not written: if three files were stored and
    // two remain, the old "File3" would otherwise come back on the next read.
    app->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int i = 0; i < GetSize(); ++i) {
        const CString& name = m_arrNames[std::size_t(i)];
        if (!name.IsEmpty())
            app->WriteProfileString(m_strSectionName, WinAppEntryName(m_strEntryFormat, i + 1), name);
    }
}

// --- CTestCmdUI ------------------------------------------------------------------------------------

CTestCmdUI::CTestCmdUI()
    : m_bEnabled(TRUE)
{
}

void CTestCmdUI::Enable(BOOL bOn)
{
    // The flag is set along with the value so that a caller can tell an explicit answer from the
    // initial TRUE, which stands when no handler calls Enable.
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
}

// --- CWinApp ---------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(const char* lpszAppName, int& argc, char** argv)
{
    if (!QCoreApplication::instance())
        m_pOwnedQApplication = std::make_unique<QApplication>(argc, argv);
    Construct(lpszAppName);
}

CWinApp::CWinApp(const char* lpszAppName)
{
    if (!QCoreApplication::instance()) {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and not locals of the constructor.
        static int s_argc = 1;
        static char s_name[] = "quavermont";
        static char* s_argv[] = { s_name, nullptr };
        m_pOwnedQApplication = std::make_unique<QApplication>(s_argc, s_argv);
    }
    Construct(lpszAppName);
}

void CWinApp::Construct(const char* lpszAppName)
{
    m_strAppName = lpszAppName;
    m_strProfileName = m_strAppName;
    // A copy taken now: an organisation name given to Qt later does not reach the profile store
    // unless SetRegistryKey is called.
    m_strRegistryKey = QCoreApplication::organizationName();
    AfxGetModuleState()->m_pCurrentWinApp = this;
    AfxSetAppServices(this);

    // Posted tasks run through this filter on the Qt application object.
    GlobalEventFilter::Install();
    EnsureFrameworkControlsRegistered();

    // Once per process, not per object: a program such as a test may construct several
    // applications in turn, and each further registration would add the same commands again.
    static std::once_flag s_registerOnce;
    std::call_once(s_registerOnce,
        [] { QMQtActionManager::AddRegistration(kRegisterWinApp, &CWinApp::RegisterCommands); });
}

// Everything that touches Qt is released in the body, while the QApplication still exists. An
// owned one goes afterwards with the members, which are destroyed in reverse order of declaration,
// so the printer and the event filter precede it.
CWinApp::~CWinApp()
{
    delete m_pDocManager;
    m_pDocManager = nullptr;
    m_pRecentFileList.reset();
    // Templates registered statically but never adopted: their list and manager end with the
    // application (the templates themselves belong to whoever made them).
    delete CDocManager::pStaticList;
    CDocManager::pStaticList = nullptr;
    delete CDocManager::pStaticDocManager;
    CDocManager::pStaticDocManager = nullptr;
    AFX_MODULE_STATE* state = AfxGetModuleState();
    // The shared state is cleared only if it still names this object, so destroying an older
    // application does not unregister a newer one.
    if (state->m_pCurrentWinApp == this) {
        state->m_pCurrentWinApp = nullptr;
        AfxSetAppServices(nullptr);
        state->m_pMainWnd = nullptr;
    }
    m_pActiveWnd = nullptr;
    // Override cursors form a stack in Qt, and an adopted QApplication lives on, so each one this
    // object pushed has to be popped or the wait cursor would stay.
    while (m_nWaitCursorCount > 0) {
        --m_nWaitCursorCount;
        QApplication::restoreOverrideCursor();
    }
    m_pFileOpenFilter.reset();
    // The cursors end with the application that showed them; a later one makes its own.
    ClearCursorCache();
}

QApplication* CWinApp::GetQApplication() const
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

BOOL CWinApp::InitApplication()
{
    // Takes over the manager built by static registration. Clearing the static pointer moves the
    // ownership; otherwise the destructor would delete the same manager twice.
    if (CDocManager::pStaticDocManager && !m_pDocManager) {
        m_pDocManager = CDocManager::pStaticDocManager;
        CDocManager::pStaticDocManager = nullptr;
    }
    if (m_pDocManager)
        m_pDocManager->AddDocTemplate(nullptr);
    else
        CDocManager::bStaticInit = FALSE;
    return OnInitApplication();
}

BOOL CWinApp::OnInitApplication()
{
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    InstallAppEventFilter();
    QM_NOT_IMPLEMENTED_WARN();
    return TRUE;
}

int CWinApp::Run()
{
    if (!m_pMainWnd)
        return 0;
    CWinThread::Run();
    return 1;
}

int CWinApp::ExitInstance()
{
    QM_NOT_IMPLEMENTED_WARN();
    // A null list means LoadStdProfileSettings never made one, and the stored section is then left
    // alone. Likewise a preview-pages value of 0 writes nothing, so a value stored earlier stays.
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    if (m_nPreviewPages != 0 && HasProfileStore())
        WriteProfileInt(kWinAppSettingsSection, kWinAppPreviewPagesEntry, m_nPreviewPages);
    return 0;
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    // The base class refreshes only for counts up to 0, so the call for count 1 has no effect
    // there.
    if (lCount <= 0 || lCount == 1)
        CWinThread::OnIdle(lCount);
    if (lCount <= 0 && m_pDocManager) {
        POSITION pos = m_pDocManager->GetFirstDocTemplatePosition();
        while (pos) {
            if (CDocTemplate* pTemplate = m_pDocManager->GetNextDocTemplate(pos))
                pTemplate->OnIdle();
        }
    }
    // TRUE for counts below 1 and FALSE from 1 on, unlike the base class, which answers FALSE for
    // all counts.
    return lCount < 1;
}

void CWinApp::InstallAppEventFilter()
{
    // Installing twice would replace the filter object, so a second call, for instance from a
    // derived InitInstance, returns early.
    if (m_pFileOpenFilter)
        return;
    m_pFileOpenFilter = std::make_unique<LambdaEventFilter>();
    m_pFileOpenFilter->AddHandler(QEvent::FileOpen, [](QObject*, QEvent* pEvent) {
        const QByteArray path = static_cast<QFileOpenEvent*>(pEvent)->file().toUtf8();
        // The file is opened after the event has been delivered, since opening may show dialogs
        // and run nested loops. The path is captured by value because the event no longer exists
        // by then.
        PostTask([path] {
            if (CWinApp* app = AfxGetApp())
                app->OpenDocumentFile(path.constData());
        });
        pEvent->accept();
        return true;
    });
    QCoreApplication::instance()->installEventFilter(m_pFileOpenFilter.get());
}

// --- Documents ---------------------------------------------------------------------------------------

CDocument* CWinApp::OpenDocumentFile(const char* lpszFileName)
{
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    return m_pDocManager ? m_pDocManager->GetNextDocTemplate(pos) : nullptr;
}

BOOL CWinApp::DoPromptFileName(
    CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate* pTemplate)
{
    return m_pDocManager
        ? m_pDocManager->DoPromptFileName(fileName, nIDSTitle, lFlags, bOpenFileDialog, pTemplate)
        : FALSE;
}

void CWinApp::AddToRecentFileList(const char* lpszPathName)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(lpszPathName);
}

BOOL CWinApp::SaveAllModified()
{
    // Without a manager there are no documents to save, so the answer is TRUE and does not hold up
    // a caller that is closing.
    return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE;
}

BOOL CWinApp::OnDDECommand(const char* lpszCommand)
{
    return m_pDocManager ? m_pDocManager->OnDDECommand(lpszCommand) : FALSE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    if (m_pDocManager)
        m_pDocManager->CloseAllDocuments(bEndSession);
}

void CWinApp::WinHelp(DWORD_PTR, UINT) { }

void CWinApp::HideApplication()
{
    if (m_pMainWnd)
        m_pMainWnd->ShowWindow(SW_HIDE);
}

void CWinApp::SetRegistryKey(const char* lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey;
    m_strProfileName = m_strAppName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey)
{
    CString key;
    key.LoadString(nIDRegistryKey);
    SetRegistryKey(key);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    if (nMaxMRU != 0) {
        // The cap of 16 matches the ids ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE16; a longer list
        // would run into ids of other commands. A start number of 0 makes the first item show 1.
        m_pRecentFileList = std::make_unique<CRecentFileList>(
            0, kWinAppRecentSection, kWinAppRecentEntryFormat, int(std::min<UINT>(nMaxMRU, 16)), 30);
        m_pRecentFileList->ReadList();
    }
    m_nPreviewPages
        = HasProfileStore() ? GetProfileInt(kWinAppSettingsSection, kWinAppPreviewPagesEntry, 0) : 0;
}

// --- Message boxes and the wait cursor ---------------------------------------------------------------

int CWinApp::DoMessageBox(const char* lpszPrompt, UINT nType, UINT nIDPrompt)
{
    if (!IsGuiThread()) {
        // A modal loop runs only on the GUI thread: the caller waits for the answer there.
        const QByteArray prompt(lpszPrompt ? lpszPrompt : "");
        // On the GUI thread the function calls DoMessageBox again, which then passes the thread
        // test and shows the box. A null prompt has become an empty text on this route.
        return AskOnGuiThread(
            prompt.constData(),
            [prompt, nType, nIDPrompt] {
                // The application object may have gone while the call waited in the queue.
                CWinApp* app = AfxGetApp();
                return app ? app->DoMessageBox(prompt, nType, nIDPrompt)
                           : AfxDoMessageBoxWithoutApp(prompt, nType, nIDPrompt);
            },
            MessageBoxDefaultAnswer(nType));
    }
    return ShowMessageBox(lpszPrompt, m_strAppName, nType);
}

int CWinApp::DoMessageBoxWithCaption(const char* lpszPrompt, const char* lpszCaption, UINT nType)
{
    if (!IsGuiThread())
        return AfxMessageBoxWithCaption(lpszPrompt, lpszCaption, nType);
    return ShowMessageBox(lpszPrompt, lpszCaption, nType);
}

int CWinApp::ShowMessageBox(const char* lpszPrompt, const char* lpszCaption, UINT nType)
{
    // An icon chosen by the caller is kept. MB_OK is 0, so a plain type of 0 also gets the
    // exclamation icon, while types such as retry-cancel pass through unchanged.
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_YESNO:
            nType |= MB_ICONEXCLAMATION;
            break;
        default:
            break;
        }
    }
    // A window that was closed may still be the active one until its deletion comes through; the
    // box must not become its child.
    QWidget* parent = QApplication::activeWindow();
    if (parent && !parent->isVisible())
        parent = nullptr;
    if (!parent && m_pMainWnd)
        parent = m_pMainWnd->GetSafeHwnd();
    return MessageBox(parent, lpszPrompt, lpszCaption, nType);
}

void CWinApp::DoWaitCursor(int nCode)
{
    if (!IsGuiThread()) {
        // The cursor belongs to the GUI thread; the call goes there without waiting.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [nCode] {
                if (CWinApp* app = AfxGetApp())
                    app->DoWaitCursor(nCode);
            },
            Qt::QueuedConnection);
        return;
    }
    // The count records only the cursors pushed here, so that -1 without a matching 1 does not pop
    // an override set by other code. Calls of 1, 1, -1 leave the count at 1 and the wait cursor
    // showing; one more -1 removes it.
    if (nCode > 0) {
        ++m_nWaitCursorCount;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (nCode < 0) {
        if (m_nWaitCursorCount > 0) {
            --m_nWaitCursorCount;
            QApplication::restoreOverrideCursor();
        }
    } else if (m_nWaitCursorCount > 0) {
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    }
}

QIcon* CWinApp::GetMessageBoxIcon(UINT nType)
{
    // The warning icon serves both the exclamation type and a type without icon bits, which reach
    // the default case.
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxWarning;
    switch (nType & MB_ICONMASK) {
    case MB_ICONHAND:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case MB_ICONQUESTION:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case MB_ICONASTERISK:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    default:
        break;
    }
    return new QIcon(QApplication::style()->standardIcon(pixmap));
}

QIcon* LoadMessageBoxIcon(CWinApp* /*pApp*/, UINT nType)
{
    return CWinApp::GetMessageBoxIcon(nType);
}

// --- Commands ---------------------------------------------------------------------------------------

void CWinApp::OnAppExit()
{
    // Posted so that the command's own handler and menu have returned before the window closes.
    // The main window is looked up when the task runs, as it may have gone by then.
    PostTask([] {
        CWnd* pMainWnd = AfxGetMainWnd();
        if (pMainWnd && pMainWnd->GetSafeHwnd())
            pMainWnd->GetSafeHwnd()->close();
    });
}

// Shows the page set-up rather than nothing: the Print Setup command of the menus would otherwise
// do nothing at all, and the views print with the printer chosen here.
void CWinApp::OnFilePrintSetup()
{
    // The printer is kept between calls, so the dialog opens with the settings chosen last time.
    if (!m_pPrinterSetup)
        m_pPrinterSetup = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    CWnd* pMainWnd = AfxGetMainWnd();
    QPageSetupDialog dialog(m_pPrinterSetup.get(), pMainWnd ? pMainWnd->GetWidget() : nullptr);
    dialog.exec();
}

void CWinApp::OnFileNew() { }

void CWinApp::OnFileOpen() { }

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (m_pRecentFileList)
        m_pRecentFileList->UpdateMenu(pCmdUI);
    else if (pCmdUI)
        pCmdUI->Enable(FALSE);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    const int index = int(nID) - int(ID_FILE_MRU_FILE1);
    if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->GetSize())
        return TRUE;
    // A copy, not a reference: opening the file may move the entries, and the path is still needed
    // afterwards to find the one to remove.
    const CString path = m_pRecentFileList->GetEntry(index);
    if (path.IsEmpty())
        return TRUE;
    if (!OpenDocumentFile(path)) {
        // Opening may have reordered the list: remove the entry by its path.
        for (int i = 0; i < m_pRecentFileList->GetSize(); ++i) {
            if (m_pRecentFileList->GetEntry(i) == path) {
                m_pRecentFileList->Remove(i);
                break;
            }
        }
    }
    return TRUE;
}

BOOL CWinApp::CloseOpenFontDialog()
{
    // Rejecting ends the dialog as its Cancel button would, so code waiting in exec() gets a
    // cancelled result.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFontDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
    return TRUE;
}

void CWinApp::RegisterCommands(QMQtActionManager& manager)
{
    RegisterCommand<CWinApp>(manager, kCommandLevelApplication, ID_APP_EXIT, &CWinApp::OnAppExit);
    // Only the first id has an update handler, because one UpdateMenu call rebuilds the items of
    // all the files. The other fifteen ids need just the open handler, which works out the entry
    // from the id: 57618 - 57616 gives index 2.
    RegisterCommandWithId<CWinApp>(manager, kCommandLevelApplication, ID_FILE_MRU_FILE1,
        &CWinApp::OnOpenRecentFile, &CWinApp::OnUpdateRecentFileMenu);
    for (UINT id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_FILE16; ++id)
        RegisterCommandWithId<CWinApp>(
            manager, kCommandLevelApplication, int(id), &CWinApp::OnOpenRecentFile);
}

} // namespace qm
