#include "shell/quavermont4doc.h"
#include "shell/quavermontmultidoctemplate.h"

#include "dialogs/drumtrackcreatedialog.h"
#include "dialogs/newemfdlg.h"
#include "dialogs/tempodlg.h"
#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/core/logging.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/io/file.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "framework/progress/progressinterface.h"
#include "framework/widgets/bluetabbar.h"
#include "framework/widgets/zoomwnd.h"
#include "framework/winapi/midiports.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/widgethelpers.h"
#include "imageeditor/imageassociatenotfounddlg.h"
#include "imageeditor/recognitiondlg.h"
#include "layout/palettemode.h"
#include "midi/model/midi.h"
#include "midi/model/midiclipboard.h"
#include "midi/model/midifilereader.h"
#include "midi/model/midifilewriter.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/midistyle.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/playback/jukebox/jukebox.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/midimetronomedialog.h"
#include "midi/ui/midinewview.h"
#include "midi/ui/midiplayrangedialog.h"
#include "midi/ui/midiview.h"
#include "recognition/run/recogitem.h"
#include "recognition/run/recogmanager.h"
#include "recognition/run/recognitionrun.h"
#include "resources/resourcestrings.h"
#include "score/model/formatlimits.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoreobject.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/timesignaturechunk.h"
#include "scorefile/autosaver.h"
#include "scoreview/quavermont4view.h"
#include "scoreview/scorecontext.h"
#include "settings/propertiesowner.h"
#include "settings/propertyitem.h"
#include "settings/propertymap.h"
#include "settings/settingsregistration.h"
#include "shell/mainframe.h"
#include "shell/qmminiconsole.h"
#include "shell/quavermont4app.h"
#include "shell/undosteps.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <iterator>
#include <mutex>

namespace qm {

IMPLEMENT_DYNCREATE(CQuavermont4Doc, CDocument)

namespace {

constexpr int kPlayPauseCommand = 32869;
constexpr int kRewindCommand = 32871;
constexpr int kMiniConsoleCommand = 32935;

void ScoreDocSelectPlaybackPage()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
    if (CBlueTabBar* pTabBar = pFrame ? pFrame->GetTabBar() : nullptr)
        pTabBar->SelectPage(kBlueTabPlayback);
}

// Restores the ready flag however the guarded step ends.
class ScoreDocReadyGuard
{
public:
    explicit ScoreDocReadyGuard(bool& bReady)
        : m_bReady(bReady)
        , m_bSaved(bReady)
    {
        m_bReady = false;
    }
    ~ScoreDocReadyGuard() { m_bReady = m_bSaved; }
    ScoreDocReadyGuard(const ScoreDocReadyGuard&) = delete;
    ScoreDocReadyGuard& operator=(const ScoreDocReadyGuard&) = delete;

private:
    bool& m_bReady;
    bool m_bSaved;
};

// While the jukebox opens a file in the background no one is there to answer: a message there
// would hold playback until someone closed it, so the file is skipped with the reason logged.
bool ScoreDocOpensQuietly()
{
    CWinApp* pApp = AfxGetApp();
    return pApp && (pApp->GetFlags() & kAppFlagJukeboxLoading);
}

void ScoreDocOpenFailure(
    const CString& text, UINT nStyle = MB_ICONEXCLAMATION, const char* lpszCaption = nullptr)
{
    if (ScoreDocOpensQuietly())
        QM_LOG(WARNING) << "Not opened: " << text.GetString();
    else if (lpszCaption)
        MessageBox(QApplication::activeWindow(), text, lpszCaption, nStyle);
    else
        AfxMessageBox(text, nStyle);
}

void ScoreDocReport(UINT nPromptId, const char* lpszPath)
{
    CString text = GetResourceString(nPromptId);
    text.Replace("%1", lpszPath ? lpszPath : "");
    ScoreDocOpenFailure(text);
}

// The program settings the document reads and writes, and its own hidden property.
enum : DWORD {
    kPropertyMeasureNumberAppearanceKept = 8299,
    kSettingLastScoreFile = 265,
    kSettingLastScoreFolder = 266,
    kSettingLastMidiFolder = 267,
    kSettingMidiArticulations = 1442,
    kSettingAskMidiArticulations = 1443,
    kSettingNoMiniConsoleForNew = 8366,
    kSettingExternalTimer = 1430,
    kSettingRecordMetronome = 1431,
    kSettingSynchroStart = 1440,
    kPropertySwing = 8322,
    kPropertyRandomizer = 8323,
    kPropertyRandomTimeRange = 8324,
    kPropertyRandomVelocityRange = 8326,
};

// The document's swing and randomizer properties reach its MIDI styles.
void ScoreDocApplyStyleSwitches(const CQuavermont4Doc& doc, CMidi& midi)
{
    midi.ApplyStyleSwitches(doc.GetPropertyInt(kPropertySwing) == 1,
        doc.GetPropertyInt(kPropertyRandomizer) == 1, doc.GetPropertyInt(kPropertyRandomTimeRange),
        doc.GetPropertyInt(kPropertyRandomVelocityRange));
}

// The application flags a recognition run that gets no pages clears.
constexpr DWORD kAppFlagsGivenUpByRecognition = 0x1 | 0x2 | 0x10 | 0x20 | 0x2000 | 0x8000;
// The scan command, which answers a failed run whose page analysis asked for a rescan.
constexpr UINT kCommandScan = 32867;
// The autosave minute.
constexpr int kAutosaveMinuteMs = 60000;
constexpr UINT_PTR kAutosaveTimer = 1;
// Hidden counter of successful recognition runs.
constexpr DWORD kSettingRecognitionRuns = 264;

// "Associate Image Files", offered when an opened score's page images are missing.
constexpr UINT kCommandAssociateImages = 32814;
// How often a refused edit looks again whether its command is over.
constexpr int kFormatLimitRetryMs = 50;
// Convert MIDI to ZAV: the command and the name of its undo step.
constexpr UINT kConvertMidiCommand = 33250;
constexpr UINT kConvertMidiStep = 33250;
constexpr UINT kNewDocumentFailedText = 61700;

// The palette mode bits a new score sets: the editing state cleared, then the score (or drum
// score) mode.
enum : unsigned {
    kPaletteBitsNewScore = 0x30BF58,
    kPaletteBitScore = 0x400000,
    kPaletteBitDrumScore = 0x800000,
};

void ScoreDocToggleSetting(DWORD nId)
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenBool(nId, !pSettings->GetHiddenBool(nId));
}

void ScoreDocCheckSetting(CCmdUI* pCmdUI, DWORD nId)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    pCmdUI->SetCheck(pSettings && pSettings->GetHiddenBool(nId) ? 1 : 0);
}

// The save dialog's filter bits and the save kind each stands for.
enum : unsigned {
    kSaveFilterZav = 0x2,
    kSaveFilterMidi0 = 0x100,
    kSaveFilterMidi1 = 0x200,
};

int ScoreDocSaveKindOfFilter(unsigned nFilter)
{
    switch (nFilter) {
    case kSaveFilterMidi0:
        return kSaveKindMidi0;
    case kSaveFilterMidi1:
        return kSaveKindMidi1;
    default:
        return kSaveKindZav;
    }
}

// The folder of a path with its closing "/".
CString ScoreDocFolderOf(const CString& strPath)
{
    const int nSlash = strPath.ReverseFind('/');
    return nSlash < 0 ? CString() : strPath.Left(nSlash + 1);
}

// The text after the last "." of the path's last component, lower-cased; empty without one.
CString ScoreDocExtensionOf(const CString& strPath)
{
    const int nDot = strPath.ReverseFind('.');
    if (nDot < 0 || nDot < strPath.ReverseFind('/'))
        return CString();
    CString ext = strPath.Mid(nDot + 1);
    ext.MakeLower();
    return ext;
}

void ScoreDocSetSetting(DWORD nId, const CString& strValue)
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenString(nId, strValue);
}

// Asks whether a MIDI file keeps its articulations; answers the new stored choice (0 removes
// them, 1 keeps them) and clears bAskAgain when the user ticked "do not show again".
int ScoreDocAskArticulations(int nStored, bool& bAskAgain)
{
    // On the heap and guarded: a parent deleted while the box runs takes its children with it.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, QCoreApplication::applicationName(),
        QString::fromUtf8(GetResourceString(303).GetString()), QMessageBox::NoButton,
        MessageBoxParent(QApplication::activeWindow()));
    QPushButton* pRemove
        = box->addButton(QString::fromUtf8(GetResourceString(304).GetString()), QMessageBox::YesRole);
    QPushButton* pLeave
        = box->addButton(QString::fromUtf8(GetResourceString(305).GetString()), QMessageBox::NoRole);
    box->setDefaultButton(nStored == 0 ? pRemove : pLeave);
    auto* pCheck = new QCheckBox(QString::fromUtf8(GetResourceString(30).GetString()));
    box->setCheckBox(pCheck);
    box->exec();
    if (!box)
        return nStored;
    const std::unique_ptr<QMessageBox> owned(box.data());
    if (pCheck->isChecked())
        bAskAgain = false;
    if (box->clickedButton() == pRemove)
        return 0;
    if (box->clickedButton() == pLeave)
        return 1;
    return nStored;
}

} // namespace

