#include "midi/model/midinote.h"

#include "midi/model/midimeasure.h"
#include "midi/model/midinotegroup.h"

#include <algorithm>

namespace qm {

CMidiNote::~CMidiNote()
{
    std::vector<CMidiNoteGroup*> groups;
    groups.swap(m_groups);
    for (CMidiNoteGroup* pGroup : groups)
        pGroup->ForgetNote(this);
    LeaveTieChain();
}

void CMidiNote::SetPitch(int nPitch)
{
    m_nPitch = std::clamp(nPitch, 0, 127);
}

void CMidiNote::SetVelocities(int nOn, int nOff)
{
    m_nOnVelocity = std::clamp(nOn, 0, 127);
    m_nOffVelocity = std::clamp(nOff, 0, 127);
}

void CMidiNote::Render()
{
    if (CMidiMeasure* pMeasure = GetMeasure())
        pMeasure->Invalidate(false);
}

void CMidiNote::JoinTieChain(CMidiNote* pPrevious)
{
    if (pPrevious == this || pPrevious == m_pTiePrevious)
        return;
    LeaveTieChain();
    if (!pPrevious)
        return;
    if (pPrevious->m_pTieNext)
        pPrevious->m_pTieNext->m_pTiePrevious = nullptr;
    pPrevious->m_pTieNext = this;
    m_pTiePrevious = pPrevious;
}

bool CMidiNote::SetTiePrevious(CMidiNote* pPrevious)
{
    if (pPrevious == m_pTiePrevious)
        return true;
    for (const CMidiNote* pNext = this; pPrevious && pNext; pNext = pNext->m_pTieNext) {
        if (pNext == pPrevious)
            return false;
    }
    if (m_pTiePrevious)
        m_pTiePrevious->m_pTieNext = nullptr;
    m_pTiePrevious = nullptr;
    if (!pPrevious)
        return true;
    if (pPrevious->m_pTieNext)
        pPrevious->m_pTieNext->m_pTiePrevious = nullptr;
    pPrevious->m_pTieNext = this;
    m_pTiePrevious = pPrevious;
    return true;
}

void CMidiNote::LeaveTieChain()
{
    CMidiNote* pPrevious = m_pTiePrevious;
    CMidiNote* pNext = m_pTieNext;
    m_pTiePrevious = nullptr;
    m_pTieNext = nullptr;
    if (pPrevious)
        pPrevious->m_pTieNext = pNext;
    if (pNext)
        pNext->m_pTiePrevious = pPrevious;
}

} // namespace qm
