// CWinThread and CWinApp: the application object with the MFC start-up protocol (InitApplication,
// InitInstance, Run, ExitInstance), the profile API, message boxes, the wait cursor and the
// recent-file list, over Qt's event loop.
//
// The application object does not derive from QApplication: it uses the QApplication of the
// process. When none exists yet, the constructor creates one and owns it (the program's main);
// when one exists (tests, which share one QApplication per executable), it adopts it and leaves
// it alone on destruction. Either way everything of the framework that the Qt application does
// (the event loop, posted task events, the application-wide event filters) works the same.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/cmdtarget.h"
#include "framework/core/cmdui.h"
#include "framework/core/collections.h"
#include "framework/io/profileappservices.h"

#include <memory>
#include <vector>

class QApplication;
class QIcon;
class QPrinter;

namespace qm {

class CDocManager;
class CDocTemplate;
class CDocument;
class CWnd;
class LambdaEventFilter;
class QMQtActionManager;
struct MSG;

// Command ids of the application's own commands.
enum : UINT {
    ID_FILE_MRU_FILE1 = 57616,
    ID_FILE_MRU_FILE16 = 57631,
    ID_APP_EXIT = 57665,
};

// The message that makes windows refresh their command states.
enum : UINT { WM_IDLEUPDATECMDUI = 0x0363 };

class CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;

    virtual BOOL InitInstance();
    // Qt's event loop; answers 1 whatever the loop's exit code.
    virtual int Run();
    // Thread messages through the message maps, then the windows' pre-translation.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();
    // Count 0 or less: refreshes the command states of the main window, the frames and all
    // actions; answers FALSE. Any other count answers FALSE at once.
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual int ExitInstance();
    // The active window if set, else the main window, else the window of Qt's active window.
    virtual CWnd* GetMainWnd();
    // Deletes the object when auto-delete is set.
    virtual void Delete();

    // Calls the handler of a window-less message from the message maps (for messages 0xC000 and
    // above the registered-message entries); answers whether one was found.
    BOOL DispatchThreadMessageEx(MSG* pMsg);

    // The frame layer's idle step: refreshes its frame windows other than the main window and
    // applies their delayed show states. OnIdle runs it after the main window's refresh.
    static void SetFrameIdleUpdate(void (*pfnUpdate)());

    // The main window is the framework's one (AfxGetMainWnd): this names the same pointer.
    CWnd*& m_pMainWnd;
    CWnd* m_pActiveWnd = nullptr;
    BOOL m_bAutoDelete = TRUE;
};

// The recent-file list: entry 0 is the most recent; an empty entry is free.
class CRecentFileList
{
public:
    CRecentFileList(
        UINT nStart, const char* lpszSection, const char* lpszEntryFormat, int nSize, int nMaxDispLen = 30);
    virtual ~CRecentFileList();
    CRecentFileList(const CRecentFileList&) = delete;
    CRecentFileList& operator=(const CRecentFileList&) = delete;

    int GetSize() const { return int(m_arrNames.size()); }
    // The entry, or the empty text for an index outside the list.
    CString GetEntry(int nIndex) const;

    // Empties the entry and moves the following ones up; nothing for an index outside the list.
    virtual void Remove(int nIndex);
    // Puts the absolute form of the path at the front; a path already in the list (compared
    // case-sensitively) moves there, and the oldest entry drops out of a full list. A null or
    // empty path throws a CFileException (badPath).
    virtual void Add(const char* lpszPathName);
    // The whole path of the entry; FALSE for an empty entry or an index outside the list.
    virtual BOOL GetDisplayName(CString& strName, int nIndex, const char* lpszCurDir = nullptr,
        int nCurDir = 0, BOOL bAtLeastName = TRUE) const;
    // Shows the entries as menu items from the command's item on (see the .cpp).
    virtual void UpdateMenu(CCmdUI* pCmdUI);
    virtual void ReadList();
    // Deletes the section and writes the non-empty entries as "File1", "File2", ...
    virtual void WriteList();

    std::vector<CString> m_arrNames;
    CString m_strSectionName;
    CString m_strEntryFormat;
    UINT m_nStart;
    int m_nMaxDisplayLength;
    CString m_strOriginal; // the first item's menu text before the list replaced it
};

// Learns whether a command is enabled, without touching a widget.
class CTestCmdUI : public CCmdUI
{
public:
    CTestCmdUI();
    void Enable(BOOL bOn = TRUE) override;

    BOOL m_bEnabled;
};

class CWinApp : public CWinThread, public CProfileAppServices
{
    DECLARE_DYNAMIC(CWinApp)
public:
    // Uses the process's QApplication, creating it from the arguments when there is none (argc
    // must then outlive the object). Becomes the current application; the registry key is the
    // Qt organisation name, the profile name a copy of the application name.
    CWinApp(const char* lpszAppName, int& argc, char** argv);
    // The same with no arguments for a QApplication it may have to create.
    explicit CWinApp(const char* lpszAppName = nullptr);
    ~CWinApp() override;

    // The Qt application the object works with.
    QApplication* GetQApplication() const;
    bool OwnsQApplication() const { return m_pOwnedQApplication != nullptr; }

