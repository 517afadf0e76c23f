/*
 * Checks the stored SoundFont settings from their text form up to a sounding device. The two
 * managers are tried on plain text and on the registered properties, then the lookup of SoundFont
 * files and the conversion of packed MIDI messages into FluidSynth events. The device tests store
 * a settings property and a list property, open a device on those two ids and send it messages;
 * the list loads with the first message, not at open. Sound goes to a file, so its level can be
 * measured without audio hardware.
 */
#include "midi/playback/soundfont/fluidsynthdevice.h"
#include "midi/playback/soundfont/tests/soundfonttestsupport.h"

#include "framework/core/logging.h"
#include "framework/io/paths.h"

#include <QFileInfo>

#include <fluidsynth.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <thread>
#include <vector>

namespace qm {
namespace {

using test::SoundfontSettingsTest;

// The names stand in map order and the fractions have six decimals because the text is compared
// with what Serialize and SetFloat produce. Device tests append further pairs after a ";".
const char* const kDefaultSettingsText
    = "synth.chorus.active:1;synth.chorus.depth:8.000000;synth.chorus.level:2.000000;synth.chorus.nr:3;"
      "synth.chorus.speed:0.300000;synth.gain:1.000000;synth.midi-bank-select:gs";

std::string Serialized(const CPropertyStringManager& manager)
{
    std::string text;
    manager.ToString(text);
    return text;
}

// Needs the fixture's registration: the four devices share one settings text but each has its own
// SoundFont list, while the library holds bare names.
TEST_F(SoundfontSettingsTest, RegisteredDefaults)
{
    for (DWORD id : { 8364u, 8380u, 8382u, 8384u })
        EXPECT_EQ(Stored(id), kDefaultSettingsText) << id;
    const struct
    {
        DWORD nId;
        const char* pszName;
    } lists[] = { { 8363, "FluidR3_GM.sf2" }, { 8379, "SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2" },
        { 8381, "GeneralUser_GS_v1.442.sf2" }, { 8383, "FluidR3_GM.sf2" } };
    for (const auto& list : lists) {
        EXPECT_EQ(Stored(list.nId), std::string(GetAppResourcesPath().GetString()) + "/" + list.pszName);
        // The id picks the property that Load reads, so the manager sees the same full path that
        // was just compared as text.
        CFluidSynthSoundfontsManager device(list.nId);
        device.Load();
        EXPECT_FALSE(device.IsDefaultAt(0)) << "a device list holds a full path";
    }
    EXPECT_EQ(Stored(kSoundfontLibraryProperty),
        "FluidR3_GM.sf2;SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2;GeneralUser_GS_v1.442.sf2");
    CFluidSynthSoundfontsManager library(kSoundfontLibraryProperty);
    library.Load();
    ASSERT_EQ(library.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(library.IsDefaultAt(i));
    // Index 3 is one past the three entries; a position beyond the list must answer false rather
    // than read outside it.
    EXPECT_FALSE(library.IsDefaultAt(3));

    // A saved value replaces the default when the program registers its properties again.
    CFluidSynthSettingsManager settings(8380);
    settings.Load();
    settings.SetFloat("synth.gain", 0.25);
    ASSERT_TRUE(settings.Save());
    // A second owner stands for the next program start. It goes through the same two steps as the
    // fixture, hidden map first and properties second, and must pick up the gain saved above
    // instead of the registered default.
    IPropertiesOwner next;
    next.CreateHiddenProperties(true);
    RegisterFluidSynthProperties(next);
    EXPECT_NE(
        std::string(next.GetHiddenString(8380).GetString()).find("synth.gain:0.250000"), std::string::npos);
}

TEST(FluidSynthSettingsManager, ParsesAndSerializes)
{
    // The empty piece and "bad" have one part each and are dropped; "a:1:2" keeps its first two
    // parts. For "z:1;a:2;z:3" the later z replaces the earlier one and the map puts a in front,
    // giving "a:2;z:3".
    const struct
    {
        const char* pszText;
        const char* pszSerialized;
    } cases[] = {
        { "synth.gain:0.5;;bad;synth.reverb.active:0", "synth.gain:0.5;synth.reverb.active:0" },
        { "a:1:2", "a:1" },
        { "", "" },
        { "z:1;a:2;z:3", "a:2;z:3" },
    };
    for (const auto& c : cases) {
        CFluidSynthSettingsManager settings(1);
        settings.Parse(c.pszText);
        EXPECT_EQ(Serialized(settings), c.pszSerialized) << c.pszText;
    }
    CFluidSynthSettingsManager settings(1);
    settings.SetInt("n", -12);
    settings.SetFloat("f", 0.3);
    settings.SetValue("s", "gs");
    EXPECT_EQ(Serialized(settings), "f:0.300000;n:-12;s:gs");
    EXPECT_TRUE(settings.Contains("n"));
    EXPECT_EQ(settings.GetValue("absent"), "");
}

// Switches the C library's numbers to a decimal comma for a scope, when such a locale exists.
class CCommaDecimalLocale
{
public:
    // The locale belongs to the whole process, so an object of this class must not live while
    // other threads format or parse numbers.
    CCommaDecimalLocale()
    {
        // A null name only queries. The returned text may be overwritten by the next setlocale
        // call, so it is copied into a string before the loop changes anything.
        m_former = std::setlocale(LC_NUMERIC, nullptr);
        // Systems spell the same locale differently, hence both forms of each name; the first one
        // that is installed wins and the rest are not tried.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" }) {
            if (std::setlocale(LC_NUMERIC, name)) {
                m_bActive = true;
                return;
            }
        }
    }
    // Runs on a skipped or failed test too, and simply sets the unchanged locale again when none
    // of the names was found.
    ~CCommaDecimalLocale() { std::setlocale(LC_NUMERIC, m_former.c_str()); }
    bool IsActive() const { return m_bActive; }

private:
    std::string m_former;
    bool m_bActive = false;
};

TEST(FluidSynthSettingsManager, NumbersKeepTheirDecimalPointUnderAnyLocale)
{
    // Must be constructed before any number is formatted, and stays in force to the end of the
    // test, so both writing and reading back happen under the comma.
    const CCommaDecimalLocale comma;
    if (!comma.IsActive())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    CFluidSynthSettingsManager settings(1);
    settings.SetFloat("synth.chorus.speed", 0.3);
    settings.SetFloat("synth.gain", 0.25);
    EXPECT_EQ(Serialized(settings), "synth.chorus.speed:0.300000;synth.gain:0.250000");
    fluid_settings_t* pSettings = new_fluid_settings();
    ASSERT_NE(pSettings, nullptr);
    // The text "0.250000" has to be read with a decimal point here; a conversion that followed the
    // locale would stop at the point and yield 0.
    ApplyFluidSynthSettings(pSettings, settings);
    double gain = 0;
    EXPECT_EQ(fluid_settings_getnum(pSettings, "synth.gain", &gain), FLUID_OK);
    // 0.25 has an exact binary form, so the trip through six decimals loses nothing.
    EXPECT_DOUBLE_EQ(gain, 0.25);
    delete_fluid_settings(pSettings);
}

TEST(FluidSynthSoundfontsManager, PathsAndDefaultNames)
{
    CFluidSynthSoundfontsManager list(1);
    // Parse stores entries as they come: the third keeps its folder although its file name is a
    // default one. Only Add shortens such a path, as the second half of the test shows.
    list.Parse("FluidR3_GM.sf2;C:/sf/Piano.sf2;C:/sf/FluidR3_GM.sf2;fluidr3_gm.sf2");
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_STREQ(list.GetPath(0), GetAppResourcesPath() + "/FluidR3_GM.sf2");
    EXPECT_STREQ(list.GetPath(1), "C:/sf/Piano.sf2");
    EXPECT_STREQ(list.GetPath(2), "C:/sf/FluidR3_GM.sf2");
    EXPECT_FALSE(list.IsDefaultAt(3)) << "the names compare case-sensitively";
    EXPECT_STREQ(list.GetPath(4), "");

    list.Clear();
    list.Add("D:/x/GeneralUser_GS_v1.442.sf2");
    list.Add("/home/u/Piano.sf2");
    EXPECT_EQ(Serialized(list), "GeneralUser_GS_v1.442.sf2;/home/u/Piano.sf2");
    list.Parse("");
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(SoundfontSettingsTest, DefaultSoundfontsResolveToTheSystemFolder)
{
    const CString present = PathIn("Own.sf2");
    // The temporary QFile closes at the end of the statement and leaves an empty file; for the
    // lookup it is enough that the file exists.
    QFile(QString::fromUtf8(present.GetString())).open(QIODevice::WriteOnly);
    EXPECT_STREQ(ResolveSoundfontFile(present), present);
    // A missing file whose name is not a default one gets no substitute and comes back unchanged.
    EXPECT_STREQ(ResolveSoundfontFile("/nowhere/Piano.sf2"), "/nowhere/Piano.sf2");
    // Not in the resources folder here: Debian's file of that name, else its small GM SoundFont.
    const CString resolved = ResolveSoundfontFile(GetResourceFilePath("FluidR3_GM.sf2"));
    const bool bFluidInstalled = QFileInfo::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    EXPECT_STREQ(resolved,
        bFluidInstalled ? "/usr/share/sounds/sf2/FluidR3_GM.sf2" : "/usr/share/sounds/sf2/TimGM6mb.sf2");
    // A bare default name works like a full path. The expected result relies on this SoundFont
    // being absent from the system folder, which leaves the small one as the last resort.
    EXPECT_STREQ(ResolveSoundfontFile("GeneralUser_GS_v1.442.sf2"), test::SmallSoundfontPath());
}

// What the conversion gave: whether it succeeded and the event's fields.
struct TConvertedEvent
{
    bool bOk;
    int nType;
    int nChannel;
    int nKey;
    int nValue; // velocity, value or program
    int nControl;
    int nPitch;
};

// The getters are read even when the conversion fails, so callers that expect a failure look at
// bOk alone. FluidSynth keeps an event's data in shared parameters: key, control and pitch read
// the first one and velocity the second, which is why the expected rows repeat numbers. A program
// number therefore shows up in nKey, 40 for 0x0028C9.
TConvertedEvent ConvertedMessage(DWORD dwMessage)
{
    fluid_midi_event_t* pEvent = new_fluid_midi_event();
    TConvertedEvent result {};
    result.bOk = FluidMidiEventFromMessage(pEvent, dwMessage);
    result.nType = fluid_midi_event_get_type(pEvent);
    result.nChannel = fluid_midi_event_get_channel(pEvent);
    result.nKey = fluid_midi_event_get_key(pEvent);
    result.nValue = fluid_midi_event_get_velocity(pEvent);
    result.nControl = fluid_midi_event_get_control(pEvent);
    result.nPitch = fluid_midi_event_get_pitch(pEvent);
    delete_fluid_midi_event(pEvent);
    return result;
}

TEST(FluidMidiEventConversion, MessagesBecomeEvents)
{
    const struct
    {
        // The status is the lowest byte and the data bytes follow upwards: 0x7F3C93 is status 0x93
        // (note-on, channel 3), key 0x3C = 60 and velocity 0x7F = 127.
        DWORD dwMessage;
        TConvertedEvent expected;
    } cases[] = {
        { 0x7F3C93, { true, 0x90, 3, 60, 127, 60, 60 } },
        // Velocity 0 stays a note-on; the synthesiser takes it as a note-off.
        { 0x003C90, { true, 0x90, 0, 60, 0, 60, 60 } },
        { 0x40458A, { true, 0x80, 10, 69, 64, 69, 69 } },
        { 0x7F07B1, { true, 0xB0, 1, 7, 127, 7, 7 } },
        { 0x0028C9, { true, 0xC0, 9, 40, 0, 40, 40 } },
        { 0x4000E0, { true, 0xE0, 0, 0, 64, 8192, 8192 } },
        { 0x7F7FE0, { true, 0xE0, 0, 127, 127, 16383, 16383 } },
        { 0x0000F8, { true, 0xF8, 8, 0, 0, 0, 0 } },
        { 0x0000FF, { true, 0xFF, 15, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        const TConvertedEvent got = ConvertedMessage(c.dwMessage);
        EXPECT_TRUE(got.bOk) << std::hex << c.dwMessage;
        EXPECT_EQ(got.nType, c.expected.nType) << std::hex << c.dwMessage;
        EXPECT_EQ(got.nChannel, c.expected.nChannel) << std::hex << c.dwMessage;
        // A pitch bend joins its two data bytes into one 14-bit number, the second being the high
        // part: 0x4000E0 gives 64 * 128 + 0 = 8192. Its key and value columns list the raw bytes
        // and are not compared. Real-time messages are compared by type and channel only.
        if ((c.dwMessage & 0xF0) == 0xE0) {
            EXPECT_EQ(got.nPitch, c.expected.nPitch) << std::hex << c.dwMessage;
        } else if ((c.dwMessage & 0xF0) < 0xF0) {
            EXPECT_EQ(got.nKey, c.expected.nKey) << std::hex << c.dwMessage;
            EXPECT_EQ(got.nValue, c.expected.nValue) << std::hex << c.dwMessage;
        }
    }
    // System exclusive and common messages, the undefined 0xF4, 0xF5 and 0xFD, and data bytes make
    // no event.
    for (DWORD dwMessage : { 0xF0u, 0x0102F2u, 0x01F1u, 0xF4u, 0xF5u, 0xFDu, 0x3C3Cu, 0xF7u })
        EXPECT_FALSE(ConvertedMessage(dwMessage).bOk) << std::hex << dwMessage;

    fluid_midi_event_t* pEvent = new_fluid_midi_event();
    // The byte count must fit the status exactly: three for a note-on, two for a program change.
    // One too few or one too many is refused.
    const BYTE noteOn[] = { 0x90, 60, 100 };
    EXPECT_TRUE(FluidMidiEventFromBytes(pEvent, noteOn, 3));
    EXPECT_FALSE(FluidMidiEventFromBytes(pEvent, noteOn, 2));
    const BYTE program[] = { 0xC0, 5 };
    EXPECT_TRUE(FluidMidiEventFromBytes(pEvent, program, 2));
    EXPECT_FALSE(FluidMidiEventFromBytes(pEvent, program, 3));
    delete_fluid_midi_event(pEvent);
}

// The device sounds through FluidSynth's file audio driver into a raw file of the test's folder.
class FluidSynthDeviceTest : public SoundfontSettingsTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since PathIn and Store below need its folder and its registered
        // properties.
        SoundfontSettingsTest::SetUp();
        audioPath = PathIn("live.raw");
        // Raw output has no header, so byte offsets in the file are sample offsets. The unknown
        // last name checks that a setting FluidSynth does not have doesn't keep the device from
        // opening.
        Store(8364,
            std::string(kDefaultSettingsText) + ";audio.driver:file;audio.file.name:" + audioPath.GetString()
                + ";audio.file.type:raw;no.such.setting:5");
        Store(8363, test::SmallSoundfontPath().GetString());
        SetNativeSoundFontDeviceMaker(nullptr); // the program's own SoundFont devices
    }
    void TearDown() override
    {
        // Devices close while their settings and the folder they write to still exist; the base
        // then takes the settings away.
        CloseNativeSoundsDevices();
        SetNativeSoundFontDeviceMaker(nullptr);
        ShutdownLogging();
        SoundfontSettingsTest::TearDown();
    }
    CString audioPath;
};

TEST_F(FluidSynthDeviceTest, OpensThroughTheNativeProceduresAndSounds)
{
    LoggingSettings logging;
    logging.bDebugOutput = false;
    logging.logFilePath = QString::fromUtf8(PathIn("device.log").GetString());
    logging.bReplaceExistingFile = true;
    ASSERT_TRUE(InitLogging(logging));

    void* pHandle = nullptr;
    ASSERT_EQ(NativeMidiOutOpen(&pHandle, 0, 0, 0, 0), MMSYSERR_NOERROR);
    // The native handle is the device object itself, which lets the test look at its loading state
    // directly.
    auto* pDevice = static_cast<CFluidSynthDevice*>(pHandle);
    // Opening loads no SoundFont: the list loads with the first message.
    EXPECT_FALSE(pDevice->AreSoundfontsLoaded());
    EXPECT_EQ(pDevice->GetLoadedSoundfontCount(), 0);
    EXPECT_EQ(NativeMidiOutShortMsg(pHandle, 0x7F07B0), MMSYSERR_NOERROR);
    EXPECT_TRUE(pDevice->AreSoundfontsLoaded());
    EXPECT_EQ(pDevice->GetLoadedSoundfontCount(), 1);
    DWORD dwVolume = 0;
    EXPECT_EQ(NativeMidiOutGetVolume(pHandle, &dwVolume), 8u);
    EXPECT_EQ(NativeMidiOutSetVolume(pHandle, 0xFFFF), 8u);

    // Let the driver write some silence first, then sound a note.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The file size just before the note marks where the measured stretch begins.
    const qint64 nSilentBytes = QFileInfo(QString::fromUtf8(audioPath.GetString())).size();
    EXPECT_EQ(NativeMidiOutShortMsg(pHandle, 0x7F3C90), MMSYSERR_NOERROR);
    // A system-exclusive status makes no event and is kept from the synthesiser.
    EXPECT_FALSE(pDevice->SendMidiMessage(0xF0));
    EXPECT_EQ(NativeMidiOutShortMsg(pHandle, 0xF0), 67u);
    // 0.4 s of audio after the note, however long a busy machine takes to write it (a minute at
    // most: a hang guard).
    const qint64 nNoteBytes = 4 * 17640;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (QFileInfo(QString::fromUtf8(audioPath.GetString())).size() < nSilentBytes + nNoteBytes
        && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The device closes before the file is read, so the driver has finished writing.
    EXPECT_EQ(NativeMidiOutClose(pHandle), MMSYSERR_NOERROR);

    const QByteArray audio = test::ReadWholeFile(audioPath);
    // Stops the test when the guard ran out, because the level below is taken over exactly this
    // range of bytes.
    ASSERT_GE(audio.size(), nSilentBytes + nNoteBytes);
    EXPECT_GT(test::SampleRms(audio, int(nSilentBytes), int(nSilentBytes + nNoteBytes)), 300.0)
        << "the note sounds";
    // Logging ends before its file is read. TearDown calls ShutdownLogging once more, so a
    // repeated call has to be accepted.
    ShutdownLogging();
    EXPECT_TRUE(
        test::ReadWholeFile(PathIn("device.log")).contains("FluidSynth Device was successfully initialized"));
}

TEST_F(FluidSynthDeviceTest, ResetLoadsTheChangedSoundfontList)
{
    // Replaces the list stored by SetUp with one whose only file does not exist.
    Store(8363, "/nowhere/Missing.sf2");
    CFluidSynthDevice device(0, 8364, 8363);
    // A device without a loadable SoundFont opens and stays silent.
    ASSERT_TRUE(device.Open());
    EXPECT_EQ(device.GetLoadedSoundfontCount(), 0);
    EXPECT_TRUE(device.SendMidiMessage(0x7F07B0));

    // The missing entry stays in front on purpose: it must be skipped without keeping the entry
    // behind it from loading, hence a count of 1 for two entries.
    Store(8363, std::string("/nowhere/Missing.sf2;") + test::SmallSoundfontPath().GetString());
    ASSERT_TRUE(device.Reset());
    EXPECT_FALSE(device.AreSoundfontsLoaded()) << "the changed list loads at the next message";
    EXPECT_TRUE(device.SendMidiMessage(0x7F07B0));
    EXPECT_EQ(device.GetLoadedSoundfontCount(), 1);
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.SendMidiMessage(0x7F07B0)) << "closed: no synthesiser";
    DWORD dwVolume = 0;
    EXPECT_FALSE(device.GetVolume(dwVolume));
    // A failed query still writes its result, with all bits set, instead of leaving the 0 from
    // above.
    EXPECT_EQ(dwVolume, 0xFFFFFFFFu);
}

TEST_F(FluidSynthDeviceTest, ABrokenSoundOutputFailsAtOpen)
{
    // The file driver cannot create its output in a folder that does not exist; the failure must
    // show at Open, where playback decides whether any device sounds.
    Store(8364, std::string(kDefaultSettingsText) + ";audio.driver:file;audio.file.name:/nowhere/out.raw");
    CFluidSynthDevice device(0, 8364, 8363);
    EXPECT_FALSE(device.Open());
    EXPECT_FALSE(device.SendMidiMessage(0x7F07B0)) << "a device that failed to open takes no message";
    EXPECT_FALSE(device.AreSoundfontsLoaded());
    void* pHandle = nullptr;
    EXPECT_NE(NativeMidiOutOpen(&pHandle, 0, 0, 0, 0), MMSYSERR_NOERROR);

    // The same device object opens after the earlier failure, so a failed Open must leave it
    // reusable and the settings must be read at each Open, not in the constructor.
    Store(8364,
        std::string(kDefaultSettingsText) + ";audio.driver:file;audio.file.name:" + audioPath.GetString());
    ASSERT_TRUE(device.Open());
    EXPECT_TRUE(device.SendMidiMessage(0x7F07B0));
    EXPECT_EQ(device.GetLoadedSoundfontCount(), 1);
}

TEST_F(FluidSynthDeviceTest, FirstMessagesFromSeveralThreadsLoadTheSoundfontsOnce)
{
    CFluidSynthDevice device(0, 8364, 8363);
    ASSERT_TRUE(device.Open());
    std::vector<std::thread> senders;
    // Atomic because the four threads add to it concurrently; the threads hold references to it
    // and to the device, so they are joined before either is read or destroyed.
    std::atomic<int> nSent { 0 };
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&device, &nSent] { nSent += device.SendMidiMessage(0x7F07B0) ? 1 : 0; });
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(nSent.load(), 4);
    // A count above 1 would mean that two threads had each found the list unloaded and loaded it.
    EXPECT_EQ(device.GetLoadedSoundfontCount(), 1);
}

} // namespace
} // namespace qm
