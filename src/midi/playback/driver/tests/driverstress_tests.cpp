#include "drivertestsupport.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace qm {
namespace {

using test::DriverFixture;

// The real 10 ms timer plays while this (the GUI) thread puts events, changes the tempo and
// enables and disables a port: the driver state is shared only under its lock.
class MidiDriverStressTest : public DriverFixture
{
protected:
    void SetUp() override { StartDriver(false); }
};

TEST_F(MidiDriverStressTest, RealTimerPlaysWhileTheGuiThreadWorks)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kEvents = 10000;
    MillisecondTicks();
    MidiMessage16(MakeValueCommand16(CMD16_TICKS_PER_WHOLE, 1000u << 8), 0);
    MidiMessage16(MakeValueCommand16(CMD16_TEMPO, 250000), MIDI16_NOW); // consistent with the rate
    const HCIRCBUF16 buffer = AllocCircularBuffer16(4096);
    int put = 0;
    auto refill = [&] {
        while (put < kEvents && !IsBufFull16(buffer)) {
            // Five events a millisecond, alternating between the two ports.
            const int slot = put % 2 ? kSecondPortSlot : kFirstPortSlot;
            TMidiEvent16 event;
            event.time = put / 5;
            event.dwForward = Word(slot, put % 4 < 2 ? 0x90 : 0x80, DWORD(put % 128), 64);
            PutEvent16(buffer, &event);
            ++put;
        }
    };
    refill();
    const DWORD mask = (1u << kFirstPortSlot) | (1u << kSecondPortSlot);
    ASSERT_EQ(StartTimer16(10, 0, 0, 0, 0, nullptr, buffer, 0, mask), 1);

    Clock::duration longestWait {};
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    for (int round = 0; (put < kEvents || !IsBufEmpty16(buffer)) && Clock::now() < deadline; ++round) {
        const Clock::time_point before = Clock::now();
        MidiDriverLock();
        longestWait = std::max(longestWait, Clock::now() - before);
        refill();
        MidiDriverUnlock();
        if (round % 20 == 0)
            MidiMessage16(MakeKeyCommand16(CMD16_TEMPO_RATIO, 100, round % 40 ? 100 : 90), MIDI16_NOW);
        if (round % 50 == 0)
            EnableSound16(round % 100 ? mask : (1u << kFirstPortSlot));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    StopTimer16();
    test::DeliverNotifications();
    EXPECT_EQ(put, kEvents);
    EXPECT_EQ(test::CountNotifications(WM_TAKENEVENT16), kEvents);
    EXPECT_FALSE(m_midi.System().Sent().empty());
    std::printf("longest wait for the driver lock: %.3f ms\n",
        std::chrono::duration<double, std::milli>(longestWait).count());
    FreeCircularBuffer16(buffer);
}

} // namespace
} // namespace qm
