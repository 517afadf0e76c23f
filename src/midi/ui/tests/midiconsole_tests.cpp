// The MIDI console over a document built in code and a fake device table (the Mapper and ports 1
// to 3, ports 1 and 2 enabled): its rows, master volume, transposition, position slider, hints,
// closing, and the channel rows' edits.
#include "framework/gdi/colorref.h"
#include "framework/widgets/qmqtstyledcombobox.h"
#include "framework/winapi/sysinfo.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/commondialogs.h"
#include "framework/windows/windowfunctions.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/tests/scoremidifixture.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/mididevicedialog.h"
#include "midiviewtestfixture.h"
#include "modalcloser.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "shell/midiconsolechannelswidget.h"
#include "shell/qmminiconsole.h"
#include "shell/quavermont4doc.h"

#include <QCheckBox>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QShortcut>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>

#include <set>

namespace qm::test {
namespace {

// Gives the console a device table and a driver of its own. The words it would send to the driver
// are collected in m_words, so tests can check them bit by bit without a MIDI device.
class MidiConsoleTest : public MidiViewBaseTest
{
protected:
    void SetUp() override
    {
        MidiViewBaseTest::SetUp();
        std::vector<CMidiDeviceInfo> devices;
        // Ids -1 to 2 make four entries: index 0 is the Mapper and indexes 1 to 3 are the ports,
        // so a port number is also its index in the table. The mask 0x6 has bits 1 and 2 set,
        // which enables ports 1 and 2.
        for (int id = -1; id < 3; ++id)
            devices.emplace_back(id);
        m_pManager = std::make_unique<CMidiDeviceManager>(devices, 0x6);
        CMidiConsole::SetDriverSender([this](DWORD dwWord) { m_words.push_back(dwWord); });
        ASSERT_TRUE(OpenView(4));
    }
    // The console is closed while its document and devices still exist. The sender captures this
    // fixture and must be taken out before the fixture goes. The device manager is released last,
    // after the base class has closed its windows.
    void TearDown() override
    {
        // Null when the test has already closed the console itself.
        if (CMidiConsole* pConsole = CMidiConsole::GetConsole())
            pConsole->CloseConsole();
        CMidiConsole::SetDriverSender(nullptr);
        MidiViewBaseTest::TearDown();
        m_pManager.reset();
    }

    // An instrument on a port and channel, used by a note of track 1.
    CMidiInstrument* Use(int nPort, int nChannel, int nTick = 0)
    {
        CMidiInstrument* p = m_pMidi->GetInstrumentList()->NewInstrument();
        p->SetPort(nPort);
        p->SetChannel(nChannel);
        p->SetFixedChannel(true);
        AddNote(1, nTick, 60)->ChangeInstrument(nullptr, p);
        return p;
    }
    // The command toggles, so call this only while no console is open. The result is null if the
    // console did not open, which the tests check.
    CMidiConsole* Open()
    {
        EXPECT_TRUE(ToggleMidiConsole(m_pMidi));
        MidiViewSettle();
        return CMidiConsole::GetConsole();
    }
    // at() throws for a row that does not exist, where an index operator would read past the end.
    CTrPlRow* Row(CMidiConsole* pConsole, size_t n) { return pConsole->GetStrip().GetRows().at(n).get(); }
    // The cast is unchecked: W must be the class, or a base class, of the widget behind that
    // control number.
    template <class W> W* Control(CTrPlRow* pRow, int nControl)
    {
        return static_cast<W*>(pRow->GetWidget(nControl));
    }

