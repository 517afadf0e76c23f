// The playback setup dialog over the program's output devices (the Mapper, four SoundFont devices,
// the VST device and the fake system ports): its check marks from the stored names, what Apply
// stores, a refused device set, the SoundFont page binding and Refresh.
#include "midi/ui/mididevicedialog.h"
#include "midiviewtestfixture.h"

#include "midi/playback/devices/mididevicemanager.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QStyle>

#include <cstring>

namespace qm::test {
namespace {

class CAnsweringDeviceDialog : public CMidiDeviceDialog
{
public:
    explicit CAnsweringDeviceDialog(bool bAccept)
        : m_bAccept(bAccept)
    {
    }
    bool ApplyDevices(const std::vector<CMidiDeviceInfo>&, DWORD dwPortMask) override
    {
        m_applied.push_back(dwPortMask);
        return m_bAccept;
    }
    bool m_bAccept;
    std::vector<DWORD> m_applied;
};

class MidiDeviceDialogTest : public MidiViewBaseTest
{
protected:
    static QString Stored()
    {
        return QString::fromUtf8(AfxGetApp()->GetProfileString("Midi Devs", "OutDevNames", ""));
    }
    static std::vector<QString> Checked(QListWidget* pList)
    {
        std::vector<QString> texts;
        for (int i = 0; i < pList->count(); ++i)
            if (pList->item(i)->checkState() == Qt::Checked)
                texts.push_back(pList->item(i)->text());
        return texts;
    }
};

TEST_F(MidiDeviceDialogTest, WithoutStoredNamesTheFirstTwoSoundFontsAreCheckedAndApplyStoresThem)
{
    ASSERT_TRUE(m_bStarted);
    CAnsweringDeviceDialog dialog(true);
    ASSERT_TRUE(dialog.Create(CMidiDeviceDialog::IDD));
    QListWidget* pList = dialog.GetList();
    ASSERT_GE(pList->count(), 5);
    EXPECT_EQ(Checked(pList), (std::vector<QString> { "A\tSoundfont", "B\tSoundfont" }));
    EXPECT_FALSE(dialog.HasAppliedDevices());
    ASSERT_TRUE(dialog.Apply());
    EXPECT_EQ(Stored(), "Soundfont A\nSoundfont B\n");
    EXPECT_EQ(dialog.m_applied, std::vector<DWORD> { 0x6 });
    EXPECT_TRUE(dialog.HasAppliedDevices());

    // Every box cleared: the first listed device is enabled.
    for (int i = 0; i < pList->count(); ++i)
        pList->item(i)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(dialog.Apply());
    EXPECT_EQ(Checked(pList), std::vector<QString> { "A\tSoundfont" });
    EXPECT_EQ(Stored(), "Soundfont A\n");
    EXPECT_EQ(dialog.m_applied.back(), DWORD(0x2));
}

// After a new device set the open documents follow it: without a VST plug-in playing, a document's
// lock-all is off.
TEST_F(MidiDeviceDialogTest, DocumentsFollowANewDeviceSet)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_NE(OpenView(), nullptr);
    m_pMidi->SetNativeSoundsMode(true);
    GetQuavermont4App()->RefreshDocumentsMidiDevices();
    EXPECT_FALSE(m_pMidi->IsNativeSoundsMode());
}

TEST_F(MidiDeviceDialogTest, ARefusedDeviceSetKeepsTheStoredNamesAndIsReported)
{
    ASSERT_TRUE(m_bStarted);
    AfxGetApp()->WriteProfileString("Midi Devs", "OutDevNames", "Soundfont B\n");
    CAnsweringDeviceDialog dialog(false);
    ASSERT_TRUE(dialog.Create(CMidiDeviceDialog::IDD));
    QListWidget* pList = dialog.GetList();
    pList->item(0)->setCheckState(Qt::Checked);
    ModalCloser closer([](QWidget* pModal) { ModalCloser::closeWidget(pModal); });
    EXPECT_FALSE(dialog.Apply());
    EXPECT_FALSE(dialog.HasAppliedDevices());
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenText(), "The MIDI output devices could not be opened.");
    EXPECT_EQ(Stored(), "Soundfont B\n");
}

