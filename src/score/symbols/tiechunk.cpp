#include "score/symbols/tiechunk.h"

#include "editing/edittransaction.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/notechunk.h"

#include <algorithm>
#include <memory>

namespace qm {

const DWORD CTieChunkData::TAG = MakeZAVTag("tie-");
const DWORD CTieChunk::TAG = MakeZAVTag("tie~");

QM_REGISTER_SCORE_CLASSES(CTieChunkData)
{
    registry.Register(
        CTieChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CTieChunkData>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

constexpr UINT kTieIdsDelete = 44052;

} // namespace

// --- Segment -------------------------------------------------------------------------------------

CTieChunk::CTieChunk(CTieChunkData* pData, DWORD id)
    : TSpannerSegment(TAG, pData, id)
{
}

// --- Data ----------------------------------------------------------------------------------------

CTieChunkData::CTieChunkData(DWORD id)
    : CArcChunkData(TAG, id)
{
}

CTieChunkData::~CTieChunkData()
{
    for (CTieChunk* pSegment : m_segments)
        pSegment->ForgetData();
}

void CTieChunkData::PrepareLinks()
{
    CArcChunkData::PrepareLinks();
    SizeLinkRow(ROW_BOUND, 2);
}

void CTieChunkData::Read(CZAVReader& reader)
{
    CArcChunkData::Read(reader);
    m_notes.Read(reader, *this);
    m_bBelow = reader.ReadU8() != 0;
}

void CTieChunkData::WriteBody(CZAVWriter& writer)
{
    CArcChunkData::WriteBody(writer);
    m_notes.Write(writer);
    writer.Write(m_bBelow ? 1 : 0, 1);
}

void CTieChunkData::AttachChild(CScoreObject* pObject)
{
    if (!m_notes.Attach(pObject, *this))
        CArcChunkData::AttachChild(pObject);
}

bool CTieChunkData::DropIfIncomplete(CScoreObjectList* pRemoved)
{
    if (IsComplete())
        return false;
    Destroy(pRemoved);
    return true;
}

bool CTieChunkData::IsComplete() const
{
    return GetStartNote() && GetEndNote();
}

bool CTieChunkData::IsHidden() const
{
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    return CArcChunkData::IsHidden() || !pStart || !pEnd || pStart->IsHidden() || pEnd->IsHidden();
}

bool CTieChunkData::AddNote(CNoteChunk* pNote)
{
    if (!m_notes.Add(pNote))
        return false;
    RebuildSegments();
    return true;
}

bool CTieChunkData::RemoveNote(const CNoteChunk* pNote)
{
    if (!m_notes.Remove(pNote))
        return false;
    RebuildSegments();
    return true;
}

void CTieChunkData::SetNote(int nIndex, CNoteChunk* pNote)
{
    m_notes.Set(nIndex, pNote);
    RebuildSegments();
}

void CTieChunkData::SetPendingNoteId(bool bStart, DWORD id)
{
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinks();
    SizeLinkRow(ROW_BOUND, std::max(int(GetLinkRow(ROW_BOUND).size()), 2));
    SetLinkId(ROW_BOUND, bStart ? 0 : 1, id);
}

bool CTieChunkData::AddMember(CChunk* pMember)
{
    return AddNote(dynamic_cast<CNoteChunk*>(pMember));
}

bool CTieChunkData::RemoveMember(CChunk* pMember)
{
    return RemoveNote(dynamic_cast<CNoteChunk*>(pMember));
}

void CTieChunkData::RebuildSegments()
{
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    CMeasure* pFirst = pStart && pEnd ? CSpannerNotes::MeasureOf(pStart) : nullptr;
    CMeasure* pLast = pStart && pEnd ? CSpannerNotes::MeasureOf(pEnd) : nullptr;
    RebuildNoteSpannerSegments(this, m_segments, pFirst, pLast);
    LayoutSegments();
}

int CTieChunkData::GetCurveHeight(int nSpacing, int nLength) const
{
    int nHeight = 256;
    if (nLength < nSpacing)
        nHeight = 48;
    else if (nLength < 4 * nSpacing)
        nHeight = 128;
    else if (nLength > 16 * nSpacing)
        nHeight = 768;
    else if (nLength > 8 * nSpacing)
        nHeight = 512;
    return m_bBelow ? -nHeight : nHeight;
}

void CTieChunkData::LayoutSegments()
{
    if (m_segments.empty())
        return;
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    const int nTotal = LayoutNoteSpannerExtents(m_segments, pStart, pEnd);
    const int nLength = std::max(nTotal, 1);
    m_dStartInset = pStart && pStart->GetSide() == 1 ? 0.2 : 1.2;
    m_dEndInset = pEnd && pEnd->GetSide() == 1 ? 1.2 : 0.2;
    const int nOffset = m_bBelow ? -END_OFFSET : END_OFFSET;
    const CMeasure* pStartMeasure = CSpannerNotes::MeasureOf(pStart);
    const CMeasure* pEndMeasure = CSpannerNotes::MeasureOf(pEnd);
    const int nStartSpacing = pStartMeasure ? pStartMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE)
                                            : CMeasure::DEFAULT_LINE_DISTANCE;
    const int nEndSpacing = pEndMeasure ? pEndMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE)
                                        : CMeasure::DEFAULT_LINE_DISTANCE;
    const int nHeight = GetCurveHeight((nStartSpacing + nEndSpacing) / 2, nLength);
    SetPointDirect(0, { GetPoint(0).x, (pStart ? pStart->GetCode() : 0) * 256 + nOffset });
    SetPointDirect(1, { nLength / 3, nHeight });
    SetPointDirect(2, { nLength / 3, nHeight });
    SetPointDirect(3, { nLength, (pEnd ? pEnd->GetCode() : 0) * 256 + nOffset });
}

