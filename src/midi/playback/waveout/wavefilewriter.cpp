/*
 * Writes a recording to a WAV file while playback feeds it. AppendData copies chunks into pooled
 * buffers and Run writes them out in order, so a buffer circles from m_free to m_filled and back.
 * m_lock guards both lists and the flags, and m_changed wakes whoever waits on them.
 * PrepareBuffers must come before the first chunk, and Run holds back the header until SetFormat
 * has been called. Run ends after Finish, when the recording source stops, on a cancel or on a
 * dropped chunk; the last two cost the file.
 */
#include "midi/playback/waveout/wavefilewriter.h"

#include "framework/progress/progressinterface.h"
#include "midi/model/midi.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/sequencer/midisequencer.h"

#include <QtEndian>

#include <atomic>
#include <chrono>
#include <cstring>

namespace qm {

namespace {

class CControllerRecordingSource : public IWaveRecordingSource
{
public:
    bool IsPlaying() override
    {
        const CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
        return pPlayback && pPlayback->IsPlaying();
    }
    long long GetPlayPosition() override
    {
        const CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
        return pPlayback && pPlayback->GetSequencer() ? pPlayback->GetSequencer()->GetPlayPosition() : 0;
    }
    long long GetPlayEndTime() override
    {
        const CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
        const CMidi* pMidi = pPlayback ? pPlayback->GetPlayingMidi() : nullptr;
        return pMidi ? pMidi->GetPlayEndTime() : 1;
    }
};

CControllerRecordingSource controllerSource;
// Null selects controllerSource. The pointer is not owned, so a source has to be taken out again
// before it is destroyed.
std::atomic<IWaveRecordingSource*> recordingSource { nullptr };

IWaveRecordingSource& Source()
{
    IWaveRecordingSource* pSource = recordingSource.load();
    return pSource ? *pSource : controllerSource;
}

void PutLe32(char* p, DWORD dwValue)
{
    qToLittleEndian<quint32>(dwValue, p);
}

void PutLe16(char* p, WORD nValue)
{
    qToLittleEndian<quint16>(nValue, p);
}

} // namespace

IWaveRecordingSource* SetWaveRecordingSource(IWaveRecordingSource* pSource)
{
    return recordingSource.exchange(pSource);
}

CWaveFileWriter::CWaveFileWriter(const CString& strPath)
    : m_strPath(strPath)
    , m_file(QString::fromUtf8(strPath.GetString()))
{
}

// Waits for Run to clear m_bRunning but does not ask it to stop: without an earlier Finish or
// cancel, this blocks until the playback ends.
CWaveFileWriter::~CWaveFileWriter()
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    while (m_bRunning)
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
}

// m_storage owns the buffers, while the two lists hold plain pointers to them. A second call adds
// to the pool.
void CWaveFileWriter::PrepareBuffers(UINT nCount, DWORD dwSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (UINT i = 0; i < nCount; ++i) {
        auto buffer = std::make_unique<DataBuffer>();
        buffer->bytes = std::make_unique<char[]>(dwSize);
        buffer->dwCapacity = dwSize;
        m_free.push_back(buffer.get());
        m_storage.push_back(std::move(buffer));
    }
}

void CWaveFileWriter::SetFormat(WORD nChannels, DWORD dwSampleRate, WORD nBitsPerSample)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // A non-zero channel count is what Run waits for, so the three values are set under one
        // lock.
        m_nChannels = nChannels;
        m_dwSampleRate = dwSampleRate;
        m_nBitsPerSample = nBitsPerSample;
    }
    m_changed.notify_all();
}

void CWaveFileWriter::Finish()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_bFinish = true;
    }
    m_changed.notify_all();
}

bool CWaveFileWriter::AppendData(const void* pBytes, DWORD dwLength)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        DataBuffer* pBuffer = m_free.empty() ? nullptr : m_free.front();
        // Does not wait for a buffer, so playback is not held up. An empty pool or a chunk larger
        // than the buffer sets m_bDropped, and the recording then fails as a whole.
        if (!pBuffer || pBuffer->dwCapacity < dwLength) {
            m_bDropped = true;
            return false;
        }
        m_free.pop_front();
        std::memcpy(pBuffer->bytes.get(), pBytes, dwLength);
        pBuffer->dwUsed = dwLength;
        m_filled.push_back(pBuffer);
    }
    m_changed.notify_all();
    return true;
}

