/*
 * Renders audio blocks through a chain of VST effects at a steady pace and writes them to the wave
 * device. A multimedia timer ticks faster than the block period and submits a block whenever a
 * period has passed; a worker thread takes one job at a time and calls RenderBlock, and a block
 * that comes while it is busy is dropped and counted. MIDI messages wait in a queue with their
 * arrival times until a block picks them up. Start prepares all of this except the timer, which
 * StartTimer sets going separately.
 */
#include "midi/playback/vst/playerengine.h"

#include "framework/winapi/wintime.h"
#include "midi/playback/vst/vsthost.h"
#include "midi/playback/waveout/wavedevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

namespace qm {

namespace {

std::atomic<PlayerEngineClock> engineClock { nullptr };
std::atomic<bool> workerRefused { false };

// Allocation that reports failure instead of throwing.
std::unique_ptr<float[]> ZeroedFloats(UINT nCount)
{
    // The empty parentheses zero the array. A failed allocation gives null, which Start checks for
    // all its buffers at once.
    return std::unique_ptr<float[]>(new (std::nothrow) float[nCount]());
}

} // namespace

PlayerEngineClock SetPlayerEngineClock(PlayerEngineClock pClock)
{
    // Returns the former clock so that a caller can put it back; null selects timeGetTime.
    return engineClock.exchange(pClock);
}

void SetPlayerEngineWorkerRefused(bool bRefused)
{
    workerRefused = bRefused;
}

DWORD PlayerEngineNow()
{
    const PlayerEngineClock pClock = engineClock.load();
    return pClock ? pClock() : timeGetTime();
}

CPlayerEngineTimer::~CPlayerEngineTimer()
{
    Stop();
}

bool CPlayerEngineTimer::Init(CPlayerEngine* pEngine)
{
    m_pEngine = pEngine;
    TIMECAPS caps {};
    if (timeGetDevCaps(&caps, sizeof(caps)) != MMSYSERR_NOERROR)
        return false;
    // Start compares its period with this minimum, so Init has to succeed first.
    m_nMinPeriod = caps.wPeriodMin;
    m_nMaxPeriod = caps.wPeriodMax;
    return true;
}

bool CPlayerEngineTimer::Start(UINT nPeriod)
{
    if (nPeriod < m_nMinPeriod || m_pTimer)
        return false;
    // The event fires about ten times per period and OnTick decides when a block is due: a period
    // of 20 ms with a minimum of 1 gives a delay of 2 ms and a resolution of 1.
    m_nEventDelay = std::max(nPeriod / 10, m_nMinPeriod);
    if (timeBeginPeriod(nPeriod) != MMSYSERR_NOERROR)
        return false;
    // Set only once timeBeginPeriod has succeeded, so Stop ends exactly what was begun. It and the
    // two values below must be in place before timeSetEvent, as the first tick may read them at
    // once.
    m_nPeriod = nPeriod;
    m_dwLastTick = Elapsed();
    m_dwCarry = 0;
    m_pTimer = timeSetEvent(m_nEventDelay, m_nEventDelay <= 1 ? 1 : m_nEventDelay / 2,
        &CPlayerEngineTimer::TimerProc, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
    if (!m_pTimer) {
        Stop();
        return false;
    }
    return true;
}

// The event is killed before the timer resolution is given back, and a failure of the first does
// not skip the second. With nothing running it returns true, so repeated calls do no harm.
bool CPlayerEngineTimer::Stop()
{
    bool bResult = true;
    if (m_pTimer) {
        bResult = timeKillEvent(m_pTimer) == MMSYSERR_NOERROR;
        m_pTimer = nullptr;
    }
    if (m_nPeriod) {
        bResult = timeEndPeriod(m_nPeriod) == MMSYSERR_NOERROR && bResult;
        m_nPeriod = 0;
    }
    return bResult;
}

DWORD CPlayerEngineTimer::Elapsed() const
{
    return PlayerEngineNow() - m_dwStartTime;
}

void CPlayerEngineTimer::OnTick()
{
    const DWORD dwNow = Elapsed();
    DWORD dwElapsed = dwNow - m_dwLastTick;
    // True only when the clock reads less than at the last block, as after its 32-bit wrap: with a
    // last tick of 0xFFFFFFFB and now 5 the difference is 10, more than 5, so counting restarts
    // from zero with 5 ms elapsed.
    if (dwNow < dwElapsed) {
        m_dwLastTick = 0;
        dwElapsed = dwNow;
    }
    // The last tick stays as it is on this return, so time keeps adding up. With a period of 20, a
    // tick at 22 ms submits a block and carries 2; the next block then needs more than 18 ms.
    // After a long delay the carry exceeds a period and later ticks catch up, one block each.
    if (dwElapsed + m_dwCarry <= m_nPeriod)
        return;
    m_dwLastTick = dwNow;
    m_dwCarry = dwElapsed + m_dwCarry - m_nPeriod;
    // period x 44,100 / 1,000 in this order: the other order truncates to nothing.
    m_pEngine->SubmitBlock(m_nPeriod * 44100 / 1000, dwNow);
}

void CPlayerEngineTimer::TimerProc(CMultimediaTimer*, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
{
    reinterpret_cast<CPlayerEngineTimer*>(dwUser)->OnTick();
}

CPlayerEngineWorker::~CPlayerEngineWorker()
{
    Stop();
}

bool CPlayerEngineWorker::Start(CPlayerEngine* pEngine)
{
    if (m_thread.joinable())
        return false;
    m_pEngine = pEngine;
    // No lock is needed for these flags because the thread does not exist yet. Creating it may
    // throw std::system_error, which the engine's Start catches; the refusal switch throws the
    // same type.
    m_bStop = m_bJobPending = false;
    m_bBusy = false;
    if (workerRefused.load())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    m_thread = std::thread([this] { Run(); });
    m_bRunning = true;
    return true;
}

bool CPlayerEngineWorker::Stop()
{
    if (!m_thread.joinable())
        return true;
    // Refuses new jobs first. The stop flag is then set under the mutex so that the worker cannot
    // miss it between testing its condition and going to sleep. The join waits for a block being
    // rendered, so this must not be called on the worker thread itself.
    m_bRunning = false;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_bStop = true;
    }
    m_jobReady.notify_all();
    m_thread.join();
    return true;
}

// The semaphore guards the job's fields and the busy flag, the mutex only the wake-up flags. Jobs
// are not queued: while a block is rendering the call returns false, so the timer is not held up
// by the plug-ins.
bool CPlayerEngineWorker::Submit(UINT nFrames, DWORD dwBlockTime, UINT nChannels)
{
    if (!m_semaphore.Acquire(1000))
        return false;
    if (m_bBusy || !m_bRunning) {
        m_semaphore.Release();
        return false;
    }
    m_bBusy = true;
    m_nFrames = nFrames;
    m_dwBlockTime = dwBlockTime;
    m_nChannels = nChannels;
    m_semaphore.Release();
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        // Raised after the fields are written, since the worker reads them as soon as it sees the
        // flag.
        m_bJobPending = true;
    }
    m_jobReady.notify_one();
    return true;
}

void CPlayerEngineWorker::Run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_jobMutex);
            m_jobReady.wait(lock, [this] { return m_bStop || m_bJobPending; });
            // Stop wins over a pending job, which is then discarded.
            if (m_bStop) {
                m_bStop = false;
                return;
            }
            m_bJobPending = false;
        }
        if (!m_semaphore.Acquire(1000))
            return;
        const UINT nFrames = m_nFrames;
        const DWORD dwBlockTime = m_dwBlockTime;
        const UINT nChannels = m_nChannels;
        // The token is given back before rendering, so a Submit in the meantime finds the busy
        // flag right away instead of waiting for the token. The flag itself is cleared only after
        // the block is done.
        m_semaphore.Release();
        m_pEngine->RenderBlock(nFrames, nChannels, dwBlockTime);
        if (!m_semaphore.Acquire(1000))
            return;
        m_bBusy = false;
        m_semaphore.Release();
    }
}

