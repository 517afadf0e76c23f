// CQuavermont4App: the one application object of the program. It owns the document templates, the
// theme, the clipboards, the language manager and the program settings (its IPropertiesOwner
// half), starts the program in InitInstance (splash, first-run language, settings, templates, main
// frame, posted start-up work) and tears the services down in ExitInstance.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/winapp.h"
#include "score/model/drumdata.h"
#include "settings/propertiesowner.h"
#include "settingsui/languagemanager.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QSplashScreen;

namespace qm {

class CCmdUI;
class CImage;
class CMainFrame;
class QMQtActionManager;
class CMidiClipboard;
class CMultiExtDocTemplate;
class CScoreClipboard;
class CTheme;
class GlobalEventFilter;

// The application's mode flags.
enum : DWORD {
    kAppFlagStartRecognition = 0x1,
    kAppFlagCreateNothing = 0x2,
    kAppFlagFixedTypeOpen = 0x4,
    // Set while the System Manager applies its changes.
    kAppFlagSystemManagerApplying = 0x10,
    // A Go To target kind plus one (1 part, 2 page, 3 measure) for the next Go To dialog to open on.
    kAppFlagGoToKindMask = 0x300,
    kAppFlagJukeboxLoading = 0x400,
    kAppFlagScanningAvailable = 0x1000,
    kAppFlagCreateNothingToo = 0x2000,
    kAppFlagNewMidi = 0x20000,
    kAppFlagNewMidiRecording = 0x40000,
    kAppFlagMidiConvert = 0x80000,
    kAppFlagNewDrumScore = 0x100000,
    kAppFlagDrumTrackSettings = 0x200000,
};

// Template masks: bit i selects the i-th registered template.
enum : int {
    kTemplateMaskScore = 0x1,
    kTemplateMaskMidiOverview = 0x2,
    kTemplateMaskPianoRoll = 0x4,
    kTemplateMaskEventList = 0x8,
    kTemplateMaskKaraoke = 0x10,
    kTemplateMaskImage = 0x20,
    kTemplateMaskAnyMidi = 0x1E,
};

// The view kinds the views report when they become active (SwitchMainTab).
enum : int {
    kViewKindScore = 1,
    kViewKindMidi = 30,
    kViewKindImage = 32,
};

// The settings and string ids start-up reads.
enum : DWORD {
    kAppRunCounterSetting = 146,
    kAppScanFlagsSetting = 208,
    kAppShowTaskWindowSetting = 67,
    kAppLanguageEnglish = 31,
    kAppLanguageGerman = 42,
    kAppCongratulationsString = 57349,
    kAppRecoverQuestionString = 36,
    kAppCriticalErrorString = 1176,
    kAppSampleFolderString = 63539,
    kAppTaskWindowCommand = 32899,
    kAppUserGuideHintCommand = 32885,
};

// Drum-track choices the score's drum-track dialog leaves for the next new MIDI document.
struct TDrumTrackSettings
{
    // The pattern a new drum MIDI document is filled with.
    CDrumData pattern;
    int nValue = 0;
    std::vector<int> list;
    CString strName;
    WORD nValue1 = 0;
    WORD nValue2 = 1;
    WORD nValue3 = 1;
    int nStart = 0;
    int nEnd = 2147483647;
};

// Makes one of the six document templates; null means it cannot be created.
using DocTemplateFactory = std::function<CDocTemplate*()>;
// Replaces (or, with an empty function, restores) the program's own factory of template 1 to 6.
void SetDocTemplateFactory(int nOrder, DocTemplateFactory factory);
// The program's own template of the order (1 to 6): score, MIDI overview, piano roll, event list,
// karaoke, image; null for any other order.
CDocTemplate* MakeStandardDocTemplate(int nOrder);

class CQuavermont4App : public QObject, public CWinApp, public IPropertiesOwner
{
    Q_OBJECT
public:
    // The profile name names the settings store; the program's name when null.
    CQuavermont4App(int& argc, char** argv, const char* lpszProfileName = nullptr);
    ~CQuavermont4App() override;
    CQuavermont4App(const CQuavermont4App&) = delete;
    CQuavermont4App& operator=(const CQuavermont4App&) = delete;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL IsIdleMessage(MSG* pMsg) override;
    // Before the main window exists, or while another open is under way, the path is queued and
    // opened once start-up or that open posts the queue.
    // The file names ".startrecognition" and ".startscanning" post those commands; any other
    // file opens through the first template that claims it natively, else the score template.
    CDocument* OpenDocumentFile(const char* lpszFileName) override;
    // An open, unchanged file is only brought to the front (with a message); an open, changed
    // one is read again only when the user agrees. Null when nothing was opened.
    CDocument* OpenWithTemplate(CDocTemplate* pTemplate, const char* lpszFileName);

