// Editing a vertical event as a whole: the order of its voices.
#include "score/model/verticaleventchunk.h"

#include "editing/edittransaction.h"
#include "editing/verticaleventoperations.h"
#include "score/model/voiceorderer.h"

namespace qm {

void CVerticalEventChunk::ReorderVoices(CEditTransaction* pTransaction, bool /*bMoveSpanners*/)
{
    CVoiceOrderer orderer;
    TVoiceOrder order {};
    if (!orderer.ComputeOrder(this, order) || order == TVoiceOrder { 0, 1, 2, 3 })
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpVeReorderVoices>(this, order));
    else
        ApplyVoiceOrder(order);
}

} // namespace qm
