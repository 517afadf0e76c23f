/*
 * Tests the native device procedures against capturing devices, which record the messages sent to
 * them and can be told to fail. The fixture installs their makers before each test and afterwards
 * closes all devices and puts the program's own makers back. The tests share two pieces of global
 * state, the device table and the NativeCapture object, so many steps depend on the flags and
 * handles left by the step before. Log output is checked by running a step with logging directed
 * to a temporary file.
 */
#include "framework/core/logging.h"
#include "midi/playback/driver/tests/drivertestsupport.h"
#include "midi/playback/soundfont/fluidsynthdevice.h"
#include "midi/playback/vst/vstdevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace qm {
namespace {

using test::CapturedNative;
using test::NativeCapture;

// Gives each test clean failure flags and capturing makers.
class NativeSoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NativeCapture& capture = NativeCapture::Get();
        // The capture outlives a single test, so the recorded messages, failure flags and reset
        // count are all cleared before any device is made.
        capture.Clear();
        capture.failOpen = capture.failClose = capture.failReset = capture.failSend = false;
        capture.resets = 0;
        SetNativeSoundFontDeviceMaker(test::MakeCapturingSoundFont);
        SetNativeVstDeviceMaker(test::MakeCapturingVst);
    }
    void TearDown() override
    {
        // Closed first, so that no capturing device is left in the table when the program's own
        // makers come back.
        CloseNativeSoundsDevices();
        SetNativeSoundFontDeviceMaker(nullptr);
        SetNativeVstDeviceMaker(nullptr);
        // The capture is shared by the test executable: failures left set would silence the
        // devices of whatever test runs next.
        NativeCapture& capture = NativeCapture::Get();
        capture.failOpen = capture.failClose = capture.failReset = capture.failSend = false;
    }
    static void* Open(UINT id)
    {
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. After a failed open the caller gets null.
        void* device = nullptr;
        EXPECT_EQ(NativeMidiOutOpen(&device, id, 0, 0, 0), MMSYSERR_NOERROR);
        return device;
    }
};

TEST_F(NativeSoundsTest, CapabilitiesOfTheFiveDevices)
{
    EXPECT_EQ(NativeMidiOutGetNumDevs(), 5u);
    const char* names[] = { "Soundfont A", "Soundfont B", "Soundfont C", "Soundfont D", "VST" };
    for (UINT id = 0; id < 5; ++id) {
        MIDIOUTCAPSA caps;
        // 44 has to equal sizeof(MIDIOUTCAPSA), as the procedure accepts the exact size only; the
        // 52 further down is a wrong size and is refused.
        ASSERT_EQ(NativeMidiOutGetDevCaps(id, &caps, 44), MMSYSERR_NOERROR);
        EXPECT_STREQ(caps.szPname, names[id]);
        EXPECT_EQ(caps.wTechnology, 7);
        EXPECT_EQ(caps.dwSupport, id == 4 ? 0u : 5u);
    }
    MIDIOUTCAPSA caps;
    EXPECT_EQ(NativeMidiOutGetDevCaps(0, &caps, 52), MMSYSERR_INVALPARAM);
    EXPECT_EQ(NativeMidiOutGetDevCaps(5, &caps, 44), 2u);
    EXPECT_EQ(NativeMidiOutGetDevCaps(7, nullptr, 44), MMSYSERR_INVALPARAM); // the record check first
    EXPECT_EQ(NativeMidiOutOpen(nullptr, 7, 0, 0, 0), 2u); // the id check first
    // Comparing with a std::string compares the text; two bare char pointers would compare
    // addresses.
    EXPECT_EQ(GetNativeDeviceLogName(1), std::string("FluidSynth Device 2"));
    EXPECT_EQ(GetNativeDeviceLogName(5), std::string());
    EXPECT_EQ(GetDefaultOutputDeviceNames(), (std::vector<std::string> { "Soundfont A", "Soundfont B" }));
}