    std::unique_ptr<CMidiDeviceManager> m_pManager;
    std::vector<DWORD> m_words;
};

TEST_F(MidiConsoleTest, RowsFollowTheInstrumentsOfEachTrack)
{
    // Made in an order that is neither by port nor by channel, so the sorted rows cannot come from
    // the order of creation.
    Use(2, 3);
    Use(1, 5);
    Use(1, 2);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    ASSERT_EQ(pConsole->GetStrip().GetRows().size(), 3u);
    // Unbound instruments by port, then channel; labels carry the bare track index.
    const std::pair<int, int> order[] = { { 1, 2 }, { 1, 5 }, { 2, 3 } };
    for (size_t i = 0; i < 3; ++i) {
        CTrPlRow* pRow = Row(pConsole, i);
        EXPECT_EQ(pRow->GetInstrument()->GetPort(), order[i].first);
        EXPECT_EQ(pRow->GetInstrument()->GetChannel(), order[i].second);
        EXPECT_EQ(Control<QLabel>(pRow, CTrPlRow::kTrack)->text(), "1");
        EXPECT_EQ(pRow->GetGridRow(), int(i));
    }
    EXPECT_EQ(pConsole->GetChannels()->GetRowCount(), 3);
    // Without a score there is no lock column and no lock-all button.
    EXPECT_FALSE(pConsole->GetChannels()->GetLockFrame()->isVisibleTo(pConsole->GetSafeHwnd()));
    EXPECT_FALSE(Control<QCheckBox>(Row(pConsole, 0), CTrPlRow::kLock)->isVisibleTo(pConsole->GetSafeHwnd()));
    // Hint 0 still keeps the hidden lock-all button in step with the lock state.
    auto* pLockAll = pConsole->GetSafeHwnd()->findChild<QToolButton*>(QStringLiteral("btnLock"));
    ASSERT_NE(pLockAll, nullptr);
    // Both states are tried, so a button that ignores the hint fails in one of them.
    for (bool bLocked : { true, false }) {
        m_pMidi->SetNativeSoundsMode(bLocked);
        UpdateMidiConsole(nullptr, 0, nullptr);
        EXPECT_EQ(pLockAll->isChecked(), bLocked);
    }

    // A third part labels every row "part:track".
    m_pMidi->NewPart(1);
    m_pMidi->NewPart(2);
    // The same control number as first and last limits the refresh to the track labels.
    CTrPlDlg::RefreshRows(nullptr, CTrPlRow::kTrack, CTrPlRow::kTrack);
    EXPECT_EQ(Control<QLabel>(Row(pConsole, 0), CTrPlRow::kTrack)->text(), "1:1");
}

TEST_F(MidiConsoleTest, RowControlsComeFromTheRowFormAndTheGridTakesThePlacedOnes)
{
    Use(1, 4);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    CTrPlRow* pRow = Row(pConsole, 0);
    ASSERT_TRUE(pRow->GetForm());
    EXPECT_EQ(pRow->GetForm()->windowTitle(), "Form");
    // The form is where the row's controls come from and is not shown itself.
    EXPECT_FALSE(pRow->GetForm()->isVisible());
    // The index in this array is the control number, so the list must stay in the order of
    // CTrPlRow's control constants.
    const char* const names[CTrPlRow::kControlCount] = { "labelTrack", "btnVoice", "labelPartName",
        "lineEditPartName", "cbPartName", "cbChan", "cbPort", "checkBoxLock", "cbInstrument", "checkBoxMute",
        "checkBoxSolo", "sliderVolume", "labelVolume", "sliderPan", "labelPan", "cbTransp" };
    // Without a score the name box, the hidden name label and the lock box stay in the form.
    const std::set<int> unplaced = { CTrPlRow::kNameLabel, CTrPlRow::kNameCombo, CTrPlRow::kLock };
    QWidget* pChannels = pConsole->GetChannels();
    for (int i = 0; i < CTrPlRow::kControlCount; ++i) {
        QWidget* pWidget = pRow->GetWidget(i);
        ASSERT_TRUE(pWidget) << i;
        EXPECT_EQ(pWidget->objectName(), names[i]) << i;
        // A control sits either in the row's form or in the channel grid. The two checks are exact
        // opposites, so a control found in both or in neither fails.
        EXPECT_EQ(pRow->GetForm()->isAncestorOf(pWidget), unplaced.count(i) == 1) << names[i];
        EXPECT_EQ(pChannels->isAncestorOf(pWidget), unplaced.count(i) == 0) << names[i];
    }
    // The slider groups move with their labels.
    EXPECT_EQ(pRow->GetWidget(CTrPlRow::kVolume)->parentWidget()->objectName(), "widgetVolume");
    EXPECT_EQ(pRow->GetWidget(CTrPlRow::kPanLabel)->parentWidget()->objectName(), "widgetPanorama");
}

TEST_F(MidiConsoleTest, RowValueListsShowTheirValueWithoutAnArrow)
{
    Use(1, 4);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    // Within a row just the part name box shows an arrow. The console's own transposition box,
    // checked at the end, has one although the row's transposition box does not.
    const struct
    {
        int nControl;
        bool bArrow;
    } cases[] = { { CTrPlRow::kNameCombo, true }, { CTrPlRow::kChannel, false }, { CTrPlRow::kPort, false },
        { CTrPlRow::kProgram, false }, { CTrPlRow::kTranspose, false } };
    for (const auto& c : cases) {
        auto* pBox = qobject_cast<QMQtStyledComboBox*>(Row(pConsole, 0)->GetWidget(c.nControl));
        ASSERT_NE(pBox, nullptr) << c.nControl;
        EXPECT_EQ(pBox->IsArrowShown(), c.bArrow) << c.nControl;
    }
    // The part name is typed over the row's own background.
    auto* pName = Control<QComboBox>(Row(pConsole, 0), CTrPlRow::kNameCombo);
    ASSERT_TRUE(pName->lineEdit());
    EXPECT_TRUE(pName->lineEdit()->styleSheet().contains("transparent"));
    auto* pTransposeAll = qobject_cast<QMQtStyledComboBox*>(
        pConsole->GetSafeHwnd()->findChild<QComboBox*>("comboBoxTransposition"));
    ASSERT_NE(pTransposeAll, nullptr);
    EXPECT_TRUE(pTransposeAll->IsArrowShown());
}

TEST_F(MidiConsoleTest, RowSwitchesShowTheThemesSwitchImages)
{
    Use(1, 4);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    // Unchecked "option_off", checked "option_on", in either theme's drawing.
    for (int nControl : { CTrPlRow::kLock, CTrPlRow::kMute, CTrPlRow::kSolo }) {
        const QString sheet = Control<QCheckBox>(Row(pConsole, 0), nControl)->styleSheet();
        EXPECT_TRUE(sheet.contains("midiconsole/option_off")) << nControl << " " << sheet.toStdString();
        EXPECT_TRUE(sheet.contains("midiconsole/option_on")) << nControl << " " << sheet.toStdString();
    }
}

TEST_F(MidiConsoleTest, MasterVolumeGoesToEveryEnabledPort)
{
    // Ports without a volume of their own: the console's words only.
    for (CMidiDeviceInfo& device : const_cast<std::vector<CMidiDeviceInfo>&>(m_pManager->GetDevices()))
        device.m_caps.dwSupport = 0;
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    // Drops whatever opening the console sent, so the count covers this one change.
    m_words.clear();
    pConsole->SetMasterVolume(50);
    for (int port : { 1, 2 }) {
        // Half of the full 65535 is 32767.5, which is cut to 32767. Left and right get the same
        // value, and the device table takes it too.
        EXPECT_EQ(m_pMidi->GetPortVolumeLeft(port), 32767);
        EXPECT_EQ(m_pMidi->GetPortVolumeRight(port), 32767);
        EXPECT_EQ(m_pManager->GetDevices()[size_t(port)].m_dwLeftVolume, 32767u);
    }
    // Port 3 is not enabled, so it keeps its full volume.
    EXPECT_EQ(m_pMidi->GetPortVolumeLeft(3), 65535);
    ASSERT_EQ(m_words.size(), 2u);
    // A word holds 133 in its top byte, the port in bits 16 to 22 and the percentage in the low 16
    // bits. The words come in port order: i + 1 is port 1, then port 2.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_words[i] >> 24, 133u);
        EXPECT_EQ((m_words[i] >> 16) & 0x7F, i + 1);
        EXPECT_EQ(m_words[i] & 0xFFFF, 50u);
    }
    EXPECT_EQ(pConsole->GetSafeHwnd()->findChild<QLabel*>("labelVolValue")->text(), "50%");
    pConsole->SetMasterVolume(100);
    EXPECT_EQ(m_pMidi->GetPortVolumeLeft(1), 65535);
    EXPECT_EQ(pConsole->GetSafeHwnd()->findChild<QLabel*>("labelVolValue")->text(), "100%");

