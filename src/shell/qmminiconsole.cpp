/*
 * Runs the playback panel in two forms, a floating window and page copies, and links both to the
 * score document's sequencer and the MIDI driver. User input reaches the handlers through
 * ConnectWidget; seeking passes through the transport, while tempo goes straight to the driver. In
 * the other direction, a playback sink reports position and play state, and ShowPosition writes
 * them to the widgets listed by AllWidgets. Ticks and measures are 0-based inside; measure numbers
 * gain 1 on the way to a widget and lose it on the way back.
 */
#include "shell/qmminiconsole.h"

#include "framework/core/cmdui.h"
#include "framework/docview/mdiarea.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "midi/model/midi.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/qmminiconsolewidget.h"
#include "score/model/scoredocument.h"
#include "scoreview/quavermont4view.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"

#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace qm {

namespace {

constexpr DWORD kTempoRatioCommand = 0x9D;
constexpr int kNormalPercent = 100;
constexpr int kPercentSpan = 200;
constexpr DWORD kAllPorts = 0xFFFFFFFF;

// The floating window: the console widget in a margin of 6.
struct MiniConsoleForm
{
    CQMMiniConsoleWidget* widget = nullptr;

    // The layout and the console widget are children of the dialog, so Qt deletes them with it;
    // the widget pointer kept here owns nothing.
    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CQMMiniConsole"));
        pDialog->resize(411, 110);
        auto* pLayout = new QVBoxLayout(pDialog);
        pLayout->setObjectName(QStringLiteral("verticalLayout"));
        pLayout->setContentsMargins(6, 6, 6, 6);
        widget = new CQMMiniConsoleWidget(pDialog);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setFocusPolicy(Qt::ClickFocus);
        pLayout->addWidget(widget);
        pDialog->setWindowTitle(QCoreApplication::translate("CQMMiniConsole", "Mini Console"));
    }
};

// The console's view of a MIDI document.
class CMidiConsoleTransport : public IMiniConsoleTransport
{
public:
    explicit CMidiConsoleTransport(CMidi& midi)
        : m_midi(midi)
    {
    }
    const CMidi* GetMidi() const override { return &m_midi; }
    long long GetPlayStartTime() const override { return m_midi.GetPlayStartTime(); }
    long long GetPlayEndTime() const override { return m_midi.GetPlayEndTime(); }
    int TimeToMeasure(long long nTick) const override
    {
        int nMeasure = 0, nBeat = 0, nBeatTick = 0;
        m_midi.TimeToMeasureBeatTick(nTick, nMeasure, nBeat, nBeatTick);
        return nMeasure;
    }
    long long MeasureToTime(int nMeasure) const override
    {
        return m_midi.MeasureBeatTickToTime(nMeasure, 0, 0);
    }
    bool IsPlaying() const override { return m_midi.IsPlaying(); }
    bool IsPaused() const override { return m_midi.IsPaused(); }
    bool GetPosition(long long& nTick) const override
    {
        // FindSequencer may answer null; nTick is then left untouched, so callers must test the
        // result before using it.
        const CMidiSequencer* pSequencer = m_midi.FindSequencer();
        if (!pSequencer)
            return false;
        nTick = pSequencer->GetPartPosition();
        return true;
    }
    void GoToTime(long long nTick) override
    {
        // The sequencer takes an int, so a negative tick becomes 0 and one beyond INT_MAX stops
        // there instead of wrapping.
        if (CMidiSequencer* pSequencer = m_midi.GetSequencer())
            pSequencer->GoToTime(int(std::clamp<long long>(nTick, 0, INT_MAX)));
    }

private:
    // Held by reference, not owned: the transport must be replaced or cleared before this object
    // is destroyed.
    CMidi& m_midi;
};

// Narrows a tick for the widgets' int interface by saturating: 3000000000 becomes 2147483647
// rather than a negative number.
int ClampTick(long long nTick)
{
    return int(std::clamp<long long>(nTick, INT_MIN, INT_MAX));
}

} // namespace

