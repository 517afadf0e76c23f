/*
 * Default start and stop of an export: both forward to the document's playback commands and report
 * success unconditionally.
 */
#include "midi/playback/audioexport/audiofilewriter.h"

namespace qm {

bool CAudioFileWriter::BeginExport(IAudioExportDocument& document)
{
    document.PlayMidi();
    return true;
}

bool CAudioFileWriter::EndExport(IAudioExportDocument& document)
{
    document.StopMidi();
    return true;
}

} // namespace qm