CQuavermont4Doc::CQuavermont4Doc()
    : m_undoStack(this)
    , m_pSelf(std::make_shared<CQuavermont4Doc*>(this))
{
    // Neither map is persistent: a document's settings never reach the program's profile.
    RegisterDocumentProperties(*this);
    CreateHiddenProperties(false);
    AddInt(kPropertyMeasureNumberAppearanceKept, false, 2);
    m_autosave = std::make_unique<CAutoSaver>(this);
    // The minute count is the document's own: a timer per view would count a minute once for
    // every view showing the document.
    m_pAutosaveTimer = std::make_unique<QTimer>();
    QObject::connect(m_pAutosaveTimer.get(), &QTimer::timeout, [this] { OnViewTimer(kAutosaveTimer); });
    m_pAutosaveTimer->start(kAutosaveMinuteMs);
    // The MIDI-to-score transcription keeps no program-wide table: each conversion takes its
    // values from the document it writes, so a new document has nothing shared to reset.
}

void CQuavermont4Doc::MakeRetrieved()
{
    m_strPathName.Empty();
    if (CDocTemplate* pTemplate = GetDocTemplate())
        pTemplate->SetDefaultTitle(this);
    SetModifiedFlag(TRUE);
    m_bRetrieved = true;
    if (m_autosave)
        m_autosave->Save();
}

void CQuavermont4Doc::OnViewTimer(UINT_PTR nTimer)
{
    if (nTimer == kAutosaveTimer && m_pScore && m_autosave)
        m_autosave->OnMinute();
}

void CQuavermont4Doc::TickAutosave()
{
    if (m_autosave)
        m_autosave->OnEdit();
}

int CQuavermont4Doc::GetPropertyInt(UINT nId) const
{
    for (const CPropertyMap* pMap : { GetDialogMap(), GetHiddenMap() }) {
        const CPropertyItem* pItem = pMap ? pMap->Lookup(nId) : nullptr;
        if (const auto* pInt = dynamic_cast<const CPropertyItem_int*>(pItem))
            return pInt->GetValue();
        if (const auto* pBool = dynamic_cast<const CPropertyItem_bool*>(pItem))
            return pBool->GetValue() ? 1 : 0;
        if (const auto* pDword = dynamic_cast<const CPropertyItem_dword*>(pItem))
            return int(pDword->GetValue());
    }
    return -1;
}

CString CQuavermont4Doc::GetPropertyString(UINT nId) const
{
    for (const CPropertyMap* pMap : { GetDialogMap(), GetHiddenMap() }) {
        const CPropertyItem* pItem = pMap ? pMap->Lookup(nId) : nullptr;
        if (const auto* pString = dynamic_cast<const CPropertyItem_string*>(pItem))
            return pString->GetValue();
    }
    return CString();
}

CQuavermont4Doc::~CQuavermont4Doc()
{
    // The operations refer to the score and the MIDI document, the MIDI document to the score and
    // the instruments: each goes before what it refers to. MIDI data never built is not built now.
    m_bMidiPending = false;
    m_undoStack.DeleteOperationList();
    m_pTransaction.reset();
    ReleaseMidi();
    m_pScore.reset();
    m_pInstruments.reset();
    m_pAutosaveTimer.reset();
    m_pFormatLimitTimer.reset();
    m_autosave.reset();
}

bool CQuavermont4Doc::OwnsMidi() const
{
    return m_bMidiPending || (m_pMidi && m_pMidi->GetDocument() == static_cast<const IScoreDocument*>(this));
}

CMidi* CQuavermont4Doc::GetMidi() const
{
    if (m_bMidiPending)
        const_cast<CQuavermont4Doc*>(this)->BuildPendingMidi();
    return m_pMidi.get();
}

void CQuavermont4Doc::BuildPendingMidi()
{
    m_bMidiPending = false;
    const DWORD dwStart = GetTickCount();
    AttachMidiToScore();
    if (!m_pMidi)
        return;
    m_pScore->RecalcMeasureTimes();
    m_pMidi->RenderAll();
    QM_VLOG(1) << "MIDI data of the score built on first use in " << (GetTickCount() - dwStart) << " ms";
    const CQuavermont4App* pApp = GetQuavermont4App();
    if (pApp && pApp->GetActiveDocument() == this)
        FollowActiveMidiDocument(m_pMidi.get());
}

void CQuavermont4Doc::FollowMidiInConsoles()
{
    if (!m_bMidiPending) {
        const CQuavermont4App* pApp = GetQuavermont4App();
        if (CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr)
            pFrame->SetActiveMidi(m_pMidi.get());
        else
            FollowActiveMidiDocument(m_pMidi.get());
        return;
    }
    // The consoles show the play range of the active score, so its MIDI data is built as soon as
    // the window has come up, not while it opens; a command that needs it sooner builds it itself.
    PostTask([pSelf = std::weak_ptr<CQuavermont4Doc*>(m_pSelf)] {
        if (const std::shared_ptr<CQuavermont4Doc*> pDoc = pSelf.lock())
            (*pDoc)->GetMidi();
    });
}

void CQuavermont4Doc::OnEditGroupBegins()
{
    // An edit reaches the MIDI data through the score's measures, so it is built first.
    GetMidi();
}

// Only the MIDI model calls this, and it is no view: there is never a sender to skip. The
// console hears the hint through its proxy view, which is one of these views while attached.
void CQuavermont4Doc::UpdateMidiViews(int nHint, CObject* pHint)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        if (auto* pMidiView = dynamic_cast<CMidiView*>(GetNextView(pos)))
            pMidiView->OnMidiUpdate(nullptr, nHint, pHint);
    }
}

void CQuavermont4Doc::SetViewTitleSuffix(CView* pView, const CString& strText)
{
    auto* pFrame = dynamic_cast<CChildFrame*>(pView ? pView->GetParentFrame() : nullptr);
    if (!pFrame)
        return;
    pFrame->m_strTitleSuffix = strText.IsEmpty() ? CString() : CString(" : ") + strText;
    pFrame->OnUpdateFrameTitle(TRUE);
}

IMidiPathRoot* CQuavermont4Doc::GetMidiPathRoot() const
{
    return GetMidi();
}

void CQuavermont4Doc::MakeEditingState()
{
    if (!m_pInstruments)
        m_pInstruments = std::make_unique<CMidiInstrumentList>(this);
    if (!m_pTransaction)
        m_pTransaction = std::make_unique<CEditTransaction>(this, &m_undoStack, &m_nextObjectId);
}

void CQuavermont4Doc::AttachMidiToScore()
{
    m_bMidiPending = false;
    if (!m_pScore || m_pMidi)
        return;
    m_pMidi = std::make_unique<CMidi>();
    m_pScore->SetMidi(m_pMidi.get(), true);
    ScoreDocApplyStyleSwitches(*this, *m_pMidi);
}

void CQuavermont4Doc::SetScore(std::unique_ptr<CScore> pScore)
{
    // MIDI data still to be built for the former score is not built for it now.
    m_bMidiPending = false;
    m_undoStack.DeleteOperationList();
    // A MIDI document built from the former score goes with it.
    if (m_pMidi && m_pScore && m_pMidi->GetScore() == m_pScore.get())
        ReleaseMidi();
    m_pScore = std::move(pScore);
    if (m_pScore)
        m_pScore->SetOwner(this);
}

bool CQuavermont4Doc::OwnsScore() const
{
    return m_pScore && m_pScore->GetOwner() == static_cast<const IScoreDocument*>(this);
}

void CQuavermont4Doc::ReleaseMidi()
{
    // The consoles that show this MIDI document let go of it first.
    if (CMidiConsole* pConsole = CMidiConsole::GetConsole();
        pConsole && m_pMidi && pConsole->GetMidi() == m_pMidi.get())
        pConsole->CloseConsole();
    if (CQMMiniConsole* pMini = GetMiniConsole(); pMini && m_pMidi && pMini->GetPlaybackTransport()
        && pMini->GetPlaybackTransport()->GetMidi() == m_pMidi.get())
        pMini->SetPlaybackDocument(nullptr);
    // The playback-range window would otherwise change a MIDI document that is gone.
    if (CMidiPlayRangeDialog* pRange = CMidiPlayRangeDialog::GetOpen();
        pRange && m_pMidi && pRange->GetMidi() == m_pMidi.get())
        pRange->OnClose();
    m_pMidi.reset();
    m_bMidiPending = false;
}

void CQuavermont4Doc::DeleteContents()
{
    m_bMidiPending = false;
    m_undoStack.DeleteOperationList();
    ReleaseMidi();
    m_pScore.reset();
}

