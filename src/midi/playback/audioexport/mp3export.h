// The MP3 and WAV exports of a document: the first open native sound device (else a stand-alone SoundFont
// writer with the settings of "Soundfont A") renders the performance into a temporary audio file,
// and the MP3 encoder turns it into the chosen file. Both stages run as progress tasks; the
// temporary files are created exclusively and removed afterwards.
#pragma once

#include "framework/core/afxstr.h"

#include <QByteArray>

namespace qm {

class IAudioExportDocument;

// "Exporting to MP3 failed" is shown and false returned when the render or the encoding fails or
// is cancelled; a file already at the output path is then left as it was.
bool ExportDocumentToMp3(IAudioExportDocument& document, const CString& strOutputPath);

// The WAV export: the SoundFont render of the performance (the settings of "Soundfont A", its
// peaks limited) as a 16-bit stereo WAV file at 44,100 Hz. The file is written beside the target
// and replaces it only when complete. "Exporting to WAV failed" is shown and false returned when
// the render or the write fails or is cancelled; an existing file is then left as it was.
bool ExportDocumentToWav(IAudioExportDocument& document, const CString& strOutputPath);

// The 44-byte header of a PCM WAV file of 16-bit stereo samples at 44,100 Hz holding nDataBytes.
QByteArray MakeWavHeader(quint32 nDataBytes);

} // namespace qm
