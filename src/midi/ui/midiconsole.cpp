/*
 * Runs the MIDI console, a single dialog with tempo, transposition, volume, position and transport
 * controls above a strip of channel rows. Document changes come in as numeric hints: the view
 * proxy and the playback sink hand them to UpdateMidiConsole, and OnUpdate picks what to refresh.
 * User actions go the other way, to the CMidi, its sequencer, the document or the driver. The free
 * functions at the end open, close, switch and refresh the console through a file-level pointer.
 * Work that must wait for the event loop is posted, with a weak pointer where it needs the
 * console.
 */
#include "midi/ui/midiconsole.h"

#include "framework/core/globals.h"
#include "framework/docview/document.h"
#include "framework/widgets/qmqtstyledcombobox.h"
#include "framework/winapi/sysinfo.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/windowfunctions.h"
#include "midi/driver/driverwords.h"
#include "midi/model/midi.h"
#include "midi/model/midimetaevents.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/playback/sequencer/playbacksink.h"
#include "midi/ui/midiplayrangedialog.h"
#include "midi/ui/midiview.h"
#include "resources/theme.h"
#include "score/model/scoredocument.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"
#include "shell/midiconsolechannelswidget.h"
#include "shell/qmminiconsole.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace qm {

namespace {

// Set by the constructor and cleared by the destructor. The free functions test it, so hints that
// arrive without a console are dropped.
CMidiConsole* s_pConsole = nullptr;
// Position refreshes still to be ignored after a slider drag; see RefreshPosition. It belongs to
// the file, so it keeps its value when a console closes.
int s_nSkipPositions = 0;

constexpr UINT kSliderImage = 647969;
// "Choose input and output MIDI devices ...": Playback Setup.
constexpr int kMidiDevicesCommand = 22433;
// Ports 0 to 31 are handled. Devices on higher ports are left out when the console port is chosen
// and when the volume is set or read.
constexpr int kMaxPorts = 32;

// A static inside a function is built on first use, so the slot can be set at any point of program
// start.
CMidiConsole::DriverSender& DriverSenderSlot()
{
    static CMidiConsole::DriverSender sender;
    return sender;
}

// An installed sender replaces the driver call completely: a word goes to one or the other.
void SendDriverWord(DWORD dwWord)
{
    if (DriverSenderSlot())
        DriverSenderSlot()(dwWord);
    else
        MidiMessage16(dwWord, 0);
}

// The first enabled port, or -1 when none is or (single) more than one is.
int GetConsolePort(bool bSingle)
{
    CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance();
    if (!pManager)
        return -1;
    int nCount = 0, nFirst = -1;
    for (const CMidiDeviceInfo& device : pManager->GetDevices())
        if (device.GetPort() < kMaxPorts && device.IsEnabled(pManager->GetPortMask())) {
            if (nFirst < 0)
                nFirst = device.GetPort();
            ++nCount;
        }
    // The volume methods read -1 as "all enabled ports". With ports 2 and 5 enabled, bSingle gives
    // -1 and otherwise the result is 2; with port 2 alone both give 2.
    return bSingle && nCount > 1 ? -1 : nFirst;
}

// The form: the document-wide controls in a row above the channel area.
struct CMidiConsoleForm
{
    // The widgets belong to the dialog through their Qt parents, so these pointers are good only
    // as long as the dialog exists.
    QToolButton *btnTempo, *btnRestoreDefault, *btnRewind, *btnPlay, *btnStop;
    QLabel *labelTempo, *labelTempoValue, *labelGeneralTransposition, *labelTones, *labelVol, *labelVolValue;
    QLabel *labelMeasureBeat, *labelMeasureBeatValue;
    QComboBox* comboBoxTransposition;
    QFrame* frame;
    QMQtScrollBar *sliderVol, *sliderFastFrwd;
    QWidget* widgetClose;
    QMQtMidiConsoleChannelsWidget* channelsWidget;