    // --- State -----------------------------------------------------------------------------------
    DWORD GetStartTick() const { return m_dwStartTick; }
    TDrumTrackSettings& GetDrumTrackSettings() { return m_drumTrackSettings; }
    CLanguageManager& GetLanguageManager() { return m_languageManager; }
    CTheme* GetTheme() const { return m_pTheme.get(); }
    CScoreClipboard* GetScoreClipboard() const { return m_pScoreClipboard.get(); }
    CMidiClipboard* GetMidiClipboard() const { return m_pMidiClipboard.get(); }
    CMainFrame* GetMainFrame() const;
    const std::vector<CString>& GetPendingOpens() const { return m_pendingOpens; }
    // The templates in registration order (the order of the template mask bits).
    const std::vector<CDocTemplate*>& GetTemplates() const { return m_templates; }
    // The program folder the module path gives; empty in this framework.
    const CString& GetProgramFolder() const { return m_strProgramFolder; }

    // --- Queries over documents ----------------------------------------------------------------
    CDocument* GetActiveDocument() const;
    int IsActiveViewOfKind(int nTemplateMask) const;
    int CountDocuments(int nTemplateMask) const;
    CDocTemplate* GetTemplateByMask(int nTemplateMask) const;
    void UpdateAllDocuments(LPARAM lHint, CObject* pHint);
    // Recomputes the timing of every measure of every open score.
    void RecalcAllScores();
    // After a new set of output devices was taken: every document's instruments are spread over
    // the enabled ports again, its lock-all follows whether a VST plug-in plays, and the console
    // shows the result.
    void RefreshDocumentsMidiDevices();
    // Offers the newest recovery copy that no running instance holds. The question is asked once
    // per run and its answer kept for later offers. Yes opens the copy as an untitled, modified
    // document that writes its own copy before the offered one goes; No deletes it. A copy that
    // cannot be opened is kept aside (".unreadable") and its path shown. Then the next copy, if
    // any, is offered by a posted task.
    void RecoverAutosaved();
    // Posts a task in which the main frame recovers the latest job (RecoverAutosaved).
    static void PostRecoverLatestJob();
    void SwitchMainTab(int nViewKind, bool bFlag);
    // The page analysis's request to scan the pages again, which a failed recognition run answers
    // with the scan command.
    bool IsRescanRequested() const { return m_bRescanRequested; }
    void SetRescanRequested(bool bRequested) { m_bRescanRequested = bRequested; }
    // The page analysis's answer to a page of unusual resolution (0: not decided), so one run asks
    // about it once.
    int GetResolutionDecision() const { return m_nResolutionDecision; }
    void SetResolutionDecision(int nDecision) { m_nResolutionDecision = nDecision; }

