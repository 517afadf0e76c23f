#include "recognition/locate/pagescorebuilder.h"

namespace qm {

CStemChunk* CPageScoreBuilder::AddStem(
    int /*nCursor*/, int /*x*/, int /*nDurationCode*/, int /*nDots*/, bool /*bUp*/, CBeamChunkData* /*pBeam*/)
{
    return nullptr;
}

CNoteChunk* CPageScoreBuilder::AddNoteHead(
    int /*nPosition*/, BYTE /*nAccidental*/, int /*nKind*/, const CRect& /*rect*/)
{
    return nullptr;
}

void CPageScoreBuilder::SetStemLength(
    int /*nCursor*/, CStemChunk* /*pStem*/, bool /*bUp*/, const CRect& /*rect*/)
{
}

} // namespace qm