    // The object names are part of the contract: GetChannels and EnableControls find widgets by
    // them. Renaming one here without changing those lookups makes them skip the widget silently.
    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CMidiConsole"));
        pDialog->setWindowTitle(QStringLiteral("Midi Console"));
        pDialog->resize(990, 154);
        pDialog->setMinimumWidth(950);
        auto* pMain = new QVBoxLayout(pDialog);
        auto* pTop = new QHBoxLayout;
        pMain->addLayout(pTop);
        const auto label = [pDialog](const char* pName, const char* pText) {
            auto* pLabel = new QLabel(QString::fromUtf8(pText), pDialog);
            pLabel->setObjectName(QString::fromLatin1(pName));
            return pLabel;
        };
        const auto tool = [pDialog](const char* pName, const char* pText, int w, int h) {
            auto* pButton = new QToolButton(pDialog);
            pButton->setObjectName(QString::fromLatin1(pName));
            pButton->setText(QString::fromUtf8(pText));
            pButton->setMinimumSize(w, h);
            return pButton;
        };
        const auto slider = [pDialog](const char* pName) {
            auto* pSlider = new QMQtScrollBar(Qt::Horizontal, pDialog);
            pSlider->setObjectName(QString::fromLatin1(pName));
            pSlider->setMinimumSize(150, 20);
            return pSlider;
        };
        auto* pCell1 = new QGridLayout;
        pCell1->setSpacing(9);
        pCell1->setContentsMargins(9, 9, 9, 9);
        btnTempo = tool("btnTempo", "Set Default Tempo...", 130, 24);
        labelTempo = label("labelTempo", "Current Tempo = ");
        labelTempoValue = label("labelTempoValue", "120");
        btnRestoreDefault = tool("btnRestoreDefault", "Restore Defaults", 130, 24);
        labelGeneralTransposition = label("labelGeneralTransposition", "Transpose all:");
        comboBoxTransposition = new QMQtStyledComboBox(pDialog);
        comboBoxTransposition->setObjectName(QStringLiteral("comboBoxTransposition"));
        comboBoxTransposition->setMinimumWidth(50);
        labelTones = label("labelTones", "steps");
        auto* pTempoRow = new QHBoxLayout;
        pTempoRow->addWidget(labelTempo);
        pTempoRow->addWidget(labelTempoValue);
        auto* pTransposeRow = new QHBoxLayout;
        pTransposeRow->addWidget(labelGeneralTransposition);
        pTransposeRow->addWidget(comboBoxTransposition);
        pTransposeRow->addWidget(labelTones);
        pCell1->addWidget(btnTempo, 0, 0);
        pCell1->addLayout(pTempoRow, 0, 1);
        pCell1->addWidget(btnRestoreDefault, 1, 0);
        pCell1->addLayout(pTransposeRow, 1, 1);
        pTop->addLayout(pCell1);
        frame = new QFrame(pDialog);
        frame->setObjectName(QStringLiteral("frame"));
        frame->setFrameShape(QFrame::VLine);
        frame->setFrameShadow(QFrame::Plain);
        frame->setLineWidth(2);
        pTop->addWidget(frame);
        QFont valueFont = pDialog->font();
        valueFont.setPointSize(13);
        // Builds a title, a value and a slider below both, for the volume and the position alike.
        // The pointers are taken by reference so that the form's own members are filled in. The
        // value texts are placeholders until UpdateAll runs.
        const auto valueCell = [&](QLabel*& rpTitle, const char* pTitle, const char* pTitleText,
                                   QLabel*& rpValue, const char* pValue, const char* pValueText, int nWidth,
                                   QMQtScrollBar*& rpSlider, const char* pSlider) {
            auto* pCell = new QGridLayout;
            rpTitle = label(pTitle, pTitleText);
            rpValue = label(pValue, pValueText);
            rpValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            rpValue->setMinimumWidth(nWidth);
            rpValue->setFont(valueFont);
            rpSlider = slider(pSlider);
            pCell->addWidget(rpTitle, 0, 0);
            pCell->addWidget(rpValue, 0, 1);
            pCell->addWidget(rpSlider, 1, 0, 1, 2);
            pTop->addLayout(pCell);
        };
        valueCell(labelVol, "labelVol", "Master Volume", labelVolValue, "labelVolValue", "100%", 31,
            sliderVol, "sliderVol");
        valueCell(labelMeasureBeat, "labelMeasureBeat", "Measure:Beat", labelMeasureBeatValue,
            "labelMeasureBeatValue", "71:1", 17, sliderFastFrwd, "sliderFastFrwd");
        sliderFastFrwd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* pTransport = new QHBoxLayout;
        pTransport->setSpacing(12);
        btnRewind = tool("btnRewind", "", 25, 25);
        btnPlay = tool("btnPlay", "", 25, 25);
        btnStop = tool("btnStop", "", 25, 25);
        pTransport->addWidget(btnRewind);
        pTransport->addWidget(btnPlay);
        pTransport->addWidget(btnStop);
        pTop->addLayout(pTransport);
        widgetClose = new QWidget(pDialog);
        widgetClose->setObjectName(QStringLiteral("widgetClose"));
        pTop->addWidget(widgetClose, 0, Qt::AlignTop);
        channelsWidget = new QMQtMidiConsoleChannelsWidget(pDialog);
        channelsWidget->setObjectName(QStringLiteral("channelsWidget"));
        pMain->addWidget(channelsWidget);

        // DoDataExchange and the SubclassOwnerDraw calls in OnInitDialog bind to these same
        // numbers, so a change has to be made in both places.
        const std::pair<QWidget*, UINT> ids[] = { { btnRewind, 20983 }, { btnStop, 20984 },
            { btnPlay, 20985 }, { btnRestoreDefault, 20994 }, { btnTempo, 2109 },
            { sliderVol, CMidiConsole::kVolumeSliderId }, { sliderFastFrwd, CMidiConsole::kPositionSliderId },
            { comboBoxTransposition, 21129 }, { labelVolValue, 1118 }, { labelMeasureBeatValue, 1128 },
            { labelTempoValue, 1125 }, { channelsWidget->GetLockButton(), 21033 },
            { channelsWidget->GetChannelLabel(), 1129 }, { channelsWidget->GetMuteLabel(), 21031 } };
        for (const auto& id : ids)
            CWnd::SetControlId(id.first, id.second);
        // The wrappers bound by kind (the sliders are scroll bars by their class).
        CWnd::SetControlId(channelsWidget->GetLockButton(), 21033, kind::Button);
    }
};

} // namespace

// --- CMidiConsoleViewProxy -------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMidiConsoleViewProxy, CView)

void CMidiConsoleViewProxy::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    // The proxy holds no state of its own for this: the hint goes to the open console, whose
    // OnUpdate decides what to refresh.
    UpdateMidiConsole(GetDocument(), int(lHint), pHint);
}

CMidi* CMidiConsoleViewProxy::GetMidi()
{
    // A document that does not implement IScoreDocument yields null here, so callers must test the
    // result.
    auto* pDocument = dynamic_cast<IScoreDocument*>(GetDocument());
    return pDocument ? pDocument->GetMidi() : nullptr;
}

// --- CMidiConsole ----------------------------------------------------------------------------------