BOOL CQuavermont4Doc::OnNewDocument()
{
    ScoreDocReadyGuard ready(m_bReady);
    if (!CDocument::OnNewDocument())
        return FALSE;
    MakeEditingState();
    CWinApp* pApp = AfxGetApp();
    const DWORD dwFlags = pApp ? pApp->GetFlags() : 0;
    // An autosave recovery file is opened by the application itself (RecoverAutosaved) as the
    // document it becomes, not by a new document that opens it and then fails; so no recovery flag
    // is looked at here.
    if (dwFlags & kAppFlagStartRecognition) {
        pApp->ClearFlags(kAppFlagStartRecognition);
        const int nResult = RecognizeIntoDocument();
        m_bFromRecognition = true;
        SetPaletteModeBits((GetPaletteModeBits() & ~kPaletteBitDrumScore) | kPaletteBitScore);
        if (!nResult)
            return FALSE;
    } else if (dwFlags & (kAppFlagCreateNothing | kAppFlagCreateNothingToo)) {
        return FALSE;
    } else if (dwFlags & kAppFlagNewMidi) {
        NewMidiDocument((dwFlags & kAppFlagNewMidiRecording) != 0);
    } else if (dwFlags & kAppFlagNewDrumScore) {
        pApp->ClearFlags(kAppFlagNewDrumScore);
        CNewEmfDlg dialog;
        dialog.m_settings.scoreType = dialog.m_templates.FindByName(CSystemTemplateList::DRUM_TEMPLATE);
        dialog.ApplyScoreType(dialog.m_settings.scoreType);
        // A drum score that could not be built is no document: answered FALSE, the template
        // deletes it instead of showing an empty one.
        if (!NewScoreFromSettings(dialog.m_pageTemplate, dialog.m_settings, dialog.m_layout,
                dialog.m_pageTemplates, dialog.m_templates))
            return FALSE;
        ResetNewScoreStyles();
        SetPaletteModeBits((GetPaletteModeBits() & ~kPaletteBitsNewScore) | kPaletteBitDrumScore);
        SetPaletteModeBits((GetPaletteModeBits() & ~kPaletteBitsNewScore) | kPaletteBitScore);
    } else if (dwFlags & kAppFlagDrumTrackSettings) {
        pApp->AddFlags(kAppFlagNewMidi);
        NewMidiDocument(false);
        pApp->ClearFlags(kAppFlagNewMidi | kAppFlagDrumTrackSettings);
        if (CQuavermont4App* pOwnApp = GetQuavermont4App())
            m_drumPattern = pOwnApp->GetDrumTrackSettings().pattern;
        FillDrumPatternTrack();
        pApp->ClearFlags(kAppFlagNewDrumScore);
    } else {
        CNewEmfDlg dialog(AfxGetMainWnd());
        if (RunNewScoreDialog(dialog) != IDOK
            || !NewScoreFromSettings(dialog.m_pageTemplate, dialog.m_settings, dialog.m_layout,
                dialog.m_pageTemplates, dialog.m_templates))
            return FALSE;
        ResetNewScoreStyles();
        SetPaletteModeBits(GetPaletteModeBits() & ~(kPaletteBitsNewScore | kPaletteBitDrumScore));
        SetPaletteModeBits((GetPaletteModeBits() & ~kPaletteBitsNewScore) | kPaletteBitScore);
    }
    AttachMidiToScore();
    ClearRecordState();
    // Once the new document's view is open, the mini console shows beside it, unless turned off.
    const IPropertiesOwner* pSettings = GetSettingsApp();
    if (qApp && !(pSettings && pSettings->GetDialogBool(kSettingNoMiniConsoleForNew))) {
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (CQMMiniConsole* pConsole = GetMiniConsole())
                    pConsole->ShowNearView();
            },
            Qt::QueuedConnection);
    }
    return TRUE;
}

void CQuavermont4Doc::OnChangedViewList()
{
    int nViews = 0;
    CView* pLast = nullptr;
    for (POSITION pos = GetFirstViewPosition(); pos; ++nViews)
        pLast = GetNextView(pos);
    // Only a view leaving can leave the console behind alone; the console joining a document that
    // has no view yet must not close the document under the console being built.
    const bool bViewLeft = nViews < m_nViewsBefore;
    m_nViewsBefore = nViews;
    // May close and delete the document when no view is left.
    CDocument::OnChangedViewList();
    if (nViews != 1 || !bViewLeft)
        return;
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    if (pConsole && pLast == pConsole->GetProxy())
        RemoveView(pLast);
}

bool CQuavermont4Doc::IsBusy() const
{
    if (IPropertiesOwner::IsBusy())
        return true;
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings && pSettings != this && pSettings->IsBusy();
}

void CQuavermont4Doc::FillDrumPatternTrack()
{
    CMidiPart* pPart = m_pMidi && m_pMidi->GetPartCount() > 0 ? m_pMidi->GetPart(0) : nullptr;
    CMidiTrack* pTrack = pPart && pPart->GetTrackCount() > 1 ? pPart->GetTrack(1) : nullptr;
    if (!pTrack)
        return;
    for (int nBar = 1; nBar < m_drumPattern.GetMeasures(); ++nBar)
        pPart->AppendSystem(true);
    const int nBeats = std::max<int>(1, m_drumPattern.GetBeats());
    CMidiInstrument* pPercussion = m_pInstruments ? m_pInstruments->GetPercussionInstrument() : nullptr;
    CDrumData pattern(m_drumPattern);
    DWORD nBar = 0;
    for (CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        pSystem->SetTimeSignature(nBeats, 4, pSystem->GetTimeSignature().nMidiClocks, 8);
        pSystem->ChangeTempo(nullptr, 500000);
        CMidiMeasure* pMeasure = pSystem->GetTrackMeasure(pTrack);
        for (int b = 0; b < pSystem->GetBarCount(); ++b, ++nBar) {
            pattern.SeekMeasure(nBar);
            if (pMeasure)
                pMeasure->AddDrumBarHits(pattern, b, pPercussion);
        }
    }
}

int CQuavermont4Doc::RecognizeIntoDocument()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    if (pApp) {
        pApp->SetRescanRequested(false);
        pApp->SetResolutionDecision(0);
    }
    std::unique_ptr<CRecogList> pList = BuildRecognitionList();
    if (!pList) {
        if (CWinApp* pWinApp = AfxGetApp())
            pWinApp->ClearFlags(kAppFlagsGivenUpByRecognition);
        return 0;
    }
    m_pRecogList = pList.get();
    CWaitCursor wait;
    int nResult = RunRecognition(*pList);
    const CRecogItem* pHeading = pList->GetAt(0);
    const CString strName = (pHeading ? pHeading->m_strFile : CString()) + ".zav";
    m_pRecogList = nullptr;
    pList.reset();
    // Many pages in one part can pass what one score file holds (every page adds its bars and its
    // page settings to the part's record): refused now, not found out at the first save.
    const CString strLimit = nResult && m_pScore ? FindFormatLimitPassed(*m_pScore) : CString();
    if (!strLimit.IsEmpty()) {
        AfxMessageBox("The recognised pages make a score that one score file cannot hold; recognise them in "
                      "several runs. "
                + strLimit,
            MB_ICONEXCLAMATION);
        return 0;
    }
    // The recognised score is made for a view to show: its texts are measured with the view's
    // context. A document without a view has nothing to show it in and does not take the score.
    CView* pView = nullptr;
    if (POSITION pos = GetFirstViewPosition())
        pView = GetNextView(pos);
    if (nResult && m_pScore && !pView)
        nResult = 0;
    if (nResult && m_pScore) {
        if (CDC* pDC = pView->GetDC()) {
            m_pScore->PrepareLayout(*pDC);
            pView->ReleaseDC(pDC);
        }
        m_pScore->Reformat(nullptr);
        CString strFolder;
        if (IPropertiesOwner* pSettings = GetSettingsApp())
            strFolder = pSettings->GetHiddenString(kSettingLastScoreFolder);
        // Without a folder the name stays relative: a lone "/" would put the score at the root.
        if (!strFolder.IsEmpty() && strFolder.Right(1) != "/")
            strFolder += "/";
        SetPathName(strFolder + strName, FALSE);
        if (IPropertiesOwner* pSettings = GetSettingsApp())
            pSettings->SetHiddenInt(
                kSettingRecognitionRuns, pSettings->GetHiddenInt(kSettingRecognitionRuns) + 1);
    } else if (!nResult && pApp && pApp->IsRescanRequested()) {
        if (CWnd* pMain = AfxGetMainWnd())
            pMain->PostMessage(WM_COMMAND, kCommandScan);
    }
    return nResult;
}

std::unique_ptr<CRecogList> CQuavermont4Doc::BuildRecognitionList()
{
    auto pList = std::make_unique<CRecogList>();
    if (RunRecognitionDialog(*pList) != IDOK)
        return nullptr;
    if (!RunListPreparation(*pList, pList->GetCount() >= kRecognitionListProgressThreshold))
        return nullptr;
    return pList;
}

INT_PTR CQuavermont4Doc::RunRecognitionDialog(CRecogList& list)
{
    CRecognitionDlg dialog(AfxGetMainWnd());
    dialog.m_pRecogList = &list;
    return dialog.DoModal();
}

bool CQuavermont4Doc::RunListPreparation(CRecogList& list, bool bWithProgress)
{
    if (!bWithProgress)
        return PrepareRecognitionList(list, nullptr);
    CProgressInterface progress([&list](CProgressInterface& p) { return PrepareRecognitionList(list, &p); });
    return progress.Run();
}

namespace {

struct TScoreDocRecognition
{
    CQuavermont4Doc* pDocument;
    CRecogList* pList;
    TRecogSummary* pSummary;
};

// Runs on the progress run's worker: the manager recognises the list's pages into the document's
// new score and, when it succeeds, leaves its counts in the summary.
int RecognitionTask(CMultithreadProgressInterface* pProgress, void* pData)
{
    auto* pRun = static_cast<TScoreDocRecognition*>(pData);
    // Mode 0: the document's own run, finished as a whole new score.
    CRecogManager manager(pRun->pDocument->GetScore(), pRun->pList, 0);
    const int nResult = manager.Run(pProgress);
    if (nResult)
        manager.GetSummary(pRun->pSummary);
    return nResult;
}

} // namespace

