/*
 * Stores a tempo deviation in per mille and works out the resulting tempo each time it is asked,
 * so a change to an earlier tempo mark or word carries through without touching this chunk.
 * GetBaseTempo searches backwards through the staves of the bar column, GetTempo applies the
 * deviation to what it finds, and SetTempo derives a deviation from a wanted tempo. RubatoFromY
 * and RubatoToY convert between the deviation and a height in the band. Create serves both new
 * marks and the copies made by CopyTo.
 */
#include "score/symbols/temporubatochunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"

#include <algorithm>
#include <cstdint>

namespace qm {

const DWORD CTempoRubatoChunk::TAG = MakeZAVTag("temr");

QM_REGISTER_SCORE_CLASSES(CTempoRubatoChunk)
{
    registry.Register(
        CTempoRubatoChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CTempoRubatoChunk>(args.id);
        },
        SCORE_ROLE_MEASURE_CHUNK | SCORE_ROLE_RECORD);
}

namespace {

constexpr UINT kRubatoIdsProperties = 64753;
constexpr int kRubatoOutsideScoreTempo = 120;
constexpr int kRubatoBandHeight = CTempoRubatoChunk::BAND_TOP - CTempoRubatoChunk::BAND_BOTTOM;
// These two tags select the chunks that can supply a base tempo. Rubato marks have a tag of their
// own and are passed over, so one rubato never builds on another.
const DWORD kRubatoTempoMarkTag = MakeZAVTag("temk");
const DWORD kRubatoTempoWordTag = MakeZAVTag("temp");

// A chunk of the part's staves and the index of its bar column: the candidates of the base tempo.
struct TRubatoCandidate
{
    CMeasureChunk* pChunk = nullptr;
    int nColumn = 0;
};

int RubatoColumnOf(const CMeasureChunk* pChunk)
{
    const CMeasure* pMeasure = pChunk->GetMeasure();
    return pMeasure && pMeasure->GetSystem() ? pMeasure->GetSystem()->GetIndex() : 0;
}

// The last chunk of the measure or of the nearest earlier measure of its staff that holds one.
CMeasureChunk* RubatoLastChunkFrom(const CMeasure* pMeasure)
{
    const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    // Without a staff only the given measure is examined, because there is no way to step to an
    // earlier one.
    for (; pMeasure; pMeasure = pStaff ? pStaff->GetPrevMeasure(pMeasure) : nullptr) {
        if (!pMeasure->GetChunks().empty())
            return pMeasure->GetChunks().back();
    }
    return nullptr;
}

// The chunk before this one on its staff.
CMeasureChunk* RubatoChunkBefore(const CMeasureChunk* pChunk)
{
    const CMeasure* pMeasure = pChunk->GetMeasure();
    if (!pMeasure)
        return nullptr;
    const std::vector<CMeasureChunk*>& chunks = pMeasure->GetChunks();
    const auto it = std::find(chunks.begin(), chunks.end(), pChunk);
    // The first chunk of a measure has no predecessor in the list, so the search goes on in the
    // earlier measures of the staff.
    if (it != chunks.end() && it != chunks.begin())
        return *(it - 1);
    const CStaff* pStaff = pMeasure->GetStaff();
    return RubatoLastChunkFrom(pStaff ? pStaff->GetPrevMeasure(pMeasure) : nullptr);
}

// Orders by bar column first and by position within the column second. The comparison is strict:
// of two chunks at the same place neither is later.
bool RubatoIsLater(const TRubatoCandidate& a, const TRubatoCandidate& b)
{
    return a.nColumn != b.nColumn ? a.nColumn > b.nColumn : a.pChunk->GetPosition() > b.pChunk->GetPosition();
}

} // namespace

CTempoRubatoChunk::CTempoRubatoChunk(DWORD id)
    : CMeasureSimplePosChunk(TAG, id, DEFAULT_PITCH)
{
}

void CTempoRubatoChunk::Read(CZAVReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    // The deviation is signed but travels as 32 unsigned bits; -50 is stored as 0xFFFFFFCE and the
    // cast turns it back.
    m_nRubato = int(reader.ReadU32());
}

void CTempoRubatoChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureSimplePosChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nRubato), 4);
}

void CTempoRubatoChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    if (!pDrawnObject)
        return;
    painter.PushObjectColor(nFlags, -1, 0);
    painter.DrawTempoRubato(pDrawnObject->GetRefX(), GetPitch(), m_nRubato);
    painter.PopColors(1);
}

void CTempoRubatoChunk::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int /*nExtra*/)
{
    const CMeasure* pMeasure = GetMeasure();
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(this, x - nUnitWidth / 2, GetPitch(), x + 8 * nUnitWidth, GetPitch() + 1536, x);
    indices.push_back(nIndex);
}

