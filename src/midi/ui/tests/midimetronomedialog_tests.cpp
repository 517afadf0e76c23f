// The metronome settings dialog over the default settings and a fake device table (the Mapper and
// ports 1 to 3, ports 2 and 3 enabled): what it shows, the exclusive boxes, and what OK stores.
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/ui/midimetronomedialog.h"
#include "midiviewtestfixture.h"

#include <QCheckBox>
#include <QSpinBox>

namespace qm::test {
namespace {

// Drives the real dialog modally and checks its widgets from inside, then checks the stored
// settings once it has closed. SetUp builds the device table before any dialog exists. Run opens a
// dialog, lets the test's action work on the window, clicks OK or Cancel and returns only when the
// dialog is gone. Each test therefore has two halves: expectations inside the action see the
// controls, and those after Run see what GetSettingsApp holds. Settings that a test wants preset
// must be written before Run.
class MidiMetronomeTest : public MidiViewBaseTest
{
protected:
    void SetUp() override
    {
        MidiViewBaseTest::SetUp();
        std::vector<CMidiDeviceInfo> devices;
        for (int id = -1; id < 3; ++id)
            devices.emplace_back(id);
        // The mask has one bit per port number, with the Mapper (id -1) at bit 0. 0xC sets bits 2
        // and 3, which are ids 1 and 2.
        m_pManager = std::make_unique<CMidiDeviceManager>(devices, 0xC);
    }
    void TearDown() override
    {
        // The base fixture is torn down while the device table still exists; the table goes last.
        MidiViewBaseTest::TearDown();
        m_pManager.reset();
    }
    // Runs the dialog; the action acts on its window, then OK or Cancel ends it.
    void Run(const std::function<void(QWidget*)>& act, bool bOk)
    {
        // The closer must exist before DoModal, which blocks until the dialog ends; the action
        // runs inside that modal loop.
        ModalCloser closer([&](QWidget* pModal) {
            act(pModal);
            auto* pButtons = Child<QDialogButtonBox>(pModal, "buttonBox");
            pButtons->button(bOk ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        CMidiMetronomeDialog dialog;
        dialog.DoModal();
        // Without this check a dialog that never appeared would skip every expectation in the
        // action and the test would still pass.
        EXPECT_TRUE(closer.acted());
    }
    std::unique_ptr<CMidiDeviceManager> m_pManager;
};

TEST_F(MidiMetronomeTest, DefaultsShowAndOkStoresTheFirstEnabledPort)
{
    Run(
        [](QWidget* pModal) {
            EXPECT_TRUE(Child<QCheckBox>(pModal, "checkBoxMetronome")->isChecked());
            EXPECT_FALSE(Child<QCheckBox>(pModal, "checkBoxSynchro")->isChecked());
            EXPECT_FALSE(Child<QCheckBox>(pModal, "checkBoxStep")->isChecked());
            EXPECT_TRUE(Child<QCheckBox>(pModal, "checkBoxPrimaryBeat")->isChecked());
            EXPECT_TRUE(Child<QCheckBox>(pModal, "checkBoxSecondaryBeat")->isChecked());
            EXPECT_EQ(Child<QComboBox>(pModal, "comboBoxMIDIChannel")->currentText(), "10");
            EXPECT_EQ(Child<QSpinBox>(pModal, "spinBoxLeadInMeas")->value(), 2);
            EXPECT_EQ(Child<QSpinBox>(pModal, "spinBoxPrimaryVolume")->value(), 120);
            EXPECT_EQ(Child<QSpinBox>(pModal, "spinBoxSecondaryVolume")->value(), 90);
            // Saved port 0 is not listed: the first enabled port, B, is shown.
            auto* pPorts = Child<QComboBox>(pModal, "comboBoxMIDIPort");
            EXPECT_EQ(pPorts->count(), 2);
            EXPECT_EQ(pPorts->currentText(), "B");
            EXPECT_EQ(Child<QComboBox>(pModal, "comboBoxPrimaryPitch")->currentData().toInt(), 42);
            // The pitch list runs downward from key 127 in row 0, so key k is in row 127 - k and
            // key 42 in row 85.
            EXPECT_EQ(Child<QComboBox>(pModal, "comboBoxSecondaryPitch")->currentIndex(), 127 - 42);
        },
        true);
    IPropertiesOwner* pSettings = GetSettingsApp();
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiMetronomeDialog::kPort), 2);
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiMetronomeDialog::kPrimaryKey), 42);
    // The channel is stored from zero: the box shows 10, the setting holds 9.
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiMetronomeDialog::kChannel), 9);
}

