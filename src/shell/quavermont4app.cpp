#include "shell/quavermont4app.h"

#include "dialogs/aboutdlg.h"
#include "dialogs/dialogpaste.h"
#include "editing/scoreclipboard.h"
#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/core/guithreadquestion.h"
#include "framework/core/logging.h"
#include "framework/core/macthread.h"
#include "framework/docview/docmanager.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/document.h"
#include "framework/io/macpreferences.h"
#include "framework/io/paths.h"
#include "framework/winapi/timefunctions.h"
#include "framework/winapi/winfiles.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/windowfunctions.h"
#include "imageeditor/imagedoc.h"
#include "imageeditor/imageframe.h"
#include "imageeditor/imageview.h"
#include "midi/model/midi.h"
#include "midi/model/midiclipboard.h"
#include "midi/model/midiservices.h"
#include "midi/playback/jukebox/jukebox.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/soundfont/fluidsynthdevice.h"
#include "midi/playback/soundfont/fluidsynthsettingsmanager.h"
#include "midi/playback/vst/vstdevice.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midiviews.h"
#include "recognition/classify/netfolder.h"
#include "resources/instrumentnaming.h"
#include "resources/resourcestrings.h"
#include "resources/theme.h"
#include "scanning/scannerdevicemanager.h"
#include "score/model/score.h"
#include "scorefile/autosaver.h"
#include "scoreview/emfframe.h"
#include "scoreview/palettemanager.h"
#include "scoreview/quavermont4view.h"
#include "scoreview/scorecontext.h"
#include "settings/hiddensettings.h"
#include "settings/settingsregistration.h"
#include "settingsui/dialogpropertiesmanager.h"
#include "shell/mainframe.h"
#include "shell/qmminiconsole.h"
#include "shell/quavermont4doc.h"
#include "shell/quavermontmultidoctemplate.h"
#include "shell/scoreplayabledocument.h"
#include "shell/shellversion.h"
#include "shell/taskdlg.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>
#include <QShortcut>
#include <QSplashScreen>
#include <QThread>

#include <array>
#include <exception>
#include <utility>

// Q_INIT_RESOURCE declares the registration function where it stands: not inside a namespace.
static void InitSplashResources()
{
    Q_INIT_RESOURCE(splash);
}

namespace qm {

namespace {

constexpr int kAppTemplateCount = 6;
constexpr DWORD kAppMainFrameStyle = 0x00CF8000;
constexpr UINT kAppMainFrameId = 128;
constexpr UINT kAppTimerMessage = 275;
// The hidden setting holding the path of the user's instrument and drum name list.
constexpr char kAppEditionWord[] = "Quavermont";

CQuavermont4App* gQuavermont4App = nullptr;

std::array<DocTemplateFactory, kAppTemplateCount>& AppTemplateFactories()
{
    static std::array<DocTemplateFactory, kAppTemplateCount> s_factories;
    return s_factories;
}

// The playback object's own messages.
bool AppIsPlaybackMessage(UINT nMessage)
{
    return (nMessage >= 1286 && nMessage <= 1289) || nMessage == 1291;
}

void AppProcessEventsOnce()
{
    QCoreApplication::processEvents();
}

// After the settings dialog applied its values, the score of the current score view takes them:
// bar numbers, how its bars play and time, its staves' context, the playing styles, its layout.
void AppApplySettingsToCurrentScore()
{
    auto* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    auto* pView = pFrame ? dynamic_cast<CQuavermont4View*>(pFrame->GetCurrentScoreView()) : nullptr;
    CQuavermont4Doc* pDoc = pView ? pView->GetScoreDocument() : nullptr;
    CScore* pScore = pDoc ? pDoc->GetScore() : nullptr;
    if (!pScore)
        return;
    pScore->RenumberBars();
    pScore->PushFullLengthToMidi();
    pScore->RecalcMeasureTimes();
    pScore->RefreshStaves();
    pDoc->ApplyPerformanceStyles();
    if (CScoreContext* pContext = pView->GetContext())
        pContext->RelayoutPart();
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

} // namespace

void SetDocTemplateFactory(int nOrder, DocTemplateFactory factory)
{
    if (nOrder < 1 || nOrder > kAppTemplateCount)
        return;
    AppTemplateFactories()[size_t(nOrder - 1)] = std::move(factory);
}

CDocTemplate* MakeStandardDocTemplate(int nOrder)
{
    const CRuntimeClass* pScoreDoc = RUNTIME_CLASS(CQuavermont4Doc);
    switch (nOrder) {
    case 1:
        return new CQuavermontMultiDocTemplate(
            129, pScoreDoc, RUNTIME_CLASS(CEMFFrame), RUNTIME_CLASS(CQuavermont4View));
    case 2:
        return new CMultiExtDocTemplate(
            20753, pScoreDoc, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiOverView));
    case 3:
        return new CMultiExtDocTemplate(
            20753, pScoreDoc, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll));
    case 4:
        return new CMultiExtDocTemplate(
            20753, pScoreDoc, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList));
    case 5:
        return new CMultiExtDocTemplate(
            271, pScoreDoc, RUNTIME_CLASS(CMidiKaraokeFrame), RUNTIME_CLASS(CMidiKaraokeView));
    case 6:
        return new CMultiExtDocTemplate(
            130, RUNTIME_CLASS(CImageDoc), RUNTIME_CLASS(CImageFrame), RUNTIME_CLASS(CImageView));
    default:
        return nullptr;
    }
}

