// MP3Encoder: encodes interleaved 16-bit stereo samples at 44,100 Hz from a raw, WAV or AIFF file
// into an MP3 file with LAME. CAudioFileInfo finds where the samples of a WAV or AIFF file begin
// and whether the file holds samples the encoder reads at all.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <cstdint>

struct lame_global_struct;
class QFile;

namespace qm {

class CProgressInterface;

struct MP3EncoderParameters
{
    int nChannels = 2;
    int nSampleRate = 44100;
    uint16_t nBitRate = 192;
    // LAME's MPEG mode: 0 stereo, 1 joint stereo, 3 mono.
    int nMode = 0;
    // LAME's quality, 0 (best) to 9.
    int nQuality = 5;
};

enum : DWORD {
    kMp3ChannelModeSetting = 8368,
    kMp3BitRateSetting = 8369,
    kMp3QualitySetting = 8370,
};

// The LAME values of the export's options: bit rate 0 → 192, 1 → 224, 2 → 256, else 64 kbit/s;
// channel mode 0 → mono, 2 → joint stereo, else stereo; quality 0 → 7, 2 → 2, else 5.
MP3EncoderParameters MP3EncoderParametersFromOptions(
    int nBitRateOption, int nChannelOption, int nQualityOption);

class MP3Encoder;
// The export commands' name for it.
using CMP3Encoder = MP3Encoder;

class MP3Encoder
{
public:
    explicit MP3Encoder(bool bLittleEndian);
    ~MP3Encoder();
    MP3Encoder(const MP3Encoder&) = delete;
    MP3Encoder& operator=(const MP3Encoder&) = delete;

    // The parameters of the export's three settings; true when LAME accepted them.
    bool Configure();
    bool SetParameters(const MP3EncoderParameters& parameters);
    // Encodes the input from the data offset into the output, which is replaced only by a complete
    // MP3. False when a file cannot be opened, LAME reports an error, or the progress was
    // cancelled; the output is then left as it was.
    bool Encode(
        CProgressInterface& progress, const CString& strInput, const CString& strOutput, DWORD dwDataOffset);

private:
    lame_global_struct* m_pLame;
    bool m_bLittleEndian;
};

class CAudioFileInfo
{
public:
    enum : int { kFormatUnknown = 0, kFormatWav = 1, kFormatAiff = 2 };

    // Recognises an AIFF, else a WAV file of 16-bit PCM stereo samples at 44,100 Hz (what the
    // encoder reads); any other file is not recognised.
    bool Probe(const CString& strPath);
    DWORD GetDataOffset() const { return m_dwDataOffset; }
    int GetFormat() const { return m_nFormat; }
    int GetChannels() const { return m_nChannels; }
    int GetSampleRate() const { return m_nSampleRate; }
    int GetBitsPerSample() const { return m_nBitsPerSample; }
    int GetBytesPerSample() const { return m_nBytesPerSample; }
    int GetBlockAlign() const { return m_nBlockAlign; }

private:
    bool ProbeAiff(QFile& file);
    bool ProbeWav(QFile& file);

    CString m_strPath;
    int m_nFormat = kFormatUnknown;
    DWORD m_dwDataOffset = 0;
    int m_nChannels = 0;
    int m_nSampleRate = 0;
    int m_nBitsPerSample = 0;
    int m_nBytesPerSample = 0;
    int m_nBlockAlign = 0;
};

} // namespace qm
