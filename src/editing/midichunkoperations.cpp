/*
 * Replaces the event data of a MIDI chunk in a way that can be undone: the constructor copies the
 * present data and the path, Do writes the new data to the chunk found there, and the inverse
 * swaps the two.
 */
#include "editing/midichunkoperations.h"

namespace qm {

COpMidiChunkChg::COpMidiChunkChg(CMidiChunk* pChunk, const TMidiChunkData& data)
    : CScoreAtomOperation(1)
    , m_new(data)
{
    if (pChunk)
        m_old = pChunk->GetEventData();
    SetPathEntry(LEVEL_CHUNK, pChunk);
    SetMeasurePath(pChunk ? pChunk->GetMeasure() : nullptr);
}

bool COpMidiChunkChg::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pChunk = Target<CMidiChunk>(LEVEL_CHUNK);
    if (!pChunk)
        return false;
    pChunk->SetEventData(m_new);
    return true;
}

std::unique_ptr<COperation> COpMidiChunkChg::CreateInverse() const
{
    std::unique_ptr<COpMidiChunkChg> pInverse(new COpMidiChunkChg());
    CopyPathTo(*pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

} // namespace qm