    // Of several enabled ports the loudest side of any shows; the disabled port 3 does not count.
    m_pMidi->SetPortVolumeLeft(32767, 1);
    m_pMidi->SetPortVolumeRight(16000, 1);
    m_pMidi->SetPortVolumeLeft(13107, 2);
    m_pMidi->SetPortVolumeRight(52428, 2);
    m_pMidi->SetPortVolumeLeft(65535, 3);
    pConsole->RefreshMasterVolume();
    // Port 1 reaches at most 32767 and port 2 at most 52428, so 52428 * 100 / 65535 = 80 is shown.
    // Counting port 3 would have given 100.
    EXPECT_EQ(pConsole->GetSafeHwnd()->findChild<QLabel*>("labelVolValue")->text(), "80%");
    EXPECT_EQ(m_pManager->GetDevices()[2].m_dwRightVolume, 52428u);
}

// Playback setup whose device set the fixture's manager takes as the program's manager would.
class CReplacingDeviceDialog : public CMidiDeviceDialog
{
public:
    // Keeps a reference to the caller's pointer, not a copy, so the fixture's manager must outlive
    // the dialog and is replaced in place.
    explicit CReplacingDeviceDialog(std::unique_ptr<CMidiDeviceManager>& rManager)
        : m_rManager(rManager)
    {
    }
    bool ApplyDevices(const std::vector<CMidiDeviceInfo>& devices, DWORD dwPortMask) override
    {
        // make_unique() runs before the assignment, so without this reset the old and the new
        // manager would exist at the same time.
        m_rManager.reset();
        m_rManager = std::make_unique<CMidiDeviceManager>(devices, dwPortMask);
        return true;
    }

private:
    std::unique_ptr<CMidiDeviceManager>& m_rManager;
};

TEST_F(MidiConsoleTest, ANewDeviceSetRebuildsTheOpenConsole)
{
    Use(1, 0);
    m_pMidi->SetPortVolumeLeft(32767, 1);
    m_pMidi->SetPortVolumeRight(32767, 1);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    auto* pVolume = pConsole->GetSafeHwnd()->findChild<QLabel*>("labelVolValue");
    // The loudest enabled port counts: port 1 is at half but port 2 is at full volume.
    EXPECT_EQ(pVolume->text(), "100%") << "ports 1 and 2 enabled, port 2 at full volume";
    EXPECT_EQ(Control<QComboBox>(Row(pConsole, 0), CTrPlRow::kPort)->count(), 3);

    // The program's device table with only its first device checked.
    CReplacingDeviceDialog dialog(m_pManager);
    ASSERT_TRUE(dialog.Create(CMidiDeviceDialog::IDD));
    QListWidget* pList = dialog.GetList();
    ASSERT_GE(pList->count(), 5);
    // The Mapper has no row here, so the first row is port 1. Checking it alone gives the mask
    // 0x2, which is bit 1.
    for (int i = 0; i < pList->count(); ++i)
        pList->item(i)->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
    ASSERT_TRUE(dialog.Apply());
    ASSERT_EQ(m_pManager->GetPortMask(), 0x2u);

    // The console object stays and its rows are refreshed, so the port box is fetched again below
    // and not kept from before the change.
    ASSERT_EQ(CMidiConsole::GetConsole(), pConsole);
    auto* pPorts = Control<QComboBox>(Row(pConsole, 0), CTrPlRow::kPort);
    // The port list leaves out the Mapper, hence one fewer than the table.
    EXPECT_EQ(pPorts->count(), int(m_pManager->GetDevices().size()) - 1);
    EXPECT_EQ(pPorts->currentText(), "A");
    // With port 2 disabled, port 1's 32767 is the loudest volume left, which is half.
    EXPECT_EQ(pVolume->text(), "50%") << "port 1 alone sets the master volume";
}

TEST_F(MidiConsoleTest, OnlyPortsThatTakeVolumeGetTheirOwnVolumeMessages)
{
    auto& devices = const_cast<std::vector<CMidiDeviceInfo>&>(m_pManager->GetDevices());
    // Port 1 can set its own volume and port 2 cannot, so the two enabled ports show both paths in
    // one call.
    devices[1].m_caps.dwSupport = CMidiDeviceInfo::kCapsVolume;
    devices[2].m_caps.dwSupport = 0;
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    m_words.clear();
    pConsole->SetMasterVolume(50);
    // Port 1: its left, right and velocity-scale words, then the console's; port 2: the console's.
    const auto own = devices[1].VolumeWords();
    // Port 1 accounts for four words, three of its own and one from the console, and port 2 for
    // one. Port 2 still stores the volume, although no message of its own is sent.
    ASSERT_EQ(m_words.size(), 5u);
    EXPECT_TRUE(std::equal(own.begin(), own.end(), m_words.begin()));
    EXPECT_EQ(m_words[3] >> 24, 133u);
    EXPECT_EQ((m_words[3] >> 16) & 0x7F, 1u);
    EXPECT_EQ(m_words[4] >> 24, 133u);
    EXPECT_EQ((m_words[4] >> 16) & 0x7F, 2u);
    EXPECT_EQ(m_pMidi->GetPortVolumeLeft(2), 32767) << "a port without its own volume still keeps it";
}

TEST_F(MidiConsoleTest, ASavedCornerOffTheScreenOpensInsideTheWorkArea)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_TRUE(pSettings);
    RECT area {};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    // One corner lies far past the bottom right, the other far past the top left, so clamping is
    // checked on all four sides.
    for (const CPoint corner : { CPoint(100000, 100000), CPoint(-5000, -5000) }) {
        // Stored before the console opens, because opening is when the corner is read.
        pSettings->SetHiddenInt(CMidiConsole::kLeftProperty, corner.x);
        pSettings->SetHiddenInt(CMidiConsole::kTopProperty, corner.y);
        CMidiConsole* pConsole = Open();
        ASSERT_TRUE(pConsole);
        const QRect frame = pConsole->GetSafeHwnd()->frameGeometry();
        EXPECT_GE(frame.x(), area.left) << corner.x;
        EXPECT_GE(frame.y(), area.top) << corner.y;
        // A frame wider than the work area cannot fit. The limit then becomes the area's left edge
        // plus the frame's width, which means that it must start exactly at that edge. The height
        // works the same way.
        EXPECT_LE(frame.x() + frame.width(), std::max(area.right, LONG(area.left + frame.width())));
        EXPECT_LE(frame.y() + frame.height(), std::max(area.bottom, LONG(area.top + frame.height())));
        // The console must be closed before the next pass, since Open() toggles. Closing also
        // stores the corner, which is why each pass sets both values again.
        pConsole->CloseConsole();
        MidiViewSettle();
    }
}

TEST_F(MidiConsoleTest, TransportButtonsRunTheDocumentsPlayAndStopCommands)
{
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    // Play and Stop are commands of the program's document, so the console's MIDI data must lead
    // to one for the buttons to have any effect.
    ASSERT_TRUE(dynamic_cast<CQuavermont4Doc*>(pConsole->GetMidi()->GetDocument()->GetDocument()));
    AddNote(1, 0, 60);
    pConsole->OnPlay();
    EXPECT_TRUE(m_pMidi->IsPlaying());
    pConsole->OnPlay();
    EXPECT_FALSE(m_pMidi->IsPlaying()) << "Play while playing stops";
    pConsole->OnPlay();
    EXPECT_TRUE(m_pMidi->IsPlaying());
    pConsole->OnStop();
    EXPECT_FALSE(m_pMidi->IsPlaying());
}

TEST_F(MidiConsoleTest, TranspositionBoxStoresAndSendsOneTransposeAll)
{
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    auto* pBox = pConsole->GetSafeHwnd()->findChild<QComboBox*>("comboBoxTransposition");
    // 24 down to -24 makes 49 entries with the index 24 - value: no transposition is at index 24
    // and -3 at index 27.
    ASSERT_EQ(pBox->count(), 49);
    EXPECT_EQ(pBox->itemText(0), "24");
    EXPECT_EQ(pBox->itemText(48), "-24");
    EXPECT_EQ(pBox->currentIndex(), 24);
    m_words.clear();
    // Looked up by text, so the test does not depend on the order of the list.
    pBox->setCurrentIndex(pBox->findText("-3"));
    MidiViewSettle();
    EXPECT_EQ(m_pMidi->GetTranspose(), -3);
    // One word for the whole change, not one for each row or port.
    ASSERT_EQ(m_words.size(), 1u);
    EXPECT_EQ(m_words[0] >> 24, 130u);
    EXPECT_EQ((m_words[0] >> 12) & 0xFFF, 0xFFFu);
    // The low 12 bits hold the value as a two's complement number: -3 is 4096 - 3 = 4093, or
    // 0xFFD. The 12 bits above them are all set, and 130 is in the top byte.
    EXPECT_EQ(m_words[0] & 0xFFF, 0xFFDu);
}

