/*
 * Encodes 16-bit PCM into MP3 through LAME and recognises the WAV and AIFF files that can be fed
 * to it. An encoder needs its parameters set before Encode, which reads the input in chunks from a
 * given offset, splits it into left and right samples and writes what LAME returns. CAudioFileInfo
 * supplies that offset and, through its format, the byte order: it walks the chunks of the file
 * and accepts a single sample layout. The output is committed only after the last tag has been
 * written, so an error or a cancellation noticed on the way leaves the former file in place.
 */
#include "midi/playback/audioexport/mp3encoder.h"

#include "framework/core/logging.h"
#include "framework/progress/progressinterface.h"
#include "settings/propertiesowner.h"

#include <QFile>
#include <QSaveFile>

#include <lame/lame.h>

#include <chrono>
#include <vector>

namespace qm {

namespace {

enum : int {
    // A stereo chunk is 8,192 * 2 * 2 = 32,768 input bytes, and the MP3 buffer comes to 10,240 +
    // 7,200 = 17,440 bytes.
    kChunkFrames = 8192,
    // LAME's documented worst case for a call of kChunkFrames samples: 1.25 × samples + 7,200.
    kMp3BufferBytes = kChunkFrames * 5 / 4 + 7200,
    kEncoderProgressPollMs = 201,
};

const char* Mp3ModeName(int nMode)
{
    return nMode == 3 ? "Mono" : nMode == 0 ? "Stereo" : "JStereo";
}

QString QPath(const CString& strPath)
{
    return QString::fromUtf8(strPath.GetString());
}

// The bytes are read as unsigned because a plain char such as AC may be negative and would spoil
// the upper bits: 40 0E AC 44 gives 0x400EAC44.
DWORD ReadBE32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
}

int ReadBE16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] << 8 | b[1];
}

// The reverse order of ReadBE32: 44 AC 00 00 gives 0xAC44, which is 44,100.
DWORD ReadLE32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return DWORD(b[3]) << 24 | DWORD(b[2]) << 16 | DWORD(b[1]) << 8 | b[0];
}

int ReadLE16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[1] << 8 | b[0];
}

// Walks the chunks from offset 12 to the one named; the file is left after its 8-byte header.
bool FindChunk(QFile& file, const char* pszId, bool bBigEndian, DWORD& dwSize)
{
    // The first 12 bytes are the container's id, size and type. Starting there on each call makes
    // the search independent of the order of the chunks and of how much of the last one was read.
    if (!file.seek(12))
        return false;
    char header[8];
    // An incomplete header means the end of the file, so the chunk is absent.
    while (file.read(header, 8) == 8) {
        dwSize = bBigEndian ? ReadBE32(header + 4) : ReadLE32(header + 4);
        if (qstrncmp(header, pszId, 4) == 0)
            return true;
        if (!file.seek(file.pos() + qint64(dwSize)))
            return false;
    }
    return false;
}

} // namespace

MP3EncoderParameters MP3EncoderParametersFromOptions(
    int nBitRateOption, int nChannelOption, int nQualityOption)
{
    MP3EncoderParameters parameters;
    // The last branch also takes unknown values, so an option of -1 gives 64 kbit/s.
    parameters.nBitRate = nBitRateOption == 0 ? 192
        : nBitRateOption == 1                 ? 224
        : nBitRateOption == 2                 ? 256
                                              : 64;
    parameters.nMode = nChannelOption == 0 ? 3 : nChannelOption == 2 ? 1 : 0;
    parameters.nQuality = nQualityOption == 0 ? 7 : nQualityOption == 2 ? 2 : 5;
    return parameters;
}

// lame_init may return null; SetParameters and Encode then fail and the destructor has nothing to
// close.
MP3Encoder::MP3Encoder(bool bLittleEndian)
    : m_pLame(lame_init())
    , m_bLittleEndian(bLittleEndian)
{
}

MP3Encoder::~MP3Encoder()
{
    if (m_pLame)
        lame_close(m_pLame);
}

bool MP3Encoder::Configure()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    // Without a settings owner each option is -1, which selects the fallbacks: 64 kbit/s, stereo,
    // quality 5.
    const auto option = [pSettings](DWORD nId) { return pSettings ? pSettings->GetDialogInt(nId) : -1; };
    return SetParameters(MP3EncoderParametersFromOptions(
        option(kMp3BitRateSetting), option(kMp3ChannelModeSetting), option(kMp3QualitySetting)));
}

