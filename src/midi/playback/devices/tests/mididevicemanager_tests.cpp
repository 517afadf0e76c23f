/*
 * Tests how the device manager spreads a document's instruments over MIDI channels, counts
 * activations, reports channel changes and moves instruments, and how its services read settings.
 * Most tests add instruments to the fixture's document, let the manager choose channels, and
 * compare the resulting pairs of port and channel. The settings owner and the hint callback are
 * shared by the whole program, so the tests that replace them put the former one back.
 */
#include "midi/playback/devices/mididevicemanager.h"

#include "midi/playback/devices/mididevicemanagerservices.h"

#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/playback/driver/tests/drivertestsupport.h"
#include "score/model/tests/measureeditfixtures.h"
#include "settings/propertiesowner.h"

#include <set>

namespace qm {
namespace {

using test::DriverFixture;

// Two enabled SoundFont devices (ports 1 and 2; 16 channels each, channel 9 the drum channel):
// 30 melodic channels and 2 drum channels.
class MidiDeviceManagerTest : public DriverFixture
{
protected:
    void SetUp() override
    {
        DriverFixture::SetUp();
        std::vector<CMidiDeviceInfo> devices;
        for (int id = -1; id < 5; ++id)
            devices.emplace_back(id);
        // Bit n of the mask enables port n, so 0x6 enables ports 1 and 2 out of the six devices
        // listed.
        m_manager = std::make_unique<CMidiDeviceManager>(devices, 0x6);
    }
    // The manager goes first, while the driver state set up by the base fixture still exists.
    void TearDown() override
    {
        m_manager.reset();
        DriverFixture::TearDown();
    }
    // Adds an instrument with one use to m_midi. With bNotes false the use counts as controllers
    // only, which lets the instrument share a channel with others of that kind. The returned
    // pointer is not freed by the tests.
    CMidiInstrument* Add(int nProgram, bool bNotes = true, bool bDrum = false)
    {
        CMidiInstrument* p = m_midi.GetInstrumentList()->NewInstrument();
        p->SetProgram(nProgram);
        p->SetDrum(bDrum);
        p->CountUse(1, bNotes);
        return p;
    }
    // The channel number alone is ambiguous, since both ports have channels 0 to 15, so
    // comparisons use the pair.
    static std::pair<int, int> Where(const CMidiInstrument* p) { return { p->GetPort(), p->GetChannel() }; }