CPlayerEngine::CPlayerEngine()
    : m_pWaveDevice(std::make_unique<CVstOutWaveDevice>())
{
}

CPlayerEngine::~CPlayerEngine()
{
    // The timer goes first, so no tick submits a block while the rest is taken down.
    StopTimer();
    Stop();
}

// Each failure after the host check goes through Stop, which undoes whatever had been set up by
// then. The chain stores pointers to the effects of the host's plug-ins, so the host must keep
// them alive while the engine runs.
bool CPlayerEngine::Start(CVstHost* pHost)
{
    if (!pHost)
        return false;
    m_pHost = pHost;
    m_chain.clear();
    for (UINT i = 0; i < pHost->GetPluginCount(); ++i) {
        CVstPluginImpl* pPlugin = pHost->GetPlugin(i);
        if (!pPlugin) {
            Stop();
            return false;
        }
        m_chain.push_back(&pPlugin->GetEffect());
    }
    {
        std::lock_guard<std::mutex> lock(m_timeInfoMutex);
        m_timeInfo = vst::VstTimeInfo {};
        m_timeInfo.sampleRate = CVstHost::kSampleRate;
        m_timeInfo.tempo = 120.0;
        m_timeInfo.timeSigNumerator = 4;
        m_timeInfo.timeSigDenominator = 4;
        m_timeInfo.smpteFrameRate = 1; // 25 frames per second
    }
    if (!m_timer.Init(this)) {
        Stop();
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        // AddEvent accepts messages only while this storage exists, that is between Start and
        // Stop.
        m_queue.assign(2 * kQueueWords, 0);
        m_nQueueWords = 0;
    }
    for (int ch = 0; ch < 2; ++ch) {
        m_input[ch] = ZeroedFloats(kInputFrames);
        m_output[ch] = ZeroedFloats(kOutputFrames);
    }
    m_scratch = ZeroedFloats(kEffectScratchFrames);
    m_nRenderedBlocks = m_nDroppedBlocks = 0;
    const DWORD dwRate = DWORD(CVstHost::kSampleRate);
    // Two channels of 16 bits make 4 bytes a frame, hence dwRate * 4 bytes a second.
    const WAVEFORMATEX format { WAVE_FORMAT_PCM, 2, dwRate, dwRate * 4, 4, 16, 0 };
    if (!m_input[0] || !m_input[1] || !m_output[0] || !m_output[1] || !m_scratch
        || m_pWaveDevice->GetNumDevs() < 1
        || !m_pWaveDevice->Open(format, WAVE_MAPPER, nullptr, 0, CALLBACK_FUNCTION)) {
        Stop();
        return false;
    }
    // Without its worker the engine would keep the wave device open and render nothing.
    bool bWorker = false;
    try {
        bWorker = m_worker.Start(this);
    } catch (const std::system_error&) {
    }
    if (!bWorker) {
        Stop();
        return false;
    }
    m_bStarted = true;
    return true;
}