bool MP3Encoder::SetParameters(const MP3EncoderParameters& parameters)
{
    QM_VLOG(1) << "MP3Encoder parameters:\n"
               << "    number of channels: " << parameters.nChannels << "\n"
               << "    samplerate: " << parameters.nSampleRate << "\n"
               << "    bitrate: " << parameters.nBitRate << "\n"
               << "    mode: " << Mp3ModeName(parameters.nMode) << "\n"
               << "    quality: " << parameters.nQuality;
    if (!m_pLame)
        return false;
    lame_set_num_channels(m_pLame, parameters.nChannels);
    lame_set_in_samplerate(m_pLame, parameters.nSampleRate);
    lame_set_brate(m_pLame, parameters.nBitRate);
    lame_set_mode(m_pLame, MPEG_mode(parameters.nMode));
    lame_set_quality(m_pLame, parameters.nQuality);
    // LAME works out its configuration from the values set above, so this call comes last; a
    // negative result means that it rejected them.
    return lame_init_params(m_pLame) >= 0;
}

bool MP3Encoder::Encode(
    CProgressInterface& progress, const CString& strInput, const CString& strOutput, DWORD dwDataOffset)
{
    if (!m_pLame)
        return false;
    QFile input(QPath(strInput));
    // The MP3 goes to a temporary file that replaces the chosen one only when it is complete: a
    // cancelled or failed export leaves a file that was there before as it was.
    QSaveFile output(QPath(strOutput));
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly))
        return false;

    const qint64 nSize = input.size();
    input.seek(qint64(dwDataOffset));
    // Steps are input bytes, limited to the largest int for files of 2 GiB and more.
    progress.BeginSteps(int(std::min<qint64>(nSize, 0x7FFFFFFF)));

    const int nChannels = lame_get_num_channels(m_pLame) == 2 ? 2 : 1;
    std::vector<char> inputBuffer(size_t(nChannels) * kChunkFrames * 2);
    std::vector<short> left(kChunkFrames);
    std::vector<short> right(kChunkFrames);
    std::vector<unsigned char> mp3Buffer(kMp3BufferBytes);
    // Zero bytes count as success, since LAME often keeps samples back and returns nothing for a
    // call.
    const auto write = [&output](const unsigned char* pBytes, qint64 n) {
        return n <= 0 || output.write(reinterpret_cast<const char*>(pBytes), n) == n;
    };

    using Clock = std::chrono::steady_clock;
    auto stamp = Clock::now();
    bool bOk = true;
    qint64 nRead = input.read(inputBuffer.data(), qint64(inputBuffer.size()));
    while (nRead > 0) {
        // A full stereo chunk gives 32,768 / 4 = 8,192 frames; the division drops an incomplete
        // frame at the end.
        const int nFrames = int(nRead / (nChannels * 2));
        const auto* pSamples = reinterpret_cast<const unsigned char*>(inputBuffer.data());
        for (int i = 0; i < nFrames; ++i) {
            for (int c = 0; c < nChannels; ++c) {
                // Each sample takes two bytes: the right sample of frame 3 starts at (3 * 2 + 1) *
                // 2 = 14.
                const unsigned char* p = pSamples + (i * nChannels + c) * 2;
                // The bytes 34 12 give 0x1234 in little-endian order, and 12 34 gives the same in
                // big-endian order, whatever the host uses.
                const short sample = m_bLittleEndian ? short(p[0] | p[1] << 8) : short(p[1] | p[0] << 8);
                (c == 0 ? left : right)[size_t(i)] = sample;
            }
            if (nChannels == 1)
                right[size_t(i)] = 0;
        }
        const int nBytes = lame_encode_buffer(
            m_pLame, left.data(), right.data(), nFrames, mp3Buffer.data(), kMp3BufferBytes);
        if (nBytes < 0 || !write(mp3Buffer.data(), nBytes)) {
            bOk = false;
            break;
        }
        progress.StepBy(int(nRead));
        // Cancellation is looked at no more often than the poll interval; it clears bOk, which
        // skips the flush, the tags and the commit.
        if (Clock::now() - stamp >= std::chrono::milliseconds(kEncoderProgressPollMs)) {
            if (progress.IsCancelled()) {
                bOk = false;
                break;
            }
            stamp = Clock::now();
        }
        nRead = input.read(inputBuffer.data(), qint64(inputBuffer.size()));
    }
    // A read returns 0 at the end but a negative number on an error, which must not pass for a
    // complete input.
    if (bOk && nRead < 0)
        bOk = false;

    if (bOk) {
        // LAME still holds the last samples in its own buffers; without the flush the end of the
        // music would be missing.
        const int nFlushed = lame_encode_flush(m_pLame, mp3Buffer.data(), kMp3BufferBytes);
        bOk = nFlushed >= 0 && write(mp3Buffer.data(), nFlushed);
    }
    if (bOk) {
        // The getters return the size they need, even when it exceeds the buffer; such a tag is
        // left out instead of being written from incomplete data.
        const auto tag = [this, &mp3Buffer](size_t (*get)(lame_global_flags*, unsigned char*, size_t)) {
            const size_t n = get(m_pLame, mp3Buffer.data(), mp3Buffer.size());
            return n <= mp3Buffer.size() ? qint64(n) : qint64(0);
        };
        // The order matters: the ID3v1 tag belongs at the end of the file, where the output stands
        // now. Then writing returns to the start for the ID3v2 tag and the LAME frame behind it,
        // which replaces the one reserved during encoding because its totals are known only now.
        bOk = write(mp3Buffer.data(), tag(lame_get_id3v1_tag)) && output.seek(0)
            && write(mp3Buffer.data(), tag(lame_get_id3v2_tag));
        const size_t nLameTag = lame_get_lametag_frame(m_pLame, mp3Buffer.data(), mp3Buffer.size());
        bOk = bOk && nLameTag <= mp3Buffer.size() && write(mp3Buffer.data(), qint64(nLameTag));
    }
    // Reached on success and failure alike, so the steps begun above are closed in either case.
    progress.EndSteps();
    return bOk && output.commit();
}

