/*
 * Links the end chunk of a spanner with its spanner data and moves such an end across measures.
 * Loading keeps the partner as an id until AttachChild turns it into a pointer; from then on
 * SetPartner keeps that pointer and the partner's list of ends in step. Marking, deletion and
 * voice go through the partner, so that the ends of one spanner act together. A drag passes from
 * DragTo, which turns an x into a position, to MoveToPosition, which may change the measure, and
 * then on to the partner's segments.
 */
#include "score/model/longchunkend.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/zavstaff.h"
#include "midi/model/midimeasure.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qm {

QM_REGISTER_SCORE_CLASSES(CLongChunkEnd)
{
    // One class serves these sixteen tags, so the tag is handed to the constructor to tell the
    // objects apart later.
    static const char* const kEndTags[] = { "acc[", "acc]", "al8[", "al8]", "cre[", "cre]", "dyn[", "dyn]",
        "oss[", "oss]", "slu[", "slu]", "tri[", "tri]", "tup[", "tup]" };
    for (const char* pTag : kEndTags) {
        registry.Register(
            MakeZAVTag(pTag[0], pTag[1], pTag[2], pTag[3]),
            [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
                return std::make_unique<CLongChunkEnd>(args.tag, args.id);
            },
            SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_END);
    }
}

namespace {

// The measure becomes visible: recorded when the transaction records.
void LongChunkEndShowMeasure(CMeasure* pMeasure, CEditTransaction* pTransaction)
{
    // Leaving early here keeps an operation without effect out of the transaction.
    if (pMeasure->IsVisible())
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpHideMeasure>(pMeasure, false));
    else
        pMeasure->SetHiddenDirect(false);
}

} // namespace

CLongChunkEnd::CLongChunkEnd(DWORD tag, DWORD id)
    : CMeasureChunk(tag, id)
{
}

CLongChunkEnd::~CLongChunkEnd()
{
    // The local copy is needed because SetPartner(nullptr) clears the member. When OnEndRemoved
    // runs, the partner's list no longer holds this end.
    if (CLongChunkData* pPartner = m_pPartner) {
        SetPartner(nullptr);
        pPartner->OnEndRemoved(this);
    }
}

void CLongChunkEnd::SetPartner(CLongChunkData* pPartner)
{
    // Without this return, setting the same partner again would remove and re-append the end and
    // so change its place in the list.
    if (pPartner == m_pPartner)
        return;
    if (m_pPartner) {
        auto& ends = m_pPartner->m_partneredEnds;
        ends.erase(std::remove(ends.begin(), ends.end(), this), ends.end());
    }
    m_pPartner = pPartner;
    if (!pPartner)
        return;
    // Room for a start and an end at once.
    std::vector<CLongChunkEnd*>& ends = pPartner->m_partneredEnds;
    if (ends.capacity() == 0)
        ends.reserve(2);
    ends.push_back(this);
}

void CLongChunkEnd::DescribeLinkRows(TLinkRowShape& shape) const
{
    CMeasureChunk::DescribeLinkRows(shape);
    shape.SizeRow(ROW_PARTNER, 1);
}

void CLongChunkEnd::Read(CZAVReader& reader)
{
    // The order mirrors WriteBody: the base body first, then the partner id.
    CMeasureChunk::Read(reader);
    SetLinkId(ROW_PARTNER, 0, reader.ReadU32());
}

void CLongChunkEnd::AttachChild(CScoreObject* pObject)
{
    // Id 0 stands for no partner and matches nothing. An object with the right id that is not
    // spanner data goes on to the base class.
    if (pObject && GetPartnerId() != 0 && pObject->GetObjectId() == GetPartnerId()) {
        if (auto* pData = LinkCast<CLongChunkData>(pObject)) {
            // A partner set earlier is kept; the object still counts as taken.
            if (!m_pPartner)
                SetPartner(pData);
            return;
        }
    }
    CMeasureChunk::AttachChild(pObject);
}

void CLongChunkEnd::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureChunk::WriteBody(writer, bMarkedOnly);
    writer.WriteObjectId(m_pPartner ? m_pPartner->GetObjectId() : 0);
}

void CLongChunkEnd::SetMarked(bool bMarked)
{
    CMeasureChunk::SetMarked(bMarked);
    // The comparison ends the exchange should the partner pass the flag back to its ends.
    if (m_pPartner && m_pPartner->IsMarked() != bMarked)
        m_pPartner->SetMarked(bMarked);
}

bool CLongChunkEnd::Delete(CEditTransaction* pTransaction)
{
    return m_pPartner && m_pPartner->Delete(pTransaction, 0);
}

int CLongChunkEnd::GetVoice() const
{
    return m_pPartner ? m_pPartner->GetVoice() : -1;
}

