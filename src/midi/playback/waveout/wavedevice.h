// The wave output devices: CWaveDevice keeps the format, COutWaveDevice wraps one open wave output
// device, and CVstOutWaveDevice adds the player engine's ten playback buffers, the conversion of
// float blocks into PCM and the tap that records what plays into a WAV file writer.
#pragma once

#include "midi/playback/vst/binarysemaphore.h"
#include "midi/playback/waveout/waveout.h"

#include <atomic>
#include <memory>
#include <vector>

namespace qm {

class CWaveFileWriter;

class CWaveDevice
{
public:
    virtual ~CWaveDevice() = default;
    virtual UINT GetNumDevs() = 0;
    // Keeps a copy of the format; true.
    virtual bool Open(const WAVEFORMATEX& format);
    // Drops the format; true.
    virtual bool Close();
    virtual bool Reset() = 0;
    virtual int GetID() = 0;
    virtual WORD GetManufacturerId() = 0;
    virtual WORD GetProductId() = 0;
    virtual DWORD GetDriverVersion() = 0;
    virtual const char* GetProductName() = 0;
    virtual DWORD GetFormats() = 0;
    virtual WORD GetChannels() = 0;
    virtual MMRESULT Message(UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) = 0;
    virtual bool GetPosition(MMTIME& time) = 0;
    virtual bool PrepareHeader(WAVEHDR& header) = 0;
    virtual bool UnprepareHeader(WAVEHDR& header) = 0;
    virtual bool GetErrorText(MMRESULT mmrError, char* pszText) = 0;
    virtual void OnDriverMessage(UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) = 0;

    const WAVEFORMATEX* GetFormat() const { return m_pFormat.get(); }

protected:
    std::unique_ptr<WAVEFORMATEX> m_pFormat;
};

class COutWaveDevice : public CWaveDevice
{
public:
    ~COutWaveDevice() override;
    UINT GetNumDevs() override;
    using CWaveDevice::Open;
    // Function callbacks only (flags 0x30000 under the mask 0x70000); without a callback the device's
    // own, which forwards to OnDriverMessage of the instance (this device when none is given).
    virtual bool Open(const WAVEFORMATEX& format, UINT uDeviceId, WAVEOUTPROC pCallback, DWORD_PTR dwInstance,
        DWORD dwFlags);
    bool Close() override;
    bool Reset() override;
    // -2 when the id cannot be read.
    int GetID() override;
    WORD GetManufacturerId() override;
    WORD GetProductId() override;
    DWORD GetDriverVersion() override;
    const char* GetProductName() override;
    DWORD GetFormats() override;
    WORD GetChannels() override;
    MMRESULT Message(UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) override;
    bool GetPosition(MMTIME& time) override;
    bool PrepareHeader(WAVEHDR& header) override;
    bool UnprepareHeader(WAVEHDR& header) override;
    // Up to 256 characters.
    bool GetErrorText(MMRESULT mmrError, char* pszText) override;
    // 955 open, 956 close, 957 done (with the header).
    void OnDriverMessage(UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) override;
    virtual void OnOpen() { }
    virtual void OnClose() { }
    virtual void OnDone(WAVEHDR*) { }

    bool Write(WAVEHDR& header);
    bool IsOpen() const { return m_hWaveOut != nullptr; }

private:
    const WAVEOUTCAPSA* Caps();
    static void DeviceCallback(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dw1, DWORD_PTR dw2);

    HWAVEOUT m_hWaveOut = nullptr;
    std::unique_ptr<WAVEOUTCAPSA> m_pCaps;
};

class CVstOutWaveDevice : public COutWaveDevice
{
public:
    enum : UINT { kBufferCount = 10 };

    CVstOutWaveDevice();
    // Tells an attached writer to finish and deletes it; frees the buffers.
    ~CVstOutWaveDevice() override;

    using COutWaveDevice::Open;
    // Also makes the ten buffers of ceil(rate / 10) x block alignment / 5 bytes.
    bool Open(const WAVEFORMATEX& format, UINT uDeviceId, WAVEOUTPROC pCallback, DWORD_PTR dwInstance,
        DWORD dwFlags) override;
    bool Close() override;
    void OnDone(WAVEHDR* pHeader) override;

    // Plays (and, while a writer is attached, records) a block of float samples in chunks of at most
    // one buffer; false when a chunk found no free buffer or could not be queued, the rest dropped.
    bool WriteBlock(const float* pLeft, const float* pRight, UINT nFrames);
    // Attaches the writer (null detaches); an earlier writer is told to finish but not deleted.
    // False when the buffers stayed busy for a second.
    bool AttachWriter(CWaveFileWriter* pWriter);
    UINT QueuedCount() const;
    CWaveFileWriter* GetWriter() const { return m_pWriter; }
    UINT GetBufferCount() const { return UINT(m_buffers.size()); }

    // Float sample to 16-bit PCM: clamped to [-1, 1], 1.0 -> 32767, -1.0 -> -32768.
    static short ToPcm16(float fSample);

private:
    struct Buffer
    {
        WAVEHDR header {};
        std::unique_ptr<char[]> data;
        std::atomic<bool> bInUse { false };
    };
    void FreeBuffers();
    Buffer* TakeFreeBuffer();

    std::vector<std::unique_ptr<Buffer>> m_buffers;
    CBinarySemaphore m_semaphore;
    CWaveFileWriter* m_pWriter = nullptr;
    // Whether the attached writer has had its first sound: only the silence before it is skipped.
    bool m_bRecordingSounded = false;
};

} // namespace qm