CMidiConsole::CMidiConsole(CMidi* pMidi, CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_pMidi(pMidi)
    , m_strip(pMidi)
    , m_pProxy(std::make_unique<CMidiConsoleViewProxy>())
    , m_self(this, [](CMidiConsole*) {})
{
    // m_self, set up just above, has a deleter that does nothing: it does not own the console, it
    // only lets posted tasks hold a weak pointer that expires when the destructor resets it.
    s_pConsole = this;
    // The console is a dialog and not a view, so the proxy is what the document gets as its view.
    // A CMidi without a document simply has none added.
    if (CDocument* pOwner = GetOwner())
        pOwner->AddView(m_pProxy.get());
    RegisterUiFactory(this, [this] {
        CWnd* pParentWnd = ParentOrMainWnd(GetParent());
        return new QMQtDialog(
            new QMQtDialogUIImpl<CMidiConsoleForm>, pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, this);
    });
}

CMidiConsole::~CMidiConsole()
{
    if (s_pConsole == this)
        s_pConsole = nullptr;
    // Asks the proxy for its document and not m_pMidi, so the removal matches the document the
    // proxy was really added to.
    if (CDocument* pOwner = m_pProxy->GetDocument())
        pOwner->RemoveView(m_pProxy.get());
    // From here on the weak pointers in waiting tasks give null, so a task that runs later does
    // nothing.
    m_self.reset();
    // The strip is attached to a widget of the form, so it has to let go before DestroyOnDelete
    // takes the window down.
    m_strip.OnDestroy();
    if (m_strip.GetSafeHwnd())
        m_strip.Detach();
    DestroyOnDelete();
}

CMidiConsole* CMidiConsole::GetConsole()
{
    return s_pConsole;
}

// An empty function brings back the normal route through MidiMessage16.
void CMidiConsole::SetDriverSender(DriverSender sender)
{
    DriverSenderSlot() = std::move(sender);
}

// Null when the console has no CMidi or the CMidi has no document; the callers handle both alike.
CDocument* CMidiConsole::GetOwner() const
{
    IScoreDocument* pDocument = m_pMidi ? m_pMidi->GetDocument() : nullptr;
    return pDocument ? pDocument->GetDocument() : nullptr;
}

// Looked up by name on each call, so no pointer is kept that could outlast the window. Null before
// the window exists.
QMQtMidiConsoleChannelsWidget* CMidiConsole::GetChannels() const
{
    QWidget* pWindow = GetSafeHwnd();
    return pWindow ? dynamic_cast<QMQtMidiConsoleChannelsWidget*>(
               pWindow->findChild<QWidget*>(QStringLiteral("channelsWidget")))
                   : nullptr;
}

// Binds the wrappers to the ids given in setupUi. The three transport buttons are missing here
// because OnInitDialog attaches them as owner-drawn buttons.
void CMidiConsole::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 1128, m_position);
    DDX_Control(pDX, 1118, m_volumeText);
    DDX_Control(pDX, 1125, m_tempoText);
    DDX_Control(pDX, kVolumeSliderId, m_volumeBar);
    DDX_Control(pDX, kPositionSliderId, m_positionBar);
    DDX_Control(pDX, 21129, m_transposition);
    DDX_Control(pDX, 21033, m_lockAll);
}

BOOL CMidiConsole::OnInitDialog()
{
    // Moves during setup must not be stored, or they would overwrite the saved corner before it is
    // restored. OnMove checks this flag.
    m_bReady = false;
    CDialog::OnInitDialog();
    QWidget* pWindow = GetSafeHwnd();
    // The cast relies on the factory in the constructor, which builds a QMQtDialog with exactly
    // this form type.
    auto* pForm = static_cast<QMQtDialog*>(pWindow)->GetFormUi<CMidiConsoleForm>();
    // A tool window that keeps its title bar: without one, window managers on Linux give no way to
    // move or close it, so the caption and system-menu styles are not cleared.
    pWindow->setWindowFlag(Qt::Tool, true);
    if (CTheme* pTheme = GetCurrentTheme()) {
        pForm->frame->setStyleSheet(QStringLiteral("color: %1").arg(pTheme->GetColor(DarkColor).name()));
        pForm->btnTempo->setStyleSheet(pTheme->GetToolButtonStyleSheet());
        pForm->btnRestoreDefault->setStyleSheet(pTheme->GetToolButtonStyleSheet());
    }
    // Every move once ready is stored, so the corner survives a run that never closes the console.
    HookWidgetEvents({ QEvent::Move, QEvent::Show });
    QObject::connect(pForm->btnPlay, &QToolButton::clicked, this, [this] { OnPlay(); });
    QObject::connect(pForm->btnRewind, &QToolButton::clicked, this, [this] { OnRewind(); });
    QObject::connect(pForm->btnStop, &QToolButton::clicked, this, [this] { OnStop(); });
    QObject::connect(pForm->btnRestoreDefault, &QToolButton::clicked, this, [this] { OnRestoreDefaults(); });
    QObject::connect(pForm->btnTempo, &QToolButton::clicked, this, [this] { OnSetDefaultTempo(); });
    QObject::connect(
        pForm->channelsWidget->GetLockButton(), &QToolButton::clicked, this, [this] { OnLockAll(); });
    // The port header opens Playback Setup, whose command's tip the button shows.
    if (QToolButton* pPorts = pForm->channelsWidget->GetPortButton()) {
        CString strCommand;
        strCommand.LoadString(kMidiDevicesCommand);
        // Keeps what follows the first line break of the command's text: "Choose devices\nPlayback
        // Setup" would give "Playback Setup". A text without a line break gives an empty tip.
        pPorts->setToolTip(QString::fromUtf8(strCommand.GetString()).section(QLatin1Char('\n'), 1));
        QObject::connect(pPorts, &QToolButton::clicked, this, [] {
            if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
                pManager->PostTrigger(kMidiDevicesCommand);
        });
    }
    QObject::connect(
        pForm->comboBoxTransposition, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this] {
            // The change is handled after the box has finished its own signal, and not at all if
            // the console has gone by then. The task reads the box when it runs, so several quick
            // changes end with the last choice.
            std::weak_ptr<CMidiConsole> weak = m_self;
            PostTask([weak] {
                if (auto pConsole = weak.lock())
                    pConsole->OnTranspositionChanged();
            });
        },
        Qt::DirectConnection);
    // Both sliders report to OnHScroll, which tells them apart by control id.
    for (CScrollBar* pBar : { &m_volumeBar, &m_positionBar })
        QObject::connect(pBar, &CScrollBar::scrollActionTriggered, this,
            [this](UINT nCode, UINT nPos, CScrollBar* pScrollBar) { OnHScroll(nCode, nPos, pScrollBar); });

    // Only the corner is restored: the form's layout owns the size, and Qt's move neither repaints
    // nor changes the stacking order.
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pWindow->move(pSettings->GetHiddenInt(kLeftProperty), pSettings->GetHiddenInt(kTopProperty));

    // The adapters must be attached before UpdateAll below, which sets ranges and positions
    // through them.
    m_volumeAdapter.Attach(&m_volumeBar);
    m_positionAdapter.Attach(&m_positionBar);
    UINT images[5] = {};
    // Slot i takes the theme variant variants[i], so slot 2 gets variant 4 and slot 3 gets variant
    // 3. Without a theme the ids stay 0.
    const int variants[5] = { 0, 2, 4, 3, 5 };
    if (CTheme* pTheme = GetCurrentTheme())
        for (int i = 0; i < 5; ++i)
            images[i] = pTheme->GetImageId(kSliderImage, variants[i]);
    // The two adapters differ in type; the cast to their common base lets one loop serve both.
    for (CMCScrollBar* pAdapter : { &m_volumeAdapter, static_cast<CMCScrollBar*>(&m_positionAdapter) })
        pAdapter->SetImages(images[0], images[1], images[2], images[3], images[4]);

    m_rewind.SubclassOwnerDraw(20983, this);
    m_stop.SubclassOwnerDraw(20984, this);
    m_play.SubclassOwnerDraw(20985, this);
    if (CTheme* pTheme = GetCurrentTheme()) {
        const auto icon = [pTheme](int nEntry, int nVariant) {
            return nVariant < 0 ? 0u : pTheme->GetIconId(nEntry, nVariant, 0, false);
        };
        m_rewind.SetImages(icon(647971, 0), icon(647971, 2), 0, 0, 0, 0);
        m_rewind.SetHoverImages(icon(647971, 1), 0, 0);
        m_stop.SetImages(icon(647972, 3), icon(647972, 3), icon(647972, 0), icon(647972, 2), 0, 0);
        m_stop.SetHoverImages(0, icon(647972, 1), 0);
        m_play.SetImages(icon(647973, 0), icon(647973, 2), icon(647973, 1), icon(647973, 2), icon(647973, 2),
            icon(647973, 2));
        m_play.SetHoverImages(icon(647973, 1), 0, 0);
    }
    // Needs the bound controls and attached adapters from above. It fills in the values and
    // creates the channel rows.
    UpdateAll();
    m_bReady = true;
    CTrPlDlg::RefreshRows(nullptr, CTrPlRow::kVolume, CTrPlRow::kVolumeLabel);
    SetWidthPolicy(1);
    SetHeightPolicy(3);
    std::weak_ptr<CMidiConsole> weak = m_self;
    // Waits for a turn of the event loop, so the header widths are matched after this setup has
    // returned.
    PostTask([weak] {
        if (auto pConsole = weak.lock())
            if (QMQtMidiConsoleChannelsWidget* pChannels = pConsole->GetChannels())
                pChannels->SyncHeaderWidths();
    });
    return TRUE;
}

