/*
 * Exports a document to MP3 or WAV by way of a temporary audio file. The MP3 path renders with the
 * first native sound device it finds, or else with the stand-alone FluidSynth writer, and then
 * encodes the result; the WAV path uses the stand-alone writer and puts a header before its raw
 * samples. Each stage runs only if the one before succeeded, with bDone carrying the result. Both
 * paths remove the temporary file before they report a failure to the user.
 */
#include "midi/playback/audioexport/mp3export.h"

#include "framework/core/globals.h"
#include "framework/progress/progressinterface.h"
#include "midi/playback/audioexport/fluidsynthfilewriter.h"
#include "midi/playback/audioexport/mp3encoder.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <QtEndian>

#include <cstring>
#include <memory>

namespace qm {

namespace {

const char* const kExportFailedText = "Exporting to MP3 failed";

// Runs the writer in a progress task; true when the audio file is complete and not empty.
bool RenderAudio(CAudioFileWriter& writer, const CString& strAudioPath)
{
    CProgressInterface progress([&writer](CProgressInterface& task) {
        writer.Run(task);
        return !task.IsCancelled();
    });
    // The size check catches a writer that returned without cancelling although it had nothing to
    // render.
    return progress.Run() && QFileInfo(QString::fromUtf8(strAudioPath.GetString())).size() > 0;
}

// Recording has to begin before the writer is fetched and is ended on each path, with or without a
// writer. EndExport is called only when the rendering failed after a successful start.
bool RenderWithDevice(
    IAudioExportDocument& document, CNativeSoundsDevice& device, const CString& strAudioPath)
{
    device.BeginFileRecording(strAudioPath);
    CAudioFileWriter* pWriter = device.GetFileWriter();
    bool bRendered = false;
    if (pWriter && pWriter->BeginExport(document)) {
        bRendered = RenderAudio(*pWriter, strAudioPath);
        if (!bRendered)
            pWriter->EndExport(document);
    }
    device.EndFileRecording();
    return bRendered;
}

bool RenderStandAlone(IAudioExportDocument& document, const CString& strAudioPath)
{
    CFluidSynthFileWriter writer(8364, 8363, strAudioPath);
    // Without a MIDI file the run renders nothing, which fails below.
    writer.BeginExport(document);
    return RenderAudio(writer, strAudioPath);
}

bool EncodeAudio(
    const CString& strAudioPath, const CString& strOutputPath, DWORD dwOffset, bool bLittleEndian)
{
    MP3Encoder encoder(bLittleEndian);
    encoder.Configure();
    CProgressInterface progress([&](CProgressInterface& task) {
        task.SetText("Exporting to MP3");
        return encoder.Encode(task, strAudioPath, strOutputPath, dwOffset) && !task.IsCancelled();
    });
    return progress.Run();
}

} // namespace

bool ExportDocumentToMp3(IAudioExportDocument& document, const CString& strOutputPath)
{
    // Opening the file reserves a unique name; it is closed again so that the renderer can open it
    // by path, and stays on disk until it is removed.
    QTemporaryFile audioFile(QDir::tempPath() + QStringLiteral("/nativeAudioFileXXXXXX"));
    bool bDone = audioFile.open();
    const CString audioPath(audioFile.fileName().toUtf8().constData());
    audioFile.close();

    CNativeSoundsDevice* pDevice = nullptr;
    // The loop stops at the first index that yields a device; none at all leaves the pointer null
    // and selects the stand-alone writer.
    for (int i = 0; i < kNativeDeviceCount && !pDevice; ++i)
        pDevice = NativeDeviceAt(i);
    if (bDone)
        bDone = pDevice ? RenderWithDevice(document, *pDevice, audioPath)
                        : RenderStandAlone(document, audioPath);

    // These defaults describe headerless little-endian samples, as the stand-alone writer makes
    // them; a probed file replaces them.
    DWORD dwOffset = 0;
    bool bLittleEndian = true;
    if (bDone && pDevice && pDevice->GetIndex() == kNativeVstDevice) {
        // The VST device records a WAV or AIFF file; only 16-bit stereo at 44,100 Hz is encodable.
        CAudioFileInfo info;
        // An unrecognised file ends the export here, since its offset and byte order would be
        // meaningless to the encoder.
        bDone = info.Probe(audioPath);
        dwOffset = info.GetDataOffset();
        // AIFF stores its samples high byte first, WAV low byte first.
        bLittleEndian = info.GetFormat() != CAudioFileInfo::kFormatAiff;
    }
    if (bDone)
        bDone = EncodeAudio(audioPath, strOutputPath, dwOffset, bLittleEndian);
    audioFile.remove();
    if (!bDone)
        AfxMessageBox(kExportFailedText, MB_OK | MB_ICONEXCLAMATION);
    return bDone;
}

// Builds the 44-byte header for the renderer's sample format. One second of audio is 176,400 data
// bytes, which gives a RIFF size of 176,436, a byte rate of 176,400 and a block size of 4.
QByteArray MakeWavHeader(quint32 nDataBytes)
{
    constexpr quint16 kChannels = 2;
    constexpr quint16 kBits = 16;
    constexpr quint32 kRate = CFluidSynthFileWriter::kRenderSampleRate;
    QByteArray header(44, '\0');
    auto* p = reinterpret_cast<uchar*>(header.data());
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own field and the id before it: 44 - 8 = 36 header bytes plus
    // the data.
    qToLittleEndian<quint32>(36 + nDataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20); // PCM
    qToLittleEndian<quint16>(kChannels, p + 22);
    qToLittleEndian<quint32>(kRate, p + 24);
    qToLittleEndian<quint32>(kRate * kChannels * kBits / 8, p + 28);
    qToLittleEndian<quint16>(kChannels * kBits / 8, p + 32);
    qToLittleEndian<quint16>(kBits, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(nDataBytes, p + 40);
    return header;
}

bool ExportDocumentToWav(IAudioExportDocument& document, const CString& strOutputPath)
{
    QTemporaryFile audioFile(QDir::tempPath() + QStringLiteral("/nativeAudioFileXXXXXX"));
    bool bDone = audioFile.open();
    const CString audioPath(audioFile.fileName().toUtf8().constData());
    audioFile.close();
    bDone = bDone && RenderStandAlone(document, audioPath);
    if (bDone) {
        QFile raw(audioPath.ToQString());
        QSaveFile wav(strOutputPath.ToQString());
        // The sizes in the header are 32-bit, so a render that would overflow them is refused. The
        // checks run from left to right, and the output is not opened unless the input is usable.
        bDone = raw.open(QIODevice::ReadOnly) && raw.size() < qint64(0xFFFFFFFFu) - 44
            && wav.open(QIODevice::WriteOnly) && wav.write(MakeWavHeader(quint32(raw.size()))) == 44;
        // Copying in blocks of 1 MiB keeps a long render out of memory. An empty block before the
        // end means a read error and ends the loop, which could otherwise go on forever.
        while (bDone && !raw.atEnd()) {
            const QByteArray block = raw.read(1 << 20);
            bDone = !block.isEmpty() && wav.write(block) == block.size();
        }
        // Without the commit QSaveFile discards what was written and a file already at the output
        // path stays as it was.
        bDone = bDone && wav.commit();
    }
    audioFile.remove();
    if (!bDone)
        AfxMessageBox("Exporting to WAV failed", MB_OK | MB_ICONEXCLAMATION);
    return bDone;
}

} // namespace qm