CQuavermont4App* GetQuavermont4App()
{
    return gQuavermont4App;
}

CQuavermont4App::CQuavermont4App(int& argc, char** argv, const char* lpszProfileName)
    : CWinApp(lpszProfileName ? lpszProfileName : ShellProgramName(), argc, argv)
{
    gQuavermont4App = this;
    m_dwFlags = 0;
    m_dwStartTick = GetTickCount();
    m_pScoreClipboard = std::make_unique<CScoreClipboard>();
    m_pScoreClipboard->SetOptionsPrompt(&CDialogPaste::Ask);
    m_pMidiClipboard = std::make_unique<CMidiClipboard>();
    SetLanguageManager(&m_languageManager);

    // The logo is drawn as SVG with the program's other icons rather than kept as a TIFF of its
    // own, so the window icon stays sharp at every size the desktop asks for.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quavermont_logo.svg")));

    m_pTheme = std::make_unique<CLightTheme>();
    SetCurrentTheme(m_pTheme.get());
    QPalette palette = QGuiApplication::palette();
    m_pTheme->ApplyToPalette(palette);
    QApplication::setPalette(palette);

    m_pEventFilter = std::make_unique<GlobalEventFilter>();
    m_pEventFilter->InstallOnApplication();
}

CQuavermont4App::~CQuavermont4App()
{
    // An application that never reached the end of its message loop (a start that failed, a test)
    // still stops playback, the scanner service and the event filter before its members go.
    if (!m_bExited)
        ExitInstance();
    // The main frame goes before the services it uses.
    if (CMainFrame* pFrame = GetMainFrame())
        delete pFrame;
    m_pMainWnd = nullptr;
    m_pScoreClipboard.reset();
    m_pMidiClipboard.reset();
    m_pEventFilter.reset();
    if (GetSettingsApp() == this)
        SetSettingsApp(nullptr);
    if (qm::GetLanguageManager() == &m_languageManager)
        SetLanguageManager(nullptr);
    if (GetCurrentTheme() == m_pTheme.get())
        SetCurrentTheme(nullptr);
    m_pTheme.reset();
    if (gQuavermont4App == this)
        gQuavermont4App = nullptr;
}

void CQuavermont4App::InstallAppEventFilter()
{
    CWinApp::InstallAppEventFilter();
}