TEST_F(MidiConsoleTest, PositionDragShowsOnlyTextAndTheReleaseGoesToTheBeat)
{
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    auto* pSlider = pConsole->GetSafeHwnd()->findChild<QSlider*>("sliderFastFrwd");
    auto* pText = pConsole->GetSafeHwnd()->findChild<QLabel*>("labelMeasureBeatValue");
    CScrollBar* pBar = &pConsole->GetPositionBar();
    ASSERT_EQ(pBar->GetSafeHwnd(), pSlider);
    EXPECT_EQ(pBar->GetDlgCtrlID(), 42206);
    const int nDivision = m_pMidi->GetDivision();
    const int nBefore = pSlider->value();
    // Dragged into measure 2, beat 2: only the text moves.
    pConsole->OnHScroll(SB_THUMBTRACK, UINT(5 * nDivision + 7), pBar);
    EXPECT_TRUE(pConsole->IsTracking());
    EXPECT_EQ(pText->text(), "2:2");
    EXPECT_EQ(pSlider->value(), nBefore);
    // Line and page steps change nothing, and a user's step, which moves the slider before it
    // reports, leaves it where it was.
    pConsole->OnHScroll(SB_LINERIGHT, 0, pBar);
    EXPECT_EQ(pSlider->value(), nBefore);
    // Ends the drag at a known place that is already on a beat, so the steps that follow are
    // checked against a position other than the start.
    pConsole->OnHScroll(SB_THUMBPOSITION, UINT(3 * nDivision), pBar);
    const int nPlaced = pSlider->value();
    ASSERT_EQ(nPlaced, 3 * nDivision);
    for (auto action : { QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderSingleStepSub }) {
        // triggerAction() moves the slider and then reports, as a click or a key would, so the
        // console has to put it back.
        pSlider->triggerAction(action);
        EXPECT_EQ(pSlider->value(), nPlaced) << action;
    }
    pConsole->OnHScroll(SB_THUMBTRACK, UINT(5 * nDivision + 7), pBar);
    // A report while dragging and the two after it are ignored.
    pConsole->RefreshPosition();
    pConsole->OnHScroll(SB_THUMBPOSITION, UINT(5 * nDivision + 7), pBar);
    EXPECT_FALSE(pConsole->IsTracking());
    // The release at 5 beats and 7 ticks drops to the start of that beat, while the drag itself
    // did not move the slider.
    EXPECT_EQ(pSlider->value(), 5 * nDivision);
    // 0 differs from the released position, so a report that was not ignored would move the slider
    // away from it.
    pSlider->setValue(0);
    pConsole->RefreshPosition();
    pConsole->RefreshPosition();
    EXPECT_EQ(pSlider->value(), 0);
}

TEST_F(MidiConsoleTest, EscapeClosesAndThePositionIsKept)
{
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    QWidget* pWindow = pConsole->GetSafeHwnd();
    // Shown, the console leaves the keyboard to the main window.
    ASSERT_TRUE(AfxGetMainWnd());
    EXPECT_EQ(QApplication::activeWindow(), AfxGetMainWnd()->GetSafeHwnd());
    QMQtAction* pCommand = QMQtActionManager::Instance()->FindAction(32872);
    ASSERT_NE(pCommand, nullptr);
    // The action's check mark is brought up to date by this call, so it must run before the mark
    // is read.
    QMQtActionManager::Instance()->UpdateActions();
    ASSERT_TRUE(pCommand->isChecked());
    pWindow->move(123, 45);
    // The shortcut's signal is emitted directly: the console does not have the keyboard, so a key
    // press would not reach its shortcut.
    for (QShortcut* pShortcut : pWindow->findChildren<QShortcut*>())
        if (pShortcut->key() == QKeySequence(Qt::Key_Escape))
            emit pShortcut->activated();
    MidiViewSettle();
    EXPECT_EQ(CMidiConsole::GetConsole(), nullptr);
    // The test does not call UpdateActions() again, so the mark must follow the closing by itself.
    EXPECT_FALSE(pCommand->isChecked()) << "the console command's mark follows the closed console";
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_TRUE(pSettings);
    // Closing stores the corner the window was moved to, for the next opening.
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiConsole::kLeftProperty), 123);
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiConsole::kTopProperty), 45);
}

TEST_F(MidiConsoleTest, ThePortHeaderOpensPlaybackSetup)
{
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    QToolButton* pPorts = pConsole->GetChannels()->GetPortButton();
    ASSERT_TRUE(pPorts);
    EXPECT_EQ(pPorts->toolTip(), "Midi devices");
    QString title;
    // Set up before the click, because the dialog runs its own modal loop. The title is kept in a
    // local and compared once the dialog is gone.
    ModalCloser closer([&](QWidget* pModal) {
        title = pModal->windowTitle();
        pModal->close();
    });
    pPorts->click();
    MidiViewSettle();
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(title, "Playback Setup");
    // Closing the dialog without applying it leaves the same console open.
    EXPECT_EQ(CMidiConsole::GetConsole(), pConsole);
}

TEST_F(MidiConsoleTest, AMoveOfTheOpenConsoleIsStoredAtOnce)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_TRUE(pSettings);
    // A known corner that differs from the target, so the values read at the end can come only
    // from the move.
    pSettings->SetHiddenInt(CMidiConsole::kLeftProperty, 20);
    pSettings->SetHiddenInt(CMidiConsole::kTopProperty, 30);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    QWidget* pWindow = pConsole->GetSafeHwnd();
    pWindow->move(140, 75);
    MidiViewSettle();
    // The console is still open here, so it was the move that stored the corner and not the
    // closing.
    EXPECT_EQ(CMidiConsole::GetConsole(), pConsole);
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiConsole::kLeftProperty), 140);
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiConsole::kTopProperty), 75);
}

TEST_F(MidiConsoleTest, TheConsolesFollowTheActiveMidiWindowOfAnotherDocument)
{
    CMidi* pFirst = m_pMidi;
    // The first frame is looked up now, because OpenView() below makes m_pMidi and m_pDoc refer to
    // the second document.
    POSITION pos = m_pDoc->GetFirstViewPosition();
    CFrameWnd* pFirstFrame = m_pDoc->GetNextView(pos)->GetParentFrame();
    CTwoRowMidiView* pSecondView = OpenView(2);
    ASSERT_NE(pSecondView, nullptr);
    CMidi* pSecond = m_pMidi;
    CFrameWnd* pSecondFrame = pSecondView->GetParentFrame();
    ASSERT_NE(pFirst, pSecond);
    ASSERT_TRUE(pFirstFrame && pSecondFrame);
    CQMMiniConsole* pMini = GetMiniConsole();
    ASSERT_NE(pMini, nullptr);
    ASSERT_TRUE(ToggleMidiConsole(pFirst));
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    ASSERT_NE(pConsole, nullptr);

    // The first argument tells whether the frame is being activated (1) or left (0), and the
    // second is the other window involved. Both consoles must follow to the second document.
    pSecondFrame->OnActivate(1, pFirstFrame, FALSE);
    EXPECT_EQ(pConsole->GetMidi(), pSecond);
    ASSERT_NE(pMini->GetPlaybackTransport(), nullptr);
    EXPECT_EQ(pMini->GetPlaybackTransport()->GetMidi(), pSecond);
    pFirstFrame->OnActivate(1, pSecondFrame, FALSE);
    EXPECT_EQ(pConsole->GetMidi(), pFirst);
    EXPECT_EQ(pMini->GetPlaybackTransport()->GetMidi(), pFirst);

    // Coming from another window of the same document, or being left, moves nothing.
    pConsole->SetMidi(pSecond);
    pFirstFrame->OnActivate(1, pFirstFrame, FALSE);
    pFirstFrame->OnActivate(0, pSecondFrame, FALSE);
    EXPECT_EQ(pConsole->GetMidi(), pSecond);
}