void CLongChunkEnd::MarkIfVoice(const int* pVoices, int nCount)
{
    if (!pVoices)
        return;
    // Without a partner the voice is -1, which matches only a list that contains -1.
    const int nVoice = GetVoice();
    for (int i = 0; i < nCount; ++i) {
        if (pVoices[i] == nVoice) {
            SetMarked(true);
            return;
        }
    }
}

bool CLongChunkEnd::IsStartEnd() const
{
    return m_pPartner && m_pPartner->GetStart() == this;
}

bool CLongChunkEnd::IsEndEnd() const
{
    return m_pPartner && m_pPartner->GetEnd() == this;
}

void CLongChunkEnd::DragTo(int x, const CZAVStaff* pLine, CEditTransaction* pTransaction)
{
    CMeasure* pMeasure = GetMeasure();
    int nInMeasure = 0;
    if (!pMeasure || !pLine
        || !pLine->XInMeasure(pMeasure,
            int(std::clamp<std::int64_t>(std::int64_t(x) + pLine->GetLeft(), INT32_MIN, INT32_MAX)),
            &nInMeasure))
        return;
    const int nWidth = pMeasure->GetContentWidth();
    // A width of zero would make the division below meaningless.
    if (nWidth == 0)
        return;
    // With content start 100 and width 400, an offset of 300 gives 200 / 400 * 32768 = 16384, the
    // middle of the bar. Offsets ahead of the content start become negative.
    const double d = double(std::int64_t(nInMeasure) - pMeasure->GetContentStart()) / nWidth * 32768.0;
    // Clamped before the cast, since converting a double outside the int range is undefined.
    const int nPosition = int(std::clamp(d, double(INT32_MIN), double(INT32_MAX)));
    MoveToPosition(pLine, nPosition, pTransaction);
    if (m_pPartner) {
        m_pPartner->RebuildSegments();
        m_pPartner->LayoutSegments();
    }
    // The measure is fetched again because the move may have changed it.
    if (CMeasure* pNow = GetMeasure()) {
        if (CMidiMeasure* pMidiMeasure = pNow->GetMidiMeasure())
            pMidiMeasure->Invalidate(true);
    }
}

void CLongChunkEnd::MoveToPosition(const CZAVStaff* pLine, int nPosition, CEditTransaction* pTransaction)
{
    CMeasure* pMeasure = GetMeasure();
    if (!pMeasure)
        return;
    CStaff* pStaff = pMeasure->GetStaff();
    // At the outer edges of the line the position is not carried into a neighbour, so it may stay
    // below 0 or above 32768 there.
    const bool bFirstOnLine = pLine && pLine->GetFirstMeasure() == pMeasure;
    const bool bLastOnLine = pLine && pLine->GetLastMeasure() == pMeasure;
    int p = nPosition;
    if (p < 0 && !bFirstOnLine) {
        CMeasure* pPrev = pStaff ? pStaff->GetPrevMeasure(pMeasure) : nullptr;
        if (pPrev) {
            LongChunkEndShowMeasure(pPrev, pTransaction);
            ChangeMeasure(pTransaction, pPrev);
            // Position -1000 becomes 31768 in the previous measure, while -40000 ends at 0: one
            // call crosses one bar line at most.
            p = std::max(p + 32768, 0);
        } else {
            p = 0;
        }
    } else if (p > 32768 && !bLastOnLine) {
        CMeasure* pNext = pStaff ? pStaff->GetNextMeasure(pMeasure) : nullptr;
        if (pNext) {
            LongChunkEndShowMeasure(pNext, pTransaction);
            ChangeMeasure(pTransaction, pNext);
            // Likewise 33768 becomes 1000 in the next measure, and 70000 stops at 32768.
            p = std::min(p - 32768, 32768);
        } else {
            p = 32768;
        }
    }
    // Compared only after a change of measure, because positions are comparable only within one
    // measure. With the end at 500, a start moved to 900 is set to 499; equal positions are left
    // as they are.
    if (m_pPartner) {
        const CMeasureChunk* pStart = m_pPartner->GetStart();
        const CMeasureChunk* pEnd = m_pPartner->GetEnd();
        if (pStart == this && pEnd && pEnd != this && pEnd->GetMeasure() == GetMeasure()
            && pEnd->GetPosition() < p)
            p = pEnd->GetPosition() - 1;
        else if (pEnd == this && pStart && pStart != this && pStart->GetMeasure() == GetMeasure()
            && pStart->GetPosition() > p)
            p = pStart->GetPosition() + 1;
    }
    SetPosition(pTransaction, p);
    if (m_pPartner)
        m_pPartner->OnEndsMoved(pTransaction);
}

} // namespace qm
