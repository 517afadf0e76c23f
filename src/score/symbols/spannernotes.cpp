#include "score/symbols/spannernotes.h"

#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/longchunkdata.h"
#include "score/model/part.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

namespace qm {

namespace {

CNoteChunk* SpannerNotesFind(const CStaff* pStaff, DWORD id)
{
    const CPart* pPart = pStaff ? pStaff->GetPart() : nullptr;
    const CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
    if (!pManager || id == 0)
        return nullptr;
    for (const CStaff* pRow : pManager->GetStaves()) {
        for (int b = 0; b < pRow->GetMeasureCount(); ++b) {
            const CMeasure* pMeasure = pRow->GetMeasure(b);
            if (!pMeasure)
                continue;
            for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
                for (int v = 0; pEvent && v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                    auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(v));
                    if (CNoteChunk* pNote = pStem ? pStem->FindNote(id) : nullptr)
                        return pNote;
                }
            }
        }
    }
    return nullptr;
}

} // namespace

void CSpannerNotes::Read(CZAVReader& reader, CLongChunkData& data)
{
    for (int i = 0; i < 2; ++i) {
        m_ids[std::size_t(i)] = reader.ReadU32();
        m_linked[std::size_t(i)] = nullptr;
        data.SetLinkId(CLongChunkData::ROW_BOUND, i, m_ids[std::size_t(i)]);
    }
}

void CSpannerNotes::Write(CZAVWriter& writer) const
{
    for (int i = 0; i < 2; ++i)
        writer.Write(GetId(i), 4);
}

bool CSpannerNotes::Attach(CScoreObject* pObject, const CLongChunkData& data)
{
    auto* pNote
        = pObject && pObject->GetTag() == CNoteChunk::TAG ? dynamic_cast<CNoteChunk*>(pObject) : nullptr;
    if (!pNote)
        return false;
    for (int i = 0; i < 2; ++i) {
        const DWORD id = data.GetLinkId(CLongChunkData::ROW_BOUND, i);
        if (id != 0 && pNote->GetObjectId() == id && !m_linked[std::size_t(i)])
            m_linked[std::size_t(i)] = pNote;
    }
    return true;
}

void CSpannerNotes::AfterLoad()
{
    for (std::size_t i = 0; i < 2; ++i) {
        m_ids[i] = m_linked[i] ? m_linked[i]->GetObjectId() : 0;
        m_linked[i] = nullptr;
    }
}

DWORD CSpannerNotes::GetId(int nIndex) const
{
    if (nIndex < 0 || nIndex > 1)
        return 0;
    if (const CNoteChunk* pLinked = m_linked[std::size_t(nIndex)])
        return pLinked->GetObjectId();
    return m_ids[std::size_t(nIndex)];
}

CNoteChunk* CSpannerNotes::Get(int nIndex, const CStaff* pStaff) const
{
    if (nIndex < 0 || nIndex > 1)
        return nullptr;
    if (CNoteChunk* pLinked = m_linked[std::size_t(nIndex)])
        return pLinked;
    return SpannerNotesFind(pStaff, m_ids[std::size_t(nIndex)]);
}

bool CSpannerNotes::Add(const CNoteChunk* pNote)
{
    if (!pNote || GetId(START) == pNote->GetObjectId() || GetId(END) == pNote->GetObjectId())
        return false;
    Set(GetId(START) != 0 ? END : START, pNote);
    return true;
}

bool CSpannerNotes::Remove(const CNoteChunk* pNote)
{
    bool bRemoved = false;
    for (int i = 0; pNote && i < 2; ++i) {
        if (GetId(i) == pNote->GetObjectId()) {
            Set(i, nullptr);
            bRemoved = true;
        }
    }
    return bRemoved;
}

void CSpannerNotes::Set(int nIndex, const CNoteChunk* pNote)
{
    if (nIndex < 0 || nIndex > 1)
        return;
    m_linked[std::size_t(nIndex)] = nullptr;
    m_ids[std::size_t(nIndex)] = pNote ? pNote->GetObjectId() : 0;
}

CMeasure* CSpannerNotes::MeasureOf(const CNoteChunk* pNote)
{
    const CStemChunk* pStem = pNote ? pNote->GetStem() : nullptr;
    return pStem ? pStem->GetMeasure() : nullptr;
}

int CSpannerNotes::XOf(const CNoteChunk* pNote)
{
    const CVerticalEventChunk* pEvent = pNote ? pNote->GetVerticalEvent() : nullptr;
    return pEvent ? pEvent->GetX() : 0;
}

} // namespace qm