    CMidi m_midi;
    std::unique_ptr<CMidiDeviceManager> m_manager;
};

TEST_F(MidiDeviceManagerTest, EveryMelodicInstrumentGetsItsOwnChannelWhileThereAreEnough)
{
    std::vector<CMidiInstrument*> instruments;
    for (int i = 0; i < 30; ++i)
        instruments.push_back(Add(i));
    EXPECT_TRUE(m_manager->AssignInstruments(m_midi));
    std::set<std::pair<int, int>> used;
    for (const CMidiInstrument* p : instruments) {
        EXPECT_TRUE(p->GetPort() == 1 || p->GetPort() == 2);
        EXPECT_NE(p->GetChannel(), 9);
        used.insert(Where(p));
    }
    // 30 distinct pairs for 30 instruments means that no two share a channel.
    EXPECT_EQ(used.size(), 30u);
}

// 29 instruments with notes leave one of the 30 melodic channels free, and both instruments
// without notes have to fit on it. They have different programs, so it is the lack of notes that
// lets them share.
TEST_F(MidiDeviceManagerTest, InstrumentsWithoutNotesShareTheChannelAfterTheNotes)
{
    std::vector<CMidiInstrument*> notes;
    for (int i = 0; i < 29; ++i)
        notes.push_back(Add(i));
    CMidiInstrument* controllersOnly1 = Add(40, false);
    CMidiInstrument* controllersOnly2 = Add(41, false);
    EXPECT_TRUE(m_manager->AssignInstruments(m_midi));
    std::set<std::pair<int, int>> used;
    for (const CMidiInstrument* p : notes)
        used.insert(Where(p));
    EXPECT_EQ(used.size(), 29u);
    EXPECT_EQ(Where(controllersOnly1), Where(controllersOnly2));
    EXPECT_EQ(used.count(Where(controllersOnly1)), 0u);
    // Port 1 supplies 15 melodic channels, 0 to 8 and 10 to 15, and port 2 another 15 in the same
    // order, so the last one is channel 15 of port 2.
    EXPECT_EQ(Where(controllersOnly1), std::make_pair(2, 15)); // the 30th melodic channel
}

TEST_F(MidiDeviceManagerTest, TooManyInstrumentsShareChannelsByProgram)
{
    std::vector<CMidiInstrument*> instruments;
    for (int i = 0; i < 30; ++i)
        instruments.push_back(Add(i));
    // The 31st instrument repeats program 0, so there are 31 instruments but only 30 different
    // programs, just enough for the channels.
    CMidiInstrument* samePiano = Add(0);
    EXPECT_TRUE(m_manager->AssignInstruments(m_midi));
    EXPECT_EQ(Where(samePiano), Where(instruments[0]));
    std::set<std::pair<int, int>> used;
    for (const CMidiInstrument* p : instruments)
        used.insert(Where(p));
    EXPECT_EQ(used.size(), 30u);

    // 31 programs cannot share: the walk runs out of channels.
    samePiano->SetProgram(31);
    m_midi.GetInstrumentList()->MarkAllChanged();
    EXPECT_FALSE(m_manager->AssignInstruments(m_midi));
}

// A staff-bound instrument is keyed by its staff index, an unbound one by its negated program, so an
// unbound piano and a program-0 instrument on staff 0 share a key; when every program keeps its own
// channel and there are still too many, the instruments of one staff share a channel.
TEST_F(MidiDeviceManagerTest, SharingByProgramKeysStaffBoundInstrumentsByTheirStaff)
{
    test::CMeasureEditFixture score(2, 1);
    {
        std::vector<CMidiInstrument*> programs;
        for (int i = 1; i <= 28; ++i)
            programs.push_back(Add(i));
        // Programs 1 to 28 give the keys -1 to -28, and this instrument repeats -1. The piano and
        // the instrument on staff 0 both have key 0, and the one on staff 1 has key 1, which
        // differs from the -1 of program 1. That makes 28 + 1 + 1 = 30 keys.
        CMidiInstrument* secondProgram1 = Add(1);
        CMidiInstrument* piano = Add(0);
        CMidiInstrument* onStaff0 = Add(0);
        CMidiInstrument* onStaff1 = Add(0);
        onStaff0->SetStaff(score.Staff(0), 0);
        onStaff1->SetStaff(score.Staff(1), 0);
        EXPECT_TRUE(m_manager->AssignInstruments(m_midi)); // 32 instruments, 30 keys
        EXPECT_EQ(Where(secondProgram1), Where(programs[0]));
        EXPECT_EQ(Where(onStaff0), Where(piano));
        EXPECT_NE(Where(onStaff1), Where(piano));
        std::set<std::pair<int, int>> used;
        for (const CMidiInstrument* p : programs)
            used.insert(Where(p));
        used.insert(Where(piano));
        used.insert(Where(onStaff1));
        EXPECT_EQ(used.size(), 30u);
        // m_midi belongs to the fixture and outlives the local score, so its instruments let go of
        // the staves before those are destroyed.
        onStaff0->SetStaff(nullptr, 0);
        onStaff1->SetStaff(nullptr, 0);
    }
    CMidi crowded;
    std::vector<CMidiInstrument*> staffInstruments;
    // 31 different programs are too many for 30 channels, but all of these instruments are on
    // staff 0 and so end up on one channel.
    for (int i = 0; i < 31; ++i) {
        CMidiInstrument* p = crowded.GetInstrumentList()->NewInstrument();
        p->SetProgram(i);
        p->CountUse(1, true);
        p->SetStaff(score.Staff(0), 0);
        staffInstruments.push_back(p);
    }
    EXPECT_TRUE(m_manager->AssignInstruments(crowded));
    for (const CMidiInstrument* p : staffInstruments)
        EXPECT_EQ(Where(p), Where(staffInstruments[0]));
    for (CMidiInstrument* p : staffInstruments)
        p->SetStaff(nullptr, 0);
}

TEST_F(MidiDeviceManagerTest, SurplusDrumsShareOneDrumChannel)
{
    // Ports 1 and 2 each have a drum channel, yet three drum instruments with different programs
    // all go to the first one rather than being spread over both.
    CMidiInstrument* drums[] = { Add(0, true, true), Add(1, true, true), Add(2, true, true) };
    EXPECT_TRUE(m_manager->AssignInstruments(m_midi));
    for (const CMidiInstrument* p : drums)
        EXPECT_EQ(Where(p), std::make_pair(1, 9));

    // A fixed drum instrument keeps its channel, and the others join it.
    drums[2]->SetFixedChannel(true);
    drums[2]->SetPort(2);
    drums[2]->SetChannel(9);
    EXPECT_TRUE(m_manager->AssignInstruments(m_midi));
    for (const CMidiInstrument* p : drums)
        EXPECT_EQ(Where(p), std::make_pair(2, 9));
}

// Each activation needs its own release: after two activations the first release leaves the piano
// active and the second frees the channel. A freed slot shows program 255, which lies outside the
// MIDI programs 0 to 127 and so cannot be mistaken for the piano's program 0.
TEST_F(MidiDeviceManagerTest, ActivationCountsAndReleases)
{
    CMidiInstrument* piano = Add(0);
    EXPECT_TRUE(m_manager->ActivateInstrument(piano));
    EXPECT_TRUE(m_manager->ActivateInstrument(piano));
    EXPECT_EQ(Where(piano), std::make_pair(1, 0)); // the first free melodic channel
    EXPECT_EQ(m_manager->GetChannelSlot(1, 0)->bProgram, 0);
    CMidiInstrument* drums = Add(0, true, true);
    EXPECT_TRUE(m_manager->ActivateInstrument(drums));
    EXPECT_EQ(Where(drums), std::make_pair(1, 9));
    m_manager->ReleaseInstrument(piano);
    EXPECT_TRUE(m_manager->IsInstrumentActive(piano)); // activated twice
    m_manager->ReleaseInstrument(piano);
    EXPECT_FALSE(m_manager->IsInstrumentActive(piano));
    EXPECT_EQ(m_manager->GetChannelSlot(1, 0)->bProgram, 255);
}

// The callback is a lambda without captures, so it records into this static list. The contents
// survive from one use to the next, and the test clears them before each setter call.
std::vector<std::pair<CMidi*, int>>& ReportedHints()
{
    static std::vector<std::pair<CMidi*, int>> hints;
    return hints;
}

TEST_F(MidiDeviceManagerTest, ChannelStateChangesReachTheConsole)
{
    ReportedHints().clear();
    const ChannelStateHintProc former = SetChannelStateHintProc(
        [](CMidi* pMidi, int nHint) { ReportedHints().emplace_back(pMidi, nHint); });
    CMidiInstrument* idle = Add(0);
    CMidiInstrument* active = Add(1);
    m_manager->ActivateInstrument(active);
    // The four setters have the same signature, so one table of member pointers can drive them
    // all. An empty hint list means that the call has to stay silent.
    const struct
    {
        const char* what;
        CMidiInstrument* instrument;
        void (CMidiDeviceManager::*setter)(int, CMidiInstrument*);
        int value;
        std::vector<int> hints;
    } cases[] = {
        { "volume", active, &CMidiDeviceManager::SetChannelVolume, 80, { 15 } },
        { "pan", active, &CMidiDeviceManager::SetChannelPan, 20, { 16 } },
        { "transposition", active, &CMidiDeviceManager::SetChannelTranspose, -3, { 17 } },
        { "program", active, &CMidiDeviceManager::SetChannelProgram, 40, { 18 } },
        // An instrument bound to no channel has no channel state to show.
        { "volume of an idle instrument", idle, &CMidiDeviceManager::SetChannelVolume, 80, {} },
        { "pan of an idle instrument", idle, &CMidiDeviceManager::SetChannelPan, 20, {} },
        { "transposition of an idle instrument", idle, &CMidiDeviceManager::SetChannelTranspose, 2, {} },
        // A program change of an idle instrument reassigns the channels, which the console shows.
        { "program of an idle instrument", idle, &CMidiDeviceManager::SetChannelProgram, 7, { 18 } },
    };
    for (const auto& c : cases) {
        // Drops the hints of the previous case and of the activation above, so that only this
        // setter's hints are compared.
        ReportedHints().clear();
        (m_manager.get()->*c.setter)(c.value, c.instrument);
        std::vector<int> hints;
        for (const auto& [pMidi, nHint] : ReportedHints()) {
            EXPECT_EQ(pMidi, &m_midi) << c.what;
            hints.push_back(nHint);
        }
        EXPECT_EQ(hints, c.hints) << c.what;
    }
    // The checks above are EXPECT and not ASSERT, so this line is reached even when a case fails,
    // and later tests do not inherit the callback.
    SetChannelStateHintProc(former);
}

TEST_F(MidiDeviceManagerTest, MovingAnActiveInstrumentReroutesItsQueuedEvents)
{
    CMidiInstrument* piano = Add(0);
    // Refused targets: channel 16 is past the last channel 15, port 6 is beyond the enabled ports,
    // and a null instrument cannot be moved.
    EXPECT_FALSE(m_manager->MoveInstrument(piano, 1, 16));
    EXPECT_FALSE(m_manager->MoveInstrument(piano, 6, 0));
    EXPECT_FALSE(m_manager->MoveInstrument(nullptr, 1, 0));
    m_manager->ActivateInstrument(piano);
    const HCIRCBUF16 buffer = AllocCircularBuffer16(64);
    TMidiEvent16 event;
    // The top byte holds the port. Below it is a MIDI note-on for channel 0 (status 0x90) with
    // note 0x3C and velocity 0x40.
    event.dwForward = (1u << 24) | 0x403C90;
    PutEvent16(buffer, &event);
    GoToTime16(0, nullptr, buffer, 1); // makes it the play buffer and plays it
    // The first event has already been played, so a second one is queued to be waiting when the
    // instrument moves.
    PutEvent16(buffer, &event);
    EXPECT_TRUE(m_manager->MoveInstrument(piano, 2, 9));
    EXPECT_EQ(Where(piano), std::make_pair(2, 9));
    EXPECT_TRUE(piano->IsDrum()); // the target is a drum channel
    ASSERT_EQ(GetEvent16(buffer, &event), 1);
    // Only the address changes: port 1 becomes 2 and the status 0x90 becomes 0x99 for channel 9,
    // while note and velocity stay.
    EXPECT_EQ(event.dwForward, (2u << 24) | 0x403C99);
    // The buffer is still the driver's play buffer here; freeing it also clears the driver's
    // handle to it.
    FreeCircularBuffer16(buffer);
}

TEST_F(MidiDeviceManagerTest, PortsAndVolumes)
{
    // 0x24 has bits 2 and 5 set, and the lower port wins. An empty mask gives -1.
    EXPECT_EQ(CMidiDeviceManager(m_manager->GetDevices(), 0x24).GetFirstEnabledPort(), 2);
    EXPECT_EQ(CMidiDeviceManager(m_manager->GetDevices(), 0).GetFirstEnabledPort(), -1);
    CMidiDeviceInfo device(1);
    EXPECT_STREQ(device.m_caps.szPname, "Soundfont B");
    EXPECT_EQ(device.GetPort(), 2);
    EXPECT_TRUE(device.IsDrumChannel(9));
    EXPECT_FALSE(device.IsDrumChannel(0));
    device.m_dwRightVolume = 0x8000;
    device.SendVolume();
    // The driver's volumes are indexed by port, so the device with id 1 writes entry 2.
    EXPECT_EQ(MidiDriver16().volumes[2].wRight, 0x8000);
    EXPECT_EQ(MidiDriver16().volumes[2].lScale, 100);
    EXPECT_STREQ(CMidiDeviceInfo(-1).m_caps.szPname, "MIDI Mapper");
    EXPECT_STREQ(CMidiDeviceInfo(40).m_caps.szPname, ""); // no such device: an empty record
}

TEST_F(MidiDeviceManagerTest, TheSavedSelectionFallsBackToTheDefaultDevices)
{
    // No saved names: the two default SoundFont devices.
    EXPECT_EQ(ReadSavedOutputDeviceMask(m_manager->GetDevices()), 0x6u);
}

// Channel colours are unsigned settings, as the settings dialog registers them.
class ChannelColourSettings : public IPropertiesOwner
{
public:
    // The former owner is read in the initializer list, before the body installs this object; the
    // destructor needs it to restore the previous state.
    ChannelColourSettings()
        : m_pPrevious(GetSettingsApp())
    {
        CreateDialogProperties(false);
        AddDword(1284, false, 0x0000FF);
        AddDword(1299, false, 0xC0C0C0);
        SetSettingsApp(this);
    }
    ~ChannelColourSettings() override { SetSettingsApp(m_pPrevious); }

private:
    IPropertiesOwner* m_pPrevious;
};

TEST_F(MidiDeviceManagerTest, ChannelColoursComeFromTheirSettingsAndWrapAtSixteen)
{
    CMidiDeviceManagerServices services(*m_manager);
    {
        ChannelColourSettings settings;
        const struct
        {
            // Channel 16 wraps to 0 and reads setting 1284, and -1 wraps to 15 and reads 1299.
            // Channel 3 asks for 1287, which is not registered, and gets black.
            int nChannel;
            COLORREF colour;
        } cases[] = { { 0, 0x0000FF }, { 16, 0x0000FF }, { 15, 0xC0C0C0 }, { -1, 0xC0C0C0 }, { 3, 0 } };
        for (const auto& c : cases)
            EXPECT_EQ(services.GetChannelColor(c.nChannel), c.colour) << c.nChannel;
    }
    // The inner scope has ended, so the test's settings are uninstalled by now.
    EXPECT_EQ(services.GetChannelColor(0), COLORREF(0)) << "no settings: black";
}

// The MIDI views read the colour mode and the voice colours, stored unsigned, through the same call
// as the whole-number settings.
TEST_F(MidiDeviceManagerTest, SettingsReadAsWholeNumbersWhetherSignedOrNot)
{
    CMidiDeviceManagerServices services(*m_manager);
    struct CSettings : IPropertiesOwner
    {
        // This initializer runs before the constructor body and so still sees the former owner.
        IPropertiesOwner* pPrevious = GetSettingsApp();
        CSettings()
        {
            CreateHiddenProperties(false);
            AddDword(160, false, 2);
            AddInt(1282, false, 1);
            CreateDialogProperties(false);
            AddDword(1555, false, 0x0000CC);
            AddInt(1283, false, -3);
            AddBool(1448, false, true);
            SetSettingsApp(this);
        }
        ~CSettings() override { SetSettingsApp(pPrevious); }
    } settings;
    const struct
    {
        UINT nId;
        int nExpected;
    } cases[] = { { 160, 2 }, { 1282, 1 }, { 1555, 0xCC }, { 1283, -3 }, { 1448, 77 }, { 9999, 77 } };
    for (const auto& c : cases)
        EXPECT_EQ(services.GetSettingInt(c.nId, 77), c.nExpected) << c.nId;
}

} // namespace
} // namespace qm