// Only one percentage leaves 100 at a time. With a range of 0 to 100 the middle is 50; value 75
// gives a speed-up of 100 + 200 * 25 / 50 = 200 and a slow-down of 100, packed as 0x9D0C8064.
// Values outside the range count as its ends, which keeps both percentages within their 12 bits.
// The tests against nMiddle also prevent a division by zero when the range is empty.
DWORD MiniConsoleTempoMessage(int nValue, int nMinimum, int nMaximum)
{
    const int nMiddle = (nMinimum + nMaximum) / 2;
    int nSpeedUp = kNormalPercent;
    int nSlowDown = kNormalPercent;
    if (nValue < nMiddle && nMiddle > nMinimum)
        nSlowDown += kPercentSpan * (nMiddle - std::max(nValue, nMinimum)) / (nMiddle - nMinimum);
    else if (nValue > nMiddle && nMaximum > nMiddle)
        nSpeedUp += kPercentSpan * (std::min(nValue, nMaximum) - nMiddle) / (nMaximum - nMiddle);
    return (kTempoRatioCommand << 24) | (DWORD(nSpeedUp) << 12) | DWORD(nSlowDown);
}

CQMMiniConsole::CQMMiniConsole()
    : CDialog(IDD, nullptr)
{
    RegisterUiFactory(this, [this] { return BuildWindow(); });
}

CQMMiniConsole::~CQMMiniConsole() = default;

QMQtDialog* CQMMiniConsole::BuildWindow()
{
    QMQtDialog* pWindow = MakeFormDialog<MiniConsoleForm>(this);
    if (MiniConsoleForm* pForm = pWindow->GetFormUi<MiniConsoleForm>())
        ConnectWidget(pForm->widget);
    return pWindow;
}

BOOL CQMMiniConsole::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QMQtDialog* pWindow = GetDialogWidget())
        pWindow->setWindowFlag(Qt::Tool, true);
    SetSizePolicy(1, 1);
    HookWidgetEvents({ QEvent::Show, QEvent::Hide });
    return TRUE;
}

CQMMiniConsoleWidget* CQMMiniConsole::GetWindowWidget() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    MiniConsoleForm* pForm = pWindow ? pWindow->GetFormUi<MiniConsoleForm>() : nullptr;
    return pForm ? pForm->widget : nullptr;
}

// Works on a copy of the page list, so adding the window's widget does not make it a page copy.
// Before the window exists the result holds the page copies alone.
std::vector<CQMMiniConsoleWidget*> CQMMiniConsole::AllWidgets() const
{
    std::vector<CQMMiniConsoleWidget*> widgets = m_pageWidgets;
    if (CQMMiniConsoleWidget* pWidget = GetWindowWidget())
        widgets.push_back(pWidget);
    return widgets;
}

CQMMiniConsoleWidget* CQMMiniConsole::CreatePageWidget(QWidget* pTabBar)
{
    auto* pWidget = new CQMMiniConsoleWidget(pTabBar);
    ConnectWidget(pWidget);
    m_pageWidgets.push_back(pWidget);
    // A page copy deleted with its tab bar leaves the list.
    connect(pWidget, &QObject::destroyed, this, [this, pWidget] {
        // The widget is already being destroyed here, so its pointer may only be compared, not
        // used. Without this step the loops over m_pageWidgets would reach a deleted widget.
        m_pageWidgets.erase(
            std::remove(m_pageWidgets.begin(), m_pageWidgets.end(), pWidget), m_pageWidgets.end());
    });
    return pWidget;
}

// Window and page widgets share these handlers, so a measure change made in one copy is shown in
// the others too. With this object as the context, Qt drops the connections when either side is
// destroyed.
void CQMMiniConsole::ConnectWidget(CQMMiniConsoleWidget* pWidget)
{
    connect(
        pWidget, &CQMMiniConsoleWidget::tempoChanged, this, [this](int nValue) { OnTempoChanged(nValue); });
    connect(pWidget, &CQMMiniConsoleWidget::measureTimeChanged, this,
        [this](int nTick) { OnMeasureTimeChanged(nTick); });
    connect(pWidget, &CQMMiniConsoleWidget::measureNumberChanged, this,
        [this](int nNumber) { OnMeasureNumberChanged(nNumber); });
}

void CQMMiniConsole::ShowPageWidgets(bool bShow)
{
    for (CQMMiniConsoleWidget* pWidget : m_pageWidgets)
        pWidget->setVisible(bShow);
}

void CQMMiniConsole::SetVisible(bool bVisible)
{
    m_bVisible = bVisible;
    if (QMQtDialog* pWindow = GetDialogWidget())
        pWindow->setVisible(bVisible);
    ShowPageWidgets(!bVisible);
}