    // --- Start-up protocol -----------------------------------------------------------------------
    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    // With a main window runs the event loop and answers 1; without one answers 0 at once.
    int Run() override;
    // Saves the recent-file list and a non-zero preview-pages value; answers 0.
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;

    // --- Documents (the document manager's operations; without one they answer their defaults) -----
    virtual CDocument* OpenDocumentFile(const char* lpszFileName);
    virtual void AddToRecentFileList(const char* lpszPathName);
    virtual BOOL SaveAllModified();
    virtual BOOL OnDDECommand(const char* lpszCommand);
    virtual void CloseAllDocuments(BOOL bEndSession);
    // The help entry: there is no help system, so it does nothing.
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd);
    void HideApplication();
    // Creates the document manager on first use and adds the template to it.
    void AddDocTemplate(CDocTemplate* pTemplate);
    // Null without a document manager.
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    // The document manager's save dialog; FALSE without a manager.
    virtual BOOL DoPromptFileName(
        CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate* pTemplate);
    CDocManager* GetDocManager() const { return m_pDocManager; }

    // --- Profile ------------------------------------------------------------------------------------
    // The reads and writes are the services' (framework/io/profileappservices.h).
    // Sets the organisation part of the profile store.
    void SetRegistryKey(const char* lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    const CString& GetAppName() const override { return m_strAppName; }
    const CString& GetRegistryKey() const override { return m_strRegistryKey; }
    const CString& GetProfileName() const { return m_strProfileName; }

    // Creates the recent-file list of nMaxMRU entries (none for 0; at most 16, the number of
    // recent-file command ids) and reads it, and reads "Settings"/"PreviewPages".
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    int GetPreviewPages() const { return m_nPreviewPages; }
    void SetPreviewPages(int nPages) { m_nPreviewPages = nPages; }

    // --- Message boxes and the wait cursor ----------------------------------------------------------
    // Adds the exclamation icon to plain OK, OK-Cancel, Yes-No-Cancel and Yes-No boxes; the caption
    // is the application name; the parent Qt's active window, else the main window's widget.
    // Called from another thread, the box shows on the GUI thread and the caller waits.
    int DoMessageBox(const char* lpszPrompt, UINT nType, UINT nIDPrompt) override;
    int DoMessageBoxWithCaption(const char* lpszPrompt, const char* lpszCaption, UINT nType) override;
    // 1 shows the wait cursor, -1 takes one back, 0 shows it again while it is wanted.
    void DoWaitCursor(int nCode) override;
    int GetWaitCursorCount() const { return m_nWaitCursorCount; }
    // A new icon (owned by the caller) for the icon bits of a message-box type.
    static QIcon* GetMessageBoxIcon(UINT nType);

    // --- The application's flags word (the status bar's panes add their flags here) -----------------
    DWORD GetFlags() const { return m_dwFlags; }
    void SetFlags(DWORD dwFlags) { m_dwFlags = dwFlags; }
    void AddFlags(DWORD dwFlags) { m_dwFlags |= dwFlags; }
    void ClearFlags(DWORD dwFlags) { m_dwFlags &= ~dwFlags; }

    // --- Commands -----------------------------------------------------------------------------------
    // Closes the main window on the next pass of the event loop.
    virtual void OnAppExit();
    // The page setup dialog over the printer every print starts from.
    virtual void OnFilePrintSetup();
    // That printer, made on first use; null before Print Setup was first chosen.
    QPrinter* GetPrinterSetup() const { return m_pPrinterSetup.get(); }
    virtual void OnFileNew();
    virtual void OnFileOpen();
    virtual void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    // Opens the recent file of the id (57616 the first); a file that cannot be opened leaves the
    // list. Ids beyond the list do nothing. Answers TRUE.
    virtual BOOL OnOpenRecentFile(UINT nID);
    // Closes an open font dialog; answers TRUE.
    virtual BOOL CloseOpenFontDialog();
    // Registers the application's commands with the action manager (run once by the manager).
    static void RegisterCommands(QMQtActionManager& manager);

protected:
    // The box on the GUI thread, on the active shown window or the main window.
    int ShowMessageBox(const char* lpszPrompt, const char* lpszCaption, UINT nType);
    // Installs the filter that turns the system's file-open events into OpenDocumentFile calls.
    virtual void InstallAppEventFilter();
    // Runs at the end of InitApplication; answers TRUE.
    virtual BOOL OnInitApplication();

    CString m_strAppName;
    CString m_strRegistryKey;
    CString m_strProfileName;
    CDocManager* m_pDocManager = nullptr; // owned
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    int m_nPreviewPages = 0;
    int m_nWaitCursorCount = 0;
    DWORD m_dwFlags = 0;

private:
    void Construct(const char* lpszAppName);

    std::unique_ptr<QApplication> m_pOwnedQApplication;
    std::unique_ptr<LambdaEventFilter> m_pFileOpenFilter;
    std::unique_ptr<QPrinter> m_pPrinterSetup;
};

// The application's standard message-box icon for the icon bits of a type: a new icon the caller
// deletes (the running style's, as CWinApp::GetMessageBoxIcon gives it).
QIcon* LoadMessageBoxIcon(CWinApp* pApp, UINT nType);

} // namespace qm