int CQuavermont4Doc::RunRecognition(CRecogList& list)
{
    // The score is made and bound here on the GUI thread, before the worker starts, so binding it
    // (which reaches the document's MIDI side) never races the progress dialog.
    SetScore(std::make_unique<CScore>());
    TScoreDocRecognition run { this, &list, &m_recogSummary };
    // The pages less the heading; at least one step, so a run of a lone heading still ends.
    const int nPages = std::max(list.GetCount() - 1, 1);
    CMultithreadProgressInterface progress(QThread::idealThreadCount(), nPages, &RecognitionTask, &run);
    return progress.Run();
}

INT_PTR CQuavermont4Doc::RunNewScoreDialog(CNewEmfDlg& dialog)
{
    return dialog.DoModal();
}

CQuavermont4Doc* CQuavermont4Doc::OpenNewDocumentFor(CDocument& source, CPart& part)
{
    // The template's copy carries the document properties, takes the next untitled number and
    // runs the framework's new-document step.
    auto* pTemplate = dynamic_cast<CQuavermontMultiDocTemplate*>(source.GetDocTemplate());
    auto* pSource = dynamic_cast<CQuavermont4Doc*>(&source);
    if (!pTemplate || !pSource) {
        AfxMessageBox(kNewDocumentFailedText, MB_ICONSTOP);
        return nullptr;
    }
    return pTemplate->OpenCopyOfDocument(pSource, &part);
}

bool CQuavermont4Doc::NewScoreFromSettings(const CPageTemplate& pageTemplate,
    const CNewScoreSettings& settings, const TNewScoreLayout& staffList,
    const CPageTemplateList& pageTemplates, const CSystemTemplateList& templates)
{
    auto pScore = std::make_unique<CScore>();
    pScore->SetOwner(this);
    if (!pScore->BuildFromSystemTemplate(this, pageTemplate, settings, staffList, pageTemplates, templates))
        return false;
    ReleaseMidi();
    SetScore(std::move(pScore));
    return true;
}

void CQuavermont4Doc::ResetNewScoreStyles()
{
    ResetToDefaults();
    ReloadFromProfile();
    if (m_pScore)
        m_pScore->SetTextStyles(CETextStyleMgr());
}

bool CQuavermont4Doc::NewMidiDocument(bool /*bOpenView*/)
{
    // Opening a piano roll armed for recording is asked for only with the recording flag, which no
    // command sets; recording is armed from the MIDI views' commands instead, so a new MIDI
    // document is made the same way either way and opens no second view while it is being made.
    if (!m_pMidi) {
        MakeEditingState();
        m_pMidi = std::make_unique<CMidi>();
        m_pMidi->AttachDocument(this);
        CMidiPart* pPart = m_pMidi->NewPart(0);
        pPart->InsertTrack(1, new CMidiTrack(m_pMidi->NextObjectId(), pPart, false));
        pPart->AppendSystem(true);
    }
    TellConsolesOfRecordState();
    if (CWinApp* pApp = AfxGetApp())
        pApp->ClearFlags(kAppFlagNewMidi | kAppFlagNewMidiRecording);
    return true;
}

BOOL CQuavermont4Doc::OnOpenDocument(const char* lpszPathName)
{
    ScoreDocReadyGuard ready(m_bReady);
    const CString path(lpszPathName ? lpszPathName : "");
    // Only exact extensions, in any letter case, name a kind this document reads.
    const CString ext = ScoreDocExtensionOf(path);
    const bool bMidi = ext == "mid" || ext == "midi" || ext == "rmi";
    const bool bMusicXml = ext == "xml" || ext == "musicxml" || ext == "mxl";
    if (!bMidi && !bMusicXml && ext != "zav")
        return FALSE;
    // The framework's OnOpenDocument would open the file only to serialise the document through an
    // archive, which this document does not use: each reader below opens the file itself, and the
    // framework's report of a file that cannot be opened is made here. The contents are emptied
    // only once a reader has succeeded, so a failed open leaves the document as it was. The main
    // frame's score view to work with is not set here: the view records itself when it is
    // activated, which follows this open.
    if (path.IsEmpty() || !QFileInfo(QString::fromUtf8(path.GetString())).isFile()) {
        ScoreDocReport(AFX_IDP_FAILED_TO_OPEN_DOC, path);
        return FALSE;
    }
    MakeEditingState();
    if (bMusicXml)
        return OpenMusicXmlFile(path);
    return bMidi ? OpenMidiFile(path) : OpenZavFile(path);
}