CMainFrame* CQuavermont4App::GetMainFrame() const
{
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

QStringList CQuavermont4App::GetCommandLineArguments() const
{
    return QCoreApplication::arguments();
}

BOOL CQuavermont4App::InitInstance()
{
    CWinApp::InitInstance();

    // The module path is empty in this framework; the program's folder is Qt's.
    char szModule[4096] = {};
    CString module(GetModuleFileName(nullptr, szModule, DWORD(sizeof(szModule))) ? szModule : "");
    m_strProgramFolder = GetPathFolder(module);
    if (m_strProgramFolder.IsEmpty())
        m_strProgramFolder = QCoreApplication::applicationDirPath().toUtf8().constData();

    InitSplashResources();
    m_pSplash = std::make_unique<QSplashScreen>(QPixmap(QStringLiteral(":/splash/")
        + QString::fromUtf8(GetSplashFileName(m_languageManager.GetLanguageId()))));
    m_pSplash->show();
    AppProcessEventsOnce();

    const bool bReset = GetProfileInt("ResetToFactoryDefault", "ResetToFactoryDefault", 0) != 0;
    if (bReset)
        HandleResetToFactorySettings();

    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Tavenu12.ttf"));
    LoadStdProfileSettings(4);
    SetSettingsApp(this);

    if (m_languageManager.GetLanguageId() == 0) {
        m_pSplash->hide();
        InitInterfaceLanguage(m_languageManager, false);
        m_pSplash->setPixmap(QPixmap(QStringLiteral(":/splash/")
            + QString::fromUtf8(GetSplashFileName(m_languageManager.GetLanguageId()))));
        m_pSplash->show();
    } else if (m_languageManager.GetLanguageId() != kAppLanguageEnglish) {
        m_languageManager.LoadTranslations();
    }

    RegisterSettings(*this);
    SetHiddenSettingsHook(kHiddenSettingsPalettes, DefinePaletteHistoryProperty);
    RegisterHiddenSettings(*this);
    // Before any SoundFont device opens: the devices read their settings and SoundFont lists.
    RegisterFluidSynthProperties(*this);
    InstallPropertiesDialogRunner();
    SetPropertiesAppliedHandler([](CView*) { AppApplySettingsToCurrentScore(); });

    prodigy::SetNetFolder((m_strProgramFolder + "/prodigy").ToStdString());
    InstallSampleFiles(m_strProgramFolder + "/Samples",
        GetStandardFolder(0) + "/" + GetResourceString(kAppSampleFolderString));

    if (!RegisterDocTemplates()) {
        m_pSplash.reset();
        return FALSE;
    }
    if (!CreateMainFrame()) {
        m_pSplash.reset();
        return FALSE;
    }
    CMainFrame* pFrame = GetMainFrame();

    RegisterShellPlaybackSink();
    if (CMidiPlayback* pPlayback = CMidiPlayback::CreateInstance())
        pPlayback->InitDriver(pFrame);
    CMidiPlayback::SetSilentPlaybackNotice([](bool bStarted) {
        if (CQuavermont4App* pApp = GetQuavermont4App())
            if (CMainFrame* pMain = pApp->GetMainFrame())
                pMain->ShowSilentPlaybackNotice(bStarted);
    });
    RegisterScorePlayableDocument();
    LoadCustomInstrumentNames();

    auto* pSwallow = new QShortcut(QKeySequence(QObject::tr("Ctrl+Shift+D")), pFrame);
    pSwallow->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(pSwallow, &QShortcut::activated, pFrame, [] {});

    pFrame->ShowMainWindow();
    // The splash waits until the main window is exposed: finished before the window is shown it
    // would wait a whole second for nothing.
    m_pSplash->finish(pFrame);
    AppProcessEventsOnce();

    const QStringList arguments = GetCommandLineArguments();
    if (arguments.size() >= 2 && !arguments[1].startsWith(QLatin1Char('-'))) {
        QM_LOG(INFO) << "Application opened with file path argument";
        const QByteArray path = arguments[1].toUtf8();
        PostTask([path] {
            // The log line keeps its long-standing spelling: the support scripts search for it.
            QM_LOG(INFO) << "Openning document file... " << path.constData();
            if (CQuavermont4App* pApp = GetQuavermont4App()) {
                const DWORD dwStart = GetTickCount();
                pApp->OpenDocumentFile(path.constData());
                QM_VLOG(1) << "Document file opened after " << (GetTickCount() - dwStart) << " ms";
            }
        });
    }

    UpdateRunCounter();
    if (IsScanningAvailable())
        m_dwFlags |= kAppFlagScanningAvailable;
    PostStartupWork();
    SetHiddenDword(kAppScanFlagsSetting, GetHiddenDword(kAppScanFlagsSetting) & ~DWORD(0x8));
    QMQtActionManager::Instance()->UpdateActions();
    PostPendingOpens();
    // Runs once the event loop turns: the main window is up and idle.
    PostTask([] {
        if (CQuavermont4App* pApp = GetQuavermont4App())
            QM_VLOG(1) << "Start-up finished after " << (GetTickCount() - pApp->GetStartTick()) << " ms";
    });
    m_pSplash.reset();
    return TRUE;
}

bool CQuavermont4App::RegisterDocTemplates()
{
    EnsureScoreViewCommands();
    EnsureScoreFrameCommands();
    EnsureScoreDocumentCommands();
    EnsureImageEditorCommands();
    EnsureMidiViewCommands();
    EnsureApplicationCommands();
    m_templates.clear();
    for (int nOrder = 1; nOrder <= kAppTemplateCount; ++nOrder) {
        const DocTemplateFactory& factory = AppTemplateFactories()[size_t(nOrder - 1)];
        CDocTemplate* pTemplate = factory ? factory() : MakeStandardDocTemplate(nOrder);
        if (!pTemplate)
            return false;
        AddDocTemplate(pTemplate);
        m_templates.push_back(pTemplate);
    }
    return true;
}

bool CQuavermont4App::CreateMainFrame()
{
    auto* pFrame = new CMainFrame();
    AppProcessEventsOnce();
    if (!pFrame->LoadFrame(kAppMainFrameId, kAppMainFrameStyle, nullptr, nullptr)) {
        if (m_pMainWnd == pFrame)
            m_pMainWnd = nullptr;
        delete pFrame;
        return false;
    }
    m_pMainWnd = pFrame;
    return true;
}

void CQuavermont4App::UpdateRunCounter()
{
    const int nPrevious = GetHiddenInt(kAppRunCounterSetting);
    // A negative count (a damaged store, or the getter's answer without the setting) starts over.
    const int nCount = nPrevious < 0 ? 1 : nPrevious + 1;
    SetHiddenInt(kAppRunCounterSetting, nCount);
    QWidget* pParent = GetMainFrame();
    if (nCount % 1000 == 0) {
        CString text = GetResourceString(kAppCongratulationsString);
        CString count;
        count.Format("%d", nCount);
        text.Replace("%1", count);
        MessageBox(pParent, text, ShellProgramName(), MB_ICONINFORMATION);
        CAboutDlg(TRUE).DoModal();
    } else if (nPrevious == 0) {
        CAboutDlg(TRUE).DoModal();
    }
}

void CQuavermont4App::PostStartupWork()
{
    // Each step is a task of its own so that they run in this order. Copies left behind by a
    // program that ended abnormally are offered first; the leftovers of unfinished writes go.
    CAutoSaver::RemoveLeftovers();
    // A start that finds copies is about the work they hold: the task window and the first-run
    // offers wait for a start without them.
    if (CAutoSaver::HasRecoveryFiles()) {
        PostRecoverLatestJob();
        return;
    }
    PostTask([] {
        if (CQuavermont4App* pApp = GetQuavermont4App())
            pApp->AskStartupOffers();
    });
}

void CQuavermont4App::AskStartupOffers()
{
    // The task window and the offers are modal: asked in turn from one task, each waits for the
    // answer before it rather than running inside its event loop and opening over it.
    const auto trigger = [](UINT nCommandId) {
        if (QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(int(nCommandId)))
            pAction->trigger();
    };
    if (GetDialogBool(kAppShowTaskWindowSetting))
        trigger(kAppTaskWindowCommand);
    trigger(kAppUserGuideHintCommand);
    if (CMainFrame* pFrame = GetMainFrame())
        pFrame->ShowQuickKeysHint();
}

int CQuavermont4App::ExitInstance()
{
    if (m_bExited)
        return 0;
    m_bExited = true;
    if (m_pEventFilter)
        m_pEventFilter->Uninstall();
    // The jukebox's hidden documents go before the playback controller that plays them.
    CJukebox::DeleteJukebox();
    // The hooks start-up gave the playback point into this application object; they go with it.
    SetPlayableDocumentMaker({});
    CMidiPlayback::SetSilentPlaybackNotice({});
    CMidiPlayback::DeleteInstance();
    // The driver releases the output-device table and closes the native sound devices in one
    // step, before the scanner service rather than after it: neither needs the other.
    CMidiPlayback::ShutdownDriver();
    ShutdownScannerDeviceManager();
    return CWinApp::ExitInstance();
}

BOOL CQuavermont4App::PreTranslateMessage(MSG* pMsg)
{
    try {
        if (pMsg && AppIsPlaybackMessage(pMsg->message)) {
            CMidiPlayback* pPlayback = CMidiPlayback::CreateInstance();
            LRESULT result = 0;
            if (pPlayback->HandleMessage(pMsg->message, pMsg->wParam, pMsg->lParam, &result))
                return TRUE;
        }
        return CWinThread::PreTranslateMessage(pMsg);
    } catch (...) {
        SwallowCurrentException();
        AfxMessageBox(GetResourceString(kAppCriticalErrorString), MB_ICONHAND);
        return TRUE;
    }
}

BOOL CQuavermont4App::IsIdleMessage(MSG* pMsg)
{
    if (pMsg && (pMsg->message == kAppTimerMessage || AppIsPlaybackMessage(pMsg->message)))
        return FALSE;
    return CWinThread::IsIdleMessage(pMsg);
}

CDocument* CQuavermont4App::OpenDocumentFile(const char* lpszFileName)
{
    if (!lpszFileName || !*lpszFileName)
        return nullptr;
    CMainFrame* pFrame = GetMainFrame();
    // An open runs the event loop (its progress dialog, a question): a file handed over meanwhile,
    // even the same one before it has its path, waits in the queue until that open has ended.
    if (!GetDocManager() || !pFrame || !pFrame->GetSafeHwnd() || m_bOpening) {
        m_pendingOpens.emplace_back(lpszFileName);
        return nullptr;
    }
    CloseTaskWindow();
    pFrame->CloseHintBoxes();

    const CString path(lpszFileName);
    const int nSlash = path.ReverseFind('/');
    const CString name = nSlash >= 0 ? path.Mid(nSlash + 1) : path;
    if (name == ".startrecognition" || name == ".startscanning") {
        QMQtActionManager::Instance()->PostTrigger(name == ".startrecognition" ? 32863 : 32867);
        return nullptr;
    }
    CDocTemplate* pChosen = nullptr;
    for (CDocTemplate* pTemplate : m_templates) {
        CDocument* pMatch = nullptr;
        if (pTemplate->MatchDocType(path, pMatch) > CDocTemplate::yesAttemptForeign) {
            pChosen = pTemplate;
            break;
        }
    }
    if (!pChosen && !m_templates.empty())
        pChosen = m_templates.front();
    struct TOpening
    {
        CQuavermont4App& app;
        ~TOpening()
        {
            app.m_bOpening = false;
            if (!app.m_pendingOpens.empty())
                app.PostPendingOpens();
            if (std::exchange(app.m_bRecoverAfterOpen, false))
                app.PostRecoverLatestJob();
        }
    } opening { *this };
    m_bOpening = true;
    return OpenWithTemplate(pChosen, path);
}

CDocument* CQuavermont4App::OpenWithTemplate(CDocTemplate* pTemplate, const char* lpszFileName)
{
    if (!pTemplate || !lpszFileName)
        return nullptr;
    CDocument* pOpen = nullptr;
    if (pTemplate->MatchDocType(lpszFileName, pOpen) == CDocTemplate::yesAlreadyOpen && pOpen) {
        const auto activate = [pOpen] {
            POSITION pos = pOpen->GetFirstViewPosition();
            if (CView* pView = pOpen->GetNextView(pos))
                if (CFrameWnd* pFrame = pView->GetParentFrame())
                    pFrame->ActivateFrame();
        };
        if (!pOpen->IsModified()) {
            QString text = QObject::tr("Document {document} is already open.");
            text.replace(QStringLiteral("{document}"), QString::fromUtf8(pOpen->GetPathName().GetString()));
            AfxMessageBox(text.toUtf8().constData(), MB_OK);
            activate();
            return nullptr;
        }
        CString question = GetResourceString(26);
        question.Replace("%1", pOpen->GetPathName());
        if (AfxMessageBox(question, MB_YESNO) != IDYES) {
            activate();
            return nullptr;
        }
        pOpen->OnCloseDocument();
    }
    return pTemplate->OpenDocumentFile(lpszFileName, TRUE);
}

void CQuavermont4App::PostPendingOpens()
{
    // Taken out of the list rather than left in it: the list also holds the opens handed over
    // during another open and is posted again after each one, so a path left there would open twice.
    std::vector<CString> pending;
    pending.swap(m_pendingOpens);
    for (const CString& path : pending) {
        const QByteArray bytes(path.GetString());
        PostTask([bytes] {
            if (CQuavermont4App* pApp = GetQuavermont4App())
                pApp->OpenDocumentFile(bytes.constData());
        });
    }
}

CDocument* CQuavermont4App::GetActiveDocument() const
{
    CMainFrame* pFrame = GetMainFrame();
    if (!pFrame)
        return nullptr;
    CFrameWnd* pActive = pFrame->GetActiveFrame();
    if (!pActive || pActive == static_cast<CFrameWnd*>(pFrame))
        return nullptr;
    return pActive->GetActiveDocument();
}

int CQuavermont4App::IsActiveViewOfKind(int nTemplateMask) const
{
    CMainFrame* pFrame = GetMainFrame();
    CFrameWnd* pActive = pFrame ? pFrame->GetActiveFrame() : nullptr;
    if (!pActive || pActive == static_cast<CFrameWnd*>(pFrame))
        return 0;
    CView* pView = pActive->GetActiveView();
    if (dynamic_cast<CQuavermont4View*>(pView))
        return nTemplateMask & kTemplateMaskScore;
    if (dynamic_cast<CImageView*>(pView))
        return nTemplateMask & kTemplateMaskImage;
    if (dynamic_cast<CMidiView*>(pView))
        return nTemplateMask & kTemplateMaskAnyMidi;
    return 0;
}

int CQuavermont4App::CountDocuments(int nTemplateMask) const
{
    int nCount = 0;
    for (size_t i = 0; i < m_templates.size() && i < 31; ++i) {
        if (!(nTemplateMask & (1 << i)))
            continue;
        POSITION pos = m_templates[i]->GetFirstDocPosition();
        while (pos) {
            if (m_templates[i]->GetNextDoc(pos))
                ++nCount;
        }
    }
    return nCount;
}

CDocTemplate* CQuavermont4App::GetTemplateByMask(int nTemplateMask) const
{
    for (size_t i = 0; i < m_templates.size() && i < 31; ++i) {
        if (nTemplateMask & (1 << i))
            return m_templates[i];
    }
    return nullptr;
}

void CQuavermont4App::UpdateAllDocuments(LPARAM lHint, CObject* pHint)
{
    for (CDocTemplate* pTemplate : m_templates) {
        POSITION pos = pTemplate->GetFirstDocPosition();
        while (pos) {
            if (CDocument* pDoc = pTemplate->GetNextDoc(pos))
                pDoc->UpdateAllViews(nullptr, lHint, pHint);
        }
    }
}

void CQuavermont4App::RecalcAllScores()
{
    for (CDocTemplate* pTemplate : m_templates) {
        POSITION pos = pTemplate->GetFirstDocPosition();
        while (pos) {
            auto* pDoc = dynamic_cast<CQuavermont4Doc*>(pTemplate->GetNextDoc(pos));
            if (pDoc && pDoc->GetScore())
                pDoc->GetScore()->RecalcMeasureTimes();
        }
    }
}

void CQuavermont4App::RefreshDocumentsMidiDevices()
{
    IMidiServices* pServices = GetMidiServices();
    constexpr int kVstDevice = 4;
    // Every template that holds documents, the MIDI views' among them.
    POSITION templatePos = GetFirstDocTemplatePosition();
    while (templatePos) {
        CDocTemplate* pTemplate = GetNextDocTemplate(templatePos);
        POSITION pos = pTemplate ? pTemplate->GetFirstDocPosition() : nullptr;
        while (pos) {
            auto* pDoc = dynamic_cast<CQuavermont4Doc*>(pTemplate->GetNextDoc(pos));
            CMidi* pMidi = pDoc ? pDoc->GetMidi() : nullptr;
            if (!pMidi)
                continue;
            if (pServices)
                pServices->AssignInstruments(*pMidi);
            pMidi->SetNativeSoundsMode(pServices && pServices->IsNativeDeviceOpen(kVstDevice));
        }
    }
    UpdateMidiConsole(nullptr, 0, nullptr);
}

void CQuavermont4App::PostRecoverLatestJob()
{
    PostTask([] {
        if (CQuavermont4App* pApp = GetQuavermont4App())
            if (CMainFrame* pFrame = pApp->GetMainFrame())
                pFrame->RecoverLatestJob();
    });
}

void CQuavermont4App::RecoverAutosaved()
{
    // The recovery copy opens as any file does: not inside another open's event loop.
    if (m_bOpening) {
        m_bRecoverAfterOpen = true;
        return;
    }
    const std::vector<CString> offered = CAutoSaver::FindRecoveryFiles();
    if (offered.empty())
        return;
    m_strRecoveryPath = offered.front();
    if (m_nRecoveryAnswer == 0) {
        CString question = GetResourceString(kAppRecoverQuestionString);
        question.Replace("%s", ShellProgramName());
        m_nRecoveryAnswer = AfxMessageBox(question, MB_YESNO) == IDYES ? IDYES : IDNO;
    }
    if (m_nRecoveryAnswer == IDYES) {
        auto* pDoc = dynamic_cast<CQuavermont4Doc*>(OpenDocumentFile(m_strRecoveryPath));
        if (!pDoc || !pDoc->GetScore()) {
            const CString aside = CAutoSaver::SetAsideUnreadable(m_strRecoveryPath);
            QString text = QObject::tr("The recovery file could not be opened. It is kept as:\n{file}");
            text.replace(QStringLiteral("{file}"), (aside.IsEmpty() ? m_strRecoveryPath : aside).ToQString());
            AfxMessageBox(text.toUtf8().constData(), MB_OK | MB_ICONEXCLAMATION);
            PostRecoverLatestJob();
            return;
        }
        pDoc->MakeRetrieved();
    }
    CAutoSaver::DeleteRecoveryFile(m_strRecoveryPath);
    m_strRecoveryPath.Empty();
    if (CAutoSaver::HasRecoveryFiles())
        PostRecoverLatestJob();
}

void CQuavermont4App::SwitchMainTab(int nViewKind, bool bFlag)
{
    if (CMainFrame* pFrame = GetMainFrame())
        pFrame->SetViewKind(nViewKind, bFlag);
}

int CQuavermont4App::ThreadSafeMessageBox(const char* lpszText, const char* lpszCaption)
{
    const CString text(lpszText ? lpszText : "");
    const CString caption(lpszCaption ? lpszCaption : "");
    const auto show = [text, caption] {
        // A box closed without a button counts as Cancel.
        const int nAnswer = MessageBox(QApplication::activeModalWidget(), text, caption, MB_OKCANCEL);
        return nAnswer == IDOK ? IDOK : IDCANCEL;
    };
    // Asked on the GUI thread itself, the box shows at once.
    if (IsGuiThread())
        return show();
    // Workers ask one at a time.
    std::lock_guard<std::recursive_mutex> lock(m_messageBoxMutex);
    return AskOnGuiThread(text, show, MessageBoxDefaultAnswer(MB_OKCANCEL));
}

LRESULT CQuavermont4App::ForwardPlaybackMessage(MSG* pMsg)
{
    if (!pMsg || !AppIsPlaybackMessage(pMsg->message))
        return 0;
    LRESULT result = 0;
    CMidiPlayback::CreateInstance()->HandleMessage(pMsg->message, pMsg->wParam, pMsg->lParam, &result);
    return result;
}

CString CQuavermont4App::GetSplashFileName(int nLanguageId)
{
    CString name("{edition}Splash_{language}.png");
    name.Replace("{edition}", kAppEditionWord);
    name.Replace("{language}", CLanguageManager::GetLanguageCode(nLanguageId));
    return name;
}

const std::vector<CString>& CQuavermont4App::GetSampleFileNames()
{
    static const std::vector<CString> s_names { "Sample1.tif", "Sample2.tif", "Sample3.tif", "Sample4.tif",
        "Sample5.tif" };
    return s_names;
}

int CQuavermont4App::InstallSampleFiles(const CString& strSourceFolder, const CString& strTargetFolder)
{
    CreateDirectory(strTargetFolder, nullptr);
    int nCopied = 0;
    for (const CString& name : GetSampleFileNames()) {
        const QString target = QString::fromUtf8(strTargetFolder + "/" + name);
        if (QFile::exists(target))
            continue;
        // The source is read whole before the target is made, so a source that cannot be read
        // leaves no target to delete; NewOnly never replaces a file that appeared meanwhile.
        QFile source(QString::fromUtf8(strSourceFolder + "/" + name));
        if (!source.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = source.readAll();
        if (content.isEmpty() || content.size() < source.size())
            continue;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        if (out.write(content) != content.size() || !out.flush()) {
            out.close();
            out.remove();
            continue;
        }
        ++nCopied;
    }
    return nCopied;
}

} // namespace qm
