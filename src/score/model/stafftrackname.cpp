/*
 * Keeps the track name event in a staff's measures in step with the staff's name. The first such
 * event in bar order is the one looked at: an ossia staff has it deleted, another staff has its
 * text updated, or gets a new event at time 0 if it has none.
 */
#include "score/model/staff.h"

#include "editing/edittransaction.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/symbols/midieventchunks.h"

namespace qm {

CMetaEvChunk* CStaff::FindTrackNameChunk() const
{
    for (int nBar = 0; nBar < GetMeasureCount(); ++nBar) {
        if (const CMeasure* pMeasure = GetMeasure(nBar))
            if (auto* pTrackName = dynamic_cast<CMetaEvChunk*>(
                    pMeasure->GetFirstMidiChunk(CMetaEvChunk::TAG, int(CMidiChunk::META_TRACK_NAME))))
                return pTrackName;
    }
    return nullptr;
}

void CStaff::SyncTrackName(CEditTransaction* pTransaction)
{
    CMetaEvChunk* pTrackName = FindTrackNameChunk();
    if (IsOssia()) {
        if (pTrackName)
            pTrackName->Delete(pTransaction);
        return;
    }
    const CString strName = GetName();
    if (pTrackName) {
        // Comparing first avoids an edit when the text already matches.
        if (pTrackName->GetText() != strName)
            pTrackName->SetText(pTransaction, strName);
        return;
    }
    // A deleted measure leaves its slot empty.
    CMeasure* pFirst = nullptr;
    for (int nBar = 0; !pFirst && nBar < GetMeasureCount(); ++nBar)
        pFirst = GetMeasure(nBar);
    if (!pFirst)
        return;
    if (pTransaction) {
        CMetaEvChunk::InsertText(
            pTransaction, pFirst, pTransaction->NewObjectId(), CMidiChunk::META_TRACK_NAME, 0, strName);
        return;
    }
    // Without a transaction the new id comes from the score's counter, so nothing is created if
    // either is absent.
    CScore* pScore = GetScore();
    if (!pScore || !pScore->GetIdCounter())
        return;
    auto* pChunk = new CMetaEvChunk(NextObjectId(*pScore->GetIdCounter()), CMidiChunk::META_TRACK_NAME);
    pChunk->SetText(nullptr, strName);
    // A chunk that was not attached still belongs to this method and is freed here.
    if (!pChunk->Attach(pFirst))
        delete pChunk;
    else
        pChunk->SetTimeDirect(0);
}

} // namespace qm