// CAudioFileInfo

bool CAudioFileInfo::Probe(const CString& strPath)
{
    m_strPath = strPath;
    // Clearing the former result first keeps a failed probe from showing the values of an earlier
    // file. Both probes below fill the fields only after their last check.
    m_nFormat = kFormatUnknown;
    m_dwDataOffset = 0;
    m_nChannels = m_nSampleRate = m_nBitsPerSample = m_nBytesPerSample = m_nBlockAlign = 0;
    QFile file(QPath(strPath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ProbeAiff(file) || ProbeWav(file);
}

bool CAudioFileInfo::ProbeAiff(QFile& file)
{
    char header[24];
    if (!file.seek(0) || file.read(header, 24) != 24 || qstrncmp(header, "FORM", 4) != 0
        || qstrncmp(header + 8, "AIFF", 4) != 0)
        return false;
    DWORD dwSize = 0;
    char comm[18];
    if (!FindChunk(file, "COMM", true, dwSize) || file.read(comm, 18) != 18)
        return false;
    // COMM holds the channels at 0, the frame count at 2, the bits at 6 and the ten-byte rate at
    // 8, 18 bytes in all.
    const int nChannels = ReadBE16(comm);
    const DWORD dwFrames = ReadBE32(comm + 2);
    const int nBits = ReadBE16(comm + 6);
    // The 80-bit extended sample rate of 44,100 begins 40 0E AC 44.
    const bool bRate44100 = ReadBE32(comm + 8) == 0x400EAC44;
    if (dwFrames == 0 || !bRate44100 || nBits != 16 || nChannels != 2)
        return false;
    char ssnd[8];
    if (!FindChunk(file, "SSND", true, dwSize) || file.read(ssnd, 8) != 8)
        return false;
    // The file now stands behind the two SSND fields, offset and block size, and the samples begin
    // that offset further on. With COMM directly before SSND and an offset of 0 they begin at 12 +
    // 26 + 8 + 8 = 54.
    m_dwDataOffset = DWORD(file.pos()) + ReadBE32(ssnd);
    m_nFormat = kFormatAiff;
    m_nChannels = nChannels;
    m_nSampleRate = 44100;
    m_nBitsPerSample = nBits;
    m_nBytesPerSample = (nBits + 7) / 8;
    m_nBlockAlign = nChannels * m_nBytesPerSample;
    return true;
}

bool CAudioFileInfo::ProbeWav(QFile& file)
{
    char header[24];
    if (!file.seek(0) || file.read(header, 24) != 24 || qstrncmp(header, "RIFF", 4) != 0
        || qstrncmp(header + 8, "WAVE", 4) != 0)
        return false;
    DWORD dwSize = 0;
    char fmt[16];
    if (!FindChunk(file, "fmt ", false, dwSize) || file.read(fmt, 16) != 16)
        return false;
    // Tag 1 is plain PCM. The 16 bytes read are the part common to all fmt chunks; a longer one
    // does no harm, as the next search starts again from offset 12.
    const int nTag = ReadLE16(fmt);
    const int nChannels = ReadLE16(fmt + 2);
    const DWORD dwRate = ReadLE32(fmt + 4);
    const int nBlockAlign = ReadLE16(fmt + 12);
    const int nBits = ReadLE16(fmt + 14);
    if (nTag != 1 || nChannels != 2 || dwRate != 44100 || nBits != 16)
        return false;
    if (!FindChunk(file, "data", false, dwSize))
        return false;
    // The search stops right behind the chunk header, where the samples begin: 12 + 24 + 8 = 44 in
    // a file with just a 16-byte fmt chunk before the data.
    m_dwDataOffset = DWORD(file.pos());
    m_nFormat = kFormatWav;
    m_nChannels = nChannels;
    m_nSampleRate = 44100;
    m_nBitsPerSample = nBits;
    m_nBytesPerSample = 2;
    m_nBlockAlign = nBlockAlign;
    return true;
}

} // namespace qm