bool CPlayerEngine::Stop()
{
    // The worker ends before the buffers and the wave device go, because RenderBlock uses both.
    // The device then gets up to 20 * 50 ms, one second, to play what is queued. In the lines
    // below the call stands before "&& bResult" so that it runs even after an earlier failure.
    bool bResult = m_worker.Stop();
    for (int i = 0; i < 20 && m_pWaveDevice->QueuedCount() > 0; ++i)
        Sleep(50);
    bResult = m_pWaveDevice->Close() && bResult;
    for (int ch = 0; ch < 2; ++ch) {
        m_input[ch].reset();
        m_output[ch].reset();
    }
    m_scratch.reset();
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        m_queue.clear();
        m_nQueueWords = 0;
    }
    bResult = m_timer.Stop() && bResult;
    m_chain.clear();
    m_bStarted = false;
    return bResult;
}

bool CPlayerEngine::StartTimer()
{
    if (m_bTimerRunning)
        return true;
    const UINT nBuffers = m_pWaveDevice->GetBufferCount();
    // The buffers together span about 200 ms: ten buffers give a period of 20 ms, or 882 frames a
    // block. Without a buffer count the period is 10 ms.
    const UINT nPeriod = nBuffers ? 200 / nBuffers : 10;
    // Set first: the timer's first tick may come before Start returns.
    m_bTimerRunning = true;
    if (!m_timer.Start(nPeriod)) {
        m_bTimerRunning = false;
        return false;
    }
    return true;
}

bool CPlayerEngine::StopTimer()
{
    // Cleared before the timer stops, so a block the worker has yet to begin returns at the top of
    // RenderBlock.
    m_bTimerRunning = false;
    return m_timer.Stop();
}