BOOL CQuavermont4Doc::OpenMusicXmlFile(const CString& strPath)
{
    auto pScore = std::make_unique<CScore>();
    if (!pScore->ImportMusicXml(this, strPath)) {
        // A cancelled import has no reason and needs no message.
        if (!pScore->GetImportError().IsEmpty())
            ScoreDocOpenFailure(QObject::tr("%1 could not be opened as MusicXML.\n%2")
                                    .arg(QString::fromUtf8(strPath.GetString()),
                                        QString::fromUtf8(pScore->GetImportError().GetString()))
                                    .toUtf8()
                                    .constData());
        return FALSE;
    }
    DeleteContents();
    SetScore(std::move(pScore));
    // The MIDI data waits until it is first needed: playing, a MIDI view or file, an edit.
    m_bMidiPending = true;
    m_bImportedMusicXml = true;
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CQuavermont4Doc::OpenMidiFile(const CString& strPath)
{
    auto pMidi = std::make_unique<CMidi>();
    pMidi->AttachDocument(this);
    CMidiFileReader reader(strPath);
    if (!reader.Read(*pMidi)) {
        CString text = reader.GetError();
        if (text.IsEmpty())
            text = GetResourceString(313);
        if (reader.GetLoadResult() == EWholeFileRead::ok) {
            // The byte offset is shown in hexadecimal; the prefix says so.
            CString format = GetResourceString(315);
            format.Replace("%X", "0x%X");
            CString position;
            position.Format(format, unsigned(reader.GetErrorPosition()));
            text += position;
        }
        ScoreDocOpenFailure(text, MB_ICONSTOP, GetResourceString(314));
        return FALSE;
    }
    DeleteContents();
    m_pMidi = std::move(pMidi);
    SetModifiedFlag(FALSE);
    // Opened into its window, the file comes up in the mini console and the playback console.
    CWinApp* pApp = AfxGetApp();
    if (GetFirstViewPosition() && !(pApp && (pApp->GetFlags() & kAppFlagJukeboxLoading))) {
        if (CMainFrame* pFrame = GetQuavermont4App() ? GetQuavermont4App()->GetMainFrame() : nullptr)
            pFrame->SetMiniConsoleMidi(m_pMidi.get());
        ToggleMidiConsole();
    }
    return TRUE;
}

BOOL CQuavermont4Doc::OpenZavFile(const CString& strPath)
{
    CZAVReader reader(strPath, this);
    if (!reader.LoadFile()) {
        if (reader.GetLoadResult() == EWholeFileRead::tooLarge) {
            CString text;
            text.Format("%s is larger than %lld MB, more than any score file, and was not read.",
                strPath.GetString(), CZAVReader::kMaxZavFileBytes >> 20);
            ScoreDocOpenFailure(text);
        } else {
            ScoreDocReport(AFX_IDP_FAILED_ACCESS_READ, strPath);
        }
        return FALSE;
    }
    // The score reader passes over a file of another kind silently; the user hears of it here.
    const ZAVHeaderCheck check = reader.CheckHeader();
    reader.SetPosition(0);
    if (check == ZAVHeaderCheck::UnknownTag) {
        ScoreDocReport(AFX_IDP_FAILED_INVALID_FORMAT, strPath);
        return FALSE;
    }
    auto pScore = std::make_unique<CScore>();
    if (!pScore->Load(this, reader))
        return FALSE;
    const TScoreLoadDamage& damage = pScore->GetLoadDamage();
    if (damage.IsDamaged()) {
        if (ScoreDocOpensQuietly()) {
            ScoreDocOpenFailure(CString(strPath) + " is damaged and was not opened.");
            return FALSE;
        }
        QString question = damage.missingIds.empty()
            ? QObject::tr("The file is damaged: it ends early, and the rest of the score is missing. "
                          "Open what can be read?")
            : QObject::tr("The file is damaged: %1 objects are missing. Open what can be read?")
                  .arg(damage.missingIds.size());
        question += QObject::tr("\nThe score can then be saved only under a new name.");
        if (AfxMessageBox(question.toUtf8().constData(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return FALSE;
    }
    DeleteContents();
    m_strDamagedSource = damage.IsDamaged() ? strPath : CString();
    SetScore(std::move(pScore));
    ScoreDocSetSetting(kSettingLastScoreFile, strPath);
    CWinApp* pApp = AfxGetApp();
    const bool bQuiet = pApp && (pApp->GetFlags() & kAppFlagJukeboxLoading);
    if (!bQuiet && !m_pScore->AllPageImagesLoaded())
        OfferMissingImages();
    // The MIDI data waits until it is first needed: playing, a MIDI view or file, an edit.
    m_bMidiPending = true;
    ScoreDocSetSetting(kSettingLastScoreFolder, ScoreDocFolderOf(strPath));
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CQuavermont4Doc::OfferMissingImages()
{
    int nChoice = CImageAssociateNotFoundDlg::CHOICE_IGNORE;
    if (RunImageAssociateDialog(nChoice) != IDOK)
        return;
    if (nChoice == CImageAssociateNotFoundDlg::CHOICE_SEARCH) {
        if (!SearchMissingImages()) {
            AfxMessageBox("Searching failed.\nThe TIF image associated with this file was not found in home "
                          "directory.\nYou may reconnect TIF/ZAV files here: VIEW > Associate Image Files.",
                MB_ICONEXCLAMATION);
        }
    } else if (nChoice == CImageAssociateNotFoundDlg::CHOICE_ASSOCIATE) {
        if (CWnd* pMain = AfxGetMainWnd())
            pMain->PostMessage(WM_COMMAND, kCommandAssociateImages);
    }
}

INT_PTR CQuavermont4Doc::RunImageAssociateDialog(int& nChoice)
{
    CImageAssociateNotFoundDlg dialog(AfxGetMainWnd());
    const INT_PTR nResult = dialog.DoModal();
    nChoice = dialog.GetChoice();
    return nResult;
}

bool SearchImagesTask(CProgressInterface& progress, CScore& score)
{
    const int nParts = score.GetPartCount();
    progress.BeginSteps(std::max(nParts, 1));
    const auto isCancelled = [&progress] { return progress.IsCancelled(); };
    bool bAll = true;
    for (int i = 0; i < nParts && !progress.IsCancelled(); ++i) {
        if (CPart* pPart = score.GetPart(i); pPart && !pPart->GetPageImages().SearchAndLocate(isCancelled))
            bAll = false;
        progress.StepBy(1);
    }
    progress.EndSteps();
    return bAll && !progress.IsCancelled();
}

bool CQuavermont4Doc::SearchMissingImages()
{
    CScore* pScore = m_pScore.get();
    if (!pScore)
        return false;
    CProgressInterface progress([pScore](CProgressInterface& p) {
        p.SetText("Searching associated image files");
        return SearchImagesTask(p, *pScore);
    });
    return progress.Run();
}

void CQuavermont4Doc::ReportFileProblem(UINT nMessageId, UINT nStyle)
{
    AfxMessageBox(nMessageId, nStyle);
}

void CQuavermont4Doc::OnEditPastFormatLimit()
{
    if (!m_pFormatLimitTimer) {
        m_pFormatLimitTimer = std::make_unique<QTimer>();
        m_pFormatLimitTimer->setSingleShot(true);
        QObject::connect(
            m_pFormatLimitTimer.get(), &QTimer::timeout, [this] { RefuseEditPastFormatLimit(); });
    }
    m_pFormatLimitTimer->start(0);
}

void CQuavermont4Doc::RefuseEditPastFormatLimit()
{
    // A command that went on into a dialog, or an edit still open (a drag), may hold what the edit
    // made: the refusal waits until both are over.
    if (m_pTransaction && m_pFormatLimitTimer
        && (m_pTransaction->GetGroupDepth() > 0 || QApplication::activeModalWidget())) {
        m_pFormatLimitTimer->start(kFormatLimitRetryMs);
        return;
    }
    const CString strLimit = m_pTransaction ? m_pTransaction->RefuseEditPastFormatLimit() : CString();
    if (strLimit.IsEmpty())
        return;
    RefreshAfterUndoSteps(*this);
    AfxMessageBox(
        "The edit was undone: the score could not be saved with it. " + strLimit, MB_ICONEXCLAMATION);
}

BOOL CQuavermont4Doc::OnSaveDocument(const char* lpszPathName)
{
    ScoreDocReadyGuard ready(m_bReady);
    const CString path(lpszPathName ? lpszPathName : "");
    if (path.IsEmpty())
        return FALSE;
    if (OwnsScore()) {
        if (!m_pScore->SaveToFile(path))
            return FALSE;
        SetPathName(path, TRUE);
        ScoreDocSetSetting(kSettingLastScoreFolder, ScoreDocFolderOf(path));
        return TRUE;
    }
    if (OwnsMidi()) {
        // The framework's save step answers for the file actually written.
        const int nKind = GetMidi()->GetFileFormat() == 1 ? kSaveKindMidi1 : kSaveKindMidi0;
        return SaveMidi(path, nKind, false) ? TRUE : FALSE;
    }
    // Answered FALSE as any failed save; said, since the close that asked to save would otherwise
    // stop without a word.
    AfxMessageBox("This document holds no score to save; the file was not written.", MB_ICONEXCLAMATION);
    return FALSE;
}

void CQuavermont4Doc::OnFileSave()
{
    if (GetPathName().IsEmpty() || m_bFromRecognition || m_bImportedMusicXml
        || !m_strDamagedSource.IsEmpty()) {
        OnFileSaveAs();
        return;
    }
    if (OwnsScore())
        SaveDocumentAs(GetPathName(), kSaveKindZav, false);
    else if (OwnsMidi())
        SaveDocumentAs(
            GetPathName(), GetMidi()->GetFileFormat() == 1 ? kSaveKindMidi1 : kSaveKindMidi0, false);
}

void CQuavermont4Doc::OnFileSaveAs()
{
    const CString suggested = GetDefaultSaveName(GetPathName(), "zav");
    const bool bScore = OwnsScore();
    const unsigned nFilters = (bScore ? kSaveFilterZav : 0u) | kSaveFilterMidi0 | kSaveFilterMidi1;
    unsigned nChosen = 0;
    const CString path
        = PromptSaveAsName(suggested, nFilters, bScore ? kSaveFilterZav : kSaveFilterMidi0, nChosen);
    if (path.IsEmpty())
        return;
    if (IsSameFilePath(path, m_strDamagedSource)) {
        AfxMessageBox("This score was read from a damaged file. Save it under a new name: the damaged "
                      "file keeps what could not be read.",
            MB_ICONEXCLAMATION);
        return;
    }
    int nKind = ScoreDocSaveKindOfFilter(nChosen);
    // A MIDI-only document has no score to write as ZAV.
    if (!bScore && nKind == kSaveKindZav)
        nKind = kSaveKindMidi0;
    // A MIDI file written from the score leaves the document's path at the MusicXML file.
    if (SaveDocumentAs(path, nKind, false) && nKind == kSaveKindZav) {
        m_bImportedMusicXml = false;
        m_strDamagedSource.Empty();
    }
    m_bFromRecognition = false;
}

BOOL CQuavermont4Doc::DoFileSave()
{
    // Saving on close asks for a name too, rather than writing ZAV over the MusicXML file or the
    // damaged file the score was read from.
    if (m_bImportedMusicXml || !m_strDamagedSource.IsEmpty()) {
        OnFileSaveAs();
        return IsModified() ? FALSE : TRUE;
    }
    return CDocument::DoFileSave();
}

BOOL CQuavermont4Doc::SaveModified()
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        auto* pView = dynamic_cast<CQuavermont4View*>(GetNextView(pos));
        if (CScoreContext* pContext = pView ? pView->GetContext() : nullptr)
            pContext->EndTextEdit(true);
    }
    return CDocument::SaveModified();
}

CString CQuavermont4Doc::PromptSaveAsName(
    const CString& strSuggested, unsigned nFilterMask, unsigned nSelectedMask, unsigned& nChosenFilter)
{
    const QString path = GetSaveFileNameDlg(
        nFilterMask, nSelectedMask, QString::fromUtf8(strSuggested.GetString()), &nChosenFilter);
    return CString(path.toUtf8().constData());
}

bool CQuavermont4Doc::SaveDocumentAs(const CString& strPath, int nKind, bool bQuiet)
{
    ScoreDocReadyGuard ready(m_bReady);
    if (strPath.IsEmpty())
        return false;
    switch (nKind) {
    case kSaveKindZav:
        if (!m_pScore || !m_pScore->SaveToFile(strPath))
            return false;
        SetModifiedFlag(FALSE);
        SetPathName(strPath, FALSE);
        ScoreDocSetSetting(kSettingLastScoreFile, strPath);
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(strPath);
        ScoreDocSetSetting(kSettingLastScoreFolder, ScoreDocFolderOf(strPath));
        return true;
    case kSaveKindMidi0:
    case kSaveKindMidi1:
        return SaveMidi(strPath, nKind, bQuiet);
    default:
        MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr, "Not Implemented!", "", MB_OK);
        return false;
    }
}

bool CQuavermont4Doc::SaveMidi(const CString& strPath, int nKind, bool bQuiet)
{
    if (!GetMidi())
        return false;
    IPropertiesOwner* pSettings = GetSettingsApp();
    bool bRemoveArticulations = false;
    // Articulations come from a score: the choice applies only to a MIDI document made from one.
    if (GetMidi()->GetScore() && pSettings) {
        int nChoice = pSettings->GetDialogInt(kSettingMidiArticulations);
        if (pSettings->GetDialogBool(kSettingAskMidiArticulations) && !bQuiet) {
            bool bAskAgain = true;
            nChoice = ScoreDocAskArticulations(nChoice, bAskAgain);
            pSettings->SetDialogInt(kSettingMidiArticulations, nChoice);
            if (!bAskAgain)
                pSettings->SetDialogBool(kSettingAskMidiArticulations, false);
        }
        bRemoveArticulations = !bQuiet && nChoice == 0;
    }
    // The format mark chooses what the writer writes; the document keeps its own.
    const int nFormerFormat = GetMidi()->GetFileFormat();
    GetMidi()->SetFileFormat(nKind == kSaveKindMidi1 ? 1 : 0);
    CMidiFileWriter writer(*m_pMidi);
    // The written timing leaves out what articulations change in the played one.
    const bool bWritten = writer.Write(bRemoveArticulations ? 1 : 0, strPath);
    GetMidi()->SetFileFormat(nFormerFormat);
    if (!bWritten) {
        CString text = writer.GetError();
        if (text.IsEmpty())
            text = GetResourceString(AFX_IDP_FAILED_TO_SAVE_DOC);
        MessageBox(QApplication::activeWindow(), text, GetResourceString(314), MB_ICONSTOP);
        return false;
    }
    CWinApp* pApp = AfxGetApp();
    if (pApp && !(pApp->GetFlags() & kAppFlagJukeboxLoading))
        pApp->AddToRecentFileList(strPath);
    if (!OwnsScore()) {
        SetModifiedFlag(FALSE);
        SetPathName(strPath, FALSE);
    }
    ScoreDocSetSetting(kSettingLastMidiFolder, ScoreDocFolderOf(strPath));
    return true;
}

CString CQuavermont4Doc::GetDefaultSaveName(const CString& strPath, const CString& strExtension) const
{
    CString name = strPath;
    if (name.IsEmpty() && m_pScore) {
        IPropertiesOwner* pSettings = GetSettingsApp();
        CString folder = pSettings ? pSettings->GetHiddenString(kSettingLastScoreFolder) : CString();
        if (!folder.IsEmpty() && folder.Right(1) != "/")
            folder += "/";
        const CString title = m_pScore->GetTitle();
        name = folder + (title.IsEmpty() ? GetResourceString(63527) : title) + "." + strExtension;
    }
    // Only the last path component loses an extension: a dotted folder keeps its name.
    const int nDot = name.ReverseFind('.');
    if (nDot >= 0 && nDot > name.ReverseFind('/'))
        name = name.Left(nDot);
    return name;
}

bool CQuavermont4Doc::WriteAutosave(const CString& strPath) const
{
    return m_pScore && !strPath.IsEmpty() && m_pScore->SaveToFile(strPath);
}

void CQuavermont4Doc::OnCloseDocument()
{
    // Playback of this document stops first. The document may delete itself: nothing of it is
    // used afterwards.
    Rewind();
    CQuavermont4App* pApp = GetQuavermont4App();
    // The console's proxy view has no frame, so the framework's close drops it from the document
    // with the other frameless views; removing it here first would reenter the close through
    // OnChangedViewList.
    CDocument::OnCloseDocument();
    CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
    if (pFrame && pApp->CountDocuments(kTemplateMaskScore) == 0)
        if (CZoomWnd* pZoom = pFrame->GetZoomWnd()) {
            pZoom->SetShownFlag(0);
            if (pZoom->GetSafeHwnd())
                pZoom->ShowWindow(SW_HIDE);
        }
}

BOOL CQuavermont4Doc::InitAsCopy(CQuavermont4Doc* pSource, CPart* pPart)
{
    ScoreDocReadyGuard ready(m_bReady);
    if (!pSource || !pSource->m_pScore)
        return FALSE;
    MakeEditingState();
    // The property maps travel through their stored form, as a score file carries them.
    CZAVWriter writer;
    pSource->WriteProperties(writer);
    CZAVReader reader(writer, this);
    if (!ReadProperties(reader))
        return FALSE;
    // The framework's new-document step empties the document: it runs before the copy arrives.
    if (!CDocument::OnNewDocument())
        return FALSE;
    SetScore(pSource->m_pScore->CloneForDocument(this, pPart));
    AttachMidiToScore();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// --- MIDI to score -----------------------------------------------------------------------------------

namespace {

// A part of one main staff per track after the first (the first holds tempo and metre), with one
// bar column for every bar of the MIDI part and its time signature where it changes.
CPart* ScoreDocAddPartForMidi(CScore& score, const CMidiPart& source)
{
    CPart* pPart = score.AddNewPart();
    CSystemManager& manager = *pPart->GetSystemManager();
    manager.GetFirstSystem()->SetWidth(CSystem::DEFAULT_WIDTH);
    const int nStaves = std::max(1, source.GetTrackCount(true));
    for (int s = 1; s < nStaves; ++s)
        manager.InsertStaffUndoable(nullptr, CStaff::KIND_MAIN, s);
    std::vector<TTimeSignature> bars;
    for (int i = 0; i < source.GetSystemCount(); ++i) {
        const CMidiSystem* pSystem = source.GetSystem(i);
        for (int b = 0; b < std::max(1, pSystem->GetBarCount()); ++b)
            bars.push_back(pSystem->GetTimeSignature());
    }
    if (bars.empty())
        bars.emplace_back();
    for (int b = 1; b < int(bars.size()); ++b)
        manager.InsertSystemUndoable(nullptr, b, false);
    for (int b = 0; b < int(bars.size()) && b < int(manager.GetSystems().size()); ++b) {
        if (b > 0 && bars[std::size_t(b)] == bars[std::size_t(b) - 1])
            continue;
        auto* pTime = new CTimeSignatureChunk(NextObjectId(*score.GetIdCounter()));
        pTime->SetFraction(bars[std::size_t(b)].nNumerator, bars[std::size_t(b)].nDenominator);
        manager.GetSystems()[std::size_t(b)]->SetTimeSignature(pTime);
    }
    for (CSystem* pSystem : manager.GetSystems())
        for (int r = 0; r < pSystem->GetMeasureCount(); ++r)
            pSystem->GetMeasure(r)->SetVisible(true);
    return pPart;
}

} // namespace

CQuavermont4Doc* CQuavermont4Doc::ConvertMidiToScore()
{
    CMidiPart* pSource = m_pMidi && !m_pScore ? m_pMidi->GetPart(0) : nullptr;
    auto* pApp = dynamic_cast<CQuavermont4App*>(AfxGetApp());
    CDocTemplate* pTemplate = pApp ? pApp->GetTemplateByMask(kTemplateMaskScore) : nullptr;
    if (!pSource || !pTemplate)
        return nullptr;
    // The notes travel through a clipboard of the conversion's own, so the user's stays as it was.
    CMidiClipboard clipboard;
    pSource->SetRangeSelection(0, int(std::min<long long>(pSource->GetEndTime(), INT_MAX)), 0xFFFF);
    pSource->SaveRangeSelectionAll(true);
    const bool bCopied = clipboard.CopyPart(pSource);
    pSource->RangeDeselectAll(true);

    auto* pNew = dynamic_cast<CQuavermont4Doc*>(pTemplate->CreateNewDocument());
    CFrameWnd* pFrame = nullptr;
    if (pNew) {
        pNew->MakeEditingState();
        auto pScore = std::make_unique<CScore>();
        pScore->SetOwner(pNew);
        CPart* pPart = ScoreDocAddPartForMidi(*pScore, *pSource);
        pPart->SetName(GetTitle());
        pNew->SetScore(std::move(pScore));
        pNew->AttachMidiToScore();
        CMidiPart* pTarget = pNew->m_pMidi->GetPart(0);
        // One step: undoing it leaves the empty score the MIDI data was written into.
        CEditTransaction* pTransaction = pNew->GetEditTransaction();
        pTransaction->BeginGroup(kConvertMidiStep);
        if (bCopied && pTarget
            && clipboard.Paste(pTarget, 1, 0, std::max(0, clipboard.GetSourceTrackIndex()),
                CMidiClipboard::kPasteReplace, false, false)) {
            std::vector<CMidiMeasure*> linked;
            for (CMidiMeasure* pMeasure : clipboard.GetTouchedMeasures())
                if (pMeasure && pMeasure->GetTrack() && pMeasure->GetTrack()->GetStaff())
                    linked.push_back(pMeasure);
            RetranscribeMeasures(linked, pTransaction);
            pTransaction->EndGroup();
        } else {
            pTransaction->AbortGroup();
        }
        pNew->m_pScore->RecalcMeasureTimes();
        pNew->m_pMidi->RenderAll();
        pNew->m_pScore->Reformat(nullptr);
        const BOOL bAutoDelete = pNew->GetAutoDelete();
        pNew->SetAutoDelete(FALSE);
        pFrame = pTemplate->CreateNewFrame(pNew, nullptr);
        pNew->SetAutoDelete(bAutoDelete);
    }
    if (!pFrame) {
        delete pNew;
        AfxMessageBox(kNewDocumentFailedText, MB_ICONSTOP);
        return nullptr;
    }
    pTemplate->SetDefaultTitle(pNew);
    pTemplate->InitialUpdateFrame(pFrame, pNew, TRUE);
    pNew->SetModifiedFlag(TRUE);
    return pNew;
}

void CQuavermont4Doc::OnConvertMidiToScore()
{
    ConvertMidiToScore();
}

void CQuavermont4Doc::OnUpdateConvertMidiToScore(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pMidi && !m_pScore && m_pMidi->GetPartCount() > 0);
}

// --- Document commands -----------------------------------------------------------------------------

void RegisterDocumentCommand(QMQtActionManager& manager, int nCommandId,
    std::function<void(CQuavermont4Doc*)> command, std::function<void(CQuavermont4Doc*, CCmdUI*)> update)
{
    RegisterCommand<CQuavermont4Doc>(
        manager, kCommandLevelDocument, nCommandId, std::move(command), std::move(update));
}

void CQuavermont4Doc::RegisterCommands(QMQtActionManager& manager)
{
    using D = CQuavermont4Doc;
    // Save and Save As are the document framework's registrations; they reach this class's overrides.
    RegisterDocumentCommand(manager, 32889, &D::DefaultTempo);
    RegisterDocumentCommand(manager, kPlayPauseCommand, &D::PlayPause, &D::OnUpdatePlayback);
    RegisterDocumentCommand(manager, 32870, &D::Stop, &D::OnUpdatePlayback);
    RegisterDocumentCommand(manager, kRewindCommand, &D::Rewind, &D::OnUpdatePlayback);
    RegisterDocumentCommand(manager, 32881, &D::SetPlayRange, &D::OnUpdatePlayback);
    RegisterDocumentCommand(manager, 32922, &D::PlayPause);
    RegisterDocumentCommand(manager, 32872, &D::ToggleMidiConsole, &D::OnUpdateMidiConsole);
    RegisterDocumentCommand(manager, 33224, [](D*) {});
    RegisterDocumentCommand(manager, 33133, &D::OpenOverview, &D::OnUpdatePlayback);
    RegisterDocumentCommand(manager, 33134, &D::OpenKaraoke, &D::OnUpdateKaraoke);
    RegisterDocumentCommand(manager, 33131, &D::OpenPianoRoll, &D::OnUpdatePlayback);
    RegisterDocumentCommand(manager, 33132, &D::OpenEventList, &D::OnUpdatePlayback);
    RegisterDocumentCommand(manager, 22411, &D::NewMidiView);
    RegisterDocumentCommand(manager, 22442, &D::ToggleRecord, &D::OnUpdateRecord);
    RegisterDocumentCommand(manager, 33176, &D::ToggleRecordNewTrack, &D::OnUpdateRecordNewTrack);
    RegisterDocumentCommand(manager, 22459, &D::ToggleStepRecording, &D::OnUpdateStepRecording);
    RegisterDocumentCommand(manager, 22466, &D::AutomaticDrumTrack, &D::OnUpdateAutomaticDrumTrack);
    RegisterDocumentCommand(manager, 22450, &D::ToggleExternalTimer, &D::OnUpdateExternalTimer);
    RegisterDocumentCommand(manager, 22451, &D::ToggleSynchroStart, &D::OnUpdateSynchroStart);
    RegisterDocumentCommand(manager, 22453, &D::ToggleRecordMetronome, &D::OnUpdateRecordMetronome);
    RegisterDocumentCommand(manager, 22474, &D::MetronomeSettings);
    RegisterDocumentCommand(manager, 32800, &D::ToggleRandomizer, &D::OnUpdateRandomizer);
    RegisterDocumentCommand(manager, 32794, &D::ToggleSwing, &D::OnUpdateSwing);
    RegisterDocumentCommand(
        manager, kConvertMidiCommand, &D::OnConvertMidiToScore, &D::OnUpdateConvertMidiToScore);

    // The transport keys work from every window; the Playback page comes forward when they ran.
    // By key code: as text, "," separates the keys of a sequence and " " is trimmed away.
    manager.AddShortcutRegistration([](QMQtActionManager& keys) {
        keys.AddShortcut(kRewindCommand, QKeySequence(Qt::Key_Comma), &ScoreDocSelectPlaybackPage);
        keys.AddShortcut(kPlayPauseCommand, QKeySequence(Qt::Key_Space), &ScoreDocSelectPlaybackPage);
    });
}

CMidiView* CQuavermont4Doc::OpenMidiView(int nKind, CMidiPart* pPart, CMidiTrack* pTrack)
{
    // The kinds in the order of the view dialog; the masks in the order of the templates.
    static constexpr int kKindMasks[]
        = { kTemplateMaskPianoRoll, kTemplateMaskEventList, kTemplateMaskMidiOverview, kTemplateMaskKaraoke };
    CQuavermont4App* pApp = GetQuavermont4App();
    if (!pApp || nKind < 0 || nKind >= int(std::size(kKindMasks)))
        return nullptr;
    CDocTemplate* pTemplate = pApp->GetTemplateByMask(kKindMasks[nKind]);
    CFrameWnd* pFrame = pTemplate ? pTemplate->CreateNewFrame(this, nullptr) : nullptr;
    if (!pFrame)
        return nullptr;
    pTemplate->InitialUpdateFrame(pFrame, this, TRUE);
    CView* pView = pFrame->GetActiveView();
    for (POSITION pos = GetFirstViewPosition(); !pView && pos;) {
        CView* pCandidate = GetNextView(pos);
        if (pCandidate->GetParentFrame() == pFrame)
            pView = pCandidate;
    }
    auto* pMidiView = dynamic_cast<CMidiView*>(pView);
    if (pMidiView)
        pMidiView->AttachPartAndTrack(pPart, pTrack);
    return pMidiView;
}

void CQuavermont4Doc::NewMidiView()
{
    RunNewMidiViewDialog(-1);
}

void CQuavermont4Doc::OpenPianoRoll()
{
    RunNewMidiViewDialog(CMidiNewView::kPianoRoll);
}

void CQuavermont4Doc::OpenEventList()
{
    RunNewMidiViewDialog(CMidiNewView::kEventList);
}

// The karaoke template is registered with its view, so its menu entry opens it for the first
// part, enabled like the other MIDI views, rather than standing in the menu disabled and inert.
void CQuavermont4Doc::OpenKaraoke()
{
    if (GetMidi() && GetMidi()->GetPartCount() > 0)
        OpenMidiView(CMidiNewView::kKaraoke, GetMidi()->GetPart(0), nullptr);
}

void CQuavermont4Doc::OnUpdateKaraoke(CCmdUI* pCmdUI)
{
    OnUpdatePlayback(pCmdUI);
}

void CQuavermont4Doc::OpenOverview()
{
    if (!GetMidi() || GetMidi()->GetPartCount() == 0)
        return;
    if (GetMidi()->GetPartCount() == 1)
        OpenMidiView(CMidiNewView::kOverview, GetMidi()->GetPart(0), nullptr);
    else
        RunNewMidiViewDialog(CMidiNewView::kOverview);
}

void CQuavermont4Doc::RunNewMidiViewDialog(int nPresetKind)
{
    if (!GetMidi())
        return;
    CMidiNewView dialog(this, nullptr);
    if (nPresetKind >= 0)
        dialog.SetType(nPresetKind);
    if (dialog.DoModal() == IDOK)
        OpenMidiView(dialog.GetType(), nullptr, dialog.GetTrack());
}

void EnsureScoreDocumentCommands()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        QMQtActionManager::AddRegistration(kRegisterScoreDocument, &CQuavermont4Doc::RegisterCommands);
    });
}