// Showing restores the saved geometry, or keeps the current one if none is stored. Hiding saves
// the geometry and hands the panel over to the page copies, so closing the window does not leave
// the user without controls.
void CQMMiniConsole::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    QMQtDialog* pWindow = GetDialogWidget();
    IPropertiesOwner* pSettings = GetSettingsApp();
    if (bShow) {
        const QByteArray geometry = pSettings ? pSettings->GetHiddenBinary(kGeometryProperty) : QByteArray();
        if (pWindow && !geometry.isEmpty())
            pWindow->restoreGeometry(geometry);
        return;
    }
    if (pSettings && pWindow)
        pSettings->SetHiddenBinary(kGeometryProperty, pWindow->saveGeometry());
    m_bVisible = false;
    if (pWindow)
        pWindow->hide();
    ShowPageWidgets(true);
}

void CQMMiniConsole::SetEnabled(bool bEnabled)
{
    m_bEnabled = bEnabled;
    for (CQMMiniConsoleWidget* pWidget : AllWidgets())
        pWidget->setEnabled(bEnabled);
}

// The position is in screen coordinates. With an active score view, x is taken from the MDI area
// and y from the view; otherwise the default is an offset from the area, so an area at (100, 80)
// gives (130, 140). With no area at all, (30, 60) is used as it stands.
void CQMMiniConsole::ShowNearView()
{
    QMQtDialog* pWindow = GetDialogWidget();
    CQuavermont4App* pApp = GetQuavermont4App();
    CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
    QPoint topLeft(30, 60);
    if (QMdiArea* pArea = pFrame ? pFrame->GetMdiAreaWidget() : nullptr) {
        const QPoint areaTopLeft = pArea->mapToGlobal(QPoint(0, 0));
        CFrameWnd* pActive = pFrame->GetActiveFrame();
        auto* pView = pActive && pActive != pFrame ? dynamic_cast<CQuavermont4View*>(pActive->GetActiveView())
                                                   : nullptr;
        QWidget* pViewWidget = pView ? pView->GetSafeHwnd() : nullptr;
        if (pViewWidget)
            topLeft = QPoint(areaTopLeft.x() + 950, pViewWidget->mapToGlobal(QPoint(0, 0)).y() + 48);
        else
            topLeft += areaTopLeft;
    }
    m_bVisible = true;
    if (pWindow)
        pWindow->show();
    ShowPageWidgets(false);
    if (pWindow) {
        // Moved after showing, because OnShowWindow restores the saved geometry and would undo an
        // earlier move.
        pWindow->move(topLeft);
        pWindow->update();
    }
}

void CQMMiniConsole::SetPlaybackDocument(CMidi* pMidi)
{
    SetPlaybackTransport(pMidi ? std::make_unique<CMidiConsoleTransport>(*pMidi) : nullptr);
}

// Takes ownership and drops the previous transport. Null stops at once, leaving the widgets with
// their last ranges. Otherwise they get the play range in ticks and in measures: a last measure of
// index 15 is shown as 16.
void CQMMiniConsole::SetPlaybackTransport(std::unique_ptr<IMiniConsoleTransport> pTransport)
{
    m_pTransport = std::move(pTransport);
    if (!m_pTransport)
        return;
    const long long nStart = m_pTransport->GetPlayStartTime();
    const long long nEnd = m_pTransport->GetPlayEndTime();
    const int nFirstMeasure = m_pTransport->TimeToMeasure(nStart);
    const int nLastMeasure = m_pTransport->TimeToMeasure(nEnd);
    for (CQMMiniConsoleWidget* pWidget : AllWidgets()) {
        pWidget->SetMeasureTimeRange(ClampTick(nStart), ClampTick(nEnd));
        pWidget->SetMeasureNumberRange(nFirstMeasure + 1, nLastMeasure + 1);
    }
}

// Without a transport the measure falls back to index 0, shown as 1. The index is remembered
// because OnMeasureTimeChanged seeks by it.
void CQMMiniConsole::ShowPosition(long long nTick)
{
    const int nMeasure = m_pTransport ? m_pTransport->TimeToMeasure(nTick) : 0;
    for (CQMMiniConsoleWidget* pWidget : AllWidgets())
        pWidget->SetMeasure(ClampTick(nTick), nMeasure + 1);
    m_nCurrentMeasure = nMeasure;
}

void CQMMiniConsole::ShowSequencerPosition()
{
    long long nTick = 0;
    if (m_pTransport && m_pTransport->GetPosition(nTick))
        ShowPosition(std::max(nTick, 0LL));
}

// Reports about any document other than the one attached are ignored, judged by the address of its
// CMidi.
void CQMMiniConsole::OnPlaybackPosition(const CMidi* pMidi)
{
    if (m_pTransport && pMidi && m_pTransport->GetMidi() == pMidi)
        ShowSequencerPosition();
}

