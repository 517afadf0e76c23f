#include "midi/model/midisyncobject.h"

#include "score/model/scoresyncobject.h"

namespace qm {

CMidiSyncObject::~CMidiSyncObject()
{
    Detach();
}

void CMidiSyncObject::SetScoreObject(CScoreSyncObject* pScoreObject)
{
    if (pScoreObject)
        pScoreObject->SetMidiObject(this);
    else
        Detach();
}

CScoreSyncObject* CMidiSyncObject::Detach()
{
    CScoreSyncObject* pFormer = m_pScoreObject;
    if (pFormer && pFormer->m_pMidiObject == this)
        pFormer->m_pMidiObject = nullptr;
    m_pScoreObject = nullptr;
    return pFormer;
}

} // namespace qm
