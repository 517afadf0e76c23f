// CDynaSymbolChunk: a dynamic mark ("dyns", p, mf, ff ...). It sets the velocity level of the
// events after it on its staff until the next mark, keeps the list of those events and of the
// measures that have it in force at their start or end. This build holds its kind, its level and
// its lists; drawing, tools and editing come with the dynamics work.
#pragma once

#include "score/model/simplemeasurechunk.h"
#include "score/model/verticaleventchunk.h"

#include <vector>

namespace qm {

class CDynaSymbolChunk : public CSimpleMeasureChunk, public IDynamicContext
{
public:
    static const DWORD TAG;
    static constexpr int DEFAULT_LEVEL = 85;

    CDynaSymbolChunk(DWORD id, int nKind);
    // Every measure and vertical event that uses the mark forgets it.
    ~CDynaSymbolChunk() override;

    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    void UpdateWidth() override { SetWidth(2); }

    int GetDynamicLevel() const override { return m_nLevel; }
    void SetDynamicLevel(int nLevel) { m_nLevel = nLevel; }
    // One group "Dynamic symbol properties" with the recorded level; directly without a
    // transaction.
    bool ChangeVolume(CEditTransaction* pTransaction, int nLevel);
    void AddEvent(CVerticalEventChunk* pEvent) override;
    void RemoveEvent(CVerticalEventChunk* pEvent) override;
    void AddUser(CMeasure* pMeasure, bool bEndSide) override;
    void RemoveUser(CMeasure* pMeasure, bool bEndSide) override;
    const std::vector<CMeasure*>& GetUsers(bool bEndSide) const
    {
        return bEndSide ? m_endUsers : m_startUsers;
    }
    const std::vector<CVerticalEventChunk*>& GetEvents() const { return m_events; }

private:
    int m_nLevel = DEFAULT_LEVEL;
    std::vector<CMeasure*> m_startUsers;
    std::vector<CMeasure*> m_endUsers;
    std::vector<CVerticalEventChunk*> m_events;
};

} // namespace qm