bool CWaveFileWriter::HasDropped() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_bDropped;
}

bool CWaveFileWriter::WriteHeader()
{
    char header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    // 36 and 0 are the sizes of an empty recording; Run overwrites them at offsets 4 and 40 once
    // the length is known.
    PutLe32(header + 4, 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);
    PutLe16(header + 20, 1);
    PutLe16(header + 22, m_nChannels);
    PutLe32(header + 24, m_dwSampleRate);
    PutLe32(header + 28, DWORD(m_nBitsPerSample) * m_nChannels * m_dwSampleRate / 8);
    PutLe16(header + 32, WORD(m_nBitsPerSample * m_nChannels / 8));
    PutLe16(header + 34, m_nBitsPerSample);
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, 0);
    return m_file.write(header, kHeaderBytes) == kHeaderBytes;
}

// Writes the first filled buffer, if any; false when the file refused the bytes.
bool CWaveFileWriter::WriteData()
{
    DataBuffer* pBuffer = nullptr;
    {
        std::unique_lock<std::recursive_mutex> lock(m_lock);
        if (m_filled.empty())
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        // Having nothing to write is no failure: true sends Run back to look at the cancel, finish
        // and source state.
        if (m_filled.empty())
            return true;
        pBuffer = m_filled.front();
        m_filled.pop_front();
    }
    // Written outside the lock, so that a slow disk does not block AppendData; meanwhile the
    // buffer is in neither list.
    const bool bWritten = m_file.write(pBuffer->bytes.get(), pBuffer->dwUsed) == qint64(pBuffer->dwUsed);
    m_dwDataBytes += pBuffer->dwUsed;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_free.push_back(pBuffer);
    return bWritten;
}

void CWaveFileWriter::FinishFile(bool bKeep)
{
    m_file.close();
    if (!bKeep)
        m_file.remove();
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_bRunning = false;
    }
    m_changed.notify_all();
}

void CWaveFileWriter::Run(CProgressInterface& progress)
{
    progress.SetTextById(63067);
    progress.BeginSteps(1000);
    m_nLastStep = 0;
    m_nEndTime = std::max(1LL, Source().GetPlayEndTime());
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_bRunning = true;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FinishFile(true);
        progress.EndSteps();
        progress.Cancel();
        return;
    }
    bool bOk = true;
    {
        std::unique_lock<std::recursive_mutex> lock(m_lock);
        // The short wait lets a cancel be noticed even if nothing signals m_changed.
        while (m_nChannels == 0 && !progress.IsCancelled())
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    bOk = !progress.IsCancelled() && WriteHeader();
    while (bOk && !progress.IsCancelled()) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            // A drop ends the loop at once, a finish only when the filled buffers have been
            // written.
            if (m_bDropped)
                break;
            if (m_bFinish && m_filled.empty())
                break;
        }
        bOk = WriteData();
        // Position 30 of 120 gives step 250. The cap at 1000 below covers a position past the end.
        const int nStep = int(Source().GetPlayPosition() * 1000 / m_nEndTime);
        if (nStep != m_nLastStep) {
            m_nLastStep = nStep;
            progress.SetStep(std::min(nStep, 1000));
        }
        if (!Source().IsPlaying())
            Finish();
    }
    // Asked again, because a chunk may have been dropped after the loop's last look.
    bOk = bOk && !HasDropped();
    if (bOk) {
        // Has to be written before the sizes, since seek moves the write position. With 1000 bytes
        // of sound and 91728 of silence, offset 4 gets 92764 and offset 40 gets 92728.
        const std::vector<char> silence(kTrailingSilenceBytes, 0);
        bOk = m_file.write(silence.data(), qint64(silence.size())) == qint64(silence.size());
        m_dwDataBytes += kTrailingSilenceBytes;
        char size[4];
        PutLe32(size, m_dwDataBytes + 36);
        bOk = bOk && m_file.seek(4) && m_file.write(size, 4) == 4;
        PutLe32(size, m_dwDataBytes);
        bOk = bOk && m_file.seek(40) && m_file.write(size, 4) == 4;
    }
    if (!bOk)
        progress.Cancel();
    progress.EndSteps();
    FinishFile(!progress.IsCancelled());
}

} // namespace qm