void CQuavermont4Doc::Play()
{
    CMidiPorts* pPorts = CMidiPorts::Instance();
    if (!GetMidi() || CJukebox::IsPlaying() || !pPorts)
        return;
    pPorts->m_bPlayCommand = 1;
    GetMidi()->StartPlayback();
    pPorts->m_bPlayCommand = 0;
}

void CQuavermont4Doc::StopPlayback()
{
    if (!m_pMidi)
        return;
    if (m_pMidi->IsRecording())
        StopRecording();
    else
        m_pMidi->StopIfPlaying();
}

void CQuavermont4Doc::Stop()
{
    if (!m_pMidi)
        return;
    if (m_pMidi->IsRecording())
        StopRecording();
    else
        m_pMidi->StopAndResetInstruments();
}

void CQuavermont4Doc::Rewind()
{
    if (!m_pMidi || CJukebox::IsPlaying())
        return;
    if (m_pMidi->IsRecording())
        StopRecording();
    OnPlayRangeChanged();
}

void CQuavermont4Doc::OnPlayRangeChanged()
{
    // Stops, forgets the resume point and tells the MIDI views, the console's stand-in among them.
    MidiPlayRangeChanged(m_pMidi.get());
}

void CQuavermont4Doc::PlayPause()
{
    if (!GetMidi())
        return;
    if (GetMidi()->IsRecording()) {
        StopRecording();
        return;
    }
    if (GetMidi()->IsPlaying()) {
        StopPlayback();
        return;
    }
    if (HasMidiRecordView()) {
        // Armed: the record views come to the top, where the take is to appear, and the run starts
        // where the sequencer stands rather than at the resume point. The sequencer has no recorder
        // yet: nothing reads the MIDI input client's messages into tracks, so no pending resume
        // position is ever left to take over and there is no capture to start; the armed run plays
        // back as an unarmed one does, and the arming stays until the record commands clear it.
        for (const CView* pView : { m_pRecordView, m_pRecordView2 })
            if (CFrameWnd* pFrame = pView ? pView->GetParentFrame() : nullptr)
                pFrame->BringWindowToTop();
        Play();
        return;
    }
    // A MIDI view plays on from where it last stopped, unless the sequencer holds a pause there.
    const CQuavermont4App* pApp = GetQuavermont4App();
    const int nResume = GetMidi()->GetResumeTime();
    if (pApp && pApp->IsActiveViewOfKind(kTemplateMaskAnyMidi) && nResume > 0 && !GetMidi()->IsPaused()
        && !CJukebox::IsPlaying()) {
        if (CMidiSequencer* pSequencer = GetMidi()->GetSequencer())
            pSequencer->GoToTime(nResume);
    }
    Play();
}