TEST_F(MidiConsoleTest, TempoButtonEditsTheDefaultTempoAndRewindForgetsTheResumePoint)
{
    // The default tempo belongs to the score, so this test needs a document that has one.
    ASSERT_TRUE(OpenScoreFrame(700, 260, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CTwoRowMidiView)));
    CScore* pScore = m_pDoc->GetScore();
    ASSERT_TRUE(pScore);
    const CScore::TDefaultTempo before = pScore->GetDefaultTempo();
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    QWidget* pWindow = pConsole->GetSafeHwnd();
    // Types 72 whichever button follows, so Cancel is tested with a changed field and not with an
    // untouched dialog.
    const auto clickTempo = [&](int nAnswer) {
        ModalCloser closer([&](QWidget* pModal) {
            pModal->findChild<QLineEdit*>("lineEdit")->setText("72");
            pModal->findChild<QDialogButtonBox*>()
                ->button(QDialogButtonBox::StandardButton(nAnswer))
                ->click();
        });
        pWindow->findChild<QToolButton*>("btnTempo")->click();
    };
    clickTempo(QDialogButtonBox::Cancel);
    EXPECT_EQ(pScore->GetDefaultTempo(), before);
    clickTempo(QDialogButtonBox::Ok);
    EXPECT_EQ(pScore->GetDefaultTempo().nBpm, 72);
    // The accepted tempo is one undo step, and undoing it restores the whole default tempo, not
    // just its beats per minute.
    ASSERT_TRUE(m_pDoc->GetUndoStack().Undo());
    EXPECT_EQ(pScore->GetDefaultTempo(), before);

    // Rewinding forgets the resume point, so no marker is left in the views.
    m_pMidi->SetResumeTime(480);
    pWindow->findChild<QToolButton*>("btnRewind")->click();
    // -1 stands for no resume point.
    EXPECT_EQ(m_pMidi->GetResumeTime(), -1);
}

TEST_F(MidiConsoleTest, VolumePositionAndPanSlidersAreScrollBarsEachBoundToAScrollBarControl)
{
    Use(1, 4);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    CTrPlRow* pRow = Row(pConsole, 0);
    const QWidget* pConsoleWindow = pConsole->GetSafeHwnd();
    const std::pair<const char*, QWidget*> sliders[] = {
        { "master volume", pConsoleWindow->findChild<QWidget*>("sliderVol") },
        { "position", pConsoleWindow->findChild<QWidget*>("sliderFastFrwd") },
        { "row volume", pRow->GetWidget(CTrPlRow::kVolume) },
        { "row pan", pRow->GetWidget(CTrPlRow::kPan) },
    };
    for (const auto& [pName, pWidget] : sliders) {
        SCOPED_TRACE(pName);
        ASSERT_NE(qobject_cast<QMQtScrollBar*>(pWidget), nullptr);
        ControlID id;
        // GetControlIDProperty() answers 0 when it has filled in the id.
        ASSERT_EQ(GetControlIDProperty(pWidget, id), 0);
        EXPECT_EQ(id.nKind, kind::ScrollBar);
        // The control the console or the row keeps, not a temporary wrapper.
        auto* pBar = dynamic_cast<CScrollBar*>(CWnd::FromHandle(pWidget));
        ASSERT_NE(pBar, nullptr);
        EXPECT_FALSE(pBar->IsTemporary());
        EXPECT_EQ(pBar->GetSlider(), pWidget);
    }
    // sliders[1] is the position slider. Its handle must lead to the very object the console
    // keeps, since OnHScroll() is given that object.
    EXPECT_EQ(&pConsole->GetPositionBar(), CWnd::FromHandle(sliders[1].second));
}

TEST_F(MidiConsoleTest, WithoutDocumentThereAreNoRowsAndNoControls)
{
    Use(1, 0);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    // Takes the document away from an open console. The rows go, and the controls stay in the
    // window but are disabled.
    pConsole->SetMidi(nullptr);
    EXPECT_TRUE(pConsole->GetStrip().GetRows().empty());
    EXPECT_EQ(pConsole->GetChannels()->GetRowCount(), 0);
    EXPECT_FALSE(pConsole->GetSafeHwnd()->findChild<QSlider*>("sliderVol")->isEnabled());
    EXPECT_FALSE(pConsole->GetSafeHwnd()->findChild<QComboBox*>("comboBoxTransposition")->isEnabled());
    // Nothing is compared after these two calls: they pass by returning when there is neither a
    // document nor a scroll bar.
    pConsole->OnHScroll(SB_RIGHT, 0, nullptr);
    pConsole->OnUpdate(nullptr, 13, nullptr);
}

TEST_F(MidiConsoleTest, DocumentHintsReachTheConsoleThroughItsProxy)
{
    CMidiInstrument* p = Use(1, 4);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    EXPECT_EQ(pConsole->GetProxy()->GetMidi(), m_pMidi);
    CTrPlRow* pRow = Row(pConsole, 0);
    // Hint 13 brings volume, pan, transposition and program of every row up to date.
    p->SetVolume(77);
    p->SetPan(10);
    p->SetTranspose(-3);
    const int nProgram = p->GetCurrentProgram() + 12;
    p->SetProgram(nProgram);
    ASSERT_EQ(p->GetCurrentProgram(), nProgram);
    std::vector<std::string> steps;
    // The observer captures the local list by reference, so it is removed straight after the
    // update.
    CMidiConsole::SetRefreshObserverForTests([&steps](const std::string& step) { steps.push_back(step); });
    m_pDoc->UpdateAllViews(nullptr, 13, nullptr);
    CMidiConsole::SetRefreshObserverForTests(nullptr);
    // Once, through the proxy, in this order: transport buttons, position, tempo, then the rows'
    // volume, pan and transposition, then their channel, port, lock and program.
    const std::string volumeToTranspose
        = "rows " + std::to_string(CTrPlRow::kVolume) + "-" + std::to_string(CTrPlRow::kTranspose);
    const std::string channelToProgram
        = "rows " + std::to_string(CTrPlRow::kChannel) + "-" + std::to_string(CTrPlRow::kProgram);
    EXPECT_EQ(steps,
        (std::vector<std::string> { "transport", "position", "tempo", volumeToTranspose, channelToProgram }));
    // The steps above name control ranges, so these two checks pin down which controls lie inside
    // them. A control inserted between the constants would widen a range unnoticed.
    EXPECT_EQ(CTrPlRow::kTranspose - CTrPlRow::kVolume, 4)
        << "volume, its label, pan, its label, transposition";
    EXPECT_EQ(CTrPlRow::kProgram - CTrPlRow::kChannel, 3) << "channel, port, lock, program";
    EXPECT_EQ(Control<QSlider>(pRow, CTrPlRow::kVolume)->value(), 77);
    // The label shows the pan relative to the middle value 64: 10 - 64 = -54.
    EXPECT_EQ(Control<QLabel>(pRow, CTrPlRow::kPanLabel)->text(), "-54");
    // Read as a signed byte, so the comparison holds whether the item stores -3 or the same byte
    // as 253.
    EXPECT_EQ(
        static_cast<signed char>(Control<QComboBox>(pRow, CTrPlRow::kTranspose)->currentData().toInt()), -3);
    EXPECT_EQ(Control<QComboBox>(pRow, CTrPlRow::kProgram)->currentIndex(), nProgram);
    // Hint 5 rebuilds the rows.
    Use(2, 1);
    m_pDoc->UpdateAllViews(nullptr, 5, nullptr);
    // The new instrument on port 2 adds a second row. The rebuild means that pRow must not be used
    // from here on.
    EXPECT_EQ(pConsole->GetStrip().GetRows().size(), 2u);
    // A proxy that belongs to no console answers null for its MIDI data.
    CMidiConsoleViewProxy lonely;
    EXPECT_EQ(lonely.GetMidi(), nullptr);
}

