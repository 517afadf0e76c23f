/*
 * Moves a tempo symbol after its tempo event: first into the right measure, then to the right
 * position, so that the time is converted by the measure the symbol ends up in.
 */
#include "score/symbols/tempochange.h"

#include "midi/model/midimeasure.h"
#include "midi/model/midisystem.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/system.h"

namespace qm {

bool ITempoChange::SyncFromMidi(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime)
{
    // The interface knows nothing of measures or positions, so the cast reaches the chunk that
    // implements it; an object that is no measure chunk ends in false.
    auto* pChunk = dynamic_cast<CMeasureChunk*>(this);
    CMeasure* pMeasure = pChunk ? pChunk->GetMeasure() : nullptr;
    CMidiSystem* pMidiSystem = pMidiMeasure ? pMidiMeasure->GetSystem() : nullptr;
    CSystem* pColumn = pMidiSystem ? pMidiSystem->GetScoreSystem() : nullptr;
    if (!pMeasure || !pColumn)
        return false;
    if (pColumn != pMeasure->GetSystem()) {
        // The same staff is the same row in every bar column.
        const CSystem* pOwnColumn = pMeasure->GetSystem();
        const int nRow = pOwnColumn ? pOwnColumn->IndexOfMeasure(pMeasure) : -1;
        CMeasure* pTarget = nRow >= 0 ? pColumn->GetMeasure(nRow) : nullptr;
        if (!pTarget || !pChunk->ChangeMeasure(pTransaction, pTarget))
            return false;
        pMeasure = pTarget;
    }
    int nPosition = pMeasure->TimeToPosition(DWORD(nTime < 0 ? 0 : nTime));
    // Compared before SetPosition, so a symbol already in place gets no position step.
    if (nPosition == pChunk->GetPosition())
        return true;
    return pChunk->SetPosition(pTransaction, pChunk->ValidatePos(nPosition));
}

} // namespace qm