void CQuavermont4Doc::PlayMidi()
{
    Play();
}

void CQuavermont4Doc::StopMidi()
{
    Stop();
}

void CQuavermont4Doc::TogglePauseMidi()
{
    PlayPause();
}

void CQuavermont4Doc::ToggleMidiConsole()
{
    if (!GetMidi() || !qm::ToggleMidiConsole(GetMidi()))
        return;
    ScoreDocSelectPlaybackPage();
    // One console at a time: the floating mini console goes when the playback console comes.
    if (QMQtAction* pMini = QMQtActionManager::Instance()->FindAction(kMiniConsoleCommand);
        pMini && pMini->isChecked())
        pMini->trigger();
}

void CQuavermont4Doc::ShowMidiConsole(bool bShow)
{
    if (bShow) {
        if (CMidi* pMidi = GetMidi())
            qm::ShowMidiConsole(pMidi);
        return;
    }
    if (!CMidiConsole::GetConsole())
        return;
    PostTask([pSelf = std::weak_ptr<CQuavermont4Doc*>(m_pSelf)] {
        if (const std::shared_ptr<CQuavermont4Doc*> pDoc = pSelf.lock())
            (*pDoc)->ToggleMidiConsole();
    });
}

void CQuavermont4Doc::OnUpdateMidiConsole(CCmdUI* pCmdUI)
{
    const CMidiConsole* pConsole = CMidiConsole::GetConsole();
    OnUpdatePlayback(pCmdUI);
    pCmdUI->SetCheck(pConsole && m_pMidi && pConsole->GetMidi() == m_pMidi.get() ? 1 : 0);
}