bool CPlayerEngine::AddEvent(DWORD dwMessage)
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    // An event takes two words, the message and its arrival time, and is stored whole or refused.
    if (m_queue.empty() || m_nQueueWords + 1 >= kQueueWords)
        return false;
    m_queue[m_nQueueWords++] = dwMessage;
    m_queue[m_nQueueWords++] = PlayerEngineNow();
    return true;
}

UINT CPlayerEngine::GetQueuedEventCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    return m_nQueueWords / 2;
}

double CPlayerEngine::GetSamplePosition() const
{
    std::lock_guard<std::mutex> lock(m_timeInfoMutex);
    return m_timeInfo.samplePos;
}

bool CPlayerEngine::SubmitBlock(UINT nFrames, DWORD dwBlockTime)
{
    const bool bSubmitted = m_worker.Submit(nFrames, dwBlockTime, 2);
    if (!bSubmitted)
        ++m_nDroppedBlocks;
    return bSubmitted;
}

void CPlayerEngine::ProcessEffect(
    CVstEffect& effect, float** ppInputs, UINT nFrames, UINT nChannels, const vst::VstEvents* pEvents)
{
    // The effect gets its own copy of the list; the event records are shared.
    const int nEvents = pEvents ? pEvents->numEvents : 0;
    // Two pointer-sized words hold the header, followed by one pointer per event and at least the
    // two that the VstEvents type declares.
    std::vector<std::intptr_t> copy(2 + size_t(std::max(nEvents, 2)), 0);
    auto* pCopy = reinterpret_cast<vst::VstEvents*>(copy.data());
    pCopy->numEvents = nEvents;
    for (int i = 0; i < nEvents; ++i)
        vst::EventSlots(pCopy)[i] = vst::EventSlots(pEvents)[i];

    // Held until the effect has processed the block, since the plug-in works directly on these
    // buffers.
    std::lock_guard<std::recursive_mutex> lock(effect.buffers);
    effect.ProcessEvents(pCopy);
    float** ppEffectInputs = effect.buffers.GetInputPointers();
    // An input without a channel from the previous stage reads the zero-filled scratch buffer, so
    // the plug-in never gets a null pointer for it.
    for (UINT i = 0; i < effect.buffers.GetInputCount(); ++i)
        ppEffectInputs[i] = i < nChannels && ppInputs[i] ? ppInputs[i] : m_scratch.get();
    // The older process call adds to its outputs rather than overwriting them, so they must start
    // at zero.
    for (UINT slot = 0; slot < effect.buffers.GetOutputSlotCount(); ++slot)
        std::fill_n(effect.buffers.GetOutput(slot), nFrames, 0.0f);
    vst::AEffect* pDescriptor = effect.pDescriptor;
    if (effect.CanReplace() && pDescriptor->processReplacing)
        pDescriptor->processReplacing(
            pDescriptor, ppEffectInputs, effect.buffers.GetOutputPointers(), std::int32_t(nFrames));
    else if (pDescriptor->process)
        pDescriptor->process(
            pDescriptor, ppEffectInputs, effect.buffers.GetOutputPointers(), std::int32_t(nFrames));
}

