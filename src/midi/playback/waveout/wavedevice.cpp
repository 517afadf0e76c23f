/*
 * Plays float audio through a waveOut device and copies it to an attached file writer. WriteBlock
 * claims a free buffer, converts the samples into it, hands the bytes to the writer and queues the
 * header. Once it has played, DeviceCallback leads through OnDriverMessage to OnDone, which frees
 * the buffer. The writing thread and the driver's thread thus share the buffers: bInUse marks a
 * claimed one, and the semaphore covers preparing, queueing and changing the writer. The device
 * has to be closed before the buffers go, since OnDone walks their list.
 */
#include "midi/playback/waveout/wavedevice.h"

#include "midi/playback/waveout/wavefilewriter.h"

#include <cmath>
#include <cstring>
#include <new>

namespace qm {

bool CWaveDevice::Open(const WAVEFORMATEX& format)
{
    m_pFormat = std::make_unique<WAVEFORMATEX>(format);
    return true;
}

bool CWaveDevice::Close()
{
    m_pFormat.reset();
    return true;
}

COutWaveDevice::~COutWaveDevice()
{
    if (m_hWaveOut)
        waveOutClose(m_hWaveOut);
}

UINT COutWaveDevice::GetNumDevs()
{
    return waveOutGetNumDevs();
}

// A caller's own callback replaces DeviceCallback, so it has to forward WOM_DONE to
// OnDriverMessage if OnDone is to run. Without a callback, dwInstance must be 0 or point to a
// COutWaveDevice, because DeviceCallback casts it to one.
bool COutWaveDevice::Open(
    const WAVEFORMATEX& format, UINT uDeviceId, WAVEOUTPROC pCallback, DWORD_PTR dwInstance, DWORD dwFlags)
{
    CWaveDevice::Open(format);
    if ((dwFlags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION
        || waveOutOpen(&m_hWaveOut, uDeviceId, &format,
               reinterpret_cast<DWORD_PTR>(pCallback ? pCallback : &COutWaveDevice::DeviceCallback),
               dwInstance ? dwInstance : reinterpret_cast<DWORD_PTR>(this), dwFlags)
            != MMSYSERR_NOERROR) {
        // Cleared first so that Close, which is virtual and may be the derived one, does not pass
        // the handle to waveOutClose.
        m_hWaveOut = nullptr;
        Close();
        return false;
    }
    return true;
}

bool COutWaveDevice::Close()
{
    bool bClosed = true;
    if (m_hWaveOut) {
        bClosed = waveOutClose(m_hWaveOut) == MMSYSERR_NOERROR;
        m_hWaveOut = nullptr;
    }
    m_pCaps.reset();
    CWaveDevice::Close();
    return bClosed;
}

bool COutWaveDevice::Reset()
{
    return m_hWaveOut && waveOutReset(m_hWaveOut) == MMSYSERR_NOERROR;
}

// -2 keeps a failure apart from -1, which is what WAVE_MAPPER becomes as an int.
int COutWaveDevice::GetID()
{
    UINT uId = 0;
    return m_hWaveOut && waveOutGetID(m_hWaveOut, &uId) == MMSYSERR_NOERROR ? int(uId) : -2;
}

// Reads the capabilities on first use and keeps them until Close. A failed read is not remembered,
// so the next getter tries again; as long as this gives null, the getters return 0 or a null name.
const WAVEOUTCAPSA* COutWaveDevice::Caps()
{
    if (!m_pCaps && m_hWaveOut) {
        auto caps = std::make_unique<WAVEOUTCAPSA>();
        const int nId = GetID();
        if (nId != -2
            && waveOutGetDevCaps(UINT_PTR(nId), caps.get(), sizeof(WAVEOUTCAPSA)) == MMSYSERR_NOERROR)
            m_pCaps = std::move(caps);
    }
    return m_pCaps.get();
}

WORD COutWaveDevice::GetManufacturerId()
{
    return Caps() ? Caps()->wMid : 0;
}

WORD COutWaveDevice::GetProductId()
{
    return Caps() ? Caps()->wPid : 0;
}

DWORD COutWaveDevice::GetDriverVersion()
{
    return Caps() ? Caps()->vDriverVersion : 0;
}

// Points into the cached capabilities, so it is valid only until the device is closed.
const char* COutWaveDevice::GetProductName()
{
    return Caps() ? Caps()->szPname : nullptr;
}

DWORD COutWaveDevice::GetFormats()
{
    return Caps() ? Caps()->dwFormats : 0;
}

WORD COutWaveDevice::GetChannels()
{
    return Caps() ? Caps()->wChannels : 0;
}

MMRESULT COutWaveDevice::Message(UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2)
{
    return waveOutMessage(m_hWaveOut, uMsg, dw1, dw2);
}

bool COutWaveDevice::GetPosition(MMTIME& time)
{
    return waveOutGetPosition(m_hWaveOut, &time, sizeof(MMTIME)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::PrepareHeader(WAVEHDR& header)
{
    return waveOutPrepareHeader(m_hWaveOut, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::UnprepareHeader(WAVEHDR& header)
{
    return waveOutUnprepareHeader(m_hWaveOut, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::GetErrorText(MMRESULT mmrError, char* pszText)
{
    return waveOutGetErrorTextA(mmrError, pszText, 256) == MMSYSERR_NOERROR;
}

void COutWaveDevice::OnDriverMessage(UINT uMsg, DWORD_PTR dw1, DWORD_PTR)
{
    switch (uMsg) {
    case WOM_OPEN:
        OnOpen();
        break;
    case WOM_CLOSE:
        OnClose();
        break;
    case WOM_DONE:
        OnDone(reinterpret_cast<WAVEHDR*>(dw1));
        break;
    default:
        break;
    }
}

bool COutWaveDevice::Write(WAVEHDR& header)
{
    return waveOutWrite(m_hWaveOut, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

void COutWaveDevice::DeviceCallback(HWAVEOUT, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dw1, DWORD_PTR dw2)
{
    reinterpret_cast<COutWaveDevice*>(dwInstance)->OnDriverMessage(uMsg, dw1, dw2);
}

CVstOutWaveDevice::CVstOutWaveDevice() = default;

CVstOutWaveDevice::~CVstOutWaveDevice()
{
    // Finish lets a running Run come to its end, which the writer's destructor waits for.
    if (m_pWriter) {
        m_pWriter->Finish();
        delete m_pWriter;
        m_pWriter = nullptr;
    }
    // The driver's thread must be gone before the buffers it may still report.
    COutWaveDevice::Close();
    FreeBuffers();
}

bool CVstOutWaveDevice::Open(
    const WAVEFORMATEX& format, UINT uDeviceId, WAVEOUTPROC pCallback, DWORD_PTR dwInstance, DWORD dwFlags)
{
    if (!COutWaveDevice::Open(format, uDeviceId, pCallback, dwInstance, dwFlags))
        return false;
    // At 44100 Hz and 4 bytes a frame: 44109 / 10 = 4410, then 4410 x 4 / 5 = 3528 bytes, or 20
    // ms.
    const DWORD dwBytes = (format.nSamplesPerSec + 9) / 10 * format.nBlockAlign / 5;
    FreeBuffers();
    for (UINT i = 0; i < kBufferCount; ++i) {
        // Each buffer is allocated by itself so that its header keeps its address while the list
        // grows: the driver is given that address and OnDone searches by it.
        auto buffer = std::make_unique<Buffer>();
        buffer->data.reset(new (std::nothrow) char[dwBytes]());
        if (!buffer->data) {
            FreeBuffers();
            COutWaveDevice::Close();
            return false;
        }
        buffer->header.lpData = buffer->data.get();
        buffer->header.dwBufferLength = dwBytes;
        m_buffers.push_back(std::move(buffer));
    }
    return true;
}

bool CVstOutWaveDevice::Close()
{
    if (m_pWriter)
        m_pWriter->Finish();
    const bool bClosed = COutWaveDevice::Close();
    FreeBuffers();
    return bClosed;
}

void CVstOutWaveDevice::OnDone(WAVEHDR* pHeader)
{
    if (!pHeader)
        return;
    // Waits only briefly, so that a WriteBlock holding the semaphore does not stall the driver's
    // thread. If it is not had in time, the header stays prepared, but the buffer is freed all the
    // same.
    if (m_semaphore.Acquire(1)) {
        UnprepareHeader(*pHeader);
        m_semaphore.Release();
    }
    for (auto& buffer : m_buffers) {
        if (&buffer->header == pHeader) {
            pHeader->dwFlags |= WHDR_DONE;
            // Cleared last, as from then on WriteBlock may claim the buffer and change its flags
            // and data.
            buffer->bInUse = false;
            break;
        }
    }
}

void CVstOutWaveDevice::FreeBuffers()
{
    m_buffers.clear();
}

CVstOutWaveDevice::Buffer* CVstOutWaveDevice::TakeFreeBuffer()
{
    for (auto& buffer : m_buffers) {
        // Set anew on each pass, because a failed exchange stores the value it found here. The
        // exchange tests and claims in one step, so two callers cannot get the same buffer.
        bool bFree = false;
        if (buffer->bInUse.compare_exchange_strong(bFree, true))
            return buffer.get();
    }
    return nullptr;
}

short CVstOutWaveDevice::ToPcm16(float fSample)
{
    // Half the difference of the two absolute values clamps to [-1, 1]: for 2.0 it is (3 - 1) / 2
    // = 1. Then 1.0 gives 32767.506 - 0.5, cut to 32767, and -1.0 gives -32768.006, cut to -32768,
    // so neither end overflows a short.
    const float fScale = 32767.506f;
    return short(std::trunc((std::fabs(fSample + 1.0f) - std::fabs(fSample - 1.0f)) * 0.5f * fScale - 0.5f));
}

bool CVstOutWaveDevice::WriteBlock(const float* pLeft, const float* pRight, UINT nFrames)
{
    const WAVEFORMATEX* pFormat = GetFormat();
    if (!pFormat || m_buffers.empty())
        return false;
    const UINT nChunk = (44100 + UINT(m_buffers.size()) - 1) / UINT(m_buffers.size()) / 5;
    const UINT nAlign = pFormat->nBlockAlign;
    const UINT nSampleBytes = pFormat->wBitsPerSample / 8;
    const float* channels[2] = { pLeft, pRight };
    for (UINT nFirst = 0; nFirst < nFrames; nFirst += nChunk) {
        const UINT nCount = std::min(nChunk, nFrames - nFirst);
        Buffer* pBuffer = TakeFreeBuffer();
        if (!pBuffer)
            return false;
        WAVEHDR& header = pBuffer->header;
        const DWORD dwCapacity = (pFormat->nSamplesPerSec + 9) / 10 * nAlign / 5;
        for (UINT i = 0; i < nCount; ++i) {
            for (UINT j = 0; j < pFormat->nChannels && j < 2; ++j) {
                const DWORD dwOffset = i * nAlign + j * nSampleBytes;
                if (dwOffset + nSampleBytes > dwCapacity || !channels[j])
                    continue;
                const short nValue = ToPcm16(channels[j][nFirst + i]);
                if (nSampleBytes == 2) {
                    header.lpData[dwOffset] = char(nValue & 0xFF);
                    header.lpData[dwOffset + 1] = char((nValue >> 8) & 0xFF);
                } else {
                    // 8-bit PCM is unsigned around 128: 32767 becomes 127 + 128 = 255, and -32768
                    // becomes 0.
                    header.lpData[dwOffset] = char(BYTE(nValue / 256 + 128));
                }
            }
        }
        header.dwBufferLength = header.dwBytesRecorded = std::min<DWORD>(nCount * nAlign, dwCapacity);
        header.dwFlags &= ~DWORD(WHDR_DONE);
        if (!m_semaphore.Acquire(1000)) {
            pBuffer->bInUse = false;
            continue;
        }
        if (m_pWriter) {
            // Only the silence before the first sound is left out; rests after it stay.
            UINT nStart = 0;
            // If the first sound comes at frame 100 of 882, nStart is 100 and the last 782 frames
            // are appended, from byte 400 on at 4 bytes a frame. A wholly silent chunk appends
            // nothing and leaves the flag false.
            if (!m_bRecordingSounded) {
                while (nStart < nCount && pLeft[nFirst + nStart] == 0.0f
                    && (!pRight || pRight[nFirst + nStart] == 0.0f))
                    ++nStart;
                m_bRecordingSounded = nStart < nCount;
            }
            if (nStart < nCount)
                m_pWriter->AppendData(header.lpData + nStart * nAlign, (nCount - nStart) * nAlign);
        }
        const bool bQueued = PrepareHeader(header) && Write(header);
        m_semaphore.Release();
        if (!bQueued) {
            pBuffer->bInUse = false;
            return false;
        }
    }
    return true;
}

bool CVstOutWaveDevice::AttachWriter(CWaveFileWriter* pWriter)
{
    const WAVEFORMATEX* pFormat = GetFormat();
    if (pWriter) {
        const DWORD dwRate = pFormat ? pFormat->nSamplesPerSec : 44100;
        const WORD nAlign = pFormat ? pFormat->nBlockAlign : 4;
        // Pool and format are set before WriteBlock can see the writer; with an empty pool its
        // first chunk would mark the recording as dropped. In CD format a hundred buffers hold two
        // seconds.
        pWriter->PrepareBuffers(100, (dwRate + 9) / 10 * nAlign / 5);
        pWriter->SetFormat(pFormat ? pFormat->nChannels : 2, dwRate, pFormat ? pFormat->wBitsPerSample : 16);
    }
    if (!m_semaphore.Acquire(1000))
        return false;
    if (m_pWriter)
        m_pWriter->Finish();
    m_pWriter = pWriter;
    m_bRecordingSounded = false;
    m_semaphore.Release();
    return true;
}

// Counts a buffer from the moment WriteBlock claims it until OnDone, so one still being filled
// counts too.
UINT CVstOutWaveDevice::QueuedCount() const
{
    UINT nCount = 0;
    for (const auto& buffer : m_buffers)
        nCount += buffer->bInUse ? 1 : 0;
    return nCount;
}

} // namespace qm
