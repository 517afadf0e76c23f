/*
 * Gives playback one place to report to: the registered sink, or a default object whose view hints
 * go through the document and whose command update goes to the action manager.
 */
#include "midi/playback/sequencer/playbacksink.h"

#include "framework/docview/document.h"
#include "framework/windows/actionmanager.h"
#include "midi/model/midi.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "score/model/scoredocument.h"

namespace qm {

namespace {
// Holds a plain pointer that is not deleted here, so whoever registers a sink must keep it alive
// until it is replaced.
IPlaybackSink*& RegisteredPlaybackSink()
{
    static IPlaybackSink* s_pSink = nullptr;
    return s_pSink;
}
} // namespace

int CPlayTimeHint::GetPartTime(const CMidiPart* pPart) const
{
    if (!pPart || !m_pMidi)
        return -1;
    const int nIndex = m_pMidi->GetPartIndex(pPart);
    // An index beyond the recorded times gives -1, the same answer as no part or no document,
    // instead of reading past the vector.
    return nIndex >= 0 && nIndex < int(m_partTimes.size()) ? m_partTimes[std::size_t(nIndex)] : -1;
}

void IPlaybackSink::UpdateAllViews(CMidi& midi, int nHint, CObject* pHint)
{
    IScoreDocument* pHost = midi.GetDocument();
    if (CDocument* pDocument = pHost ? pHost->GetDocument() : nullptr)
        pDocument->UpdateAllViews(nullptr, LPARAM(nHint), pHint);
}

void IPlaybackSink::UpdateMidiViews(CMidi& midi, int nHint, CObject* pHint)
{
    midi.UpdateMidiViews(nHint, pHint);
}

void IPlaybackSink::UpdateActions()
{
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
        pManager->UpdateActions();
}

IPlaybackSink& GetPlaybackSink()
{
    static IPlaybackSink s_default;
    IPlaybackSink* pSink = RegisteredPlaybackSink();
    return pSink ? *pSink : s_default;
}

IPlaybackSink* SetPlaybackSink(IPlaybackSink* pSink)
{
    // Read before the overwrite, so that a caller can put the former sink back later.
    IPlaybackSink* pFormer = RegisteredPlaybackSink();
    RegisteredPlaybackSink() = pSink;
    return pFormer;
}

} // namespace qm