TEST_F(MidiMetronomeTest, NoteNamesOffTheDrumChannelKeepTheKeys)
{
    Run(
        [](QWidget* pModal) {
            auto* pPitch = Child<QComboBox>(pModal, "comboBoxPrimaryPitch");
            Child<QComboBox>(pModal, "comboBoxMIDIChannel")->setCurrentIndex(0);
            EXPECT_EQ(pPitch->currentData().toInt(), 42);
            // Key 60 is in row 67. Off the drum channel the row shows a note name, while the
            // selected key stays 42.
            EXPECT_EQ(pPitch->itemText(127 - 60), "C-5");
        },
        false);
}

TEST_F(MidiMetronomeTest, ExclusiveBoxesAndStepIsNeverStored)
{
    Run(
        [](QWidget* pModal) {
            auto* pSynchro = Child<QCheckBox>(pModal, "checkBoxSynchro");
            auto* pLeadIn = Child<QSpinBox>(pModal, "spinBoxLeadInMeas");
            pSynchro->click();
            EXPECT_TRUE(pSynchro->isChecked());
            // Synchro start and a lead-in exclude each other: switching one on resets the other,
            // here the lead-in to 0 and below, with 3 measures, the synchro box.
            EXPECT_EQ(pLeadIn->value(), 0);
            pLeadIn->setValue(3);
            EXPECT_FALSE(pSynchro->isChecked());
            Child<QCheckBox>(pModal, "checkBoxStep")->click();
            EXPECT_FALSE(Child<QCheckBox>(pModal, "checkBoxMetronome")->isChecked());
        },
        true);
    IPropertiesOwner* pSettings = GetSettingsApp();
    EXPECT_FALSE(pSettings->GetHiddenBool(CMidiMetronomeDialog::kMetronomeOn));
    EXPECT_FALSE(pSettings->GetHiddenBool(CMidiMetronomeDialog::kSynchroOn));
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiMetronomeDialog::kLeadIn), 3);
}

// With synchro start saved the dialog opens with no lead-in; switching the metronome on clears
// Step On; Cancel stores nothing of what was changed.
TEST_F(MidiMetronomeTest, SynchroOpensWithoutLeadInAndCancelStoresNothing)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    pSettings->SetHiddenBool(CMidiMetronomeDialog::kSynchroOn, true);
    // A pair the dialog itself would not leave on screen. It shows 0 for the lead-in, yet Cancel
    // must leave the stored 2 alone.
    pSettings->SetHiddenInt(CMidiMetronomeDialog::kLeadIn, 2);
    Run(
        [](QWidget* pModal) {
            EXPECT_EQ(Child<QSpinBox>(pModal, "spinBoxLeadInMeas")->value(), 0);
            auto* pMetronome = Child<QCheckBox>(pModal, "checkBoxMetronome");
            auto* pStep = Child<QCheckBox>(pModal, "checkBoxStep");
            pStep->click();
            EXPECT_FALSE(pMetronome->isChecked());
            pMetronome->click();
            EXPECT_TRUE(pMetronome->isChecked());
            EXPECT_FALSE(pStep->isChecked());
            Child<QSpinBox>(pModal, "spinBoxPrimaryVolume")->setValue(33);
        },
        false);
    EXPECT_TRUE(pSettings->GetHiddenBool(CMidiMetronomeDialog::kSynchroOn));
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiMetronomeDialog::kLeadIn), 2);
    // The box held 33 when Cancel was pressed; the setting still has its default.
    EXPECT_EQ(pSettings->GetHiddenInt(CMidiMetronomeDialog::kPrimaryVolume), 120);
}

} // namespace
} // namespace qm::test
