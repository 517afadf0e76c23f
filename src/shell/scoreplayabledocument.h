// The score document as the jukebox plays it: opened hidden (no frame, no view, no progress, no
// questions about missing page images) and played through its own MIDI document.
#pragma once

#include "midi/playback/jukebox/playabledocument.h"

#include <memory>

namespace qm {

class CQuavermont4Doc;

class CScorePlayableDocument : public IPlayableDocument
{
public:
    CScorePlayableDocument();
    ~CScorePlayableDocument() override;

    bool OpenHidden(const CString& strPath) override;
    void PlayMidi() override;
    void StopMidi() override;
    void TogglePauseMidi() override;
    void CloseDocument() override;

    CQuavermont4Doc* GetDocument() const { return m_pDocument.get(); }

private:
    std::unique_ptr<CQuavermont4Doc> m_pDocument;
};

// Registers the score document as the jukebox's document.
void RegisterScorePlayableDocument();

} // namespace qm