void CPlayerEngine::RenderBlock(UINT nFrames, UINT nChannels, DWORD dwBlockTime)
{
    if (!m_bTimerRunning || !m_pHost || !m_output[0])
        return;
    nFrames = std::min<UINT>(nFrames, kMaxBlockFrames);
    {
        std::lock_guard<std::mutex> lock(m_timeInfoMutex);
        // Widened to 64 bits before multiplying: in 32 bits the product would overflow after about
        // 4.3 seconds.
        m_timeInfo.nanoSeconds = double(std::uint64_t(PlayerEngineNow()) * 1000000ULL);
        const double dSeconds = m_timeInfo.samplePos / m_timeInfo.sampleRate;
        // Position in quarter notes: 2 seconds at tempo 120 give 4. The SMPTE offset below counts
        // eightieths of a frame within the current second, so half a second gives 1000.
        m_timeInfo.ppqPos = dSeconds * m_timeInfo.tempo / 60.0;
        m_timeInfo.smpteOffset = std::int32_t((dSeconds - std::floor(dSeconds)) * 25 * 80);
    }

    // The words are copied under the queue lock: AddEvent appends to them at the same time.
    std::vector<DWORD> words;
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        words.assign(m_queue.begin(), m_queue.begin() + m_nQueueWords);
    }
    const UINT nEvents = UINT(words.size() / 2);
    // The records and the list of pointers to them are two zero-filled vectors rather than one block
    // laid out by hand: the plug-in sees the same list, and the vectors keep the records aligned.
    std::vector<vst::VstMidiEvent> events(nEvents);
    std::vector<std::intptr_t> listStorage(2 + size_t(std::max<UINT>(nEvents, 2)), 0);
    auto* pList = reinterpret_cast<vst::VstEvents*>(listStorage.data());
    pList->numEvents = std::int32_t(nEvents);
    // The vector of records keeps its size from here on, because the list stores pointers into it.
    for (UINT i = 0; i < nEvents; ++i) {
        vst::VstMidiEvent& event = events[i];
        event.type = vst::kVstMidiType;
        event.byteSize = sizeof(vst::VstMidiEvent);
        // About 44 frames pass in a millisecond, so 3 ms after the block time is frame 132.
        // Offsets beyond the block are held at its last frame, and so is an event stamped earlier,
        // whose unsigned difference wraps to a huge number.
        DWORD dwDelta = (words[2 * i + 1] - dwBlockTime) * 44;
        if (dwDelta >= nFrames)
            dwDelta = nFrames - 1;
        event.deltaFrames = std::int32_t(dwDelta);
        event.flags = vst::kVstMidiEventIsRealtime;
        // Lowest byte first: 0x7F3C90 becomes 0x90, 0x3C, 0x7F, 0.
        for (int b = 0; b < 4; ++b)
            event.midiData[b] = char((words[2 * i] >> (8 * b)) & 0xFF);
        vst::EventSlots(pList)[i] = reinterpret_cast<vst::VstEvent*>(&event);
    }

    float* pInputs[2] = { m_input[0].get(), m_input[1].get() };
    float** ppInputs = pInputs;
    CVstEffect* pLast = nullptr;
    // Each effect's outputs become the next one's inputs, and all that run get the same events. A
    // bypassed effect is left out, so its neighbours connect directly.
    for (CVstEffect* pEffect : m_chain) {
        if (!pEffect || !pEffect->pDescriptor || pEffect->bSoftBypass)
            continue;
        ProcessEffect(*pEffect, ppInputs, nFrames, nChannels, nEvents ? pList : nullptr);
        ppInputs = pEffect->buffers.GetOutputPointers();
        nChannels = pEffect->buffers.GetOutputSlotCount();
        pLast = pEffect;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        // Removes just the words copied above; messages added during rendering move to the front
        // for the next block. With 6 words taken and 8 now queued, 2 remain.
        const UINT nTaken = std::min<UINT>(UINT(words.size()), m_nQueueWords);
        std::copy(m_queue.begin() + nTaken, m_queue.begin() + m_nQueueWords, m_queue.begin());
        m_nQueueWords -= nTaken;
    }
    if (pLast) {
        // The level falls with the length of the chain, bypassed effects included: four effects
        // give a factor of 0.5.
        const float fScale = float(std::sqrt(1.0 / double(m_chain.size())));
        std::lock_guard<std::recursive_mutex> lock(pLast->buffers);
        for (UINT ch = 0; ch < 2; ++ch) {
            const float* pSlot = pLast->buffers.GetOutput(ch);
            if (!pSlot)
                continue;
            for (UINT i = 0; i < nFrames; ++i)
                m_output[ch][i] = pSlot[i] * fScale;
        }
    } else {
        // With no effect to run, silence is written, so the wave device still gets its block.
        for (UINT ch = 0; ch < 2; ++ch)
            std::fill_n(m_output[ch].get(), nFrames, 0.0f);
    }
    m_pWaveDevice->WriteBlock(m_output[0].get(), m_output[1].get(), nFrames);
    {
        std::lock_guard<std::mutex> lock(m_timeInfoMutex);
        m_timeInfo.flags &= ~1;
        // Advanced only after rendering, so during a block the plug-ins see the position of its
        // first frame.
        m_timeInfo.samplePos += nFrames;
    }
    ++m_nRenderedBlocks;
}

} // namespace qm