// The search also goes into nested widgets, which is how the lock button inside the channel area
// is reached. Names that are not found are skipped.
void CMidiConsole::EnableControls(bool bEnable)
{
    if (QWidget* pWindow = GetSafeHwnd())
        for (const char* pName : { "sliderVol", "sliderFastFrwd", "comboBoxTransposition", "btnLock",
                 "btnPlay", "btnStop", "btnRewind", "btnTempo", "btnRestoreDefault" })
            if (auto* pControl = pWindow->findChild<QWidget*>(QString::fromLatin1(pName)))
                pControl->setEnabled(bEnable);
}

// The tick is remembered as well as shown, because OnHScroll needs it to put the slider back after
// a step that is not carried out.
void CMidiConsole::SetPositionSlider(int nTick)
{
    m_nSliderTick = nTick;
    m_positionAdapter.SetScrollPos(nTick);
}

void CMidiConsole::ShowPosition(int nTick)
{
    // Measure and beat count from zero, so one is added for display: measure 70, beat 0 shows as
    // "71:1". Without a CMidi the text is "1:1". The ticks inside the beat are not shown.
    int nMeasure = 0, nBeat = 0, nTickInBeat = 0;
    if (m_pMidi)
        m_pMidi->TimeToMeasureBeatTick(nTick, nMeasure, nBeat, nTickInBeat);
    CString text;
    text.Format("%d:%d", nMeasure + 1, nBeat + 1);
    m_position.SetWindowText(text);
}

void CMidiConsole::UpdateAll()
{
    // Rebuilding can resize and move the window, and such moves are not the user's. Both ways out
    // of this method must set the flag again, or the console would stop storing its corner.
    m_bReady = false;
    QMQtMidiConsoleChannelsWidget* pChannels = GetChannels();
    // Without a document there is nothing to show or control.
    EnableControls(m_pMidi != nullptr);
    if (!m_pMidi) {
        m_strip.OnDestroy();
        if (pChannels)
            pChannels->RemoveAllRows();
        m_bReady = true;
        return;
    }
    UpdateTransportState();

    if (QComboBox* pBox = m_transposition.GetComboBox()) {
        // Without the blocker, clearing and refilling the box would count as a user's choice and
        // post OnTranspositionChanged.
        const QSignalBlocker blocker(pBox);
        pBox->clear();
        // The low byte is taken as a signed number, so 0xFE becomes -2.
        m_nTransposition = static_cast<signed char>(m_pMidi->GetTranspose() & 0xFF);
        for (int v = 24; v >= -24; --v)
            pBox->addItem(QString::number(v), v);
        const int nIndex = pBox->findData(int(m_nTransposition));
        // The entries run from 24 down to -24, so a value sits at index 24 minus the value: -2 is
        // at 26. Index 24 is the entry for 0, used when the value is not in the list.
        pBox->setCurrentIndex(nIndex >= 0 ? nIndex : 24);
    }

    const int nStart = int(m_pMidi->GetPlayStartTime());
    m_positionAdapter.SetScrollRange(nStart, int(m_pMidi->GetPlayEndTime()));
    m_positionAdapter.SetLineSize(m_pMidi->GetDivision());
    m_positionAdapter.SetPageSize(8 * m_pMidi->GetDivision());
    CMidiSequencer* pSequencer = m_pMidi->GetSequencer();
    // A negative play position counts as 0. Without a sequencer the start of the play range is
    // shown.
    const int nTick = pSequencer ? std::max(0, pSequencer->GetPlayPosition()) : nStart;
    SetPositionSlider(nTick);
    ShowPosition(nTick);
    RefreshTempo();

    m_volumeAdapter.SetScrollRange(0, 100);
    m_volumeAdapter.SetPageSize(1);
    RefreshMasterVolume();

    // The rows of the former CMidi are taken down before the strip gets the new one; CreateRows
    // then starts from an empty strip.
    if (m_strip.GetSafeHwnd()) {
        m_strip.Detach();
        m_strip.OnDestroy();
    }
    m_strip.SetMidi(m_pMidi);
    if (pChannels) {
        m_strip.Attach(pChannels);
        m_strip.CreateRows();
    }
    KeepInWorkArea();
    m_bReady = true;

    // The lock column is for files with a score. For others the button is hidden and unchecked,
    // whatever mode the CMidi reports.
    const bool bScore = m_pMidi->GetScore() != nullptr;
    if (m_lockAll.GetSafeHwnd()) {
        m_lockAll.GetSafeHwnd()->setVisible(bScore);
        m_lockAll.SetCheck(bScore && m_pMidi->IsNativeSoundsMode() ? 1 : 0);
    }
    if (pChannels) {
        pChannels->ShowLockColumn(bScore);
        pChannels->UpdateScrollGeometry();
    }
    // Creating rows changes the layout, so the size is settled in a later turn of the event loop.
    // The console may be closed before that, hence the weak pointer.
    std::weak_ptr<CMidiConsole> weak = m_self;
    PostTask([weak] {
        if (auto pConsole = weak.lock()) {
            pConsole->ApplySizePolicy();
            // Again at the size the rows have given the window.
            pConsole->KeepInWorkArea();
        }
    });
}

