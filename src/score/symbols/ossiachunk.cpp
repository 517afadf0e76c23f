/*
 * Implements the ossia spanner, which marks a stretch between two ends and has no drawing or stems
 * of its own. Create builds it through the shared spanner code, and OnEndsMoved tidies the ends
 * after a drag, first snapping them to the bar edges and then putting them in order.
 */
#include "score/symbols/ossiachunk.h"

#include "editing/edittransaction.h"
#include "framework/io/zavformat.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"

namespace qm {

const DWORD COssiaChunkData::TAG = MakeZAVTag("oss-");
const DWORD COssiaChunk::TAG = MakeZAVTag("oss~");
const TSpannerTags COssiaChunkData::TAGS
    = { MakeZAVTag("oss-"), MakeZAVTag("oss["), MakeZAVTag("oss]"), MakeZAVTag("oss~") };

QM_REGISTER_SCORE_CLASSES(COssiaChunkData)
{
    registry.Register(
        COssiaChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // The creation value is not passed on, since an ossia has no kind.
            return std::make_unique<COssiaChunkData>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

COssiaChunk::COssiaChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id)
    : TEndedSpannerSegment(TAG, pData, pKind, id)
{
}

COssiaChunkData::COssiaChunkData(DWORD id, int /*nValue*/)
    : TEndedSpannerData(TAGS, id)
{
}

COssiaChunkData* COssiaChunkData::Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
    int nStartPosition, CMeasure* pEndMeasure, int nEndPosition)
{
    return dynamic_cast<COssiaChunkData*>(
        CreateEndedSpanner(pTransaction, TAGS, 0, pStartMeasure, nStartPosition, pEndMeasure, nEndPosition));
}

CLongChunk* COssiaChunkData::CreateAnchor()
{
    return new COssiaChunk(this, this, GetObjectId());
}

bool COssiaChunkData::TakesStartX() const
{
    // False without a start end, and also for a start at 0, where the bar's own edge is used.
    return GetStart() && GetStart()->GetPosition() != 0;
}

bool COssiaChunkData::TakesEndX() const
{
    return GetEnd() && GetEnd()->GetPosition() != BAR_END;
}

void COssiaChunkData::OnEndsMoved(CEditTransaction* pTransaction)
{
    CMeasureChunk* pStart = GetStart();
    CMeasureChunk* pEnd = GetEnd();
    // Both limits are exclusive: 1637 snaps to 0, while 1638 stays. Snapping comes before the
    // order check, so that check compares the final positions.
    for (CMeasureChunk* pChunk : { pStart, pEnd }) {
        if (!pChunk)
            continue;
        if (pChunk->GetPosition() < SNAP_START)
            pChunk->SetPosition(pTransaction, 0);
        else if (pChunk->GetPosition() > SNAP_END)
            pChunk->SetPosition(pTransaction, BAR_END);
    }
    // Ends in different measures are left alone, as their positions count within separate bars.
    if (pStart && pEnd && pStart->GetMeasure() == pEnd->GetMeasure()
        && pStart->GetPosition() >= pEnd->GetPosition()) {
        // The old start is saved because the next line overwrites it. Start 20000 and end 12000
        // become 11999 and 20001; two ends at 5000 become 4999 and 5001, so the step of one keeps
        // equal ends apart.
        const int nOldStart = pStart->GetPosition();
        pStart->SetPosition(pTransaction, pEnd->GetPosition() - 1);
        pEnd->SetPosition(pTransaction, nOldStart + 1);
    }
}

bool COssiaChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    CEditGroup group(pTransaction, 0);
    DeleteEnds(pTransaction);
    return DeleteData(pTransaction);
}

bool COssiaChunkData::SegmentAcceptsTool(DWORD modeFlags, int /*nToolId*/, int nOptions) const
{
    // The force bit refuses here, even in select mode, whereas the octave line accepts on it.
    return (nOptions & 1) == 0 && (modeFlags & 0x100) != 0;
}

} // namespace qm
