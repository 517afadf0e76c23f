// CWaveFileWriter: the WAV recording of an export through the VST device. The wave device's tap
// hands it the PCM of every played block (AppendData, on the engine's worker thread) into
// preallocated buffers; Run, on the export's worker thread, writes them into a 16-bit PCM WAV file
// until the document stops playing, then appends the tail of silence and corrects the sizes.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "midi/playback/audioexport/audiofilewriter.h"

#include <QFile>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace qm {

// What a recording follows while it runs: whether the document still plays, where it is and where
// it ends, in ticks. Without one set, the playback controller's playing document.
class IWaveRecordingSource
{
public:
    virtual ~IWaveRecordingSource() = default;
    virtual bool IsPlaying() = 0;
    virtual long long GetPlayPosition() = 0;
    virtual long long GetPlayEndTime() = 0;
};
// Sets the source (null restores the playback controller's); returns the previous one.
IWaveRecordingSource* SetWaveRecordingSource(IWaveRecordingSource* pSource);

class CWaveFileWriter : public CAudioFileWriter
{
public:
    enum : DWORD { kTrailingSilenceBytes = 91728, kHeaderBytes = 44 };

    explicit CWaveFileWriter(const CString& strPath);
    // Waits until Run has closed its file.
    ~CWaveFileWriter() override;

    void PrepareBuffers(UINT nCount, DWORD dwSize);
    void SetFormat(WORD nChannels, DWORD dwSampleRate, WORD nBitsPerSample);
    // No more data will come.
    void Finish();
    // Copies the bytes into a free buffer; false, the bytes dropped, when no free buffer holds them.
    // A drop fails the recording: Run then cancels the export rather than leave a gap in the file.
    bool AppendData(const void* pBytes, DWORD dwLength);
    // Writes the file; a cancelled export (or a dropped chunk, or a file that cannot be written)
    // deletes it and leaves the progress cancelled.
    void Run(CProgressInterface& progress) override;

    const CString& GetPath() const { return m_strPath; }
    DWORD GetDataBytes() const { return m_dwDataBytes; }
    bool HasDropped() const;

private:
    struct DataBuffer
    {
        std::unique_ptr<char[]> bytes;
        DWORD dwCapacity = 0;
        DWORD dwUsed = 0;
    };
    bool WriteHeader();
    bool WriteData();
    void FinishFile(bool bKeep);

    CString m_strPath;
    QFile m_file;
    std::vector<std::unique_ptr<DataBuffer>> m_storage;
    std::deque<DataBuffer*> m_free;
    std::deque<DataBuffer*> m_filled;
    bool m_bFinish = false;
    bool m_bDropped = false;
    bool m_bRunning = false;
    mutable std::recursive_mutex m_lock;
    std::condition_variable_any m_changed;
    WORD m_nChannels = 0;
    DWORD m_dwSampleRate = 0;
    WORD m_nBitsPerSample = 0;
    int m_nLastStep = 0;
    long long m_nEndTime = 1;
    DWORD m_dwDataBytes = 0;
};

} // namespace qm