void CMidiConsole::UpdateTransportState()
{
    if (!m_pMidi)
        return;
    const bool bPlaying = m_pMidi->IsPlaying();
    const bool bPaused = m_pMidi->IsPaused();
    const bool bRecording = m_pMidi->IsRecording() || m_pMidi->HasRecordView();
    // Stop is active while there is something to stop, paused playback included. Play has three
    // states, 0 stopped, 1 paused and 2 playing, and playing wins if both flags are set.
    m_stop.SetState(bPlaying || bPaused ? 1 : 0);
    m_play.SetState(bPlaying ? 2 : bPaused ? 1 : 0);
    // The strip is locked only when playing and recording come together; an open record view
    // counts as recording.
    m_strip.SetRecordingLock(bPlaying && bRecording ? 1 : 0);
}

void CMidiConsole::RefreshPosition()
{
    if (!GetSafeHwnd())
        return;
    // During a drag the slider belongs to the mouse, so refreshes are dropped. Each one also sets
    // the counter to 2, so the next two after release are dropped as well and the third shows the
    // position again.
    if (m_bTracking) {
        s_nSkipPositions = 2;
        return;
    }
    if (s_nSkipPositions > 0) {
        --s_nSkipPositions;
        return;
    }
    CMidiSequencer* pSequencer = m_pMidi ? m_pMidi->FindSequencer() : nullptr;
    if (!pSequencer)
        return;
    const int nTick = std::max(0, pSequencer->GetPlayPosition());
    SetPositionSlider(nTick);
    ShowPosition(nTick);
}

void CMidiConsole::RefreshTempo()
{
    if (!m_pMidi)
        return;
    CMidiSequencer* pSequencer = m_pMidi->FindSequencer();
    int nMicroseconds = pSequencer ? pSequencer->GetTempo() : 0;
    // Without a sequencer the tempo comes from the CMidi's tempo event; if that is missing too,
    // the value stays 0.
    if (!pSequencer)
        if (auto* pTempo = dynamic_cast<CMidiTempo*>(m_pMidi->GetTempoEvent()))
            nMicroseconds = pTempo->GetMicroseconds();
    // Turns microseconds per quarter note into whole beats per minute: 500000 gives 120 and 700000
    // gives 85. The test keeps a missing tempo from dividing by zero.
    m_dTempo = nMicroseconds > 0 ? double(60000000 / nMicroseconds) : 0.0;
    ShowTempo();
}

void CMidiConsole::ShowTempo()
{
    CString text;
    text.Format("%3d", int(m_dTempo + 0.5));
    m_tempoText.SetWindowText(text);
}

void CMidiConsole::SetMasterVolume(int nPercent)
{
    CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance();
    if (!pManager || !m_pMidi)
        return;
    // Scales 0 to 100 percent to 0 to 65535, so 50 gives 32767. The percentage must not be
    // negative, since the arithmetic is unsigned; OnHScroll clamps it before the call.
    const DWORD v = DWORD(nPercent) * 65535 / 100;
    const int nPort = GetConsolePort(true);
    auto& devices = const_cast<std::vector<CMidiDeviceInfo>&>(pManager->GetDevices());
    // Sets one device's level in three places: its own record, the CMidi's port volumes, which
    // RefreshMasterVolume reads back, and the driver. The record is written before VolumeWords is
    // asked for the words to send.
    const auto apply = [&](CMidiDeviceInfo& device) {
        const int p = device.GetPort();
        device.m_dwLeftVolume = device.m_dwRightVolume = v;
        m_pMidi->SetPortVolumeLeft(int(v), p);
        m_pMidi->SetPortVolumeRight(int(v), p);
        if (device.SupportsVolume())
            for (DWORD dwWord : device.VolumeWords())
                SendDriverWord(dwWord);
        // Sent to devices with and without volume support, and as the plain percentage instead of
        // the 16-bit level.
        SendDriverWord(MakePortCommand16(CMD16_VELOCITY_SCALE, DWORD(p), DWORD(nPercent)));
    };
    for (CMidiDeviceInfo& device : devices) {
        const int p = device.GetPort();
        if (p >= kMaxPorts)
            continue;
        // With exactly one enabled port only that port is changed. With several, each enabled
        // device gets the same level, so differences between them are lost.
        if (nPort < 0 ? device.IsEnabled(pManager->GetPortMask()) : p == nPort)
            apply(device);
    }
    // Reads the stored level back, so the slider, the text and m_dMasterVolume agree with what was
    // set.
    RefreshMasterVolume();
}

