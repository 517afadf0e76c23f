// Shared by the driver's tests: a fresh driver over the fake MIDI back end with a stepped clock,
// capturing native devices and the posted notifications.
#pragma once

#include "midi/playback/driver/driverstate16.h"
#include "midi/playback/driver/mididriversetup.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"

#include "framework/windows/globaleventfilter.h"
#include "framework/windows/taskevent.h"

#include "fakemidiclient.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <tuple>
#include <vector>

namespace qm::test {

// A native device that records what reaches it.
struct CapturedNative
{
    int index;
    DWORD message;
    bool operator==(const CapturedNative& other) const
    {
        return index == other.index && message == other.message;
    }
};

struct NativeCapture
{
    std::mutex mutex;
    std::vector<CapturedNative> messages;
    bool failOpen = false, failClose = false, failReset = false, failSend = false;
    int resets = 0;

    static NativeCapture& Get()
    {
        static NativeCapture capture;
        return capture;
    }
    std::vector<CapturedNative> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.clear();
    }
};

class CCapturingNativeDevice : public CNativeSoundsDevice
{
public:
    explicit CCapturingNativeDevice(int nIndex)
        : CNativeSoundsDevice(nIndex)
    {
    }
    bool Open() override { return !NativeCapture::Get().failOpen; }
    bool Close() override { return !NativeCapture::Get().failClose; }
    bool Reset() override
    {
        ++NativeCapture::Get().resets;
        return !NativeCapture::Get().failReset;
    }
    // The VST device accepts a volume and ignores it; the SoundFont devices refuse it.
    bool SetVolume(DWORD) override { return GetIndex() == kNativeVstDevice; }
    // The SoundFont devices send every message unchanged.
    bool ShortMessage(DWORD dwMessage) override
    {
        return GetIndex() == kNativeVstDevice ? CNativeSoundsDevice::ShortMessage(dwMessage)
                                              : SendMidiMessage(dwMessage);
    }
    bool SendMidiMessage(DWORD dwMessage) override
    {
        NativeCapture& capture = NativeCapture::Get();
        if (capture.failSend)
            return false;
        std::lock_guard<std::mutex> lock(capture.mutex);
        capture.messages.push_back({ GetIndex(), dwMessage });
        return true;
    }
};

inline std::unique_ptr<CNativeSoundsDevice> MakeCapturingSoundFont(int nIndex, UINT, UINT)
{
    return std::make_unique<CCapturingNativeDevice>(nIndex);
}

inline std::unique_ptr<CNativeSoundsDevice> MakeCapturingVst(int nIndex)
{
    return std::make_unique<CCapturingNativeDevice>(nIndex);
}

// The stepped clock.
inline std::atomic<DWORD>& SteppedClock()
{
    static std::atomic<DWORD> clock { 0 };
    return clock;
}

inline DWORD SteppedClockNow()
{
    return SteppedClock().load();
}

struct Notification
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Notification>& Notifications()
{
    static std::vector<Notification> notifications;
    return notifications;
}

inline void RecordNotification(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    Notifications().push_back({ nMessage, wParam, lParam });
}

// Runs the posted notifications.
inline void DeliverNotifications()
{
    QCoreApplication::sendPostedEvents(nullptr, kQMQtTaskEvent);
}

inline int CountNotifications(UINT nMessage)
{
    int count = 0;
    for (const Notification& n : Notifications())
        count += n.message == nMessage ? 1 : 0;
    return count;
}

// The driver from scratch over the fake back end: slots 1-5 are the native devices, the fake's two
// output ports are slots 6 and 7.
class DriverFixture : public ::testing::Test
{
protected:
    enum : int { kFirstPortSlot = 6, kSecondPortSlot = 7 };

    void SetUp() override { StartDriver(true); }
    void TearDown() override
    {
        StopDriver();
        SetMidiDriverClock16(nullptr, false);
        SetMidiDriverNotifyProc16(nullptr);
        SetNativeSoundFontDeviceMaker(nullptr);
        SetNativeVstDeviceMaker(nullptr);
    }
    void StartDriver(bool bManualTicks)
    {
        GlobalEventFilter::Install();
        DeliverNotifications();
        Notifications().clear();
        NativeCapture::Get().Clear();
        SteppedClock().store(100000);
        SetMidiDriverClock16(bManualTicks ? SteppedClockNow : nullptr, bManualTicks);
        SetMidiDriverNotifyProc16(RecordNotification);
        SetNativeSoundFontDeviceMaker(MakeCapturingSoundFont);
        SetNativeVstDeviceMaker(MakeCapturingVst);
        ASSERT_TRUE(InitializeMidiDriver(nullptr));
        {
            CMidiDriverLock lock;
            MidiDriver16() = TMidiDriver16();
        }
        ASSERT_EQ(InitializeDll16(nullptr), 1);
    }
    void StopDriver()
    {
        ShutdownMidiDriver();
        CloseNativeSoundsDevices();
        DeliverNotifications();
    }
    static void Advance(DWORD dwMs) { SteppedClock().fetch_add(dwMs); }
    // A short message word for a port.
    static DWORD Word(int nPort, DWORD dwStatus, DWORD dwData1, DWORD dwData2)
    {
        return (DWORD(nPort) << 24) | dwStatus | (dwData1 << 8) | (dwData2 << 16);
    }
    // 1000 ticks per second: a tick is a millisecond.
    static void MillisecondTicks()
    {
        MidiMessage16(MakeValueCommand16(CMD16_TICKS_PER_SECOND, 1000u << 8), 0);
    }

    ScopedFakeMidiFactory m_midi;
};

} // namespace qm::test