TEST_F(NativeSoundsTest, OpenCloseResetAndVolume)
{
    void* soundFont = Open(1);
    // The handle is the device's own address, so it can be compared directly with the table's
    // entry.
    EXPECT_EQ(NativeDeviceAt(1), soundFont);
    void* vst = Open(4);
    DWORD volume = 0;
    EXPECT_EQ(NativeMidiOutGetVolume(soundFont, &volume), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(NativeMidiOutGetVolume(vst, &volume), MMSYSERR_NOTSUPPORTED);
    // The two capturing devices answer SetVolume differently, which covers both results the
    // procedure can give.
    EXPECT_EQ(NativeMidiOutSetVolume(vst, 0x12345678), MMSYSERR_NOERROR);
    EXPECT_EQ(NativeMidiOutSetVolume(soundFont, 0x12345678), MMSYSERR_NOTSUPPORTED);
    NativeCapture::Get().failReset = true;
    EXPECT_EQ(NativeMidiOutReset(soundFont), MMSYSERR_NOERROR); // a failed reset still answers 0
    EXPECT_EQ(NativeMidiOutReset(nullptr), 5u);
    EXPECT_EQ(NativeMidiOutShortMsg(nullptr, 0x90), 5u);
    NativeCapture::Get().failSend = true;
    // A note-on at velocity 64. The expression message is the first to be sent, so the refusal
    // already comes there.
    EXPECT_EQ(NativeMidiOutShortMsg(soundFont, 0x403C90), 67u);

    NativeCapture::Get().failClose = true;
    EXPECT_EQ(NativeMidiOutClose(soundFont), 65u); // stays open in its slot
    EXPECT_EQ(NativeDeviceAt(1), soundFont);
    NativeCapture::Get().failClose = false;
    EXPECT_EQ(NativeMidiOutClose(soundFont), MMSYSERR_NOERROR);
    EXPECT_EQ(NativeDeviceAt(1), nullptr);
    EXPECT_EQ(NativeMidiOutClose(nullptr), 5u);

    // The failure is set only now, since the devices above had to open. Slot 2 has not been used
    // in this test, so finding it empty shows that the failed device was not stored.
    NativeCapture::Get().failOpen = true;
    void* device = nullptr;
    EXPECT_EQ(NativeMidiOutOpen(&device, 2, 0, 0, 0), 68u);
    EXPECT_EQ(NativeDeviceAt(2), nullptr);

    // Leaves a table without slots, so the lookups below get their null from the range check.
    CloseNativeSoundsDevices();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(NativeDeviceAt(i), nullptr) << i;
    // The old pointer is only compared with the table and never followed, so using it here is
    // allowed.
    EXPECT_EQ(NativeMidiOutClose(vst), 5u); // a handle left over from before the shutdown
}

// The log written while the function runs.
std::string NativeSoundsLog(const std::function<void()>& run)
{
    // The folder and the log in it are removed when the function returns, so the text has to be
    // read before that.
    QTemporaryDir folder;
    LoggingSettings logging;
    logging.bDebugOutput = false;
    logging.logFilePath = folder.filePath(QStringLiteral("native.log"));
    logging.bReplaceExistingFile = true;
    EXPECT_TRUE(InitLogging(logging));
    run();
    // Logging is shut down before the file is read, so that the whole output is in it and the file
    // is no longer in use.
    ShutdownLogging();
    QFile file(logging.logFilePath);
    // A log that cannot be read gives an empty string, which makes a search for an expected line
    // fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Without a test's maker the table makes the program's own devices: FluidSynth for the SoundFont
// slots, the VST host for slot 4. Whether they open depends on the machine's audio; either way the
// log names the device.
TEST_F(NativeSoundsTest, WithoutATestMakerTheProgramsOwnDevicesAreMade)
{
    // Undoes what SetUp installed; null makes NativeMidiOutOpen build its own classes.
    SetNativeSoundFontDeviceMaker(nullptr);
    SetNativeVstDeviceMaker(nullptr);
    const struct
    {
        UINT nId;
        const char* pszName;
    } cases[] = { { 0, "FluidSynth Device" }, { 4, "VST Device" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        void* device = nullptr;
        MMRESULT result = 0;
        const std::string log = NativeSoundsLog([&] { result = NativeMidiOutOpen(&device, c.nId, 0, 0, 0); });
        if (result == MMSYSERR_NOERROR) {
            EXPECT_NE(log.find(std::string(c.pszName) + " was successfully initialized"), std::string::npos)
                << log;
            // The cast succeeds only for the program's own class, which proves that no capturing
            // device was made.
            if (c.nId == 4)
                EXPECT_NE(dynamic_cast<CVstDevice*>(NativeDeviceAt(4)), nullptr);
            else
                EXPECT_NE(dynamic_cast<CFluidSynthDevice*>(NativeDeviceAt(0)), nullptr);
        } else {
            EXPECT_EQ(result, 68u);
            EXPECT_NE(log.find(std::string(c.pszName) + " initialization failed"), std::string::npos) << log;
        }
    }
    // A maker that makes nothing is out of memory.
    SetNativeSoundFontDeviceMaker(
        [](int, UINT, UINT) -> std::unique_ptr<CNativeSoundsDevice> { return nullptr; });
    void* device = nullptr;
    // The answer for no memory comes before any attempt to open, and the handle stays null.
    EXPECT_EQ(NativeMidiOutOpen(&device, 1, 0, 0, 0), 7u);
    EXPECT_EQ(device, nullptr);
}

// Every outcome of open, close and reset leaves its line in the log; a failed reset writes none.
TEST_F(NativeSoundsTest, OpenCloseAndResetLogWhatHappened)
{
    NativeCapture& capture = NativeCapture::Get();
    void* device = nullptr;
    // The cases form one sequence and must keep their order: the first opens the device that the
    // following ones reset and close, and each failure flag is taken back by a later step.
    const struct
    {
        std::function<void()> run;
        // An empty text in expected or absent means that this check is left out.
        std::string expected;
        std::string absent;
    } cases[] = {
        { [&] { device = Open(2); }, "FluidSynth Device 3 was successfully initialized", "" },
        { [&] {
             capture.failReset = true;
             NativeMidiOutReset(device);
         },
            "", "FluidSynth Device 3 was successfully reset" },
        { [&] {
             capture.failReset = false;
             NativeMidiOutReset(device);
         },
            "FluidSynth Device 3 was successfully reset", "" },
        { [&] {
             capture.failClose = true;
             // The failed close leaves the device in its slot, so the next case can close the same
             // handle.
             EXPECT_EQ(NativeMidiOutClose(device), 65u);
         },
            "FluidSynth Device 3 cannot be finalized", "" },
        { [&] {
             capture.failClose = false;
             EXPECT_EQ(NativeMidiOutClose(device), MMSYSERR_NOERROR);
         },
            "FluidSynth Device 3 was successfully closed", "" },
        { [&] { EXPECT_EQ(NativeMidiOutClose(nullptr), 5u); },
            "Closing attempt of invalid output device handle", "" },
        { [&] { EXPECT_EQ(NativeMidiOutReset(nullptr), 5u); },
            "Reset attempt of invalid output device handle", "" },
        { [&] {
             capture.failOpen = true;
             void* failed = nullptr;
             // The text that must be absent carries no device name, so a success line for any
             // device would fail this case.
             EXPECT_EQ(NativeMidiOutOpen(&failed, 3, 0, 0, 0), 68u);
             capture.failOpen = false;
         },
            "FluidSynth Device 4 initialization failed", "was successfully initialized" },
    };
    for (const auto& c : cases) {
        // Each case writes to a log of its own, so a line from an earlier case cannot satisfy a
        // later one.
        const std::string log = NativeSoundsLog(c.run);
        if (!c.expected.empty()) {
            EXPECT_NE(log.find(c.expected), std::string::npos) << log;
        }
        if (!c.absent.empty()) {
            EXPECT_EQ(log.find(c.absent), std::string::npos) << log;
        }
    }
}

// A second open of a slot replaces the device held there; a note-on whose controller message
// cannot be sent is not sent either.
TEST_F(NativeSoundsTest, ReopeningASlotReplacesItsDeviceAndAFailedExpressionHoldsTheNote)
{
    void* first = Open(1);
    // The second device is built while the first still sits in the slot, so the two addresses are
    // sure to differ. After this line the first pointer may be compared but not used.
    void* second = Open(1);
    EXPECT_EQ(NativeDeviceAt(1), second);
    EXPECT_NE(NativeDeviceAt(1), first);

    void* vst = Open(4);
    // Drops whatever opening the devices recorded, so the empty list at the end speaks for the
    // note alone.
    NativeCapture::Get().Clear();
    NativeCapture::Get().failSend = true;
    EXPECT_EQ(NativeMidiOutShortMsg(vst, 0x00403C90), 67u);
    NativeCapture::Get().failSend = false;
    EXPECT_TRUE(NativeCapture::Get().Messages().empty());
}

TEST_F(NativeSoundsTest, VstNoteOnsSetExpressionAndScaleQuietVelocities)
{
    void* vst = Open(4);
    // The values stand around the limit of 90. 60 * 70 / 90 is 46 after rounding down, 2 gives 1,
    // and 1 would give 0 but is raised to 1. 91 is above the limit and passes as it is.
    const struct
    {
        DWORD velocity;
        DWORD sent;
    } cases[] = { { 100, 100 }, { 91, 91 }, { 90, 70 }, { 60, 46 }, { 45, 35 }, { 2, 1 },
        { 1, 1 } /* stays a note-on */, { 0, 0 } };
    for (const auto& c : cases) {
        NativeCapture::Get().Clear();
        // A note-on for key 60 on channel 2 with 7 in the top byte, which must survive in both
        // messages. For velocity 60 the pair is 0x073C0BB2 and then 0x072E3C92.
        ASSERT_EQ(NativeMidiOutShortMsg(vst, 0x07003C92 | (c.velocity << 16)), MMSYSERR_NOERROR);
        EXPECT_EQ(NativeCapture::Get().Messages(),
            (std::vector<CapturedNative> {
                { 4, 0x07000BB2 | (c.velocity << 16) }, { 4, 0x07003C92 | (c.sent << 16) } }))
            << c.velocity;
    }
    NativeCapture::Get().Clear();
    // A note-off, so neither an expression message nor scaling applies.
    NativeMidiOutShortMsg(vst, 0x3C82); // other messages pass unchanged
    EXPECT_EQ(NativeCapture::Get().Messages(), (std::vector<CapturedNative> { { 4, 0x3C82 } }));
    CNativeSoundsDevice* device = NativeDeviceAt(4);
    EXPECT_FALSE(device->HideEditorWindow(0)); // never shown: nothing made
    EXPECT_FALSE(device->ShowEditorWindow(0)); // this device makes no editor
    EXPECT_FALSE(device->IsEditorWindowVisible(0));
}

} // namespace
} // namespace qm
