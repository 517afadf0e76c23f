#include "score/symbols/dynasymbolchunk.h"

#include "editing/edittransaction.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "score/model/measure.h"

#include <algorithm>

namespace qm {

namespace {

// String id of the group "Dynamic symbol properties".
constexpr UINT kDynaSymbolPropertiesGroup = 44109;

} // namespace

const DWORD CDynaSymbolChunk::TAG = MakeZAVTag("dyns");

CDynaSymbolChunk::CDynaSymbolChunk(DWORD id, int nKind)
    : CSimpleMeasureChunk(TAG, id, 0x08800400)
{
    SetKind(nKind);
    UpdateWidth();
}

CDynaSymbolChunk::~CDynaSymbolChunk()
{
    std::vector<CMeasure*> users = m_startUsers;
    users.insert(users.end(), m_endUsers.begin(), m_endUsers.end());
    m_startUsers.clear();
    m_endUsers.clear();
    for (CMeasure* pMeasure : users)
        pMeasure->ForgetDynamic(this);
    const std::vector<CVerticalEventChunk*> events = m_events;
    m_events.clear();
    for (CVerticalEventChunk* pEvent : events) {
        if (pEvent->GetDynamicContext() == this)
            pEvent->SetDynamicContext(nullptr);
    }
}

bool CDynaSymbolChunk::ChangeVolume(CEditTransaction* pTransaction, int nLevel)
{
    if (!pTransaction) {
        SetDynamicLevel(nLevel);
        return true;
    }
    CEditGroup group(pTransaction, kDynaSymbolPropertiesGroup);
    return pTransaction->Execute(std::make_unique<COpDynamicsSymbolVolume>(this, nLevel));
}

void CDynaSymbolChunk::Draw(CScorePainter&, CDrawnObject*, int, int) { }

int CDynaSymbolChunk::GetToolId(int) const
{
    return 0;
}

void CDynaSymbolChunk::AddEvent(CVerticalEventChunk* pEvent)
{
    if (std::find(m_events.begin(), m_events.end(), pEvent) == m_events.end())
        m_events.push_back(pEvent);
}

void CDynaSymbolChunk::RemoveEvent(CVerticalEventChunk* pEvent)
{
    m_events.erase(std::remove(m_events.begin(), m_events.end(), pEvent), m_events.end());
}

void CDynaSymbolChunk::AddUser(CMeasure* pMeasure, bool bEndSide)
{
    std::vector<CMeasure*>& users = bEndSide ? m_endUsers : m_startUsers;
    if (std::find(users.begin(), users.end(), pMeasure) == users.end())
        users.push_back(pMeasure);
}

void CDynaSymbolChunk::RemoveUser(CMeasure* pMeasure, bool bEndSide)
{
    std::vector<CMeasure*>& users = bEndSide ? m_endUsers : m_startUsers;
    users.erase(std::remove(users.begin(), users.end(), pMeasure), users.end());
}

} // namespace qm