// Without a score the name field renames the track and the program list changes the program,
// each as one named undo step; the transposition changes the instrument without one.
TEST_F(MidiConsoleTest, RowNameProgramAndTranspositionEdits)
{
    CMidiInstrument* p = Use(1, 4);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    CTrPlRow* pRow = Row(pConsole, 0);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    CMidiTrack* pTrack = m_pPart->GetTrack(1);

    int nSteps = stack.GetUndoCount();
    // Setting the text takes effect at once, with no Enter or change of focus, and updates the
    // hidden name label as well.
    Control<QLineEdit>(pRow, CTrPlRow::kNameEdit)->setText(QStringLiteral("Bass"));
    EXPECT_STREQ(pTrack->GetName().GetString(), "Bass");
    EXPECT_EQ(Control<QLabel>(pRow, CTrPlRow::kNameLabel)->text(), "Bass");
    ASSERT_EQ(stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(stack.GetHistoryNames(57643).front(), CString("Change staff name"));

    nSteps = stack.GetUndoCount();
    // Adding 7 makes sure the program changes, and the remainder keeps it within 0 to 127: 125
    // becomes 4.
    const int nProgram = (p->GetProgram() + 7) % 128;
    Control<QComboBox>(pRow, CTrPlRow::kProgram)->setCurrentIndex(nProgram);
    EXPECT_EQ(p->GetProgram(), nProgram);
    ASSERT_EQ(stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(stack.GetHistoryNames(57643).front(), CString("Change instrument"));

    nSteps = stack.GetUndoCount();
    auto* pTranspose = Control<QComboBox>(pRow, CTrPlRow::kTranspose);
    pTranspose->setCurrentIndex(pTranspose->findText(QStringLiteral("-5")));
    EXPECT_EQ(p->GetTranspose(), -5);
    EXPECT_EQ(stack.GetUndoCount(), nSteps);
}

TEST_F(MidiConsoleTest, VolumeWhileStoppedBecomesOneControllerAtTickZero)
{
    Use(1, 4);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    CTrPlRow* pRow = Row(pConsole, 0);
    // Two changes in a row: the second must alter the event the first one wrote, not add another
    // at the same tick.
    Control<QSlider>(pRow, CTrPlRow::kVolume)->setValue(80);
    Control<QSlider>(pRow, CTrPlRow::kVolume)->setValue(90);
    EXPECT_EQ(Control<QLabel>(pRow, CTrPlRow::kVolumeLabel)->text(), "90");
    EXPECT_EQ(pRow->GetInstrument()->GetVolume(), 90);
    // Controller 7 is the MIDI channel volume. The search asks for a control change, which is what
    // makes the cast to CMidiControlEvent valid.
    auto* pControl
        = static_cast<CMidiControlEvent*>(pRow->GetTrack()->FindEventAt(0, MIDI_CONTROL_CHANGE, 7));
    ASSERT_TRUE(pControl);
    EXPECT_EQ(pControl->GetFirstValue(), 90);
    // Each change is one undo step: the first undo goes back to 80, the second takes the event.
    CUndoStack& stack = m_pDoc->GetUndoStack();
    ASSERT_TRUE(stack.Undo());
    pControl = static_cast<CMidiControlEvent*>(pRow->GetTrack()->FindEventAt(0, MIDI_CONTROL_CHANGE, 7));
    ASSERT_TRUE(pControl);
    EXPECT_EQ(pControl->GetFirstValue(), 80);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pRow->GetTrack()->FindEventAt(0, MIDI_CONTROL_CHANGE, 7), nullptr);
}

// During playback a pan change acts on the instrument at once, writes no event, and every row of
// that port and channel (here the same instrument used by two tracks) shows the new pan.
TEST_F(MidiConsoleTest, PanWhilePlayingRefreshesEveryRowOfThePortAndChannel)
{
    CMidiInstrument* pInstrument = Use(1, 4);
    // A note in track 0 uses the same instrument, which gives it a second row.
    AddNote(0, 0, 60)->ChangeInstrument(nullptr, pInstrument);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    ASSERT_EQ(pConsole->GetStrip().GetRows().size(), 2u);
    CTrPlRow* pFirst = Row(pConsole, 0);
    CTrPlRow* pSecond = Row(pConsole, 1);
    ASSERT_NE(pFirst->GetTrack(), pSecond->GetTrack());
    ASSERT_EQ(pFirst->GetInstrument(), pSecond->GetInstrument());
    pConsole->OnPlay();
    ASSERT_TRUE(m_pMidi->IsPlaying());
    // Counted after playback has started, so only the pan change can alter it.
    const int nSteps = m_pDoc->GetUndoStack().GetUndoCount();
    Control<QSlider>(pFirst, CTrPlRow::kPan)->setValue(20);
    EXPECT_EQ(pInstrument->GetPan(), 20);
    for (CTrPlRow* pRow : { pFirst, pSecond }) {
        EXPECT_EQ(Control<QSlider>(pRow, CTrPlRow::kPan)->value(), 20);
        // 20 - 64 = -44. The slider and the label are checked in both rows, although only the
        // first row's slider was moved.
        EXPECT_EQ(Control<QLabel>(pRow, CTrPlRow::kPanLabel)->text(), "-44");
        // Controller 10 is the MIDI pan. No event is written at tick 0 in either track, and the
        // undo count stays the same.
        EXPECT_EQ(pRow->GetTrack()->FindEventAt(0, MIDI_CONTROL_CHANGE, 10), nullptr);
    }
    EXPECT_EQ(m_pDoc->GetUndoStack().GetUndoCount(), nSteps);
    pConsole->OnStop();
}

TEST_F(MidiConsoleTest, RestoreDefaultsTakesTheInstrumentsBackToTheirEventsAtThePosition)
{
    CMidiInstrument* pInstrument = Use(1, 4);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    // While stopped, this writes a volume controller of 70 at tick 0, which is the event the
    // button goes back to.
    Control<QSlider>(Row(pConsole, 0), CTrPlRow::kVolume)->setValue(70);
    ASSERT_TRUE(Row(pConsole, 0)->GetTrack()->FindEventAt(0, MIDI_CONTROL_CHANGE, 7));
    // Moves the instrument away from its event without touching the event, so that 30 and 70 can
    // be told apart.
    pInstrument->SetVolume(30);
    pConsole->GetSafeHwnd()->findChild<QToolButton*>("btnRestoreDefault")->click();
    EXPECT_EQ(pInstrument->GetVolume(), 70);
    // The restored volume counts as coming from the event and not as one set on the instrument.
    EXPECT_FALSE(pInstrument->IsVolumeSet());
}

TEST_F(MidiConsoleTest, MuteDuringASoloBecomesExplicitMutes)
{
    CMidiInstrument* a = Use(1, 1);
    CMidiInstrument* b = Use(1, 2);
    CMidiInstrument* c = Use(2, 3);
    b->SetSolo(true);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    // Rows are sorted by port and channel, so a, b and c are rows 0, 1 and 2.
    CTrPlRow* pRowC = Row(pConsole, 2);
    ASSERT_EQ(pRowC->GetInstrument(), c);
    // c is not muted itself, but its box shows it as silent because b is solo.
    EXPECT_TRUE(Control<QCheckBox>(pRowC, CTrPlRow::kMute)->isChecked());
    // Unmuting c while b is solo: b's solo becomes mutes of everything else, c unmuted.
    Control<QCheckBox>(pRowC, CTrPlRow::kMute)->click();
    // The solo is gone, yet what is heard changes only by c: b still sounds, and a, which the solo
    // had silenced, now carries a mute of its own.
    EXPECT_EQ(m_pMidi->GetInstrumentList()->GetSolo(), nullptr);
    EXPECT_TRUE(a->IsMuted());
    EXPECT_FALSE(b->IsMuted());
    EXPECT_FALSE(c->IsMuted());
    EXPECT_TRUE(Control<QCheckBox>(Row(pConsole, 0), CTrPlRow::kMute)->isChecked());
}

TEST_F(MidiConsoleTest, ADisabledPortShowsTheFirstEnabledOneBeforeIt)
{
    Use(1, 0);
    Use(2, 1);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    // An instrument left on port 3, which is not enabled.
    CTrPlRow* pOnDisabled = Row(pConsole, 1);
    // Changed on the instrument directly, so just the port box has to be refreshed to show it.
    pOnDisabled->GetInstrument()->SetPort(3);
    pOnDisabled->Refresh(CTrPlRow::kPort, CTrPlRow::kPort);
    auto* pPorts = Control<QComboBox>(pOnDisabled, CTrPlRow::kPort);
    ASSERT_EQ(pPorts->count(), 3);
    EXPECT_EQ(pPorts->itemText(0), "A");
    EXPECT_EQ(pPorts->itemText(2), "C");
    // Ports 1 and 2 are both enabled and both come before port 3. The box shows the first of them,
    // A, not the nearest. Port 3 is still listed as C.
    EXPECT_EQ(pPorts->currentText(), "A");
}

TEST_F(MidiConsoleTest, ANewDeviceSetListsItsPortsInEveryRow)
{
    Use(1, 0);
    CMidiConsole* pConsole = Open();
    ASSERT_TRUE(pConsole);
    ASSERT_EQ(Control<QComboBox>(Row(pConsole, 0), CTrPlRow::kPort)->count(), 3);
    // The device dialog found a fourth port and enabled it.
    std::vector<CMidiDeviceInfo> devices;
    // Ids -1 to 3 give the Mapper and four ports. The mask 0x16 has bits 1, 2 and 4 set, so port 3
    // stays disabled while port 4 is enabled.
    for (int id = -1; id < 4; ++id)
        devices.emplace_back(id);
    m_pManager = std::make_unique<CMidiDeviceManager>(devices, 0x16);
    UpdateMidiConsole(nullptr, kMidiConsoleDevicesHint, nullptr);
    MidiViewSettle();
    ASSERT_EQ(pConsole->GetStrip().GetRows().size(), 1u);
    // Fetched from the row again after the update, since the new device set refreshes the rows.
    auto* pPorts = Control<QComboBox>(Row(pConsole, 0), CTrPlRow::kPort);
    ASSERT_EQ(pPorts->count(), 4);
    EXPECT_EQ(pPorts->itemText(3), "D");
    const auto* pModel = qobject_cast<const QStandardItemModel*>(pPorts->model());
    ASSERT_NE(pModel, nullptr);
    // List index 3 is port 4 and index 2 is port 3. A disabled port is listed but cannot be
    // chosen.
    EXPECT_TRUE(pModel->item(3)->isEnabled());
    EXPECT_FALSE(pModel->item(2)->isEnabled()) << "port 3 is no longer enabled";
}

// A score document whose edits are recorded, as the program's documents are.
class CRecordingScoreDocument : public CStandaloneScoreDocument
{
public:
    CEditTransaction* GetEditTransaction() const override { return pTransaction; }
    // Not owned. While it is null the document offers no transaction; TBoundScore points it at the
    // fixture's recording.
    CEditTransaction* pTransaction = nullptr;
};

// A score document bound to its MIDI data, whose staff's first voice plays through an instrument
// of its own, used by a note.
struct TBoundScore
{
    // The document has its score and its transaction before it becomes the score's owner, so edits
    // made through it from then on are recorded. The voice's instrument and its note come after
    // Bind(), which ties the staff to its MIDI data.
    TBoundScore()
    {
        document.SetScore(fixture.pScore.get());
        document.pTransaction = &fixture.recording;
        fixture.pScore->SetOwner(&document);
        fixture.Bind();
        pVoice = fixture.midi.GetInstrumentList()->NewInstrument();
        fixture.Staff()->SetVoiceInstrument(pVoice, 0);
        auto* pNote = new CMidiNote(fixture.midi.NextObjectId(), 64, 100, 0, 120);
        fixture.Track()->MoveEventTo(pNote, 0, false);
        pNote->ChangeInstrument(nullptr, pVoice);
    }
    CScoreMidiFixture fixture;
    CRecordingScoreDocument document;
    // Belongs to the instrument list of the fixture's MIDI data and is valid as long as the
    // fixture is.
    CMidiInstrument* pVoice = nullptr;
};

TEST_F(MidiConsoleTest, ScoreRowsChangeTheVoiceColourByPartAndApplyTemplatesByName)
{
    TBoundScore bound;
    CScoreMidiFixture& fixture = bound.fixture;
    CStaff* pStaff = fixture.Staff();
    // Opens the console on the fixture's own MIDI data, not on the view that SetUp() opened.
    ASSERT_TRUE(ToggleMidiConsole(&fixture.midi));
    MidiViewSettle();
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    ASSERT_TRUE(pConsole);
    CTrPlRow* pRow = nullptr;
    // Finds the row by its staff, so the test does not depend on how many rows there are or on
    // their order.
    for (const auto& pCandidate : pConsole->GetStrip().GetRows())
        if (pCandidate->GetInstrument()->GetStaff() == pStaff)
            pRow = pCandidate.get();
    ASSERT_NE(pRow, nullptr) << pConsole->GetStrip().GetRows().size() << " rows";
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);

    // Colours by voice: the message says why the colour cannot change.
    pSettings->SetHiddenDword(160, 1);
    QString message;
    {
        // The message text is kept only if the modal window is a message box. Otherwise it stays
        // empty and the comparison below fails.
        test::ModalCloser closer([&](QWidget* pModal) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pModal))
                message = pBox->text();
            pModal->close();
        });
        pRow->OnControl(CTrPlRow::kVoice);
    }
    EXPECT_EQ(message, "Changing of voice color is available only when current color mode is Part/Color.");

    // Colours by part: the staff's template takes the accepted colour; Cancel keeps it.
    pSettings->SetHiddenDword(160, 2);
    const int nTemplate = pStaff->GetInstrumentTemplate();
    ASSERT_GE(nTemplate, 0);
    // The hook sets the colour in the dialog and answers for the user: true accepts, false
    // cancels. The previous hook is kept so that it can be put back.
    CommonDialogTestHook previous = SetCommonDialogTestHook([](QDialog& dialog) {
        static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(0, 128, 255));
        return true;
    });
    pRow->OnControl(CTrPlRow::kVoice);
    EXPECT_EQ(fixture.pScore->GetInstrumentTemplates().GetEntry(nTemplate).colour, RGB(0, 128, 255));
    SetCommonDialogTestHook([](QDialog& dialog) {
        static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(1, 2, 3));
        return false;
    });
    pRow->OnControl(CTrPlRow::kVoice);
    // The cancelled colour 1, 2, 3 must not arrive, so the accepted one is still there.
    EXPECT_EQ(fixture.pScore->GetInstrumentTemplates().GetEntry(nTemplate).colour, RGB(0, 128, 255));
    // The hook is shared by all common dialogs, so leaving this one in place would answer dialogs
    // of later tests.
    SetCommonDialogTestHook(previous);

    // A template name in another letter case: the template, its program on four voices and its
    // own spelling as the staff's name, as one undo step.
    const CInstrumentTemplates& templates = fixture.pScore->GetInstrumentTemplates();
    int nOther = -1;
    // Looks for a template with another program, since one with the same program could not show
    // that the program changed. Drum templates are passed over.
    for (int i = 0; i < templates.GetCount() && nOther < 0; ++i)
        if (i != nTemplate && templates.GetProgram(i) != templates.GetProgram(nTemplate)
            && !templates.GetEntry(i).isDrum)
            nOther = i;
    ASSERT_GE(nOther, 0);
    const CString name = templates.GetName(nOther, false);
    const int nSteps = fixture.stack.GetUndoCount();
    auto* pNames = Control<QComboBox>(pRow, CTrPlRow::kNameCombo);
    // Upper case shows that the name is matched without regard to case. The staff must end up with
    // the template's own spelling, not the typed one.
    pNames->setEditText(QString::fromUtf8(name.GetString()).toUpper());
    EXPECT_EQ(pStaff->GetInstrumentTemplate(), nOther);
    EXPECT_STREQ(pStaff->GetName().GetString(), name.GetString());
    for (int v = 0; v < CStaff::VOICE_COUNT; ++v) {
        // A voice may hold the template's program number or the marker that refers to the
        // template. Both are accepted.
        const int nProgram = pStaff->GetVoice(v).program;
        EXPECT_TRUE(nProgram == templates.GetProgram(nOther) || nProgram == TStaffVoice::TEMPLATE_PROGRAM)
            << v;
    }
    EXPECT_EQ(fixture.stack.GetUndoCount(), nSteps + 1);
    // The rows show the new name, and the box offers every template after the staves' names.
    EXPECT_EQ(Control<QLabel>(pRow, CTrPlRow::kNameLabel)->text().toStdString(), name.GetString());
    ASSERT_GE(pNames->count(), templates.GetCount());
    for (int i = 0; i < templates.GetCount(); ++i)
        EXPECT_EQ(pNames->itemText(pNames->count() - templates.GetCount() + i).toStdString(),
            templates.GetName(i, false).GetString())
            << i;
    // The same text again is no new step.
    pNames->setEditText(QString::fromUtf8(name.GetString()));
    EXPECT_EQ(fixture.stack.GetUndoCount(), nSteps + 1);

    // Closed here and not left to TearDown(), because the console shows the MIDI data of the local
    // fixture, which is destroyed when the test returns.
    pConsole->CloseConsole();
    MidiViewSettle();
}

