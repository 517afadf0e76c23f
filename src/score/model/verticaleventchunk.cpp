#include "score/model/verticaleventchunk.h"

#include "framework/io/zavformat.h"
#include "layout/drawnobject.h"
#include "score/model/measure.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"

#include <algorithm>

namespace qm {

const DWORD CVerticalEventChunk::TAG = MakeZAVTag("vert");

CVerticalEventChunk::CVerticalEventChunk(DWORD id)
    : CMeasureChunk(TAG, id)
{
}

CVerticalEventChunk::~CVerticalEventChunk()
{
    SetClefContext(nullptr);
    for (CDurationChunk*& pVoice : m_voices) {
        CDurationChunk* pChunk = pVoice;
        pVoice = nullptr;
        if (pChunk) {
            pChunk->ForgetVerticalEvent(this);
            delete pChunk;
        }
    }
}

void CVerticalEventChunk::CollectObjects(CScoreObjectList& objects)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->CollectObjects(objects);
    }
    objects.push_back(this);
}

bool CVerticalEventChunk::DropIfIncomplete(CScoreObjectList* pRemoved)
{
    if (HasVoices() || !GetMeasure())
        return false;
    Detach(GetMeasure(), true, pRemoved);
    return true;
}

CChunk* CVerticalEventChunk::FindChild(DWORD id)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && pVoice->GetObjectId() == id)
            return pVoice;
    }
    return nullptr;
}

void CVerticalEventChunk::Draw(
    CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/)
{
}

int CVerticalEventChunk::GetToolId(int /*nPaletteState*/) const
{
    return 0;
}

void CVerticalEventChunk::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int /*nUnitWidth*/, std::vector<int>& indices, int /*nExtra*/)
{
    const CMeasure* pMeasure = GetMeasure();
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(this, x, 0x1000000, x + 1, 0x20FFFF00, x);
    indices.push_back(nIndex);
}

CDurationChunk* CVerticalEventChunk::GetVoice(int nIndex) const
{
    if (nIndex < 0 || nIndex >= VOICE_COUNT)
        return nullptr;
    return m_voices[std::size_t(nIndex)];
}

bool CVerticalEventChunk::AttachVoiceChunk(CDurationChunk* pChunk, int& nIndex)
{
    if (!pChunk)
        return false;
    if (pChunk->GetVerticalEvent() != this) {
        if (!pChunk->AttachToVerticalEvent(this))
            return false;
        nIndex = pChunk->GetVoice();
        return true;
    }
    if (HoldsVoiceChunk(pChunk))
        return false;
    if (nIndex == -1)
        nIndex = FindFreeVoice();
    if (nIndex < 0 || nIndex >= VOICE_COUNT || m_voices[std::size_t(nIndex)])
        return false;
    m_voices[std::size_t(nIndex)] = pChunk;
    RecalcOwnerTimes();
    return true;
}

void CVerticalEventChunk::DetachVoiceChunk(CDurationChunk* pChunk)
{
    bool bFound = false;
    for (CDurationChunk*& pVoice : m_voices) {
        if (pVoice && pVoice == pChunk) {
            pVoice = nullptr;
            bFound = true;
        }
    }
    if (bFound)
        RecalcOwnerTimes();
}

bool CVerticalEventChunk::HoldsVoiceChunk(const CDurationChunk* pChunk) const
{
    return pChunk && std::find(m_voices.begin(), m_voices.end(), pChunk) != m_voices.end();
}

int CVerticalEventChunk::FindFreeVoice() const
{
    for (int i = 0; i < VOICE_COUNT; ++i) {
        if (!m_voices[std::size_t(i)])
            return i;
    }
    return -1;
}

bool CVerticalEventChunk::IsVoiceFree(int nIndex) const
{
    if (nIndex < 0 || nIndex >= VOICE_COUNT)
        return false;
    return !m_voices[std::size_t(nIndex)];
}

int CVerticalEventChunk::CountVoices(bool bStemsOnly) const
{
    static const DWORD kStemTag = MakeZAVTag("stem");
    int nCount = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && (!bStemsOnly || pVoice->GetTag() == kStemTag))
            ++nCount;
    }
    return nCount;
}

void CVerticalEventChunk::ResetTimingState()
{
    m_nGraceShift = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->SetGraceShare(0);
    }
}

int CVerticalEventChunk::GetVoiceDuration(int nIndex, bool bNominal) const
{
    const CDurationChunk* pVoice = GetVoice(nIndex);
    return pVoice ? pVoice->GetDuration(bNominal) : 0;
}

int CVerticalEventChunk::GetLongestDuration(bool bNominal) const
{
    int nLongest = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            nLongest = std::max(nLongest, pVoice->GetDuration(bNominal));
    }
    return nLongest;
}

int CVerticalEventChunk::GetShortestDuration(bool bNominal) const
{
    int nShortest = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (!pVoice)
            continue;
        const int nDuration = pVoice->GetDuration(bNominal);
        if (nDuration != 0 && (nShortest == 0 || nDuration < nShortest))
            nShortest = nDuration;
    }
    return nShortest;
}

void CVerticalEventChunk::SetClefContext(CClefChunk* pClef)
{
    if (pClef == m_pClefContext)
        return;
    if (m_pClefContext)
        m_pClefContext->RemoveEvent(this);
    m_pClefContext = pClef;
    if (pClef)
        pClef->AddEvent(this);
}

const CClefChunk* CVerticalEventChunk::GetClef() const
{
    if (m_pClefContext)
        return m_pClefContext;
    if (GetMeasure() && GetMeasure()->GetStartClef())
        return GetMeasure()->GetStartClef();
    return &CClefChunk::GetDefaultClef();
}

void CVerticalEventChunk::RecalcOwnerTimes()
{
    if (CMeasure* pMeasure = GetMeasure())
        pMeasure->RecalcColumnTimes();
}

} // namespace qm