void CMidiConsole::RefreshMasterVolume()
{
    CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance();
    const int nPort = GetConsolePort(true);
    int m = 0;
    if (pManager && m_pMidi) {
        auto& devices = const_cast<std::vector<CMidiDeviceInfo>&>(pManager->GetDevices());
        for (CMidiDeviceInfo& device : devices) {
            const int p = device.GetPort();
            if (p >= kMaxPorts || !(nPort < 0 ? device.IsEnabled(pManager->GetPortMask()) : p == nPort))
                continue;
            // The CMidi's values are copied into the device record, so the records match the file
            // after the console is switched to another one.
            device.m_dwLeftVolume = DWORD(m_pMidi->GetPortVolumeLeft(p));
            device.m_dwRightVolume = DWORD(m_pMidi->GetPortVolumeRight(p));
            // The loudest side of the ports taken into account stands for the whole; with no such
            // port the result is 0.
            m = std::max({ m, m_pMidi->GetPortVolumeLeft(p), m_pMidi->GetPortVolumeRight(p) });
        }
    }
    m_dMasterVolume = m * 100.0 / 65535.0;
    // Rounding makes a set value come back unchanged: 50 percent is stored as 32767, which is
    // 49.999 percent and shows as 50.
    const int nShown = int(m_dMasterVolume + 0.5);
    m_volumeAdapter.SetScrollPos(nShown);
    CString text;
    text.Format("%d%%", nShown);
    m_volumeText.SetWindowText(text);
}

void CMidiConsole::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (!m_pMidi || !pScrollBar)
        return;
    int nMin = 0, nMax = 0;
    pScrollBar->GetScrollRange(&nMin, &nMax);
    const int nId = pScrollBar->GetDlgCtrlID();
    if (nId == int(kPositionSliderId) * 2) {
        // Positions snap down to a multiple of the division: with 480, tick 1000 becomes 960. The
        // lower limit of 1 keeps a zero division from dividing by zero.
        const int nDivision = std::max(1, m_pMidi->GetDivision());
        const int nSnapped = int(nPos) / nDivision * nDivision;
        int t;
        switch (nSBCode) {
        case SB_THUMBPOSITION:
            t = nSnapped;
            break;
        case SB_THUMBTRACK:
            // While the thumb is dragged only the text follows; the sequencer is moved when the
            // thumb is released. The flag holds off RefreshPosition until then.
            m_bTracking = true;
            ShowPosition(nSnapped);
            return;
        case SB_LEFT:
            t = nMin;
            break;
        case SB_RIGHT:
            t = nMax;
            break;
        default:
            // A step has moved the slider before it reports; the position has not changed.
            SetPositionSlider(m_nSliderTick);
            return;
        }
        // Snapping down can land before the play range: with a start of 500 and a division of 480,
        // tick 600 snaps to 480 and is brought back to 500.
        t = std::clamp(t, nMin, nMax);
        SetPositionSlider(t);
        ShowPosition(t);
        if (CMidiSequencer* pSequencer = m_pMidi->GetSequencer())
            pSequencer->GoToTime(t);
        // Cleared only after the seek, so a refresh that arrives during GoToTime is still ignored.
        if (nSBCode == SB_THUMBPOSITION)
            m_bTracking = false;
    } else if (nId == int(kVolumeSliderId) * 2) {
        // Steps start from the rounded value the user sees, by 1 for a line and 10 for a page.
        const int c = int(m_dMasterVolume + 0.5);
        int v;
        switch (nSBCode) {
        case SB_LINELEFT:
            v = c - 1;
            break;
        case SB_LINERIGHT:
            v = c + 1;
            break;
        case SB_PAGELEFT:
            v = c - 10;
            break;
        case SB_PAGERIGHT:
            v = c + 10;
            break;
        case SB_THUMBPOSITION:
        // Unlike the position, the volume takes effect while the thumb is still moving.
        case SB_THUMBTRACK:
            v = int(nPos);
            break;
        case SB_LEFT:
            v = nMin;
            break;
        case SB_RIGHT:
            v = nMax;
            break;
        default:
            return;
        }
        // Keeps steps inside the bar's range: a page up from 97 would be 107 and becomes 100.
        SetMasterVolume(std::clamp(v, nMin, nMax));
    }
}

void CMidiConsole::OnTranspositionChanged()
{
    QComboBox* pBox = m_transposition.GetComboBox();
    // The index is negative when nothing is selected, and then there is no value to apply.
    if (!m_pMidi || !pBox || pBox->currentIndex() < 0)
        return;
    const int v = static_cast<signed char>(pBox->currentData().toInt());
    m_pMidi->SetTranspose(v);
    // Read back from the CMidi, so the member holds what the CMidi kept and not what was asked
    // for.
    m_nTransposition = static_cast<signed char>(m_pMidi->GetTranspose() & 0xFF);
    // The value travels in the low 12 bits as a two's complement number, so -2 is sent as 0xFFE.
    SendDriverWord(MakeKeyCommand16(CMD16_TRANSPOSE, 0xFFF, DWORD(v) & 0xFFF));
}

void CMidiConsole::OnRestoreDefaults()
{
    SavePosition();
    if (!m_pMidi)
        return;
    // Must be read before the stop below, as it decides whether playback starts again at the end.
    const bool bPlaying = m_pMidi->IsPlaying();
    // Playback stops first, so instruments are not reassigned and the devices not reset under a
    // running sequencer.
    m_pMidi->StopIfPlaying();
    if (CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance())
        pManager->AssignInstruments(*m_pMidi);
    if (CMidiSequencer* pSequencer = m_pMidi->GetSequencer())
        pSequencer->ResetDeviceState();
    RefreshTempo();
    if (bPlaying)
        m_pMidi->StartPlayback();
    // Hint 0 refreshes the lock button and the rows from the new assignments without rebuilding
    // them.
    OnUpdate(nullptr, 0, nullptr);
}

void CMidiConsole::OnLockAll()
{
    // The button has already changed when the click arrives, so its check is the new mode. The
    // rows are refreshed afterwards to show it.
    if (m_pMidi)
        m_pMidi->SetNativeSoundsMode(m_lockAll.GetCheck() == 1);
    CTrPlDlg::RefreshRows(nullptr, CTrPlRow::kLock, CTrPlRow::kLock);
}