// Clearing one row's lock box unlocks the whole document: the lock-all state and the console's
// lock-all button go off; checking it again locks only that instrument.
TEST_F(MidiConsoleTest, ClearingARowsLockClearsTheLockAllState)
{
    TBoundScore bound;
    CScoreMidiFixture& fixture = bound.fixture;
    ASSERT_TRUE(ToggleMidiConsole(&fixture.midi));
    MidiViewSettle();
    CMidiConsole* pConsole = CMidiConsole::GetConsole();
    ASSERT_TRUE(pConsole);
    ASSERT_FALSE(pConsole->GetStrip().GetRows().empty());
    CTrPlRow* pRow = pConsole->GetStrip().GetRows().front().get();
    auto* pLockAll = pConsole->GetSafeHwnd()->findChild<QToolButton*>(QStringLiteral("btnLock"));
    ASSERT_NE(pLockAll, nullptr);
    auto* pLock = Control<QCheckBox>(pRow, CTrPlRow::kLock);
    ASSERT_NE(pLock, nullptr);

    // Clicks only if needed, because a click on a button that is already checked would switch the
    // lock-all state off.
    if (!pLockAll->isChecked())
        pLockAll->click();
    ASSERT_TRUE(fixture.midi.IsNativeSoundsMode());
    // Puts the instrument in the locked state directly and refreshes the box, so the first click
    // below is sure to clear it.
    pRow->GetInstrument()->SetFixedChannel(true);
    pRow->Refresh(CTrPlRow::kLock, CTrPlRow::kLock);
    ASSERT_TRUE(pLock->isChecked());

    pLock->click();
    EXPECT_FALSE(pRow->GetInstrument()->IsFixedChannel());
    EXPECT_FALSE(fixture.midi.IsNativeSoundsMode());
    EXPECT_FALSE(pLockAll->isChecked());

    // Locking the row again does not bring back the lock-all state: the click that cleared it acts
    // on the whole document, this one on a single instrument.
    pLock->click();
    EXPECT_TRUE(pRow->GetInstrument()->IsFixedChannel());
    EXPECT_FALSE(fixture.midi.IsNativeSoundsMode());
    EXPECT_FALSE(pLockAll->isChecked());

    // The console must let go of the local fixture's MIDI data before the test returns and
    // destroys it.
    pConsole->CloseConsole();
    MidiViewSettle();
}

} // namespace
} // namespace qm::test