void CTieChunkData::OnSegmentRemoved(CLongChunk* pSegment)
{
    m_segments.erase(std::remove(m_segments.begin(), m_segments.end(), pSegment), m_segments.end());
}

bool CTieChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        m_notes.Set(NOTE_END, nullptr);
        m_notes.Set(NOTE_START, nullptr);
        return DeleteLongChunkDirect(this);
    }
    CEditGroup group(pTransaction, kTieIdsDelete);
    // The values a re-created tie lacks come back on undo.
    ChangeProperty(pTransaction, PROPERTY_BELOW, m_bBelow ? 1 : 0);
    ChangeVisibility(pTransaction, false);
    for (CNoteChunk* pNote : { GetEndNote(), GetStartNote() }) {
        if (pNote)
            pTransaction->Execute(std::make_unique<COpLongChunkDeassociate>(this, pNote));
    }
    return pTransaction->Execute(std::make_unique<COpLongChunkDel>(this));
}

void CTieChunkData::CollectSegments(std::vector<CLongChunk*>& segments) const
{
    segments.insert(segments.end(), m_segments.begin(), m_segments.end());
}

CLongChunk* CTieChunkData::GetFirstSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.front();
}

CLongChunk* CTieChunkData::GetLastSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.back();
}

int CTieChunkData::GetProperty(int nIndex) const
{
    return nIndex == PROPERTY_BELOW ? (m_bBelow ? 1 : 0) : CArcChunkData::GetProperty(nIndex);
}

void CTieChunkData::SetPropertyDirect(int nIndex, int nValue)
{
    if (nIndex != PROPERTY_BELOW) {
        CArcChunkData::SetPropertyDirect(nIndex, nValue);
        return;
    }
    m_bBelow = nValue != 0;
    // The curve follows the side.
    LayoutSegments();
}

int CTieChunkData::GetVoice() const
{
    const CNoteChunk* pStart = GetStartNote();
    return pStart ? pStart->GetVoice() : -1;
}

void CTieChunkData::Recreate(CEditTransaction* pTransaction)
{
    RecreateNoteSpanner(*this, GetStartNote(), GetEndNote(), pTransaction);
}

bool CTieChunkData::ChainContains(const CNoteChunk* pNote, int nDirection) const
{
    if (!pNote)
        return false;
    if (GetStartNote() == pNote || GetEndNote() == pNote)
        return true;
    // Each walk stops where it meets a tie it has seen, so a damaged loop ends.
    const auto walk = [pNote](const CTieChunkData* pTie, bool bBackwards) {
        std::vector<const CTieChunkData*> seen;
        while (pTie && std::find(seen.begin(), seen.end(), pTie) == seen.end()) {
            seen.push_back(pTie);
            const CNoteChunk* pFar = bBackwards ? pTie->GetStartNote() : pTie->GetEndNote();
            if (!pFar)
                return false;
            if (pFar == pNote)
                return true;
            pTie = pFar->GetTie(bBackwards ? 0 : 1);
        }
        return false;
    };
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    if (nDirection <= 0 && pStart && walk(pStart->GetTie(0), true))
        return true;
    return nDirection >= 0 && pEnd && walk(pEnd->GetTie(1), false);
}

} // namespace qm