void CMidiConsole::OnPlay()
{
    if (!m_pMidi)
        return;
    // The document's own commands: they leave the jukebox's playback alone and start only where
    // the ports are set up.
    if (auto* pDocument = dynamic_cast<CQuavermont4Doc*>(GetOwner())) {
        if (m_pMidi->IsPlaying())
            pDocument->StopPlayback();
        else
            pDocument->Play();
    } else if (!m_pMidi->IsPlaying()) {
        // With an owner of another type, or none, the CMidi is driven directly.
        m_pMidi->StartPlayback();
    } else {
        m_pMidi->StopIfPlaying();
    }
}

void CMidiConsole::OnRewind()
{
    // The document's command is used only if the document still holds the CMidi the console shows;
    // otherwise the console's own CMidi is passed on.
    if (auto* pDocument = dynamic_cast<CQuavermont4Doc*>(GetOwner());
        pDocument && pDocument->GetMidi() == m_pMidi)
        pDocument->OnPlayRangeChanged();
    else
        MidiPlayRangeChanged(m_pMidi);
}

void CMidiConsole::OnSetDefaultTempo()
{
    if (auto* pDocument = dynamic_cast<CQuavermont4Doc*>(GetOwner()))
        pDocument->DefaultTempo();
}

void CMidiConsole::OnStop()
{
    // The document's own stop command is preferred; the CMidi is stopped directly only where there
    // is no such document.
    if (auto* pDocument = dynamic_cast<CQuavermont4Doc*>(GetOwner()))
        pDocument->Stop();
    else if (m_pMidi)
        m_pMidi->StopAndResetInstruments();
}

namespace {

CMidiConsole::TRefreshObserver& RefreshObserver()
{
    static CMidiConsole::TRefreshObserver s_observer;
    return s_observer;
}

// Does nothing unless a test has installed an observer.
void NoteRefreshStep(const std::string& step)
{
    if (RefreshObserver())
        RefreshObserver()(step);
}

void RefreshRowsStep(int nFirst, int nLast)
{
    // The step is reported after the refresh is done, with the row numbers as text, such as "rows
    // 1-2". Tests that compare the steps depend on this wording.
    CTrPlDlg::RefreshRows(nullptr, nFirst, nLast);
    NoteRefreshStep("rows " + std::to_string(nFirst) + "-" + std::to_string(nLast));
}

} // namespace

void CMidiConsole::SetRefreshObserverForTests(TRefreshObserver observer)
{
    RefreshObserver() = std::move(observer);
}

void CMidiConsole::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // Hints without a case are ignored. Hint 0 and the single-item hints refresh existing
    // controls, while the group handled by UpdateAll makes the rows anew, which costs more and may
    // change the window's size.
    switch (lHint) {
    case 0:
        m_lockAll.SetCheck(m_pMidi && m_pMidi->IsNativeSoundsMode() ? 1 : 0);
        CTrPlDlg::RefreshRows(nullptr, 0, 16);
        break;
    case 5:
    case 6:
    case 8:
    case 9:
    case 19:
        UpdateAll();
        break;
    case 13:
        // Updates the playback-related controls in place, without rebuilding the rows. Each step
        // is reported in turn, so a changed order is visible to the test observer.
        UpdateTransportState();
        NoteRefreshStep("transport");
        RefreshPosition();
        NoteRefreshStep("position");
        RefreshTempo();
        NoteRefreshStep("tempo");
        RefreshRowsStep(CTrPlRow::kVolume, CTrPlRow::kTranspose);
        RefreshRowsStep(CTrPlRow::kChannel, CTrPlRow::kProgram);
        break;
    case 14:
        RefreshTempo();
        break;
    case 15:
        CTrPlDlg::RefreshRows(nullptr, CTrPlRow::kVolume, CTrPlRow::kVolumeLabel);
        break;
    case 16:
        CTrPlDlg::RefreshRows(nullptr, CTrPlRow::kPan, CTrPlRow::kPanLabel);
        break;
    case 17:
        CTrPlDlg::RefreshRows(nullptr, CTrPlRow::kTranspose, CTrPlRow::kTranspose);
        break;
    case kMidiConsoleDevicesHint:
        // The code of a changed program, sent also for a new device set, which may list other
        // ports: the rows are made again, which refreshes their channel, port, lock and program
        // with the rest.
        UpdateAll();
        break;
    default:
        break;
    }
}

void CMidiConsole::SetMidi(CMidi* pMidi)
{
    // The order matters: the proxy leaves its old document first, and GetOwner gives the new one
    // only once m_pMidi has been replaced. A null CMidi is allowed and leaves an empty, disabled
    // console.
    if (CDocument* pOwner = m_pProxy->GetDocument())
        pOwner->RemoveView(m_pProxy.get());
    m_pMidi = pMidi;
    if (CDocument* pOwner = GetOwner())
        pOwner->AddView(m_pProxy.get());
    if (GetSafeHwnd())
        UpdateAll();
}

void CMidiConsole::SavePosition()
{
    QWidget* pWindow = GetSafeHwnd();
    IPropertiesOwner* pSettings = GetSettingsApp();
    // Without a window there is no corner to read, and the stored one stays as it is.
    if (!pWindow || !pSettings)
        return;
    pSettings->SetHiddenInt(kLeftProperty, pWindow->x());
    pSettings->SetHiddenInt(kTopProperty, pWindow->y());
}

// A corner saved on a larger or a removed screen must not leave the console out of reach.
void CMidiConsole::KeepInWorkArea()
{
    QWidget* pWindow = GetSafeHwnd();
    RECT area {};
    if (!pWindow || !SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0) || area.right <= area.left)
        return;
    const QRect frame = pWindow->frameGeometry();
    // In an area from 0 to 1920, a window 990 wide at 1500 is moved to 930. The left edge is
    // applied last, so a window wider than the area keeps its left side visible; the next line
    // does the same for the top.
    const int x = std::max(int(area.left), std::min(frame.x(), int(area.right) - frame.width()));
    const int y = std::max(int(area.top), std::min(frame.y(), int(area.bottom) - frame.height()));
    if (x != frame.x() || y != frame.y())
        pWindow->move(x, y);
}

void CMidiConsole::OnMove(int x, int y)
{
    CDialog::OnMove(x, y);
    // Moves made while the console is being set up or rebuilt are not stored.
    if (m_bReady)
        SavePosition();
}