    // --- Application commands (appcommands.cpp) ----------------------------------------------------
    static void RegisterCommands(QMQtActionManager& manager);
    void OnFileNew() override;
    // Asks for files (from the folder of the active view's kind, the filter setting 177 names
    // preselected) and opens each.
    void OnFileOpen() override;
    virtual void OnFileNewMidi();
    virtual void OnRecognition();
    // Leaves the command in its default state.
    virtual void OnUpdateRecognition(CCmdUI* pCmdUI);
    // The typed opens set the filter setting for this and every later open: images (3) and MIDI
    // files to convert (2) preselect their filter; the score open (6) preselects none.
    virtual void OnFileOpenZav();
    virtual void OnFileOpenImage();
    virtual void OnFileOpenRecentZav();
    virtual void OnUpdateFileOpenRecentZav(CCmdUI* pCmdUI);
    virtual void OnFileOpenMidiConvert();
    // Scanning: refused with a message while the scanner's own interface is chosen.
    virtual void OnAcquire();
    virtual void OnUpdateAcquire(CCmdUI* pCmdUI);
    virtual void OnSelectScanner();
    // Enabled like the scan command.
    virtual void OnUpdateSelectScanner(CCmdUI* pCmdUI);
    virtual void OnScanSI();
    virtual void OnUpdateScanSI(CCmdUI* pCmdUI);
    virtual void OnScanUI();
    virtual void OnUpdateScanUI(CCmdUI* pCmdUI);
    // Bars, beats and ticks (0) or ticks (1); velocities as numbers (1) or percentages (0).
    virtual void OnOptionsTimeFormatSBT();
    virtual void OnUpdateOptionsTimeFormatSBT(CCmdUI* pCmdUI);
    virtual void OnOptionsTimeFormatTick();
    virtual void OnUpdateOptionsTimeFormatTick(CCmdUI* pCmdUI);
    virtual void OnOptionsVelocityFormatNumeric();
    virtual void OnUpdateOptionsVelocityFormatNumeric(CCmdUI* pCmdUI);
    virtual void OnOptionsVelocityFormatPercentage();
    virtual void OnUpdateOptionsVelocityFormatPercentage(CCmdUI* pCmdUI);
    virtual void OnOptionsSettings();
    virtual void OnAppAbout();
    // The maker's home page, the quick reference online and the online user manual.
    virtual void OnDiscoverQuavermont();
    // Offers the manual download; Download opens the online manual's page.
    virtual void OnHelpUsingQuavermontOnline();
    // The user guide, the shortcut map and the quick reference: a PDF of the Manuals folder beside
    // the program, in the interface language; a message names the folder when it is missing.
    virtual void OnHelpUsingQuavermontOffline();
    virtual void OnHelpQuickReferenceGuideOnline();
    virtual void OnHelpQuickReferenceGuideOffline();
    virtual void OnHelpOnline();
    // Commands that have no server or program behind them on this system say so.
    virtual void OnHelpUpdates();
    virtual void OnAudioMidiSetup();
    virtual void OnDevelopmentBuild();
    void OnQuickKeysMap();
    // Asks, then only writes the request the next start carries out.
    void OnResetToFactorySettings();

    // The scan command's endings: the pages saved as one TIFF file and recognised, or opened in
    // the image editor.
    void RecognizeScannedPages(std::vector<CImage>& pages);
    static bool SaveScannedPages(const CString& strPath, const std::vector<CImage>& pages, int nKind);
    void OpenScannedPages(std::vector<CImage>& pages);
    // MIDI time (setting 1282) and velocity (1283) formats; choosing the active one refreshes
    // nothing.
    void SetDisplayFormat(DWORD nSetting, int nValue);
    void OnUpdateDisplayFormat(CCmdUI* pCmdUI, DWORD nSetting, int nValue);
    // The web-page commands: the address of the string, or a message saying why no page opens.
    void OpenWebPage(UINT nStringId);
    CString GetManualsFolder() const;

public slots:
    // The settings dialog of the program at the start page (-1 for its default).
    int OnOptionsSettingsPage(int nStartPage);
    // The About box over the parent window (the main window when null).
    void AppAbout(CWnd* pParentWnd = nullptr);
    // Opens the named file of the Manuals folder with the desktop's program; false when the file
    // is not there.
    bool TryToOpenManual(const CString& strFileName);
    // What a start with the request does: the interface language is forgotten and the whole
    // settings store, the request with it, is cleared.
    void HandleResetToFactorySettings();
    // Opens the address a string holds with the desktop services; nothing when it does not load.
    bool OpenUrlById(UINT nStringId);

public:
    // --- Services --------------------------------------------------------------------------------
    // Asks OK/Cancel on the GUI thread; answers 1 (OK) or 2 (Cancel). On the GUI thread the box is
    // shown directly; from a worker the caller waits for the answer, one question at a time.
    int ThreadSafeMessageBox(const char* lpszText, const char* lpszCaption);
    // Messages 1286 to 1289 and 1291 go to the playback object (created when missing); others 0.
    LRESULT ForwardPlaybackMessage(MSG* pMsg);
    // The first-run offers of the user guide and the shortcut map, one after the other.
    void AskStartupOffers();
    // Opens the queued files through posted tasks, in order, and empties the queue.
    void PostPendingOpens();

