// The MP3 export of a document: the first open native sound device (else a stand-alone SoundFont
// writer with the settings of "Soundfont A") renders the performance into a temporary audio file,
// and the MP3 encoder turns it into the chosen file. Both stages run as progress tasks; the
// temporary files are created exclusively and removed afterwards.
#pragma once

#include "framework/core/afxstr.h"

namespace qm {

class IAudioExportDocument;

// "Exporting to MP3 failed" is shown and false returned when the render or the encoding fails or
// is cancelled; the output then holds what was encoded so far, or nothing.
bool ExportDocumentToMp3(IAudioExportDocument& document, const CString& strOutputPath);

} // namespace qm