// Merges the staves backwards: each staff offers one chunk, the latest of these is examined, and
// if it does not qualify its staff moves back by one chunk. The first hit is therefore the latest
// tempo in the part, provided each measure lists its chunks in order of position. Every round
// moves a staff back or removes it, so the loop ends.
int CTempoRubatoChunk::GetBaseTempo() const
{
    const CMeasure* pMeasure = GetMeasure();
    const CSystem* pColumn = pMeasure ? pMeasure->GetSystem() : nullptr;
    const CScore* pScore = pColumn ? pColumn->GetScore() : nullptr;
    if (!pScore)
        return kRubatoOutsideScoreTempo;
    // Used only as a place to compare with; the const_cast is there because the candidate type
    // holds a non-const pointer.
    const TRubatoCandidate self { const_cast<CTempoRubatoChunk*>(this), pColumn->GetIndex() };
    std::vector<TRubatoCandidate> candidates;
    // The walk starts at the end of this column, so chunks behind the mark are visited too and
    // passed over by the comparison below.
    for (int nRow = 0; nRow < pColumn->GetMeasureCount(); ++nRow) {
        if (CMeasureChunk* pLast = RubatoLastChunkFrom(pColumn->GetMeasure(nRow)))
            candidates.push_back({ pLast, RubatoColumnOf(pLast) });
    }
    while (!candidates.empty()) {
        // The candidate latest in the score.
        const auto it = std::max_element(candidates.begin(), candidates.end(),
            [](const TRubatoCandidate& a, const TRubatoCandidate& b) { return RubatoIsLater(b, a); });
        const DWORD tag = it->pChunk->GetTag();
        // The strict comparison leaves out a tempo at the very position of the rubato mark; only
        // an earlier one counts.
        if ((tag == kRubatoTempoMarkTag || tag == kRubatoTempoWordTag) && RubatoIsLater(self, *it)) {
            // A tempo word without a tempo of its own also ends the search; its GetTempo then
            // answers with the score's default.
            if (const auto* pTempo = dynamic_cast<const ITempoChange*>(it->pChunk))
                return pTempo->GetTempo();
        }
        if (CMeasureChunk* pBefore = RubatoChunkBefore(it->pChunk))
            *it = { pBefore, RubatoColumnOf(pBefore) };
        else
            candidates.erase(it);
    }
    return pScore->GetDefaultQuarterTempo();
}

int CTempoRubatoChunk::GetTempo() const
{
    const std::int64_t nBase = GetBaseTempo();
    // With a base of 120 and a rubato of 50 this is 120 + (6000 + 500) / 1000 = 126. The 64-bit
    // base keeps the product from overflowing.
    return int(nBase + (nBase * m_nRubato + 500) / 1000);
}

bool CTempoRubatoChunk::SetTempo(CEditTransaction* pTransaction, int nTempo)
{
    if (nTempo == GetTempo())
        return true;
    // The base is a divisor below, so it must be at least 1.
    const std::int64_t nBase = std::max(GetBaseTempo(), 1);
    const std::int64_t nRubato = ((std::int64_t(nTempo) - nBase) * 1000 - 500) / nBase;
    // A tempo out of reach gives the limit: 200 over a base of 120 is cut to 150, and the mark
    // then plays at 138.
    const int nClamped = int(std::clamp<std::int64_t>(nRubato, -MAX_RUBATO, MAX_RUBATO));
    if (!pTransaction || !pTransaction->IsRecording()) {
        m_nRubato = nClamped;
        return true;
    }
    CEditGroup group(pTransaction, kRubatoIdsProperties);
    return pTransaction->Execute(std::make_unique<COpTempoRubatoData>(this, nClamped));
}

CTempoRubatoChunk* CTempoRubatoChunk::Create(
    CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id, int nRubato)
{
    if (!pMeasure)
        return nullptr;
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    auto pInsert = std::make_unique<COpMeasureChunkIns>(pMeasure, TAG, nPosition, id, 0);
    if (bRecording)
        pTransaction->Execute(std::move(pInsert));
    else
        pInsert->Do();
    auto* pRubato = dynamic_cast<CTempoRubatoChunk*>(pMeasure->FindChunk(id));
    if (!pRubato)
        return nullptr;
    // The insertion carries no rubato, so it is set as a second step. The value is stored as
    // given; the limit of MAX_RUBATO is applied in SetTempo and RubatoFromY, not here.
    if (bRecording)
        pTransaction->Execute(std::make_unique<COpTempoRubatoData>(pRubato, nRubato));
    else
        pRubato->SetRubato(nRubato);
    return pRubato;
}

bool CTempoRubatoChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction,
    CPasteAssociationsMap& pasteMap, const TPasteOptions* /*pOptions*/, int nOffset)
{
    int nPosition = 0;
    pTarget = PasteTarget(pTarget, GetPosition(), nOffset, &nPosition);
    // The id of the copy comes from the transaction, so one is required even if it does not
    // record.
    if (!pTarget || !pTransaction)
        return false;
    CTempoRubatoChunk* pCopy
        = Create(pTransaction, pTarget, nPosition, pTransaction->NewObjectId(), m_nRubato);
    if (!pCopy)
        return false;
    pasteMap.AddPastedObject(GetObjectId(), pCopy);
    pCopy->ChangePitch(pTransaction, GetPitch());
    pCopy->ChangeVisibility(pTransaction, IsHidden());
    return true;
}

// Heights outside the band count as its nearest edge. The band is 5632 high, so an offset of 4224
// gives 4224 * 300 / 5632 - 150 = 75, the bottom gives -150 and the top 150.
int CTempoRubatoChunk::RubatoFromY(int y)
{
    const std::int64_t nOffset = std::clamp(y, BAND_BOTTOM, BAND_TOP) - BAND_BOTTOM;
    return int(nOffset * (2 * MAX_RUBATO) / kRubatoBandHeight - MAX_RUBATO);
}

// The reverse mapping: a rubato of 75 becomes 225 * 5632 / 300 = 4224 above BAND_BOTTOM. Values
// beyond MAX_RUBATO land on the edge of the band.
int CTempoRubatoChunk::RubatoToY(int nRubato)
{
    const std::int64_t nShifted = std::clamp(nRubato, -MAX_RUBATO, MAX_RUBATO) + MAX_RUBATO;
    return int(BAND_BOTTOM + nShifted * kRubatoBandHeight / (2 * MAX_RUBATO));
}

} // namespace qm
