// CFluidSynthFileWriter: renders a document offline with a FluidSynth player of its own, faster
// than real time. BeginExport writes the performance to a temporary Standard MIDI File (format 0,
// the played timing); Run plays it through a private synthesiser into a raw audio file of
// interleaved 16-bit little-endian stereo samples at 44,100 Hz, the format the MP3 encoder reads.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "midi/playback/audioexport/audiofilewriter.h"

namespace qm {

class CFluidSynthFileWriter : public CAudioFileWriter
{
public:
    enum : int { kRenderSampleRate = 44100, kRenderFrameBytes = 4 };

    CFluidSynthFileWriter(DWORD nSettingsId, DWORD nListId, const CString& strAudioPath);
    // Deletes the temporary MIDI file.
    ~CFluidSynthFileWriter() override;

    // Writes the temporary MIDI file (created exclusively); false when the document has no
    // performance or the file cannot be written.
    bool BeginExport(IAudioExportDocument& document) override;
    // Nothing to stop: true.
    bool EndExport(IAudioExportDocument& document) override;
    // Does nothing without both paths.
    void Run(CProgressInterface& progress) override;

    const CString& GetMidiPath() const { return m_strMidiPath; }
    const CString& GetAudioPath() const { return m_strAudioPath; }

private:
    void RemoveMidiFile();

    DWORD m_nSettingsId;
    DWORD m_nListId;
    CString m_strAudioPath;
    CString m_strMidiPath;
};

} // namespace qm
