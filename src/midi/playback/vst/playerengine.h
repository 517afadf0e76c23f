// CPlayerEngine: renders the VST host's effect chain in real time. A multimedia timer decides when a
// block of audio is due; a worker thread renders it through the effects with the MIDI events queued
// since the last block and hands it to the wave output device, which can also record it.
#pragma once

#include "framework/core/wintypes.h"
#include "midi/playback/vst/binarysemaphore.h"
#include "midi/playback/vst/vstabi.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class CMultimediaTimer;
class CPlayerEngine;
class CVstHost;
class CVstOutWaveDevice;
struct CVstEffect;

// The engine's clock in milliseconds (event stamps, block times, ticks): timeGetTime unless a test
// steps its own. Null restores timeGetTime; returns the previous clock.
using PlayerEngineClock = DWORD (*)();
PlayerEngineClock SetPlayerEngineClock(PlayerEngineClock pClock);
DWORD PlayerEngineNow();

// For tests of the engine's failure path: while set, the worker's thread cannot be created and the
// worker's Start throws std::system_error, as it does when the system has no thread left to give.
void SetPlayerEngineWorkerRefused(bool bRefused);

class CPlayerEngineTimer
{
public:
    virtual ~CPlayerEngineTimer();
    // Reads the timer capabilities; false when they cannot be read.
    bool Init(CPlayerEngine* pEngine);
    // Ticks every max(period / 10, minimum period) ms; a block is due each full period.
    bool Start(UINT nPeriod);
    bool Stop();
    // Submits one block when a period (with the carry of late ticks) has passed.
    virtual void OnTick();
    DWORD Elapsed() const;
    UINT GetEventDelay() const { return m_nEventDelay; }

private:
    static void TimerProc(CMultimediaTimer* pTimer, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR);

    CPlayerEngine* m_pEngine = nullptr;
    CMultimediaTimer* m_pTimer = nullptr;
    UINT m_nMinPeriod = 0;
    UINT m_nMaxPeriod = 0;
    UINT m_nPeriod = 0;
    DWORD m_dwCarry = 0;
    DWORD m_dwStartTime = 0;
    DWORD m_dwLastTick = 0;
    UINT m_nEventDelay = 0;
};

class CPlayerEngineWorker
{
public:
    ~CPlayerEngineWorker();
    // Starts the thread; throws std::system_error when it cannot be created.
    bool Start(CPlayerEngine* pEngine);
    // Ends the thread; true.
    bool Stop();
    // Hands a block to the worker; false, the block dropped, while the previous one still renders.
    bool Submit(UINT nFrames, DWORD dwBlockTime, UINT nChannels);
    bool IsRunning() const { return m_bRunning.load(); }

private:
    void Run();

    CPlayerEngine* m_pEngine = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_bRunning { false };
    CBinarySemaphore m_semaphore; // guards the busy flag and the job
    bool m_bBusy = false;
    UINT m_nFrames = 0;
    DWORD m_dwBlockTime = 0;
    UINT m_nChannels = 0;
    std::mutex m_jobMutex;
    std::condition_variable m_jobReady;
    bool m_bJobPending = false;
    bool m_bStop = false;
};

class CPlayerEngine
{
public:
    enum : UINT {
        kQueueWords = 2000,
        kInputFrames = 44100,
        kOutputFrames = 32000,
        kMaxBlockFrames = 4410,
        kEffectScratchFrames = 24000,
    };

    CPlayerEngine();
    ~CPlayerEngine();

    // Allocates the buffers, opens the wave device and starts the worker; when any of them fails,
    // Stop returns the engine to its constructed state and the answer is false.
    bool Start(CVstHost* pHost);
    bool Stop();
    bool StartTimer();
    bool StopTimer();
    // Queues a MIDI message stamped with the engine clock; false when 1000 events wait already.
    bool AddEvent(DWORD dwMessage);
    // Renders one block (worker thread): frames limited to 4410.
    void RenderBlock(UINT nFrames, UINT nChannels, DWORD dwBlockTime);
    // Hands a due block to the worker (timer thread); false when it was dropped.
    bool SubmitBlock(UINT nFrames, DWORD dwBlockTime);

    vst::VstTimeInfo& GetTimeInfo() { return m_timeInfo; }
    CVstOutWaveDevice& GetWaveDevice() { return *m_pWaveDevice; }
    bool IsTimerRunning() const { return m_bTimerRunning.load(); }
    bool IsStarted() const { return m_bStarted; }
    UINT GetQueuedEventCount() const;
    // Blocks rendered and blocks dropped (worker busy) since Start.
    UINT GetRenderedBlocks() const { return m_nRenderedBlocks.load(); }
    UINT GetDroppedBlocks() const { return m_nDroppedBlocks.load(); }
    // The sample position of the next block.
    double GetSamplePosition() const;
    // The frames of the last rendered block.
    const float* GetOutput(UINT nChannel) const { return nChannel < 2 ? m_output[nChannel].get() : nullptr; }

private:
    void ProcessEffect(
        CVstEffect& effect, float** ppInputs, UINT nFrames, UINT nChannels, const vst::VstEvents* pEvents);

    CVstHost* m_pHost = nullptr;
    std::vector<CVstEffect*> m_chain;
    std::atomic<bool> m_bTimerRunning { false };
    bool m_bStarted = false;
    CPlayerEngineWorker m_worker;
    mutable std::recursive_mutex m_queueLock;
    CPlayerEngineTimer m_timer;
    vst::VstTimeInfo m_timeInfo {};
    mutable std::mutex m_timeInfoMutex; // the sample position, read by other threads
    std::vector<DWORD> m_queue;
    UINT m_nQueueWords = 0;
    std::unique_ptr<float[]> m_input[2];
    std::unique_ptr<float[]> m_output[2];
    std::unique_ptr<float[]> m_scratch;
    std::unique_ptr<CVstOutWaveDevice> m_pWaveDevice;
    std::atomic<UINT> m_nRenderedBlocks { 0 };
    std::atomic<UINT> m_nDroppedBlocks { 0 };
};

} // namespace qm