void CQMMiniConsole::OnDocumentChanged(CQuavermont4Doc* pDoc, LPARAM lHint)
{
    if (lHint != kPlayStateHint || !pDoc || !m_pTransport || pDoc->GetMidi() != m_pTransport->GetMidi())
        return;
    ShowSequencerPosition();
    // InstanceIfCreated avoids creating the action manager just for this. The play button is
    // checked only while playing and not paused.
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated()) {
        if (QMQtAction* pAction = pManager->FindAction(kPlayPauseCommand)) {
            pAction->setCheckable(true);
            pAction->setChecked(m_pTransport->IsPlaying() && !m_pTransport->IsPaused());
        }
    }
}

// Ignored during playback. ShowPosition must run first, since it sets the measure whose start is
// then sought: with measures of 1920 ticks, tick 4000 lies in index 2, so the widgets get 4000 but
// the sequencer goes to 3840.
void CQMMiniConsole::OnMeasureTimeChanged(int nTick)
{
    if (!m_pTransport || m_pTransport->IsPlaying())
        return;
    ShowPosition(nTick);
    m_pTransport->GoToTime(m_pTransport->MeasureToTime(m_nCurrentMeasure));
}

// Turns the 1-based number into the measure's first tick and continues as for the slider,
// including the refusal while playing.
void CQMMiniConsole::OnMeasureNumberChanged(int nNumber)
{
    if (m_pTransport)
        OnMeasureTimeChanged(ClampTick(m_pTransport->MeasureToTime(nNumber - 1)));
}

// The scale comes from the window's widget even when a page copy sent the value, so the copies
// must share its tempo range. No transport is needed.
void CQMMiniConsole::OnTempoChanged(int nValue)
{
    CQMMiniConsoleWidget* pWidget = GetWindowWidget();
    const int nMinimum = pWidget ? pWidget->GetTempoMinimum() : 0;
    const int nMaximum = pWidget ? pWidget->GetTempoMaximum() : 100;
    MidiMessage16(MiniConsoleTempoMessage(nValue, nMinimum, nMaximum), kAllPorts);
}

namespace {

// The cast gives null when another kind of document is active, so the transport commands then do
// nothing.
CQuavermont4Doc* ActiveScoreDocument()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    return pApp ? dynamic_cast<CQuavermont4Doc*>(pApp->GetActiveDocument()) : nullptr;
}

} // namespace

void CQMMiniConsole::OnToBeginning()
{
    if (CQuavermont4Doc* pDoc = ActiveScoreDocument())
        pDoc->Rewind();
}

void CQMMiniConsole::OnStop()
{
    if (CQuavermont4Doc* pDoc = ActiveScoreDocument())
        pDoc->Stop();
}

void CQMMiniConsole::OnPlayPause()
{
    if (CQuavermont4Doc* pDoc = ActiveScoreDocument())
        pDoc->PlayPause();
}

void CQMMiniConsole::OnUpdatePlayback(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    if (!ActiveScoreDocument()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    // The measure slider's command stays disabled here whatever the state; the others follow
    // SetEnabled, which starts as false.
    pCmdUI->Enable(pCmdUI->m_nID != UINT(kMeasureSliderCommand) && m_bEnabled);
}

CQMMiniConsole* GetMiniConsole()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
    return pFrame ? pFrame->GetMiniConsole() : nullptr;
}

namespace {

// Looks the console up on each report instead of keeping a pointer, so reports before the main
// frame exists are dropped. The reported tick is unused: the console asks the sequencer itself.
class CShellPlaybackSink : public CMidiConsolePlaybackSink
{
public:
    void OnMiniConsolePlayState(CMidi* pMidi) override
    {
        CQMMiniConsole* pConsole = GetMiniConsole();
        IScoreDocument* pHost = pMidi ? pMidi->GetDocument() : nullptr;
        if (pConsole && pHost)
            pConsole->OnPlayStateHint(
                dynamic_cast<CQuavermont4Doc*>(pHost->GetDocument()), CQMMiniConsole::kPlayStateHint);
    }
    void OnMiniConsolePosition(CMidi& midi, long long) override
    {
        if (CQMMiniConsole* pConsole = GetMiniConsole())
            pConsole->OnPlayPositionChanged(&midi);
    }
};

} // namespace

void RegisterShellPlaybackSink()
{
    // Static, because the registered pointer must stay valid after this function returns.
    static CShellPlaybackSink sink;
    if (&GetPlaybackSink() != &sink)
        SetPlaybackSink(&sink);
}

} // namespace qm
