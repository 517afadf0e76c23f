// CAudioFileWriter: turns a document's MIDI performance into an audio file for the export. A
// writer is started for a document, then runs inside a progress task until the audio is complete
// or the progress was cancelled, and is stopped again on failure.
#pragma once

namespace qm {

class CMidi;
class CProgressInterface;

// What an audio export needs of a document: its MIDI performance and its play and stop commands.
class IAudioExportDocument
{
public:
    virtual ~IAudioExportDocument() = default;
    // The performance to render; null when the document has none.
    virtual CMidi* GetExportMidi() = 0;
    virtual void PlayMidi() = 0;
    virtual void StopMidi() = 0;
};

class CAudioFileWriter
{
public:
    virtual ~CAudioFileWriter() = default;
    // Starts the document playing; true when the export can run.
    virtual bool BeginExport(IAudioExportDocument& document);
    // Stops the document; true.
    virtual bool EndExport(IAudioExportDocument& document);
    // Returns when the audio is complete or the progress was cancelled; a writer that cannot make
    // the audio cancels the progress.
    virtual void Run(CProgressInterface& progress) = 0;
};

} // namespace qm
