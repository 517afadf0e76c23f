// The undoable change of a MIDI-event chunk's values: the chunk takes a whole TMidiChunkData
// record; the inverse puts the old record back.
#pragma once

#include "editing/operation.h"
#include "score/symbols/midieventchunks.h"

namespace qm {

class COpMidiChunkChg : public CScoreAtomOperation
{
public:
    // The chunk's current values become the old record.
    COpMidiChunkChg(CMidiChunk* pChunk, const TMidiChunkData& data);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

    const TMidiChunkData& GetNewData() const { return m_new; }
    const TMidiChunkData& GetOldData() const { return m_old; }

private:
    COpMidiChunkChg() = default;
    TMidiChunkData m_new;
    TMidiChunkData m_old;
};

} // namespace qm