void CQuavermont4Doc::SetPlayRange()
{
    if (m_pMidi)
        CMidiPlayRangeDialog::ShowFor(GetMidi());
}

void CQuavermont4Doc::MetronomeSettings()
{
    CMidiMetronomeDialog dialog(AfxGetMainWnd());
    dialog.DoModal();
}

void CQuavermont4Doc::AutomaticDrumTrack()
{
    if (!GetMidi())
        return;
    CDrumTrackCreateDialog dialog(GetMidi(), AfxGetMainWnd());
    dialog.m_strName = m_drumPattern.GetName();
    dialog.m_nStyle = m_drumPattern.GetStyle();
    if (m_drumPattern.GetMeasures() != 0)
        dialog.m_nLength = m_drumPattern.GetMeasures();
    if (dialog.DoModal() != IDOK)
        return;
    m_drumPattern.SetName(dialog.m_strName);
    m_drumPattern.SetStyle(BYTE(dialog.m_nStyle));
}

void CQuavermont4Doc::OnUpdateAutomaticDrumTrack(CCmdUI* pCmdUI)
{
    int nDrumNotes = 0;
    if (m_pMidi && m_pInstruments) {
        for (const CMidiInstrument* pInstrument : m_pInstruments->GetInstruments())
            nDrumNotes += pInstrument->IsDrum() ? pInstrument->GetNoteCount() : 0;
    }
    pCmdUI->Enable(nDrumNotes > 0);
}

void CQuavermont4Doc::OnUpdatePlayback(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasMidi() && !CJukebox::IsPlaying());
}

void CQuavermont4Doc::ClearRecordState()
{
    m_bRecordArmed = false;
    m_bRecordNewTrack = false;
    m_pRecordView = nullptr;
    m_pRecordView2 = nullptr;
    m_recordOption = 0;
}

void CQuavermont4Doc::TellConsolesOfRecordState()
{
    if (CQMMiniConsole* pMini = GetMiniConsole())
        pMini->OnDocumentChanged(this, CQMMiniConsole::kPlayStateHint);
    UpdateMidiConsole(this, CQMMiniConsole::kPlayStateHint, nullptr);
}

void CQuavermont4Doc::ToggleRecord()
{
    if (!m_bRecordArmed) {
        CMidiPlayback::CreateInstance();
        return;
    }
    ClearRecordState();
    TellConsolesOfRecordState();
}

void CQuavermont4Doc::StopRecording()
{
    // No take reaches this point: the sequencer has no recorder, so the MIDI document never reports
    // recording and no track list of captured notes exists. The transcription of a take into the
    // score (one undo group per take, the score broken again, the views updated) therefore has
    // nothing to read and is not built; the recorder only stops and lets go of its views.
    if (m_pMidi)
        m_pMidi->StopAndResetInstruments();
    ClearRecordState();
}

void CQuavermont4Doc::OnUpdateRecord(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
    pCmdUI->SetCheck(m_bRecordArmed ? 1 : 0);
}

void CQuavermont4Doc::ToggleRecordNewTrack()
{
    if (!m_bRecordArmed) {
        CMidiPlayback::CreateInstance();
        return;
    }
    ToggleRecord();
    TellConsolesOfRecordState();
}

void CQuavermont4Doc::OnUpdateRecordNewTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
    pCmdUI->SetCheck(m_bRecordArmed && m_bRecordNewTrack ? 1 : 0);
}

void CQuavermont4Doc::ToggleStepRecording()
{
    m_bStepRecording = !m_bStepRecording;
    if (m_bStepRecording)
        ToggleRecord();
}

void CQuavermont4Doc::OnUpdateStepRecording(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
    pCmdUI->SetCheck(m_bRecordArmed && m_bStepRecording ? 1 : 0);
}

void CQuavermont4Doc::ToggleExternalTimer()
{
    ScoreDocToggleSetting(kSettingExternalTimer);
}

void CQuavermont4Doc::OnUpdateExternalTimer(CCmdUI* pCmdUI)
{
    ScoreDocCheckSetting(pCmdUI, kSettingExternalTimer);
}

void CQuavermont4Doc::ToggleSynchroStart()
{
    ScoreDocToggleSetting(kSettingSynchroStart);
}

void CQuavermont4Doc::OnUpdateSynchroStart(CCmdUI* pCmdUI)
{
    ScoreDocCheckSetting(pCmdUI, kSettingSynchroStart);
}

void CQuavermont4Doc::ToggleRecordMetronome()
{
    ScoreDocToggleSetting(kSettingRecordMetronome);
}

void CQuavermont4Doc::OnUpdateRecordMetronome(CCmdUI* pCmdUI)
{
    ScoreDocCheckSetting(pCmdUI, kSettingRecordMetronome);
}

void CQuavermont4Doc::ToggleStyleProperty(DWORD nId)
{
    if (!HasMidi())
        return;
    SetDialogBool(nId, GetPropertyInt(nId) == 0);
    ApplyPerformanceStyles();
    UpdateAllViews(nullptr);
}

void CQuavermont4Doc::ApplyPerformanceStyles()
{
    if (m_pMidi)
        ScoreDocApplyStyleSwitches(*this, *m_pMidi);
}

void CQuavermont4Doc::DefaultTempo()
{
    if (!m_pScore || !m_pTransaction)
        return;
    const CScore::TDefaultTempo& tempo = m_pScore->GetDefaultTempo();
    int nNoteValue = tempo.nNoteValue;
    int nDots = tempo.nDots;
    int nBpm = tempo.nBpm;
    if (RunTempoDialog(nNoteValue, nDots, nBpm) != IDOK)
        return;
    m_pScore->ChangeDefaultTempo(m_pTransaction.get(), nNoteValue, nDots, nBpm);
}

INT_PTR CQuavermont4Doc::RunTempoDialog(int& nNoteValue, int& nDots, int& nBpm)
{
    CTempoDlg dialog(AfxGetMainWnd());
    dialog.m_nBaseNote = nNoteValue;
    dialog.m_nDots = nDots;
    dialog.m_nTempo = nBpm;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer == IDOK) {
        nNoteValue = dialog.m_nBaseNote;
        nDots = dialog.m_nDots;
        nBpm = dialog.m_nTempo;
    }
    return nAnswer;
}

void CQuavermont4Doc::OnUpdateStyleProperty(CCmdUI* pCmdUI, DWORD nId)
{
    const bool bSet = GetPropertyInt(nId) == 1;
    if (OwnsScore() && OwnsMidi()) {
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(bSet ? 1 : 0);
    } else {
        pCmdUI->Enable(FALSE);
        pCmdUI->SetCheck(OwnsMidi() && bSet ? 1 : 0);
    }
}

void CQuavermont4Doc::ToggleSwing()
{
    ToggleStyleProperty(kPropertySwing);
}

void CQuavermont4Doc::OnUpdateSwing(CCmdUI* pCmdUI)
{
    OnUpdateStyleProperty(pCmdUI, kPropertySwing);
}

void CQuavermont4Doc::ToggleRandomizer()
{
    ToggleStyleProperty(kPropertyRandomizer);
}

void CQuavermont4Doc::OnUpdateRandomizer(CCmdUI* pCmdUI)
{
    OnUpdateStyleProperty(pCmdUI, kPropertyRandomizer);
}

} // namespace qm
