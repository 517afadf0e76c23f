// IPlayableDocument: what the jukebox needs of a document: opened hidden by path (no frame, no
// view, no progress display, no recent-file entry), played through its own MIDI playback, stopped,
// paused and closed. The score document implements it; the shell registers the maker at start-up.
#pragma once

#include "framework/core/afxstr.h"

#include <functional>
#include <memory>

namespace qm {

class IPlayableDocument
{
public:
    virtual ~IPlayableDocument() = default;
    // False when the file cannot be opened.
    virtual bool OpenHidden(const CString& strPath) = 0;
    virtual void PlayMidi() = 0;
    virtual void StopMidi() = 0;
    virtual void TogglePauseMidi() = 0;
    virtual void CloseDocument() = 0;
};

using PlayableDocumentMaker = std::function<std::unique_ptr<IPlayableDocument>()>;
// Registers the maker (empty unregisters) and returns the previous one.
PlayableDocumentMaker SetPlayableDocumentMaker(PlayableDocumentMaker maker);
// A new document, or null without a maker.
std::unique_ptr<IPlayableDocument> MakePlayableDocument();

} // namespace qm