void CMidiConsole::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    // The score keeps the keys (Play, the note names) while the console stands beside it.
    PostTask([] {
        if (CWnd* pMain = AfxGetMainWnd())
            if (QWidget* pWindow = pMain->GetSafeHwnd())
                pWindow->activateWindow();
    });
}

void CMidiConsole::OnCancel()
{
    // Escape closes the console, as the document's console command does for the document the console
    // shows. No key filter is needed for playback either: the player reaches the console through
    // posted tasks and the console sink, not window messages.
    CloseConsole();
}

void CMidiConsole::CloseConsole()
{
    OnClose();
}

void CMidiConsole::OnClose()
{
    // The corner is saved while the window still exists, and the strip lets go before its widgets
    // are destroyed. The object then deletes itself, so a caller of CloseConsole must not use its
    // pointer again; the task posted at the end captures nothing for the same reason.
    SavePosition();
    m_strip.OnDestroy();
    if (m_strip.GetSafeHwnd())
        m_strip.Detach();
    DestroyWindow();
    delete this;
    // The console command's check mark and the playback commands follow the closed console.
    PostTask([] {
        if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
            pManager->UpdateActions();
    });
}

void CMidiConsole::OnDestroy()
{
    // Also covers a window destroyed by a way other than OnClose.
    SavePosition();
    // The transposition box is a child widget of the form and goes with the window.
    CDialog::OnDestroy();
}

void UpdateMidiConsole(CDocument* pDocument, int nHint, CObject* pHint)
{
    (void)pDocument;
    // The sending document is not compared: the console refreshes from its own CMidi, whichever
    // document the hint came from.
    if (s_pConsole)
        s_pConsole->OnUpdate(nullptr, nHint, pHint);
}

void RefreshMidiConsolePosition(CMidi* pMidi)
{
    // Here the CMidi is compared, so playback of another file does not move this console's slider.
    if (s_pConsole && s_pConsole->GetMidi() == pMidi)
        s_pConsole->RefreshPosition();
}

void RebuildMidiConsole()
{
    if (s_pConsole && s_pConsole->GetSafeHwnd())
        s_pConsole->UpdateAll();
}

void UnlockMidiConsole()
{
    if (!s_pConsole || !s_pConsole->GetMidi())
        return;
    s_pConsole->GetMidi()->SetNativeSoundsMode(false);
    // The button is updated by hand because only the CMidi's mode was changed. setChecked does not
    // emit clicked, so OnLockAll does not run a second time.
    if (QWidget* pWindow = s_pConsole->GetSafeHwnd())
        if (auto* pLock = pWindow->findChild<QToolButton*>(QStringLiteral("btnLock")))
            pLock->setChecked(false);
}

bool ToggleMidiConsole(CMidi* pMidi)
{
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    // Closes only a console that shows this very CMidi; one showing another is switched to it. The
    // result tells whether the console is open afterwards.
    if (pConsole && pConsole->GetMidi() == pMidi) {
        pConsole->CloseConsole();
        return false;
    }
    return ShowMidiConsole(pMidi);
}

void MoveMidiConsoleToTopRight()
{
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    QWidget* pWindow = pConsole ? pConsole->GetSafeHwnd() : nullptr;
    if (!pWindow)
        return;
    // Uses the screen the console is on, and the primary one if the window has no native handle
    // yet.
    QScreen* pScreen = pWindow->windowHandle() ? pWindow->windowHandle()->screen() : nullptr;
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    const QRect area = pScreen->availableGeometry();
    // The frame's width is used so that the border fits too: on an area 1920 wide starting at 0, a
    // frame of 990 goes to 930. Adding the area's origin makes this work on a second screen.
    pWindow->move(area.x() + area.width() - pWindow->frameGeometry().width(), area.y());
}

bool ShowMidiConsole(CMidi* pMidi)
{
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    if (pConsole && pConsole->GetMidi() == pMidi) {
        pConsole->ShowWindow(SW_SHOW);
        return true;
    }
    if (pConsole) {
        // An open console is reused and keeps its window; only its contents are built again.
        pConsole->SetMidi(pMidi);
    } else {
        pConsole = new CMidiConsole(pMidi);
        if (!pConsole->Create(CMidiConsole::IDD)) {
            // The constructor has already set the file-level pointer; the delete clears it again,
            // so a later call can start afresh.
            delete pConsole;
            return false;
        }
    }
    pConsole->ShowWindow(SW_SHOW);
    return true;
}

// The console always follows the active document, so no flag is kept. It is switched in place
// rather than closed and built again, so it stays where the user put it.
// The console is pointed at the document in place rather than closed and opened again for it: the
// same console results without its window going and coming back. The mini console follows the
// active document whether or not the console is open.
void FollowActiveMidiDocument(CMidi* pMidi)
{
    // Without a CMidi the console, the mini console and the range dialog keep what they show.
    if (!pMidi)
        return;
    if (CMainFrame* pFrame = GetQuavermont4App() ? GetQuavermont4App()->GetMainFrame() : nullptr)
        pFrame->SetMiniConsoleMidi(pMidi);
    // The comparison spares a full rebuild of the rows when the console already shows this CMidi.
    if (CMidiConsole* pConsole = CMidiConsole::GetConsole(); pConsole && pConsole->GetMidi() != pMidi)
        pConsole->SetMidi(pMidi);
    if (CMidiPlayRangeDialog* pRange = CMidiPlayRangeDialog::GetOpen(); pRange && pRange->GetMidi() != pMidi)
        pRange->SetMidi(pMidi);
}

void CMidiConsolePlaybackSink::UpdateMidiConsole(CMidi* pMidi, int nHint)
{
    IScoreDocument* pDocument = pMidi ? pMidi->GetDocument() : nullptr;
    // The qm:: prefix is needed, since the plain name would find this member function and not the
    // free one.
    qm::UpdateMidiConsole(pDocument ? pDocument->GetDocument() : nullptr, nHint, nullptr);
}

void CMidiConsolePlaybackSink::UpdateMidiConsolePosition(CMidi& midi, long long)
{
    // The position passed in is not used; the console asks the sequencer for it when it refreshes.
    RefreshMidiConsolePosition(&midi);
}

} // namespace qm