TEST_F(MidiDeviceDialogTest, SoundFontCBindsItsSettingsAndRefreshDropsUnappliedMarks)
{
    ASSERT_TRUE(m_bStarted);
    AfxGetApp()->WriteProfileString("Midi Devs", "OutDevNames", "names of no device\n");
    CAnsweringDeviceDialog dialog(true);
    ASSERT_TRUE(dialog.Create(CMidiDeviceDialog::IDD));
    QListWidget* pList = dialog.GetList();
    // Unknown names enable the last device of the table.
    EXPECT_EQ(Checked(pList), std::vector<QString> { pList->item(pList->count() - 1)->text() });
    pList->setCurrentRow(2);
    EXPECT_EQ(dialog.GetBoundSoundFontSettings(), (std::pair<DWORD, DWORD>(8382, 8381)));
    EXPECT_EQ(dialog.GetSafeHwnd()->findChild<QLabel*>("labelSettings")->text(), "Soundfont (Port C)");
    pList->item(0)->setCheckState(Qt::Checked);
    dialog.OnRefresh();
    EXPECT_EQ(Checked(dialog.GetList()).size(), 1u);
}

TEST_F(MidiDeviceDialogTest, EachStoredNameEnablesTheFirstDeviceOfThatName)
{
    std::vector<CMidiDeviceInfo> devices;
    for (int id = -1; id < 3; ++id)
        devices.emplace_back(id);
    const char* names[] = { "Port X", "Port X", "Other" };
    for (size_t i = 0; i < 3; ++i)
        std::strcpy(devices[i + 1].m_caps.szPname, names[i]);
    const struct
    {
        const char* stored;
        DWORD mask;
    } cases[]
        = { { "Port X\n", 0x2 }, { "Other\nPort X\n", 0xA }, { "Port X\nPort X\n", 0x2 }, { "gone\n", 0x8 } };
    for (const auto& c : cases) {
        AfxGetApp()->WriteProfileString("Midi Devs", "OutDevNames", c.stored);
        EXPECT_EQ(ReadSavedOutputDeviceMask(devices), c.mask) << c.stored;
    }
}

TEST_F(MidiDeviceDialogTest, DeviceNamesLineUpUnderTheirHeader)
{
    ASSERT_TRUE(m_bStarted);
    CAnsweringDeviceDialog dialog(true);
    ASSERT_TRUE(dialog.Create(CMidiDeviceDialog::IDD));
    QWidget* pWindow = dialog.GetSafeHwnd();
    pWindow->show();
    // Wider than at first: the header moves right with its grid column, the names must follow.
    pWindow->resize(1000, pWindow->height());
    QCoreApplication::processEvents();
    QListWidget* pList = dialog.GetList();
    ASSERT_GT(pList->count(), 1);
    const QImage image = pList->viewport()->grab().toImage();
    // The second row: the first is selected and drawn on the selection colour.
    const QRect row = pList->visualItemRect(pList->item(1)) & image.rect();
    const auto inkIn = [&](int x) {
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 100)
                return true;
        return false;
    };
    // After the check box: the port letter, a gap, then the name.
    int x = row.left() + pList->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 2;
    while (x <= row.right() && !inkIn(x))
        ++x;
    while (x <= row.right() && inkIn(x))
        ++x;
    while (x <= row.right() && !inkIn(x))
        ++x;
    const auto* pHeader = pWindow->findChild<QLabel*>("labelName");
    const int nHeaderX
        = pHeader->mapTo(pWindow, QPoint(0, 0)).x() - pList->viewport()->mapTo(pWindow, QPoint(0, 0)).x();
    EXPECT_GE(x, nHeaderX);
    EXPECT_LT(x, nHeaderX + 30) << "the name starts under \"Sound Source\"";
    pWindow->hide();
}

} // namespace
} // namespace qm::test
