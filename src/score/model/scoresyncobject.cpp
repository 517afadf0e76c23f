#include "score/model/scoresyncobject.h"

#include "midi/model/midisyncobject.h"

namespace qm {

CScoreSyncObject::~CScoreSyncObject()
{
    Detach();
}

CMidiSyncObject* CScoreSyncObject::Detach()
{
    CMidiSyncObject* pFormer = m_pMidiObject;
    if (pFormer && pFormer->m_pScoreObject == this)
        pFormer->m_pScoreObject = nullptr;
    m_pMidiObject = nullptr;
    return pFormer;
}

void CScoreSyncObject::SetMidiObject(CMidiSyncObject* pPartner)
{
    if (pPartner == m_pMidiObject) {
        if (pPartner)
            pPartner->m_pScoreObject = this;
        return;
    }
    // Leaving the old partner pointing here would leave it a dangling pointer once this object goes.
    Detach();
    if (!pPartner)
        return;
    if (pPartner->m_pScoreObject)
        pPartner->m_pScoreObject->Detach();
    m_pMidiObject = pPartner;
    pPartner->m_pScoreObject = this;
}

} // namespace qm