    // "{edition}Splash_{language}.png" with "eng" (31), "ger" (42) or nothing.
    static CString GetSplashFileName(int nLanguageId);
    // Copies the sample files from the source folder into the target folder, creating it (one
    // level); files already there are left alone; a failed copy leaves no partial file. Answers
    // the number of files copied.
    static int InstallSampleFiles(const CString& strSourceFolder, const CString& strTargetFolder);
    // The names of the sample page images, in copy order.
    static const std::vector<CString>& GetSampleFileNames();

private:
    // The steps of InitInstance after the settings; false ends start-up.
    bool RegisterDocTemplates();
    bool CreateMainFrame();
    void UpdateRunCounter();
    void PostStartupWork();

protected:
    // The open dialog: the chosen files (none on cancel).
    virtual QStringList PromptOpenFiles(
        unsigned nFilterMask, unsigned nSelectedMask, const QString& strFolder);
    // The question of the factory reset: IDOK or IDCANCEL.
    virtual int AskResetToFactorySettings();
    // The program's arguments as Qt holds them, Qt's own options taken out. The second names a
    // file to open at start unless it starts with '-'.
    virtual QStringList GetCommandLineArguments() const;
    // Hands a file to the desktop's program for it; false when none took it.
    virtual bool OpenDesktopFile(const QString& strPath);
    // An information box on the main window, captioned with the program's name.
    virtual void ShowAppNotice(const QString& strText);
    // Forwards to the framework's file-open filter installer.
    void InstallAppEventFilter() override;
    // Where the program's manuals and samples are looked for: tests running side by side each
    // point it at a folder of their own.
    void SetProgramFolder(const CString& strFolder) { m_strProgramFolder = strFolder; }

private:
    // The manual's file name for the interface language, "{edition}" filled in.
    CString GetManualFileName(const char* lpszEnglish, const char* lpszGerman) const;

private:
    DWORD m_dwStartTick = 0;
    TDrumTrackSettings m_drumTrackSettings;
    std::unique_ptr<CTheme> m_pTheme;
    std::unique_ptr<CScoreClipboard> m_pScoreClipboard;
    std::unique_ptr<CMidiClipboard> m_pMidiClipboard;
    CLanguageManager m_languageManager;
    std::recursive_mutex m_messageBoxMutex;
    std::vector<CString> m_pendingOpens;
    // The application-wide filter that runs posted tasks: installed at construction, taken off
    // at exit.
    std::unique_ptr<GlobalEventFilter> m_pEventFilter;
    // An open is under way: files handed over meanwhile join the queue.
    bool m_bOpening = false;
    bool m_bRecoverAfterOpen = false;
    // The recovery copy being offered, and the answer to the recovery question (0 until asked).
    CString m_strRecoveryPath;
    int m_nRecoveryAnswer = 0;
    std::vector<CDocTemplate*> m_templates; // owned by the document manager
    CString m_strProgramFolder;
    std::unique_ptr<QSplashScreen> m_pSplash;
    bool m_bExited = false;
    bool m_bRescanRequested = false;
    int m_nResolutionDecision = 0;
};

// Adds the application's command registration once.
void EnsureApplicationCommands();

// The application object, or null before its construction and after its destruction.
CQuavermont4App* GetQuavermont4App();

} // namespace qm
